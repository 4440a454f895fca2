// A library for tests alone, preloaded into a program (LD_PRELOAD), that
// kills the program (SIGKILL, as a user or the system would) at a chosen
// point of its writes to one file, so that a test finds the file as such
// a kill leaves it, at once and every time, without racing the program:
//
//   KVX_KILL_FILE   the end of the paths of the files watched (as
//                   /proc/self/fd gives them), e.g. "/cur.txt"
//   KVX_KILL_CALL   which watched call (from 1) the kill comes at, counting
//                   write, writev, pwrite, pwritev, fwrite (a stream's
//                   bytes, pushed to the file before the kill), ftruncate,
//                   fsync and fdatasync on such files
//   KVX_KILL_BYTES  how many bytes that call writes first (0: none); for a
//                   truncation or a sync, any number but 0 lets it be made
//                   first
//   KVX_KILL_TO_BLOCK  when set, a write goes on past those bytes to where
//                   the file's next 4096-byte block ends (as far as it
//                   writes), for a kill the system could make
//   KVX_KILL_STOP   when set, the program is stopped (SIGSTOP, as Ctrl-Z
//                   stops it) right before the chosen call instead, and
//                   makes the whole call once it is continued
//
// A kill of the system stops a write where one of the file's blocks ends:
// a test asks for the bytes that bring the file to such an end.  Without
// KVX_KILL_FILE nothing is watched.  Never linked into a program.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};

const char *watched() {
    static const char *file = std::getenv("KVX_KILL_FILE");
    return file && *file ? file : nullptr;
}

long setting(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : 0;
}

bool is_watched(int fd) {
    const char *file = watched();
    if (!file) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const std::size_t k = std::strlen(file);
    return static_cast<std::size_t>(n) >= k && std::strcmp(path + n - k, file) == 0;
}

// The bytes the watched call at hand writes before the kill, or -1 where
// the kill does not come at this call.
long kill_here(int fd) {
    if (!is_watched(fd)) return -1;
    const long call = ++calls;
    return call == setting("KVX_KILL_CALL") ? std::max(setting("KVX_KILL_BYTES"), 0L) : -1;
}

// The bytes a write at offset of n bytes makes before the kill: first, or
// with KVX_KILL_TO_BLOCK up to where the file's block then ends.
size_t before_kill(long first, off_t offset, size_t n) {
    size_t k = static_cast<size_t>(first);
    if (std::getenv("KVX_KILL_TO_BLOCK") && offset >= 0) k += (4096 - (offset + k) % 4096) % 4096;
    return std::min(k, n);
}

// Where a write of fd goes: its end where it appends.
off_t write_offset(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) {
        struct stat st;
        return ::fstat(fd, &st) == 0 ? st.st_size : -1;
    }
    return ::lseek(fd, 0, SEEK_CUR);
}

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

// Where the program is to be stopped rather than killed: stopped, and
// true once continued.
bool stopped() {
    if (!std::getenv("KVX_KILL_STOP")) return false;
    ::kill(::getpid(), SIGSTOP);
    return true;
}

template <typename F>
F next(const char *name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The first bytes of the parts, at most n of them, into cut: how many parts.
int first_bytes(const struct iovec *iov, int count, std::size_t n, struct iovec *cut) {
    int k = 0;
    for (; k < count && n > 0; ++k) {
        cut[k] = iov[k];
        cut[k].iov_len = std::min(cut[k].iov_len, n);
        n -= cut[k].iov_len;
    }
    return k;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void *buf, size_t n) {
    static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd, buf, n);
    const size_t k = before_kill(first, write_offset(fd), n);
    if (k > 0) real(fd, buf, k);
    die();
}

ssize_t writev(int fd, const struct iovec *iov, int count) {
    static auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd, iov, count);
    size_t n = 0;
    for (int i = 0; i < count; ++i) n += iov[i].iov_len;
    const size_t k = before_kill(first, write_offset(fd), n);
    if (k > 0 && count <= IOV_MAX) {
        struct iovec cut[IOV_MAX];
        real(fd, cut, first_bytes(iov, count, k, cut));
    }
    die();
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t at) {
    static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd, buf, n, at);
    const size_t k = before_kill(first, at, n);
    if (k > 0) real(fd, buf, k, at);
    die();
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off_t at) { return pwrite(fd, buf, n, at); }

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t at) {
    static auto real = next<ssize_t (*)(int, const struct iovec *, int, off_t)>("pwritev");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd, iov, count, at);
    size_t n = 0;
    for (int i = 0; i < count; ++i) n += iov[i].iov_len;
    const size_t k = before_kill(first, at, n);
    if (k > 0 && count <= IOV_MAX) {
        struct iovec cut[IOV_MAX];
        real(fd, cut, first_bytes(iov, count, k, cut), at);
    }
    die();
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off_t at) { return pwritev(fd, iov, count, at); }

int ftruncate(int fd, off_t length) {
    static auto real = next<int (*)(int, off_t)>("ftruncate");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd, length);
    if (first > 0) real(fd, length);
    die();
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd);
    if (first > 0) real(fd);
    die();
}

int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    const long first = kill_here(fd);
    if (first < 0 || stopped()) return real(fd);
    if (first > 0) real(fd);
    die();
}

size_t fwrite(const void *buf, size_t size, size_t n, FILE *stream) {
    static auto real = next<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
    const int fd = ::fileno(stream);
    const long first = fd >= 0 ? kill_here(fd) : -1;
    if (first < 0) return real(buf, size, n, stream);
    if (first > 0) real(buf, 1, std::min(size * n, static_cast<size_t>(first)), stream);
    std::fflush(stream);
    die();
}
}
