// Material interface reconstruction: 2-D quad and ucd blocks of four
// materials, clean fills of many materials, and the tetrahedral carving.
// No peer: these report our own times.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"
#include "ruv/ruv.h"

namespace {

// Changing this changes the load quadratically; the node arrays need kN + 1 entries a side.
constexpr int kN = 1000;  // zones per side: 10^6 zones

// Four materials: a disc, a band and two half planes, with fractions from
// 4 x 4 samples per zone.
int four_materials(double x, double y)
{
    // The order of the tests settles overlaps: the disc of radius 0.3 wins over the band, and the
    // band over the half planes. At (0.4, 0.3) the disc test gives 0.0625 < 0.09, so the answer is
    // 1 although the band holds the point too.
    const double dx = x - 0.4, dy = y - 0.55;
    if (dx * dx + dy * dy < 0.09) return 1;
    if (std::fabs(y - 0.2 - 0.3 * x) < 0.08) return 2;
    return x + 0.2 * y < 0.7 ? 3 : 4;
}

// A positive matlist entry is the zone's only material. A negative entry -m points at mix entry m,
// counted from 1; mix_next links on in the same counting and 0 ends the chain. The three mix
// arrays grow together.
struct Mat {
    std::vector<int> matlist, mix_mat, mix_next;
    std::vector<float> mix_vf;
};

// Zone z of an n x n unit grid, i fastest; tri: the half of the square.
Mat sample(int n, bool triangles)
{
    Mat m;
    const int s = 4;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            for (int half = 0; half < (triangles ? 2 : 1); half++) {
                // Materials count from 1, so slot 0 stays empty.
                int hits[5] = {0, 0, 0, 0, 0}, total = 0;
                for (int b = 0; b < s; b++)
                    for (int a = 0; a < s; a++) {
                        const double u = (a + 0.5) / s, v = (b + 0.5) / s;
                        // Samples on the diagonal (v == u) fall to half 0, which therefore gets 10
                        // of the 16 and half 1 the other 6; total counts just the samples kept.
                        if (triangles && ((v > u) != (half == 1))) continue;
                        hits[four_materials((i + u) / n, (j + v) / n)]++;
                        total++;
                    }
                int present = 0, only = 0;
                for (int k = 1; k <= 4; k++)
                    if (hits[k]) {
                        present++;
                        only = k;
                    }
                // With one material present, only holds it and no mix entry is made.
                if (present == 1) {
                    m.matlist.push_back(only);
                    continue;
                }
                // Must be taken before the zone's entries are pushed, while the size is still the
                // index of its first one: with 5 entries stored the zone gets -6, which is entry 6
                // counted from 1.
                m.matlist.push_back(-static_cast<int>(m.mix_mat.size()) - 1);
                int left = present;
                for (int k = 1; k <= 4; k++) {
                    if (!hits[k]) continue;
                    m.mix_mat.push_back(k);
                    m.mix_vf.push_back(float(hits[k]) / total);
                    // mix_mat has already grown here, so its size is this entry's own number and
                    // size + 1 the next one's. For a first mixed zone with hits of 12 and 4,
                    // matlist is -1, the fractions are 0.75 and 0.25, and the links are 2 and 0.
                    m.mix_next.push_back(--left ? static_cast<int>(m.mix_mat.size()) + 1 : 0);
                }
            }
    return m;
}

// Resets the library before opening it, so that a benchmark does not start with structures left by
// an earlier one.
void open_structure()
{
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
}

const int kMats[4] = {1, 2, 3, 4};

void BM_MirQuad(benchmark::State &state)
{
    // Static, since the function is entered again for each argument and sampling takes 16 million
    // evaluations.
    static const Mat m = sample(kN, false);
    std::vector<float> axis(kN + 1);
    for (int i = 0; i <= kN; i++) axis[i] = float(i) / kN;
    const int iter = static_cast<int>(state.range(0));
    open_structure();
    for (auto _ : state) {
        // The structure is opened, filled and deleted inside the timed loop, so output does not
        // pile up between iterations and its upkeep is part of the figure.
        POpenStruct(1);
        DrawMaterialInterfacesQuad(axis.data(), axis.data(), kN + 1, 0, kN, 0, kN,
                                   m.matlist.data(), kN, kN, m.mix_mat.data(), m.mix_next.data(),
                                   m.mix_vf.data(), static_cast<int>(m.mix_mat.size()), kMats, 4,
                                   nullptr, 0, 1, 1, iter, 0);
        PCloseStruct();
        PDeleteStruct(1);
    }
    // The cast comes before the multiplication so that the product is formed in 64 bits. The rate
    // reported is zones per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kN) * kN);
    ruv_reset();
}
BENCHMARK(BM_MirQuad)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same zones and fractions as BM_MirQuad, given as an unstructured mesh with explicit
// coordinates and node lists, so the two times can be set side by side.
void BM_MirUcd(benchmark::State &state)
{
    static const Mat m = sample(kN, false);
    std::vector<float> x, y;
    for (int j = 0; j <= kN; j++)
        for (int i = 0; i <= kN; i++) {
            x.push_back(float(i) / kN);
            y.push_back(float(j) / kN);
        }
    std::vector<int> nodes;
    for (int j = 0; j < kN; j++)
        for (int i = 0; i < kN; i++) {
            // Node a is the zone's low corner and the list goes round the square: zone (0, 0) has
            // nodes 0, 1, 1002, 1001. Zones are made with i fastest, the order sample() used for
            // matlist, so the materials match.
            const int a = i + j * (kN + 1);
            for (int v : {a, a + 1, a + kN + 2, a + kN + 1}) nodes.push_back(v);
        }
    // One group of zones, all with four nodes.
    const int cnt[1] = {kN * kN}, size[1] = {4};
    const int iter = static_cast<int>(state.range(0));
    open_structure();
    for (auto _ : state) {
        POpenStruct(1);
        DrawMaterialInterfacesUcd(x.data(), y.data(), nullptr, static_cast<int>(x.size()),
                                  kN * kN, static_cast<int>(nodes.size()), 1, cnt, size,
                                  nodes.data(), 0, kN * kN - 1, m.matlist.data(),
                                  m.mix_mat.data(), m.mix_next.data(), m.mix_vf.data(),
                                  static_cast<int>(m.mix_mat.size()), kMats, 4, nullptr, 0, 1, 1,
                                  iter, 0);
        PCloseStruct();
        PDeleteStruct(1);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kN) * kN);
    ruv_reset();
}
BENCHMARK(BM_MirUcd)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MirCleanFills(benchmark::State &state)
{
    std::vector<int> matlist(static_cast<size_t>(kN) * kN);
    std::mt19937 rng(5);
    // Every entry is 1 to 100, so no zone is mixed and no mix arrays are needed. Neighbours seldom
    // share a material, which leaves few long runs of one colour.
    for (int &e : matlist) e = static_cast<int>(rng() % 100) + 1;
    std::vector<float> axis(kN + 1);
    for (int i = 0; i <= kN; i++) axis[i] = float(i);
    std::vector<int> mats(100);
    for (int k = 0; k < 100; k++) mats[k] = k + 1;
    // Zone (i, j) is at i + j * kN in matlist: (3, 2) is entry 2003.
    const int strides[2] = {1, kN};
    open_structure();
    for (auto _ : state) {
        POpenStruct(1);
        FillCleanZonesRect(axis.data(), axis.data(), matlist.data(), strides, mats.data(), 100,
                           nullptr, 0, 0, kN, 0, kN);
        PCloseStruct();
        PDeleteStruct(1);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kN) * kN);
    ruv_reset();
}
BENCHMARK(BM_MirCleanFills)->Unit(benchmark::kMillisecond);

void BM_DecomposeTet(benchmark::State &state)
{
    const int nm = static_cast<int>(state.range(0));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(0, 1);
    constexpr int kTets = 1000;
    // Each tetrahedron has four corners with nm levels each, stored corner after corner.
    std::vector<float> levels(static_cast<size_t>(kTets) * 4 * nm);
    for (float &l : levels) l = d(rng);
    std::vector<float> frac(nm, 1.0f / nm);
    std::vector<double> total(nm);
    // Corner k has its whole weight on node k; the entries not written out are zero.
    const float w0[8] = {1}, w1[8] = {0, 1}, w2[8] = {0, 0, 1}, w3[8] = {0, 0, 0, 1};
    const CornerWeightTable table = {{w0, w1, w2, w3}};
    std::vector<int> mats(nm), flags(nm, 1);
    for (int k = 0; k < nm; k++) mats[k] = k + 1;
    const int *const ab[4] = {flags.data(), flags.data(), flags.data(), flags.data()};
    const int kind[4] = {2, 2, 2, 2}, across[4] = {-2, -2, -2, -2}, zone = 0;
    for (auto _ : state) {
        for (int t = 0; t < kTets; t++) {
            // With nm = 3, tetrahedron 2 starts at 24 and its corners read from 24, 27, 30 and 33.
            const float *l = levels.data() + static_cast<size_t>(t) * 4 * nm;
            const TetCorner c[4] = {{0, 0, 0, l}, {1, 0, 0, l + nm}, {0, 1, 0, l + 2 * nm},
                                    {0, 0, 1, l + 3 * nm}};
            decompose_tet_materials(nullptr, 0, 1, &zone, nm, mats.data(), c, &table, ab, kind,
                                    across, frac.data(), total.data(), 0);
        }
        // Keeps the compiler from treating the totals as unused.
        benchmark::DoNotOptimize(total.data());
    }
    // One iteration carves kTets tetrahedra, so the rate is tetrahedra per second and can be
    // compared across material counts.
    state.SetItemsProcessed(state.iterations() * kTets);
}
BENCHMARK(BM_DecomposeTet)->Arg(2)->Arg(3)->Arg(5);

}  // namespace
