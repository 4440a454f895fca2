// The index select operator window: the logical index ranges kept of a
// structured mesh, in one to three dimensions, for all blocks, one block
// or one group.
#include "gui/plotwin/attr_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/RowColumn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Edits which index ranges of a mesh are kept and formats the choice as an engine expression. The
// ranges stay text from the field to the engine; attr_check_plain decides whether text typed or
// configured may enter a record. The toggles change cur at once, but the text fields have no
// callback of their own, so their content reaches cur only when read_widgets runs.
// iselectFormatOperator encloses the expression of the operators after it in the list, so its
// pieces must be sent in order.
int iselect_made = 0;

namespace {

const IselectAttributes compiled = {2, "1: 10: 1", "1: 10: 1", "1: 10: 1", 1, 0, 0};
IselectAttributes loaded = compiled, def = compiled, cur = compiled;

struct Widgets {
    Widget dims[3], range_label[3], range[3], hierarchy[3], block, group;
} wd;

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"iselect", 12, "Index select attributes", "Index select attributes", "Index select", "iselect",
                  413, 11, nullptr, nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update, seed,
                  nullptr, forget, iselectApply, reset, make_default, &iselect_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) iselectApply();
}

// Gives the writable buffer of dimension 0, 1 or 2; callers limit what they copy into it to 80
// bytes.
char *range_field(IselectAttributes &r, int d) { return d == 0 ? r.i : d == 1 ? r.j : r.k; }

void range_sensitivity(int ndims) {
    // Starts at 1 because the first range is used in every case. With two dimensions, index 1 is
    // enabled (2 > 1) and index 2 is disabled.
    for (int d = 1; d < 3; ++d) {
        attr_sensitive(wd.range_label[d], ndims > d);
        attr_sensitive(wd.range[d], ndims > d);
    }
}

// The codes are 1 for all blocks, 2 for one block and 3 for one group, so at most one of the two
// number fields accepts input.
void number_sensitivity(int hierarchy) {
    attr_sensitive(wd.block, hierarchy == 2);
    attr_sensitive(wd.group, hierarchy == 3);
}

void update() {
    if (!wd.block) return;
    // A dimension count outside 1 to 3 leaves the toggles and range fields as they are, instead of
    // clearing all three toggles.
    if (cur.ndims >= 1 && cur.ndims <= 3) {
        for (int d = 0; d < 3; ++d) attr_set_toggle(wd.dims[d], cur.ndims == d + 1);
        range_sensitivity(cur.ndims);
        // Only the ranges in use are rewritten; the disabled fields keep the text they had.
        for (int d = 0; d < cur.ndims; ++d) attr_set_text(wd.range[d], range_field(cur, d));
    }
    if (cur.hierarchy >= 1 && cur.hierarchy <= 3) {
        for (int h = 0; h < 3; ++h) attr_set_toggle(wd.hierarchy[h], cur.hierarchy == h + 1);
        number_sensitivity(cur.hierarchy);
    }
    attr_set_text(wd.block, std::to_string(cur.block).c_str());
    attr_set_text(wd.group, std::to_string(cur.group).c_str());
    // The fields have just been filled from cur, so read_widgets has nothing to fetch from them.
    win.parsed = 1;
}

void read_widgets() {
    if (!win.parsed && wd.block) {
        for (int d = 0; d < 3; ++d) {
            std::string t = attr_get_text(wd.range[d]);
            // Text that fails the check is not copied, and cur keeps its last accepted range. All
            // three fields are read, including those disabled by the dimension.
            if (attr_check_plain("index range", t.c_str())) attr_copy_text(range_field(cur, d), 80, t.c_str());
        }
        // strtol gives 0 for text without a leading number, so an empty field sets the block to 0
        // and does not keep the old one.
        cur.block = static_cast<int>(std::strtol(attr_get_text(wd.block).c_str(), nullptr, 10));
        cur.group = static_cast<int>(std::strtol(attr_get_text(wd.group).c_str(), nullptr, 10));
    }
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, iselectApply); }

void make_default() { attr_make_default(def, cur, read_widgets); }

void answer_cb(int reply) {  // 1: Yes, 2: No
    if (reply == 1) apply_iselect_operator(1);
}

void dimension_cb(Widget, XtPointer client, XtPointer call) {
    // A radio box also reports the toggle that goes off. Skipping that call keeps its number from
    // being stored and the change from being applied twice.
    if (!attr_toggle_set(call)) return;
    cur.ndims = static_cast<int>(reinterpret_cast<long>(client));
    // Fills the ranges this dimension enables from cur, since update leaves the fields of unused
    // dimensions alone.
    for (int d = 1; d < cur.ndims; ++d) attr_set_text(wd.range[d], range_field(cur, d));
    range_sensitivity(cur.ndims);
    auto_apply();
}

void hierarchy_cb(Widget, XtPointer client, XtPointer call) {
    if (!attr_toggle_set(call)) return;
    cur.hierarchy = static_cast<int>(reinterpret_cast<long>(client));
    // These toggles are not created inside a radio box, so the others have to be switched off by
    // hand to keep a single choice.
    for (int h = 0; h < 3; ++h)
        if (h + 1 != cur.hierarchy) attr_set_toggle(wd.hierarchy[h], 0);
    number_sensitivity(cur.hierarchy);
    auto_apply();
}

// Carries a small number inside the client data pointer. The callbacks cast it back through long,
// and the pointer must not be dereferenced.
XtPointer value(long v) { return reinterpret_cast<XtPointer>(v); }

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    // XmNnumColumns counts rows when the orientation is horizontal: the eight children form four
    // rows of two, each a label with its control.
    Widget info = XtVaCreateWidget("iselectInfoForm", xmRowColumnWidgetClass, inner, XmNorientation, XmHORIZONTAL,
                                   XmNpacking, XmPACK_COLUMN, XmNnumColumns, 4, nullptr);
    set_help(info, 413);
    attr_label(info, "iselectDimensionLabel", "Dimension", 410);
    Widget radio = XmCreateRadioBox(info, const_cast<char *>("iselectDimensionRadioBox"), nullptr, 0);
    XtVaSetValues(radio, XmNorientation, XmHORIZONTAL, nullptr);
    static const char *const dims[3][2] = {{"iselect1DButton", "1D"}, {"iselect2DButton", "2D"}, {"iselect3DButton", "3D"}};
    for (int d = 0; d < 3; ++d)
        wd.dims[d] = attr_toggle(radio, dims[d][0], dims[d][1], 410, dimension_cb, value(d + 1), true);
    XtManageChild(radio);
    static const char *const ranges[3][2] = {{"iselectXMinMaxLabel", "iselectXMinMaxText"},
                                             {"iselectYMinMaxLabel", "iselectYMinMaxText"},
                                             {"iselectZMinMaxLabel", "iselectZMinMaxText"}};
    for (int d = 0; d < 3; ++d) {
        wd.range_label[d] = attr_label(info, ranges[d][0], "Min, max, incr", 412);
        wd.range[d] = attr_text(win, info, ranges[d][1], 12, 79, 412, nullptr, nullptr);
    }
    attr_stack(s, info);
    Widget blocks = attr_row(inner, "iselectBlockGroupForm", 411);
    static const char *const names[3][2] = {{"iselectAllButton", "All"}, {"iselectBlockButton", "Block"},
                                            {"iselectGroupButton", "Group"}};
    for (int h = 0; h < 3; ++h)
        wd.hierarchy[h] = attr_toggle(blocks, names[h][0], names[h][1], 411, hierarchy_cb, value(h + 1), true);
    wd.block = attr_text(win, blocks, "iselectBlockText", 5, 10, 411, nullptr, nullptr);
    wd.group = attr_text(win, blocks, "iselectGroupText", 5, 10, 411, nullptr, nullptr);
    attr_stack(s, blocks);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

}  // namespace

IselectAttributes &iselect_current() { return cur; }
IselectAttributes &iselect_default() { return def; }

void iselect_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void iselectReadConfig() {
    for (ConfigEntry *e = config_find_section("iselect"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        int n;
        if (!std::strcmp(k, "dimension")) {
            // Only 1 to 3 ranges can be written; other values keep the default.
            if (std::sscanf(v, "%d", &n) == 1 && n >= 1 && n <= 3) loaded.ndims = n;
        } else if (!std::strcmp(k, "ilimits") || !std::strcmp(k, "jlimits") || !std::strcmp(k, "klimits")) {
            // The first letter gives the dimension: 'i' - 'i' is 0, 'j' gives 1 and 'k' gives 2. A
            // range that fails the check leaves the value already in loaded.
            if (attr_check_plain(k, v)) attr_copy_text(range_field(loaded, k[0] - 'i'), 80, v);
        } else if (!std::strcmp(k, "hierarchy")) {
            // Other numbers are ignored, because neither the toggles nor the formatted expression
            // has a case for them.
            if (std::sscanf(v, "%d", &n) == 1 && n >= 1 && n <= 3) loaded.hierarchy = n;
        } else if (!std::strcmp(k, "block")) {
            // A value that is no number leaves the field unchanged.
            std::sscanf(v, "%d", &loaded.block);
        } else if (!std::strcmp(k, "group")) {
            std::sscanf(v, "%d", &loaded.group);
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void iselectWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // Saves def, the record set by making the current choice the default. The keys are the ones
    // iselectReadConfig looks for, so the two functions must change together.
    ConfigEntry *c = config_new_entry("dimension", std::to_string(def.ndims).c_str(), nullptr);
    c = config_new_entry("ilimits", def.i, c);
    c = config_new_entry("jlimits", def.j, c);
    c = config_new_entry("klimits", def.k, c);
    c = config_new_entry("hierarchy", std::to_string(def.hierarchy).c_str(), c);
    c = config_new_entry("block", std::to_string(def.block).c_str(), c);
    c = config_new_entry("group", std::to_string(def.group).c_str(), c);
    config_add_section("iselect", attr_write_common(win, c, viewable));
}

void iselectInit() {
    // The configuration has to be read before the copies on the next line, otherwise cur and def
    // would start from the compiled values.
    iselectReadConfig();
    cur = def = loaded;
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record.
    set_operator_current_record(OP_ISELECT, iselectNewCurrentAttributes);
}

void iselectShow() { attr_show(win); }

void iselectSetAttributes(void *record) {
    attr_set_record(cur, def, record, read_widgets, update, [](const IselectAttributes &a, const IselectAttributes &b) {
        // The ranges are compared as strings and not as raw bytes, since what lies behind the
        // terminator may differ between two equal ranges.
        return a.ndims == b.ndims && !std::strcmp(a.i, b.i) && !std::strcmp(a.j, b.j) && !std::strcmp(a.k, b.k) &&
               a.hierarchy == b.hierarchy && a.block == b.block && a.group == b.group;
    });
}

void iselectApply() {
    // Runs whether or not automatic update is on, because no callback stores the range, block and
    // group texts.
    read_widgets();
    attr_apply_operator(OP_ISELECT, &cur, iselectCopyRecord,
                        "No INDEX SELECT operator found for selected plots.  Do you want to apply the INDEX SELECT "
                        "operator?",
                        answer_cb);
}

void iselectFormatOperator(OperatorNode *node) {
    const IselectAttributes &r = node->attributes ? *static_cast<IselectAttributes *>(node->attributes) : def;
    // The opening goes out first, then the expression of the following operators, then the block
    // and ranges with the closing bracket. Any other order would break the nesting.
    send_command("insel(");
    send_operator_expression(node->next);
    std::string text;
    // A hierarchy of 1 adds neither word, and the selection then names no block or group.
    if (r.hierarchy == 2) text += ",block=" + std::to_string(r.block);
    if (r.hierarchy == 3) text += ",group=" + std::to_string(r.group);
    // A record holds 1 to 3 ranges; anything else is sent as 1 so that the
    // expression stays whole.
    int n = r.ndims >= 1 && r.ndims <= 3 ? r.ndims : 1;
    // With two dimensions, both ranges "1: 10: 1", and block 3 chosen, the closing piece is
    // ",block=3,1: 10: 1,1: 10: 1)".
    for (int d = 0; d < n; ++d) text += std::string(",") + (d == 0 ? r.i : d == 1 ? r.j : r.k);
    send_command((text + ")").c_str());
}

void iselectCopyRecord(void *source, void *destination) {
    // The ranges are arrays inside the record, so a byte copy gives the destination its own text
    // and shares nothing with the source.
    if (source && destination) std::memcpy(destination, source, sizeof(IselectAttributes));
}

void *iselectCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(IselectAttributes)); }
// Copies the defaults; the function below copies the window's record and is the one iselectInit
// registers for an operator added after a "yes".
void *iselectNewAttributes() { return iselectCopyAttributes(&def); }
void *iselectNewCurrentAttributes() { return iselectCopyAttributes(&cur); }
