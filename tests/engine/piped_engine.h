// A korvexx -nowin of a test, fed statements through a pipe as a user's
// script or terminal feeds them, whose reading (rchar) and output are
// watched between the steps.
#ifndef KVX_TESTS_ENGINE_PIPED_ENGINE_H
#define KVX_TESTS_ENGINE_PIPED_ENGINE_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/support/proc_status.h"

namespace kvxtest {

class PipedEngine {
public:
    // Started in dir with the environment's NAME=VALUE settings added; its
    // output and errors are read together.
    explicit PipedEngine(const std::string &dir, const std::vector<std::string> &env = {})
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0), dup2(out[1], 1), dup2(out[1], 2);
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            for (const std::string &setting : env)
                putenv(const_cast<char *>(setting.c_str()));
            const std::string exe = engine_path();
            execl(exe.c_str(), exe.c_str(), "-nowin", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]), close(out[1]);
        to_ = in[1], from_ = out[0];
    }
    ~PipedEngine()
    {
        if (pid_ > 0)
            finish();
    }
    PipedEngine(const PipedEngine &) = delete;
    PipedEngine &operator=(const PipedEngine &) = delete;

    bool started() const { return pid_ > 0; }

    // Sends the statements and reads until the engine has run them; false
    // when it ended first.
    bool run(const std::string &statements)
    {
        const std::string marker = "step " + std::to_string(++steps_) + " done";
        const std::string text = statements + "echo \"" + marker + "\"\n";
        if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return false;
        while (output_.find(marker) == std::string::npos) {
            char buf[4096];
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0)
                return false;
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    // The bytes the engine has read so far (rchar of /proc/PID/io): from
    // files, the page cache or its input.
    long read_bytes() const { return kvx_read_chars(pid_); }

    // Its address space, in kB.
    long address_space_kb() const { return kvx_status_kb(pid_, "VmSize"); }

    // Limits its address space (RLIMIT_AS), the hard limit with it unless
    // only the soft one is set (which can be raised again).
    bool limit_address_space_kb(long kb, bool hard = true) const
    {
        const struct rlimit limit = {static_cast<rlim_t>(kb) << 10, hard ? static_cast<rlim_t>(kb) << 10 : RLIM_INFINITY};
        return prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
    }

    // Quits; the exit status (128 + signal when one ended it).
    int finish()
    {
        const char quit[] = "quit\n";
        if (write(to_, quit, sizeof quit - 1) < 0)
            kill(pid_, SIGTERM);
        close(to_);
        char buf[4096];
        for (ssize_t n; (n = read(from_, buf, sizeof buf)) > 0;)
            output_.append(buf, static_cast<size_t>(n));
        close(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string &output() const { return output_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1, steps_ = 0;
    std::string output_;
};

}  // namespace kvxtest

#endif
