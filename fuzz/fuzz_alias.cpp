// Alias expansion of arbitrary text: input lines scanned for word aliases
// (among them aliases that grow without end), and arbitrary expansions of a
// command alias with its $ references filled from a call's arguments.
// Nothing is run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/lang/alias.h"
#include "engine/shell/debug.h"
#include "engine/shell/messages.h"
#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"
#include "engine_fuzz.h"

namespace {

void define_aliases() {
    sym_add_alias("w", "word", 0, nullptr);
    sym_add_alias("self", "self self", 0, nullptr);
    sym_add_alias("pair", "w w", 0, nullptr);
    sym_add_alias("empty", "", 0, nullptr);
    sym_add_alias("q", "\"quoted 'w'\" w", 0, nullptr);
    sym_add_alias("pl", "plot $*", 1, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    static SymTabEntry *entry = nullptr;
    if (!ready) {
        fuzz_quiet_engine();
        sym_init();
        define_aliases();
        entry = sym_copy(sym_find_entry("ExpandAlias", SYM_ANY));
        entry->named.push_back(NamedArgDesc{"file", 0, 0});
        entry->named.push_back(NamedArgDesc{"name", 0, 0});
        entry->n_named = 2;
        ready = true;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    DebugFlags.alias = size % 2;

    std::string line = text;
    expand_line_aliases(line, text.size() + 1 + (size % 512));

    // Named slots, positional slots and the closing empty slot.
    std::vector<PtCell *> args(static_cast<size_t>(entry->n_named) + SYM_MAX_POS + 1, nullptr);
    args[0] = pt_new_sym("a.dat");
    const char *words[] = {"mesh", "3.50", "", "$*", "x y"};
    int n_pos = static_cast<int>(size % 6);
    for (int i = 0; i < n_pos; ++i) args[2 + static_cast<size_t>(i)] = pt_new_sym(words[i % 5]);
    std::string statement;
    alias_statement(text.c_str(), entry, entry->n_named, n_pos, args.data(), statement);
    for (PtCell *&c : args) c = pt_freetree(c);
    DebugFlags.alias = 0;
    return 0;
}
