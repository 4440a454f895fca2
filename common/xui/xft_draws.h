// Motif draws the texts of its labels and buttons through an Xft drawing
// that it makes the first time a widget's window shows a text and keeps,
// by window, for the life of the program: destroying the widget does not
// free it, nor its entry in the toolkit's table.  A program that makes and
// destroys widgets (windows full of buttons, rows of toggles rebuilt for
// each file) would grow by a hundred bytes or so for every one of them.
// ReleaseTextDrawingsOnDestroy has the drawing of every widget of the
// display freed as the widget is destroyed, while its window still exists.
#ifndef KVX_COMMON_XUI_XFT_DRAWS_H
#define KVX_COMMON_XUI_XFT_DRAWS_H

#include <X11/Intrinsic.h>

void ReleaseTextDrawingsOnDestroy(Display *display);

// Whether the toolkit in use keeps such drawings (a Motif built with Xft);
// without it ReleaseTextDrawingsOnDestroy does nothing.
bool TextDrawingsKept();

#endif
