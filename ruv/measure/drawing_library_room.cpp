// Run by the build: measures the address space off-screen Mesa takes once
// loaded (its own code, its shader compiler and the libraries they bring,
// most of which the loader never unmaps), as the growth of this process's
// address space across loading it, and writes the figure into the header
// named by its argument for the drivers (ruv_drawing_library_bytes,
// ruv/ruv.h).  A library that cannot be loaded here leaves the figure
// FALLBACK_BYTES.  Linked with nothing but the C and C++ libraries, which
// every program that draws holds already.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ruv/drivers/osmesa_name.h"

namespace {

constexpr unsigned long FALLBACK_BYTES = 256UL << 20;

// This process's address space in bytes (VmSize), 0 when it cannot be read.
unsigned long address_space()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kb = std::strtoul(line + 7, nullptr, 10);
    std::fclose(f);
    return kb << 10;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HEADER\n", argv[0]);
        return 2;
    }
    const unsigned long before = address_space();
    void *library = dlopen(RUV_OSMESA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const unsigned long after = address_space();
    const bool measured = library && before > 0 && after > before;
    const unsigned long bytes = measured ? after - before : FALLBACK_BYTES;
    if (!measured)
        std::fprintf(stderr, "%s: %s could not be measured (%s); %lu MB are taken for it\n", argv[0],
                     RUV_OSMESA_LIBRARY, library ? "no growth seen" : dlerror(), FALLBACK_BYTES >> 20);
    const std::string path = argv[1], part = path + ".part";
    FILE *out = std::fopen(part.c_str(), "w");
    if (!out) {
        std::perror(part.c_str());
        return 1;
    }
    std::fprintf(out,
                 "/* Written by the build (ruv/measure/drawing_library_room.cpp): the address space\n"
                 " * %s took once loaded where this was built, in bytes (%s). */\n"
                 "#define RUV_DRAWING_LIBRARY_MEASURED_BYTES %luUL\n",
                 RUV_OSMESA_LIBRARY, measured ? "measured" : "not measured: a default", bytes);
    if (std::fclose(out) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
