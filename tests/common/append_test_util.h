// What the tests of appends share: records of curves, an append of one,
// the stretches the readers leave out, the notes beside a file, where a
// kill leaves a record, and what an append says of the bytes it cuts or
// leaves, and a program holding a lease on a file.
#ifndef KVX_TESTS_COMMON_APPEND_TEST_UTIL_H
#define KVX_TESTS_COMMON_APPEND_TEST_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"

namespace appendtest {

constexpr off_t BLOCK = 4096;  // where a kill stops a write: the end of one of the file's blocks

// A curve record of about n bytes.
inline std::string record_of(const std::string &name, size_t n) {
    std::string r = "# " + name + "\n";
    for (int i = 0; r.size() < n; ++i) r += std::to_string(i) + " " + std::to_string(i * 0.25) + "\n";
    return r + "\n";
}

// Appends text as one record: 0, or -1.
inline int append(const std::string &path, const std::string &text) {
    SafeFile f;
    if (safe_open(&f, path.c_str(), 0666, SAFE_APPEND) != 0 || !safe_stream(&f)) return -1;
    std::fputs(text.c_str(), safe_stream(&f));
    return safe_commit(&f);
}

// The stretches of path that appends which have not finished wrote, as
// this user's readers see them.
inline std::vector<SafeUnfinished> unfinished(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    std::vector<SafeUnfinished> out;
    if (fd >= 0 && ::fstat(fd, &st) == 0) out = safe_unfinished_appends(path.c_str(), fd, st.st_size);
    if (fd >= 0) ::close(fd);
    return out;
}

inline bool same(const std::vector<SafeUnfinished> &a, const std::vector<SafeUnfinished> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].from != b[i].from || a[i].length != b[i].length || a[i].last != b[i].last) return false;
    return true;
}

// When the file at path was made (as the notes keep it); 0 where its file
// system keeps no birth time.
inline uint64_t note_birth_of_path(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    const uint64_t birth = fd >= 0 ? note_birth(fd) : 0;
    if (fd >= 0) ::close(fd);
    return birth;
}

inline ino_t inode_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The note of the file at path beside it, named after its device and
// inode; "" when there is no file.
inline std::string note_beside(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    return folder + "." + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".kvj";
}

// How many bytes of a record appended to a file of before bytes a kill
// leaves where it stops at the end of the file's block number blocks.
inline size_t kept_at_block(size_t before, int blocks) { return static_cast<size_t>(blocks * BLOCK) - before; }

inline std::string cut_notice(const std::string &path, off_t n) {
    return "\"" + path + "\" ended in " + std::to_string(n) +
           " bytes that an interrupted write left unfinished; they were cut off before this append";
}

// The lines of the n bytes from byte from on in the file's bytes data:
// "lines A to B", counted from 1.
inline std::string lines_of(const std::string &data, off_t from, off_t n) {
    const auto first = 1 + std::count(data.begin(), data.begin() + from, '\n');
    const auto last = 1 + std::count(data.begin(), data.begin() + from + n - 1, '\n');
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + " to " + std::to_string(last);
}

// What an append says of a killed append's n bytes from byte from on that
// stay in the file whose bytes are data: before lines added after them,
// or, where they end it, because they cannot be cut (why).
inline std::string stays_notice(const std::string &path, const std::string &data, off_t n, off_t from,
                         const char *why = nullptr) {
    const std::string what = "\"" + path + "\" " + (why ? "ends in " : "holds ") + std::to_string(n) + " bytes, " +
                             lines_of(data, from, n) + " (from byte " + std::to_string(from) +
                             " on), that an interrupted write left unfinished";
    return why ? what + "; they cannot be cut off " + why + ", so they stay where they are for good, this append "
                 "going on after them on a line of its own, and read leaves them out"
               : what + ", with lines added after them; they stay where they are for good, and read leaves them out";
}

inline const char HELD_OPEN[] = "while another program has it open";

// A child process that holds a write lease on a file, as a writer cutting
// a killed write's bytes holds one: it lets go once its lease is broken
// (another program opening the file) when until_broken, else only when
// told to (let_go).  held() says whether the lease was granted here.
class LeaseHolder {
public:
    LeaseHolder(const std::string &path, bool until_broken) : until_broken_(until_broken) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            sigset_t io;
            sigemptyset(&io);
            sigaddset(&io, SIGIO);
            sigprocmask(SIG_BLOCK, &io, nullptr);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool held = fd >= 0 && ::fcntl(fd, F_SETSIG, SIGIO) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
            (void)!::write(ready[1], held ? "y" : "n", 1);
            if (held && until_broken) {
                int signal = 0;
                sigwait(&io, &signal);
            } else {
                char go;
                (void)!::read(go_[0], &go, 1);
            }
            if (held) ::fcntl(fd, F_SETLEASE, F_UNLCK);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(go_[0]);
        char held = 0;
        held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~LeaseHolder() { let_go(); }
    LeaseHolder(const LeaseHolder &) = delete;
    LeaseHolder &operator=(const LeaseHolder &) = delete;
    bool held() const { return held_; }
    // Tells it to let go, if it still waits to be told, and waits for its end.
    void let_go() {
        if (pid_ <= 0) return;
        if (!(held_ && until_broken_)) (void)!::write(go_[1], "g", 1);  // else it no longer reads
        ::close(go_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    bool held_ = false;
    bool until_broken_;
};

}  // namespace appendtest

#endif
