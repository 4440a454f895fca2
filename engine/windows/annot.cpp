// Annotation options of each window: legend switches, axes settings,
// banners and the legend title record.
#include <cstdio>
#include <cstring>

#include "common/link_lines.h"
#include "engine/windows/option_arg.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/windows/output.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"

namespace {

enum AnnotKeyword {
    AK_ALL = 4, AK_TICKPAIR = 10, AK_AXIS2D = 11, AK_AXIS3D = 12, AK_AXLAB2D = 13, AK_AXLAB3D = 14,
    AK_DB = 50, AK_GRIDAX2D = 79, AK_GRIDAX3D = 80, AK_PLOT = 155, AK_TICKAX2D = 226,
    AK_TICKAX3D = 227, AK_TICKLOC2D = 228, AK_TICKLOC3D = 229, AK_TIME = 232, AK_VERBOSE = 272,
};
// Marks a tick count that is not fixed: ShowAxesOpts prints the word computed when a count holds
// it, and the number otherwise.
constexpr int TICKS_COMPUTED = 108;
// Banner::text has 51 bytes, so 50 characters and the terminator fit; the two must change
// together.
constexpr int BANNER_TEXT = 50;
constexpr float BANNER_HEIGHT = 0.025f;
// Stands for "use the default place" in a banner coordinate. SetBanner compares it with ==, so a
// caller must pass exactly this float.
constexpr float LOCATION_DEFAULT = -123456.0f;
// One less than the 80 bytes of an AxesAtts label, which leaves room for the terminator.
constexpr int AXIS_STRING = 79;

// Legend keys and the record each one finds; label plots have none.
struct LegendKey {
    int key, record;
};
// Two keys may share a record, as PLOT_BND and PLOT_BLOCK share record 0. A record number must
// stay below LEGEND_RECORDS, because GetPlotLegendAtts indexes with it unchecked.
const LegendKey LEGEND_KEYS[] = {
    {PLOT_BND, 0},  {PLOT_BLOCK, 0},  {50, 1},          {PLOT_ISO, 2},   {122, 3},        {124, 4},
    {PLOT_MESH, 5}, {PLOT_PC, 6},     {11, LEGEND_AXES}, {PLOT_SURF, 8}, {PLOT_SMAT, 9},  {232, 10},
    {PLOT_VEC, 11}, {PLOT_STREAM, 12}, {PLOT_RIBBON, 13}, {PLOT_TOPOL, 14}, {PLOT_CURVE, 15}, {PLOT_REF, 16},
    {PLOT_REFL, 17},
};

// Does no range check: a slot that comes from a caller must pass ValidDisplayId first.
AnnotState &annot(int slot) { return display_states[slot].annot; }

// Assigning an empty Banner switches it off and clears its text before the defaults go in. x is
// marked as defaulted and y is not, since y is what sets the top banner apart from the bottom one.
void reset_banner(Banner &b, float y)
{
    b = Banner();
    b.x = 0.3f, b.y = y, b.height = BANNER_HEIGHT;
    b.x_default = 1, b.y_default = 0, b.color = 1;
}

// The frame count outlives the reset; everything else in the title, drawn included, goes back to
// zero.
void clear_title(LegendTitle &t)
{
    int frames = t.frames;
    t = LegendTitle();
    t.frames = frames;
}

// Ties a keyword to the AxesAtts member it sets, so that a new integer axis option needs just a
// row in AXIS_FIELDS.
struct AxisField {
    int keyword;
    int AxesAtts::*field;
};
const AxisField AXIS_FIELDS[] = {
    {AK_AXIS2D, &AxesAtts::axis2d},       {AK_AXLAB2D, &AxesAtts::axlab2d},
    {AK_TICKAX2D, &AxesAtts::tickax2d},   {AK_GRIDAX2D, &AxesAtts::gridax2d},
    {AK_TICKLOC2D, &AxesAtts::tickloc2d}, {AK_AXIS3D, &AxesAtts::axis3d},
    {AK_AXLAB3D, &AxesAtts::axlab3d},     {AK_TICKAX3D, &AxesAtts::tickax3d},
    {AK_GRIDAX3D, &AxesAtts::gridax3d},   {AK_TICKLOC3D, &AxesAtts::tickloc3d},
    {AK_TICKPAIR, &AxesAtts::tickpair},
};

const char *axes_word(int code)
{
    switch (code) {
    case 105: return "x";
    case 106: return "y";
    case 107: return "xy";
    case 108: return "none";
    default: return "???";
    }
}

}  // namespace

// Clears the whole record first, so the six labels become empty too. In the words of ShowAxesOpts,
// the 2D defaults are labels and ticks on xy (107), no grid (108), ticks inside (101) and tickpair
// all (104).
void ResetAxesOptions(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    AxesAtts &a = annot(slot).legend[LEGEND_AXES].axes;
    a = AxesAtts();
    a.axis2d = 1, a.axlab2d = 107, a.tickax2d = 107, a.gridax2d = 108, a.tickloc2d = 101;
    a.axis3d = 1, a.axlab3d = 112, a.tickax3d = 112, a.gridax3d = 108, a.tickloc3d = 101;
    a.minor_ticks = a.major_ticks = TICKS_COMPUTED;
    a.tickpair = 104;
}

// Of the legend records, the axes record alone is reset; the others keep their contents. The title
// keeps its frame count through clear_title.
void ResetAnnotState(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    AnnotState &s = annot(slot);
    s.db = s.plot = s.time = 1;
    s.verbose = 2;
    clear_title(s.title);
    reset_banner(s.top, 0.96f);
    reset_banner(s.bottom, 0.02f);
    ResetAxesOptions(slot);
}

// Copies all the settings, but the target keeps its own frame count and starts with an empty
// title. A copy onto itself must return early, or clear_title would wipe the window's title.
void CopyAnnotState(int from, int to)
{
    if (from == to || !ValidDisplayId(from) || !ValidDisplayId(to))
        return;
    // Saved before the struct assignment overwrites it and put back before clear_title, which
    // carries over whatever count it finds.
    int frames = annot(to).title.frames;
    annot(to) = annot(from);
    annot(to).title.frames = frames;
    clear_title(annot(to).title);
}

void SetLegendTitleValid(int slot, int flag)
{
    if (ValidDisplayId(slot))
        annot(slot).title.drawn = flag;
}

AnnotState *GetAnnotationBlock(int slot) { return ValidDisplayId(slot) ? &annot(slot) : nullptr; }

// Returns null without a message for a bad slot or a label plot, and with an error for an unknown
// key. The pointer leads into the window's live state, so writes through it take effect there. Key
// 11, for example, gives the axes record.
LegendAtts *GetPlotLegendAtts(int slot, int key)
{
    if (!ValidDisplayId(slot) || key == PLOT_LABEL)
        return nullptr;
    for (const LegendKey &k : LEGEND_KEYS)
        if (k.key == key)
            return &annot(slot).legend[k.record];
    ErrorMsg("(GetPlotLegendAtts) Unknown legend type");
    return nullptr;
}

// Stores the value as given in the active window's axes record and does not redraw. Returns 1 when
// the keyword was found, 0 for a null argument or an unknown keyword.
int SetAxisOption(CmdArg *arg)
{
    if (!arg)
        return 0;
    AxesAtts &a = annot(GetActiveDisplay()).legend[LEGEND_AXES].axes;
    for (const AxisField &f : AXIS_FIELDS)
        if (f.keyword == arg->option) {
            a.*f.field = arg->value.i;
            return 1;
        }
    ErrorMsg("Unknown axis option");
    return 0;
}

int SetLegendOption(CmdArg *arg)
{
    if (!arg)
        return 0;
    AnnotState &s = annot(GetActiveDisplay());
    switch (arg->option) {
    // Sets the three legend switches together; verbose is a level of its own and stays as it was.
    case AK_ALL: s.db = s.plot = s.time = arg->value.i; return 1;
    case AK_DB: s.db = arg->value.i; return 1;
    case AK_PLOT: s.plot = arg->value.i; return 1;
    case AK_TIME: s.time = arg->value.i; return 1;
    case AK_VERBOSE: s.verbose = arg->value.i; return 1;
    default: break;
    }
    // The keyword is looked up here before SetAxisOption is called, so that an unknown one is
    // reported once, as a LEGEND option.
    for (const AxisField &f : AXIS_FIELDS)
        if (f.keyword == arg->option)
            return SetAxisOption(arg);
    ErrorMsg("Unknown LEGEND option");
    return 0;
}

// Replaces all six strings of the active window at once: a null argument empties its label instead
// of keeping the old one. The array order must match AxesAtts::labels, with labels first and then
// units.
void SetAxesLabels(const char *xl, const char *yl, const char *zl, const char *xu, const char *yu,
                   const char *zu)
{
    AxesAtts &a = annot(GetActiveDisplay()).legend[LEGEND_AXES].axes;
    const char *texts[6] = {xl, yl, zl, xu, yu, zu};
    for (int i = 0; i < 6; ++i)
        std::snprintf(a.labels[i], sizeof a.labels[i], "%.*s", AXIS_STRING, texts[i] ? texts[i] : "");
}

// The mask says which arguments count: 1 on, 2 text, 4 location, 8 color, 16 height. A mask of 17,
// for example, changes the switch and the height and leaves the rest alone. A null text or
// location is skipped even when its bit is set. Returns 0 if the name is neither top nor bottom.
int SetBanner(const char *name, int on, const char *text, const float *location, float height, int color,
              int mask)
{
    AnnotState &s = annot(GetActiveDisplay());
    Banner *b = nullptr;
    if (name && std::strcmp(name, "top") == 0)
        b = &s.top;
    else if (name && std::strcmp(name, "bottom") == 0)
        b = &s.bottom;
    if (!b) {
        WarningMsg("Banners can ony be called \"top\" or \"bottom\".");
        return 0;
    }
    if (mask & 1)
        b->on = on;
    if ((mask & 2) && text)
        std::snprintf(b->text, sizeof b->text, "%.*s", BANNER_TEXT, text);
    if ((mask & 4) && location) {
        // The default marker raises the flag and leaves the stored coordinate alone; a real
        // coordinate clears the flag. The two axes are independent, so x can be placed while y
        // stays at its default.
        if (location[0] == LOCATION_DEFAULT)
            b->x_default = 1;
        else
            b->x = location[0], b->x_default = 0;
        if (location[1] == LOCATION_DEFAULT)
            b->y_default = 1;
        else
            b->y = location[1], b->y_default = 0;
    }
    if (mask & 8)
        b->color = color;
    if (mask & 16) {
        if (height < 0) {
            WarningMsg("Banner height must be greater than 0. Korvex will use the default banner height.");
            height = BANNER_HEIGHT;
        }
        b->height = height;
    }
    return 1;
}

void ShowAxesOpts()
{
    const AxesAtts &a = annot(GetActiveDisplay()).legend[LEGEND_AXES].axes;
    const char *loc = a.tickloc2d == 100 ? "outside" : a.tickloc2d == 101 ? "inside" : a.tickloc2d == 102 ? "outin" : "???";
    infof("\taxes  tickloc2d=\t%s\n", loc);
    infof("\taxes  tickpair=\t%s\n", a.tickpair == 103 ? "principle" : a.tickpair == 104 ? "all" : "???");
    infof("\taxes  lab=\t%s\n", axes_word(a.axlab2d));
    if (a.minor_ticks == TICKS_COMPUTED)
        infof("\taxes  tickminor=\tcomputed\n");
    else
        infof("\taxes  tickminor=\t%d\n", a.minor_ticks);
    if (a.major_ticks == TICKS_COMPUTED)
        infof("\taxes  tickmajor=\tcomputed\n");
    else
        infof("\taxes  tickmajor=\t%d\n", a.major_ticks);
    infof("\taxes  tickax2d=\t%s\n", axes_word(a.tickax2d));
    infof("\taxes  gridax=\t%s\n", axes_word(a.gridax2d));
    infof("3D axes options not yet implemented in ShowAxesOpts().\n");
}

void ShowLegendOptions()
{
    infof("Legend Options:\n");
    ShowAxesOpts();
}

// Unlike CopyAnnotState, this takes the triad setting along, leaves the target's title untouched
// and redraws the target.
int CopyAnnotation(int from, int to)
{
    if (!ValidDisplayId(from) || !ValidDisplayId(to))
        return 0;
    AnnotState &s = annot(from), &t = annot(to);
    t.db = s.db, t.plot = s.plot, t.time = s.time, t.verbose = s.verbose;
    display_states[to].view.triad = display_states[from].view.triad;
    std::memcpy(t.legend, s.legend, sizeof t.legend);
    t.top = s.top;
    t.bottom = s.bottom;
    // The target is made active while its annotation is rebuilt; the window that was active before
    // comes back at the end, so the caller sees no change.
    int was_active = GetActiveDisplay();
    winset(to);
    if (DisplayHasPlots(to)) {
        window_hooks().annotate(to);
        UpdateDisplay(to);
    }
    // Flushed at once, so that a reader of standard output gets the line without waiting for the
    // buffer to fill.
    if (GetWinidGiven()) {
        std::printf(LINK_ANNOTATION, from, to);
        std::fflush(stdout);
    }
    winset(was_active);
    return 1;
}
