// The group selection window (see group_select.h).
#include "gui/controls/group_select.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lets the user choose which of the database's groups are active and tells the engine with a
// "groups" command. The selection cur is the state behind the window: the toggles edit it
// directly, while larger changes go through groupSetAttributes(), which brings the toggles in step
// before it replaces cur. groupApply() checks the selection, sends the command built by
// group_command() and replots. The attribute functions copy selections out and in as untyped
// records, so that the window switch can keep one for each engine window.
int group_made = 0;
// selected[i] stands for the group numbered first + i, and should hold count flags. With first =
// 1, index 0 is group 1.
GroupSelection cur;

// toggles[i] shows cur.selected[i]. Toggles are added and removed at the end only, so an index
// given to a callback stays right.
struct Widgets {
    Widget scrolled, form;
    std::vector<Widget> toggles;
} wd;

void forget() { wd = Widgets{}; }
void seed() {}
Widget create_widgets(Widget parent);
void update();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);

AttrWindow win = {"group", 11, "Group selection", "Group controls", "Group", "group", 264, 0, nullptr,
                  "groupDismissButtton", "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, groupApply, nullptr, nullptr, &group_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) groupApply();
}

// The client data is the toggle's index, not its group number. The choice goes into cur at once,
// even with automatic update off, and then waits there for Apply.
void toggle_cb(Widget, XtPointer client, XtPointer call) {
    auto i = static_cast<std::size_t>(reinterpret_cast<long>(client));
    if (i < cur.selected.size()) cur.selected[i] = static_cast<unsigned char>(attr_toggle_set(call));
    auto_apply();
}

Widget make_form() {
    return XtVaCreateManagedWidget("groupScrolledWindowForm", xmFormWidgetClass, wd.scrolled, XmNwidth, 268,
                                   XmNheight, 122, nullptr);
}

// The label resource makes its own copy of the string, so this one is freed here.
void set_label(Widget w, int number) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(number).c_str()));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Brings the toggles in step with a selection before it becomes current.
void update_toggles(const GroupSelection &next) {
    // Without a form there is nothing to draw; the selection is still kept, and update() shows it
    // once the window is built.
    if (!wd.form) return;
    int c = static_cast<int>(wd.toggles.size()), n = next.count;
    // Going from 10 to 100 groups throws the form away with all its toggles and starts from none;
    // going from 10 to 40 keeps the ten and adds thirty.
    if (std::abs(n - c) > 50) {
        XtDestroyWidget(wd.form);
        wd.toggles.clear();
        wd.form = make_form();
        c = 0;
    }
    // When the count shrinks, the surplus goes from the end. c still holds the old, larger count,
    // so the creating loop below does not run.
    while (static_cast<int>(wd.toggles.size()) > n) {
        XtDestroyWidget(wd.toggles.back());
        wd.toggles.pop_back();
    }
    for (int i = 0; i < static_cast<int>(wd.toggles.size()); ++i) {
        attr_set_toggle(wd.toggles[i], next.selected[i]);
        // cur must still be the old selection here: the kept toggles are relabelled only if the
        // first number differs from it.
        if (next.first != cur.first) set_label(wd.toggles[i], next.first + i);
    }
    // Rounds up to whole rows of five. 23 groups take five rows and 150 pixels; 12 take three, and
    // their 90 is raised to the minimum of 122.
    int rows = (n + 4) / 5;
    XtVaSetValues(wd.form, XmNheight, rows * 30 > 122 ? rows * 30 : 122, nullptr);
    for (int i = c; i < n; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "groupGroup%dButton", i);
        XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(next.first + i).c_str()));
        // Index 7 lands in the third column of the second row, at x = 110 and y = 30.
        int x = (i % 5) * 55, y = (i / 5) * 30;
        Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, wd.form, XmNlabelString, s, XmNset,
                                           next.selected[i] ? True : False, XmNx, x, XmNy, y, XmNleftAttachment,
                                           XmATTACH_FORM, XmNleftOffset, x, XmNtopAttachment, XmATTACH_FORM,
                                           XmNtopOffset, y, nullptr);
        XmStringFree(s);
        XtAddCallback(t, XmNvalueChangedCallback, toggle_cb, reinterpret_cast<XtPointer>(static_cast<long>(i)));
        wd.toggles.push_back(t);
    }
}

// After a rebuild: every toggle made afresh.
void update() {
    if (!wd.form) return;
    // The old handles are dropped without destroying anything, so the form must be a fresh, empty
    // one. Starting from none, update_toggles() then creates them all.
    wd.toggles.clear();
    GroupSelection next = cur;
    update_toggles(next);
}

void all_none_cb(Widget, XtPointer client, XtPointer) {
    // The change is made on a copy. If cur were edited directly, groupSetAttributes() would find
    // no difference and leave the toggles as they were.
    GroupSelection next = cur;
    // None passes a null client pointer and All a non-null one, which becomes the flag for every
    // group.
    for (unsigned char &f : next.selected) f = client != nullptr;
    groupSetAttributes(&next);
    auto_apply();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget buttons = attr_row(inner, "groupSelectForm", -1);
    attr_button(buttons, "groupNoneButton", "None", 263, all_none_cb, nullptr);
    attr_button(buttons, "groupAllButton", "All", 262, all_none_cb, reinterpret_cast<XtPointer>(1));
    attr_stack(s, buttons);
    attr_stack(s, attr_label(inner, "groupActiveMaterialsLabel", "Active groups", 261));
    wd.scrolled = XtVaCreateManagedWidget("groupScrolledWindow", xmScrolledWindowWidgetClass, inner, XmNwidth, 300,
                                          XmNheight, 124, XmNscrollingPolicy, XmAUTOMATIC, nullptr);
    set_help(wd.scrolled, 261);
    // The form is a child of the scrolled window, so wd.scrolled must be set first. The toggles
    // are left to update().
    wd.form = make_form();
    attr_stack(s, wd.scrolled);
    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST));
    return inner;
}

}  // namespace

bool GroupSelection::operator==(const GroupSelection &o) const {
    return first == o.first && count == o.count && selected == o.selected;
}

// Joins neighbouring selected groups into runs. With first = 1 and flags 1 1 1 0 1 0 1 1 the
// result is "groups 1:3,5,7,8": three or more become a range, a pair is listed singly. No groups
// at all give an empty string.
std::string group_command(const GroupSelection &s) {
    if (s.count <= 0) return "";
    int n = static_cast<int>(s.selected.size());
    // The short form needs a flag for every group, so a list of another length than count never
    // counts as all.
    bool all = n == s.count;
    for (unsigned char f : s.selected) all = all && f;
    if (all) return "groups all\n";
    std::string line = "groups";
    char piece[64];
    for (int i = 0; i < n;) {
        if (!s.selected[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && s.selected[j + 1]) ++j;
        // The word "groups" has six letters, so a longer line already holds an item and needs a
        // comma.
        char sep = line.size() > 6 ? ',' : ' ';
        // Added in long long, so that a large first number cannot overflow an int.
        long long a = static_cast<long long>(s.first) + i, b = static_cast<long long>(s.first) + j;
        if (j == i)
            std::snprintf(piece, sizeof piece, "%c%lld", sep, a);
        else
            std::snprintf(piece, sizeof piece, j == i + 1 ? "%c%lld,%lld" : "%c%lld:%lld", sep, a, b);
        line += piece;
        i = j + 1;
    }
    // The line always ends, so that it never runs into the next command.
    return line + "\n";
}

GroupSelection &group_current() { return cur; }
bool group_window_built() { return group_made != 0; }

void group_reset_window() {
    control_reset(win);
    cur = GroupSelection{};
}

void groupReadConfig() { control_read_config(win); }
void groupWriteConfig() { control_write_config(win); }

void groupInit() {
    attr_reset_state(win);
    // With these hooks the window switch can take, restore and free a selection without knowing
    // its type.
    set_control_window_hooks(CONTROL_GROUPS, {groupNewAttributes, groupSetAttributes, groupFreeAttributes});
    groupReadConfig();
    control_init_shell(win, groupShow);
}

void groupShow() { attr_show(win); }

// Refuses an empty database and a selection with nothing in it, each with its own message, and
// sends nothing in either case.
void groupApply() {
    if (cur.count <= 0) {
        show_message(0, "Apply failed.  The database has no groups. ");
        return;
    }
    bool any = false;
    for (unsigned char f : cur.selected) any = any || f;
    if (!any) {
        show_message(0, "Apply failed.  You must have at least one group selected. ");
        return;
    }
    // The command goes out before the replot, so that the new picture uses the new selection.
    groupSendCommand();
    replot_window(active_window);
}

void groupSendCommand() {
    std::string line = group_command(cur);
    if (!line.empty()) send_command(line.c_str());
}

// Takes the group count and first number of a database and selects every group. A negative count
// is treated as 0.
void groupSetGroups(int count, int origin) {
    if (count < 0) count = 0;
    // The same numbering again changes nothing, so the user's selection survives a repeated call.
    if (count == cur.count && origin == cur.first) return;
    GroupSelection next;
    next.first = origin;
    next.count = count;
    next.selected.assign(static_cast<std::size_t>(count), 1);
    groupSetAttributes(&next);
    send_command("groups all\n");
}

int groupGetCount() { return cur.count; }

// Copies the record, which stays the caller's, and sends nothing to the engine. The pointer must
// come from a GroupSelection. A null or equal record is ignored, which avoids needless work on the
// toggles.
void groupSetAttributes(void *record) {
    if (!record) return;
    const GroupSelection &s = *static_cast<const GroupSelection *>(record);
    if (s == cur) return;
    // The toggles come first because they compare against the old cur; the other way round, a
    // changed first number would leave old labels.
    update_toggles(s);
    cur = s;
}

// The caller owns the new record and gives it back through groupFreeAttributes().
void *groupNewAttributes() { return new GroupSelection(cur); }
void *groupCopyAttributes(const void *record) {
    return record ? new GroupSelection(*static_cast<const GroupSelection *>(record)) : nullptr;
}
// The cast is needed so that the vector inside the record is freed with it. A null record is
// harmless.
void groupFreeAttributes(void *record) { delete static_cast<GroupSelection *>(record); }
