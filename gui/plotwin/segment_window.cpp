// The segment operator window: a seed zone (a zone number, optionally in
// a block; a logical index, optionally in a group; or the zone last
// picked) and the number of layers of neighbouring zones shown around it.
// The seed is checked against the active window's blocks and groups
// before anything is applied.
#include "gui/plotwin/op_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/ScrollBar.h>

#include <cstdio>
#include <cstring>
#include <string>

// Edits the attributes of the segment operator in three copies of one record: loaded holds the
// configuration, def the defaults and cur what the window shows. Callbacks write single fields of
// cur, and update writes cur back to the widgets. segmentApply reads any pending texts, validates
// cur against the active window and hands it to the selected plots. segmentFormatOperator later
// turns the record stored on an operator node into command text. segmentInit has to run first, as
// it fills the records and registers the validation.
int segment_made = 0;

namespace {

// Only the numbers that start at 1 are set by hand; the other fields keep what value
// initialisation gives them.
SegmentAttributes make_compiled() {
    SegmentAttributes r{};
    r.zonenum = r.blocknum = r.groupnum = 1;
    r.index[0] = r.index[1] = r.index[2] = 1;
    return r;
}
const SegmentAttributes compiled = make_compiled();
// These copies must stay below compiled: objects in one source file are initialised in order of
// definition, so above it they would copy an unfilled record.
SegmentAttributes loaded = compiled, def = compiled, cur = compiled;

// The position of a word is its zonemode value. segmentWriteConfig writes these words and
// segmentReadConfig compares with the same spellings, so the two must change together.
const char *const zonemode_words[3] = {"Zone", "Index", "Picked"};

// All handles are null until create_widgets has run; update and read_fields test wd.index to learn
// whether the window has been built.
struct Widgets {
    Widget picked, index_toggle, index, use_group, group, zone_toggle, zone, use_block, block, layers, bar;
} wd;

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

// Hands the shared attr_ code this window's functions as pointers, which is why they are declared
// above before they are defined.
AttrWindow win = {"segment", 24, "Segment attributes", "Segment attributes", "Segment", "segment", 430, 11, nullptr,
                  "segmentDismissButtton", "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, segmentApply, reset, make_default, &segment_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// With automatic update on, segmentApply does not read the text fields, so a callback must store
// its own change in cur before it calls this.
void auto_apply() {
    if (attr_auto_update()) segmentApply();
}

std::string triple(const int index[3]) {
    return std::to_string(index[0]) + " " + std::to_string(index[1]) + " " + std::to_string(index[2]);
}

// The index text when it holds exactly three numbers; else says why.
bool read_index() {
    // Parsing goes into a scratch record, so that a text with too few or too many numbers leaves
    // cur.index as it was.
    OsliceAttributes parsed{};
    std::string t = attr_get_text(wd.index);
    oslice_parse_index(t.c_str(), &parsed);
    int tokens = oslice_count_tokens(t.c_str());
    if (tokens != 3) {
        show_message(2, "You must specify three indices.");
        return false;
    }
    std::memcpy(cur.index, parsed.index, sizeof cur.index);
    // Writes the text anew from the stored numbers, so the field shows exactly what will be
    // applied.
    attr_set_text(wd.index, triple(cur.index).c_str());
    return true;
}

// When the text does not begin with a number, sscanf leaves the field alone and the old value is
// written back over the bad text. Trailing characters are dropped: "12abc" stores 12 and shows 12.
void read_int(Widget w, int *field) {
    std::sscanf(attr_get_text(w).c_str(), "%d", field);
    attr_set_text(w, std::to_string(*field).c_str());
}

// Makes the three seed toggles exclusive and greys what the mode does not use. In mode 1 with
// usegroups 1 the index text, the group toggle and the group text are active, while the zone and
// block widgets are grey. In mode 2 all of them are grey.
void set_mode(int mode) {
    attr_set_toggle(wd.zone_toggle, mode == 0);
    attr_set_toggle(wd.index_toggle, mode == 1);
    attr_set_toggle(wd.picked, mode == 2);
    attr_set_toggle(wd.use_block, cur.useblocks);
    attr_set_toggle(wd.use_group, cur.usegroups);
    attr_sensitive(wd.zone, mode == 0);
    attr_sensitive(wd.use_block, mode == 0);
    attr_sensitive(wd.block, mode == 0 && cur.useblocks == 1);
    attr_sensitive(wd.index, mode == 1);
    attr_sensitive(wd.use_group, mode == 1);
    attr_sensitive(wd.group, mode == 1 && cur.usegroups == 1);
}

void update() {
    if (!wd.index) return;
    set_mode(cur.zonemode);
    attr_set_text(wd.index, triple(cur.index).c_str());
    // A scroll bar value may not exceed the maximum less the slider size, here 100 - 10 = 90. With
    // 95 layers the bar stands at 90 while the text still says 95.
    XtVaSetValues(wd.bar, XmNvalue, attr_clamp(cur.layer, 0, 90), nullptr);
    attr_set_text(wd.layers, std::to_string(cur.layer).c_str());
    attr_set_text(wd.zone, std::to_string(cur.zonenum).c_str());
    attr_set_text(wd.block, std::to_string(cur.blocknum).c_str());
    attr_set_text(wd.group, std::to_string(cur.groupnum).c_str());
}

// Stops after a bad index text and leaves the fields to be read again;
// false then.
bool read_fields() {
    // A set parsed flag means that cur already agrees with the texts; without widgets there is
    // nothing to read. Both count as success.
    if (win.parsed || !wd.index) {
        win.parsed = 1;
        return true;
    }
    // The index comes first because it alone can fail: on a bad text no other field has been
    // changed yet.
    if (!read_index()) return false;
    read_int(wd.layers, &cur.layer);
    read_int(wd.zone, &cur.zonenum);
    read_int(wd.block, &cur.blocknum);
    read_int(wd.group, &cur.groupnum);
    update();
    win.parsed = 1;
    return true;
}
// Drops the result to fit the plain function pointer the shared helpers take. After a bad index
// text cur keeps its former values.
void read_widgets() { read_fields(); }

void reset() { attr_reset_record(cur, def, update, segmentApply); }
void make_default() { attr_make_default(def, cur, read_widgets); }

// Undoes value(): the small integer travels inside the client pointer itself and is never
// dereferenced.
int client_value(XtPointer client) { return static_cast<int>(reinterpret_cast<long>(client)); }

// Ignores whether the toggle went on or off. Pressing the one that is already on picks the same
// mode again, and set_mode switches it back on.
void mode_cb(Widget, XtPointer client, XtPointer) {
    cur.zonemode = client_value(client);
    set_mode(cur.zonemode);
    auto_apply();
}
// The toggle is active only in index mode, so the group text can follow it directly here, without
// the mode test that set_mode makes.
void use_group_cb(Widget, XtPointer, XtPointer call) {
    cur.usegroups = attr_toggle_set(call);
    attr_sensitive(wd.group, cur.usegroups);
    auto_apply();
}
void use_block_cb(Widget, XtPointer, XtPointer call) {
    cur.useblocks = attr_toggle_set(call);
    attr_sensitive(wd.block, cur.useblocks);
    auto_apply();
}
// A refused index is not applied; read_index has already told the user.
void index_cb(Widget, XtPointer, XtPointer) {
    if (read_index()) auto_apply();
}
// The client data is the address of an int inside cur. That address stays valid because cur is a
// file-level object which is assigned to but never replaced.
void number_cb(Widget w, XtPointer client, XtPointer) {
    read_int(w, reinterpret_cast<int *>(client));
    auto_apply();
}
void layers_cb(Widget, XtPointer, XtPointer) {
    std::sscanf(attr_get_text(wd.layers).c_str(), "%d", &cur.layer);
    // Typed layers are held to 0 to 100: 250 becomes 100 and -3 becomes 0, and the corrected
    // number is shown.
    cur.layer = attr_clamp(cur.layer, 0, 100);
    attr_set_text(wd.layers, std::to_string(cur.layer).c_str());
    auto_apply();
}
void scroll_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    attr_set_text(wd.layers, std::to_string(cb->value).c_str());
    // During a drag only the text follows the slider. cur and the plots change when the drag ends,
    // which spares an apply for every step of the motion.
    if (cb->reason == XmCR_DRAG) return;
    cur.layer = cb->value;
    auto_apply();
}

XtPointer value(long v) { return reinterpret_cast<XtPointer>(v); }

Widget text(Widget parent, const char *name, int help, XtCallbackProc cb, XtPointer client) {
    return attr_text(win, parent, name, 5, 19, help, cb, client);
}

// Each form is managed after its children have been created, inner forms before outer ones, so
// that its layout is worked out around complete contents.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget info = attr_row(inner, "segmentInfoForm", 430, true);
    attr_label(info, "segmentInitialZoneLabel", "Initial zone", 426);
    Widget frame = attr_row(info, "segmentInitialZoneFrame", 426, true);
    Widget zone = attr_row(frame, "segmentInitialZoneForm", 426, true);
    // The client values 2, 1 and 0 of the three seed toggles are the zonemode values that mode_cb
    // stores.
    wd.picked = attr_toggle(zone, "segmentPickedZoneToggle", "Use picked zone", 429, mode_cb, value(2), true);
    Widget index = attr_row(zone, "segmentIndexForm", 425);
    wd.index_toggle = attr_toggle(index, "segmentIndexToggleButton", "Logical index", 425, mode_cb, value(1), true);
    wd.index = text(index, "segmentIndexText", 425, index_cb, nullptr);
    wd.use_group = attr_toggle(index, "segmentGroupToggleButton", "Group", 424, use_group_cb, nullptr);
    wd.group = text(index, "segmentGroupText", 424, number_cb, &cur.groupnum);
    XtManageChild(index);
    Widget number = attr_row(zone, "segmentZoneNumberForm", 427);
    wd.zone_toggle = attr_toggle(number, "segmentZoneToggleButton", "Zone number", 427, mode_cb, value(0), true);
    wd.zone = text(number, "segmentZoneText", 427, number_cb, &cur.zonenum);
    wd.use_block = attr_toggle(number, "segmentBlockToggleButton", "Block", 423, use_block_cb, nullptr);
    wd.block = text(number, "segmentBlockText", 423, number_cb, &cur.blocknum);
    XtManageChild(number);
    XtManageChild(zone);
    XtManageChild(frame);
    Widget layers = attr_row(info, "segmentLayersForm", 430);
    attr_label(layers, "segmentLayersLabel", "Layers", 428);
    wd.layers = text(layers, "segmentLayersText", 428, layers_cb, nullptr);
    wd.bar = XtVaCreateManagedWidget("segmentLayersScrollBar", xmScrollBarWidgetClass, layers, XmNorientation,
                                     XmHORIZONTAL, XmNwidth, 200, XmNminimum, 0, XmNmaximum, 100, XmNsliderSize, 10,
                                     XmNincrement, 1, nullptr);
    set_help(wd.bar, 428);
    // Motif calls the list for the specific action when it has entries and falls back to the
    // value-changed list otherwise. One handler on every list therefore sees each kind of
    // movement.
    for (const char *reason : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                               XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                               XmNtoBottomCallback, XmNdragCallback})
        XtAddCallback(wd.bar, reason, scroll_cb, nullptr);
    XtManageChild(layers);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Receives the reply to the question segmentApply passes on; any reply other than 1 changes
// nothing.
void answer_cb(int reply) {  // 1: Yes, 2: No
    if (reply == 1) apply_segment_operator(1);
}

// A block or group number against the data's count and first number; the
// message of the first failure, or empty.
std::string check_number(const char *what, int number, int count, int first) {
    char text[256];
    // With a count of zero there is no valid range to quote, so this case must come before the
    // range tests.
    if (count <= 0) {
        std::snprintf(text, sizeof text, "There are no %ss in the problem.  Turn off the %s selection.", what, what);
        return text;
    }
    // The range is first up to first + count - 1. With 4 blocks from 1, numbers 1 to 4 pass, and 5
    // gets the message with the range 1 to 4.
    if (number < first + count && number >= first) return "";
    // A number above a single block or group gets its own wording, chosen by the first number. One
    // that is too low falls through to the general range message.
    if (count == 1 && number >= first + count) {
        if (first != 0)
            std::snprintf(text, sizeof text,
                          "There is only one %s in this problem.  You specified %s %d.  Since your %s array is "
                          "one-origin, 1 is the only number you can specify",
                          what, what, number, what);
        else
            std::snprintf(text, sizeof text,
                          "There is only one %s in this problem.  You specified %s %d.%sSince your %s array is "
                          "zero-origin, 0 is the only number you can specify",
                          what, what, number, std::strcmp(what, "group") ? "  " : " ", what);
        return text;
    }
    std::snprintf(text, sizeof text, "You specified %s %d. Valid %s numbers range from %d to %d for this dataset.",
                  what, number, what, first, first + count - 1);
    return text;
}

}  // namespace

SegmentAttributes &segment_current() { return cur; }
SegmentAttributes &segment_default() { return def; }

// Puts all three records back to the built-in values, dropping whatever the configuration had set.
void segment_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

// Returns 0 when cur can be applied, or -1 after showing one message. Only the fields the chosen
// mode uses are checked: a wrong block number does not matter while useblocks is 0. The first
// failure wins.
int segmentValidate() {
    const WindowState &w = window_table[active_window];
    std::string message;
    const SegmentAttributes &r = cur;
    if (r.zonemode == 1) {
        if (r.index[0] < 0 || r.index[1] < 0 || r.index[2] < 0)
            message = "You may not specify a negative index.";
        else if (w.group_count <= 0 && w.block_count > 0)
            message = "You can't give logical indices when your data file contains multiple blocks but "
                      "no groups.  You must specify by zone and block.";
        else if (r.usegroups == 1)
            message = check_number("group", r.groupnum, w.group_count, w.first_group);
    } else if (r.zonemode == 0) {
        if (r.zonenum < 0)
            message = "You must specify a positive zone number.";
        else if (r.useblocks == 1)
            message = check_number("block", r.blocknum, w.block_count, w.first_block);
    } else if (get_picked_zone(active_window - 1) == -1) {
        // get_picked_zone takes an index one lower than window_table does and answers -1 when
        // nothing has been picked.
        message = "You have indicated you wish to use the picked zone, but you haven't picked one.  You need to go "
                  "into pick mode and pick your zone before you can use this option.";
    }
    if (message.empty() && r.layer < 0) message = "You must specify a positive layer number.";
    if (message.empty()) return 0;
    show_message(2, message.c_str());
    return -1;
}

// Changes loaded only; segmentLoadConfig then copies it to the other two records. Keys not known
// here go to the shared reader.
void segmentReadConfig() {
    for (ConfigEntry *e = config_find_section("segment"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "zonemode")) {
            // Any word other than "Zone" or "Index" selects the picked zone.
            loaded.zonemode = !std::strcmp(v, "Zone") ? 0 : !std::strcmp(v, "Index") ? 1 : 2;
        } else if (!std::strcmp(k, "zonenum")) {
            std::sscanf(v, "%d", &loaded.zonenum);
        } else if (!std::strcmp(k, "index")) {
            int i, j, kk;
            // All three numbers must be read before any is stored, so "4,5" leaves the earlier
            // index whole.
            if (std::sscanf(v, "%d,%d,%d", &i, &j, &kk) == 3) {
                loaded.index[0] = i;
                loaded.index[1] = j;
                loaded.index[2] = kk;
            }
        } else if (!std::strcmp(k, "blocknum")) {
            std::sscanf(v, "%d", &loaded.blocknum);
        } else if (!std::strcmp(k, "groupnum")) {
            std::sscanf(v, "%d", &loaded.groupnum);
        } else if (!std::strcmp(k, "useblocks") || !std::strcmp(k, "usegroups")) {
            // The fourth letter tells the keys apart: 'b' in "useblocks", 'g' in "usegroups".
            int *field = k[3] == 'b' ? &loaded.useblocks : &loaded.usegroups;
            if (!std::strcmp(v, "true")) *field = 1;
            if (!std::strcmp(v, "false")) *field = 0;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void segmentLoadConfig() {
    segmentReadConfig();
    cur = def = loaded;
}

// Saves the defaults, not the values being edited, so changes in cur are kept only after they have
// been made the default. Each entry is given the one before it, and the last is passed on to the
// common settings.
void segmentWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // The clamp keeps the subscript inside the three words whatever zonemode holds.
    ConfigEntry *c = config_new_entry("zonemode", zonemode_words[attr_clamp(def.zonemode, 0, 2)], nullptr);
    c = config_new_entry("zonenum", std::to_string(def.zonenum).c_str(), c);
    // Commas are required here, as segmentReadConfig scans for "%d,%d,%d"; the spaces that
    // triple() puts in would not be read back.
    std::string index = std::to_string(def.index[0]) + "," + std::to_string(def.index[1]) + "," +
                        std::to_string(def.index[2]);
    c = config_new_entry("index", index.c_str(), c);
    c = config_new_entry("blocknum", std::to_string(def.blocknum).c_str(), c);
    c = config_new_entry("groupnum", std::to_string(def.groupnum).c_str(), c);
    c = config_new_entry("useblocks", def.useblocks ? "true" : "false", c);
    c = config_new_entry("usegroups", def.usegroups ? "true" : "false", c);
    config_add_section("segment", attr_write_common(win, c, viewable));
}

void segmentInit() {
    segmentLoadConfig();
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record, and
    // every new segment operator is checked first.
    set_operator_current_record(OP_SEGMENT, segmentNewCurrentAttributes);
    set_segment_validate(segmentValidate);
}

void segmentShow() { attr_show(win); }

void segmentSetAttributes(void *record) {
    attr_set_record(cur, def, record, read_widgets, update, [](const SegmentAttributes &a, const SegmentAttributes &b) {
        // Compares raw bytes, so the name counts as well as the settings.
        return !std::memcmp(&a, &b, sizeof a);
    });
}

void segmentApply() {
    // A bad index text stops the Apply: the operator would otherwise go
    // out with a seed the user has not given.
    if (!attr_auto_update() && !read_fields()) return;
    if (segmentValidate() == -1) return;
    // One surface plot anywhere in the window is enough to refuse, whether or not it is selected.
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next)
        if (p->type == PLOT_SURF) {
            show_message(2, "You can't apply the segment operator when there's a surface plot in the window.");
            return;
        }
    attr_apply_operator(OP_SEGMENT, &cur, segmentCopyRecord,
                        "No SEGMENT operator found for selected plots.  Do you want to apply the SEGMENT operator?",
                        answer_cb);
}

// Writes the operator as a call around the next one in the chain, whose expression goes out
// between "segment(" and the settings; that is why each settings text starts with a comma. Zone 5
// with 2 layers in block 3 ends as ",zone=5,layer=2,block=3)".
void segmentFormatOperator(OperatorNode *node) {
    // A node without a record of its own is sent with the defaults.
    const SegmentAttributes &r = node->attributes ? *static_cast<SegmentAttributes *>(node->attributes) : def;
    send_command("segment(");
    if (node->next) send_operator_expression(node->next);
    std::string layer = ",layer=" + std::to_string(r.layer);
    std::string text;
    if (r.zonemode == 0) {
        text = ",zone=" + std::to_string(r.zonenum) + layer;
        if (r.useblocks == 1) text += ",block=" + std::to_string(r.blocknum);
    } else if (r.zonemode == 1) {
        text = ",index={" + std::to_string(r.index[0]) + "," + std::to_string(r.index[1]) + "," +
               std::to_string(r.index[2]) + "}" + layer;
        if (r.usegroups == 1) text += ",group=" + std::to_string(r.groupnum);
    } else {
        // Zone -1 in the command stands for the picked zone.
        text = ",zone=-1" + layer;
    }
    send_command((text + ")").c_str());
}

// A plain byte copy, so the record must not gain members that own memory, such as a std::string.
// Nothing happens if either pointer is null.
void segmentCopyRecord(void *source, void *destination) {
    if (source && destination) std::memcpy(destination, source, sizeof(SegmentAttributes));
}

void *segmentCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(SegmentAttributes)); }
void *segmentNewAttributes() { return segmentCopyAttributes(&def); }
// Differs from segmentNewAttributes in starting from the values in the window instead of the
// defaults.
void *segmentNewCurrentAttributes() { return segmentCopyAttributes(&cur); }

void segment_set_name(OperatorNode *node, const char *name) {
    if (!node || !node->attributes || !name) return;
    auto *r = static_cast<SegmentAttributes *>(node->attributes);
    // snprintf cuts a name that is too long and still ends it with a null.
    std::snprintf(r->name, sizeof r->name, "%s", name);
}
