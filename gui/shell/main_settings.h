// The main window's own settings file section, and its manuals.
#ifndef KVX_GUI_MAIN_SETTINGS_H
#define KVX_GUI_MAIN_SETTINGS_H

#include <string>

// save_settings (korvex.h): on a yes (1), empties the store, has every
// window write its section, adds the section "main" and writes the file.
// The section "main", its entries made last to first.
void write_main_settings();
// The manual's address under a base (manual 1, 2 or 3; empty otherwise).
std::string manual_address(const char *base, int number);

#endif
