// The notes of a file found by its identity (beside it, under the name of
// an earlier version, in the user's own folder, and under another device
// number where its file system was mounted again), what they claim of it,
// and the file as its readers read it: the stretches of unfinished appends
// left out, each with its lines, and a move an earlier version's repair
// left half done read as that repair would have left the file.  The note's
// own format is common/append_note.*.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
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
                const std::string &acl, FoundNote *found) {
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
        n.state = note_load(name, st, birth, home, acl, &n.note, &n.st, true);
        if (n.state == NoteState::Usable && n.note.dev == numbers.first && note_matches(n.note, fd, size)) {
            *found = std::move(n);
            return;
        }
    }
}

}  // namespace

void find_notes(const std::string &target, const struct stat &st, uint64_t birth, int fd, off_t size,
                FoundNotes *found) {
    FoundNote &beside = found->at[BESIDE], &by_name = found->at[BY_NAME], &home = found->at[HOME];
    found->acl = note_file_acl(fd);
    const std::string &acl = found->acl, none;
    beside.name = note_name(folder_of(target), st.st_dev, st.st_ino);
    beside.state = note_load(beside.name, st, birth, false, acl, &beside.note, &beside.st);
    by_name.name = note_by_name(target);
    if (by_name.name != beside.name)
        by_name.state = note_load(by_name.name, st, birth, false, acl, &by_name.note, &by_name.st);
    if (beside.state == NoteState::Absent)
        find_moved(folder_of(target), false, st, birth, fd, size, acl, &found->at[BESIDE_MOVED]);
    found->home = note_home_folder(false);
    if (found->home.empty()) return;
    home.name = note_name(found->home, st.st_dev, st.st_ino);
    home.state = note_load(home.name, st, birth, true, none, &home.note, &home.st);
    if (home.state == NoteState::Absent)
        find_moved(found->home, true, st, birth, fd, size, none, &found->at[HOME_MOVED]);
}

void drop_found(const FoundNote &n, const std::string &home) { drop_note(n.name, n.st, home); }

std::vector<NoteClaim> claims_of(const FoundNotes &found, int fd, off_t size, std::vector<off_t> *changed) {
    std::vector<NoteClaim> all;
    for (const FoundNote &n : found.at) {
        if (n.state != NoteState::Usable) continue;
        for (NoteClaim &c : note_claims(n.note, fd, size, changed)) {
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
    if (changed) {
        // A record one note finds changed that another claims is claimed.
        changed->erase(std::remove_if(changed->begin(), changed->end(),
                                      [&](off_t from) {
                                          return std::any_of(all.begin(), all.end(),
                                                             [&](const NoteClaim &c) { return c.from == from; });
                                      }),
                       changed->end());
        std::sort(changed->begin(), changed->end());
        changed->erase(std::unique(changed->begin(), changed->end()), changed->end());
    }
    return all;
}

bool held_move(const FoundNotes &found, int fd, off_t size, NoteEntry *move) {
    for (const FoundNote &n : found.at) {
        if (n.state != NoteState::Usable) continue;
        const NoteEntry *m = note_move(n.note);
        if (m && note_move_held(*m, fd, size)) {
            *move = *m;
            return true;
        }
    }
    return false;
}

namespace {

// The newlines among the bytes [from, to) of the file open as fd (as many
// as it holds there).
long long newlines(int fd, off_t from, off_t to) {
    char buffer[1 << 16];
    long long n = 0;
    while (from < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - from, sizeof buffer));
        const ssize_t r = ::pread(fd, buffer, want, from);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        n += std::count(buffer, buffer + r, '\n');
        from += r;
    }
    return n;
}

}  // namespace

void stretch_lines(int fd, off_t from, off_t n, long long *first, long long *last) {
    char at[2] = {'\n', '\n'};
    const bool ends_line =
        n > 1 && from > 0 && ::pread(fd, at, 2, from - 1) == 2 && at[0] != '\n' && at[1] == '\n';
    *first = 1 + newlines(fd, 0, from + (ends_line ? 1 : 0));
    *last = std::max(*first, *first + newlines(fd, from + (ends_line ? 1 : 0), from + n - 1));
}

}  // namespace safe_internal

std::vector<SafeUnfinished> safe_unfinished_appends(const char *path, int fd, off_t size) {
    std::vector<SafeUnfinished> parts;
    struct stat file;
    if (!path || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return parts;
    std::string target = resolved(path);
    if (target.empty()) return parts;
    FoundNotes found;
    find_notes(target, file, note_birth(fd), fd, size, &found);
    NoteEntry move;
    const bool moving = held_move(found, fd, size, &move);
    off_t covered = 0;
    for (const NoteClaim &c : claims_of(found, fd, size)) {
        if (moving && c.from < move.until && c.from + c.length > move.from) continue;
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
    for (SafeUnfinished &u : parts) stretch_lines(fd, u.from, u.length, &u.first_line, &u.last_line);
    if (moving) {
        SafeUnfinished closing = {move.from, move.until - move.from, false};
        closing.closing = true;
        closing.instead = std::move(move.moved);
        auto at = std::find_if(parts.begin(), parts.end(), [&](const SafeUnfinished &u) { return u.from > closing.from; });
        parts.insert(at, std::move(closing));
    }
    return parts;
}
