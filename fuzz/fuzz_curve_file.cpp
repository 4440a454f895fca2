// The curve text file reader on any bytes: the input is read as a curve
// file from memory (a stream that can be positioned, as a regular file).
// Every curve it makes must be a menu curve whose points lie within the
// input's count of lines and whose extents hold its points.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/curves/curvefile.h"
#include "engine/curves/curves.h"
#include "engine/program/layers.h"
#include "engine/shell/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = [] {
        InstallLayers();
        SetMsgOutput("error", 0);
        return true;
    }();
    (void)started;
    init_curves();
    if (size == 0)
        return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f)
        return 0;
    int made = read_curve_stream(f, "fuzz", "read");
    std::fclose(f);
    int found = 0;
    for (const Curve &c : dataset) {
        if (c.npts == 0)
            continue;
        ++found;
        if (c.mark != -1 || !c.name || static_cast<size_t>(c.npts) > size / 4 + 1)
            std::abort();
        for (int i = 0; i < c.npts; ++i)
            if (c.xp[i] < c.xmin || c.xp[i] > c.xmax || c.yp[i] < c.ymin || c.yp[i] > c.ymax)
                if (c.xp[i] == c.xp[i] && c.yp[i] == c.yp[i])  // NaN read from "nan" compares false
                    std::abort();
    }
    if (made >= 0 && found != made)
        std::abort();
    return 0;
}
