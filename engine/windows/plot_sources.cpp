// Plots that follow the files their data came from besides the window's
// own: the member files of a multi-block object and the files definitions
// name.  The window's own files are read anew by their time states
// (GetWindowDB), which say when the window is to be drawn again.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "common/member_name.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "engine/shell/util.h"
#include "engine/windows/anim.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/plotmgr.h"

namespace {

// Files found changed that could not be opened, at the version they had
// then: said once each, and tried again once they change.
std::map<std::string, FileVersion> &unreadable = *new std::map<std::string, FileVersion>;

// Whether the name is that of one of the window's own files (a frame's).
bool window_file(const DisplayDBState *st, const std::string &path)
{
    const TimeState *ts = st ? st->first : nullptr;
    for (int i = 0; ts && i < st->nstates; ++i, ts = ts->next)
        if (ts->path == path)
            return true;
    return false;
}

// Whether the file can be read whole now, as a plot would open it;
// std::bad_alloc when memory ran out meanwhile, which tells nothing of it.
bool opens(const std::string &path)
{
    if (!member_file_openable(path))
        return false;
    const NoMemoryWatch watch;
    std::unique_ptr<DBfile, int (*)(DBfile *)> h(DBOpen(path.c_str(), DB_UNKNOWN, DB_READ), DBClose);
    watch.check();
    return h != nullptr;
}

// Whether a file the plot's data came from, not one of the window's own,
// changed on disk and can be read now.  One that cannot is said once for
// its version.  What was found of each file is kept in found.
bool follows_changed(const DisplayDBState *st, const PlotNode *p, std::map<std::string, bool> &found)
{
    if (p->sources == 0 || p->type == PLOT_PICK || p->type == PLOT_CURVE || p->type == PLOT_COMPANION)
        return false;
    bool changed = false;
    for (const std::string &path : MWD_SourcesChanged(p->sources)) {
        if (window_file(st, path))
            continue;
        if (auto known = found.find(path); known != found.end()) {
            changed = changed || known->second;
            continue;
        }
        bool &readable = found[path] = false;
        FileVersion now;
        MWD_FileVersion(path.c_str(), &now);
        auto told = unreadable.find(path);
        if (told != unreadable.end() && told->second == now)
            continue;
        if (opens(path)) {
            if (told != unreadable.end())
                unreadable.erase(told);
            changed = readable = true;
            continue;
        }
        unreadable[path] = now;
        // The name comes from the file system and a data file: shown,
        // never raw.
        WarningMsg(("File " + ShownText(path.c_str()) + " changed on disk and cannot be read again: the window keeps "
                    "the picture it drew from it.").c_str());
    }
    return changed;
}

}  // namespace

bool TakePlotSourcesChanged(int slot)
{
    const DisplayDBState *st = GetDisplayDBState(slot);
    PlotFrame *current = GetCurrentFrame(slot);
    if (!st || !current)
        return false;
    std::map<std::string, bool> found;
    bool again = false;
    for (const PlotNode *p = current->list; p; p = p->next)
        again = follows_changed(st, p, found) || again;
    bool others = false;
    for (PlotFrame *f = current->next; f && f != current; f = f->next)
        for (PlotNode *p = f->list; p; p = p->next)
            if (!p->rebuild && follows_changed(st, p, found)) {
                InvalidatePlotNode(p);
                others = true;
            }
    if (others)
        AnimMarkFramesToBuild(slot);
    return again;
}
