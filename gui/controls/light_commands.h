// The eight light sources of an engine window: the Standard and Eye
// tables, the "lightsrc" lines that send them, and the settings lines of
// section "light".
#ifndef KVX_GUI_LIGHT_COMMANDS_H
#define KVX_GUI_LIGHT_COMMANDS_H

#include <string>

struct LightSetting {
    int on;
    int type;  // 1 ambient, 2 directional, 3 eye
    float x, y, z;
    float brightness;
};

struct LightLayout {
    int layout;    // 0 Standard, 1 Eye, 2 Custom
    int selected;  // 1..8, 0 none
    LightSetting light[8];
};

// A layout of Standard lights (layout 0, nothing selected).
LightLayout light_standard_layout();
// The lights in force: the Standard or Eye table, or the layout's own.
const LightSetting *light_lights(const LightLayout &l);

// The lines of light n (1..8) that are sent: all, or changed[0] (the
// layout) or changed[n]; "redraw" after them with redraw.
std::string light_command_text(const LightLayout &l, const int changed[9], int all, int redraw);

// The settings values of a window's "layout" and of one "customlight"
// line, and their readers (0 when the line names no window 1..16 or
// light 1..8).  The reader gives the window and, for a light, its number.
std::string light_layout_setting(int window, const LightLayout &l);
std::string light_custom_setting(int window, int n, const LightSetting &s);
int light_read_layout(const char *value, int *window, int *layout);
int light_read_custom(const char *value, int *window, int *n, LightSetting *s);

#endif
