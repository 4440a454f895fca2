// An append's own note: made beside its file, or in the user's own folder
// where it may not be made there, in place of the notes it carries
// (whose kept entries, and a move an earlier version left, it holds); each
// record's entry written to it before the record; and the note let go
// once the append is whole or undone.  The folders of notes are swept at
// the first append of a run to each (common/safe_sweep.cpp).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// Gives a note just made, open as fd, its permission and group (gid -1:
// this user's) and writes its first bytes: true, or false.
bool fill_note(int fd, const std::string &bytes, mode_t mode, gid_t gid) {
    struct stat st;
    if (gid != static_cast<gid_t>(-1) && ::fstat(fd, &st) == 0 && st.st_gid != gid) {
        // A note of this user's own group is trusted by fewer (the members
        // of the file's group, or of a group its access list lets write it,
        // prove theirs by bearing it), but read the same.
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

}  // namespace

void make_note(SafeFile *f, const struct stat &file, uint64_t birth, const std::vector<NoteEntry> &kept,
               FoundNotes *found) {
    if (std::getenv(SAFE_NO_NOTES_SETTING)) return;
    const std::string path = absolute(f->target);
    std::string bytes = note_header_bytes(f->dev, f->ino, birth, path);
    for (const NoteEntry &e : kept) bytes += note_entry_bytes(e);
    // A note this append made before is replaced as any note found.
    const int before = f->journal_fd;
    f->journal_fd = -1;
    f->journal.clear();
    f->journal_link.clear();
    f->journal_keeps = !kept.empty();
    const std::string folder = folder_of(f->target), place = note_place(folder, f->dev, f->ino);
    FoundNote &beside = found->at[BESIDE];
    NotMade why = NotMade::No;
    int at = -1;
    if (beside.state != NoteState::Foreign &&
        put_note(f, place, beside, bytes, (file.st_mode & 0444) | 0600, note_group_for(file, found->acl), &why))
        at = BESIDE;
    std::string home = found->home;
    if (at < 0) {
        if (home.empty()) home = note_home_folder(true);
        FoundNote &mine = found->at[HOME];
        if (mine.name.empty() && !home.empty()) {
            mine.name = note_name(home, f->dev, f->ino);
            mine.state = note_load(mine.name, file, birth, true, std::string(), &mine.note, &mine.st);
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
    if (before >= 0) ::close(before);
    if (at < 0) {
        if (first_time(&unnoted, file))
            notice("No note of the appends to \"" + f->target + "\" can be made, beside it or in ~/" +
                   NOTE_HOME_FOLDER + ": an append killed while it writes could not be undone");
        return;
    }
    for (int other = 0; other < PLACES; ++other) {
        FoundNote &n = found->at[other];
        if (other == at || (n.state != NoteState::Usable && n.state != NoteState::Stale) ||
            (at == HOME && n.st.st_uid != ::geteuid()))
            continue;
        drop_found(n, home);
        n.state = NoteState::Absent;
    }
    // The note made is what a note made again replaces.
    FoundNote &made = found->at[at];
    made.state = ::fstat(f->journal_fd, &made.st) == 0 ? NoteState::Usable : NoteState::Foreign;
    made.note = NoteFile();
    if (at == HOME) found->home = home;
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

}  // namespace safe_internal
