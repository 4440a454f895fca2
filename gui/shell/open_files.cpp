// The open-files table, its families and the commands that make the
// engine open files.  Every path goes into a command line through the one
// quoting function.
#include "gui/shell/open_files.h"

#include "gui/controls/block_select.h"
#include "gui/controls/group_select.h"
#include "gui/controls/species_select.h"
#include "gui/plotwin/op_windows.h"
#include "gui/shell/animation.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/shown_names.h"
#include "gui/shell/window_manage.h"

#include <sys/stat.h>

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the files and simulations the user has open and tells the engine to open them. Entries
// refer to each other by table index: family_next links a family into a ring and family_pos is 0
// at its head, so replacing the table means remapping the indexes held by windows and plots.
// set_open_files does that, carries over what was already read, and sends open commands again for
// windows whose family changed. install_window_file copies an entry's information into the active
// window, and the send functions turn entries into command lines.
OpenFileTable open_files;
// While this is nonzero, set_open_files leaves a family in table order; at 0 it runs
// order_family_by_time, which may drop members.
int pref_ignore_file_times = 1;

namespace {

// Null until set_file_time_reader is called; until then order_family_by_time leaves unread times
// at NO_FILE_TIME.
double (*file_time_reader)(const char *, const char *) = nullptr;

char *dup_text(const char *text) { return text ? strdup(text) : nullptr; }

// family_next is left at 0 here, which would link the entry to index 0, so whoever adds the entry
// to a table has to set it: the append functions do, and build_families does for a whole table.
OpenFile new_entry() {
    OpenFile f = {};
    f.time = NO_FILE_TIME;
    f.blockorigin = f.grouporigin = 1;
    return f;
}

}  // namespace

// For a simulation only the array of names is freed, not the strings in it, so sim must be right
// before this runs. Clearing the pointers makes a second call harmless.
void free_open_file_information(OpenFile &f) {
    if (!f.sim && f.var_names)
        for (int i = 0; i < f.var_count; ++i) std::free(f.var_names[i]);
    std::free(f.var_names);
    std::free(f.var_types);
    std::free(f.matnos);
    std::free(f.nmatspec);
    f.var_names = nullptr;
    f.var_types = nullptr;
    f.matnos = f.nmatspec = nullptr;
    f.var_count = 0;
}

namespace {

// The pointers dir and name are not cleared, so the entry has to be discarded afterwards.
void free_entry(OpenFile &f, bool with_information) {
    std::free(f.dir);
    std::free(f.name);
    if (with_information) free_open_file_information(f);
}

// The new entry takes over the old one's time and information (not its
// modification time, so that it is read again when next resolved).
void take_over(OpenFile &to, OpenFile &from) {
    to.time = from.time;
    to.var_names = from.var_names;
    to.var_types = from.var_types;
    to.var_count = from.var_count;
    to.nmat = from.nmat;
    to.matnos = from.matnos;
    to.nmatspec = from.nmatspec;
    to.nblocks = from.nblocks;
    to.ngroups = from.ngroups;
    to.blockorigin = from.blockorigin;
    to.grouporigin = from.grouporigin;
    // The arrays now belong to the new entry. Without this, freeing the old entry in
    // set_open_files would free them under the new one.
    from.var_names = nullptr;
    from.var_types = nullptr;
    from.matnos = from.nmatspec = nullptr;
    from.var_count = 0;
}

bool valid(int index) { return index >= 0 && index < static_cast<int>(open_files.size()); }

// The ring's members from its head, in ring order.
std::vector<int> ring_of(int index) {
    // Gives the same list whichever member is asked for: in the ring 3, 4, 5 each index yields 3,
    // 4, 5. An index outside the table yields an empty list, so callers that use front() or back()
    // check the index first.
    std::vector<int> members;
    if (!valid(index)) return members;
    int head = family_head(index);
    int i = head;
    // The size test ends the walk if the links never lead back to the head.
    do {
        members.push_back(i);
        i = open_files[i].family_next;
    } while (i != head && valid(i) && members.size() <= open_files.size());
    return members;
}

// Splits "file/inner" at its first '/'.
bool split_inner(const char *name, std::string &file, std::string &inner) {
    // "a.dat/x/y" gives file "a.dat" and inner "x/y". Without a slash inner is empty and the
    // result is false; a null name counts as empty.
    const char *slash = std::strchr(name ? name : "", '/');
    if (!slash) {
        file = name ? name : "";
        inner.clear();
        return false;
    }
    file.assign(name, slash);
    inner = slash + 1;
    return true;
}

std::string join(const char *dir, const std::string &name) { return std::string(dir ? dir : "") + "/" + name; }

// Hands the active window's materials, species, blocks and groups to the selection controls.
// set_open_files passes blocks as false when the window has no file.
void pass_materials_on(const WindowState &w, bool blocks) {
    matselSetMaterials(w.material_count, w.materials);
    specSetSpecies(w.material_count, w.material_second, w.materials);
    if (blocks) {
        blockSetBlocks(w.block_count, w.first_block);
        groupSetGroups(w.group_count, w.first_group);
    }
}

// Puts the window in its state without a file. A state_count of 1 also makes install_window_file
// take the next family member's own position as the window's state.
void reset_window_file(WindowState &w) {
    w.current_file = -1;
    w.state_index = 0;
    w.state_count = 1;
    w.time = w.first_time = w.last_time = 0;
    free_window_variables(w);
    w.material_count = 0;
    std::free(w.materials);
    std::free(w.material_second);
    w.materials = w.material_second = nullptr;
    w.block_count = w.group_count = 0;
    w.first_block = w.first_group = 1;
}

// The index must be valid, since an empty ring has no front. The times are those of the ring's two
// ends, not a computed minimum and maximum.
void family_times(WindowState &w, int index) {
    std::vector<int> ring = ring_of(index);
    w.first_time = open_files[ring.front()].time;
    w.last_time = open_files[ring.back()].time;
}

}  // namespace

// Null elements stay null in the copy. The caller owns both the array and its strings, and frees
// them as free_window_variables does.
char **copy_texts(char *const *texts, int count) {
    if (!texts || count <= 0) return nullptr;
    auto **copy = static_cast<char **>(std::calloc(static_cast<std::size_t>(count), sizeof(char *)));
    for (int i = 0; i < count; ++i) copy[i] = dup_text(texts[i]);
    return copy;
}

// Returns null for a null array or a count of 0 or less, so the caller can free the result in
// every case.
int *copy_ints(const int *values, int count) {
    if (!values || count <= 0) return nullptr;
    auto *copy = static_cast<int *>(std::malloc(static_cast<std::size_t>(count) * sizeof(int)));
    std::memcpy(copy, values, static_cast<std::size_t>(count) * sizeof(int));
    return copy;
}

// variable_count drives the loop, so call this before storing a new count or new names in the
// window.
void free_window_variables(WindowState &w) {
    if (w.variable_names)
        for (int i = 0; i < w.variable_count; ++i) std::free(w.variable_names[i]);
    std::free(w.variable_names);
    std::free(w.variable_types);
    w.variable_names = nullptr;
    w.variable_types = nullptr;
    w.variable_count = 0;
}

// The size before the push is the index the entry will get, so it starts as a ring of one that
// points to itself.
void append_open_file(const char *dir, const char *name) {
    OpenFile f = new_entry();
    f.dir = dup_text(dir);
    f.name = dup_text(name);
    f.family_next = static_cast<int>(open_files.size());
    open_files.push_back(f);
}

// dir stays null for a simulation; find_open_file relies on the sim flag instead when it is given
// no directory.
void append_open_simulation(const char *name, int sim_id) {
    OpenFile f = new_entry();
    f.sim = 1;
    f.sim_state = 2;
    f.name = dup_text(name);
    f.sim_id = sim_id;
    f.family_next = static_cast<int>(open_files.size());
    open_files.push_back(f);
}

// The entries hold plain pointers that the vector would not free. clear_open_files works on the
// global table by name, so that table is meant to be the only instance.
OpenFileTable::~OpenFileTable() { clear_open_files(); }

int open_file_count() { return static_cast<int>(open_files.size()); }

// Windows and plots keep their indexes, which no longer point at an entry; valid() turns them away
// while the table is empty.
void clear_open_files() {
    for (OpenFile &f : open_files) free_entry(f, true);
    open_files.clear();
}

// ---- families ----

std::string family_pattern(const std::string &name) {
    // The last run of digits becomes the star, provided it ends the name or is followed by a dot.
    // "wave0012.dat" gives "wave*.dat", and "run7" gives "run*".
    std::size_t end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    if (end == 0) return "";
    std::size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    // "a1b.dat" ends up here: its last digit is followed by "b", so it has no pattern and stays
    // out of families.
    if (end != name.size() && name[end] != '.') return "";
    return name.substr(0, start) + "*" + name.substr(end);
}

// The star stands for digits only, in any number, even none: "wave*.dat" matches "wave9.dat",
// "wave10.dat" and "wave.dat", but not "wave1b.dat".
int match_family_pattern(const std::string &pattern, const std::string &name) {
    std::size_t star = pattern.find('*');
    if (star == std::string::npos) return 0;
    std::string before = pattern.substr(0, star), after = pattern.substr(star + 1);
    // Keeps the two fixed parts from overlapping: "ab*b" must not match "ab", though that name
    // both starts with "ab" and ends with "b".
    if (name.size() < before.size() + after.size()) return 0;
    if (name.compare(0, before.size(), before) != 0) return 0;
    if (name.compare(name.size() - after.size(), after.size(), after) != 0) return 0;
    for (std::size_t i = before.size(); i < name.size() - after.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    return 1;
}

// The links are indexes into this very table, so it has to be complete and must become open_files
// without being reordered.
void build_families(std::vector<OpenFile> &table) {
    int n = static_cast<int>(table.size());
    for (int i = 0; i < n;) {
        table[i].family_pos = 0;
        table[i].family_next = i;
        std::string pattern = table[i].sim ? "" : family_pattern(table[i].name ? table[i].name : "");
        int last = i;
        // Only neighbours in the table join: the run grows while the next file has the same
        // directory and fits the first file's pattern. Simulations get an empty pattern and stay
        // alone.
        while (!pattern.empty() && last + 1 < n && !table[last + 1].sim && table[last + 1].dir && table[i].dir &&
               !std::strcmp(table[last + 1].dir, table[i].dir) &&
               match_family_pattern(pattern, table[last + 1].name ? table[last + 1].name : ""))
            ++last;
        // A run at indexes 2, 3, 4 gets positions 0, 1, 2 and links 3, 4, 2, the last one closing
        // the ring.
        for (int m = i; m <= last; ++m) {
            table[m].family_pos = m - i;
            table[m].family_next = m == last ? i : m + 1;
        }
        i = last + 1;
    }
}

// Follows the links until position 0. The step limit ends the search if a ring has no such member.
int family_head(int index) {
    if (!valid(index)) return -1;
    int i = index;
    for (std::size_t steps = 0; open_files[i].family_pos != 0 && steps <= open_files.size(); ++steps)
        i = open_files[i].family_next;
    return i;
}

void set_file_time_reader(double (*reader)(const char *, const char *)) { file_time_reader = reader; }

// Does not sort: it walks the ring and unlinks each member whose time is earlier than that of the
// last one kept. Times 0, 2, 1, 3 keep 0, 2, 3 and drop the third file, which becomes a ring of
// one. Equal times are kept.
void order_family_by_time(int a) {
    if (!valid(a) || open_files[a].family_next == a) return;
    std::vector<int> ring = ring_of(a);
    if (!open_files[a].sim)
        for (int m : ring)
            if (open_files[m].time == NO_FILE_TIME && file_time_reader)
                open_files[m].time = file_time_reader(open_files[m].dir, open_files[m].name);
    int head = ring.front();
    double last = open_files[head].time;
    int previous = head;
    std::string dropped;
    for (std::size_t k = 1; k < ring.size(); ++k) {
        OpenFile &f = open_files[ring[k]];
        if (f.time < last) {
            // The previous member takes over this one's link before the next lines point it at
            // itself; the other way round the rest of the ring would be lost.
            open_files[previous].family_next = f.family_next;
            f.family_pos = 0;
            f.family_next = ring[k];
            dropped += std::string("\n\t") + (f.name ? f.name : "");
        } else {
            last = f.time;
            previous = ring[k];
        }
    }
    if (!dropped.empty()) {
        // Read again after the unlinking, so that positions run without gaps: 0, 1, 2 in place of
        // 0, 1, 3.
        std::vector<int> kept = ring_of(head);
        for (std::size_t k = 1; k < kept.size(); ++k) open_files[kept[k]].family_pos = static_cast<int>(k);
        show_message(1, ("The following files were dropped from the family because their times were out of "
                         "sequence:" + dropped).c_str());
    }
    std::vector<int> kept = ring_of(head);
    if (kept.size() > 1) {
        bool same = true;
        for (int m : kept) same = same && open_files[m].time == open_files[head].time;
        // Equal times cannot place the slider, so the family is dissolved and each member becomes
        // a ring of one.
        if (same) {
            for (int m : kept) {
                open_files[m].family_pos = 0;
                open_files[m].family_next = m;
            }
            show_message(1, "The files in the family either had no times in them, or they all had the same times.  "
                            "The time slider is inoperative.");
        }
    }
}

int family_size() {
    int file = window_table[active_window].current_file;
    return valid(file) ? static_cast<int>(ring_of(file).size()) : 1;
}

// A file alone in its ring is in no family, so the result is 0 even when a and b are the same
// index.
int in_same_family(int a, int b) {
    if (!valid(a) || !valid(b) || open_files[a].family_next == a) return 0;
    for (int m : ring_of(a))
        if (m == b) return 1;
    return 0;
}

// Starts from the active window's file and returns a table index, or -1 if that window has no
// file. It expects times to rise along the ring.
int family_member_near_time(double t) {
    int cur = window_table[active_window].current_file;
    if (!valid(cur)) return -1;
    // The walk below only goes forward, so an earlier time has to start again at the head. The
    // walk stops at the last member, whose link leads back to a lower index.
    if (t < open_files[cur].time) cur = family_head(cur);
    while (t > open_files[cur].time && open_files[cur].family_next > cur) cur = open_files[cur].family_next;
    // The walk stops at the first member not before t, so the one before it may be closer. With
    // times 0, 10, 20 and t at 14 it stops at 20, then steps back to 10, since 4 is less than 6. A
    // tie keeps the later member.
    if (cur > 0 && open_files[cur - 1].family_next == cur &&
        std::fabs(t - open_files[cur - 1].time) < std::fabs(t - open_files[cur].time))
        cur = cur - 1;
    return cur;
}

// A failure is shown to the user and returned as 0.
time_t file_mtime(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        char text[4200];
        std::snprintf(text, sizeof text, "Unable to determine file information for file \"%s\".", path.c_str());
        show_message(0, text);
        return 0;
    }
    return st.st_mtime;
}

// ---- the table as a whole ----

void set_open_files(const char *const *dirs, const char *const *names, const int *sim_ids, int count,
                    int simulations) {
    // The call replaces either the files or the simulations and carries the other kind over, with
    // simulations first in the new table. This is a reference to open_files, so after the swap
    // below it names the new table; the old count is therefore taken now.
    std::vector<OpenFile> &old = open_files;
    int old_count = static_cast<int>(old.size());
    int old_sims = 0;
    while (old_sims < old_count && old[old_sims].sim) ++old_sims;
    std::vector<OpenFile> table;
    std::vector<bool> known;
    // Old index to new index. Entries that vanish get negative numbers further down.
    std::vector<int> map(static_cast<std::size_t>(old_count), 0);
    std::vector<bool> carried(static_cast<std::size_t>(old_count), false);
    // Copies the strings, because the old entries that some of them come from are freed at the
    // end. It also keeps known in step with table.
    auto make = [&](const char *dir, const char *name, int sim, int id) {
        OpenFile f = new_entry();
        f.sim = sim;
        f.sim_state = sim ? 2 : 0;
        f.dir = sim ? nullptr : dup_text(dir);
        f.name = dup_text(name);
        f.sim_id = id;
        table.push_back(f);
        known.push_back(false);
    };
    auto carry = [&](int o) {
        make(old[o].dir, old[o].name, old[o].sim, old[o].sim_id);
        take_over(table.back(), old[o]);
        known.back() = true;
        map[o] = static_cast<int>(table.size()) - 1;
        carried[o] = true;
    };
    if (!simulations) {
        for (int o = 0; o < old_sims; ++o) carry(o);
        int first_new = static_cast<int>(table.size());
        for (int i = 0; i < count; ++i) make(dirs[i], names[i], 0, 0);
        // A file is the same one if both directory and name agree. The known test lets each new
        // entry take over from one old entry only, so a second old entry with the same path goes
        // on to the next match.
        for (int o = old_sims; o < old_count; ++o)
            for (int n = first_new; n < static_cast<int>(table.size()); ++n)
                if (!known[n] && !std::strcmp(table[n].name, old[o].name) && table[n].dir && old[o].dir &&
                    !std::strcmp(table[n].dir, old[o].dir)) {
                    take_over(table[n], old[o]);
                    known[n] = true;
                    map[o] = n;
                    carried[o] = true;
                    break;
                }
    } else {
        for (int i = 0; i < count; ++i) make(nullptr, names[i], 1, sim_ids ? sim_ids[i] : 0);
        int new_sims = static_cast<int>(table.size());
        for (int o = old_sims; o < old_count; ++o) carry(o);
        // Simulations match by name alone. take_over leaves sim_id untouched, so the entry keeps
        // the id given in this call.
        for (int o = 0; o < old_sims; ++o)
            for (int n = 0; n < new_sims; ++n)
                if (!known[n] && !std::strcmp(table[n].name, old[o].name)) {
                    take_over(table[n], old[o]);
                    known[n] = true;
                    map[o] = n;
                    carried[o] = true;
                    break;
                }
    }
    int vanished = 0;
    std::vector<const char *> old_dirs, old_names;
    for (int o = 0; o < old_count; ++o) {
        // Each vanished entry gets its own number, -1, -2 and so on. The directories and names
        // collected here are borrowed from the old entries, not copied.
        if (!carried[o]) map[o] = --vanished;
        old_dirs.push_back(old[o].dir);
        old_names.push_back(old[o].name);
    }
    build_families(table);
    // Each window's family as the engine has it: its frames follow the
    // ring's order.
    std::vector<std::vector<int>> sent_rings(WINDOW_TABLE_SIZE);
    // Has to come before the swap: ring_of reads open_files, and the windows still hold old
    // indexes.
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) sent_rings[w] = ring_of(window_table[w].current_file);
    // The plots and windows are remapped while the old names still live.
    std::vector<OpenFile> previous;
    // After the two swaps previous holds the old entries and open_files the new ones.
    previous.swap(open_files);
    open_files.swap(table);
    remap_plot_files(map.data(), old_dirs.data(), old_names.data(), old_count);
    remap_window_files(map.data(), old_count);
    for (OpenFile &f : previous) free_entry(f, true);

    bool sent = false;
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        WindowState &ws = window_table[w];
        int d = ws.current_file;
        if (!valid(d)) continue;
        std::vector<int> ring = ring_of(d);
        bool all_known = true;
        for (int m : ring) all_known = all_known && known[static_cast<std::size_t>(m)];
        // A family sorted anew (the same members in another order) is sent
        // again too: the engine would show other files than the window's.
        std::vector<int> before;
        // The old ring in new indexes, comparable with the new ring. A vanished member gives a
        // negative number and so never compares equal.
        for (int m : sent_rings[static_cast<std::size_t>(w)])
            before.push_back(m < old_count ? map[static_cast<std::size_t>(m)] : -1);
        // Nothing is sent if the window's family has the same size, members and order as before
        // and no member is new.
        if (static_cast<int>(ring.size()) == ws.state_count && all_known && before == ring) continue;
        ws.state_count = static_cast<int>(ring.size());
        ws.state_index = open_files[d].family_pos;
        if (!pref_ignore_file_times) {
            order_family_by_time(d);
            family_times(ws, d);
        }
        send_open_commands(w, 1, d, nullptr, nullptr);
        sent = true;
    }
    // The open commands select the windows they are for, so the engine is told the active window
    // again.
    if (sent) {
        char text[32];
        std::snprintf(text, sizeof text, "winset %d\n", active_window);
        send_command(text);
    }
    refresh_main_window();
    const WindowState &a = window_table[active_window];
    pass_materials_on(a, a.current_file >= 0);
}

// A window whose file vanished, or whose index lies outside the old table, is left without a file.
void remap_window_files(const int *map, int old_count) {
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        WindowState &ws = window_table[w];
        if (ws.current_file < 0) continue;
        int to = ws.current_file < old_count ? map[ws.current_file] : -1;
        if (to >= 0)
            ws.current_file = to;
        else
            reset_window_file(ws);
    }
}

namespace {

// The file the user picked last in the main window's list, by its
// directory and name (its index changes with the table).
struct PickedFile {
    bool set = false;
    bool sim = false;
    std::string dir, name;
} picked_file;

// Selects the item at position (from 1) without callbacks, scrolls it into
// the list's view and puts the keyboard's cursor on it, so that the arrow
// keys move on from the item the user sees.
void show_item(Widget list, int position) {
    XmListSelectPos(list, position, False);
    int top = 1, visible = 1;
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    if (visible < 1) visible = 1;
    // Scrolls only if needed. With top 5 and 10 visible, items 5 to 14 show; item 4 becomes the
    // top one and item 15 the bottom one.
    if (position < top)
        XmListSetPos(list, position);
    else if (position >= top + visible)
        XmListSetBottomPos(list, position);
    XmListSetKbdItemPos(list, position);
}

}  // namespace

void refill_file_list() {
    Widget list = main_selected_files_list();
    if (!list) return;
    // The row shows the active window's file; with none open there, the
    // file picked last, as Open, Overlay and Replace were offered for it.
    int shown = window_table[active_window].current_file;
    // A null directory makes find_open_file look among the simulations. If the picked file is gone
    // it returns -1 and no row is selected.
    if (!valid(shown) && picked_file.set)
        shown = find_open_file(picked_file.sim ? nullptr : picked_file.dir.c_str(), picked_file.name.c_str());
    XmListDeleteAllItems(list);
    int position = 0;
    for (std::size_t i = 0; i < open_files.size(); ++i) {
        char item[4200];
        // The number in the text is the table index from 0, while list positions count from 1,
        // hence the added 1 below.
        std::snprintf(item, sizeof item, open_files[i].sim ? "%d: %s (SIMULATION)" : "%d: %s", static_cast<int>(i),
                      open_files[i].name ? open_files[i].name : "");
        const std::string text = shown_name(list, item);
        XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
        if (static_cast<int>(i) == shown) position = static_cast<int>(i) + 1;
    }
    if (position > 0) show_item(list, position);
}

// An index outside the table forgets the pick.
void remember_picked_file(int index) {
    if (!valid(index)) {
        picked_file = {};
        return;
    }
    const OpenFile &f = open_files[index];
    picked_file = {true, f.sim != 0, f.dir ? f.dir : "", f.name ? f.name : ""};
}

// ---- windows ----

void install_window_file(int index, int force) {
    // Without variables the entry's information has not been filled in, and the window is left as
    // it was.
    if (!valid(index) || open_files[index].var_count <= 0) return;
    WindowState &w = window_table[active_window];
    // Must be worked out before current_file is overwritten.
    bool same = in_same_family(w.current_file, index) != 0;
    w.current_file = index;
    std::vector<int> ring = ring_of(index);
    int n = static_cast<int>(ring.size());
    // state_index changes if the window had a single state, if force is 1 or if the file is from
    // another family. Otherwise it stays: a window at state 3 remains there when another member of
    // its family is installed. The test needs the old state_count, so that is stored afterwards.
    if (n == 1)
        w.state_index = 0;
    else if (w.state_count == 1 || force == 1 || !same)
        w.state_index = open_files[index].family_pos;
    w.state_count = n;
    w.time = open_files[index].time;
    family_times(w, index);
    const OpenFile &f = open_files[index];
    // The window gets its own copies, so they outlive the table entry.
    free_window_variables(w);
    w.variable_names = copy_texts(f.var_names, f.var_count);
    w.variable_types = copy_ints(f.var_types, f.var_count);
    w.variable_count = f.var_count;
    std::free(w.materials);
    std::free(w.material_second);
    w.material_count = f.nmat;
    w.materials = copy_ints(f.matnos, f.nmat);
    w.material_second = copy_ints(f.nmatspec, f.nmat);
    w.block_count = f.nblocks;
    w.group_count = f.ngroups;
    w.first_block = f.blockorigin;
    w.first_group = f.grouporigin;
    pass_materials_on(w, true);
}

// Drops each plot's own directory and name and points it at the window's file. The label is
// rebuilt last, once the new index is in place.
void rebind_plots_to_window_file() {
    WindowState &w = window_table[active_window];
    for (PlotRecord *p = w.plots; p; p = p->next) {
        std::free(p->dir);
        std::free(p->name);
        p->dir = p->name = nullptr;
        p->flags &= ~PLOT_NO_DIRECTORY;
        p->file = w.current_file;
        rebuild_plot_label(p);
    }
}

// ---- command texts ----

void send_open_command(int window, const char *dir, const char *name) {
    // Directory "/d" and name "a.dat/x" open /d/a.dat and then cd to /x; without an inner part the
    // cd goes to /. If either quoted text comes back empty, nothing is sent.
    std::string file, inner;
    split_inner(name, file, inner);
    std::string path = quoted_name(join(dir, file).c_str());
    std::string where = path.empty() ? "" : quoted_name(("/" + inner).c_str());
    if (where.empty()) return;
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;open ", window);
    send_command((text + path + ";cd " + where + ";\n").c_str());
}

void send_replace_command(int window, const char *dir, const char *name) {
    std::string file, inner;
    bool has_inner = split_inner(name, file, inner);
    std::string path = quoted_name(join(dir, file).c_str());
    std::string where = path.empty() ? "" : quoted_name(("/" + inner).c_str());
    if (where.empty()) return;
    char text[64];
    // A name with an inner part is opened instead of replaced, so the window's plots have to be
    // drawn again below.
    std::snprintf(text, sizeof text, has_inner ? "winset %d;open " : "winset %d;replace ", window);
    send_command((text + path + ";cd " + where + "\n").c_str());
    if (has_inner) replot_window(window);
}

void send_addframe_command(const char *dir, const char *name) {
    // Here the inner part goes into the same argument: "/d" and "a.dat/x" become /d/a.dat:/x,
    // quoted as one.
    std::string file, inner;
    std::string path = split_inner(name, file, inner) ? join(dir, file) + ":/" + inner : join(dir, file);
    std::string q = quoted_name(path.c_str());
    if (!q.empty()) send_command(("addframe " + q + "\n").c_str());
}

void send_open_commands(int window, int with_family, int index, const char *dir, const char *name) {
    // A negative index means a file outside the table, described by dir and name; an index past
    // the end sends nothing.
    if (index < 0) {
        send_open_command(window, dir, name);
        return;
    }
    if (!valid(index)) return;
    OpenFile &f = open_files[index];
    if (f.sim) {
        simOpen(window, f.sim_id);
        f.sim_state = 0;
        return;
    }
    send_open_command(window, f.dir, f.name);
    // The frames go round the ring from index: opening 4 in the ring 3, 4, 5 sends 4, 5, 3.
    if (with_family == 1)
        for (int m = f.family_next; m != index && valid(m); m = open_files[m].family_next)
            send_addframe_command(open_files[m].dir, open_files[m].name);
}

// A simulation gets no command here, only its state reset. With setframe_only no file is named
// again, just the frame set.
void send_replace_commands(int window, int index, int setframe_only) {
    if (!valid(index)) return;
    OpenFile &f = open_files[index];
    if (f.sim) {
        f.sim_state = 0;
        return;
    }
    if (setframe_only) {
        send_setframe(window);
        return;
    }
    send_replace_command(window, f.dir, f.name);
    for (int m = f.family_next; m != index && valid(m); m = open_files[m].family_next)
        send_addframe_command(open_files[m].dir, open_files[m].name);
}

int open_family_frames(int start, int end, int stride) {
    int file = window_table[active_window].current_file;
    if (!valid(file)) return 0;
    // start and end are positions in this ring, both included. The result is the number of files
    // sent.
    std::vector<int> ring = ring_of(file);
    int size = static_cast<int>(ring.size());
    auto open = [&](int m) { send_open_command(active_window, open_files[m].dir, open_files[m].name); };
    if (size == 1) {
        open(file);
        return 1;
    }
    if (start == end) {
        // A single frame is clamped into the ring: 9 in a family of 3 opens position 2. A range
        // whose start lies outside sends nothing instead.
        open(ring[static_cast<std::size_t>(std::max(0, std::min(start, size - 1)))]);
        return 1;
    }
    if (start < 0 || start >= size) return 0;
    if (stride < 1) stride = 1;  // a stride of 0 would never move on
    open(ring[static_cast<std::size_t>(start)]);
    int sent = 1;
    // The first file is opened and the rest are added as frames: 0 to 4 by 2 sends 0, 2, 4 and
    // returns 3. An end past the ring is cut off.
    for (int pos = start + stride; pos <= end && pos < size; pos += stride) {
        send_addframe_command(open_files[ring[static_cast<std::size_t>(pos)]].dir,
                              open_files[ring[static_cast<std::size_t>(pos)]].name);
        ++sent;
    }
    return sent;
}

// ---- lookups used by the plot list and the main window ----

const char *open_file_dir(int index) { return valid(index) ? open_files[index].dir : nullptr; }
// The pointer is the table's own and lasts until the entry is freed, so copy the text to keep it
// across a change of the table.
const char *open_file_name(int index) { return valid(index) ? open_files[index].name : nullptr; }
int open_file_is_simulation(int index) { return valid(index) && open_files[index].sim; }
int open_file_sim_id(int index) { return valid(index) && open_files[index].sim ? open_files[index].sim_id : -1; }

// A null dir searches the simulations only, any other dir the files only. The first match wins,
// and -1 means none.
int find_open_file(const char *dir, const char *name) {
    for (std::size_t i = 0; i < open_files.size(); ++i) {
        const OpenFile &f = open_files[i];
        if (!f.name || !name || std::strcmp(f.name, name) != 0) continue;
        if (!dir ? f.sim : (!f.sim && f.dir && !std::strcmp(f.dir, dir))) return static_cast<int>(i);
    }
    return -1;
}
