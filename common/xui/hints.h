// Hint windows shared by both programs: a short text that pops up near a
// button when the pointer rests on it.  One override-redirect window shows
// the current hint; the texts live in an AVL tree keyed by widget.  The
// engine puts a hint above its widget, the front end below.
#ifndef KVX_COMMON_XUI_HINTS_H
#define KVX_COMMON_XUI_HINTS_H

#include <X11/Intrinsic.h>

enum HintPlacement { HINT_ABOVE, HINT_BELOW };

// Colours of an 8-bit screen's colour cube; null in InitHints gives the
// screen's black text on white.
struct HintColors {
    unsigned long text;        // text and border
    unsigned long background;
    Colormap colormap;
};

void InitHints(Display *display, HintPlacement placement = HINT_ABOVE, const HintColors *colors = nullptr);
void AddHint(Widget widget, const char *text);   // the text is not copied
// Drops a widget's hint, and the hint waiting to show or shown for it: the
// owner of a widget with a hint calls it when the widget is destroyed.
void RemoveHint(Widget widget);
void SetHintsActive(int on);
void HideHint();
void CloseHints();
// Registered on every widget with a hint for enter, leave and motion
// events (non-maskable flag set).
void HintEventHandler(Widget widget, XtPointer data, XEvent *event, Boolean *go_on);

// The tree and the state, for tests.
const char *FindHint(Widget widget);
int HintTreeHeight();          // -1 empty, 0 one node
int HintTreeBalanced();        // every node's subtrees differ by at most one
int HintState();               // 0 idle, 1 waiting, 2 shown
int HintsAvailable();
Window HintWindow();
void SetHintDelay(unsigned long milliseconds);   // 200 at start

// Where a hint of size hw x hh goes for a widget whose top-left corner is at
// (wx, wy) on the root window and whose size is ww x wh, on a screen of
// sw x sh: a third of the way along the widget, 4 pixels above (or below);
// moved left off the right edge, and up by wh + hh + 10 off the bottom.
void HintPosition(HintPlacement placement, int wx, int wy, int ww, int wh, int hw, int hh, int sw, int sh,
                  int *x, int *y);

#endif
