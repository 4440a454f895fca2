// The state of all 26 display slots: creating the windows with their plots,
// copying a window's state at its first activation (with a copy of its
// plot list), and destroying them.  No peer: the figure is the time per
// window, which must not grow with the number of windows or plots.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/peer.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

constexpr int TYPES[] = {PLOT_PC, PLOT_MESH, PLOT_BND, PLOT_ISO, PLOT_VEC, PLOT_BLOCK, PLOT_LABEL};

void start()
{
    static bool started = false;
    if (started)
        return;
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
    InitDisplays();
    ColorSymInit();
    started = true;
}

void create_all(int plots)
{
    for (int slot = 1; slot < MAX_DISPLAYS; ++slot)
        if (slot < MAX_WINDOWS)
            winnew(slot);
        else
            CreateFileDisplay(slot);
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot)
        for (int i = 0; i < plots; ++i)
            NewPlot(slot, TYPES[i % (sizeof TYPES / sizeof TYPES[0])]);
}

void destroy_all()
{
    winset(0);
    for (int slot = 1; slot < MAX_DISPLAYS; ++slot) {
        windel(slot, 1);
        InitWindowState(slot);
    }
    EmptyFrames(0);
}

// One untimed round first: the memory the windows take is then the
// process's own, not pages the kernel has yet to give (which a whole-suite
// run, after the large cases, would otherwise time).
void warm_up(int plots)
{
    create_all(plots);
    destroy_all();
}

// Seconds per window and per plot; the cost per plot must not grow with
// the plots (20 and 200 a window, 10x apart).
void per_window(benchmark::State &state)
{
    state.counters["windows"] = MAX_DISPLAYS;
    state.counters["s_per_window"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * MAX_DISPLAYS,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    kvx_report_per_item(state, static_cast<double>(MAX_DISPLAYS) * state.range(0));
}

void BM_WindowsCreate(benchmark::State &state)
{
    start();
    int plots = static_cast<int>(state.range(0));
    warm_up(plots);
    for (auto _ : state) {
        create_all(plots);
        state.PauseTiming();
        destroy_all();
        state.ResumeTiming();
    }
    per_window(state);
}

// Activates every window and copies every plot list; untimed, the copies
// are freed and the windows destroyed.
void copy_round(benchmark::State *state, int plots, std::vector<PlotNode *> &copies)
{
    if (state)
        state->PauseTiming();
    create_all(plots);
    if (state)
        state->ResumeTiming();
    for (int slot = 1; slot < MAX_DISPLAYS; ++slot)
        ActivateDisplay(slot);
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot)
        copies[static_cast<size_t>(slot)] = CopyPlotList(GetPlotList(slot));
    if (state)
        state->PauseTiming();
    for (PlotNode *list : copies)
        FreePlotList(list);
    ActivateDisplay(0);
    destroy_all();
    if (state)
        state->ResumeTiming();
}

void BM_WindowsCopy(benchmark::State &state)
{
    start();
    int plots = static_cast<int>(state.range(0));
    std::vector<PlotNode *> copies(MAX_DISPLAYS);
    copy_round(nullptr, plots, copies);
    for (auto _ : state)
        copy_round(&state, plots, copies);
    per_window(state);
}

void BM_WindowsDestroy(benchmark::State &state)
{
    start();
    int plots = static_cast<int>(state.range(0));
    warm_up(plots);
    for (auto _ : state) {
        state.PauseTiming();
        create_all(plots);
        state.ResumeTiming();
        destroy_all();
    }
    per_window(state);
}

}  // namespace

BENCHMARK(BM_WindowsCreate)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowsCopy)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowsDestroy)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
