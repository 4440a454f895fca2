// The whole-file writer: a temporary beside the target, renamed over it.
#include "common/safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <random>

namespace {

constexpr int TEMP_TRIES = 100;
constexpr int TEMP_LETTERS = 6;

int write_fd(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return -1;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// The file a path names once symbolic links are followed; the path itself
// when it names nothing yet.
std::string resolved(const char *path) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(path, nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return path;
}

// Creates "DIR/.NAME.XXXXXX" beside target exclusively; its descriptor.
int create_temp(const std::string &target, int mode, std::string *temp) {
    static std::mt19937 random(std::random_device{}());
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int i = 0; i < TEMP_TRIES; ++i) {
        std::string name = dir + "." + base + ".";
        for (int k = 0; k < TEMP_LETTERS; ++k) name += letters[pick(random)];
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temp = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Copies the contents of path (when it exists) to fd.
int copy_contents(const char *path, int fd) {
    int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno == ENOENT ? 0 : -1;
    char buf[64 * 1024];
    int rc = 0;
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) rc = -1;
        if (r <= 0 || write_fd(fd, buf, static_cast<std::size_t>(r)) != 0) {
            if (r > 0) rc = -1;
            break;
        }
    }
    int saved = errno;
    ::close(in);
    errno = saved;
    return rc;
}

void note(SafeFile *f, int error) {
    if (!f->error) f->error = error ? error : EIO;
}

}  // namespace

SafeFile::~SafeFile() { safe_abandon(this); }

int safe_open(SafeFile *f, const char *path, int mode, int flags) {
    safe_abandon(f);
    f->error = 0;
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if ((flags & SAFE_NO_LINK) && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    const bool keep = flags & SAFE_APPEND;
    f->target = resolved(path);
    bool exists = ::stat(f->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written where it is.
        f->fd = ::open(f->target.c_str(), O_WRONLY | (keep ? O_APPEND : O_TRUNC) | O_CLOEXEC);
        return f->fd < 0 ? -1 : 0;
    }
    // Replacing a file the user may not write would get round its mode.
    if (exists && ::access(f->target.c_str(), W_OK) != 0) return -1;
    f->fd = create_temp(f->target, mode, &f->temp);
    if (f->fd < 0) return -1;
    if (exists) ::fchmod(f->fd, st.st_mode & 07777);
    if (keep && copy_contents(f->target.c_str(), f->fd) != 0) {
        int saved = errno;
        safe_abandon(f);
        errno = saved;
        return -1;
    }
    return 0;
}

std::FILE *safe_stream(SafeFile *f) {
    if (!f->stream && f->fd >= 0) {
        f->stream = ::fdopen(f->fd, "w");
        if (!f->stream) note(f, errno);
    }
    return f->stream;
}

int safe_write(SafeFile *f, const void *data, std::size_t n) {
    if (f->fd < 0) {
        note(f, EBADF);
        return -1;
    }
    if (f->error) return -1;
    if (n == 0) return 0;
    if (f->stream) {
        if (std::fwrite(data, 1, n, f->stream) == n) return 0;
        note(f, errno);
        return -1;
    }
    if (write_fd(f->fd, static_cast<const char *>(data), n) == 0) return 0;
    note(f, errno);
    return -1;
}

void safe_fail(SafeFile *f, int error) { note(f, error); }

int safe_commit(SafeFile *f) {
    if (f->fd < 0) {
        errno = f->error ? f->error : EBADF;
        return -1;
    }
    if (f->stream) {
        if (std::fflush(f->stream) != 0 || std::ferror(f->stream)) note(f, errno);
    }
    if (!f->temp.empty() && !f->error && ::fsync(f->fd) != 0) note(f, errno);
    int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
    if (closed != 0) note(f, errno);
    f->stream = nullptr;
    f->fd = -1;
    if (!f->temp.empty()) {
        if (!f->error && ::rename(f->temp.c_str(), f->target.c_str()) != 0) note(f, errno);
        if (f->error) ::unlink(f->temp.c_str());
        f->temp.clear();
    }
    if (f->error) {
        errno = f->error;
        return -1;
    }
    return 0;
}

void safe_abandon(SafeFile *f) {
    if (f->stream)
        std::fclose(f->stream);
    else if (f->fd >= 0)
        ::close(f->fd);
    f->stream = nullptr;
    f->fd = -1;
    if (!f->temp.empty()) ::unlink(f->temp.c_str());
    f->temp.clear();
}

int safe_write_file(const char *path, const std::string &text, int mode, int flags) {
    SafeFile f;
    if (safe_open(&f, path, mode, flags) != 0) return -1;
    safe_write(&f, text.data(), text.size());
    return safe_commit(&f);
}
