// The evaluator: binding named and positional arguments, their checks and
// messages, unevaluated and open entries, and who owns which cell.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/lang/argtype.h"
#include "engine/lang/eval.h"
#include "engine/commands/handle_frame.h"
#include "engine/shell/input.h"
#include "engine/shell/no_memory.h"
#include "engine/lang/parse.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/curves/curves.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

// A curve needs a point.
static double one_point[1] = {0};

namespace {

using kvxtest::captured;
using kvxtest::parse_call;
using kvxtest::show;
using kvxtest::TestEntry;

// What the last recorded call received.
struct Received {
    // Stays 0 when the evaluator refuses the arguments, because `call` clears the record before
    // evaluating and only a handler that runs sets it to 1.
    int calls = 0;
    std::string invoked_as;
    int n_named = 0, n_pos = 0;
    std::vector<std::string> named_names;
    std::vector<std::string> slots;  // every named, then positional slot, as printed
    // True when the slot just past the last argument is null.
    bool slot_after_is_empty = false;
};
// Shared by all the tests here. It holds strings and numbers, not cells, so it can still be read
// after the call and its arguments are freed.
Received got;

// Copies what it is given into `got` and leaves every slot in place, so ownership of the arguments
// stays with the evaluator. Its null return means the call has no value.
PtCell *record(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    got = Received();
    got.calls = 1;
    got.invoked_as = invoked_as;
    got.n_named = n_named;
    got.n_pos = n_pos;
    // The names must be read while the call runs: an open entry carries the names of that call
    // only until it ends, and its list is empty again afterwards.
    for (const NamedArgDesc &d : entry->named) got.named_names.push_back(d.name);
    for (int i = 0; i < n_named + n_pos; ++i) got.slots.push_back(show(args[i]));
    // Reads one slot past the arguments on purpose. This relies on the evaluator's array having
    // room for a closing null at n_named + n_pos.
    got.slot_after_is_empty = args[n_named + n_pos] == nullptr;
    return nullptr;
}

// Takes its first positional argument as its result.
PtCell *take_first(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    // Named slots come first, so the first positional argument sits at index n_named. The entry
    // must require one, or this would be the slot past the end.
    PtCell *first = args[n_named];
    // Emptying the slot moves the cell to the result. Left in place, it would belong both to the
    // arguments and to the caller, and be freed twice.
    args[n_named] = nullptr;
    return first;
}

// Evaluates a call of the entry with arguments parsed from the text.
PtCell *call(SymTabEntry *e, const std::string &text, std::string *err) {
    // Without this reset a refused call would still show the calls and slots of the one before it.
    got = Received();
    PtCell *c = parse_call(e, text);
    PtCell *result = nullptr;
    *err = captured(2, [&] { result = pt_eval(c); });
    // Evaluation does not consume the call tree, so it is freed here. The result outlives it and
    // therefore must not share cells with it. The caller frees the result.
    pt_freetree(c);
    return result;
}

// Gives each test a fresh entry with one required integer, one optional number and three named
// arguments, which `record` handles.
class Eval : public ::testing::Test {
protected:
    Eval() : t("t", record) {
        sym_init();
        // The order of the named descriptors fixes the slots: lc is 0, name is 1 and n is 2,
        // whatever order a call writes them in. Positional arguments start at slot 3.
        t.def()
            .req(ARGTYPE_INTEGER)
            .opt(ARGTYPE_NUMBER)
            .named("lc", ARGTYPE_COLOR_OR_OFF)
            .named("name", ARGTYPE_SYMBOL)
            .named("n", ARGTYPE_INTEGER);
    }
    // Discards the value and returns what was printed on the error stream. What the handler
    // received is left in `got`.
    std::string run(const std::string &text) {
        std::string err;
        pt_freetree(call(&t.entry, text, &err));
        return err;
    }
    TestEntry t;
};

TEST_F(Eval, NamedAndPositionalArgumentsBindInDescriptorOrder) {
    EXPECT_EQ(run("name=foo 3, lc=red 7.5"), "");
    ASSERT_EQ(got.calls, 1);
    EXPECT_EQ(got.invoked_as, "t");
    EXPECT_EQ(got.n_named, 3);
    EXPECT_EQ(got.n_pos, 2);
    // lc=red was typed after name=foo but fills slot 0, as the number 2, since its type asks for a
    // color. The absent n keeps its slot as NULL, and 3 and 7.5 follow at slots 3 and 4.
    EXPECT_EQ(got.slots, (std::vector<std::string>{"[NUM 2]", "[SYM foo]", "NULL", "[NUM 3]", "[NUM 7.5]"}));
    EXPECT_TRUE(got.slot_after_is_empty);
}

TEST_F(Eval, RoundedIntegersRunWithAWarning) {
    EXPECT_EQ(run("2.4"), "Korvex Error: warning: positional actual arg 1 of function `t' value was rounded to the "
                          "nearest integer\n");
    // An omitted named argument still takes a slot, but an omitted optional positional one does
    // not: three NULLs, then the rounded 2.4, and no fifth slot.
    EXPECT_EQ(got.slots, (std::vector<std::string>{"NULL", "NULL", "NULL", "[NUM 2]"}));
    EXPECT_EQ(run("1 n=2.5"), "Korvex Error: warning: named actual arg `n' of function `t'  value was rounded to "
                              "the nearest integer\n");
    // Slot 2 is n. The half in 2.5 goes up to 3, so rounding halves to the even neighbour would
    // fail here.
    EXPECT_EQ(got.slots[2], "[NUM 3]");
}

// `err` leaves out the "Korvex Error: " prefix and the newline, which the test adds. `runs` tells
// a complaint that stops the call from one that lets it go ahead.
struct MessageCase {
    const char *args;
    const char *err;
    bool runs;
};

// Wrong counts and wrong types stop the call, while an unknown or repeated name is reported and
// the call still runs. 3e9 is a whole number but lies above 2147483647, the largest 32-bit
// integer.
const MessageCase MESSAGES[] = {
    {"", "not enough positional arguments for function `t', expected 1, got 0", false},
    {"1 2 3", "too many positional arguments for function `t', expected 2, got 3", false},
    {"x", "positional actual arg 1 of function `t' is not an integer", false},
    {"3e9", "positional actual arg 1 of function `t' magnitude is too large for an integer", false},
    {"1 x", "positional actual arg 2 of function `t' is not a number", false},
    {"1 lc=mauve",
     "named actual arg `lc' of function `t' is not a color symbol. The color name \"mauve\" is not defined in "
     "window 1.",
     false},
    {"1 name=3", "named actual arg `name' of function `t' is not a symbol", false},
    {"1 other=3", "unrecognized named actual argument `other' for function `t'", true},
    {"1 name=a name=b",
     "named actual argument `name' multiply defined for function `t' (using last supplied value)", true},
};

TEST_F(Eval, ArgumentErrorsAndTheirWords) {
    for (const MessageCase &c : MESSAGES) {
        EXPECT_EQ(run(c.args), std::string("Korvex Error: ") + c.err + "\n") << c.args;
        EXPECT_EQ(got.calls, c.runs ? 1 : 0) << c.args;
    }
    // Runs the repeated name again so that the slot check does not depend on which case stands
    // last in the table.
    run("1 name=a name=b");
    EXPECT_EQ(got.slots[1], "[SYM b]");
}

// Checking goes on after the first bad argument. The named one is reported first although it is
// typed last, so messages follow slot order and not the order of the text.
TEST_F(Eval, EveryRefusedArgumentIsReported) {
    EXPECT_EQ(run("x y name=3"),
              "Korvex Error: named actual arg `name' of function `t' is not a symbol\n"
              "Korvex Error: positional actual arg 1 of function `t' is not an integer\n"
              "Korvex Error: positional actual arg 2 of function `t' is not a number\n");
    EXPECT_EQ(got.calls, 0);
}

// The refused echo yields no value, but its place still counts as an argument. The outer call
// therefore complains that argument 1 is not an integer, not that there are too few.
TEST_F(Eval, AnInnerErrorLeavesTheOuterCallWithNone) {
    EXPECT_EQ(run("(echo 1)"),
              "Korvex Error: positional actual arg 1 of function `echo' is not a symbol\n"
              "Korvex Error: positional actual arg 1 of function `t' is not an integer\n");
    EXPECT_EQ(got.calls, 0);
}

TEST(EvalLimits, ArgumentsBeyondTheEightiethAreDropped) {
    TestEntry many("many", record);
    // One optional argument repeated 79 more times makes 80 allowed positions.
    many.def().opt(ARGTYPE_INTEGER).repeat(79);
    std::string args;
    for (int i = 1; i <= 82; ++i) args += std::to_string(i) + " ";
    std::string err;
    pt_freetree(call(&many.entry, args, &err));
    const std::string dropped =
        "Korvex Error: too many positional arguments for function `many' (following actual arguments are "
        "ignored)\n";
    // 82 arguments are given, so 81 and 82 each bring one message. Unlike exceeding an entry's own
    // smaller limit, as "1 2 3" does above, this does not stop the call.
    EXPECT_EQ(err, dropped + dropped);
    EXPECT_EQ(got.n_pos, 80);
    EXPECT_EQ(got.slots.back(), "[NUM 80]");
}

TEST(EvalLimits, UnevaluatedArgumentsArriveAsTheirParseTree) {
    TestEntry lazy("lazy", record);
    lazy.def().req(ARGTYPE_ANY).opt(ARGTYPE_ANY, ARG_UNEVAL);
    // The outer capture takes standard output while `call` captures the error stream inside it, so
    // the two do not mix.
    std::string err, out = captured(1, [&] { pt_freetree(call(&lazy.entry, "(echo a) (echo b)", &err)); });
    EXPECT_EQ(out, "a\n");  // only the evaluated argument ran
    // The first echo ran and returned nothing, which a required argument of any type accepts as
    // NULL. The second arrives as the call itself, still unrun.
    EXPECT_EQ(got.slots, (std::vector<std::string>{"NULL", "([FUNC echo].([SYM b].NULL))"}));
}

TEST(EvalLimits, OpenEntriesTakeAnyNameForOneCall) {
    TestEntry open("open", record);
    open.def().opt(ARGTYPE_ANY).repeat(79).open();
    std::string err;
    pt_freetree(call(&open.entry, "x color=red size=3 y", &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(got.n_named, 2);
    EXPECT_EQ(got.named_names, (std::vector<std::string>{"color", "size"}));
    // The named values come first although x was typed before them. With no color type declared,
    // red stays a symbol here instead of becoming a number.
    EXPECT_EQ(got.slots, (std::vector<std::string>{"[SYM red]", "[NUM 3]", "[SYM x]", "[SYM y]"}));
    // The names were added to the entry for the call and must be gone afterwards, or the next call
    // would start with slots for color and size.
    EXPECT_EQ(open.entry.n_named, 0);
    EXPECT_TRUE(open.entry.named.empty());
}

// Runs out of memory half way through its drawing.
PtCell *exhausts(const char *, SymTabEntry *, int, int, PtCell **) {
    // Leaves a structure open when the exception comes, so the test can see whether the evaluator
    // closes it.
    POpenStruct(7001);
    throw std::bad_alloc();
}

TEST(EvalLimits, ACommandOutOfMemoryFailsAndTheNextOneRuns) {
    // The graphics system must be open before a structure can be, and another test in the same
    // process may have opened it already.
    if (ruv_system_state != RUV_PHOP) POpenPhigs(nullptr, 0, nullptr);
    TestEntry greedy("greedy", exhausts);
    greedy.def().opt(ARGTYPE_ANY);
    std::string err;
    PtCell *result = call(&greedy.entry, "1", &err);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(err, "Korvex Error: (greedy) -- Memory allocation failure.\n");
    EXPECT_EQ(ruv_struct_state, RUV_STCL) << "the structure it left open is closed";
    // A second command shows that the failure leaves no message or state behind to spoil the next
    // call.
    TestEntry t("next", record);
    t.def().opt(ARGTYPE_ANY);
    pt_freetree(call(&t.entry, "2", &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(got.calls, 1);
}

// Gives up its work for want of memory where it cannot throw.
PtCell *gives_up(const char *, SymTabEntry *, int, int, PtCell **) {
    // The null return alone would pass for success, since `record` returns the same. The note is
    // what turns it into a failure.
    NoteNoMemory();
    return nullptr;
}

TEST(EvalLimits, ACommandThatNotedItRanOutFailsWithTheMessageAndTheNoteGoesWithIt) {
    TestEntry t("frugal", gives_up);
    t.def().opt(ARGTYPE_ANY);
    std::string err;
    EXPECT_EQ(call(&t.entry, "1", &err), nullptr);
    EXPECT_EQ(err, "Korvex Error: (frugal) -- Memory allocation failure.\n");
    TestEntry next("next", record);
    next.def().opt(ARGTYPE_ANY);
    pt_freetree(call(&next.entry, "2", &err));
    EXPECT_EQ(err, "");
    // A note left outside any command is no later command's.
    NoteNoMemory();
    // The note was made with no call running, so this call must start without it. Otherwise `next`
    // would be blamed for memory it never asked for.
    pt_freetree(call(&next.entry, "3", &err));
    EXPECT_EQ(err, "");
}

// The drawing that ends a statement runs as part of its outermost call:
// memory that runs out there (thrown or noted) fails that command, and a
// request may fail meanwhile as it may in the call.
TEST(EvalLimits, TheDrawingThatEndsAStatementFailsAsItsCommand) {
    TestEntry t("maker", record);
    t.def().opt(ARGTYPE_ANY);
    std::string err;
    // Finishing needs a completed call to belong to: the messages below name maker because this
    // was the last outermost command to run.
    pt_freetree(call(&t.entry, "1", &err));
    ASSERT_EQ(err, "");
    struct Finish {
        const char *what;
        void (*finish)(void *);
        const char *err;
    };
    // Static because a lambda passed as a plain function pointer cannot capture a local. Starting
    // at -1 tells a callback that never ran from one that saw no call running.
    static int running = -1;
    const Finish finishes[] = {
        {"thrown", [](void *) { throw std::bad_alloc(); }, "Korvex Error: (maker) -- Memory allocation failure.\n"},
        {"noted", [](void *) { NoteNoMemory(); }, "Korvex Error: (maker) -- Memory allocation failure.\n"},
        {"drawn", [](void *) { running = pt_calls_running(); }, ""},
    };
    for (const Finish &f : finishes) {
        SCOPED_TRACE(f.what);
        // The cases run in order, so the empty message expected from the last one also shows that
        // the note from the second did not survive it.
        EXPECT_EQ(captured(2, [&] { pt_finish_call(f.finish, nullptr); }), f.err);
    }
    // While the finishing step runs, its command counts as running, although its handler returned
    // earlier. The count is back to 0 once the step ends.
    EXPECT_EQ(running, 1);
    EXPECT_EQ(pt_calls_running(), 0);
}

TEST(EvalLimits, TheInvokedAsNameReachesTheHandler) {
    TestEntry t("plain", record);
    t.def().opt(ARGTYPE_ANY);
    // Builds the call by hand to give it a name other than the entry's own. The handler must see
    // this name and not "plain".
    PtCell *c = pt_new_call(&t.entry, "alias_name", nullptr);
    pt_freetree(pt_eval(c));
    EXPECT_EQ(got.invoked_as, "alias_name");
    pt_freetree(c);
}

TEST(EvalValues, CellsOtherThanCallsEvaluateToEqualCopies) {
    sym_init();
    init_curves();
    int curve = create_curve(1, one_point, one_point, "c", 1, 0);
    PtCell *cells[] = {pt_new_d(2.5), pt_new_sym("s"), pt_new_expr(7), pt_new_curve(curve, curve_label(curve)),
                       pt_new_func(sym_list_entry(), "{")};
    for (PtCell *c : cells) {
        PtCell *v = pt_eval(c);
        ASSERT_NE(v, nullptr);
        // The copy must be a separate cell, since both are freed below.
        EXPECT_NE(v, c);
        EXPECT_EQ(v->type, c->type);
        EXPECT_EQ(v->ivalue, c->ivalue);
        EXPECT_EQ(v->value, c->value);
        // This comparison also accepts two null texts, so cells that carry no text pass as equal.
        EXPECT_STREQ(v->text, c->text);
        pt_freetree(v);
        pt_freetree(c);
    }
    EXPECT_EQ(pt_eval(nullptr), nullptr);
    delete_window_curves(-1);
}

TEST(EvalValues, AListCellThatIsNoCallIsRefused) {
    // A list counts as a call only when its head is a function cell. Here the head is the number
    // 1.
    PtCell *bad = pt_new_cons(pt_new_i(1), nullptr);
    PtCell *v = nullptr;
    std::string err = captured(2, [&] { v = pt_eval(bad); });
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(err, "Korvex Error: invalid function call\n");
    pt_freetree(bad);
}

TEST(EvalValues, AnEntryWithoutHandlerGivesItsCall) {
    TestEntry bare("bare", nullptr);
    bare.def().req(ARGTYPE_INTEGER);
    std::string err;
    // With no handler the arguments are not checked: x is no integer, yet nothing is reported. The
    // result is a copy of the call, still valid after `call` has freed the original.
    PtCell *v = call(&bare.entry, "x", &err);
    EXPECT_EQ(show(v), "([FUNC bare].([SYM x].NULL))");
    EXPECT_EQ(err, "");
    pt_freetree(v);
}

TEST(EvalValues, ListsAndNamedValuesSurviveAsData) {
    sym_init();
    std::string err;
    PtCell *v = call(sym_list_entry(), "1 -2 {a b} c=4:5", &err);
    // The braces become a nested List call that remembers it was invoked as {. The unknown c=4:5
    // is reported and left out of the result.
    EXPECT_EQ(show(v), "([FUNC List].([NUM 1].([NUM -2].(([FUNC List invoked as {].([SYM a].([SYM b].NULL))).NULL))))");
    EXPECT_EQ(err, "Korvex Error: unrecognized named actual argument `c' for function `List'\n");
    pt_freetree(v);
    PtCell *a = call(sym_assign_entry(), "x 3", &err);
    EXPECT_EQ(show(a), "([FUNC Assign].([SYM x].([NUM 3].NULL)))");
    pt_freetree(a);
}

TEST(EvalOwnership, AHandlerMayTakeItsArgument) {
    TestEntry taker("taker", take_first);
    taker.def().req(ARGTYPE_ANY);
    // Counted before parsing, so the balance at the end covers the call tree, the evaluated
    // arguments and the result taken from them.
    long before = pt_live_cells();
    std::string err;
    PtCell *v = call(&taker.entry, "{1 2 {3}}", &err);
    EXPECT_EQ(show(v), "([FUNC List invoked as {].([NUM 1].([NUM 2].(([FUNC List invoked as {].([NUM 3].NULL))"
                       ".NULL))))");
    pt_freetree(v);
    EXPECT_EQ(pt_live_cells(), before);
}

// Hundreds of statements of every shape, good and bad: every cell made is
// given back, none twice (the sanitizer build checks the second).
TEST(EvalOwnership, HundredsOfStatementsGiveBackEveryCell) {
    sym_init();
    // Defined before the cells are counted and removed after the final check, so that whatever the
    // alias itself holds does not disturb the balance.
    ASSERT_EQ(sym_add_alias("al", "echo alias", 1, nullptr), 0);
    const char *statements[] = {
        "echo x",
        "echo {1 2 {3 4}} ",
        "echo 1:5:2",
        "echo a=1",
        "echo a=1 a=2 b=3",
        "echo x y z",
        "echo (echo inner)",
        "echo abs(1+2*3)",
        "echo abs({1 -x})",
        "echo abs((2^3)^4)",
        "echo abs(2^3^4)",
        "echo {1 2",
        "echo (1",
        "echo x ) y",
        "List 1 {2} c=3",
        "Negative 4",
        "Negative x",
        "Compv 1 2",
        "al a=1 b={2 3} 4",
        "al",
        "7",
        "",
        "echo -",
        "echo abs(sqrt(1:2))",
        "echo nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn=1",
        "echo oslice(v, ix={1 2}, px=3.5, bad=1)",
        "echo matsel(v)",
        "echo aslice(v, 0 0 0 1 0 0)",
        "source",
        "echo \"a\"; echo \"b\" ; List 1",
    };
    long before = pt_live_cells();
    std::string text;
    // Repeating the list puts every statement after others that failed, and makes a single lost
    // cell per round add up to twelve.
    for (int round = 0; round < 12; ++round)
        for (const char *s : statements) text += std::string(s) + "\n";
    kvxtest::Ran r = kvxtest::run_statements(text);
    EXPECT_EQ(pt_live_cells(), before);
    // The balance would also hold if nothing had run. This value from "Negative 4" and the two
    // messages below prove that the statements were carried out, including those after the
    // unclosed brackets.
    EXPECT_NE(r.out.find("statement returned: [NUM -4]\n"), std::string::npos);
    EXPECT_NE(r.err.find("Korvex Error: not enough positional arguments for function `matsel', expected 2, got 1\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("Korvex Error: unrecognized named actual argument `bad' for function `oslice'\n"),
              std::string::npos);
    sym_remove_alias(sym_find_alias("al", 0));
}

}  // namespace
