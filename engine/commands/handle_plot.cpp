// The plot list commands.  The plot manager owns the plot records and their
// drawing; these handlers decide the order of the steps, the checks and the
// messages, always on the window active at the time of the call.
#include "engine/commands/handle_plot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_register.h"
#include "engine/curves/curves.h"
#include "engine/data/expr.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "brek/brek.h"
#include "engine/windows/slicetool.h"
#include "engine/curves/lineout.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// Carries out the commands that draw, redraw, delete, hide and clear plots. The handlers work on
// the active window, apart from the all forms of clear and redraw. Commands that replace or remove
// a picture first send it to the display files, since it is gone afterwards. Changes are made to
// the plot list first, and the annotations or legends and the display are brought up to date
// afterwards. Delete and hide both parse plot names into NamedPlot entries and filter them through
// existing_plots before touching any plot.
constexpr int WINMODE_SLICEPICK = 153;
constexpr int WINMODE_NAVIGATE = 278;

// A plot named by a command: its kind, its ordinal among the plots of that
// kind (from 1) and the name as typed, for the warnings.
struct NamedPlot {
    int type;
    int ordinal;
    std::string name;
};

// Keeps the named plots that exist; the others are warned about as the
// caller (Delete or Hide) and dropped.
std::vector<NamedPlot> existing_plots(int slot, const std::vector<NamedPlot> &named, const char *caller) {
    std::vector<NamedPlot> kept;
    for (const NamedPlot &p : named) {
        if (p.ordinal > CountPlotsOfType(slot, p.type)) {
            char text[256];
            std::snprintf(text, sizeof text, "(%s) - The specified plot '%s' does not exist.", caller,
                          p.name.c_str());
            WarningMsg(text);
        } else
            kept.push_back(p);
    }
    return kept;
}

}  // namespace

PtCell *handle_plot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    // Taken before anything is plotted, because the slice pick step below must know whether the
    // window was empty beforehand.
    int had_plots = FrameHasPlots(slot);
    bool db_open = GetWindowDBPath(slot) != nullptr;
    // A nonzero result ends the command before any counter is reset or any plot is added.
    if (CheckMatsel(slot) != 0) return nullptr;

    double start = CpuSeconds();
    PResetPrimitiveCounts();
    int kinds[PLOT_MAX_KINDS];
    int n = plot_arg_kinds(n_named, n_pos, args, kinds);
    bool added = false;
    for (int i = 0; i < n; ++i) {
        // Reference lines are the one kind that can be plotted without a database. Other kinds are
        // reported and passed over, so a mixed list still draws its reference lines.
        if (kinds[i] != KW_REF && !db_open) {
            ErrorMsg("(Plot) -- Cannot plot until a database is opened.");
            continue;
        }
        if (Plot(kinds[i]) == 0) added = true;
    }

    double render_start = 0, render_end = 0;
    // When no plot could be added, the window is left as it was and both render times stay 0.
    if (added) {
        Annotate(slot);
        AnnotateInfo(slot);
        if (GetDisplay2dMode(slot) == WINMODE_SLICEPICK) {
            // Slice picking is dropped for data of rank 2 or less. For higher rank, a window that
            // already had plots gets the slice tool applied again, and one that was empty enters
            // pick mode afresh.
            if (GetDisplayRank(slot) <= 2) {
                SetDisplay2dMode(slot, WINMODE_NAVIGATE);
                UpdateWindowEventMode(slot);
            } else if (had_plots) {
                ApplySliceTool(slot, 0, 0.0f, 0.0f);
            } else {
                Enter3dPickMode(slot);
            }
        }
        CheckDisplayDriver(slot);
        render_start = CpuSeconds();
        UpdateDisplay(slot);
        UpdateRefWindows();
        render_end = CpuSeconds();
    }

    if (GetMonitor()) {
        int lines = 0, polys = 0;
        PGetPrimitiveCounts(&lines, &polys);
        std::printf("\tGenerated: %d lines, %d polys.\n", lines, polys);
        std::printf("\tRendered plot in %8.3f seconds.\n", render_end - render_start);
        // With nothing added there is no render_end, so the total runs up to the present moment
        // instead.
        std::printf("\tTotal time for this plot: %8.3f seconds\n", (added ? render_end : CpuSeconds()) - start);
    }
    return nullptr;
}

PtCell *handle_replot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    bool any = false;
    for (int i = 0; i < n_pos; ++i) {
        const char *id = arg_text(handle_positional(n_named, args, i));
        if (Replot(id) == 0) any = true;
    }
    // One successful replot is enough to redraw, and the redraw happens once, after all the names
    // have been handled.
    if (any) {
        Annotate(slot);
        AnnotateInfo(slot);
        UpdateDisplay(slot);
        if (GetDisplay2dMode(slot) == WINMODE_SLICEPICK) ApplySliceTool(slot, 0, 0.0f, 0.0f);
    }
    // Reference lines feed the distance curves of other windows.
    UpdateRefWindows();
    return nullptr;
}

PtCell *handle_delete(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    std::vector<NamedPlot> named;
    for (int i = 0; i < n_pos; ++i) {
        const char *id = arg_text(handle_positional(n_named, args, i));
        NamedPlot p{0, 0, id};
        // All names are parsed before the first deletion, so a name that cannot be parsed leaves
        // every plot in place.
        if (ParsePlotName(id, "Delete", &p.type, &p.ordinal) != 0) return nullptr;
        named.push_back(p);
    }
    std::vector<NamedPlot> kept = existing_plots(slot, named, "Delete");
    // Highest ordinal first, so that no deletion renumbers a plot still to
    // be deleted.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const NamedPlot &a, const NamedPlot &b) { return a.ordinal > b.ordinal; });
    // Kinds are numbered separately, so sorting by ordinal alone is enough: for ordinals 1 and 3
    // of one kind, 3 goes first and 1 still names the same plot.
    for (const NamedPlot &p : kept) Delete(p.type, p.ordinal);
    UpdateLegends(slot);
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_hide(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    // One handler serves both directions: a command name starting with "un" shows the plots, any
    // other name hides them.
    int show = std::strncmp(invoked_as, "un", 2) == 0 ? 1 : 0;
    SendActivePlotToDisplayFiles();
    std::vector<NamedPlot> named;
    for (int i = 0; i < n_pos; ++i) {
        const char *id = arg_text(handle_positional(n_named, args, i));
        // Curve names are looked up first, so a curve wins over a plot of the same name. It is
        // switched right away, whereas plots are collected and handled after the loop.
        if (find_curve(id) >= 0) {
            set_curve_shown(id, show);
            continue;
        }
        NamedPlot p{0, 0, id};
        if (ParsePlotName(id, "Hide", &p.type, &p.ordinal) != 0) return nullptr;
        named.push_back(p);
    }
    // When only curves were named, the legend and display updates below are not reached.
    if (named.empty()) return nullptr;
    for (const NamedPlot &p : existing_plots(slot, named, "Hide")) Hide(p.type, p.ordinal, show);
    UpdateLegends(slot);
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_newplot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    SendActivePlotToDisplayFiles();
    clear(slot);
    delete_window_curves(slot);
    ResetLegends(slot);
    // The picture is replaced when the next plot is drawn.
    return nullptr;
}

PtCell *handle_clear(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    if (n_pos == 0) {
        SendActivePlotToDisplayFiles();
        delete_window_curves(slot);
        clear(slot);
        UpdateDisplay(slot);
        // Slots count from 0, while the window numbers shown to the user count from 1.
        if (GetFrontEndMode()) std::printf("Cleared window %d\n", slot + 1);
        ResetLegends(slot);
        return nullptr;
    }
    const char *word = arg_text(handle_positional(n_named, args, 0));
    // The word is checked before anything is cleared, so a mistyped argument changes nothing.
    if (std::strcmp(word, "all") != 0) {
        ErrorMsgf("invalid arg-1 `%s' for function `%s'", word, invoked_as);
        return nullptr;
    }
    // Here and in ResetLegends, -1 stands for all windows instead of one slot.
    delete_window_curves(-1);
    SendAllPlotsToDisplayFiles();
    ClearAllDisplays();
    UpdateAllDisplays();
    if (GetFrontEndMode()) std::printf("Cleared all windows\n");
    ResetLegends(-1);
    return nullptr;
}

PtCell *handle_redraw(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    bool all = false;
    if (n_pos > 0) {
        const char *word = arg_text(handle_positional(n_named, args, 0));
        if (std::strcmp(word, "all") != 0) {
            handle_arg_error(1, word, invoked_as, "is invalid");
            return nullptr;
        }
        all = true;
    }
    if (all)
        SendAllPlotsToDisplayFiles();
    else
        SendActivePlotToDisplayFiles();
    // At once, even inside a batch of statements.
    int deferred = SetDeferRedraw(0);
    if (all)
        UpdateAllDisplays();
    else
        UpdateDisplay(GetActiveDisplay());
    // Puts back the setting that was in force before, so a surrounding batch goes on deferring its
    // own redraws.
    SetDeferRedraw(deferred);
    return nullptr;
}
