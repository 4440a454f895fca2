// A checker script's server (SCRIPT serve): started at a test program's
// first question and asked about every picture or file after it, so that
// Python and numpy start once for the program rather than once for each
// check.  It reads a request a line (words separated by tabs) and answers
// each with a line.  It is spoken to over a socket pair, so that a checker
// that has ended fails the question rather than the program (no SIGPIPE).
#ifndef KVX_TESTS_SUPPORT_CHECK_SERVER_H
#define KVX_TESTS_SUPPORT_CHECK_SERVER_H

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

class CheckServer {
public:
    CheckServer(std::string python, std::string script) : python_(std::move(python)), script_(std::move(script)) {}
    CheckServer(const CheckServer &) = delete;
    CheckServer &operator=(const CheckServer &) = delete;
    ~CheckServer() { stop(); }

    // The answer to one request, without its line end; what went wrong
    // when there is none.
    std::string ask(const std::string &request) {
        if (fd_ < 0 && !start()) return "the checker could not be started";
        const std::string line = request + "\n";
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                stop();
                return "the checker ended before the request";
            }
            done += static_cast<size_t>(n);
        }
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return answer;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                stop();
                return "the checker ended without an answer to: " + request;
            }
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

private:
    bool start() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(sv[0]);
            ::close(sv[1]);
            return false;
        }
        if (pid == 0) {
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            ::execl(python_.c_str(), python_.c_str(), script_.c_str(), "serve", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(sv[1]);
        fd_ = sv[0];
        pid_ = pid;
        pending_.clear();
        return true;
    }
    void stop() {
        if (fd_ >= 0) ::close(fd_);  // the end of its input ends it
        fd_ = -1;
        if (pid_ > 0)
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        pid_ = -1;
    }
    std::string python_, script_;
    int fd_ = -1;
    pid_t pid_ = -1;
    std::string pending_;  // answers read past the last one taken
};

#endif
