// The symbol table: registration, sorting, lookup, entry copies, the call
// dump, and the alias table.
#include "engine/lang/symtab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/lang/alias.h"
#include "engine/lang/argtype.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"

// Keeps two fixed arrays, one of callable symbols and one of aliases, both searched by bisection
// on byte-wise name order. Symbols are appended unsorted by sym_add and filled in through the
// SymDef it returns; sym_init then runs the registration groups, sorts the array and reports
// clashes. Symbol lookups rely on that sort, so registration has to be over first. Aliases come
// and go at run time and are put straight into their sorted place. Sorting, adding and removing
// move whole records between slots, so a pointer taken earlier may then show another record.
SymTabEntry SymTab[SYM_MAX_SYMBOLS];
int NSyms = 0;

Alias AliasTab[ALIAS_MAX];
int NAliases = 0;

namespace {

constexpr const char *EXPAND_ALIAS = "ExpandAlias";
constexpr const char *DEFAULT_ALIAS_TYPE = "user";

int sym_compare(const char *a, const char *b) { return std::strcmp(a ? a : "", b ? b : ""); }

// SYM_ANY matches from either side: a caller may accept every kind, and an entry registered with
// kind 0 answers to every kind.
bool kind_matches(int kind, int wanted) { return wanted == SYM_ANY || kind == SYM_ANY || kind == wanted; }

// Index of some entry of that name in the sorted table, or -1.
int find_index(const char *name) {
    // The range lo..hi includes both ends. An empty table starts with hi at -1, skips the loop and
    // gives -1.
    int lo = 0, hi = NSyms - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = sym_compare(name, SymTab[mid].name);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Reports names registered twice within one kind (or with kind 0).
void check_names() {
    // Walks runs of equal names, which are neighbours because the table is sorted. Kinds 1 and 2
    // may share a name; a run of kinds 1, 2, 2 gives one message, for the third entry.
    for (int start = 0; start < NSyms;) {
        int end = start + 1;
        while (end < NSyms && sym_compare(SymTab[end].name, SymTab[start].name) == 0) ++end;
        for (int i = start + 1; i < end; ++i) {
            bool conflict = SymTab[i].disc == SYM_ANY;
            for (int j = start; j < i && !conflict; ++j)
                conflict = SymTab[j].disc == SYM_ANY || SymTab[j].disc == SymTab[i].disc;
            if (conflict) ErrorMsgf("name conflict: %s", SymTab[start].name);
        }
        start = end;
    }
}

char *dup_text(const char *text) {
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    // A failed allocation comes back as null instead of a throw, so callers can make several
    // copies and release them together if one is missing.
    char *s = static_cast<char *>(std::malloc(n));
    if (s) std::memcpy(s, text, n);
    return s;
}

int alias_compare(const char *a, const char *b) { return std::strcmp(a ? a : "", b ? b : ""); }

// The declared ARGTYPE picks the field shown, not the cell's own type: an integer argument prints
// ivalue, a number prints value.
void print_value(const PtCell *v, int type) {
    if (!v) {
        std::fputs("[not defined]\n", stdout);
        return;
    }
    switch (type) {
    case ARGTYPE_ANY:
    case ARGTYPE_NUMBER_OR_LIST:
    case ARGTYPE_INTEGER_OR_LIST:
        pt_print(v);
        std::fputs("\n", stdout);
        break;
    case ARGTYPE_INTEGER: std::printf("%d\n", v->ivalue); break;
    case ARGTYPE_SYMBOL: std::printf("%s\n", v->text); break;
    case ARGTYPE_NUMBER: std::printf("%g\n", v->value); break;
    case ARGTYPE_BOOLEAN: std::fputs(v->ivalue ? "on\n" : "off\n", stdout); break;
    default: std::printf("[argtype-%d \"%s\"]\n", type, v->text); break;
    }
}

}  // namespace

void SymDef::add_pos(int type, int flags, bool required) {
    if (e_->n_pos >= SYM_MAX_POS) FatalMsg("too many positional args");
    e_->pos[e_->n_pos].type = type;
    e_->pos[e_->n_pos].flags = flags;
    ++e_->n_pos;
    // The required count reaches up to the latest required argument, so an optional one declared
    // before a required one becomes required too.
    if (required) e_->n_required = e_->n_pos;
    last_required_ = required;
}

SymDef &SymDef::req(int type, int flags) {
    add_pos(type, flags, true);
    return *this;
}

SymDef &SymDef::opt(int type, int flags) {
    add_pos(type, flags, false);
    return *this;
}

SymDef &SymDef::repeat(int n) {
    if (e_->n_pos == 0) FatalMsg("nothing to repeat");
    PosArgDesc last = e_->pos[e_->n_pos - 1];
    // Copies inherit whether the last argument was required. One opt followed by repeat(79) fills
    // all 80 slots of SYM_MAX_POS; one more would be fatal.
    for (int i = 0; i < n; ++i) add_pos(last.type, last.flags, last_required_);
    return *this;
}

SymDef &SymDef::named(const char *keyword, int type, int flags) {
    if (e_->n_named >= SYM_MAX_NAMED) FatalMsg("too many named args");
    e_->named.push_back(NamedArgDesc{keyword, type, flags});
    // n_named must equal the vector's size, because positional values start in the argument array
    // right after the named slots.
    e_->n_named = static_cast<int>(e_->named.size());
    return *this;
}

SymDef &SymDef::help(const char *format) {
    e_->help = format;
    return *this;
}

SymDef &SymDef::open() {
    e_->open = 1;
    return *this;
}

SymDef &SymDef::kernel(double (*f)(double)) {
    // The kernels share a union and the entry does not record which member was set, so a handler
    // must read the one matching the registration.
    e_->u.f1 = f;
    return *this;
}

SymDef &SymDef::kernel(double (*f)(double, double)) {
    e_->u.f2 = f;
    return *this;
}

SymDef &SymDef::kernel(double (*f)(double, int)) {
    e_->u.f3 = f;
    return *this;
}

SymDef sym_add(const char *name, SymHandler handler, int disc) {
    if (NSyms >= SYM_MAX_SYMBOLS) FatalMsg("too many functions");
    SymTabEntry *e = &SymTab[NSyms++];
    *e = SymTabEntry();
    // The name is kept as a pointer, not copied, so the string must outlive the table. The
    // returned SymDef points at this slot and must be finished with before sym_init sorts.
    e->name = name;
    e->handler = handler;
    e->disc = disc;
    return SymDef(e);
}

namespace {
const SymGroup *groups = nullptr;
int group_count = 0;
bool built = false;
}  // namespace

void sym_set_groups(const SymGroup *list, int count) {
    // Handing over the same array and count again is accepted even after the build. The array
    // itself is not copied, so it must still exist when sym_init runs.
    if (list == groups && count == group_count) return;
    // The table is built once: groups handed to it later would never run.
    if (built) FatalMsg("(sym_set_groups) the symbol table is already built");
    groups = list;
    group_count = count;
}

void sym_init() {
    if (built) return;
    // Set before the groups run, so a group that calls sym_init again returns at once instead of
    // registering everything twice.
    built = true;
    sym_init_sugar();
    for (int i = 0; i < group_count; ++i)
        groups[i]();
    // Lines read from here on have their word aliases expanded.
    input_set_alias_expander(expand_line_aliases);
    // Entries of one name (a curve command and a defvar function) keep a
    // fixed order, commands first, whatever the registration order.
    std::sort(SymTab, SymTab + NSyms, [](const SymTabEntry &a, const SymTabEntry &b) {
        int c = sym_compare(a.name, b.name);
        return c != 0 ? c < 0 : a.disc < b.disc;
    });
    // Must follow the sort, since it compares neighbouring entries.
    check_names();
}

SymTabEntry *sym_find_entry(const char *name, int wanted_kind) {
    if (!name) return nullptr;
    int i = find_index(name);
    if (i < 0) return nullptr;
    if (kind_matches(SymTab[i].disc, wanted_kind)) return &SymTab[i];
    // Bisection may land on an entry of the wrong kind, so its neighbours of the same name are
    // tried on both sides. With a command at 10 and a function at 11, a hit on 10 for a wanted
    // function finds it in the forward scan.
    for (int j = i - 1; j >= 0 && sym_compare(SymTab[j].name, name) == 0; --j)
        if (kind_matches(SymTab[j].disc, wanted_kind)) return &SymTab[j];
    for (int j = i + 1; j < NSyms && sym_compare(SymTab[j].name, name) == 0; ++j)
        if (kind_matches(SymTab[j].disc, wanted_kind)) return &SymTab[j];
    return nullptr;
}

SymTabEntry *sym_lookup(const char *name, int wanted_kind) {
    if (!name) return nullptr;
    // The wanted kind is not consulted here, so a command alias also hides a function of its name.
    // Word aliases do not count.
    if (sym_find_alias(name, 1)) return sym_find_entry(EXPAND_ALIAS, SYM_ANY);
    return sym_find_entry(name, wanted_kind);
}

// The copy has its own named descriptors but shares the name and help strings. Its address lies
// outside SymTab, so tests that compare entry addresses, as pt_is_list does, will not match it.
SymTabEntry *sym_copy(const SymTabEntry *entry) { return entry ? new SymTabEntry(*entry) : nullptr; }

void sym_free(SymTabEntry *copy) { delete copy; }

PtCell *sym_named_arg(const SymTabEntry *entry, PtCell **args, const char *keyword) {
    if (!entry || !args || !keyword) return nullptr;
    // Slot i belongs to descriptor i, so args must have been laid out for this very entry.
    for (int i = 0; i < entry->n_named; ++i)
        if (entry->named[static_cast<size_t>(i)].name == keyword) return args[i];
    return nullptr;
}

void sym_print_call(const char *, const SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    std::printf("called: %s with %d positional argument%s and %d named argument%s\n", entry->name, n_pos,
                n_pos == 1 ? "" : "s", n_named, n_named == 1 ? "" : "s");
    for (int i = 0; i < n_pos; ++i) {
        std::printf("   %-4s arg %-3d = ", i + 1 <= entry->n_required ? "reqd" : "optl", i + 1);
        // Values beyond the declared positional arguments have no descriptor and are printed as
        // ARGTYPE_ANY. With two named slots, the third positional value is args[4].
        int type = i < entry->n_pos ? entry->pos[i].type : ARGTYPE_ANY;
        print_value(args[n_named + i], type);
    }
    for (int i = 0; i < entry->n_named; ++i) {
        const NamedArgDesc &d = entry->named[static_cast<size_t>(i)];
        std::printf("   %-12s = ", d.name.c_str());
        print_value(sym_named_arg(entry, args, d.name.c_str()), d.type);
    }
}

Alias *sym_find_alias(const char *name, int only_command) {
    if (!name) return nullptr;
    int lo = 0, hi = NAliases - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = alias_compare(name, AliasTab[mid].name);
        if (c == 0) return only_command && !AliasTab[mid].command ? nullptr : &AliasTab[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int sym_add_alias(const char *name, const char *value, int command, const char *type) {
    if (NAliases >= ALIAS_MAX) {
        ErrorMsgf("too many aliases defined (limit of %d)", ALIAS_MAX);
        return -1;
    }
    Alias a;
    // The copies are made before the table is touched, so running out of memory leaves the
    // existing aliases as they were.
    a.name = dup_text(name);
    a.value = dup_text(value);
    a.type = dup_text(type ? type : DEFAULT_ALIAS_TYPE);
    a.command = command;
    if (!a.name || !a.value || !a.type) {
        std::free(a.name);
        std::free(a.value);
        std::free(a.type);
        throw std::bad_alloc();
    }
    int at = NAliases;
    // Larger names shift up one slot until the place is free: adding b to a, c moves c to slot 2
    // and puts b in slot 1. An equal name stays ahead of the new one.
    while (at > 0 && alias_compare(AliasTab[at - 1].name, a.name) > 0) {
        AliasTab[at] = AliasTab[at - 1];
        --at;
    }
    AliasTab[at] = a;
    ++NAliases;
    return 0;
}

void sym_replace_alias(Alias *alias, const char *value, int command, const char *type) {
    if (!alias) return;
    // Both copies exist before the old strings are freed, so value may be the alias's own text.
    // The name stays, which keeps the sort order.
    char *v = dup_text(value);
    char *t = dup_text(type ? type : DEFAULT_ALIAS_TYPE);
    if (!v || !t) {
        std::free(v);
        std::free(t);
        throw std::bad_alloc();
    }
    std::free(alias->value);
    std::free(alias->type);
    alias->value = v;
    alias->type = t;
    alias->command = command;
}

void sym_remove_alias(Alias *alias) {
    if (!alias || alias < AliasTab || alias >= AliasTab + NAliases) return;
    std::free(alias->name);
    std::free(alias->value);
    std::free(alias->type);
    int i = static_cast<int>(alias - AliasTab);
    for (; i + 1 < NAliases; ++i) AliasTab[i] = AliasTab[i + 1];
    // After the shift the last slot repeats the pointers of the one before it; clearing it leaves
    // each string with a single owner.
    AliasTab[--NAliases] = Alias{};
}
