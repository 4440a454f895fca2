// The release notes reader on any text, and the chapters shown for every
// chapter and section it offers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/controls/relnotes_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReleaseNotes notes;
    std::string text(reinterpret_cast<const char *>(data), size);
    if (relnotes_parse(text, notes) != 0) return 0;
    for (int c = 0; c < 3; ++c)
        for (int s = -1; s <= static_cast<int>(notes.labels.size()); ++s) {
            relnotes_heading(notes, c, s);
            relnotes_body(notes, c, s);
        }
    return 0;
}
