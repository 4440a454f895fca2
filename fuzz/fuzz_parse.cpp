// Arbitrary statements through the parser and the evaluator: every
// statement of the input is parsed (with the parse traces on), printed,
// copied and freed; trees that call only the language's own symbols and
// the commands that only compute or print are evaluated too.  Other
// commands act on files, windows and the process, so they are parsed here
// but not run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/shell/debug.h"
#include "engine/lang/eval.h"
#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "engine/shell/messages.h"
#include "engine/lang/parse.h"
#include "engine/lang/pt.h"
#include "engine/data/expr.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/lang/symtab.h"
#include "engine_fuzz.h"

namespace {

// Commands that only compute or print; the others touch files, windows,
// aliases, the environment or the process.
const char *const ALLOWED[] = {"List", "Compv", "Negative", "echo", "if", "progn", "defined", "error", "warning"};

bool safe(const PtCell *tree) {
    for (const PtCell *c = tree; c; c = c->type == CONS_NODE ? c->cdr : nullptr) {
        if (c->type == CONS_NODE && !safe(c->car)) return false;
        if (c->type != FUNC_NODE || !c->entry) continue;
        const char *name = c->entry->name;
        if (c->entry->disc != SYM_COMMAND) continue;
        bool allowed = false;
        for (const char *ok : ALLOWED) allowed = allowed || std::strcmp(name, ok) == 0;
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_quiet_engine();
        SetInfoOutput(0);
        sym_init();
        ready = true;
    }
    fuzz_empty_input();

    std::string text(reinterpret_cast<const char *>(data), size);
    text += "\n";
    input_push_string(text.c_str());
    DebugFlags.parse = size % 2;
    while (input_ready()) {
        expr_pools_reset();
        PtCell *tree = pt_parse_toplevel();
        pt_print(tree);
        PtCell *copy = pt_copy(tree);
        if (safe(tree)) pt_freetree(pt_eval(tree));
        pt_freetree(copy);
        pt_freetree(tree);
    }
    DebugFlags.parse = 0;
    lex_reset();
    return 0;
}
