// What killed writes left in a file, settled under its lock before an
// append: the bytes of a killed append that end the file cut back; those
// that lines added since follow taken out of the file in place, the
// lines moved down over them, so that the file keeps its inode, owner,
// mode, ACL and extended attributes and no copy of it made later holds
// them; and a stretch a killed repair left half closed up finished.
//
// A stretch is closed up only while this program holds a write lease on
// the file, which the system grants only where no other program has the
// file open, and breaks (telling this program by SIGIO, whose default
// would end it) when one opens it: no byte another program writes can
// come between.  Before anything moves, the append's note tells of the
// move, holding the lines that move; once they are in place, the end of
// the old stretch is marked, the mark noted, and only then, the lease and
// the file's length checked again, the file is cut.  A kill at any moment
// leaves a note by which the next writer finishes the move, and by which
// the readers read the file as it will be (common/append_note.h).  Where
// no lease is granted (another program has the file open, another user's
// file, a file system without leases), the file is left as it is and its
// note tells of the stretch, told once with the reason.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/digest.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// Why a stretch is left where it is.
enum class Left {
    No,
    Open,       // another program has the file open (or opened it meanwhile)
    Owner,      // the file is another user's
    System,     // its file system gives no leases
    Limit,      // the file is larger than this program may write
    Much,       // the lines after it are more than a note holds
    NoNote,     // no note of the move can be made
};

std::string why(Left left) {
    switch (left) {
    case Left::Open: return "while another program has it open";
    case Left::Owner: return "as it belongs to another user";
    case Left::System: return "as its file system cannot give it to this program alone";
    case Left::Limit: return "as it is larger than this program may write";
    case Left::Much: return "as the lines after them are more than can be moved";
    case Left::NoNote: return "as no note of the repair can be made";
    case Left::No: break;
    }
    return "";
}

void lease_broken(int) {}

// A write lease on the file open as fd, taken when first asked for and
// given back at the end.  A break of it is caught (SIGIO, where the
// program has not set that signal itself), so that it does not end the
// program: the lease is looked at again before the file is cut.
struct Lease {
    int fd;
    bool asked = false;
    Left refused = Left::No;
    explicit Lease(int file) : fd(file) {}
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    ~Lease() {
        if (asked && refused == Left::No) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    // Left::No where the lease is held.
    Left take() {
        if (asked) return refused;
        asked = true;
        struct sigaction now;
        if (::sigaction(SIGIO, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO)) {
            struct sigaction catching = {};
            catching.sa_handler = lease_broken;
            catching.sa_flags = SA_RESTART;
            sigemptyset(&catching.sa_mask);
            ::sigaction(SIGIO, &catching, nullptr);
        }
        if (::fcntl(fd, F_SETSIG, SIGIO) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            refused = errno == EAGAIN || errno == EBUSY ? Left::Open
                      : errno == EACCES || errno == EPERM ? Left::Owner
                                                          : Left::System;
        }
        return refused;
    }
    // Whether it is still held whole: no other program waits to open the
    // file.
    bool still() const { return asked && refused == Left::No && ::fcntl(fd, F_GETLEASE) == F_WRLCK; }
};

// The file open as fd written at places of its own while it lives: a
// descriptor that appends writes every byte at the file's end, wherever
// it is asked to write.
struct WrittenInPlace {
    int fd, flags;
    explicit WrittenInPlace(int file) : fd(file), flags(::fcntl(file, F_GETFL)) {
        if (flags >= 0 && (flags & O_APPEND)) ::fcntl(fd, F_SETFL, flags & ~O_APPEND);
    }
    WrittenInPlace(const WrittenInPlace &) = delete;
    WrittenInPlace &operator=(const WrittenInPlace &) = delete;
    ~WrittenInPlace() {
        if (flags >= 0 && (flags & O_APPEND)) ::fcntl(fd, F_SETFL, flags);
    }
};

// All n bytes at p to fd at offset: true, or false (errno set).
bool put_at(int fd, const char *p, std::size_t n, off_t offset) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

// Reads the n bytes of fd from offset on into *to: true, or false.
bool take_from(int fd, off_t offset, off_t n, std::string *to) {
    to->assign(static_cast<std::size_t>(n), '\0');
    char *p = &(*to)[0];
    for (off_t done = 0; done < n;) {
        ssize_t r = ::pread(fd, p + done, static_cast<std::size_t>(n - done), offset + done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += r;
    }
    return true;
}

// k bytes that no file holds by chance where they are written.
std::string new_mark(std::size_t k) {
    std::string mark(k, '\0');
    if (::getrandom(&mark[0], k, GRND_NONBLOCK) != static_cast<ssize_t>(k)) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long seed[3] = {now.tv_sec, now.tv_nsec, static_cast<long>(::getpid())};
        unsigned char d[DIGEST_SIZE];
        digest_of(seed, sizeof seed, d);
        mark.assign(reinterpret_cast<const char *>(d), k);
    }
    return mark;
}

// "N bytes, from byte X on," of a stretch.
std::string stretch(off_t n, off_t from) {
    return std::to_string(n) + " bytes, from byte " + std::to_string(from) + " on,";
}

// With the file's lock held: cuts back what killed appends left at the
// file's end (told).  file is the file's status, its length updated; the
// claims left are those that bytes added since follow.
void cut_ending_claims(SafeFile *f, int fd, struct stat *file, std::vector<NoteClaim> *claims) {
    while (!claims->empty() && claims->back().from + claims->back().length == file->st_size) {
        // A writer that takes no lock may have added to the file while it
        // was checked: then these bytes are no longer its end.
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_size != file->st_size) break;
        const NoteClaim &c = claims->back();
        cut_to(fd, c.from);
        notice("\"" + f->target + "\" ended in " + std::to_string(c.length) +
               " bytes that an interrupted write left unfinished; they were cut off before this append");
        file->st_size = c.from;
        claims->pop_back();
    }
    claims->erase(std::remove_if(claims->begin(), claims->end(),
                                 [&](const NoteClaim &c) { return c.from + c.length > file->st_size; }),
                  claims->end());
}

// Says once of the bytes of killed appends that bytes added since follow,
// which stay where they are (left: why): the kept entries the append's
// own note carries.
std::vector<NoteEntry> keep_claims(SafeFile *f, std::vector<NoteClaim> claims, Left left) {
    std::vector<NoteEntry> kept;
    for (NoteClaim &c : claims) {
        if (!c.told)
            notice("\"" + f->target + "\" holds " + stretch(c.length, c.from) +
                   " that an interrupted write left unfinished, with lines added after them; the file is left as "
                   "it is " + why(left) + ", and read leaves those bytes out");
        c.kept.told = true;
        kept.push_back(std::move(c.kept));
    }
    return kept;
}

// The kept entries of the claims before the one at index i.
std::vector<NoteEntry> carried(const std::vector<NoteClaim> &claims, std::size_t i) {
    std::vector<NoteEntry> kept;
    for (std::size_t k = 0; k < i; ++k) kept.push_back(claims[k].kept);
    return kept;
}

// Why the stretches claimed cannot be closed up now, or Left::No: the
// lease, the most the last one moves, and the file-size limit of this
// program, which the lines that move must fit within.
Left cannot_close_up(const struct stat &file, const std::vector<NoteClaim> &claims, Lease *lease) {
    if (file.st_size - (claims.front().from + claims.front().length) > NOTE_MOVE_MAX) return Left::Much;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(file.st_size) > limit.rlim_cur)
        return Left::Limit;
    return lease->take();
}

// The move of the bytes [cut, until) of the file open as fd (status
// *file, all of them its end) down to from, the stretch before them
// going, told by the append's note from before it starts: 0, *file the
// file after it; or -1 (errno set) where it stopped before the file was
// cut, the note telling of it.
int move_down(SafeFile *f, int fd, struct stat *file, NoteEntry *m, Lease *lease) {
    EndingSignalsHeld held;
    if (!put_at(fd, m->moved.data(), m->moved.size(), m->from)) return -1;
    // The move is marked only once both the file and its note hold the mark.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(m->cut - m->from), NOTE_MARK_MAX);
    const std::string mark = new_mark(k);
    if (!put_at(fd, mark.data(), k, m->until - static_cast<off_t>(k))) return -1;
    m->mark = mark;
    if (!add_to_note(f, note_moved_bytes(*m))) {
        m->mark.clear();
        return -1;
    }
    struct stat now;
    if (!lease->still() || ::fstat(fd, &now) != 0 || now.st_size != m->until) {
        errno = EBUSY;
        return -1;
    }
    const off_t end = m->from + static_cast<off_t>(m->moved.size());
    if (::ftruncate(fd, end) != 0) return -1;
    file->st_size = end;
    return 0;
}

// Where the bytes of claim c that go start, before being the byte that
// will come before them: c's first byte, or the one after it where that
// is a newline the append wrote to end the user's last line, which stays
// to end it.
off_t first_to_go(int fd, const NoteClaim &c, char before) {
    char first = 0;
    return before != '\n' && ::pread(fd, &first, 1, c.from) == 1 && first == '\n' ? c.from + 1 : c.from;
}

// The byte of the file open as fd before byte at; a newline at its start.
char byte_before(int fd, off_t at) {
    char before = '\n';
    if (at > 0 && ::pread(fd, &before, 1, at - 1) != 1) before = '\n';
    return before;
}

// Takes the stretch [from, cut) out of the file open as fd (status *file,
// made at birth; its notes found), moving what follows it down over it,
// with a note of the move made first that carries the entries kept.  The
// claims *inside (in the order of the file, all after cut) go with it:
// their bytes are left out of the lines that move, each claim left
// starting where its bytes that go start.  Left::No, done; the
// reason where nothing was moved; or Left::Open with errno in *error where
// the move stopped, *move then the move as its note tells of it (kind
// NOTE_MOVE where the note was made).
Left take_out(SafeFile *f, int fd, struct stat *file, uint64_t birth, FoundNotes *found,
              std::vector<NoteEntry> kept, off_t from, off_t cut, std::vector<NoteClaim> *inside, Lease *lease,
              int *error, NoteEntry *move) {
    NoteEntry m;
    m.kind = NOTE_MOVE;
    m.from = from;
    m.cut = cut;
    m.until = file->st_size;
    off_t staying = m.until - cut;
    for (const NoteClaim &c : *inside) staying -= c.length;
    if (staying > NOTE_MOVE_MAX) return Left::Much;
    // The lines that move, read piece by piece between the claims.
    off_t at = cut;
    std::string piece;
    auto take = [&](off_t end) {
        if (end <= at) return true;
        if (!take_from(fd, at, end - at, &piece)) return false;
        m.moved += piece;
        at = end;
        return true;
    };
    bool read = true;
    for (NoteClaim &c : *inside) {
        read = read && take(c.from);
        if (!read) break;
        const off_t first = first_to_go(fd, c, m.moved.empty() ? byte_before(fd, from) : m.moved.back());
        read = take(first);
        at = c.from + c.length;
        c.length -= first - c.from;
        c.from = first;
    }
    if (!read || !take(m.until)) {
        *error = errno ? errno : EIO;
        return Left::Open;
    }
    kept.push_back(m);
    make_note(f, *file, birth, kept, found);
    if (f->journal_fd < 0) return Left::NoNote;
    const int moved = move_down(f, fd, file, &m, lease);
    *move = std::move(m);
    if (moved == 0) return Left::No;
    *error = errno;
    return Left::Open;
}

// Why a move stopped, from its errno.
std::string stop_reason(int error) {
    return error == EBUSY ? std::string("another program opened it meanwhile") : std::string(std::strerror(error));
}

// What is said of the n bytes from byte from on that a killed append left
// before lines added since, taken out of the file.
std::string taken_out_notice(const SafeFile *f, off_t n, off_t from) {
    return "\"" + f->target + "\" held " + stretch(n, from) + " that an interrupted write left unfinished, with lines "
           "added after them; they were taken out of the file before this append";
}

// The same, where their taking out stopped (error), left for later.
std::string stopped_notice(const SafeFile *f, off_t n, off_t from, int error) {
    return "\"" + f->target + "\": " + stretch(n, from) + " that an interrupted write left, could not be taken out "
           "of it whole now (" + stop_reason(error) + "); that is left for a later save, and read reads the file as it "
           "will be";
}

// With the lease held no other program has the file open: its length is
// what it is now until the lease goes, though a writer that takes no lock
// may have added to it since it was looked at.
void held_alone(int fd, struct stat *file) {
    struct stat now;
    if (::fstat(fd, &now) == 0) file->st_size = now.st_size;
}

}  // namespace

void settle_claims(SafeFile *f, int fd, struct stat *file, uint64_t birth, FoundNotes *found,
                   std::vector<NoteClaim> claims, std::vector<NoteEntry> *kept) {
    Lease lease(fd);
    WrittenInPlace in_place(fd);
    // A move left for a later writer, which the append's note carries.
    NoteEntry pending;
    Left left = Left::No;
    NoteEntry move;
    const bool moving = pending_move(*found, fd, file->st_size, &move);
    if (moving) {
        claims.erase(std::remove_if(claims.begin(), claims.end(),
                                    [&](const NoteClaim &c) {
                                        return c.from < move.until && c.from + c.length > move.from;
                                    }),
                     claims.end());
    }
    cut_ending_claims(f, fd, file, &claims);
    if (moving) {
        // A move a kill interrupted: its lines put in place again, then
        // what is left of the old stretch, and lines added since, taken
        // out; the stretches killed appends left among those lines go
        // with it.
        const off_t moved_end = move.from + static_cast<off_t>(move.moved.size());
        std::size_t before = 0;
        while (before < claims.size() && claims[before].from < move.from) ++before;
        std::vector<NoteClaim> after(claims.begin() + static_cast<std::ptrdiff_t>(before), claims.end());
        int error = 0;
        NoteEntry again;
        left = lease.take();
        if (left == Left::No) held_alone(fd, file);
        if (left == Left::No && !put_at(fd, move.moved.data(), move.moved.size(), move.from)) {
            left = Left::Open;
            error = errno;
        }
        if (left == Left::No)
            left = take_out(f, fd, file, birth, found, carried(claims, before), moved_end, move.until, &after, &lease,
                            &error, &again);
        // Where the stretches after it are told of: in the file as it
        // reads, the old stretch gone.
        const off_t taken = move.until - moved_end;
        const std::string what = "\"" + f->target + "\": " + stretch(taken, move.from) +
                                 " that an interrupted write left, were being taken out of it when that was "
                                 "interrupted; ";
        if (left == Left::No) {
            notice(what + "that was finished before this append");
            for (const NoteClaim &c : after)
                if (c.length > 0) notice(taken_out_notice(f, c.length, c.from - taken));
        } else {
            pending = again.kind == NOTE_MOVE ? again : move;
            if (!move.told)
                notice(what + "that cannot be finished now (" +
                       (again.kind == NOTE_MOVE || error ? stop_reason(error) : why(left)) +
                       "), and is left for a later save; read reads the file as it will be");
            pending.told = true;
            if (again.kind == NOTE_MOVE) {
                for (const NoteClaim &c : after)
                    if (c.length > 0) notice(stopped_notice(f, c.length, c.from - taken, error));
            }
        }
        // The stretches after the move went with it, or are told of in
        // the move left for later; where nothing moved they stay.
        if (left == Left::No || again.kind == NOTE_MOVE) claims.resize(before);
    }
    if (!claims.empty() && left == Left::No) {
        left = cannot_close_up(*file, claims, &lease);
        if (left == Left::No) held_alone(fd, file);
    }
    if (left != Left::No) {
        *kept = keep_claims(f, std::move(claims), left);
        claims.clear();
    }
    // The last first, so that the places of those before stay.
    for (std::size_t i = claims.size(); i-- > 0;) {
        const NoteClaim &c = claims[i];
        const off_t from = first_to_go(fd, c, byte_before(fd, c.from)), cut = c.from + c.length;
        if (from == cut) continue;
        int error = 0;
        NoteEntry stopped;
        std::vector<NoteClaim> none;
        const Left done =
            take_out(f, fd, file, birth, found, carried(claims, i), from, cut, &none, &lease, &error, &stopped);
        if (done == Left::No) {
            notice(taken_out_notice(f, cut - from, from));
            continue;
        }
        if (stopped.kind != NOTE_MOVE) {
            // Nothing moved: this stretch and those before it stay.
            claims.resize(i + 1);
            *kept = keep_claims(f, std::move(claims), done);
            break;
        }
        notice(stopped_notice(f, cut - from, from, error));
        pending = std::move(stopped);
        pending.told = true;
        claims.resize(i);
        *kept = keep_claims(f, std::move(claims), Left::Open);
        break;
    }
    if (pending.kind == NOTE_MOVE) kept->push_back(std::move(pending));
}

}  // namespace safe_internal
