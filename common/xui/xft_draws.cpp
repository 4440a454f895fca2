#include "common/xui/xft_draws.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/CompositeP.h>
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

void release(Widget w)
{
    if (!w)
        return;
    if (XtIsWidget(w) && XtIsRealized(w)) {
        Display *display = XtDisplay(w);
        Window window = XtWindow(w);
        if (void *draw = _XmXftDrawCreate(display, window))
            _XmXftDrawDestroy(display, window, draw);
    }
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            release(c->composite.children[i]);
    }
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; ++i)
            release(w->core.popup_list[i]);
}

// The display's destroy hook, called with the widget given to
// XtDestroyWidget: its windows go only once its tree is destroyed.
void on_destroy(Widget, XtPointer, XtPointer call_data)
{
    release(static_cast<XtDestroyHookData>(call_data)->widget);
}

}  // namespace

bool TextDrawingsKept() { return _XmXftDrawCreate && _XmXftDrawDestroy; }

void ReleaseTextDrawingsOnDestroy(Display *display)
{
    if (TextDrawingsKept())
        XtAddCallback(XtHooksOfDisplay(display), XtNdestroyHook, on_destroy, nullptr);
}
