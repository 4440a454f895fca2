// The symbol table: registration, the syntax symbols, lookup by kind,
// aliases, named arguments, entry copies and the call dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/lang/argtype.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::captured;

// A handler for entries that need one where the result of a call does not matter.
PtCell *no_op(const char *, SymTabEntry *, int, int, PtCell **) { return nullptr; }

// What the table must hold for one symbol. kind is compared with the entry's disc: 1 is a command,
// 2 a function and 3 an operator.
struct Row {
    const char *name;
    int kind;
    // n_pos is the most positional arguments the symbol takes and n_required how many of them must
    // be given: aslice, with 11 and 7, takes seven to eleven. n_named counts its keywords.
    int n_pos, n_required, n_named;
    // Tells only whether there is a help text, not what it says.
    bool help;
};

// The syntax symbols and the defvar operators and functions, in byte order.
const Row SYNTAX_ROWS[] = {
    {"Add", 3, 2, 2, 0, true},          {"Assign", 3, 2, 2, 0, true},
    {"Compv", 1, 80, 1, 0, false},      {"Divide", 3, 2, 2, 0, true},
    {"ExpandAlias", 1, 80, 0, 0, true}, {"List", 1, 80, 0, 0, true},
    {"Multiply", 3, 2, 2, 0, true},     {"Negative", 1, 1, 1, 0, true},
    {"Power", 3, 2, 2, 0, true},        {"Subtract", 3, 2, 2, 0, true},
    {"abs", 2, 1, 1, 0, true},          {"acos", 2, 1, 1, 0, true},
    {"addvf", 2, 3, 3, 0, true},        {"asin", 2, 1, 1, 0, true},
    {"aslice", 2, 11, 7, 0, true},      {"atan", 2, 1, 1, 0, true},
    {"comp", 2, 2, 2, 0, true},         {"const", 2, 3, 2, 0, true},
    {"coord0", 2, 1, 1, 0, true},       {"coord1", 2, 1, 1, 0, true},
    {"coord2", 2, 1, 1, 0, true},       {"cos", 2, 1, 1, 0, true},
    {"curl", 2, 1, 1, 0, false},        {"dispcoord", 2, 2, 2, 0, true},
    {"div", 2, 1, 1, 0, false},         {"dot", 2, 2, 2, 0, false},
    {"grad", 2, 1, 1, 0, false},        {"gslice", 2, 4, 4, 0, true},
    {"insel", 2, 80, 2, 2, true},       {"ln", 2, 1, 1, 0, true},
    {"log", 2, 1, 1, 0, true},          {"mag", 2, 1, 1, 0, false},
    {"makereg", 2, 80, 3, 0, false},    {"matsel", 2, 80, 2, 0, true},
    {"matvf", 2, 80, 2, 0, true},       {"newpointmesh", 2, 1, 1, 0, true},
    {"newpointvar", 2, 2, 2, 0, true},  {"oslice", 2, 1, 1, 11, true},
    {"point2ucd", 2, 1, 1, 0, true},    {"poten", 2, 1, 1, 0, false},
    {"reflect", 2, 7, 2, 0, true},      {"remap", 2, 2, 2, 0, false},
    {"resrad", 2, 2, 2, 0, true},       {"segment", 2, 1, 1, 5, true},
    {"sin", 2, 1, 1, 0, true},          {"specmf", 2, 4, 3, 0, true},
    {"sqrt", 2, 1, 1, 0, true},         {"tan", 2, 1, 1, 0, true},
};

TEST(SymTab, SyntaxSymbolsAreRegisteredSortedWithTheirDescriptors) {
    sym_init();
    std::vector<std::string> names;
    for (int i = 0; i < NSyms; ++i) {
        if (i > 0) {
            // Equal neighbours are allowed, because one name may be registered under several
            // kinds, as abs is for a function and a command.
            EXPECT_LE(std::strcmp(SymTab[i - 1].name, SymTab[i].name), 0) << SymTab[i].name;
        }
        names.emplace_back(SymTab[i].name);
    }
    std::vector<std::string> expected;
    for (const Row &r : SYNTAX_ROWS) {
        expected.emplace_back(r.name);
        SymTabEntry *e = sym_lookup(r.name, r.kind);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->disc, r.kind) << r.name;
        EXPECT_EQ(e->n_pos, r.n_pos) << r.name;
        EXPECT_EQ(e->n_required, r.n_required) << r.name;
        EXPECT_EQ(e->n_named, r.n_named) << r.name;
        EXPECT_EQ(e->help != nullptr, r.help) << r.name;
        EXPECT_NE(e->handler, nullptr) << r.name;
    }
    // Every syntax symbol is there, in the table's order.
    std::vector<std::string> found;
    // Walks the real table and keeps the entries that match a row in both name and kind, so other
    // symbols are passed over, the abs command among them. The result has the order of the table,
    // and comparing it with the rows checks order, absence and duplicates at once.
    for (int i = 0; i < NSyms; ++i)
        for (const Row &r : SYNTAX_ROWS)
            if (names[static_cast<size_t>(i)] == r.name && SymTab[i].disc == r.kind) found.push_back(r.name);
    EXPECT_EQ(found, expected);
    EXPECT_LE(NSyms, SYM_MAX_SYMBOLS);
}

TEST(SymTab, DescriptorFlagsAndNames) {
    sym_init();
    SymTabEntry *oslice = sym_lookup("oslice", SYM_FUNCTION);
    const char *keys[] = {"group", "block", "ix", "iy", "iz", "xx", "yy", "zz", "px", "py", "pz"};
    // The position of a keyword matters as well as its name, since the values of a call are found
    // by the same index.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(oslice->named[static_cast<size_t>(i)].name, keys[i]);
    EXPECT_EQ(oslice->named[2].type, ARGTYPE_INTEGER_OR_LIST);
    EXPECT_EQ(oslice->pos[0].type, ARGTYPE_DEFVAR);
    EXPECT_EQ(oslice->pos[0].flags, ARG_EXPR);
    SymTabEntry *expand = sym_find_entry("ExpandAlias", SYM_ANY);
    EXPECT_TRUE(expand->open);
    // The text is compared as stored, with its %s not yet filled in.
    EXPECT_STREQ(sym_lookup("Assign", SYM_OPERATOR)->help, "%s\nInternal functions.  Do not use.");
    SymTabEntry *specmf = sym_lookup("specmf", SYM_FUNCTION);
    // specmf requires three arguments and takes four, so index 3 is the optional one.
    EXPECT_EQ(specmf->pos[3].type, ARGTYPE_BOOLEAN);
    EXPECT_EQ(specmf->pos[2].type, ARGTYPE_ANY);
}

TEST(SymTab, LookupByKind) {
    sym_init();
    SymTabEntry *abs = sym_lookup("abs", SYM_FUNCTION);
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs->disc, SYM_FUNCTION);
    // A name that exists under other kinds only is not found: the kind is a condition and not a
    // preference.
    EXPECT_EQ(sym_lookup("abs", SYM_OPERATOR), nullptr);
    // abs is a curve command too: each kind finds its own entry.
    SymTabEntry *abs_command = sym_lookup("abs", SYM_COMMAND);
    ASSERT_NE(abs_command, nullptr);
    EXPECT_NE(abs_command, abs);
    EXPECT_EQ(abs_command->disc, SYM_COMMAND);
    SymTabEntry *any = sym_lookup("abs", SYM_ANY);
    // With two entries of one name, SYM_ANY may return either; callers must not count on which.
    EXPECT_TRUE(any == abs || any == abs_command);
    EXPECT_EQ(sym_lookup("mag", SYM_ANY), sym_lookup("mag", SYM_FUNCTION));
    EXPECT_EQ(sym_lookup("Add", SYM_COMMAND), nullptr);
    EXPECT_EQ(sym_lookup("Add", SYM_OPERATOR)->disc, SYM_OPERATOR);
    // Names are matched with their case, so add does not find Add.
    EXPECT_EQ(sym_lookup("add", SYM_ANY), nullptr);
    EXPECT_EQ(sym_lookup("nosuch", SYM_ANY), nullptr);
}

// A fresh process: entries registered before the table is first built are
// sorted in with the groups.  The same name as a command and a function is
// allowed; the same name twice in one kind, or with kind 0, is reported.
TEST(SymTabDeathTest, NamesOfSeveralKinds) {
    // The threadsafe style starts the test program anew for the child, so the table is not yet
    // built when body registers its entries. A plain fork would inherit whatever earlier tests had
    // set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process, which can report its lookups only through its exit code: 0 if all
    // of them hold.
    auto body = [] {
        sym_add("twin", no_op, SYM_FUNCTION);
        sym_add("twin", no_op, SYM_COMMAND);
        sym_add("wild", no_op, SYM_COMMAND);
        // Kind 0 stands for every kind and so clashes with the command of the same name. The clash
        // is reported but does not stop the build: wild is still found as an operator, which only
        // this entry can answer.
        sym_add("wild", no_op, SYM_ANY);
        sym_init();
        SymTabEntry *f = sym_lookup("twin", SYM_FUNCTION), *c = sym_lookup("twin", SYM_COMMAND);
        bool ok = f && c && f != c && f->disc == SYM_FUNCTION && c->disc == SYM_COMMAND &&
                  sym_lookup("twin", SYM_OPERATOR) == nullptr && sym_lookup("twin", SYM_ANY) != nullptr &&
                  sym_lookup("wild", SYM_OPERATOR) != nullptr;
        std::exit(ok ? 0 : 1);
    };
    // The pattern is anchored at both ends, so the message about wild must be the only one; the
    // two entries of twin may not cause any.
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "^Korvex Error: name conflict: wild\n$");
}

TEST(SymTabDeathTest, RegistrationLimitsEndTheEngine) {
    // The loop has no end of its own: sym_add must end the process with status 9 when the table is
    // full. It runs in a child, so the table of this process is not filled.
    EXPECT_EXIT(
        {
            sym_init();
            for (;;) sym_add("more", no_op);
        },
        ::testing::ExitedWithCode(9), "^Korvex Fatal Error: too many functions\n$");
    kvxtest::TestEntry t("t", no_op);
    // One argument and 80 repeats of it make 81, one more than the 80 that List and others are
    // registered with.
    EXPECT_EXIT(t.def().opt(ARGTYPE_ANY).repeat(80), ::testing::ExitedWithCode(9),
                "^Korvex Fatal Error: too many positional args\n$");
    // The loop runs once more than SYM_MAX_NAMED allows.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= SYM_MAX_NAMED; ++i) t.def().named("k", ARGTYPE_ANY);
        },
        ::testing::ExitedWithCode(9), "^Korvex Fatal Error: too many named args\n$");
    // The definitions above were made in child processes only, so the entry here still has no
    // argument that could be repeated.
    EXPECT_EXIT(t.def().repeat(1), ::testing::ExitedWithCode(9), "^Korvex Fatal Error: nothing to repeat\n$");
}

TEST(SymTab, RegistrationRulesForRequiredOptionalAndRepeats) {
    kvxtest::TestEntry t("t", no_op);
    // repeat(2) adds two copies of the last argument, which makes 3 + 2 = 5.
    t.def().req(ARGTYPE_INTEGER).opt(ARGTYPE_NUMBER).req(ARGTYPE_SYMBOL, ARG_WORD).repeat(2);
    EXPECT_EQ(t.entry.n_pos, 5);
    EXPECT_EQ(t.entry.n_required, 5);  // a required one makes all before it required
    // def() goes on with the same entry: one optional argument and three copies raise n_pos from 5
    // to 9, while n_required stays at 5.
    t.def().opt(ARGTYPE_COLOR).repeat(3);
    EXPECT_EQ(t.entry.n_pos, 9);
    EXPECT_EQ(t.entry.n_required, 5);
    EXPECT_EQ(t.entry.pos[8].type, ARGTYPE_COLOR);
    // Index 4 is the second copy of the symbol argument, so copies keep the flags too.
    EXPECT_EQ(t.entry.pos[4].flags, ARG_WORD);
}

// The alias table is shared by the whole process, and a command alias left in it would change what
// sym_lookup returns in later tests.
class Aliases : public ::testing::Test {
protected:
    void SetUp() override { sym_init(); }
    // Each removal moves the remaining aliases down and lowers NAliases, so taking the first one
    // until none is left empties the table.
    void TearDown() override {
        while (NAliases > 0) sym_remove_alias(&AliasTab[0]);
    }
};

TEST_F(Aliases, TheTableRefusesItsHundredAndFirstAndStaysSorted) {
    for (int i = 0; i < ALIAS_MAX; ++i) {
        // 37 and 100 have no common factor, so i * 37 % 100 gives each number from 0 to 99 once
        // and out of order: 0, 37, 74, 11 and so on. The names are thus distinct and reach the
        // table unsorted.
        std::string name = "a" + std::to_string((i * 37) % 100);
        ASSERT_EQ(sym_add_alias(name.c_str(), "echo x", i % 2, nullptr), 0) << i;
    }
    int r = 0;
    std::string err = captured(2, [&] { r = sym_add_alias("extra", "echo y", 1, "mine"); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, "Korvex Error: too many aliases defined (limit of 100)\n");
    EXPECT_EQ(NAliases, 100);
    EXPECT_EQ(sym_find_alias("extra", 0), nullptr);

    // A removal must make room again for exactly one new alias in the full table.
    sym_remove_alias(sym_find_alias("a50", 0));
    EXPECT_EQ(sym_find_alias("a50", 0), nullptr);
    EXPECT_EQ(sym_add_alias("b", "echo z", 1, "mine"), 0);
    // The comparison is strict because, unlike symbols, aliases have unique names. The order is
    // that of the bytes, so a10 comes before a2.
    for (int i = 1; i < NAliases; ++i) EXPECT_LT(std::strcmp(AliasTab[i - 1].name, AliasTab[i].name), 0);
    Alias *b = sym_find_alias("b", 1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->type, "mine");
    // The first alias is a0, which was added with a null type; that is stored as user.
    EXPECT_STREQ(AliasTab[0].type, "user");
}

TEST_F(Aliases, CommandAliasesShadowEveryKindWordAliasesNone) {
    SymTabEntry *expand = sym_find_entry("ExpandAlias", SYM_ANY);
    ASSERT_EQ(sym_add_alias("abs", "echo shadowed", 0, nullptr), 0);
    // The third argument of sym_add_alias was 0, which makes a word alias: the function is still
    // found. Asking sym_find_alias with 1 passes over such an alias, and asking with 0 finds it.
    EXPECT_EQ(sym_lookup("abs", SYM_FUNCTION)->disc, SYM_FUNCTION);
    EXPECT_EQ(sym_find_alias("abs", 1), nullptr);
    EXPECT_NE(sym_find_alias("abs", 0), nullptr);

    // The same alias now becomes a command alias, and from here a lookup of abs under any kind
    // gives the ExpandAlias entry instead of the function or command.
    sym_replace_alias(sym_find_alias("abs", 0), "echo now", 1, nullptr);
    for (int kind : {SYM_ANY, SYM_COMMAND, SYM_FUNCTION, SYM_OPERATOR}) EXPECT_EQ(sym_lookup("abs", kind), expand);
    EXPECT_STREQ(sym_find_alias("abs", 1)->value, "echo now");

    // An alias named like the internal symbol changes nothing.
    ASSERT_EQ(sym_add_alias("ExpandAlias", "echo loop", 1, nullptr), 0);
    // Command aliases lead to this entry, so an alias of its own name must not get in the way of
    // reaching it.
    EXPECT_EQ(sym_lookup("ExpandAlias", SYM_COMMAND), expand);
    EXPECT_EQ(sym_lookup("abs", SYM_FUNCTION), expand);
}

TEST(SymTab, NamedArgumentsByKeyword) {
    kvxtest::TestEntry t("t", no_op);
    t.def().named("lc", ARGTYPE_COLOR).named("ls", ARGTYPE_LINE_STYLE);
    PtCell *ls = pt_new_i(2);
    // The values of the named arguments come first, in the order of registration: index 0 belongs
    // to lc and index 1 to ls.
    PtCell *args[3] = {nullptr, ls, nullptr};
    EXPECT_EQ(sym_named_arg(&t.entry, args, "ls"), ls);
    // A null result does not tell a keyword without a value (lc) from an unknown one (lt). A
    // keyword must be given in full: l matches neither.
    EXPECT_EQ(sym_named_arg(&t.entry, args, "lc"), nullptr);
    EXPECT_EQ(sym_named_arg(&t.entry, args, "lt"), nullptr);
    EXPECT_EQ(sym_named_arg(&t.entry, args, "l"), nullptr);
    pt_freetree(ls);
}

TEST(SymTab, CopiesOfEntriesAreIndependent) {
    sym_init();
    SymTabEntry *expand = sym_find_entry("ExpandAlias", SYM_ANY);
    SymTabEntry *copy = sym_copy(expand);
    // The list of keywords and its count n_named are separate fields and are changed together;
    // neither change may show in the original.
    copy->named.push_back(NamedArgDesc{"extra", ARGTYPE_ANY, 0});
    copy->n_named = 1;
    EXPECT_EQ(expand->n_named, 0);
    EXPECT_TRUE(expand->named.empty());
    EXPECT_EQ(copy->handler, expand->handler);
    sym_free(copy);
    // Freeing null is allowed and does nothing.
    sym_free(nullptr);
}

TEST(SymTab, CallDump) {
    kvxtest::TestEntry winset("winset", no_op);
    winset.def().req(ARGTYPE_INTEGER);
    PtCell *two = pt_new_i(2);
    // Without named arguments the positional ones start at index 0.
    PtCell *args[2] = {two, nullptr};
    EXPECT_EQ(captured(1, [&] { sym_print_call("winset", &winset.entry, 0, 1, args); }),
              "called: winset with 1 positional argument and 0 named arguments\n"
              "   reqd arg 1   = 2\n");

    kvxtest::TestEntry t("t", no_op);
    t.def()
        .req(ARGTYPE_SYMBOL)
        .opt(ARGTYPE_NUMBER)
        .opt(ARGTYPE_COLOR)
        .named("on", ARGTYPE_BOOLEAN)
        .named("gone", ARGTYPE_INTEGER)
        .named("list", ARGTYPE_NUMBER_OR_LIST);
    PtCell *on = pt_new_i(1), *list = pt_new_cons(pt_new_i(1), nullptr), *sym = pt_new_sym("word"),
           *num = pt_new_d(2.5), *color = pt_new_sym("red");
    // Three named slots come first (on, gone, list), then the three positional values. The dump
    // prints the positional ones first, and its counts are of slots: gone has no value and is
    // still counted.
    PtCell *args2[7] = {on, nullptr, list, sym, num, color, nullptr};
    EXPECT_EQ(captured(1, [&] { sym_print_call("t", &t.entry, 3, 3, args2); }),
              "called: t with 3 positional arguments and 3 named arguments\n"
              "   reqd arg 1   = word\n"
              "   optl arg 2   = 2.5\n"
              "   optl arg 3   = [argtype-6 \"red\"]\n"
              "   on           = on\n"
              "   gone         = [not defined]\n"
              "   list         = ([NUM 1].NULL)\n");
    // The argument arrays do not own their cells, so each tree is freed here once; freeing list
    // also frees the number inside it.
    for (PtCell *c : {two, on, list, sym, num, color}) pt_freetree(c);
}

}  // namespace
