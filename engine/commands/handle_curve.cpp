// The curve commands that set, list, show, copy and file curves, and the
// gathering of curve arguments that every curve command shares.
#include "engine/commands/handle_curve.h"
#include "engine/commands/handle_lang.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/curves/curvefile.h"
#include "engine/curves/curves.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "ruv/ruv.h"
#include "engine/curves/curve_plot.h"
#include "engine/windows/options.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"

namespace {

// Turns curve commands into reads and changes of the shared curve table, dataset. Arguments are
// fetched by position through pos and become table indexes through arg_int, parse_curve_range or
// gather_curves. The sign of a curve's mark splits the used entries in two: a negative mark makes
// a menu curve, chosen by its number in the menu, and the rest are the curves that lst prints.
// Handlers that name menu curves take one copy of the menu before they change the table, because
// their changes can shift its numbering.
PtCell *pos(int n_named, PtCell **args, int i) { return handle_positional(n_named, args, i); }

// A negative index stands for no curve, which lets a loop start from -1 and pass its last value
// here even when it ran over nothing.
PtCell *curve_result(int index) { return index >= 0 ? curve_cell(index) : nullptr; }

// The menu: table indexes of the menu curves in table order.
std::vector<int> menu_list() {
    std::vector<int> menu;
    // A menu number is a place in this vector plus one, not a table index. With menu curves at
    // table indexes 2, 5 and 9, number 2 means index 5. The numbers shift when a menu curve is
    // added or freed.
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (dataset[i].npts > 0 && dataset[i].mark < 0) menu.push_back(i);
    return menu;
}

// A name (a curve file's title, say) is shown as a terminal may be given
// it, in a column of CURVE_NAME_WIDTH characters shown.
void print_listing(const char *number, const Curve &c) {
    // A menu curve has a negative mark and so no mark text to look up; its column is left blank.
    // The fitted name is a temporary that lives until the printf call ends, so its c_str stays
    // valid for the call.
    std::printf("%s %3s %s %4d   %6.2g %6.2g   %6.2g %6.2g\n", number, c.mark < 0 ? "" : curve_mark_text(c.mark),
                ShownTextFit(c.name, CURVE_NAME_WIDTH).c_str(), c.npts, c.xmin, c.xmax, c.ymin, c.ymax);
}

// Stores the second argument's integer into a field of the first argument's curve.
PtCell *set_curve_int(int n_named, PtCell **args, int Curve::*field) {
    // The member pointer picks the field, so the color, style, width, marker and legend commands
    // share this one body. The index is tested before the table is read or written.
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    dataset[index].*field = arg_int(pos(n_named, args, 1));
    return curve_cell(index);
}

// The domain and range commands: "de" resets, else MIN MAX.
PtCell *set_limits(const char *invoked_as, int n_named, int n_pos, PtCell **args, int (*reset)(int),
                   int (*set)(int, int, double, double)) {
    int slot = GetActiveDisplay();
    PtCell *first = pos(n_named, args, 0);
    if (std::strcmp(arg_text(first), "de") == 0) {
        // Tested before the reset, so that `de' followed by another argument leaves the limits as
        // they were.
        if (n_pos > 1) {
            handle_too_many_args(invoked_as);
            return nullptr;
        }
        reset(slot);
    } else {
        // A missing first argument and a word other than `de' end up in the same report, as
        // neither gives a number.
        if (!first || first->type != NUM_NODE) {
            handle_arg_error(1, arg_text(first), invoked_as, "should be `de' or a number");
            return nullptr;
        }
        // A zero from the setter ends the command here, before the view is rebuilt and drawn
        // again.
        if (!set(slot, 1, arg_num(first), arg_num(pos(n_named, args, 1)))) return nullptr;
    }
    ResetViewCurve(slot);
    Annotate(slot);
    ApplyView(slot);
    UpdateDisplay(slot);
    return nullptr;
}

// A number of a curve as the print-outs show it: "%f" where that reads
// back as the same float, else the fewest digits that do (a line-out at
// 1e-9 would print only zeros).
std::string shown(double v) { return world_number(v, 0); }

// getx and gety: where the searched coordinate takes v, the other one.
void print_crossings(int index, const double *searched, const double *other, double v) {
    // A curve with no crossing, or with a single point and so no segment, prints its heading line
    // and nothing else.
    const Curve &c = dataset[index];
    const char *label = curve_mark_text(c.mark);
    std::printf("Curve %s\n", label);
    auto report = [&](double found) { std::printf("%s %s %s\n", label, shown(v).c_str(), shown(found).c_str()); };
    for (int i = 0; i + 1 < c.npts; ++i) {
        // The strict comparisons leave exact hits to the branches below and also keep b - a from
        // being zero. For a = 0, b = 2, v = 0.5 and other values 10 and 20, the report is 10 + 10
        // * 0.5 / 2 = 12.5.
        double a = searched[i], b = searched[i + 1];
        // An exact hit is reported by the segment that starts at the point, and by the segment
        // that ends there only when it is the last one. A point shared by two segments is thus
        // printed once. On a flat stretch such as 0, 1, 1, 2 with v = 1, both middle points are
        // reported.
        if ((a < v && v < b) || (b < v && v < a))
            report(other[i] + (other[i + 1] - other[i]) * (v - a) / (b - a));
        else if (v == a)
            report(other[i]);
        else if (v == b && i + 2 == c.npts)
            report(other[i + 1]);
    }
}

// cur, select, expunge and kill: menu number v of argument k, or -1 after a report.
int menu_entry(const std::vector<int> &menu, int k, int v, const char *invoked_as) {
    // Menu numbers count from 1, so 0 is refused as well as anything above the menu's size. An
    // empty menu refuses every number.
    if (v < 1 || v > static_cast<int>(menu.size())) {
        ErrorMsgf("arg-%d `%d' of function `%s' is not a menu curve.", k, v, invoked_as);
        return -1;
    }
    return menu[static_cast<size_t>(v - 1)];
}

}  // namespace

PtCell *curve_cell(int index) { return pt_new_curve(index, curve_label(index)); }

int collect_curve_args(int n_named, int n_pos, PtCell **args, int first, int *list, int limit,
                       const char **reason) {
    *reason = nullptr;
    // The list is filled from total on, and the room passed down shrinks by what is already there,
    // so the arguments together cannot write past limit entries.
    int total = 0;
    for (int k = first; k < n_pos; ++k) {
        int n = parse_curve_range(pos(n_named, args, k), list + total, limit - total, reason);
        // Zero curves with a reason is a failure; zero without one means that the argument adds
        // nothing, and the loop goes on.
        if (n == 0 && *reason) return 0;
        total += n;
        // A full list counts as too large, since it can't be told from one that was cut short.
        // With a limit of 1000, 999 curves pass and 1000 are refused.
        if (total >= limit) {
            *reason = "curve range is too large";
            return 0;
        }
    }
    return total;
}

bool gather_curves(const char *invoked_as, int n_named, int n_pos, PtCell **args, int first, int least,
                   std::vector<int> &list) {
    // The vector is first given its full size because the collector writes through a raw pointer.
    // It is then cut to the count, which leaves it empty after a failure.
    list.assign(CURVE_GATHER_LIMIT, -1);
    const char *reason = nullptr;
    int n = collect_curve_args(n_named, n_pos, args, first, list.data(), CURVE_GATHER_LIMIT, &reason);
    list.resize(static_cast<size_t>(n));
    if (n == 0 && reason) {
        ErrorMsgf("argument for function `%s' %s", invoked_as, reason);
        return false;
    }
    // Reached also when nothing was named and no reason was given. A true result with least at 1
    // or more means that the list is not empty, and callers rely on that for list.back() and
    // list[0]. A curve named twice stays in the list twice.
    if (n < least) {
        ErrorMsgf("not enough curves for function `%s' (got %d, expected at least %d)", invoked_as, n, least);
        return false;
    }
    return true;
}

KVX_CURVE_HANDLER(handle_curve) {
    // The record's command id and the option ids the curve options know.
    constexpr int CURVE_RECORD = 47;
    // The options are recorded and applied in the order of this table, not in the order in which
    // they were typed. The flag must match the type that the setter reads for that option id.
    const struct {
        const char *keyword;
        int option;
        bool is_float;
    } OPTIONS[] = {{"lc", 103, false}, {"ls", 115, false}, {"lt", 116, true}, {"legend", 104, false},
                   {"label", 101, false}};
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    CmdRecord rec;
    cmd_init(&rec, CURVE_RECORD, CMD_OPTION);
    for (const auto &o : OPTIONS) {
        PtCell *value = sym_named_arg(entry, args, o.keyword);
        // An option that was not given adds no record argument, so its setting stays as it is.
        if (!value) continue;
        if (o.is_float)
            cmd_add_float(&rec, o.option, static_cast<float>(arg_num(value)));
        else
            cmd_add_int(&rec, o.option, arg_int(value));
    }
    // The arguments belong to the record, so they are released only after the setter has seen the
    // last of them.
    for (int i = 0; i < rec.narg; ++i) SetCurveOption(&rec.arg[i]);
    FreeCmdArgs(&rec);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_autoplot) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    auto_plot = arg_int(pos(n_named, args, 0));
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_data_id) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    data_id = arg_int(pos(n_named, args, 0));
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_p) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    plot_curves();
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_color) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_curve_int(n_named, args, &Curve::color);
}

KVX_CURVE_HANDLER(handle_curve_lnstyle) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_curve_int(n_named, args, &Curve::style);
}

KVX_CURVE_HANDLER(handle_curve_lnwidth) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_curve_int(n_named, args, &Curve::width);
}

KVX_CURVE_HANDLER(handle_curve_marker) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_curve_int(n_named, args, &Curve::marker);
}

KVX_CURVE_HANDLER(handle_curve_clegend) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_curve_int(n_named, args, &Curve::legend);
}

KVX_CURVE_HANDLER(handle_curve_clabel) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    // The new name is allocated before the old one is freed, so a failed allocation leaves the
    // curve with a valid name. Names are released with free, so they must come from strdup or
    // malloc and not from new.
    char *name = strdup(arg_text(pos(n_named, args, 1)));
    if (!name) throw std::bad_alloc();
    std::free(dataset[index].name);
    dataset[index].name = name;
    return curve_cell(index);
}

KVX_CURVE_HANDLER(handle_curve_copy) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    int last = -1;
    for (int index : list) {
        // When a copy fails, the copies made before it stay in the table, though the command then
        // returns no curve.
        last = copy_curve(index);
        if (last < 0) return nullptr;
    }
    return curve_result(last);
}

KVX_CURVE_HANDLER(handle_curve_del) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    // The entry is only flagged through its color and keeps its points here, so the cell returned
    // below can still be made from its label. Naming a curve twice just sets the flag twice.
    for (int index : list) dataset[index].color = CURVE_COLOR_REMOVE;
    return curve_result(list.back());
}

KVX_CURVE_HANDLER(handle_curve_lst) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    for (const Curve &c : dataset)
        if (c.npts > 0 && c.mark >= 0) print_listing("", c);
    std::fflush(stdout);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_menu) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::printf("    1-d curves.\n");
    int k = 0;
    for (int index : menu_list()) {
        char number[16];
        // This is the number that select and expunge take, as both build the same list in the same
        // order.
        std::snprintf(number, sizeof number, "%2d", ++k);
        print_listing(number, dataset[index]);
    }
    std::fflush(stdout);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_select) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Taken once, before the first copy, so that the numbers of one call refer to the same menu
    // while copy_curve adds to the table.
    std::vector<int> menu = menu_list();
    int last = -1;
    for (int k = 0; k < n_pos; ++k) {
        // Numbers are checked one at a time, so the curves copied before a bad number remain.
        int index = menu_entry(menu, k + 1, arg_int(pos(n_named, args, k)), invoked_as);
        if (index < 0) return nullptr;
        last = copy_curve(index);
        if (last < 0) return nullptr;
    }
    return curve_result(last);
}

KVX_CURVE_HANDLER(handle_curve_expunge) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The numbers refer to the menu as it was when the command began. With menu curves at indexes
    // 2, 5 and 9, expunging 1 and 2 frees indexes 2 and 5; a menu built again after the first
    // freeing would make number 2 mean index 9.
    std::vector<int> menu = menu_list();
    for (int k = 0; k < n_pos; ++k) {
        int v = arg_int(pos(n_named, args, k));
        int index = menu_entry(menu, k + 1, v, invoked_as);
        if (index < 0) return nullptr;
        // The list was taken before any curve was freed, so a number given twice leads to an entry
        // that is already gone. The entry itself is looked at again for that reason.
        if (dataset[index].npts == 0 || dataset[index].mark >= 0) {
            ErrorMsgf("arg-%d `%d' of function `%s' curve does not exist.", k + 1, v, invoked_as);
            return nullptr;
        }
        free_curve(index);
    }
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_domain) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_limits(invoked_as, n_named, n_pos, args, ResetViewDomain, domain);
}

KVX_CURVE_HANDLER(handle_curve_range) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return set_limits(invoked_as, n_named, n_pos, args, ResetViewRange, range);
}

KVX_CURVE_HANDLER(handle_curve_display) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The room is one more than the most curves accepted, which lets a full list be recognised
    // below as too many.
    std::vector<int> list(CURVE_GATHER_LIMIT);
    const char *reason = nullptr;
    int n = parse_curve_range(pos(n_named, args, 0), list.data(), CURVE_GATHER_LIMIT, &reason);
    if (n == 0 && reason) {
        ErrorMsgf("argument for function `%s' %s", invoked_as, reason);
        return nullptr;
    }
    if (n == 0) {
        ErrorMsgf("not enough curves for function `%s' (got %d, expected at least 1)", invoked_as, n);
        return nullptr;
    }
    // Checked before anything is printed, so a range that is too large gives a report and no
    // partial output.
    if (n >= CURVE_GATHER_LIMIT) {
        ErrorMsgf("too many curves for function `%s' (limit %d)", invoked_as, CURVE_GATHER_LIMIT - 1);
        return nullptr;
    }
    double lo = arg_num(pos(n_named, args, 1)), hi = arg_num(pos(n_named, args, 2));
    // Both limits are inclusive. A curve without points between them, or a lower limit above the
    // upper one, still prints its heading and the blank line that ends its block.
    for (int k = 0; k < n; ++k) {
        const Curve &c = dataset[list[static_cast<size_t>(k)]];
        std::printf("Display curve %s %s %s\n", curve_mark_text(c.mark), shown(lo).c_str(), shown(hi).c_str());
        for (int i = 0; i < c.npts; ++i)
            if (lo <= c.xp[i] && c.xp[i] <= hi)
                std::printf("%16s %16s\n", shown(c.xp[i]).c_str(), shown(c.yp[i]).c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_getx) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    // The y values are searched and x is reported; gety passes the same two arrays the other way
    // round.
    print_crossings(index, dataset[index].yp, dataset[index].xp, arg_num(pos(n_named, args, 1)));
    std::fflush(stdout);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_gety) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    print_crossings(index, dataset[index].xp, dataset[index].yp, arg_num(pos(n_named, args, 1)));
    std::fflush(stdout);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_unix) {
    constexpr size_t COMMAND_LINE_MAX = 4096;
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::string line;
    // The words are joined by single spaces, so the spacing typed between arguments is not kept.
    for (int k = 0; k < n_pos; ++k) {
        if (k) line += ' ';
        line += arg_text(pos(n_named, args, k));
    }
    // The two extra places make the longest line accepted 4094 characters, as 4094 + 2 is just
    // 4096.
    if (line.size() + 2 > COMMAND_LINE_MAX) {
        ErrorMsgf("command-line too long for function `%s'", invoked_as);
        return nullptr;
    }
    // Running a shell command line is this command's job.
    if (lang_run_shell(line.c_str()) == -1) ErrorMsgf("command could not be run for function `%s'", invoked_as);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_read) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    read_curve_file(arg_text(pos(n_named, args, 0)), invoked_as);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_curve_save) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *path = arg_text(pos(n_named, args, 0));
    // Opened before the curves are gathered, as the failure to open is
    // told first; a file this save made is removed again when it fails.
    SafeFile file;
    if (!open_curve_file(&file, path, invoked_as)) return nullptr;
    std::vector<int> list;
    // Gathering starts at argument 1, since argument 0 is the path, and at least one curve is
    // required.
    if (!gather_curves(invoked_as, n_named, n_pos, args, 1, 1, list)) return nullptr;
    write_curve_file(&file, path, invoked_as, list.data(), static_cast<int>(list.size()));
    return nullptr;
}
