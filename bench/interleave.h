// Ours against a python peer with the two sides taken in turn, for the
// cases written before bench/peer.h took pairs itself: the peer script runs
// as a server (KvxPythonPeer) and the pairs go to the case's
// kvx_report_vs_peer.  New cases call kvx_vs_python_peer.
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

// The median of v, the mean of the middle two of an even count; -1 when v
// is empty.
inline double kvx_median_of(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The peer script started once with args, a run count of 1 and first_args,
// then one timed run() of ours and one run of the peer in turn until the
// pairs settle (kvx_run_pairs); ours runs once untimed before.  Sets the
// medians of the seconds of each side and keeps the pairs for the case's
// next kvx_report_vs_peer, which reports their median ratio and spread;
// false, the case skipped with the peer's message, when the peer could not
// run.
template <class Run>
bool kvx_medians_vs_python_peer(benchmark::State &state, const std::string &script,
                                std::vector<std::string> args,
                                const std::vector<std::string> &first_args, Run run,
                                double *ours_median, double *peer_median)
{
    args.push_back("1");
    args.insert(args.end(), first_args.begin(), first_args.end());
    KvxPythonPeer peer(script, args);
    KvxPairs pairs;
    if (!kvx_pairs_vs_python_peer(state, peer, [&] {
            const double t0 = kvx_now();
            run();
            return kvx_now() - t0;
        }, &pairs))
        return false;
    *ours_median = pairs.ours_median();
    *peer_median = pairs.peer_median();
    kvx_keep_pairs_for_report(state, pairs);
    return true;
}

#endif
