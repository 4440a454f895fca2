// The colour commands: background and foreground, their exchange, user
// colours and colour names, the colour table of the active window, and the
// engine-wide colour tables.
//
// Palette entry 0 is the background, 1 the foreground, 2..31 the user
// colours 1..30 and 32..255 the colour table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_window.h"
#include "engine/lang/syntax.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

constexpr int MAX_TABLE_NUMBERS = 200;   // 50 control points of 4 numbers

// The background (entry 0) or foreground (entry 1) of the window's
// workstation and palette.
void set_ws_color(int slot, int entry, const float rgb[3])
{
    // Slots count from 0 and workstations from 1, hence slot + 1. The palette below is written
    // with or without a workstation, so a window that has none still keeps its colours.
    if (DisplayHasWorkstation(slot)) {
        if (entry == 0)
            PSetBackground(slot + 1, rgb[0], rgb[1], rgb[2]);
        else
            PSetForeground(slot + 1, rgb[0], rgb[1], rgb[2]);
    }
    // The palette holds one row per component and one column per entry, so a colour is read down a
    // column: palette[0..2][entry].
    float(&palette)[3][PALETTE_SIZE] = GetDisplayState(slot)->view.palette;
    for (int c = 0; c < 3; ++c)
        palette[c][entry] = rgb[c];
}

// A number read from the whole of an argument's text.
bool scan_number(const char *text, float *value)
{
    char *end = nullptr;
    double v = std::strtod(text, &end);
    // Both tests are needed: the first refuses text with no number at all, the second a number
    // with something after it, such as 0.5x. The value is written only on success.
    if (end == text || *end != '\0')
        return false;
    *value = static_cast<float>(v);
    return true;
}

}  // namespace

PtCell *handle_bg(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = static_cast<float>(arg_num(handle_positional(n_named, args, i)));
        // Written as a negated test so that a NaN, for which both comparisons are false, is
        // refused as well. All three numbers are checked before any colour is set.
        if (!(rgb[i] >= 0 && rgb[i] <= 1)) {
            ErrorMsg("Color values must be in the range [0,1]. The command will be ignored.");
            return nullptr;
        }
    }
    // One handler for two commands: fg sets entry 1, any other name the background.
    set_ws_color(GetActiveDisplay(), std::strcmp(invoked_as, "fg") == 0 ? 1 : 0, rgb);
    return nullptr;
}

PtCell *handle_invert(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    float(&palette)[3][PALETTE_SIZE] = GetDisplayState(slot)->view.palette;
    float bg[3], fg[3];
    for (int c = 0; c < 3; ++c) {
        // After the swap the values are copied out for set_ws_color. It stores the same numbers in
        // the palette again; what it adds is passing them to the workstation, if there is one.
        std::swap(palette[c][0], palette[c][1]);
        bg[c] = palette[c][0], fg[c] = palette[c][1];
    }
    set_ws_color(slot, 0, bg);
    set_ws_color(slot, 1, fg);
    if (GetFrontEndMode()) {
        // A line for the front end, which reads standard output. It is flushed at once because
        // output to a pipe is normally held back in a buffer. Windows are numbered from 1 there,
        // so slot 0 is winset=1.
        std::printf("menu invert, winset=%d\n", slot + 1);
        std::fflush(stdout);
    }
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_colordef(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int n = arg_int(handle_positional(n_named, args, 0));
    if (n < 1 || n > USER_COLORS) {
        ErrorMsgf("colordef: Invalid color number: %d.  Must be 1-%d.\n", n, USER_COLORS);
        return nullptr;
    }
    auto text = [&](int i) { return arg_text(handle_positional(n_named, args, i)); };
    float rgb[3] = {0, 0, 0}, scale = 1;
    const char *name = nullptr;
    // The number of arguments decides the form. After the colour number come a colour name (2),
    // the same with a name to register (3), three components (4), these with a scale (5), or with
    // a scale and a name (6).
    switch (n_pos) {
    case 2:
    case 3: {
        int x[3];
        if (!LookupXColorName(text(1), x)) {
            ErrorMsgf("Color lookup on \"%s\" failed.", text(1));
            return nullptr;
        }
        // The lookup gives components from 0 to 255, which become 0 to 1: 51 turns into 0.2. The
        // scale stays at 1 in this form.
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<float>(x[c]) / 255.0f;
        if (n_pos == 3)
            name = text(2);
        break;
    }
    case 4:
    case 5:
    case 6: {
        // Each number comes from the argument's text; one that does not
        // scan as a whole is refused rather than taken as some value.
        float values[4] = {0, 0, 0, 0};
        int count = n_pos == 4 ? 3 : 4;
        for (int i = 0; i < count; ++i)
            if (!scan_number(text(i + 1), &values[i])) {
                // The message counts arguments from 1 and the colour number is the first, so
                // component i is argument i + 2.
                handle_arg_error(i + 2, text(i + 1), invoked_as, "is not a number");
                return nullptr;
            }
        rgb[0] = values[0], rgb[1] = values[1], rgb[2] = values[2];
        // Without a scale the largest component serves as one: 0.2 0.8 0.4 gives 0.8.
        scale = n_pos == 4 ? std::max(rgb[0], std::max(rgb[1], rgb[2])) : values[3];
        if (n_pos == 6)
            name = text(5);
        break;
    }
    default: ErrorMsg("(handle_colordef) -- Invalid number of arguments"); return nullptr;
    }
    int slot = GetActiveDisplay();
    if (name)
        ColorNameAdd(slot, n + 1, name);
    colordef(slot, n, rgb[0], rgb[1], rgb[2], scale);
    return nullptr;
}

PtCell *handle_ct(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    LoadColorTable(slot, arg_text(handle_positional(n_named, args, 0)));
    // Plots already drawn need the forced redraw to show the new table; an empty window has
    // nothing to redraw.
    if (DisplayHasPlots(slot))
        handle_redraw_forced();
    return nullptr;
}

PtCell *handle_defct(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *name = arg_text(handle_positional(n_named, args, 0));
    if (!*name) {
        ErrorMsgf("\"%s\" is not a valid color table name.", name);
        return nullptr;
    }
    // Stays null unless copy names another table that exists. A copy that cannot be used is
    // reported as information and dropped, and the command goes on without it.
    const char *source = nullptr;
    if (PtCell *c = sym_named_arg(entry, args, "copy")) {
        const char *from = arg_text(c);
        char line[1024];
        if (!ColorTableExists(from)) {
            std::snprintf(line, sizeof line, "Color table \"%s\" does not exist. Ignoring copy option.\n", from);
            InfoMsg(line);
        } else if (std::strcmp(from, name) == 0) {
            std::snprintf(line, sizeof line, "Color table \"%s\" is the same as \"%s\". Ignoring copy option.\n",
                          name, from);
            InfoMsg(line);
        } else {
            source = from;
        }
    }
    auto flag = [&](const char *option) {
        PtCell *c = sym_named_arg(entry, args, option);
        // Three results: -1 when the option is absent, otherwise 0 or 1. ColorTableDefine can so
        // tell an option left out from one switched off.
        return c ? (arg_int(c) ? 1 : 0) : -1;
    };
    int equal = flag("equal"), smooth = flag("smooth"), reset = flag("reset"), reverse = flag("reverse");
    // One place more than allowed, so that a list that is too long shows up as a count of 201
    // instead of being cut to a valid 200.
    float points[MAX_TABLE_NUMBERS + 1];
    int count = 0;
    if (PtCell *c = sym_named_arg(entry, args, "colors")) {
        count = arg_float_list(c, points, MAX_TABLE_NUMBERS + 1);
        // A control point is four numbers, so 10 numbers are refused here and 12 make three
        // points.
        if (count % 4 != 0 || count > MAX_TABLE_NUMBERS) {
            ErrorMsg("Color control points either contain too many numbers or are missing some numbers.");
            return nullptr;
        }
        // Two points are eight numbers. An empty list gets past the test above, as 0 is a multiple
        // of 4, and is refused here.
        if (count < 8) {
            ErrorMsg("Color tables require at least two color control points.");
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            if (!(points[i] >= 0 && points[i] <= 1)) {
                ErrorMsg("Numbers used in color control points must be in the range [0.,1.].");
                return nullptr;
            }
        ColorTableSortPoints(points, count / 4);
        if (points[0] != 0)
            points[0] = 0;
        else if (points[count - 4] != 1)
            points[count - 4] = 1;
    } else if (!ColorTableExists(name) && !source) {
        ErrorMsgf("Since color table \"%s\" has not been defined before, color control points must be provided.",
                  name);
        return nullptr;
    }
    // Without the colors option count is 0, and a null pointer with 0 points says that none were
    // given.
    ColorTableDefine(name, source, count ? points : nullptr, count / 4, smooth, equal, reset, reverse);
    return nullptr;
}
