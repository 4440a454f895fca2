// Appends to the file itself (SAFE_APPEND), under its lock, each record
// noted before it is written: the notes found beside the file or in the
// user's own folder, what killed appends left settled by them (cut back,
// or told and kept), the note made for this append and its records, the
// record written in one write at the file's end, and the undoing of a
// write in place (an append cut back, a growing document cut to its whole
// part); and the stretches of unfinished appends that readers leave out.
// The note's own format is common/append_note.*.
#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

constexpr int OPEN_TRIES = 100;       // an append's file removed or replaced under it
const char JOURNAL_MARK[] = ".kvj";   // ending the name of an append's note
const char NOTE_TEMP_MARK[] = ".kvn"; // the same for a note being made, before it takes that name

// ---------------------------------------------------------------- notes of appends

// The name of the note an append to target makes beside it.
std::string journal_name(const std::string &target) { return SlotNames(target, JOURNAL_MARK, 0).prefix; }

// A note an append or a reader looked for: where it is, what it holds, and
// how it may be used.
struct FoundNote {
    std::string name;
    NoteState state = NoteState::Absent;
    NoteFile note;
    struct stat st = {};
};

// The notes of the file st (open under the name target, made at birth):
// the one beside it, and the one in this user's folder.
void find_notes(const std::string &target, const struct stat &st, uint64_t birth, FoundNote *beside,
                FoundNote *home) {
    beside->name = journal_name(target);
    beside->state = note_load(beside->name, st, birth, false, &beside->note, &beside->st);
    std::string folder = note_home_folder(false);
    if (folder.empty()) return;
    home->name = journal_name(note_home_place(folder, st.st_dev, st.st_ino));
    home->state = note_load(home->name, st, birth, true, &home->note, &home->st);
}

// What the usable notes claim of the file open as fd, of which size bytes
// are read, in the order of the file.  A stretch both notes claim is one.
std::vector<NoteClaim> claims_of(const FoundNote &beside, const FoundNote &home, int fd, off_t size) {
    std::vector<NoteClaim> all;
    for (const FoundNote *n : {&beside, &home}) {
        if (n->state != NoteState::Usable) continue;
        for (NoteClaim &c : note_claims(n->note, fd, size)) {
            auto same = std::find_if(all.begin(), all.end(), [&](const NoteClaim &o) { return o.from == c.from; });
            if (same == all.end()) {
                all.push_back(std::move(c));
                continue;
            }
            same->told = same->told || c.told;
            same->kept.told = same->told;
            if (c.length > same->length) {
                bool told = same->told;
                *same = std::move(c);
                same->told = same->kept.told = told;
            }
        }
    }
    std::sort(all.begin(), all.end(), [](const NoteClaim &a, const NoteClaim &b) { return a.from < b.from; });
    return all;
}

// With the file's lock held: cuts back what killed appends left at the
// file's end (told), and says once of the bytes of killed appends that
// bytes added since now follow, which stay.  file is the file's status,
// its length updated.  The kept entries the append's own note carries.
std::vector<NoteEntry> settle_claims(SafeFile *f, int fd, struct stat *file, std::vector<NoteClaim> claims) {
    while (!claims.empty() && claims.back().from + claims.back().length == file->st_size) {
        // A writer that takes no lock may have added to the file while it
        // was checked: then these bytes are no longer its end.
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_size != file->st_size) break;
        const NoteClaim &c = claims.back();
        cut_to(fd, c.from);
        notice("\"" + f->target + "\" ended in " + std::to_string(c.length) +
               " bytes that an interrupted write left unfinished; they were cut off before this append");
        file->st_size = c.from;
        claims.pop_back();
    }
    std::vector<NoteEntry> kept;
    for (NoteClaim &c : claims) {
        if (c.from + c.length > file->st_size) continue;
        if (!c.told)
            notice("\"" + f->target + "\" holds " + std::to_string(c.length) + " bytes, from byte " +
                   std::to_string(c.from) + " on, that an interrupted write left unfinished, with lines added "
                   "after them; the file is left as it is, and read leaves those bytes out");
        c.kept.told = true;
        kept.push_back(std::move(c.kept));
    }
    return kept;
}

// Gives a note just made, open as fd, its permission and group (gid -1:
// this user's) and writes its first bytes: true, or false.
bool fill_note(int fd, const std::string &bytes, mode_t mode, gid_t gid) {
    struct stat st;
    if (gid != static_cast<gid_t>(-1) && ::fstat(fd, &st) == 0 && st.st_gid != gid) {
        int regrouped = ::fchown(fd, static_cast<uid_t>(-1), gid);
        (void)regrouped;  // a note of this user's group is read by fewer, but read the same
    }
    return ::fchmod(fd, mode) == 0 && write_fd(fd, bytes.data(), bytes.size()) == 0;
}

// Makes a note for the append f at the name found, holding the kept
// entries: made there exclusively where nothing was found, else by way of
// a temporary beside it (place names what the temporaries are named
// after) that replaces what was found while it is still there.  mode and
// gid: the note's permission and group (gid -1: this user's).  True when
// made.
bool put_note(SafeFile *f, const std::string &place, const FoundNote &found, uint64_t birth,
              const std::vector<NoteEntry> &kept, mode_t mode, gid_t gid) {
    std::string bytes = note_header_bytes(f->dev, f->ino, birth);
    for (const NoteEntry &e : kept) bytes += note_entry_bytes(e);
    Claim c;
    if (found.state == NoteState::Absent) {
        // Read before it is whole, it claims nothing.
        c.fd = ::open(found.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (c.fd < 0) return false;
        if (::fstat(c.fd, &st) != 0 || !fill_note(c.fd, bytes, mode, gid)) {
            ::unlink(found.name.c_str());  // made a moment ago, under the file's lock
            ::close(c.fd);
            return false;
        }
        c.dev = st.st_dev;
        c.ino = st.st_ino;
    } else {
        if (claim_slot(SlotNames(place, NOTE_TEMP_MARK, 0), f->target, PENDING_TEMP, &c) != 0) return false;
        // Only what was found there is replaced.
        bool made =
            fill_note(c.fd, bytes, mode, gid) && names_file(found.name.c_str(), found.st.st_dev, found.st.st_ino);
        EndingSignalsHeld held;
        if (!made || ::rename(c.name.c_str(), found.name.c_str()) != 0) {
            drop_claim(&c);
            return false;
        }
        forget_pending(&c.pending);
    }
    f->journal = found.name;
    f->journal_fd = c.fd;
    f->journal_dev = c.dev;
    f->journal_ino = c.ino;
    f->journal_kept = f->journal_end = static_cast<off_t>(bytes.size());
    f->journal_keeps = !kept.empty();
    return true;
}

// The files whose appends have gone without a note in this run, told once.
std::vector<std::pair<dev_t, ino_t>> unnoted;

// Makes the append's own note, holding the kept entries: beside the file,
// readable by those who may read the file, where this user may make it
// there, else in the user's own folder.  A note found in the way is
// replaced only when its maker is trusted (its entries are carried);
// anything else there is left alone.  A note of the file in the user's
// folder goes once the note beside the file carries what it held.  Where
// no note can be made anywhere, the append goes ahead without one, told
// once for the file.
void make_note(SafeFile *f, const struct stat &file, uint64_t birth, const std::vector<NoteEntry> &kept,
               const FoundNote &beside, const FoundNote &home) {
    if (std::getenv(SAFE_NO_NOTES_SETTING)) return;
    if (beside.state != NoteState::Foreign &&
        put_note(f, f->target, beside, birth, kept, (file.st_mode & 0444) | 0600, file.st_gid)) {
        if (home.state == NoteState::Usable) unlink_own(home.name.c_str(), home.st.st_dev, home.st.st_ino);
        return;
    }
    std::string folder = note_home_folder(true);
    if (!folder.empty()) {
        FoundNote mine = home;
        if (mine.name.empty()) {
            mine.name = journal_name(note_home_place(folder, f->dev, f->ino));
            mine.state = note_load(mine.name, file, birth, true, &mine.note, &mine.st);
        }
        if (mine.state != NoteState::Foreign &&
            put_note(f, note_home_place(folder, f->dev, f->ino), mine, birth, kept, 0600, static_cast<gid_t>(-1)))
            return;
    }
    auto id = std::make_pair(file.st_dev, file.st_ino);
    if (std::find(unnoted.begin(), unnoted.end(), id) != unnoted.end()) return;
    unnoted.push_back(id);
    notice("No note of the appends to \"" + f->target + "\" can be made, beside it or in ~/" + NOTE_HOME_FOLDER +
           ": an append killed while it writes could not be undone");
}

// Writes the live entry of a record of the count parts, to go at the
// file's end, to the append's note after its live records so far (in the
// place of an entry written there for where the record would have gone).
// Its length, for the caller to keep once the record goes there; 0 where
// there is no note.  A note that cannot take it is put back as it was and
// given up: the append goes on without one.
std::size_t note_record_of(SafeFile *f, const struct iovec *parts, int count) {
    if (f->journal_fd < 0) return 0;
    std::string bytes = note_entry_bytes(note_record(f->end, parts, count));
    cut_to(f->journal_fd, f->journal_end);
    if (::pwrite(f->journal_fd, bytes.data(), bytes.size(), f->journal_end) == static_cast<ssize_t>(bytes.size()))
        return bytes.size();
    EndingSignalsHeld held;
    drop_pending_note(f->pending);
    put_note_back(f->journal.c_str(), f->journal_fd, f->journal_dev, f->journal_ino,
                  f->journal_keeps ? f->journal_kept : 0);
    ::close(f->journal_fd);
    f->journal_fd = -1;
    f->journal.clear();
    return 0;
}

// ---------------------------------------------------------------- appends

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
    restart_pending(f->pending, f->end);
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
        // What killed appends left, known from their notes, is settled
        // before this append notes what it writes.
        const uint64_t birth = note_birth(fd);
        FoundNote beside, home;
        find_notes(f->target, st, birth, &beside, &home);
        std::vector<NoteEntry> kept = settle_claims(f, fd, &st, claims_of(beside, home, fd, st.st_size));
        // A last line without its newline that no note claimed is the
        // user's: a newline ends it before this append's first byte.
        char last = '\n';
        f->newline = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
        f->fd = fd;
        f->start = f->end = st.st_size;
        f->dev = st.st_dev;
        f->ino = st.st_ino;
        // A file another writer filled between its making and the lock is
        // not this write's to remove.
        f->made = made && st.st_size == 0;
        make_note(f, st, birth, kept, beside, home);
        EndingSignalsHeld held;
        f->pending =
            note_pending({PENDING_APPEND, f->target, fd, f->start, f->made, f->dev, f->ino, nullptr, 0, f});
        return 0;
    }
    errno = EAGAIN;
    return -1;
}

// Writes n bytes at the end of an appended file, after the newline due
// there, in one write where the system takes it whole; noted first.
void write_record(SafeFile *f, const char *data, std::size_t n) {
    struct iovec parts[2];
    struct iovec *part;
    int left;
    std::size_t extra, entry;
    // Noted for where the record goes: the file's end, which a writer that
    // takes no lock may move while the note is written.
    for (int tries = 0;; ++tries) {
        follow_the_end(f);
        extra = f->newline ? 1 : 0;
        if (n + extra == 0) return;
        parts[0] = {const_cast<char *>("\n"), extra};
        parts[1] = {const_cast<char *>(data), n};
        part = extra ? parts : parts + 1;
        left = extra ? 2 : 1;
        entry = note_record_of(f, part, left);
        struct stat st;
        if (tries == OPEN_TRIES || ::fstat(f->fd, &st) != 0 || st.st_size == f->end) break;
    }
    f->journal_end += static_cast<off_t>(entry);
    note_pending_end(f->pending, f->end, f->end + static_cast<off_t>(n + extra));
    while (left > 0) {
        ssize_t w = ::writev(f->fd, part, left);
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
    if (left == 0) f->newline = false;
}

// Lets an append's note go once the append is whole or undone: put back
// as it was before its live records, or, where live records it wrote now
// lie before bytes another program added, left to tell of them.
void end_note(SafeFile *f, bool keep_live) {
    if (f->journal_fd < 0) return;
    if (!keep_live || f->journal_end <= f->journal_kept)
        put_note_back(f->journal.c_str(), f->journal_fd, f->journal_dev, f->journal_ino,
                      f->journal_keeps ? f->journal_kept : 0);
    ::close(f->journal_fd);
    f->journal_fd = -1;
    f->journal.clear();
}

// Puts a file written in place back as it was: what this write added is
// cut off, a file it made is removed while its name still gives it.  An
// append is cut back only while its own bytes end the file: what a writer
// that takes no lock added after them is not cut with them (they stay,
// and so does the note that tells of them: false).  The stream's unwritten
// bytes are dropped first, so that closing it writes nothing after the cut.
bool undo_in_place(SafeFile *f) {
    if (f->start < 0) return true;
    if (f->stream) ::__fpurge(f->stream);
    struct stat st;
    if (appending(f) && ::fstat(f->fd, &st) == 0 && st.st_size != f->end) return false;
    if (f->made) {
        if (name_kept(f)) ::unlink(f->target.c_str());
    } else {
        cut_to(f->fd, f->start);
    }
    return true;
}

// An append's record collected by its stream goes to the file in one
// write.
void write_held(SafeFile *f) {
    if (!f->error && std::fflush(f->stream) != 0) note(f, errno);
    std::fclose(f->stream);
    f->stream = nullptr;
    f->holds = false;
    if (!f->error) write_record(f, f->held, f->held_size);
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

std::vector<SafeUnfinished> safe_unfinished_appends(const char *path, int fd, off_t size) {
    std::vector<SafeUnfinished> parts;
    struct stat file;
    if (!path || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return parts;
    std::string target = resolved(path);
    if (target.empty()) return parts;
    FoundNote beside, home;
    find_notes(target, file, note_birth(fd), &beside, &home);
    off_t covered = 0;
    for (const NoteClaim &c : claims_of(beside, home, fd, size)) {
        // Stretches that overlap are one.
        if (!parts.empty() && c.from < covered) {
            covered = std::max(covered, c.from + c.length);
            parts.back().length = covered - parts.back().from;
        } else {
            parts.push_back({c.from, c.length, false});
            covered = c.from + c.length;
        }
    }
    if (!parts.empty()) parts.back().last = parts.back().from + parts.back().length >= size;
    return parts;
}
