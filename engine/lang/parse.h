// The parser and the statement runner.
//
// A statement is a command followed by its arguments.  How an argument is
// read depends on the flags of the descriptor it is matched to: ARG_WORD
// reads a path as one word, ARG_EXPR reads + - * / ^ and makes a braced
// list a Compv call.  Calls of internal symbols carry the syntax:
//
//   NAME=VALUE     Assign(NAME, VALUE) invoked as "="
//   {a b c}        List(a, b, c) invoked as "{"  (Compv with ARG_EXPR)
//   a:b:c          List(a, b, c)
//   -a             Negative(a) invoked as "-"
//   a^b, a*b, ...  Power, Multiply, Divide, Add, Subtract (ARG_EXPR only)
//   f(args)        the function f;  (cmd args)  the command cmd
//
// The parser never reads past the end of the statement it parses, so the
// input stack decides alone whether more input is ready.
#ifndef KVX_ENGINE_PARSE_H
#define KVX_ENGINE_PARSE_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Longest name of a named argument; a longer one is an error.
constexpr int PT_MAX_ARGNAME = 31;
// Most parts of one colon range a:b:c...
constexpr int PT_MAX_COLON_PARTS = 2048;
// Deepest nesting of parentheses, braces and calls in one statement.
constexpr int PT_MAX_NESTING = 128;

// Reads, parses and runs one statement; returns its value (or none), which
// the caller frees.  toplevel is 1 for statements of the main loop and of
// generated commands, 0 for statements run from inside a handler.
PtCell *run_statement(int toplevel);
// Logs a generated command text (a tool's, a menu's) and runs it at once,
// without a prompt, under the statement hooks the program installed.
void RunCommandString(const char *text);

// One statement as a call tree, or none (an empty or bad statement).  The
// statement's end is consumed; a ';' there sets the defer-redraw flag.
PtCell *pt_parse_toplevel();
// One expression read on its own, outside any statement (its errors are
// its own); none when it reported one.  The end of the input is not read.
PtCell *pt_parse_lone_expression(int flags);
// The argument cells of a call of entry, as a chain of list cells.
PtCell *pt_parse_arglist(SymTabEntry *entry);
// The grammar rules; each returns a tree or none.
PtCell *pt_parse_expression(int flags);
PtCell *pt_parse_colon(int flags);
PtCell *pt_parse_sum(int flags);
PtCell *pt_parse_product(int flags);
PtCell *pt_parse_exponential(int flags);
PtCell *pt_parse_signed(int flags);
PtCell *pt_parse_term(int flags);

// Statements that ended with ';' since the last batch redraw.
int pt_deferred_statements();

// What the layers above do round each statement; the shell's statement
// loop installs them (engine/program/mainloop.h).  Without them a statement
// only runs.
struct StatementHooks {
    // The windows' defer-redraw flag: set, giving the one before, and read.
    // A statement that ends with ';' defers the redraw of the windows.
    int (*set_defer_redraw)(int flag);
    int (*defer_redraw)();
    // Redraws what a batch of deferred statements left pending.
    void (*update_pending)();
    // After each statement, before its value is printed: what the curve
    // windows do after a statement that made a curve, or any other.
    void (*after)(const PtCell *result);
    // When the outermost statement has ended and no caller holds a file.
    void (*outermost_end)();
};
void pt_set_statement_hooks(const StatementHooks *hooks);
// Sets the windows' defer-redraw flag and gives the one before (0 without
// the hooks).
int pt_set_defer_redraw(int flag);

#endif
