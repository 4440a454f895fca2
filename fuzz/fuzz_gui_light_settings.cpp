// The lighting window's settings section: a settings text through the
// store, read into every window's lighting and written back; what was
// written reads back to the same lighting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/controls/light_commands.h"
#include "gui/controls/light_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gui_messages_quiet(true);
    config_free();
    config_parse_text(reinterpret_cast<const char *>(data), size);
    lightReadConfig();
    config_free();
    lightWriteConfig();
    std::string text = "main.version        Korvex 4.1.1\n" + config_format();
    LightLayout before[17];
    int kept[17];
    for (int w = 1; w <= 16; ++w) {
        before[w] = *light_layout(w);
        // Lights of a window without its layout line are not in force and
        // are not written.
        kept[w] = light_saved(w, 0);
    }
    config_free();
    config_parse_text(text.data(), text.size());
    lightReadConfig();
    // Printed with fewer digits than they hold, so only the choices are
    // compared.
    for (int w = 1; w <= 16; ++w) {
        if (!kept[w]) continue;
        const LightLayout &a = before[w], &b = *light_layout(w);
        if (a.layout != b.layout) std::abort();
        for (int n = 0; n < 8; ++n)
            if (a.light[n].on != b.light[n].on || a.light[n].type != b.light[n].type) std::abort();
    }
    config_free();
    return 0;
}
