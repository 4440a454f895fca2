// Engine output through the front end's reader and message table, cut into
// reads of the sizes the input's first bytes choose.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/shell/call_trace.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gui_messages_quiet(true);
    gui_calls().clear();
    gui_output_text().clear();
    reset_engine_output();
    reset_command_queue();
    init_symbol_table();
    first_prompt_seen = 1;
    active_window = 1;
    // Byte 0 and byte 1 give two read sizes used in turn (1..256 bytes).
    if (size < 2) return 0;
    std::size_t sizes[2] = {static_cast<std::size_t>(data[0]) + 1, static_cast<std::size_t>(data[1]) + 1};
    const char *text = reinterpret_cast<const char *>(data + 2);
    std::size_t left = size - 2;
    for (int i = 0; left > 0; ++i) {
        std::size_t n = sizes[i % 2] < left ? sizes[i % 2] : left;
        engine_output_received(text, n);
        text += n;
        left -= n;
    }
    for (int w = -1; w <= ENGINE_WINDOWS; ++w) {
        get_picked_zone(w);
        window_in_slicepick(w);
    }
    return 0;
}
