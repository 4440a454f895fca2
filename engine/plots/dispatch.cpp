// The plot dispatcher: fetches one plot's data with the window's
// selections, checks it against the plot type, hands it to the routine of
// the type and dimension, and writes extents, time and cycle back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/operators/matsel3d.h"
#include "engine/operators/matsel_old.h"
#include "engine/operators/meshops.h"
#include "engine/plots/annot.h"
#include "engine/plots/mir/mir_frame.h"
#include "engine/plots/mir/mir_plot.h"
#include "engine/plots/plot.h"
#include "engine/plots/plot_iso.h"
#include "engine/plots/plot_stream.h"
#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/display.h"
#include "engine/windows/view.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_checks.h"
#include "ruv/ruv.h"

namespace {

// The smallest zone edge of the data's blocks.
double data_zone_edge(const MWD *d)
{
    // With no quad or ucd block this stays HUGE_VAL, which PlotData_Get turns into 0, meaning no
    // edge was measured.
    double edge = HUGE_VAL;
    for (int b = 0; b < d->nqmesh; b++)
        if (d->qmd[b]) edge = std::min(edge, mir_quad_zone_edge(d->qmd[b]->mesh));
    for (int b = 0; b < d->numesh; b++)
        if (d->umd[b]) edge = std::min(edge, mir_ucd_zone_edge(d->umd[b]->mesh));
    return edge;
}

int draw_routine(int type, int slot, PlotNode *node, PlotNode *companion, PlotData *pd)
{
    // The choice goes by the space the data lies in, not by the dimension of its zones: a slice
    // through 3-D data has ndims 2 but still takes the 3-D routines.
    bool three_d = pd->data->nspace == 3;
    switch (type) {
    case PLOT_BND: case PLOT_SMAT: return MaterialPlot(type, node, pd);
    case PLOT_PC: return three_d ? Pseudocolor3(pd) : Pseudocolor(pd);
    case PLOT_MESH: return three_d ? Mesh3(node, companion, slot, pd) : Mesh(pd);
    case PLOT_ISO: return three_d ? Contour(pd) : Contour2D(pd);
    case PLOT_STREAM: return three_d ? PlotStream3(pd) : PlotStream2(pd);
    case PLOT_RIBBON: return PlotRibbon(pd);
    case PLOT_TOPOL: return three_d ? PlotTopology3(pd) : PlotTopology2(pd);
    case PLOT_VEC: return three_d ? PlotVector3(pd) : PlotVector2(pd);
    case PLOT_SURF: return Surface(pd);
    case PLOT_LABEL: return PlotLabel(pd);
    case PLOT_BLOCK:
        if (!three_d)
            return PO_PlotBlock2(pd);
        return pd->data->ndims == 2 ? PO_PlotBlockSliced3(slot, pd) : PO_PlotBlock3(slot, pd);
    default: break;
    }
    ErrorMsg("(DoPlot) -- Internal error: unknown plot type.");
    return -1;
}

void copy_label(char *out, const char *text)
{
    out[0] = '\0';
    if (text) {
        std::strncpy(out, text, PLOT_AXIS_LABEL_LEN - 1);
        // strncpy writes no terminator when the text fills the buffer, so a long label is cut to
        // PLOT_AXIS_LABEL_LEN - 1 characters and closed here.
        out[PLOT_AXIS_LABEL_LEN - 1] = '\0';
    }
}

}  // namespace

PlotData *PlotData_New()
{
    // Zeroed memory means that PlotData_Free can be called on an object whose data and selection
    // were not set yet.
    auto *pd = static_cast<PlotData *>(std::calloc(1, sizeof(PlotData)));
    if (!pd)
        throw std::bad_alloc();
    return pd;
}

int PlotData_Free(PlotData *pd)
{
    if (!pd)
        return 1;
    // The data and the selection belong to the plot's data. atts and legend are borrowed, atts
    // pointing into the plot node, and are left alone.
    MWD_Free(pd->data);
    FreeDBSelectionPair(pd->selection);
    std::free(pd);
    return 1;
}

int PlotData_Get(DBfile *db, int type, PlotNode *node, char **names, int count, PlotData **out)
{
    *out = nullptr;
    // Returns 0 with *out owned by the caller, to be released by PlotData_Free. Otherwise *out
    // stays null and the result is -1 or -2, the latter being what DoPlot reports as no blocks
    // selected.
    int slot = GetActiveDisplay();
    MWD *data = nullptr;
    int status = MWD_Get(db, names, count, &data);
    // The data and its list of materials are held until the plot's data
    // takes them, given back however the making ends (memory that runs out).
    std::unique_ptr<MWD, void (*)(MWD *)> held_data(data, MWD_Free);
    int sizes = MWD_CheckSizes(data);
    // A size check of -1 overrides what the fetch returned; other results of the check count just
    // when the fetch itself gave 0.
    if (status == 0 || sizes == -1)
        status = sizes;
    if (status == 0 && AddMissingFaceLists(data) != 0)
        status = -1;
    if (status == -1 || status == -2)
        return status;
    if (!data)
        return -1;

    // The node owns its material list, which is rebuilt for the data at hand on each call, so the
    // old one goes first.
    std::free(node->mats);
    node->mats = nullptr;
    SelectMaterialsOfVar(count > 0 ? names[0] : nullptr, data, &node->allmats, &node->mats,
                         &node->nmats);
    if (!node->allmats)
        MWD_TellAbsentMaterials(data, slot);
    IndexList *list = NewIndexList(node->allmats || node->nmats == 0, node->mats, node->nmats);
    std::unique_ptr<IndexList, void (*)(IndexList *)> held_list(list, FreeIndexList);

    // Quad and ucd blocks are numbered together from 0, so 2 quad and 3 ucd blocks give 0 to 4.
    // Point meshes are not counted, and a list the node already has is kept.
    if (node->allblocks && !node->blocks) {
        int n = data->nqmesh + data->numesh;
        if (n > 0) {
            node->blocks = static_cast<int *>(std::malloc(sizeof(int) * n));
            if (!node->blocks)
                throw std::bad_alloc();
            for (int i = 0; i < n; ++i)
                node->blocks[i] = i;
            node->nblocks = n;
        }
    }

    // The node's list names every material present when the window selects
    // all of them; the window's flag says so.
    const DisplayDBState *window = GetDisplayDBState(slot);
    const int allmats = node->allmats || (window && window->allmats);
    int fail = 0;
    double solved_edge = HUGE_VAL;
    if (SpeciesSelectionApplies(allmats, node->mats, node->nmats, node->specmats,
                                node->nspecmats) &&
        MWD_WindowMatspecsel(data, node->specmats, node->nspecmats, node->speclists,
                             node->speccounts, node->allspecies) == -1)
        fail = 1;
    if (!fail && !node->allmats) {
        // -1 means that no material selection is done here, as for stream plots or 3-D iso and
        // vector plots; those keep the data as fetched.
        int mesh_flag = -1;
        if (type == PLOT_PC || type == PLOT_BLOCK)
            mesh_flag = 0;
        else if (type == PLOT_MESH || type == PLOT_LABEL)
            mesh_flag = 1;
        else if ((type == PLOT_ISO || type == PLOT_VEC) && data->nspace != 3)
            mesh_flag = 0;
        if (mesh_flag >= 0) {
            // Measured before the selection below gets the data to work on, so that the edge is
            // that of the zones as fetched.
            if (data->nspace == 3)
                solved_edge = data_zone_edge(data);
            int r = GetMirOld() ? MWD_MatselOld(data, node->mats, node->nmats, mesh_flag)
                                : MWD_MatselNew(data, node->mats, node->nmats, mesh_flag);
            fail = r == -1;
        }
    }
    if (!fail) {
        // A 2-D pseudocolor plot under the window's 2-D optimisation is forced to zone centring;
        // otherwise the window's own setting holds.
        int centering = (type == PLOT_PC && GetDisplayOptim2d() == 1 && data->nspace == 2)
                            ? MWD_ZONECENT
                            : GetDBCentering(slot);
        const bool smooth_selected =
            type == PLOT_PC && !node->allmats && data->nspace == 2 && centering == MWD_NODECENT;
        // Built before MWD_Center and applied after it, so it sees the data as it was before
        // centring. It gets a null pointer when no smoothing of a selection is wanted.
        const SelectedSmoothing smoothing(smooth_selected ? data : nullptr, list);
        fail = MWD_Center(data, centering) == -1;
        if (!fail)
            smoothing.apply(data);
    }
    // After a failure no object is made, and the early return lets the two holders give back the
    // data and the list.
    std::unique_ptr<PlotData, int (*)(PlotData *)> pd(fail ? nullptr : PlotData_New(), PlotData_Free);
    if (!pd)
        return -1;
    pd->type = type;
    // This points into the node, so the node must outlive the plot's data.
    pd->atts = &node->options;
    pd->legend = GetAnnotationBlock(slot);
    pd->solved_zone_edge = solved_edge < HUGE_VAL ? static_cast<float>(solved_edge) : 0.0f;
    // Ownership passes in steps: pd holds the data from here, while the list stays with its holder
    // until the selection pair has been made. If making the pair throws, both are still freed
    // once.
    pd->data = held_data.release();
    pd->selection = NewDBSelectionPair(slot, list, data);
    held_list.release();
    *out = pd.release();
    return 0;
}

void PlotData_GetAxisLabels(const PlotData *pd, char *xl, char *yl, char *zl, char *xu, char *yu,
                            char *zu)
{
    char *labels[3] = {xl, yl, zl}, *units[3] = {xu, yu, zu};
    // All six strings are emptied first, so a caller gets valid empty labels even when there is no
    // data or no mesh.
    for (int a = 0; a < 3; ++a)
        labels[a][0] = units[a][0] = '\0';
    const MWD *d = pd ? pd->data : nullptr;
    if (!d)
        return;
    // The first block speaks for the whole plot, a quad mesh being preferred to a ucd mesh and
    // that to a point mesh.
    char *const *ml = nullptr, *const *mu = nullptr;
    if (d->nqmesh > 0 && d->qmd[0]->mesh)
        ml = d->qmd[0]->mesh->labels, mu = d->qmd[0]->mesh->units;
    else if (d->numesh > 0 && d->umd[0]->mesh)
        ml = d->umd[0]->mesh->labels, mu = d->umd[0]->mesh->units;
    else if (d->npmesh > 0 && d->pmd[0]->mesh)
        ml = d->pmd[0]->mesh->labels, mu = d->pmd[0]->mesh->units;
    if (!ml)
        return;
    for (int a = 0; a < 3; ++a) {
        copy_label(labels[a], ml[a]);
        copy_label(units[a], mu[a]);
    }
}

int DoPlot(DBfile *db, int type, int slot, PlotNode *node, PlotNode *companion, char **names,
           int count, PlotExtents *extents)
{
    // The data kept for this plot stays while the plot does.
    const MwdCacheUser user(node);
    PlotData *pd = nullptr;
    int status = PlotData_Get(db, type, node, names, count, &pd);
    // The plot's data goes however the drawing ends.
    const std::unique_ptr<PlotData, int (*)(PlotData *)> held(pd, PlotData_Free);
    if (status == 0)
        status = CheckPlotData(pd, type);
    if (status == -2) {
        ErrorMsg("(DoPlot) No blocks selected for requested variable.");
        status = -1;
    }
    if (status != 0)
        return -1;
    // Data lying far from 0 for its size takes an origin near it (a far
    // slice has its own already), so that the kernels work on small
    // coordinates that floats keep.  The window shows its plots from its
    // display origin: the data moves there from its own before it is
    // drawn, worked out in double, so that the plot is drawn where it lies
    // as exactly as data at 0.
    MWD *d0 = pd->data;
    MWD_PlaceNearOrigin(d0);
    // Stays at zero when the data has no origin of its own, so the shift below is then just minus
    // the display origin.
    double own[3] = {0, 0, 0};
    for (int a = 0; a < 3 && d0->origin_set; ++a)
        own[a] = d0->origin[a];
    for (PlotNode *p : {node, companion})
        if (p) {
            p->origin_kind = d0->origin_set ? PLOT_ORIGIN_DATA : PLOT_ORIGIN_WORLD;
            p->nspace = d0->nspace;
            for (int a = 0; a < 3; ++a)
                p->data_origin[a] = own[a];
        }
    // The display origin has to be settled before it is read below. A surface plot counts as 3-D
    // even for 2-D data.
    ChooseDisplayOrigin(slot, GetDisplayRank(slot) == 3 || d0->nspace == 3 || type == PLOT_SURF);
    double shown[3] = {0, 0, 0};
    GetDisplayOrigin(slot, shown);
    // With data kept about 1000 and a display origin of 990 the shift is 10: a point stored as 2.5
    // moves to 12.5, and both stand for 1002.5.
    const double shift[3] = {own[0] - shown[0], own[1] - shown[1], own[2] - shown[2]};
    MWD_Shift(d0, shift);
    // 2-D data keeps its own third axis (it lies at 0 there).
    for (PlotNode *p : {node, companion})
        if (p)
            for (int a = 0; a < 3; ++a)
                p->origin[a] = a < d0->nspace ? shown[a] : own[a];
    char l[6][PLOT_AXIS_LABEL_LEN];
    PlotData_GetAxisLabels(pd, l[0], l[1], l[2], l[3], l[4], l[5]);
    SetAxesLabels(l[0], l[1], l[2], l[3], l[4], l[5]);

    if (pd->solved_zone_edge > 0)
        PSetSolvedZoneEdge(pd->solved_zone_edge);
    status = draw_routine(type, slot, node, companion, pd);
    // Set back to 0 before the drawing status is looked at, so that a failed draw does not leave
    // its edge to the next plot.
    if (pd->solved_zone_edge > 0)
        PSetSolvedZoneEdge(0);

    const MWD *d = pd->data;
    extents->nspace = d->nspace;
    for (int a = 0; a < 3; ++a)
        extents->min[a] = d->min_extents[a], extents->max[a] = d->max_extents[a];
    // The value range is filled in just for callers that set surface to 1; GetPlotExtents uses it
    // as the third axis of a 2-D surface.
    if (extents->surface == 1.0f)
        MWD_VarRange(d, 0, 0, &extents->varmin, &extents->varmax);
    for (int a = 0; a < 3; ++a) {
        node->data_extents[2 * a] = d->min_extents[a];
        node->data_extents[2 * a + 1] = d->max_extents[a];
    }
    // When the data carries no full extents, the node keeps those it had.
    if (d->full_extents_set == 1) {
        std::memcpy(node->full_extents, d->full_extents, sizeof node->full_extents);
        node->full_extents_set = 1;
    }
    node->time = d->time;
    node->cycle = d->cycle;
    if (companion) {
        companion->time = d->time;
        companion->cycle = d->cycle;
    }
    SetLegendDBInfo(slot, d->cycle, d->time, d->dtime);
    // Extents, time and cycle have been written back by now even if the drawing failed; any status
    // but 0 becomes -1.
    return status == 0 ? 0 : -1;
}

float *GetPlotExtents(const PlotExtents *extents, int type, PlotNode *node)
{
    // Six floats as min and max pairs per axis, zero where an axis is not used. The caller owns
    // them and releases them with free.
    float *out = static_cast<float *>(std::calloc(6, sizeof(float)));
    if (!out)
        throw std::bad_alloc();
    // Clamped to 0 to 3, so that the loops below stay inside the three axes and the six floats.
    int n = extents->nspace < 0 ? 0 : extents->nspace > 3 ? 3 : extents->nspace;
    for (int a = 0; a < n; ++a)
        out[2 * a] = extents->min[a], out[2 * a + 1] = extents->max[a];
    if (type == PLOT_SURF && n == 2) {
        // A 2-D surface without a value range has no third axis to report, so the caller gets null
        // and must check for it.
        if (extents->surface == 0) {
            std::free(out);
            return nullptr;
        }
        out[4] = extents->varmin, out[5] = extents->varmax;
    }
    float min[3], max[3];
    // A result of 0 means limits were supplied, and they replace the data's extents. Just the n
    // space axes are overwritten, so a surface's value range in out[4] and out[5] stays.
    if (get_plot_ops_limits(extents, min, max, node) == 0)
        for (int a = 0; a < n; ++a)
            out[2 * a] = min[a], out[2 * a + 1] = max[a];
    return out;
}
