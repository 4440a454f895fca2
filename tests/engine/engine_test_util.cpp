/*
 * Gives tests temporary folders, a capture of what is written to a descriptor, and runs of the
 * engine as a child process with its output collected. A golden run reads a script, passes it to
 * run_engine in a temporary folder, and either returns the stored output for comparison or
 * rewrites it. run_engine feeds input and drains both outputs in one poll loop under a single
 * deadline, so neither side can block the other for good. The folder and the capture are undone by
 * their destructors, so they last as long as their objects.
 */
#include "engine_test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "tests/support/spawn.h"

namespace kvxtest {

TempDir::TempDir() {
    // An empty TMPDIR counts as unset; otherwise the folder would be made in the root.
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-engine-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const std::string &contents) const {
    std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, flushed and closed at the end of this statement, so the file is
    // complete when its path is returned.
    std::ofstream(p, std::ios::binary) << contents;
    return p;
}

// A file that cannot be opened reads as an empty string, not as an error, so a missing golden
// looks like an empty one.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CaptureFd::CaptureFd(int fd) : fd_(fd) {
    // Text still buffered from before belongs to the old target and must leave before the
    // descriptor is switched.
    std::fflush(nullptr);
    // A file in memory: a test captures thousands of times, and a file
    // made and removed in a folder costs the file system's journal each
    // time.
    file_ = ::memfd_create("kvx-capture", MFD_CLOEXEC);
    // Fallback where no memory file can be had. The name is removed at once, and the data lives on
    // until the descriptor is closed.
    if (file_ < 0) {
        char name[] = "/tmp/kvx-capture-XXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
    }
    saved_ = ::dup(fd_);
    ::dup2(file_, fd_);
}

CaptureFd::~CaptureFd() {
    // Flushed while the descriptor still points at the capture; later, the buffered rest would
    // come out on the restored target.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    ::close(file_);
}

std::string CaptureFd::text() {
    std::fflush(nullptr);
    std::string s;
    char buf[4096];
    off_t off = 0;
    ssize_t n;
    // pread keeps its own offset and leaves alone the file position that the captured writes
    // share. The text can thus be taken halfway through, and each call returns all of it from the
    // start.
    while ((n = ::pread(file_, buf, sizeof buf, off)) > 0) {
        s.append(buf, static_cast<size_t>(n));
        off += n;
    }
    return s;
}

void empty_input_stack() {
    // Descriptor 0 is turned into an empty source first, so that the draining loop below comes to
    // an end and does not wait for a terminal.
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
    input_init(nullptr);
    while (input_next_char() >= 0) {
    }
    lex_reset();
}

std::string engine_path() { return std::string(KVX_BINARY_DIR) + "/bin/korvexx"; }

RunOptions headless_options(const std::string &dir, const std::string &input) {
    RunOptions o;
    o.args = {"-nowin"};
    o.input = input;
    o.cwd = dir;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir}, {"VEZODURIVA", dir}};
    return o;
}

RunResult run_engine(const RunOptions &opt) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps this process's pipe ends out of the child. An inherited write end of its
    // own input would keep the engine from seeing the end of that input.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    std::string exe = opt.program.empty() ? engine_path() : opt.program;
    std::vector<std::string> envs;
    for (const auto &kv : opt.env) envs.push_back(kv.first + "=" + kv.second);
    // The sanitizers' settings (suppressions of outside libraries' leaks)
    // hold for the engine too, and so do Mesa's drawing in the calling
    // thread and its want of a disk cache, without which the leak checker's
    // scan at exit can fault on the thread-local storage of Mesa's threads.
    // The live-simulation link keeps the test program's own ports.
    // Mesa's cache of compiled shaders is the tests' own.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LP_NUM_THREADS", "MESA_SHADER_CACHE_DISABLE",
                             "MESA_SHADER_CACHE_DIR", "KVX_RQV_DAEMON_PORT", "KVX_RQV_CLIENT_PORT"})
        if (const char *value = std::getenv(name); value && !opt.env.count(name))
            envs.push_back(std::string(name) + "=" + value);
    KvxSpawn s;
    s.argv.push_back(exe);
    s.argv.insert(s.argv.end(), opt.args.begin(), opt.args.end());
    s.dir = opt.cwd;
    // With merge_err the error pipe has no writer once the ends here are closed, so it ends at
    // once and r.err stays empty.
    s.in = in[0], s.out = out[1], s.err = opt.merge_err ? out[1] : err[1];
    s.close_fds = opt.close_fds;
    s.env = envs;
    s.env_only = true;
    // The child's ends are closed here right after the start, since an open write end would keep
    // the reads below from ever reaching the end. SIGPIPE is ignored, for the whole process, so
    // that writing to an engine that has gone returns an error.
    pid_t pid = kvx_spawn(s);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);

    RunResult r;
    size_t written = 0;
    int in_fd = in[1];
    // Written as far as the pipe takes: a whole input written at once would
    // wait for the engine, which may be waiting for its output to be read.
    ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    bool out_open = true, err_open = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_seconds);
    while (out_open || err_open) {
        // The input is closed when all of it is written and, if a marker text was given, once that
        // text has appeared in the output. Until then the engine is left with an open, silent
        // input.
        if (in_fd >= 0 && written == opt.input.size() &&
            (opt.close_stdin_after.empty() || r.out.find(opt.close_stdin_after) != std::string::npos)) {
            ::close(in_fd);
            in_fd = -1;
        }
        struct pollfd p[3];
        int n = 0;
        if (out_open) p[n++] = {out[0], POLLIN, 0};
        if (err_open) p[n++] = {err[0], POLLIN, 0};
        // Polled only while there is something left to write; an idle pipe is always writable and
        // would make the loop spin.
        if (in_fd >= 0 && written < opt.input.size()) p[n++] = {in_fd, POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // After an interrupted poll the revents are still the zeros set above, so the pass handles
        // nothing and the loop starts again with the time that is left.
        if (::poll(p, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            // Any event counts, a hang-up too: the read then delivers what is still in the pipe
            // and afterwards reports the end.
            if (!p[i].revents) continue;
            if (p[i].fd == in_fd) {
                ssize_t w = ::write(in_fd, opt.input.data() + written, opt.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                else if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                else {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = ::read(p[i].fd, buf, sizeof buf);
            bool is_out = p[i].fd == out[0];
            if (got > 0) (is_out ? r.out : r.err).append(buf, static_cast<size_t>(got));
            else (is_out ? out_open : err_open) = false;
        }
    }
    // Still open if the time ran out, or if the engine closed its outputs before taking all the
    // input.
    if (in_fd >= 0) ::close(in_fd);
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}


GoldenRun run_golden_script(const std::string &scripts, const std::string &name, const TempDir &dir) {
    GoldenRun g;
    RunOptions o;
    o.args = {"-nowin"};
    // The name is joined directly to scripts, which therefore has to end in a slash.
    o.input = read_file(scripts + name + ".kvx");
    o.cwd = dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.file("home")}, {"VEZODURIVA", dir.path()}};
    g.run = run_engine(o);
    // Only the exact value 1 rewrites the goldens. The wanted texts then stay empty, so the caller
    // has to look at updated before comparing.
    if (const char *update = std::getenv("KVX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(scripts + name + ".out", std::ios::binary) << g.run.out;
        std::ofstream(scripts + name + ".err", std::ios::binary) << g.run.err;
        g.updated = true;
        return g;
    }
    g.want_out = read_file(scripts + name + ".out");
    g.want_err = read_file(scripts + name + ".err");
    return g;
}

}  // namespace kvxtest
