// The notes of appends: where they are found (beside their file or in the
// user's own folder, named after the file's device and inode), whose
// notes are trusted, and which file a note is of.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/append_note.h"
#include "common/append_note_internal.h"
#include "common/safe_file_internal.h"

using namespace note_internal;

namespace {

std::string home_directory() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    long most = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(most > 0 ? most : 16384));
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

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

uint64_t note_birth_of(const struct statx &sx) {
    if (!(sx.stx_mask & STATX_BTIME) || std::getenv(NOTE_NO_BIRTH_SETTING)) return 0;
    return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
}

bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev == static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}

bool note_of_moved_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev != static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}


bool note_trusted(const struct stat &note, const struct stat &file, const struct stat &folder, bool own_only) {
    if (note.st_uid == ::geteuid()) return true;
    if (own_only) return false;
    if (note.st_uid == 0 || note.st_uid == file.st_uid) return true;
    if (!(file.st_mode & S_IWGRP) || note.st_gid != file.st_gid) return false;
    const bool given_by_folder = (folder.st_mode & S_ISGID) && folder.st_gid == file.st_gid;
    return !given_by_folder || !(folder.st_mode & S_IWOTH);
}

NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only, NoteFile *n,
                    struct stat *st, bool moved) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return NoteState::Absent;
        ::lstat(name.c_str(), st);
        return NoteState::Foreign;
    }
    NoteState state = NoteState::Foreign;
    struct stat folder = {};
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_nlink == 1 &&
        (st->st_uid == ::geteuid() || ::stat((safe_internal::folder_of(name) + ".").c_str(), &folder) == 0) &&
        note_trusted(*st, file, folder, own_only)) {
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
        if (!make || ::lstat(folder.c_str(), &st) == 0 || errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0 ||
            !own_folder(folder))
            return std::string();
    }
    return folder + "/";
}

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
    if (name.size() < tail + 4 || name[0] != '.' || name.compare(name.size() - tail, tail, mark) != 0) return false;
    const std::string numbers = name.substr(1, name.size() - 1 - tail);
    const std::size_t dash = numbers.find('-');
    if (dash == std::string::npos) return false;
    auto number = [](const std::string &digits, uint64_t *v) {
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
