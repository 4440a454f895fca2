// The 2-D material boundary (bnd) and filled material (smat) pictures of a
// whole multi-block object: which routine draws each block, with which line
// attributes.  The plot dispatcher fetches the data and opens the structure.
#include <memory>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_ghosts.h"
#include "engine/plots/mir/mir_plot.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// The block's float arrays: 1; a block without material data, skipped: 0;
// arrays that cannot be drawn: a message and -1.
int quad_arrays(const QMD *q, const float **x, const float **y, const float **vf)
{
    const DBquadmesh *m = q->mesh;
    const DBmaterial *mat = q->mat;
    if (!mat || !mat->matlist) return 0;
    if (!m || m->datatype != DB_FLOAT || !m->coords[0] ||
        !m->coords[1] || (mat->mixlen > 0 && mat->datatype != DB_FLOAT)) {
        ErrorMsg("Material plot: a block has no single-precision mesh or material");
        return -1;
    }
    *x = static_cast<const float *>(m->coords[0]);
    *y = static_cast<const float *>(m->coords[1]);
    *vf = static_cast<const float *>(mat->mix_vf);
    return 1;
}

int ucd_arrays(const UMD *u, const float **x, const float **y, const float **vf)
{
    const DBucdmesh *m = u->mesh;
    const DBmaterial *mat = u->mat;
    if (!mat || !mat->matlist) return 0;
    if (!m || !m->zones || m->datatype != DB_FLOAT || !m->coords[0] ||
        !m->coords[1] || (mat->mixlen > 0 && mat->datatype != DB_FLOAT)) {
        ErrorMsg("Material plot: a block has no single-precision mesh or material");
        return -1;
    }
    *x = static_cast<const float *>(m->coords[0]);
    *y = static_cast<const float *>(m->coords[1]);
    *vf = static_cast<const float *>(mat->mix_vf);
    return 1;
}

// Quad block b set up for its interfaces: the ghost layers another block
// holds are the neighbours of the zones beside them, with the materials of
// the zones they stand for, as in the 3-D pictures.  1; a block without
// material data, skipped: 0; -1 after a message.
int start_quad(const QMD *q, int b, const MirGhosts &ghosts, const MirPlotRequest *r,
               int per_material, int fill, MirQuad2 *out)
{
    const float *x, *y, *vf;
    const int ok = quad_arrays(q, &x, &y, &vf);
    if (ok <= 0) return ok;
    const DBquadmesh *m = q->mesh;
    const DBmaterial *seen = ghosts.quad_material(b);
    const DBmaterial *mat = seen ? seen : q->mat;
    int cover_lo[3], cover_hi[3];
    ghosts.quad_cover(b, cover_lo, cover_hi);
    vf = static_cast<const float *>(mat->mix_vf);
    return out->start(x, y, m->dims[0], m->min_index[0], m->max_index[0], m->min_index[1],
                      m->max_index[1], mat->matlist, mat->dims[0], mat->dims[1], mat->mix_mat,
                      mat->mix_next, vf, mat->mixlen, r->mats, r->nmats, r->colors, r->ncolors,
                      per_material, fill, r->iter, m->coordtype == DB_NONCOLLINEAR, cover_lo,
                      cover_hi, r->frame)
               ? 1
               : -1;
}

// v: the block's zones as the material interfaces take them.
int start_ucd(const UMD *u, const MirGhosts::Ucd &v, const MirPlotRequest *r, int per_material,
              int fill, MirUcd2 *out)
{
    const float *x, *y, *vf;
    const int ok = ucd_arrays(u, &x, &y, &vf);
    if (ok <= 0) return ok;
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = v.zones;
    const DBmaterial *mat = v.mat;
    vf = static_cast<const float *>(mat->mix_vf);
    return out->start(x, y, nullptr, m->nnodes, zl->nzones, zl->lnodelist, zl->nshapes,
                      zl->shapecnt, zl->shapesize, zl->nodelist, zl->min_index, zl->max_index,
                      mat->matlist, mat->mix_mat, mat->mix_next, vf, mat->mixlen, r->mats,
                      r->nmats, r->colors, r->ncolors, per_material, fill, r->iter, 0, r->frame)
               ? 1
               : -1;
}

// The interfaces of the blocks a picture draws them for, set up before any
// is drawn when ghost zones stand for real zones and passes measure: the
// measuring passes then run over all of them together (mir_measure_2d).
struct Joint2d {
    std::vector<std::unique_ptr<MirQuad2>> quad;  // by block; none: drawn alone
    std::vector<std::unique_ptr<MirUcd2>> ucd;
};

// Whether block b's interfaces are drawn: every block's boundaries, the
// mixed zones of a filled picture.
bool quad_interfaces(const QMD *q, const MirPlotRequest *r, int fill)
{
    return !fill || (!r->clean && q->mat && q->mat->mixlen > 0);
}
bool ucd_interfaces(const MirGhosts::Ucd &v, const MirPlotRequest *r, int fill)
{
    return !fill || (!r->clean && v.mat && v.mat->mixlen > 0);
}

// 0, or -1 after a message.
int start_joint(const MirGhosts &ghosts, const MirPlotRequest *r, int per_material, int fill, Joint2d *j)
{
    const MWD *w = r->mwd;
    if (r->iter <= 0 || ghosts.links().empty()) return 0;
    j->quad.resize(static_cast<size_t>(w->nqmesh));
    j->ucd.resize(static_cast<size_t>(w->numesh));
    std::vector<MirQuad2 *> quads(j->quad.size(), nullptr);
    std::vector<MirUcd2 *> ucds(j->ucd.size(), nullptr);
    for (int b = 0; b < w->nqmesh; b++) {
        if (!quad_interfaces(w->qmd[b], r, fill)) continue;
        std::unique_ptr<MirQuad2> q(new MirQuad2);
        const int ok = start_quad(w->qmd[b], b, ghosts, r, per_material, fill, q.get());
        if (ok < 0) return -1;
        if (ok > 0) quads[b] = q.get(), j->quad[b] = std::move(q);
    }
    for (int b = 0; b < w->numesh; b++) {
        const MirGhosts::Ucd v = ghosts.ucd(b);
        if (!ucd_interfaces(v, r, fill)) continue;
        std::unique_ptr<MirUcd2> u(new MirUcd2);
        const int ok = start_ucd(w->umd[b], v, r, per_material, fill, u.get());
        if (ok < 0) return -1;
        if (ok > 0) ucds[b] = u.get(), j->ucd[b] = std::move(u);
    }
    mir_measure_2d(quads.data(), static_cast<int>(quads.size()), ucds.data(), static_cast<int>(ucds.size()),
                   ghosts.links().data(), ghosts.links().size(), r->iter);
    return 0;
}

int interfaces_quad(const QMD *q, int b, const MirGhosts &ghosts, const MirPlotRequest *r,
                    int per_material, int fill, Joint2d &joint)
{
    if (b < static_cast<int>(joint.quad.size()) && joint.quad[b]) {
        joint.quad[b]->draw();
        return 0;
    }
    MirQuad2 one;
    const int ok = start_quad(q, b, ghosts, r, per_material, fill, &one);
    if (ok <= 0) return ok;
    MirQuad2 *blocks[1] = {&one};
    mir_measure_2d(blocks, 1, nullptr, 0, nullptr, 0, r->iter);
    one.draw();
    return 0;
}

int interfaces_ucd(const UMD *u, int b, const MirGhosts::Ucd &v, const MirPlotRequest *r,
                   int per_material, int fill, Joint2d &joint)
{
    if (b < static_cast<int>(joint.ucd.size()) && joint.ucd[b]) {
        joint.ucd[b]->draw();
        return 0;
    }
    MirUcd2 one;
    const int ok = start_ucd(u, v, r, per_material, fill, &one);
    if (ok <= 0) return ok;
    MirUcd2 *blocks[1] = {&one};
    mir_measure_2d(nullptr, 0, blocks, 1, nullptr, 0, r->iter);
    one.draw();
    return 0;
}

}  // namespace

int PlotBoundary2(const MirPlotRequest *r)
{
    const MWD *w = r->mwd;
    bnd_collecting = 1;
    const int per_material = r->lc == -1;
    if (!per_material) PSetLineColorIndex(r->lc);
    PSetLineStyle(r->ls);
    PSetLineWidth(r->lt);
    const MirGhosts ghosts(w);
    Joint2d joint;
    int rc = start_joint(ghosts, r, per_material, 0, &joint);
    for (int b = 0; b < w->nqmesh && rc == 0; b++)
        rc = interfaces_quad(w->qmd[b], b, ghosts, r, per_material, 0, joint);
    for (int b = 0; b < w->numesh && rc == 0; b++)
        rc = interfaces_ucd(w->umd[b], b, ghosts.ucd(b), r, per_material, 0, joint);
    if (rc == 0 && bnd_print)
        write_bnd_output("bnd.output");
    else
        reset_bnd_output();  // a failed plot's segments go into no later append
    bnd_collecting = 0;
    return rc;
}

int PlotSmat2(const MirPlotRequest *r)
{
    const MWD *w = r->mwd;
    const MirGhosts ghosts(w);
    Joint2d joint;
    if (start_joint(ghosts, r, 1, 1, &joint) != 0) return -1;
    for (int b = 0; b < w->nqmesh; b++) {
        const QMD *q = w->qmd[b];
        const float *x, *y, *vf;
        const int ok = quad_arrays(q, &x, &y, &vf);
        if (ok < 0) return -1;
        if (ok == 0) continue;
        const DBquadmesh *m = q->mesh;
        const DBmaterial *mat = q->mat;
        if (m->coordtype == DB_COLLINEAR)
            FillCleanZonesRect(x, y, mat->matlist, mat->stride, r->mats, r->nmats, r->colors,
                               r->ncolors, m->min_index[0], m->max_index[0], m->min_index[1],
                               m->max_index[1]);
        else
            FillCleanZonesCurv(x, y, m->dims[0], m->min_index[0], m->max_index[0],
                               m->min_index[1], m->max_index[1], mat->matlist, mat->dims[0],
                               r->mats, r->nmats, r->colors, r->ncolors);
        if (quad_interfaces(q, r, 1) && interfaces_quad(q, b, ghosts, r, 1, 1, joint) != 0) return -1;
    }
    for (int b = 0; b < w->numesh; b++) {
        const UMD *u = w->umd[b];
        const float *x, *y, *vf;
        const int ok = ucd_arrays(u, &x, &y, &vf);
        if (ok < 0) return -1;
        if (ok == 0) continue;
        const DBucdmesh *m = u->mesh;
        const MirGhosts::Ucd v = ghosts.ucd(b);
        const DBzonelist *zl = v.zones;
        const DBmaterial *mat = v.mat;
        if (FillCleanZonesUcd(x, y, m->nnodes, zl->shapecnt, zl->shapesize, zl->nshapes,
                              zl->nodelist, zl->lnodelist, zl->min_index, zl->max_index,
                              mat->matlist, zl->nzones, r->mats, r->nmats, r->colors,
                              r->ncolors) != 0)
            return -1;
        if (ucd_interfaces(v, r, 1) && interfaces_ucd(u, b, v, r, 1, 1, joint) != 0) return -1;
    }
    return 0;
}
