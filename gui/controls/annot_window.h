// The annotation window: what the engine draws around the plots of the
// active window (legends, information lines, axes, triad, viewport and two
// banners).  Every engine window keeps its own settings: the window shows
// and edits the active window's; the others keep a stored copy in their
// WindowState.  Commands go out through annot_command_lines, only for the
// groups changed since they were last sent.
#ifndef KVX_GUI_ANNOT_WINDOW_H
#define KVX_GUI_ANNOT_WINDOW_H

#include "gui/controls/annot_commands.h"

void annotInit();
void annotLoadConfig();
void annotCreate();
void annotShow();
void annotApply();
// end 1: every line ends in ";"; all 1: all four groups, changeMask kept.
void annotSendCommand(int end, int all);
// The active window's annotation as its engine window shows it: the
// groups ever sent to it, with their present values (the movie's own
// engine starts from the same defaults).
void annotSendInForce(int end);
void annotWriteConfig();
// The stored settings of the window that becomes active (null: none).
void annotSetAttributes(void *record);
void *annotNewAttributes();
void annotFreeAttributes(void *record);
// Windows 1..16: source settings to destination, nothing sent.
void annotCopyWindow(int source, int destination);
void annotPaletteChangedCB(int *indices, int count);

// The records (tests).
AnnotAttributes &annot_current();
AnnotAttributes &annot_applied();
AnnotAttributes &annot_loaded();
bool annot_window_built();
bool annot_window_up();
// Back to unbuilt with the compiled defaults (tests).
void annot_reset_window();

#endif
