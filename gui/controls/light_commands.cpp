// Light source commands and settings lines (see light_commands.h).
#include "gui/controls/light_commands.h"

#include "gui/shell/number_text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the eight lights of an engine window into "lightsrc" command lines and settings values,
// and parses such values back. light_lights picks the table in force, so a layout's own light
// array reaches the commands only under Custom. The readers expect the fields in the order in
// which the writers put them, so the two sides must change together.
constexpr LightSetting AMBIENT = {0, 1, 0.0f, 0.0f, -1.0f, 0.2f};
const LightSetting standard_lights[8] = {{1, 2, -1.4f, -1.0f, -0.7f, 1.0f}, {1, 2, 1.4f, 1.0f, 0.7f, 1.0f},
                                         AMBIENT, AMBIENT, AMBIENT, AMBIENT, AMBIENT, AMBIENT};
const LightSetting eye_lights[8] = {{1, 3, 0.0f, 0.0f, -1.0f, 1.0f}, AMBIENT, AMBIENT, AMBIENT,
                                    AMBIENT, AMBIENT, AMBIENT, AMBIENT};
const char *const layout_words[3] = {"directional", "eye", "custom"};

}  // namespace

LightLayout light_standard_layout() {
    LightLayout l{};
    std::memcpy(l.light, standard_lights, sizeof l.light);
    return l;
}

const LightSetting *light_lights(const LightLayout &l) {
    return l.layout == 0 ? standard_lights : l.layout == 1 ? eye_lights : l.light;
}

// changed[0] sends all eight lines, because another layout swaps the whole table. With only
// changed[3] set and all 0, the text is the line of light 3, plus "redraw" if asked; with nothing
// to send it stays empty, without a redraw.
std::string light_command_text(const LightLayout &l, const int changed[9], int all, int redraw) {
    const LightSetting *lights = light_lights(l);
    std::string text;
    for (int n = 1; n <= 8; ++n) {
        if (!all && !changed[0] && !changed[n]) continue;
        const LightSetting &s = lights[n - 1];
        char head[64];
        std::snprintf(head, sizeof head, "lightsrc %d %s %s", n, s.on ? "on " : "off",
                      s.type == 2 ? "directional " : s.type == 3 ? "eye         " : "ambient     ");
        const std::string brightness = number_text("%.2f", s.brightness);
        text += head + brightness + " " + brightness + " " + brightness;
        // An ambient light has no direction, so its line ends after the brightness.
        if (s.type == 1)
            text += ";\n";
        else
            text += "   " + number_text("% .2f", s.x) + " " + number_text("% .2f", s.y) + " " +
                    number_text("% .2f", s.z) + ";\n";
    }
    if (redraw && !text.empty()) text += "redraw\n";
    return text;
}

std::string light_layout_setting(int window, const LightLayout &l) {
    char text[64];
    std::snprintf(text, sizeof text, "%d   %s", window, layout_words[l.layout >= 0 && l.layout <= 2 ? l.layout : 0]);
    return text;
}

std::string light_custom_setting(int window, int n, const LightSetting &s) {
    char text[64];
    std::snprintf(text, sizeof text, "%d   %d %s %s  ", window, n, s.on ? "on " : "off",
                  s.type == 2 ? "dir" : s.type == 3 ? "eye" : "amb");
    return text + number_text("% .3f", s.x) + " " + number_text("% .3f", s.y) + " " + number_text("% .3f", s.z) +
           "  " + number_text("%.2f", s.brightness);
}

int light_read_layout(const char *value, int *window, int *layout) {
    char word[16] = "";
    if (std::sscanf(value, "%d %15s", window, word) != 2 || *window < 1 || *window > 16) return 0;
    // An unknown word leaves *layout as the caller set it and still returns 1, so the caller must
    // give it a value first.
    for (int i = 0; i < 3; ++i)
        if (!std::strcmp(word, layout_words[i])) *layout = i;
    return 1;
}

int light_read_custom(const char *value, int *window, int *n, LightSetting *s) {
    char on[16] = "", type[16] = "";
    float x, y, z, b;
    // Parsed into locals, so *s is untouched when the line is refused; *window and *n may already
    // be overwritten.
    if (std::sscanf(value, "%d   %d  %15s %15s %f %f %f %f", window, n, on, type, &x, &y, &z, &b) != 8) return 0;
    if (*window < 1 || *window > 16 || *n < 1 || *n > 8) return 0;
    s->on = !std::strcmp(on, "on");
    s->type = !std::strcmp(type, "dir") ? 2 : !std::strcmp(type, "eye") ? 3 : 1;
    s->x = x;
    s->y = y;
    s->z = z;
    s->brightness = b;
    return 1;
}
