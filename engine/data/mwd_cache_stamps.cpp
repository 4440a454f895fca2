// The stamps of the files that kept data came from (mwd_cache.h): a file
// is the same while its device, inode, size, modification and change
// times, to the nanosecond, are.
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "engine/data/mwd_cache_stamps.h"

namespace mwd_cache_internal {

bool stamp_of(const std::string &path, FileStamp *s)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    s->path = path;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->size = st.st_size;
    s->mtime = st.st_mtim;
    s->ctime = st.st_ctim;
    return true;
}

namespace {

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool same_stamp(const FileStamp &a, const FileStamp &b)
{
    return a.path == b.path && a.dev == b.dev && a.ino == b.ino && a.size == b.size && same_time(a.mtime, b.mtime) &&
           same_time(a.ctime, b.ctime);
}

bool stamp_before(const FileStamp &a, const FileStamp &b)
{
    if (a.path != b.path)
        return a.path < b.path;
    auto key = [](const FileStamp &s) {
        return std::make_tuple(s.dev, s.ino, s.size, s.mtime.tv_sec, s.mtime.tv_nsec, s.ctime.tv_sec, s.ctime.tv_nsec);
    };
    return key(a) < key(b);
}

// Each stamp once.
void unique_stamps(std::vector<FileStamp> &files)
{
    std::sort(files.begin(), files.end(), stamp_before);
    files.erase(std::unique(files.begin(), files.end(), same_stamp), files.end());
}

bool unchanged(const FileStamp &s)
{
    FileStamp now;
    return stamp_of(s.path, &now) && same_stamp(now, s);
}

}  // namespace mwd_cache_internal
