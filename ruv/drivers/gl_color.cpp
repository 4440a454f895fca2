/*
 * Colour tables of the screen drivers, GL light sources and depth cue.
 */
#include "ruv/drivers/gl_color.h"

#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/gl_api.h"
#include "ruv/x_pixels.h"

// Keeps one colour table per workstation and passes colours, lights and the depth cue to GL.
// Single colours are written through set_entry, so the float components and the packed value
// change together, while inversion and the palette fill copy entries whole. An index is accepted
// only below the table's count, which is zero until ruvgl_init_color_table or one of the
// off-screen background and foreground setters sets it. The light and fog functions act on
// whatever context is current and do nothing to GL while ruvgl is null.
RuvGLColorTable ruv_gl_color_tables[RUV_MAX_WORKSTATIONS];

namespace {

/* Entries 0 and 1 are the background and foreground; the palette starts
 * from the default colour list. */
const int FIRST_PALETTE = 2;

const int BACKGROUND = 0;
const int FOREGROUND = 1;

/* A component as a byte: the truncation of c times 255, kept to 0..255. */
uint32_t byte_of(float c)
{
    // For example 0.5 gives 127.5 and so 127.
    float v = c * 255.0f;
    // Written as a negated comparison so that NaN also gives 0; converting NaN to an integer would
    // be undefined.
    if (!(v > 0))
        return 0;
    // A larger value would spill into the neighbouring byte when ruvgl_pack shifts and joins the
    // four.
    if (v >= 255)
        return 255;
    return static_cast<uint32_t>(v);
}

void set_entry(RuvGLColorTable *t, int i, float r, float g, float b)
{
    t->red[i] = r;
    t->green[i] = g;
    t->blue[i] = b;
    t->packed[i] = ruvgl_pack(r, g, b);
}

// The packed value is copied rather than computed again, so an entry holding an X pixel keeps it.
void copy_entry(RuvGLColorTable *to, int i, const RuvGLColorTable *from, int j)
{
    to->red[i] = from->red[j];
    to->green[i] = from->green[j];
    to->blue[i] = from->blue[j];
    to->packed[i] = from->packed[j];
}

void set_packed_default(RuvGLColorTable *t, int i, uint32_t packed)
{
    float r, g, b;
    ruv_unpack_color(packed, &r, &g, &b);
    set_entry(t, i, r, g, b);
}

/* Slots 36 and 37; the off-screen variant also sets the count. */
int set_default_entry(int ws, int i, double r, double g, double b, bool set_count)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // The GLX variants pass false, so on a table whose count is still zero they store the colour
    // but leave the palette closed to ruvgl_set_color_rep.
    if (set_count)
        t->count = RUV_COLORS;
    set_entry(t, i, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    return 0;
}

/* Slot 38: which is 0 or 1; other values read entry 1. */
int get_entry(int ws, int which, float *r, float *g, float *b, uint32_t *pixel, bool x_pixel)
{
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    int i = which == BACKGROUND ? BACKGROUND : FOREGROUND;
    // Each output may be null and is then skipped.
    if (r) *r = t->red[i];
    if (g) *g = t->green[i];
    if (b) *b = t->blue[i];
    // The pixel is computed from the float components, not read from packed, which may hold values
    // in the other format.
    if (pixel)
        *pixel = x_pixel ? static_cast<uint32_t>(
                               x11_float_rgb_to_pixel(t->red[i], t->green[i], t->blue[i]))
                         : ruvgl_pack(t->red[i], t->green[i], t->blue[i]);
    return 0;
}

// Uses ruvgl unchecked and reads only index and type from l, so callers must test the pointer and
// the index range first. The vectors come separately, three floats each.
void light_vectors(const RuvLightRep &l, const float *color, const float *direction,
                   const float *position)
{
    const RuvGL &gl = *ruvgl;
    static const float BLACK[4] = {0, 0, 0, 1};
    static const float WHITE[4] = {1, 1, 1, 1};
    static const float FRONT[4] = {0, 0, 1, 0};
    GLenum light = GL_LIGHT0 + static_cast<GLenum>(l.index);
    float c[4] = {color[0], color[1], color[2], 1};
    switch (l.type) {
    case 0:  /* none */
    case 1:  /* ambient */
        gl.Lightfv(light, GL_AMBIENT, l.type == 1 ? c : BLACK);
        gl.Lightfv(light, GL_DIFFUSE, BLACK);
        gl.Lightfv(light, GL_SPECULAR, BLACK);
        gl.Lightfv(light, GL_POSITION, FRONT);
        break;
    case 2:  /* directional */
    case 3: {  /* positional */
        const float *p = l.type == 2 ? direction : position;
        // The fourth component tells GL what the vector is: 0 makes it a direction, 1 a point. GL
        // transforms either by the modelview current at the call.
        float where[4] = {p[0], p[1], p[2], l.type == 2 ? 0.0f : 1.0f};
        gl.Lightfv(light, GL_AMBIENT, BLACK);
        gl.Lightfv(light, GL_DIFFUSE, c);
        gl.Lightfv(light, GL_SPECULAR, WHITE);
        gl.Lightfv(light, GL_POSITION, where);
        break;
    }
    // Any other type leaves the GL light as it was.
    default:
        break;
    }
}

}  // namespace

uint32_t ruvgl_pack(float r, float g, float b)
{
    // For example (1, 0.5, 0) gives 255, 127, 0 and 255, that is 0xFF007FFF. The unsigned 255u
    // keeps the shift by 24 from overflowing a signed int.
    return byte_of(r) | byte_of(g) << 8 | byte_of(b) << 16 | 255u << 24;
}

RuvGLColorTable *ruvgl_color_table(int ws)
{
    static RuvGLColorTable spare;
    if (ws < 1 || ws > RUV_MAX_WORKSTATIONS)
        return &spare;
    return &ruv_gl_color_tables[ws - 1];
}

void ruvgl_init_color_table(int ws)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    t->count = RUV_COLORS;
    set_packed_default(t, BACKGROUND, ruv_display_defaults.background);
    set_packed_default(t, FOREGROUND, ruv_display_defaults.foreground);
    for (int i = FIRST_PALETTE; i < RUV_DEFAULT_COLORS; i++)
        set_entry(t, i, ruv_default_colors[i][0], ruv_default_colors[i][1],
                  ruv_default_colors[i][2]);
    // Copies entry 0, so the background must have been set before this loop.
    for (int i = RUV_DEFAULT_COLORS; i < RUV_COLORS; i++)
        copy_entry(t, i, t, BACKGROUND);
}

int ruvgl_set_color_rep(int ws, int index, double r, double g, double b)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // The test against RUV_COLORS protects the arrays even if count were larger than they are.
    if (index < 0 || index >= t->count || index >= RUV_COLORS) {
        ruv_error("PSetColorRepresentation", "illegal color table index");
        return 1;
    }
    // The background and foreground are left alone here, yet the call reports success.
    if (index < FIRST_PALETTE)
        return 0;
    set_entry(t, index, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    return 0;
}

int ruvgl_set_color_table(int ws, int start, const float *r, const float *g, const float *b,
                          int n)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    int count = t->count < RUV_COLORS ? t->count : RUV_COLORS;
    // Subtracting start avoids the overflow that start + n could have. With a count of 256 and
    // start 250, n may be at most 6.
    if (start < 0 || n < 0 || n > count - start) {
        ruv_error("PSetColorTable", "illegal color table index");
        return 1;
    }
    // Null arrays are accepted only when there is nothing to copy.
    if (n > 0 && (!r || !g || !b))
        return 1;
    // Skipped entries still use up their input: with start 0 and n 5, entries 2, 3 and 4 take
    // r[2], r[3] and r[4].
    for (int i = start > FIRST_PALETTE ? start : FIRST_PALETTE; i < start + n; i++)
        set_entry(t, i, r[i - start], g[i - start], b[i - start]);
    return 0;
}

int ruvgl_invert_image(int ws)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    RuvGLColorTable old;
    // Only entry 0 of the temporary is ever filled; it holds the background while the foreground
    // overwrites it.
    copy_entry(&old, BACKGROUND, t, BACKGROUND);
    copy_entry(t, BACKGROUND, t, FOREGROUND);
    copy_entry(t, FOREGROUND, &old, BACKGROUND);
    return 0;
}

int ruvgl_set_background(int ws, double r, double g, double b)
{
    return set_default_entry(ws, BACKGROUND, r, g, b, true);
}

int ruvgl_set_foreground(int ws, double r, double g, double b)
{
    return set_default_entry(ws, FOREGROUND, r, g, b, true);
}

int ruvgl_glx_set_background(int ws, double r, double g, double b)
{
    return set_default_entry(ws, BACKGROUND, r, g, b, false);
}

int ruvgl_glx_set_foreground(int ws, double r, double g, double b)
{
    return set_default_entry(ws, FOREGROUND, r, g, b, false);
}

int ruvgl_get_color(int ws, int which, float *r, float *g, float *b, uint32_t *pixel)
{
    return get_entry(ws, which, r, g, b, pixel, false);
}

int ruvgl_glx_get_color(int ws, int which, float *r, float *g, float *b, uint32_t *pixel)
{
    return get_entry(ws, which, r, g, b, pixel, true);
}

int ruvgl_driver_changed(int ws)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // Covers the whole array whatever count says, so no X pixel is left behind.
    for (int i = 0; i < RUV_COLORS; i++)
        t->packed[i] = ruvgl_pack(t->red[i], t->green[i], t->blue[i]);
    return 0;
}

int ruvgl_set_light_rep(int ws, int index, int type, int mode, int viewer_fixed,
                        const float *color, const float *direction, const float *position,
                        const float *, double, double)
{
    const char *fn = "PSetLightSourceRep";
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    if (static_cast<unsigned>(index) >= RUV_LIGHTS) {
        ruv_error(fn, "illegal light source index");
        return 1;
    }
    // Tested before the range check so that this type gets its own message.
    if (type == 4) {
        ruv_error(fn, "spot light not implemented");
        return 1;
    }
    if (type < 0 || type > 4) {
        ruv_error(fn, "illegal light source type");
        return 1;
    }
    // Comes after the argument checks, so bad arguments are reported even without GL.
    if (!ruvgl)
        return 1;
    static const float NONE[3] = {0, 0, 0};
    RuvLightRep l{};
    l.ws = ws;
    l.index = index;
    l.type = type;
    l.mode = mode;
    l.viewer_fixed = viewer_fixed;
    // Null vectors are replaced by zeros, because light_vectors reads three floats from whichever
    // it uses.
    light_vectors(l, color ? color : NONE, direction ? direction : NONE,
                  position ? position : NONE);
    ruvgl_set_light_model();
    return 0;
}

void ruvgl_set_light_model(void)
{
    if (!ruvgl)
        return;
    static const float DARK[4] = {0, 0, 0, 1};
    // GL's own default is a dim grey ambient light, which would brighten every lit surface.
    ruvgl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, DARK);
    ruvgl->LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    ruvgl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

void ruvgl_set_light(int ws, int index)
{
    const RuvLightRep *l = light_table_find(ws, index);
    // The index must also fit GL's light numbers, since it is added to GL_LIGHT0.
    if (!l || !ruvgl || static_cast<unsigned>(index) >= RUV_LIGHTS)
        return;
    light_vectors(*l, l->color, l->direction, l->position);
}

void ruvgl_set_depth_cue(int ws)
{
    if (!ruvgl)
        return;
    const RuvGL &gl = *ruvgl;
    const RuvDepthCue &cue = ruv_depth_cue;
    if (cue.type == 0) {
        gl.Disable(GL_FOG);
        return;
    }
    gl.Enable(GL_FOG);
    // Other nonzero types still get fog, with the hint left as it was.
    if (cue.type == 1)
        gl.Hint(GL_FOG_HINT, GL_FASTEST);
    else if (cue.type == 2)
        gl.Hint(GL_FOG_HINT, GL_NICEST);
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    // The colour is read at this call, so a later background change reaches the fog only when this
    // runs again.
    const float color[4] = {t->red[BACKGROUND], t->green[BACKGROUND], t->blue[BACKGROUND], 0};
    gl.Fogfv(GL_FOG_COLOR, color);
    static const GLint MODES[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    // An equation outside 0..2 keeps the fog mode already set.
    if (cue.equation >= 0 && cue.equation < 3)
        gl.Fogi(GL_FOG_MODE, MODES[cue.equation]);
    // GL uses start and end for the linear mode and density for the exponential ones; sending all
    // three suits whichever mode is in force.
    gl.Fogf(GL_FOG_START, cue.start);
    gl.Fogf(GL_FOG_END, cue.end);
    gl.Fogf(GL_FOG_DENSITY, cue.density);
}
