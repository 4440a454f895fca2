// Argument types: what each code accepts, how it converts, and the
// fragment that says why a value was refused or changed.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/lang/argtype.h"
#include "engine/lang/eval.h"
#include "engine/lang/parse.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/curves/curves.h"
#include "engine/lang/symtab.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

// A curve needs a point.
static double one_point[1] = {0};

namespace {

using kvxtest::value_of;

// INT_MIN serves as the marker because no row expects it as a converted value, while 0 and -1 are
// real results (the boolean "off" gives 0, the color "off" gives -1) and so could not mean "skip
// this check".
constexpr int ANY = INT_MIN;  // the integer view is not checked

// One row of the table: the input is evaluated to a cell, the cell is checked against the code,
// and the result, the fragment and the integer view are compared. A fragment does not imply
// refusal, since rows with accepted set to 1 may carry one that tells how the value was changed.
struct Case {
    int code;
    const char *input;
    int accepted;
    const char *fragment;  // none: no fragment expected
    int ivalue;            // after conversion, or ANY
};

// These two texts come with accepted values, so a caller sees a result of 1 and a fragment
// together.
const char *const ROUNDED = "value was rounded to the nearest integer";
const char *const BOOLEAN = "was converted to a boolean value";

// Rounding to an integer goes away from zero at a half (-2.5 gives -3) and is silent when the
// change is tiny (2.0004 gives 2). Codes 3, 22 and 24 cut the integer view instead: 3.5 gives 3.
// Code 22 tests its range before cutting, so 4.5 is refused although it would cut to 4. A number
// is true as a boolean when its magnitude is above one half: 0.7 and -0.6 give 1, 0.5 gives 0. In
// code 21 each n sets a bit, the first letter the lowest: "npn" is 1 + 4 = 5, "np" is 1.
const Case CASES[] = {
    {0, "x", 1, nullptr, ANY},
    {0, "{1 2}", 1, nullptr, ANY},
    {1, "2.4", 1, ROUNDED, 2},
    {1, "2.0004", 1, nullptr, 2},
    {1, "-2.5", 1, ROUNDED, -3},
    {1, "2147483647", 1, nullptr, 2147483647},
    {1, "3e9", 0, "magnitude is too large for an integer", ANY},
    {1, "x", 0, "is not an integer", ANY},
    {2, "x", 1, nullptr, ANY},
    {2, "3", 0, "is not a symbol", ANY},
    {3, "3.5", 1, nullptr, 3},
    {3, "x", 0, "is not a number", ANY},
    {4, "0", 1, BOOLEAN, 0},
    {4, "0.7", 1, BOOLEAN, 1},
    {4, "-0.6", 1, BOOLEAN, 1},
    {4, "0.5", 1, BOOLEAN, 0},
    {4, "nil", 1, nullptr, 0},
    {4, "off", 1, nullptr, 0},
    {4, "yes", 1, nullptr, 1},
    {4, "t", 1, nullptr, 1},
    {4, "maybe", 0, "is not a boolean value", ANY},
    {5, "dotdash", 1, nullptr, 4},
    {5, "wavy", 0, "is not a line style", ANY},
    {5, "2", 0, "is not a line style symbol", ANY},
    {6, "red", 1, nullptr, 2},
    {6, "grey", 1, nullptr, 10},
    {6, "mauve", 0, "is not a color symbol. The color name \"mauve\" is not defined in window 1.", ANY},
    {6, "off", 0, "is not a color symbol. The color name \"off\" is not defined in window 1.", ANY},
    {6, "3", 0, "is not a color symbol", ANY},
    {7, "off", 1, nullptr, -1},
    {7, "blue", 1, nullptr, 4},
    {7, "3", 0, "is not a color symbol", ANY},
    {8, "zonesmooth", 1, nullptr, 307},
    {8, "cell", 1, nullptr, 28},
    {8, "flat", 0, "is not a pc type", ANY},
    {8, "1", 0, "is not a pc type symbol", ANY},
    {9, "isowdata", 1, nullptr, 94},
    {9, "block", 1, nullptr, 18},
    {9, "refl", 1, nullptr, 171},
    {9, "plot", 0, "is not a plot symbol", ANY},
    {9, "3", 0, "is not a plot symbol", ANY},
    {10, "rk4a", 1, nullptr, 181},
    {10, "rk3", 0, "is not a stream method", ANY},
    {11, "both", 1, nullptr, 23},
    {11, "flat", 0, "is not a surface type", ANY},
    {12, "c", 1, nullptr, 236},
    {12, "t", 0, "is not an hjust symbol", ANY},
    {13, "t", 1, nullptr, 247},
    {13, "l", 0, "is not a vjust symbol", ANY},
    {14, "matcol", 1, nullptr, 121},
    {14, "pc", 0, "is not a reset symbol", ANY},
    {15, "pc", 1, nullptr, 147},
    {15, "vp", 1, nullptr, 275},
    {15, "x", 0, "is not a plot or reset symbol", ANY},
    {16, "mir", 1, nullptr, 129},
    {16, "blocks", 1, nullptr, 19},
    {16, "mesh", 0, "is not a show symbol", ANY},
    {17, "mesh", 1, nullptr, 126},
    {17, "groups", 1, nullptr, 81},
    {17, "x", 0, "is not a plot or show symbol", ANY},
    {18, "specular", 1, nullptr, 4},
    {18, "shiny", 0, "is not a reflect symbol", ANY},
    {19, "clean", 1, nullptr, 1},
    {19, "all", 1, nullptr, 0},
    {19, "dirty", 0, "is not a valid type for smat", ANY},
    {20, "slicepick", 1, nullptr, 153},
    {20, "zoom", 1, nullptr, 168},
    {20, "rotate", 0, "is not a win mode", ANY},
    {21, "npn", 1, nullptr, 5},
    {21, "nnn", 1, nullptr, 7},
    {21, "ppp", 1, nullptr, 0},
    {21, "nn", 1, nullptr, 3},
    {21, "np", 1, nullptr, 1},
    {21, "pnpx", 0, "is not a symmetry octant specifier", ANY},
    {21, "p", 0, "is not a symmetry octant specifier", ANY},
    {21, "3", 0, "is not a symmetry octant specifier", ANY},
    {22, "1", 1, nullptr, 1},
    {22, "4", 1, nullptr, 4},
    {22, "2.5", 1, nullptr, 2},
    {22, "4.5", 0, "is not a valid line thickness", ANY},
    {22, "0.9", 0, "is not a valid line thickness", ANY},
    {22, "thick", 0, "is not a valid line thickness", ANY},
    {23, "zmax", 1, nullptr, 6},
    {23, "xmin", 1, nullptr, 1},
    {23, "top", 0, "is not a reflectp symbol", ANY},
    {24, "7.5", 1, nullptr, 7},
    {24, "{1 2.5}", 1, nullptr, ANY},
    {24, "{}", 1, nullptr, ANY},
    {24, "{1 x}", 0, "is not a number", ANY},
    {24, "x", 0, "is not a number or list of numbers", ANY},
    {25, "2.6", 1, ROUNDED, 3},
    {25, "{1 2.4}", 1, ROUNDED, ANY},
    {25, "{}", 1, nullptr, ANY},
    {25, "{1 x}", 0, "is not an integer", ANY},
    {25, "x", 0, "is not an integer or list of integers", ANY},
    {26, "{{1 2} 3}", 1, nullptr, ANY},
    {26, "{}", 1, nullptr, ANY},
    {26, "{{1 x}}", 0, "is not an integer", ANY},
    {26, "5", 0, "is not a list of lists", ANY},
    {27, "x", 1, nullptr, ANY},
    {27, "2", 1, nullptr, 2},
    {27, "{1}", 0, "is not a defvar expression", ANY},
    {30, "wireframe", 1, nullptr, 294},
    {30, "internal", 1, nullptr, 92},
    {30, "solid", 0, "is not a fill type", ANY},
    {30, "2", 0, "is not a plot fill type symbol", ANY},
    {31, "3", 1, nullptr, 3},
    {31, "2.4", 1, ROUNDED, 2},
    {31, "0", 0, "is not an integer greater than zero", ANY},
    {31, "x", 0, "is not an integer", ANY},
    {32, "31", 1, nullptr, 31},
    {32, "0", 1, nullptr, 0},
    {32, "2.4", 1, ROUNDED, 2},
    {32, "32", 0, "is not a valid color index", ANY},
    {32, "-1", 0, "is not a valid color index", ANY},
    {32, "red", 1, nullptr, 2},
    {32, "off", 1, nullptr, -1},
    {32, "3e9", 0, "is not a color symbol", ANY},
    {32, "mauve", 0, "is not a color symbol. The color name \"mauve\" is not defined in window 1.", ANY},
    {33, "{2 red 3 31}", 1, nullptr, ANY},
    {33, "{}", 1, nullptr, ANY},
    {33, "{0 red}", 0, "is not an integer greater than zero", ANY},
    {33, "{2 40}", 0, "is not a valid color index", ANY},
    {33, "5", 0, "is not a list of integer>0/color", ANY},
    {34, "2", 1, nullptr, 2},
    {34, "middle", 0, "is not a number", ANY},
    {35, "{1 center}", 1, nullptr, ANY},
    {35, "{}", 1, nullptr, ANY},
    {35, "middle", 1, nullptr, ANY},
    {35, "{1 middle}", 0, "is not a number", ANY},
};

// A new argument type needs rows here for an accepted value, a converted one and each way it can
// be refused. The rows are independent, so their order does not matter.
TEST(ArgTypes, EveryCodeAcceptsConvertsAndRefuses) {
    for (const Case &c : CASES) {
        // Each row gets its own cell, because the check rewrites the cell it is given and a shared
        // one would carry the last conversion into the next row.
        PtCell *v = value_of(c.input);
        // Starting from a non-null text proves that a plain acceptance stores null: if the call
        // left the pointer alone, "unset" would remain and the null check below would fail.
        const char *fragment = "unset";
        int ok = pt_assert_type(v, c.code, &fragment);
        // Code and input name the failing row, since all rows report from the same source lines.
        std::string what = std::to_string(c.code) + " " + c.input;
        EXPECT_EQ(ok, c.accepted) << what;
        // The texts are compared by content, not by address. In the other branch the fragment is
        // streamed only when the expectation fails, and it is then not null, so printing it is
        // valid.
        if (c.fragment)
            EXPECT_STREQ(fragment, c.fragment) << what;
        else
            EXPECT_EQ(fragment, nullptr) << what << ": " << fragment;
        // A refused value has no promised content, so type and number are looked at only after
        // acceptance. Keywords must have become number cells too: "red" under code 6 ends as a
        // NUM_NODE holding 2.
        if (c.accepted && c.ivalue != ANY) {
            EXPECT_EQ(v->type, NUM_NODE) << what;
            EXPECT_EQ(v->ivalue, c.ivalue) << what;
        }
        // The cell belongs to the test whether it was accepted or refused; the check does not free
        // it.
        pt_freetree(v);
    }
}

// The conversion changes the type and the number of the cell but must leave its text, so the word
// that was typed can still be read from it.
TEST(ArgTypes, KeywordsBecomeNumbersAndKeepTheirText) {
    PtCell *v = value_of("rk2a");
    // A null fragment pointer is allowed for callers that do not want the reason.
    ASSERT_EQ(pt_assert_type(v, ARGTYPE_STREAM_METHOD, nullptr), 1);
    EXPECT_EQ(v->type, NUM_NODE);
    EXPECT_EQ(v->value, 179);
    EXPECT_STREQ(v->text, "rk2a");
    pt_freetree(v);
}

// A cell has a floating value and an integer view, and the conversions treat them differently:
// rounding to an integer rewrites the value as well, a boolean made from a number leaves it alone,
// and a boolean word sets it.
TEST(ArgTypes, IntegersAndBooleansKeepTheRightViews) {
    PtCell *i = value_of("-2.5");
    pt_assert_type(i, ARGTYPE_INTEGER, nullptr);
    EXPECT_EQ(i->value, -3);
    PtCell *b = value_of("0.7");
    pt_assert_type(b, ARGTYPE_BOOLEAN, nullptr);
    EXPECT_EQ(b->value, 0.7);  // only the integer view changes
    PtCell *on = value_of("on");
    pt_assert_type(on, ARGTYPE_BOOLEAN, nullptr);
    EXPECT_EQ(on->value, 1);
    pt_freetree(i);
    pt_freetree(b);
    pt_freetree(on);
}

// The check walks into the list and rewrites its elements, so the printed tree shows the result
// without a new list being returned.
TEST(ArgTypes, ListElementsAreConvertedInPlace) {
    PtCell *ints = value_of("{1.6 2.4 {3.5}}");
    ASSERT_EQ(pt_assert_type(ints, ARGTYPE_LIST_OF_LISTS, nullptr), 1);
    // 1.6 and 2.4 both round to 2, and 3.5 in the nested list rounds to 4, which shows that inner
    // lists are converted as well.
    EXPECT_EQ(kvxtest::show(ints),
              "([FUNC List invoked as {].([NUM 2].([NUM 2].(([FUNC List invoked as {].([NUM 4].NULL)).NULL))))");
    PtCell *pairs = value_of("{2 red 3 off}");
    ASSERT_EQ(pt_assert_type(pairs, ARGTYPE_COLOR_PAIRS, nullptr), 1);
    // Elements alternate between count and color: 2 and 3 stay counts, "red" becomes 2 and "off"
    // becomes -1.
    EXPECT_EQ(kvxtest::show(pairs), "([FUNC List invoked as {].([NUM 2].([NUM 2].([NUM 3].([NUM -1].NULL)))))");
    // The colon form also evaluates to a List cell, printed without "invoked as {", and its
    // elements are converted like those of a braced list.
    PtCell *centers = value_of("1:center");
    ASSERT_EQ(pt_assert_type(centers, ARGTYPE_CENTER_LIST, nullptr), 1);
    EXPECT_EQ(kvxtest::show(centers), "([FUNC List].([NUM 1].([NUM -123456].NULL)))");
    pt_freetree(ints);
    pt_freetree(pairs);
    pt_freetree(centers);
}

TEST(ArgTypes, CenterIsAValueOnly) {
    PtCell *c = value_of("center");
    ASSERT_EQ(pt_assert_type(c, ARGTYPE_NUMBER_OR_CENTER, nullptr), 1);
    EXPECT_EQ(c->type, NUM_NODE);
    // The number that stands for center is checked in the floating value; nothing is claimed here
    // about the integer view.
    EXPECT_EQ(c->value, -123456);
    pt_freetree(c);
}

TEST(ArgTypes, Curves) {
    // The symbol table and the curve table must be set up before the first curve is created.
    sym_init();
    init_curves();
    // The curves are created under lower case names and looked up below as "A", "B" and "b", so
    // the lookup must ignore case.
    int a = create_curve(1, one_point, one_point, "a", 1, 0);
    int b = create_curve(1, one_point, one_point, "b", 1, 0);
    struct CurveCase {
        int code;
        const char *input;
        int accepted;
        const char *fragment;
        int index;  // the curve the cell then holds, or -1
    };
    // A single name is resolved to its curve, but a list is accepted with ZZ in it although this
    // test creates only a and b. A number or the name ALM in the list refuses all of it.
    const CurveCase cases[] = {
        {28, "A", 1, nullptr, a},
        {28, "b", 1, nullptr, b},
        {28, "C", 0, "is not a 1-d curve", -1},
        {28, "3", 0, "is not a 1-d curve", -1},
        {29, "B", 1, nullptr, b},
        {29, "{A ZZ}", 1, nullptr, -1},
        {29, "{}", 1, nullptr, -1},
        {29, "{A 7}", 0, "is not a list of curves", -1},
        {29, "{A ALM}", 0, "is not a list of curves", -1},
        {29, "x", 0, "is not a curve or list of curve names", -1},
    };
    for (const CurveCase &c : cases) {
        PtCell *v = value_of(c.input);
        const char *fragment = nullptr;
        std::string what = std::to_string(c.code) + " " + c.input;
        EXPECT_EQ(pt_assert_type(v, c.code, &fragment), c.accepted) << what;
        // EXPECT_STREQ takes two null pointers as equal, so accepted and refused rows need no
        // separate branches.
        EXPECT_STREQ(fragment, c.fragment) << what;
        // Only a bare curve name turns the cell itself into a curve cell; list rows and refused
        // rows have -1 and skip this.
        if (c.index >= 0) {
            EXPECT_EQ(v->type, CURVE_NODE) << what;
            EXPECT_EQ(v->ivalue, c.index) << what;
        }
        pt_freetree(v);
    }
    // A curve cell whose curve is gone.
    PtCell *cell = pt_new_curve(a, curve_label(a));
    // The cell has to be built before this call, because its label is read from the live curve.
    // Afterwards the cell still holds the old index, and the check must notice that the curve no
    // longer exists.
    delete_window_curves(-1);
    const char *fragment = nullptr;
    EXPECT_EQ(pt_assert_type(cell, ARGTYPE_CURVE, &fragment), 0);
    EXPECT_STREQ(fragment, "is not a defined curve");
    pt_freetree(cell);
}

TEST(ArgTypes, AMissingValuePassesOnlyAnything) {
    const char *fragment = nullptr;
    EXPECT_EQ(pt_assert_type(nullptr, ARGTYPE_ANY, &fragment), 1);
    // The loop starts at 1 because code 0 is the one that accepts anything. It runs to
    // ARGTYPE_LAST, so a type added at the end is covered without a change here.
    for (int code = 1; code <= ARGTYPE_LAST; ++code) {
        if (code == ARGTYPE_CENTER_LIST) continue;
        EXPECT_EQ(pt_assert_type(nullptr, code, &fragment), 0) << code;
        EXPECT_NE(fragment, nullptr) << code;
    }
}

// Code 36 lies just past 35, the highest code in the table above. If a type is added with that
// number, this test needs another unknown code and another expected message.
TEST(ArgTypes, UnknownCodeIsAnInternalError) {
    PtCell *v = pt_new_sym("x");
    // Starting at 1 shows that the 0 checked below really came from the call.
    int ok = 1;
    std::string err = kvxtest::captured(2, [&] { ok = pt_assert_type(v, 36, nullptr); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(err, "Korvex Error: internal error: unknown argument type ARGTYPE_36\n");
    pt_freetree(v);
}

}  // namespace
