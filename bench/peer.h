// Benchmarks against a peer: our kernel and the peer's run in the same
// benchmark run, on the same input, and the figure reported is our time over
// the peer's (counter "ours/peer": below 1 means we are faster).  Every case
// also says whether the page cache was warm for the reads it times.
#ifndef KVX_BENCH_PEER_H
#define KVX_BENCH_PEER_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

enum class PageCache { Warm, Cold, None };  // None: the case reads no file

// Sets the counters of one case from the seconds of one run of each side;
// the label names the peer ("vs <peer>") when one is given.
void kvx_report_vs_peer(benchmark::State &state, double ours_seconds, double peer_seconds,
                        PageCache cache, const char *peer_name = nullptr);

// Times ours() and peer() alternately, one run of each per iteration, so
// that both see the same machine; reports the ratio of their totals.
template <class Ours, class Peer>
void kvx_vs_peer(benchmark::State &state, PageCache cache, Ours ours, Peer peer,
                 const char *peer_name = nullptr);

// Runs a peer script of bench/peers under /usr/bin/python3 with the given
// arguments.  The script does its own timing, leaving out the interpreter's
// start and its input's load, and prints the seconds of one run on its last
// line.  Returns those seconds, or a negative number when the peer could
// not run (the case then skips with the peer's message).
double kvx_python_peer(const std::string &script, const std::vector<std::string> &args,
                       std::string *error = nullptr);

// Sets counter "s_per_item": seconds per item over the whole run, for the
// cases with no outside peer, whose cost per item is compared across sizes.
void kvx_report_per_item(benchmark::State &state, double items_per_iteration);

// Seconds since an arbitrary origin, steady.
double kvx_now();

// Mean seconds of one run(), timed once per iteration after one untimed
// run: the python peers time their kernels after a warm-up run too
// (bench/peers/vtk_common.py), so neither side pays first-touch costs.
template <class Run>
double kvx_time_warm(benchmark::State &state, Run run);

template <class Ours, class Peer>
void kvx_vs_peer(benchmark::State &state, PageCache cache, Ours ours, Peer peer, const char *peer_name) {
    double total_ours = 0, total_peer = 0;
    for (auto _ : state) {
        double t0 = kvx_now();
        ours();
        double t1 = kvx_now();
        peer();
        double t2 = kvx_now();
        total_ours += t1 - t0;
        total_peer += t2 - t1;
    }
    kvx_report_vs_peer(state, total_ours, total_peer, cache, peer_name);
}

template <class Run>
double kvx_time_warm(benchmark::State &state, Run run) {
    run();
    double total = 0;
    for (auto _ : state) {
        double t0 = kvx_now();
        run();
        total += kvx_now() - t0;
    }
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
}

#endif
