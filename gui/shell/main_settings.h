// The main window's own settings file section, and its manuals.
#ifndef KVX_GUI_MAIN_SETTINGS_H
#define KVX_GUI_MAIN_SETTINGS_H

#include <string>

// save_settings (below): on a yes (1), empties the store, has every
// window write its section, adds the section "main" and writes the file.
// The section "main", its entries made last to first.
void write_main_settings();
// The manual's address under a base (manual 1, 2 or 3; empty otherwise).
std::string manual_address(const char *base, int number);

// ---------------------------------------------------------------------------
// Main-window settings (section "main" of the settings file)
// ---------------------------------------------------------------------------

struct MainSettings {
    int auto_update;
    int maintain_view;
    int maintain_data;
    int layout;           // 0 vertical, 1 horizontal
    int full_frame;
    int spin_mode;
    int navigate_bbox;    // 0 normal, 1 bbox
    int perspective;
    int apply_operators;  // apply operators to all plots
    int replace_plots;
};
extern MainSettings main_settings;
void reset_main_settings();
void read_main_settings();

void open_manual(int number);
void save_settings(int answer);

#endif
