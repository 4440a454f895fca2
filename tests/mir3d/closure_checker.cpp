// One checker process for the whole test program, fed a line per file.
#include "tests/mir3d/closure_checker.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Checker {
  public:
    // The order matters: the child sees the end of its input only once to_ is closed, so a waitpid
    // placed first would hang.
    ~Checker()
    {
        if (to_) std::fclose(to_);  // the checker ends at the end of its input
        if (from_) std::fclose(from_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // One line goes out and one comes back: the reply "0 parts 1 volume 0.5" returns 0 and leaves
    // "parts 1 volume 0.5" in text, while a reply with another two-character prefix returns 1.
    int check(const std::string &stl, const std::string &clean, std::string *text)
    {
        if (!start()) {
            *text = "the closure checker did not start";
            return 1;
        }
        std::fprintf(to_, "%s\t%s\n", stl.c_str(), clean.c_str());
        // Without the flush the request could stay in the stdio buffer while fgetc below waits for
        // its answer.
        std::fflush(to_);
        std::string line;
        int c;
        while ((c = std::fgetc(from_)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF) {
            *text = "the closure checker ended: " + line;
            return 1;
        }
        *text = line.size() > 2 ? line.substr(2) : "";
        return line.compare(0, 2, "0 ") == 0 ? 0 : 1;
    }

  private:
    bool start()
    {
        // A failed pipe or fork leaves pid_ at -1, so later calls fail at once without trying
        // again. SIGPIPE is ignored so that writing to a checker that has died does not kill the
        // test program.
        if (pid_ != 0) return pid_ > 0;
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            pid_ = -1;
            return false;
        }
        const char *py = std::getenv("KVX_PYTHON");
        const std::string python = py ? py : "/usr/bin/python3";
        const std::string script = std::string(KVX_SOURCE_DIR) + "/tests/mir3d/check_closure.py";
        pid_ = ::fork();
        // The child keeps the pipes only as descriptors 0 and 1; an open copy of in[1] would stop
        // it from ever seeing the end of its input.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(python.c_str(), python.c_str(), script.c_str(), "--serve",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        return to_ && from_;
    }

    pid_t pid_ = 0;
    std::FILE *to_ = nullptr, *from_ = nullptr;
};

}  // namespace

int check_closure(const std::string &stl, const std::string &clean, std::string *text)
{
    static Checker checker;
    return checker.check(stl, clean, text);
}
