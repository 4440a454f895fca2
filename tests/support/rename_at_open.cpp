// A library for tests alone, preloaded into a program (LD_PRELOAD), that
// puts a new file in the place of one the program opens, as a careful
// writer's rename would, at one chosen moment: once the program has opened
// the file, right before it next examines the file by its name (stat), so
// that a test finds the program between its open and that look, at once
// and every time, without racing it:
//
//   KVX_RENAME_FILE   the end of the name watched, as the program gives it
//                     to open and stat, e.g. "f.brek"
//   KVX_RENAME_FROM   the file renamed over it (its name from the
//                     program's folder, or absolute)
//   KVX_RENAME_OPENS  how many opens of the name come before the moment
//                     (1 when not set)
//
// The rename is made once.  Without KVX_RENAME_FILE nothing is watched.
// Never linked into a program.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> opens{0};
std::atomic<bool> done{false};

const char *setting(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool watched(const char *path)
{
    const char *end = setting("KVX_RENAME_FILE");
    if (!end || !path)
        return false;
    const std::size_t n = std::strlen(path), k = std::strlen(end);
    return n >= k && std::strcmp(path + n - k, end) == 0;
}

void opened(const char *path)
{
    if (watched(path))
        ++opens;
}

// The moment: the name is examined after the opens asked for.
void before_look(const char *path)
{
    if (!watched(path) || done.load())
        return;
    const char *count = setting("KVX_RENAME_OPENS");
    if (opens.load() < (count ? std::strtol(count, nullptr, 10) : 1))
        return;
    const char *from = setting("KVX_RENAME_FROM");
    if (!from || done.exchange(true))
        return;
    if (std::rename(from, path) != 0)
        std::perror("rename_at_open");
}

template <class F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    static auto real = next<int (*)(const char *, int, ...)>("open");
    const int fd = real(path, flags, mode);
    if (fd >= 0)
        opened(path);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    static auto real = next<int (*)(const char *, int, ...)>("open64");
    const int fd = real(path, flags, mode);
    if (fd >= 0)
        opened(path);
    return fd;
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    static auto real = next<int (*)(int, const char *, int, ...)>("openat");
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0)
        opened(path);
    return fd;
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    static auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0)
        opened(path);
    return fd;
}

FILE *fopen(const char *path, const char *how)
{
    static auto real = next<FILE *(*)(const char *, const char *)>("fopen");
    FILE *f = real(path, how);
    if (f)
        opened(path);
    return f;
}

FILE *fopen64(const char *path, const char *how)
{
    static auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
    FILE *f = real(path, how);
    if (f)
        opened(path);
    return f;
}

int stat(const char *path, struct stat *st)
{
    before_look(path);
    static auto real = next<int (*)(const char *, struct stat *)>("stat");
    return real(path, st);
}

int stat64(const char *path, struct stat64 *st)
{
    before_look(path);
    static auto real = next<int (*)(const char *, struct stat64 *)>("stat64");
    return real(path, st);
}

}  // extern "C"
