// Names the user chose (files and directories), shown in the front end's
// lists as the user's character set writes them (common/user_text.h,
// UTF-8 above all).  A list draws the bytes of its font's character set;
// a character that set or the font lacks, and a byte that is no character
// of the user's set, shows as '?'.
#ifndef KVX_GUI_SHOWN_NAMES_H
#define KVX_GUI_SHOWN_NAMES_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>

// The stand-in of a character the list cannot show.
constexpr char SHOWN_NAME_STAND_IN = '?';

// The bytes that show text in the list w (its default font).
std::string shown_name(Widget w, const char *text);
// The same as a compound string, freed by the caller.
XmString shown_name_string(Widget w, const char *text);

#endif
