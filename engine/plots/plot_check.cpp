// The check of a plot's fetched data against its kind: the dimension a
// surface or ribbon needs, the material a boundary needs for each zone,
// the variables and components of each kind.
#include <cstddef>

#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "engine/windows/plot_types.h"

namespace {
// What the check reads of the first block of the data.
struct BlockFacts {
    // The defaults stand for whatever a block kind does not fill in. A point block leaves has_mat
    // false, for example, which later refuses a boundary or smat plot of it.
    bool has_mesh = false, has_mat = false;
    int nvars = 0, ncomps = 0, mesh_dims = 0;
    long mat_len = 0, nzones = 0;
};
// Quad and ucd blocks share their leading fields.
template <typename Block> BlockFacts facts_of(const Block *b)
{
    BlockFacts f;
    f.has_mesh = b->mesh != nullptr, f.has_mat = b->mat != nullptr, f.nvars = b->nvars;
    // Only the first variable is asked for its components; with no variable, or a null first
    // entry, the count stays 0.
    f.ncomps = f.nvars > 0 && b->vars[0] ? b->vars[0]->nvals : 0;
    f.mesh_dims = b->mesh ? b->mesh->ndims : 0;
    if (f.has_mat) {
        f.mat_len = 1;
        for (int a = 0; a < b->mat->ndims; ++a)
            f.mat_len *= b->mat->dims[a];
    }
    return f;
}
}  // namespace

int CheckPlotData(const PlotData *pd, int type)
{
    const MWD *d = pd->data;
    if (type == PLOT_SURF && d->nspace != 2) {
        ErrorMsgf("(CheckPlotData) -- %s requires 2D plot data.", "surface");
        return -1;
    }
    if (type == PLOT_RIBBON && d->nspace != 3) {
        ErrorMsgf("(CheckPlotData) -- %s requires 3D plot data.", "ribbon");
        return -1;
    }
    BlockFacts f;
    // Only the first block of one kind is read, quad before ucd before point, so further blocks go
    // unchecked here.
    if (d->nqmesh > 0) {
        f = facts_of(d->qmd[0]);
        if (f.has_mat && f.has_mesh) {
            // A structured block has one zone fewer than nodes along each axis: 11 by 21 nodes
            // give 10 * 20 = 200 zones.
            f.nzones = 1;
            for (int a = 0; a < d->qmd[0]->mesh->ndims; ++a)
                f.nzones *= d->qmd[0]->mesh->dims[a] - 1;
        }
    } else if (d->numesh > 0) {
        f = facts_of(d->umd[0]);
        // Without a zone list the count is 0, which the length test below cannot fail.
        if (f.has_mat && f.has_mesh)
            f.nzones = d->umd[0]->mesh->zones ? d->umd[0]->mesh->zones->nzones : 0;
    } else if (d->npmesh > 0) {
        const PMD *p = d->pmd[0];
        f.has_mesh = p->mesh != nullptr, f.nvars = p->nvars;
        f.ncomps = f.nvars > 0 && p->vars[0] ? p->vars[0]->nvals : 0;
        f.mesh_dims = p->mesh ? p->mesh->ndims : 0;
    } else {
        ErrorMsg("(CheckPlotData) -- Variable contains no plottable information.");
        return -1;
    }
    bool has_mesh = f.has_mesh, has_mat = f.has_mat;
    int nvars = f.nvars, ncomps = f.ncomps, mesh_dims = f.mesh_dims;
    long mat_len = f.mat_len, nzones = f.nzones;
    // Only material data that is too short is refused: 199 entries for 200 zones fail, 200 or more
    // pass. This comes before the switch so that the message can give both numbers.
    if ((type == PLOT_BND || type == PLOT_SMAT) && has_mat && mat_len < nzones) {
        ErrorMsgf("(CheckPlotData) -- Length of material data (%ld) is inconsistent with number of zones (%ld).",
                  mat_len, nzones);
        return -1;
    }
    bool valid = true;
    switch (type) {
    case PLOT_BND:
    case PLOT_SMAT: valid = has_mat; break;
    case PLOT_ISO:
    case PLOT_PC:
    case PLOT_SURF: valid = nvars == 1 && ncomps == 1; break;
    case PLOT_STREAM:
    case PLOT_RIBBON:
    // On a 3-D mesh 3 or 4 components pass, while 2 or 5 are refused.
    case PLOT_TOPOL: valid = nvars == 1 && (ncomps == mesh_dims || ncomps == mesh_dims + 1); break;
    case PLOT_MESH:
    case PLOT_BLOCK: valid = has_mesh; break;
    case PLOT_VEC: valid = nvars == 1 && ncomps > 1; break;
    // A mesh alone is enough for labels; more than one variable is not accepted.
    case PLOT_LABEL: valid = has_mesh && nvars <= 1; break;
    // Kinds not listed keep valid true and pass.
    default: break;
    }
    if (!valid) {
        ErrorMsgf("(CheckPlotData) -- Invalid variable for %s plot.", PlotTypeName(type));
        return -1;
    }
    return 0;
}
