// Lights, reflectance and material area properties of each window, and the
// lighting elements of the plots already drawn.  Inside a plot's attribute
// block the reflectance lies between the labels '(' and ')' and the light
// state between '*' and '+'.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/link_lines.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/windows_internal.h"
#include "ruv/ruv.h"

namespace {

// The labels are plain character codes, so the pairs are 40 and 41 for reflectance and 42 and 43
// for lights. Whatever builds an attribute block has to write the same four numbers, because
// rewrite_plots finds the range to replace by them alone.
constexpr int LABEL_REFLECT_START = '(', LABEL_REFLECT_END = ')';
constexpr int LABEL_LIGHTS_START = '*', LABEL_LIGHTS_END = '+';
constexpr int AMBIENT = 1;
constexpr int PC_LIT_ON = 1;
constexpr int SHADE_ON = 101, COLOR_BY_Z = 100;

// The values follow the field order of LightSource, so a field added or moved there shifts them
// without a complaint: off, directional, white, not eye-relative, at the origin, pointing along
// (-1, -1, -1).
const LightSource TEMPLATE_LIGHT = {0, 2, {1, 1, 1}, 0, {0, 0, 0}, {-1, -1, -1}, 2.0f, {0, 0}, 1.57f};

// Workstation ids are slots plus one, so slot 0 addresses workstation 1. If the workstation is not
// ready, the light stays in display_states and reaches it when SetWindowLights sends the whole
// table.
void send_light(int slot, int index)
{
    if (!ws_ready(slot))
        return;
    const LightSource &l = display_states[slot].view.lights[index];
    PSetLightSourceRep(slot + 1, index, l.type, 0, l.eye, l.color, l.direction, l.position, l.attenuation,
                       l.exponent, l.spread);
}

// Rewrites, for every visible plot of the current frame, the elements
// between two labels of its attribute block.
template <typename Emit> void rewrite_plots(int slot, int start, int end, Emit emit)
{
    PlotFrame *f = GetCurrentFrame(slot);
    if (!f)
        return;
    for (PlotNode *p = f->list; p; p = p->next) {
        // A hidden plot keeps the elements it was drawn with.
        if (p->hidden)
            continue;
        POpenStruct(p->plots_struct);
        // Each plot's block uses the same label numbers, so the pointer is first placed at this
        // plot's own label2. emit runs after the deletion while the structure is still open, so
        // its elements take the place of the deleted ones.
        PSetElementPointer(0);
        PSetElementPointerAtLabel(p->label2);
        PDeleteElementsBetweenLabels(start, end);
        emit(p);
        PCloseStruct();
    }
}

bool wants_lighting(int type, const PlotOptionRecord *o)
{
    if (!o)
        return false;
    if (type == PLOT_PC)
        return o->pc.lit == PC_LIT_ON;
    // A surface is lit only when shaded in one fixed colour: shade colour 5 with mode 101
    // qualifies, while 100 (colour from z), 0 and 1 do not.
    if (type == PLOT_SURF)
        return o->surf.shade_mode == SHADE_ON && o->surf.shade_color != COLOR_BY_Z && o->surf.shade_color >= 2;
    return false;
}

}  // namespace

// Changes the record alone; SetWindowLights has to follow before the workstation sees the new
// lights. All eight entries are overwritten first, so lights 3 to 8 end up off, and the two that
// are on point in exactly opposite directions.
void ResetLights(ViewState *v)
{
    for (LightSource &l : v->lights)
        l = TEMPLATE_LIGHT;
    v->lights[0].on = 1;
    v->lights[0].direction[0] = -1.4f, v->lights[0].direction[1] = -1.0f, v->lights[0].direction[2] = -0.7f;
    v->lights[1].on = 1;
    v->lights[1].direction[0] = 1.4f, v->lights[1].direction[1] = 1.0f, v->lights[1].direction[2] = 0.7f;
}

// Sends the definitions of all lights, on or off. Which of them shine is a separate element,
// written per plot by SetLightState.
int SetWindowLights(int slot)
{
    if (!ValidDisplayId(slot) || !ws_ready(slot))
        return 0;
    for (int i = 0; i < MAX_LIGHTS; ++i)
        send_light(slot, i);
    return 1;
}

// n counts from 1. The caller owns the malloc'ed copy and releases it with free. For an eye light
// the z direction is still in its stored, negated form, so flip it before passing the copy to
// SetWindowLight.
LightSource *GetLightSource(int slot, int n)
{
    if (!ValidDisplayId(slot) || n < 1 || n > MAX_LIGHTS)
        return nullptr;
    LightSource *copy = static_cast<LightSource *>(std::malloc(sizeof(LightSource)));
    if (!copy)
        throw std::bad_alloc();
    *copy = display_states[slot].view.lights[n - 1];
    return copy;
}

// Splits the light indices into two lists that together name every light once. After ResetLights
// the lists are {0, 1} and {2, 3, 4, 5, 6, 7}. The slot is not checked here, so the caller must
// have done it.
void SetLightState(int slot)
{
    int on[MAX_LIGHTS], off[MAX_LIGHTS], non = 0, noff = 0;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (display_states[slot].view.lights[i].on)
            on[non++] = i;
        else
            off[noff++] = i;
    }
    PSetLightSourceState(non, on, noff, off);
}

// Returns 0 on success and -1 for a bad slot, unlike the setters around it, which return 1 and 0.
int SetPlotLighting(int slot, int dimension, int type, const PlotOptionRecord *options)
{
    if (!ValidDisplayId(slot))
        return -1;
    // A flat plot gets fixed interior settings and no light state; a surface goes on to the
    // lighting choice whatever its dimension.
    if (dimension != 3 && type != PLOT_SURF) {
        PSetInteriorReflect(1);
        PSetInteriorShadingMethod(2);
        PSetInteriorStyle(1);
        return 0;
    }
    switch (type) {
    case PLOT_BND:
    case PLOT_SMAT:
    case PLOT_ISO:
    case PLOT_VEC:
    case PLOT_RIBBON:
    case PLOT_BLOCK: SetLightState(slot); return 0;
    default: break;
    }
    if (wants_lighting(type, options)) {
        SetLightState(slot);
    } else {
        // Switching everything off needs every index listed, so this list has to grow together
        // with MAX_LIGHTS.
        const int all[MAX_LIGHTS] = {0, 1, 2, 3, 4, 5, 6, 7};
        PSetLightSourceState(0, nullptr, MAX_LIGHTS, all);
    }
    return 0;
}

int SetWindowLight(int slot, int n, const LightSource *light)
{
    if (!ValidDisplayId(slot) || n < 1 || n > MAX_LIGHTS || !light)
        return 0;
    // Work on a copy, so the caller's light keeps its sign. An eye light given with z 0.7 is
    // stored with -0.7.
    LightSource l = *light;
    if (l.eye)
        l.direction[2] = -l.direction[2];
    // Store before sending, because send_light reads the light back from display_states.
    display_states[slot].view.lights[n - 1] = l;
    send_light(slot, n - 1);
    rewrite_plots(slot, LABEL_LIGHTS_START, LABEL_LIGHTS_END,
                  [slot](PlotNode *p) { SetPlotLighting(slot, p->nspace, p->type, &p->options); });
    UpdateDisplay(slot);
    return 1;
}

int SetWindowReflectance(int slot, int model)
{
    if (!ValidDisplayId(slot) || model < 1 || model > 4)
        return 0;
    display_states[slot].view.reflectance = model;
    rewrite_plots(slot, LABEL_REFLECT_START, LABEL_REFLECT_END, [model](PlotNode *) { PSetInteriorReflect(model); });
    UpdateDisplay(slot);
    return 1;
}

int SetMaterialAttrs(int slot, int item, const int *colors, int count, int default_color)
{
    if (!ValidDisplayId(slot) || item < 0)
        return 0;
    int c = GetDefaultColorIndex(item, colors, count, default_color);
    // Items beyond the areas wrap around: item 18 takes the properties of area 2, while its colour
    // is still looked up under 18.
    int e = item % MATERIAL_AREAS;
    const MaterialArea &a = display_states[slot].view.areas[e];
    PLabel(e * 100);
    PSetLineColorIndex(c);
    PSetInteriorStyle(1);
    PSetInteriorColorIndex(c);
    PSetAreaProperties(a.ambient, a.diffuse, a.specular, 0, a.specular_color, a.specular_exponent,
                       a.transparency, c);
    PLabel(e * 102);
    return 1;
}

void ShowLightSources()
{
    const ViewState &v = display_states[GetActiveDisplay()].view;
    // With every light off nothing is printed; with at least one on, all eight are listed,
    // including those that are off.
    bool any = false;
    for (const LightSource &l : v.lights)
        any = any || l.on;
    if (!any)
        return;
    InfoMsg("Light Sources:");
    for (int n = 1; n <= MAX_LIGHTS; ++n) {
        const LightSource &l = v.lights[n - 1];
        if (!l.on) {
            infof("light %d off", n);
            continue;
        }
        char line[256];
        int len = std::snprintf(line, sizeof line, "light %d on %s %.2f %.2f %.2f", n,
                                l.type == AMBIENT ? "ambient" : l.eye ? "eye" : "directional", l.color[0],
                                l.color[1], l.color[2]);
        // snprintf returns the length it wanted, so a cut line is detected here and the remaining
        // size cannot go negative.
        if (l.type != AMBIENT && len > 0 && len < static_cast<int>(sizeof line))
            std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "  %.3f %.3f %.3f", l.direction[0],
                          l.direction[1], l.eye ? -l.direction[2] : l.direction[2]);
        InfoMsg(line);
    }
}

int CopyLighting(int from, int to)
{
    if (!ValidDisplayId(from) || !ValidDisplayId(to))
        return 0;
    display_states[to].view.reflectance = display_states[from].view.reflectance;
    // SetWindowLight redraws after each light, so redrawing is held back during the loop. The
    // earlier setting is restored afterwards rather than cleared, which keeps a caller's own
    // deferral in force.
    int deferred = SetDeferRedraw(1);
    for (int n = 1; n <= MAX_LIGHTS; ++n) {
        LightSource l = display_states[from].view.lights[n - 1];
        if (l.eye)
            l.direction[2] = -l.direction[2];   // SetWindowLight negates it back
        SetWindowLight(to, n, &l);
    }
    SetDeferRedraw(deferred);
    UpdateDisplay(to);
    if (GetWinidGiven()) {
        std::printf(LINK_LIGHTSRC, from, to);
        // Output to a pipe is buffered in blocks, so without the flush the line could wait there
        // unseen.
        std::fflush(stdout);
    }
    return 1;
}
