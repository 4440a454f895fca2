// The help and apropos commands, the help topics, and the two text
// utilities they print and search with.  Everything goes to standard
// output with plain prints, so the information switch does not silence it.
#ifndef KVX_ENGINE_HELP_H
#define KVX_ENGINE_HELP_H

#include <cstdio>
#include <string>

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Indent and width of every help body.
constexpr int HELP_INDENT = 3;
constexpr int HELP_WIDTH = 78;

struct HelpTopic {
    const char *name;
    const char *text;  // first line: the summary the topic list shows
};
constexpr int HELP_TOPIC_COUNT = 10;
extern const HelpTopic HelpTopics[HELP_TOPIC_COUNT];

// Prints the text's first line as it stands, then the rest re-flowed into
// lines of at most width - indent characters after indent blanks (a word
// longer than that is cut); "No documentation.\n" for no text.
void print_wrapped(FILE *out, int indent, int width, const char *text);
// 1 when key occurs in text, letter case ignored.
int contains_nocase(const char *text, const char *key);

// "Command: ", "Function: ", "Operator: " or "" for a kind.
const char *help_kind_label(int kind);
// The entry's help with every "%s" replaced by its name ("" for none).
std::string help_text(const SymTabEntry *entry);

PtCell *handle_help(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_apropos(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif
