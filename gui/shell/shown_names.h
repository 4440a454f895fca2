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

// Text in a text widget (a field or a log).  A toolkit widget holds and
// draws the bytes of its font's character set, and the keys a user types
// come in that set too, while the engine, the files and the settings speak
// the user's set (UTF-8 above all): text goes into a widget through
// shown_text and comes out through typed_text.
//
// Text for the widget w: as shown_name, but line ends and tabs stay.
std::string shown_text(Widget w, const char *text);
// What the widget w holds (its font's bytes) as text of the user's set.
// A text the program put there with widget_set_text and the user did not
// change comes back as it was put, even where the font lacked some of its
// characters.
std::string typed_text(Widget w, const char *bytes);
// A text field's or text's whole text, set and read through the two above.
void widget_set_text(Widget w, const char *text);
std::string widget_get_text(Widget w);

#endif
