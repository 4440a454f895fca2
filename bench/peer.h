// Benchmarks against a peer: our kernel and the peer's run in the same
// benchmark run, on the same input, taken in turn (ours, peer, ours, peer,
// ...), so that a loaded machine weighs on both sides alike.  Each run of
// ours and the peer's run next to it make a pair; the figure reported is
// the median over the pairs of our time over the peer's (counter
// "ours/peer": below 1 means we are faster), with the interquartile range
// of those per-pair ratios as its spread ("ours/peer_q1" .. "ours/peer_q3").
// Pairs are taken until the ratio has settled (KvxPairs::settled).  Every
// case also says whether the page cache was warm for the reads it times.
// At the end the program prints every case's ratio in one table (main.cpp).
#ifndef KVX_BENCH_PEER_H
#define KVX_BENCH_PEER_H

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

enum class PageCache { Warm, Cold, None };  // None: the case reads no file

// Seconds since an arbitrary origin, steady.
double kvx_now();

// The seconds of one call of f: what f returns when it returns a number
// (a side that leaves untimed work out of its own figure), else the
// wall-clock time of the call.
template <class F>
double kvx_seconds_of(F &f)
{
    if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
        const double t0 = kvx_now();
        f();
        return kvx_now() - t0;
    } else {
        return static_cast<double>(f());
    }
}

// The pairs of one case: run i of ours and run i of the peer, taken next
// to each other.
class KvxPairs {
  public:
    // Fewest pairs a ratio is reported from, and most pairs taken.
    static constexpr size_t kMinPairs = 7, kMaxPairs = 41;
    // Pairs stop once the interquartile range of the ratios is this narrow,
    // relative to their median, or once a case has run this long.
    static constexpr double kSettledSpread = 0.10, kBudgetSeconds = 20;

    void add(double ours_seconds, double peer_seconds);
    size_t size() const { return ours_.size(); }
    // Quantile q (0..1, linear between order statistics) of the per-pair
    // ratios ours / peer, and the medians of each side's seconds.
    double ratio_quantile(double q) const;
    double ours_median() const;
    double peer_median() const;
    // True once enough pairs are taken, seconds_spent after the first.
    bool settled(double seconds_spent) const;

  private:
    std::vector<double> ours_, peer_;
};

// Takes pairs within state's iterations: step() runs ours and each peer
// once and adds one pair to each of `pairs`; it returns false, having
// called state.SkipWithError, when a side failed.  Every iteration takes at
// least one step and the last one steps until every one of `pairs` has
// settled, so that a case registered with a fixed iteration count spreads
// its pairs over its iterations.  False when a step failed.
template <class Step>
bool kvx_run_pairs(benchmark::State &state, std::initializer_list<const KvxPairs *> pairs, Step step);

// Sets the counters of a case from its pairs: `counter` (default
// "ours/peer") the median of the per-pair ratios, counter + "_q1" and
// counter + "_q3" their quartiles, "ours_s" and "<peer>_s" (the part of
// `counter` after "ours/": "peer_s" by default) the median seconds of each
// side, "pairs" their number; the label names the peer ("vs <peer>") when
// one is given, and the page cache.
void kvx_report_pairs(benchmark::State &state, const KvxPairs &pairs, PageCache cache,
                      const char *peer_name = nullptr, const std::string &counter = "ours/peer");

// Ours against a peer in the same process, taken in turn after one untimed
// run of each: each side's seconds are kvx_seconds_of() of one call.
template <class Ours, class Peer>
void kvx_vs_peer(benchmark::State &state, PageCache cache, Ours ours, Peer peer,
                 const char *peer_name = nullptr);

// A peer script of bench/peers run under /usr/bin/python3 as a server: the
// script loads its input and makes one untimed run, then times one run of
// its kernel each time it is asked (bench/peers/peer_timing.py), so that
// its runs and ours can be taken in turn with its input loaded once.  The
// script's argument for its number of runs is ignored in this mode.
class KvxPythonPeer {
  public:
    KvxPythonPeer(const std::string &script, const std::vector<std::string> &args);
    ~KvxPythonPeer();
    KvxPythonPeer(const KvxPythonPeer &) = delete;
    KvxPythonPeer &operator=(const KvxPythonPeer &) = delete;

    // Waits until the script is ready for its first timed run: false when
    // it ended before (output() then holds its message).
    bool ready();
    // The seconds of one run of the script's kernel, timed by the script;
    // negative when the script failed.
    double run();
    // Ends the script (its input closed) and waits for it; true when it
    // exited with 0.  Whatever it prints at its end is in output() after.
    bool finish();
    // What the script printed, less its answers to run().
    const std::string &output() const { return output_; }
    // A message for a failed script: the end of its output.
    std::string error() const;

  private:
    // Reads a line of the script's output into *line; false at its end.
    bool read_line(std::string *line);

    std::string script_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ready_ = false;
    std::string output_, buffer_;
};

// Ours against a python peer script run as a server (KvxPythonPeer), taken
// in turn after one untimed run of ours; ours' seconds are kvx_seconds_of()
// of one call.  Reports the pairs; false, the case skipped with the peer's
// message, when the peer could not run.  *peer_output, when given,
// receives what the script printed (its last lines come at its end).
template <class Ours>
bool kvx_vs_python_peer(benchmark::State &state, const std::string &script,
                        const std::vector<std::string> &args, Ours ours, PageCache cache,
                        const char *peer_name = nullptr, std::string *peer_output = nullptr);
// The pairs of ours against a started python peer, taken in turn after one
// untimed run of ours, and the peer ended; false, the case skipped with the
// peer's message, when the peer could not run.
template <class Ours>
bool kvx_pairs_vs_python_peer(benchmark::State &state, KvxPythonPeer &peer, Ours ours,
                              KvxPairs *pairs);

// Sets the counters of a case from one figure of each side, for a case that
// does not take pairs: "ours/peer" their ratio, with no spread.  When the
// figures are the medians of the pairs the case took through
// kvx_medians_vs_python_peer (interleave.h), those pairs are reported
// instead, as by kvx_report_pairs.
void kvx_report_vs_peer(benchmark::State &state, double ours_seconds, double peer_seconds,
                        PageCache cache, const char *peer_name = nullptr);

// Keeps pairs for the next kvx_report_vs_peer of state.
void kvx_keep_pairs_for_report(const benchmark::State &state, const KvxPairs &pairs);

// Runs a peer script of bench/peers under /usr/bin/python3 once with the
// given arguments.  The script does its own timing, leaving out the
// interpreter's start and its input's load, and prints the seconds of one
// run on its last line.  Returns those seconds, or a negative number when
// the peer could not run (the case then skips with the peer's message).
double kvx_python_peer(const std::string &script, const std::vector<std::string> &args,
                       std::string *error = nullptr);

// Sets counter "s_per_item": seconds per item over the whole run, for the
// cases with no outside peer, whose cost per item is compared across sizes.
void kvx_report_per_item(benchmark::State &state, double items_per_iteration);

// Mean seconds of one run(), timed once per iteration after one untimed
// run: the python peers time their kernels after a warm-up run too
// (bench/peers/peer_timing.py), so neither side pays first-touch costs.
template <class Run>
double kvx_time_warm(benchmark::State &state, Run run);

template <class Step>
bool kvx_run_pairs(benchmark::State &state, std::initializer_list<const KvxPairs *> pairs, Step step)
{
    auto fewest = [&] {
        size_t n = KvxPairs::kMaxPairs;
        for (const KvxPairs *p : pairs)
            if (p->size() < n) n = p->size();
        return n;
    };
    auto all_settled = [&](double spent) {
        for (const KvxPairs *p : pairs)
            if (!p->settled(spent)) return false;
        return true;
    };
    const double start = kvx_now();
    const long iterations = static_cast<long>(state.max_iterations);
    long iteration = 0;
    for (auto _ : state) {
        ++iteration;
        // The share of the fewest pairs due by the end of this iteration.
        const size_t due = (KvxPairs::kMinPairs * iteration + iterations - 1) / iterations;
        bool stepped = false;
        while (!stepped || fewest() < due || (iteration >= iterations && !all_settled(kvx_now() - start))) {
            if (!step()) return false;
            stepped = true;
        }
    }
    return true;
}

template <class Ours, class Peer>
void kvx_vs_peer(benchmark::State &state, PageCache cache, Ours ours, Peer peer, const char *peer_name)
{
    kvx_seconds_of(ours);
    kvx_seconds_of(peer);
    KvxPairs pairs;
    const bool ok = kvx_run_pairs(state, {&pairs}, [&] {
        const double o = kvx_seconds_of(ours);
        pairs.add(o, kvx_seconds_of(peer));
        return true;
    });
    if (ok) kvx_report_pairs(state, pairs, cache, peer_name);
}

template <class Ours>
bool kvx_pairs_vs_python_peer(benchmark::State &state, KvxPythonPeer &peer, Ours ours,
                              KvxPairs *pairs)
{
    if (!peer.ready()) {
        state.SkipWithError(peer.error().c_str());
        return false;
    }
    kvx_seconds_of(ours);
    const bool ok = kvx_run_pairs(state, {pairs}, [&] {
        const double o = kvx_seconds_of(ours);
        const double p = peer.run();
        if (p < 0) {
            state.SkipWithError(peer.error().c_str());
            return false;
        }
        pairs->add(o, p);
        return true;
    });
    const bool ended = peer.finish();
    if (!ok) return false;
    if (!ended) {
        state.SkipWithError(peer.error().c_str());
        return false;
    }
    return true;
}

template <class Ours>
bool kvx_vs_python_peer(benchmark::State &state, const std::string &script,
                        const std::vector<std::string> &args, Ours ours, PageCache cache,
                        const char *peer_name, std::string *peer_output)
{
    KvxPythonPeer peer(script, args);
    KvxPairs pairs;
    if (!kvx_pairs_vs_python_peer(state, peer, ours, &pairs)) return false;
    if (peer_output) *peer_output = peer.output();
    kvx_report_pairs(state, pairs, cache, peer_name);
    return true;
}

template <class Run>
double kvx_time_warm(benchmark::State &state, Run run)
{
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
