// The data layer's view of the windows' databases and selections.
#include "engine/data/window_db.h"

#include <sys/stat.h>

namespace {
const MWDWindowHooks *hooks = nullptr;
void (*live_read_hook)(DBfile *) = nullptr;
}  // namespace

void MWD_SetWindowHooks(const MWDWindowHooks *h) { hooks = h; }

void MWD_SetLiveReadHook(void (*hook)(DBfile *db)) { live_read_hook = hook; }

void MWD_LiveReadStarts(DBfile *db)
{
    if (db && db->type == DB_RQV && live_read_hook)
        live_read_hook(db);
}

int MWD_ActiveWindow() { return hooks ? hooks->active() : -1; }

DisplayDBState *MWD_WindowState(int window) { return hooks ? hooks->state(window) : nullptr; }

DBfile *MWD_WindowDB(int window) { return hooks ? hooks->db(window) : nullptr; }

const char *MWD_WindowDBPath(int window)
{
    const DisplayDBState *st = MWD_WindowState(window);
    return st && st->current ? st->current->path.c_str() : nullptr;
}

bool MWD_FileVersion(const char *path, FileVersion *version)
{
    *version = FileVersion();
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return false;
    version->dev = st.st_dev;
    version->ino = st.st_ino;
    version->size = st.st_size;
    version->mtime = st.st_mtim;
    version->ctime = st.st_ctim;
    return true;
}

DBfile *MWD_OpenVersioned(const char *path, FileVersion *version)
{
    constexpr int TRIES = 4;
    DBfile *held = nullptr;
    for (int tried = 0; tried < TRIES; tried++) {
        FileVersion before, after;
        MWD_FileVersion(path, &before);
        // A file that cannot be opened again is no failure of this open,
        // which has its handle: the library says nothing of it.
        if (held)
            DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
        DBfile *h = DBOpen(path, DB_UNKNOWN, DB_READ);
        if (held)
            DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
        if (!h) {
            // The file as it is now cannot be opened: a handle of the file
            // as it was is kept under the version before it, which the
            // file no longer has.
            if (!held)
                *version = before;
            return held;
        }
        if (held)
            DBClose(held);
        held = h;
        *version = before;
        if (MWD_FileVersion(path, &after) && after == before)
            break;
    }
    return held;
}
