// The typed path to a picture, end to end as one process: korvexx -nowin
// reads a script that opens a 1000 x 1000 node curvilinear quad mesh with
// a node field, plots it in pseudocolor with its mesh and saves the window
// as TIFF at the save default of 1024 x 1024.  The time includes the
// engine's start, the file read, both plots, the off-screen rendering and
// the TIFF writer.  The peer does the same job as one process in the same
// run (bench/peers/script_tiff_vtk.py): the interpreter and VTK start, the
// grid and field are built, VTK draws the field and the grid's edges off
// screen at the same size and writes TIFF; both are timed from the outside
// alike.  The peer needs an X display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"
#include "brek/brek.h"

namespace {

constexpr int NI = 1000, NJ = 1000, SIZE = 1024;

struct Session {
    std::string dir;
    Session()
    {
        char templ[] = "/tmp/kvx-bench-save.XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        // x = i + 0.1 j, y = 0.9 j, v = x + y: the peer's grid at k = 0.
        size_t n = static_cast<size_t>(NI) * NJ;
        std::vector<float> x(n), y(n), v(n);
        for (int j = 0; j < NJ; ++j)
            for (int i = 0; i < NI; ++i) {
                size_t p = i + static_cast<size_t>(NI) * j;
                x[p] = i + 0.1f * j, y[p] = 0.9f * j, v[p] = x[p] + y[p];
            }
        int dims[2] = {NI, NJ};
        const void *coords[2] = {x.data(), y.data()};
        DBForceSingle(1);
        DBfile *f = DBCreate((dir + "/big.brek").c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
        DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_NONCOLLINEAR, nullptr);
        DBPutQuadvar1(f, "v", "mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
        DBClose(f);
        std::ofstream(dir + "/save.kvx") << "# benchmark\nopen big.brek\npc var=v\nplot pc\nmesh var=mesh\n"
                                            "plot mesh\nsavewin filename=o type=tif\nsavewin\n";
    }
    ~Session() { std::filesystem::remove_all(dir); }

    // One run of a program in the session's directory; false when it
    // failed or did not write `picture`.
    bool run(const std::vector<std::string> &argv, const std::string &picture) const
    {
        std::filesystem::remove(dir + "/" + picture);
        return kvx_run_program(dir, argv, {"VEZODURIVA=" + dir}) && std::filesystem::exists(dir + "/" + picture);
    }
};

void BM_ScriptToTiff(benchmark::State &state)
{
    Session s;
    const std::vector<std::string> ours_argv = {kvx_program_dir() + "/korvexx", "-nowin", "save.kvx"};
    const std::vector<std::string> peer_argv = {"/usr/bin/python3",
                                                std::string(KVX_SOURCE_DIR) + "/bench/peers/script_tiff_vtk.py",
                                                std::to_string(NI), std::to_string(NJ), std::to_string(SIZE),
                                                "peer.tif"};
    // A failed run is told by its side's first; the pairs run on.
    const char *failed = nullptr;
    kvx_vs_peer(
        state, PageCache::Warm,
        [&] {
            if (!s.run(ours_argv, "o.tif") && !failed) failed = "korvexx did not write the picture";
        },
        [&] {
            if (!s.run(peer_argv, "peer.tif") && !failed) failed = "the VTK peer did not write its picture";
        });
    if (failed) state.SkipWithError(failed);
}

BENCHMARK(BM_ScriptToTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
