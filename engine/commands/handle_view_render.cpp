// The rendering commands: a light source of the active window, the
// engine-wide depth cueing, and the renderer options.  Numbers are narrowed
// to single precision before they are checked, so that a limit typed as
// the boundary itself (0.2) is accepted as the float the renderer keeps.
#include <cstring>
#include <cstdlib>
#include <memory>

#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_window.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// Carries out the light, depth cueing and renderer commands by turning typed arguments into calls
// on the display library. Each handler traces its call, reads positional or named arguments,
// checks them and returns null whatever the outcome. The light handler works on a private copy of
// one light and hands it back whole, while the other two pass each option to its setter as soon as
// it has been checked. Slots count from 0, but the calls that take a ws number want the slot plus
// one.
constexpr int LIGHT_AMBIENT = 1, LIGHT_DIRECTIONAL = 2;

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Whether the argument reads as a boolean, and its value; the cell itself
// is left as it was.
bool read_boolean(const PtCell *cell, int *value)
{
    // A missing argument counts as not boolean, and value is then left untouched.
    if (!cell)
        return false;
    // The type check runs on a copy because the caller may read the same cell again: when it is
    // not a boolean, handle_lightsrc takes it as the light type.
    PtCell *copy = pt_copy(cell);
    bool ok = pt_assert_type(copy, ARGTYPE_BOOLEAN, nullptr) != 0;
    *value = copy->ivalue ? 1 : 0;
    // ivalue has to be read before this, since the copy is gone afterwards. The value is
    // meaningful only when the result is true.
    pt_freetree(copy);
    return ok;
}

struct Word {
    const char *word;
    int value;
};

// The light copy is released with free, so the unique_ptr needs this deleter in place of the
// default delete. It covers the early returns as well as the normal end.
struct FreeLight {
    void operator()(LightSource *l) const { std::free(l); }
};

}  // namespace

PtCell *handle_lightsrc(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int n = arg_int(handle_positional(n_named, args, 0));
    if (n < 1 || n > MAX_LIGHTS) {
        ErrorMsgf("Invalid light number %d.  Valid numbers range from 1 to %d.", n, MAX_LIGHTS);
        return nullptr;
    }
    int slot = GetActiveDisplay();
    std::unique_ptr<LightSource, FreeLight> light(GetLightSource(slot, n));
    if (!light)
        return nullptr;
    // The window keeps an eye light's z negated; the copy goes back through
    // SetWindowLight, which negates it again.
    if (light->eye)
        light->direction[2] = -light->direction[2];
    // next is the index of the first argument not yet used. For the arguments 2, on, dir, red, 0,
    // 0, -1 the boolean moves it to 2, the type to 3 and the colour name to 4, so the direction is
    // read from 4 to 6. Without the boolean everything sits one place earlier.
    int next = 1, on = 0;
    if (read_boolean(handle_positional(n_named, args, 1), &on)) {
        light->on = on;
        next = 2;
    }
    // With nothing after the number and the boolean, the type, colour and direction of the copy go
    // back as they were.
    if (next < n_pos) {
        const char *kind = arg_text(handle_positional(n_named, args, next++));
        // Ambient, infinite and directional lights are known by their first three letters, but eye
        // must match exactly.
        if (starts_with(kind, "amb")) {
            light->type = LIGHT_AMBIENT, light->eye = 0;
        } else if (starts_with(kind, "inf") || starts_with(kind, "dir")) {
            light->type = LIGHT_DIRECTIONAL, light->eye = 0;
        } else if (std::strcmp(kind, "eye") == 0) {
            light->type = LIGHT_DIRECTIONAL, light->eye = 1;
        } else {
            ErrorMsgf("light type `%s' of function `%s' is invalid", kind, invoked_as);
            return nullptr;
        }
        float r, g, b;
        const char *name = arg_text(handle_positional(n_named, args, next));
        // One argument is used up when it names a colour; otherwise three numbers are taken as
        // red, green and blue.
        if (next < n_pos && ColorNameToRGB(slot, name, &r, &g, &b) == 0) {
            light->color[0] = r, light->color[1] = g, light->color[2] = b;
            next += 1;
        } else {
            for (int i = 0; i < 3; ++i)
                light->color[i] = static_cast<float>(arg_num(handle_positional(n_named, args, next + i)));
            next += 3;
        }
        // An ambient light, or a directional one given without a direction, gets the direction 0,
        // 0, -1.
        if (light->type == LIGHT_DIRECTIONAL && next < n_pos) {
            for (int i = 0; i < 3; ++i)
                light->direction[i] = static_cast<float>(arg_num(handle_positional(n_named, args, next + i)));
        } else {
            light->direction[0] = 0, light->direction[1] = 0, light->direction[2] = -1;
        }
    }
    // Reached only once every argument has passed, so a rejected command leaves the window's light
    // alone.
    SendActivePlotToDisplayFiles();
    SetWindowLight(slot, n, light.get());
    return nullptr;
}

PtCell *handle_depthcue(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    int ws = slot + 1;
    struct Choice {
        const char *name, *message;
        Word words[5];   // ended by an empty word
        void (*set)(int ws, int value);
    };
    // The choices are handled in table order, not in the order typed. A new word needs room for
    // the empty word that ends the search, so a list holds at most four.
    static const Choice CHOICES[] = {
        {"type", "Argument to 'type' must be 'off', 'nice', or 'fast'\n",
         {{"off", 0}, {"none", 0}, {"fast", 1}, {"nice", 2}, {nullptr, 0}}, PSetDepthCueType},
        {"equation", "Argument to 'equation' must be 'linear', 'exp', or 'exp2'\n",
         {{"linear", 0}, {"lin", 0}, {"exp", 1}, {"exp2", 2}, {nullptr, 0}}, PSetDepthCueEquation},
    };
    for (const Choice &choice : CHOICES)
        if (PtCell *c = sym_named_arg(entry, args, choice.name)) {
            const Word *found = nullptr;
            for (const Word *w = choice.words; w->word && !found; ++w)
                if (std::strcmp(arg_text(c), w->word) == 0)
                    found = w;
            if (!found) {
                ErrorMsg(choice.message);
                return nullptr;
            }
            choice.set(ws, found->value);
        }
    struct Fraction {
        const char *name, *message;
        void (*set)(float);
    };
    static const Fraction FRACTIONS[] = {
        {"start", "Argument to 'start' must be in the range 0..1.", SetDepthCueStart},
        {"end", "Argument to 'end' must be in the range 0..1.", SetDepthCueEnd},
    };
    for (const Fraction &f : FRACTIONS)
        if (PtCell *c = sym_named_arg(entry, args, f.name)) {
            // Narrowing comes before the range check: 1.00000001 becomes exactly 1 as a float and
            // passes. The negated test also turns away a value that is not a number, which fails
            // both comparisons.
            float value = static_cast<float>(arg_num(c));
            if (!(value >= 0 && value <= 1)) {
                ErrorMsg(f.message);
                return nullptr;
            }
            f.set(value);
        }
    if (PtCell *c = sym_named_arg(entry, args, "fade")) {
        // A tiny positive number such as 1e-50 narrows to 0 and is refused like 0 itself.
        float value = static_cast<float>(arg_num(c));
        if (!(value > 0)) {
            ErrorMsg("Argument to 'density' must be positive.");
            return nullptr;
        }
        SetDepthCueFade(value);
    }
    // One redraw at the end covers all the options given.
    UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_renderer(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (PtCell *c = sym_named_arg(entry, args, "optim2d"))
        SetOptim2d(arg_text(c));
    if (PtCell *c = sym_named_arg(entry, args, "offset")) {
        float offset = static_cast<float>(arg_num(c));
        // A bad offset is reported without returning, so a dither option in the same command is
        // still handled.
        if (!(offset >= 0 && offset <= 0.2f)) {
            ErrorMsg("Invalid value for view index offset. It must be a real value in the range [0., 0.2].");
        } else {
            SetViewIndexOffset(offset);
            // The offset is not tied to one window, so the view is applied again and redrawn in
            // each existing window of rank 3, not just the active one.
            for (int slot = 0; slot < MAX_WINDOWS; ++slot)
                if (DisplayExists(slot) && GetDisplayRank(slot) == 3) {
                    ApplyView(slot);
                    UpdateDisplay(slot);
                }
        }
    }
    if (PtCell *c = sym_named_arg(entry, args, "dither")) {
        const char *t = arg_text(c);
        int ws = GetActiveDisplay() + 1;
        // Mode 1 stands for fast or ordered dithering, and mode 0 for nice, diffusion or error
        // dithering.
        if (std::strcmp(t, "fast") == 0 || starts_with(t, "ord"))
            PSetDitherMode(ws, 1);
        else if (std::strcmp(t, "nice") == 0 || starts_with(t, "diff") || starts_with(t, "err"))
            PSetDitherMode(ws, 0);
        else
            ErrorMsg("Invalid dither option.  Valid values are `fast' or `nice'.");
    }
    return nullptr;
}
