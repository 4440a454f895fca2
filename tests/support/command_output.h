// What a shell command line prints on its standard output, for tests that
// read outside tools (ImageMagick, netpbm ...); standard error too when the
// line sends it there ("2>&1").
#ifndef KVX_TESTS_SUPPORT_COMMAND_OUTPUT_H
#define KVX_TESTS_SUPPORT_COMMAND_OUTPUT_H

#include <cstdio>
#include <string>

inline std::string kvx_command_output(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

#endif
