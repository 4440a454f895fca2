// Writes the older-layout sample file (legacy_sample()) into the directory
// given, for the independent reader read_legacy.py.
#include "legacy_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    if (!legacy_sample().write(dir + "/sample.brek")) {
        fprintf(stderr, "legacy_sample: cannot write %s/sample.brek\n", dir.c_str());
        return 1;
    }
    return 0;
}
