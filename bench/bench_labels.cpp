// Label culling of 10^6 labels of one 2-D block at one redraw, against
// numpy keeping the first label of each cell of the same grid in the same
// run.  Counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/plots/labels.h"

namespace {

// Sum of the counts of the text sets handed to count_texts. The timed body sets it to zero before
// each redraw, so the reported figure belongs to one redraw, not to the sum of them.
int drawn = 0;
void count_texts(RuvTraversalContext *, void *data) { drawn += static_cast<RuvAnnotTextSetData *>(data)->count; }
void ignore(RuvTraversalContext *, void *) {}

void BM_LabelCull1MVsNumpy(benchmark::State &state)
{
    const int n = 1000000, cells = 20000;
    auto *set = static_cast<RelabelSet *>(std::calloc(1, sizeof(RelabelSet)));
    set->xmax = set->ymax = 1000;
    set->cells = cells, set->base = 2;
    std::vector<float> pos;
    std::vector<char> texts;
    unsigned seed = 1;
    // The generator starts from a fixed seed, so each run gets the same labels. Bits 8 to 23 give
    // 0 to 65535, and dividing by 65.536 maps them to 0 to about 999.98, inside xmax and ymax.
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        float x = static_cast<float>((seed >> 8) & 0xffff) / 65.536f;
        seed = seed * 1103515245u + 12345u;
        float y = static_cast<float>((seed >> 8) & 0xffff) / 65.536f;
        pos.insert(pos.end(), {x, y, 0, 0});
        char t[16];
        int len = std::snprintf(t, sizeof t, "%06d", i % 1000000);
        // The terminating zero is kept as the separator: six digits and a zero make 7 bytes a
        // label.
        texts.insert(texts.end(), t, t + len + 1);
    }
    RelabelAddLabels(set, 2, n, pos.data(), static_cast<int>(texts.size()), texts.data());
    RuvElementTable table;
    // Each slot gets a callable handler before the text slot is replaced, so other element kinds
    // cost an empty call.
    for (auto &f : table.fn)
        f = ignore;
    table.fn[RUV_EL_ANNOT_TEXT_SET] = count_texts;
    float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Scales 0..1000 to 0..1, the range the clip box keeps.
    float mapping[16] = {0.001f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float clip[6] = {0, 1, 0, 1, 0, 1};
    const bool ran = kvx_vs_python_peer(state, "label_cull_numpy.py",
                                        {std::to_string(n), std::to_string(cells), "3"}, [&] {
                                            drawn = 0;
                                            label_cull_draw(set, orientation, mapping, clip, 800, 800, nullptr,
                                                            &table);
                                            benchmark::DoNotOptimize(drawn);
                                        }, PageCache::None);
    if (ran) state.counters["drawn"] = drawn;
    relabel_free(set);
}
BENCHMARK(BM_LabelCull1MVsNumpy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
