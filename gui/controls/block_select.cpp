// The block selection window (see block_select.h).
#include "gui/controls/block_select.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include "common/link_lines.h"

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Holds the active window's block selection in cur and lets the user change it by typed ranges or
// by turning everything on or off. A callback edits a copy, changed() installs it through
// blockSetAttributes(), which redraws the widgets, and under Auto update blockApply() then sends
// it and replots. New data enters through blockSetBlocks(), which fits the old selection to the
// new numbering and sends it without a replot. The arithmetic on ranges works on a BlockSelection
// alone and needs no widgets, and a selection can change before the window is built because
// update() then does nothing.
int block_made = 0;
BlockSelection cur;

struct Widgets {
    Widget range_label, list, off_text, on_text;
} wd;

// With the handles null, update() returns at once instead of writing to widgets that no longer
// exist.
void forget() { wd = Widgets{}; }
void seed() {}
Widget create_widgets(Widget parent);
void update();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);

// The window's description names posted_cb and unposted_cb, and both of those use win in turn, so
// they are declared above it and defined below it.
AttrWindow win = {"block", 2, "Block selection", "Block controls", "Block", "block", 231, 0, nullptr,
                  "blockDismissButtton", "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, blockApply, nullptr, nullptr, &block_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// Computed in 64 bits, since first + count - 1 can pass the range of int. With no blocks the
// result is first - 1.
long long last_block(const BlockSelection &s) { return static_cast<long long>(s.first) + s.count - 1; }

// Rebuilds the label and the whole list from cur. Motif copies the strings it is given, so each
// XmString is freed straight after use.
void update() {
    if (!wd.list) return;
    XmString label = XmStringCreateLocalized(const_cast<char *>(block_range_label(cur).c_str()));
    XtVaSetValues(wd.range_label, XmNlabelString, label, nullptr);
    XmStringFree(label);
    XmListDeleteAllItems(wd.list);
    for (const std::string &item : block_list_items(cur)) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(item.c_str()));
        XmListAddItemUnselected(wd.list, s, 0);
        XmStringFree(s);
    }
}

// The edit must arrive as a separate copy: blockSetAttributes() compares it with cur and skips the
// redraw when they are equal, as they would be had cur been edited in place. The cast is harmless
// because the record is only read.
void changed(const BlockSelection &s) {
    blockSetAttributes(const_cast<BlockSelection *>(&s));
    if (attr_auto_update()) blockApply();
}

void turn_all_cb(Widget, XtPointer client, XtPointer) {
    BlockSelection s = cur;
    block_turn_all(s, client != nullptr);
    changed(s);
}

// Serves Return in either text field as well as the Off and On buttons; a non-null client means on
// and also picks the field to read. The field is emptied even after a bad token, and the tokens
// before that one stay in force.
void typed_cb(Widget, XtPointer client, XtPointer) {
    bool on = client != nullptr;
    Widget field = on ? wd.on_text : wd.off_text;
    std::string text = attr_get_text(field);
    if (text.empty()) return;
    BlockSelection s = cur;
    blockParseRanges(text.c_str(), s, on);
    attr_set_text(field, "");
    changed(s);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget info = attr_row(inner, "blockInfoForm", 231, true);
    attr_label(info, "blockModifyLabel", "Modify Active Blocks", -1);
    Widget modify = attr_row(info, "blockModifyActiveBlockForm", 231, true);
    Widget all = attr_row(modify, "blockTurnAllForm", -1);
    attr_button(all, "blockTurnAllOffButton", "Turn all off", 223, turn_all_cb, nullptr);
    attr_button(all, "blockTurnAllOnButton", "Turn all on", 224, turn_all_cb, reinterpret_cast<XtPointer>(1));
    XtManageChild(all);
    Widget off = attr_row(modify, "blockTurnOffForm", -1);
    attr_label(off, "blockTurnOffLabel", "Turn off (eg. 60-1000):", 226);
    wd.off_text = attr_text(win, off, "blockOffTextField", 15, 4096, 226, typed_cb, nullptr);
    attr_button(off, "blockOffButton", "Off", 228, typed_cb, nullptr);
    XtManageChild(off);
    Widget on = attr_row(modify, "blockTurnOnForm", -1);
    attr_label(on, "blockTurnOnLabel", "Turn on (eg. 1-5, 7, 10):", 227);
    wd.on_text = attr_text(win, on, "blockOnTextField", 15, 4096, 227, typed_cb, reinterpret_cast<XtPointer>(1));
    attr_button(on, "blockOnButton", "On", 229, typed_cb, reinterpret_cast<XtPointer>(1));
    XtManageChild(on);
    XtManageChild(modify);
    attr_label(info, "blockShowActiveBlocksLabel", "Show Active Blocks", -1);
    Widget shown = attr_row(info, "blockActiveBlocksListForm", 231);
    attr_label(shown, "blockBlockRangeLabel", "Problem\nblock range:", 225);
    wd.range_label = attr_label(shown, "blockRangeLabel", "None", 225);
    attr_label(shown, "blockActiveMaterialsLabel", "Active blocks", 222);
    // XmCreateScrolledList returns the list inside its scrolled window and leaves it unmanaged, so
    // it is managed explicitly below.
    Arg args[1];
    XtSetArg(args[0], XmNvisibleItemCount, 5);
    wd.list = XmCreateScrolledList(shown, const_cast<char *>("blockScrolledList"), args, 1);
    set_help(wd.list, 222);
    XtManageChild(wd.list);
    XtManageChild(shown);
    attr_stack(s, info);

    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST));
    return inner;
}

// Returns false so that a parser branch can report and give up in one statement.
bool report(const std::string &text) {
    show_message(0, text.c_str());
    return false;
}

}  // namespace

// Because ranges are kept as maximal runs, two selections with the same active blocks have the
// same ranges, so comparing them in order is enough.
bool BlockSelection::operator==(const BlockSelection &o) const {
    if (first != o.first || count != o.count || ranges.size() != o.ranges.size()) return false;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].first != o.ranges[i].first || ranges[i].last != o.ranges[i].last) return false;
    return true;
}

void block_turn(BlockSelection &s, int a, int b, bool on) {
    if (b < a) return;
    std::vector<BlockRange> out;
    // One extra place suffices: turning on adds at most one range, and turning off splits at most
    // one range in two.
    out.reserve(s.ranges.size() + 1);
    if (on) {
        int lo = a, hi = b;
        bool placed = false;
        for (const BlockRange &r : s.ranges) {
            // Ranges that overlap or merely touch lo..hi are absorbed. Turning on 6 in 1-5, 7-9
            // first widens 6-6 to 1-6 and then to 1-9. The sums are 64-bit so that bounds at the
            // limits of int do not overflow.
            if (static_cast<long long>(r.last) < static_cast<long long>(lo) - 1) {
                out.push_back(r);
            } else if (static_cast<long long>(r.first) > static_cast<long long>(hi) + 1) {
                // The merged range goes in just before the first range lying wholly beyond it,
                // which keeps the list ascending.
                if (!placed) out.push_back({lo, hi});
                placed = true;
                out.push_back(r);
            } else {
                lo = std::min(lo, r.first);
                hi = std::max(hi, r.last);
            }
        }
        if (!placed) out.push_back({lo, hi});
    } else {
        for (const BlockRange &r : s.ranges) {
            if (r.last < a || r.first > b) {
                out.push_back(r);
                continue;
            }
            // What sticks out on either side survives: turning off 3-4 in 1-5 leaves 1-2 and 5-5.
            if (r.first < a) out.push_back({r.first, a - 1});
            if (r.last > b) out.push_back({b + 1, r.last});
        }
    }
    s.ranges.swap(out);
}

void block_turn_all(BlockSelection &s, bool on) {
    s.ranges.clear();
    if (on && s.count > 0) s.ranges.push_back({s.first, static_cast<int>(last_block(s))});
}

// Commas become blanks and blanks separate tokens, so a range must be written without spaces
// inside it. Each token is applied to s as soon as it passes its checks; a later bad one does not
// undo it. Null or empty text, or data without blocks, changes nothing and returns true.
bool blockParseRanges(const char *text, BlockSelection &s, bool on) {
    std::string typed = text ? text : "";
    if (typed.empty() || s.count <= 0) return true;
    std::replace(typed.begin(), typed.end(), ',', ' ');
    std::istringstream in(typed);
    std::string token;
    long long first = s.first, last = last_block(s);
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, "Your problem's blocks range from %lld to %lld.  You have specified ", first,
                  last);
    while (in >> token) {
        int a, b;
        if (token.find_first_of(":-") != std::string::npos) {
            if (std::sscanf(token.c_str(), "%d-%d", &a, &b) != 2 && std::sscanf(token.c_str(), "%d:%d", &a, &b) != 2)
                return report("You specified '" + typed +
                              "'. To specify a range, provide the first block number, followed immediately by either "
                              "a colon or a dash and then immediately by the ending block number.");
            if (b < a)
                return report("When you specify a block range the ending number must be higher than the starting "
                              "number. Please enter your blocks again.");
            if (a < first || b > last)
                return report(bounds + std::string("blocks ") + std::to_string(a) + " through " + std::to_string(b) +
                              ".  One or more of those blocks doesn't exist.");
        } else {
            if (std::sscanf(token.c_str(), "%d", &a) != 1)
                return report("You specified '" + typed + "'.  You must use an integer number to specify a block.");
            if (a < first || a > last)
                return report(bounds + std::string("block ") + std::to_string(a) + ", which doesn't exist.");
            // A single number is handled as a range of one block.
            b = a;
        }
        block_turn(s, a, b, on);
    }
    return true;
}

// With blocks 1 to 20, the ranges 1-5, 7 and 10 give "blocks 1:5,7,10". A range covering all the
// data is written as "all", and this is tested first, so data with a single block also gives
// "blocks all".
std::string block_command(const BlockSelection &s) {
    if (s.count <= 0) return "";
    std::string line = "blocks";
    char piece[48];
    for (std::size_t i = 0; i < s.ranges.size(); ++i) {
        const BlockRange &r = s.ranges[i];
        char sep = i ? ',' : ' ';
        if (r.first == s.first && r.last == last_block(s))
            std::snprintf(piece, sizeof piece, " all");
        else if (r.first == r.last)
            std::snprintf(piece, sizeof piece, "%c%d", sep, r.first);
        else
            std::snprintf(piece, sizeof piece, "%c%d:%d", sep, r.first, r.last);
        line += piece;
    }
    return line + "\n";
}

// With blocks 1 to 10 and 1-3, 8-10 active, new data of 5 blocks keeps 1-3, while new data of 15
// blocks gives 1-3, 11-15, since added blocks start active. Unchanged numbering leaves the
// selection alone, even an empty one.
void block_adapt(BlockSelection &s, int n, int f) {
    int c = s.count, f0 = s.first;
    if (n == c && f == f0) return;
    if (n < 0) n = 0;
    BlockSelection next;
    next.first = f;
    next.count = n;
    long long new_last = static_cast<long long>(f) + n - 1;
    if (n > 0 && !s.ranges.empty() && n < c) {
        // Cut to the new data's blocks (a range that began at the old first
        // block begins at the new one).
        for (BlockRange r : s.ranges) {
            if (r.first == f0) r.first = f;
            if (r.first < f) r.first = f;
            if (r.last > new_last) r.last = static_cast<int>(new_last);
            if (r.first <= r.last) block_turn(next, r.first, r.last, true);
        }
    } else if (n > 0 && !s.ranges.empty() && n > c && f == f0) {
        next.ranges = s.ranges;
        block_turn(next, static_cast<int>(static_cast<long long>(f0) + c), static_cast<int>(new_last), true);
    }
    // An empty list, other numbering, or a cut that kept nothing: all blocks.
    if (next.ranges.empty()) block_turn_all(next, true);
    s = next;
}

std::vector<std::string> block_list_items(const BlockSelection &s) {
    std::vector<std::string> items;
    for (const BlockRange &r : s.ranges)
        items.push_back(r.first == r.last ? std::to_string(r.first)
                                          : std::to_string(r.first) + "-" + std::to_string(r.last));
    return items;
}

std::string block_range_label(const BlockSelection &s) {
    if (s.count <= 0) return "None";
    return std::to_string(s.first) + "-" + std::to_string(last_block(s));
}

BlockSelection &block_current() { return cur; }

void block_reset_window() {
    control_reset(win);
    cur = BlockSelection{};
}

void blockReadConfig() { control_read_config(win); }
void blockWriteConfig() { control_write_config(win); }

// The hooks go together: records are made with new in blockNewAttributes(), so they must be
// released by blockFreeAttributes(), which uses delete.
void blockInit() {
    attr_reset_state(win);
    set_control_window_hooks(CONTROL_BLOCKS, {blockNewAttributes, blockSetAttributes, blockFreeAttributes});
    blockReadConfig();
    control_init_shell(win, blockShow);
}

void blockShow() { attr_show(win); }

void blockApply() {
    // Data without blocks also has no ranges, so this case is tested first to give the fitting
    // message.
    if (cur.count <= 0) {
        show_message(0, "Apply failed.  The database has no blocks. ");
        return;
    }
    if (cur.ranges.empty()) {
        show_message(0, "Apply failed.  You must have at least one block in the active blocks list. ");
        return;
    }
    // The selection goes out before the replot so that the new plot can use it.
    blockSendCommand();
    replot_window(active_window);
}

void blockSendCommand() {
    std::string line = block_command(cur);
    if (line.empty()) return;
    // A line beyond the limit is refused whole; a shortened one would activate a different set of
    // blocks.
    if (line.size() > KVX_INPUT_LIMIT) {
        show_message(0, "The active blocks make a command longer than the engine reads.  Choose fewer ranges.");
        return;
    }
    send_command(line.c_str());
}

// Sends even when the selection did not change. When the data has no blocks the command is empty
// and nothing goes out.
void blockSetBlocks(int count, int origin) {
    BlockSelection s = cur;
    block_adapt(s, count, origin);
    blockSetAttributes(&s);
    blockSendCommand();
}

int blockGetCount() { return cur.count; }
bool block_window_built() { return block_made != 0; }

// Only installs and redraws; sending is left to the caller. A null record or one equal to cur
// changes nothing.
void blockSetAttributes(void *record) {
    if (!record) return;
    const BlockSelection &s = *static_cast<const BlockSelection *>(record);
    if (s == cur) return;
    cur = s;
    update();
}

void *blockNewAttributes() { return new BlockSelection(cur); }
void *blockCopyAttributes(const void *record) {
    return record ? new BlockSelection(*static_cast<const BlockSelection *>(record)) : nullptr;
}
void blockFreeAttributes(void *record) { delete static_cast<BlockSelection *>(record); }
