/*
 * The visual of Ruv's own windows, and X pixels of colour-table entries.
 */
#include <X11/Xutil.h>

#include <map>
#include <utility>

#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/xdrivers.h"

namespace {

// Picks the X visual and colormap for the program's windows and turns colour-table entries into
// pixels for it. The chooser tries the wanted depths in turn and records the match in the shared
// ruv_x; the pixel function later reads ruv_x, so a visual has to be chosen first. Colormaps of
// fixed-colour visuals are cached and shared, while the colour-index case keeps its colormap and
// base pixel in ruv_display_defaults.
struct Wanted {
    int depth;
    int visual_class;
};

/* In the order tried. */
const Wanted WANTED[] = {{24, TrueColor}, {16, TrueColor}, {15, TrueColor}, {12, TrueColor},
                         {8, PseudoColor}};

/* Shared colormaps of the visuals with fixed colours, by display and visual. */
std::map<std::pair<Display *, VisualID>, Colormap> fixed_colormaps;

}  // namespace

Colormap xwin_window_colormap(Display *d, Window root, Visual *visual)
{
    int c = visual->c_class;
    // The other classes have cells that can be changed, so each call gives its window a new
    // colormap that is not cached.
    if (c != TrueColor && c != StaticColor && c != StaticGray)
        return XCreateColormap(d, root, visual, AllocNone);
    std::pair<Display *, VisualID> key{d, XVisualIDFromVisual(visual)};
    auto it = fixed_colormaps.find(key);
    if (it != fixed_colormaps.end())
        return it->second;
    Colormap cmap = XCreateColormap(d, root, visual, AllocNone);
    fixed_colormaps[key] = cmap;
    return cmap;
}

void xwin_forget_colormaps(void)
{
    // Only the map entries go; no XFreeColormap is called here. The next request creates a
    // colormap anew.
    fixed_colormaps.clear();
}

bool xwin_choose_visual(Display *d, XVisualInfo *chosen, Colormap *colormap)
{
    return xwin_choose_screen_visual(d, DefaultScreen(d), chosen, colormap);
}

bool xwin_choose_screen_visual(Display *d, int screen, XVisualInfo *chosen, Colormap *colormap)
{
    Window root = RootWindow(d, screen);
    for (const Wanted &w : WANTED) {
        XVisualInfo vi;
        if (!XMatchVisualInfo(d, screen, w.depth, w.visual_class, &vi))
            continue;
        ruv_x.visual = vi.visual;
        ruv_x.depth = vi.depth;
        // No colour masks means that pixels are indices into a colormap.
        ruv_x.color_index = vi.red_mask == 0 && vi.green_mask == 0 && vi.blue_mask == 0;
        if (ruv_x.color_index) {
            Colormap cmap = ruv_display_defaults.colormap;
            int base = ruv_display_defaults.base_pixel;
            // A colormap already in the defaults is reused with its base pixel; setup runs only
            // when there is none.
            if (!cmap) {
                if (x11_setup_colormap(d, root, vi.visual, &cmap, &base, 1) != 0)
                    continue;
                ruv_display_defaults.colormap = cmap;
                ruv_display_defaults.base_pixel = base;
            }
            *colormap = cmap;
        } else {
            *colormap = xwin_window_colormap(d, root, vi.visual);
            x11_init_pixel_format(d, vi.visual);
        }
        *chosen = vi;
        return true;
    }
    return false;
}

unsigned long xwin_entry_pixel(int ws, int index)
{
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    index = ruvgl_color_index(index);
    if (ruv_x.depth == 8 || ruv_x.color_index)
        return x11_cube_pixel(t->red[index], t->green[index], t->blue[index]);
    return x11_float_rgb_to_pixel(t->red[index], t->green[index], t->blue[index]);
}
