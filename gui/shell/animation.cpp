// The animation controls: they move the active window's current state
// along its family and tell the engine which frame to show.  The engine's
// own frame changes come back as "Newframe" and set the cursor again.
#include "gui/shell/animation.h"

#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/List.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Guards each use of a file index, since current_file and the ring links may hold a value that
// names no entry.
bool valid(int index) { return index >= 0 && index < static_cast<int>(open_files.size()); }

// True when states are placed by their number instead of their time. More than one state is
// required, because scale_position divides by state_count - 1.
bool by_position() { return pref_ignore_file_times && window_table[active_window].state_count > 1; }

// The widget is fetched at each call and may be null, so the setters can run while the panel does
// not exist.
void set_scale(int value) {
    if (Widget s = main_time_scale()) XmScaleSetValue(s, value);
}

void set_time_text(const char *text) {
    if (Widget t = main_time_text()) XmTextFieldSetString(t, const_cast<char *>(text));
}

void set_sensitive(bool scale, bool text, bool buttons) {
    if (Widget s = main_time_scale()) XtSetSensitive(s, scale);
    if (Widget t = main_time_text()) XtSetSensitive(t, text);
    for (int i = 0; i < 5; ++i)
        if (Widget b = main_vcr_button(i)) XtSetSensitive(b, buttons);
}

// The member of index's ring at a family position.
int member_at(int index, int position) {
    // Follows family_next from index. The step count is bounded by the number of open files, so a
    // ring that does not close cannot loop for ever; -1 means no member has that position.
    int i = index;
    for (std::size_t steps = 0; valid(i) && steps <= open_files.size(); ++steps) {
        if (open_files[i].family_pos == position) return i;
        i = open_files[i].family_next;
    }
    return -1;
}

// The links run forward only, so the entry before index is found by going round until one points
// to it. In a ring A, B, C the predecessor of A is C; a single member, or a broken ring, gives
// index itself.
int ring_predecessor(int index) {
    int i = index;
    for (std::size_t steps = 0; valid(i) && steps <= open_files.size(); ++steps) {
        if (open_files[i].family_next == index) return i;
        i = open_files[i].family_next;
    }
    return index;
}

void move_and_show(int index) {
    if (!valid(index)) return;
    window_table[active_window].time = open_files[index].time;
    show_window_state(index);
}

}  // namespace

void format_time_value(char *buffer, double x) {
    // Zero is handled apart because log10(0) is minus infinity and cannot be converted to an int.
    if (x == 0) {
        std::strcpy(buffer, "0.0");
        return;
    }
    // Truncation makes 0.5 (-0.30) give k 0 and 0.05 (-1.30) give k -1, both shown with five
    // decimals. 12.5 gives k 1 and prints as 12.5000; 0.005 gives -2 and prints as 5.000e-03.
    // Negative values have their own ranges: -0.005 still prints as -0.00500.
    int k = static_cast<int>(std::log10(std::fabs(x)));  // truncated toward zero
    static const char *const fixed[] = {"%.4f", "%.3f", "%.2f", "%.1f", "%.0f"};
    const char *format;
    if (x > 0)
        format = k == -1 || k == 0 ? "%.5f" : k >= 1 && k <= 5 ? fixed[k - 1] : "%.3e";
    else
        format = k >= -2 && k <= 0 ? "%.5f" : k >= 1 && k <= 5 ? fixed[k - 1] : "%.2e";
    std::snprintf(buffer, 32, format, x);
}

int scale_position(int index) {
    if (!valid(index)) return 0;
    const WindowState &w = window_table[active_window];
    double position;
    if (pref_ignore_file_times && w.state_count > 1) {
        position = static_cast<double>(open_files[index].family_pos) / (w.state_count - 1) * TIME_SCALE_MAX;
    } else {
        double range = w.last_time - w.first_time;
        if (range == 0) return 0;
        position = (open_files[index].time - w.first_time) / range * TIME_SCALE_MAX;
    }
    if (!(position > 0)) return 0;  // also NaN
    return position >= TIME_SCALE_MAX ? TIME_SCALE_MAX : static_cast<int>(position);
}

void send_setframe(int window) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    const WindowState &w = window_table[window];
    int count = w.state_count > 0 ? w.state_count : 1;
    int position = valid(w.current_file) ? open_files[w.current_file].family_pos : 0;
    // Turns a family position into the engine's frame number, which counts from state_index and
    // wraps. With 10 states, state_index 3 and position 1 the frame is (10+1-3)%10 = 8. The second
    // modulo keeps the result from going negative. proc_newframe_message searches for the inverse,
    // so both formulas must change together.
    int frame = ((count + position - w.state_index) % count + count) % count;
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;setframe %d\n", window, frame);
    send_command(text);
}

// Makes index the active window's state and redraws what depends on it. It sends nothing to the
// engine; callers acting for the user add send_setframe or a frame command. An invalid index is
// stored too, but leaves the time alone and puts the scale at 0.
void show_window_state(int index) {
    WindowState &w = window_table[active_window];
    // Set before the list and plot refreshes below, so that they run with the new state in place.
    w.current_file = index;
    if (valid(index)) w.time = open_files[index].time;
    set_scale(scale_position(index));
    if (!by_position()) {
        char text[32];
        format_time_value(text, w.time);
        set_time_text(text);
    }
    refill_file_list();
    rebind_plots_to_window_file();
    refresh_plot_list();
}

void refresh_time_controls() {
    const WindowState &w = window_table[active_window];
    int k = w.current_file;
    if (by_position()) {
        set_scale(scale_position(k));
        // The text stays insensitive because a typed time has no meaning when states are ordered
        // by position.
        set_sensitive(true, false, true);
    } else if (!valid(k) || open_files[k].family_next == k) {
        set_sensitive(false, false, false);
    } else {
        set_scale(scale_position(k));
        double t = open_files[k].time;
        char text[32];
        std::snprintf(text, sizeof text, t > -1000000 && t < 1000000 ? "%.6g" : t >= 1000000 ? "%.4g" : "%.3g", t);
        set_time_text(text);
        set_sensitive(true, true, true);
    }
}

void refresh_window_time_controls() {
    const WindowState &w = window_table[active_window];
    if (by_position()) {
        set_scale(scale_position(w.current_file));
        // Tests the time range instead of the ring, as the scale needs two different times to
        // divide by.
        set_sensitive(true, false, true);
    } else if (valid(w.current_file) && w.last_time > w.first_time) {
        set_scale(scale_position(w.current_file));
        char text[32];
        format_time_value(text, w.time);
        set_time_text(text);
        set_sensitive(true, true, true);
    } else {
        set_sensitive(false, false, false);
    }
}

void time_scale_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScaleCallbackStruct *>(call);
    const WindowState &w = window_table[active_window];
    int current = w.current_file;
    if (!valid(current)) return;
    double v = cb->value;
    if (by_position()) {
        // Dragging has no preview here; the state changes on release.
        if (cb->reason == XmCR_DRAG) return;
        int count = w.state_count;
        // Each state owns an equal share of the scale: with 5 states 450 gives 2.25, so state 2,
        // and the slider then settles at 500. At the right end 1000 gives 5, which the next line
        // brings back to 4.
        int target = static_cast<int>(v / TIME_SCALE_MAX * count);
        if (target > count - 1) target = count - 1;
        if (target < 0) target = 0;
        int index = member_at(current, target);
        if (index < 0) return;
        show_window_state(index);
        send_setframe(active_window);
        return;
    }
    float t = static_cast<float>(w.first_time + v / TIME_SCALE_MAX * (w.last_time - w.first_time));
    // While dragging, just the time text follows; changing state and telling the engine wait for
    // the release.
    if (cb->reason == XmCR_DRAG) {
        char text[32];
        format_time_value(text, t);
        set_time_text(text);
        return;
    }
    int index = family_member_near_time(t);
    if (index < 0) return;
    show_window_state(index);
    send_setframe(active_window);
}

void time_text_cb(Widget w, XtPointer, XtPointer) {
    char *text = XmTextFieldGetString(w);
    float t = 0;
    // Unreadable text falls back to the window's present time, so the field is rewritten with a
    // proper value instead of keeping the bad one.
    if (!text || std::sscanf(text, "%f", &t) != 1) t = static_cast<float>(window_table[active_window].time);
    XtFree(text);
    int index = family_member_near_time(t);
    if (index < 0) return;
    show_window_state(index);
    send_setframe(active_window);
}

void animation_button(int button) {
    // The order must match the button numbers 0 to 4.
    static const char *const commands[] = {"prevframe", "rplay", "play", "stop", "nextframe"};
    if (button < 0 || button > 4) return;
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;%s\n", active_window, commands[button]);
    send_command(text);
    int current = window_table[active_window].current_file;
    if (!valid(current)) return;
    // Only the single steps move the cursor at once. During play the engine's Newframe messages do
    // it.
    if (button == 0) move_and_show(ring_predecessor(current));
    if (button == 4) move_and_show(open_files[current].family_next);
}

int proc_newframe_message(char *line) {
    int window = 0, frame = 0;
    // "Newframe " has 9 characters; the length test keeps line + 9 within the string, at worst on
    // its terminator, where sscanf then fails.
    if (std::strlen(line) < 9 || std::sscanf(line + 9, "%d %d", &window, &frame) != 2) return -1;
    if (window < 1 || window > ENGINE_WINDOWS) return -1;
    WindowState &w = window_table[window];
    int count = w.state_count > 0 ? w.state_count : 1;
    // Refused before anything is changed, so the window keeps its state.
    if (frame >= count || frame < 0) {
        show_message(0, "Internal error in proc_newframe_message.");
        return -2;
    }
    for (int i = 0; i < count; ++i) {
        // Looks for the family position i whose frame number is the one reported, using the
        // formula of send_setframe.
        if (((count + i - w.state_index) % count + count) % count != frame) continue;
        if (valid(w.current_file)) {
            int member = member_at(w.current_file, i);
            if (member >= 0) {
                w.current_file = member;
                w.time = open_files[member].time;
            }
        }
        break;
    }
    // Redraws for the active window, which may not be the one in the message. No setframe is sent,
    // since that would echo the engine's own change back to it.
    show_window_state(window_table[active_window].current_file);
    return 0;
}
