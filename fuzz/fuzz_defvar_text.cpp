// Stored definitions of a data file ("name type expression;" each) through
// the replay: compaction, cutting, the name and expression checks, the
// expression grammar and the builders.  Nothing but builders may run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data/expr.h"
#include "engine/lang/symtab.h"
#include "engine_fuzz.h"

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
    defvar_replay_text(0, text.c_str());
    defvar_clear_all();
    expr_pools_reset();
    lex_reset();
    return 0;
}
