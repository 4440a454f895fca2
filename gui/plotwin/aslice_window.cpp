// The arbitrary slice operator window: the cutting plane's origin, normal
// and up axis, and whether the cut is projected to two dimensions.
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

// Keeps the cutting plane's settings as texts and moves them between the settings file, the
// window's fields and the engine's command line. Settings are read into one record, which
// asliceInit copies to the default and the current record; it has to run before the window is
// shown. Typed text reaches the current record only through read_widgets, which applying and
// saving as default call first. The win table hands the shared attribute window code this window's
// callbacks, and win.parsed tells whether the fields have been taken over since they last changed.
int aslice_made = 0;

namespace {

const AsliceAttributes compiled = {"0. 0. 0.", "1. 0. 0.", "0. 0. 1.", 2};
// Values pass from left to right: loaded takes the settings file's entries over the compiled ones,
// def is what new records and the written settings use, and cur is what the window edits and
// applies.
AsliceAttributes loaded = compiled, def = compiled, cur = compiled;

// The fields take as much as a record keeps.
constexpr int FIELD_LENGTH = sizeof(AsliceAttributes::origin) - 1;

// A null origin widget means the window is not built; update and read_widgets test it before
// touching any other widget.
struct Widgets {
    Widget project, origin, normal, upaxis, upaxis_label;
} wd;

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

// The functions declared above are named in this initialiser before their bodies appear, and those
// bodies in turn use win, hence the forward declarations.
AttrWindow win = {"aslice", 1, "Arbitrary slice attributes", "Arbitrary slice attributes", "Arbitrary slice",
                  "aslice", 402, 11, nullptr, nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update,
                  seed, nullptr, forget, asliceApply, reset, make_default, &aslice_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void update() {
    if (!wd.origin) return;
    attr_set_text(wd.origin, cur.origin);
    attr_set_text(wd.normal, cur.normal);
    attr_set_text(wd.upaxis, cur.upaxis);
    attr_set_toggle(wd.project, cur.dim == 2);
    attr_sensitive(wd.upaxis, cur.dim == 2);
    attr_sensitive(wd.upaxis_label, cur.dim == 2);
    // Set after the texts have been written, so the fields count as read and the next read_widgets
    // does not parse back what was just put there from the record.
    win.parsed = 1;
}

// Takes the three texts only when each is three finite numbers (the
// normal, and the up axis of a projected slice, not all 0); else says
// which is not, leaves the record as it was and the fields unread.
bool read_widgets() {
    // With no unread edits, or no widgets at all, the record already holds the truth and the read
    // succeeds at once.
    if (win.parsed || !wd.origin) {
        win.parsed = 1;
        return true;
    }
    const struct {
        char *field;
        Widget text;
        const char *what;
        unsigned rules;
    } fields[] = {{cur.origin, wd.origin, "origin", ATTR_VECTOR_FINITE},
                  {cur.normal, wd.normal, "normal", ATTR_VECTOR_NOT_ZERO},
                  {cur.upaxis, wd.upaxis, "up axis", cur.dim == 2 ? ATTR_VECTOR_NOT_ZERO : ATTR_VECTOR_FINITE}};
    std::string texts[3];
    // All three texts are checked before any is stored. If the origin is good but the normal is "0
    // 0 0", the copying loop is never reached and no new origin ends up beside an old normal.
    for (int i = 0; i < 3; ++i) {
        texts[i] = attr_get_text(fields[i].text);
        double v[3];
        if (!attr_take_vector(fields[i].what, texts[i].c_str(), fields[i].rules, v)) return false;
    }
    // The text itself is stored, not the parsed numbers, so the user's spelling, such as "0.",
    // goes unchanged to the settings and the engine.
    for (int i = 0; i < 3; ++i) attr_copy_text(fields[i].field, 80, texts[i].c_str());
    win.parsed = 1;
    return true;
}

void read_widgets_cb() { read_widgets(); }

void reset() { attr_reset_record(cur, def, update, asliceApply); }

void make_default() {
    // A field that does not parse leaves the old default in force.
    if (read_widgets()) def = cur;
}

void project_cb(Widget, XtPointer, XtPointer call) {
    // The dimension goes straight into the record, without waiting for read_widgets, which picks
    // its rule for the up axis from it: the axis may be all 0 at 3 but not at 2.
    cur.dim = attr_toggle_set(call) ? 2 : 3;
    attr_sensitive(wd.upaxis, cur.dim == 2);
    attr_sensitive(wd.upaxis_label, cur.dim == 2);
    if (attr_auto_update()) asliceApply();
}

void answer_cb(int reply) {  // 1: Yes, 2: No
    if (reply == 1) apply_aslice_operator(1);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget info = attr_row(inner, "asliceInfoForm", 402, true);
    attr_label(info, "aslicePlaneLabel", "Plane", 402);
    Widget frame = attr_row(info, "aslicePlaneFrame", 402, true);
    Widget form = attr_row(frame, "aslicePlaneForm", 402, true);
    // With horizontal orientation Motif takes XmNnumColumns as the number of rows, so the eight
    // children below form four rows of two, in the order they are created.
    Widget vectors = XtVaCreateWidget("asliceVectorForm", xmRowColumnWidgetClass, form, XmNorientation,
                                      XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 4, nullptr);
    set_help(vectors, 402);
    wd.project = attr_toggle(vectors, "asliceProjectToggleButton", "Project to 2D", 402, project_cb, nullptr);
    XtAddEventHandler(wd.project, ButtonReleaseMask, False, widgetHelpEventCB, reinterpret_cast<XtPointer>(400L));
    // The empty label fills the cell beside the toggle; without it each later label and its field
    // would slip one cell and no longer share a row.
    attr_label(vectors, "asliceProjectSpace", "", -1);
    attr_label(vectors, "asliceOriginLabel", "Origin", 402);
    wd.origin = attr_text(win, vectors, "asliceOriginText", 10, FIELD_LENGTH, 402, nullptr, nullptr);
    attr_label(vectors, "asliceNormalLabel", "Normal", 402);
    wd.normal = attr_text(win, vectors, "asliceNormalText", 10, FIELD_LENGTH, 402, nullptr, nullptr);
    wd.upaxis_label = attr_label(vectors, "asliceUpAxisLabel", "Up Axis", 402);
    wd.upaxis = attr_text(win, vectors, "asliceUpAxisText", 10, FIELD_LENGTH, 402, nullptr, nullptr);
    XtManageChild(vectors);
    XtManageChild(form);
    XtManageChild(frame);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

}  // namespace

AsliceAttributes &aslice_current() { return cur; }
AsliceAttributes &aslice_default() { return def; }

void aslice_reset_window() {
    attr_reset_state(win);
    forget();
    // The loaded record is put back as well, so values from an earlier settings file do not
    // survive the reset.
    loaded = def = cur = compiled;
}

// Changes the loaded record only; asliceInit copies it onward. A text that attr_check_plain
// refuses, or a dimension that is not a number, leaves the value already there, and keys not known
// here go to the shared reader.
void asliceReadConfig() {
    for (ConfigEntry *e = config_find_section("aslice"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        char *field = !std::strcmp(k, "origin")   ? loaded.origin
                      : !std::strcmp(k, "normal") ? loaded.normal
                      : !std::strcmp(k, "upaxis") ? loaded.upaxis
                                                  : nullptr;
        if (field) {
            if (attr_check_plain(k, v)) attr_copy_text(field, 80, v);
        } else if (!std::strcmp(k, "display_dimension")) {
            int d;
            if (std::sscanf(v, "%d", &d) == 1) loaded.dim = d;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void asliceWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // The default record is written, not the current one, so edits that were only applied are not
    // kept in the settings. Each new entry is given the chain so far, and the shared entries are
    // added last.
    ConfigEntry *c = config_new_entry("origin", def.origin, nullptr);
    c = config_new_entry("normal", def.normal, c);
    c = config_new_entry("upaxis", def.upaxis, c);
    c = config_new_entry("display_dimension", std::to_string(def.dim).c_str(), c);
    config_add_section("aslice", attr_write_common(win, c, viewable));
}

void asliceInit() {
    asliceReadConfig();
    cur = def = loaded;
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record.
    set_operator_current_record(OP_ASLICE, asliceNewCurrentAttributes);
}

void asliceShow() { attr_show(win); }

void asliceSetAttributes(void *record) {
    // The comparison goes field by field with strcmp because bytes after a text's terminator may
    // differ between equal records, which comparing whole structures would report as a change.
    attr_set_record(cur, def, record, read_widgets_cb, update, [](const AsliceAttributes &a, const AsliceAttributes &b) {
        return !std::strcmp(a.origin, b.origin) && !std::strcmp(a.normal, b.normal) &&
               !std::strcmp(a.upaxis, b.upaxis) && a.dim == b.dim;
    });
}

void asliceApply() {
    // A field that fails its check stops here, so neither the plots' records nor the engine see a
    // half-valid plane.
    if (!read_widgets()) return;
    attr_apply_operator(OP_ASLICE, &cur, asliceCopyRecord,
                        "No ARBITRARY SLICE operator found for selected plots.  Do you want to apply the ARBITRARY "
                        "SLICE operator?",
                        answer_cb);
}

// Writes the operator around whatever it is applied to: the opening goes out first, then the
// nested operators send their own text, then the arguments close it. With the compiled values the
// tail is ",0. 0. 0.,1. 0. 0.,0. 0. 1.,2)". A node without a record uses the default one.
void asliceFormatOperator(OperatorNode *node) {
    const AsliceAttributes &r = node->attributes ? *static_cast<AsliceAttributes *>(node->attributes) : def;
    send_command("aslice(");
    send_operator_expression(node->next);
    std::string text = std::string(",") + r.origin + "," + r.normal + "," + r.upaxis + "," + std::to_string(r.dim) + ")";
    send_command(text.c_str());
}

void asliceCopyRecord(void *source, void *destination) {
    // A plain byte copy is enough because the record holds its texts in place rather than through
    // pointers. If either side is null nothing is copied.
    if (source && destination) std::memcpy(destination, source, sizeof(AsliceAttributes));
}

void *asliceCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(AsliceAttributes)); }
void *asliceNewAttributes() { return asliceCopyAttributes(&def); }
void *asliceNewCurrentAttributes() { return asliceCopyAttributes(&cur); }
