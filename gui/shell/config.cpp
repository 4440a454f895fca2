// The configuration store, the settings file's reader and writer, and the
// upgrade of settings written by older versions.
#include "gui/shell/config.h"

#include "common/safe_file.h"
#include "gui/shell/message_window.h"
#include "gui/shell/send_queue.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps the settings in memory as a linked list of sections, each with a linked list of key and
// value texts, and moves them to and from disk. Reading goes from the chosen path through checks
// on the opened file to the parser, which adds entries to the store and then runs the upgrade over
// all of it. Saving formats the store and hands the text to the safe file writer. New items go to
// the head of their list, so a text read and written again comes out in reverse order. The last
// functions build and merge X geometry texts.
ConfigSection *config_sections = nullptr;

namespace {

// A settings file is a few kilobytes; anything near this is not one.
constexpr off_t CONFIG_MAX_SIZE = 16 << 20;

std::string config_path;
// Tells whether config_path holds a choice; config_find_path sets it and config_reset_path clears
// it.
bool config_path_chosen = false;

char *copy_text(const char *text) {
    std::size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

void replace_text(char **slot, const char *text) {
    // Copied before the old text is freed, because text may point into the very string being
    // replaced.
    char *copy = copy_text(text);
    std::free(*slot);
    *slot = copy;
}

ConfigSection *find_section(const char *name) {
    for (ConfigSection *s = config_sections; s; s = s->next)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The working directory's settings file is used only when it is a regular
// file of the user's own that nobody else may change.
bool safe_local_file(const struct stat &st) {
    // Takes the result of lstat or fstat; after a plain stat a symbolic link would be judged by
    // its target. Mode 0644 passes, 0664 does not.
    return S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The format must hold exactly one %s, which receives the path. A text too long for the buffer is
// cut, not overrun.
void report(const char *format, const std::string &path) {
    char text[PATH_MAX + 256];
    std::snprintf(text, sizeof text, format, path.c_str());
    show_message(1, text);
}

}  // namespace

// Copies both texts and takes over chain as the rest of the list. The result belongs to whichever
// section it is linked into, and config_free releases it with free, so the memory has to come from
// malloc.
ConfigEntry *config_new_entry(const char *key, const char *value, ConfigEntry *chain) {
    ConfigEntry *e = static_cast<ConfigEntry *>(std::malloc(sizeof(ConfigEntry)));
    e->key = copy_text(key);
    e->value = copy_text(value);
    e->next = chain;
    return e;
}

// Takes ownership of chain. No search is made for a section of the same name: an older one stays
// in the list, hidden from find_section but still written by config_format.
void config_add_section(const char *name, ConfigEntry *chain) {
    ConfigSection *s = static_cast<ConfigSection *>(std::malloc(sizeof(ConfigSection)));
    s->name = copy_text(name);
    s->entries = chain;
    s->next = config_sections;
    config_sections = s;
}

// Null means either that there is no such section or that it is empty. The chain still belongs to
// the store.
ConfigEntry *config_find_section(const char *name) {
    ConfigSection *s = find_section(name);
    return s ? s->entries : nullptr;
}

void config_add_entry(const char *section, const char *key, const char *value) {
    ConfigSection *s = find_section(section);
    if (!s) {
        config_add_section(section, nullptr);
        // config_add_section has just put the new section at the head.
        s = config_sections;
    }
    s->entries = config_new_entry(key, value, s->entries);
}

// Replaces a value where config_add_entry would add a second entry. If the key is already there
// several times, all of its entries get the new value, so it does not matter which one a reader
// picks.
void config_set_value(const char *section, const char *key, const char *value) {
    ConfigSection *s = find_section(section);
    if (!s) {
        config_add_section(section, config_new_entry(key, value, nullptr));
        return;
    }
    bool found = false;
    for (ConfigEntry *e = s->entries; e; e = e->next) {
        if (std::strcmp(e->key, key) == 0) {
            replace_text(&e->value, value);
            found = true;
        }
    }
    if (!found) s->entries = config_new_entry(key, value, s->entries);
}

void config_free() {
    while (ConfigSection *s = config_sections) {
        // Unlinked before it is freed, so the head never points at released memory and ends as
        // null, ready for the store to be filled again.
        config_sections = s->next;
        while (ConfigEntry *e = s->entries) {
            s->entries = e->next;
            std::free(e->key);
            std::free(e->value);
            std::free(e);
        }
        std::free(s->name);
        std::free(s);
    }
}

const std::string &config_find_path() {
    if (config_path_chosen) return config_path;
    config_path_chosen = true;
    struct stat st;
    const char *home = std::getenv("HOME");
    if (::lstat(CONFIG_FILE_NAME, &st) == 0) {
        // Without HOME there is no other place to look, so the local name is chosen even when the
        // check fails; config_read repeats the check and refuses the file then.
        if (safe_local_file(st) || !home) {
            config_path = CONFIG_FILE_NAME;
            return config_path;
        }
        report("The settings file ./%s is not a file of your own that only you can change; "
               "it is ignored.\n",
               CONFIG_FILE_NAME);
    }
    config_path = home ? std::string(home) + "/" + CONFIG_FILE_NAME : CONFIG_FILE_NAME;
    return config_path;
}

void config_reset_path() {
    config_path.clear();
    config_path_chosen = false;
}

// Splits each line at its first dot, then at the first run of blanks: "mesh.error   0.01" gives
// section "mesh", key "error", value "0.01". A key may therefore hold dots but no blanks, a
// section name no dots, and a value may hold both. The text need not end in a newline.
void config_parse_text(const char *text, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
        const char *line = text + at;
        const char *nl = static_cast<const char *>(std::memchr(line, '\n', length - at));
        std::size_t n = nl ? static_cast<std::size_t>(nl - line) : length - at;
        // Steps over the newline too; after a last line without one, at ends up beyond length and
        // the loop stops.
        at += n + 1;
        const char *end = line + n;
        const char *dot = static_cast<const char *>(std::memchr(line, '.', n));
        if (!dot) continue;
        const char *key = dot + 1;
        const char *key_end = key;
        while (key_end < end && !is_blank(*key_end)) ++key_end;
        const char *value = key_end;
        while (value < end && is_blank(*value)) ++value;
        // Lines with an empty key or without a value are skipped, so an entry whose value is empty
        // does not survive being written and read back.
        if (key_end == key || value == key_end || value == end) continue;
        std::string section(line, dot), k(key, key_end), v(value, end);
        config_add_entry(section.c_str(), k.c_str(), v.c_str());
    }
    // Run only after the last line, since the version entry that decides the upgrades may stand
    // anywhere in the text.
    config_upgrade();
}

int config_read() {
    const std::string &path = config_find_path();
    bool local = path == CONFIG_FILE_NAME;
    // A local file must not be a link, while the one under HOME may be, for users who link to
    // their dotfiles.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (local ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (errno != ENOENT) report("The settings file %s cannot be opened; the default settings are used.\n", path);
        return -1;
    }
    struct stat st;
    // Checked again on the open descriptor, because the name may have come to mean another file
    // since config_find_path looked at it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (local && !safe_local_file(st))) {
        ::close(fd);
        report("The settings file %s is not a file of your own that only you can change; "
               "the default settings are used.\n",
               path);
        return -1;
    }
    if (st.st_size > CONFIG_MAX_SIZE) {
        ::close(fd);
        report("The settings file %s is too large to be a settings file; the default settings are used.\n", path);
        return -2;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t r = ::read(fd, &text[got], text.size() - got);
        // A signal may interrupt the read before any data arrives; that is no failure, so the read
        // is tried again.
        if (r < 0 && errno == EINTR) continue;
        // Zero here means that the file became shorter after fstat; the size test below then
        // reports it as incomplete.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (got < text.size()) {
        report("The settings file %s could not be read whole; the default settings are used.\n", path);
        return -2;
    }
    // Keys and values are stored as C strings, so a NUL byte would silently cut a value short.
    if (text.find('\0') != std::string::npos) {
        report("The settings file %s is damaged; the default settings are used.\n", path);
        return -3;
    }
    text += '\n';
    config_parse_text(text.data(), text.size());
    return 0;
}

// Walks both lists from the head, so the newest section and entry come first. "mesh.error" has 10
// characters and is filled up with 10 spaces, while a name of 20 or more gets a single space,
// which the parser needs to tell key from value.
std::string config_format() {
    std::string out;
    for (ConfigSection *s = config_sections; s; s = s->next) {
        for (ConfigEntry *e = s->entries; e; e = e->next) {
            std::string name = std::string(s->name) + "." + e->key;
            if (name.size() < CONFIG_KEY_COLUMN)
                name.resize(CONFIG_KEY_COLUMN, ' ');
            else
                name += ' ';
            out += name;
            out += e->value;
            out += '\n';
        }
    }
    return out;
}

int config_write() {
    // A settings file that is a link to the user's own dotfiles stays a
    // link: the file it names is replaced.
    return safe_write_file(config_find_path().c_str(), config_format(), 0644);
}

void config_write_reported() {
    if (config_write() == 0) return;
    std::string text = "The settings could not be saved to " + config_find_path() + ": " + std::strerror(errno) + ".";
    show_message(0, text.c_str());
}

// Reads up to three numbers separated by dots and stops at the first character that does not fit,
// leaving the remaining parts at 0: "3.10" gives 3, 10, 0 and "4.1b" gives 4, 1, 0. Null gives all
// zeros.
void parse_version(const char *text, int *major, int *minor, int *patch) {
    int *parts[3] = {major, minor, patch};
    for (int *p : parts) *p = 0;
    if (!text) return;
    const char *c = text;
    while (is_blank(*c)) ++c;
    for (int i = 0; i < 3; ++i) {
        if (*c < '0' || *c > '9') return;
        long v = 0;
        while (*c >= '0' && *c <= '9') {
            // Once v reaches INT_MAX / 10 further digits are skipped, which keeps the result
            // within an int.
            if (v < INT_MAX / 10) v = v * 10 + (*c - '0');
            ++c;
        }
        *parts[i] = static_cast<int>(v);
        if (*c != '.') return;
        ++c;
    }
}

namespace {

struct Version {
    int major, minor, patch;
};

// Compares numbers, not text, so 3.10.0 is not older than 3.4.0.
bool older(const Version &v, int a, int b, int c) {
    if (v.major != a) return v.major < a;
    if (v.minor != b) return v.minor < b;
    return v.patch < c;
}

bool same(const Version &v, int a, int b, int c) { return v.major == a && v.minor == b && v.patch == c; }

bool is(const char *text, const char *name) { return std::strcmp(text, name) == 0; }

bool one_of(const char *text, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (is(text, n)) return true;
    return false;
}

// "300x200+10+20" keeps "+10+20"; a value without "+" stays.
void position_only(ConfigEntry *e) {
    if (const char *plus = std::strchr(e->value, '+')) replace_text(&e->value, std::string(plus).c_str());
}

// Holds "preferences", the new name of "personalize": the rename in config_upgrade comes before
// the test against this list, so renamed sections are covered as well.
const std::initializer_list<const char *> RULE8_SECTIONS = {
    "blockplot", "bnd",  "iso",   "smat", "label", "mesh",    "surf",
    "vec",       "curve", "pick", "refl", "oslice", "iselect", "preferences"};

// Gives 0.0.0 when no usable version entry is found, which counts as older than every release and
// makes all the "older" rules apply.
Version settings_version() {
    Version v = {0, 0, 0};
    for (ConfigEntry *e = config_find_section("main"); e; e = e->next) {
        if (is(e->key, "version") && std::strncmp(e->value, "Korvex ", 7) == 0) {
            // Starts at the blank after "Korvex", which parse_version skips.
            parse_version(e->value + 6, &v.major, &v.minor, &v.patch);
            break;
        }
    }
    return v;
}

}  // namespace

// Applies the rules in one pass over the store, changing entries in place. Each rule tests the
// version found at the start, so a 2.7.0 file goes through all the later "older" steps too. Later
// rules see the names and values left by earlier ones, so their order matters. Shortening a
// geometry twice does no harm: "+10+20" stays as it is.
void config_upgrade() {
    const Version v = settings_version();
    for (ConfigSection *s = config_sections; s; s = s->next) {
        // Remembered per section, because the two entries may come in either order and the colour
        // table can be settled only when both have been seen.
        ConfigEntry *file_entry = nullptr, *colortable_entry = nullptr;
        for (ConfigEntry *e = s->entries; e; e = e->next) {
            bool geometry = is(e->key, "geometry");
            if (older(v, 2, 7, 5) && is(s->name, "mesh") && is(e->key, "error")) replace_text(&e->value, "0.01");
            if (older(v, 3, 1, 0) && geometry) position_only(e);
            if (same(v, 3, 1, 3) && geometry && one_of(s->name, {"blockplot", "print", "reflectp", "save"}))
                position_only(e);
            if (older(v, 2, 8, 0) && is(s->name, "annot")) {
                static const char *const renames[][2] = {{"tickmarklocations", "2dtickmarklocations"},
                                                         {"tickmarks", "2dtickmarks"},
                                                         {"gridlines", "2dgridlines"},
                                                         {"axeslabels", "2daxeslabels"},
                                                         {"databaseinfolegend", "databaseinfo"}};
                for (const auto &r : renames) {
                    if (is(e->key, r[0])) {
                        replace_text(&e->key, r[1]);
                        break;
                    }
                }
                // The entry stays in the list, but a lookup of "viewport" no longer finds it.
                if (is(e->key, "viewport")) replace_text(&e->key, "xxxxxxxx");
            }
            // Renaming happens inside the entry loop: the first entry changes the section's name
            // and the others already see the new one. A section without entries keeps its old
            // name.
            if (older(v, 3, 1, 0) && is(s->name, "personalize")) replace_text(&s->name, "preferences");
            if (older(v, 3, 2, 4) && geometry && one_of(s->name, {"save", "print"})) position_only(e);
            if (older(v, 3, 3, 0) && one_of(s->name, RULE8_SECTIONS)) {
                if (geometry) position_only(e);
                if (one_of(e->key, {"linecolor", "textcolor", "wirecolor", "surfacecolor"})) {
                    if (is(e->value, "White"))
                        replace_text(&e->value, "Foreground");
                    else if (is(e->value, "Black"))
                        replace_text(&e->value, "Background");
                }
            }
            if (older(v, 3, 3, 0)) {
                int n = 1;
                if (is(s->name, "oslice") && is(e->key, "percent") && std::sscanf(e->value, "%d", &n) == 1 && n == 0)
                    replace_text(&e->value, "50");
                if (is(s->name, "file") && is(e->key, "filter") && is(e->value, "*.*")) replace_text(&e->value, "*");
                if (is(s->name, "movie") && is(e->key, "moviefiletype") && is(e->value, "mpeg"))
                    replace_text(&e->value, "tiff");
            }
            if (older(v, 3, 3, 2) && is(s->name, "palette") && std::strncmp(e->key, "palette_", 8) == 0)
                replace_text(&e->key, "colors");
            if (older(v, 3, 3, 5) && geometry && one_of(s->name, {"spec", "expr"})) position_only(e);
            if (older(v, 3, 4, 0)) {
                if (geometry && one_of(s->name, {"aslice", "palette", "color"})) position_only(e);
                if (is(s->name, "color")) {
                    if (is(e->key, "filename")) {
                        replace_text(&e->key, "file");
                        file_entry = e;
                    } else if (is(e->key, "colortable")) {
                        colortable_entry = e;
                    }
                }
            }
            if (older(v, 4, 0, 0)) {
                if (geometry && one_of(s->name, {"annot", "block", "preferences", "pc"})) position_only(e);
                if (is(s->name, "mat")) replace_text(&s->name, "matsel");
                if (is(s->name, "pc") && is(e->key, "log")) {
                    replace_text(&e->key, "scaling");
                    replace_text(&e->value, is(e->value, "on") ? "log" : "linear");
                }
            }
            if (older(v, 4, 1, 0) && is(s->name, "movie") && is(e->key, "resolution")) {
                replace_text(&e->key, "width");
                // One resolution becomes an equal width and height: "resolution 400" turns into
                // "width 400" and "height 400". The new entry is linked in right after this one,
                // so the loop visits it next, where no rule matches it.
                e->next = config_new_entry("height", e->value, e->next);
            }
        }
        // "External" meant the table named by the file entry, so that name takes its place;
        // without a file entry it becomes "hot".
        if (older(v, 3, 4, 0) && colortable_entry && is(colortable_entry->value, "External"))
            replace_text(&colortable_entry->value, file_entry ? file_entry->value : "hot");
    }
}

void get_window_geometry(Widget w, char *buffer, int *visible) {
    *visible = 0;
    // A widget that is not realized has no window; the buffer then keeps what the caller put
    // there.
    if (!w || !XtWindow(w)) return;
    Display *d = XtDisplay(w);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, XtWindow(w), &a)) return;
    // The place is that of the outermost window holding this one: the
    // frame a window manager put around it, or the window itself.  A
    // window manager puts a frame where a geometry asks, so the place comes
    // back as it was; the window's own place inside the frame would move it
    // down by the frame's title at every save and start.
    int x = 0, y = 0;
    Window win = XtWindow(w);
    // Climbs until the parent is the root. A 300x200 window at 4,24 inside a frame at 100,50 gives
    // "300x200+100+50": the size is the window's own, the place the frame's.
    for (;;) {
        XWindowAttributes wa;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XGetWindowAttributes(d, win, &wa) || !XQueryTree(d, win, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        x = wa.x;
        y = wa.y;
        if (!parent || parent == root) break;
        win = parent;
    }
    std::sprintf(buffer, "%dx%d+%d+%d", a.width, a.height, x, y);
    *visible = a.map_state == IsViewable;
}

namespace {

// A negative number brings its own minus sign, so a plus is written only for an offset counted
// from the left or top edge: x -5 with XNegative and y 7 give "-5+7".
void format_position(char *out, int x, int y, int flags) {
    bool xneg = flags & XNegative, yneg = flags & YNegative;
    std::sprintf(out, xneg ? (yneg ? "%d%d" : "%d+%d") : (yneg ? "+%d%d" : "+%d+%d"), x, y);
}

}  // namespace

// Merges the settings' geometry into buffer, which is both input and output. With a position only,
// buffer becomes just that position; with a size only, the position already in buffer is kept;
// with neither, buffer stays unchanged.
void merge_geometry(const char *settings, char *buffer) {
    int x = 0, y = 0;
    unsigned int w = 0, h = 0;
    int flags = XParseGeometry(settings, &x, &y, &w, &h);
    bool size = (flags & WidthValue) && (flags & HeightValue);
    bool position = (flags & XValue) && (flags & YValue);
    char pos[48];
    if (!size) {
        if (position) {
            format_position(pos, x, y, flags);
            std::strcpy(buffer, pos);
        }
        return;
    }
    if (!position) {
        int ox = 0, oy = 0;
        unsigned int ow = 0, oh = 0;
        // The flags are replaced along with the numbers, so the edges match the position used:
        // "300x200" merged into "100x100-5+7" gives "300x200-5+7".
        flags = XParseGeometry(buffer, &ox, &oy, &ow, &oh);
        // A missing or half-given position counts as none, and the window goes to "+0+0".
        if (!((flags & XValue) && (flags & YValue))) {
            ox = oy = 0;
            flags = 0;
        }
        x = ox;
        y = oy;
    }
    format_position(pos, x, y, flags);
    std::sprintf(buffer, "%ux%u%s", w, h, pos);
}
