// The notes of appends: what an append writes to a file, noted before it
// writes it, so that the next writer and the readers of the file can tell
// the bytes of an append that did not finish from anyone else's.
//
// A note is of one file (its device, inode and birth time, and the name it
// had when the note was made) and holds entries, each a record written to
// that file starting at a given byte: the records of the append that made
// the note (NOTE_LIVE), and records that an earlier append was killed
// while writing, which other bytes now follow (NOTE_KEPT, with how much of
// the record the file held).  A record is cut into blocks that end where
// the file's NOTE_BLOCK-byte blocks end, since a write that a kill cuts
// short stops at such a boundary; each block but the last is known by its
// digest and its first NOTE_LEAD bytes, the last one by its bytes.
//
// A record the file holds whole, at its place, is a finished write,
// whoever wrote it (the append itself, or a user who restored a copy of
// the file or wrote the same bytes again): it claims nothing.  Only a
// record that the file holds in part, up to where a kill stopped its
// write, is an unfinished one, and it claims only what matches the note
// to that end: its whole blocks whose digests agree, one after the other,
// and where the file ends within its last block, the bytes of that block
// it holds.  Where bytes follow them, they must not be the record's next
// ones (its next block's first bytes differ, and no later block of it is
// in its place).  Anything else is a file changed since: a record the
// file holds up to inside one of its blocks followed by other bytes (a
// torn line removed by hand and lines added), one with a block of its own
// spoiled (an edit), or one that goes on past where the match stops.
// Such a file is someone else's: the note claims nothing of it, and a
// byte that does not match is someone else's, whatever the file's inode
// or length says.
//
// A note an earlier version made may also tell of a stretch it was
// closing up within the file (NOTE_MOVE): the bytes an unfinished append
// left, followed by lines added since, which it moved down over them (the
// bytes other unfinished appends left among those lines going with it).
// It holds the lines that moved, and once they were in place, a mark of
// the old stretch's end, written there before the file was to be cut.
// Such a note is never acted on: while the file holds the bytes it names
// (the lines that move, each where the move had put it or still where it
// was), it is read as the file as that repair would have left it; once
// the file holds them no longer, it goes.
//
// A note is a header and entries, each ended by a digest of its own, so
// that an entry a kill cut short is seen and ignored with what follows it.
// Notes of the earlier formats (a header without the file's name; kept
// entries holding the stretch the file held, not the record; blocks
// without their first bytes) are read.
#ifndef KVX_COMMON_APPEND_NOTE_H
#define KVX_COMMON_APPEND_NOTE_H

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/digest.h"

constexpr off_t NOTE_BLOCK = 4096;
// The first bytes of each block a note keeps, by which bytes that follow
// where a kill stopped are told from the record's own.
constexpr std::size_t NOTE_LEAD = 32;
// A note longer than this (one of an append of some thirty gigabytes) is
// not read.
constexpr off_t NOTE_SIZE_MAX = 256LL << 20;
// The longest file name a note keeps; a longer one is kept as "" (its
// note is then swept as one whose file is gone).
constexpr std::size_t NOTE_PATH_MAX = 4096;
// The folder of the user's own notes, under $HOME.
constexpr const char *NOTE_HOME_FOLDER = ".korvexnotes";
// What ends the name of a note, and of a note being made before its number.
constexpr const char NOTE_MARK[] = ".kvj";
constexpr const char NOTE_TEMP_MARK[] = ".kvn";
// What ends the name of the symbolic link beside a note in the user's
// folder that gives the name of the note's file, so that the notes of
// files that are gone are found without opening the notes or their files.
constexpr const char NOTE_LINK_MARK[] = ".kvl";
// The bytes of a note that hold its header, at most.
constexpr std::size_t NOTE_HEADER_MOST = 8 + 3 * 8 + 4 + NOTE_PATH_MAX + 16;
// A test hook: when this is set in the environment, no birth time is
// known, as on file systems that keep none.
constexpr const char *NOTE_NO_BIRTH_SETTING = "KVX_TEST_NO_BIRTH_TIME";

enum { NOTE_LIVE = 1, NOTE_KEPT = 2, NOTE_MOVE = 3 };
// The most bytes a move of an earlier version moved (the lines after its
// stretch), which its note holds.
constexpr off_t NOTE_MOVE_MAX = 64LL << 20;
// The most bytes that mark a moved stretch's old end.
constexpr std::size_t NOTE_MARK_MAX = 16;

struct NoteBlock {
    uint32_t length;                      // 1 to NOTE_BLOCK bytes
    unsigned char digest[DIGEST_SIZE];
    unsigned char lead[NOTE_LEAD];        // its first bytes (as many as it has), the rest 0
};

struct NoteEntry {
    int kind = NOTE_LIVE;
    bool told = false;                    // kept: a writer has said that they are there
    bool leads = true;                    // its blocks hold their first bytes (not in earlier formats)
    off_t from = 0;                       // its first byte in the file
    std::vector<NoteBlock> blocks;        // the record's blocks but the last, in order
    std::string tail;                     // the bytes of its last block
    // Kept: the bytes of the record the file held when it was kept (the
    // first whole blocks).  -1 for a live entry, and for a kept entry of
    // the earlier format, whose blocks and tail are that stretch itself
    // and whose record is unknown.
    off_t held = -1;
    // A move of an earlier version: the bytes [from, cut) were to go, and
    // the bytes [cut, until) that followed them (moved, as they were, but
    // for the stretches of other unfinished appends among them, which were
    // to go too) to take their place; once they were there, mark is what
    // the bytes before until read until the file was cut there.
    off_t cut = 0, until = 0;
    std::string moved, mark;
    off_t end() const;                    // where its blocks and tail end (a move: until)
};

struct NoteFile {
    uint64_t dev = 0, ino = 0, birth = 0; // the file it is of; birth 0 where unknown
    std::string path;                     // that file's name, absolute, when the note was made ("" in old notes)
    bool old = false;                     // of the first format
    std::vector<NoteEntry> entries;       // kept entries and a move first, then the live ones in the order written
};

// When the file open as fd was made, in nanoseconds; 0 where the file
// system keeps no birth time.
uint64_t note_birth(int fd);
// The same of a file's status as statx gives it (asked for STATX_BTIME).
uint64_t note_birth_of(const struct statx &sx);

// Whether the note is of the file st (made at birth, 0 when unknown): its
// device and inode, and its birth time where both know one.
bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth);
// Whether the note may be of the file st on a file system mounted again
// under another device number: the same inode, another device, and the
// same birth time where both know one.  Its content decides the rest
// (note_matches).
bool note_of_moved_file(const NoteFile &n, const struct stat &st, uint64_t birth);

// A note's bytes: its header (path: the file's name), then each entry's
// bytes.  A move's bytes (carried from an earlier version's note) hold its
// mark, where it has one.
std::string note_header_bytes(uint64_t dev, uint64_t ino, uint64_t birth, const std::string &path);
std::string note_entry_bytes(const NoteEntry &e);

// Reads a note from its bytes: false when they do not start with a whole
// header; else the entries up to the first that is not whole and sound.
bool note_parse(const char *data, std::size_t n, NoteFile *note);

// The live entry of a record made of the count parts, written at from.
NoteEntry note_record(off_t from, const struct iovec *parts, int count);
// The bytes of that entry (note_entry_bytes of it), into *out, which
// takes no more memory where it has the room note_record_size_most says.
void note_record_bytes(off_t from, const struct iovec *parts, int count, std::string *out);
// The most bytes the entry of a record of n bytes takes, wherever it goes.
std::size_t note_record_size_most(std::size_t n);

// A stretch of the file that a note claims.
struct NoteClaim {
    off_t from = 0, length = 0;           // the bytes it claims, length > 0
    bool live = false;                    // a record of the note's own append (killed, or going on now)
    bool told = false;                    // kept, and already said
    NoteEntry kept;                       // what it claims, as a kept entry
};

// What the note claims of the file open as fd, of which size bytes are
// read: each record that the file holds in part, up to where a kill
// stopped its write, in the order of the file.  The first bytes of the
// records the file holds otherwise (changed since) go to *changed, where
// it is given.  A move claims nothing.
std::vector<NoteClaim> note_claims(const NoteFile &n, int fd, off_t size, std::vector<off_t> *changed = nullptr);

// The note's move, or none.
const NoteEntry *note_move(const NoteFile &n);

// Whether the file open as fd, of size bytes, still holds exactly the
// bytes the move m of an earlier version names, as a repair killed before
// its cut left them: a first part of the lines that move in their new
// place, the rest of them still in their old place (no more bytes between
// them there than the stretches that were to go with them), and where the
// move was marked, all of them in place and the mark at the old end.
// False once the file was cut, or changed since in any of those bytes.
bool note_move_held(const NoteEntry &m, int fd, off_t size);

// Whether the file open as fd, of size bytes, ends in the bytes a kept
// entry tells of (the part of its record the file held, or an earlier
// format's stretch): every block's digest and the last bytes matching,
// up to the file's last byte.
bool note_stretch_holds(const NoteEntry &kept, int fd, off_t size);

// Whether the file open as fd, of which size bytes are read, holds at its
// place the first bytes of one of the note's records at least: the check
// of a note's content where its device number no longer names its file.
bool note_matches(const NoteFile &n, int fd, off_t size);

// How a note found at a name may be used.
enum class NoteState {
    Absent,   // no file there
    Usable,   // a note of the file, by a maker it trusts
    Stale,    // a file of a maker it trusts that is no note of the file: it may be replaced
    Foreign,  // anything else (a link, a folder, a file with more names, a stranger's note): left alone
};

// The file's access list (its "system.posix_acl_access" attribute, as
// the system gives it), read from the file open as fd: "" where it has
// none.
std::string note_file_acl(int fd);

// Whether a note with the status note may be trusted for the file with
// the status file and the access list acl (note_file_acl): its maker is
// this user, or (unless own_only) root, the file's owner, a member of the
// file's group where the group may write the file, or a user the access
// list lets write the file, by a named entry of that user's or of a group
// of the user's (each as its mask lets it).  A note of another user's
// bears a group only when the user belongs to it (a set-group-ID folder
// that anyone may write gives its group to anyone's files, and proves
// nothing); a named group is the user's where the note bears it, or
// where the system's list of groups gives it to the user.  folder: the
// status of the note's folder.
bool note_trusted(const struct stat &note, const struct stat &file, const struct stat &folder, bool own_only,
                  const std::string &acl = std::string());

// The group a note of this user's for the file (status file, access
// list acl) is given, so that others trust it: the file's group where
// this user belongs to it, else a group of this user's that the access
// list lets write the file; -1 where there is none.
gid_t note_group_for(const struct stat &file, const std::string &acl);

// Reads the note at name for the file (its status, its birth time, its
// access list), opened without following a link.  A note is used when it
// is a regular file with one link whose maker is trusted (note_trusted).
// *n is filled when Usable; *st is the name's status where there is one.
// With moved, the note is taken for one of the file where it names the
// file's inode on another device (note_of_moved_file).
NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only,
                    const std::string &acl, NoteFile *n, struct stat *st, bool moved = false);

// Reads the header of the note open as fd (of size bytes) alone, and no
// more of it than a header takes: false when it holds no whole header.
bool note_read_header(int fd, off_t size, NoteFile *n);

// The user's folder of notes ($HOME/NOTE_HOME_FOLDER), with its slash: a
// folder of this user's own that only this user may write (made, mode
// 0700, when make is set and it is missing); "" when there is none.
std::string note_home_folder(bool make);

// The place in folder (with its slash, "" for the working directory) that
// the note of the file dev, ino is named after: its temporaries are
// ".DEV-INO.kvnNN", and the note itself is note_name.
std::string note_place(const std::string &folder, dev_t dev, ino_t ino);
// The note of the file dev, ino in folder: ".DEV-INO.kvj".
std::string note_name(const std::string &folder, dev_t dev, ino_t ino);
// The link beside it in the user's folder: ".DEV-INO.kvl".
std::string note_link_name(const std::string &folder, dev_t dev, ino_t ino);
// The device and inode numbers a name ".DEV-INO" followed by mark gives:
// false for any other name.
bool note_name_numbers(const std::string &name, const char *mark, uint64_t *dev, uint64_t *ino);

#endif
