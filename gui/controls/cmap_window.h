// The colour table window: one list of colour tables for the whole front
// end, edited on a spectrum bar, defined in the engine with "defct" and
// chosen per engine window with "ct".
#ifndef KVX_GUI_CMAP_WINDOW_H
#define KVX_GUI_CMAP_WINDOW_H

#include <X11/Intrinsic.h>

#include "gui/controls/color_tables.h"

// One engine window's choice.
struct ColorTableSelection {
    char table[80];     // the table's name, or a colour table file's path
    char fileName[80];  // a colour table file name
};

// Start-up (reads the settings, defines changed tables, selects the
// table), and the settings writer.
void colorInit();
void colorLoadConfig();
void colorWriteConfig();
void colorShow();
// Defines every changed control-point table, then selects the table.
void colorApply();
// With all set, every modified table is defined whole (for scripts).
void colorSendDefinitions(int all);
void colorSendTable();

// The active window's choice as records of the window switch.
void colorSetAttributes(void *selection);
void *colorNewAttributes();
void *colorCopyAttributes(const void *selection);
void colorFreeAttributes(void *selection);
// The engine copied window source's colours to window destination (both
// counted from 1): the choices follow.
void color_palette_message(int source, int destination);

// Reads a colour table file into the table of that path; 1 on success,
// 0 with the error shown.
int colorLoadFile(const char *path);

// For tests: the list, the selections, and a fresh start.
ColorTableList &color_table_list();
ColorTableSelection &color_current_selection();
bool color_window_built();
void color_reset_window();

#endif
