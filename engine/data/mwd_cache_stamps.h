// The stamps of the files that data kept between plots came from
// (mwd_cache.h, mwd_cache_stamps.cpp).
#ifndef KVX_ENGINE_DATA_MWD_CACHE_STAMPS_H
#define KVX_ENGINE_DATA_MWD_CACHE_STAMPS_H

#include <string>
#include <vector>

#include "engine/data/window_db.h"

namespace mwd_cache_internal {

// What a file was when data read from it was kept: its name and its
// version (FileVersion, window_db.h), which a file rewritten in place,
// replaced, renamed over or touched changes, even with its old
// modification time put back.
struct FileStamp {
    std::string path;
    FileVersion version;
};

bool stamp_of(const std::string &path, FileStamp *s);
bool same_stamp(const FileStamp &a, const FileStamp &b);
// Each stamp once.
void unique_stamps(std::vector<FileStamp> &files);
// Whether the file is still as its stamp says.
bool unchanged(const FileStamp &s);
// The files data read now came from, for every MwdSources under way.
void note_sources(const std::vector<FileStamp> &files);

}  // namespace mwd_cache_internal

#endif
