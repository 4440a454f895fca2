// What the parts of the file writer (common/safe_*.cpp) share among
// themselves: the notices and the checked writes (safe_file.cpp), the
// table of files a signal undoes (safe_pending.cpp), the wait for a lock
// or a free name (safe_lock.cpp), the slot names of temporaries and
// scratch sets (safe_slots.cpp), the removal of what killed writers left
// (safe_leftovers.cpp), the notes of a file found and what they claim
// (safe_notes.cpp), an append's own note (safe_note_make.cpp), appends to
// the file itself (safe_append.cpp), the lease under which a file's end
// is cut back (safe_lease.cpp), the bytes killed appends left settled
// (safe_repair.cpp), the sweep of the folders of notes (safe_sweep.cpp),
// and the replacement of a file by its temporary with the links written
// through (safe_replace.cpp).
// None of it is for the writer's callers, who see common/safe_file.h
// alone.
#ifndef KVX_COMMON_SAFE_FILE_INTERNAL_H
#define KVX_COMMON_SAFE_FILE_INTERNAL_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"

namespace safe_internal {

constexpr int TEMP_SLOTS = 16;        // temporaries (or scratch sets) of one target at once
constexpr char TEMP_MARK[] = ".kvx";  // between the target's name and the slot's number

// ---------------------------------------------------------------- notices and writes (safe_file.cpp)

// Tells text where the program's notices go.
void notice(const std::string &text);

// All n bytes to fd: 0, or -1 with errno set.
int write_fd(int fd, const char *p, std::size_t n);

// Cuts the file open as fd to length.  Safe in a signal handler.
void cut_to(int fd, off_t length);

// Opens a target that is written in place without waiting for a pipe's
// reader: a pipe no one reads is EPIPE.  A lease another program holds
// on it is waited for as open_past_lease does.
int open_in_place(const char *path, int how);

// open(2) of path with how, which holds O_NONBLOCK: where another program
// holds a lease on the regular file, the open is tried again through a
// Waiter (said after SAFE_WAIT_NOTICE_MS, given up at the limit, EBUSY).
int open_past_lease(const char *path, int how);

// Keeps the first failure of f (0: EIO), for the commit.
void note(SafeFile *f, int error);

// Whether f is a regular file written in place, and an append.
bool in_place_file(const SafeFile *f);
bool appending(const SafeFile *f);

// Whether f's name still gives the file f writes.
bool name_kept(const SafeFile *f);

// Closes f's stream and descriptor, and clears what one write of f knew.
void close_file(SafeFile *f);
void reset(SafeFile *f);

// ---------------------------------------------------------------- files a signal undoes (safe_pending.cpp)

enum { PENDING_FREE = 0, PENDING_TEMP = 1, PENDING_APPEND = 2, PENDING_SCRATCH = 3, PENDING_GROWING = 4 };

// A file to note for the undoing.
struct PendingFile {
    int kind;
    const std::string &path;
    int fd;
    off_t start;
    bool made;
    dev_t dev;
    ino_t ino;
    const char *const *endings;
    int count;
    const SafeFile *journal;  // an append: the file whose note goes with it
};

// Holds back the signals that end a process and undo its writes, so that
// a file is noted for the undoing from the moment it exists, and a note
// changes whole.
using EndingSignalsHeld = ::SafeSignalsHeld;

// Notes a file for safe_drop_unfinished; its entry, or -1 when the table
// is full or a path too long (such a file is left as a kill leaves it).
int note_pending(const PendingFile &n);

// Lets the entry go (-1: none), and makes it -1.
void forget_pending(int *entry);

// An append's entry (-1: none): its own stretch starts anew at start, in
// a file it did not make.  The ending signals held.
void restart_pending(int entry, off_t start);

// Notes for the undoing of an append's entry (-1: none) where its own
// bytes end: end, or once the write under way is whole, end_max.
void note_pending_end(int entry, off_t end, off_t end_max);

// An append's entry (-1: none) whose note is given up: undoing it leaves
// the note alone.  The ending signals held.
void drop_pending_note(int entry);

// Whether path names the file dev, ino.  Safe in a signal handler.
bool names_file(const char *path, dev_t dev, ino_t ino);

// Removes path when it still names the file dev, ino.  Safe in a signal
// handler.
bool unlink_own(const char *path, dev_t dev, ino_t ino);

// Removes stem followed by each ending.  Safe in a signal handler.
void unlink_set(const char *stem, const char *const *endings, int count);

// Puts an append's own note back as it was before its live records: cut
// back to keep bytes, or with none to keep removed (where its name cannot
// be removed, emptied, which claims nothing).  Safe in a signal handler.
void put_note_back(const char *name, int fd, dev_t dev, ino_t ino, off_t keep);

// ---------------------------------------------------------------- locks and waits (safe_lock.cpp)

// A wait for other programs writing target: it says that it waits once it
// has waited SAFE_WAIT_NOTICE_MS, and gives up once the limit has passed
// since it began or since the last progress it was told of.
struct Waiter {
    const std::string &target;
    timespec began, since;
    long limit;
    long notice_at;
    long pause;
    bool told = false;

    explicit Waiter(const std::string &t);
    void progress();
    // Sleeps a while: true; false (told, errno EBUSY) once the limit is
    // reached.
    bool wait();
};

// Takes the exclusive lock of fd, waiting while another program holds it
// (target names the file in the notices).  0, also where the file system
// has no locks (appends then still go to the end; only writers at the
// same moment may meet); -1 with errno EBUSY when the wait reached its
// limit.
int take_lock(int fd, const std::string &target);

// ---------------------------------------------------------------- the lease of a cut (safe_lease.cpp)

// Takes a write lease on the regular file open as fd, which the system
// grants only where no other program has the file open, and which this
// program lets go of as soon as a break of it is signalled (another
// program opening the file), but for the moment of a cut.  One lease at
// a time.  0, or the errno of the refusal (EAGAIN: the file is open
// elsewhere; EACCES: another user's; EINVAL: its file system gives
// none).  Safe in a signal handler, as the three below are.
int lease_take(int fd);

// With the lease held: cuts the file to length, where it still has size
// bytes and no break of the lease has begun.  0, or an errno: EBUSY (a
// break), EAGAIN (another size), or the truncation's own (EPERM for a
// file that may only be added to).
int lease_cut(int fd, off_t length, off_t size);

// Lets the lease go.
void lease_give(int fd);

// Cuts the file open as fd, of size bytes, back to length under a lease
// of its own: 0, or the errno of the lease or the cut.
int cut_own_tail(int fd, off_t length, off_t size);

// ---------------------------------------------------------------- slots (safe_slots.cpp)

// The TEMP_SLOTS names of temporaries (or scratch stems) of a target: its
// folder, ".BASE", the mark and the slot's number, where for a name too
// long to take that and extra more bytes BASE is its start and a hash of
// it all.
struct SlotNames {
    std::string prefix;
    SlotNames(const std::string &target, const char *mark, std::size_t extra);
    std::string operator[](int i) const;
};

// A slot name claimed: its descriptor, name, file and entry in the table
// of files a signal undoes.
struct Claim {
    int fd = -1;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    int pending = -1;
};

// Lets a claimed name go: removed while it still gives the claimed file.
void drop_claim(Claim *c);

// Creates the first free of the slot names exclusively, notes it for the
// undoing as kind (with the endings of a scratch set) and locks it.  It
// keeps no permission until its caller gives it one.  What killed writers
// left in the slots is removed first, without reading the directory.
// While live writers hold every slot it waits, and gives up when none has
// come free for the limit (EBUSY); without wait, it gives up at once
// (EEXIST), for slots that no live writer can hold.  target names the
// file in the notices.  0, or -1 with errno set and nothing made.
int claim_slot(const SlotNames &slots, const std::string &target, int kind, Claim *c,
               const char *const *endings = nullptr, int count = 0, bool wait = true);

// ---------------------------------------------------------------- leftovers (safe_leftovers.cpp)

// Removes what a killed writer left under the slot name name (a scratch
// stem with the names of its set, endings), told as a leftover of target
// (not told when target is empty).
void remove_if_left(const std::string &name, const std::string &target, const char *const *endings = nullptr,
                    int count = 0);

// ---------------------------------------------------------------- the notes of a file (safe_notes.cpp)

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
    std::string acl;   // the file's access list (note_file_acl); "" when it has none
};

// The notes of the file st (open as fd under the name target, made at
// birth), of which size bytes are read.
void find_notes(const std::string &target, const struct stat &st, uint64_t birth, int fd, off_t size,
                FoundNotes *found);

// Removes a note found, while its name still gives what was found there,
// and in the user's folder home the link beside it.
void drop_found(const FoundNote &n, const std::string &home);

// What the usable notes claim of the file open as fd, of which size bytes
// are read, in the order of the file; a stretch two notes claim is one.
// Where the file was changed since a record was written, that record's
// first byte goes to *changed (where given).
std::vector<NoteClaim> claims_of(const FoundNotes &found, int fd, off_t size, std::vector<off_t> *changed = nullptr);

// A move an earlier version's repair left half done (*move), which the
// file of size bytes still holds as its note names it: true.
bool held_move(const FoundNotes &found, int fd, off_t size, NoteEntry *move);

// The lines of the stretch of n bytes from byte from on of the file open
// as fd, counted from 1: the line of its first byte (after a newline that
// ends the line before it, which the stretch begins with) and of its last.
void stretch_lines(int fd, off_t from, off_t n, long long *first, long long *last);

// The note an earlier version made beside target: ".NAME.kvj".
std::string note_by_name(const std::string &target);

// The link beside a note of the user's folder that gives the name of the
// note's file (".DEV-INO.kvl" beside ".DEV-INO.kvj").
std::string link_of(const std::string &note);

// What the link at name gives: false where there is no link.
bool link_target(const std::string &name, std::string *to);

// The device, inode and birth time of the file path names, following
// links, read from its status alone: false (errno set) where there is none.
bool identity_of(const std::string &path, struct stat *st, uint64_t *birth);

// Removes the note at name while that name still gives the file st, and
// where it lies in the user's folder home (with its slash), the link
// beside it.
void drop_note(const std::string &name, const struct stat &st, const std::string &home);

// ---------------------------------------------------------------- an append's own note (safe_note_make.cpp)

// Makes the append's own note (f->dev, f->ino: its file, with status
// file, made at birth) holding the entries kept: beside the file, readable
// by those who may read the file, where this user may make it there, else
// in the user's own folder (told once where the names of a note being made
// beside the file were all taken).  A note found in the way is replaced
// only when its maker is trusted (its entries are carried); anything else
// there is left alone.  Once the note is made, the notes it carries go:
// the one earlier versions made under the file's name, the one of the
// user's folder, and this user's own beside the file where it could not
// be replaced; another user's note stays where this user's is not seen by
// those who see it.  The notes found are then those left, the note made
// among them, so that a note made again (for the same append) replaces
// it.  Where no note can be made anywhere, the append goes ahead without
// one, told once for the file.  The first append of a run to a folder
// sweeps it, and the user's folder of notes.
void make_note(SafeFile *f, const struct stat &file, uint64_t birth, const std::vector<NoteEntry> &kept,
               FoundNotes *found);

// Writes the live entry of a record of the count parts, to go at the
// file's end, to the append's note after its live records so far (in the
// place of an entry written there for where the record would have gone).
// Its length, for the caller to keep once the record goes there; 0 where
// there is no note.  A note that cannot take it is put back as it was and
// given up: the append goes on without one.  May throw std::bad_alloc
// (where no room was kept for it), before anything is written.
std::size_t note_record_of(SafeFile *f, const struct iovec *parts, int count);

// Lets an append's note go once the append is whole or undone, or with
// keep_live where live records it wrote lie before bytes another program
// added, left to tell of them.
void end_note(SafeFile *f, bool keep_live = false);

// ---------------------------------------------------------------- appends (safe_append.cpp)

// Opens f's target for appending, made when missing, and holds its lock,
// with what killed appends left settled and the append's note made.
// 0, or -1 with errno set.
int open_append(SafeFile *f, int mode, int flags);

// Writes a record of the count parts at the end of an appended file,
// noted first; without the memory for its note, nothing (ENOMEM kept).
void write_record(SafeFile *f, const struct iovec *record, int count);

// An append's record collected by its stream goes to the file in one
// write.
void write_held(SafeFile *f);

// Puts a file written in place back as it was: true, or false where an
// append's bytes now lie before bytes another program added.
bool undo_in_place(SafeFile *f);

// ---------------------------------------------------------------- killed appends settled (safe_repair.cpp)

// With the lock of the regular file open as fd held (status *file, made
// at birth; its notes found, whose claims are claims, in the order of the
// file),
// settles what killed appends left: their bytes that end the file are
// cut back where this program may have the file alone (a lease) and the
// note is proven to hold them; every other stretch stays where it is for
// good, told, by its lines and bytes, at the first append of this run to
// the file; a move an earlier version left half done that the file still
// holds stays too, told at every append.  *file is the file's status
// after it, *kept the entries the append's note is to carry, and
// *torn_end whether the file ends in killed bytes that stay (the append
// then starts on a line of its own).
void settle_claims(SafeFile *f, int fd, struct stat *file, uint64_t birth, const FoundNotes &found,
                   std::vector<NoteClaim> claims, std::vector<NoteEntry> *kept, bool *torn_end);

// ---------------------------------------------------------------- the sweep of notes (safe_sweep.cpp)

// Sweeps a folder of notes (with its slash, "" for the working
// directory): the user's own folder (home), or the folder of a file this
// run appends to.  keep: the note of the file whose lock is held.
void sweep_notes(const std::string &folder, const std::string &keep, bool home);

// ---------------------------------------------------------------- replacing (safe_replace.cpp)

// The folder of a path, with its slash ("" for the working directory),
// and its last part.
std::string folder_of(const std::string &path);
std::string base_of(const std::string &path);

// The file a path names once symbolic links in its last part are
// followed, also where the last link names a file yet to be made.  Empty
// with errno set where it is not followed.
std::string resolved(const char *path);

// Starts f as a temporary that replaces its target at the commit: exists
// and old tell of the target as it is, mode is a new file's permission.
// 0, or -1 with errno set and nothing made.
int open_replacement(SafeFile *f, bool exists, const struct stat &old, int mode);

// Renames f's temporary over its target, or removes it where f failed;
// closes it.  A failure is kept in f->error.
void commit_replacement(SafeFile *f);

}  // namespace safe_internal

#endif
