/*
 * The shared colour table, the light table, depth cue, dithering and the
 * process-wide pixel format.  The colours the drivers draw with live in
 * their per-workstation tables, which the same calls update through the
 * control slots.
 */
#include "ruv/ruv_private.h"

#include <cstring>
#include <vector>

namespace {

// The starting value of ruv_depth_cue and what ruv_workstation_settings_reset puts back. The
// suppress flags in it are all zero, so no workstation has its depth cue disabled at the start.
const RuvDepthCue DEPTH_CUE_DEFAULT = {0, 2, 0.3f, 0.7f, 3.0f, {}};

/* Entries 0..15 of a new shared table; the rest are black. */
const float DEFAULT_COLORS[16][3] = {
    {0, 0, 1},       {1, 1, 1},         {1, 0, 0},         {0, 1, 0},
    {0, 0, 1},       {0, 1, 1},         {1, 0, 1},         {1, 1, 0},
    {1, 0.5f, 0},    {1, 0, 0.5f},      {0.66f, 0.66f, 0.66f}, {1, 0.275f, 0.275f},
    {0.392f, 1, 0.392f}, {0.392f, 0.392f, 1}, {0.157f, 0.647f, 0.647f}, {1, 0.392f, 1},
};

/* Entries 0 (background) and 1 (foreground) change only through the
 * background and foreground calls. */
const int FIRST_FREE_COLOR = 2;

// Holds at most one entry for each pair of workstation and light index, in the order they were
// first set. Growing the vector moves the entries, so a pointer from light_table_find must not be
// kept across a call that adds a light.
std::vector<RuvLightRep> lights;
const std::size_t LIGHT_TABLE_STEP = 2;

}  // namespace

RuvColorTable ruv_color_table;
RuvDepthCue ruv_depth_cue = DEPTH_CUE_DEFAULT;
int ruv_dither_mode = 0;
RuvPixelPacking ruv_pixel_packing;

// Assigns the whole depth cue record, so the suppress flags of all workstations are cleared along
// with the type, equation and range. The colour table and the lights are left as they are.
void ruv_workstation_settings_reset(void)
{
    ruv_depth_cue = DEPTH_CUE_DEFAULT;
    ruv_dither_mode = 0;
    ruv_pixel_packing = RuvPixelPacking();
}

void ruv_color_table_init(void)
{
    for (int i = 0; i < RUV_COLORS; i++) {
        bool given = i < 16;
        ruv_color_table.red[i] = given ? DEFAULT_COLORS[i][0] : 0.0f;
        ruv_color_table.green[i] = given ? DEFAULT_COLORS[i][1] : 0.0f;
        ruv_color_table.blue[i] = given ? DEFAULT_COLORS[i][2] : 0.0f;
    }
}

void PSetColorRepresentation(int ws, int index, double r, double g, double b)
{
    const char *fn = "PSetColorRepresentation";
    if (!ruv_need_open_ws_open(fn))
        return;
    if (index < 0) {
        ruv_error(fn, "The color index value is less than zero");
        return;
    }
    if (index >= RUV_COLORS) {
        ruv_error(fn, "The color index value is too large");
        return;
    }
    if (!ruv_ws_record(ws)) {
        ruv_error(fn, "Illegal workstation identifier");
        return;
    }
    // A valid call for entry 0 or 1 is no error: the shared table keeps its value, yet the
    // driver's slot below is still called with that index.
    if (index >= FIRST_FREE_COLOR) {
        ruv_color_table.red[index] = static_cast<float>(r);
        ruv_color_table.green[index] = static_cast<float>(g);
        ruv_color_table.blue[index] = static_cast<float>(b);
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->set_color_rep)
        t->set_color_rep(ws, index, r, g, b);
}

void PSetColorTable(int ws, int start, const float *r, const float *g, const float *b, int n)
{
    const char *fn = "PSetColorTable";
    if (!ruv_need_open(fn))
        return;
    if (start < 0) {
        ruv_error(fn, "The start index was less than zero");
        return;
    }
    // Written as a subtraction so that a huge n cannot overflow start + n; start is known to be
    // non-negative here. A negative n passes this test and is refused by the next one.
    if (n > RUV_COLORS - start) {
        ruv_error(fn, "The ending index was too large");
        return;
    }
    // With n of 0 the arrays may be null, since nothing is read from them.
    if (!ruv_ws_record(ws) || n < 0 || (n > 0 && (!r || !g || !b))) {
        ruv_error(fn, "Error setting the color table");
        return;
    }
    // Skips entries 0 and 1 but keeps the arrays aligned with start: for start 0 and n 4, i runs
    // over 2 and 3 and reads r[2] and r[3]. The driver gets the arrays whole, with the caller's
    // start.
    for (int i = start > FIRST_FREE_COLOR ? start : FIRST_FREE_COLOR; i < start + n; i++) {
        ruv_color_table.red[i] = r[i - start];
        ruv_color_table.green[i] = g[i - start];
        ruv_color_table.blue[i] = b[i - start];
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->set_color_table)
        t->set_color_table(ws, start, r, g, b, n);
}

// The workstation argument is ignored, as the table is shared. On an error only *error is written
// and the colour arrays stay untouched.
void PInquireColorTable(int, int start, int n, int *error, float *r, float *g, float *b)
{
    int e = 0;
    if (ruv_ws_state != RUV_WSOP)
        e = RUV_ERR_STATE;
    else if (start < 0 || n < 0 || n > RUV_COLORS - start)
        e = RUV_ERR_COLOR_INDEX;
    if (error)
        *error = e;
    if (e)
        return;
    // Entries 0 and 1 are passed over as in PSetColorTable: with start 0, r[0] and r[1] keep
    // whatever the caller had in them.
    for (int i = start > FIRST_FREE_COLOR ? start : FIRST_FREE_COLOR; i < start + n; i++) {
        if (r) r[i - start] = ruv_color_table.red[i];
        if (g) g[i - start] = ruv_color_table.green[i];
        if (b) b[i - start] = ruv_color_table.blue[i];
    }
}

void ruv_lights_init(void)
{
    lights.clear();
    lights.reserve(LIGHT_TABLE_STEP);
}

void ruv_lights_free(void)
{
    // Swapping with an empty temporary gives the storage back; clear() alone would keep the
    // capacity.
    std::vector<RuvLightRep>().swap(lights);
}

// A linear search. The pointer leads into the table itself, so writing through it changes the
// stored light; null means the light was never set on that workstation.
RuvLightRep *light_table_find(int ws, int index)
{
    for (RuvLightRep &l : lights)
        if (l.ws == ws && l.index == index)
            return &l;
    return nullptr;
}

namespace {

// A null source gives zeros, so PSetLightSourceRep takes null for a colour, vector or coefficients
// it is not given.
void copy3(float *dst, const float *src, int n)
{
    for (int i = 0; i < n; i++)
        dst[i] = src ? src[i] : 0.0f;
}

}  // namespace

void PSetLightSourceRep(int ws, int index, int type, int mode, int viewer_fixed,
                        const float color[3], const float direction[3], const float position[3],
                        const float coefficients[2], double exponent, double spread)
{
    const char *fn = "PSetLightSourceRep";
    if (!ruv_need_open_ws_open(fn))
        return;
    // The cast turns a negative index into a very large number, so one comparison refuses both
    // ends of the range.
    if (static_cast<unsigned>(index) >= RUV_LIGHTS) {
        ruv_error(fn, "Illegal light source index");
        return;
    }
    RuvLightRep *l = light_table_find(ws, index);
    if (!l) {
        // Grows by a fixed step: a full table of 2 reserves room for 4, and the push_back that
        // follows then needs no reallocation.
        if (lights.size() == lights.capacity())
            lights.reserve(lights.size() + LIGHT_TABLE_STEP);
        lights.push_back(RuvLightRep());
        l = &lights.back();
        l->ws = ws;
        l->index = index;
    }
    l->type = type;
    l->mode = mode;
    l->viewer_fixed = viewer_fixed;
    copy3(l->color, color, 3);
    copy3(l->direction, direction, 3);
    copy3(l->position, position, 3);
    copy3(l->coefficients, coefficients, 2);
    l->exponent = static_cast<float>(exponent);
    l->spread = static_cast<float>(spread);
    RuvControlTable *t = ruv_ws_controls(ws);
    // The driver gets the stored copies, where null arguments have already become zeros, but the
    // exponent and spread in the caller's double precision.
    if (t && t->set_light_rep)
        t->set_light_rep(ws, index, type, mode, viewer_fixed, l->color, l->direction,
                         l->position, l->coefficients, exponent, spread);
}

void PInquireLightSourceRep(int ws, int index, int *error, int *type, int *mode,
                            int *viewer_fixed, float color[3], float direction[3],
                            float position[3], float coefficients[2], float *exponent,
                            float *spread)
{
    int e = 0;
    const RuvLightRep *l = nullptr;
    if (ruv_ws_state != RUV_WSOP)
        e = RUV_ERR_STATE;
    else if (!(l = light_table_find(ws, index)))
        e = RUV_ERR_LIGHT_UNDEFINED;
    if (error)
        *error = e;
    if (e)
        return;
    if (type) *type = l->type;
    if (mode) *mode = l->mode;
    if (viewer_fixed) *viewer_fixed = l->viewer_fixed;
    // The size is taken from the record's field because the parameter, though written as an array,
    // is a pointer.
    if (color) std::memcpy(color, l->color, sizeof l->color);
    if (direction) std::memcpy(direction, l->direction, sizeof l->direction);
    if (position) std::memcpy(position, l->position, sizeof l->position);
    if (coefficients) std::memcpy(coefficients, l->coefficients, sizeof l->coefficients);
    if (exponent) *exponent = l->exponent;
    if (spread) *spread = l->spread;
}

// The depth cue is one record for the whole process, so these setters ignore the workstation and
// store the value unchecked.
void PSetDepthCueType(int, int type) { ruv_depth_cue.type = type; }
void PSetDepthCueEquation(int, int equation) { ruv_depth_cue.equation = equation; }
void PSetDepthCueStart(int, float start) { ruv_depth_cue.start = start; }
void PSetDepthCueEnd(int, float end) { ruv_depth_cue.end = end; }
void PSetDepthCueDensity(int, float density) { ruv_depth_cue.density = density; }

void PDisableWorkstationDepthCue(int ws)
{
    // The flags are indexed from 0 and workstations from 1, so workstation 1 uses suppress[0]. The
    // record lookup comes first to keep an unknown number from indexing the array.
    if (ruv_ws_record(ws))
        ruv_depth_cue.suppress[ws - 1] = 1;
}

void PEnableWorkstationDepthCue(int ws)
{
    if (ruv_ws_record(ws))
        ruv_depth_cue.suppress[ws - 1] = 0;
}

void PSetDitherMode(int, int mode) { ruv_dither_mode = mode; }
