// kvx_run_clean COMMAND...: runs COMMAND (found on PATH) from the state a
// test starts from (tests/support/clean_start.h): a script test relies on
// nothing its runner or the shell handed down.
#include <unistd.h>

#include <cstdio>

#include "tests/support/clean_start.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvx_run_clean COMMAND...\n");
        return 2;
    }
    kvx_clean_start();
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
