/*
 * Times peer programs and turns pairs of timings, ours against a peer's, into benchmark counters.
 * A persistent Python child waits for its ready line, then answers each "run" request with one
 * line of seconds; a one-shot child instead prints its seconds as its last line and exits. Both
 * start through the same fork and exec. Pairs gathered from such runs are summarised by quantiles
 * of their ratios, and a map keyed by benchmark state holds them between measuring and reporting.
 * The counter names written here are the ones the table in bench/main.cpp looks up.
 */
#include "bench/peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KVX_SOURCE_DIR
// Without a definition from the build, scripts are looked up relative to the current directory.
#define KVX_SOURCE_DIR "."
#endif

double kvx_now()
{
    // The steady clock has an arbitrary origin, so a value has meaning when subtracted from
    // another of the same process.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Quantile q of v, linear between order statistics.
double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Four values at q = 0.25 give at = 0.75: three quarters of the way from v[0] to v[1].
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(at);
    // At q = 1, lo is already the last index; the clamp keeps hi inside the vector.
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (at - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

void set_label(benchmark::State &state, PageCache cache, const char *peer_name)
{
    std::string label = peer_name ? std::string("vs ") + peer_name : std::string();
    switch (cache) {
    case PageCache::Warm: label += label.empty() ? "page cache warm" : ", page cache warm"; break;
    case PageCache::Cold: label += label.empty() ? "page cache cold" : ", page cache cold"; break;
    case PageCache::None: break;
    }
    if (!label.empty()) state.SetLabel(label);
}

// Pairs kept by kvx_keep_pairs_for_report until the case reports.
std::map<const benchmark::State *, KvxPairs> &kept_pairs()
{
    static std::map<const benchmark::State *, KvxPairs> kept;
    return kept;
}

}  // namespace

void KvxPairs::add(double ours_seconds, double peer_seconds)
{
    ours_.push_back(ours_seconds);
    peer_.push_back(peer_seconds);
}

double KvxPairs::ratio_quantile(double q) const
{
    std::vector<double> r;
    // A pair whose peer time is zero has no ratio and is left out here, though it still counts in
    // size() and in both medians.
    for (size_t i = 0; i < ours_.size(); i++)
        if (peer_[i] > 0) r.push_back(ours_[i] / peer_[i]);
    return quantile(r, q);
}

double KvxPairs::ours_median() const { return quantile(ours_, 0.5); }

double KvxPairs::peer_median() const { return quantile(peer_, 0.5); }

bool KvxPairs::settled(double seconds_spent) const
{
    // The order matters: the maximum ends the run whatever the spread, and below the minimum
    // neither the time budget nor a narrow spread can. The test median > 0 keeps a set without
    // usable ratios, whose quantiles are all 0, from passing as settled.
    if (size() >= kMaxPairs) return true;
    if (size() < kMinPairs) return false;
    const double median = ratio_quantile(0.5);
    return seconds_spent >= kBudgetSeconds ||
           (median > 0 && ratio_quantile(0.75) - ratio_quantile(0.25) <= kSettledSpread * median);
}

void kvx_report_pairs(benchmark::State &state, const KvxPairs &pairs, PageCache cache, const char *peer_name,
                      const std::string &counter)
{
    if (pairs.size() == 0) return;
    state.counters[counter] = pairs.ratio_quantile(0.5);
    state.counters[counter + "_q1"] = pairs.ratio_quantile(0.25);
    state.counters[counter + "_q3"] = pairs.ratio_quantile(0.75);
    // "ours/abc" stores the peer's median under "abc_s"; a counter without that prefix stores it
    // under "peer_s".
    const std::string side = counter.compare(0, 5, "ours/") == 0 ? counter.substr(5) : "peer";
    state.counters["ours_s"] = pairs.ours_median();
    state.counters[side + "_s"] = pairs.peer_median();
    state.counters["pairs"] = static_cast<double>(pairs.size());
    set_label(state, cache, peer_name);
}

void kvx_keep_pairs_for_report(const benchmark::State &state, const KvxPairs &pairs)
{
    kept_pairs()[&state] = pairs;
}

void kvx_report_vs_peer(benchmark::State &state, double ours_seconds, double peer_seconds, PageCache cache,
                        const char *peer_name)
{
    // Pairs kept for this case give the figures passed (their medians);
    // pairs a case kept but never reported are not taken for another's.
    auto kept = kept_pairs().find(&state);
    if (kept != kept_pairs().end()) {
        const KvxPairs pairs = kept->second;
        kept_pairs().erase(kept);
        // Exact comparison of doubles works because a caller passing the kept medians got them
        // from the same computation on the same data. The entry is erased beforehand, so a
        // mismatch also drops it.
        if (pairs.ours_median() == ours_seconds && pairs.peer_median() == peer_seconds) {
            kvx_report_pairs(state, pairs, cache, peer_name);
            return;
        }
    }
    if (peer_seconds > 0) state.counters["ours/peer"] = ours_seconds / peer_seconds;
    set_label(state, cache, peer_name);
}

void kvx_report_per_item(benchmark::State &state, double items_per_iteration)
{
    // Rate and invert together give elapsed time over items: 10 iterations of 26 items in 0.52 s
    // report 0.002 s.
    state.counters["s_per_item"] = benchmark::Counter(static_cast<double>(state.iterations()) * items_per_iteration,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

namespace {

std::string script_path(const std::string &script)
{
    return std::string(KVX_SOURCE_DIR) + "/bench/peers/" + script;
}

// Starts /usr/bin/python3 on script with args, its stdin on in_fd (or as
// inherited when negative) and its stdout and stderr on out_fd; the pid,
// or -1.  serve: the script answers run requests (peer_timing.py).
pid_t start_python(const std::string &script, const std::vector<std::string> &args, int in_fd, int out_fd,
                   bool serve)
{
    const std::string path = script_path(script);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("/usr/bin/python3"));
    // The array borrows the strings' storage, so path and args must outlive the execv call.
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The parent leaves here with the child's pid, or with -1 when fork failed; what follows runs
    // in the child.
    if (pid != 0) return pid;
    // dup2 copies do not inherit close-on-exec, so descriptors 0 to 2 survive execv while the
    // socket or pipe originals close.
    if (in_fd >= 0) dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    if (in_fd > 2) close(in_fd);
    if (out_fd > 2 && out_fd != in_fd) close(out_fd);
    // The scripts' compiled modules are not left in the source tree.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    // The variable is cleared for a one-shot run because one inherited from the environment would
    // reach the script.
    if (serve)
        setenv("KVX_PEER_SERVE", "1", 1);
    else
        unsetenv("KVX_PEER_SERVE");
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which would otherwise run or be flushed twice.
    _exit(127);
}

const char kReady[] = "kvx-peer-ready", kRun[] = "kvx-peer-run ";

}  // namespace

KvxPythonPeer::KvxPythonPeer(const std::string &script, const std::vector<std::string> &args) : script_(script)
{
    // One socket both ways: its requests, its output.  Writes to a socket
    // whose peer has gone fail (MSG_NOSIGNAL) rather than raising SIGPIPE.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        output_ = "peer " + script + ": no socket";
        return;
    }
    pid_ = start_python(script, args, sv[1], sv[1], true);
    // The parent must drop its copy of the child's end, or read would never see end of file after
    // the child exits.
    close(sv[1]);
    if (pid_ < 0) {
        close(sv[0]);
        output_ = "peer " + script + ": cannot start python";
        return;
    }
    fd_ = sv[0];
}

KvxPythonPeer::~KvxPythonPeer() { finish(); }

bool KvxPythonPeer::read_line(std::string *line)
{
    for (;;) {
        const size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            *line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        char buf[4096];
        const ssize_t n = fd_ < 0 ? 0 : read(fd_, buf, sizeof buf);
        if (n > 0) {
            buffer_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // At end of file an unterminated last line is still delivered once; the next call returns
        // false.
        if (buffer_.empty()) return false;
        *line = buffer_;
        buffer_.clear();
        return true;
    }
}

bool KvxPythonPeer::ready()
{
    // Lines before the ready mark, such as import errors, are collected for error(). Once ready_
    // is set, later calls read nothing.
    std::string line;
    while (!ready_ && read_line(&line)) {
        if (line == kReady)
            ready_ = true;
        else
            output_ += line + "\n";
    }
    return ready_;
}

double KvxPythonPeer::run()
{
    if (!ready()) return -1;
    if (send(fd_, "run\n", 4, MSG_NOSIGNAL) != 4) return -1;
    std::string line;
    while (read_line(&line)) {
        if (line.compare(0, sizeof kRun - 1, kRun) != 0) {
            output_ += line + "\n";
            continue;
        }
        char *end = nullptr;
        // sizeof counts the terminating null, hence the - 1: "kvx-peer-run 0.25" is parsed from
        // offset 13. Text that is no number leaves end at the start and yields -1.
        const double seconds = std::strtod(line.c_str() + sizeof kRun - 1, &end);
        return end != line.c_str() + sizeof kRun - 1 && seconds >= 0 ? seconds : -1;
    }
    return -1;
}

bool KvxPythonPeer::finish()
{
    if (pid_ < 0) return false;
    // Closing the sending half gives the script end of file on its stdin, while its remaining
    // output can still be read. That output is drained before waitpid, since a child blocked on a
    // full socket would not exit.
    shutdown(fd_, SHUT_WR);
    std::string line;
    while (read_line(&line)) output_ += line + "\n";
    close(fd_);
    fd_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Makes a second call, such as the destructor's after an explicit finish(), return false
    // without waiting again.
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string KvxPythonPeer::error() const
{
    std::string text = output_;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return "peer " + script_ + " did not run";
    // The end of a traceback says what went wrong.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

double kvx_python_peer(const std::string &script, const std::vector<std::string> &args, std::string *error)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = start_python(script, args, -1, out[1], false);
    // As with the socket, the read loop ends once no write end is left open.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // With trailing newlines trimmed, "note\n0.5" gives "0.5"; text of a single line is taken
    // whole.
    std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    char *end = nullptr;
    double seconds = std::strtod(last.c_str(), &end);
    // Zero seconds counts as a failure here, whereas KvxPythonPeer::run accepts it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == last.c_str() || seconds <= 0) {
        if (error) *error = text.empty() ? "peer " + script + " did not run" : text;
        return -1;
    }
    return seconds;
}
