// Where a fuzz target that reads files writes its input: a file of its own
// per process in TMPDIR (or /tmp).
#ifndef KVX_FUZZ_INPUT_H
#define KVX_FUZZ_INPUT_H

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string fuzz_input_path(const char *target, const char *suffix)
{
    const char *tmp = getenv("TMPDIR");
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + target + "." +
           std::to_string(getpid()) + suffix;
}

#endif
