// The plot manager: plot nodes made from plot commands, their drawing into
// their own structures and their attribute blocks in the frame's plots
// structure, redraws, replots, deletion and hiding by id, and the deferral
// of screen updates to the end of a batch of statements.
#include "engine/windows/plotmgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/lang/keyword.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "engine/windows/output.h"
#include "engine/windows/anim.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruv.h"

namespace {

// Labels around the reflectance and the lighting of an attribute block.
constexpr int LABEL_REFLECT_START = 40, LABEL_REFLECT_END = 41;
constexpr int LABEL_LIGHTS_START = 42, LABEL_LIGHTS_END = 43;
constexpr int SHADING_SMOOTH = 2;

// While nonzero, UpdateDisplay marks the window's frame pending instead of updating its
// workstation.
int defer_redraw = 0;
// Counts the calls of UpdatePendingDisplays, including those that return early because the windows
// are not set up yet.
int pending_calls = 0;
// Counts the updates that got as far as PUpdateWorkstation; deferred ones are not in it.
int workstation_updates = 0;

struct KeywordType {
    int keyword, type;
};
// Two keywords may lead to one type, as KW_ISO and KW_ISOWDATA do. Types without an entry, such as
// PLOT_COMPANION, PLOT_PICK and PLOT_CURVE, cannot be made through Plot, which refuses a keyword
// it does not find here.
const KeywordType PLOT_KEYWORDS[] = {
    {KW_BLOCK, PLOT_BLOCK}, {KW_BND, PLOT_BND},       {KW_ISO, PLOT_ISO},       {KW_ISOWDATA, PLOT_ISO},
    {KW_LABEL, PLOT_LABEL}, {KW_MESH, PLOT_MESH},     {KW_PC, PLOT_PC},         {KW_REF, PLOT_REF},
    {KW_REFL, PLOT_REFL},   {KW_RIBBON, PLOT_RIBBON}, {KW_SMAT, PLOT_SMAT},     {KW_STREAM, PLOT_STREAM},
    {KW_SURF, PLOT_SURF},   {KW_TOPOL, PLOT_TOPOL},   {KW_VEC, PLOT_VEC},
};

// The plots-drawn flag lives in the window's legend title record, where the
// annotation reads it: without it the legends and information lines stay
// empty.
void set_drawn(int slot, int flag) { SetLegendTitleValid(slot, flag); }

// The number of bytes CopyPlotOptionsToNode copies for a type. 0 marks a type without options to
// copy, and the copy is then skipped; a new type with options needs its case here.
size_t kind_size(int type)
{
    switch (type) {
    case PLOT_BND: return sizeof(BndOptions);
    case PLOT_SMAT: return sizeof(SmatOptions);
    case PLOT_ISO: return sizeof(IsoOptions);
    case PLOT_PC: return sizeof(PcOptions);
    case PLOT_MESH: return sizeof(MeshOptions);
    case PLOT_SURF: return sizeof(SurfOptions);
    case PLOT_VEC: return sizeof(VecOptions);
    case PLOT_STREAM: return sizeof(StreamOptions);
    case PLOT_RIBBON: return sizeof(RibbonOptions);
    case PLOT_TOPOL: return sizeof(TopolOptions);
    case PLOT_LABEL: return sizeof(LabelOptions);
    case PLOT_CURVE: return sizeof(CurveOptions);
    case PLOT_RECT: return sizeof(RectOptions);
    case PLOT_PICK: return sizeof(PickOptions);
    case PLOT_REF: return sizeof(RefOptions);
    case PLOT_REFL: return sizeof(RefLineAtts);
    case PLOT_DIST: return sizeof(DistOptions);
    case PLOT_BLOCK: return sizeof(BlockOptions);
    default: return 0;
    }
}

// Returns a malloc'ed copy that the caller owns, or null for an empty vector, so null here does
// not mean a failure: running out of memory throws instead.
int *dup_ints(const std::vector<int> &v)
{
    if (v.empty())
        return nullptr;
    int *copy = static_cast<int *>(std::malloc(sizeof(int) * v.size()));
    if (!copy)
        throw std::bad_alloc();
    std::copy(v.begin(), v.end(), copy);
    return copy;
}

// The node takes the window's species and block selections; every
// material is selected until the fetch narrows it.
void snapshot_selection(int slot, PlotNode *node)
{
    // The node may still hold the selection of an earlier drawing, since Replot and RedrawAllPlots
    // come here with nodes already in the list.
    free_node_arrays(node);
    node->allmats = 1;
    DBSelection *sel = SnapshotDBSelection(slot, nullptr);
    if (!sel)
        return;
    int n = static_cast<int>(sel->specmats.size());
    if (n > 0) {
        node->specmats = dup_ints(sel->specmats);
        node->allspecies = static_cast<int *>(std::calloc(n, sizeof(int)));
        node->speccounts = static_cast<int *>(std::calloc(n, sizeof(int)));
        node->speclists = static_cast<int **>(std::calloc(n, sizeof(int *)));
        if (!node->allspecies || !node->speccounts || !node->speclists)
            throw std::bad_alloc();
        for (int i = 0; i < n; ++i) {
            node->speclists[i] = dup_ints(sel->speclists[i]);
            node->speccounts[i] = static_cast<int>(sel->speclists[i].size());
            // allspecies may be shorter than specmats; a material beyond its end gets 0.
            node->allspecies[i] = i < static_cast<int>(sel->allspecies.size()) ? sel->allspecies[i] : 0;
        }
        // The count goes in last, once the lists of the n materials are in place.
        node->nspecmats = n;
    }
    node->allblocks = sel->allblocks;
    if (!sel->allblocks) {
        // The array from GetDBBlocks is handed over to the node without a copy when it has
        // entries; otherwise it is freed here and the node gets no block list.
        int count = 0, all = 0;
        int *blocks = GetDBBlocks(slot, &count, &all);
        if (count > 0) {
            node->blocks = blocks;
            node->nblocks = count;
        } else {
            std::free(blocks);
        }
    }
    FreeDBSelection(sel);
}

// The 1-based position of the node among the plots of its own type, which is how the delete and
// hide calls name a plot. In a list pc, mesh, pc the last node gives 2, though it is third. A node
// that is not in the list gives 0.
int ordinal_of(int slot, const PlotNode *node)
{
    int n = 0;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next)
        if (p->type == node->type) {
            ++n;
            if (p == node)
                return n;
        }
    return 0;
}

// The first object of the table of contents of the listed kinds.
const char *first_of(std::initializer_list<std::pair<char **, int>> kinds)
{
    // The order of the list is the order of preference: a kind with a zero count, no array or a
    // null first name is passed over for the next one.
    for (const auto &k : kinds)
        if (k.second > 0 && k.first && k.first[0])
            return k.first[0];
    return nullptr;
}

// Returns a pointer into the record itself, so writing through it changes the plot's or the
// window's options. Null means that the type has no variable to name, as for reference lines,
// curves and picks.
char *var_field(int type, PlotOptionRecord &r)
{
    switch (type) {
    case PLOT_BND: return r.bnd.var;
    case PLOT_SMAT: return r.smat.var;
    case PLOT_ISO: return r.iso.var;
    case PLOT_PC: return r.pc.var;
    case PLOT_MESH: return r.mesh.var;
    case PLOT_BLOCK: return r.block.mesh;
    case PLOT_VEC: return r.vec.var;
    case PLOT_STREAM: return r.stream.var;
    case PLOT_RIBBON: return r.ribbon.var;
    case PLOT_SURF: return r.surf.var;
    case PLOT_LABEL: return r.label.var;
    case PLOT_TOPOL: return r.topol.var;
    default: return nullptr;
    }
}

// The shading variable of the kinds that have one, again as a pointer into the node's own record;
// null for the others.
char *second_field(int type, PlotNode *node)
{
    PlotOptionRecord &r = node->options;
    switch (type) {
    case PLOT_STREAM: return r.stream.shadevar;
    case PLOT_RIBBON: return r.ribbon.shadevar;
    case PLOT_TOPOL: return r.topol.shadevar;
    default: return nullptr;
    }
}

PlotExtents extents_of(const PlotNode *node)
{
    PlotExtents e{};
    e.type = node->type;
    e.nspace = node->nspace;
    // data_extents holds min and max by turns, so axis 1 (y) takes its minimum from entry 2 and
    // its maximum from entry 3.
    for (int a = 0; a < 3; ++a)
        e.min[a] = node->data_extents[2 * a], e.max[a] = node->data_extents[2 * a + 1];
    e.surface = node->type == PLOT_SURF ? 1.0f : 0.0f;
    return e;
}

// The attribute block of a plot shown again.
void attrs_hook(int slot, PlotNode *node)
{
    PlotExtents e = extents_of(node);
    SetPlotAttrs(slot, node, &e);
}

// The plot manager's attribute writer serves plots shown again.
const bool attrs_hook_installed = (SetPlotAttrsHook(attrs_hook), true);

}  // namespace

// Gives 0 as well for a window that has no annotation block.
int GetPlotsDrawn(int slot)
{
    const AnnotState *a = GetAnnotationBlock(slot);
    return a ? a->title.drawn : 0;
}

// Overwrites the start of the node's option record with the window's current options, as many
// bytes as the type's structure has. The node's own limits and colour are lost in this, so a
// caller that wants to keep them must save them first, as Replot does.
void CopyPlotOptionsToNode(int slot, int type, PlotNode *node)
{
    void *src = GetPlotOptions(slot, type);
    size_t size = kind_size(type);
    if (src && size)
        std::memcpy(static_cast<void *>(&node->options), src, size);
}

// Returns 0 both when the name was added and when it was there already; -1 means that a new name
// found the list full. Looking for a duplicate first lets a full list still accept a name it
// holds. The list owns the strdup'ed string until FreePlotVars.
int AddUniqueName(const char *name, char **list, int *count, int max)
{
    for (int i = 0; i < *count; ++i)
        if (std::strcmp(list[i], name) == 0)
            return 0;
    if (*count >= max)
        return -1;
    list[*count] = strdup(name);
    if (!list[*count])
        throw std::bad_alloc();
    ++*count;
    return 0;
}

// Frees the strings but not the array, which in draw_plot is a local one.
void FreePlotVars(char **names, int count)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
}

// Fills names with the plot's variable and its shading variable, and files with the names these
// expand to. On the way it replaces a "default" variable in the node and sets the window's
// centering. The strings belong to the caller, who frees them with FreePlotVars; both counts start
// at 0, so that is possible after a failure too.
int PlotVars_Get(int type, PlotNode *node, char **names, int *count, char **files, int *nfiles)
{
    *count = *nfiles = 0;
    int slot = GetActiveDisplay();
    char *var = var_field(type, node->options);
    if (!var || type == PLOT_REF || type == PLOT_REFL) {
        ErrorMsg("(PlotVars_Get) Internal error. Unknown plot type.");
        return -1;
    }
    // For vector, stream, ribbon and topology plots the name "default" is passed on as it stands;
    // the other kinds look up the first fitting object of the file.
    if (std::strcmp(var, "default") == 0 && type != PLOT_VEC && type != PLOT_STREAM &&
        type != PLOT_RIBBON && type != PLOT_TOPOL) {
        DBfile *db = GetWindowDB(slot);
        const NoMemoryWatch watch;
        DBtoc *toc = db ? DBGetToc(db) : nullptr;
        if (!toc) {
            watch.check();
            ErrorMsg("The current file appears to be corrupted.");
            return -1;
        }
        // The kind of plot decides which tables are searched and in what order. A pc plot of a
        // file with no multivars but three quad variables takes qvar_names[0].
        const char *first = nullptr;
        if (type == PLOT_BND || type == PLOT_SMAT)
            first = first_of({{toc->mat_names, toc->nmat}});
        else if (type == PLOT_ISO)
            first = first_of({{toc->multivar_names, toc->nmultivar},
                                   {toc->qvar_names, toc->nqvar},
                                   {toc->ucdvar_names, toc->nucdvar}});
        else if (type == PLOT_MESH || type == PLOT_BLOCK || type == PLOT_LABEL)
            first = first_of({{toc->multimesh_names, toc->nmultimesh},
                                   {toc->qmesh_names, toc->nqmesh},
                                   {toc->ucdmesh_names, toc->nucdmesh},
                                   {toc->ptmesh_names, toc->nptmesh}});
        else
            first = first_of({{toc->multivar_names, toc->nmultivar},
                                   {toc->qvar_names, toc->nqvar},
                                   {toc->ucdvar_names, toc->nucdvar},
                                   {toc->ptvar_names, toc->nptvar}});
        // The name goes into the node's record, not the window's options, so a later Replot that
        // copies "default" again resolves it afresh. When nothing fits, the name stays "default".
        if (first) {
            std::strncpy(var, first, NAME_LEN - 1);
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand.
            var[NAME_LEN - 1] = '\0';
        }
    }
    // The centering is set on each successful pass, 0 included, so that the value of the plot
    // before does not carry over.
    int centering = 0;
    switch (type) {
    case PLOT_BND:
    case PLOT_SMAT: centering = MWD_ZONECENT; break;
    case PLOT_PC:
        centering = node->options.pc.type == KW_PC_ZONE         ? MWD_ZONECENT
                    : node->options.pc.type == KW_PC_ZONESMOOTH ? MWD_NODECENT
                                                                : 0;
        break;
    case PLOT_ISO:
    case PLOT_MESH:
    case PLOT_BLOCK:
    case PLOT_STREAM:
    case PLOT_RIBBON:
    case PLOT_SURF: centering = MWD_NODECENT; break;
    default: break;
    }
    SetDBCentering(slot, centering);
    AddUniqueName(var, names, count, MAX_PLOT_VARS);
    char *second = second_field(type, node);
    if (second && second[0])
        AddUniqueName(second, names, count, MAX_PLOT_VARS);
    // A defined variable is replaced by the names it is built from, while an ordinary one is
    // entered itself if it is not there yet. A nonzero result ends the expansion, and the names
    // gathered so far are kept.
    for (int i = 0; i < *count; ++i) {
        int full = defvar_exists(names[i]) ? defvar_varnames(names[i], files, nfiles, MAX_PLOT_VARS)
                                           : AddUniqueName(names[i], files, nfiles, MAX_PLOT_VARS);
        if (full != 0)
            break;
    }
    return 0;
}

// Sets the identity: i % 5 == 0 picks entries 0, 5, 10 and 15, the diagonal of the 4 by 4 matrix.
void ApplyGlobalTransform()
{
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    PSetGlobalTransform3(m);
}

// The identity with the plot's shift in entries 12 to 14. The shift arrives in double and is
// narrowed to float here, after the difference of the two origins has been taken.
void PlotShiftMatrix(int slot, const PlotNode *node, float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    double shift[3];
    GetPlotShift(slot, node, shift);
    for (int a = 0; a < 3; ++a)
        m[12 + a] = static_cast<float>(shift[a]);
}

void ApplyPlotTransform(int slot, const PlotNode *node)
{
    float m[16];
    PlotShiftMatrix(slot, node, m);
    PSetGlobalTransform3(m);
}

// Replaces what lies between label2 and label3 in the frame's plots structure with the plot's
// shift and a call of its geometry. For geometry 7 that is the stretch from label 71 to 72; the
// stretch from 70 to 71 is left alone.
void LinkPlotGeometry(int slot, PlotNode *node)
{
    POpenStruct(node->plots_struct);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(node->label2, node->label3);
    // The pointer goes back to the start before the label is looked up, so the lookup does not
    // depend on where the deletion left it.
    PSetElementPointer(0);
    PSetElementPointerAtLabel(node->label2);
    ApplyPlotTransform(slot, node);
    PExecuteStruct(node->geometry);
    PCloseStruct();
}

// Brings the shown plots of the current frame in line with the window's display origin after it
// has moved. Most kinds keep their geometry and get a new shift; only the calls in the plots
// structure are rewritten.
void ReshiftPlots(int slot)
{
    std::vector<PlotNode *> again;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        // A hidden plot needs nothing now: its attribute block, shift included, is written through
        // the hook when it is shown again.
        if (p->hidden)
            continue;
        // These kinds have no attribute block from SetPlotAttrs, so relinking the geometry with
        // the new shift is enough.
        if (p->type == PLOT_PICK || p->type == PLOT_REFL || p->type == PLOT_CURVE) {
            LinkPlotGeometry(slot, p);
        } else if (p->status == 0) {
            // Separated blocks set transforms of their own, which the
            // plot's shift would not reach: drawn again from the origin.
            if (p->type == PLOT_BLOCK && p->options.block.separate)
                again.push_back(p);
            else
                attrs_hook(slot, p);
        }
    }
    // Drawing waits until the walk is over, so that the list is not traversed while plots are
    // being drawn.
    for (PlotNode *p : again)
        DrawPlot(p->type, slot, p, 1);
}

// Rewrites the plot's part of the plots structure. Both stretches, label1 to label2 and label2 to
// label3, are emptied first, so calling it again replaces the block instead of adding a second
// one. The new elements go in after label2: view, reflectance, shading, lighting and shift, and
// then whatever the clip_ops hook does with the geometry.
void SetPlotAttrs(int slot, PlotNode *node, const PlotExtents *extents)
{
    POpenStruct(node->plots_struct);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(node->label1, node->label2);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(node->label2, node->label3);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(node->label2);
    int type = node->type, view = 1;
    // Plots made of lines take the window's second view index; a block plot counts among them only
    // when it is drawn as a wireframe.
    bool lines = type == PLOT_BND || type == PLOT_ISO || type == PLOT_MESH || type == PLOT_LABEL ||
                 (type == PLOT_BLOCK && node->options.block.type == KW_WIREFRAME);
    if (lines)
        GetViewIndex2(slot, &view);
    else
        GetViewIndex(slot, &view);
    PSetViewIndex(view);
    PLabel(LABEL_REFLECT_START);
    const DisplayState *ds = GetDisplayState(slot);
    PSetInteriorReflect(ds ? ds->view.reflectance : 1);
    PLabel(LABEL_REFLECT_END);
    PSetInteriorShadingMethod(SHADING_SMOOTH);
    PLabel(LABEL_LIGHTS_START);
    SetPlotLighting(slot, extents->nspace, type, &node->options);
    PLabel(LABEL_LIGHTS_END);
    // A copy, because the caller's extents are const and the origin and shift are added here. The
    // type is replaced too: a companion is passed the extents of its mesh and must go on under its
    // own type.
    PlotExtents e = *extents;
    e.type = type;
    float m[16];
    PlotShiftMatrix(slot, node, m);
    PSetGlobalTransform3(m);
    for (int a = 0; a < 3; ++a) {
        e.origin[a] = node->origin[a];
        // Taken from the matrix rather than asked for again, so the clipping gets the very float
        // values that the transform uses.
        e.shift[a] = m[12 + a];
    }
    window_hooks().clip_ops(&e, node->geometry, node);
    PCloseStruct();
}

// Empties a plot's structure; its legend, drawn inside it, goes too.
static void ClearPlotGeometry(PlotNode *node)
{
    PEmptyStruct(node->geometry);
    // A legend lives inside the plot's structure and goes with it.
    node->legend_height = 0;
}

// Gets the variables, lets the draw hook fill the open geometry structure, then stores the extents
// and writes the attribute block. Status and rank are stored only once the drawing has succeeded.
// It may throw bad_alloc from the steps around the drawing, which DrawPlot catches.
static int draw_plot(int type, int slot, PlotNode *node, int replotting)
{
    // Reference lines are left entirely to their own hook: no variables, extents or attribute
    // block are handled here for them.
    if (type == PLOT_REFL || type == PLOT_REF)
        return window_hooks().draw_reference(type, slot, node);
    char *names[MAX_PLOT_VARS], *files[MAX_PLOT_VARS];
    int count = 0, nfiles = 0;
    // Freed however the drawing ends (memory may run out on the way).
    struct Vars {
        char **names, **files;
        // References, because vars is built while both counts are 0 and its destructor must see
        // the values PlotVars_Get has reached, even if that call throws halfway.
        int &count, &nfiles;
        ~Vars()
        {
            FreePlotVars(names, count);
            FreePlotVars(files, nfiles);
        }
    } vars{names, files, count, nfiles};
    if (PlotVars_Get(type, node, names, &count, files, &nfiles) != 0)
        return -1;
    DBfile *db = GetWindowDB(slot);
    PlotExtents extents{};
    extents.type = type;
    extents.surface = type == PLOT_SURF ? 1.0f : 0.0f;
    PlotNode *companion = nullptr;
    // An opaque mesh is drawn as two plots. The companion has to exist before the hook runs, since
    // the hook is given both nodes.
    if (type == PLOT_MESH && GetDisplayState(slot)->options.mesh.opaque)
        companion = NewPlot(slot, PLOT_COMPANION);
    POpenStruct(node->geometry);
    // A plot that runs out of memory fails as any plot that fails, and its
    // command says why (engine/shell/no_memory.h); so does one that lost
    // elements for want of memory, which is not whole.
    const unsigned long refusals = pool_refusals();
    int status = -1;
    try {
        // Which files the plot's data came from, so that the plot follows
        // each of them (TakePlotSourcesChanged).
        MwdSources sources;
        // sources is built before this call and read after it, so it spans the whole drawing. Its
        // record is kept for a plot that succeeded; otherwise the node gets 0.
        const int drawn = window_hooks().draw(db, type, slot, node, companion, names, count, &extents);
        node->sources = drawn == 0 ? sources.record() : 0;
        status = drawn;
    } catch (const std::bad_alloc &) {
        NoteNoMemory();
    }
    // The hook may report success although elements were refused on the way; a change in the
    // refusal count turns that into a failure.
    if (status == 0 && pool_refusals() != refusals) {
        status = -1;
        NoteNoMemory();
    }
    // An exception may have left the structure open, while the hook may also have closed it, so
    // the state is tested before closing.
    if (ruv_struct_state == RUV_STOP)
        PCloseStruct();
    if (status != 0) {
        if (companion) {
            // The companion made for this drawing goes with it.
            ClearPlotGeometry(companion);
            // The delete call takes an ordinal, not a node, so the companion's place among its
            // type is worked out while it is still in the list.
            DeletePlotInAllFrames(slot, PLOT_COMPANION, ordinal_of(slot, companion));
        }
        return -1;
    }
    float *ext6 = window_hooks().extents(&extents, type, node);
    // The hook returns a malloc'ed array of six values that is freed here; null leaves the extents
    // of the node as they were.
    if (ext6) {
        // The comparison needs the extents of the last drawing, so it must come before the copy
        // below overwrites them. When a replot changed the rank or any of the six values, the
        // window goes back to rank 2 and its data extents are reset, for UpdateWindowExtents to
        // work out again.
        if (replotting && (extents.nspace != node->nspace ||
                           std::memcmp(ext6, node->extents, sizeof node->extents) != 0)) {
            SetDisplayRank(slot, 2);
            ResetDataExtents(slot);
        }
        std::memcpy(node->extents, ext6, sizeof node->extents);
        if (companion)
            std::memcpy(companion->extents, ext6, sizeof companion->extents);
        std::free(ext6);
    }
    node->nspace = extents.nspace;
    node->status = 0;
    if (companion) {
        companion->nspace = extents.nspace;
        companion->status = 0;
        // The companion needs data extents of its own, because attrs_hook builds its attribute
        // block from them when it is shown again.
        std::memcpy(companion->data_extents, node->data_extents, sizeof node->data_extents);
    }
    UpdateWindowExtents(slot);
    SetPlotAttrs(slot, node, &extents);
    if (companion) {
        SetPlotAttrs(slot, companion, &extents);
        ReevaluateCompanions(slot);
    }
    return 0;
}

// Returns 0 when the plot was drawn. A failed node stays in the list and the caller decides what
// becomes of it: Plot and RedrawAllPlots delete it, while Replot keeps it with status -1.
int DrawPlot(int type, int slot, PlotNode *node, int replotting)
{
    // The plot is drawn into an empty structure (what it held before, its
    // legend included, is gone), and a plot that fails leaves it empty.
    ClearPlotGeometry(node);
    int status = -1;
    try {
        status = draw_plot(type, slot, node, replotting);
    } catch (const std::bad_alloc &) {
        // Memory that ran out before or after the drawing itself (the
        // plot's variables, its attributes) fails the plot the same way.
        if (ruv_struct_state == RUV_STOP)
            PCloseStruct();
        NoteNoMemory();
    }
    if (status != 0) ClearPlotGeometry(node);
    return status;
}

// Makes a node of the active window from the window's current options and selections and draws it.
// The copies must come before DrawPlot, which reads the node and not the window's options. On
// failure the new node is removed again, so the list is as it was before the command.
int Plot(int keyword)
{
    int type = -1;
    for (const KeywordType &k : PLOT_KEYWORDS)
        if (k.keyword == keyword)
            type = k.type;
    if (type < 0) {
        ErrorMsg("(Plot) Internal Error.  Unknown plot flag.");
        return -1;
    }
    int slot = GetActiveDisplay();
    PlotNode *node = NewPlot(slot, type);
    if (!node) {
        set_drawn(slot, 0);
        return -1;
    }
    CopyPlotOptionsToNode(slot, type, node);
    snapshot_selection(slot, node);
    if (DrawPlot(type, slot, node, 0) != 0) {
        node->status = -1;
        // The failed node is the newest of its type and therefore the last one, and any companion
        // it had was deleted in draw_plot.
        DeleteLastPlotOfType(type);
        // The origin the failed plot may have given the window goes with it.
        ChooseDisplayOrigin(slot, GetDisplayRank(slot) == 3);
        set_drawn(slot, 0);
        return -1;
    }
    set_drawn(slot, 1);
    if (type == PLOT_REFL)
        window_hooks().print_addplot_refl(&node->options.refl, 0);
    // The other frames of an animation get the new plot when shown.
    AnimMarkFramesToBuild(slot);
    return 0;
}

// Ordinals start at 1, so the number of plots of the type is also the ordinal of the last: with
// three pc plots, the third goes.
int DeleteLastPlotOfType(int type)
{
    int slot = GetActiveDisplay();
    return DeletePlotInAllFrames(slot, type, CountPlotsOfType(slot, type));
}

namespace {
// The limits of the kinds that have them: iso, vec, pc and surf.
struct Limits {
    // Pointers into a node's options: writing through them changes the node, and they hold only as
    // long as the node does.
    int *min_mode, *max_mode;
    float *min, *max;
};
bool limits_of(PlotNode *node, Limits *l)
{
    PlotOptionRecord &r = node->options;
    switch (node->type) {
    case PLOT_ISO: *l = {&r.iso.min_mode, &r.iso.max_mode, &r.iso.min, &r.iso.max}; return true;
    case PLOT_VEC: *l = {&r.vec.min_mode, &r.vec.max_mode, &r.vec.min, &r.vec.max}; return true;
    case PLOT_PC: *l = {&r.pc.min_mode, &r.pc.max_mode, &r.pc.min, &r.pc.max}; return true;
    case PLOT_SURF: *l = {&r.surf.min_mode, &r.surf.max_mode, &r.surf.min, &r.surf.max}; return true;
    default: return false;
    }
}
}  // namespace

// For a kind without limits the modes come back as 0 and the values as OPTION_UNSET. The cast
// drops const only so that limits_of can be shared; nothing is written to the node.
void SavePlotLimits(const PlotNode *node, int *min_mode, float *min, int *max_mode, float *max)
{
    Limits l;
    *min_mode = *max_mode = 0;
    *min = *max = OPTION_UNSET;
    if (!limits_of(const_cast<PlotNode *>(node), &l))
        return;
    *min_mode = *l.min_mode, *min = *l.min, *max_mode = *l.max_mode, *max = *l.max;
}

// Puts saved limits back, each side on its own, except where the node's present mode is
// LIMIT_MODE_USER. If the copied options have a user minimum of 5 and an automatic maximum, and
// the saved maximum was 10, the result is 5 to 10.
void RestorePlotLimits(PlotNode *node, int min_mode, float min, int max_mode, float max)
{
    Limits l;
    if (!limits_of(node, &l))
        return;
    if (*l.min_mode != LIMIT_MODE_USER)
        *l.min_mode = min_mode, *l.min = min;
    if (*l.max_mode != LIMIT_MODE_USER)
        *l.max_mode = max_mode, *l.max = max;
}

// Draws the plots of the current frame again from their own options but with the window's present
// selections. Returns 0 if at least one was drawn; those that failed are deleted.
int RedrawAllPlots(int reset_extents)
{
    int slot = GetActiveDisplay();
    // Picks and curves are dropped and not drawn again here. Companions go too, because draw_plot
    // makes a new one for an opaque mesh.
    DeletePlotsOfType(slot, PLOT_PICK);
    DeletePlotsOfType(slot, PLOT_CURVE);
    DeletePlotsOfType(slot, PLOT_COMPANION);
    if (reset_extents)
        ResetDataExtents(slot);
    ResetPlotsStructure(slot);
    // The nodes are collected first because drawing an opaque mesh adds a companion to the list,
    // which this loop must not draw as a plot of its own.
    std::vector<PlotNode *> nodes;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next)
        nodes.push_back(p);
    if (nodes.empty()) {
        set_drawn(slot, 0);
        return -1;
    }
    const DisplayState *ds = GetDisplayState(slot);
    std::vector<std::pair<int, int>> hidden, failed;   // (ordinal, type)
    // The extra last entry takes node types outside the known range, so that they do not index
    // past the array.
    int ordinals[PLOT_TYPES + 1] = {0};
    int drawn = 0;
    for (PlotNode *p : nodes) {
        // Nothing collected is deleted during the loop, so the ordinals counted here still fit the
        // list when plots are hidden or deleted below.
        int ordinal = ++ordinals[p->type >= 0 && p->type <= PLOT_TYPES ? p->type : PLOT_TYPES];
        snapshot_selection(slot, p);
        // Limits not set by the user are cleared, so that autoscaling takes them from the data
        // again.
        if (ds->view.autoscale_data)
            RestorePlotLimits(p, 0, OPTION_UNSET, 0, OPTION_UNSET);
        if (p->hidden) {
            hidden.emplace_back(ordinal, p->type);
            // The plot is drawn as a shown one and hidden again after the loop, where mode 0
            // hides.
            p->hidden = 0;
        }
        if (DrawPlot(p->type, slot, p, reset_extents) != 0) {
            failed.emplace_back(ordinal, p->type);
        } else {
            ++drawn;
        }
    }
    for (const auto &h : hidden)
        HideShowInAllFrames(slot, h.second, h.first, 0, 1);
    // Highest ordinal first, so the ordinals of those still to go stay valid.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first > b.first; });
    for (const auto &f : failed)
        DeletePlotInAllFrames(slot, f.second, f.first);
    set_drawn(slot, drawn > 0);
    return drawn > 0 ? 0 : -1;
}

// Splits a name into a type prefix and an ordinal. If pc is a type's prefix, pc3 gives that type
// with ordinal 3, and pc alone gives ordinal 1. Type and ordinal are written only on success;
// whether such a plot exists is left to the caller.
int ParsePlotName(const char *id, const char *caller, int *type, int *ordinal)
{
    auto invalid = [&]() {
        ErrorMsgf("(%s) -- Invalid plot specified", caller);
        return -1;
    };
    if (!id || !(id[0] >= 'a' && id[0] <= 'z'))
        return invalid();
    const char *p = id;
    std::string prefix;
    while (*p >= 'a' && *p <= 'z')
        prefix += *p++;
    int n = 1;
    if (*p >= '0' && *p <= '9') {
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            // Tested after each digit, so a long row of digits is refused well before value could
            // overflow: 1000000 passes and 1000001 does not.
            if (value > 1000000)
                return invalid();
        }
        if (*p)
            return invalid();
        n = static_cast<int>(value);
    }
    for (int t = 0; t < PLOT_TYPES; ++t)
        if (prefix == PlotTypePrefix(t)) {
            *type = t;
            *ordinal = n;
            return 0;
        }
    return invalid();
}

// Draws an existing plot of the active window again in its own node, with the window's present
// options and selections. Its place in the list and its hidden state are kept.
int Replot(const char *id)
{
    int type = 0, n = 0;
    if (ParsePlotName(id, "Replot", &type, &n) != 0)
        return -1;
    int slot = GetActiveDisplay();
    InvalidatePlotInOtherFrames(slot, type, n);
    if (FirstPlotIsType(slot, type))
        DeletePlotsOfType(slot, PLOT_PICK);
    PlotNode *node = FindPlot(slot, type, n);
    if (!node) {
        ErrorMsgf("(Replot) - The plot %s does not exist", id);
        return -1;
    }
    // A sliced plot goes on drawing its slice: the slice's defined
    // variable replaces the window's variable of the kind.
    if (node->slice_name_set) {
        // The name goes into the window's options, not the node's, because the copy further down
        // overwrites the node's options with the window's.
        char *var = nullptr;
        if (void *window_options = GetPlotOptions(slot, type))
            var = var_field(type, *static_cast<PlotOptionRecord *>(window_options));
        if (var) {
            std::strncpy(var, node->slice_name, NAME_LEN - 1);
            var[NAME_LEN - 1] = '\0';
        }
    }
    const DisplayState *ds = GetDisplayState(slot);
    // A reference line drawn again along the same line makes no new
    // distance curve, unless its data changed since its curves were worked
    // out (the line-out code tells).
    bool same_line = type == PLOT_REFL && SameRefLine(&ds->options.refl, &node->options.refl);
    // A reference line keeps the colour it took from the cycle.
    const int line_color = type == PLOT_REFL ? node->options.refl.color : -1;
    if (ds->view.autoscale_data) {
        CopyPlotOptionsToNode(slot, type, node);
    } else {
        // The limits must be read before the copy overwrites them. Without autoscaling the plot
        // keeps its old range wherever the window's options set no user limit.
        int min_mode, max_mode;
        float min, max;
        SavePlotLimits(node, &min_mode, &min, &max_mode, &max);
        CopyPlotOptionsToNode(slot, type, node);
        RestorePlotLimits(node, min_mode, min, max_mode, max);
    }
    snapshot_selection(slot, node);
    if (type == PLOT_MESH)
        DeletePlotsOfType(slot, PLOT_COMPANION);
    if (type == PLOT_REFL && node->options.refl.color == -1)
        node->options.refl.color = line_color;
    // Raised for this one drawing. DrawPlot turns bad_alloc into a status, so the flag is lowered
    // again after running out of memory as well.
    if (same_line)
        window_hooks().set_refline_replotting(1);
    int status = DrawPlot(type, slot, node, 1);
    if (same_line)
        window_hooks().set_refline_replotting(0);
    set_drawn(slot, status == 0);
    if (status != 0) {
        node->status = -1;
        return -1;
    }
    // The new drawing is shown at first; clearing the flag and hiding it by the usual call takes
    // it out again in all frames.
    if (node->hidden) {
        node->hidden = 0;
        HideShowInAllFrames(slot, type, n, 0, 1);
    }
    window_hooks().update_legends(slot);
    if (type == PLOT_REFL)
        window_hooks().print_addplot_refl(&node->options.refl, 1);
    return 0;
}

// Lines given by logical indices are compared by index, others by coordinates. The end points are
// compared in order, so the same line with its ends swapped counts as a different one.
int SameRefLine(const RefLineAtts *a, const RefLineAtts *b)
{
    if (a->logical != b->logical)
        return 0;
    if (a->logical == 1)
        return a->ix1 == b->ix1 && a->iy1 == b->iy1 && a->ix2 == b->ix2 && a->iy2 == b->iy2;
    // The same end points exactly: a tolerance of any size takes lines of
    // data small enough for one another.
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}

int Delete(int type, int ordinal)
{
    int slot = GetActiveDisplay();
    if (DeletePlotInAllFrames(slot, type, ordinal) != 0) {
        ErrorMsg("(Delete) -- Specified plot did not exist");
        return -1;
    }
    // The result is ignored, since a mesh that is not opaque has no companion to delete.
    if (type == PLOT_MESH)
        DeletePlotInAllFrames(slot, PLOT_COMPANION, ordinal);
    if (!FrameHasPlots(slot))
        clear(slot);
    return 0;
}

int Hide(int type, int ordinal, int mode)
{
    int slot = GetActiveDisplay();
    HideShowInAllFrames(slot, type, ordinal, mode, 0);
    if (type == PLOT_MESH)
        HideShowInAllFrames(slot, PLOT_COMPANION, ordinal, mode, 0);
    return 0;
}

// ------------------------------------------------------------ deferral

int SetDeferRedraw(int flag)
{
    // The old value is returned so that a caller can put it back afterwards, which lets deferrals
    // nest.
    int previous = defer_redraw;
    defer_redraw = flag;
    return previous;
}

int GetDeferRedraw() { return defer_redraw; }

// Before the display library is set up there is nothing to update, and
// the batch end of every statement must stay quiet about it.
void UpdateDisplay(int slot)
{
    if (!windows_initialised() || !ValidDisplayId(slot) || !DisplayExists(slot))
        return;
    if (defer_redraw) {
        SetFramePending(slot, 1);
        return;
    }
    // Cleared before the workstation is tested, so a window whose workstation is not ready does
    // not stay pending.
    SetFramePending(slot, 0);
    if (!ws_ready(slot))
        return;
    SetSlotDepthCue(slot);
    // Workstations are numbered from 1 and slots from 0, so slot 0 updates workstation 1.
    PUpdateWorkstation(slot + 1, 1);
    ++workstation_updates;
}

void UpdateAllDisplays()
{
    if (!windows_initialised())
        return;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (DisplayExists(slot))
            UpdateDisplay(slot);
}

// Updates the windows whose current frame was marked while redraws were deferred. It does not end
// the deferral itself: with defer_redraw still set, UpdateDisplay would just mark the frames
// again, so the flag has to be lowered first.
void UpdatePendingDisplays()
{
    ++pending_calls;
    if (!windows_initialised())
        return;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot) {
        if (!DisplayExists(slot))
            continue;
        PlotFrame *f = GetCurrentFrame(slot);
        if (f && f->pending)
            UpdateDisplay(slot);
    }
}

int PendingDisplayUpdates() { return pending_calls; }
int WorkstationUpdates() { return workstation_updates; }

// Asks for ordinal -1, which no plot has, so the search runs through the list and leaves the
// number of plots of the type it passed in n.
int CountPlotsOfType(int slot, int type)
{
    int n = 0;
    FindNthPlot(GetPlotList(slot), type, -1, &n);
    return n;
}
