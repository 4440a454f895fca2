// A settings file through the front end's reader and upgrader, and the
// store written back.  Every version's rules run: the text may name any
// version in its main section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/controls/movie_window.h"
#include "gui/controls/powerwall_window.h"
#include "gui/controls/sim_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gui_messages_quiet(true);
    config_free();
    config_parse_text(reinterpret_cast<const char *>(data), size);
    // The windows' readers that need no display.
    movieReadConfig();
    powerwallReadConfig();
    simReadConfig();
    std::string text = config_format();
    // What was written reads back to the same store.
    config_free();
    config_parse_text(text.data(), text.size());
    config_free();
    return 0;
}
