// Starting a program that a test or a benchmark drives: fork, the child's
// standard descriptors and working directory set, then exec by path with
// an argument list (never a shell, never a search of PATH).  The child
// holds no other descriptor and finds every signal at its default,
// none blocked, whatever this process inherited.
#ifndef KVX_TESTS_SUPPORT_SPAWN_H
#define KVX_TESTS_SUPPORT_SPAWN_H

#include <sys/types.h>

#include <string>
#include <vector>

constexpr int KVX_SPAWN_KEEP = -1;  // the child keeps this process's descriptor
constexpr int KVX_SPAWN_NULL = -2;  // the child's descriptor reads or writes /dev/null

struct KvxSpawn {
    std::vector<std::string> argv;  // argv[0]: the program's path
    std::string dir;                // working directory; empty: this process's
    // Descriptors of this process that become the child's standard input,
    // output and error (or KVX_SPAWN_KEEP, KVX_SPAWN_NULL).
    int in = KVX_SPAWN_KEEP, out = KVX_SPAWN_KEEP, err = KVX_SPAWN_KEEP;
    std::vector<int> close_fds;     // closed in the child
    std::vector<std::string> env;   // NAME=VALUE settings
    bool env_only = false;          // env is the child's whole environment, not additions
};

// The child's pid, or -1 when it could not be forked.  A child that cannot
// enter its directory exits with 126, one whose program cannot be run with
// 127.
pid_t kvx_spawn(const KvxSpawn &spawn);

#endif
