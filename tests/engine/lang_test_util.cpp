/*
 * Turns text into trees, values or captured output by pushing it as the sole input and driving the
 * engine's own lexer, parser and evaluator on it. Parsing helpers start from push_only, which
 * discards whatever input an earlier call left unread. Error text is gathered by capturing
 * descriptor 2 around the engine call, so results are handed out only after the capture ends.
 */
#include "lang_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "brek/brek.h"
#include "engine/data/expr.h"

#include "engine/lang/eval.h"
#include "engine/shell/input.h"
#include "engine/program/mainloop.h"
#include "engine/lang/lex.h"
#include "engine/lang/parse.h"
#include "engine/lang/syntax.h"
#include "engine_test_util.h"

namespace kvxtest {

std::string show(const PtCell *tree) {
    return captured(1, [&] { pt_print(tree); });
}

void push_only(const std::string &text) {
    sym_init();
    InstallStatementHooks();
    empty_input_stack();
    input_push_string((text + "\n").c_str());
}

PtCell *parse_statement(const std::string &text, std::string *err) {
    push_only(text);
    PtCell *tree = nullptr;
    std::string e = captured(2, [&] { tree = pt_parse_toplevel(); });
    if (err) *err = e;
    return tree;
}

std::string parse_tree(const std::string &text, std::string *err) {
    PtCell *tree = parse_statement(text, err);
    std::string s = show(tree);
    pt_freetree(tree);
    return s;
}

// Errors are not captured here, unlike in parse_statement. The tree is freed once evaluated; the
// value is left to the caller.
PtCell *value_of(const std::string &text) {
    push_only(text);
    PtCell *tree = pt_parse_expression(0);
    PtCell *value = pt_eval(tree);
    pt_freetree(tree);
    return value;
}

// The end of statement is consumed inside the capture, so errors from reading it reach err too.
PtCell *parse_call(SymTabEntry *entry, const std::string &text, std::string *err) {
    push_only(text);
    PtCell *args = nullptr;
    std::string e = captured(2, [&] {
        args = pt_parse_arglist(entry);
        lex_skip(TOK_EOS);
        lex_consume(1);
    });
    if (err) *err = e;
    return pt_new_call(entry, nullptr, args);
}

// The captures nest, keeping the two streams apart; the loop ends when the pushed text is used up.
Ran run_statements(const std::string &text) {
    push_only(text);
    Ran r;
    r.err = captured(2, [&] {
        r.out = captured(1, [&] {
            while (input_ready()) pt_freetree(run_statement(1));
        });
    });
    return r;
}

// Frees args along with the call, so a caller must detach them from any other tree.
PtCell *eval_call(SymTabEntry *entry, PtCell *args, std::string *err) {
    PtCell *call = pt_new_call(entry, nullptr, args);
    PtCell *result = nullptr;
    std::string e = captured(2, [&] { result = pt_eval(call); });
    pt_freetree(call);
    if (err) *err = e;
    return result;
}

TestEntry::TestEntry(const char *name, SymHandler handler) : entry() {
    entry.name = name;
    entry.handler = handler;
    entry.disc = SYM_COMMAND;
}

// The length excludes the terminating NUL: "abc" is stored as 3 characters.
std::string stored_file(const std::string &text) {
    char name[] = "/tmp/kvx_defvarsXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    std::string path = std::string(name) + ".brek";
    std::remove(name);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "defvars", DB_HXF);
    int len = static_cast<int>(text.size());
    DBWrite(f, DEFVAR_FILE_VAR, text.data(), &len, 1, DB_CHAR);
    DBClose(f);
    return path;
}

}  // namespace kvxtest
