// The engine's main loop.
#include "engine/program/mainloop.h"

#include <X11/Intrinsic.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/commands/handle_db.h"
#include "engine/shell/input.h"
#include "engine/lang/eval.h"
#include "engine/lang/parse.h"
#include "engine/lang/pt.h"
#include "engine/program/memory_policy.h"
#include "engine/program/startup.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/curves/curve_plot.h"
#include "ruv/ruvdraw.h"

namespace {
// A statement that made a curve plots it in the curve window (with
// auto_plot on); after any other statement the curve windows that wait to
// be drawn are drawn.  The drawing is its command's last part: memory that
// runs out fails the command.
void draw_curves(void *result) {
    const PtCell *cell = static_cast<const PtCell *>(result);
    if (cell && cell->type == CURVE_NODE) {
        if (auto_plot) plot_curves_after_statement();
    } else {
        draw_waiting_curve_windows();
    }
}

// After each statement the windows whose file was read anew are drawn
// again from it, then the curve windows.
void after_statement(const PtCell *result) {
    pt_finish_call([](void *) { RedrawWindowsReadAgain(); }, nullptr);
    pt_finish_call(draw_curves, const_cast<PtCell *>(result));
}

// The windows a batch of statements left to redraw, as the last part of
// the batch's last command.
void update_pending() {
    pt_finish_call([](void *) { UpdatePendingDisplays(); }, nullptr);
}

// Once the outermost statement has ended: the live links that broke, the
// handles of files read anew under their names, and the room left after a
// command that found no memory.
void outermost_end() {
    CloseLostLiveLinks();
    ReleaseReplacedHandles();
    JudgeRoomAfterStatement();
}

const StatementHooks statement_hooks = {SetDeferRedraw, GetDeferRedraw, update_pending, after_statement,
                                        outermost_end};

// One statement of the loop.
PtCell *statement() {
    InstallStatementHooks();
    PtCell *result = run_statement(1);
    BoundSpareBlocks();
    return result;
}

// Scripts and aliases run statement after statement without a wait, so no
// turn of the toolkit's loop comes between them: the window events are
// served here after each one, as a command that runs long serves them.
// Left queued, every window a script made and deleted left its few hundred
// events in Xlib's queue, which keeps the memory of its longest length:
// 100 KB a window.  The user's input to the windows waits, as it does in
// a command, until the script has run: a click must not run its command
// between two lines of a script.
void run_ready_statements() {
    ViewerEventsInCommand events;
    while (input_ready()) {
        pt_freetree(statement());
        events.serve();
    }
}

// The window events queued now, served at the prompt after each line of
// standard input.  The toolkit hands the input callback a readable input
// before any event, and a line can cause hundreds (a new window's widgets
// each map, configure and expose): while lines kept coming, whether read
// together or one at a time (as a terminal gives them), the events piled
// up in Xlib's queue without end, and Xlib keeps the memory of the longest
// queue it had.  Events that these cause wait for the next turn, so a
// handler that makes events cannot hold the input up.
void serve_window_events() {
    Display *display = GetViewerDisplay();
    if (!display) return;
    XtAppContext app = XtDisplayToApplicationContext(display);
    for (int left = XEventsQueued(display, QueuedAfterReading); left > 0 && (XtAppPending(app) & XtIMXEvent); --left)
        XtAppProcessEvent(app, XtIMXEvent);
}

// Once every source, standard input included, is used up nothing can come
// any more; waiting on the ended descriptor would spin for ever.
void end_when_exhausted() {
    if (!InputStack) CleanExit(EXIT_ORDERLY);
}
}  // namespace

void MainLoop() {
    InstallStatementHooks();
    AnimReset();
    XtAppContext app = GetStartupAppContext();
    RuvDrawSetAppContext(app);
    run_ready_statements();
    end_when_exhausted();
    input_prompt();
    if (app) {
        XtAppMainLoop(app);
    }
    for (;;) {
        if (StdinReady()) DrainInput();
    }
}

void DrainInput() {
    // Lines that arrived together wait in our buffer, where neither select()
    // nor the toolkit sees them: serve them before waiting again.
    for (;;) {
        pt_freetree(statement());
        run_ready_statements();
        end_when_exhausted();
        input_prompt();
        serve_window_events();
        if (!input_stdin_pending()) return;
    }
}

void InstallStatementHooks() { pt_set_statement_hooks(&statement_hooks); }

void StdinInputCB() { DrainInput(); }

int StdinReady() {
    if (input_stdin_pending()) return 1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    int r = ::select(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr);
    if (r > 0) return 1;
    // A descriptor select() cannot wait on is read at once, so that its
    // error ends the input instead of spinning here.
    return r < 0 && errno != EINTR;
}
