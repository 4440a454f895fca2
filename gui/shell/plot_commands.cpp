// Turns a window's plot list into engine command lines: attribute
// commands, operator expressions as defined variables, plot and replot
// statements, and the window-level delete, hide, newplot and redraw.
// Everything leaves through send_command; pieces without a newline join
// the next piece into one engine line.
#include "common/quote.h"
#include "gui/shell/plot_commands.h"

#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char *const plot_type_names[TYPE_CODES] = {"",     "",      "",    "",     "",    "",   "",
                                                 "",     "",      "bnd", "iso",  "label", "mesh", "block",
                                                 "pc",   "smat",  "surf", "vec", "curve", "refl", "ref"};

namespace {

// The engine window's file as last opened for drawing.
int engine_current_file = -1;

// These operators nest inside a defvar expression. Reflect and erase are left out because they go
// out as options on the plot command, through send_pop_options.
bool is_expression_operator(int type) {
    return type == OP_ISELECT || type == OP_OSLICE || type == OP_ASLICE || type == OP_MATSEL || type == OP_SEGMENT;
}

OperatorNode *skip_plot_options(OperatorNode *n) {
    while (n && (n->type == OP_REFLECT || n->type == OP_ERASE)) n = n->next;
    return n;
}

bool counted_type(int type) { return (type >= PLOT_BND && type <= PLOT_VEC) || type == PLOT_REFL; }

void sendf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// For short commands only: text past 511 characters is cut off by vsnprintf, which could lose the
// closing newline. Paths and long lists are built as std::string instead.
void sendf(const char *format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    send_command(text);
}

// Base 26 without a zero digit, which is why 1 is subtracted at both steps: 26 gives Z, 27 gives
// AA. For 28 the first digit is 27 % 26 = 1, B, then 27 / 26 = 1 leaves A, so the result is AB.
// Zero or a negative number gives no letters. curve_letters_number is the inverse.
std::string curve_number_letters(int number) {
    std::string letters;
    while (number > 0) {
        int digit = (number - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        number = (number - 1) / 26;
    }
    return letters;
}

// The path of a plot's file (its open file's, or its own when the file is
// not open) as "dir/name".
std::string plot_path(const PlotRecord *p) {
    const char *dir = p->file >= 0 ? open_file_dir(p->file) : p->dir;
    const char *name = p->file >= 0 ? open_file_name(p->file) : p->name;
    return std::string(dir ? dir : "") + "/" + (name ? name : "");
}

void send_open_path(const std::string &path) {
    std::string q = quoted_name(path.c_str());
    if (!q.empty()) send_command(("open " + q + ";\n").c_str());
}

// all_colors: the windows with colour lists send every entry, not only
// those changed since they last sent.
void format_plot(int window, PlotRecord *p, int all_colors) {
    // The type's formatter may take new defvar names from the window's counter, hence the pointer.
    // The line it starts is closed here: a reference line takes a bare semicolon, the others end
    // with their operator options.
    if (type_windows[p->type].format_command)
        type_windows[p->type].format_command(window, &window_table[window].defvar_counter, p, all_colors);
    if (p->type == PLOT_REFL)
        send_command(";\n");
    else
        send_pop_options(p->operators);
}

void plots_sent(int window) {
    simContinuePlotted(window);
    saveAutoSave(window);
}

}  // namespace

std::string quoted_name(const char *name) {
    std::string out;
    if (kvx_quote_name(name ? name : "", out) != 0) {
        std::string text = "The name \"";
        for (const char *c = name; *c; ++c) text += (*c == '\n' || *c == '\r') ? ' ' : *c;
        text += "\" holds a line break and cannot be used in a command.";
        show_message(0, text.c_str());
        return "";
    }
    return out;
}

int send_quoted_name(const char *name) {
    std::string q = quoted_name(name);
    if (q.empty()) return -1;
    send_command(q.c_str());
    return 0;
}

int plot_type_index(const char *name) {
    for (int i = 0; i < TYPE_CODES; ++i)
        if (std::strcmp(plot_type_names[i], name ? name : "") == 0) return i;
    return -1;
}

// Walks inward from the outermost operator to the variable. Reflect and erase are stepped over
// since they are not part of the expression. Nothing is sent after an operator's formatter
// returns, so the operand, the chain behind node->next, goes out only if that formatter sends it.
void send_operator_expression(OperatorNode *node) {
    if (!node) return;
    if (node->type == OP_VARIABLE) {
        send_quoted_name(node->name);
    } else if (node->type == OP_REFLECT || node->type == OP_ERASE) {
        send_operator_expression(node->next);
    } else if (is_expression_operator(node->type) && type_windows[node->type].format_operator) {
        type_windows[node->type].format_operator(node);
    }
}

// Gives the text a plot command uses for its variable. A chain that is just a variable needs no
// definition and yields the quoted name; otherwise a defvar is sent and its new name returned
// unquoted. The pointer refers to a static string that the next call overwrites, so use it before
// then. An empty chain yields an empty text.
const char *send_plot_defvar(const char *prefix, int window, int *counter, OperatorNode *chain) {
    static std::string result;
    OperatorNode *n = skip_plot_options(chain);
    if (!n) return "";
    if (n->type == OP_VARIABLE) {
        result = quoted_name(n->name);
        return result.c_str();
    }
    char name[64];
    // The window takes two digits so that it cannot run into the counter: with prefix v, window 1
    // and counter 12 give v0112, window 11 and counter 2 give v112.
    std::snprintf(name, sizeof name, "%s%02d%d", prefix, window, *counter);
    result = name;
    if (n->type == OP_SEGMENT) segment_set_name(n, name);
    send_command(("defvar " + quoted_name(name) + " ").c_str());
    send_operator_expression(chain);
    send_command(";\n");
    ++*counter;
    return result.c_str();
}

void send_pop_options(OperatorNode *chain) {
    bool options = chain_find_operator(chain, OP_REFLECT) || chain_find_operator(chain, OP_ERASE);
    if (!options) {
        send_command(",pop=off;\n");
        return;
    }
    for (OperatorNode *n = chain; n; n = n->next)
        if ((n->type == OP_REFLECT || n->type == OP_ERASE) && type_windows[n->type].format_operator)
            type_windows[n->type].format_operator(n);
    send_command(";\n");
}

void send_window_defvars(int window, int flags) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    for (PlotRecord *p = window_table[window].plots; p; p = p->next) {
        // The flags must be equal, not merely contain the wanted bits: a plot that is drawn and
        // hidden does not match PLOT_DRAWN alone.
        if (p->flags != flags || p->type < PLOT_BND || p->type > PLOT_VEC || !p->defvar) continue;
        OperatorNode *n = skip_plot_options(p->operators);
        if (!n || !is_expression_operator(n->type)) continue;
        if (n->type == OP_SEGMENT) segment_set_name(n, p->defvar);
        send_command(("defvar " + quoted_name(p->defvar) + " ").c_str());
        send_operator_expression(p->operators);
        send_command(";\n");
    }
}

// With which equal to 1 the plots already drawn are sent, otherwise those still undrawn. Returns
// the number of plots sent, 0 also for a window out of range.
int draw_window(int window, int which, int replot, int no_redraw) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return 0;
    WindowState &w = window_table[window];
    // Sending the drawn plots again redefines their variables from number 0. Drawing just the new
    // ones keeps counting, so their names do not overwrite variables that drawn plots use.
    if (which == 1) w.defvar_counter = 0;
    sendf("winset %d\n", window);
    engine_current_file = w.current_file;
    bool refl = false;
    for (PlotRecord *p = w.plots; p; p = p->next) refl = refl || p->type == PLOT_REFL;
    if (refl) send_command("refl inform=off\n");

    int count[TYPE_CODES] = {0};
    int sent = 0;
    for (PlotRecord *p = w.plots; p; p = p->next) {
        bool drawn = (p->flags & PLOT_DRAWN) != 0;
        // Skipped plots still take their number, because the numbers count the plots of a type in
        // list order. If the first of two pc plots is skipped, the second is still pc2. Curves are
        // not drawn by this path at all.
        if (p->type == PLOT_CURVE || drawn != (which == 1)) {
            if (counted_type(p->type)) ++count[p->type];
            continue;
        }
        if (p->file != engine_current_file) {
            send_open_commands(window, 0, p->file, p->dir, p->name);
            engine_current_file = p->file;
        }
        // A plot drawn here is new to the engine (or drawn anew): it gets
        // its whole colour list.
        format_plot(window, p, 1);
        ++count[p->type];
        // A replot names an existing plot by number, while plot makes a new one. Reference lines
        // are sent as replot refl1 and so on even the first time.
        if (replot || p->type == PLOT_REFL)
            sendf("replot %s%d;\n", plot_type_names[p->type], count[p->type]);
        else
            sendf("plot %s;\n", plot_type_names[p->type]);
        p->flags |= PLOT_DRAWN;
        ++sent;
    }
    if (sent) {
        if (!no_redraw) send_command("redraw\n");
        plots_sent(window);
        // The loop may end on another plot's file, so the window's own file is opened again. A
        // window without a file is left as it is.
        if (w.current_file >= 0 && w.current_file != engine_current_file) {
            send_open_commands(window, 0, w.current_file, nullptr, nullptr);
            engine_current_file = w.current_file;
        }
    }
    if (refl) send_command("refl inform=on\n");
    if (window == active_window) refresh_draw_button();
    return sent;
}

int replot_window(int window) { return draw_window(window, 1, 1, 0); }

void replot_selected(int window, int type) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    WindowState &w = window_table[window];
    // Undrawn plots count here too, so the lone-plot rule below matches receiving_plots: a drawn
    // plot that is the only one of its type is replotted without being selected.
    int of_type = 0;
    for (PlotRecord *p = w.plots; p; p = p->next) of_type += p->type == type ? 1 : 0;
    int count[TYPE_CODES] = {0};
    bool any = false, curves = false;
    for (PlotRecord *p = w.plots; p; p = p->next) {
        if (!(p->flags & PLOT_DRAWN)) continue;
        ++count[p->type];
        bool wanted = (p->selected && (p->type == type || type == ALL_PLOT_TYPES)) ||
                      (p->type == type && of_type == 1);
        if (!wanted) continue;
        if (p->type == PLOT_CURVE) {
            if (type_windows[PLOT_CURVE].format_command)
                type_windows[PLOT_CURVE].format_command(window, &w.defvar_counter, p, 0);
            send_command(";\n");
            any = curves = true;
            continue;
        }
        if (!counted_type(p->type)) continue;
        // Only colours changed since the last send are asked for, as the engine already holds the
        // rest for a drawn plot.
        format_plot(window, p, 0);
        if (p->file != w.current_file) send_open_path(plot_path(p));
        sendf("replot %s%d;\n", plot_type_names[p->type], count[p->type]);
        if (w.current_file >= 0 && w.current_file != p->file)
            send_open_path(std::string(open_file_dir(w.current_file) ? open_file_dir(w.current_file) : "") + "/" +
                           (open_file_name(w.current_file) ? open_file_name(w.current_file) : ""));
        any = true;
    }
    if (any) {
        send_command("redraw\n");
        plots_sent(window);
    }
    if (curves) send_command("p\n");
}

void send_newplot(int window) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    window_table[window].defvar_counter = 0;
    sendf("winset %d; newplot\n", window);
}

namespace {

struct NamedPlot {
    int type, number;
};

std::vector<NamedPlot> sorted_by_number(const int *types, const int *numbers, int count) {
    std::vector<NamedPlot> v;
    for (int i = 0; i < count; ++i) v.push_back({types[i], numbers[i]});
    // Highest first, since a plot's number is its place among plots of its type: deleting pc3
    // before pc1 leaves pc1 valid even when the two fall in separate commands.
    std::stable_sort(v.begin(), v.end(), [](const NamedPlot &a, const NamedPlot &b) { return a.number > b.number; });
    return v;
}

bool valid_type(int type) { return type >= 0 && type < TYPE_CODES; }

}  // namespace

void send_delete_plots(int window, const int *types, const int *numbers, int count) {
    if (count <= 0 || !types || !numbers) return;
    std::vector<NamedPlot> plots = sorted_by_number(types, numbers, count);
    char head[64];
    std::snprintf(head, sizeof head, "winset %d; delete ", window);
    std::string line = head;
    bool items = false;
    for (const NamedPlot &p : plots) {
        if (p.type == PLOT_CURVE || !valid_type(p.type)) continue;
        // Checked before adding, so a line can pass 72 characters by one item. The items test
        // ensures the last character is a comma to turn into the semicolon: delete pc3,pc1,
        // becomes delete pc3,pc1;. The next line needs no winset, as the engine window is
        // unchanged.
        if (line.size() > 72 && items) {
            line.back() = ';';
            line += '\n';
            send_command(line.c_str());
            line = "delete ";
        }
        line += plot_type_names[p.type] + std::to_string(p.number) + ",";
        items = true;
    }
    if (items) {
        line.back() = ';';
        line += '\n';
        send_command(line.c_str());
    }
    // Curves go in a second pass with their own del command and letters; number 28 becomes del AB.
    std::snprintf(head, sizeof head, "winset %d; ", window);
    line = head;
    items = false;
    for (const NamedPlot &p : plots) {
        if (p.type != PLOT_CURVE) continue;
        if (line.size() > 240 && items) {
            line.back() = ';';
            line += '\n';
            send_command(line.c_str());
            line.clear();
        }
        line += "del " + curve_number_letters(p.number) + "; ";
        items = true;
    }
    if (items) {
        line += '\n';
        send_command(line.c_str());
    }
}

void send_hide_plots(int window, const int *types, const int *numbers, int count) {
    if (count <= 0 || !types || !numbers) return;
    // No newline here: the first hide or unhide joins this winset in one engine line.
    sendf("winset %d;", window);
    std::string lines[2] = {"hide ", "unhide "};  // 0 hide, 1 unhide
    bool items[2] = {false, false};
    auto finish = [](std::string &line, const char *end) {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, ", ") == 0) line.resize(line.size() - 2);
        line += end;
    };
    for (int i = 0; i < count; ++i) {
        if (!valid_type(types[i])) continue;
        int k = numbers[i] < 0 ? 1 : 0;
        // A negative number asks for unhide and is stored as -n - 1, so -4 means plot 3.
        // toggle_hidden_plots produces this form.
        int number = numbers[i] < 0 ? -numbers[i] - 1 : numbers[i];
        std::string item = types[i] == PLOT_CURVE ? curve_number_letters(number)
                                                   : plot_type_names[types[i]] + std::to_string(number);
        lines[k] += item + ", ";
        items[k] = true;
        if (lines[k].size() > 200) {
            finish(lines[k], i == count - 1 ? "\n" : ";\n");
            send_command(lines[k].c_str());
            lines[k] = k ? "unhide " : "hide ";
            items[k] = false;
        }
    }
    if (items[0]) {
        finish(lines[0], items[1] ? ";\n" : "\n");
        send_command(lines[0].c_str());
    }
    if (items[1]) {
        finish(lines[1], "\n");
        send_command(lines[1].c_str());
    }
}

// Sends entries as pairs of 1-based index and colour, from the highest index down, and clears the
// changed mark of each one sent. Colours 7, 8, 9 with the first and third changed give colors={3 9
// 1 7 };.
void send_color_list(const char *command, int count, const int *colors, int *changed, int all) {
    if (!colors || !changed || count <= 0) return;
    const std::string head = std::string(command) + " colors={";
    std::string line = head;
    std::size_t estimate = 0;
    bool items = false;
    for (int i = count; i >= 1; --i) {
        if (!changed[i - 1] && !all) continue;
        char item[48];
        int n = std::snprintf(item, sizeof item, "%d %d ", i, colors[i - 1]);
        changed[i - 1] = 0;
        if (estimate > 80) {
            send_command((line + "};\n").c_str());
            line = head;
            estimate = 0;
        }
        line += item;
        estimate += static_cast<std::size_t>(n);
        items = true;
    }
    if (items && line.size() > head.size()) send_command((line + "};\n").c_str());
}
