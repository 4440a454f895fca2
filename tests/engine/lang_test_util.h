// Helpers for the tests of the command language: parse and run statements
// from pushed texts, and show trees as the debug print writes them.
#ifndef KVX_TESTS_ENGINE_LANG_TEST_UTIL_H
#define KVX_TESTS_ENGINE_LANG_TEST_UTIL_H

#include <string>

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

namespace kvxtest {

// The tree as pt_print writes it.
std::string show(const PtCell *tree);

// Makes the input stack hold only the text (a newline is added).
void push_only(const std::string &text);

// One statement parsed from the text; what it reported goes to err.
PtCell *parse_statement(const std::string &text, std::string *err = nullptr);
// The parse tree of the text as pt_print writes it ("NULL" for none).
std::string parse_tree(const std::string &text, std::string *err = nullptr);
// The value of one argument written as text (parsed with no flags and
// evaluated), as a handler's caller makes it.
PtCell *value_of(const std::string &text);
// The arguments of a call of entry parsed from the text, as a call tree.
PtCell *parse_call(SymTabEntry *entry, const std::string &text, std::string *err = nullptr);

// Everything a run of statements wrote.
struct Ran {
    std::string out, err;
};
// Runs every statement of the text at top level, freeing their results.
Ran run_statements(const std::string &text);

// A call of entry with the given arguments evaluated; what it reported
// goes to err.  The result is returned (the caller frees it).
PtCell *eval_call(SymTabEntry *entry, PtCell *args, std::string *err = nullptr);

// An entry outside the table, for handlers under test.
struct TestEntry {
    TestEntry(const char *name, SymHandler handler);
    SymTabEntry entry;
    SymDef def() { return SymDef(&entry); }
};

// A new data file (under /tmp; the caller removes it) whose stored
// definitions are the text.
std::string stored_file(const std::string &text);

}  // namespace kvxtest

#endif
