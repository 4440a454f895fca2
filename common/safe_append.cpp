// Appends to the file itself (SAFE_APPEND), under its lock, each record
// noted before it is written: the notes of the file found by its identity
// (beside it, under the name of an earlier version, in the user's own
// folder, and under another device number where its file system was
// mounted again), what killed appends left settled by them (cut back, or
// the file written again without it (common/safe_rewrite.cpp), or told
// and kept), the note made for this append and its records (its folder
// and the user's swept, common/safe_sweep.cpp), the record written in one
// write at the file's end, the undoing of a write in place (an append cut
// back, a growing document cut to its whole part); and the stretches of
// unfinished appends that readers leave out.  The note's own format is
// common/append_note.*.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {

std::string note_by_name(const std::string &target) { return SlotNames(target, NOTE_MARK, 0).prefix; }

std::string link_of(const std::string &note) {
    const std::size_t mark = sizeof NOTE_MARK - 1;
    return note.substr(0, note.size() - mark) + NOTE_LINK_MARK;
}

bool link_target(const std::string &name, std::string *to) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
    to->assign(buffer, static_cast<std::size_t>(n));
    return true;
}

bool identity_of(const std::string &path, struct stat *st, uint64_t *birth) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return false;
    *st = {};
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    *birth = note_birth_of(sx);
    return true;
}

void drop_note(const std::string &name, const struct stat &st, const std::string &home) {
    if (!unlink_own(name.c_str(), st.st_dev, st.st_ino) || home.empty() || folder_of(name) != home) return;
    struct stat link;
    const std::string at = link_of(name);
    if (::lstat(at.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) ::unlink(at.c_str());
}

namespace {

constexpr int OPEN_TRIES = 100;  // an append's file removed or replaced under it

// ---------------------------------------------------------------- notes of appends

// Where the notes of a file are looked for: beside it, named after its
// device and inode (so that another name of the file in its folder finds
// it); beside it under its name, as earlier versions made them; in the
// user's own folder, named after its device and inode too; and, where its
// file system has been mounted again under another device number, beside
// it and in the user's folder under that other number.
enum { BESIDE, BY_NAME, HOME, BESIDE_MOVED, HOME_MOVED, PLACES };

// A note an append or a reader looked for: where it is, what it holds, and
// how it may be used.
struct FoundNote {
    std::string name;
    NoteState state = NoteState::Absent;
    NoteFile note;
    struct stat st = {};
};

struct FoundNotes {
    FoundNote at[PLACES];
    std::string home;  // the user's folder of notes, with its slash; "" when there is none
};

// The notes of a folder named after a device and an inode, as one
// listing of the folder gave them; listed again when the folder changes.
struct NotesListed {
    std::string folder;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec changed = {};
    std::vector<std::pair<uint64_t, uint64_t>> notes;  // each note's device and inode numbers
};
std::vector<NotesListed> listed;

// The device and inode numbers of the notes named ".DEV-INO.kvj" in
// folder (with its slash).
const std::vector<std::pair<uint64_t, uint64_t>> &notes_named_in(const std::string &folder) {
    static const std::vector<std::pair<uint64_t, uint64_t>> none;
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return none;
    auto same = std::find_if(listed.begin(), listed.end(), [&](const NotesListed &l) { return l.folder == folder; });
    if (same != listed.end() && same->dev == st.st_dev && same->ino == st.st_ino &&
        same->changed.tv_sec == st.st_mtim.tv_sec && same->changed.tv_nsec == st.st_mtim.tv_nsec)
        return same->notes;
    if (same == listed.end()) same = listed.insert(listed.end(), NotesListed());
    same->folder = folder;
    same->dev = st.st_dev;
    same->ino = st.st_ino;
    same->changed = st.st_mtim;
    same->notes.clear();
    if (DIR *d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const struct dirent *e = ::readdir(d)) {
            uint64_t dev, ino;
            if (note_name_numbers(e->d_name, NOTE_MARK, &dev, &ino)) same->notes.emplace_back(dev, ino);
        }
        ::closedir(d);
    }
    return same->notes;
}

// A note in folder (with its slash; home: the user's folder) of the file
// st (open as fd, of which size bytes are read, made at birth) made while
// its file system had another device number: named after the file's
// inode and another device, its header naming the same, and its records
// found in the file (note_matches).  In the user's folder, a note is
// opened only where the link beside it gives the name of this very file.
void find_moved(const std::string &folder, bool home, const struct stat &st, uint64_t birth, int fd, off_t size,
                FoundNote *found) {
    for (const auto &numbers : notes_named_in(folder)) {
        if (numbers.second != static_cast<uint64_t>(st.st_ino) || numbers.first == static_cast<uint64_t>(st.st_dev))
            continue;
        const std::string name = note_name(folder, static_cast<dev_t>(numbers.first), st.st_ino);
        if (home) {
            std::string path;
            struct stat now;
            uint64_t born;
            if (!link_target(link_of(name), &path) || !identity_of(path, &now, &born) || now.st_dev != st.st_dev ||
                now.st_ino != st.st_ino)
                continue;
        }
        FoundNote n;
        n.name = name;
        n.state = note_load(name, st, birth, home, &n.note, &n.st, true);
        if (n.state == NoteState::Usable && n.note.dev == numbers.first && note_matches(n.note, fd, size)) {
            *found = std::move(n);
            return;
        }
    }
}

// The notes of the file st (open as fd under the name target, made at
// birth), of which size bytes are read.
void find_notes(const std::string &target, const struct stat &st, uint64_t birth, int fd, off_t size,
                FoundNotes *found) {
    FoundNote &beside = found->at[BESIDE], &by_name = found->at[BY_NAME], &home = found->at[HOME];
    beside.name = note_name(folder_of(target), st.st_dev, st.st_ino);
    beside.state = note_load(beside.name, st, birth, false, &beside.note, &beside.st);
    by_name.name = note_by_name(target);
    if (by_name.name != beside.name)
        by_name.state = note_load(by_name.name, st, birth, false, &by_name.note, &by_name.st);
    if (beside.state == NoteState::Absent)
        find_moved(folder_of(target), false, st, birth, fd, size, &found->at[BESIDE_MOVED]);
    found->home = note_home_folder(false);
    if (found->home.empty()) return;
    home.name = note_name(found->home, st.st_dev, st.st_ino);
    home.state = note_load(home.name, st, birth, true, &home.note, &home.st);
    if (home.state == NoteState::Absent) find_moved(found->home, true, st, birth, fd, size, &found->at[HOME_MOVED]);
}

// Removes a note found, while its name still gives what was found there,
// and in the user's folder home the link beside it.
void drop_found(const FoundNote &n, const std::string &home) { drop_note(n.name, n.st, home); }

// What the usable notes claim of the file open as fd, of which size bytes
// are read, in the order of the file.  A stretch two notes claim is one.
std::vector<NoteClaim> claims_of(const FoundNotes &found, int fd, off_t size) {
    std::vector<NoteClaim> all;
    for (const FoundNote &n : found.at) {
        if (n.state != NoteState::Usable) continue;
        for (NoteClaim &c : note_claims(n.note, fd, size)) {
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
// which stay where they are: the kept entries the append's own note
// carries.
std::vector<NoteEntry> keep_claims(SafeFile *f, std::vector<NoteClaim> claims) {
    std::vector<NoteEntry> kept;
    for (NoteClaim &c : claims) {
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
        // A note of this user's own group is trusted by fewer (the members
        // of the file's group prove theirs by bearing it), but read the same.
        int regrouped = ::fchown(fd, static_cast<uid_t>(-1), gid);
        (void)regrouped;
    }
    return ::fchmod(fd, mode) == 0 && write_fd(fd, bytes.data(), bytes.size()) == 0;
}

// Why a note could not be made at a place.
enum class NotMade { No, Names };  // any reason; every name for a note being made taken

// Makes a note for the append f at the name found, holding the bytes:
// made there exclusively where nothing was found, else by way of a
// temporary beside it (place names what the temporaries are named after)
// that replaces what was found while it is still there.  No temporary is
// waited for: with the file's lock held no live writer makes one, so a
// name in the way is no writer's.  mode and gid: the note's permission
// and group (gid -1: this user's).  True when made.
bool put_note(SafeFile *f, const std::string &place, const FoundNote &found, const std::string &bytes, mode_t mode,
              gid_t gid, NotMade *why) {
    *why = NotMade::No;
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
        if (claim_slot(SlotNames(place, NOTE_TEMP_MARK, 0), f->target, PENDING_TEMP, &c, nullptr, 0, false) != 0) {
            if (errno == EEXIST) *why = NotMade::Names;
            return false;
        }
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
    return true;
}

// The files whose appends have gone without a note in this run, or whose
// notes went to the user's folder because the names beside them were
// taken, each told once.
std::vector<std::pair<dev_t, ino_t>> unnoted, noted_at_home;

// Whether item is not yet among those seen; it is then.
template <typename T>
bool first_time(std::vector<T> *seen, const T &item) {
    if (std::find(seen->begin(), seen->end(), item) != seen->end()) return false;
    seen->push_back(item);
    return true;
}

bool first_time(std::vector<std::pair<dev_t, ino_t>> *told, const struct stat &file) {
    return first_time(told, std::make_pair(file.st_dev, file.st_ino));
}

// An absolute name of target, for the note to keep.
std::string absolute(const std::string &target) {
    if (!target.empty() && target[0] == '/') return target;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return std::string();
    return std::string(here) + "/" + target;
}

// Makes the link beside the append's note in the user's folder that gives
// the name of its file (path), in place of one left there, so that the
// sweep finds the notes of files that are gone without opening them; it
// goes with the note.  Where it cannot be made, the sweep reads the
// note's header instead.
void put_note_link(SafeFile *f, const std::string &path) {
    const std::string link = link_of(f->journal);
    struct stat st;
    if (path.empty() || (::lstat(link.c_str(), &st) == 0 && (!S_ISLNK(st.st_mode) || ::unlink(link.c_str()) != 0)))
        return;
    if (::symlink(path.c_str(), link.c_str()) == 0) f->journal_link = link;
}

// The folders this run has swept (the user's folder of notes, and those
// of the files it appended to): each once, at the first append.
std::vector<std::string> swept;

// Makes the append's own note, holding the kept entries: beside the file,
// readable by those who may read the file, where this user may make it
// there, else in the user's own folder (told once where the names of a
// note being made beside the file were all taken).  A note found in the
// way is replaced only when its maker is trusted (its entries are
// carried); anything else there is left alone.  Once the note is made,
// the notes it carries go: the one earlier versions made under the
// file's name, the one of the user's folder, and this user's own beside
// the file where it could not be replaced; another user's note stays
// where this user's is not seen by those who see it.  Where no note can
// be made anywhere, the append goes ahead without one, told once for the
// file.  The first append of a run to a folder sweeps it, and the user's
// folder of notes.
void make_note(SafeFile *f, const struct stat &file, uint64_t birth, const std::vector<NoteEntry> &kept,
               const FoundNotes &found) {
    if (std::getenv(SAFE_NO_NOTES_SETTING)) return;
    const std::string path = absolute(f->target);
    std::string bytes = note_header_bytes(f->dev, f->ino, birth, path);
    for (const NoteEntry &e : kept) bytes += note_entry_bytes(e);
    f->journal_keeps = !kept.empty();
    const std::string folder = folder_of(f->target), place = note_place(folder, f->dev, f->ino);
    const FoundNote &beside = found.at[BESIDE];
    NotMade why = NotMade::No;
    int at = -1;
    if (beside.state != NoteState::Foreign &&
        put_note(f, place, beside, bytes, (file.st_mode & 0444) | 0600, file.st_gid, &why))
        at = BESIDE;
    std::string home = found.home;
    if (at < 0) {
        if (home.empty()) home = note_home_folder(true);
        FoundNote mine = found.at[HOME];
        if (mine.name.empty() && !home.empty()) {
            mine.name = note_name(home, f->dev, f->ino);
            mine.state = note_load(mine.name, file, birth, true, &mine.note, &mine.st);
        }
        NotMade there;
        if (!home.empty() && mine.state != NoteState::Foreign &&
            put_note(f, note_place(home, f->dev, f->ino), mine, bytes, 0600, static_cast<gid_t>(-1), &there)) {
            at = HOME;
            put_note_link(f, path);
            if (why == NotMade::Names && first_time(&noted_at_home, file)) {
                const SlotNames temps(place, NOTE_TEMP_MARK, 0);
                notice("The names \"" + temps[0] + "\" to \"" + temps[TEMP_SLOTS - 1] +
                       "\", where the note of an append to \"" + f->target +
                       "\" is made, are all taken by other files; the note is kept in ~/" + NOTE_HOME_FOLDER);
            }
        }
    }
    if (at < 0) {
        if (first_time(&unnoted, file))
            notice("No note of the appends to \"" + f->target + "\" can be made, beside it or in ~/" +
                   NOTE_HOME_FOLDER + ": an append killed while it writes could not be undone");
    } else {
        for (int other = 0; other < PLACES; ++other) {
            const FoundNote &n = found.at[other];
            if (other == at || (n.state != NoteState::Usable && n.state != NoteState::Stale) ||
                (at == HOME && n.st.st_uid != ::geteuid()))
                continue;
            drop_found(n, home);
        }
    }
    if (at == BESIDE && first_time(&swept, absolute(folder))) sweep_notes(folder, beside.name, false);
    if (!home.empty() && first_time(&swept, home)) sweep_notes(home, note_name(home, f->dev, f->ino), true);
}

// Writes the live entry of a record of the count parts, to go at the
// file's end, to the append's note after its live records so far (in the
// place of an entry written there for where the record would have gone).
// Its length, for the caller to keep once the record goes there; 0 where
// there is no note.  A note that cannot take it is put back as it was and
// given up: the append goes on without one.  May throw std::bad_alloc
// (where no room was kept for it), before anything is written.
std::size_t note_record_of(SafeFile *f, const struct iovec *parts, int count) {
    if (f->journal_fd < 0) return 0;
    std::string &bytes = f->journal_entry;
    note_record_bytes(f->end, parts, count, &bytes);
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

// With the lock of the regular file *fd (status *st, made by this append
// when made) held: what killed appends left settled by their notes (cut
// back where it ends the file, else the file written again without it),
// the append's note made, and f set up to append.  *fd and *st are the
// file written again where it was.  May throw std::bad_alloc (then f is
// not set up, and what was settled stays settled).
void begin_append(SafeFile *f, int *fd, struct stat *st, bool made) {
    // What killed appends left, known from their notes, is settled
    // before this append notes what it writes.
    uint64_t birth = note_birth(*fd);
    FoundNotes found;
    find_notes(f->target, *st, birth, *fd, st->st_size, &found);
    std::vector<NoteClaim> claims = claims_of(found, *fd, st->st_size);
    cut_ending_claims(f, *fd, st, &claims);
    std::vector<NoteEntry> kept;
    if (!claims.empty()) {
        const int again = write_again_without(f, *fd, *st, claims);
        if (again < 0) {
            kept = keep_claims(f, std::move(claims));
        } else {
            for (const NoteClaim &c : claims)
                notice("\"" + f->target + "\" held " + std::to_string(c.length) + " bytes, from byte " +
                       std::to_string(c.from) + " on, that an interrupted write left unfinished, with lines added "
                       "after them; the file was written again without them before this append");
            // The notes of the file that is gone.
            for (const FoundNote &n : found.at)
                if (n.state == NoteState::Usable) drop_found(n, found.home);
            ::close(*fd);
            *fd = again;
            if (::fstat(*fd, st) != 0) st->st_size = 0;  // the new file is this writer's own descriptor
            birth = note_birth(*fd);
            found = FoundNotes();
            find_notes(f->target, *st, birth, *fd, st->st_size, &found);
            made = false;
        }
    }
    // A last line without its newline that no note claimed is the
    // user's: a newline ends it before this append's first byte.
    char last = '\n';
    f->newline = st->st_size > 0 && ::pread(*fd, &last, 1, st->st_size - 1) == 1 && last != '\n';
    f->fd = *fd;
    f->start = f->end = st->st_size;
    f->dev = st->st_dev;
    f->ino = st->st_ino;
    // A file another writer filled between its making and the lock is
    // not this write's to remove.
    f->made = made && st->st_size == 0;
    make_note(f, *st, birth, kept, found);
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
            begin_append(f, &fd, &st, made);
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
    while (left > 0) {
        ssize_t w = ::writev(f->fd, part, std::min(left, IOV_MAX));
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
        f->ended_line = true;
    }
}

// Lets an append's note go once the append is whole or undone: put back
// as it was before its live records, or, where live records it wrote now
// lie before bytes another program added, left to tell of them.
void end_note(SafeFile *f, bool keep_live) {
    if (f->journal_fd < 0) return;
    if (!keep_live || f->journal_end <= f->journal_kept)
        put_note_back(f->journal.c_str(), f->journal_fd, f->journal_dev, f->journal_ino,
                      f->journal_keeps ? f->journal_kept : 0);
    struct stat st;
    if (!f->journal_link.empty() && ::lstat(f->journal.c_str(), &st) != 0 && errno == ENOENT &&
        ::lstat(f->journal_link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(f->journal_link.c_str());
    ::close(f->journal_fd);
    f->journal_fd = -1;
    f->journal.clear();
    f->journal_link.clear();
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

std::vector<SafeUnfinished> safe_unfinished_appends(const char *path, int fd, off_t size) {
    std::vector<SafeUnfinished> parts;
    struct stat file;
    if (!path || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return parts;
    std::string target = resolved(path);
    if (target.empty()) return parts;
    FoundNotes found;
    find_notes(target, file, note_birth(fd), fd, size, &found);
    off_t covered = 0;
    for (const NoteClaim &c : claims_of(found, fd, size)) {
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
