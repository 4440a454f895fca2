// Curve announcements from the engine ("addplot curve ...") through the
// curve window's parser: every line is either taken as a curve plot or
// pending curve, or logged and ignored.  The input is split at line ends;
// a line starting with '!' makes its window active first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gui/plotwin/attr_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"

namespace {

void clear_windows() {
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        PlotRecord *p = window_table[w].plots;
        while (p) {
            PlotRecord *next = p->next;
            free_plot(p);
            p = next;
        }
        window_table[w].plots = nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        init_free_table();
        ready = true;
    }
    gui_messages_quiet(true);
    gui_calls().clear();
    gui_output_text().clear();
    reset_window_table();
    curve_reset_window();
    // As at start-up: window 1 exists, is in use and is active.
    window_table[1].open = window_table[1].in_use = 1;
    active_window = 1;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '!') {
            int w = std::atoi(line.c_str() + 1);
            if (w >= 1 && w < WINDOW_TABLE_SIZE) set_active_window(w, 0);
        } else {
            curveAddplotMessage(&line[0]);
        }
        start = end + 1;
    }
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) curveFindDescription(w, "A");
    clear_windows();
    curve_reset_window();
    gui_calls().clear();
    return 0;
}
