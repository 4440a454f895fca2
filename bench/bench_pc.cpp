// Pseudocolor plots from fetch to saved picture: a 1000 x 1000 node
// curvilinear quad mesh and a curvilinear block of 100^3 hexahedra with a
// node field, read from a file of our own, drawn into window 1 through the
// off-screen driver at 512 x 512 and saved as PPM.  The peer is VTK doing
// the same in the same run (bench/peers/pc_vtk.py: vtkStructuredGrid,
// vtkDataSetSurfaceFilter, vtkPolyDataMapper with a 224-colour table, an
// off-screen window, the PNM writer); it needs an X display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

constexpr int SIZE = 512;

struct Files {
    std::string dir;
    Files()
    {
        char templ[] = "/tmp/kvx-bench-pc.XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        DBForceSingle(1);
        write("flat.brek", 1000, 1000, 1);
        write("block.brek", 101, 101, 101);
    }
    ~Files() { std::filesystem::remove_all(dir); }

    // The same grid and field as the peer's: x = i + 0.1 j, y = 0.9 j,
    // z = 0.8 k + 0.05 i, v = x + y + z.
    void write(const char *name, int ni, int nj, int nk)
    {
        size_t n = static_cast<size_t>(ni) * nj * nk;
        std::vector<float> x(n), y(n), z(n), v(n);
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < nj; ++j)
                for (int i = 0; i < ni; ++i) {
                    size_t p = i + static_cast<size_t>(ni) * (j + static_cast<size_t>(nj) * k);
                    x[p] = i + 0.1f * j, y[p] = 0.9f * j, z[p] = 0.8f * k + 0.05f * i;
                    v[p] = x[p] + y[p] + z[p];
                }
        int ndims = nk > 1 ? 3 : 2;
        int dims[3] = {ni, nj, nk};
        const void *coords[3] = {x.data(), y.data(), z.data()};
        DBfile *f = DBCreate((dir + "/" + name).c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
        DBPutQuadmesh(f, "mesh", nullptr, coords, dims, ndims, DB_FLOAT, DB_NONCOLLINEAR, nullptr);
        DBPutQuadvar1(f, "v", "mesh", v.data(), dims, ndims, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
        DBClose(f);
    }
};

Files &files()
{
    static Files f;
    return f;
}

// Ruv and window 1 as the engine has them without windows, on a fresh
// graphics state (other cases reset Ruv).
void start_window()
{
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
    PSetWorkstationAttr(1, -1, -1, SIZE, SIZE, "bench");
    POpenWorkstation(1, nullptr, RUV_DRIVER_OFFSCREEN);
    InitDisplays();
    ColorSymInit();
    winset(0);
    clear(0);
    // A new frame writes its root structure anew.
    NewFrame(0);
    GotoFrame(0, 1);
    DeleteFrames(0);
    PPostStruct(1, GetFrameRootStruct(0), 1.0);
    SetWindowColorTable(0);
}

void BM_PseudocolorToImage(benchmark::State &state, const char *file, int ni, int nj, int nk)
{
    Files &fs = files();
    start_window();
    if (Open((fs.dir + "/" + file).c_str()) != 0) {
        state.SkipWithError("cannot open the benchmark file");
        return;
    }
    std::string out = fs.dir + "/ours";
    bool failed = false;
    kvx_vs_python_peer(state, "pc_vtk.py",
                       {std::to_string(ni), std::to_string(nj), std::to_string(nk), std::to_string(SIZE),
                        fs.dir + "/peer.ppm"},
                       [&] {
                           clear(0);
                           PcOptions &o = GetDisplayState(0)->options.pc;
                           std::strcpy(o.var, "v");
                           failed |= Plot(KW_PC) != 0;
                           UpdateDisplay(0);
                           PSaveWorkstationImage(1, out.c_str(), "ppm", "");
                       },
                       PageCache::Warm);
    if (failed && !state.error_occurred()) state.SkipWithError("the plot failed");
    clear(0);
    CloseWindowDB(0);
    ruv_reset();
}

BENCHMARK_CAPTURE(BM_PseudocolorToImage, quad_1000x1000, "flat.brek", 1000, 1000, 1)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PseudocolorToImage, hex_100cubed, "block.brek", 101, 101, 101)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
