// Motif draws the texts of its labels and buttons through an Xft drawing
// that it makes the first time a widget's window shows a text and keeps,
// by window, for the life of the program: destroying the widget does not
// free it, nor its entry in the toolkit's table.  A program that makes and
// destroys windows full of labels would grow by a kilobyte or two for
// every window so made.  ReleaseTextDrawings frees the drawings kept for
// the windows of a widget and all its descendants; it is called on a tree
// about to be destroyed, while its windows still exist.
#ifndef KVX_COMMON_XUI_XFT_DRAWS_H
#define KVX_COMMON_XUI_XFT_DRAWS_H

#include <X11/Intrinsic.h>

void ReleaseTextDrawings(Widget root);

// Whether the toolkit in use keeps such drawings (a Motif built with Xft);
// without it ReleaseTextDrawings does nothing.
bool TextDrawingsKept();

#endif
