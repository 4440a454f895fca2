// The notes of appends: what an append writes to a file, noted before it
// writes it, so that the next writer and the readers of the file can tell
// the bytes of an append that did not finish from anyone else's.
//
// A note is of one file (its device, inode and birth time) and holds
// entries, each a stretch of that file starting at a given byte: the
// records of the append that made the note (NOTE_LIVE), and bytes that an
// earlier append was killed while writing, which other bytes now follow
// (NOTE_KEPT).  A stretch is cut into blocks that end where the file's
// NOTE_BLOCK-byte blocks end, since a write that a kill cuts short stops
// at such a boundary (or between two writes); each block but the last is
// known by its digest, the last one by its bytes.  A stretch claims of the
// file only what matches it: its whole blocks whose digests agree, one
// after the other, then the bytes of its last block where the file ends
// within them.  A byte that does not match is someone else's, whatever the
// file's inode or length says.
//
// A note is a header and entries, each ended by a digest of its own, so
// that an entry a kill cut short is seen and ignored with what follows it.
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
// A note longer than this (one of an append of some thirty gigabytes) is
// not read.
constexpr off_t NOTE_SIZE_MAX = 256LL << 20;
// The folder of the user's own notes, under $HOME, for files whose own
// folder the user may not write.
constexpr const char *NOTE_HOME_FOLDER = ".korvexnotes";
// A test hook: when this is set in the environment, no birth time is
// known, as on file systems that keep none.
constexpr const char *NOTE_NO_BIRTH_SETTING = "KVX_TEST_NO_BIRTH_TIME";

enum { NOTE_LIVE = 1, NOTE_KEPT = 2 };

struct NoteBlock {
    uint32_t length;                      // 1 to NOTE_BLOCK bytes
    unsigned char digest[DIGEST_SIZE];
};

struct NoteEntry {
    int kind = NOTE_LIVE;
    bool told = false;                    // kept: a writer has said that they are there
    off_t from = 0;                       // its first byte in the file
    std::vector<NoteBlock> blocks;        // its blocks but the last, in order
    std::string tail;                     // the bytes of its last block (none for a kept stretch that ends at a block's end)
    off_t end() const;
};

struct NoteFile {
    uint64_t dev = 0, ino = 0, birth = 0; // the file it is of; birth 0 where unknown
    std::vector<NoteEntry> entries;       // kept entries first, then the live ones in the order written
};

// When the file open as fd was made, in nanoseconds; 0 where the file
// system keeps no birth time.
uint64_t note_birth(int fd);

// Whether the note is of the file st (made at birth, 0 when unknown): its
// device and inode, and its birth time where both know one.
bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth);

// A note's bytes: its header, then each entry's bytes.
std::string note_header_bytes(uint64_t dev, uint64_t ino, uint64_t birth);
std::string note_entry_bytes(const NoteEntry &e);

// Reads a note from its bytes: false when they do not start with a whole
// header; else the entries up to the first that is not whole and sound.
bool note_parse(const char *data, std::size_t n, NoteFile *note);

// The live entry of a record made of the count parts, written at from.
NoteEntry note_record(off_t from, const struct iovec *parts, int count);

// A stretch of the file that a note claims.
struct NoteClaim {
    off_t from = 0, length = 0;           // the bytes it claims, length > 0
    bool live = false;                    // the records of the note's own append (killed, or going on now)
    bool told = false;                    // kept, and already said
    NoteEntry kept;                       // what it claims, as a kept entry
};

// What the note claims of the file open as fd, of which size bytes are
// read: the live records as one stretch, each kept entry as one, in the
// order of the file.
std::vector<NoteClaim> note_claims(const NoteFile &n, int fd, off_t size);

// How a note found at a name may be used.
enum class NoteState {
    Absent,   // no file there
    Usable,   // a note of the file, by a maker it trusts
    Stale,    // a file of a maker it trusts that is no note of the file: it may be replaced
    Foreign,  // anything else (a link, a folder, a file with more names, a stranger's note): left alone
};

// Reads the note at name for the file (its status, its birth time), opened
// without following a link.  A note is trusted when it is a regular file
// with one link, owned by this user, or (unless own_only) by the file's
// owner or root.  *n is filled when Usable; *st is the name's status
// where there is one.
NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only, NoteFile *n,
                    struct stat *st);

// The user's folder of notes ($HOME/NOTE_HOME_FOLDER), with its slash: a
// folder of this user's own that only this user may write (made, mode
// 0700, when make is set and it is missing); "" when there is none.
std::string note_home_folder(bool make);

// Where in that folder the note of the file dev, ino goes: the name given
// to the note's writer as its place (the note is named after it).
std::string note_home_place(const std::string &folder, dev_t dev, ino_t ino);

#endif
