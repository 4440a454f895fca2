// The front end's side of the hint windows both programs share: hints are
// shown below their widgets, switched by the preferences, and driven by
// the enter, leave and motion events the windows' help handler receives.
#include "common/xui/hints.h"
#include "gui/shell/korvex.h"
#include "gui/shell/widgets.h"

void hint_init(Display *display) {
    // On a colour-mapped screen the private cells' black and white.
    HintColors colors = {static_cast<unsigned long>(first_private_cell),
                         static_cast<unsigned long>(first_private_cell + 63), colormap_in_use};
    InitHints(display, HINT_BELOW, private_colormap ? &colors : nullptr);
}

void hint_register(Widget widget, const char *text) { AddHint(widget, text); }

void hint_enter(Widget widget) {
    if (!widget) return;
    XEvent event = {};
    event.type = EnterNotify;
    Boolean go_on = True;
    HintEventHandler(widget, nullptr, &event, &go_on);
}

void hint_motion() {
    XEvent event = {};
    event.type = MotionNotify;
    Boolean go_on = True;
    HintEventHandler(nullptr, nullptr, &event, &go_on);
}

void hint_hide() { HideHint(); }

void hint_enable(int on) {
    if (on == 0 || on == 1) SetHintsActive(on);
}

void hint_set_delay(long milliseconds) {
    if (milliseconds >= 0) SetHintDelay(static_cast<unsigned long>(milliseconds));
}

void hint_shutdown() { CloseHints(); }
