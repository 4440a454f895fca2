// Typed defvar statements and the trees they build, the defvar table with
// window and global definitions, and the replay of stored definitions,
// which never runs anything but expression builders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/commands/handle_defvar.h"
#include "engine/data/expr.h"
#include "engine/lang/symtab.h"
#include "lang_test_util.h"

namespace {

using kvxtest::run_statements;
using kvxtest::stored_file;

// What the evaluator adds when a builder gave no expression.
#define NOT_EXPR "positional actual arg 2 of function `defvar' is not a defvar expression\n"

// Typed defvar statements go through the interpreter, and the tests then compare the captured
// output, the entries of the defvar table and the trees those entries hold, mostly as text from
// exptree_source. The table is shared by the whole process, so the fixture empties it before and
// after each test. Within a test definitions pile up, and several tests clear the table or count
// its entries to show that a refused statement stored nothing.
class Defvar : public ::testing::Test {
protected:
    void SetUp() override
    {
        sym_init();
        defvar_clear_all();
    }
    void TearDown() override { defvar_clear_all(); }

    // Searches from the newest entry back, so of several entries with one name the last in the
    // table is returned, whatever window it belongs to; defvar_lookup goes by the active window
    // instead. Null means the name is not defined. The tree stays the table's, so callers must not
    // free it.
    const ExpNode *tree(const char *name)
    {
        for (int i = defvar_count() - 1; i >= 0; i--)
            if (std::string(defvar_entry(i)->name) == name)
                return defvar_entry(i)->expr;
        return nullptr;
    }
};

// An owned leaf keeps its numbers behind value.ptr; otherwise the single number sits in the value
// itself and its address is read as an array, which holds only for a len of 1. The leaf's kind is
// not checked, so the caller must know that it holds floats.
std::vector<float> floats(const ExpLeaf *l)
{
    const float *v = l->owned ? static_cast<const float *>(l->value.ptr) : &l->value.f;
    return std::vector<float>(v, v + l->len);
}
// The same reading for leaves of ints, with value.i as the number held in place.
std::vector<int> ints(const ExpLeaf *l)
{
    const int *v = l->owned ? static_cast<const int *>(l->value.ptr) : &l->value.i;
    return std::vector<int>(v, v + l->len);
}

TEST_F(Defvar, StatementsBuildTheirTrees)
{
    struct Case {
        const char *expr;
        // Type of the node applied last, at the top of the tree: a+b*c has 3, the type of its sum,
        // because the product lies below it. A result folded to a constant has type 2.
        int root_type;
        const char *source;
    };
    // Constants can fold while the tree is built: 1+2, cos(0) and sqrt(4) leave one number. Where
    // the result is not a finite real number the operator stays, as in sqrt(-4), ln(0) and
    // (-8)^(1/3), though the 1/3 inside the last is folded. Index ranges are filled out to
    // start:stop:step, so 1:3 prints as 1:3:1 and 2 as 2:2:1. A reflect prints six flags in order
    // from xmin to zmax, so xmin with zmax gives 1 0 0 0 0 1.
    const Case cases[] = {
        {"1+2", 2, " 3"},
        // A constant prints as "%g" where that gives its number back, else
        // with the digits that do.
        {"2^0.5", 2, " 1.4142135623730951"},
        {"(-8)^(1/3)", 9, " -8 ^  0.3333333333333333"},
        {"x/0", 6, " readvar(x) /  0"},
        {"cos(-1)", 48, ""},
        {"cos(0)", 2, " 1"},
        {"sqrt(-4)", 11, " sqrt( -4)"},
        {"sqrt(4)", 2, " 2"},
        {"ln(0)", 12, " ln( 0)"},
        {"a+b*c", 3, " readvar(a) +  readvar(b) *  readvar(c)"},
        {"-a", 8, " - ( readvar(a))"},
        {"2-q", 4, " 2 -  readvar(q)"},
        {"grad(p)", 30, " grad( readvar(p))"},
        {"mag(grad(p))", 34, " mag( grad( readvar(p)))"},
        {"dot(u, v)", 35, " dot( readvar(u), readvar(v))"},
        {"{u, v}", 26, " { readvar(u), readvar(v)}"},
        {"matsel(v, 3:5, 7)", 19, " matsel( readvar(v), 3:4:5)"},
        {"matvf(m, 2:1)", 46, " matvf( readvar(m), 2:2:1)"},
        {"matvf(m, all)", 46, " matvf( readvar(m), -1:-1:-1)"},
        {"oslice(v, ix={1,2,3})", 15, " oslice( readvar(v),ix={1,2,3})"},
        {"oslice(v, iy=4)", 15, " oslice( readvar(v),iy=4)"},
        {"oslice(v, xx=0.5)", 15, " oslice( readvar(v),xx=0.500000)"},
        {"insel(v, 1:3, 2, block=1)", 14, " insel( readvar(v), 1:3:1 2:2:1, block=1)"},
        {"aslice(v, 0,0,0, 0,0,1, 1,0,0)", 16,
         " aslice( readvar(v), 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 0.000000 0.000000)"},
        {"comp(v, 1)", 55, " comp( readvar(v),)"},
        {"const(v, {1, 2})", 56, " const( readvar(v),,nodal)"},
        {"const(v, 5, zone)", 57, " const( readvar(v),,zonal)"},
        {"specmf(v, 1, 2:3, false)", 45, " specmf( readvar(v),1:1:1, 2:3:1,false)"},
        {"coord1(m)", 39, " coord1( readvar(m))"},
        {"reflect(v, xmin, zmax)", 17, " reflect( readvar(v), 1 0 0 0 0 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        // Every case defines d again, replacing the tree of the case before.
        auto ran = run_statements(std::string("defvar d ") + c.expr);
        EXPECT_EQ(ran.err, "");
        const ExpNode *t = tree("d");
        // Stops the whole test, since the lines below read through the pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->type, c.root_type);
        EXPECT_EQ(exptree_source(t), c.source);
    }
}

TEST_F(Defvar, TheAssignmentFormDefinesAsTheTwoWordsDo)
{
    for (const char *line : {"defvar d=a+b*c", "defvar d = a+b*c", "defvar d a+b*c"}) {
        SCOPED_TRACE(line);
        // Without the clearing, a form that defined nothing would still find the d left by the
        // form before it.
        defvar_clear_all();
        auto ran = run_statements(line);
        EXPECT_EQ(ran.err, "");
        ASSERT_NE(tree("d"), nullptr);
        EXPECT_EQ(exptree_source(tree("d")), " readvar(a) +  readvar(b) *  readvar(c)");
    }
}

TEST_F(Defvar, PrintWritesOneLinePerFragment)
{
    run_statements("defvar d a+2");
    auto ran = run_statements("defvar d");
    // Fragments come out in reading order, left operand, operator, right operand, followed by two
    // blank lines.
    EXPECT_EQ(ran.out, " readvar(a)\n + \n 2\n\n\n");
    ran = run_statements("defvar");
    // With no name given, the statement lists the names themselves, each after a tab, and ends
    // with a blank line.
    EXPECT_EQ(ran.out, "\td\n\n");
    ran = run_statements("defvar nosuch");
    EXPECT_EQ(ran.err, "Korvex Error: Defined variable: nosuch was not found.\n");
}

TEST_F(Defvar, AsliceFormsAndMessages)
{
    struct Case {
        const char *args;
        // Ten numbers whichever form was typed: origin, normal and up axis, three each, then 2 or
        // 3 for the dimension of the result.
        std::vector<float> leaf;
    };
    // Nine numbers leave the dimension out and 2 is filled in. Seven numbers ending in 3 leave the
    // up axis out and one is chosen: 0,1,0 for the normal 0,0,1, but 0,0,1 for the normal 0,1,0,
    // which would otherwise be parallel to its own up axis.
    const Case cases[] = {
        {"1,2,3, 0,0,1, 0,1,0", {1, 2, 3, 0, 0, 1, 0, 1, 0, 2}},
        {"1,2,3, 0,0,1, 0,1,0, 3", {1, 2, 3, 0, 0, 1, 0, 1, 0, 3}},
        {"1,2,3, 0,0,1, 3", {1, 2, 3, 0, 0, 1, 0, 1, 0, 3}},
        {"1,2,3, 0,1,0, 3", {1, 2, 3, 0, 1, 0, 0, 0, 1, 3}},
        // The line the arbitrary slice window sends: each field's three
        // numbers as typed, a sign after a blank starting the next number.
        {"0.123456789 1.0000001 -4e-7,1. 0. 0.,0. 0. 1.,2",
         {0.123456789f, 1.0000001f, -4e-7f, 1, 0, 0, 0, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        run_statements(std::string("defvar d aslice(v, ") + c.args + ")");
        const ExpNode *t = tree("d");
        ASSERT_NE(t, nullptr);
        // Leaf 0 is the sliced variable and leaf 1 the block of numbers.
        ASSERT_EQ(t->nleaves, 2);
        EXPECT_EQ(t->leaves[1]->id, LEAF_FLOATS);
        EXPECT_EQ(floats(t->leaves[1]), c.leaf);
    }
    // Emptied so that the count of 0 at the end shows that neither refused statement below defined
    // anything.
    defvar_clear_all();
    // Seven numbers ending in 2 ask for a 2D result without an up axis. Unlike the 3D form, none
    // is chosen and the statement is refused.
    auto ran = run_statements("defvar d aslice(v, 0,0,0, 1,0,0, 2)");
    EXPECT_EQ(ran.err,
              "Korvex Error: You indicated you want to map the slice to 2D by typing '2' as your last argument; "
              "however, you didn't provide enough arguments.  When you want to map the slice to 2D, you must supply "
              "at least 10 arguments to `aslice'.  The format is\n defvar \"d010\" aslice(\"mat1\",0. 0. 0.,1. 0. "
              "0.,0. 0. 1., 2);\n where the first argument is the variable name, the first group of three numbers "
              "is the origin, the second group of three numbers is the normal, and the third group of three numbers "
              "is the up axis.  An optional last argument indicates whether to map the slice into 2D or not, where "
              "2 means to map to 2D and 3 means to leave the slice in 3D.  If the argument is not supplied, the "
              "slice will be mapped to 2D.\n"
              "Korvex Error: " NOT_EXPR);
    // Eight numbers fit no form: one too many for the 3D form without an up axis, one too few for
    // a full set of three triplets.
    ran = run_statements("defvar d aslice(v, 0,0,0, 1,0,0, 0,0)");
    EXPECT_EQ(ran.err,
              "Korvex Error: You didn't provide enough arguments.  When you use the aslice command, and you leave "
              "off the optional last argument, you are saying you want to map the slice to 2D.  To do so, you must "
              "supply at least 10 arguments to `aslice'.  The format is\n defvar \"d010\" aslice(\"mat1\",0. 0. "
              "0.,1. 0. 0.,0. 0. 1., 2);\n where the first argument is the variable name, the first group of three "
              "numbers is the origin, the second group of three numbers is the normal, and the third group of three "
              "numbers is the up axis.  An optional last argument indicates whether to map the slice into 2D or "
              "not, where 2 means to map to 2D and 3 means to leave the slice in 3D.  If you decide to leave the "
              "slice in 3D, then you should supply 8 arguments.  In that case, you give the variable, the first "
              "three numbers forming the origin, the three numbers forming the normal, and the number '3'.\n"
              "Korvex Error: " NOT_EXPR);
    EXPECT_EQ(defvar_count(), 0);
}

TEST_F(Defvar, SelectionLeaves)
{
    run_statements("defvar d matsel(v, 3:5, 7)");
    // The leaf holds the whole selection, ranges written out one by one, while the printed text of
    // the same expression stops after three entries, 3:4:5.
    EXPECT_EQ(ints(tree("d")->leaves[1]), (std::vector<int>{3, 4, 5, 7}));
    run_statements("defvar d matsel(v, all)");
    // No file is open to tell how many materials there are, so "all" gives a leaf of fixed length.
    EXPECT_EQ(tree("d")->leaves[1]->len, 2048);
    run_statements("defvar d oslice(v, ix={1,2,3})");
    EXPECT_EQ(tree("d")->leaves[1]->id, LEAF_IX);
    // The typed indices begin at the third int; two entries of -1 come before them.
    EXPECT_EQ(ints(tree("d")->leaves[1]), (std::vector<int>{-1, -1, 1, 2, 3}));
    // A slice takes one direction, so the second named argument is refused. From here on the
    // refused statements use names other than d, which lets the count at the end show that d is
    // still the only entry.
    auto ran = run_statements("defvar e oslice(v, xx=0.5, yy=1)");
    EXPECT_EQ(ran.err, "Korvex Error: function `oslice' has no dirspec named argument\nKorvex Error: " NOT_EXPR);
    EXPECT_EQ(tree("e"), nullptr);
    ran = run_statements("defvar e matvf(v, 0)");
    EXPECT_EQ(ran.err, "Korvex Error: function `matvf': Materials are numbered from 1.\nKorvex Error: " NOT_EXPR);
    ran = run_statements("defvar e const(v, {1,2,3,4})");
    EXPECT_EQ(ran.err, "Korvex Error: arg-1 `{1.000000,2.000000,3.000000,...}' of function `const' is invalid: "
                       "cannot specify more than 3 components to a vector.\nKorvex Error: " NOT_EXPR);
    // The quotes make a-b one word, so it arrives as a name and is refused for its character. The
    // expression x is sound, so the line about argument 2 does not follow.
    ran = run_statements("defvar \"a-b\" x");
    EXPECT_EQ(ran.err, "Korvex Error: special character `-' not allowed in variable name\n");
    EXPECT_EQ(defvar_count(), 1);
}

TEST_F(Defvar, PopFunctionsBuildPlotOperations)
{
    // The statement prints the name t, and the built value is then fetched under that name.
    auto ran = run_statements("echo reflectp(xmin, ymax, x=0.5)");
    EXPECT_EQ(ran.out, "t\n");
    PtCell *t = kvxtest::value_of("t");
    ExpNode *op = arg_pop_option(t);
    // The cell tree is freed before the option is looked at, so what follows holds only if the
    // option shares nothing with it.
    pt_freetree(t);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->type, EXP_REFLECTP);
    ASSERT_EQ(op->nleaves, 3);
    EXPECT_EQ(op->leaves[0]->id, LEAF_REFLECT);
    EXPECT_EQ(op->leaves[0]->value.i, 1);
    // Planes are numbered from 1 in the order of the reflect flags, so xmin is 1 and ymax, the
    // fourth, is 4. The x=0.5 argument becomes a leaf of another kind that holds a position.
    EXPECT_EQ(op->leaves[1]->value.i, 4);
    EXPECT_EQ(op->leaves[2]->id, LEAF_XX);
    EXPECT_FLOAT_EQ(op->leaves[2]->value.f, 0.5f);
    // The copy is the option's own: a new statement leaves it whole.
    run_statements("echo clipp(1, 2, 3, 4, 5, dist=2)");
    EXPECT_EQ(op->leaves[1]->value.i, 4);
    exptree_free(op);
    ran = run_statements("echo clipp(1, 2, 3, 4, 5, dist=2)");
    // Five numbers fill the first triplet and leave the second one short. Finding the text at
    // offset 0 makes this a test of how the output begins; more may follow it.
    EXPECT_EQ(ran.err.rfind("Korvex Error: triplet 2 of function `clipp' is incomplete\n", 0), 0u);
}

TEST_F(Defvar, WindowAndGlobalDefinitions)
{
    // Window numbers in the statement start at 1 and slots in the table at 0, so this entry
    // belongs to slot 0 and "other" below to slot 1. The plain defvar makes a global w beside the
    // window's own.
    run_statements("tdefvar 1 w a+1");
    run_statements("defvar w b");
    run_statements("tdefvar 2 other c");
    // The active window (slot 0) sees its own definition of w.
    EXPECT_EQ(exptree_source(defvar_lookup("w")), " readvar(a) +  1");
    // Slot 1 is not the active window, so its definition is not seen from here.
    EXPECT_EQ(defvar_exists("other"), 0);
    auto ran = run_statements("defvar w");
    EXPECT_EQ(ran.out, " readvar(b)\n\n\n");   // the entry defined last
    ran = run_statements("defvar");
    // w is listed once although it has two entries, and the other window's name is left out.
    EXPECT_EQ(ran.out, "\tw\n\n");
    run_statements("tdefvar 1 w a+2");   // replaced in place
    // Three entries remain, slot 0's w, the global w and slot 1's other: redefining w for a window
    // replaces the entry with the same name and window.
    EXPECT_EQ(defvar_count(), 3);
    EXPECT_EQ(exptree_source(defvar_lookup("w")), " readvar(a) +  2");
    // Dropping the window's definitions uncovers the global w, which they had hidden.
    defvar_clear_window(0);
    EXPECT_EQ(exptree_source(defvar_lookup("w")), " readvar(b)");
}

TEST_F(Defvar, NamesLabelsAndMaterials)
{
    run_statements("defvar d a+b*a");
    run_statements("defvar e d+c");
    run_statements("defvar m matsel(v, 3:5)");
    run_statements("defvar s oslice(v, ix={1,2,3})");
    char *list[8] = {};
    int count = 0;
    // The variable d inside e is followed down to a and b, and each name is given once, in the
    // order first met, though a occurs twice in d. The 8 is the room in list; the names are
    // allocated and the caller frees them.
    EXPECT_EQ(defvar_varnames("e", list, &count, 8), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0], "a");
    EXPECT_STREQ(list[1], "b");
    EXPECT_STREQ(list[2], "c");
    for (int i = 0; i < count; i++)
        std::free(list[i]);
    // The variables under functions and vector operators count too.
    run_statements("defvar g mag(grad(p)) + dot(u, cos(w))");
    count = 0;
    EXPECT_EQ(defvar_varnames("g", list, &count, 8), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0], "p");
    EXPECT_STREQ(list[1], "u");
    EXPECT_STREQ(list[2], "w");
    for (int i = 0; i < count; i++)
        std::free(list[i]);
    int *mats = nullptr;
    // Returns 1 with an allocated list, which the caller frees, when the definition selects
    // materials.
    EXPECT_EQ(defvar_matlist("m", &mats, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(mats, mats + 3), (std::vector<int>{3, 4, 5}));
    std::free(mats);
    EXPECT_EQ(defvar_matlist("d", &mats, &count), 0);
    // The pointer still held the freed list before the call, so null here shows that the call sets
    // it even when there are no materials to report.
    EXPECT_EQ(mats, nullptr);
    struct Case {
        const char *name;
        int mode;
        const char *text;
    };
    // Arithmetic gives no text in mode 0 and the variable's own name in mode 1. A slice gives the
    // variable it cuts, and mode 1 adds where it cuts. A material selection gives only its
    // variable, and a name that is not defined comes back unchanged.
    const Case cases[] = {
        {"d", 0, ""}, {"d", 1, "d"}, {"s", 0, "v"}, {"s", 1, "v, ix={1,2,3}"}, {"m", 1, "v"}, {"nosuch", 0, "nosuch"},
    };
    for (const Case &c : cases) {
        // The text is allocated for the caller, even when it is empty.
        char *t = defvar_describe(c.name, c.mode);
        EXPECT_STREQ(t, c.text) << c.name << " " << c.mode;
        std::free(t);
    }
}

TEST_F(Defvar, TableHoldsAHundredAndFifty)
{
    for (int i = 0; i < DEFVAR_MAX; i++)
        run_statements("defvar v" + std::to_string(i) + " a+" + std::to_string(i));
    EXPECT_EQ(defvar_count(), DEFVAR_MAX);
    auto ran = run_statements("defvar extra a");
    // A full table refuses a new name and leaves what it has: the count stays the same and v149,
    // the last one defined, still reads back whole.
    EXPECT_EQ(ran.err, "Korvex Error: (defvar) -- No space for additional defined vars. Reuse old var.\n");
    EXPECT_EQ(defvar_count(), DEFVAR_MAX);
    EXPECT_EQ(defvar_exists("extra"), 0);
    EXPECT_EQ(exptree_source(defvar_lookup("v149")), " readvar(a) +  149");
}

TEST_F(Defvar, FullPoolDefinesNothing)
{
    // Sixty different variables joined by 59 additions, more terms than one expression may have.
    std::string expr = "a0";
    for (int i = 1; i < 60; i++)
        expr += "+a" + std::to_string(i);
    auto ran = run_statements("defvar big " + expr);
    EXPECT_EQ(ran.err.rfind("Korvex Error: Expression parse error\n   Too many terms.\n\n", 0), 0u);
    // The first "Too many terms" starts at offset 40, after the 37 characters of the first line
    // and three blanks, so a search from 41 can find only a second report.
    EXPECT_EQ(ran.err.find("Too many terms", 41), std::string::npos);   // reported once
    EXPECT_EQ(defvar_exists("big"), 0);
    // The next statement starts with empty pools.
    ran = run_statements("defvar small a+b");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(defvar_exists("small"), 1);
}

TEST_F(Defvar, StoredDefinitionsReplayForTheWindow)
{
    // Each stored definition is a name, a kind and an expression up to its ';'. Blanks and empty
    // lines before a definition are skipped, and the next may follow the ';' directly, as a3 does.
    std::string path = stored_file("  a1 scalar x*x;\n\n  a2   vector  {u, v};a3 scalar y");
    DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    // The unfinished a3 at the end is dropped and the read still returns 0.
    EXPECT_EQ(defvar_read_file(0, f), 0);
    DBClose(f);
    std::remove(path.c_str());
    EXPECT_EQ(defvar_count(), 2);   // a3 lacks its ';'
    // The entries belong to the window slot given to the call; they are not made global.
    EXPECT_EQ(defvar_entry(0)->window, 0);
    EXPECT_EQ(exptree_source(defvar_lookup("a1")), " readvar(x) *  readvar(x)");
    EXPECT_EQ(exptree_source(defvar_lookup("a2")), " { readvar(u), readvar(v)}");
}

TEST_F(Defvar, StoredTextNeverRunsStatements)
{
    // The process id keeps test runs at the same time apart, and a marker left by an earlier run
    // is removed first, since its presence is what counts as failure.
    std::string marker = "/tmp/kvx_defvar_marker_" + std::to_string(getpid());
    std::remove(marker.c_str());
    // The shell statement stands in a different place each time: after a line break following the
    // name, after a line break in the expression, in parentheses as the whole expression, as an
    // operand of a sum, and inside quotes after a ';' that might pass for the end of the
    // definition.
    const std::string texts[] = {
        "x\nsh touch " + marker + " scalar a;",
        "y scalar a\nsh touch " + marker + ";",
        "z scalar (sh touch " + marker + ");",
        "w scalar a+(sh touch " + marker + ");",
        "v scalar \"a;sh touch " + marker + "\";",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        std::string path = stored_file(text + "ok scalar a+1;");
        DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        ASSERT_NE(f, nullptr);
        auto ran = run_statements("echo start");   // the pushed input stays clean
        defvar_read_file(0, f);
        DBClose(f);
        std::remove(path.c_str());
        // A typed statement must print its own output and nothing else, so no stored text may be
        // left waiting in the input.
        ran = run_statements("echo after");
        EXPECT_EQ(ran.out, "after\n");
        // The -1 from access means the marker does not exist, so the shell statement was not run.
        EXPECT_EQ(access(marker.c_str(), F_OK), -1);
        EXPECT_EQ(defvar_exists("ok"), 1);
    }
    // The same refusal without a file in between: a ';' in the name or a line break in the
    // expression makes the replay return -1.
    EXPECT_EQ(defvar_replay(1, "a;b", "x"), -1);
    EXPECT_EQ(defvar_replay(1, "n", ("x\nsh touch " + marker).c_str()), -1);
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
}

// A chain of operators is as deep as it is long: past 128 levels the
// statement is refused before anything walks its tree.
TEST_F(Defvar, ChainsOfOperatorsAreBoundedLikeNesting)
{
    const std::string deep =
        "Korvex Error: expression nested too deeply: more than 128 operators and calls inside one another\n";
    // Joins the terms without parentheses, so n terms carry n-1 operators and, grouped from the
    // left, are n-1 levels deep.
    auto chain = [](int terms, const std::string &term, const std::string &op) {
        std::string e = term;
        for (int i = 1; i < terms; i++)
            e += op + term;
        return e;
    };
    // The first two cases sit on the limit: 129 ones have 128 operators, and 128 ones have 127
    // with the outer product as the 128th. One more level is refused, whether it comes from the
    // chain, a product, a minus sign or a call. Folding does not help, as 130 ones are refused
    // although they would come to a single number.
    const struct {
        std::string expr, err;
        const char *source;   // none: not defined
    } cases[] = {
        {chain(129, "1", "+"), "", " 129"},   // 128 operators, folded as they are built
        {"2*(" + chain(128, "1", "+") + ")", "", " 256"},
        {chain(130, "1", "+"), deep, nullptr},
        {chain(130, "2", "*"), deep, nullptr},
        {"2*(" + chain(129, "1", "-") + ")", deep, nullptr},
        {"-(" + chain(129, "1", "+") + ")", deep, nullptr},
        {"abs(" + chain(129, "1", "+") + ")", deep, nullptr},
        {chain(30000, "1", "+"), deep, nullptr},
        {chain(30000, "a", "+"), deep, nullptr},
    };
    // Taken before the loop and compared after it, so statements refused halfway must give back
    // every cell they had allocated.
    long cells = pt_live_cells();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr.substr(0, 40));
        // A k left by an accepted case would otherwise make a refused one look defined.
        defvar_clear_all();
        auto ran = run_statements("defvar k " + c.expr);
        EXPECT_EQ(ran.err, c.err);
        if (c.source)
            EXPECT_EQ(exptree_source(defvar_lookup("k")), c.source);
        else
            EXPECT_EQ(defvar_exists("k"), 0);
    }
    EXPECT_EQ(pt_live_cells(), cells);
    // The engine goes on with the next statement.
    auto ran = run_statements("defvar small a+b");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(defvar_exists("small"), 1);
}

// Definitions that reuse one another (dk is d(k-1)+d(k-1)) double their
// expansion with each one: their source text stops expanding past a bound
// and names the rest, and their variable names are found once each.
TEST_F(Defvar, DefinitionsReusingOneAnotherArePrintedAndListedInBoundedWork)
{
    // Each step doubles the count of products: d2 stands for 4 copies of a*b and d20 for 2 to the
    // 20th, 1048576 of them.
    run_statements("defvar d0 a*b");
    for (int k = 1; k <= 20; k++)
        run_statements("defvar d" + std::to_string(k) + " d" + std::to_string(k - 1) + "+d" + std::to_string(k - 1));
    // A small definition is still written out in full, here as four products.
    EXPECT_EQ(exptree_source(defvar_lookup("d2")),
              " readvar(a) *  readvar(b) +  readvar(a) *  readvar(b) +  readvar(a) *  readvar(b) +  readvar(a) *  "
              "readvar(b)");
    std::string text = exptree_source(defvar_lookup("d20"));
    // Written out in full the text would hold over a million products, so a length below this
    // bound shows that the expansion was cut short.
    EXPECT_LT(text.size(), 100000u);
    EXPECT_NE(text.find(" readvar(d"), std::string::npos) << "the rest is named";
    char *names[8] = {};
    int count = 0;
    // The list has room for 8 names, far fewer than the million places where a and b occur, so it
    // works only if repeats are dropped.
    EXPECT_EQ(defvar_varnames("d20", names, &count, 8), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "b");
    for (int i = 0; i < count; i++)
        std::free(names[i]);
}

}  // namespace
