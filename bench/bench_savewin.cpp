// The typed path to a picture, end to end as one process: korvexx -nowin
// reads a script that opens a 1000 x 1000 node curvilinear quad mesh with
// a node field, plots it in pseudocolor with its mesh and saves the window
// as TIFF at the save default of 1024 x 1024.  The time includes the
// engine's start, the file read, both plots, the off-screen rendering and
// the TIFF writer.  The peer is the pseudocolor benchmark's VTK script
// (bench/peers/pc_vtk.py) drawing the same field at the same size, in the
// same run; it needs an X display.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "brek/brek.h"

namespace {

constexpr int NI = 1000, NJ = 1000, SIZE = 1024;

// The directory of this program, where korvexx is built too.
std::string program_dir()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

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

    // One run of the engine on the script; false when it failed.
    bool run() const
    {
        std::string engine = program_dir() + "/korvexx";
        pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1);
            setenv("VEZODURIVA", dir.c_str(), 1);
            execl(engine.c_str(), engine.c_str(), "-nowin", "save.kvx", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(dir + "/o.tif");
    }
};

void BM_ScriptToTiff(benchmark::State &state)
{
    Session s;
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        std::filesystem::remove(s.dir + "/o.tif");
        double t0 = kvx_now();
        if (!s.run()) {
            state.SkipWithError("korvexx did not write the picture");
            return;
        }
        ours += kvx_now() - t0;
        ++runs;
    }
    std::string error;
    double peer = kvx_python_peer("pc_vtk.py",
                                  {std::to_string(NI), std::to_string(NJ), "1", std::to_string(SIZE),
                                   s.dir + "/peer.ppm"},
                                  &error);
    if (peer < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    kvx_report_vs_peer(state, ours / runs, peer, PageCache::Warm);
}

BENCHMARK(BM_ScriptToTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
