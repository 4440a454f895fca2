// The expressions window (see expr_window.h).
#include "gui/controls/expr_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/variable_menus.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>

namespace {

// Lets the user define named expressions and passes the complete ones to the engine and the
// variable menus. The list rows is the master copy: the settings fill it, update() copies it into
// the widgets, and exprApply() reads the widgets back into it. Both loading and applying then hand
// the complete rows to the menus and send one "defvar" line per accepted row. The list works
// without the window, whose widgets are made when exprShow() first needs them.
int expr_made = 0;
// Row i here belongs to wd.rows[i] on the screen and to the number i + 1 in the settings keys.
// Rows are added at the end only, so these numbers stay put.
std::vector<ExprRow> rows;

// One table serves three uses: name is the word in the settings, button the widget name in the
// type menu, and value the number kept in ExprRow::type.
const struct {
    const char *name, *button;
    int value;
} kinds[5] = {{"Constant", "exprConstantButton", 1},
              {"Material", "exprMaterialButton", 2},
              {"Mesh", "exprMeshButton", 4},
              {"Scalar", "exprScalarButton", 8},
              {"Vector", "exprVectorButton", 16}};

// A type that is not in the table is written as Scalar, the same kind a new ExprRow starts with.
const char *kind_name(int type) {
    for (const auto &k : kinds)
        if (k.value == type) return k.name;
    return "Scalar";
}

struct RowWidgets {
    Widget name, expr, menu;
};
// The widget rows may be fewer than the data rows until update() has caught up, so code that uses
// both must check both sizes.
struct Widgets {
    Widget scrolled, column;
    std::vector<RowWidgets> rows;
} wd;

// Only the handles are dropped; no widget is destroyed here. The null column then makes update()
// do nothing until the widgets are created again.
void forget() { wd = Widgets{}; }
void seed() {}
// Declared ahead because the initialiser of win names both functions, while create_widgets()
// itself uses win.
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"expr", 0, "Expressions", "Expressions", "Expressions", "expr", 260, 0, nullptr, nullptr,
                  "+100+200", nullptr, nullptr, create_widgets, update, seed, nullptr, forget, exprApply, nullptr,
                  nullptr, &expr_made};

// Runs on Return in a text field and on a choice in the type menu, and applies only while
// automatic update is on.
void activate_cb(Widget, XtPointer, XtPointer) {
    if (attr_auto_update()) exprApply();
}

// Growing the vector may move its elements, so no reference to a row may be held across this call.
void add_rows(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) rows.emplace_back();
}

int incomplete_rows() {
    int n = 0;
    for (const ExprRow &r : rows) n += !r.complete;
    return n;
}

// Strips blanks and tabs at both ends: in "  ab " the first kept index is 2 and the last 3, so two
// characters remain. Text of blanks alone becomes empty, which has to be tested before the
// subtraction.
std::string trimmed(const std::string &text) {
    std::size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    return a == std::string::npos ? "" : text.substr(a, b - a + 1);
}

// Appends the widgets for one more row, still empty; fill_row() puts the values in. The form is
// managed last, so that it is laid out once with all its children in place.
void create_row() {
    Widget form = XtVaCreateWidget("exprForm", xmFormWidgetClass, wd.column, nullptr);
    RowWidgets r;
    r.name = XtVaCreateManagedWidget("exprNameText", xmTextFieldWidgetClass, form, XmNwidth, 150, XmNmaxLength,
                                     EXPR_NAME_MAX, XmNleftAttachment, XmATTACH_FORM, nullptr);
    set_help(r.name, 258);
    r.expr = XtVaCreateManagedWidget("exprExpressionText", xmTextFieldWidgetClass, form, XmNwidth, 290,
                                     XmNmaxLength, EXPR_TEXT_MAX, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                     r.name, nullptr);
    set_help(r.expr, 257);
    XtAddCallback(r.name, XmNactivateCallback, activate_cb, nullptr);
    XtAddCallback(r.expr, XmNactivateCallback, activate_cb, nullptr);
    // The buttons carry the names from kinds, which is how menu_type() later recognises the chosen
    // one.
    AttrItem items[5];
    for (int i = 0; i < 5; ++i) items[i] = {kinds[i].button, kinds[i].name};
    r.menu = attr_option_menu(form, "exprTypeOptionMenu", "", "exprTypeMenu", items, 5, 259, activate_cb);
    XtVaSetValues(r.menu, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, r.expr, nullptr);
    XtManageChild(form);
    wd.rows.push_back(r);
}

// Row i must already have its widgets. A type outside kinds leaves the menu showing what it showed
// before.
void fill_row(std::size_t i) {
    const ExprRow &row = rows[i];
    const RowWidgets &r = wd.rows[i];
    attr_set_text(r.name, row.name.c_str());
    attr_set_text(r.expr, row.expr.c_str());
    for (const auto &k : kinds)
        if (k.value == row.type) attr_option_show(r.menu, k.button);
}

// Makes the missing widget rows and then refills every row, so text typed but not yet applied is
// overwritten. exprApply() therefore reads the fields before it calls this.
void update() {
    if (!wd.column) return;
    while (wd.rows.size() < rows.size()) create_row();
    for (std::size_t i = 0; i < rows.size(); ++i) fill_row(i);
    // Allows 40 pixels a row and 20 spare: five rows ask for 220, more than the 174 of the
    // scrolled window around them.
    XtVaSetValues(wd.column, XmNheight, static_cast<Dimension>(40 * rows.size() + 20), nullptr);
}

// Reads the button the option menu holds as its last choice and finds its value by widget name.
// With no button, or an unknown one, the result is 16, Vector.
int menu_type(Widget menu) {
    Widget shown = nullptr;
    XtVaGetValues(menu, XmNmenuHistory, &shown, nullptr);
    for (const auto &k : kinds)
        if (shown && !std::strcmp(XtName(shown), k.button)) return k.value;
    return 16;
}

// Builds the headings, the empty column and the buttons. The rows themselves are left to update(),
// which needs wd.column set here.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget heads = attr_row(inner, "exprHeadingForm", -1);
    attr_label(heads, "exprNameLabel", "Name", 258);
    attr_label(heads, "exprExpressionLabel", "Expression", 257);
    attr_label(heads, "exprTypeLabel", "Type", 259);
    attr_stack(s, heads);
    wd.scrolled = XtVaCreateManagedWidget("exprScrolledWindow", xmScrolledWindowWidgetClass, inner, XmNwidth, 640,
                                          XmNheight, 174, XmNscrollingPolicy, XmAUTOMATIC, nullptr);
    set_help(wd.scrolled, 260);
    wd.column = XtVaCreateManagedWidget("exprRowColumn", xmRowColumnWidgetClass, wd.scrolled, XmNorientation,
                                        XmVERTICAL, nullptr);
    set_help(wd.column, 260);
    attr_stack(s, wd.scrolled);
    // The Apply button always applies.
    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS,
                               [](Widget, XtPointer, XtPointer) { exprApply(); }));
    return inner;
}

// The name pointers lead straight into the strings of rows, so rows must not change before the
// call below returns. With no complete row the count passed is 0.
void hand_to_menus() {
    std::vector<const char *> names;
    std::vector<int> types;
    for (const ExprRow &r : rows)
        if (r.complete) {
            names.push_back(r.name.c_str());
            types.push_back(r.type);
        }
    set_expression_variables(names.data(), types.data(), static_cast<int>(names.size()));
}

}  // namespace

std::vector<ExprRow> &expr_rows() { return rows; }

// Walks the text once, tracking whether it is inside double quotes. Inside them a backslash takes
// the next character with it, so \" does not close the string. Thus a;b is refused, "a;b" is
// accepted, and "a\" is refused because its quote is still open.
bool expr_text_is_safe(const std::string &expr) {
    bool quoted = false;
    for (std::size_t i = 0; i < expr.size(); ++i) {
        char c = expr[i];
        if (c == '\n' || c == '\r' || c == '\0') return false;
        if (quoted && c == '\\' && i + 1 < expr.size()) {
            ++i;
            // The escaped character is skipped by the loop, so a line break there must be caught
            // here.
            if (expr[i] == '\n' || expr[i] == '\r') return false;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return false;
        }
    }
    return !quoted;  // an open quote would swallow the next command
}

void expr_reset_window() {
    control_reset(win);
    rows.clear();
}

// Merges the settings into rows: entries may come in any order, and a row they do not mention
// keeps its contents. The widgets are not touched.
void exprReadConfig() {
    for (ConfigEntry *e = config_find_section("expr"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        bool name = !std::strncmp(k, "name", 4), expr = !std::strncmp(k, "expr", 4), type = !std::strncmp(k, "type", 4);
        if (name || expr || type) {
            int n;
            // The number follows the four-letter word, as in "name3". Keys without one or outside
            // 1 to EXPR_ROWS_MAX are skipped, so that a stray large number cannot blow up the
            // list.
            if (std::sscanf(k + 4, "%d", &n) != 1 || n < 1 || n > EXPR_ROWS_MAX) continue;
            // Rows are added before the reference below is taken. If "expr3" comes first on an
            // empty list, three rows are made and the third is filled; the first two stay blank
            // until their own keys arrive.
            if (rows.size() < static_cast<std::size_t>(n)) add_rows(static_cast<std::size_t>(n) - rows.size());
            ExprRow &r = rows[static_cast<std::size_t>(n - 1)];
            if (name) r.name = std::string(v).substr(0, EXPR_NAME_MAX);
            if (expr) r.expr = std::string(v).substr(0, EXPR_TEXT_MAX);
            if (type)
                for (const auto &kind : kinds)
                    if (!std::strcmp(v, kind.name)) r.type = kind.value;
        } else if (!std::strcmp(k, "geometry") || !std::strcmp(k, "visible")) {
            attr_read_common(win, k, v);
        }
    }
    // Name and expression arrive as separate entries, so completeness can only be judged after the
    // last one.
    for (ExprRow &r : rows) r.complete = !r.name.empty() && !r.expr.empty();
}

void exprWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    char key[32];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ExprRow &r = rows[i];
        if (!r.name.empty()) {
            std::snprintf(key, sizeof key, "name%zu", i + 1);
            config_add_entry("expr", key, r.name.c_str());
        }
        if (!r.expr.empty()) {
            std::snprintf(key, sizeof key, "expr%zu", i + 1);
            config_add_entry("expr", key, r.expr.c_str());
        }
        // The type is written even for a blank row, so a row within the reader's limit comes back
        // and the rows after it keep their numbers.
        std::snprintf(key, sizeof key, "type%zu", i + 1);
        config_add_entry("expr", key, kind_name(r.type));
    }
    config_add_entry("expr", "geometry", win.geometry);
    config_add_entry("expr", "visible", viewable ? "true" : "false");
}

void exprLoadConfig() {
    exprReadConfig();
    hand_to_menus();
    exprSendDefinitions();
}

// The state is reset before the settings are read, since these put the geometry and visibility
// into win, and the visibility decides the last step.
void exprInit() {
    attr_reset_state(win);
    exprLoadConfig();
    if (win.visible) exprShow();
}

// Only a newly created shell gets extra rows, until five are incomplete. With three complete rows
// and one half filled, four are added and eight are shown.
void exprShow() {
    if (!win.shell) {
        attr_create_shell(win, korvex_top_level, win.geometry);
        while (incomplete_rows() < 5) add_rows(1);
        update();
    }
    attr_show(win);
}

void exprApply() {
    // Starts false when there are no row widgets; otherwise the empty loop would count as all
    // complete and add five rows at every call.
    bool all_complete = !wd.rows.empty();
    for (std::size_t i = 0; i < wd.rows.size() && i < rows.size(); ++i) {
        ExprRow &r = rows[i];
        r.name = attr_get_text(wd.rows[i].name).substr(0, EXPR_NAME_MAX);
        r.expr = attr_get_text(wd.rows[i].expr).substr(0, EXPR_TEXT_MAX);
        r.type = menu_type(wd.rows[i].menu);
        r.complete = 0;
        // The name is trimmed before the final test, so a name of blanks alone leaves the row
        // incomplete. The expression is kept as typed.
        if (!r.name.empty() && !r.expr.empty()) {
            r.name = trimmed(r.name);
            r.complete = !r.name.empty();
        }
        all_complete = all_complete && r.complete;
    }
    // When the last free row has been used, five blank ones are added; this comes before update(),
    // which makes their widgets.
    if (all_complete) add_rows(5);
    update();
    // The menus get the new list first, so that the rebuild after it works from the current names.
    hand_to_menus();
    rebuild_variable_menus();
    update_variable_menus();
    exprSendDefinitions();
}

// Sends every complete row again at each call, in row order. A refused row is skipped with a
// message and does not hold up the ones after it.
void exprSendDefinitions() {
    for (const ExprRow &r : rows) {
        if (!r.complete) continue;
        if (!expr_text_is_safe(r.expr)) {
            show_message(0, ("The expression of \"" + r.name +
                             "\" holds a line break, an open quote or a ';' outside quotes and is not sent.")
                                .c_str());
            continue;
        }
        std::string name = quoted_name(r.name.c_str());
        if (name.empty()) continue;  // refused with its message
        send_command(("defvar " + name + " " + r.expr + "\n").c_str());
    }
}
