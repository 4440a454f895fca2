// stress_eff and princ_stress_1 of a Stelk state of 10^6 solids (a
// 100 x 100 x 100 block of hexahedra), read through driver 3, against
// numpy reading the same words with np.fromfile and the same formulas, in
// the same run.  Counter ours/peer: the target is 2 or less.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "brek/brek.h"

namespace {

constexpr int kCells = 100;
// One more node than cells along a side: 101^3 = 1030301 nodes for 10^6 solids.
constexpr int kNodesPerSide = kCells + 1;
constexpr long kSolids = static_cast<long>(kCells) * kCells * kCells;
constexpr long kNodes = static_cast<long>(kNodesPerSide) * kNodesPerSide * kNodesPerSide;

// The constructor writes the whole file and the destructor removes it, so the file lives as long
// as the object. The blocks go out in the order header, coordinates, solids, state, and
// solid_offset depends on that order.
struct StelkState {
    std::string path;
    long solid_offset = 0;  // byte offset of the solid block of state 0

    StelkState()
    {
        // The process id keeps two runs at the same time from writing to one file.
        path = "/tmp/kvx_bench_stelk_" + std::to_string(getpid()) + ".plt";
        FILE *out = std::fopen(path.c_str(), "wb");
        std::vector<int32_t> header(64, 0);
        const char title[] = "bench block                             ";
        // The title fills the first 40 bytes, words 0 to 9, clear of the words set below; its
        // terminating null is not copied.
        std::copy(title, title + 40, reinterpret_cast<char *>(header.data()));
        header[15] = 3;
        header[16] = static_cast<int32_t>(kNodes);
        header[17] = 2;
        header[23] = static_cast<int32_t>(kSolids);
        // Agrees with the 7 floats per solid written for the state below; the two must change
        // together.
        header[27] = 7;
        std::fwrite(header.data(), 4, header.size(), out);
        std::vector<float> xyz;
        xyz.reserve(3 * kNodes);
        // Nodes run with i fastest, then j, then k. The node() numbering below relies on this
        // order.
        for (int k = 0; k < kNodesPerSide; k++)
            for (int j = 0; j < kNodesPerSide; j++)
                for (int i = 0; i < kNodesPerSide; i++) {
                    xyz.push_back(static_cast<float>(i));
                    xyz.push_back(static_cast<float>(j));
                    xyz.push_back(static_cast<float>(k));
                }
        std::fwrite(xyz.data(), 4, xyz.size(), out);
        // Numbers count from 1: node(0, 0, 0) is 1, node(0, 1, 0) is 102, node(0, 0, 1) is 10202
        // and the last, node(100, 100, 100), is 1030301, equal to kNodes.
        auto node = [](int i, int j, int k) {
            return static_cast<int32_t>(1 + i + kNodesPerSide * (j + kNodesPerSide * k));
        };
        std::vector<int32_t> solids;
        solids.reserve(9 * kSolids);
        for (int k = 0; k < kCells; k++)
            for (int j = 0; j < kCells; j++)
                for (int i = 0; i < kCells; i++) {
                    // The four corners of the face at k in turn around it, then the four above
                    // them in the same order. The ninth word cycles through 1, 2 and 3 along each
                    // axis.
                    int32_t rec[9] = {node(i, j, k),         node(i + 1, j, k),
                                      node(i + 1, j + 1, k), node(i, j + 1, k),
                                      node(i, j, k + 1),     node(i + 1, j, k + 1),
                                      node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1),
                                      1 + (i + j + k) % 3};
                    solids.insert(solids.end(), rec, rec + 9);
                }
        std::fwrite(solids.data(), 4, solids.size(), out);
        // 256 bytes of header, the coordinate and solid words at 4 bytes each, then 4 more for the
        // state's first word: 48363872 in all. The peer is given this offset to find the same
        // values.
        solid_offset = 256 + 4 * (3 * kNodes + 9 * kSolids) + 4;
        // A fixed seed, so that each run writes the same values.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> u(-500.0f, 500.0f);
        std::vector<float> state(1 + 7 * kSolids);
        state[0] = 1.0f;
        for (size_t i = 1; i < state.size(); i++)
            state[i] = u(rng);
        std::fwrite(state.data(), 4, state.size(), out);
        std::fclose(out);
    }
    ~StelkState() { std::remove(path.c_str()); }
};

void BM_StelkStressVsNumpy(benchmark::State &state)
{
    // Static, so the file is written once, on the first entry, and serves later entries until the
    // process ends.
    static StelkState data;
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    DBfile *f = DBOpen(data.path.c_str(), DB_STELK, DB_READ);
    if (!f || DBSetDir(f, "/state00/stress") != 0) {
        state.SkipWithError("the benchmark family did not open");
        return;
    }
    // The geometry and the state's activity are loaded once, at the first
    // read; the case times the reads of a loaded state.
    DBFreeUcdvar(DBGetUcdvar(f, "stress_eff"));
    // The values are freed outside the timing.
    kvx_vs_python_peer(state, "stelk_stress.py",
                       {data.path, std::to_string(data.solid_offset), std::to_string(kSolids)}, [&] {
                           // Only the two reads lie between the clock readings, and the lambda
                           // returns their time itself, which leaves the frees below out of it.
                           const double t0 = kvx_now();
                           DBucdvar *eff = DBGetUcdvar(f, "stress_eff");
                           DBucdvar *p1 = DBGetUcdvar(f, "princ_stress_1");
                           const double seconds = kvx_now() - t0;
                           benchmark::DoNotOptimize(eff);
                           benchmark::DoNotOptimize(p1);
                           DBFreeUcdvar(eff);
                           DBFreeUcdvar(p1);
                           return seconds;
                       }, PageCache::Warm);
    DBClose(f);
}

BENCHMARK(BM_StelkStressVsNumpy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
