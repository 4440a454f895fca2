// The sweep of the folders of notes, once a run for each: the user's own
// folder, where the notes of files that are gone go, found by the names
// the links beside them give and the status of those names alone (a file
// system that is not mounted keeps its notes); and the folder of a file
// being appended to, where the notes of files no longer in it go, of
// each note its header alone read.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// Whether path names the file a note is of (its inode and birth time,
// and its device unless the name lies beside the note: a file there is on
// the note's file system, whatever number it has now), following links.
bool names_noted_file(const NoteFile &n, const std::string &path, bool beside_note) {
    struct stat st;
    uint64_t birth;
    if (!identity_of(path, &st, &birth)) return false;
    return note_of_file(n, st, birth) || (beside_note && note_of_moved_file(n, st, birth));
}

// The devices of the file systems mounted now, read from the system's
// table of mounts once it is asked.
struct Mounts {
    bool read = false;
    std::vector<dev_t> devices;
    bool lists(dev_t dev) {
        if (!read) {
            read = true;
            if (std::FILE *table = std::fopen("/proc/self/mountinfo", "re")) {
                unsigned major, minor;
                // "ID PARENT MAJOR:MINOR ..." a line.
                while (std::fscanf(table, "%*s %*s %u:%u%*[^\n]", &major, &minor) == 2)
                    devices.push_back(makedev(major, minor));
                std::fclose(table);
            }
        }
        return std::find(devices.begin(), devices.end(), dev) != devices.end();
    }
};

// Whether the file system of the device dev, which held path, is mounted
// now: the deepest folder on the way to path that is there lies on it, or
// the table of mounts lists it.  One that is not (a disk unmounted, or
// mounted again under another number) may hold the file still.
bool mounted(dev_t dev, const std::string &path, Mounts *mounts) {
    for (std::string folder = folder_of(path); !folder.empty();
         folder = folder_of(folder.substr(0, folder.size() - 1))) {
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            if (st.st_dev == dev) return true;
            break;
        }
    }
    return mounts->lists(dev);
}

// Whether a note of the user's folder, of the file dev, ino once named
// path, tells of a file that is gone, by the status of that name alone
// (nothing of the file is read): no file there, or another file, where
// the file system that held it is mounted.  A file under that name with
// the note's inode (on its device, or on a file system mounted again) is
// there; where the file system is not mounted, nothing is known.
bool noted_file_gone(const std::string &path, dev_t dev, ino_t ino, Mounts *mounts) {
    struct stat st;
    uint64_t birth;
    if (identity_of(path, &st, &birth)) return st.st_ino != ino && mounted(dev, path, mounts);
    return (errno == ENOENT || errno == ENOTDIR) && mounted(dev, path, mounts);
}

// Whether a name in a folder is one a note being made takes: ".X.kvnNN".
bool is_note_temporary(const std::string &name) {
    const std::size_t mark = sizeof NOTE_TEMP_MARK - 1, at = name.size() - mark - 2;
    return name.size() > mark + 3 && name[0] == '.' && name.compare(at, mark, NOTE_TEMP_MARK) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[at + mark])) &&
           std::isdigit(static_cast<unsigned char>(name[at + mark + 1]));
}

bool ends_with(const std::string &name, const char *mark) {
    const std::size_t n = std::strlen(mark);
    return name.size() > n + 1 && name.compare(name.size() - n, n, mark) == 0;
}

// The header of the note at name (its status st, read without following a
// link): false where it is none, or not a file of one name.
bool note_header(const std::string &name, struct stat *st, NoteFile *n) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_nlink == 1 &&
                      note_read_header(fd, st->st_size, n);
    ::close(fd);
    return read;
}

// Sweeps the user's folder of notes (with its slash), of which names are
// the notes and links: the notes of files that are gone (noted_file_gone)
// go, found by the names of their files that the links beside them give,
// neither the notes nor their files opened; a note without its link (one
// an earlier version made, or a run killed in between made) has its
// header read once, and goes when it names no file (an earlier version's)
// or is given its link.  Links whose notes are gone go.  keep: the note of
// the file whose lock is held.
void sweep_home(const std::string &folder, const std::string &keep, const std::vector<std::string> &names) {
    Mounts mounts;
    for (const std::string &entry : names) {
        const std::string name = folder + entry;
        struct stat st;
        if (ends_with(entry, NOTE_LINK_MARK)) {
            const std::string note = name.substr(0, name.size() - (sizeof NOTE_LINK_MARK - 1)) + NOTE_MARK;
            if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid() &&
                ::lstat(note.c_str(), &st) != 0 && errno == ENOENT)
                ::unlink(name.c_str());
            continue;
        }
        if (name == keep || ::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_nlink != 1)
            continue;
        auto remove = [&] { drop_note(name, st, folder); };
        uint64_t dev = 0, ino = 0;
        const bool numbered = note_name_numbers(entry, NOTE_MARK, &dev, &ino);
        std::string path;
        if (!numbered || !link_target(link_of(name), &path)) {
            NoteFile n;
            if (!note_header(name, &st, &n)) {
                safe_remove_left(name.c_str());  // one being made has its header within moments
                continue;
            }
            if (n.old || n.path.empty() || n.dev != dev || n.ino != ino) {
                if (n.old || n.path.empty()) remove();
                continue;
            }
            path = n.path;
            if (::symlink(path.c_str(), link_of(name).c_str()) != 0 && errno != EEXIST) {
                // Without its link the header is read again by the next sweep.
            }
        }
        if (noted_file_gone(path, static_cast<dev_t>(dev), static_cast<ino_t>(ino), &mounts)) remove();
    }
}

// Sweeps the folder (with its slash, "" for the working directory) of a
// file this run appends to, of which notes are the notes and here every
// entry by inode: the notes of files that are no longer there (under any
// name) go, whoever made them, and those an earlier version made under
// the name of a file that is gone; a note of a file that is there stays
// until that file's next append.  Of each note its header alone is read.
// keep: the note of the file whose lock is held.
void sweep_beside(const std::string &folder, const std::string &keep, const std::vector<std::string> &notes,
                  const std::vector<std::pair<ino_t, std::string>> &here) {
    for (const std::string &entry : notes) {
        const std::string name = folder + entry;
        if (name == keep) continue;
        struct stat st;
        NoteFile n;
        if (!note_header(name, &st, &n)) continue;
        auto remove = [&] { unlink_own(name.c_str(), st.st_dev, st.st_ino); };
        if (n.old) {
            // ".NAME.kvj", of the file NAME (a long NAME's is not told apart).
            const std::string file = folder + entry.substr(1, entry.size() - 1 - (sizeof NOTE_MARK - 1));
            struct stat now;
            if (note_by_name(file) == name &&
                (::stat(file.c_str(), &now) != 0 ? errno == ENOENT : !note_of_file(n, now, n.birth)))
                remove();
            continue;
        }
        bool there = names_noted_file(n, n.path, false);
        for (const auto &e : here)
            there = there || (e.first == static_cast<ino_t>(n.ino) && names_noted_file(n, folder + e.second, true));
        if (!there) remove();
    }
}

}  // namespace

// Sweeps a folder of notes (with its slash, "" for the working
// directory): the user's own folder (sweep_home), or the folder of a file
// this run appends to (sweep_beside).  What killed writers left while they
// made notes goes too.  keep: the note of the file whose lock is held.
void sweep_notes(const std::string &folder, const std::string &keep, bool home) {
    std::vector<std::string> notes, temps;
    std::vector<std::pair<ino_t, std::string>> here;  // the folder's entries by inode, beside files
    if (DIR *d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const struct dirent *e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (!home) here.emplace_back(e->d_ino, name);
            if (name.size() < 2 || name[0] != '.') continue;
            if (ends_with(name, NOTE_MARK) || (home && ends_with(name, NOTE_LINK_MARK)))
                notes.push_back(name);
            else if (is_note_temporary(name))
                temps.push_back(folder + name);
        }
        ::closedir(d);
    }
    for (const std::string &name : temps) remove_if_left(name, std::string());
    if (home)
        sweep_home(folder, keep, notes);
    else
        sweep_beside(folder, keep, notes, here);
}

}  // namespace safe_internal
