// Hint windows (see hints.h).
#include "common/xui/hints.h"

#include <X11/Xlib.h>
#include <X11/StringDefs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// Pops up a short text beside a widget once the pointer has stayed in it for a delay.
// HintEventHandler drives it through the state shared in `hints`: entering starts a timer, the
// timer's callback looks the text up, places the window and draws, and leaving or moving on hides
// it. Texts sit in a height-balanced tree ordered by widget address, whose editing functions
// return the new subtree root for the caller to store. InitHints has to come before hints are
// switched on, because drawing uses its font, window and GC unchecked; after CloseHints it does
// nothing.
struct HintNode {
    Widget widget;
    const char *text;
    HintNode *left = nullptr, *right = nullptr;
    int height = 0;
};

// `available` starts at 1, so hints can be added before InitHints; a missing font or CloseHints
// sets it to 0, and nothing sets it back. `state` is 0 idle, 1 timer running, 2 window shown.
struct HintModule {
    int available = 1;
    int active = 0;
    int state = 0;
    unsigned long delay = 200;
    int motions = 0;
    Widget current = nullptr;
    HintNode *tree = nullptr;
    Display *display = nullptr;
    Window window = 0;
    XFontStruct *font = nullptr;
    GC gc = nullptr;
    unsigned long text_pixel = 0, background_pixel = 0;
    HintPlacement placement = HINT_ABOVE;
    XtIntervalId timer = 0;
} hints;

const char HINT_FONT[] = "-adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*";

// An empty subtree counts as -1, so that a leaf comes out as 1 + max(-1, -1) = 0.
int height_of(const HintNode *n) { return n ? n->height : -1; }
void fix_height(HintNode *n) { n->height = 1 + std::max(height_of(n->left), height_of(n->right)); }
// Compared as integers, because the language does not define an order for pointers to unrelated
// objects.
bool less(Widget a, Widget b) { return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b); }

// Needs a left child. The old root n now hangs below l, so its height must be corrected first: l's
// is computed from it.
HintNode *rotate_right(HintNode *n) {
    HintNode *l = n->left;
    n->left = l->right;
    l->right = n;
    fix_height(n);
    fix_height(l);
    return l;
}

HintNode *rotate_left(HintNode *n) {
    HintNode *r = n->right;
    n->right = r->left;
    r->left = n;
    fix_height(n);
    fix_height(r);
    return r;
}

// Adding a widget again only replaces its text. Otherwise the key tells which side grew: after 30,
// 20, the key 10 gives node 30 a difference of 1 - (-1) = 2 and one right rotation puts 20 on top;
// after 30, 10, the key 20 lies inside, so 10 is first rotated left.
HintNode *insert(HintNode *n, Widget widget, const char *text) {
    if (!n) {
        HintNode *node = new HintNode;
        node->widget = widget;
        node->text = text;
        return node;
    }
    if (widget == n->widget) {
        n->text = text;
        return n;
    }
    if (less(widget, n->widget)) {
        n->left = insert(n->left, widget, text);
        if (height_of(n->left) - height_of(n->right) == 2) {
            if (less(widget, n->left->widget))
                n = rotate_right(n);
            else
                n->left = rotate_left(n->left), n = rotate_right(n);
        }
    } else {
        n->right = insert(n->right, widget, text);
        if (height_of(n->right) - height_of(n->left) == 2) {
            if (!less(widget, n->right->widget))
                n = rotate_left(n);
            else
                n->right = rotate_right(n->right), n = rotate_left(n);
        }
    }
    fix_height(n);
    return n;
}

// Used after a removal, when no new key shows which side is heavy, so the grandchildren's heights
// decide.
HintNode *rebalance(HintNode *n) {
    fix_height(n);
    int d = height_of(n->left) - height_of(n->right);
    if (d > 1) {
        // Equal heights must take the single rotation; a double one could leave the left child out
        // of balance.
        if (height_of(n->left->left) < height_of(n->left->right)) n->left = rotate_left(n->left);
        return rotate_right(n);
    }
    if (d < -1) {
        if (height_of(n->right->right) < height_of(n->right->left)) n->right = rotate_right(n->right);
        return rotate_left(n);
    }
    return n;
}

// Takes the leftmost node out of the subtree n into *least.
HintNode *take_least(HintNode *n, HintNode **least) {
    // The least node has no left child, so its right subtree can take its place. Its own links
    // stay stale until erase sets them.
    if (!n->left) {
        *least = n;
        return n->right;
    }
    n->left = take_least(n->left, least);
    return rebalance(n);
}

// A widget that is not in the tree leaves it as it was.
HintNode *erase(HintNode *n, Widget widget) {
    if (!n) return nullptr;
    if (widget == n->widget) {
        HintNode *left = n->left, *right = n->right;
        delete n;
        if (!right) return left;
        // The next larger node replaces the deleted one: removing 20 from a root 20 with 10 on its
        // left and 30, 40 on its right puts 30 on top, with 10 and 40 below it.
        HintNode *least = nullptr;
        right = take_least(right, &least);
        least->left = left;
        least->right = right;
        return rebalance(least);
    }
    if (less(widget, n->widget))
        n->left = erase(n->left, widget);
    else
        n->right = erase(n->right, widget);
    return rebalance(n);
}

void free_tree(HintNode *n) {
    if (!n) return;
    free_tree(n->left);
    free_tree(n->right);
    delete n;
}

// Relies on the stored heights and does not measure the subtrees anew.
bool balanced(const HintNode *n) {
    if (!n) return true;
    int d = height_of(n->left) - height_of(n->right);
    return d >= -1 && d <= 1 && balanced(n->left) && balanced(n->right);
}

const HintNode *lookup(Widget widget) {
    const HintNode *n = hints.tree;
    while (n && n->widget != widget) n = less(widget, n->widget) ? n->left : n->right;
    return n;
}

void cancel_timer() {
    if (hints.timer) XtRemoveTimeOut(hints.timer);
    hints.timer = 0;
}

void show_hint(XtPointer data, XtIntervalId *) {
    // Xt drops a timeout once it fires, so the id is forgotten here lest cancel_timer remove it
    // again.
    hints.timer = 0;
    Widget widget = static_cast<Widget>(data);
    if (!hints.active || !hints.available || widget != hints.current || hints.state != 1) return;
    const HintNode *node = lookup(widget);
    if (!node) return;
    int length = static_cast<int>(std::strlen(node->text));
    int direction, ascent, descent;
    XCharStruct overall;
    XTextExtents(hints.font, node->text, length, &direction, &ascent, &descent, &overall);
    // Leaves 5 pixels on each side of the text. With ascent 11 and descent 3 the window is 24 high
    // and the baseline lies at 16.
    int width = overall.width + 10;
    int height = ascent + descent + 10;
    Dimension ww = 0, wh = 0;
    XtVaGetValues(widget, XtNwidth, &ww, XtNheight, &wh, nullptr);
    Position rx = 0, ry = 0;
    XtTranslateCoords(widget, 0, 0, &rx, &ry);
    Screen *screen = XtScreen(widget);
    int x, y;
    HintPosition(hints.placement, rx, ry, ww, wh, width, height, WidthOfScreen(screen), HeightOfScreen(screen), &x, &y);
    XMoveResizeWindow(hints.display, hints.window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetWindowBackground(hints.display, hints.window, hints.background_pixel);
    XSetWindowBorder(hints.display, hints.window, hints.text_pixel);
    XClearWindow(hints.display, hints.window);
    // Mapping comes before drawing, since what is drawn into an unmapped window is lost.
    XMapRaised(hints.display, hints.window);
    XFlush(hints.display);
    XSetForeground(hints.display, hints.gc, hints.text_pixel);
    XDrawString(hints.display, hints.window, hints.gc, 5, ascent + 5, node->text, length);
    XFlush(hints.display);
    hints.state = 2;
    hints.motions = 0;
}

void enter(Widget widget) {
    if (!hints.active || !hints.available) return;
    hints.current = widget;
    // Keeps at most one timer pending when the pointer passes from widget to widget.
    cancel_timer();
    if (lookup(widget)) {
        hints.state = 1;
        hints.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget), hints.delay, show_hint, widget);
    } else {
        hints.state = 0;
    }
}
}  // namespace

// With wx 300, wy 200, ww 60, wh 30 and a hint of 100 x 24, x is 320 and y is 172 above or 234
// below.
void HintPosition(HintPlacement placement, int wx, int wy, int ww, int wh, int hw, int hh, int sw, int sh, int *x,
                  int *y) {
    *x = wx + ww / 3;
    *y = placement == HINT_ABOVE ? wy - hh - 4 : wy + wh + 4;
    // The 2 covers the window's one-pixel border on both sides. On a screen 400 wide, 320 + 102 is
    // too far, so x becomes 298.
    if (*x + hw + 2 > sw) *x = sw - hw - 2;
    // Turns a hint below into one above: on a screen 250 high, 234 - 64 = 170, which is wy - hh -
    // 6.
    if (*y + hh + 2 > sh) *y -= wh + hh + 10;
}

void InitHints(Display *display, HintPlacement placement, const HintColors *colors) {
    if (!hints.available || hints.window) return;
    hints.display = display;
    hints.placement = placement;
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    hints.text_pixel = colors ? colors->text : BlackPixel(display, screen);
    hints.background_pixel = colors ? colors->background : WhitePixel(display, screen);
    XSetWindowAttributes attributes;
    unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
    // Keeps the window manager from framing or placing the window.
    attributes.override_redirect = True;
    attributes.background_pixel = hints.background_pixel;
    attributes.border_pixel = hints.text_pixel;
    if (colors && colors->colormap) {
        attributes.colormap = colors->colormap;
        mask |= CWColormap;
    }
    hints.window = XCreateWindow(display, root, 0, 0, 10, 10, 1, CopyFromParent, InputOutput, CopyFromParent, mask,
                                 &attributes);
    hints.font = XLoadQueryFont(display, HINT_FONT);
    if (!hints.font) {
        std::fputs("Desired font unavailable. Hints will not display.\n", stdout);
        std::fflush(stdout);
        // Without a font the whole module is switched off; later calls to add, activate or enter
        // return at once.
        XDestroyWindow(display, hints.window);
        hints.window = 0;
        hints.available = 0;
        return;
    }
    XGCValues values;
    values.font = hints.font->fid;
    // A GC made for the root also fits the hint window, which copies the root's depth.
    hints.gc = XCreateGC(display, root, GCFont, &values);
}

void AddHint(Widget widget, const char *text) {
    if (!hints.available || !widget || !text) return;
    hints.tree = insert(hints.tree, widget, text);
}

void RemoveHint(Widget widget) {
    hints.tree = erase(hints.tree, widget);
    // Hiding also cancels a pending timer, so show_hint is not called later with this widget.
    if (hints.current == widget) {
        if (hints.state) HideHint();
        hints.current = nullptr;
    }
}

void SetHintsActive(int on) {
    if (!hints.available) return;
    if (on) {
        hints.active = 1;
        return;
    }
    if (hints.state) HideHint();
    hints.active = 0;
}

// Serves a waiting hint as well as a shown one; unmapping a window that is not mapped has no
// effect.
void HideHint() {
    cancel_timer();
    if (hints.available && hints.window) {
        XUnmapWindow(hints.display, hints.window);
        XFlush(hints.display);
    }
    hints.state = 0;
}

void CloseHints() {
    free_tree(hints.tree);
    hints.tree = nullptr;
    // Must run while the window and `available` are still set, as HideHint tests both before it
    // unmaps.
    HideHint();
    if (hints.window) XDestroyWindow(hints.display, hints.window);
    if (hints.gc) XFreeGC(hints.display, hints.gc);
    if (hints.font) XFreeFont(hints.display, hints.font);
    hints.window = 0;
    hints.gc = nullptr;
    hints.font = nullptr;
    hints.available = 0;
    hints.active = 0;
    hints.current = nullptr;
}

void HintEventHandler(Widget widget, XtPointer, XEvent *event, Boolean *) {
    switch (event->type) {
    case EnterNotify:
        enter(widget);
        break;
    case LeaveNotify:
        HideHint();
        break;
    case MotionNotify:
        // Small movements are tolerated: the eleventh motion event after the hint appears hides
        // it, and it returns only after another enter event.
        if (hints.state == 2 && ++hints.motions > 10) HideHint();
        break;
    default:
        break;
    }
}

const char *FindHint(Widget widget) {
    const HintNode *n = lookup(widget);
    return n ? n->text : nullptr;
}
int HintTreeHeight() { return height_of(hints.tree); }
int HintTreeBalanced() { return balanced(hints.tree); }
int HintState() { return hints.state; }
int HintsAvailable() { return hints.available; }
Window HintWindow() { return hints.window; }
void SetHintDelay(unsigned long milliseconds) { hints.delay = milliseconds; }
