#include "common/xui/xft_draws.h"

#include <X11/StringDefs.h>

// The toolkit's own table of drawings by window.  Its two entry points are
// exported by a Motif built with Xft but declared in none of its headers;
// they are weak here so that a Motif without them leaves both null.  The
// first returns the window's drawing, making one when the window has none;
// the second frees a drawing and removes the window's entry.
extern "C" {
void *_XmXftDrawCreate(Display *display, Window window) __attribute__((weak));
void _XmXftDrawDestroy(Display *display, Window window, void *draw) __attribute__((weak));
}

namespace {

// The display's destroy hook.  Xt calls it for every widget of a tree
// being destroyed, the children before their parent, before any window of
// the tree goes.
void on_destroy(Widget, XtPointer, XtPointer call_data)
{
    Widget w = static_cast<XtDestroyHookData>(call_data)->widget;
    if (!XtIsWidget(w) || !XtIsRealized(w))
        return;
    Display *display = XtDisplay(w);
    Window window = XtWindow(w);
    if (void *draw = _XmXftDrawCreate(display, window))
        _XmXftDrawDestroy(display, window, draw);
}

}  // namespace

bool TextDrawingsKept() { return _XmXftDrawCreate && _XmXftDrawDestroy; }

void ReleaseTextDrawingsOnDestroy(Display *display)
{
    if (TextDrawingsKept())
        XtAddCallback(XtHooksOfDisplay(display), XtNdestroyHook, on_destroy, nullptr);
}
