// The values of definitions under evaluation (mwd_cache_defvar.cpp), as
// the reads of the data kept between plots tell them what they read.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_DEFVAR_H
#define KVX_ENGINE_DATA_MWD_CACHE_DEFVAR_H

namespace mwd_cache_internal {

struct Entry;

// The evaluations under way made a read (or took a value): its files are
// theirs too, and the entry, the source of a definition, is used again.
// The records of which files data came from under way take its files.
void note_read(Entry *e);
// The evaluations under way read data that is not kept: their values are
// not kept either.
void refuse_keeping();
// The window's block and group origins as the entry's read or value set them.
void replay_origins(const Entry *e);

}  // namespace mwd_cache_internal

#endif
