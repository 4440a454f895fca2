#include "bench/peer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KVX_SOURCE_DIR
#define KVX_SOURCE_DIR "."
#endif

double kvx_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void kvx_report_vs_peer(benchmark::State &state, double ours_seconds, double peer_seconds,
                        PageCache cache, const char *peer_name) {
    if (peer_seconds > 0) state.counters["ours/peer"] = ours_seconds / peer_seconds;
    std::string label = peer_name ? std::string("vs ") + peer_name : std::string();
    switch (cache) {
    case PageCache::Warm: label += label.empty() ? "page cache warm" : ", page cache warm"; break;
    case PageCache::Cold: label += label.empty() ? "page cache cold" : ", page cache cold"; break;
    case PageCache::None: break;
    }
    if (!label.empty()) state.SetLabel(label);
}

void kvx_report_per_item(benchmark::State &state, double items_per_iteration) {
    state.counters["s_per_item"] = benchmark::Counter(static_cast<double>(state.iterations()) * items_per_iteration,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double kvx_python_peer(const std::string &script, const std::vector<std::string> &args,
                       std::string *error) {
    std::string path = std::string(KVX_SOURCE_DIR) + "/bench/peers/" + script;
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("/usr/bin/python3"));
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    char *end = nullptr;
    double seconds = std::strtod(last.c_str(), &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == last.c_str() || seconds <= 0) {
        if (error) *error = text.empty() ? "peer " + script + " did not run" : text;
        return -1;
    }
    return seconds;
}
