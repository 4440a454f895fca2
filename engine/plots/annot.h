// Window annotation: the axes and information structures of each window,
// the 2-D axes and 3-D axis box, the time format, and the plot legends
// with their slots along the window edges.
//
// Every builder here appends elements to Ruv structures only; drawing the
// window is the caller's business.  Positions are fractions of the display
// (0..1, origin bottom left) unless a comment says world coordinates.
#ifndef KVX_ENGINE_PLOTS_ANNOT_H
#define KVX_ENGINE_PLOTS_ANNOT_H

#include <string>
#include <vector>

struct PlotNode;

// ---------------------------------------------------------------- ticks

struct TickSteps {
    double major, minor, label;                       // 0 when the range is empty
    double major_start, minor_start, label_start;
};
// Tick and label spacing of an axis from lo to hi; scale is 1 for the
// longer side of the viewport and below 1 for the shorter.
TickSteps NiceTicks(double lo, double hi, double scale);
// The same rule for the 3-D box: labels at the majors, minors a fifth.
TickSteps NiceTicks3(double lo, double hi);
// The first label of an axis from lo by step: the first multiple of the
// step at or after lo (within a billionth of the step).
double LabelStart(double lo, double step);

// Upper bound of tick, grid and label positions on one pass: a step below
// the precision of the values stops the pass instead of spinning.
constexpr int TICK_CAP = 1000;
// Calls fn(v) for v = start, start + step, ... while v <= hi (positions
// accumulated by adding), at most TICK_CAP times and never twice for the
// same value.  Nothing for a step that is not positive and finite.
template <typename Fn> int ForEachTick(double start, double step, double hi, Fn fn)
{
    if (!(step > 0) || step != step || step > 1e300 || start != start)
        return 0;
    int n = 0;
    for (double v = start; n < TICK_CAP && v <= hi; ++n) {
        fn(v);
        double next = v + step;
        if (next == v)
            return n + 1;
        v = next;
    }
    return n;
}

// The most decimals a label carries: a double's digits.
constexpr int LABEL_DECIMALS = 17;
struct LabelFmt {
    double exponent;   // power of ten the labels are divided by, when used
    int used;          // 1 when the labels carry an exponent
    char format[20];   // like "%.2f"
    int width;         // label width in characters
};
LabelFmt LabelFormat(double hi, double start, double step);
// The text of one label at v; extent is the axis range (the zero test).
std::string AxisLabelText(const LabelFmt &fmt, double v, double extent);
// Label, exponent and units as one title of at most 40 characters.
std::string AxisTitle(const char *label, const char *units, int exponent, int used);

// ---------------------------------------------------------- time format

// Stores the format of annotation times and returns it.  Only a format
// holding one floating conversion (flags, width, precision; "%%" aside)
// is kept; anything else gets a warning and "%-10g" ("default" silently).
const char *SetTimeFormat(const char *text);
const char *GetTimeFormat();
// The time printed with the current format.
std::string FormatTime(double time);

// -------------------------------------------------- window annotation

// Blank between the characters of annotation texts, in character heights
// (their expansion is 1): a text of n characters is n (1 + spacing) - spacing
// heights wide.
constexpr double ANNOT_CHAR_SPACING = 0.25;
void SetAnnotTextStyle(int level);
// 1 when the window's 2-D mapping window has an area; else the "contain no
// area to plot" error in the name of who, and 0.
int MappingWindowHasArea(int slot, const char *who);
void SetAnnotTextAttrs(int slot);
void Annotate(int slot);
void AnnotateInfo(int slot);
void DrawMaterialList(const int *numbers, int count);
void DrawSpeciesList(const int *materials, const int *const *lists, const int *counts, int n);
// The two texts of those lists (without drawing).
std::string MaterialListText(const int *numbers, int count);
std::string SpeciesListText(const int *materials, const int *const *lists, const int *counts, int n);
// The database and cycle/time lines of the information structure ("" for
// none).
std::string InfoDBLine(const char *name);
std::string InfoCycleTimeLine(int cycle_known, int cycle, int time_known, double time);

void DrawAxes2D(int slot, int tickloc, int gridaxes, int tickaxes, int tickpair, int labelaxes,
                const char *xlabel, const char *xunits, const char *ylabel, const char *yunits);
void DrawVBOX(int slot);

// ------------------------------------------------------ 3-D box labels

// The labels and titles of the 3-D box are placed at every drawing, for
// the view being drawn: each labelled axis takes the one of its four box
// edges that lies outermost on the screen, its labels go outside that
// edge, and only every k-th label is kept, k as small as lets no two
// texts meet.  An axis seen end-on gets no labels.
struct BoxAxisLabels {
    std::vector<double> values;      // label positions along the axis, rising
    std::vector<std::string> texts;  // one per value
    std::string title;               // empty for none
};
struct BoxLabels {
    double lo[3], hi[3];             // the box, world coordinates
    double origin[3];                // the world point drawn at the window's 0
    double height;                   // character height, display fractions
    bool on[3];                      // the axes that get labels
    BoxAxisLabels axis[3];
};
// An axis's labels and title from the box's limits on that axis (its
// label step by NiceTicks3), the axis labelled.
void BoxLabelsFill(BoxLabels *b, int axis, const char *label, const char *units);
// One placed text: the world point it belongs to, the offset of its centre
// from that point's place on the display, and the box it covers there.
struct PlacedText {
    int axis;                        // 0 x, 1 y, 2 z
    bool title;                      // the axis's title, else one of its labels
    double world[3];
    double dx, dy;
    double x0, y0, x1, y1;           // display fractions
    std::string text;
};
// The texts to draw for a world-to-display map (row vectors, w divided
// out) and characters that advance by `advance` heights each; only texts
// wholly inside the visible part (x0, y0, x1, y1) are kept.
std::vector<PlacedText> BoxLabelsLayout(const BoxLabels &b, const float world_to_display[16], double advance,
                                        const double visible[4]);

// -------------------------------------------------------------- legends

constexpr int LEGEND_SLOTS = 5;
void ResetLegends(int display);
int AllocLegendSlot(int display, int kind, double height, double *x, double *y);
void UpdateLegends(int slot);
void BuildPlotLegend(int slot, PlotNode *plot, const char *dblabel);
// The window's curve legend into the open structure; its height.
double BuildCurveLegend(int slot);
void DeletePlotLegend(PlotNode *plot);
void DeleteAllLegends(int slot);
// The window's header takes the time the plots' legends show: the
// file's float time, or its double time where that is the same number.
void SetLegendDBInfo(int slot, int cycle, float time, double dtime);
void ResetLegendDBInfo(int slot);
int GetLegendDBFrames(int slot);
void GetLegendDBLines(int slot, const char *name, int cycle, double time, int *show, double *lines);

// The pseudocolour bar legend; first < 0 draws no bar.
double BuildColorBarLegend(int slot, int first, int last, double min, double max, const char *name,
                           double skew, int scaling, const char *dblabel, int cycle, double time,
                           const char *title, double dmin, double dmax);


#endif
