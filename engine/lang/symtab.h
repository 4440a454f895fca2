// engine/lang: the command language: lexer, parser, call trees, evaluator,
// argument types, the symbol table and aliases.  It reports through
// engine/shell; the built-in functions reach engine/commands, engine/data,
// engine/windows and engine/curves.
//
// The symbol table of the command language and the alias table.
//
// Every name a statement can call is one SymTabEntry: the commands that
// start a statement (kind 1), the functions called as name(arguments)
// (kind 2) and the infix operators of defvar expressions (kind 3).  An entry
// tells the parser how to read each argument (flags), the evaluator how many
// arguments to expect and of which ARGTYPE, the help command what to print,
// and holds the handler.  The table is filled once by sym_init, sorted by
// name, and searched by binary search.  Command aliases shadow every symbol
// of their name: looking such a name up gives the entry of ExpandAlias.
//
// Registering a command (in one of the sym_init_* groups):
//
//   sym_add("winset", handle_winset).req(ARGTYPE_INTEGER).help("%s WINDOW\n...");
//   sym_add("abs", handle_expr_abs, SYM_FUNCTION).req(ARGTYPE_DEFVAR, ARG_EXPR);
//   sym_add("ls", handle_ls).opt(ARGTYPE_SYMBOL, ARG_WORD).repeat(79);
//   sym_add("debug", handle_debug).named("lex", ARGTYPE_BOOLEAN)...;
//
// A handler is called by the evaluator only, after every argument passed
// its ARGTYPE check (see SymHandler below and engine/commands/handle_frame.h).
#ifndef KVX_ENGINE_SYMTAB_H
#define KVX_ENGINE_SYMTAB_H

#include <string>
#include <vector>

#include "engine/lang/pt.h"

constexpr int SYM_MAX_SYMBOLS = 300;  // entries of SymTab
constexpr int SYM_MAX_NAMED = 2048;   // named descriptors of one entry
constexpr int SYM_MAX_POS = 80;       // positional descriptors of one entry
// Slots of the argument array a handler receives: named slots first, then
// positional ones, then one slot that is always none.
constexpr int SYM_ARG_SLOTS = SYM_MAX_NAMED + SYM_MAX_POS + 1;
constexpr int ALIAS_MAX = 100;        // entries of AliasTab

// Kind of a symbol; SYM_ANY as a wanted kind accepts every kind.
enum SymDisc {
    SYM_ANY = 0,
    SYM_COMMAND = 1,
    SYM_FUNCTION = 2,
    SYM_OPERATOR = 3,
};

// Argument flags (bits of a descriptor's flags).
enum {
    ARG_WORD = 1,    // parsed as one path word: a/b.c-d arrives whole
    ARG_EXPR = 2,    // parsed as a defvar expression: + - * / ^ and Compv
    ARG_UNEVAL = 4,  // positional only: the handler gets the parse tree
};

struct NamedArgDesc {
    std::string name;  // the keyword written before '='
    int type;          // ARGTYPE code
    int flags;         // ARG_* bits
};

struct PosArgDesc {
    int type;   // ARGTYPE code
    int flags;  // ARG_* bits
};

// The calling convention of every handler.  args holds n_named slots, one
// per named descriptor of entry in descriptor order (none when that keyword
// was not given), then the n_pos positional values in the order written;
// every later slot is none.  The cells belong to the evaluator, which frees
// what is left in the array afterwards: a handler that keeps a cell (puts
// it into its result) sets its slot to none, otherwise it copies.  The
// result is a new tree the caller owns, or none.
typedef PtCell *(*SymHandler)(const char *invoked_as, struct SymTabEntry *entry, int n_named,
                              int n_pos, PtCell **args);

struct SymTabEntry {
    const char *name;   // not owned; case-sensitive, compared byte-wise
    int disc;           // SymDisc
    int n_named;        // named descriptors in use (== named.size())
    int open;           // nonzero: undeclared NAME=VALUE arguments are accepted
    std::vector<NamedArgDesc> named;
    int n_pos;          // positional descriptors
    int n_required;     // the first n_required positional ones are required
    PosArgDesc pos[SYM_MAX_POS];
    const char *help;   // help format: "%s" is the name; first line the synopsis
    SymHandler handler; // none: the call evaluates to a copy of itself
    union {             // numeric kernel of a curve command
        double (*f1)(double);
        double (*f2)(double, double);
        double (*f3)(double, int);
    } u;
};

extern SymTabEntry SymTab[SYM_MAX_SYMBOLS];
extern int NSyms;

// One entry being registered; each call appends to it.  The limits are
// programming errors and end the engine through FatalMsg.
class SymDef {
public:
    explicit SymDef(SymTabEntry *e) : e_(e) {}
    SymDef &req(int type, int flags = 0);   // a required positional
    SymDef &opt(int type, int flags = 0);   // an optional positional
    SymDef &repeat(int n);                  // n more copies of the last positional
    SymDef &named(const char *keyword, int type, int flags = 0);
    SymDef &help(const char *format);
    SymDef &open();
    SymDef &kernel(double (*f)(double));
    SymDef &kernel(double (*f)(double, double));
    SymDef &kernel(double (*f)(double, int));
    SymTabEntry *entry() const { return e_; }

private:
    void add_pos(int type, int flags, bool required);
    SymTabEntry *e_;
    bool last_required_ = false;
};

// Takes the next free entry for a symbol.  Entries added before the first
// sym_init are sorted in with the registration groups.
SymDef sym_add(const char *name, SymHandler handler, int disc = SYM_COMMAND);

// The registration groups of the commands (engine/commands/registry.h),
// which the program hands the table at its start, before the table's first
// use; sym_init runs them in the order given.
using SymGroup = void (*)();
void sym_set_groups(const SymGroup *groups, int count);
// Builds, sorts and checks the table: the syntax symbols, then the groups;
// only the first call does anything.
void sym_init();
// The syntax symbols (Assign, ExpandAlias, List), registered first.
void sym_init_sugar();

// The entry of that name and kind; a command alias of the name gives the
// entry of ExpandAlias.  None when there is no such entry.
SymTabEntry *sym_lookup(const char *name, int wanted_kind);
// The same search without the alias check.
SymTabEntry *sym_find_entry(const char *name, int wanted_kind);

// A newly allocated copy of a whole entry, released with sym_free.
SymTabEntry *sym_copy(const SymTabEntry *entry);
void sym_free(SymTabEntry *copy);

// The value given for a named parameter, or none when it was not given or
// the entry has no such keyword.
PtCell *sym_named_arg(const SymTabEntry *entry, PtCell **args, const char *keyword);

// The call dump printed by traced handlers: "called: %s with ..." and one
// line per argument.
void sym_print_call(const char *invoked_as, const SymTabEntry *entry, int n_named, int n_pos,
                    PtCell **args);

// Aliases: new names for command texts.  A command alias (command != 0)
// behaves as a command of its name; a word alias is replaced inside input
// lines.  AliasTab is kept sorted by name.
struct Alias {
    char *name;    // owned
    char *value;   // owned: the expansion text
    int command;   // nonzero: a command alias
    char *type;    // owned: a free label for listings, "user" by default
};

extern Alias AliasTab[ALIAS_MAX];
extern int NAliases;

// The alias of that name; with only_command a word alias counts as absent.
Alias *sym_find_alias(const char *name, int only_command);
// Adds an alias (no check for an existing one of the name); 0, or -1 after
// "too many aliases defined (limit of 100)" or when storage runs out.
int sym_add_alias(const char *name, const char *value, int command, const char *type);
// New value, flag and type for an existing alias (type none: "user").
void sym_replace_alias(Alias *alias, const char *value, int command, const char *type);
void sym_remove_alias(Alias *alias);

#endif
