// Plot legends: five slots along the left, right and bottom edges of each
// display, the legend of each plot type built into the plot's own
// structure between the labels 'F' and 'H' (the translation to the
// legend's origin between 'F' and 'G', so that moving replaces only that),
// and the legend title recorded for the window.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/plots/annot.h"
#include "engine/plots/plot_iso.h"
#include "engine/shell/util.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruv.h"

namespace {

constexpr int LABEL_F = 'F', LABEL_G = 'G', LABEL_H = 'H';
constexpr double CH = 0.008;          // legend character height
constexpr double DB_LINES = 4.5;      // the three database lines, in units of CH
// A limit equal to this value counts as not given: limit_or falls back to the data's own, and a
// colour bar whose two ends both equal it prints no constant.
constexpr double UNSET_LIMIT = 123456;

// The free vertical span of a slot. Each fresh flag stays 1 until a legend is placed at that end,
// so the first legend there pays no gap.
struct SlotBox {
    int top_fresh, bottom_fresh;
    double top, bottom;
};
// has_box turns false once the span is used up, and the slot is then skipped until make_slots
// refills it.
struct LegendSlot {
    double x;
    bool has_box;
    SlotBox box;
};
// from_top tells whether legends stack downward from top or upward from bottom; gap separates
// neighbours in the stack.
struct SlotDefault {
    double x, top, bottom, gap;
    bool from_top;
};
// Slots 0 and 4 are tall side columns with 0.874 of free height. Slots 1 to 3 are bottom boxes
// with 0.15, filled upward.
const SlotDefault SLOT_DEFAULTS[LEGEND_SLOTS] = {
    {0.01, 0.924, 0.05, 0.032, true}, {0.2, 0.2, 0.05, 0.02, false}, {0.4, 0.2, 0.05, 0.02, false},
    {0.6, 0.2, 0.05, 0.02, false},    {0.8, 0.924, 0.05, 0.032, true},
};
// Search orders for AllocLegendSlot: the tall columns come before the bottom boxes, while boundary
// legends (kind 1) may use only the bottom boxes.
const int ORDER_ALL[] = {0, 4, 1, 2, 3};
const int ORDER_BOUNDARY[] = {1, 2, 3};

LegendSlot slots[MAX_DISPLAYS][LEGEND_SLOTS];
// Set once a display's slots hold their defaults, so that AllocLegendSlot can fill them on first
// use.
bool slots_made[MAX_DISPLAYS];

// Puts all slots of display d back to their defaults, which forgets the reservations made there;
// legend elements already in plot structures are not touched.
void make_slots(int d)
{
    for (int i = 0; i < LEGEND_SLOTS; ++i) {
        const SlotDefault &def = SLOT_DEFAULTS[i];
        slots[d][i] = LegendSlot{def.x, true, SlotBox{1, 1, def.top, def.bottom}};
    }
    slots_made[d] = true;
}


// The part after the last slash. A null path or one ending in a slash gives an empty string, which
// UpdateLegends takes as its cue to use the title's name.
std::string base_name(const char *path)
{
    if (!path)
        return "";
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The legend label of a variable, leading blanks removed.
std::string var_label(const char *name)
{
    // The label is heap memory owned here, so it is copied before the free. Without a label the
    // variable's own name stands in, and a name of blanks alone ends up empty.
    char *d = defvar_label(name);
    std::string s = d ? d : (name ? name : "");
    std::free(d);
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? "" : s.substr(i);
}

void text(double x, double y, const std::string &t) { PText(x, y, t.c_str()); }

// A legend's common frame; open() reserves the space and starts the block.
struct Legend {
    // The window's number, passed on as the display to AllocLegendSlot; it is not an index into
    // the five slot positions.
    int slot;
    double L = 0;       // DB_LINES when the database lines are shown
    std::string db;
    int cycle = 0;
    double time = 0;
    double x = 0, y = 0;

    // GetLegendDBLines gets the raw pointer because a null name has a meaning of its own there,
    // which the empty string kept in db would lose. L must be known before the caller works out
    // its height.
    Legend(int s, const char *dblabel, int c, double t) : slot(s), db(dblabel ? dblabel : ""), cycle(c), time(t)
    {
        int show;
        GetLegendDBLines(slot, dblabel, cycle, time, &show, &L);
    }
    // On failure nothing has been written to the structure, so the caller can return a height of 0
    // without closing. On success the caller must end with close(), or the delete step has no 'H'
    // to find.
    bool open(int kind, double height)
    {
        if (!AllocLegendSlot(slot, kind, height, &x, &y))
            return false;
        start(slot);
        translate(x, y);
        PLabel(LABEL_G);
        return true;
    }
    // The text block and the legend's first label.
    static void start(int slot)
    {
        // The text attributes go in ahead of 'F', so replacing the translation or deleting the
        // legend's labelled range leaves them in place.
        SetAnnotTextAttrs(slot);
        PSetCharHeight(CH);
        PLabel(LABEL_F);
    }
    // Texts from here on are placed from (x, y).
    static void translate(double x, double y)
    {
        float m[16];
        int err = 0;
        PTranslate3(x, y, 0, &err, m);
        PSetGlobalTransform3(m);
    }
    // The database lines from y0 down; returns the y of the last one (or
    // of the line above when none are shown).
    double db_lines(double y0) const
    {
        // With no database lines the result is one line step above y0, so a caller that steps down
        // 0.012 writes at y0 itself. From y0 = -0.032 the next text lands at -0.032 without the
        // lines and at -0.068 with them.
        if (L == 0)
            return y0 + 0.012;
        text(0, y0, "DB: " + db);
        text(0, y0 - 0.012, str_printf("Cycle: %d", cycle));
        text(0, y0 - 0.024, str_printf("Time: %# -9.4g", time));
        return y0 - 0.024;
    }
    static void close() { PLabel(LABEL_H); }
};

// Takes the legend out of the open structure: first what lies between 'F' and 'H', then the two
// labels, which the range delete leaves behind. Label searches run forward from the element
// pointer, so it goes back to 0 before each. The last call moves it past the end, which leaves it
// at the last element, ready for appending.
void delete_legend_elements()
{
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(LABEL_F, LABEL_H);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(LABEL_F);
    PDeleteElement();
    PSetElementPointer(0);
    PSetElementPointerAtLabel(LABEL_H);
    PDeleteElement();
    PSetElementPointer(1 << 30);
}

// Stacks one filled rectangle per colour index, first at the bottom and last at the top. An empty
// index range returns early, before the division by n.
void draw_color_bar(int first, int last, double x0, double x1, double y0, double y1)
{
    int n = last - first + 1;
    if (n <= 0)
        return;
    PSetInteriorStyle(1);
    double h = (y1 - y0) / n;
    for (int i = 0; i < n; ++i) {
        float x[4] = {static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(x1), static_cast<float>(x0)};
        float ya = static_cast<float>(y0 + i * h), yb = static_cast<float>(y0 + (i + 1) * h);
        float y[4] = {ya, ya, yb, yb};
        PSetInteriorColorIndex(first + i);
        PFillArea(4, x, y);
    }
}

double simple_legend(int slot, const char *dblabel, const PlotNode *p, const char *title, const std::string &line2)
{
    Legend lg(slot, dblabel, p->cycle, p->time);
    // The height reaches exactly to the last baseline. Without database lines it is 2.5 * 0.008 =
    // 0.02, and the second line sits at -0.02; with them it is 0.056, and the time line sits at
    // -0.056.
    double h = (lg.L + 2.5) * CH;
    if (!lg.open(0, h))
        return 0;
    text(0, -0.008, title);
    text(0, -0.02, line2);
    lg.db_lines(-0.032);
    Legend::close();
    return h;
}

double two_value_legend(int slot, const char *dblabel, const PlotNode *p, const char *title, const std::string &var,
                        const std::string &lo, const std::string &hi)
{
    Legend lg(slot, dblabel, p->cycle, p->time);
    // Three more units than a simple legend, for the two value lines: 0.044 without the database
    // lines, where hi is drawn at -0.044, and 0.08 with them.
    double h = (lg.L + 5.5) * CH;
    if (!lg.open(0, h))
        return 0;
    text(0, -0.008, title);
    text(0, -0.02, "Var:   " + var);
    double y = lg.db_lines(-0.032);
    text(0, y - 0.012, lo);
    text(0, y - 0.024, hi);
    Legend::close();
    return h;
}

double boundary_legend(int slot, const char *dblabel, const PlotNode *p, const char *var, int line_color,
                       const ColorList &colors)
{
    Legend lg(slot, dblabel, p->cycle, p->time);
    // Wrap the material numbers into lines of at most 50 used characters.
    std::vector<std::vector<int>> rows;
    // used counts digits plus one separator per number, and the test leaves out the separator
    // after the last. Two-digit numbers thus go 17 to a line: 16 use 48, the next reaches 50 and
    // fits, and one more would reach 53.
    int used = 0;
    for (int i = 0; i < p->nmats; ++i) {
        int len = static_cast<int>(std::to_string(p->mats[i]).size());
        if (rows.empty() || used + len > 50) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(p->mats[i]);
        used += len + 1;
    }
    // One unit for the title, the database lines, and 0.015 per row of numbers. The rows must be
    // wrapped before this point, since the space is reserved from their count.
    double h = CH * lg.L + CH + (rows.empty() ? 0 : 0.015 * rows.size());
    if (!lg.open(1, h))
        return 0;
    text(0, -0.008, str_printf("Boundary plot: %s", var_label(var).c_str()));
    double y = lg.db_lines(-0.02);
    if (!rows.empty()) {
        y -= 0.015;
        text(0, y, "mats:");
        PSetCharHeight(0.01);
        for (const std::vector<int> &row : rows) {
            // Each row starts seven character widths in, behind "mats:" and two blanks, so later
            // rows line up under the first.
            double x = (std::strlen("mats:") + 2) * 0.01;
            for (int m : row) {
                std::string t = std::to_string(m);
                PSetTextColorIndex(GetDefaultColorIndex(MaterialColorItem(m), colors.colors, colors.count, line_color));
                text(x, y, t);
                x += (t.size() + 1) * 0.01;
            }
            y -= 0.015;
        }
        // Back from the last material's colour, so that it does not carry over to text drawn later
        // in the structure.
        PSetTextColorIndex(1);
    }
    Legend::close();
    return h;
}

double contour_legend(int slot, const char *dblabel, const PlotNode *p)
{
    const IsoOptions &o = p->options.iso;
    Legend lg(slot, dblabel, p->cycle, p->time);
    // The levels the plot drew: from the data range the plot stored in its
    // copy of the options.
    float levels[MAX_LEVELS];
    float *drawn = nullptr;
    int n = 0;
    // The level array is allocated by the call and released below once copied; the copy is cut to
    // MAX_LEVELS.
    CalcContourLevels(&o, static_cast<float>(o.data_min), static_cast<float>(o.data_max), o.min, o.max,
                      &drawn, &n, o.scale);
    if (n > MAX_LEVELS)
        n = MAX_LEVELS;
    for (int i = 0; i < n; ++i)
        levels[i] = drawn[i];
    std::free(drawn);
    bool varied = o.data_min != o.data_max;
    double base = (lg.L + 2.5) * CH;
    // This sum must follow the steps taken below. With ten levels and no database lines it is 0.02
    // + 0.0048 + 0.128 + 0.0296 = 0.1824, and the "Min" line lands at -0.1824. Constant data needs
    // room for its two lines only.
    double h = varied ? base + 0.0048 + n * 0.0128 + 0.0296 : base + 0.0248;
    if (!lg.open(0, h))
        return 0;
    text(0, -0.008, "Contour plot");
    text(0, -0.02, "Var: " + var_label(o.var));
    double y = lg.db_lines(-0.032);
    if (varied) {
        y -= 0.0048;
        PSetInteriorStyle(1);
        // Runs from the last level to the first, so the last one stands at the top, next to its
        // colour swatch.
        for (int i = n - 1; i >= 0; --i) {
            y -= 0.0128;
            // A colour of -1 takes each level's colour from the list; another value is passed on
            // as the one colour for all levels.
            int c = o.color == -1 ? GetDefaultColorIndex(i, o.colors.colors, o.colors.count, -1)
                                  : GetDefaultColorIndex(i, nullptr, 0, o.color);
            PSetInteriorColorIndex(c);
            float sx[4] = {0, 0.01f, 0.01f, 0}, sy[4] = {static_cast<float>(y), static_cast<float>(y),
                                                         static_cast<float>(y + 0.01), static_cast<float>(y + 0.01)};
            PFillArea(4, sx, sy);
            text(0.015, y, str_printf("%11.4e", levels[i]));
        }
        text(0, y - 0.0176, str_printf("Max: %# -9.4g", o.data_max));
        text(0, y - 0.0296, str_printf("Min: %# -9.4g", o.data_min));
    } else {
        text(0.015, y - 0.0128, "Constant");
        text(0.015, y - 0.0248, "no levels");
    }
    Legend::close();
    return h;
}

// Moves a legend already in the open structure by reserving room of the same height and replacing
// only its translation; texts and colours stay as built. Returns the height kept, or 0 when it had
// to go.
double move_legend(int slot, int kind, double height)
{
    double x, y;
    // Without room the elements are removed and 0 is returned. The caller stores that as
    // legend_height, so the next update builds the legend from scratch.
    if (!AllocLegendSlot(slot, kind, height, &x, &y)) {
        delete_legend_elements();
        return 0;
    }
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(LABEL_F, LABEL_G);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(LABEL_F);   // the new translation goes after 'F'
    float m[16];
    int err = 0;
    PTranslate3(x, y, 0, &err, m);
    PSetGlobalTransform3(m);
    PSetElementPointer(1 << 30);
    return height;
}

// The legend option of a plot type; types not listed give 0, and BuildPlotLegend then adds nothing
// for them.
int legend_flag(const PlotNode *p)
{
    const PlotOptionRecord &o = p->options;
    switch (p->type) {
    case PLOT_BND: return o.bnd.legend;
    case PLOT_SMAT: return o.smat.legend;
    case PLOT_ISO: return o.iso.legend;
    case PLOT_PC: return o.pc.legend;
    case PLOT_MESH: return o.mesh.legend;
    case PLOT_BLOCK: return o.block.legend;
    case PLOT_VEC: return o.vec.legend;
    case PLOT_SURF: return o.surf.legend;
    case PLOT_LABEL: return o.label.legend;
    case PLOT_TOPOL: return o.topol.legend;
    case PLOT_REFL: return o.refl.legend;
    default: return 0;
    }
}

// The user's limit counts only in mode 3 and when it was given; otherwise the fallback, the data's
// own extreme, is used.
double limit_or(double limit, int mode, double fallback) { return mode == 3 && limit != UNSET_LIMIT ? limit : fallback; }

// Builds the legend for the plot's type and returns its height, or 0 if nothing was drawn.
// BuildPlotLegend stores the result and later reads a nonzero value as "the elements exist".
double build_legend(int slot, PlotNode *p, const char *db)
{
    const PlotOptionRecord &o = p->options;
    const int tc = GetNumTableColors();
    switch (p->type) {
    case PLOT_BND: return boundary_legend(slot, db, p, o.bnd.var, o.bnd.color, o.bnd.colors);
    case PLOT_SMAT: return boundary_legend(slot, db, p, o.smat.var, -1, o.smat.colors);
    case PLOT_ISO: return contour_legend(slot, db, p);
    case PLOT_PC:
        // The bar covers tc colour indices starting at 32. The skew factor is handed on only with
        // scale 2; a 1 keeps the tick values unskewed.
        return BuildColorBarLegend(slot, 32, 31 + tc, limit_or(o.pc.min, o.pc.min_mode, o.pc.data_min),
                                   limit_or(o.pc.max, o.pc.max_mode, o.pc.data_max), var_label(o.pc.var).c_str(),
                                   o.pc.scale == 2 ? o.pc.skew : 1, o.pc.scale, db, p->cycle, p->time,
                                   "Pseudocolor plot", o.pc.data_min, o.pc.data_max);
    case PLOT_MESH: return simple_legend(slot, db, p, "Mesh plot", "Mesh: " + var_label(o.mesh.var));
    case PLOT_BLOCK: return simple_legend(slot, db, p, "Block plot", "Mesh: " + var_label(o.block.mesh));
    case PLOT_LABEL: return simple_legend(slot, db, p, "Label plot", "Var: " + var_label(o.label.var));
    case PLOT_TOPOL: return simple_legend(slot, db, p, "Topol plot", "Var:   " + var_label(o.topol.var));
    // The vector plot leaves the magnitude range it drew (its limits, or
    // the data's smallest and largest magnitude) in its copy of the options.
    case PLOT_VEC:
        return two_value_legend(slot, db, p, "Vector plot", var_label(o.vec.var),
                                str_printf("V-min: %-7.1e", static_cast<double>(o.vec.min)),
                                str_printf("V-max: %-7.1e", static_cast<double>(o.vec.max)));
    // The surface plot leaves its data range and the limits its heights
    // span in its copy of the options; its z extents are heights scaled to
    // the mesh, not values.
    case PLOT_SURF:
        if (o.surf.shade_color == 100)
            return BuildColorBarLegend(slot, 32, 31 + tc, o.surf.min, o.surf.max, var_label(o.surf.var).c_str(), 1,
                                       o.surf.scale ? 1 : 0, db, p->cycle, p->time, "Surface plot",
                                       o.surf.data_min, o.surf.data_max);
        return two_value_legend(slot, db, p, "Surface plot", var_label(o.surf.var),
                                str_printf("Z-min: %-7.1e", static_cast<double>(o.surf.min)),
                                str_printf("Z-max: %-7.1e", static_cast<double>(o.surf.max)));
    case PLOT_REFL: {
        const RefLineAtts &r = o.refl;
        Legend lg(slot, db, p->cycle, p->time);
        // Fixed, since the database lines are not drawn here: the last of the four coordinate
        // lines sits at -0.068.
        const double h = 0.072;
        if (!lg.open(0, h))
            return 0;
        text(0, -0.008, "Reference line");
        text(0, -0.02, str_printf("Name: %s", r.name));
        std::string lines[4];
        if (r.logical) {
            lines[0] = str_printf("IX1: %d", r.ix1), lines[1] = str_printf("IY1: %d", r.iy1);
            lines[2] = str_printf("IX2: %d", r.ix2), lines[3] = str_printf("IY2: %d", r.iy2);
        } else {
            lines[0] = str_printf("X1: %# -9.4g", r.x1), lines[1] = str_printf("Y1: %# -9.4g", r.y1);
            lines[2] = str_printf("X2: %# -9.4g", r.x2), lines[3] = str_printf("Y2: %# -9.4g", r.y2);
        }
        for (int i = 0; i < 4; ++i)
            text(0, -0.032 - 0.012 * i, lines[i]);
        Legend::close();
        return h;
    }
    default: return 0;
    }
}

}  // namespace

// Frees the reservations of one display, or of all when display is negative; a number past the
// last display is ignored.
void ResetLegends(int display)
{
    if (display < 0) {
        for (int d = 0; d < MAX_DISPLAYS; ++d)
            make_slots(d);
    } else if (display < MAX_DISPLAYS) {
        make_slots(display);
    }
}

// Reserves height in the first slot of the search order with room for it, and returns 1 with the
// legend's origin. On 0 no space is taken and x and y are not written. Single reservations cannot
// be given back; only ResetLegends clears them.
int AllocLegendSlot(int display, int kind, double height, double *x, double *y)
{
    if (display < 0 || display >= MAX_DISPLAYS)
        return 0;
    if (!slots_made[display])
        make_slots(display);
    const int *order = kind == 1 ? ORDER_BOUNDARY : ORDER_ALL;
    int n = kind == 1 ? 3 : 5;
    for (int k = 0; k < n; ++k) {
        int i = order[k];
        LegendSlot &s = slots[display][i];
        if (!s.has_box)
            continue;
        const SlotDefault &def = SLOT_DEFAULTS[i];
        SlotBox &b = s.box;
        int fresh = def.from_top ? b.top_fresh : b.bottom_fresh;
        // The gap is charged only behind an earlier legend. In slot 0 two legends of 0.056 get y =
        // 0.924 and then 0.924 - 0.056 - 0.032 = 0.836.
        double need = height + (fresh ? 0 : def.gap);
        if (b.top - b.bottom < need)
            continue;
        *x = s.x;
        // y is the legend's upper edge in both directions, because legend texts run downward from
        // their origin. In a bottom box a first legend of 0.056 moves bottom from 0.05 to 0.106,
        // and 0.106 is returned.
        if (def.from_top) {
            if (!fresh)
                b.top -= def.gap;
            *y = b.top;
            b.top -= height;
            b.top_fresh = 0;
        } else {
            if (!fresh)
                b.bottom += def.gap;
            b.bottom += height;
            *y = b.bottom;
            b.bottom_fresh = 0;
        }
        if (b.bottom >= b.top)
            s.has_box = false;
        return 1;
    }
    return 0;
}

// Decides whether a legend names its database, and gives the height this takes in units of CH:
// DB_LINES or 0. Without an annotation block or a recorded title name the answer is no.
void GetLegendDBLines(int slot, const char *name, int cycle, double time, int *show, double *lines)
{
    *show = 0;
    *lines = 0;
    const AnnotState *an = GetAnnotationBlock(slot);
    if (!an || !an->title.name[0])
        return;
    // A null name or verbose 1 shows the lines; verbose 2 shows them only if name, cycle or time
    // differs from the window's title. Times are compared as floats, so a title holding 0.1 in
    // double precision still matches the same time kept as a float.
    if (!name)
        *show = 1;
    else if (an->verbose == 1)
        *show = 1;
    else if (an->verbose == 2)
        *show = std::strcmp(name, an->title.name) != 0 || cycle != an->title.cycle ||
                static_cast<float>(time) != static_cast<float>(an->title.time);
    if (*show)
        *lines = DB_LINES;
}

// Records the database drawn as the window's title. Once a name is set, later calls change nothing
// unless the window's database is live, so the first plot drawn decides the title.
void SetLegendDBInfo(int slot, int cycle, float time, double dtime)
{
    AnnotState *an = GetAnnotationBlock(slot);
    // A live simulation moves on between drawings: the window's title
    // follows the data drawn last.
    if (!an || (an->title.name[0] && GetWindowDBKind(slot) != TS_KIND_LIVE))
        return;
    const char *path = GetWindowDBPath(slot);
    if (path && *path)
        std::snprintf(an->title.name, sizeof an->title.name, "%s", base_name(path).c_str());
    an->title.cycle = cycle;
    // The double is kept only if it rounds to the float time, as 0.1 does for 0.1f; a dtime that
    // does not belong to this time is dropped in favour of the float.
    an->title.time = static_cast<float>(dtime) == time ? dtime : time;
    an->title.cycle_known = an->title.time_known = 1;
    an->title.frames = GetFrameCount(slot);
}

// Clearing the name is what lets the next SetLegendDBInfo record a new database.
void ResetLegendDBInfo(int slot)
{
    AnnotState *an = GetAnnotationBlock(slot);
    if (!an)
        return;
    an->title.name[0] = '\0';
    an->title.cycle = 0;
    an->title.time = 0;
    an->title.cycle_known = an->title.time_known = 0;
    an->title.frames = 0;
}

int GetLegendDBFrames(int slot)
{
    const AnnotState *an = GetAnnotationBlock(slot);
    return an ? an->title.frames : 0;
}

// Draws the title, the variable and, unless first is negative, a colour bar with nine ticks. min
// and max are the values at the bar's ends; dmin and dmax are the data's extremes, printed below
// it. Returns the height reserved, or 0 without room.
double BuildColorBarLegend(int slot, int first, int last, double min, double max, const char *name, double skew,
                           int scaling, const char *dblabel, int cycle, double time, const char *title, double dmin,
                           double dmax)
{
    Legend lg(slot, dblabel, cycle, time);
    const double L = lg.L;
    double h = first < 0 ? (L + 2.5) * CH : L * CH + 0.284;
    if (!lg.open(0, h))
        return 0;
    text(0, -0.008, title ? title : "");
    text(0, -0.02, str_printf("Var: %s", name ? name : ""));
    lg.db_lines(-0.032);
    if (first >= 0) {
        // B is the lowest baseline, equal to -h. The bar between B + 0.036 and top is 0.2 high
        // whatever L is, which matches the eight tick steps of 0.025 below.
        const double B = -(L * CH + 0.284), top = -(L + 6) * CH;
        draw_color_bar(first, last, 0, 0.025, B + 0.036, top);
        // From here on the ends are logarithms, so even steps along the bar are even steps in
        // log10; each tick is raised back to a power of ten before printing.
        if (scaling == 1 && min > 0 && max > 0)
            min = std::log10(min), max = std::log10(max);
        if (min == max) {
            if (min != UNSET_LIMIT) {
                text(0, -(L + 4) * CH, "Constant");
                text(0.035, (B + 0.048 - (L + 3) * CH) / 2, str_printf("%# -9.4g", min));
            }
        } else {
            // The larger end picks a power of ten in multiples of three to divide the tick texts
            // by. An end of 25000 gives exponent 4, cut to 3, and prints as 25.0000; zero or a
            // non-finite value uses no scaling.
            double big = std::fmax(std::fabs(min), std::fabs(max));
            int e = big > 0 && std::isfinite(big) ? static_cast<int>(std::floor(std::log10(big))) : 0;
            e = e / 3 * 3;   // toward zero
            double scale = std::pow(10.0, e);
            text(0, -(L + 4) * CH, scale == 1 ? std::string("Pc levels") : str_printf("Pc levels (10e%d)", e));
            for (int k = 0; k <= 8; ++k) {
                double ty = top - k * 0.025;
                float lx[2] = {0.025f, 0.035f}, ly[2] = {static_cast<float>(ty), static_cast<float>(ty)};
                PPolyline(2, lx, ly);
                double v = max - k * (max - min) / 8, shown = v;
                // The skew formula keeps both ends and bends the values between: for 0 to 1 with
                // skew 10, the middle tick reads log(5.5) / log(10), about 0.7404. Skew 1 is left
                // out because its logarithm is 0.
                if (scaling == 1)
                    shown = std::pow(10.0, v);
                else if (skew != 1 && skew > 0)
                    shown = min + (max - min) * std::log(1 + (v - min) * (skew - 1) / (max - min)) / std::log(skew);
                text(0.035, ty - 0.004, str_printf("%8.4f", shown / scale));
            }
        }
        text(0, B + 0.012, str_printf("Max: %# -9.4g", dmax));
        text(0, B, str_printf("Min: %# -9.4g", dmin));
    }
    Legend::close();
    return h;
}

// Writes the legend of all the window's curves into the open structure and returns the total
// height reserved, 0 if none fitted. The groups share one 'F' to 'H' range, so a single delete
// removes them all.
double BuildCurveLegend(int slot)
{
    const std::vector<CurveLegendEntry> curves = window_hooks().curve_legend(slot);
    const size_t n = curves.size();
    std::vector<double> lines(n, 0);
    for (size_t i = 0; i < n; ++i) {
        int show;
        GetLegendDBLines(slot, curves[i].file, curves[i].cycle, curves[i].time, &show, &lines[i]);
    }
    // Groups of curves, each in the largest reservation that holds it;
    // every group is drawn at its own origin.
    double total = 0;
    bool framed = false;
    size_t first = 0;
    while (first < n) {
        size_t count = n - first;
        double x = 0, y = 0, h = 0;
        // Tries all remaining curves together and drops one from the end until the group fits. A
        // failed reservation takes no space, so the retries cost nothing.
        for (; count > 0; --count) {
            // Ten units, or 0.08, per curve, plus 4.5 units where its database is shown: 0.036,
            // just the three extra lines of 0.012.
            double units = 10.0 * static_cast<double>(count);
            for (size_t i = first; i < first + count; ++i)
                units += lines[i];
            h = units * CH;
            if (AllocLegendSlot(slot, 0, h, &x, &y))
                break;
        }
        // Not even one curve fits, so this one and those after it get no legend.
        if (count == 0)
            break;
        // Only the first group writes 'F' and 'G'. Later groups put their translations after 'G',
        // where replacing the part between 'F' and 'G' would not reach them, so curve legends are
        // rebuilt and not moved.
        if (!framed)
            Legend::start(slot);
        Legend::translate(x, y);
        if (!framed)
            PLabel(LABEL_G);
        framed = true;
        double ty = -0.008;
        if (first == 0)
            text(0, ty, "Curve plots:");
        for (size_t i = first; i < first + count; ++i) {
            const CurveLegendEntry &c = curves[i];
            text(0, ty -= 0.012, str_printf(" Name: %s", c.label));
            text(0, ty -= 0.012, str_printf("  Var: %s", c.name ? c.name : ""));
            if (lines[i] != 0) {
                const AnnotState *an = GetAnnotationBlock(slot);
                std::string db = c.file ? base_name(c.file) : std::string(an ? an->title.name : "");
                text(0, ty -= 0.012, "  DB: " + db);
                text(0, ty -= 0.012, str_printf("  Cycle: %d", c.cycle));
                text(0, ty -= 0.012, str_printf("  Time: %# -9.4g", static_cast<double>(c.time)));
            }
            text(0, ty -= 0.012, str_printf("  ymin: %# -9.4g", static_cast<double>(c.ymin)));
            text(0, ty -= 0.012, str_printf("  ymax: %# -9.4g", static_cast<double>(c.ymax)));
        }
        total += h;
        first += count;
    }
    // Without a group there is no 'F', so no 'H' may be written either.
    if (framed)
        Legend::close();
    return total;
}

// Places one plot's legend for this update. legend_height carries the state between updates:
// nonzero means the labelled elements are in the plot's structure and only need moving. Callers
// reset the slots first, since each call reserves space anew.
void BuildPlotLegend(int slot, PlotNode *plot, const char *dblabel)
{
    if (!plot)
        return;
    if (plot->type == PLOT_CURVE) {
        // Built anew at every update: the one of the last update goes first.
        DeletePlotLegend(plot);
        // DeletePlotLegend opens and closes this same structure itself, so it has to finish before
        // the structure is opened here.
        POpenStruct(plot->geometry);
        PSetElementPointer(1 << 30);
        plot->legend_height = BuildCurveLegend(slot);
        PCloseStruct();
        return;
    }
    POpenStruct(plot->geometry);
    PSetElementPointer(1 << 30);
    if (legend_flag(plot) == 1) {
        if (plot->legend_height != 0) {
            // Must agree with the kind boundary_legend reserves with, or a moved boundary legend
            // could land in a side column.
            int kind = plot->type == PLOT_BND || plot->type == PLOT_SMAT ? 1 : 0;
            plot->legend_height = move_legend(slot, kind, plot->legend_height);
        } else {
            plot->legend_height = build_legend(slot, plot, dblabel);
        }
    }
    PCloseStruct();
}

// Removes a plot's legend elements, if it has any, and sets its height to 0 so that the next build
// starts fresh. The slot space stays reserved until ResetLegends.
void DeletePlotLegend(PlotNode *plot)
{
    if (!plot)
        return;
    switch (plot->type) {
    case PLOT_BND: case PLOT_SMAT: case PLOT_ISO: case PLOT_PC: case PLOT_MESH: case PLOT_VEC:
    case PLOT_STREAM: case PLOT_RIBBON: case PLOT_SURF: case PLOT_CURVE: case PLOT_TOPOL: case PLOT_REFL:
    case PLOT_BLOCK: case PLOT_LABEL:
        break;
    default: return;
    }
    double h = plot->legend_height;
    plot->legend_height = 0;
    // A height of 0 means no legend was built, so there are no labels to search for.
    if (h != 0) {
        POpenStruct(plot->geometry);
        delete_legend_elements();
        PCloseStruct();
    }
}

void DeleteAllLegends(int slot)
{
    for (PlotNode *p = GetPlotList(slot); p; p = p->next)
        DeletePlotLegend(p);
}

// Lays out all legends of a window again in plot list order, so the space of a plot that has gone
// is closed up by those after it.
void UpdateLegends(int slot)
{
    const AnnotState *an = GetAnnotationBlock(slot);
    if (!an)
        return;
    // The name legends show and compare with the title; a window without a database path uses the
    // title's own name.
    std::string label = base_name(GetWindowDBPath(slot));
    if (label.empty())
        label = an->title.name;
    // Must come before the loop: each plot reserves its space again, and on top of the old
    // reservations the slots would soon be full.
    ResetLegends(slot);
    // Legends need both a drawn title and the plot annotation switched on; otherwise the loop
    // takes existing ones away.
    bool build = an->title.drawn && an->plot;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        if (build)
            BuildPlotLegend(slot, p, label.c_str());
        else
            DeletePlotLegend(p);
    }
}
