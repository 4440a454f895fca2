// Where a fuzz target that reads files writes its input: a file of its own
// per process in TMPDIR (or /tmp).
#ifndef KVX_FUZZ_INPUT_H
#define KVX_FUZZ_INPUT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string fuzz_input_path(const char *target, const char *suffix)
{
    const char *tmp = getenv("TMPDIR");
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + target + "." +
           std::to_string(getpid()) + suffix;
}

// Writes the input there; false when the file cannot be made.
inline bool fuzz_write_input(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    if (size > 0)  // an empty input may come without a buffer
        fwrite(data, 1, size, out);
    fclose(out);
    return true;
}

#endif
