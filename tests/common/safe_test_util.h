// What the tests of the file writer share: a folder of their own, files
// read and put whole, a writer in a child process, the writer's notices,
// and users of the tests' own (made by root alone).
#ifndef KVX_TESTS_COMMON_SAFE_TEST_UTIL_H
#define KVX_TESTS_COMMON_SAFE_TEST_UTIL_H

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/safe_file.h"

namespace safetest {

namespace fs = std::filesystem;

struct Dir {
    std::string path;
    Dir() {
        std::string t = (fs::temp_directory_path() / "kvx_safe_XXXXXX").string();
        path = ::mkdtemp(&t[0]);
    }
    ~Dir() { fs::remove_all(path); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Names in the directory other than the given ones: left-over temporaries.
    int strays(std::initializer_list<std::string> known) const {
        int n = 0;
        for (const auto &e : fs::directory_iterator(path)) {
            bool k = false;
            for (const std::string &name : known) k = k || e.path().filename() == name;
            n += !k;
        }
        return n;
    }
};

inline std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void put(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

inline std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Runs f in a child process; its exit status, or 128 + the signal that ended it.
template <typename F>
int in_child(F &&f) {
    pid_t pid = ::fork();
    if (pid == 0) {
        f();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::vector<std::string> *notices = nullptr;

inline void record_notice(const char *text) {
    if (notices) notices->push_back(text);
}

// Records the notices of the writer while it lives.
struct Notices {
    std::vector<std::string> seen;
    Notices() {
        notices = &seen;
        safe_set_notice(record_notice);
    }
    ~Notices() {
        safe_set_notice(nullptr);
        notices = nullptr;
    }
};

// What an append says when it ends the user's last line, which lacked its
// newline.
inline std::string ended_notice(const std::string &path) {
    return "\"" + path + "\" did not end with a newline: its last line is kept as it was, and a newline now ends it "
           "before what this append added";
}

constexpr uid_t FIRST = 40001, SECOND = 40002, STRANGER = 40003;
constexpr gid_t SHARED = 40010;

// Makes the process the user uid, whose own group is uid too, with the
// other groups given; false when it cannot.
inline bool become(uid_t uid, std::vector<gid_t> groups) {
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// A writer that appends text to path and is killed before its append is
// whole.  The file then holds keep bytes of what it wrote (all of it when
// keep is npos), as where the kill came in the middle of its write.
inline void killed_appending(const std::string &path, const std::string &text, size_t keep = std::string::npos) {
    off_t before = fs::exists(path) ? static_cast<off_t>(fs::file_size(path)) : 0;
    int status = in_child([&] {
        SafeFile f;
        if (safe_open(&f, path.c_str(), 0666, SAFE_APPEND) != 0) ::_exit(2);
        safe_write(&f, text.data(), text.size());
        ::raise(SIGKILL);
    });
    ASSERT_EQ(status, 128 + SIGKILL);
    if (keep != std::string::npos) {
        ASSERT_GE(static_cast<off_t>(fs::file_size(path)), before + static_cast<off_t>(keep));
        ASSERT_EQ(::truncate(path.c_str(), before + static_cast<off_t>(keep)), 0);
    }
}

// The process, ended by SIGTERM, first undoes its unfinished writes, as
// the programs do.
inline void undo_on_sigterm() {
    struct sigaction sa = {};
    sa.sa_handler = [](int sig) {
        safe_drop_unfinished();
        ::raise(sig);
    };
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace safetest

#endif
