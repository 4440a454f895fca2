// Ours against a python peer with the two sides taken in turn: the machine
// may be loaded, so each side is timed as often as the other, close in
// time, and the medians are compared.
#ifndef KVX_BENCH_INTERLEAVE_H
#define KVX_BENCH_INTERLEAVE_H

#include <algorithm>
#include <string>
#include <vector>

#include "bench/peer.h"

inline double kvx_median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One iteration of state each: the peer script run once with args and a
// repeat count of 1 (followed on the first iteration by first_args), then
// one timed run() of ours; ours runs once untimed before.  Sets the medians
// of the seconds of each side; false, the case skipped with the peer's
// message, when the peer could not run.
template <class Run>
bool kvx_medians_vs_python_peer(benchmark::State &state, const std::string &script,
                                std::vector<std::string> args,
                                const std::vector<std::string> &first_args, Run run,
                                double *ours_median, double *peer_median)
{
    args.push_back("1");
    std::vector<double> ours, peers;
    std::string err;
    run();
    for (auto _ : state) {
        std::vector<std::string> a = args;
        if (peers.empty()) a.insert(a.end(), first_args.begin(), first_args.end());
        const double peer = kvx_python_peer(script, a, &err);
        if (peer < 0) {
            state.SkipWithError(err.c_str());
            break;
        }
        peers.push_back(peer);
        const double t0 = kvx_now();
        run();
        ours.push_back(kvx_now() - t0);
    }
    if (peers.empty() || ours.size() != peers.size()) return false;
    *ours_median = kvx_median(ours);
    *peer_median = kvx_median(peers);
    return true;
}

#endif
