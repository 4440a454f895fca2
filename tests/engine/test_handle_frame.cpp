// The handlers' frame: reading arguments, the converters, curve ranges,
// the argument-error words and the end-of-command redraws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lang/argtype.h"
#include "engine/shell/debug.h"
#include "engine/lang/eval.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/parse.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/curves.h"
#include "engine/lang/symtab.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

// A curve needs a point.
static double one_point[1] = {0};

namespace {

using kvxtest::value_of;
using kvxtest::captured;

// Reading an absent cell is not an error: the three readers turn null into "", 0 and 0.0, so a
// handler can read an optional argument without testing for it first. Slot 0 of the array is left
// null here; positional 0 comes from args[1] and positional 1 from args[2].
TEST(HandleFrame, AbsentArgumentsReadAsEmptyZeroAndZero) {
    EXPECT_STREQ(arg_text(nullptr), "");
    EXPECT_EQ(arg_int(nullptr), 0);
    EXPECT_EQ(arg_num(nullptr), 0.0);
    PtCell *zero = pt_new_num("0");
    EXPECT_STREQ(arg_text(zero), "0");
    PtCell *args[4] = {nullptr, zero, pt_new_d(2.5), nullptr};
    EXPECT_EQ(handle_positional(1, args, 0), zero);
    EXPECT_EQ(arg_num(handle_positional(1, args, 1)), 2.5);
    EXPECT_EQ(handle_positional(1, args, 2), nullptr);
    // args[1] is the cell that zero points to, so these two calls free each cell exactly once.
    pt_freetree(args[1]);
    pt_freetree(args[2]);
}

TEST(HandleFrame, ArgumentErrorWords) {
    // captured(2, ...) returns what reaches descriptor 2 while the lambda runs, so the three
    // messages are compared in call order as one string.
    std::string err = captured(2, [] {
        handle_arg_error(2, "7", "winset", "is not a window");
        handle_arg_problem(1, "zoom", "is a malformed curve range");
        handle_too_many_args("clear");
    });
    EXPECT_EQ(err,
              "Korvex Error: arg-2 `7' of function `winset' is not a window\n"
              "Korvex Error: arg-1 of function `zoom' is a malformed curve range\n"
              "Korvex Error: too many arguments for function `clear'\n");
}

TEST(HandleFrame, ListItems) {
    PtCell *items[3] = {};
    PtCell *one = value_of("4");
    // A value that is no list counts as a list of one item, and the item is the cell itself rather
    // than a copy.
    EXPECT_EQ(arg_list_items(one, items, 3), 1);
    EXPECT_EQ(items[0], one);
    EXPECT_EQ(arg_list_items(one, items, 0), 0);
    PtCell *empty = value_of("{}");
    EXPECT_EQ(arg_list_items(empty, items, 3), 0);
    PtCell *four = value_of("{a b c d}");
    // The result is the number of items stored, not the length of the list: four items with room
    // for three give a, b and c, and 3.
    EXPECT_EQ(arg_list_items(four, items, 3), 3);
    EXPECT_STREQ(items[2]->text, "c");
    EXPECT_EQ(arg_list_items(nullptr, items, 3), 0);
    // Only the three roots are freed. items[0] was the same cell as its root, so freeing items as
    // well would free a cell twice.
    for (PtCell *c : {one, empty, four}) pt_freetree(c);
}

TEST(HandleFrame, FloatLists) {
    float v[3] = {};
    PtCell *list = value_of("{1 0.1 -2 9}");
    EXPECT_EQ(arg_float_list(list, v, 3), 3);
    // Compared with 0.1f because the element is narrowed to float; the double 0.1 would not be
    // equal to it.
    EXPECT_EQ(v[1], 0.1f);
    EXPECT_EQ(v[2], -2.0f);
    PtCell *one = value_of("2.5");
    EXPECT_EQ(arg_float_list(one, v, 3), 1);
    EXPECT_EQ(v[0], 2.5f);
    PtCell *empty = value_of("{}");
    // Starts at -1 so that the 0 below must come from the call.
    int n = -1;
    std::string err = captured(2, [&] { n = arg_float_list(empty, v, 3); });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(err, "Korvex Error: You must supply a list of floating point values.\n");
    for (PtCell *c : {list, one, empty}) pt_freetree(c);
}

TEST(HandleFrame, IntegerLists) {
    int v[2] = {-1, -1};
    PtCell *list = value_of("{4 5 6}");
    EXPECT_EQ(arg_int_list(list, v, 2), 2);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 5);
    // A number with a fraction is cut towards zero, not rounded: 7.9 is stored as 7.
    PtCell *one = value_of("7.9");
    EXPECT_EQ(arg_int_list(one, v, 2), 1);
    EXPECT_EQ(v[0], 7);
    // A single number never writes past a room of 0.
    int none[1] = {-1};
    int n = -1;
    // With no room nothing can be stored, so even a good number ends in the same message as a
    // value that holds no number.
    std::string err = captured(2, [&] { n = arg_int_list(one, none, 0); });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(none[0], -1);
    EXPECT_EQ(err, "Korvex Error: You must supply a list of integer values.\n");
    PtCell *word = value_of("x");
    err = captured(2, [&] { n = arg_int_list(word, v, 2); });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(err, "Korvex Error: You must supply a list of integer values.\n");
    for (PtCell *c : {list, one, word}) pt_freetree(c);
}

// Gives each test 28 curves of one point. Labels run A to Z and then AA and AB, so ranges can
// cross from one letter to two and can also name labels that no curve has.
class CurveRanges : public ::testing::Test {
protected:
    void SetUp() override {
        sym_init();
        init_curves();
        for (int i = 0; i < 28; ++i) curves_.push_back(create_curve(1, one_point, one_point, "c", 1, 0));  // A..AB
    }
    void TearDown() override { delete_window_curves(-1); }
    // The labels of the curves the range names, or "fails: <reason>".
    std::string range(const std::string &text, int max = 10) {
        PtCell *v = value_of(text);
        int idx[10];
        // A successful parse has to set the reason to null; if it left the pointer alone, the
        // result would read "fails: unset".
        const char *reason = "unset";
        int n = parse_curve_range(v, idx, max, &reason);
        pt_freetree(v);
        if (reason) return std::string("fails: ") + reason;
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(s.empty() ? "" : " ") + curve_label(idx[i]);
        return s;
    }
    std::vector<int> curves_;
};

TEST_F(CurveRanges, LabelsInOrderInclusiveAndCaseInsensitive) {
    EXPECT_EQ(range("A"), "A");
    EXPECT_EQ(range("A:D"), "A B C D");
    EXPECT_EQ(range("a:d"), "A B C D");
    EXPECT_EQ(range("Z:AB"), "Z AA AB");
    EXPECT_EQ(range("AA:AZ"), "AA AB");  // labels not in use are skipped
    // The room cuts the range without an error: 26 curves match, three are returned.
    EXPECT_EQ(range("A:Z", 3), "A B C");
    // A well-formed range in which no curve exists is empty, not a failure.
    EXPECT_EQ(range("AC:AZ"), "");
    EXPECT_EQ(range("A", 0), "");
}

TEST_F(CurveRanges, BadRanges) {
    EXPECT_EQ(range("D:A"), "fails: is a malformed curve range");
    // Order goes by length before letters: AA is the 27th label and B the 2nd, so this range runs
    // backwards just as D:A does.
    EXPECT_EQ(range("AA:B"), "fails: is a malformed curve range");
    EXPECT_EQ(range("{A B C D}"), "fails: is not a curve range");
    EXPECT_EQ(range("{}"), "fails: is not a curve range");
    EXPECT_EQ(range("A:ABCDEFGH"), "fails: has too-long curve names");
    // Seven letters are still accepted as a name where eight are refused. The range then goes on
    // past J, and the room of ten ends it.
    EXPECT_EQ(range("A:ABCDEFG"), "A B C D E F G H I J");
}

TEST_F(CurveRanges, ALastLabelNeverReachedStopsTheWalk) {
    EXPECT_EQ(range("A:A1"), "A B C D E F G H I J");
    // From Y on only Y, Z, AA and AB exist, so the walk ends after four with room to spare.
    EXPECT_EQ(range("Y:B1"), "Y Z AA AB");
}

// Both redraw helpers must leave the global switch as they found it, whatever they do with it in
// between. It is set to 0 at the end because later tests share it.
TEST(HandleFrame, RedrawsKeepTheDeferSwitch) {
    SetDeferRedraw(1);
    handle_redraw_forced();
    EXPECT_EQ(GetDeferRedraw(), 1);
    handle_redraw_deferred();
    EXPECT_EQ(GetDeferRedraw(), 1);
    SetDeferRedraw(0);
}

TEST(HandleFrame, TraceOnlyWithTheHandleSwitch) {
    kvxtest::TestEntry t("t", nullptr);
    t.def().opt(ARGTYPE_ANY);
    PtCell *args[2] = {nullptr, nullptr};
    EXPECT_EQ(captured(1, [&] { handle_trace("t", &t.entry, 0, 0, args); }), "");
    DebugFlags.handle = 1;
    // The same call as before the switch went on. Both slots are null, so the optional argument is
    // not counted.
    std::string out = captured(1, [&] { handle_trace("t", &t.entry, 0, 0, args); });
    DebugFlags.handle = 0;
    EXPECT_EQ(out, "called: t with 0 positional arguments and 0 named arguments\n");
}

}  // namespace
