// The notes of appends: where they are found (beside their file or in the
// user's own folder, named after the file's device and inode), whose
// notes are trusted (by the file's mode and its access list), and which
// file a note is of.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/append_note.h"
#include "common/append_note_internal.h"
#include "common/safe_file_internal.h"

using namespace note_internal;

namespace {

// HOME wins only where it is an absolute path; otherwise the password database is asked for the
// effective user's folder, under the same rule. An empty string tells note_home_folder that there
// is no home to use.
std::string home_directory() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    // sysconf gives -1 where the system names no limit, so a size of 16384 steps in; a buffer that
    // is still too small makes getpwuid_r fail, which counts as no home.
    long most = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(most > 0 ? most : 16384));
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// The entries of an access list as the system gives it (version 2: a
// 4-byte header, then 8 bytes an entry, little-endian): tag, permission
// and the user or group it names.
constexpr uint32_t ACL_VERSION = 2;
constexpr uint16_t ACL_NAMED_USER = 0x02, ACL_NAMED_GROUP = 0x08, ACL_MASK = 0x10, ACL_MAY_WRITE = 0x02;
constexpr const char *ACL_ATTRIBUTE = "system.posix_acl_access";

struct AclEntry {
    uint16_t tag, perm;
    uint32_t id;
};

// Puts the bytes together from the highest down, so the machine's own byte order plays no part: 02
// 00 00 00 gives 2. The caller sees to it that the bytes lie within s.
uint32_t little(const std::string &s, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The entries of acl; none where it is not one.
std::vector<AclEntry> acl_entries(const std::string &acl) {
    std::vector<AclEntry> entries;
    // The size must be 4 plus a multiple of 8, which keeps the reads below within acl: 44 bytes
    // hold five entries, 45 are refused, and an empty string (no list, or a failed read) gives
    // none.
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || little(acl, 0, 4) != ACL_VERSION) return entries;
    for (std::size_t at = 4; at < acl.size(); at += 8)
        entries.push_back({static_cast<uint16_t>(little(acl, at, 2)), static_cast<uint16_t>(little(acl, at + 2, 2)),
                           little(acl, at + 4, 4)});
    return entries;
}

// The groups a named entry of acl lets write, as its mask lets them; and
// whether it lets the user uid write by name.
std::vector<gid_t> acl_writers(const std::string &acl, uid_t uid, bool *user) {
    const std::vector<AclEntry> entries = acl_entries(acl);
    // The mask caps all named entries, wherever it stands in the list, so it is looked for before
    // any of them is judged. With a mask of read only, a named user with read and write may not
    // write. A list without a mask caps nothing.
    bool masked = true;
    for (const AclEntry &e : entries)
        if (e.tag == ACL_MASK) masked = (e.perm & ACL_MAY_WRITE) != 0;
    std::vector<gid_t> groups;
    *user = false;
    if (!masked) return groups;
    for (const AclEntry &e : entries) {
        if (!(e.perm & ACL_MAY_WRITE)) continue;
        if (e.tag == ACL_NAMED_USER && e.id == uid) *user = true;
        if (e.tag == ACL_NAMED_GROUP) groups.push_back(static_cast<gid_t>(e.id));
    }
    return groups;
}

// Whether the system's list of groups gives the group gid to the user uid.
bool listed_member(uid_t uid, gid_t gid) {
    long most = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(most > 0 ? most : 16384));
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    // The user's main group stands in the password entry and need not be in the group list, so it
    // is compared first.
    if (found->pw_gid == gid) return true;
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    // Where 64 places are too few, getgrouplist fails and sets n to the number needed, so one more
    // call with that size is enough unless the list grew in between; then the answer is no.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0 && n > 0) {
        groups.resize(static_cast<std::size_t>(n));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Whether this process is of the group gid.
bool of_group(gid_t gid) {
    // getgroups may leave out the effective group, so that one is asked for by itself.
    if (::getegid() == gid) return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// lstat does not follow a symbolic link, so a link to a folder does not pass, nor does a folder
// that others or its group may write to.
bool own_folder(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

uint64_t note_birth(int fd) {
    struct statx st;
    return ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) == 0 ? note_birth_of(st) : 0;
}

// The birth time in nanoseconds, 1.5 seconds giving 1500000000. 0 stands for unknown, and the
// comparisons below take it so.
uint64_t note_birth_of(const struct statx &sx) {
    if (!(sx.stx_mask & STATX_BTIME) || std::getenv(NOTE_NO_BIRTH_SETTING)) return 0;
    return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
}

// An inode number can be given to a new file once the old one is deleted; the birth time tells the
// two apart. Where either side has none, device and inode alone decide.
bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev == static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}

// The device must differ here, so no note passes both this and note_of_file for the same file.
bool note_of_moved_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev != static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}


std::string note_file_acl(int fd) {
    // Room for the header and 64 entries; a longer list fails with ERANGE and is read again at its
    // own size. Any other error, or a list that grew between the two calls, gives an empty string,
    // which reads as no entries.
    char buffer[4 + 8 * 64];
    ssize_t n = ::fgetxattr(fd, ACL_ATTRIBUTE, buffer, sizeof buffer);
    if (n >= 0) return std::string(buffer, static_cast<std::size_t>(n));
    if (errno != ERANGE) return std::string();
    n = ::fgetxattr(fd, ACL_ATTRIBUTE, nullptr, 0);
    std::string acl(static_cast<std::size_t>(std::max<ssize_t>(n, 0)), '\0');
    n = n > 0 ? ::fgetxattr(fd, ACL_ATTRIBUTE, &acl[0], acl.size()) : -1;
    acl.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return acl;
}

// Goes from the plainest ground to the costliest: the user's own note, then root's or the file
// owner's, then the groups and names that may write to the file. A note by someone who could
// change the file anyway claims nothing beyond their reach.
bool note_trusted(const struct stat &note, const struct stat &file, const struct stat &folder, bool own_only,
                  const std::string &acl) {
    if (note.st_uid == ::geteuid()) return true;
    if (own_only) return false;
    if (note.st_uid == 0 || note.st_uid == file.st_uid) return true;
    // The note's group is its maker's where no folder gave it.
    const auto borne = [&](gid_t gid) {
        // In a setgid folder new files take the folder's group, whoever makes them. If everyone
        // may write there, the group says nothing of the maker, so it does not count.
        const bool given_by_folder = (folder.st_mode & S_ISGID) && folder.st_gid == gid;
        return note.st_gid == gid && (!given_by_folder || !(folder.st_mode & S_IWOTH));
    };
    if ((file.st_mode & S_IWGRP) && borne(file.st_gid)) return true;
    bool by_name = false;
    const std::vector<gid_t> groups = acl_writers(acl, note.st_uid, &by_name);
    if (by_name) return true;
    for (gid_t gid : groups)
        if (borne(gid)) return true;
    // A maker may belong to a named group without the note bearing it, so the system's own list is
    // asked last.
    for (gid_t gid : groups)
        if (listed_member(note.st_uid, gid)) return true;
    return false;
}

// Picks a group by which note_trusted can later accept the note for other writers of the file. The
// -1 at the end is the value that chown takes as leaving the group alone.
gid_t note_group_for(const struct stat &file, const std::string &acl) {
    if (::geteuid() == 0 || of_group(file.st_gid)) return file.st_gid;
    bool by_name = false;
    for (gid_t gid : acl_writers(acl, ::geteuid(), &by_name))
        if (of_group(gid)) return gid;
    return static_cast<gid_t>(-1);
}

NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only,
                    const std::string &acl, NoteFile *n, struct stat *st, bool moved) {
    // O_NOFOLLOW refuses a symbolic link in the last part of the name, and O_NONBLOCK keeps the
    // open from hanging on a pipe put there.
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing note is Absent. Anything else that cannot be opened is Foreign, with st
        // filled by lstat where that works.
        if (errno == ENOENT) return NoteState::Absent;
        ::lstat(name.c_str(), st);
        return NoteState::Foreign;
    }
    NoteState state = NoteState::Foreign;
    struct stat folder = {};
    // All checks are made on the open descriptor, so the file judged is the file read. The folder
    // is looked up only for another user's note, as note_trusted returns before using it for one's
    // own.
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_nlink == 1 &&
        (st->st_uid == ::geteuid() || ::stat((safe_internal::folder_of(name) + ".").c_str(), &folder) == 0) &&
        note_trusted(*st, file, folder, own_only, acl)) {
        // From here the note is trusted but counts as Stale until it has proved small enough,
        // readable, well formed and of this file.
        state = NoteState::Stale;
        if (st->st_size <= NOTE_SIZE_MAX) {
            std::string bytes(static_cast<std::size_t>(st->st_size), '\0');
            if (read_at(fd, &bytes[0], bytes.size(), 0) && note_parse(bytes.data(), bytes.size(), n) &&
                (moved ? note_of_moved_file(*n, file, birth) : note_of_file(*n, file, birth)))
                state = NoteState::Usable;
        }
    }
    ::close(fd);
    return state;
}

bool note_read_header(int fd, off_t size, NoteFile *n) {
    char bytes[NOTE_HEADER_MOST];
    const std::size_t length = static_cast<std::size_t>(std::min<off_t>(size, sizeof bytes));
    if (!read_at(fd, bytes, length, 0) || !note_parse(bytes, length, n)) return false;
    n->entries.clear();  // those within the bytes read, not all of them
    return true;
}

std::string note_home_folder(bool make) {
    std::string home = home_directory();
    if (home.empty()) return std::string();
    std::string folder = home + (home.back() == '/' ? "" : "/") + NOTE_HOME_FOLDER;
    if (!own_folder(folder)) {
        struct stat st;
        // A folder is made only where nothing at all bears the name; one that is there but failed
        // own_folder is left as it is. The new one is checked again before use.
        if (!make || ::lstat(folder.c_str(), &st) == 0 || errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0 ||
            !own_folder(folder))
            return std::string();
    }
    return folder + "/";
}

// The folder must end in a slash, as note_home_folder returns it, since the name is joined on
// directly.
std::string note_place(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino));
}

std::string note_name(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + "." + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino)) + NOTE_MARK;
}

std::string note_link_name(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + "." + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino)) + NOTE_LINK_MARK;
}

bool note_name_numbers(const std::string &name, const char *mark, uint64_t *dev, uint64_t *ino) {
    const std::size_t tail = std::strlen(mark);
    // The shortest name has four characters before the mark, as in .1-2, so the cuts below stay
    // within it.
    if (name.size() < tail + 4 || name[0] != '.' || name.compare(name.size() - tail, tail, mark) != 0) return false;
    const std::string numbers = name.substr(1, name.size() - 1 - tail);
    const std::size_t dash = numbers.find('-');
    if (dash == std::string::npos) return false;
    auto number = [](const std::string &digits, uint64_t *v) {
        // The largest 64-bit number has 20 digits, and the test in the loop stops those of 20
        // digits that are larger, before n can wrap round.
        if (digits.empty() || digits.size() > 20) return false;
        uint64_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (n > (UINT64_MAX - d) / 10) return false;
            n = n * 10 + d;
        }
        *v = n;
        return true;
    };
    // Numbers as the names are made, without leading zeros.
    return number(numbers.substr(0, dash), dev) && number(numbers.substr(dash + 1), ino) &&
           name == "." + std::to_string(*dev) + "-" + std::to_string(*ino) + mark;
}
