// Parse cells: constructors, copies, release and the debug print.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/lang/pt.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/curves/curves.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"
#include "lang_test_util.h"

// A curve needs a point.
static double one_point[1] = {0};

namespace {

using kvxtest::show;

// Checks the three views of a cell that must agree. The integer is cut toward zero (2.75 gives 2,
// -2.75 gives -2), unlike round_to_int, which would give 3 and -3.
TEST(Cells, ConstructorsFillTextValueAndInteger) {
    struct Case {
        PtCell *cell;
        int type;
        const char *text;
        // Kept in full even where the text is shortened: 1234567.0 has the text "1.23457e+06", so
        // the number must not be read back from the text.
        double value;
        // Limited to the int range: "1e400" overflows to HUGE_VAL and its integer is 2147483647.
        int ivalue;
    };
    Case cases[] = {
        {pt_new_num("2.75"), NUM_NODE, "2.75", 2.75, 2},
        {pt_new_num("-2.75"), NUM_NODE, "-2.75", -2.75, -2},
        {pt_new_num("1e400"), NUM_NODE, "1e400", HUGE_VAL, 2147483647},
        {pt_new_d(0.5), NUM_NODE, "0.5", 0.5, 0},
        {pt_new_d(1234567.0), NUM_NODE, "1.23457e+06", 1234567.0, 1234567},
        {pt_new_i(-7), NUM_NODE, "-7", -7, -7},
        {pt_new_sym("mesh"), SYM_NODE, "mesh", 0, 0},
        {pt_new_expr(12), EXPR_NODE, "<-EXP 12->", 12, 12},
        {pt_new_cons(nullptr, nullptr), CONS_NODE, "<-LIST->", 0, 0},
    };
    for (Case &c : cases) {
        EXPECT_EQ(c.cell->type, c.type) << c.text;
        EXPECT_STREQ(c.cell->text, c.text);
        EXPECT_EQ(c.cell->value, c.value) << c.text;
        EXPECT_EQ(c.cell->ivalue, c.ivalue) << c.text;
        pt_freetree(c.cell);
    }
}

// The text must grow with the word; a fixed buffer would cut it or be overrun.
TEST(Cells, LongTextsAreKeptWhole) {
    std::string word(5000, 'w');
    PtCell *c = pt_new_sym(word.c_str());
    EXPECT_EQ(c->text, word);
    pt_freetree(c);
}

// The limits are symmetric: -3e9 gives -2147483647, one above the lowest int, so a result can
// always be negated. NaN gives 0.
TEST(Cells, RoundToIntGoesHalfAwayFromZeroAndClamps) {
    const std::pair<double, int> cases[] = {
        {2.4, 2}, {2.5, 3}, {-2.5, -3}, {-2.4, -2}, {0.0, 0}, {2147483646.6, 2147483647},
        {3e9, 2147483647}, {-3e9, -2147483647}, {-2147483647.4, -2147483647}, {NAN, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(round_to_int(c.first), c.second) << c.first;
}

TEST(Cells, PrintShowsEveryKind) {
    // The symbol table has to be filled before the entry of List can be looked up.
    sym_init();
    SymTabEntry *list = sym_list_entry();
    struct Case {
        PtCell *tree;
        const char *printed;
    };
    // A function cell given no spelling, or its own name, prints without "invoked as". An
    // expression cell prints only a node type, so its number 4 does not show.
    Case cases[] = {
        {nullptr, "NULL"},
        {pt_new_num("3"), "[NUM 3]"},
        {pt_new_sym("x y"), "[SYM x y]"},
        {pt_new_cons(pt_new_i(1), nullptr), "([NUM 1].NULL)"},
        {pt_new_func(list, nullptr), "[FUNC List]"},
        {pt_new_func(list, "List"), "[FUNC List]"},
        {pt_new_func(list, "{"), "[FUNC List invoked as {]"},
        {pt_new_call(list, "{", pt_new_cons(pt_new_i(1), pt_new_cons(pt_new_sym("a"), nullptr))),
         "([FUNC List invoked as {].([NUM 1].([SYM a].NULL)))"},
        {pt_new_expr(4), "[NODETYPE-5]"},
    };
    for (Case &c : cases) {
        EXPECT_EQ(show(c.tree), c.printed);
        pt_freetree(c.tree);
    }
}

TEST(Cells, AnonymousFunctionCell) {
    // The entry has no name and lives on this test's stack, so freeing the cell must leave the
    // entry alone.
    SymTabEntry anonymous{};
    PtCell *f = pt_new_func(&anonymous, "op");
    EXPECT_EQ(show(f), "[FUNC anonymous function invoked as op]");
    pt_freetree(f);
}

TEST(Cells, CopiesAreDeepAndEqual) {
    sym_init();
    init_curves();
    int curve = create_curve(1, one_point, one_point, "c", 1, 0);
    PtCell *tree = pt_new_call(sym_list_entry(), "{",
                               pt_new_cons(pt_new_expr(3), pt_new_cons(pt_new_curve(curve, curve_label(curve)), nullptr)));
    long before = pt_live_cells();
    PtCell *copy = pt_copy(tree);
    // Six cells: the call's cons and function cell, two argument conses, the expression and the
    // curve.
    EXPECT_EQ(pt_live_cells(), before + 6);
    EXPECT_EQ(show(copy), show(tree));
    PtCell *e = copy->cdr->car, *c = copy->cdr->cdr->car;
    EXPECT_NE(e, tree->cdr->car);
    // Checked field by field, because the printed form hides an expression's number and equal
    // prints would not prove it was copied.
    EXPECT_EQ(e->type, EXPR_NODE);
    EXPECT_EQ(e->ivalue, 3);
    EXPECT_STREQ(e->text, "<-EXP 3->");
    EXPECT_EQ(c->type, CURVE_NODE);
    EXPECT_EQ(c->ivalue, curve);
    EXPECT_STREQ(c->text, "A");
    // Each function cell holds its own spelling; a shared string would be gone from the tree once
    // the copy is freed.
    EXPECT_NE(copy->car->invoked_as, tree->car->invoked_as);
    EXPECT_STREQ(copy->car->invoked_as, "{");
    pt_freetree(copy);
    pt_freetree(tree);
    // The count was taken with the tree alive, so freeing both ends six below it.
    EXPECT_EQ(pt_live_cells(), before - 6);
    delete_window_curves(-1);
}

// Recursion along the cdr would need a stack frame for each of the 200000 conses, so copy, print
// and release have to loop there.
TEST(Cells, LongListsAreCopiedPrintedAndFreedWithoutDeepRecursion) {
    PtCell *list = nullptr;
    // Each cell goes on the front, so the last number made, 199999, is printed first.
    for (int i = 0; i < 200000; ++i) list = pt_new_cons(pt_new_i(i), list);
    PtCell *copy = pt_copy(list);
    std::string printed = show(copy);
    EXPECT_EQ(printed.substr(0, 16), "([NUM 199999].([");
    EXPECT_EQ(printed.substr(printed.size() - 5), ")))))");
    // The release returns null, so a caller can clear its pointer in the same statement.
    EXPECT_EQ(pt_freetree(copy), nullptr);
    pt_freetree(list);
}

}  // namespace
