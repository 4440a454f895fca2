// The stamps of the files that kept data came from (mwd_cache.h): a file
// is the same while its version (FileVersion, window_db.h) is.  The
// records of which files data came from (MwdSources) are made of the same
// stamps.
#include <algorithm>
#include <tuple>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/data/mwd_cache_stamps.h"

namespace mwd_cache_internal {

bool stamp_of(const std::string &path, FileStamp *s)
{
    if (path.empty() || !MWD_FileVersion(path.c_str(), &s->version))
        return false;
    s->path = path;
    return true;
}

bool same_stamp(const FileStamp &a, const FileStamp &b)
{
    return a.path == b.path && a.version == b.version;
}

bool stamp_before(const FileStamp &a, const FileStamp &b)
{
    if (a.path != b.path)
        return a.path < b.path;
    auto key = [](const FileVersion &v) {
        return std::make_tuple(v.dev, v.ino, v.size, v.mtime.tv_sec, v.mtime.tv_nsec, v.ctime.tv_sec, v.ctime.tv_nsec);
    };
    return key(a.version) < key(b.version);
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

namespace {

// The files each MwdSources under way gathered, the innermost last.
std::vector<std::vector<FileStamp>> &gathering = *new std::vector<std::vector<FileStamp>>;
// Every record given out, each set of files once: record n is at n - 1.
// A record is a few stamps, and a new one is made only when a file
// changed or other data was read, so they are kept for the program's life.
std::vector<std::vector<FileStamp>> &records = *new std::vector<std::vector<FileStamp>>;

bool same_files(const std::vector<FileStamp> &a, const std::vector<FileStamp> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_stamp);
}

}  // namespace

void note_sources(const std::vector<FileStamp> &files)
{
    for (std::vector<FileStamp> &g : gathering)
        g.insert(g.end(), files.begin(), files.end());
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

MwdSources::MwdSources()
{
    Busy busy_here;
    gathering.emplace_back();
    at_ = gathering.size() - 1;
}

MwdSources::~MwdSources()
{
    Busy busy_here;
    // Records end in the order they began.
    gathering.resize(at_);
}

unsigned long MwdSources::record()
{
    Busy busy_here;
    std::vector<FileStamp> files = gathering[at_];
    unique_stamps(files);
    for (std::size_t i = 0; i < records.size(); i++)
        if (same_files(records[i], files))
            return i + 1;
    records.push_back(std::move(files));
    return records.size();
}

bool MWD_SourcesUnchanged(unsigned long record)
{
    Busy busy_here;
    if (record == 0 || record > records.size())
        return false;
    for (const FileStamp &f : records[record - 1])
        if (!unchanged(f))
            return false;
    return true;
}

std::vector<std::string> MWD_SourcesChanged(unsigned long record)
{
    Busy busy_here;
    std::vector<std::string> changed;
    if (record == 0 || record > records.size())
        return changed;
    for (const FileStamp &f : records[record - 1])
        if (!unchanged(f) && std::find(changed.begin(), changed.end(), f.path) == changed.end())
            changed.push_back(f.path);
    return changed;
}
