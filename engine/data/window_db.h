// A window's databases and selections as the data layer reads them.  The
// windows (engine/windows/dbstate.h) keep one such record per display slot
// and install the hooks below, through which the fetches here find the
// active window, its file and its material, species, block and group
// selections.  Without the hooks there is no window: no file, and every
// material and block selected.
#ifndef KVX_ENGINE_DATA_WINDOW_DB_H
#define KVX_ENGINE_DATA_WINDOW_DB_H

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

#include "brek/brek.h"

constexpr int TS_KIND_LIVE = 4;
constexpr int TS_KIND_FILE = 5;

// Which file a name stood for and what it held: its device and inode, its
// size, and its modification and change times to the nanosecond; all zero
// when unknown.  A file replaced (renamed over, made anew) or written
// differs, even within the second, and so does one rewritten in place with
// its old modification time put back: the change time moves with every
// write and every change of the file's times, and no user can set it
// back.  (A change of mode or owner moves it too.)  The windows' handles,
// the member files and the kept data (mwd_cache_stamps.h) all tell a
// file's versions by this one record.
struct FileVersion {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {0, 0}, ctime = {0, 0};
    bool operator==(const FileVersion &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
    bool operator!=(const FileVersion &o) const { return !(*this == o); }
    // The same file (device and inode), whatever it holds now.
    bool same_file(const FileVersion &o) const { return dev == o.dev && ino == o.ino; }
};
// The version of the file at path; false, the version zero, when the file
// cannot be examined.
bool MWD_FileVersion(const char *path, FileVersion *version);
// The file at path opened for reading (DBOpen, the driver probed), with
// the version of the file the handle reads: the version taken before the
// open, once the one taken after it is the same.  A file put in place or
// written while it was opened is opened again (a few times at most); a
// handle whose versions still differ keeps the version taken before, so
// that the file put in place since is read anew when next asked for.
// None when the file cannot be opened (the version as it was then).
DBfile *MWD_OpenVersioned(const char *path, FileVersion *version);

struct TimeState {
    DBfile *handle;             // none until opened
    int kind;                   // TS_KIND_FILE or TS_KIND_LIVE
    std::string path;           // after '~' expansion
    FileVersion version;        // of the file the handle reads, when opened; zero when unknown
    // The file under path could not be read anew at this version (said
    // once); it is tried again once it changes.
    bool unreadable = false;
    FileVersion unreadable_version;
    std::string dir;            // directory inside the file
    TimeState *next, *prev;
};

// A slice's plane (a, b, c, d) and matrices (world to plane, plane to
// world) in double precision, as the cut was made, with the floats a
// window keeps of them (the slicer keeps these, engine/operators/slice.h).
// An orthogonal slice far from 0 also keeps the world coordinates of its
// 2-D point (0, 0) (origin2d_set 1): what it cuts has the 2-D origin of
// MWD::origin.
struct SliceTransformExact {
    float plane_f[4], to_plane_f[16], to_world_f[16];
    double plane[4], to_plane[16], to_world[16];
    double origin2d[2] = {0, 0};
    int origin2d_set = 0;
};

// What the data under a window stood for when something was worked out
// from it (a pick's data, a line-out's, the distance curves of a
// reference line): the window's last data event (a file opened anew, a
// time state moved, a folder changed, a live state read, a file closed),
// the count of definitions made (defvar_generation) and every file the
// data came from as it lay on disk: the window's file, the member files
// of its multi-block objects and the files definitions name, as the
// kept-data store's record of them says (MwdSources, mwd_cache.h).  What
// was worked out under a stamp is stale once any of these moved
// (WindowDataCurrent, engine/windows/dbstate.h); a stamp never taken (all
// zero) is no stamp.  Plain data: plot nodes holding one are copied
// bytewise.
struct WindowDataStamp {
    bool taken;
    long events, defvars;
    unsigned long sources;  // the record of the files the data came from
};

// A window's databases and selections.  A copy of it (a DBSelection) owns
// its lists; the ring pointers of a copy are for reading only.
struct DisplayDBState {
    TimeState *first = nullptr, *current = nullptr, *open = nullptr;
    int nstates = 0;
    std::vector<int> mats;               // selected material numbers (1..2048)
    int allmats = 1;                     // 1: every material, whatever mats holds
    bool absent_mats_told = false;       // the numbers the data lacks were named since the last selection
    std::vector<int> specmats;           // material of each species entry
    std::vector<std::vector<int>> speclists;
    std::vector<int> allspecies;
    std::vector<int> blocks;             // selected block numbers (from blockorigin)
    int allblocks = 1, nblocks_data = 0;
    std::vector<int> groups;
    int allgroups = 1, ngroups_data = 0;
    int blockorigin = 1, grouporigin = 1;
    float slice_plane[4] = {0, 0, 0, 0};
    float slice_to_plane[16] = {0};
    float plane_to_world[16] = {0};
    int centering = 0;                   // 0 none, 110 node, 111 zone
    long data_events = 0;                // the number of the window's last data event
};
typedef DisplayDBState DBSelection;

// What the windows lend the data layer.
struct MWDWindowHooks {
    int (*active)();                          // the active window
    DisplayDBState *(*state)(int window);     // none for a bad window
    DBfile *(*db)(int window);                // its current file, opened on demand; none without one
};
void MWD_SetWindowHooks(const MWDWindowHooks *hooks);

// A live simulation sends its present state with every read: before a
// read from one, the windows drop what they kept of its earlier states
// (the hook the windows install; none without them).
void MWD_SetLiveReadHook(void (*hook)(DBfile *db));
void MWD_LiveReadStarts(DBfile *db);

int MWD_ActiveWindow();                       // -1 without the windows
DisplayDBState *MWD_WindowState(int window);  // none without the windows or for a bad window
DBfile *MWD_WindowDB(int window);
const char *MWD_WindowDBPath(int window);     // the current file's path, none without one

#endif
