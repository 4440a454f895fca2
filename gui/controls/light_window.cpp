// The lighting window and every engine window's lights (see light_window.h).
#include "gui/controls/light_window.h"

#include "gui/controls/light_commands.h"
#include "gui/controls/light_preview.h"
#include "gui/controls/m3d_math.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the lighting window and keeps the lights of the 16 engine windows. The callbacks edit one
// working copy, refresh the widgets from it, mark the edited lights in changed and, with auto
// update on, apply at once. lightApply copies the working copy into the active window's stored
// layout, adds the marks to saved, sends the marked lights and clears the marks. The settings code
// reads and writes the stored layouts, not the working copy. The preview draws the working copy
// and needs a realized window, so lightShow makes its renderer on the first showing.
constexpr int WINDOWS = 16;
constexpr int MIN_WIDTH = 446, MIN_HEIGHT = 298;
constexpr const char *DEFAULT_GEOMETRY = "+16+96";
constexpr float PI = 3.14159265358979f;

// Indexed by window number 1 to 16; element 0 is unused. Reach it through stored() or
// light_layout(), which fill the table first and check the number.
LightLayout layouts[WINDOWS + 1];
LightLayout working;
// Edits not yet applied: [0] the layout choice, [1] to [8] the lights.
int changed[9];
// What lightWriteConfig writes, indexed as changed; set by lightApply and by the lines
// lightReadConfig accepts.
int saved[WINDOWS + 1][9];
// 0 while the direction field holds typing that has not reached the working copy.
int texts_read = 1;
bool tables_ready = false;
int visible = 0;
char geometry[80] = "+16+96";

struct Controls {
    Widget shell = nullptr;
    Widget layout[3] = {};                 // Standard, Eye, Custom
    Widget surface = nullptr;              // the preview's drawing surface
    Widget select_label = nullptr, select_form = nullptr, select[9] = {};  // All, 1..8
    Widget prop_label = nullptr, prop_form = nullptr, on = nullptr;
    Widget type_label = nullptr, type_radio = nullptr, type[3] = {};  // Directional, Eye, Ambient
    Widget direction_label = nullptr, direction_label2 = nullptr, direction = nullptr;
    Widget brightness_label = nullptr, brightness = nullptr;
    Widget swatch = nullptr;
    bool up = false;
};
Controls c;

// The preview: the renderer is made the first time the window shows; its
// pixmap's size is the renderer's (m3d_width, m3d_height), and every frame
// sets the renderer's matrices (light_render_scene).
struct Preview {
    bool made = false;
    M3dMatrix rotation = m3d_identity();
    float x0 = 0, y0 = 0;
    bool dragging = false;
    GC gc = nullptr;
    Pixel normal_label = 0, highlight = 0;
};
Preview pv;

// Toggle values 0..2 and the light types they stand for.
const int type_of_toggle[3] = {2, 3, 1};

// Fills the tables on first use, so that a call arriving before lightReadConfig finds Standard
// lights instead of zeros. Later calls do nothing until light_reset_all clears the flag.
void ensure_tables() {
    if (tables_ready) return;
    tables_ready = true;
    for (int w = 1; w <= WINDOWS; ++w) layouts[w] = light_standard_layout();
    working = layouts[1];
}

LightLayout &stored(int window) {
    ensure_tables();
    // A number outside 1 to 16 falls back to window 1, so the reference is valid for any argument;
    // light_layout returns null instead.
    return layouts[window >= 1 && window <= WINDOWS ? window : 1];
}

// The light the property controls edit, or 0 for none. Standard and Eye come from constant tables,
// so under them there is nothing to edit, even though working.selected keeps its number for a
// return to Custom.
int selected_light() { return working.layout == 2 ? working.selected : 0; }

void apply_if_auto() {
    if (main_settings.auto_update) lightApply();
}

// ---------------------------------------------------------------------------
// The preview scene, built once: the box, the sphere and the three glyphs.
// ---------------------------------------------------------------------------

struct Scene {
    std::vector<M3dPrimitive> box, sphere, directional, eye, ambient;
};

void triangle(std::vector<M3dPrimitive> &to, M3dVector a, M3dVector b, M3dVector d, const float colour[3]) {
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pd[3] = {d.x, d.y, d.z};
    to.push_back(m3d_make_triangle(pa, pb, pd, colour));
}

void build_box(Scene &s) {
    const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0}, blue[3] = {0, 0, 1}, white[3] = {1, 1, 1};
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner) {
            // The edge along axis through the corner given by the other two
            // coordinates' signs.
            float p0[3], p1[3];
            int other[2] = {(axis + 1) % 3, (axis + 2) % 3};
            p0[axis] = -10;
            p1[axis] = 10;
            // Bit k of corner gives the sign of the k-th other coordinate: for axis 0 and corner 2
            // the others are y and z, bit 0 is clear and bit 1 set, so the edge runs at y = -10, z
            // = 10.
            for (int k = 0; k < 2; ++k) p0[other[k]] = p1[other[k]] = (corner >> k) & 1 ? 10.0f : -10.0f;
            // Corner 0 stands for both signs negative, so the coloured edges are the three that
            // meet at (-10, -10, -10): x red, y green, z blue.
            const float *colour = corner ? white : axis == 0 ? red : axis == 1 ? green : blue;
            s.box.push_back(m3d_make_line(p0, p1, colour));
        }
}

void build_sphere(Scene &s) {
    auto point = [](int i, int j) {
        float phi = 2 * PI * static_cast<float>(i) / 20, theta = PI * static_cast<float>(j) / 10;
        return m3d_vector(7 * std::sin(theta) * std::cos(phi), 7 * std::sin(theta) * std::sin(phi),
                          7 * std::cos(theta));
    };
    // 20 slices around by 10 bands from pole to pole make 200 patches of two triangles, 400 in
    // all, on a sphere of radius 7. Both triangles of a patch share the edge from b to d.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j) {
            M3dVector a = point(i, j), b = point(i, j + 1), d = point(i + 1, j), e = point(i + 1, j + 1);
            // The sphere is centred on the origin, so the mean of a patch's corners points
            // straight out of it and serves as normal for both triangles, which shades the patch
            // evenly. m3d_make_lit_triangle brings it to unit length.
            M3dVector mean = m3d_scale(m3d_vector(a.x + b.x + d.x + e.x, a.y + b.y + d.y + e.y, a.z + b.z + d.z + e.z),
                                       0.25f);
            const float n[3] = {mean.x, mean.y, mean.z};
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pd[3] = {d.x, d.y, d.z},
                        pe[3] = {e.x, e.y, e.z};
            s.sphere.push_back(m3d_make_lit_triangle(pa, pb, pd, n));
            s.sphere.push_back(m3d_make_lit_triangle(pe, pb, pd, n));
        }
}

void build_glyphs(Scene &s) {
    const float base[3] = {0.5f, 0.4f, 0.15f}, eye_half[3] = {0.1f, 0.15f, 0.5f};
    for (int k = 0; k < 10; ++k) {
        float u0 = std::sin(2 * PI * k / 10), v0 = std::cos(2 * PI * k / 10);
        float u1 = std::sin(2 * PI * (k + 1) / 10), v1 = std::cos(2 * PI * (k + 1) / 10);
        // The directional cone: side and base.
        const float side[3] = {1.0f * std::fabs(u0), 0.8f * std::fabs(u0), 0.3f * std::fabs(u0)};
        // Glyphs are plain triangles that the lights do not touch, so their shading is built into
        // the colours: side is black at k = 0, where u0 is 0, and reaches 0.95 of its full colour
        // at k = 2 (sin 72 degrees).
        triangle(s.directional, m3d_vector(u0, v0, 0), m3d_vector(u1, v1, 0), m3d_vector(0, 0, -3), side);
        triangle(s.directional, m3d_vector(u0, v0, 0), m3d_vector(u1, v1, 0), m3d_vector(0, 0, 0), base);
        // The eye arrow: head, head base, shaft end and shaft.
        const float shade[3] = {0.2f * std::fabs(u0), 0.3f * std::fabs(u0), 1.0f * std::fabs(u0)};
        M3dVector h0 = m3d_vector(0.8f * u0, 0.8f * v0, 0), h1 = m3d_vector(0.8f * u1, 0.8f * v1, 0);
        M3dVector a0 = m3d_vector(0.3f * u0, 0.3f * v0, 0), a1 = m3d_vector(0.3f * u1, 0.3f * v1, 0);
        M3dVector b0 = m3d_vector(0.3f * u0, 0.3f * v0, -1.5f), b1 = m3d_vector(0.3f * u1, 0.3f * v1, -1.5f);
        triangle(s.eye, h0, h1, m3d_vector(0, 0, 1.5f), shade);
        triangle(s.eye, h0, h1, m3d_vector(0, 0, 0), eye_half);
        triangle(s.eye, b0, b1, m3d_vector(0, 0, -1.5f), eye_half);
        triangle(s.eye, a0, b0, b1, shade);
        triangle(s.eye, a0, a1, b1, shade);
    }
    struct Flat {
        float x[3], y[3];
        int colour;
    };
    static const Flat lamp[13] = {
        {{-0.5f, 0.5f, 0.5f}, {1.2f, 1.2f, -2.0f}, 0},     {{-0.5f, -0.5f, 0.5f}, {1.2f, -2.0f, -2.0f}, 0},
        {{-1.2f, -1.2f, 1.2f}, {-0.5f, 0.5f, 0.5f}, 0},    {{-1.2f, 1.2f, 1.2f}, {-0.5f, -0.5f, 0.5f}, 0},
        {{-1.2f, -0.5f, -0.5f}, {0.5f, 1.2f, 0.5f}, 0},    {{1.2f, 0.5f, 0.5f}, {0.5f, 1.2f, 0.5f}, 0},
        {{-1.2f, -0.5f, -0.5f}, {-0.5f, -1.2f, -0.5f}, 0}, {{1.2f, 0.5f, 0.5f}, {-0.5f, -1.2f, -0.5f}, 0},
        {{-0.5f, -0.3f, -0.3f}, {-2.2f, -2.7f, -2.2f}, 1}, {{0.5f, 0.3f, 0.3f}, {-2.2f, -2.7f, -2.2f}, 1},
        {{-0.3f, -0.3f, 0.3f}, {-2.2f, -2.7f, -2.2f}, 1},  {{0.3f, -0.3f, 0.3f}, {-2.7f, -2.7f, -2.2f}, 1},
        {{0.5f, 0.0f, 0.0f}, {-0.3f, 0.3f, 0.5f}, 2}};
    const float colours[3][3] = {{0.7f, 0.6f, 0.2f}, {0.4f, 0.4f, 0.4f}, {1, 1, 1}};
    for (const Flat &f : lamp) {
        // The white mark stands 0.01 off the plane of the other triangles, which gives it a depth
        // of its own. At equal depth m3d_flush could paint it before the lamp body and lose it.
        float z = f.colour == 2 ? 0.01f : 0.0f;
        triangle(s.ambient, m3d_vector(f.x[0], f.y[0], z), m3d_vector(f.x[1], f.y[1], z),
                 m3d_vector(f.x[2], f.y[2], z), colours[f.colour]);
    }
}

const Scene &scene() {
    static Scene s;
    // A filled box list means the scene is complete. The lists stay in model coordinates because
    // m3d_add_primitive works on copies, so one scene serves every frame.
    if (s.box.empty()) {
        build_box(s);
        build_sphere(s);
        build_glyphs(s);
    }
    return s;
}

const M3dMatrix &view_matrix() {
    static const M3dMatrix v = m3d_look_at(m3d_vector(0, 0, 50), m3d_vector(0, 0, 0), m3d_vector(0, 1, 0));
    return v;
}

void add_all(const std::vector<M3dPrimitive> &list, int type) {
    m3d_add_primitives(static_cast<int>(list.size()), type, list.data());
}

// ---------------------------------------------------------------------------
// Showing the working copy
// ---------------------------------------------------------------------------

void set_sensitive(std::initializer_list<Widget> widgets, bool on) {
    for (Widget w : widgets)
        if (w) XtSetSensitive(w, on ? True : False);
}

// Copies the finished pixmap to the surface, so an exposure costs no rendering. The surface has a
// window to draw in only once it is realized, hence the test.
void copy_preview() {
    if (!pv.made || !c.surface || !XtIsRealized(c.surface)) return;
    XCopyArea(XtDisplay(c.surface), m3d_get_buffer(), XtWindow(c.surface), pv.gc, 0, 0,
              static_cast<unsigned>(m3d_width()), static_cast<unsigned>(m3d_height()), 0, 0);
}

void draw_swatch() {
    int s = selected_light();
    if (!c.swatch || !XtIsRealized(c.swatch) || !s) return;
    Display *d = XtDisplay(c.swatch);
    Window win = XtWindow(c.swatch);
    Dimension w = 0, h = 0;
    XtVaGetValues(c.swatch, XmNwidth, &w, XmNheight, &h, nullptr);
    if (w == 0 || h == 0) return;
    float b = working.light[s - 1].brightness;
    GC gc = XCreateGC(d, win, 0, nullptr);
    // Without the private colormap the grey can be asked for directly and one fill is enough;
    // otherwise only four greys exist to mix from.
    if (!private_colormap) {
        XSetForeground(d, gc, paletteRGBToPixel(d, b, b, b));
        XFillRectangle(d, win, gc, 0, 0, w, h);
        XFreeGC(d, gc);
        return;
    }
    // An ordered dither over the private cube's four grey levels.
    static const int M[16] = {15, 7, 13, 5, 3, 11, 1, 9, 12, 4, 14, 6, 0, 8, 2, 10};
    int level = static_cast<int>(std::lround(255 * std::min(1.0f, std::max(0.0f, b))));
    int screen_number = DefaultScreen(d);
    int depth = DefaultDepth(d, screen_number);
    int bytes = depth <= 8 ? 1 : 2;
    char *data = static_cast<char *>(std::calloc(static_cast<std::size_t>(w) * h, static_cast<std::size_t>(bytes)));
    XImage *image = XCreateImage(d, DefaultVisual(d, screen_number), static_cast<unsigned>(depth), ZPixmap, 0, data,
                                 w, h, 8 * bytes, 0);
    // Until XCreateImage succeeds the buffer belongs to this function; afterwards XDestroyImage
    // frees it together with the image.
    if (!image) {
        std::free(data);
        XFreeGC(d, gc);
        return;
    }
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // v is the grey, 0 to 3. Level 0 gives at most 15 * 3 / 48 = 0 and level 255 at least
            // 48 * 3 / 48 = 3, so both ends are flat. Level 128 gives 24 + M: entries below 8
            // yield 1, the others 2, half the pixels each.
            int v = (48 * level / 255 + M[(row % 4) + 4 * (col % 4)]) * 3 / 48;
            XPutPixel(image, col, row, static_cast<unsigned long>(first_private_cell + 21 * v));
        }
    XPutImage(d, win, gc, image, 0, 0, 0, 0, w, h);
    XDestroyImage(image);
    XFreeGC(d, gc);
}

// Motif calls the value-changed callback for this too, so lightTextChangedCB clears texts_read on
// such a write; lightUpdateWidgets sets it back at its end.
void show_text(Widget w, const char *text) {
    XmTextFieldSetString(w, const_cast<char *>(text));
}

}  // namespace

// Shows the working copy in the controls and redraws swatch and preview. The toggles and the
// scroll bar are set with notify False, so that no callback takes the display for a user's edit.
// Without a shell it does nothing, so callers need not check.
void lightUpdateWidgets() {
    if (!c.shell) return;
    const LightSetting *lights = light_lights(working);
    bool custom = working.layout == 2;
    int s = custom ? working.selected : 0;
    for (int i = 0; i < 3; ++i) XmToggleButtonSetState(c.layout[i], working.layout == i, False);
    set_sensitive({c.select_form, c.select_label}, custom);
    for (int i = 0; i <= 8; ++i) {
        XmToggleButtonSetState(c.select[i], custom ? working.selected == i : i == 0, False);
        // The two colours are known only once make_renderer has run; until then the labels keep
        // their own.
        if (pv.made && i > 0)
            XtVaSetValues(c.select[i], XmNforeground, lights[i - 1].on ? pv.highlight : pv.normal_label, nullptr);
    }
    const LightSetting *light = s ? &lights[s - 1] : nullptr;
    // A light that is off keeps only its On toggle usable; its type, direction and brightness wait
    // until it is on.
    bool editable = light && light->on;
    set_sensitive({c.prop_form, c.prop_label}, light != nullptr);
    XmToggleButtonSetState(c.on, light && light->on, False);
    set_sensitive({c.type_radio, c.type_label, c.direction, c.direction_label, c.direction_label2, c.brightness,
                   c.brightness_label},
                  editable);
    for (int i = 0; i < 3; ++i) XmToggleButtonSetState(c.type[i], light && light->type == type_of_toggle[i], False);
    if (light && light->type != 1) {
        std::string text = number_text("%.2f", light->x) + " " + number_text("%.2f", light->y) + " " +
                           number_text("%.2f", light->z);
        show_text(c.direction, text.c_str());
    } else {
        show_text(c.direction, "");
        // Has to follow the set_sensitive call above, which enables the field for any light that
        // is on, an ambient one included.
        XtSetSensitive(c.direction, False);
    }
    int position = light ? static_cast<int>(light->brightness * 100) : 0;
    XmScrollBarSetValues(c.brightness, std::min(100, std::max(0, position)), 0, 0, 0, False);
    draw_swatch();
    if (pv.made) lightDrawPreview();
    // Last, because show_text has just caused texts_read to be cleared.
    texts_read = 1;
}

// Renders one frame into the renderer's pixmap and leaves the copy to the screen to the caller.
// The lights and the rotation come from the arguments, not from the window, but m3d_create must
// have been called.
void light_render_scene(const LightLayout &layout, const M3dMatrix &rotation) {
    const Scene &s = scene();
    const LightSetting *lights = light_lights(layout);
    int only = layout.layout == 2 ? layout.selected : 0;
    // With a light selected under Custom only that one shines and gets a glyph, and only while it
    // is on; otherwise all lights that are on do.
    auto shown = [&](int n) { return lights[n - 1].on && (only == 0 || only == n); };
    m3d_set_background(0.0625f, 0.0625f, 0.0625f);
    m3d_set_projection_matrix(m3d_perspective(1, 1000, 0.7853975f));
    for (int n = 1; n <= 8; ++n) {
        const LightSetting &l = lights[n - 1];
        // All eight slots are written on each frame because the renderer keeps its lights; a
        // hidden one gets type 0, which matches no lighting pass. Types 1 to 3 mean the same on
        // both sides. This has to precede the additions, where the shading is worked out.
        m3d_set_light(n, shown(n) ? l.type : 0, l.x, l.y, l.z, l.brightness, l.brightness, l.brightness);
    }
    m3d_clear();
    const M3dMatrix &v = view_matrix();
    M3dMatrix turned = m3d_mat_mul(v, rotation);
    int lamps = 0;
    for (int n = 1; n <= 8; ++n) {
        if (!shown(n)) continue;
        const LightSetting &l = lights[n - 1];
        if (l.type == 1) {
            // Ambient lights have no direction, so their lamps stand in a row: the first at x =
            // -22, the second at -19, an eighth at -1. They use v and do not turn with the scene.
            float x = static_cast<float>(3 * lamps++ - 22);
            m3d_set_model_matrix(m3d_place(m3d_vector(x, -21, -10), m3d_vector(x, -21, -9), m3d_vector(0, 1, 0)));
            m3d_set_view_matrix(v);
            add_all(s.ambient, M3D_TRIANGLE);
        } else {
            M3dVector d = m3d_normalize(m3d_vector(l.x, l.y, l.z));
            bool directional = l.type == 2;
            // The glyph stands on the side the light comes from, at -16 or -18 times its unit
            // direction, with the origin as target. The up vector leans by d.y: for d = (0, 1, 0)
            // a plain (0, 1, 0) would run along the line of sight, while (0, 1, 1) does not.
            m3d_set_model_matrix(m3d_place(m3d_scale(d, directional ? -16.0f : -18.0f), m3d_vector(0, 0, 0),
                                           m3d_vector(0, 1, d.y)));
            m3d_set_view_matrix(directional ? turned : v);
            add_all(directional ? s.directional : s.eye, M3D_TRIANGLE);
        }
    }
    // With the model matrix at identity, directional lights meet the normals before the rotation
    // and eye lights meet them after it. So turning the scene carries directional shading along,
    // while eye shading stays fixed to the viewer.
    m3d_set_model_matrix(m3d_identity());
    m3d_set_view_matrix(turned);
    // Box and sphere add 12 + 400 primitives; with eight eye arrows of 50 each the frame holds
    // 812, still within the store's first 1000.
    add_all(s.box, M3D_LINE);
    add_all(s.sphere, M3D_LIT_TRIANGLE);
    m3d_flush();
}

void lightDrawPreview() {
    if (!pv.made) return;
    light_render_scene(working, pv.rotation);
    copy_preview();
}

namespace {

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

long value_of(XtPointer client) { return reinterpret_cast<long>(client); }

bool became_set(XtPointer call) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    return cb && cb->set;
}

// The radio boxes' toggles report being unset too: only the toggle that
// becomes set counts.
void lightLayoutCB(Widget, XtPointer client, XtPointer call) {
    int value = static_cast<int>(value_of(client));
    if (!became_set(call) || value == working.layout) return;
    working.layout = value;
    lightUpdateWidgets();
    changed[0] = 1;
    apply_if_auto();
}

// The toggles sit in a form, not a radio box, so clicking the set one would leave none set; the
// refresh, run whether or not the toggle became set, puts the working selection back. Selecting
// marks no change, as the command text does not carry the selection.
void lightSelectCB(Widget, XtPointer client, XtPointer call) {
    if (became_set(call)) working.selected = static_cast<int>(value_of(client));
    lightUpdateWidgets();
}

void lightOnCB(Widget, XtPointer, XtPointer call) {
    int s = selected_light();
    if (!s) return;
    working.light[s - 1].on = became_set(call) ? 1 : 0;
    lightUpdateWidgets();
    changed[s] = 1;
    apply_if_auto();
}

void lightTypeCB(Widget, XtPointer client, XtPointer call) {
    int s = selected_light();
    if (!s) return;
    int type = type_of_toggle[value_of(client)];
    if (!became_set(call) || type == working.light[s - 1].type) return;
    working.light[s - 1].type = type;
    lightUpdateWidgets();
    changed[s] = 1;
    apply_if_auto();
}

void lightBrightnessCB(Widget, XtPointer, XtPointer call) {
    int s = selected_light();
    if (!s) return;
    // Scroll bar 0 to 100 becomes 0 to 1: position 37 gives 0.37.
    working.light[s - 1].brightness = static_cast<float>(static_cast<XmScrollBarCallbackStruct *>(call)->value) / 100;
    changed[s] = 1;
    apply_if_auto();
    lightUpdateWidgets();
}

void lightTextChangedCB(Widget, XtPointer, XtPointer) { texts_read = 0; }

// Takes the direction field into the selected light: three finite
// numbers, not all 0, as the slice window takes its vectors; else the box
// names the field, the light keeps its direction and the text stays to be
// mended.  False when refused.
bool read_direction() {
    int s = selected_light();
    // An ambient light has no direction (its field is empty).
    if (!s || !c.direction || working.light[s - 1].type == 1) return true;
    char *text = XmTextFieldGetString(c.direction);
    const std::string typed = text ? text : "";
    XtFree(text);
    double v[3];
    if (!attr_take_vector("direction", typed.c_str(), ATTR_VECTOR_FLOAT | ATTR_VECTOR_NOT_ZERO, v)) return false;
    // The numbers are stored as typed, at any length; m3d_set_light normalises its own copy.
    LightSetting &l = working.light[s - 1];
    l.x = static_cast<float>(v[0]);
    l.y = static_cast<float>(v[1]);
    l.z = static_cast<float>(v[2]);
    changed[s] = 1;
    return true;
}

void lightTextActivateCB(Widget, XtPointer, XtPointer) {
    // Pressing Return in the field takes it over; a refused direction leaves widgets and text
    // alone, since a refresh would overwrite what was typed.
    if (!selected_light() || !c.direction || !read_direction()) return;
    lightUpdateWidgets();
    apply_if_auto();
}

void lightApplyCB(Widget, XtPointer, XtPointer) {
    // Typing not confirmed with Return is read first. If it is refused, the whole Apply stops,
    // other pending edits included.
    if (!texts_read) {
        if (!read_direction()) return;
        lightUpdateWidgets();
        texts_read = 1;
    }
    lightApply();
}

void lightResetCB(Widget, XtPointer, XtPointer) {
    working = stored(active_window);
    lightUpdateWidgets();
    apply_if_auto();
}

void lightDismissCB(Widget, XtPointer, XtPointer) {
    // The shell is only popped down and kept, so the next lightShow reuses widgets and renderer.
    if (c.shell) XtPopdown(c.shell);
    c.up = false;
    working = stored(active_window);
}

void lightPreviewEventCB(Widget, XtPointer, XEvent *event, Boolean *) { light_preview_event(event); }

void lightSwatchEventCB(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == Expose && event->xexpose.count == 0)
        draw_swatch();
    else if (event->type == ButtonRelease && event->xbutton.button == 3)
        helpShowTopic(266);
}

// ---------------------------------------------------------------------------
// Building the window
// ---------------------------------------------------------------------------

Widget make(WidgetClass cls, const char *name, Widget parent, int help, const char *label = nullptr) {
    Widget w = XtVaCreateManagedWidget(name, cls, parent, nullptr);
    if (help >= 0) set_help(w, help);
    if (label) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(label));
        XtVaSetValues(w, XmNlabelString, s, nullptr);
        XmStringFree(s);
    }
    return w;
}

// A null top or left attaches that side to the form's edge instead of a neighbour.
void attach(Widget w, Widget top, Widget left, int top_offset = 2, int left_offset = 2) {
    XtVaSetValues(w, XmNtopAttachment, top ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, top, XmNleftAttachment,
                  left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, left, XmNtopOffset, top_offset,
                  XmNleftOffset, left_offset, nullptr);
}

Widget radio(const char *name, Widget parent, int help) {
    Widget r = XmCreateRadioBox(parent, const_cast<char *>(name), nullptr, 0);
    XtVaSetValues(r, XmNorientation, XmHORIZONTAL, XmNspacing, 0, XmNmarginHeight, 0, XmNmarginWidth, 0, nullptr);
    XtManageChild(r);
    set_help(r, help);
    return r;
}

Widget toggle(const char *name, Widget parent, int help, const char *label, XtCallbackProc cb, long value) {
    Widget t = make(xmToggleButtonWidgetClass, name, parent, help, label);
    XtVaSetValues(t, XmNmarginHeight, 0, XmNmarginWidth, 1, XmNhighlightThickness, 1, XmNspacing, 2, nullptr);
    // The number travels inside the client pointer itself and value_of turns it back, so nothing
    // has to be allocated or kept alive.
    XtAddCallback(t, XmNvalueChangedCallback, cb, reinterpret_cast<XtPointer>(value));
    return t;
}

struct TitledFrame {
    const char *label_name, *label, *frame_name, *form_name;
    int help;
};

// A label and below it a frame holding a form, right of `left` and below
// `above`; returns the frame.
Widget titled_frame(Widget parent, Widget above, Widget left, const TitledFrame &t, Widget *label, Widget *form) {
    *label = make(xmLabelWidgetClass, t.label_name, parent, t.help, t.label);
    attach(*label, above, left);
    Widget frame = make(xmFrameWidgetClass, t.frame_name, parent, t.help);
    attach(frame, *label, left, 0);
    XtVaSetValues(frame, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 2, nullptr);
    *form = make(xmFormWidgetClass, t.form_name, frame, t.help);
    return frame;
}

// The window at its minimum size: the layout choice and the preview on the
// left, the light selection and properties on the right, the buttons
// below.
void lightCreateWidgets(Widget parent) {
    Widget inner = make(xmFormWidgetClass, "lightInnerForm", parent, 269);
    Widget control = make(xmFormWidgetClass, "lightControlAreaForm", inner, 269);
    // Tied to the bottom only; the two parts above end at this form, so a taller window gives its
    // extra height to them.
    XtVaSetValues(control, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 4, nullptr);
    struct Button {
        const char *name, *label;
        int help;
        XtCallbackProc cb;
    } buttons[3] = {{"lightResetButton", "Reset", 15, lightResetCB},
                    {"lightDismissButtton", "Dismiss", 2, lightDismissCB},
                    {"lightApplyButton", "Apply", 0, lightApplyCB}};
    for (int i = 0; i < 3; ++i) {
        Widget b = make(xmPushButtonWidgetClass, buttons[i].name, control, buttons[i].help, buttons[i].label);
        // In percent of the width: button 0 spans 2 to 31, button 1 spans 35 to 64, button 2 spans
        // 68 to 97.
        XtVaSetValues(b, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                      XmATTACH_POSITION, XmNleftPosition, i * 33 + 2, XmNrightAttachment, XmATTACH_POSITION,
                      XmNrightPosition, i * 33 + 31, nullptr);
        XtAddCallback(b, XmNactivateCallback, buttons[i].cb, nullptr);
    }

    // The left part: the layout and the preview.
    Widget info = make(xmFormWidgetClass, "lightInfoForm", inner, 269);
    XtVaSetValues(info, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, control, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                  42, nullptr);
    Widget type_label = make(xmLabelWidgetClass, "lightBasicTypeLabel", info, 265, "Lighting layout");
    attach(type_label, nullptr, nullptr);
    Widget layout_radio = radio("lightBasicTypeRadio", info, 265);
    XtVaSetValues(layout_radio, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
    attach(layout_radio, type_label, nullptr, 0);
    const char *layout_names[3][2] = {{"lightBasicStandard", "Standard"}, {"lightBasicEye", "Eye"},
                                      {"lightBasicCustom", "Custom"}};
    for (long i = 0; i < 3; ++i)
        c.layout[i] = toggle(layout_names[i][0], layout_radio, 265, layout_names[i][1], lightLayoutCB, i);
    Widget frame = make(xmFrameWidgetClass, "lightShowFrame", info, 269);
    attach(frame, layout_radio, nullptr);
    // Tied on all four sides, so the preview frame takes the room the window gains; the surface
    // reports its new size through ConfigureNotify, where the pixmap follows.
    XtVaSetValues(frame, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightOffset, 2,
                  XmNbottomOffset, 2, nullptr);
    c.surface = XtVaCreateManagedWidget("lightShowForm", xmFormWidgetClass, frame, XmNwidth, 150, XmNheight, 150,
                                        nullptr);
    XtAddEventHandler(c.surface,
                      ButtonPressMask | ButtonReleaseMask | Button1MotionMask | ExposureMask | StructureNotifyMask,
                      False, lightPreviewEventCB, nullptr);

    // The right part: the selection and the selected light's properties.
    Widget advanced = make(xmFormWidgetClass, "lightAdvancedInfoForm", inner, 269);
    XtVaSetValues(advanced, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, info,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, control,
                  nullptr);
    Widget separator = make(xmSeparatorWidgetClass, "lightAdvancedSeparator", advanced, 269);
    XtVaSetValues(separator, XmNorientation, XmVERTICAL, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    // "All" on the left, the eight lights in two rows of four beside it.
    Widget select_frame = titled_frame(advanced, nullptr, separator, {"lightSelectLabel", "Light", "lightSelectFrame",
                                                                      "lightSelectForm", 267},
                                       &c.select_label, &c.select_form);
    c.select[0] = toggle("lightSelectAll", c.select_form, 267, "All", lightSelectCB, 0);
    XtVaSetValues(c.select[0], XmNindicatorType, XmONE_OF_MANY, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    Widget select_separator = make(xmSeparatorWidgetClass, "lightSelectSeparator", c.select_form, 267);
    XtVaSetValues(select_separator, XmNorientation, XmVERTICAL, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, c.select[0], nullptr);
    for (long n = 1; n <= 8; ++n) {
        char name[32], label[24];
        std::snprintf(name, sizeof name, "lightSelect%ld", n);
        std::snprintf(label, sizeof label, "%ld", n);
        c.select[n] = toggle(name, c.select_form, 267, label, lightSelectCB, n);
        // Light 6 hangs below light 2 and right of light 5; lights 1 and 5 start their rows at the
        // separator. Each needs its neighbours to exist, so the loop must run upwards.
        XtVaSetValues(c.select[n], XmNindicatorType, XmONE_OF_MANY, XmNtopAttachment,
                      n <= 4 ? XmATTACH_FORM : XmATTACH_WIDGET, XmNtopWidget, n <= 4 ? nullptr : c.select[n - 4],
                      XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                      (n - 1) % 4 ? c.select[n - 1] : select_separator, nullptr);
    }
    titled_frame(advanced, select_frame, separator,
                 {"lightPropLabel", "Properties", "lightPropFrame", "lightPropForm", 266}, &c.prop_label,
                 &c.prop_form);
    // Rows: On and Type; the three types; the direction; the brightness.
    c.on = toggle("lightPropOn", c.prop_form, 266, "On", lightOnCB, 0);
    attach(c.on, nullptr, nullptr);
    c.type_label = make(xmLabelWidgetClass, "lightTypeLabel", c.prop_form, 266, "Type");
    attach(c.type_label, nullptr, c.on, 2, 12);
    XtVaSetValues(c.type_label, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, c.on, nullptr);
    Widget type_frame = make(xmFrameWidgetClass, "lightTypeFrame", c.prop_form, 266);
    attach(type_frame, c.on, nullptr, 0);
    c.type_radio = radio("lightTypeRadio", type_frame, 266);
    // Two rows, as the layouts, so that the window's minimum width holds
    // both sides.
    XtVaSetValues(c.type_radio, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
    const char *type_names[3][2] = {{"lightTypeDirectional", "Directional"}, {"lightTypeEye", "Eye"},
                                    {"lightTypeAmbient", "Ambient"}};
    for (long i = 0; i < 3; ++i)
        c.type[i] = toggle(type_names[i][0], c.type_radio, 266, type_names[i][1], lightTypeCB, i);
    c.direction_label = make(xmLabelWidgetClass, "lightDirectionLabel", c.prop_form, 266, "Direction");
    c.direction_label2 = make(xmLabelWidgetClass, "lightDirectionLabel2", c.prop_form, 266, "(x y z)");
    c.direction = make(xmTextFieldWidgetClass, "lightDirectionTextField", c.prop_form, 266);
    attach(c.direction, type_frame, nullptr, 2, 2);
    XtVaSetValues(c.direction, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, c.direction_label2,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 2, XmNcolumns, 10, XmNmarginHeight, 1, nullptr);
    attach(c.direction_label, type_frame, nullptr, 2, 2);
    attach(c.direction_label2, type_frame, c.direction_label, 2, 2);
    for (Widget l : {c.direction_label, c.direction_label2})
        XtVaSetValues(l, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, c.direction, nullptr);
    XtAddCallback(c.direction, XmNactivateCallback, lightTextActivateCB, nullptr);
    XtAddCallback(c.direction, XmNvalueChangedCallback, lightTextChangedCB, nullptr);
    c.brightness_label = make(xmLabelWidgetClass, "lightBrightnessLabel", c.prop_form, 266, "Brightness");
    attach(c.brightness_label, c.direction, nullptr);
    Widget color_frame = make(xmFrameWidgetClass, "lightColorFrame", c.prop_form, 266);
    XtVaSetValues(color_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, c.direction, XmNrightAttachment,
                  XmATTACH_FORM, XmNtopOffset, 2, XmNrightOffset, 2, XmNbottomAttachment, XmATTACH_FORM,
                  XmNbottomOffset, 2, nullptr);
    c.swatch = XtVaCreateManagedWidget("lightColorForm", xmFormWidgetClass, color_frame, XmNwidth, 24, XmNheight, 16,
                                       nullptr);
    XtAddEventHandler(c.swatch, ExposureMask | ButtonReleaseMask, False, lightSwatchEventCB, nullptr);
    // The maximum is given at creation, so that the default slider size
    // (a tenth of the range) leaves positions 0 to 100.
    c.brightness = XtVaCreateManagedWidget("lightBrightnessScroll", xmScrollBarWidgetClass, c.prop_form, XmNmaximum,
                                           111, nullptr);
    set_help(c.brightness, 266);
    XtVaSetValues(c.brightness, XmNorientation, XmHORIZONTAL, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  c.direction, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, c.brightness_label,
                  XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, color_frame, XmNtopOffset, 4, XmNrightOffset,
                  4, XmNheight, 14, nullptr);
    XtAddCallback(c.brightness, XmNvalueChangedCallback, lightBrightnessCB, nullptr);
}

void lightCreateShell(Widget parent, const char *where) {
    c.shell = create_window_shell("lightShell", parent, "Lighting layout", "Lighting", where, nullptr, 269);
    set_minimum_size(c.shell, MIN_WIDTH, MIN_HEIGHT);
    // A place without a size, such as "+16+96", gets the minimum size; one such as "500x300+16+96"
    // keeps its own.
    if (!std::strchr(where, 'x')) XtVaSetValues(c.shell, XmNwidth, MIN_WIDTH, XmNheight, MIN_HEIGHT, nullptr);
    lightCreateWidgets(c.shell);
    apply_private_colors(c.shell);
}

void surface_size(int *width, int *height) {
    Dimension w = 0, h = 0;
    XtVaGetValues(c.surface, XmNwidth, &w, XmNheight, &h, nullptr);
    *width = w;
    *height = h;
}

// Runs once, from lightShow, after the shell is realized: the graphics context needs the surface's
// window, and a second m3d_create without m3d_destroy aborts.
void make_renderer() {
    Display *d = XtDisplay(c.surface);
    m3d_set_display(d);
    int width = 0, height = 0;
    surface_size(&width, &height);
    m3d_create(width, height);
    pv.gc = XCreateGC(d, XtWindow(c.surface), 0, nullptr);
    XtVaGetValues(c.select[0], XmNforeground, &pv.normal_label, nullptr);
    pv.highlight = paletteRGBToPixel(d, 0, 0, 1);
    scene();
    pv.made = true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Preview input
// ---------------------------------------------------------------------------

void light_preview_event(XEvent *event) {
    if (!c.surface) return;
    // Maps pixels to the range -1 to 1 with y upward, the form m3d_trackball is given. On a 150 by
    // 150 surface (75, 0) becomes (0, 1). The max guards against division by 0 while there is no
    // pixmap.
    auto to_unit = [](int px, int py, float *x, float *y) {
        *x = 2.0f * static_cast<float>(px) / static_cast<float>(std::max(m3d_width(), 1)) - 1.0f;
        *y = 1.0f - 2.0f * static_cast<float>(py) / static_cast<float>(std::max(m3d_height(), 1));
    };
    Display *d = XtDisplay(c.surface);
    Window win = XtWindow(c.surface);
    switch (event->type) {
    case ButtonPress:
        if (event->xbutton.button == 1) {
            to_unit(event->xbutton.x, event->xbutton.y, &pv.x0, &pv.y0);
            pv.dragging = true;
        } else if (event->xbutton.button == 2) {
            pv.rotation = m3d_identity();
            lightDrawPreview();
        }
        break;
    case MotionNotify: {
        if (!pv.dragging) break;
        XEvent newest = *event;
        // Takes the waiting motion events and keeps the last, so a slow display draws the newest
        // position instead of trailing through old ones.
        while (win && XCheckTypedWindowEvent(d, win, MotionNotify, &newest)) {
        }
        float x, y;
        to_unit(newest.xmotion.x, newest.xmotion.y, &x, &y);
        M3dMatrix t = m3d_trackball(pv.x0, pv.y0, x, y);
        int s = selected_light();
        if (s) {
            LightSetting &l = working.light[s - 1];
            // A directional light lives in scene coordinates: turn it as
            // it is seen, through the scene rotation.
            M3dMatrix turn =
                l.type == 2 ? m3d_mat_mul(m3d_mat_invert(pv.rotation), m3d_mat_mul(t, pv.rotation)) : t;
            M3dVector dir = m3d_transform_direction(turn, m3d_normalize(m3d_vector(l.x, l.y, l.z)));
            l.x = dir.x;
            l.y = dir.y;
            l.z = dir.z;
        } else {
            pv.rotation = m3d_mat_mul(t, pv.rotation);
        }
        // While dragging only the preview follows; the direction field, the changed mark and the
        // command wait for the button release, so auto update does not send a command per motion.
        lightDrawPreview();
        // Each step is measured from the last one, because its turn is already in the rotation or
        // the light.
        pv.x0 = x;
        pv.y0 = y;
        break;
    }
    case ButtonRelease:
        if (event->xbutton.button == 3) {
            helpShowTopic(268);
            break;
        }
        if (working.selected) {
            lightUpdateWidgets();
            changed[working.selected] = 1;
            apply_if_auto();
        }
        pv.dragging = false;
        break;
    case Expose:
        if (event->xexpose.count == 0) copy_preview();
        break;
    case ConfigureNotify: {
        // Further size changes still waiting are dropped: surface_size asks the widget for its
        // present size, so one new pixmap serves them all.
        XEvent dropped;
        while (win && XCheckTypedWindowEvent(d, win, ConfigureNotify, &dropped)) {
        }
        if (!pv.made) break;
        int w = 0, h = 0;
        surface_size(&w, &h);
        m3d_resize(w, h);
        if (c.up) lightDrawPreview();
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Commands and the per-window tables
// ---------------------------------------------------------------------------

void lightSendCommand(int all, int redraw) {
    // Sends from the working copy and leaves changed alone; clearing the marks is lightApply's
    // part.
    gui_trace("lightSendCommand", std::to_string(all) + " " + std::to_string(redraw));
    ensure_tables();
    std::string text = light_command_text(working, changed, all, redraw);
    if (!text.empty()) send_command(text.c_str());
}

void lightSendWindow(int window) {
    gui_trace("lightSendWindow", std::to_string(window));
    if (window < 1 || window > WINDOWS) return;
    char line[32];
    // The lightsrc lines name no window, so winset must come first. The stored layout is sent, not
    // the working copy, and nothing here switches the engine back to the window it had.
    std::snprintf(line, sizeof line, "winset %d nocopy\n", window);
    send_command(line);
    int none[9] = {};
    send_command(light_command_text(stored(window), none, 1, 0).c_str());
}

// Order matters: the marks are added to saved and used to pick the lines before they are cleared.
// After an edit of light 3 alone, one lightsrc line and a redraw go out; without marks nothing is
// sent, though the stored layout is still updated.
void lightApply() {
    LightLayout &applied = stored(active_window);
    applied = working;
    for (int i = 0; i <= 8; ++i)
        if (changed[i]) saved[active_window][i] = 1;
    lightSendCommand(0, 1);
    std::memset(changed, 0, sizeof changed);
}

// window is only traced: the layout comes from active_window, which must be switched before this
// call. Pending edits are dropped with their marks, and the selection returns to All.
void lightLoadWindow(int window) {
    gui_trace("lightLoadWindow", std::to_string(window));
    working = stored(active_window);
    working.selected = 0;
    std::memset(changed, 0, sizeof changed);
    lightUpdateWidgets();
}

void lightCopyWindow(int from, int to) {
    gui_trace("lightCopyWindow", std::to_string(from) + " " + std::to_string(to));
    if (from < 1 || from > WINDOWS || to < 1 || to > WINDOWS) return;
    stored(to) = stored(from);
    // The working copy follows only if the target is the active window; its pending edits are then
    // replaced.
    if (to != active_window) return;
    working = stored(to);
    working.selected = 0;
    lightUpdateWidgets();
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void light_read_geometry(const char *value, char *out, std::size_t size) {
    int w = 0, h = 0, x = 0, y = 0;
    // The trailing %c catches anything after the geometry, which raises the count and refuses the
    // line. A size is raised to the minimum: "300x400+5+6" becomes "446x400+5+6". Text of neither
    // form leaves out unchanged.
    char rest = 0;
    if (std::sscanf(value, "%dx%d+%d+%d%c", &w, &h, &x, &y, &rest) == 4)
        std::snprintf(out, size, "%dx%d+%d+%d", std::max(w, MIN_WIDTH), std::max(h, MIN_HEIGHT), x, y);
    else if (std::sscanf(value, "+%d+%d%c", &x, &y, &rest) == 2)
        std::snprintf(out, size, "+%d+%d", x, y);
}

void lightReadConfig() {
    ensure_tables();
    // Back to Standard lights first, so a second reading keeps nothing from the first.
    for (int w = 1; w <= WINDOWS; ++w) layouts[w] = light_standard_layout();
    std::memset(saved, 0, sizeof saved);
    for (ConfigEntry *e = config_find_section("light"); e; e = e->next) {
        int window = 0, n = 0;
        if (!std::strcmp(e->key, "layout")) {
            int layout = -1;  // another word leaves the layout
            if (!light_read_layout(e->value, &window, &layout)) continue;
            if (layout >= 0) layouts[window].layout = layout;
            // Marked because it came from the settings; the next lightWriteConfig writes it again
            // even if it was not touched.
            saved[window][0] = 1;
        } else if (!std::strcmp(e->key, "customlight")) {
            LightSetting s{};
            if (!light_read_custom(e->value, &window, &n, &s)) continue;
            // Stored whatever the window's layout is; it takes effect only when the layout is
            // Custom, so the order of the lines does not matter.
            layouts[window].light[n - 1] = s;
            saved[window][n] = 1;
        } else if (!std::strcmp(e->key, "geometry")) {
            light_read_geometry(e->value, geometry, sizeof geometry);
        } else if (!std::strcmp(e->key, "visible")) {
            visible = !std::strcmp(e->value, "true");
        }
    }
}

void lightWriteConfig() {
    // Without a realized shell the geometry and visibility read earlier are written back as they
    // were.
    if (c.shell && XtWindow(c.shell)) get_window_geometry(c.shell, geometry, &visible);
    std::vector<std::pair<std::string, std::string>> lines = {{"visible", visible ? "true" : "false"},
                                                              {"geometry", geometry}};
    for (int w = 1; w <= WINDOWS; ++w) {
        // The layout mark decides for the whole window: without it neither the layout nor any
        // light is written.
        if (!saved[w][0]) continue;
        const LightLayout &l = stored(w);
        lines.emplace_back("layout", light_layout_setting(w, l));
        for (int n = 1; n <= 8; ++n)
            if (saved[w][n]) lines.emplace_back("customlight", light_custom_setting(w, n, l.light[n - 1]));
    }
    // The section is a list ("layout" and "customlight" repeat): its
    // lines go after whatever the store holds.
    ConfigEntry *chain = nullptr;
    // Built from the last line to the first, because each new entry is given the one that follows
    // it; the chain then reads in the order of lines.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        chain = config_new_entry(it->first.c_str(), it->second.c_str(), chain);
    for (ConfigSection *s = config_sections; s; s = s->next) {
        if (std::strcmp(s->name, "light") != 0) continue;
        ConfigEntry **tail = &s->entries;
        while (*tail) tail = &(*tail)->next;
        *tail = chain;
        return;
    }
    config_add_section("light", chain);
}

// ---------------------------------------------------------------------------
// Life of the window
// ---------------------------------------------------------------------------

void lightInit(Widget parent) {
    // Has to come first: it sets the lights, the geometry the shell is made with, and visible.
    lightReadConfig();
    working = stored(active_window);
    if (!c.shell && parent) lightCreateShell(parent, geometry);
    if (visible) lightShow();
    lightUpdateWidgets();
    lightSendCommand(1, 0);
}

void lightShow() {
    // The shell may not exist yet if lightInit had no parent; without a top level window either,
    // nothing happens.
    if (!c.shell) {
        if (!korvex_top_level) return;
        lightCreateShell(korvex_top_level, geometry);
    }
    popup_window(c.shell);
    c.up = true;
    // Each showing starts from the stored layout with All selected and the scene unturned, and
    // discards edits left from the last one; hence the marks are cleared at the end.
    working = stored(active_window);
    working.selected = 0;
    if (!pv.made) {
        XtRealizeWidget(c.shell);
        make_renderer();
    }
    pv.rotation = m3d_identity();
    lightUpdateWidgets();
    std::memset(changed, 0, sizeof changed);
}

// Null outside 1 to 16, unlike stored(); the pointer leads into the live table, so writes through
// it bypass changed and saved.
LightLayout *light_layout(int window) {
    ensure_tables();
    return window >= 1 && window <= WINDOWS ? &layouts[window] : nullptr;
}
LightLayout &light_working() {
    ensure_tables();
    return working;
}
int *light_changed() { return changed; }
int light_saved(int window, int index) {
    return window >= 1 && window <= WINDOWS && index >= 0 && index <= 8 ? saved[window][index] : 0;
}
const char *light_geometry() { return geometry; }
int light_window_up() { return c.up ? 1 : 0; }
M3dMatrix light_rotation() { return pv.rotation; }

void light_reset_all() {
    // Clearing the flag makes ensure_tables refill the layouts and the working copy. Shell,
    // renderer and scene rotation stay as they are.
    tables_ready = false;
    ensure_tables();
    std::memset(changed, 0, sizeof changed);
    std::memset(saved, 0, sizeof saved);
    texts_read = 1;
    visible = 0;
    std::snprintf(geometry, sizeof geometry, "%s", DEFAULT_GEOMETRY);
    lightUpdateWidgets();
}
