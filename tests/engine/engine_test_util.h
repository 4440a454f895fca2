// Helpers for the engine shell's tests: temporary directories, captured
// output of this process, and runs of the korvexx program.
#ifndef KVX_TESTS_ENGINE_TEST_UTIL_H
#define KVX_TESTS_ENGINE_TEST_UTIL_H

#include <map>
#include <string>
#include <vector>

namespace kvxtest {

// A fresh directory under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes a file (directories on the way are made) and returns its path.
    std::string write(const std::string &name, const std::string &contents) const;

private:
    std::string path_;
};

std::string read_file(const std::string &path);

// Sends what this process writes to a descriptor (1 or 2) into a file
// while it lives; text() gives what was written so far.
class CaptureFd {
public:
    explicit CaptureFd(int fd);
    ~CaptureFd();
    CaptureFd(const CaptureFd &) = delete;
    CaptureFd &operator=(const CaptureFd &) = delete;
    std::string text();

private:
    int fd_, saved_, file_;
};

// What f writes on descriptor fd (1 or 2).  Checks belong after the call:
// a failure printed while standard output is captured would be lost.
template <typename F>
std::string captured(int fd, F &&f) {
    CaptureFd c(fd);
    f();
    return c.text();
}

struct RunResult {
    int status = -1;        // exit status, or 128 + signal
    bool timed_out = false;
    std::string out, err;   // err is empty when merged into out
};

struct RunOptions {
    std::vector<std::string> args;            // after the program name
    std::string input;                        // written to standard input
    std::string cwd;                          // working directory
    std::map<std::string, std::string> env;   // the whole environment
    bool merge_err = false;                   // standard error into out
    // When set, standard input stays open until standard output holds this
    // text; the engine must get there without seeing the end of its input.
    std::string close_stdin_after;
    // A guard against a hung engine, not a deadline: far beyond what any
    // run takes on a loaded machine.
    int timeout_seconds = 300;
    std::vector<int> close_fds;               // closed before the engine starts
    std::string program;                      // the engine to run; empty: the build tree's
};

// Makes the input stack empty, so that pushed texts are all there is to
// read: standard input becomes /dev/null and is read to its end.
void empty_input_stack();

// Runs the engine (korvexx of the build tree).
RunResult run_engine(const RunOptions &opt);

// korvexx -nowin working in dir, which is its home and its VEZODURIVA too,
// with a plain PATH, reading input.
RunOptions headless_options(const std::string &dir, const std::string &input = "");
inline RunResult run_headless(const std::string &dir, const std::string &input) {
    return run_engine(headless_options(dir, input));
}

// A script scripts/NAME.kvx typed into korvexx -nowin working in dir, and
// the golden output it must give (scripts/NAME.out and NAME.err).  With
// KVX_UPDATE_GOLDEN=1 in the environment the goldens are written from the
// run instead, and updated is set.
struct GoldenRun {
    RunResult run;
    std::string want_out, want_err;
    bool updated = false;
};
GoldenRun run_golden_script(const std::string &scripts, const std::string &name, const TempDir &dir);
std::string engine_path();

}  // namespace kvxtest

#endif
