// Each window's databases (a ring of time states) and its selections of
// materials, species, blocks and groups.
//
// Brek handles are shared: every time-state entry that holds a handle
// counts as one reference, whichever window it belongs to, and a handle the
// windows opened is closed only when no entry holds it any more.  A handle
// given by a caller (SetTimeState, AddTimeState) is never closed here.
//
// A file replaced under its name, or written since its handle was opened,
// is read anew when a window next asks for it (GetWindowDB): the new
// handle takes the old one's place in every entry that held it, so that
// windows showing one file still share one handle.
#include <new>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/window_db.h"
#include "engine/lang/eval.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "engine/shell/util.h"
#include "engine/windows/anim.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"

namespace {

struct HandleRef {
    int refs = 0;
    bool owned = false;   // opened by the windows, closed by them
};
std::map<DBfile *, HandleRef> handles;

struct LiveLink {
    DBfile *handle;
    std::string name;
    // Paused by simpause: its state stays until simcont; a simulation that
    // runs may move on between any two statements.
    bool paused = false;
};
std::vector<LiveLink> live_links;

// Handles whose file was replaced under its name (read_again): held until
// the outermost statement ends, since a caller may still hold one.
std::vector<DBfile *> retired;

DisplayDBState *state_of(int slot)
{
    return ValidDisplayId(slot) ? &display_states[slot].db : nullptr;
}

void hold(DBfile *h, bool owned)
{
    if (!h)
        return;
    HandleRef &r = handles[h];
    ++r.refs;
    if (owned)
        r.owned = true;
}

void release(DBfile *h)
{
    if (!h)
        return;
    auto it = handles.find(h);
    if (it == handles.end() || --it->second.refs > 0)
        return;
    bool owned = it->second.owned;
    handles.erase(it);
    if (owned) {
        MWD_CacheDropFile(h);
        DBClose(h);
    }
}

void set_handle(TimeState *ts, DBfile *h, bool owned)
{
    if (ts->handle == h)
        return;
    DBfile *old = ts->handle;
    hold(h, owned);
    ts->handle = h;
    release(old);
}

// An entry of the handle h, which reads the file of the version given.
TimeState *new_entry(DBfile *h, int kind, const std::string &path, const std::string &dir, const FileVersion &version)
{
    std::unique_ptr<TimeState> ts(new TimeState());
    ts->handle = nullptr;
    ts->kind = kind;
    ts->path = path;
    ts->dir = dir;
    ts->version = version;
    ts->next = ts->prev = ts.get();
    // The handle is taken last, once nothing can run out of memory.
    set_handle(ts.get(), h, false);
    return ts.release();
}

// The version of the file the name stands for now: what a handle given
// without its version is taken to read.  A live link's name names no file.
FileVersion version_now(int kind, const std::string &path)
{
    return path.empty() || kind == TS_KIND_LIVE ? FileVersion() : GetFileVersion(path.c_str());
}

void append_entry(DisplayDBState &st, TimeState *ts)
{
    if (!st.first) {
        st.first = st.current = ts;
    } else {
        TimeState *last = st.first->prev;
        ts->prev = last;
        ts->next = st.first;
        last->next = ts;
        st.first->prev = ts;
    }
    ++st.nstates;
}

void drop_ring(DisplayDBState &st)
{
    if (st.first) {
        TimeState *ts = st.first;
        do {
            TimeState *next = ts->next;
            set_handle(ts, nullptr, false);
            delete ts;
            ts = next;
        } while (ts != st.first);
    }
    st.first = st.current = st.open = nullptr;
    st.nstates = 0;
}

int *copy_ints(const std::vector<int> &v, int *count)
{
    if (count)
        *count = static_cast<int>(v.size());
    if (v.empty())
        return nullptr;
    int *copy = static_cast<int *>(std::malloc(v.size() * sizeof(int)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, v.data(), v.size() * sizeof(int));
    return copy;
}

// The selected numbers of a kind (blocks or groups) with its all flag.
struct NumberSelection {
    std::vector<int> DisplayDBState::*list;
    int DisplayDBState::*all;
};
constexpr NumberSelection BLOCKS = {&DisplayDBState::blocks, &DisplayDBState::allblocks};
constexpr NumberSelection GROUPS = {&DisplayDBState::groups, &DisplayDBState::allgroups};

int set_numbers(int slot, NumberSelection k, const int *list, int count, int all)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return -1;
    (st->*k.list).clear();
    if (all) {
        st->*k.all = 1;
        return 0;
    }
    if (list && count > 0)
        (st->*k.list).assign(list, list + count);
    return 0;
}

void no_numbers(int slot, NumberSelection k)
{
    if (DisplayDBState *st = state_of(slot)) {
        (st->*k.list).clear();
        st->*k.all = 0;
    }
}

int *get_numbers(int slot, NumberSelection k, int *count, int *all)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        if (count)
            *count = 0;
        if (all)
            *all = 0;
        return nullptr;
    }
    if (all)
        *all = st->*k.all;
    return copy_ints(st->*k.list, count);
}

// Data events of all windows so far: each event gets its own number, so a
// window made anew never takes up the number of one before it.
long data_events = 0;

// The data under the window changed: the picks and line-outs made of it
// go, and what was worked out under its stamp is stale.
void free_window_picks(int slot)
{
    if (DisplayDBState *st = state_of(slot))
        st->data_events = ++data_events;
    free_pick_data(slot);
    window_hooks().free_ref_cache(slot);
}

}  // namespace

int HandleReferences(DBfile *handle)
{
    auto it = handles.find(handle);
    return it == handles.end() ? 0 : it->second.refs;
}

DisplayDBState *GetDisplayDBState(int slot) { return state_of(slot); }

namespace {
// A new state of a live simulation is read: the picks and line-outs of
// the windows that show it were made of an earlier one.
void live_state_read(DBfile *h)
{
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        const TimeState *ts = display_states[slot].db.current;
        if (ts && ts->kind == TS_KIND_LIVE && ts->handle == h)
            free_window_picks(slot);
    }
}

// The data layer finds the active window's file and selections through
// these, installed before main runs in every program that has the windows.
const MWDWindowHooks data_hooks = {GetActiveDisplay, GetDisplayDBState, GetWindowDB};
const struct InstallDataHooks {
    InstallDataHooks()
    {
        MWD_SetWindowHooks(&data_hooks);
        MWD_SetLiveReadHook(live_state_read);
    }
} install_data_hooks;
}  // namespace

long GetFileMtime(const char *path)
{
    struct stat sb;
    if (!path || stat(path, &sb) != 0) {
        ErrorMsgf("Unable to determine file information for file \"%s\".", path ? path : "");
        return 0;
    }
    return static_cast<long>(sb.st_mtime);
}

FileVersion GetFileVersion(const char *path)
{
    FileVersion v;
    if (!MWD_FileVersion(path, &v))
        ErrorMsgf("Unable to determine file information for file \"%s\".", path ? path : "");
    return v;
}

int GetWindowDataStamp(int slot, unsigned long sources, WindowDataStamp *stamp)
{
    *stamp = WindowDataStamp();
    DisplayDBState *st = state_of(slot);
    if (!st)
        return -1;
    stamp->taken = true;
    stamp->events = st->data_events;
    stamp->defvars = defvar_generation();
    stamp->sources = sources;
    return 0;
}

bool WindowDataCurrent(int slot, const WindowDataStamp &stamp)
{
    const DisplayDBState *st = state_of(slot);
    return st && stamp.taken && stamp.events == st->data_events && stamp.defvars == defvar_generation() &&
           MWD_SourcesUnchanged(stamp.sources);
}

namespace {

// fn(slot, entry) for every entry of every window's ring.
template <typename Fn>
void each_entry(Fn fn)
{
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        DisplayDBState &st = display_states[slot].db;
        TimeState *ts = st.first;
        for (int i = 0; ts && i < st.nstates; ++i, ts = ts->next)
            fn(slot, ts);
    }
}

// Windows whose current frame took a new handle of its file (read_again)
// since the last TakeWindowReadAgain, and windows another frame of which
// did: drawn again, and built again when shown.
bool current_read_again[MAX_DISPLAYS];
bool frame_read_again[MAX_DISPLAYS];

// The file under the entry's name is no longer the one its handle reads
// (put in its place, or written since the handle was opened): it is read
// anew as `open` of the name would read it.  A handle another entry opened
// of the file as it is now is shared, else the file is opened; the new
// handle takes the old one's place in every entry of every window that
// held the old one, each entry's folder set again ("/" where the file no
// longer has it), the using entry's last, as the handle is shared.  The
// data those windows show changed, and they are to be drawn again.
//
// A file that cannot be opened now (half written, damaged, gone) is said
// once for its version.  A name that is gone or that names another file
// now leaves the old handle reading the file it opened, which is kept.  A
// file written over in place has no old bytes left to read: its windows
// read nothing from it until it can be read whole.  The answer: whether
// the entry's handle may be read.
bool read_again(TimeState *ts)
{
    FileVersion now;
    MWD_FileVersion(ts->path.c_str(), &now);
    if (now == ts->version)
        return true;
    const bool written_over = now != FileVersion() && now.same_file(ts->version);
    if (ts->unreadable && now == ts->unreadable_version)
        return !written_over;
    DBfile *old = ts->handle;
    const std::string path = ts->path;
    std::vector<std::pair<int, TimeState *>> holders;
    DBfile *h = nullptr;
    each_entry([&](int s, TimeState *e) {
        if (e->handle == old)
            holders.emplace_back(s, e);
        else if (!h && e->handle && e->kind == TS_KIND_FILE && e->path == path && now != FileVersion() &&
                 e->version == now)
            h = e->handle;
    });
    const bool owned = !h;
    if (!h && !not_regular_file(path.c_str())) {
        // The version of the file opened, which may be later than the one
        // that was found changed.
        FileVersion opened;
        h = MWD_OpenVersioned(path.c_str(), &opened);
        if (h)
            now = opened;
    }
    if (!h) {
        for (auto &held : holders) {
            held.second->unreadable = true;
            held.second->unreadable_version = now;
            DisplayDBState &st = display_states[held.first].db;
            if (written_over && st.current == held.second)
                st.data_events = ++data_events;
        }
        if (written_over) {
            WarningMsg(("File " + ShownText(path.c_str()) + " is being changed or cannot be read: the window reads "
                        "nothing from it until it can be read whole.").c_str());
            return false;
        }
        WarningMsg(("File " + ShownText(path.c_str()) + " changed on disk and cannot be read again: the window keeps the file it "
                    "read before.").c_str());
        return true;
    }
    // Closed again when it cannot be noted.
    std::unique_ptr<DBfile, int (*)(DBfile *)> opened(owned ? h : nullptr, DBClose);
    retired.reserve(retired.size() + 1);
    hold(h, owned);
    opened.release();
    hold(old, false);
    retired.push_back(old);
    // Nothing below runs out of memory but the messages.
    auto using_entry = std::find_if(holders.begin(), holders.end(),
                                    [ts](const std::pair<int, TimeState *> &held) { return held.second == ts; });
    std::iter_swap(using_entry, holders.end() - 1);
    std::vector<std::string> told;
    for (auto &[s, e] : holders) {
        set_handle(e, h, false);
        e->version = now;
        e->unreadable = false;
        if (DBSetDir(h, e->dir.c_str()) < 0) {
            if (std::find(told.begin(), told.end(), e->dir) == told.end()) {
                WarningMsg(("File " + ShownText(path.c_str()) + " changed on disk: its folder " + ShownText(e->dir.c_str()) +
                            " is gone, the window reads from \"/\".").c_str());
                told.push_back(e->dir);
            }
            e->dir = "/";
            DBSetDir(h, "/");
        }
        DisplayDBState &st = display_states[s].db;
        if (st.current == e) {
            st.data_events = ++data_events;
            current_read_again[s] = true;
        } else {
            frame_read_again[s] = true;
        }
    }
    release(h);
    // The names come from the file system and the file: shown, never raw.
    InfoMsg(("File " + ShownText(path.c_str()) + " changed on disk: read again").c_str());
    return true;
}

}  // namespace

void ReleaseReplacedHandles()
{
    std::vector<DBfile *> gone;
    gone.swap(retired);
    for (DBfile *h : gone)
        release(h);
}

// ------------------------------------------------------------ window state

void InitWindowState(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return;
    drop_ring(*st);
    current_read_again[slot] = frame_read_again[slot] = false;
    ResetWindowState(slot);
}

void ResetWindowState(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return;
    st->mats.clear();
    st->allmats = 1;
    ResetDBMatspecies(slot);
    ResetDBBlocks(slot);
    ResetDBGroups(slot);
    st->centering = 0;
    ResetSliceTransform(slot);
    InitViewState(slot);
    ResetPlotOptions(slot);
    ResetAnnotState(slot);
}

void CopyWindowDBState(int from, int to)
{
    if (from == to || !state_of(from) || !state_of(to))
        return;
    DisplayDBState &src = display_states[from].db, &dst = display_states[to].db;
    drop_ring(dst);
    dst = src;
    dst.first = dst.current = dst.open = nullptr;
    dst.nstates = 0;
    if (!src.first)
        return;
    TimeState *ts = src.first;
    do {
        TimeState *c = new TimeState();
        c->handle = nullptr;
        set_handle(c, ts->handle, false);
        c->kind = ts->kind;
        c->path = ts->path;
        c->version = ts->version;
        c->unreadable = ts->unreadable;
        c->unreadable_version = ts->unreadable_version;
        c->dir = ts->dir;
        c->next = c->prev = c;
        append_entry(dst, c);
        if (ts == src.current)
            dst.current = c;
        if (ts == src.open)
            dst.open = c;
        ts = ts->next;
    } while (ts != src.first);
}

// ------------------------------------------------------------ time states

namespace {

// SetTimeState of a handle that reads the file of that version.
void set_time_state(int slot, DBfile *handle, int kind, const std::string &path, const FileVersion &version)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return;
    // The new entry takes its reference before the old ring lets go of
    // its own, so a handle kept across the change stays open.
    TimeState *ts = new_entry(handle, kind, path, "/", version);
    if (st->open && st->open->handle && st->open->handle != handle)
        CloseWindowDB(slot);
    drop_ring(*st);
    append_entry(*st, ts);
    st->open = ts;
    free_window_picks(slot);
}

}  // namespace

void SetTimeState(int slot, DBfile *handle, int kind, const char *path)
{
    const std::string name = path ? path : "";
    set_time_state(slot, handle, kind, name, version_now(kind, name));
}

void AddTimeState(int slot, DBfile *handle, int kind, const char *path, const char *dir)
{
    const std::string name = path ? path : "";
    if (DisplayDBState *st = state_of(slot))
        append_entry(*st, new_entry(handle, kind, name, dir ? dir : "/", version_now(kind, name)));
}

void DropLastTimeState(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->first)
        return;
    if (st->nstates == 1) {
        drop_ring(*st);
        return;
    }
    TimeState *last = st->first->prev;
    if (st->current == last)
        st->current = st->first;
    if (st->open == last)
        st->open = nullptr;
    last->prev->next = st->first;
    st->first->prev = last->prev;
    set_handle(last, nullptr, false);
    delete last;
    --st->nstates;
}

namespace {

// The window shows the frame ts: what was kept of the frame it showed
// goes.  A file put in the place of ts's or written since ts's handle was
// opened is read anew when the window asks for it (GetWindowDB), whether
// or not another frame was read in between.
void show_frame(int slot, DisplayDBState *st, TimeState *ts)
{
    if (st->current)
        MWD_CacheDropFile(st->current->handle);
    st->current = ts;
    free_window_picks(slot);
}

}  // namespace

int GotoTimeState(int slot, int n)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->first || n < 0)
        return -1;
    TimeState *ts = st->first;
    for (int i = 0; i < n; ++i)
        ts = ts->next;
    show_frame(slot, st, ts);
    return 0;
}

int NextTimeState(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->current)
        return -1;
    show_frame(slot, st, st->current->next);
    return 0;
}

int PrevTimeState(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->current)
        return -1;
    show_frame(slot, st, st->current->prev);
    return 0;
}

int OpenTimeStateDB(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->current)
        return -1;
    TimeState *ts = st->current;
    // An entry without a path (a nameless simclose leaves one) has nothing
    // to open.
    // A frame's name that became a FIFO or the like since it was added
    // is not opened: the open would wait for a writer.
    const bool openable = ts->kind == TS_KIND_LIVE || !not_regular_file(ts->path.c_str());
    if (!ts->handle && !ts->path.empty() && openable) {
        // The version of the file opened (a live link's name names no
        // file): a file changed while it was opened is opened again, or
        // read anew when next asked for.  A file that cannot be examined
        // is said before the open.
        FileVersion version = version_now(ts->kind, ts->path);
        // Closed again when its handle cannot be noted.
        const NoMemoryWatch watch;
        std::unique_ptr<DBfile, int (*)(DBfile *)> h(
            ts->kind == TS_KIND_LIVE ? DBOpen(ts->path.c_str(), DB_UNKNOWN, DB_READ)
                                     : MWD_OpenVersioned(ts->path.c_str(), &version),
            DBClose);
        // A file the library could not open whole for want of memory is
        // not taken; a command that asked for it fails for that.
        if (watch.ran_out()) {
            h.reset();
            if (pt_calls_running() > 0)
                throw std::bad_alloc();
        }
        if (h) {
            DBSetDir(h.get(), ts->dir.c_str());
            set_handle(ts, h.get(), true);
            h.release();
        }
        ts->version = version;
        ts->unreadable = false;
    }
    st->open = ts;
    return ts->handle ? 0 : -1;
}

void CloseWindowDB(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->open || !st->open->handle || st->open->kind != TS_KIND_FILE)
        return;
    set_handle(st->open, nullptr, false);
    st->open->version = FileVersion();
    st->open->unreadable = false;
}

namespace {

// The current entry's handle, opened when it has none.
DBfile *window_db_as_held(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st || !st->current)
        return nullptr;
    if (!st->current->handle) {
        CloseWindowDB(slot);
        OpenTimeStateDB(slot);
    }
    return st->current->handle;
}

}  // namespace

DBfile *GetWindowDB(int slot)
{
    DBfile *h = window_db_as_held(slot);
    TimeState *ts = h ? display_states[slot].db.current : nullptr;
    if (ts && ts->kind == TS_KIND_FILE && !ts->path.empty()) {
        if (!read_again(ts))
            return nullptr;
        h = ts->handle;
    }
    return h;
}

void CheckShownFiles()
{
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        TimeState *ts = display_states[slot].db.current;
        if (ts && ts->handle && ts->kind == TS_KIND_FILE && !ts->path.empty() && DisplayHasPlots(slot))
            read_again(ts);
    }
}

bool TakeWindowReadAgain(int slot)
{
    if (!ValidDisplayId(slot))
        return false;
    if (frame_read_again[slot]) {
        frame_read_again[slot] = false;
        InvalidateOtherFrames(slot);
    }
    const bool again = current_read_again[slot];
    current_read_again[slot] = false;
    return again;
}

const char *GetWindowDBPath(int slot)
{
    DisplayDBState *st = state_of(slot);
    return st && st->current ? st->current->path.c_str() : nullptr;
}

int GetWindowDBKind(int slot)
{
    DisplayDBState *st = state_of(slot);
    return st && st->current ? st->current->kind : 0;
}

int SetWindowDBDir(int slot, const char *dir)
{
    DBfile *h = GetWindowDB(slot);
    if (!h || !dir)
        return -1;
    // A refused directory leaves the old one; the command reports it.
    if (DBSetDir(h, dir) < 0)
        return -1;
    MWD_CacheDropFile(h);
    char now[DB_PATH_MAX];
    if (DBGetDir(h, now) == 0)
        display_states[slot].db.current->dir = now;
    free_window_picks(slot);
    return 0;
}

void ForgetDB(DBfile *handle)
{
    if (!handle)
        return;
    MWD_CacheDropFile(handle);
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        DisplayDBState &st = display_states[slot].db;
        if (!st.first)
            continue;
        if (st.current && st.current->handle == handle)
            free_window_picks(slot);
        if (st.open && st.open->handle == handle)
            st.open = nullptr;
        TimeState *ts = st.first;
        for (int i = 0, n = st.nstates; i < n; ++i) {
            TimeState *next = ts->next;
            if (ts->handle == handle) {
                if (st.current == ts)
                    st.current = nullptr;
                if (st.first == ts)
                    st.first = ts->next == ts ? nullptr : ts->next;
                ts->prev->next = ts->next;
                ts->next->prev = ts->prev;
                --st.nstates;
                delete ts;
            }
            ts = next;
        }
        if (!st.current)
            st.current = st.first;
    }
    handles.erase(handle);
}

void FreeAllTimeStates()
{
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        CloseWindowDB(slot);
        drop_ring(display_states[slot].db);
        // What the windows kept of the data goes with it.
        free_window_picks(slot);
    }
    // The live links end with the engine: each simulation is told.
    for (LiveLink &l : live_links)
        DBClose(l.handle);
    live_links.clear();
    ReleaseReplacedHandles();
}

int GetDBCycleTime(int slot, float *time, int *cycle, int *third)
{
    *time = 0;
    *cycle = 0;
    *third = 0;
    DBfile *h = GetWindowDB(slot);
    if (!h)
        return -1;
    double value;
    if (ReadKnownNumber(h, "cycle", "inq", INT_MIN, INT_MAX, &value))
        *cycle = static_cast<int>(value);
    if (ReadKnownNumber(h, "time", "inq", -FLT_MAX, FLT_MAX, &value))
        *time = static_cast<float>(value);
    return 0;
}

// ------------------------------------------------------------ opening

namespace {

void info_line(const char *name, DBfile *h)
{
    // The name may come from a listing, the information from the file's
    // writer: neither may drive the terminal or start a line of its own.
    std::string line = "\tCurrent DB is: " + ShownText(name) + "\n";
    std::string info;
    if (ReadKnownText(h, "_fileinfo", "Open", KNOWN_TEXT_MAX, info) && !info.empty())
        line += "\t'" + ShownText(info.c_str()) + "'\n";
    InfoMsg(line.c_str());
}

}  // namespace

int Open(const char *name)
{
    if (!name)
        return -1;
    int slot = GetActiveDisplay();
    DisplayDBState &st = display_states[slot].db;
    std::string path = expand_home(name);
    if (const char *kind = not_regular_file(path.c_str())) {
        ErrorMsgf("(Open) -- Cannot open %s: it is %s, not a regular file.", name, kind);
        return -1;
    }
    // The same file, written last at the same nanosecond, stays open; a
    // file put in its place or written since, even within the second, is
    // opened anew.
    const FileVersion version = GetFileVersion(path.c_str());
    // The handle as the window holds it: open decides itself whether the
    // file is still the one it reads.
    if (st.current && st.current->path == path && window_db_as_held(slot)) {
        if (st.current->version == version) {
            // The file stays open as it is, in its directory; the window
            // still starts again from it alone, its other frames dropped,
            // as after any open (a family sent again must not be added to
            // the frames it replaces).
            std::string dir = st.current->dir;
            // Reopened, the file is read anew.
            DBfile *kept = GetWindowDB(slot);
            MWD_CacheDropFile(kept);
            // The handle keeps the version of the file it reads.
            const FileVersion read = st.current->version;
            set_time_state(slot, kept, TS_KIND_FILE, path, read);
            if (st.current)
                st.current->dir = dir;
            display_states[slot].annot.title.frames = 1;
            DeleteFrames(slot);
            AnimSetFrameCount(slot, 1);
            return 0;
        }
        CloseWindowDB(slot);
    }
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    DBfile *h = nullptr;
    bool owned = false;
    // The version of the file the handle reads: a file put in place or
    // written while it is opened is opened again (MWD_OpenVersioned),
    // never left under the version of the file put in place.
    FileVersion read = version;
    // Another window showing the same, unchanged file lends its handle.
    for (int other = 0; other < MAX_DISPLAYS && !h; ++other) {
        const TimeState *ts = display_states[other].db.current;
        if (!ts || ts->path != path || ts->version != version || !GetWindowDB(other) ||
            display_states[other].db.current->version != version)
            continue;
        h = display_states[other].db.current->handle;
        DBSetDir(h, "/");
    }
    const NoMemoryWatch watch;
    if (!h) {
        h = MWD_OpenVersioned(path.c_str(), &read);
        owned = true;
        if (h && watch.ran_out()) {
            // Not opened whole for want of memory.
            DBClose(h);
            h = nullptr;
        }
    }
    if (!h) {
        DBSetErrorLevel(DB_REPORT_NONE, nullptr);
        // A file the library could not open for want of memory is no
        // file it cannot open.
        watch.check();
        ErrorMsg("(Open) -- Cannot open requested DB.");
        return -1;
    }
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    MWD_CacheDropFile(h);
    try {
        hold(h, owned);   // kept across the ring's replacement
    } catch (...) {
        if (owned)
            DBClose(h);
        throw;
    }
    {
        // Let go however the open ends: a file opened here that no window
        // took (memory ran out on the way) is closed.
        struct LetGo {
            DBfile *h;
            ~LetGo() { release(h); }
        } let_go{h};
        // The file's stored definitions replace the window's own; they are
        // replayed as expressions only.
        defvar_read_file(slot, h);
        info_line(name, h);
        set_time_state(slot, h, TS_KIND_FILE, path, read);
    }
    display_states[slot].annot.title.frames = 1;
    DeleteFrames(slot);
    AnimSetFrameCount(slot, 1);
    return 0;
}

namespace {
LiveLink *find_link(const char *name)
{
    for (LiveLink &l : live_links)
        if (name && l.name == name)
            return &l;
    return nullptr;
}

// The data library's reports of one call are shown, whatever the level
// the engine keeps otherwise (a suspension keeps that level and gives it
// back at its end; the engine sets no report callback to lose).
struct ShowLibraryReports {
    ShowLibraryReports()
    {
        DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
        DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    }
    ~ShowLibraryReports() { DBSetErrorLevel(DB_REPORT_RESUME, nullptr); }
    ShowLibraryReports(const ShowLibraryReports &) = delete;
    ShowLibraryReports &operator=(const ShowLibraryReports &) = delete;
};

// Opens a new link: NULL after the library's report and the message.  The
// library has one connection for each of its 16 links and refuses a
// seventeenth with its own report.
DBfile *open_new_link(const char *name)
{
    DBfile *h;
    const NoMemoryWatch watch;
    {
        ShowLibraryReports show;
        h = DBOpen(name, TS_KIND_LIVE, DB_READ);
    }
    if (h && watch.ran_out()) {
        // Not opened whole for want of memory.
        DBClose(h);
        h = nullptr;
    }
    if (!h) {
        watch.check();
        ErrorMsg("(Open) -- Cannot open requested DB.");
    }
    return h;
}
}  // namespace

int OpenLiveLink(const char *name)
{
    if (!name)
        return -1;
    int slot = GetActiveDisplay();
    DisplayDBState &st = display_states[slot].db;
    if (st.current && st.current->path == name && st.current->handle) {
        // Opened again, it is read anew.
        MWD_CacheDropFile(st.current->handle);
        live_state_read(st.current->handle);
        return 0;
    }
    if (LiveLink *l = find_link(name)) {
        MWD_CacheDropFile(l->handle);
        SetTimeState(slot, l->handle, TS_KIND_LIVE, name);
        return 0;
    }
    DBfile *h = open_new_link(name);
    if (!h)
        return -1;
    defvar_clear_window(slot);
    info_line(name, h);
    SetTimeState(slot, h, TS_KIND_LIVE, name);
    live_links.push_back({h, name});
    return 0;
}

int CloseLiveLink(const char *name)
{
    if (!name) {
        SetTimeState(GetActiveDisplay(), nullptr, TS_KIND_FILE, "");
        return 0;
    }
    for (size_t i = 0; i < live_links.size(); ++i) {
        if (live_links[i].name != name)
            continue;
        DBfile *h = live_links[i].handle;
        ForgetDB(h);
        DBClose(h);
        live_links[i] = live_links.back();
        live_links.pop_back();
        return 0;
    }
    return 0;
}

namespace {
DBfile *link_handle(const char *name)
{
    if (name) {
        LiveLink *l = find_link(name);
        return l ? l->handle : nullptr;
    }
    int slot = GetActiveDisplay();
    return GetWindowDBKind(slot) == TS_KIND_LIVE ? GetWindowDB(slot) : nullptr;
}

// The link's state ends: what was kept of it goes, and it stays until
// simcont when the simulation is paused.
void end_live_state(DBfile *h, bool paused)
{
    MWD_CacheDropFile(h);
    for (LiveLink &l : live_links)
        if (l.handle == h)
            l.paused = paused;
}
}  // namespace

int ContinueLiveLink(const char *name)
{
    DBfile *h = link_handle(name);
    if (!h)
        return -1;
    // The simulation goes on from the state the windows picked in.
    live_state_read(h);
    end_live_state(h, false);
    return DBContinue(h);
}

int PauseLiveLink(const char *name)
{
    if (name && !find_link(name)) {
        DBfile *h = open_new_link(name);
        if (!h)
            return -1;
        info_line(name, h);
        live_links.push_back({h, name});
    }
    DBfile *h = link_handle(name);
    if (!h)
        return -1;
    end_live_state(h, true);
    return DBPause(h);
}

void CloseLostLiveLinks()
{
    // A simulation that runs may have moved on by the next statement.
    for (const LiveLink &l : live_links)
        if (!l.paused)
            MWD_CacheDropFile(l.handle);
    for (size_t i = 0; i < live_links.size();) {
        if (db_rqv_SlotId(live_links[i].handle) >= 0) {
            ++i;
            continue;
        }
        std::string name = live_links[i].name;
        ErrorMsgf("Lost the link to simulation \"%s\"; it is closed.", name.c_str());
        CloseLiveLink(name.c_str());
    }
}

int KeepOpenableFiles(char **names, int count)
{
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const NoMemoryWatch watch;
        DBfile *h = not_regular_file(names[i]) ? nullptr : DBOpen(names[i], DB_UNKNOWN, DB_READ);
        if (h)
            DBClose(h);
        if (watch.ran_out()) {
            // Whether the file opens is not known for want of memory: the
            // names all go, and the command fails for that.
            for (int k = 0; k < kept; ++k)
                std::free(names[k]);
            for (int k = i; k < count; ++k)
                std::free(names[k]);
            DBSetErrorLevel(DB_REPORT_ALL, nullptr);
            throw std::bad_alloc();
        }
        if (h)
            names[kept++] = names[i];
        else
            std::free(names[i]);
    }
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    return kept;
}

// ------------------------------------------------------------ selections

void SetDBNoMats(int slot)
{
    if (DisplayDBState *st = state_of(slot)) {
        st->mats.clear();
        st->allmats = 0;
        st->absent_mats_told = false;
    }
}

namespace {
int set_mats(int slot, const int *numbers, int count, int all)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return -1;
    if (all) {
        st->allmats = 1;
        return 0;
    }
    if (count > MAX_MATERIAL_NUMBER) {
        ErrorMsg("(SetDBMats) -- Exceeded number of mats.");
        return -1;
    }
    st->mats.clear();
    for (int i = 0; numbers && i < count; ++i)
        if (numbers[i] >= 1 && numbers[i] <= MAX_MATERIAL_NUMBER)
            st->mats.push_back(numbers[i]);
    return 0;
}
}  // namespace

void SetDBMats(int slot, const int *numbers, int count, int all) { set_mats(slot, numbers, count, all); }

int *GetDBMats(int slot, int *count)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        if (count)
            *count = 0;
        return nullptr;
    }
    return copy_ints(st->mats, count);
}

void ResetDBMatspecies(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return;
    st->mats.clear();
    st->allmats = 1;
    st->specmats.clear();
    st->speclists.clear();
    st->allspecies.clear();
}

void SetDBMatspecies(int slot, int material, const int *species, int count, int all)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return;
    if (std::find(st->mats.begin(), st->mats.end(), material) == st->mats.end()) {
        std::vector<int> mats = st->mats;
        mats.push_back(material);
        if (set_mats(slot, mats.data(), static_cast<int>(mats.size()), all) == -1)
            return;
    }
    auto it = std::find(st->specmats.begin(), st->specmats.end(), material);
    size_t e = static_cast<size_t>(it - st->specmats.begin());
    if (it == st->specmats.end()) {
        if (st->specmats.size() >= static_cast<size_t>(MAX_MATSPECIES)) {
            ErrorMsg("(SetDBMatspecies) -- Exceeded number of matspecies.");
            return;
        }
        st->specmats.push_back(material);
        st->speclists.emplace_back();
        st->allspecies.push_back(0);
    }
    st->allspecies[e] = all ? 1 : 0;
    if (!all)
        st->speclists[e].assign(species, species + (species && count > 0 ? count : 0));
}

int *GetDBMatspecies(int slot, int material, int *count)
{
    DisplayDBState *st = state_of(slot);
    if (count)
        *count = 0;
    if (!st)
        return nullptr;
    auto it = std::find(st->specmats.begin(), st->specmats.end(), material);
    if (it == st->specmats.end())
        return nullptr;
    return copy_ints(st->speclists[static_cast<size_t>(it - st->specmats.begin())], count);
}

int *GetDBMatspeciesMats(int slot, int *count)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        if (count)
            *count = 0;
        return nullptr;
    }
    return copy_ints(st->specmats, count);
}

void SetDBNoBlocks(int slot) { no_numbers(slot, BLOCKS); }
int SetDBBlocks(int slot, const int *list, int count, int all) { return set_numbers(slot, BLOCKS, list, count, all); }
void ResetDBBlocks(int slot) { set_numbers(slot, BLOCKS, nullptr, 0, 1); }
int *GetDBBlocks(int slot, int *count, int *all) { return get_numbers(slot, BLOCKS, count, all); }
void SetDBNoGroups(int slot) { no_numbers(slot, GROUPS); }
int SetDBGroups(int slot, const int *list, int count, int all) { return set_numbers(slot, GROUPS, list, count, all); }
void ResetDBGroups(int slot) { set_numbers(slot, GROUPS, nullptr, 0, 1); }
int *GetDBGroups(int slot, int *count, int *all) { return get_numbers(slot, GROUPS, count, all); }

int SetDBCentering(int slot, int code)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        ErrorMsg("(SetDBCentering) Invalid display index.");
        return -1;
    }
    if (code != 0 && code != MWD_NODECENT && code != MWD_ZONECENT) {
        ErrorMsg("(SetDBCentering) Invalid centering mode.");
        return -1;
    }
    st->centering = code;
    return 0;
}

int ResetDBCentering(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        ErrorMsg("(ResetDBCentering) Invalid display index.");
        return -1;
    }
    st->centering = 0;
    return 0;
}

int GetDBCentering(int slot)
{
    DisplayDBState *st = state_of(slot);
    if (!st) {
        ErrorMsg("(GetDBCentering) Invalid display index.");
        return -1;
    }
    return st->centering;
}

void ResetSliceTransform(int slot)
{
    if (DisplayDBState *st = state_of(slot)) {
        std::memset(st->slice_plane, 0, sizeof st->slice_plane);
        std::memset(st->slice_to_plane, 0, sizeof st->slice_to_plane);
        std::memset(st->plane_to_world, 0, sizeof st->plane_to_world);
    }
}

int SetSliceTransform(int slot, const float plane[4], const float to_plane[16], const float to_world[16])
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return -1;
    std::memcpy(st->slice_plane, plane, sizeof st->slice_plane);
    std::memcpy(st->slice_to_plane, to_plane, sizeof st->slice_to_plane);
    std::memcpy(st->plane_to_world, to_world, sizeof st->plane_to_world);
    return 0;
}

int GetSliceTransform(int slot, float plane[4], float to_plane[16], float to_world[16])
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return -1;
    std::memcpy(plane, st->slice_plane, sizeof st->slice_plane);
    std::memcpy(to_plane, st->slice_to_plane, sizeof st->slice_to_plane);
    std::memcpy(to_world, st->plane_to_world, sizeof st->plane_to_world);
    return 0;
}

// ------------------------------------------------------------ snapshots

int *CollectMaterialNumbers(const MWD *data, int *count)
{
    std::vector<int> numbers;
    auto take = [&numbers](const DBmaterial *m) {
        if (m && m->matnos)
            numbers.insert(numbers.end(), m->matnos, m->matnos + std::max(m->nmat, 0));
    };
    if (data) {
        for (int i = 0; i < data->nqmesh; ++i)
            take(data->qmd[i]->mat);
        for (int i = 0; i < data->numesh; ++i)
            take(data->umd[i]->mat);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return copy_ints(numbers, count);
}

namespace {
// The defined variables' own material list: 0 with a new list, -1 when the
// name selects no materials.
int defvar_materials(const char *name, int **list, int *count)
{
    return defvar_matlist(name, list, count) == 1 && *list && *count > 0 ? 0 : -1;
}
int (*defvar_matlist_lookup)(const char *, int **, int *) = defvar_materials;
}  // namespace

void SetDefvarMatlistLookup(int (*fn)(const char *name, int **list, int *count))
{
    defvar_matlist_lookup = fn ? fn : defvar_materials;
}

int SelectMaterialsOfVar(const char *name, const MWD *data, int *all, int **list, int *count)
{
    int npresent = 0;
    int *present = CollectMaterialNumbers(data, &npresent);
    int *own = nullptr, nown = 0;
    if (name && defvar_matlist_lookup && defvar_matlist_lookup(name, &own, &nown) == 0 && own && nown > 0) {
        // The defined variable's materials that the data has, in its order;
        // all of them when the data has none of them.
        std::vector<int> kept;
        for (int i = 0; i < nown; ++i)
            if (std::find(present, present + npresent, own[i]) != present + npresent)
                kept.push_back(own[i]);
        if (kept.empty())
            kept.assign(own, own + nown);
        std::free(own);
        std::free(present);
        *all = 0;
        *list = copy_ints(kept, count);
        return 0;
    }
    std::free(own);
    int n = 0;
    int *mats = GetDBMats(GetActiveDisplay(), &n);
    // A window selecting all materials may still list the materials that
    // carry species (species selection adds them); its list then selects
    // nothing.
    const DisplayDBState *st = state_of(GetActiveDisplay());
    if (mats && n > 0 && !(st && st->allmats)) {
        std::free(present);
        *list = mats, *count = n, *all = 0;
        return 0;
    }
    std::free(mats);
    *list = present, *count = npresent;
    *all = npresent == 0;
    return 0;
}

DBSelection *SnapshotDBSelection(int slot, const MWD *data)
{
    DisplayDBState *st = state_of(slot);
    if (!st)
        return nullptr;
    std::unique_ptr<DBSelection> made(new DBSelection(*st));
    DBSelection *copy = made.get();
    copy->blocks.clear();
    copy->groups.clear();
    if (!data)
        return made.release();
    if (copy->allmats) {
        int n = 0;
        const std::unique_ptr<int, void (*)(void *)> numbers(CollectMaterialNumbers(data, &n), std::free);
        copy->mats.assign(numbers.get(), numbers.get() + n);
    }
    // Numbers run from an origin and stop at the largest int.
    auto numbers_from = [](int origin, long count, std::vector<int> *out) {
        out->clear();
        const long last = std::min(static_cast<long>(origin) + count - 1, static_cast<long>(INT_MAX));
        for (long k = origin; k <= last; ++k)
            out->push_back(static_cast<int>(k));
    };
    copy->blockorigin = data->blockorigin;
    int n = data->nqmesh + data->numesh;
    if (st->allblocks) {
        st->nblocks_data = data->nblocks;
        numbers_from(data->blockorigin, n, &st->blocks);
        copy->blocks = st->blocks;
        copy->nblocks_data = data->nblocks;
    }
    copy->grouporigin = data->grouporigin;
    if (st->allgroups) {
        st->ngroups_data = data->ngroups;
        // Each group holds a block: no more groups are listed than the
        // data has blocks, whatever count the file gives.
        numbers_from(data->grouporigin, std::min(data->ngroups, std::max(data->nblocks, n)), &st->groups);
        copy->groups = st->groups;
        copy->ngroups_data = data->ngroups;
    }
    return made.release();
}

void FreeDBSelection(DBSelection *sel) { delete sel; }

IndexList *NewIndexList(int all, const int *values, int count)
{
    IndexList *l = static_cast<IndexList *>(std::calloc(1, sizeof(IndexList)));
    if (!l)
        throw std::bad_alloc();
    if (all || !values || count <= 0) {
        l->all = 1;
        return l;
    }
    l->values = static_cast<int *>(std::malloc(sizeof(int) * count));
    if (!l->values) {
        std::free(l);
        throw std::bad_alloc();
    }
    std::memcpy(l->values, values, sizeof(int) * count);
    l->count = count;
    return l;
}

void FreeIndexList(IndexList *list)
{
    if (!list)
        return;
    std::free(list->values);
    std::free(list);
}

DBSelectionPair *NewDBSelectionPair(int slot, IndexList *list, const MWD *data)
{
    std::unique_ptr<DBSelectionPair> p(new DBSelectionPair());
    p->selection = SnapshotDBSelection(slot, data);
    p->list = list;
    return p.release();
}

void FreeDBSelectionPair(DBSelectionPair *pair)
{
    if (!pair)
        return;
    FreeDBSelection(pair->selection);
    FreeIndexList(pair->list);
    delete pair;
}
