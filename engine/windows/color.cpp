// Colours: the palette convention (0 background, 1 foreground, 2..31 the
// user colours 1..30, 32..255 the colour table), the shared user colours,
// each window's colour names, the colour tables and palette files, and the
// lookup of X colour names in the colour lookup file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/link_lines.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/windows_internal.h"
#include "ruv/ruv.h"

namespace {

constexpr int TABLE_COLORS = PALETTE_SIZE - TABLE_COLOR_START;   // 224
constexpr int NAME_RECORD = 50;          // bytes of a colour name record
// Step by which a name table's capacity grows in ColorNameAdd.
constexpr int NAME_GROWTH = 32;
constexpr int PALETTE_FILE_BYTES = 768;
constexpr int LOOKUP_LINE = 199;         // characters of a lookup-file line kept
// Offsets in a line at which a colour name may start, tried in this order. With "255 250 250", two
// tabs and "snow", the numbers take 11 characters and the name starts at 13.
constexpr int LOOKUP_NAME_COLUMNS[] = {13, 14};

// Row n - 1 holds user colour n, which sits at palette entry n + 1. The first row is therefore
// user colour 1 at entry 2, the index that BASIC_NAMES gives to red.
const float DEFAULT_USER_COLORS[USER_COLORS][3] = {
    {1, 0, 0},         {0, 1, 0},           {0, 0, 1},         {0, 1, 1},
    {1, 0, 1},         {1, 1, 0},           {1, 0.5f, 0},      {1, 0, 0.5f},
    {0.66f, 0.66f, 0.66f}, {1, 0.275f, 0.275f}, {0.392f, 1, 0.392f}, {0.392f, 0.392f, 1},
    {0.157f, 0.647f, 0.647f}, {1, 0.392f, 1}, {1, 1, 0.392f},  {1, 0.667f, 0.392f},
    {0.667f, 0.314f, 1}, {0.588f, 0, 0},    {0, 0.588f, 0},    {0, 0, 0.588f},
    {0, 0.431f, 0.427f}, {0.588f, 0, 0.588f}, {0.588f, 0.588f, 0}, {0.588f, 0.333f, 0},
    {0.627f, 0, 0.314f}, {1, 0.408f, 0.11f}, {0, 0.675f, 0.318f}, {0.267f, 1, 0.49f},
    {0, 0.51f, 1},     {0.51f, 0, 1},
};

// Entry 0 white, 1..30 the user colours, 31 black.
float user_colors[USER_COLORS + 2][3];
// Keeps a later init_user_colors call from overwriting colours that colordef has changed.
bool user_colors_ready = false;

// Fills the shared colours on first use; functions that read or write them call this first. An
// entry's number is its palette index less one, which is why white, the foreground at index 1, is
// entry 0.
void init_user_colors()
{
    if (user_colors_ready)
        return;
    user_colors[0][0] = user_colors[0][1] = user_colors[0][2] = 1;
    for (int n = 1; n <= USER_COLORS; ++n)
        std::memcpy(user_colors[n], DEFAULT_USER_COLORS[n - 1], sizeof user_colors[n]);
    user_colors[USER_COLORS + 1][0] = user_colors[USER_COLORS + 1][1] = user_colors[USER_COLORS + 1][2] = 0;
    user_colors_ready = true;
}

// The index is a palette index, not a user colour number: red is 2 here, though it is user colour
// 1.
struct ColorName {
    std::string name;
    int index;
};
// The capacity is counted here, apart from the vector's own, and grows in steps of NAME_GROWTH.
// Until the first name goes in, initialised is false and ColorNameFind reports names as not found.
struct ColorNameTable {
    std::vector<ColorName> names;
    size_t capacity = 0;
    bool initialised = false;
};
ColorNameTable name_tables[MAX_WINDOWS];

// The eleven basic names, in the order they are added.
const ColorName BASIC_NAMES[] = {{"red", 2},     {"green", 3},  {"blue", 4},   {"cyan", 5},
                                 {"magenta", 6}, {"yellow", 7}, {"white", 1},  {"black", 0},
                                 {"orange", 8},  {"grey", 10},  {"violet", 9}};

ColorTable *tables = nullptr;   // in order of definition

// Each point takes four floats, so the number of points is the size divided by four: the 20
// numbers of hot make 5 points.
struct PredefinedTable {
    const char *name;
    int smooth, equal;
    std::vector<float> points;   // position, red, green, blue
};
const PredefinedTable PREDEFINED[] = {
    {"hot", 1, 0, {0, 0, 0, 1, 0.25f, 0, 1, 1, 0.5f, 0, 1, 0, 0.75f, 1, 1, 0, 1, 1, 0, 0}},
    {"vrelblack", 1, 0, {0, 0, 0, 0, 0.17f, 0, 0, 1, 0.34f, 0, 1, 1, 0.5f, 0, 1, 0, 0.67f, 1, 1, 0,
                         0.84f, 1, 0, 0, 1, 1, 0, 1}},
    {"vrelwhite", 1, 0, {0, 1, 1, 1, 0.17f, 0, 0, 1, 0.34f, 0, 1, 1, 0.5f, 0, 1, 0, 0.67f, 1, 1, 0,
                         0.84f, 1, 0, 0, 1, 1, 0, 1}},
    {"gray", 1, 0, {0, 0, 0, 0, 1, 1, 1, 1}},
    {"xray", 1, 0, {0, 1, 1, 1, 1, 0, 0, 0}},
    {"rainbow", 1, 0, {0, 1, 0, 1, 0.2f, 0, 0, 1, 0.4f, 0, 1, 1, 0.6f, 0, 1, 0, 0.8f, 1, 1, 0, 1, 1, 0, 0}},
    {"contoured", 0, 1, {0, 0, 0, 1, 0.333f, 0, 1, 0, 0.666f, 1, 1, 0, 1, 1, 0, 0}},
};

ColorNameTable *name_table(int slot)
{
    return slot >= 0 && slot < MAX_WINDOWS ? &name_tables[slot] : nullptr;
}

// Stores one extra all-zero point behind the real ones, so the vector holds 4 * (count + 1) floats
// while count leaves the extra one out. The source must not lie inside the table's own vector,
// because assign would overwrite what it reads.
void set_points(ColorTable *t, const float *points, int count)
{
    t->count = count;
    t->points.assign(points, points + 4 * count);
    t->points.insert(t->points.end(), 4, 0.0f);
}

// Does not look for an existing table of that name, so callers search first; a duplicate would be
// hidden behind the earlier one. The list owns the table until ColorFreeAll deletes it. It starts
// smooth, with no points.
ColorTable *append_table(const char *name)
{
    ColorTable *t = new ColorTable();
    t->name = name;
    t->smooth = 1;
    t->equal = t->reverse = t->predefined = 0;
    t->count = 0;
    t->next = nullptr;
    // Walks the links instead of the nodes, so that an empty list needs no special case.
    ColorTable **link = &tables;
    while (*link)
        link = &(*link)->next;
    *link = t;
    return t;
}

}  // namespace

// Returns null outside 0 to 31. The pointer leads into the shared array, so a later colordef shows
// through it.
const float *GetUserColor(int entry)
{
    init_user_colors();
    return entry >= 0 && entry <= USER_COLORS + 1 ? user_colors[entry] : nullptr;
}

int GetDefaultColorIndex(int item, const int *colors, int count, int default_color)
{
    // A zero in the list means that no colour was chosen for the item, so the background cannot be
    // picked this way.
    if (colors && item >= 0 && item < count && colors[item] != 0)
        return colors[item];
    if (default_color != -1)
        return default_color;
    // Cycles through the user colours: item 0 gets index 2, item 29 gets 31, and item 30 starts
    // again at 2.
    return item % USER_COLORS + 2;
}

int GetNumTableColors() { return TABLE_COLORS; }

// ------------------------------------------------------------ names

int ColorNameFind(int slot, const char *name)
{
    // An empty name gives -2 and an unknown one -1, so callers can tell them apart;
    // ColorNameToIndex and ColorNameToRGB pass both codes on.
    if (!name || !*name)
        return -2;
    ColorNameTable *t = name_table(slot);
    if (!t || !t->initialised)
        return -1;
    // The comparison is case-sensitive, unlike the one in LookupXColorName.
    for (size_t i = 0; i < t->names.size(); ++i)
        if (t->names[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// A result of 0 or more from ColorNameFind also proves the slot valid, so name_tables can be
// indexed directly.
int ColorNameToIndex(int slot, const char *name)
{
    int i = ColorNameFind(slot, name);
    return i < 0 ? i : name_tables[slot].names[static_cast<size_t>(i)].index;
}

// Gives the shared colour behind a name, not the window's own palette entry. Red has index 2, so
// it reads user_colors[1] and yields 1, 0, 0. On a negative result the outputs are left untouched.
int ColorNameToRGB(int slot, const char *name, float *r, float *g, float *b)
{
    int index = ColorNameToIndex(slot, name);
    if (index < 0)
        return index;
    // Index 32 is the last one with a shared colour, the black in entry 31. Higher indices lie in
    // the colour table, which differs from window to window.
    if (index > USER_COLORS + 2)
        return -1;
    init_user_colors();
    // Index 0 is answered here because index - 1 would fall before the array. It yields black
    // whatever background the window has.
    if (index == 0) {
        *r = *g = *b = 0;
    } else {
        *r = user_colors[index - 1][0];
        *g = user_colors[index - 1][1];
        *b = user_colors[index - 1][2];
    }
    return 0;
}

// Adds a name or moves a known one to a new index. Returns 0 on success, which includes a name
// that already has this index, and -1 for a bad slot or name.
int ColorNameAdd(int slot, int index, const char *name)
{
    ColorNameTable *t = name_table(slot);
    // A record holds 49 characters and its terminator; a longer name could
    // not be stored whole, so it is refused like an empty one.
    if (!t || !name || !*name || std::strlen(name) >= static_cast<size_t>(NAME_RECORD)) {
        ErrorMsgf("Cannot add \"%s\" to the color symbol table, it is not a valid color name.",
                  name ? name : "");
        return -1;
    }
    int found = ColorNameFind(slot, name);
    if (found >= 0) {
        ColorName &entry = t->names[static_cast<size_t>(found)];
        if (entry.index != index) {
            entry.index = index;
            // Prints the user colour number, one less than the palette index.
            infof("The color \"%s\" has been reassigned to color index %d.", name, index - 1);
        }
        return 0;
    }
    // The first add finds size and capacity both 0, so it reserves 32 places and marks the table
    // initialised. The 33rd name raises the capacity to 64.
    if (t->names.size() == t->capacity) {
        t->capacity += NAME_GROWTH;
        t->names.reserve(t->capacity);
        t->initialised = true;
    }
    t->names.push_back({name, index});
    return 0;
}

// Starts each window's table afresh, so names added earlier and reassigned indices are lost.
void ColorNameInitAll()
{
    for (int slot = 0; slot < MAX_WINDOWS; ++slot) {
        name_tables[slot] = ColorNameTable();
        for (const ColorName &c : BASIC_NAMES)
            ColorNameAdd(slot, c.index, c.name.c_str());
    }
}

// Can be called again: the names go back to the basic set, but user colours and colour tables that
// already exist are kept.
void ColorSymInit()
{
    init_user_colors();
    ColorNameInitAll();
    if (!tables)
        BuildPredefinedColorTables("all");
}

// Leaves tables null, so the next FillPalette or ColorSymInit builds the predefined ones again.
// Pointers got from ColorTableFind dangle after this. The user colours are not reset.
void ColorFreeAll()
{
    for (ColorNameTable &t : name_tables)
        t = ColorNameTable();
    while (tables) {
        ColorTable *next = tables->next;
        delete tables;
        tables = next;
    }
}

// ------------------------------------------------------------ user colours

int colordef(int slot, int n, float red, float green, float blue, float scale)
{
    // All arguments are checked before anything is stored, so a refused call changes nothing.
    if (n < 1 || n > USER_COLORS) {
        ErrorMsgf("colordef: Invalid color number: %d.  Must be 1-%d.\n", n, USER_COLORS);
        return -1;
    }
    if (!ValidDisplayId(slot))
        return -1;
    // Gathers the negative values first, so that one message names them all.
    std::string bad;
    char part[64];
    const struct {
        const char *name;
        float value;
    } values[] = {{"red", red}, {"green", green}, {"blue", blue}, {"scale", scale}};
    for (const auto &v : values)
        if (v.value < 0) {
            std::snprintf(part, sizeof part, "%s value %f", v.name, static_cast<double>(v.value));
            bad += part;
        }
    if (!bad.empty()) {
        ErrorMsgf("colordef: Invalid %s.  Must be non-negative.\n", bad.c_str());
        return -1;
    }
    // Scaling starts only when a component exceeds 1. Then 255, 128, 0 with scale 255 becomes 1,
    // 0.502, 0, and 200, 100, 50 with scale 0 is divided by 200 to 1, 0.5, 0.25. Dividing by the
    // larger of scale and largest keeps the results at 1 or below.
    float largest = std::max(red, std::max(green, blue));
    if (largest > 1) {
        if (scale != 0 && scale < largest)
            InfoMsg("Scale argument is smaller than one or more of the rgb values. Using the maximum as "
                    "the new scale value.\n");
        float s = std::max(scale, largest);
        red /= s, green /= s, blue /= s;
    }
    init_user_colors();
    // The colour goes to the window's palette at n + 1 and to the shared array at n. Other
    // windows' palettes pick it up when FillPalette next runs for them.
    ViewState &v = display_states[slot].view;
    v.palette[0][n + 1] = red, v.palette[1][n + 1] = green, v.palette[2][n + 1] = blue;
    user_colors[n][0] = red, user_colors[n][1] = green, user_colors[n][2] = blue;
    // The drawing layer numbers its workstations from 1, hence slot + 1. Without a ready
    // workstation the palette entry alone holds the colour until SetWindowColorTable sends it.
    if (ws_ready(slot))
        PSetColorRepresentation(slot + 1, n + 1, red, green, blue);
    UpdateDisplay(slot);
    return 0;
}

// ------------------------------------------------------------ X colour names

int LookupXColorName(const char *name, int rgb[3])
{
    const char *dir = std::getenv("VEZODURIVA");
    if (!dir) {
        ErrorMsg("You should set the VEZODURIVA environmental variable.  It names the directory "
                 "where Korvex was installed; ask whoever installed it.");
        return 0;
    }
    std::string path = std::string(dir) + "/" + "rgb.txt";
    struct stat sb;
    // Checked before opening, so that a missing file gets a different message from one that cannot
    // be examined.
    if (stat(path.c_str(), &sb) != 0) {
        if (errno == ENOENT)
            ErrorMsgf("Couldn't find color lookup file \"%s\".", path.c_str());
        else
            ErrorMsgf("stat() call failed.  Something is wrong with %s, possibly its permissions.", path.c_str());
        return 0;
    }
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        ErrorMsgf("Color lookup file \"%s\" lacks read permission.", path.c_str());
        return 0;
    }
    char line[LOOKUP_LINE + 1];
    int len = 0, found = 0;
    // Reads character by character until a name matches or the file ends. A line is examined when
    // its newline arrives.
    for (int c; !found && (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            if (len < LOOKUP_LINE)
                line[len++] = static_cast<char>(c);
            else
                len = 0;   // the 200th character is dropped; the rest start anew
            continue;
        }
        line[len] = '\0';
        len = 0;
        // A line with an exclamation mark anywhere in it is taken as a comment.
        if (std::strchr(line, '!'))
            continue;
        size_t n = std::strlen(line);
        for (int column : LOOKUP_NAME_COLUMNS) {
            // The length test comes first, so that a short line is not read past its terminator.
            // Case is ignored in the name.
            if (static_cast<size_t>(column) > n || strcasecmp(line + column, name ? name : "") != 0)
                continue;
            int r, g, b;
            // A matching name counts only with three numbers from 0 to 255. Otherwise the search
            // goes on with the next line, and rgb stays unwritten unless a good match turns up.
            if (std::sscanf(line, "%d %d %d", &r, &g, &b) == 3 && r >= 0 && r <= 255 && g >= 0 &&
                g <= 255 && b >= 0 && b <= 255) {
                rgb[0] = r, rgb[1] = g, rgb[2] = b;
                found = 1;
            }
            break;
        }
    }
    std::fclose(f);
    return found;
}

// ------------------------------------------------------------ colour tables

ColorTable *ColorTableFind(const char *name)
{
    // Names must match exactly, and a null name finds nothing. The list keeps ownership of the
    // table returned.
    for (ColorTable *t = tables; t; t = t->next)
        if (name && t->name == name)
            return t;
    return nullptr;
}

int ColorTableExists(const char *name) { return ColorTableFind(name) ? 1 : 0; }

// The count is in points of four floats, which are moved as a unit so that each position keeps its
// colour. Points at equal positions may end up in either order, since std::sort is not stable.
void ColorTableSortPoints(float *points, int count)
{
    struct Point {
        float v[4];
    };
    Point *p = reinterpret_cast<Point *>(points);
    std::sort(p, p + count, [](const Point &a, const Point &b) { return a.v[0] < b.v[0]; });
}

// Builds one predefined table or, for the name all, the whole set; other names and null do
// nothing. An existing table is refilled in place, so it keeps its position in the list and
// pointers to it stay good, while changes made to it are undone.
void BuildPredefinedColorTables(const char *name)
{
    bool all = name && std::strcmp(name, "all") == 0;
    for (const PredefinedTable &d : PREDEFINED) {
        if (!all && (!name || std::strcmp(name, d.name) != 0))
            continue;
        ColorTable *t = ColorTableFind(d.name);
        if (!t)
            t = append_table(d.name);
        t->smooth = static_cast<unsigned char>(d.smooth);
        t->equal = static_cast<unsigned char>(d.equal);
        t->reverse = 0;
        t->predefined = 1;
        set_points(t, d.points.data(), static_cast<int>(d.points.size() / 4));
    }
}

// Creates or changes a table, in a fixed order of precedence. A copy source that exists wins, and
// reset and points are then ignored; otherwise reset comes first, then the flags, then the points.
// A value of -1 leaves a flag as it is. Returns -1 just for a null name.
int ColorTableDefine(const char *name, const char *copy_from, const float *points, int count, int smooth,
                     int equal, int reset, int reverse)
{
    if (!name)
        return -1;
    ColorTable *t = ColorTableFind(name);
    if (!t)
        t = append_table(name);
    // Applied after a copy or a reset, so that flags given by the caller override those just taken
    // over.
    auto flags = [&] {
        if (smooth != -1)
            t->smooth = static_cast<unsigned char>(smooth);
        if (equal != -1)
            t->equal = static_cast<unsigned char>(equal);
        if (reverse != -1)
            t->reverse = static_cast<unsigned char>(reverse);
    };
    ColorTable *src = copy_from ? ColorTableFind(copy_from) : nullptr;
    if (src) {
        // Copying a table onto itself must be skipped: set_points would assign the vector from its
        // own storage.
        if (src != t) {
            t->smooth = src->smooth, t->equal = src->equal, t->reverse = src->reverse;
            set_points(t, src->points.data(), src->count);
        }
        flags();
        return 0;
    }
    if (reset != -1 && reset) {
        if (t->predefined)
            BuildPredefinedColorTables(name);
        else
            infof("Color table \"%s\" is not a predefined color table. Ignoring reset option.", name);
    }
    flags();
    // One point spans no range, so fewer than two are ignored and the table keeps its colours. A
    // new table then stays at count 0, which InterpolateColorTable treats as nothing to draw from.
    if (points && count >= 2)
        set_points(t, points, count);
    return 0;
}

// Works in two stages: the table becomes a list of segments, each with a start and an end colour,
// and breaks holds their borders as fractions of the range. The segments are then sampled into n
// entries. There is one break more than there are segments. An empty table or n below 1 leaves the
// outputs alone.
void InterpolateColorTable(const ColorTable *table, float *r, float *g, float *b, int n)
{
    const int m = table->count;
    if (m < 1 || n < 1)
        return;
    auto P = [table](int k, int c) { return table->points[static_cast<size_t>(4 * k + c)]; };
    std::vector<float> breaks;
    std::vector<float> start, end;   // 3 per segment
    auto segment = [&](int k0, int k1) {
        for (int c = 1; c <= 3; ++c)
            start.push_back(P(k0, c)), end.push_back(P(k1, c));
    };
    if (!table->equal) {
        // Smooth tables run from point to point, so m points make m - 1 segments.
        if (table->smooth) {
            for (int k = 0; k < m; ++k)
                breaks.push_back(P(k, 0));
            for (int k = 0; k + 1 < m; ++k)
                segment(k, k + 1);
        } else {
            // Flat bands, one for each point, meet halfway between neighbours. Points at 0, 0.4
            // and 1 give the breaks 0, 0.2, 0.7 and 1.
            breaks.push_back(P(0, 0));
            for (int k = 0; k + 1 < m; ++k)
                breaks.push_back((P(k, 0) + P(k + 1, 0)) / 2);
            breaks.push_back(P(m - 1, 0));
            for (int k = 0; k < m; ++k)
                segment(k, k);
        }
    } else {
        // Bands of equal width ignore the positions of the inner points. The four points of
        // contoured give the breaks 0, 0.25, 0.5, 0.75 and 1, which is 56 entries for each colour
        // when n is 224.
        breaks.push_back(P(0, 0));
        for (int k = 1; k < m; ++k)
            breaks.push_back(static_cast<float>(k) / m);
        breaks.push_back(P(m - 1, 0));
        for (int k = 0; k < m; ++k) {
            if (!table->smooth) {
                segment(k, k);
                continue;
            }
            // Q0 = P0, Qm = P(m-1), Qk the mean of P(k-1) and Pk.
            for (int c = 1; c <= 3; ++c) {
                // The end of one band is the same mean as the start of the next, so colours run on
                // without a jump.
                float q0 = k == 0 ? P(0, c) : (P(k - 1, c) + P(k, c)) / 2;
                float q1 = k + 1 == m ? P(m - 1, c) : (P(k, c) + P(k + 1, c)) / 2;
                start.push_back(q0), end.push_back(q1);
            }
        }
    }
    float *out[3] = {r, g, b};
    // A reversed table is sampled in the same order but written from the last entry downwards.
    int dir = table->reverse ? -1 : 1;
    int o = table->reverse ? n - 1 : 0;
    size_t segments = start.size() / 3;
    for (size_t s = 0; s < segments && s + 1 < breaks.size(); ++s) {
        // Neighbouring segments compute their shared border from the same break, so truncation
        // leaves neither a gap nor an overlap. For hot with n = 224 the borders are 0, 56, 112,
        // 168 and 224.
        int a = static_cast<int>(static_cast<float>(n) * breaks[s]);
        int e = static_cast<int>(static_cast<float>(n) * breaks[s + 1]);
        int k = e - a;
        // Dividing by k - 1 lets the last entry of a segment reach its end colour: 56 entries take
        // 55 steps. A segment of one entry gets step 0 and shows its start colour, which also
        // avoids a division by zero.
        float step = table->smooth && k > 1 ? 1.0f / static_cast<float>(k - 1) : 0.0f;
        float t = 0;
        for (int j = a; j < e && o >= 0 && o < n; ++j) {
            if (table->reverse && j == o && j > 0)
                continue;
            for (int c = 0; c < 3; ++c)
                out[c][o] = (1 - t) * start[3 * s + c] + t * end[3 * s + c];
            o += dir;
            t += step;
        }
    }
}

int ReadPaletteFile(const char *path, float *r, float *g, float *b, int n)
{
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        ErrorMsg("(ReadPaletteFile) -- Cannot read palette");
        return -1;
    }
    unsigned char bytes[PALETTE_FILE_BYTES];
    // Stays -1 if the seek fails, so the size test below rejects that case too.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    // The palette is read from the last 768 bytes, so whatever comes before it in the file is
    // skipped. A shorter file is refused.
    if (size < PALETTE_FILE_BYTES || std::fseek(f, size - PALETTE_FILE_BYTES, SEEK_SET) != 0 ||
        std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        std::fclose(f);
        ErrorMsg("(ReadPaletteFile) -- Bad palette size.");
        return -1;
    }
    std::fclose(f);
    // The bytes are 256 interleaved red, green, blue triples. FillPalette asks for 224, so it gets
    // the first 224 of them, and a byte of 255 becomes 1.0.
    for (int i = 0; i < n && i < PALETTE_SIZE; ++i) {
        r[i] = bytes[3 * i] / 255.0f;
        g[i] = bytes[3 * i + 1] / 255.0f;
        b[i] = bytes[3 * i + 2] / 255.0f;
    }
    return 0;
}

// Fills entries 2 to 255 and leaves 0 and 1, the background and foreground, as the caller had
// them. The arrays must have room for the whole palette.
void FillPalette(const char *name, float *r, float *g, float *b)
{
    init_user_colors();
    for (int i = 2; i < TABLE_COLOR_START; ++i) {
        r[i] = user_colors[i - 1][0];
        g[i] = user_colors[i - 1][1];
        b[i] = user_colors[i - 1][2];
    }
    if (!tables)
        BuildPredefinedColorTables("all");
    // A defined table takes precedence over a palette file of the same name; a name that is no
    // table is tried as a path. If the file cannot be read, the table entries keep their former
    // colours.
    if (const ColorTable *t = ColorTableFind(name))
        InterpolateColorTable(t, r + TABLE_COLOR_START, g + TABLE_COLOR_START, b + TABLE_COLOR_START,
                              TABLE_COLORS);
    else
        ReadPaletteFile(name, r + TABLE_COLOR_START, g + TABLE_COLOR_START, b + TABLE_COLOR_START,
                        TABLE_COLORS);
}

// ------------------------------------------------------------ window palettes

int SetWindowColorTable(int slot)
{
    // A workstation that is not ready is no error: the colours remain in the view state, and 0
    // tells the caller that nothing was sent.
    if (!ws_ready(slot))
        return 0;
    const ViewState &v = display_states[slot].view;
    PSetColorTable(slot + 1, 0, v.palette[0], v.palette[1], v.palette[2], PALETTE_SIZE);
    return 1;
}

int LoadColorTable(int slot, const char *name)
{
    if (!ValidDisplayId(slot))
        return -1;
    // The view's palette is filled whether or not the workstation is ready, so the choice of table
    // is kept for later.
    ViewState &v = display_states[slot].view;
    FillPalette(name, v.palette[0], v.palette[1], v.palette[2]);
    SetWindowColorTable(slot);
    return 0;
}

int ResetColorTable(int slot) { return LoadColorTable(slot, "hot"); }

int CopyPalette(int from, int to)
{
    if (!ValidDisplayId(from) || !ValidDisplayId(to))
        return -1;
    ViewState &dst = display_states[to].view;
    // Takes all 256 entries, background and foreground included, which LoadColorTable would leave
    // alone.
    std::memcpy(dst.palette, display_states[from].view.palette, sizeof dst.palette);
    // Holds back redraws while the table, background and foreground change one after another;
    // UpdateDisplay then draws once. The previous setting is put back, so a deferral begun by the
    // caller stays in force.
    int deferred = SetDeferRedraw(1);
    SetWindowColorTable(to);
    if (ws_ready(to)) {
        PSetBackground(to + 1, dst.palette[0][0], dst.palette[1][0], dst.palette[2][0]);
        PSetForeground(to + 1, dst.palette[0][1], dst.palette[1][1], dst.palette[2][1]);
    }
    SetDeferRedraw(deferred);
    UpdateDisplay(to);
    if (GetWinidGiven()) {
        std::printf(LINK_PALETTE, from, to);
        std::fflush(stdout);
    }
    return 0;
}

void ShowColors()
{
    int slot = GetActiveDisplay();
    const ViewState &v = display_states[slot].view;
    float bg[3] = {v.palette[0][0], v.palette[1][0], v.palette[2][0]};
    float fg[3] = {v.palette[0][1], v.palette[1][1], v.palette[2][1]};
    // With a ready workstation, the background and foreground it reports replace the palette's
    // values.
    if (ws_ready(slot)) {
        uint32_t packed;
        PGetBackground(slot + 1, &bg[0], &bg[1], &bg[2], &packed);
        PGetForeground(slot + 1, &fg[0], &fg[1], &fg[2], &packed);
    }
    InfoMsg("Colors:");
    infof("bg %1.3f %1.3f %1.3f", bg[0], bg[1], bg[2]);
    infof("fg %1.3f %1.3f %1.3f", fg[0], fg[1], fg[2]);
    // Prints user colour numbers: palette entry 2 appears as 1, and entry 31 as 30.
    for (int i = 2; i < TABLE_COLOR_START; ++i)
        infof("%d %1.3f %1.3f %1.3f", i - 1, v.palette[0][i], v.palette[1][i], v.palette[2][i]);
}

void ShowColorTables()
{
    int n = 0;
    // The heading shows the count, so the list is walked once before it is printed.
    for (ColorTable *t = tables; t; t = t->next)
        ++n;
    infof("Colortable Properties: (%d defined)", n);
    for (ColorTable *t = tables; t; t = t->next) {
        infof("%s\n    equal=%3s, smooth=%3s, reverse=%3s", t->name.c_str(), t->equal ? "on" : "off",
              t->smooth ? "on" : "off", t->reverse ? "on" : "off");
        std::string line = "    colors={";
        char value[32];
        // Stops after count points, so the zero point that set_points adds at the end is not
        // shown.
        for (int i = 0; i < 4 * t->count; ++i) {
            std::snprintf(value, sizeof value, "%.4g ", static_cast<double>(t->points[static_cast<size_t>(i)]));
            line += value;
        }
        line += "}\n";
        InfoMsg(line.c_str());
    }
}
