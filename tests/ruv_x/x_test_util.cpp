/*
 * Drives Ruv against a live X server and turns what was drawn into pixel arrays that can be
 * compared. open_ruv_on_screen comes first; make_scenes and open_window work on the Ruv it opened,
 * the read-back functions follow, and close_ruv ends the run. The functions share the global
 * ruv_x, whose display and windows[ws - 1] they use unchecked, so ws counts from 1 and capture and
 * pixel_values need an open window. Opening starts with the same full reset as closing, so state
 * left by an earlier test does not carry over.
 */
#include "x_test_util.h"

#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ruv/drivers/gl_offscreen.h"
#include "ruv/ruvdraw.h"
#include "ruv/x_pixels.h"

namespace xtest {

namespace {

// DISPLAY as it stood at the first open. It is read once only, because later calls would find the
// name already rewritten for some screen.
std::string original_display;
bool saved = false;

double now()
{
    timeval t;
    gettimeofday(&t, nullptr);
    return t.tv_sec + t.tv_usec * 1e-6;
}

/* Keeps the GLX library's rendering driver loaded to the end, so that the
 * leak checker names it (scripts/lsan.supp) instead of an unknown module. */
int pin_driver(struct dl_phdr_info *info, size_t, void *)
{
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    // The size test keeps size() - 7 from wrapping on short names. RTLD_NOLOAD matches only a
    // library already in the process, and RTLD_NODELETE then keeps it there whatever is closed
    // later.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero lets dl_iterate_phdr go on to the next library; any other value would end the walk.
    return 0;
}

}  // namespace

void pin_gl_driver()
{
    dl_iterate_phdr(pin_driver, nullptr);
}

namespace {

void reset_all()
{
    // Comes before anything is closed: once the driver has been unloaded, RTLD_NOLOAD would no
    // longer find it.
    pin_gl_driver();
    /* The drivers free what they hold on the display before it closes. */
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS && ruv_system_state == RUV_PHOP; ws++)
        if (wsl_is_closed(ws) == 0)
            PCloseWorkstation(ws);
    ruv_reset();
    xwin_input_reset();
    if (ruv_x.display)
        XCloseDisplay(ruv_x.display);
    // Comes after the close, which still takes the display pointer from ruv_x.
    ruv_x_reset();
}

}  // namespace

bool open_ruv_on_screen(int screen)
{
    if (!saved) {
        const char *d = std::getenv("DISPLAY");
        original_display = d ? d : "";
        saved = true;
    }
    reset_all();
    if (original_display.empty())
        return false;
    std::string base = original_display;
    std::size_t colon = base.rfind(':');
    // The search for the screen's dot starts at the last colon, so dots in a host name are left
    // alone: for screen 1, a.b:10.0 becomes a.b:10.1, and :99, which has no dot, becomes :99.1.
    std::size_t dot = base.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos)
        base.resize(dot);
    std::string name = base + "." + std::to_string(screen);
    setenv("DISPLAY", name.c_str(), 1);
    if (!xwin_display())
        return false;
    // Screens count from 0, so screen 1 needs a count of at least 2. On this return the display
    // stays open and DISPLAY stays changed until the next reset or close_ruv.
    if (ScreenCount(ruv_x.display) <= screen)
        return false;
    POpenPhigs(nullptr, 0, nullptr);
    return true;
}

void close_ruv()
{
    reset_all();
    if (saved)
        setenv("DISPLAY", original_display.c_str(), 1);
}

namespace {

/* The next number of a PPM header, skipping blanks and # comments. */
bool header_number(FILE *f, int *value)
{
    int c = std::fgetc(f);
    for (;;) {
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            c = std::fgetc(f);
        if (c != '#')
            break;
        while (c != '\n' && c != EOF)
            c = std::fgetc(f);
    }
    if (c < '0' || c > '9')
        return false;
    *value = 0;
    while (c >= '0' && c <= '9') {
        *value = *value * 10 + (c - '0');
        c = std::fgetc(f);
    }
    return true;   /* the one blank after the number is consumed */
}

bool read_ppm_header(FILE *f, int *w, int *h, int *max)
{
    return std::fgetc(f) == 'P' && std::fgetc(f) == '6' && header_number(f, w) &&
           header_number(f, h) && header_number(f, max);
}

}  // namespace

// Polls about every 10 ms. IsViewable also requires the window's ancestors to be mapped, which a
// mapped flag alone would not show.
bool wait_mapped(Window w, double seconds)
{
    Display *d = ruv_x.display;
    double end = now() + seconds;
    while (now() < end) {
        XWindowAttributes a;
        XSync(d, False);
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return true;
        usleep(10000);
    }
    return false;
}

bool open_window(int ws, int type, int width, int height)
{
    PSetWorkstationAttr(ws, 20, 20, width, height, "test");
    POpenWorkstation(ws, nullptr, type);
    if (wsl_is_closed(ws) != 0 || !ruv_x.windows[ws - 1])
        return false;
    if (!wait_mapped(ruv_x.windows[ws - 1], 5))
        return false;
    /* The first exposure is served before the picture is drawn. */
    XEvent e;
    while (XPending(ruv_x.display)) {
        XNextEvent(ruv_x.display, &e);
    }
    return true;
}

Picture capture(int ws)
{
    Picture p;
    // The server must have finished Ruv's drawing requests before xwd, a separate client, reads
    // the window.
    XSync(ruv_x.display, False);
    char command[256];
    std::snprintf(command, sizeof command,
                  "timeout 20 xwd -silent -nobdrs -id %lu | timeout 20 convert xwd:- -depth 8 ppm:-",
                  static_cast<unsigned long>(ruv_x.windows[ws - 1]));
    FILE *f = popen(command, "r");
    if (!f)
        return p;
    int w = 0, h = 0, max = 0;
    // A maximum of 255 means one byte per component. The size is stored only after all pixels have
    // been read, so any failure yields a 0 x 0 picture.
    if (read_ppm_header(f, &w, &h, &max) && max == 255 && w > 0 && h > 0) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 3);
        if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
            p.width = w;
            p.height = h;
            for (std::size_t i = 0; i < bytes.size(); i += 3)
                p.rgb.push_back(static_cast<uint32_t>(bytes[i]) << 16 |
                                static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
        }
    }
    pclose(f);
    return p;
}

std::vector<unsigned long> pixel_values(int ws, int *width, int *height)
{
    std::vector<unsigned long> v;
    XWindowAttributes a;
    XSync(ruv_x.display, False);
    XGetWindowAttributes(ruv_x.display, ruv_x.windows[ws - 1], &a);
    // XGetImage needs a viewable window lying wholly on the screen, otherwise the server answers
    // BadMatch. The values are raw pixels, which are colormap indices on a palette visual, not
    // colours.
    XImage *im = XGetImage(ruv_x.display, ruv_x.windows[ws - 1], 0, 0,
                           static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                           AllPlanes, ZPixmap);
    *width = a.width;
    *height = a.height;
    if (!im)
        return v;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            v.push_back(XGetPixel(im, x, y));
    XDestroyImage(im);
    return v;
}

Picture offscreen(int ws)
{
    Picture p;
    const unsigned char *px = osmesa_pixels(ws, &p.width, &p.height);
    for (int y = 0; px && y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            // The source holds four bytes per pixel with the bottom row first, so rows are
            // flipped: at height 400, y = 0 reads row 399.
            const unsigned char *q = px + (static_cast<std::size_t>(p.height - 1 - y) * p.width + x) * 4;
            p.rgb.push_back(static_cast<uint32_t>(q[0]) << 16 | static_cast<uint32_t>(q[1]) << 8 |
                            q[2]);
        }
    return p;
}

namespace {

void lit_surface()
{
    const int N = 12;
    std::vector<float> x, y, z, normals;
    for (int j = 0; j < N; j++)
        for (int i = 0; i < N; i++) {
            float u = i / float(N - 1), v = j / float(N - 1);
            float h = 0.15f * std::sin(3 * u) * std::cos(2 * v);
            x.push_back(0.1f + 0.8f * u);
            y.push_back(0.1f + 0.8f * v);
            z.push_back(0.5f + h);
            // The normal is (-dz/dx, -dz/dy, 1) scaled to length 1; the division by 0.8 is there
            // because x and y span only 0.8 of u and v. At u = v = 0, nx is -0.5625 and len about
            // 1.147, giving roughly (-0.49, 0, 0.87). Changing h means changing both slopes.
            float nx = -0.45f * std::cos(3 * u) * std::cos(2 * v) / 0.8f;
            float ny = 0.3f * std::sin(3 * u) * std::sin(2 * v) / 0.8f;
            float len = std::sqrt(nx * nx + ny * ny + 1);
            normals.push_back(nx / len);
            normals.push_back(ny / len);
            normals.push_back(1 / len);
        }
    static const int on[1] = {0};
    PSetZBufferMode(1);
    PSetLightSourceState(1, on, 0, nullptr);
    PSetInteriorReflect(4);
    PSetInteriorColorIndex(12);
    PSetAreaProperties(0.2, 0.8, 0.5, 0, 1, 20, 0, 0);
    PQuadMeshWData3(0, 2, N, N, 0, 0, N, N, 0, nullptr, nullptr, x.data(), y.data(), z.data(),
                    nullptr, normals.data());
}

void mesh_scene()
{
    static const float mx[16] = {0.1f, 0.4f, 0.6f, 0.9f, 0.1f, 0.4f, 0.6f, 0.9f,
                                 0.1f, 0.4f, 0.6f, 0.9f, 0.1f, 0.4f, 0.6f, 0.9f};
    static const float my[16] = {0.1f, 0.1f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f,
                                 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0.7f, 0.7f, 0.7f};
    // One colour index for each of the 3 x 3 zones between the 4 x 4 nodes.
    static const int mc[9] = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const float bx[4] = {0.15f, 0.85f, 0.85f, 0.15f}, by[4] = {0.78f, 0.78f, 0.92f, 0.92f};
    static const float lx[3] = {0.05f, 0.5f, 0.95f}, ly[3] = {0.05f, 0.95f, 0.05f};
    PQuadMeshWData(1, 0, 4, 4, 0, 0, 4, 4, 0, mc, mx, my, nullptr);
    PSetInteriorColorIndex(2);
    PFillArea(4, bx, by);
    PSetLineColorIndex(3);
    PPolyline(3, lx, ly);
}

void make(int id, void (*fill)())
{
    POpenStruct(id);
    fill();
    PCloseStruct();
}

}  // namespace

void make_scenes()
{
    make(1, lit_surface);
    make(2, mesh_scene);
}

// Not symmetric: edges are looked for in b alone, so b should be the reference picture. Returns -1
// when the sizes differ, and 0 for two empty pictures.
int differing(const Picture &a, const Picture &b, int tolerance, int band)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            uint32_t c = b.at(x, y);
            bool edge = false;
            // A band of 0 compares the pixel only with itself and skips nothing; 1 looks at the 3
            // x 3 square around it. Neighbours outside the picture are ignored, so the border is
            // not an edge.
            for (int dy = -band; dy <= band && !edge; dy++)
                for (int dx = -band; dx <= band && !edge; dx++) {
                    int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < a.width && yy < a.height)
                        edge = b.at(xx, yy) != c;
                }
            if (edge)
                continue;
            uint32_t p = a.at(x, y);
            for (int s = 0; s < 24; s += 8) {
                // The components are made signed so that a negative difference does not wrap. With
                // tolerance 2, 0x80 against 0x83 counts; the break counts a pixel once however
                // many components differ.
                int d = static_cast<int>((p >> s) & 0xFF) - static_cast<int>((c >> s) & 0xFF);
                if (d > tolerance || d < -tolerance) {
                    n++;
                    break;
                }
            }
        }
    return n;
}

}  // namespace xtest
