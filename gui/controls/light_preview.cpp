// The preview renderer (see light_preview.h).
#include "gui/controls/light_preview.h"

#include "gui/controls/m3d_math.h"
#include "gui/shell/palette_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Lights, transforms and stores each primitive as it is added, then sorts the stored ones by depth
// and paints them into a pixmap. All calls share the single Renderer r. A frame sets matrices and
// lights, calls m3d_clear, adds primitives and ends with m3d_flush; since the matrices and lights
// in force are worked into a primitive when it is added, later changes affect only later
// additions. The pixmap and its graphics context exist between m3d_create and m3d_destroy.
constexpr int FIRST_CAPACITY = 1000;
constexpr Pixmap NO_PIXMAP = 0;

struct Renderer {
    Display *display = nullptr;
    Pixmap pixmap = NO_PIXMAP;
    GC gc = nullptr;
    int width = 0, height = 0;
    float background[3] = {0, 0, 0};
    M3dMatrix model = m3d_identity(), view = m3d_identity(), projection = m3d_identity();
    M3dMatrix viewport = m3d_identity();
    M3dLight lights[9] = {};  // 1..8
    // The store: allocated once, doubled when full, never freed, so that a
    // redraw of the same scene allocates nothing.
    std::vector<M3dPrimitive> store;
    // Same length as store. Only the keys are sorted; each holds the index of its primitive, so
    // the larger primitives stay where they are.
    std::vector<M3dSortKey> keys;
    int count = 0;
};
Renderer r;

[[noreturn]] void misuse(const char *message) {
    std::fputs(message, stderr);
    std::abort();
}

// Adds each light of the type its share: ambient lights their colour,
// directional ones max(0, -(n . d)) of it.
void light_with(M3dVector &colour, int type, M3dVector normal) {
    // A negative share means the surface faces away from the light and takes nothing from it. With
    // normal (0, 0, 1) and direction (0, 0, -1) the share is 1, the full colour; at right angles
    // it is 0.
    for (int n = 1; n <= 8; ++n) {
        const M3dLight &l = r.lights[n];
        if (l.type != type) continue;
        float share = type == M3D_LIGHT_AMBIENT ? 1.0f : -m3d_dot(normal, l.direction);
        if (share <= 0.0f) continue;
        colour.x += share * l.r;
        colour.y += share * l.g;
        colour.z += share * l.b;
    }
}

// normal may be true only for lit triangles: v[3] of a plain triangle is its colour, which a
// matrix would spoil.
void transform(M3dPrimitive &p, int points, bool normal, const M3dMatrix &m) {
    for (int i = 0; i < points; ++i) p.v[i] = m3d_transform_point(m, p.v[i]);
    if (normal) p.v[3] = m3d_transform_direction(m, p.v[3]);
}

unsigned long pixel_of(M3dVector c) {
    auto clamp = [](float v) { return v <= 0.0f ? 0.0 : v >= 1.0f ? 1.0 : static_cast<double>(v); };
    return paletteRGBToPixel(r.display, clamp(c.x), clamp(c.y), clamp(c.z));
}

// Screen coordinates truncated toward zero, kept within what the protocol
// carries (a point far behind the eye would otherwise wrap around).
short screen(float v) {
    // Written as a negated comparison so that NaN, which fails every ordered comparison, ends here
    // too and never reaches the cast to int.
    if (!(v > -32768.0f)) return -32768;
    if (v > 32767.0f) return 32767;
    return static_cast<short>(static_cast<int>(v));
}

M3dVector vec(const float p[3]) { return m3d_vector(p[0], p[1], p[2]); }

// A primitive of the given vectors, the others zero.
M3dPrimitive primitive(std::initializer_list<M3dVector> vectors) {
    M3dPrimitive p{};
    int i = 0;
    for (const M3dVector &v : vectors) p.v[i++] = v;
    return p;
}

}  // namespace

void m3d_set_display(Display *display) { r.display = display; }

void m3d_create(int width, int height) {
    if (r.pixmap != NO_PIXMAP) misuse("m3d_create() called twice before m3d_destroy()\n");
    // The server refuses a pixmap without pixels: a surface not laid out
    // yet gets the smallest one.
    width = std::max(width, 1);
    height = std::max(height, 1);
    int screen_number = DefaultScreen(r.display);
    r.pixmap = XCreatePixmap(r.display, RootWindow(r.display, screen_number), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), static_cast<unsigned>(DefaultDepth(r.display, screen_number)));
    r.width = width;
    r.height = height;
    r.viewport = m3d_viewport(width, height);
    r.gc = XCreateGC(r.display, r.pixmap, 0, nullptr);
    r.count = 0;
    // Only the first creation allocates; a resize keeps the store's grown size.
    if (r.store.empty()) {
        r.store.assign(FIRST_CAPACITY, M3dPrimitive{});
        r.keys.assign(FIRST_CAPACITY, M3dSortKey{});
    }
}

void m3d_destroy() {
    if (r.pixmap == NO_PIXMAP) misuse("m3d_destroy() called before m3d_create()\n");
    // Only the pixmap and context go. Matrices, lights and background stay in r, so m3d_resize
    // needs no new setup, but the new pixmap has undefined contents until the next m3d_clear.
    XFreePixmap(r.display, r.pixmap);
    XFreeGC(r.display, r.gc);
    r.pixmap = NO_PIXMAP;
    r.gc = nullptr;
    r.width = r.height = 0;
}

void m3d_resize(int width, int height) {
    m3d_destroy();
    m3d_create(width, height);
}

void m3d_set_model_matrix(const M3dMatrix &m) { r.model = m; }
void m3d_set_view_matrix(const M3dMatrix &m) { r.view = m; }
void m3d_set_projection_matrix(const M3dMatrix &m) { r.projection = m; }

void m3d_set_background(float red, float green, float blue) {
    r.background[0] = red;
    r.background[1] = green;
    r.background[2] = blue;
}

void m3d_set_light(int n, int type, float x, float y, float z, float red, float green, float blue) {
    if (n < 1 || n > 8) misuse("m3d_set_light() called on invalid light\n");
    r.lights[n] = {type, m3d_normalize(m3d_vector(x, y, z)), red, green, blue};
}

void m3d_clear() {
    XSetForeground(r.display, r.gc, pixel_of(m3d_vector(r.background[0], r.background[1], r.background[2])));
    XFillRectangle(r.display, r.pixmap, r.gc, 0, 0, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    r.count = 0;
}

void m3d_add_primitive(int type, const M3dPrimitive &given) {
    // Doubling takes 1000 to 2000, then 4000. Growth may move the store, so a reference from
    // m3d_stored must not be held across an addition.
    if (r.count == static_cast<int>(r.store.size())) {
        std::size_t grown = std::max<std::size_t>(2 * r.store.size(), FIRST_CAPACITY);
        r.store.resize(grown, M3dPrimitive{});
        r.keys.resize(grown, M3dSortKey{});
    }
    M3dPrimitive p = given;
    int points = type == M3D_LINE ? 2 : 3;
    bool lit = type == M3D_LIT_TRIANGLE;
    if (lit) {
        // The colour gathers in v[4] stage by stage. Ambient light ignores the normal;
        // M3D_LIGHT_MODEL needs it after the model matrix, M3D_LIGHT_VIEW after the view matrix,
        // so each light_with call must keep its place between the transforms.
        p.v[4] = m3d_vector(0, 0, 0);
        light_with(p.v[4], M3D_LIGHT_AMBIENT, p.v[3]);
    }
    transform(p, points, lit, r.model);
    if (lit) light_with(p.v[4], M3D_LIGHT_MODEL, p.v[3]);
    transform(p, points, lit, r.view);
    if (lit) light_with(p.v[4], M3D_LIGHT_VIEW, p.v[3]);
    transform(p, points, lit, r.projection);
    transform(p, points, lit, r.viewport);
    r.store[static_cast<std::size_t>(r.count)] = p;
    r.keys[static_cast<std::size_t>(r.count)] = {0.0f, type, r.count};
    ++r.count;
}

void m3d_add_primitives(int count, int type, const M3dPrimitive *p) {
    for (int i = 0; i < count; ++i) m3d_add_primitive(type, p[i]);
}

void m3d_flush() {
    M3dSortKey *keys = r.keys.data();
    for (int i = 0; i < r.count; ++i) {
        M3dSortKey &k = keys[i];
        const M3dPrimitive &p = r.store[static_cast<std::size_t>(k.primitive)];
        k.depth = k.type == M3D_LINE ? (p.v[0].z + p.v[1].z) / 2.0f : (p.v[0].z + p.v[1].z + p.v[2].z) / 3.0f;
    }
    // Larger depth first, so nearer primitives cover farther ones. std::sort does not keep the
    // order of equal depths, so coplanar shapes that overlap need slightly different z values.
    std::sort(keys, keys + r.count, [](const M3dSortKey &a, const M3dSortKey &b) { return a.depth > b.depth; });
    unsigned long current = 0;
    bool set = false;
    for (int i = 0; i < r.count; ++i) {
        const M3dPrimitive &p = r.store[static_cast<std::size_t>(keys[i].primitive)];
        int type = keys[i].type;
        // The colour slot follows the points: v[2] for a line, v[3] for a triangle, v[4] for a lit
        // one, after its normal.
        unsigned long pixel = pixel_of(p.v[type == M3D_LINE ? 2 : type == M3D_TRIANGLE ? 3 : 4]);
        // set is needed because any pixel value, 0 too, is a possible first colour; equal
        // neighbours share one XSetForeground request.
        if (!set || pixel != current) {
            XSetForeground(r.display, r.gc, pixel);
            current = pixel;
            set = true;
        }
        if (type == M3D_LINE) {
            XDrawLine(r.display, r.pixmap, r.gc, screen(p.v[0].x), screen(p.v[0].y), screen(p.v[1].x),
                      screen(p.v[1].y));
        } else {
            XPoint corners[3];
            for (int c = 0; c < 3; ++c) corners[c] = {screen(p.v[c].x), screen(p.v[c].y)};
            XFillPolygon(r.display, r.pixmap, r.gc, corners, 3, Convex, CoordModeOrigin);
        }
    }
}

// The renderer keeps ownership; m3d_resize frees this pixmap, so fetch it again for each copy.
Pixmap m3d_get_buffer() {
    if (r.pixmap == NO_PIXMAP) misuse("m3d_get_buffer() called before m3d_create()\n");
    return r.pixmap;
}

M3dPrimitive m3d_make_line(const float p0[3], const float p1[3], const float colour[3]) {
    return primitive({vec(p0), vec(p1), vec(colour)});
}

M3dPrimitive m3d_make_triangle(const float p0[3], const float p1[3], const float p2[3], const float colour[3]) {
    return primitive({vec(p0), vec(p1), vec(p2), vec(colour)});
}

M3dPrimitive m3d_make_lit_triangle(const float p0[3], const float p1[3], const float p2[3], const float normal[3]) {
    return primitive({vec(p0), vec(p1), vec(p2), m3d_normalize(vec(normal))});
}

int m3d_store_count() { return r.count; }
int m3d_store_capacity() { return static_cast<int>(r.store.size()); }
const M3dPrimitive &m3d_stored(int index) { return r.store[static_cast<std::size_t>(index)]; }
const M3dSortKey &m3d_key(int index) { return r.keys[static_cast<std::size_t>(index)]; }
int m3d_width() { return r.width; }
int m3d_height() { return r.height; }
