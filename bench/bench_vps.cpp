// The vector PostScript driver on a plot-sized scene: a page of a
// pseudocolour mesh (a colour and a filled path per cell), written into a
// scratch directory.  The STL driver's cases are in bench_stl.cpp.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ruv/drivers/ps_vector.h"
#include "ruv/ruv.h"

namespace {

std::string scratch_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-vps.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? buf.data() : "/tmp";
}

void open_file_drivers()
{
    ruv_reset();
    for (RuvDriverInstaller &d : ruv_driver_installers)
        if (d.type != RUV_DRIVER_PS)
            d.install = nullptr;
    POpenPhigs(nullptr, 0, nullptr);
}

long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// An n x n rectilinear mesh with a colour per cell.
void colour_mesh(int n)
{
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; i++)
        x[i] = y[i] = static_cast<float>(i) / static_cast<float>(n - 1);
    std::vector<int> colours(static_cast<std::size_t>(n - 1) * (n - 1));
    for (std::size_t i = 0; i < colours.size(); i++)
        colours[i] = 32 + static_cast<int>(i % 200);
    POpenStruct(1);
    PRectMeshWData(RUV_DATA_COLOR, RUV_DATA_NONE, n, n, 0, 0, n, n, 0, colours.data(), x.data(),
                   y.data(), nullptr);
    PCloseStruct();
}

void BM_VectorPostScriptMesh(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string dir = scratch_dir();
    open_file_drivers();
    colour_mesh(n);
    POpenWorkstation(1, (dir + "/ws").c_str(), RUV_DRIVER_PS);
    PPostStruct(1, 1, 1.0);
    const std::string file = dir + "/mesh.ps";
    for (auto _ : state)
        benchmark::DoNotOptimize(ps_write_vector(1, file.c_str(), "", nullptr, nullptr, nullptr));
    state.SetBytesProcessed(state.iterations() * file_size(file));
    state.counters["cells"] = static_cast<double>(n - 1) * (n - 1);
    PCloseWorkstation(1);
    unlink(file.c_str());
    unlink((dir + "/ws0000.ps").c_str());
    rmdir(dir.c_str());
    ruv_reset();
}
BENCHMARK(BM_VectorPostScriptMesh)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);


}  // namespace
