// The control windows' shared frame pieces (see control_window.h).
#include "gui/shell/control_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/main_window.h"
#include "gui/shell/notepad.h"

#include <cstring>
#include <string>

// Gives the control windows their common life cycle, driven by the AttrWindow record each one
// passes in: settings are read into it, the shell is built from it, and its state is written back
// as a section. A window lives either in its own shell or in the notepad, and start-up and reset
// handle both cases. Whenever a shell is destroyed, the optional forget_widgets hook runs
// afterwards so that no pointers to dead widgets remain.
void control_reset(AttrWindow &w) {
    if (w.posted) notepad_unpost(w.key, nullptr);
    if (w.shell) XtDestroyWidget(w.shell);
    attr_reset_state(w);
    if (w.forget_widgets) w.forget_widgets();
}

void control_read_config(AttrWindow &w) {
    for (ConfigEntry *e = config_find_section(w.section); e; e = e->next) attr_read_common(w, e->key, e->value);
}

void control_write_config(AttrWindow &w) {
    int viewable = 0;
    attr_write_begin(w, &viewable);
    // Adds a new section at the head of the store instead of changing an existing one.
    config_add_section(w.section, attr_write_common(w, nullptr, viewable));
}

void control_init_shell(AttrWindow &w, void (*show)()) {
    attr_create_shell(w, korvex_top_level, w.geometry);
    if (w.update_widgets) w.update_widgets();
    // Posting wins over visible: the shell just built is given up and its widgets forgotten before
    // the notepad takes the window.
    if (w.posted) {
        XtDestroyWidget(w.shell);
        w.shell = nullptr;
        if (w.forget_widgets) w.forget_widgets();
        notepad_post_at(w.postposition, w.key, w.notepad_title, w.posted_cb);
    } else if (w.visible) {
        show();
    }
}

Widget control_area(AttrWindow &w, Widget parent, unsigned buttons, XtCallbackProc apply) {
    std::string prefix = w.prefix;
    Widget area = attr_row(parent, (prefix + "ControlAreaForm").c_str(), -1);
    // The callbacks are lambdas without captures, as Xt needs plain function pointers, so the
    // window travels as client data and must outlive its buttons.
    auto *client = static_cast<XtPointer>(&w);
    if (buttons & CONTROL_APPLY) {
        XtCallbackProc unless_auto = [](Widget, XtPointer c, XtPointer) {
            if (!attr_auto_update()) static_cast<AttrWindow *>(c)->apply();
        };
        attr_button(area, (prefix + "ApplyButton").c_str(), "Apply", 0, apply ? apply : unless_auto, client);
    }
    if (buttons & CONTROL_DISMISS)
        attr_button(area, w.dismiss_name ? w.dismiss_name : (prefix + "DismissButton").c_str(), "Dismiss", 2,
                    [](Widget, XtPointer c, XtPointer) { attr_dismiss(*static_cast<AttrWindow *>(c)); }, client);
    if (buttons & CONTROL_POST)
        w.post_button = attr_button(area, (prefix + "PostButton").c_str(), w.posted ? "Unpost" : "Post", 14,
                                    [](Widget, XtPointer c, XtPointer) { attr_post(*static_cast<AttrWindow *>(c)); },
                                    client);
    return area;
}

void control_read_on_off(const char *value, int *flag) {
    if (!std::strcmp(value, "on")) *flag = 1;
    if (!std::strcmp(value, "off")) *flag = 0;
}
