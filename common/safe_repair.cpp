// What killed appends left in a file, settled under its lock before an
// append.  No byte is ever moved within the file: the bytes of a killed
// append are taken away only where they end the file, cut back under a
// write lease (no other program has the file open, and none can open it
// before the cut is made), once the note is proven, under the lease, to
// match them to the file's last byte, the file's length and the lease
// checked again right before the cut.  Bytes that anything follows stay
// where they are for good: their note stays with them, so that this
// program's readers leave them out, and the user's next curve after them
// is found without the note by the cut-line rule of the curve reader.
// Where killed bytes end the file but cannot be cut (another program has
// it open, another user's file, one that may only be added to, a file
// system without leases), the append goes on after them on a line of its
// own, and they stay so too.  Each stretch that stays is told, by its
// lines and bytes, at the first append of a run to the file.
//
// A note an earlier version made while it moved lines down over such a
// stretch (a repair killed halfway) is never acted on: while the file
// holds the bytes it names, it is carried, told at each append, and the
// readers read the file as it says; once the file holds them no longer,
// it goes.
#include <errno.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/fs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// Why bytes that end the file are not cut, from the errno of the lease or
// of the cut.
std::string why_not_cut(int fd, int error) {
    int flags = 0;
    if (error == EPERM && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)))
        return "as the file may only be added to";
    switch (error) {
    case EAGAIN: return "while another program has it open";
    case EBUSY: return "as another program opened it meanwhile";
    case EACCES:
    case EPERM: return "as it belongs to another user";
    case EINVAL:
    case ENOSYS:
    case ENOTSUP: return "as its file system cannot give it to this program alone";
    case EFBIG: return "as it is larger than this program may write";
    default: return "(" + std::string(std::strerror(error)) + ")";
    }
}

// The stretches this run has told of: their file (made at its birth) and
// their bytes.
std::vector<std::tuple<dev_t, ino_t, uint64_t, off_t, off_t>> told;

// Whether the n bytes from byte from on of the file st, made at birth,
// are yet to be told of in this run; they are then.
bool first_telling(const struct stat &st, uint64_t birth, off_t from, off_t n) {
    const auto item = std::make_tuple(st.st_dev, st.st_ino, birth, from, n);
    if (std::find(told.begin(), told.end(), item) != told.end()) return false;
    told.push_back(item);
    return true;
}

// "N bytes, lines A to B (from byte X on)," of a stretch of the file
// open as fd.
std::string stretch(int fd, off_t n, off_t from) {
    long long first = 0, last = 0;
    stretch_lines(fd, from, n, &first, &last);
    return std::to_string(n) + " bytes, " +
           (first == last ? "line " + std::to_string(first)
                          : "lines " + std::to_string(first) + " to " + std::to_string(last)) +
           " (from byte " + std::to_string(from) + " on),";
}

}  // namespace

void settle_claims(SafeFile *f, int fd, struct stat *file, uint64_t birth, const FoundNotes &found,
                   std::vector<NoteClaim> claims, std::vector<NoteEntry> *kept, bool *torn_end) {
    *torn_end = false;
    // A move an earlier version left half done, while the file holds it.
    NoteEntry move;
    if (held_move(found, fd, file->st_size, &move)) {
        claims.erase(std::remove_if(claims.begin(), claims.end(),
                                    [&](const NoteClaim &c) {
                                        return c.from < move.until && c.from + c.length > move.from;
                                    }),
                     claims.end());
        notice("\"" + f->target + "\": bytes " + std::to_string(move.from) + " to " + std::to_string(move.until - 1) +
               " were left half moved by an interrupted repair of an earlier version; they stay as they are, and "
               "read reads the file as that repair would have left it");
    }
    // The bytes of killed appends that end the file, the last first.
    int leased = -1;  // the lease's errno once asked for
    int refused = 0;  // why the last stretch is not cut
    while (!claims.empty() && claims.back().from + claims.back().length == file->st_size) {
        const NoteClaim &c = claims.back();
        if (leased < 0) leased = lease_take(fd);
        refused = leased;
        if (refused == 0) {
            // With the lease held no other program has the file open: what
            // it holds now stays until the cut, which takes only the bytes
            // the note is proven to hold to the file's last byte.
            struct stat now;
            if (::fstat(fd, &now) != 0 || now.st_size != file->st_size) {
                file->st_size = now.st_size;  // a writer without the lock added to it: they stay
                break;
            }
            if (!note_stretch_holds(c.kept, fd, file->st_size)) {
                claims.pop_back();  // not the bytes the note tells of: the user's
                continue;
            }
            refused = lease_cut(fd, c.from, file->st_size);
        }
        if (refused != 0) {
            if (refused == EAGAIN && leased == 0) {
                struct stat now;
                if (::fstat(fd, &now) == 0) file->st_size = now.st_size;
            }
            break;
        }
        notice("\"" + f->target + "\" ended in " + std::to_string(c.length) +
               " bytes that an interrupted write left unfinished; they were cut off before this append");
        file->st_size = c.from;
        claims.pop_back();
    }
    if (leased == 0) lease_give(fd);
    claims.erase(std::remove_if(claims.begin(), claims.end(),
                                [&](const NoteClaim &c) { return c.from + c.length > file->st_size; }),
                 claims.end());
    // What stays: told once in this run, and carried by the append's note.
    for (NoteClaim &c : claims) {
        const bool last = c.from + c.length == file->st_size;
        *torn_end = *torn_end || last;
        if (first_telling(*file, birth, c.from, c.length)) {
            const std::string what = "\"" + f->target + "\" " + (last ? "ends in " : "holds ") +
                                     stretch(fd, c.length, c.from) + " that an interrupted write left unfinished";
            notice(last ? what + "; they cannot be cut off " + why_not_cut(fd, refused) +
                              ", so they stay where they are for good, this append going on after them on a line "
                              "of its own, and read leaves them out"
                        : what + ", with lines added after them; they stay where they are for good, and read "
                                 "leaves them out");
        }
        c.kept.told = true;
        kept->push_back(std::move(c.kept));
    }
    if (move.kind == NOTE_MOVE) kept->push_back(std::move(move));
}

}  // namespace safe_internal
