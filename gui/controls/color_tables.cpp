// Colour tables and their command and settings texts (see color_tables.h).
#include "gui/controls/color_tables.h"

#include "common/safe_file.h"
#include "gui/shell/message_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/plot_commands.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the list of colour tables as two parallel vectors, names and definitions, and turns tables
// into engine commands, settings values and files. colorTableBuiltins() fills the list from the
// fixed data here, and colorTableStore() and colorParseTable() overwrite entries or append new
// ones. The bits in changed record what the engine has not been told yet: the settings reader sets
// them, and colorTableDefine() turns them into one "defct" line and clears them. Colour files take
// a separate path as plain RGB bytes, read and written without touching the list.
struct Builtin {
    const char *name, *label;
    int smooth, equal;
    std::vector<ColorControlPoint> points;
};

using BuiltinTable = Builtin[COLOR_TABLE_BUILTINS];

// The data is built on the first call and lives until the program ends, so names and labels taken
// from it stay valid.
const BuiltinTable &builtins() {
    static const Builtin b[] = {
        {"vrelblack", "Vrel black", 1, 0,
         {{0, 0, 0, 0}, {0.17f, 0, 0, 1}, {0.34f, 0, 1, 1}, {0.5f, 0, 1, 0}, {0.67f, 1, 1, 0}, {0.84f, 1, 0, 0},
          {1, 1, 0, 1}}},
        {"vrelwhite", "Vrel white", 1, 0,
         {{0, 1, 1, 1}, {0.17f, 0, 0, 1}, {0.34f, 0, 1, 1}, {0.5f, 0, 1, 0}, {0.67f, 1, 1, 0}, {0.84f, 1, 0, 0},
          {1, 1, 0, 1}}},
        {"contoured", "Contoured", 0, 1, {{0, 0, 0, 1}, {0.333f, 0, 1, 0}, {0.666f, 1, 1, 0}, {1, 1, 0, 0}}},
        {"gray", "Gray scale", 1, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}}},
        {"hot", "Hot to cold", 1, 0, {{0, 0, 0, 1}, {0.25f, 0, 1, 1}, {0.5f, 0, 1, 0}, {0.75f, 1, 1, 0}, {1, 1, 0, 0}}},
        {"rainbow", "Rainbow", 1, 0,
         {{0, 1, 0, 1}, {0.2f, 0, 0, 1}, {0.4f, 0, 1, 1}, {0.6f, 0, 1, 0}, {0.8f, 1, 1, 0}, {1, 1, 0, 0}}},
        {"xray", "Xray", 1, 0, {{0, 1, 1, 1}, {1, 0, 0, 0}}},
    };
    // The array takes its length from its entries, so adding a table without raising
    // COLOR_TABLE_BUILTINS stops the build here.
    static_assert(sizeof b / sizeof b[0] == COLOR_TABLE_BUILTINS, "one entry per built-in table");
    return b;
}

// The format must contain "%s": without it find() gives npos and replace() throws. Replacing text
// instead of printing into a buffer lets a path of any length through.
void file_error(const char *format, const char *path) {
    std::string text = format;
    text.replace(text.find("%s"), 2, path);
    show_message(0, text.c_str());
}

// A control point as " POSITION RED GREEN BLUE": the position is where the
// user put the point (a drag, a typed value, equal spacing) and keeps its
// float; the components are 8-bit colours (k/255), which four digits give
// back.
std::string point_text(double position, double red, double green, double blue) {
    // For example, the component 128/255 is written as 0.502, and 0.502 * 255 = 128.01 rounds back
    // to 128.
    char part[96];
    std::snprintf(part, sizeof part, " %.4g %.4g %.4g", red, green, blue);
    return " " + number_text("%.4g", position) + part;
}

}  // namespace

// Both vectors are emptied first, so user tables are lost. The new entries keep changed and
// modified at 0, which means colorTableDefine() has nothing to send for a built-in until it is
// edited.
void colorTableBuiltins(ColorTableList *list) {
    list->names.clear();
    list->tables.clear();
    for (const Builtin &b : builtins()) {
        ColorTableDef t;
        t.userDefined = 0;
        t.smooth = b.smooth;
        t.equal = b.equal;
        t.points = b.points;
        t.count = static_cast<int>(b.points.size());
        list->names.push_back(b.name);
        list->tables.push_back(t);
    }
}

const char *colorTableBuiltinName(int index) {
    return index >= 0 && index < COLOR_TABLE_BUILTINS ? builtins()[static_cast<std::size_t>(index)].name : nullptr;
}

int colorTableFind(const ColorTableList &list, const char *name) {
    if (!name) return -1;
    for (std::size_t i = 0; i < list.names.size(); ++i)
        if (strcasecmp(list.names[i].c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// An existing entry keeps its place and the spelling of its name, but its whole definition is
// replaced, including the button and the changed bits. The name must not be null, since one that
// is not found becomes a new string.
void colorTableStore(ColorTableList *list, const char *name, const ColorTableDef &table) {
    int i = colorTableFind(*list, name);
    if (i >= 0) {
        list->tables[static_cast<std::size_t>(i)] = table;
        return;
    }
    list->names.push_back(name);
    list->tables.push_back(table);
}

// Erases the same index from both vectors to keep them parallel. Later entries move down by one,
// so an index obtained earlier must be looked up again.
void colorTableRemove(ColorTableList *list, const char *name) {
    int i = colorTableFind(*list, name);
    if (i < 0) return;
    list->names.erase(list->names.begin() + i);
    list->tables.erase(list->tables.begin() + i);
}

const char *colorTableLabel(const char *name) {
    for (const Builtin &b : builtins())
        if (name && std::strcmp(b.name, name) == 0) return b.label;
    return nullptr;
}

// The bits are cleared as the text is built, so the caller has to send what it gets: a second call
// returns nothing. A table whose kind is not 0 has no control points to define and gives an empty
// text.
std::string colorTableDefine(const char *name, ColorTableDef *t, int all) {
    if (t->kind != 0) return "";
    // A pending reset is left alone, as marking all three parts here would overwrite its bit.
    if (all && t->modified && !(t->changed & CT_RESET)) t->changed = CT_COLORS | CT_SMOOTH | CT_EQUAL;
    if (t->changed == 0) return "";
    std::string quoted = quoted_name(name);
    // This return comes before changed is cleared, so the definition stays pending.
    if (quoted.empty()) return "";  // refused, with its message
    std::string text = "defct " + quoted;
    int all_parts = CT_COLORS | CT_SMOOTH | CT_EQUAL;
    // The reset is written only if some part is not being sent. With changed = CT_RESET |
    // CT_SMOOTH the line has reset=on and then the smooth part; with all three parts set it has no
    // reset.
    if ((t->changed & CT_RESET) && (t->changed & all_parts) != all_parts) text += " reset=on";
    if (t->changed & CT_SMOOTH) text += t->smooth ? ", smooth=on" : ", smooth=off";
    if (t->changed & CT_EQUAL) text += t->equal ? ", equal=on" : ", equal=off";
    if (t->changed & CT_COLORS) {
        text += ", colors={";
        // count and points are separate fields, so the smaller one bounds the loop and keeps it
        // inside the vector.
        int n = std::min(t->count, static_cast<int>(t->points.size()));
        for (int i = 0; i < n; ++i) {
            const ColorControlPoint &p = t->points[static_cast<std::size_t>(i)];
            // The ends are sent as exactly 0 and 1 whatever is stored: points at 0.02, 0.5 and
            // 0.97 go out as 0, 0.5 and 1. The settings text keeps the stored positions.
            double at = i == 0 ? 0.0 : i == n - 1 ? 1.0 : p.position;
            text += point_text(at, p.red, p.green, p.blue) + " ";
        }
        text += "}";
    }
    text += ";\n";
    t->changed = 0;
    return text;
}

// The order is name, equal, smooth, points, and colorParseTable() reads it back in that order. The
// built-in "gray", with equal 0 and smooth 1, starts with "gray off on {".
std::string colorTableSetting(const char *name, const ColorTableDef &t) {
    std::string text = std::string(name) + (t.equal ? " on" : " off") + (t.smooth ? " on" : " off") + " {";
    int n = std::min(t.count, static_cast<int>(t.points.size()));
    for (int i = 0; i < n; ++i) {
        const ColorControlPoint &p = t.points[static_cast<std::size_t>(i)];
        text += point_text(p.position, p.red, p.green, p.blue) + (i + 1 < n ? "," : "}");
    }
    return text;
}

// A null or blank value leaves the list as it was. A flag that is missing or is anything but "on"
// counts as off.
void colorParseTable(ColorTableList *list, const char *value) {
    char name[80] = "", equal[16] = "", smooth[16] = "";
    if (!value || std::sscanf(value, "%79s %15s %15s", name, equal, smooth) < 1) return;
    std::vector<float> numbers;
    if (const char *brace = std::strchr(value, '{')) {
        const char *p = brace + 1;
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == ',' || *p == '{' || *p == '}') ++p;
            if (!*p) break;
            const char *end = p;
            while (*end && *end != ' ' && *end != '\t') ++end;
            // A token runs to the next blank, so a comma or brace may still hang on it; strtod
            // stops there and "1," gives 1. This relies on the blank that point_text() puts before
            // each number.
            numbers.push_back(static_cast<float>(std::strtod(std::string(p, end).c_str(), nullptr)));
            p = end;
        }
    }
    int i = colorTableFind(*list, name);
    if (i < 0) {
        colorTableStore(list, name, ColorTableDef());
        i = colorTableFind(*list, name);
    }
    // The reference is taken only after the store above, because appending may move the vector's
    // elements.
    ColorTableDef &t = list->tables[static_cast<std::size_t>(i)];
    t.modified = 1;
    t.changed = CT_SMOOTH | CT_EQUAL;
    t.equal = std::strcmp(equal, "on") == 0;
    t.smooth = std::strcmp(smooth, "on") == 0;
    // Fewer than two whole points would give a table that neither the bar
    // nor the engine takes: the old points stay.
    if (numbers.size() >= 8) {
        t.points.clear();
        // Four numbers make one point, and one to three left over are dropped: ten numbers give
        // two points.
        for (std::size_t k = 0; k + 4 <= numbers.size(); k += 4)
            t.points.push_back({numbers[k], numbers[k + 1], numbers[k + 2], numbers[k + 3]});
        t.count = static_cast<int>(t.points.size());
        t.changed |= CT_COLORS;
    }
}

// On failure *colors keeps its old contents, as it is assigned only after a full read.
int colorReadFile(const char *path, std::vector<unsigned char> *colors) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        file_error(errno == ENOENT ? "The color table file, %s, does not exist."
                   : errno == EACCES ? "The path to the color table file, %s, lacks read permission."
                                     : "A system error occured while accessing the specified color table file, %s.",
                   path);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        file_error("The color table file, %s, is actually a directory.", path);
        return 0;
    }
    // Whether this process may read it, not what the owner's bit says.
    if (::access(path, R_OK) != 0) {
        file_error("The color table file, %s, lacks read permission.", path);
        return 0;
    }
    // O_NONBLOCK keeps the open from waiting if the path is a pipe with no writer. The fstat below
    // then checks the file actually opened, which may differ from the one stat saw.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) ::close(fd);
        file_error("The color table file, %s, could not be opened.", path);
        return 0;
    }
    // 256 colours of three bytes each. The offset counts back from the end, so an 800-byte file is
    // read from byte 32 and its first 32 bytes are ignored; a shorter file than 768 is refused.
    constexpr off_t TABLE_BYTES = 768;
    std::vector<unsigned char> bytes(TABLE_BYTES);
    bool ok = opened.st_size >= TABLE_BYTES &&
              ::pread(fd, bytes.data(), TABLE_BYTES, opened.st_size - TABLE_BYTES) == TABLE_BYTES;
    ::close(fd);
    if (!ok) {
        file_error("The color table file, %s, is not a valid color table file.", path);
        return 0;
    }
    *colors = bytes;
    return 1;
}

int colorWriteFile(const char *path, const std::vector<unsigned char> &sampled) {
    // The padding below repeats the last three bytes, so at least one whole triple is needed. The
    // size should be a multiple of three, or the padding does not end at exactly 768 bytes.
    if (sampled.size() < 3) return 0;
    if (!path || !*path) {
        show_message(0, "You must provide a filename in order to save a colortable file.");
        return 0;
    }
    // 672 bytes are 224 triples, which leaves 96 bytes for 32 copies of the last colour. A shorter
    // sample gets more copies: 300 bytes are followed by 156.
    std::vector<unsigned char> bytes(sampled.begin(), sampled.begin() + std::min<std::size_t>(sampled.size(), 672));
    while (bytes.size() < 768) bytes.insert(bytes.end(), sampled.end() - 3, sampled.end());
    // Written whole or not at all: a failed save keeps the old table.
    if (safe_write_file(path, std::string(bytes.begin(), bytes.end())) != 0) {
        file_error("Could not open file \"%s\" for writing. Checkdirectory write permissions.", path);
        return 0;
    }
    std::string done = std::string("The color table was saved to the file: \"") + path + "\".";
    show_message(2, done.c_str());
    return 1;
}
