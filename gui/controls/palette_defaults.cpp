// The palette's default colours, the colour-name lookup and the engine's
// default window colours (see palette_defaults.h).
#include "gui/controls/palette_defaults.h"

#include "gui/shell/config.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Holds the start-up palette and looks colour names up. The built-in table is copied on first use
// into a writable one, which the setter and the settings reader change and the getters read. A
// separate flag records whether the settings named colours, and it decides whether
// paletteGetDefaultColors hands out texts. The name lookup touches none of this state and reads
// its file afresh on each call.
const uint32_t builtin_palette[PALETTE_COLORS] = {
    0xffffff, 0x000000, 0x0000ff, 0x00ff00, 0xff0000, 0xffff00, 0xff00ff, 0x00ffff,
    0x0088ff, 0x8800ff, 0xa9a9a9, 0x4646ff, 0x64ff64, 0xff6464, 0xa5a528, 0xff64ff,
    0x64ffff, 0x64aaff, 0xff50aa, 0x000096, 0x009600, 0x960000, 0x6d6e00, 0x960096,
    0x009696, 0x005596, 0x5000a0, 0x1c68ff, 0x51ac00, 0x7dff44, 0xff8200, 0xff0082};

uint32_t default_palette[PALETTE_COLORS];
bool defaults_ready = false;
// Set by palette_read_default_colors alone; paletteSetDefaultColor leaves it, so colours set that
// way do not make paletteGetDefaultColors return texts.
bool settings_set_colors = false;

// Called first by the functions that touch default_palette. Without it a colour stored early would
// be overwritten when a later call made the copy.
void ensure_defaults() {
    if (defaults_ready) return;
    std::copy(builtin_palette, builtin_palette + PALETTE_COLORS, default_palette);
    defaults_ready = true;
}

// The colour name file's lines are cut at this length; a longer line goes
// on as a new line from its 200th character.
constexpr std::size_t RGB_LINE_LIMIT = 199;

bool rgb_line_matches(const std::string &line, const char *name) {
    // A '!' anywhere rules the line out, not just one at its start.
    if (line.find('!') != std::string::npos) return false;
    // With three-digit columns, "255 250 250" and two tabs put the name at column 13; one more
    // separator puts it at 14.
    for (std::size_t column : {std::size_t{13}, std::size_t{14}})
        if (line.size() > column && strcasecmp(line.c_str() + column, name) == 0) return true;
    return false;
}

}  // namespace

uint32_t palette_pack(int red, int green, int blue) {
    // Clamping keeps a component from spilling into its neighbours: 300, -5, 16 become 255, 0, 16
    // and pack to 0x1000ff.
    auto byte = [](int v) { return static_cast<uint32_t>(std::min(255, std::max(0, v))); };
    return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

uint32_t palette_default_color(int index) {
    ensure_defaults();
    return index >= 0 && index < PALETTE_COLORS ? default_palette[index] : 0;
}

void paletteSetDefaultColor(int index, int red, int green, int blue) {
    ensure_defaults();
    if (index >= 0 && index < PALETTE_COLORS) default_palette[index] = palette_pack(red, green, blue);
}

int paletteGetDefaultColors(char **background, char **foreground) {
    ensure_defaults();
    if (!settings_set_colors || !background || !foreground) return 0;
    // Entries hold 24 bits, so each text is six digits and its end.
    char *bg = static_cast<char *>(std::malloc(7));
    char *fg = static_cast<char *>(std::malloc(7));
    // Either allocation may fail alone; free accepts null, so both are released and the caller's
    // pointers stay untouched.
    if (!bg || !fg) {
        std::free(bg);
        std::free(fg);
        return 0;
    }
    std::snprintf(bg, 7, "%06x", static_cast<unsigned>(default_palette[0] & 0xffffff));
    std::snprintf(fg, 7, "%06x", static_cast<unsigned>(default_palette[1] & 0xffffff));
    *background = bg;
    *foreground = fg;
    return 1;
}

int paletteLookupRGB(const char *name, int *red, int *green, int *blue) {
    *red = *green = *blue = 0;
    const char *dir = std::getenv("VEZODURIVA");
    if (!dir || !name) return 0;
    std::string path = std::string(dir) + "/rgb.txt";
    // O_NONBLOCK keeps the open from hanging on a FIFO; the file type is checked just after.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat st;
    // The open itself tests this process's right to read; the mode bits
    // of the owner or the group say nothing about it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    FILE *f = ::fdopen(fd, "r");
    if (!f) {
        ::close(fd);
        return 0;
    }
    std::string line;
    bool found = false;
    for (int c = std::fgetc(f);; c = std::fgetc(f)) {
        // End of file closes a line just as a newline does, so a last line without one is still
        // compared.
        if (c == EOF || c == '\n') {
            if (rgb_line_matches(line, name)) {
                int r = 0, g = 0, b = 0;
                if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) == 3) {
                    *red = std::min(255, std::max(0, r));
                    *green = std::min(255, std::max(0, g));
                    *blue = std::min(255, std::max(0, b));
                    found = true;
                    break;
                }
            }
            line.clear();
            if (c == EOF) break;
            continue;
        }
        if (line.size() == RGB_LINE_LIMIT) line.clear();
        line += static_cast<char>(c);
    }
    // The stream took over the descriptor at fdopen, so this closes both.
    std::fclose(f);
    return found ? 1 : 0;
}

void palette_read_default_colors() {
    ensure_defaults();
    for (ConfigEntry *e = config_find_section("palette"); e; e = e->next) {
        int n = 0;
        if (std::strlen(e->key) < 7 || std::strncmp(e->key, "colors", 6) != 0 ||
            std::sscanf(e->key, "colors%d", &n) != 1 || n < 1 || n > 4)
            continue;
        // Set before the value is parsed: "colors2" to "colors4", or a "colors1" that does not
        // parse, still count as colours from the settings while the entries stay as they are.
        settings_set_colors = true;
        unsigned int bg = 0, fg = 0;
        if (n == 1 && std::sscanf(e->value, "%x %x", &bg, &fg) == 2) {
            default_palette[0] = bg & 0xffffff;
            default_palette[1] = fg & 0xffffff;
        }
    }
}

void palette_reset_defaults() {
    // Dropping the flag makes ensure_defaults copy the built-in table over any changes.
    defaults_ready = false;
    settings_set_colors = false;
    ensure_defaults();
}
