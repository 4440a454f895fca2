// The legend, banner and timeformat commands.
#include "engine/commands/handle_annot.h"

#include <cstring>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "ruv/ruv.h"
#include "engine/windows/output.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"

namespace {

// Carries out three annotation commands. legend translates option words through the tables below,
// collects the results as integer arguments and applies them once all are valid. banner gathers
// its values together with a bit mask of those given, and timeformat passes its text straight on.
// legend and banner then refresh the active window if it has plots.
constexpr int KW_LEGEND = 104;
constexpr int OPT_TICKPAIR = 10, OPT_TICKAX2D = 226, OPT_VERBOSE = 272;
// Must equal the value of off in TICKAX2D, since handle_legend compares against it.
constexpr int TICKS_OFF = 108;

// A table of these ends with a null word, which is where lookup stops.
struct Word {
    const char *word;
    int value;
};
const Word TICKLOC[] = {{"out", 100}, {"in", 101}, {"outin", 102}, {nullptr, 0}};
const Word AXES2D[] = {{"x", 105}, {"y", 106}, {"xy", 107}, {"off", 108}, {nullptr, 0}};
const Word AXES3D[] = {{"x", 105},  {"y", 106},   {"z", 111},   {"xy", 107}, {"xz", 113},
                       {"yz", 104}, {"xyz", 112}, {"off", 108}, {nullptr, 0}};
// bl and bltr share the value 107; the OPT_TICKPAIR argument added in handle_legend tells them
// apart.
const Word TICKAX2D[] = {{"b", 105}, {"l", 106}, {"bl", 107}, {"bltr", 107}, {"off", 108}, {nullptr, 0}};
const Word VERBOSE[] = {{"on", 1}, {"off", -1}, {"diff", 2}, {nullptr, 0}};

// The legend options in the order their arguments are applied; words is
// none for the boolean ones.
struct LegendOption {
    // Has to match a named argument in the command's symbol table entry.
    const char *name;
    int id;
    const Word *words;
};
const LegendOption LEGEND_OPTIONS[] = {
    {"all", 4, nullptr},         {"db", 50, nullptr},         {"time", 232, nullptr},
    {"plot", 155, nullptr},      {"axis2d", 11, nullptr},     {"axis3d", 12, nullptr},
    {"tickloc2d", 228, TICKLOC}, {"tickloc3d", 229, TICKLOC}, {"axlab2d", 13, AXES2D},
    {"axlab3d", 14, AXES3D},     {"gridax2d", 79, AXES2D},    {"gridax3d", 80, AXES3D},
    {"tickax2d", OPT_TICKAX2D, TICKAX2D}, {"tickax3d", 227, AXES3D}, {"verbose", OPT_VERBOSE, VERBOSE},
};

// The match is exact and case-sensitive. On failure value is left unchanged.
bool lookup(const Word *words, const char *text, int *value)
{
    for (const Word *w = words; w->word; ++w)
        if (std::strcmp(w->word, text) == 0) {
            *value = w->value;
            return true;
        }
    return false;
}

// A single int is stored in the argument itself, so nothing has to be freed.
CmdArg int_arg(int option, int value)
{
    CmdArg a{};
    a.option = option;
    a.type = CMD_INT;
    a.len = 1;
    a.nbytes = sizeof(int);
    a.value.i = value;
    return a;
}

}  // namespace

PtCell *handle_legend(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Every option with tickax2d's tick pair is more than a command
    // record's fifteen slots: the arguments are kept here, not in one.
    std::vector<CmdArg> list;
    bool verbose = false;
    for (const LegendOption &o : LEGEND_OPTIONS) {
        PtCell *cell = sym_named_arg(entry, args, o.name);
        if (!cell)
            continue;
        int value = 0;
        if (!o.words) {
            value = arg_int(cell) ? 1 : 0;
        } else if (!lookup(o.words, arg_text(cell), &value)) {
            // Nothing has been applied yet, so one bad word leaves the legends as they were, even
            // if earlier options were valid.
            ErrorMsgf("invalid value for named arg `%s' of function `%s': %s", o.name, invoked_as, arg_text(cell));
            return nullptr;
        }
        list.push_back(int_arg(o.id, value));
        // tickax2d=bltr adds option 226 with 107, then option 10 with 104; tickax2d=b adds 105,
        // then 103. With off there is no tick pair to describe.
        if (o.id == OPT_TICKAX2D && value != TICKS_OFF)
            list.push_back(int_arg(OPT_TICKPAIR, std::strcmp(arg_text(cell), "bltr") == 0 ? 104 : 103));
        if (o.id == OPT_VERBOSE)
            verbose = true;
    }
    int slot = GetActiveDisplay();
    // Giving verbose with any value, even off, removes the old legends before the new options take
    // effect.
    if (verbose)
        DeleteAllLegends(slot);
    for (CmdArg &a : list)
        SetLegendOption(&a);
    if (FrameHasPlots(slot)) {
        Annotate(slot);
        AnnotateInfo(slot);
    }
    if (DisplayHasPlots(slot))
        UpdateDisplay(slot);
    return nullptr;
}

PtCell *handle_banner(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *name = arg_text(handle_positional(n_named, args, 0));
    int on = arg_int(handle_positional(n_named, args, 1));
    const char *text = nullptr;
    float location[2] = {static_cast<float>(ARGTYPE_CENTER_VALUE), 0.96f};
    float height = 0.025f;
    // Bit 1 is set in every call; 2, 4, 8 and 16 mark text, location, colour and height as given.
    // A call with text and height passes 1 + 2 + 16 = 19, so SetBanner can tell defaults from
    // requested values.
    int color = 1, flags = 1;
    if (PtCell *c = sym_named_arg(entry, args, "text")) {
        text = arg_text(c);
        flags |= 2;
    }
    // A lone center keeps the initial location, whose x is already the centring marker. One number
    // is enough: y then stays at 0.96.
    if (PtCell *c = sym_named_arg(entry, args, "location")) {
        // A lone `center' reaches here as a symbol; in a list the argument
        // type has made it the centring marker already.
        if (!pt_is_list(c) && c->type != NUM_NODE && std::strcmp(arg_text(c), "center") == 0)
            flags |= 4;
        else if (arg_float_list(c, location, 2) >= 1)
            flags |= 4;
    }
    if (PtCell *c = sym_named_arg(entry, args, "tc")) {
        color = arg_int(c);
        flags |= 8;
    }
    if (PtCell *c = sym_named_arg(entry, args, "height")) {
        height = static_cast<float>(arg_num(c));
        flags |= 16;
    }
    // When SetBanner fails, the window is not redrawn.
    if (!SetBanner(name, on, text, location, height, color, flags))
        return nullptr;
    int slot = GetActiveDisplay();
    if (DisplayHasPlots(slot)) {
        AnnotateInfo(slot);
        UpdateDisplay(slot);
    }
    return nullptr;
}

PtCell *handle_timeformat(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // No redraw is requested here, unlike in the other two commands.
    SetTimeFormat(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}
