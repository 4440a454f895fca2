// The colour lookup file and palette files as a user's installation may
// hold them: the input is written as "rgb.txt" in a directory of the
// harness's own (named by VEZODURIVA) and as a palette file, then colour
// names are looked up in it and the palette is read.  Every found colour
// must lie in 0..255 and every palette entry in 0..1.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/windows/view.h"
#include "engine/windows/color.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_color_files: %s\n", what);
    std::abort();
}

const std::string &directory()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/kvx_fuzz_color_XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (!made)
            fail("no directory");
        setenv("VEZODURIVA", made, 1);
        std::atexit([] {
            const char *d = std::getenv("VEZODURIVA");
            if (!d)
                return;
            std::remove((std::string(d) + "/rgb.txt").c_str());
            rmdir(d);
        });
        return std::string(made);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = directory() + "/rgb.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write the lookup file");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Names from the input's own first line, and a few fixed ones.
    std::string first(reinterpret_cast<const char *>(data), size);
    first = first.substr(0, first.find('\n'));
    for (const std::string &name : {first, std::string("snow"), std::string("Ghost White"), std::string("")}) {
        int rgb[3] = {-1, -1, -1};
        if (LookupXColorName(name.c_str(), rgb) == 1)
            for (int c : rgb)
                if (c < 0 || c > 255)
                    fail("colour out of range");
    }

    float r[PALETTE_SIZE], g[PALETTE_SIZE], b[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i)
        r[i] = g[i] = b[i] = 0.5f;
    if (ReadPaletteFile(path.c_str(), r, g, b, PALETTE_SIZE) == 0)
        for (int i = 0; i < PALETTE_SIZE; ++i)
            if (r[i] < 0 || r[i] > 1 || g[i] < 0 || g[i] > 1 || b[i] < 0 || b[i] > 1)
                fail("palette entry out of range");
    return 0;
}
