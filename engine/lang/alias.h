// Aliases at work: the scan of input lines for word aliases, the expansion
// of command aliases (the handler of ExpandAlias, engine/lang/syntax.h), and the
// alias and unalias commands.  The table itself is engine/lang/symtab's.
#ifndef KVX_ENGINE_ALIAS_H
#define KVX_ENGINE_ALIAS_H

#include <cstddef>
#include <string>

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Words one line scan looks at; the last one ends the scan.
constexpr int ALIAS_SCAN_WORDS = 100;
// Longest statement a command alias may expand to, newline included.
constexpr std::size_t ALIAS_STATEMENT_MAX = 4095;
// Command aliases running inside one another at most.
constexpr int ALIAS_MAX_DEPTH = 100;

// Replaces, in place, every word outside quotes that names a word alias by
// its expansion, and scans on through the inserted text.  The result with
// its terminating NUL must fit capacity bytes, else the line becomes "\n".
// Reports through ErrorMsgf.
void expand_line_aliases(std::string &line, std::size_t capacity);

// The statement a command alias's expansion gives for a call: $* (all
// positional arguments; joined by ", " when written $*,), $N and $name
// replaced by the argument texts, and a newline added.  False (out empty)
// when the statement would be longer than ALIAS_STATEMENT_MAX.
bool alias_statement(const char *expansion, const SymTabEntry *entry, int n_named, int n_pos, PtCell **args,
                     std::string &out);

PtCell *handle_alias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_unalias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif
