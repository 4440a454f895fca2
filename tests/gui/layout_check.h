// Checks of a window as the user sees it: every control in view, inside
// the window and beside (not over) its neighbours, every label's text
// whole; and pictures of windows as the screen shows them, read from the
// server's frame buffer.
#ifndef KVX_TESTS_GUI_LAYOUT_CHECK_H
#define KVX_TESTS_GUI_LAYOUT_CHECK_H

#include <X11/Intrinsic.h>

#include <functional>
#include <string>
#include <vector>

namespace kvxlayout {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool overlaps(const Box &o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool inside(const Box &o) const {
        return x >= o.x && y >= o.y && x + width <= o.x + o.width && y + height <= o.y + o.height;
    }
    std::string text() const;
};

// The widget's outer box (border included) in the coordinates of `in`.
Box box_in(Widget in, Widget w);
bool viewable(Widget w);

// Reports (through `report`, one line a fault, each beginning with
// `window`) the controls under `root` that are not in view, that reach out
// of `shell`'s window, that lie over a neighbour, or whose label or
// read-only one-line text is cut; at most `limit` faults.  A scrolled
// window's work area may be larger than its view (it scrolls): only the
// view and its scroll bars are looked at there.  Returns the count.
int layout_faults(const std::string &window, Widget shell, Widget root,
                  const std::function<void(const std::string &)> &report, int limit = 20);
// The same, gathered.
std::vector<std::string> layout_faults(const std::string &window, Widget shell);

// Why a label's or button's text, or a read-only one-line text's value,
// does not fit the room its widget gives it; "" when it fits.
std::string text_cut(Widget w);

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top first, three bytes a pixel
    bool empty() const { return rgb.empty(); }
    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The window's picture as the screen shows it: the pixels of the root
// window over the window's box, cut to the screen (a window that another
// covers shows what covers it, as `import -window` gives it), read in
// this process rather than by a program started for each picture; empty
// when the window is not viewable or the read failed.
Picture grab_window(Display *display, Window window);
// Reads a binary PPM file (P6, maximum 255); empty when it is not one.
Picture read_ppm(const std::string &path);
// The number of distinct colours in the box (clipped to the picture).
int colours_in(const Picture &p, const Box &box);
// The number of bands of neighbouring rows in the box that hold a pixel
// darker than `dark` (the sum of the three components): the lines of dark
// text on a light ground.
int dark_bands_in(const Picture &p, const Box &box, int dark = 200);

}  // namespace kvxlayout

#endif
