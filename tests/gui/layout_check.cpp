// Checks of a window's controls and pictures of windows (see layout_check.h).
#include "tests/gui/layout_check.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace kvxlayout {

// Gives a box in the form "8,18 54x24", position first, for use inside fault lines.
std::string Box::text() const {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// Both origins are taken in root coordinates and subtracted, so `w` may sit any number of levels
// below `in`. XtTranslateCoords gives the corner inside the border, hence the border is taken off
// the position and added twice to the size: with `in` at 100, `w` at 110, a border of 2 and a
// width of 50, x is 8 and the width 54.
Box box_in(Widget in, Widget w) {
    Position sx = 0, sy = 0, wx = 0, wy = 0;
    XtTranslateCoords(in, 0, 0, &sx, &sy);
    XtTranslateCoords(w, 0, 0, &wx, &wy);
    Dimension width = 0, height = 0, border = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, XmNborderWidth, &border, nullptr);
    return {wx - sx - border, wy - sy - border, width + 2 * border, height + 2 * border};
}

// Mapping the widget alone is not enough: the server answers IsViewable only when every ancestor
// is mapped too. An unrealized widget has no window to ask about, so that is settled first.
// Gadgets have no window of their own; walk() passes their parent instead.
bool viewable(Widget w) {
    if (!XtIsRealized(w)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

namespace {

// The children that walk() has to look at. A widget that is not a composite has none, which ends
// the recursion. The list read from XmNchildren belongs to the widget and must not be freed.
std::vector<Widget> managed_children(Widget w) {
    std::vector<Widget> out;
    if (!XtIsComposite(w)) return out;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XtIsManaged(children[i]) && !XtIsShell(children[i])) out.push_back(children[i]);
    if (XmIsScrolledWindow(w)) {
        // A bar that is not needed is put just past the window's right or
        // bottom edge, out of view.
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        // A bar counts only when its corner lies inside the window: in one 200 wide, a bar at x
        // 185 is kept and one at x 200 is dropped.
        std::vector<Widget> bars;
        for (Widget c : out) {
            Position x = 0, y = 0;
            XtVaGetValues(c, XmNx, &x, XmNy, &y, nullptr);
            if (XmIsScrollBar(c) && x < width && y < height) bars.push_back(c);
        }
        // Only the bars are returned, so walk() never descends into what the window scrolls, where
        // controls may rightly lie outside the view.
        return bars;
    }
    return out;
}

// The width and height a text takes in the widget's font.
bool extent(Widget w, XmString s, Dimension *width, Dimension *height) {
    // False means the text could not be measured, with no render table or no string; width and
    // height are then left as they were, and text_cut() takes the text as fitting.
    XmRenderTable table = nullptr;
    XtVaGetValues(w, XmNrenderTable, &table, nullptr);
    if (!table || !s) return false;
    XmStringExtent(table, s, width, height);
    return true;
}

// An exact fit is no fault. A text of 50x14 in a room of 48x20 gives "its label needs 50x14, has
// 48x20" when `what` is "its label".
std::string cut(const char *what, int need_w, int need_h, int room_w, int room_h) {
    if (need_w <= room_w && need_h <= room_h) return "";
    return std::string(what) + " needs " + std::to_string(need_w) + "x" + std::to_string(need_h) + ", has " +
           std::to_string(room_w) + "x" + std::to_string(room_h);
}

}  // namespace

std::string text_cut(Widget w) {
    Dimension width = 0, height = 0, highlight = 0, shadow = 0, mw = 0, mh = 0;
    // The parts common to labels and text widgets. They start at zero, so a resource the widget
    // does not have takes nothing from the room.
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, XmNhighlightThickness, &highlight, XmNshadowThickness,
                  &shadow, XmNmarginWidth, &mw, XmNmarginHeight, &mh, nullptr);
    if (XmIsLabel(w) || XmIsLabelGadget(w)) {
        unsigned char type = XmSTRING;
        XtVaGetValues(w, XmNlabelType, &type, nullptr);
        // A label showing a pixmap has no text to measure.
        if (type != XmSTRING) return "";
        Dimension left = 0, right = 0, top = 0, bottom = 0;
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, XmNmarginLeft, &left, XmNmarginRight, &right, XmNmarginTop, &top,
                      XmNmarginBottom, &bottom, nullptr);
        Dimension tw = 0, th = 0;
        bool known = extent(w, s, &tw, &th);
        // XmNlabelString hands out a copy, which is freed here, ahead of the returns below.
        if (s) XmStringFree(s);
        if (!known || tw == 0) return "";
        // Highlight, shadow and margin stand on both sides and count twice; the left and right
        // margins count once each. With a width of 60 and 2 for each of the three, 60 - 12 leaves
        // 48. The sum is done in int, so a widget smaller than its decorations gives a negative
        // room, not a huge one.
        int room_w = width - 2 * (highlight + shadow + mw) - left - right;
        int room_h = height - 2 * (highlight + shadow + mh) - top - bottom;
        return cut("its label", tw, th, room_w, room_h);
    }
    // A read-only line of text shows its whole value, or it is cut.
    bool line = false;
    // Stays null for editable text, multi-line text and any other class of widget, which means
    // there is nothing to check.
    char *value = nullptr;
    if (XmIsTextField(w)) {
        line = !XmTextFieldGetEditable(w);
        if (line) value = XmTextFieldGetString(w);
    } else if (XmIsText(w)) {
        int mode = XmMULTI_LINE_EDIT;
        XtVaGetValues(w, XmNeditMode, &mode, nullptr);
        line = mode == XmSINGLE_LINE_EDIT && !XmTextGetEditable(w);
        if (line) value = XmTextGetString(w);
    }
    if (!value) return "";
    std::string text = value;
    XtFree(value);
    if (text.empty()) return "";
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    Dimension tw = 0, th = 0;
    bool known = extent(w, s, &tw, &th);
    XmStringFree(s);
    if (!known) return "";
    // Zero is passed for both heights, so that only the width decides.
    return cut("its text", tw, 0, width - 2 * (highlight + shadow + mw), 0);
}

namespace {

// Checks the children of `root`, then their children in turn. `faults` refers to the counter that
// the `fault` callback raises in layout_faults(), so each level of the recursion sees the current
// count without passing it back.
void walk(const std::string &window, Widget shell, Widget root, const std::function<void(const std::string &)> &fault,
          const int &faults, int limit) {
    Dimension shell_width = 0, shell_height = 0;
    XtVaGetValues(shell, XmNwidth, &shell_width, XmNheight, &shell_height, nullptr);
    // `boxes` and `shown` run in parallel: the same index means the same control in the overlap
    // test below.
    std::vector<Box> boxes;
    std::vector<Widget> shown;
    for (Widget c : managed_children(root)) {
        // A control kept in its place but hidden (the message window's
        // count of further messages) is out of view on purpose.
        if (XtIsWidget(c) && !c->core.mapped_when_managed) continue;
        // Measured against the shell at every depth, so one box serves both the edge test and the
        // comparison with neighbours. It is stored before the tests, so a control found not in
        // view still takes part in the overlap test.
        Box b = box_in(shell, c);
        boxes.push_back(b);
        shown.push_back(c);
        std::string name = window + " " + XtName(c);
        // A gadget is drawn in its parent's window, so the parent's state stands for it.
        bool mapped = XtIsWidget(c) ? viewable(c) : viewable(XtParent(c));
        if (!mapped || b.width < 2 || b.height < 2) {
            fault(name + " is not in view");
            continue;
        }
        // Touching the edge is allowed: x 50 with width 50 just fits a shell 100 wide.
        if (b.x < 0 || b.y < 0 || b.x + b.width > shell_width || b.y + b.height > shell_height)
            fault(name + " reaches out of its window (" + b.text() + " in " + std::to_string(shell_width) + "x" +
                  std::to_string(shell_height) + ")");
        std::string why = text_cut(c);
        if (!why.empty()) fault(name + " cuts " + why);
        // Reaching the limit only stops the descent; the remaining controls of the levels already
        // begun are still checked and counted.
        if (faults < limit) walk(window, shell, c, fault, faults, limit);
    }
    // A picture may carry its buttons on it: drawing areas are left out.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (!XmIsDrawingArea(shown[i]) && !XmIsDrawingArea(shown[j]) && boxes[i].overlaps(boxes[j]))
                fault(window + " " + XtName(shown[i]) + " lies over " + XtName(shown[j]));
}

}  // namespace

// Counts every fault found but passes on only the first `limit`, so the result may be larger than
// the number of lines reported.
int layout_faults(const std::string &window, Widget shell, Widget root,
                  const std::function<void(const std::string &)> &report, int limit) {
    int faults = 0;
    walk(window, shell, root,
         [&](const std::string &line) {
             if (faults++ < limit) report(line);
         },
         faults, limit);
    return faults;
}

// The shell serves as its own root, and the default limit bounds the lines gathered.
std::vector<std::string> layout_faults(const std::string &window, Widget shell) {
    std::vector<std::string> lines;
    layout_faults(window, shell, shell, [&](const std::string &line) { lines.push_back(line); });
    return lines;
}

Picture read_ppm(const std::string &path) {
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic) || magic != "P6") return p;
    // Reads one header number, skipping white space and any comment lines before it.
    auto number = [&](int *v) {
        // Comments run from "#" to the end of their line.
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        return static_cast<bool>(in >> *v);
    };
    // Returns a fresh Picture because `p` may already hold a width and height by now.
    if (!number(&p.width) || !number(&p.height) || !number(&max) || max != 255 || p.width <= 0 || p.height <= 0)
        return Picture{};
    // Exactly one byte separates the maximum from the pixels. Skipping white space here could
    // swallow pixel bytes that happen to have such values.
    in.get();
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    // A file with too few pixel bytes gives an empty picture, not a partly filled one.
    if (!in.read(reinterpret_cast<char *>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())))
        return Picture{};
    return p;
}

// Each component of a pixel of a true-colour visual, scaled to 0..255.
unsigned char component(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit, and the loop below would never find one.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    // Scales by the mask's own largest value, so any component width reaches 255. For mask 0xF800
    // the shift is 11 and `top` 31; a pixel of 0x8000 gives 16, and 16 * 255 / 31 is 131.
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

Picture grab_window(Display *display, Window window) {
    // Waits until the server has handled the requests already sent on this connection, so drawing
    // asked for before the call is in the picture.
    XSync(display, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return Picture{};
    Window root = a.root, child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return Picture{};
    // The part of the window on the screen, as the screen shows it.
    const int left = std::max(x, 0), top = std::max(y, 0);
    // XGetImage fails on a rectangle that leaves the screen, hence the clipping. A window at x -10
    // and 200 wide gives left 0 and right 190: the picture is 190 wide, and its column 0 is the
    // window's column 10.
    const int right = std::min(x + a.width, WidthOfScreen(a.screen));
    const int bottom = std::min(y + a.height, HeightOfScreen(a.screen));
    if (right <= left || bottom <= top) return Picture{};
    XImage *image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image) return Picture{};
    Picture p;
    p.width = right - left;
    p.height = bottom - top;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    // The pixels come from the root window, so the screen's default visual and colormap decode
    // them, whatever visual the window itself has.
    Visual *visual = DefaultVisualOfScreen(a.screen);
    const bool true_colour = visual->c_class == TrueColor || visual->c_class == DirectColor;
    std::map<unsigned long, XColor> cells;  // the colours of a colour-mapped screen's pixels
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col) {
            const unsigned long pixel = XGetPixel(image, col, row);
            unsigned char *c = &p.rgb[(static_cast<std::size_t>(row) * p.width + col) * 3];
            if (true_colour) {
                c[0] = component(pixel, visual->red_mask);
                c[1] = component(pixel, visual->green_mask);
                c[2] = component(pixel, visual->blue_mask);
            } else {
                // The first pass only collects the distinct pixel values, so that one request to
                // the server can look up all the colours.
                cells[pixel].pixel = pixel;
            }
        }
    if (!true_colour) {
        std::vector<XColor> colours;
        for (const auto &cell : cells) colours.push_back(cell.second);
        // Reads the `pixel` field of each entry and fills in its red, green and blue.
        XQueryColors(display, DefaultColormapOfScreen(a.screen), colours.data(), static_cast<int>(colours.size()));
        for (const XColor &colour : colours) cells[colour.pixel] = colour;
        for (int row = 0; row < p.height; ++row)
            for (int col = 0; col < p.width; ++col) {
                const XColor &colour = cells[XGetPixel(image, col, row)];
                unsigned char *c = &p.rgb[(static_cast<std::size_t>(row) * p.width + col) * 3];
                // X colours have 16 bits a component; the high byte is kept, so 65535 becomes 255.
                c[0] = static_cast<unsigned char>(colour.red >> 8);
                c[1] = static_cast<unsigned char>(colour.green >> 8);
                c[2] = static_cast<unsigned char>(colour.blue >> 8);
            }
    }
    XDestroyImage(image);
    return p;
}

// Packs the three bytes into one number as the key, so 18, 52, 86 becomes 0x123456. A box wholly
// outside the picture gives 0.
int colours_in(const Picture &p, const Box &box) {
    std::set<long> seen;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, p.height); ++y)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, p.width); ++x) {
            const unsigned char *c = p.at(x, y);
            seen.insert(c[0] << 16 | c[1] << 8 | c[2]);
        }
    return static_cast<int>(seen.size());
}

int dark_bands_in(const Picture &p, const Box &box, int dark) {
    int bands = 0;
    bool in_band = false;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, p.height); ++y) {
        bool has = false;
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, p.width) && !has; ++x) {
            const unsigned char *c = p.at(x, y);
            // The comparison is strict: with `dark` at 200, a grey of 60 (sum 180) counts and one
            // of 70 (sum 210) does not. The first such pixel ends the row.
            has = c[0] + c[1] + c[2] < dark;
        }
        // A band is counted at its first row only. Rows dark, dark, light, dark give 2; two lines
        // of text with no light row between them count as one.
        if (has && !in_band) ++bands;
        in_band = has;
    }
    return bands;
}

}  // namespace kvxlayout
