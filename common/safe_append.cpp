// Appends to the file itself (SAFE_APPEND), under its lock, each record
// noted before it is written: what killed appends left settled first by
// the file's notes (common/safe_notes.cpp, common/safe_repair.cpp), the
// append's own note made (common/safe_note_make.cpp), the record written
// in one write at the file's end, and the undoing of a write in place (an
// append cut back under a lease, a growing document cut to its whole
// part).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

constexpr int OPEN_TRIES = 100;  // an append's file removed or replaced under it
// The most bytes one write of a record takes: a longer record is written
// in writes that each end where a block of the file ends, as a kill would
// stop them.
constexpr std::size_t WRITE_MOST = std::size_t(1) << 30;

// Says of each record the file was changed in since its write was
// interrupted (from: their first bytes) that the file is taken as it is.
void tell_changed(const SafeFile *f, const std::vector<off_t> &changed) {
    for (off_t from : changed)
        notice("\"" + f->target + "\" was changed after a write to it was interrupted (from byte " +
               std::to_string(from) + " on): it is kept as it is, and that write's note goes");
}

// Where an append goes now: at the file's end.  A writer that takes no
// lock (a shell's >>) may have added to the file since this append began
// or last wrote: this append's own stretch then starts anew after what it
// added, which undoing it leaves alone, and a newline ends a last line it
// left unended.
void follow_the_end(SafeFile *f) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0 || st.st_size == f->end) return;
    char last = '\n';
    EndingSignalsHeld held;
    f->start = f->end = st.st_size;
    f->made = false;
    f->newline = st.st_size > 0 && ::pread(f->fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    f->torn_end = false;
    restart_pending(f->pending, f->end);
}

// With the lock of the regular file *fd (status *st, made by this append
// when made) held: what killed appends left settled by their notes, the
// append's note made, and f set up to append.  May throw std::bad_alloc
// (then f is not set up, and what was settled stays settled).
void begin_append(SafeFile *f, int fd, struct stat *st, bool made) {
    f->dev = st->st_dev;
    f->ino = st->st_ino;
    // What killed appends left, known from their notes, is settled
    // before this append notes what it writes.
    const uint64_t birth = note_birth(fd);
    FoundNotes found;
    find_notes(f->target, *st, birth, fd, st->st_size, &found);
    std::vector<off_t> changed;
    std::vector<NoteClaim> claims = claims_of(found, fd, st->st_size, &changed);
    tell_changed(f, changed);
    std::vector<NoteEntry> kept;
    bool torn_end = false;
    settle_claims(f, fd, st, birth, found, std::move(claims), &kept, &torn_end);
    // A last line without its newline that no note claimed is the
    // user's: a newline ends it before this append's first byte; so it
    // does after a killed append's bytes that stay, which are no line of
    // the user's.  Where a move an earlier version left half done ends
    // the file, its last line is the last of the lines that take its
    // place.
    char last = '\n';
    auto closing = std::find_if(kept.begin(), kept.end(), [&](const NoteEntry &e) {
        return e.kind == NOTE_MOVE && e.until == st->st_size;
    });
    off_t end = st->st_size;
    if (closing != kept.end()) {
        end = closing->from;
        if (!closing->moved.empty()) last = closing->moved.back();
    }
    f->newline = closing != kept.end() && !closing->moved.empty()
                     ? last != '\n'
                     : end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last != '\n';
    f->torn_end = torn_end && f->newline;
    f->fd = fd;
    f->start = f->end = st->st_size;
    // A file another writer filled between its making and the lock is
    // not this write's to remove.
    f->made = made && st->st_size == 0;
    make_note(f, *st, birth, kept, &found);
}

// Up to IOV_MAX of the count parts, the last one shortened so that they
// end where the file's block ends that ends at most WRITE_MOST bytes on
// from at: into one, how many.
int within_one_write(const struct iovec *parts, int count, off_t at, struct iovec *one) {
    const off_t end = at + static_cast<off_t>(WRITE_MOST);
    std::size_t room = static_cast<std::size_t>(end - end % NOTE_BLOCK - at);
    int n = 0;
    for (; n < count && n < IOV_MAX && room > 0; ++n) {
        one[n] = parts[n];
        one[n].iov_len = std::min(one[n].iov_len, room);
        room -= one[n].iov_len;
    }
    return n;
}

}  // namespace

// Opens target for appending, made when missing, and holds its lock; the
// file's length once locked (and what a killed append left at its end cut
// back) is where this write starts.  A file removed or replaced while the
// lock was awaited is opened again.
int open_append(SafeFile *f, int mode, int flags) {
    const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
    const char *path = f->target.c_str();
    for (int tries = 0; tries < OPEN_TRIES; ++tries) {
        bool made = false;
        // A regular file is opened to be read too, to see how it ends (one
        // the user may only write is appended to as it is); a pipe must not
        // be, or it would never lack a reader.
        struct stat st;
        int how = ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? O_WRONLY : O_RDWR;
        int fd = open_in_place(path, how | O_APPEND | nofollow);
        if (fd < 0 && errno == EACCES && how == O_RDWR) fd = open_in_place(path, O_WRONLY | O_APPEND | nofollow);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
            made = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return -1;
        if (::fstat(fd, &st) != 0) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {  // a device or a pipe: nothing to cut back
            if (how == O_RDWR) {     // it became one meanwhile
                ::close(fd);
                continue;
            }
            f->fd = fd;
            return 0;
        }
        if (take_lock(fd, f->target) != 0) {
            int saved = errno;
            if (made) unlink_own(path, st.st_dev, st.st_ino);
            ::close(fd);
            errno = saved;
            return -1;
        }
        struct stat now;
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || ::stat(path, &now) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        try {
            begin_append(f, fd, &st, made);
        } catch (const std::bad_alloc &) {
            end_note(f);
            if (made && st.st_size == 0) unlink_own(path, st.st_dev, st.st_ino);
            ::close(fd);
            reset(f);
            errno = ENOMEM;
            return -1;
        }
        EndingSignalsHeld held;
        f->pending =
            note_pending({PENDING_APPEND, f->target, fd, f->start, f->made, f->dev, f->ino, nullptr, 0, f});
        return 0;
    }
    errno = EAGAIN;
    return -1;
}

// Writes the count parts of a record at the end of an appended file,
// after the newline due there, in one write where the system takes it
// whole; noted first.  What memory the note needs is had before anything
// is written: without it the append fails (ENOMEM), the file untouched.
void write_record(SafeFile *f, const struct iovec *record, int count) {
    std::vector<struct iovec> parts;
    std::size_t extra = 0, entry = 0, n = 0;
    try {
        parts.reserve(static_cast<std::size_t>(count) + 1);
        parts.push_back({const_cast<char *>("\n"), 0});
        for (int i = 0; i < count; ++i) {
            if (record[i].iov_len == 0) continue;
            parts.push_back(record[i]);
            n += record[i].iov_len;
        }
        // Noted for where the record goes: the file's end, which a writer
        // that takes no lock may move while the note is written.
        for (int tries = 0;; ++tries) {
            follow_the_end(f);
            extra = f->newline ? 1 : 0;
            if (n + extra == 0) return;
            parts[0].iov_len = extra;
            entry = note_record_of(f, parts.data() + (extra ? 0 : 1), static_cast<int>(parts.size()) - (extra ? 0 : 1));
            struct stat st;
            if (tries == OPEN_TRIES || ::fstat(f->fd, &st) != 0 || st.st_size == f->end) break;
        }
    } catch (const std::bad_alloc &) {
        note(f, ENOMEM);
        return;
    }
    struct iovec *part = parts.data() + (extra ? 0 : 1);
    int left = static_cast<int>(parts.size()) - (extra ? 0 : 1);
    f->journal_end += static_cast<off_t>(entry);
    note_pending_end(f->pending, f->end, f->end + static_cast<off_t>(n + extra));
    struct iovec one[IOV_MAX];
    while (left > 0) {
        ssize_t w = ::writev(f->fd, one, within_one_write(part, left, f->end, one));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            note(f, w == 0 ? ENOSPC : errno);
            break;
        }
        f->end += w;
        std::size_t done = static_cast<std::size_t>(w);
        while (left > 0 && done >= part->iov_len) {
            done -= part->iov_len;
            ++part;
            --left;
        }
        if (left > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    note_pending_end(f->pending, f->end, f->end);
    if (left == 0 && extra) {
        f->newline = false;
        f->ended_line = !f->torn_end;
    }
}

// Puts a file written in place back as it was: what this write added is
// cut off, a file it made is removed while its name still gives it.  An
// append is cut back only while its own bytes end the file, and under a
// lease: what a writer that takes no lock added after them is not cut
// with them, nor is a file another program has open (its bytes stay, and
// so does the note that tells of them: false).  The stream's unwritten
// bytes are dropped first, so that closing it writes nothing after the
// cut.
bool undo_in_place(SafeFile *f) {
    if (f->start < 0) return true;
    if (f->stream) ::__fpurge(f->stream);
    if (!appending(f)) {
        if (f->made) {
            if (name_kept(f)) ::unlink(f->target.c_str());
        } else {
            cut_to(f->fd, f->start);
        }
        return true;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0 || st.st_size != f->end) return false;
    if (f->made) {
        if (name_kept(f)) ::unlink(f->target.c_str());
        return true;
    }
    return f->end == f->start || cut_own_tail(f->fd, f->start, f->end) == 0;
}

// An append's record collected by its stream goes to the file in one
// write.
void write_held(SafeFile *f) {
    if (!f->error && std::fflush(f->stream) != 0) note(f, errno);
    std::fclose(f->stream);
    f->stream = nullptr;
    f->holds = false;
    if (!f->error) write_record(f, f->held.data(), static_cast<int>(f->held.size()));
}

}  // namespace safe_internal

bool safe_keep_part(SafeFile *f, off_t length, const char *tail, std::size_t n) {
    if (!in_place_file(f) || !f->made || (f->flags & SAFE_APPEND) || length <= 0 || !name_kept(f)) {
        safe_abandon(f);
        return false;
    }
    forget_pending(&f->pending);
    if (f->stream) ::__fpurge(f->stream);
    cut_to(f->fd, length);
    if (n && (::lseek(f->fd, length, SEEK_SET) != length || write_fd(f->fd, tail, n) != 0)) cut_to(f->fd, length);
    ::fsync(f->fd);
    close_file(f);
    reset(f);
    return true;
}
