/*
 * Runs child processes for benchmarks and measures them from outside. Programs run once are
 * spawned and waited for, while an engine stays alive on two pipes and is driven by text exchanges
 * that end at a marker and a prompt. A session starts an engine, exchanges until its closing echo
 * appears, reads its memory and CPU figures from /proc while it still lives, and only then ends
 * it. Each started engine needs kvx_end_engine to close its pipe ends and reap it.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/peer.h"
#include "tests/support/spawn.h"

std::string kvx_program_dir()
{
    std::error_code ec;
    // With the error_code overload a failed read throws nothing: the path is empty, and so is the
    // returned string.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool kvx_run_program(const std::string &dir, const std::vector<std::string> &argv,
                     const std::vector<std::string> &env)
{
    KvxSpawn s;
    s.argv = argv;
    s.dir = dir;
    s.in = s.out = KVX_SPAWN_NULL;
    s.env = env;
    const pid_t pid = kvx_spawn(s);
    if (pid < 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR alone is retried.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

KvxEngineProcess kvx_start_engine(const std::string &dir, const std::vector<std::string> &extra)
{
    KvxEngineProcess e;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return e;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return e;
    }
    KvxSpawn s;
    s.argv = {kvx_program_dir() + "/korvexx"};
    s.argv.insert(s.argv.end(), extra.begin(), extra.end());
    s.dir = dir;
    s.in = in[0], s.out = out[1], s.err = KVX_SPAWN_NULL;
    const pid_t pid = kvx_spawn(s);
    // The parent drops the child's ends whether or not the spawn worked. Were out[1] kept open
    // here, a read from the engine would never see end of file after its exit.
    close(in[0]), close(out[1]);
    if (pid < 0) {
        close(in[1]), close(out[0]);
        return e;
    }
    e.pid = pid, e.to = in[1], e.from = out[0];
    return e;
}

bool kvx_engine_exchange(const KvxEngineProcess &engine, const std::string &text, const std::string &marker,
                         std::string &seen)
{
    // An empty text writes nothing and passes, which lets a caller just wait for the marker.
    if (write(engine.to, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    for (;;) {
        char buf[4096];
        ssize_t n = read(engine.from, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen.append(buf, static_cast<size_t>(n));
        // The marker, then the prompt that follows once the echo's
        // statement has ended and the window is drawn.
        size_t at = seen.find(marker);
        // The prompt is searched from the marker onwards, so prompts of earlier statements do not
        // count.
        if (at != std::string::npos && seen.find("-> ", at) != std::string::npos) {
            seen.erase(0, seen.find("-> ", at) + 3);
            return true;
        }
        // Bounds the buffer on long output, keeping a tail so that a marker cut between two reads
        // can still match.
        if (seen.size() > 4096)
            seen.erase(0, seen.size() - 256);
    }
}

long kvx_peak_resident_bytes(int pid)
{
    const long kb = kvx_status_kb(pid, "VmHWM");
    return kb < 0 ? -1 : kb * 1024;
}

double kvx_cpu_seconds(int pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[4096];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The fields after the name in parentheses (which may hold spaces):
    // state is the third field, utime and stime the 14th and 15th.
    const char *close = read ? std::strrchr(line, ')') : nullptr;
    unsigned long utime = 0, stime = 0;
    if (!close || std::sscanf(close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    // Both figures are clock ticks: at 100 ticks a second, 200 + 50 give 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void kvx_end_engine(KvxEngineProcess &e)
{
    if (e.pid < 0)
        return;
    const char quit[] = "quit\n";
    if (write(e.to, quit, sizeof quit - 1) < 0)
        kill(e.pid, SIGTERM);
    close(e.to);
    close(e.from);
    waitpid(e.pid, nullptr, 0);
    // The reset pid makes a second call return at once.
    e = KvxEngineProcess();
}

KvxSessionRun kvx_run_session(const std::string &dir, const std::string &script, bool piped)
{
    KvxSessionRun r;
    const std::string done = "echo \"session done\"\n";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the engine starts.
    if (!piped) std::ofstream(dir + "/session.kvx") << "# session\n" << script << done << "pause\n";
    const double t0 = kvx_now();
    KvxEngineProcess engine =
        kvx_start_engine(dir, piped ? std::vector<std::string>{"-nowin"} : std::vector<std::string>{"-nowin", "session.kvx"});
    if (engine.pid < 0) {
        r.error = "no engine";
        return r;
    }
    std::string seen;
    if (kvx_engine_exchange(engine, piped ? script + done : std::string(), "session done", seen)) {
        r.seconds = kvx_now() - t0;
        r.peak = kvx_peak_resident_bytes(engine.pid);
        r.cpu = kvx_cpu_seconds(engine.pid);
    } else {
        r.error = "the engine ended before the end of its session";
    }
    if (!piped && write(engine.to, "\n", 1) != 1) r.error = "the engine ended at its pause";
    kvx_end_engine(engine);
    return r;
}

KvxSessionRun kvx_run_peer(const std::string &dir, const std::vector<std::string> &argv, const std::string &out_path,
                           const std::string &failed)
{
    KvxSessionRun r;
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        r.error = "no peer output";
        return r;
    }
    KvxSpawn s;
    s.argv = argv;
    s.dir = dir;
    s.in = KVX_SPAWN_NULL;
    s.out = out;
    const double t0 = kvx_now();
    const pid_t pid = kvx_spawn(s);
    close(out);
    int status = 0;
    struct rusage use {};
    // The pid is tested first because wait4 with -1 would wait for any child.
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.error = failed;
        return r;
    }
    r.seconds = kvx_now() - t0;
    r.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    // Linux gives ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    r.peak = use.ru_maxrss * 1024L;
    return r;
}
