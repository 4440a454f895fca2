// The mesh plot: the lines of every block of the data, in 2-D and 3-D, and
// the opaque fill of its companion structure.
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"

namespace {

// The cast converts nothing, so the coordinate arrays must already hold floats.
const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// The 2-D plot takes its line settings from here. Mesh3 sets the same three itself, together with
// the interior colour.
void set_line_attrs(const MeshOptions &o)
{
    PSetLineColorIndex(o.color);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
}

}  // namespace

int Mesh(PlotData *pd)
{
    const MeshOptions &o = *static_cast<MeshOptions *>(pd->atts);
    const MWD *d = pd->data;
    set_line_attrs(o);
    // The first nonzero result ends all three loops, so blocks after a failed one are not drawn,
    // while those before it stay in the structure.
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
        // The index box bounds the real nodes, both ends included. Curvilinear coordinates are 2-D
        // arrays that may reach beyond the box, so those calls also need dims[0], the row length;
        // collinear ones are one array per axis.
        int i0 = m->min_index[0], i1 = m->max_index[0], j0 = m->min_index[1], j1 = m->max_index[1];
        bool rect = m->coordtype == DB_COLLINEAR;
        if (o.err <= 0)
            result = rect ? plot_mesh_rect2(x, y, i0, i1, j0, j1)
                          : plot_mesh_curv2(x, y, m->dims[0], i0, i1, j0, j1);
        else
            result = rect ? outline_mesh_rect2(x, y, i0, i1, j0, j1)
                          : outline_mesh_curv2(x, y, m->dims[0], i0, i1, j0, j1);
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBzonelist *zl = m->zones;
        // A missing zone list fails the whole plot here, whereas Mesh3 merely skips a ucd block
        // without a face list.
        if (!zl) {
            ErrorMsg("(Mesh) - the mesh does not have a zone list");
            return -1;
        }
        result = plot_mesh_ucd2(coord(m->coords, 0), coord(m->coords, 1), zl->shapecnt, zl->shapesize,
                                zl->nshapes, zl->nodelist, zl->min_index, zl->max_index,
                                zl->shapetype);
    }
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        // The real points alone.
        const DBpointmesh *m = d->pmd[b]->mesh;
        // The count belongs with PM_RealCoord, whose arrays already begin at the first real point.
        // With no colour array passed, the points take the one colour of the options.
        const PointRange r = PM_RealPoints(m);
        result = plot_mesh_point2(PM_RealCoord(m, 0), PM_RealCoord(m, 1), nullptr, r.count,
                                  o.ptsize, o.color);
    }
    return result;
}

// Draws the lines into the node's structure, which must be the open one on entry, and then the
// fill into the companion's. The node's structure is open again on return. The result comes from
// the point blocks alone.
int Mesh3(PlotNode *node, PlotNode *companion, int slot, PlotData *pd)
{
    const MeshOptions &o = *static_cast<MeshOptions *>(pd->atts);
    const MWD *d = pd->data;
    PSetLineColorIndex(o.color);
    PSetInteriorColorIndex(o.color);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    for (int b = 0; b < d->nqmesh; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1), *z = coord(m->coords, 2);
        bool rect = m->coordtype == DB_COLLINEAR;
        if (o.err <= 0) {
            if (rect)
                plot_mesh_rect3(x, y, z, m->min_index, m->max_index);
            else
                plot_mesh_curv3(x, y, z, m->min_index, m->max_index, m->dims);
        } else if (rect) {
            outline_mesh_rect3(x, y, z, m->min_index, m->max_index);
        } else {
            // A positive err draws feature lines in place of the full mesh, and the limit passed
            // falls as err grows: an err of 0.25 passes 0.75. Collinear blocks get their plain
            // outline and do not use the value.
            feature_mesh_curv3(x, y, z, m->min_index, m->max_index, m->dims, 1 - o.err);
        }
    }
    for (int b = 0; b < d->numesh; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBfacelist *fl = m->faces;
        if (!fl)
            continue;
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1), *z = coord(m->coords, 2);
        if (o.err <= 0)
            plot_mesh_ucd3(x, y, z, fl->shapecnt, fl->shapesize, fl->nshapes, fl->nodelist);
        else
            feature_mesh_ucd3(x, y, z, m->nnodes, fl->shapecnt, fl->shapesize, fl->nshapes,
                              fl->nodelist, 1 - o.err);
    }
    int result = 0;
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const DBpointmesh *m = d->pmd[b]->mesh;
        const PointRange r = PM_RealPoints(m);
        result = plot_mesh_point3(PM_RealCoord(m, 0), PM_RealCoord(m, 1),
                                  PM_RealCoord(m, 2), nullptr, r.count, o.ptsize, o.color);
    }
    // The fill goes with the full mesh alone; with outlines or feature lines the companion is left
    // untouched. One structure can be open at a time, so the node's is closed first.
    if (companion && o.err <= 0) {
        PCloseStruct();
        POpenStruct(companion->geometry);
        // The 1 stands if GetViewIndex leaves view alone.
        int view = 1;
        GetViewIndex(slot, &view);
        PSetViewIndex(view);
        PSetZBufferMode(1);
        PSetInteriorReflect(1);
        PSetInteriorStyle(1);
        PSetInteriorColorIndex(0);
        // The same blocks and index boxes as the lines above, so that the fill lies exactly behind
        // them. Point blocks have no faces to fill.
        for (int b = 0; b < d->nqmesh; ++b) {
            const DBquadmesh *m = d->qmd[b]->mesh;
            const float *x = coord(m->coords, 0), *y = coord(m->coords, 1), *z = coord(m->coords, 2);
            if (m->coordtype == DB_COLLINEAR)
                fill_mesh_rect3(x, y, z, m->min_index, m->max_index);
            else
                fill_mesh_curv3(x, y, z, m->min_index, m->max_index, m->dims);
        }
        for (int b = 0; b < d->numesh; ++b) {
            const DBucdmesh *m = d->umd[b]->mesh;
            const DBfacelist *fl = m->faces;
            if (fl)
                fill_mesh_ucd3(coord(m->coords, 0), coord(m->coords, 1), coord(m->coords, 2),
                               fl->shapecnt, fl->shapesize, fl->nshapes, fl->nodelist);
        }
        PCloseStruct();
        // The caller goes on adding to the node's structure, so it has to be reopened.
        POpenStruct(node->geometry);
    }
    return result;
}
