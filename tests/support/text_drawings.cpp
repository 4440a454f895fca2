/*
 * Interposes Xft's create and destroy calls: each wrapper forwards to the next definition found by
 * dlsym and moves one shared count.
 */
#include "tests/support/text_drawings.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

typedef struct _XftDraw XftDraw;

namespace {
int live = 0;
}

extern "C" XftDraw *XftDrawCreate(Display *dpy, Drawable drawable, Visual *visual, Colormap colormap)
{
    using Create = XftDraw *(*)(Display *, Drawable, Visual *, Colormap);
    // RTLD_NEXT skips this wrapper, which would otherwise find and call itself; the static keeps
    // the lookup to one.
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "XftDrawCreate"));
    XftDraw *draw = create(dpy, drawable, visual, colormap);
    if (draw)
        ++live;
    return draw;
}

extern "C" void XftDrawDestroy(XftDraw *draw)
{
    using Destroy = void (*)(XftDraw *);
    static const Destroy destroy = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "XftDrawDestroy"));
    if (draw)
        --live;
    destroy(draw);
}

int kvxtest::live_text_drawings() { return live; }
