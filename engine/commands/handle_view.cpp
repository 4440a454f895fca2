// The view commands: pan, zoom and rotate the active window's view, set its
// viewport, world window, perspective and centre of rotation, flip and
// stretch 2-D plots, automatic scaling and a few display switches.
//
// Every handler keeps one order: the picture as it is goes to the display
// files first (send), then the view changes, then the annotation, then the
// redraw, which inside a batch of statements only marks the window.
#include <cstring>

#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_window.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/curves/lineout.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"

namespace {

constexpr int MODE_CENTERPICK = 154;
// Each step of a rotation redraws the window; between steps the windows'
// events are served, so a long rotation keeps the windows live.  A count
// is bounded all the same, with windows or without.
constexpr int ROTATE_COUNT_MAX = 10000;

// Positions count from 0 among the positional arguments. Handlers that still have to calculate
// with a number, such as wp and center3, read it as a double with arg_num and narrow it
// afterwards.
float pos_float(int n_named, PtCell **args, int i)
{
    return static_cast<float>(arg_num(handle_positional(n_named, args, i)));
}

// Redraws at once, also inside a batch of statements.
void redraw_now(int slot)
{
    // SetDeferRedraw returns the earlier setting, which is put back afterwards. Without that, the
    // remaining statements of a batch would each redraw the window.
    int saved = SetDeferRedraw(0);
    UpdateDisplay(slot);
    SetDeferRedraw(saved);
}

// The picture goes to the display files, the view of the active window
// changes, and the window is redrawn (only marked inside a batch).
template <typename Change> void send_change_redraw(Change change)
{
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    // The change gets the slot read above, so the view that changes and the window that is redrawn
    // are the same. It runs once, before this function returns, which is why callers may capture
    // their locals by reference.
    change(slot);
    UpdateDisplay(slot);
}

// After a change of the 2-D view of a window that has plots.
void annotate_apply_redraw(int slot)
{
    // Without plots there is nothing to annotate or draw. The view setting made by the caller is
    // kept all the same and serves the plots that come later.
    if (!DisplayHasPlots(slot))
        return;
    Annotate(slot);
    ApplyView(slot);
    UpdateDisplay(slot);
}

bool is_symbol(const PtCell *cell, const char *word)
{
    // The type is tested before the text, so a number or a list never matches, and neither does a
    // null cell. The comparison is exact, including case.
    return cell && cell->type == SYM_NODE && std::strcmp(cell->text, word) == 0;
}

}  // namespace

// Serves two commands told apart by the name they were called with: pan moves the view by x and y,
// the other name sets the pan to them.
PtCell *handle_pan(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    float x = pos_float(n_named, args, 0), y = pos_float(n_named, args, 1);
    bool relative = std::strcmp(invoked_as, "pan") == 0;
    send_change_redraw([&](int slot) { relative ? PanView(slot, x, y) : SetViewPan(slot, x, y); });
    return nullptr;
}

PtCell *handle_zoom3(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    float factor = pos_float(n_named, args, 0);
    // As with pan, the name decides: zoom3 applies the factor to the present zoom, the other name
    // makes it the zoom factor.
    bool relative = std::strcmp(invoked_as, "zoom3") == 0;
    send_change_redraw([&](int slot) { relative ? ZoomView3d(slot, factor) : SetViewZoomFactor3d(slot, factor); });
    return nullptr;
}

PtCell *handle_rotate(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    double angle = arg_num(handle_positional(n_named, args, 0));
    // Without a second argument a single step is made. The angle is that of one step, so 10 with a
    // count of 9 turns the view by 90 in all.
    int count = n_pos > 1 ? arg_int(handle_positional(n_named, args, 1)) : 1;
    // Checked before the picture is sent, so a refused count has no effect at all.
    if (!handle_count_within(invoked_as, "COUNT", count, ROTATE_COUNT_MAX))
        return nullptr;
    // The axis is the last letter of the command name, so a command registered for this handler
    // must end in the letter that RotateView expects.
    char axis = invoked_as[std::strlen(invoked_as) - 1];
    SendActivePlotToDisplayFiles();
    ViewerEventsInCommand events;
    for (int i = 0; i < count; ++i) {
        // A refused step would be refused every time after it.
        if (!RotateView(slot, angle, axis))
            break;
        UpdateDisplay(slot);
        // Each picture is sent before the next step replaces it. With a count of 3 that makes
        // three sends: the starting picture and those after steps 1 and 2. The last picture stays
        // on the window, to be sent by a later command that changes the view. Events are not
        // served after the last step, as there is no further step to wait for.
        if (i < count - 1) {
            SendActivePlotToDisplayFiles();
            events.serve();
        }
    }
    return nullptr;
}

PtCell *handle_matrix(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = pos_float(n_named, args, i);
    // The name mapping passes 1 as the kind of matrix, any other name 0. A refused matrix ends the
    // command with neither a send nor a redraw.
    if (!SetViewMatrix(slot, m, std::strcmp(invoked_as, "mapping") == 0 ? 1 : 0))
        return nullptr;
    SendActivePlotToDisplayFiles();
    // Drawn at once even inside a batch, unlike most view commands, which go through UpdateDisplay
    // with the batch's own setting.
    redraw_now(slot);
    return nullptr;
}

PtCell *handle_latitude(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    float angle = pos_float(n_named, args, 0);
    // One handler for both angles: the name longitude selects the one, any other name the
    // latitude.
    bool longitude = std::strcmp(invoked_as, "longitude") == 0;
    send_change_redraw(
        [&](int slot) { longitude ? SetViewLongitude(slot, angle) : SetViewLatitude(slot, angle); });
    return nullptr;
}

PtCell *handle_vp(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    PtCell *first = handle_positional(n_named, args, 0);
    // The type of the first argument picks the form: four numbers, or the word full alone.
    if (first && first->type == NUM_NODE) {
        // All four positions are read below, so a shorter list must be refused here.
        if (n_pos < 4) {
            ErrorMsgf("not enough arguments for function `%s'", invoked_as);
            return nullptr;
        }
        viewport(slot, pos_float(n_named, args, 0), pos_float(n_named, args, 1), pos_float(n_named, args, 2),
                 pos_float(n_named, args, 3));
    } else {
        if (!is_symbol(first, "full")) {
            ErrorMsgf("invalid arg-1 `%s' of function `%s'", arg_text(first), invoked_as);
            return nullptr;
        }
        if (n_pos > 1) {
            handle_too_many_args(invoked_as);
            return nullptr;
        }
        float v[4];
        // The word full takes the default viewport and then follows the same path as four numbers
        // given by hand.
        GetDefaultViewport(&v[0], &v[1], &v[2], &v[3]);
        viewport(slot, v[0], v[1], v[2], v[3]);
    }
    annotate_apply_redraw(slot);
    return nullptr;
}

PtCell *handle_wp(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    const bool three = std::strcmp(invoked_as, "wp3") == 0;
    // Zero filled because the 2-D form sets only four entries, while all six are converted to
    // float further down.
    double given[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < (three ? 6 : 4); ++i)
        given[i] = arg_num(handle_positional(n_named, args, i));
    // A window's limits are world coordinates; the window keeps those from
    // its display origin.
    double o[3] = {0, 0, 0};
    if (three)
        GetDisplayOrigin(slot, o);
    else
        GetWindowAxesOrigin(slot, o);
    // Limits come in pairs per axis, so i / 2 maps entries 0 and 1 to x, 2 and 3 to y, 4 and 5 to
    // z. The subtraction is done in double: with an origin of 100000000, the limits 100000001 and
    // 100000003 become 1 and 3, whereas as floats, spaced 8 apart at that size, both would have
    // become 100000000.
    for (int i = 0; i < (three ? 6 : 4); ++i)
        given[i] -= o[i / 2];
    // Tested on the differences while they are still doubles, because converting a double beyond
    // the range of float is undefined. The last argument is the number of axes, and a result other
    // than 0 ends the command before the view window is set.
    if (CheckFloatLimits(invoked_as, given, three ? 3 : 2) != 0)
        return nullptr;
    float b[6];
    for (int i = 0; i < 6; ++i)
        b[i] = static_cast<float>(given[i]);
    if (three)
        SetViewWindow3d(slot, 1, b);
    else
        SetViewWindow2d(slot, 1, b[0], b[1], b[2], b[3]);
    annotate_apply_redraw(slot);
    // Runs after the new window is stored, since it is this window's view that is passed on. It is
    // called even when the window has no plots and the helper above returned early.
    PropagateLockedView(slot);
    return nullptr;
}

PtCell *handle_perspective(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    // The bare command switches perspective on. With an argument, 0 switches it off and any other
    // integer counts as 1.
    int on = n_pos == 1 ? (arg_int(handle_positional(n_named, args, 0)) ? 1 : 0) : 1;
    PtCell *dscale = sym_named_arg(entry, args, "dscale");
    // SetViewPerspective takes the switch and the scale together, so without the dscale option the
    // present scale is read and handed back unchanged.
    float d = dscale ? static_cast<float>(arg_num(dscale)) : GetViewDscale(slot);
    SetViewPerspective(slot, on, d);
    PropagateLockedView(slot);
    ApplyView(slot);
    RefreshView(slot);
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_center3(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    PtCell *first = handle_positional(n_named, args, 0);
    // Three forms are told apart here: the words off and pick, which must stand alone, and a point
    // of three numbers.
    if (is_symbol(first, "off") || is_symbol(first, "pick")) {
        if (n_pos > 1) {
            handle_too_many_args(invoked_as);
            return nullptr;
        }
        if (is_symbol(first, "off")) {
            // The flag 0 switches the centre off; the zeros only fill the parameter.
            const float origin[3] = {0, 0, 0};
            SetViewCenter3d(slot, 0, origin);
        } else if (GetDisplayRank(slot) != 3) {
            ErrorMsg("(center3) - The window must contain a 3d image in order to set the center of rotation by "
                     "picking.");
            return nullptr;
        } else if (GetDisplay2dMode(slot) == MODE_SLICEPICK) {
            ErrorMsg("(center3) - You can not set the center of rotation by picking while in 3d pick mode.");
            return nullptr;
        } else {
            // This only puts the window in picking mode; no centre is set by this command. The
            // event mode is updated after the mode it depends on.
            SetDisplay2dMode(slot, MODE_CENTERPICK);
            UpdateWindowEventMode(slot);
        }
    } else {
        const char *why = nullptr;
        if (!pt_assert_type(first, ARGTYPE_NUMBER, &why)) {
            ErrorMsgf("arg-1 `%s' of function `%s' %s or the symbol `off'", arg_text(first), invoked_as,
                      why ? why : "is not a number");
            return nullptr;
        }
        if (n_pos < 3) {
            ErrorMsgf("not enough arguments for function `%s'", invoked_as);
            return nullptr;
        }
        // A world point; the window's coordinates are those from its
        // display origin.
        double o[3];
        GetDisplayOrigin(slot, o);
        float point[3];
        for (int a = 0; a < 3; ++a)
            point[a] = static_cast<float>(arg_num(handle_positional(n_named, args, a)) - o[a]);
        SetViewCenter3d(slot, 1, point);
    }
    // Common end of all three accepted forms; the refusals above return before it.
    PropagateLockedView(slot);
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_fullframe(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    // The setting is stored for any window, but annotation and redraw follow only when it holds
    // plots that are not 3-D.
    SetViewFullFrame(slot, arg_int(handle_positional(n_named, args, 0)));
    if (DisplayHasPlots(slot) && GetDisplayRank(slot) != 3) {
        Annotate(slot);
        UpdateDisplay(slot);
    }
    return nullptr;
}

PtCell *handle_flipxy(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    SetViewFlipXY(slot, arg_int(handle_positional(n_named, args, 0)));
    // The axes change with the flip, so the helper renews the annotation before it applies the
    // view and redraws.
    annotate_apply_redraw(slot);
    return nullptr;
}

PtCell *handle_autoscale(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    PtCell *noregen_cell = sym_named_arg(entry, args, "noregen");
    // With noregen set to a nonzero value, the switches are stored and nothing is recomputed or
    // redrawn now.
    bool regen = !(noregen_cell && arg_int(noregen_cell));
    // view and data are independent and may be given together; view is then handled first. In
    // SetAutoscale the first argument tells them apart, 1 for view and 2 for data.
    if (PtCell *c = sym_named_arg(entry, args, "view")) {
        int on = arg_int(c) ? 1 : 0;
        SetAutoscale(1, on);
        // Only switching on brings the picture up to date. Switching off keeps the present view
        // and affects later scaling.
        if (on && regen && DisplayHasPlots(slot)) {
            // The extents come first, so that the refresh and the annotation that follow work from
            // current values.
            ComputeDataExtents(slot);
            RefreshView(slot);
            Annotate(slot);
            AnnotateInfo(slot);
            UpdateDisplay(slot);
        }
    }
    if (PtCell *c = sym_named_arg(entry, args, "data")) {
        int on = arg_int(c) ? 1 : 0;
        SetAutoscale(2, on);
        if (on && regen && DisplayHasPlots(slot)) {
            // Reference lines drawn again keep their place in the lists.
            SetRefLineReplotting(1);
            int status = RedrawAllPlots(0);
            // Cleared before the status is examined, so the flag does not stay set when the redraw
            // fails. A status of -1 skips the annotation and the window update.
            SetRefLineReplotting(0);
            if (status != -1) {
                Annotate(slot);
                AnnotateInfo(slot);
                UpdateDisplay(slot);
            }
        }
    }
    return nullptr;
}

PtCell *handle_navigate(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *word = arg_text(handle_positional(n_named, args, 0));
    // Just the exact words normal and bbox are accepted. Any other word is reported and leaves the
    // mode as it was.
    if (std::strcmp(word, "normal") == 0)
        SetViewNavigate(GetActiveDisplay(), 0);
    else if (std::strcmp(word, "bbox") == 0)
        SetViewNavigate(GetActiveDisplay(), 1);
    else
        ErrorMsgf("invalid option for `%s' command", invoked_as);
    return nullptr;
}

PtCell *handle_spinmode(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    int mode = arg_int(handle_positional(n_named, args, 0));
    // A window without a workstation has no resource to set, but its spin mode is still recorded
    // below.
    if (DisplayHasWorkstation(slot))
        SetDisplaySpinModeResource(slot, mode);
    SetDisplaySpinMode(slot, mode);
    return nullptr;
}

PtCell *handle_stereo(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // While a powerwall is open the command is ignored without a message, and neither the window
    // nor the view changes.
    if (GetPowerwallOpen())
        return nullptr;
    int slot = GetActiveDisplay();
    int on = arg_int(handle_positional(n_named, args, 0)) ? 1 : 0;
    // The workstation's window is switched only if there is one; the view keeps the setting in
    // either case.
    if (DisplayHasWorkstation(slot))
        SetDisplayStereoWindow(slot, on);
    SetViewStereo(slot, on);
    return nullptr;
}

PtCell *handle_triad(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SetViewTriad(slot, arg_int(handle_positional(n_named, args, 0)));
    // The triad belongs to 3-D pictures. Elsewhere the setting is kept without a redraw.
    if (DisplayHasPlots(slot) && GetDisplayRank(slot) == 3) {
        AnnotateInfo(slot);
        UpdateDisplay(slot);
    }
    return nullptr;
}
