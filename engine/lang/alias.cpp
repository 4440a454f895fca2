// Aliases at work: the line scan, command-alias expansion, alias, unalias.
#include "engine/lang/alias.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell/debug.h"
#include "engine/lang/handler_args.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/lang/parse.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/lang/syntax.h"

namespace {

constexpr const char *DEFAULT_TYPE = "user";
constexpr const char *ALL_TYPES = "all";

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_word(char c) { return is_letter(c) || c == '_'; }
bool in_word(char c) { return starts_word(c) || is_digit(c); }

bool valid_alias_name(const char *name) {
    if (!starts_word(name[0])) return false;
    for (const char *p = name; *p; ++p)
        if (!in_word(*p)) return false;
    return true;
}

// Command aliases running inside one another now.
int expansion_depth = 0;

void print_alias(const Alias &a) {
    const char *format = "alias command=%-3s type=%s %-10s %s";
    const char *yes_no = a.command ? "yes" : "no";
    int n = std::snprintf(nullptr, 0, format, yes_no, a.type, a.name, a.value);
    if (n < 0) return;
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&line[0], line.size(), format, yes_no, a.type, a.name, a.value);
    line.resize(static_cast<size_t>(n));
    InfoMsg(line.c_str());
}

bool type_matches(const Alias &a, const char *type) {
    if (!type) return std::strcmp(a.type, DEFAULT_TYPE) == 0;
    return std::strcmp(type, ALL_TYPES) == 0 || std::strcmp(a.type, type) == 0;
}

}  // namespace

namespace {

// The start of the next word outside quotes at or after i, or npos;
// quote carries the open quote character (0 for none) along.
size_t next_word(const std::string &line, size_t i, char &quote) {
    while (i < line.size()) {
        char c = line[i];
        if (quote == '"' && c == '\\') {
            i += 2;  // an escaped character inside a string, as the lexer reads it
            continue;
        }
        if (c == quote) {
            quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;  // inside "...", a ' opens a stretch of its own
        } else if (!quote && starts_word(c)) {
            return i;
        }
        ++i;
    }
    return std::string::npos;
}

size_t word_end(const std::string &line, size_t i) {
    while (i < line.size() && in_word(line[i])) ++i;
    return i;
}

// More than n words outside quotes.
bool more_words_than(const std::string &line, int n) {
    char quote = 0;
    int words = 0;
    for (size_t i = next_word(line, 0, quote); i != std::string::npos; i = next_word(line, word_end(line, i), quote))
        if (++words > n) return true;
    return false;
}

// A word at or after i that names a line alias: one the scan would still
// have expanded.
bool alias_ahead(const std::string &line, size_t i, char quote) {
    for (i = next_word(line, i, quote); i != std::string::npos; i = next_word(line, word_end(line, i), quote)) {
        const Alias *a = sym_find_alias(line.substr(i, word_end(line, i) - i).c_str(), 0);
        if (a && !a->command) return true;
    }
    return false;
}

}  // namespace

void expand_line_aliases(std::string &line, std::size_t capacity) {
    // A line longer than the scan is told apart from one that expansion
    // made longer and longer.
    bool long_line = more_words_than(line, ALIAS_SCAN_WORDS);
    char quote = 0;
    int words = 0;
    size_t i = 0;
    while ((i = next_word(line, i, quote)) != std::string::npos) {
        size_t end = word_end(line, i);
        std::string word = line.substr(i, end - i);
        ++words;
        const Alias *a = sym_find_alias(word.c_str(), 0);
        if (a && !a->command) {
            size_t value_len = std::strlen(a->value);
            if (line.size() - word.size() + value_len + 1 > capacity) {
                ErrorMsgf("alias expansion `%s' would make the input string too long", word.c_str());
                line = "\n";
                return;
            }
            if (DebugFlags.alias) ErrorMsgf("expanding alias `%s'", word.c_str());
            line.replace(i, word.size(), a->value, value_len);
            // The user's own statement, as it now reads.
            if (DebugFlags.alias) ErrorMsg(("resulting in: " + line).c_str());
            // The scan goes on at the start of the inserted text.
        } else {
            i = end;
        }
        if (words >= ALIAS_SCAN_WORDS) {
            // A line that leaves no alias behind lost nothing: a long
            // expression says nothing.  One that does is told why.
            if (!alias_ahead(line, i, quote)) return;
            if (long_line)
                ErrorMsgf("line of more than %d words: aliases after its %dth word are not expanded",
                          ALIAS_SCAN_WORDS, ALIAS_SCAN_WORDS);
            else
                ErrorMsg("runaway alias expansion");
            return;
        }
    }
}

bool alias_statement(const char *expansion, const SymTabEntry *entry, int n_named, int n_pos, PtCell **args,
                     std::string &out) {
    out.clear();
    const char *p = expansion ? expansion : "";
    while (*p) {
        if (out.size() >= ALIAS_STATEMENT_MAX) break;
        if (*p != '$') {
            const char *dollar = std::strchr(p, '$');
            size_t n = dollar ? static_cast<size_t>(dollar - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char *q = p + 1;
        if (*q == '*') {
            bool comma = q[1] == ',';
            for (int i = 0; i < n_pos && out.size() < ALIAS_STATEMENT_MAX; ++i) {
                if (i > 0) out += comma ? ", " : " ";
                out += arg_text(handle_positional(n_named, args, i));
            }
            p = q + (comma ? 2 : 1);
        } else if (is_digit(*q)) {
            long n = 0;
            for (; is_digit(*q); ++q)
                if (n <= SYM_MAX_POS) n = n * 10 + (*q - '0');
            if (n >= 1 && n <= n_pos) out += arg_text(handle_positional(n_named, args, static_cast<int>(n - 1)));
            p = q;
        } else if (is_letter(*q)) {
            while (is_letter(*q)) ++q;
            std::string name(p + 1, q);
            if (PtCell *v = sym_named_arg(entry, args, name.c_str())) out += arg_text(v);
            p = q;
        } else {
            // A '$' that starts no reference stays as it is.
            out += '$';
            p = q;
        }
    }
    out += '\n';
    if (out.size() > ALIAS_STATEMENT_MAX) {
        out.clear();
        return false;
    }
    return true;
}

PtCell *handle_expand_alias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const Alias *a = sym_find_alias(invoked_as, 1);
    if (!a) {
        ErrorMsgf("command alias `%s' no longer exists", invoked_as);
        return nullptr;
    }
    // An alias that calls itself, inside its own statement or after it,
    // would run for ever, and one that calls itself twice (alias a "a; a")
    // would leave 2^100 calls behind on the input: the first refusal ends
    // the statement that began it all, with what it left to read.
    if (input_fanout_stopped()) return nullptr;
    if (expansion_depth >= ALIAS_MAX_DEPTH || input_runs_beneath(INPUT_STRING, invoked_as) >= INPUT_RECURSION_MAX) {
        input_stop_fanout();
        ErrorMsg("runaway alias expansion");
        return nullptr;
    }
    if (DebugFlags.alias) std::printf("expanding command alias `%s'", invoked_as);
    std::string statement;
    if (!alias_statement(a->value, entry, n_named, n_pos, args, statement)) {
        if (DebugFlags.alias) std::fputs("\n", stdout);
        ErrorMsgf("alias expansion `%s' would make the input string too long", invoked_as);
        return nullptr;
    }
    if (DebugFlags.alias) std::printf(" to: %s", statement.c_str());
    input_push_command_text(invoked_as, statement.c_str());
    int saved = pt_set_defer_redraw(1);
    ++expansion_depth;
    PtCell *result = run_statement(0);
    --expansion_depth;
    pt_set_defer_redraw(saved);
    return result;
}

PtCell *handle_alias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *command_arg = sym_named_arg(entry, args, "command");
    int command = command_arg ? arg_int(command_arg) : 1;
    PtCell *type_arg = sym_named_arg(entry, args, "type");
    const char *type = type_arg ? arg_text(type_arg) : nullptr;
    PtCell *name = handle_positional(n_named, args, 0);
    PtCell *expansion = handle_positional(n_named, args, 1);

    if (name && !valid_alias_name(arg_text(name))) {
        handle_arg_error(1, arg_text(name), invoked_as, "is not a valid alias symbol");
        return nullptr;
    }
    if (name && expansion) {
        if (Alias *a = sym_find_alias(arg_text(name), 0))
            sym_replace_alias(a, arg_text(expansion), command, type);
        else
            sym_add_alias(arg_text(name), arg_text(expansion), command, type);
        return nullptr;
    }
    if (name) {
        const Alias *a = sym_find_alias(arg_text(name), 0);
        if (!a || (command && !a->command)) {
            ErrorMsgf("arg-1 `%s' of function `%s' is not %s alias", arg_text(name), invoked_as,
                      command ? "a command" : "an");
            return nullptr;
        }
        print_alias(*a);
        return nullptr;
    }
    for (int i = 0; i < NAliases; ++i) {
        const Alias &a = AliasTab[i];
        if (type_matches(a, type) && (!command || a.command)) print_alias(a);
    }
    return nullptr;
}

PtCell *handle_unalias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *name = arg_text(handle_positional(n_named, args, 0));
    Alias *a = sym_find_alias(name, 0);
    if (!a) {
        handle_arg_error(1, name, invoked_as, "is not an alias");
        return nullptr;
    }
    sym_remove_alias(a);
    return nullptr;
}
