// The state a test starts from, whatever the shell, the test runner or
// the machine handed down: what a test checks never rests on it.
#ifndef KVX_TESTS_SUPPORT_CLEAN_START_H
#define KVX_TESTS_SUPPORT_CLEAN_START_H

#include <sys/resource.h>

#include <algorithm>

// Makes this process start as from a fresh login: the file mode mask 022,
// every signal that was ignored at its default and none blocked, and the
// descriptors above the standard three closed when a program is started
// (the test runner keeps its log open, a shell may hold a deleted file).
// Handlers this process installed itself (a sanitizer's) are kept.  Mesa
// keeps its compiled shaders in the build tree's cache of the tests.
void kvx_clean_start();

// The highest descriptor this process may hold, for kernels without
// close_range, where each one is closed in turn.
inline int kvx_last_descriptor()
{
    struct rlimit files {};
    return ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
               ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
               : 65535;
}

#endif
