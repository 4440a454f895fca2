// The two screen-space structures of every window beside its plots: the
// annotation structure (axes) and the information structure (user and
// date, database, cycle and time, selections, banners, the triad).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

constexpr size_t LINE_LIMIT = 255;   // texts of names and times are cut here
constexpr size_t LIST_LIMIT = 50;    // selection lists

// The text cut to n bytes; a UTF-8 character the cut would split goes
// whole, so that the line does not end in a stand-in.
std::string cut(std::string s, size_t n)
{
    // Text within n bytes returns unchanged. Otherwise the scan steps back over at most three
    // continuation bytes (10xxxxxx) to the lead byte, whose value tells the character's full
    // length.
    if (s.size() <= n)
        return s;
    size_t end = n, tail = 0;
    while (end > 0 && tail < 3 && (static_cast<unsigned char>(s[end - 1]) & 0xC0) == 0x80)
        end--, tail++;
    if (end > 0) {
        const unsigned char lead = static_cast<unsigned char>(s[end - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Only an incomplete last character is dropped. With n = 255 and a 3-byte character
        // starting at byte 253, tail is 1 and end is 254; 1 + 1 < 3, so n becomes 253. A character
        // that ends exactly at the cut stays.
        if (length > 1 && tail + 1 < length)
            n = end - 1;
    }
    s.resize(n);
    return s;
}

// Turns a settings code into the bit mask DrawAxes2D tests: bit 1 for the x axis, bit 2 for the y
// axis, so 107 gives both. An unlisted code gives 0, which draws nothing for that item.
int axes_code(int code)
{
    switch (code) {
    case 105: return 1;
    case 106: return 2;
    case 107: return 3;
    default: return 0;
    }
}

void draw_banner(const Banner &b)
{
    // The width is measured in font 1 for a height of 1 and then scaled, so it has to be the font
    // set below. A unit width of 10 at height 0.03 covers 0.3 and starts at x = 0.35. The centring
    // relies on the left, bottom alignment AnnotateInfo sets before the call.
    double x = b.x_default ? (1 - PGetTextWidth(1, b.text) * b.height) / 2 : b.x;
    double y = b.y_default ? 0.5 - 0.5 * b.height : b.y;
    PSetTextColorIndex(b.color);
    PSetCharHeight(b.height);
    PSetTextFont(1);
    PText(x, y, b.text);
}

}  // namespace

void SetAnnotTextStyle(int level)
{
    PSetTextPrecision(2);
    PSetTextFont(-2);
    // Level 1 gives a height of 0.011, level 2 gives 0.013.
    PSetCharHeight(0.011 + 0.002 * (level - 1));
    PSetCharSpacing(ANNOT_CHAR_SPACING);
}

// These calls append attribute elements, so the target structure must be open, and they hold for
// whatever is appended after them until set again.
void SetAnnotTextAttrs(int slot)
{
    PLabel('c');
    PSetViewIndex(GetWindowViewindex0(slot));
    SetAnnotTextStyle(2);
    PSetTextColorIndex(1);
    PSetLineColorIndex(1);
}

int MappingWindowHasArea(int slot, const char *who)
{
    float x0, x1, y0, y1;
    GetView2dWindow(slot, &x0, &x1, &y0, &y1);
    // Both extents must differ from zero because the axes map world positions by dividing by them.
    if (x1 != x0 && y1 != y0)
        return 1;
    double o[2];
    GetWindowAxesOrigin(slot, o);
    // The window's coordinates are relative to its axes origin; adding it reports world
    // coordinates.
    ErrorMsgf("(%s): The window extents (%f %f) to (%f %f) contain no area to plot.  Is your data invalid?", who,
              x0 + o[0], y0 + o[1], x1 + o[0], y1 + o[1]);
    return 0;
}

void Annotate(int slot)
{
    DisplayState *ds = GetDisplayState(slot);
    if (!ds)
        return;
    int id = GetFrameAnnotStruct(slot);
    POpenStruct(id);
    // Emptying first makes each call a full rebuild. When nothing is to be drawn, the axes of an
    // earlier call still disappear.
    PEmptyStruct(id);
    SetAnnotTextAttrs(slot);
    const AnnotState &an = ds->annot;
    const AxesAtts &a = an.legend[LEGEND_AXES].axes;
    int rank = GetDisplayRank(slot);
    if (an.title.drawn) {
        if (rank == 3) {
            if (a.axis3d)
                DrawVBOX(slot);
        } else if (a.axis2d && (rank == 1 || rank == 2)) {
            SetAnnotTextStyle(1);
            if (MappingWindowHasArea(slot, "Annotate")) {
                // The settings hold the command codes: 100 outside,
                // 101 inside, 102 outin; tick pair 103 principle, 104 all.
                int loc = a.tickloc2d == 100 ? 2 : a.tickloc2d == 102 ? 3 : 1;
                int pair = a.tickpair == 104 ? 2 : 1;
                const char *l1 = a.labels[0], *u1 = a.labels[3], *l2 = a.labels[1], *u2 = a.labels[4];
                // Only the texts change places here; DrawAxes2D reads the window and viewport
                // itself.
                if (GetViewFlipXY(slot))
                    std::swap(l1, l2), std::swap(u1, u2);
                DrawAxes2D(slot, loc, axes_code(a.gridax2d), axes_code(a.tickax2d), pair,
                           axes_code(a.axlab2d), l1, u1, l2, u2);
            }
        }
    }
    PCloseStruct();
}

std::string InfoDBLine(const char *name)
{
    return cut(std::string("DB: ") + (name && *name ? name : "none"), LINE_LIMIT);
}

std::string InfoCycleTimeLine(int cycle_known, int cycle, int time_known, double time)
{
    // Stays empty when neither value is known, which AnnotateInfo takes as no line to draw.
    std::string line;
    if (time_known) {
        if (!GetTimeFormat() || !*GetTimeFormat())
            SetTimeFormat(nullptr);
        if (cycle_known) {
            char c[32];
            // Padding to five characters keeps the time in the same column for cycles up to 99999.
            std::snprintf(c, sizeof c, "%-5d", cycle);
            line = std::string("Cycle: ") + c + "  Time: " + FormatTime(time);
        } else {
            line = "Time: " + FormatTime(time);
        }
    } else if (cycle_known) {
        line = "Cycle: " + std::to_string(cycle);
    }
    return cut(line, LINE_LIMIT);
}

std::string MaterialListText(const int *numbers, int count)
{
    std::string text = "mats ";
    for (int i = 0; i < count; ++i) {
        std::string add = std::to_string(numbers[i]) + " ";
        // Numbers are added whole or not at all. After the 5 characters of "mats ", fifteen
        // two-digit numbers at 3 characters each reach exactly 50, and a sixteenth ends the list.
        if (text.size() + add.size() > LIST_LIMIT)
            break;
        text += add;
    }
    return text;
}

std::string SpeciesListText(const int *materials, const int *const *lists, const int *counts, int n)
{
    std::string text = "matspecies ";
    for (int i = 0; i < n; ++i) {
        if (counts[i] <= 0)
            continue;
        std::string m = std::to_string(materials[i]);
        if (text.size() + m.size() > LIST_LIMIT)
            break;
        text += m + "(";
        for (int j = 0; j < counts[i]; ++j) {
            std::string s = std::to_string(lists[i][j]);
            // The extra 1 reserves room for the comma.
            if (text.size() + s.size() + 1 > LIST_LIMIT)
                break;
            text += s;
            if (j < counts[i] - 1)
                text += ",";
        }
        // The bracket is closed even when the species were cut short, so the text can run to 53
        // characters, slightly past the limit.
        text += ") ";
        if (text.size() > LIST_LIMIT)
            break;
    }
    return text;
}

void DrawMaterialList(const int *numbers, int count) { PText(0.35, 0.03, MaterialListText(numbers, count).c_str()); }

void DrawSpeciesList(const int *materials, const int *const *lists, const int *counts, int n)
{
    PText(0.35, 0.01, SpeciesListText(materials, lists, counts, n).c_str());
}

void AnnotateInfo(int slot)
{
    DisplayState *ds = GetDisplayState(slot);
    if (!ds)
        return;
    int id = GetFrameLegendStruct(slot);
    POpenStruct(id);
    PEmptyStruct(id);
    SetAnnotTextAttrs(slot);
    const AnnotState &an = ds->annot;
    if (an.time) {
        const char *user = std::getenv("USER");
        if (!user)
            user = std::getenv("LOGNAME");
        if (user) {
            PSetCharHeight(0.0075);
            PText(0.75, 0.025, "user:");
            PText(0.795, 0.025, user);
        }
        std::time_t now = std::time(nullptr);
        char date[64];
        struct tm tmv;
        localtime_r(&now, &tmv);
        std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tmv);
        PSetCharHeight(0.0075);
        PText(0.75, 0.01, date);
    }
    // Without a drawn title only the user and date remain. The structure has to be closed on this
    // path too, and UpdateLegends is not reached.
    if (!an.title.drawn) {
        PCloseStruct();
        return;
    }
    if (an.db) {
        // Set again because the block for user and date, which also sets it, may have been
        // skipped.
        PSetCharHeight(0.0075);
        PText(0.005, 0.96, InfoDBLine(an.title.name).c_str());
        std::string line = InfoCycleTimeLine(an.title.cycle_known, an.title.cycle, an.title.time_known, an.title.time);
        if (!line.empty())
            PText(0.005, 0.94125, line.c_str());
    }
    // This function holds the snapshot until FreeDBSelection below; no return may be added in
    // between without freeing it.
    DBSelection *sel = SnapshotDBSelection(slot, nullptr);
    if (sel && an.plot) {
        if (!sel->allmats)
            DrawMaterialList(sel->mats.data(), static_cast<int>(sel->mats.size()));
        size_t n = sel->specmats.size();
        if (n > 0) {
            // The pointers borrow the snapshot's own lists, so they are valid only until it is
            // freed. speclists must have an entry for each entry of specmats.
            std::vector<const int *> lists(n);
            std::vector<int> counts(n);
            for (size_t i = 0; i < n; ++i) {
                lists[i] = sel->speclists[i].data();
                counts[i] = static_cast<int>(sel->speclists[i].size());
            }
            DrawSpeciesList(sel->specmats.data(), lists.data(), counts.data(), static_cast<int>(n));
        }
    }
    PSetCharUpVector(0.0, 1.0);
    PSetTextAlignment(1, 5);
    bool banner = false;
    for (const Banner *b : {&an.top, &an.bottom})
        if (b->on) {
            draw_banner(*b);
            banner = true;
        }
    if (banner) {
        // Undoes the colour and font that draw_banner left set for later elements.
        PSetTextColorIndex(1);
        PSetTextFont(-2);
    }
    if (GetViewTriad(slot) && GetDisplayRank(slot) > 2) {
        int view3 = 0;
        GetViewIndex3(slot, &view3);
        // The view switch affects everything appended afterwards, so screen-space texts must come
        // before the triad.
        PSetViewIndex(view3);
        const float o[2] = {0, 0}, tip[2] = {0, 0.8f};
        // Two arrays serve all three axes: whichever coordinate receives tip runs from 0 to 0.8
        // while the others stay 0.
        PPolyline3(2, tip, o, o);
        PPolyline3(2, o, tip, o);
        PPolyline3(2, o, o, tip);
        // Reference point and offset (zero) of each label.
        const float refs[18] = {0.9f, 0, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0};
        // Each label takes 6 floats, three for the point and three for the offset, which is the
        // stride passed. The points lie at 0.9, just beyond the line ends, and the texts are
        // packed in one buffer separated by null characters.
        PAnnotTextSet3(3, refs, 6, "X\0Y\0Z");
    }
    FreeDBSelection(sel);
    PCloseStruct();
    UpdateLegends(slot);
}
