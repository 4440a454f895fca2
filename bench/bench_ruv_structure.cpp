// Ruv structures: building a plot-sized structure of many small elements
// (carved from the structure's pages, never allocated one by one), editing
// it through labels, and traversing it through a driver whose element
// functions do nothing, so that only the core's own work is measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/peer.h"
#include "ruv/ruv.h"

namespace {

RuvElementTable null_elements;
RuvControlTable null_controls;
long elements_seen = 0;

void count_element(RuvTraversalContext *, void *) { elements_seen++; }

void execute_element(RuvTraversalContext *ctx, void *data)
{
    elements_seen++;
    ruv_execute_elements(ctx, &null_elements, ruv_struct_first(static_cast<RuvIntData *>(data)->value));
}

int null_execute(RuvTraversalContext *ctx, RuvElement *first)
{
    ruv_execute_elements(ctx, &null_elements, first);
    return 0;
}

int null_redraw(int ws)
{
    RuvTraversalContext ctx;
    RuvTslStack stack = {0, 0, nullptr};
    ruv_context_init(&ctx, &stack, ws);
    wsl_traverse(&ctx, ws);
    tsl_free(&stack);
    return 0;
}

RuvControlTable *null_install()
{
    for (RuvElementFn &f : null_elements.fn)
        f = count_element;
    null_elements.fn[RUV_EL_EXECUTE_STRUCT] = execute_element;
    std::memset(&null_controls, 0, sizeof null_controls);
    null_controls.redraw = null_redraw;
    null_controls.execute_structure = null_execute;
    return &null_controls;
}

void open_ruv()
{
    ruv_reset();
    for (RuvDriverInstaller &d : ruv_driver_installers)
        if (d.type == RUV_DRIVER_OFFSCREEN)
            d.install = null_install;
    POpenPhigs(nullptr, 0, nullptr);
    POpenWorkstation(1, nullptr, RUV_DRIVER_OFFSCREEN);
}

// One structure of n polylines of 8 points, each with its colour.
void build(int id, int n)
{
    float x[8], y[8];
    for (int i = 0; i < 8; i++) {
        x[i] = static_cast<float>(i);
        y[i] = static_cast<float>(i * i);
    }
    POpenStruct(id);
    PLabel(1);
    for (int i = 0; i < n; i++) {
        PSetLineColorIndex(32 + i % 224);
        PPolyline(8, x, y);
    }
    PLabel(2);
    PCloseStruct();
}

void BM_RuvBuildStructure(benchmark::State &state)
{
    open_ruv();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        build(1, n);
        PDeleteStruct(1);
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
    kvx_report_per_item(state, 2.0 * n);
    ruv_reset();
}
BENCHMARK(BM_RuvBuildStructure)->Arg(10000)->Arg(100000);

// Rebuilding the body of a structure between its labels, as the plots do
// when they redraw.
void BM_RuvReplaceBetweenLabels(benchmark::State &state)
{
    open_ruv();
    const int n = static_cast<int>(state.range(0));
    build(1, n);
    float x[8] = {0}, y[8] = {0};
    for (auto _ : state) {
        POpenStruct(1);
        PSetElementPointer(0);
        PDeleteElementsBetweenLabels(1, 2);
        for (int i = 0; i < n; i++)
            PPolyline(8, x, y);
        PCloseStruct();
    }
    state.SetItemsProcessed(state.iterations() * n);
    kvx_report_per_item(state, n);
    ruv_reset();
}
BENCHMARK(BM_RuvReplaceBetweenLabels)->Arg(1000)->Arg(10000);

void BM_RuvTraverse(benchmark::State &state)
{
    open_ruv();
    const int n = static_cast<int>(state.range(0));
    build(1, n);
    POpenStruct(2);
    for (int i = 0; i < 10; i++)
        PExecuteStruct(1);
    PCloseStruct();
    PPostStruct(1, 2, 0);
    elements_seen = 0;
    for (auto _ : state)
        PUpdateWorkstation(1, 0);
    state.SetItemsProcessed(elements_seen);
    kvx_report_per_item(state, state.iterations() > 0 ? static_cast<double>(elements_seen) / state.iterations() : 0);
    ruv_reset();
}
BENCHMARK(BM_RuvTraverse)->Arg(1000)->Arg(10000);

}  // namespace
