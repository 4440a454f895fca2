// Texts the front end reads from data files: the stored defined variables
// ("_korvex_defvars") and the default plots ("_korvexinfo").
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/shell/browse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    VariableListing vars;
    parse_stored_defvars(text, &vars);
    if (vars.names.size() != vars.types.size()) __builtin_trap();
    for (const DefaultPlot &p : default_plot_pairs(text))
        if (p.variable.empty()) __builtin_trap();
    return 0;
}
