// Preloaded into korvexx by the start-up tests: each call of mallopt is
// recorded, its parameter and value on a line of the file that
// KVX_MALLOPT_LOG names, and then made.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" int mallopt(int param, int value)
{
    if (const char *log = std::getenv("KVX_MALLOPT_LOG"))
        if (std::FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "%d %d\n", param, value);
            std::fclose(f);
        }
    using Mallopt = int (*)(int, int);
    static const Mallopt real = reinterpret_cast<Mallopt>(dlsym(RTLD_NEXT, "mallopt"));
    return real ? real(param, value) : 0;
}
