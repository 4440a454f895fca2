// The 3-D material boundary (bnd) and filled material (smat) pictures of a
// multi-block object: per block, the new interface surfaces or the old
// iso-surfaces of one material's volume fraction, with the culling and line
// attributes they rely on.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_checks.h"
#include "engine/data/mwd_matfrac.h"
#include "engine/data/mwd_util.h"
#include "engine/plots/plot.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_ghosts.h"
#include "engine/plots/mir/mir_frame.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/plots/mir/mir_caps.h"
#include "engine/plots/mir/mir_plot.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

constexpr int VERTEX_POSITION_NORMAL = 2;

// The colour source of the old surfaces: the active window's options.
struct OldColours {
    const int *colors;
    int ncolors, single;
};

OldColours old_colours(int filled)
{
    OldColours c = {nullptr, 0, -1};
    DisplayState *s = GetDisplayState(GetActiveDisplay());
    if (!s) return c;
    if (filled) {
        c.colors = s->options.smat.colors.colors;
        c.ncolors = s->options.smat.colors.count;
    } else {
        c.single = s->options.bnd.color;
        if (c.single == -1) {
            c.colors = s->options.bnd.colors.colors;
            c.ncolors = s->options.bnd.colors.count;
        }
    }
    return c;
}

void emit_mesh(float *verts, int nverts, int *tris, int ntris)
{
    PTriMeshWData3(0, VERTEX_POSITION_NORMAL, ntris, nverts, 0, tris, nullptr, verts);
    std::free(verts);
    std::free(tris);
}

void material_attrs(int material, const OldColours &c)
{
    SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(material), c.colors, c.ncolors, c.single);
}

// The old surfaces of a block, smoothly shaded: for each material listed
// (0 left out) the field of N[0] x N[1] x N[2] points, value(material,
// a, b, c) at point (a, b, c) (a fastest), then the material's colour,
// then surface(material) draws its iso-surface of the field.
template <class Value, class Surface>
void old_surfaces(const int *mats, int nmats, const OldColours &colours, const int N[3],
                  std::vector<float> &field, Value value, Surface surface)
{
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    for (int k = 0; k < nmats; k++) {
        if (mats[k] == 0) continue;
        for (int c = 0; c < N[2]; c++)
            for (int b = 0; b < N[1]; b++)
                for (int a = 0; a < N[0]; a++)
                    field[a + static_cast<size_t>(N[0]) * (b + static_cast<size_t>(N[1]) * c)] =
                        value(mats[k], a, b, c);
        material_attrs(mats[k], colours);
        surface(mats[k]);
    }
}

}  // namespace

void FillMaterialBox3(const float *x, const float *y, const float *z, const int *lo,
                      const int *hi, int material, const int *mats, int nmats, const int *colors,
                      int ncolors, int sides)
{
    bool listed = false;
    for (int k = 0; k < nmats; k++)
        if (mats[k] == material) listed = true;
    if (!listed) return;
    const float x0 = x[lo[0]], x1 = x[hi[0]], y0 = y[lo[1]], y1 = y[hi[1]], z0 = z[lo[2]],
                z1 = z[hi[2]];
    const float box[6][4][3] = {
        {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}},
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
        {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}},
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
        {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}},
    };
    const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // The faces of the sides asked for, in their order.
    float faces[6][4][3], faces_normals[6][3];
    int ends[6], nfaces = 0;
    for (int f = 0; f < 6; f++) {
        if (!(sides & (1 << f))) continue;
        std::memcpy(faces[nfaces], box[f], sizeof box[f]);
        std::memcpy(faces_normals[nfaces], normals[f], sizeof normals[f]);
        ends[nfaces] = 4 * nfaces + 3;
        nfaces++;
    }
    if (nfaces == 0) return;
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(1);
    SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(material), colors, ncolors, -1);
    PFillAreaSetWData3(2, 0, 0, &faces_normals[0][0], nfaces, ends, &faces[0][0][0]);
}

namespace {

// Where a structured block's zones meet another block's: per axis, the
// zones from lo to hi - 1 lie inside the mesh (the real ones and the ghost
// layers other blocks hold, cover_lo and cover_hi, or the real zones
// alone without them); a side beyond which they reach is a seam.
struct OldCover {
    int lo[3], hi[3];
    bool seam_lo[3], seam_hi[3];
    OldCover(const int *real_lo, const int *real_hi, const int *cover_lo, const int *cover_hi)
    {
        for (int d = 0; d < 3; d++) {
            lo[d] = cover_lo ? std::min(cover_lo[d], real_lo[d]) : real_lo[d];
            hi[d] = cover_hi ? std::max(cover_hi[d], real_hi[d]) : real_hi[d];
            seam_lo[d] = lo[d] < real_lo[d];
            seam_hi[d] = hi[d] > real_hi[d];
        }
    }
    // The sides that are the mesh's boundary (cap_structured_block's bits).
    int outer_sides() const
    {
        int sides = 0;
        for (int d = 0; d < 3; d++) sides |= (seam_lo[d] ? 0 : 1 << (2 * d)) | (seam_hi[d] ? 0 : 2 << (2 * d));
        return sides;
    }
};

}  // namespace

int plot_bound_rect3(const float *x, const float *y, const float *z, const int *lo,
                     const int *hi, const int *matlist, const int *strides, int nmat,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled, const OldSeams *seams)
{
    const OldColours colours = old_colours(filled);
    const OldCover cover(lo, hi, seams ? seams->cover_lo : nullptr, seams ? seams->cover_hi : nullptr);
    if (filled && nmat == 1) {
        FillMaterialBox3(x, y, z, lo, hi, matlist[0], mats, nmats, colours.colors,
                         colours.ncolors, cover.outer_sides());
        return 0;
    }
    // Zone centres from `from` to `to` - 1 per axis: beyond a side of the
    // mesh two padding zones; beyond a low seam the ghost layer, beyond a
    // high seam the ghost layer and the zone after it, so that the
    // gradients at the seam are central differences.  The cells between
    // the centres kept[0] to kept[1] are this block's: those across a
    // seam are the lower block's alone.
    const float *axis[3] = {x, y, z};
    std::vector<float> centre[3];
    int N[3], from[3], kept[3][2];
    bool any_seam = false;
    for (int d = 0; d < 3; d++) {
        if (hi[d] - lo[d] < 1) return 0;  // a block without zones along an axis has no volume
        from[d] = cover.seam_lo[d] ? lo[d] - 1 : lo[d] - 2;
        const int to = hi[d] + 2;
        N[d] = to - from[d];
        kept[d][0] = (cover.seam_lo[d] ? lo[d] : lo[d] - 2) - from[d];
        kept[d][1] = (cover.seam_hi[d] ? hi[d] : hi[d] + 1) - from[d];
        any_seam = any_seam || cover.seam_lo[d] || cover.seam_hi[d];
        // The nodes from .. to; padding nodes continue the end spacings.
        const float g = axis[d][lo[d] + 1] - axis[d][lo[d]], h = axis[d][hi[d]] - axis[d][hi[d] - 1];
        std::vector<float> c(static_cast<size_t>(N[d]) + 1);
        for (int v = from[d]; v <= to; v++) {
            float &at = c[static_cast<size_t>(v - from[d])];
            if (v < lo[d] - (cover.seam_lo[d] ? 1 : 0))
                at = v == lo[d] - 1 ? axis[d][lo[d]] - g : axis[d][lo[d]] - 2 * g;
            else if (v <= hi[d] + (cover.seam_hi[d] ? 1 : 0))
                at = axis[d][v];
            else if (!cover.seam_hi[d])
                at = v == hi[d] + 1 ? axis[d][hi[d]] + h : axis[d][hi[d]] + 2 * h;
            else
                at = axis[d][hi[d] + 1] + (axis[d][hi[d] + 1] - axis[d][hi[d]]);  // beyond: below
        }
        centre[d] = std::move(c);
    }
    auto fraction_at = [&](int material, const int *at) {
        // Padding axes (smat: nothing; bnd: the nearest zone inside), then
        // the zone of this block, or the one beyond a high seam.
        int idx[3], beyond = -1;
        bool padding = false;
        for (int d = 0; d < 3; d++) {
            const int first = cover.seam_lo[d] ? lo[d] - 1 : lo[d];
            const int last = cover.seam_hi[d] ? hi[d] + 1 : hi[d] - 1;
            idx[d] = std::min(std::max(at[d], first), last);
            padding = padding || idx[d] != at[d];
            if (cover.seam_hi[d] && idx[d] == hi[d] + 1) {
                if (beyond >= 0) idx[d] = hi[d];  // two axes beyond: the cells there are not drawn
                else beyond = d;
            }
        }
        if (padding && filled) return 0.0f;
        if (beyond >= 0) {
            idx[beyond] = hi[beyond];
            float f = 0, far_node = 0;
            if (seams->beyond && seams->beyond(seams->ctx, material, idx, beyond, &f, &far_node)) return f;
        }
        bool mixed;
        const long zone = static_cast<long>(idx[0]) * strides[0] + static_cast<long>(idx[1]) * strides[1] +
                          static_cast<long>(idx[2]) * strides[2];
        return mwd_volume_fraction(material, matlist[zone], mix_next, mix_mat, mix_vf, mixlen, &mixed);
    };
    // Beyond a high seam the far node of the next zone along the axis,
    // from the block that holds it.
    for (int d = 0; d < 3 && seams && seams->beyond; d++) {
        if (!cover.seam_hi[d]) continue;
        int idx[3];
        for (int e = 0; e < 3; e++) idx[e] = lo[e];
        idx[d] = hi[d];
        float f = 0, far_node = 0;
        if (seams->beyond(seams->ctx, mats[0], idx, d, &f, &far_node))
            centre[d][static_cast<size_t>(N[d])] = far_node;
    }
    for (int d = 0; d < 3; d++) {
        std::vector<float> &c = centre[d];
        for (int e = 0; e < N[d]; e++) c[e] = (c[e] + c[e + 1]) * 0.5f;
        c.pop_back();
    }
    std::vector<float> field(static_cast<size_t>(N[0]) * N[1] * N[2]);
    // Padding zones hold nothing for smat, which closes there, and the
    // nearest zone inside for bnd, which stays open.
    auto value = [&](int material, int a, int b, int c) {
        const int at[3] = {from[0] + a, from[1] + b, from[2] + c};
        return fraction_at(material, at);
    };
    old_surfaces(mats, nmats, colours, N, field, value, [&](int) {
        float *verts = nullptr;
        int *tris = nullptr, nverts = 0, ntris = 0;
        gen_iso_rect(vf, field.data(), N[0], N[1], N[2], centre[0].data(), centre[1].data(),
                     centre[2].data(), &verts, &nverts, &tris, &ntris);
        if (any_seam && tris) {
            // The triangles of the cells this block draws, known by their
            // centroids: a triangle's corners lie on the edges of its cell,
            // never all in one face of it.
            int out = 0;
            for (int t = 0; t < ntris; t++) {
                const int *v = tris + 3 * t;
                bool mine = true;
                for (int d = 0; d < 3 && mine; d++) {
                    const double mid = (double(verts[6 * v[0] + d]) + verts[6 * v[1] + d] + verts[6 * v[2] + d]) / 3;
                    mine = mid >= centre[d][kept[d][0]] && mid <= centre[d][kept[d][1]];
                }
                if (mine) std::memmove(tris + 3 * out++, v, 3 * sizeof(int));
            }
            ntris = out;
        }
        emit_mesh(verts, nverts, tris, ntris);
    });
    return 0;
}

int plot_bound_curv3(const float *x, const float *y, const float *z, const int ndims[3],
                     const int *lo, const int *last, const int *matlist, const int *strides,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled, const int *cover_lo,
                     const int *cover_hi)
{
    const OldColours colours = old_colours(filled);
    int N[3], real_hi[3];
    for (int d = 0; d < 3; d++) {
        N[d] = last[d] - lo[d] + 2;
        if (N[d] < 2 || lo[d] < 0 || lo[d] + N[d] > ndims[d]) return 0;
        real_hi[d] = last[d] + 1;
    }
    const OldCover cover(lo, real_hi, cover_lo, cover_hi);
    // The real range's coordinates, addressed through the mesh's dims.
    const long n = static_cast<long>(N[0]) * N[1] * N[2];
    std::vector<float> cx(n), cy(n), cz(n), field(n);
    for (int k = 0; k < N[2]; k++)
        for (int j = 0; j < N[1]; j++)
            for (int i = 0; i < N[0]; i++) {
                const long src = (lo[0] + i) + static_cast<long>(ndims[0]) *
                                                   ((lo[1] + j) + static_cast<long>(ndims[1]) * (lo[2] + k));
                const long dst = i + static_cast<long>(N[0]) * (j + static_cast<long>(N[1]) * k);
                cx[dst] = x[src];
                cy[dst] = y[src];
                cz[dst] = z[src];
            }
    // Each node takes the mean of the zones around it that lie inside the
    // mesh, the ghost layers at seams among them, summed in the order of
    // the zones.
    auto value = [&](int material, int a, int b, int c) {
        const int node[3] = {lo[0] + a, lo[1] + b, lo[2] + c};
        float sum = 0;
        int count = 0;
        for (int dk = -1; dk <= 0; dk++)
            for (int dj = -1; dj <= 0; dj++)
                for (int di = -1; di <= 0; di++) {
                    const int zone[3] = {node[0] + di, node[1] + dj, node[2] + dk};
                    bool inside = true;
                    for (int d = 0; d < 3; d++) inside = inside && zone[d] >= cover.lo[d] && zone[d] < cover.hi[d];
                    if (!inside) continue;
                    bool mixed;
                    sum += mwd_volume_fraction(material,
                                               matlist[static_cast<long>(zone[0]) * strides[0] +
                                                       static_cast<long>(zone[1]) * strides[1] +
                                                       static_cast<long>(zone[2]) * strides[2]],
                                               mix_next, mix_mat, mix_vf, mixlen, &mixed);
                    count++;
                }
        return count ? sum / static_cast<float>(count) : 0.0f;
    };
    old_surfaces(mats, nmats, colours, N, field, value, [&](int) {
        float *verts = nullptr;
        int *tris = nullptr, nverts = 0, ntris = 0;
        gen_iso_curv(vf, field.data(), N[0], N[1], N[2], cx.data(), cy.data(), cz.data(), &verts,
                     &nverts, &tris, &ntris);
        emit_mesh(verts, nverts, tris, ntris);
        if (filled)
            cap_structured_block(field.data(), vf, cx.data(), cy.data(), cz.data(), N[0], N[1],
                                 N[2], cover.outer_sides());
    });
    return 0;
}

int plot_bound_ucd3(const float *x, const float *y, const float *z, int nnodes, int nzones,
                    const int *nodelist, int lnodelist, const int *shapecnt,
                    const int *shapesize, const int *shapetype, int nshapes, int lo, int hi,
                    const int *fnodelist, int flnodelist, const int *fshapecnt,
                    const int *fshapesize, int fnshapes, const int *zoneno, int nfaces,
                    const int *matlist, const int *mix_next, const int *mix_mat,
                    const float *mix_vf, int mixlen, const int *mats, int nmats, float vf,
                    int filled)
{
    const OldColours colours = old_colours(filled);
    if (filled && (!mix_vf || mixlen <= 0)) {
        if (fnshapes > 0)
            return FillCleanFacesUcd3(x, y, z, nnodes, fnodelist, flnodelist, fshapecnt,
                                      fshapesize, fnshapes, zoneno, nfaces, matlist, nzones,
                                      mats, nmats, colours.colors, colours.ncolors) == 0
                       ? 0
                       : -1;
        // Without a face list the surfaces below close the materials.
    }
    int *start = nullptr, *upper = nullptr, nedges = 0;
    if (gen_edge_list(nodelist, shapecnt, shapesize, shapetype, nshapes, nnodes, &start, &upper,
                      &nedges) != 0) {
        std::free(start);
        std::free(upper);
        return -1;
    }
    std::vector<float> zonal(nzones > 0 ? nzones : 1), nodal(nnodes > 0 ? nnodes : 1);
    std::vector<int> counts(nnodes > 0 ? nnodes : 1);
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    int rc = 0;
    for (int k = 0; k < nmats && rc == 0; k++) {
        if (mats[k] == 0) continue;
        ExtractG3Mat(zonal.data(), nzones, mats[k], matlist, mix_next, mix_mat, mix_vf, mixlen);
        UcdZoneToNode(zonal.data(), nodelist, shapecnt, shapesize, nshapes, nnodes, counts.data(),
                      nodal.data(), shapetype);
        material_attrs(mats[k], colours);
        if (fnshapes > 0) {
            if (filled)
                rc = cap_ucd_faces(nodal.data(), vf, x, y, z, nnodes, fnodelist, fshapecnt,
                                   fshapesize, fnshapes);
            else
                rc = iso_lines_ucd3(nodal.data(), vf, x, y, z, nnodes, fnodelist, fshapecnt,
                                    fshapesize, fnshapes);
            if (rc != 0) break;
        }
        float *verts = nullptr;
        int *tris = nullptr, nverts = 0, ntris = 0;
        if (gen_iso_ucd(vf, nodal.data(), nullptr, 0, 0, nodelist, nzones, shapecnt, shapesize,
                        shapetype, nshapes, lo, hi, start, upper, nedges, x, y, z, nnodes, &verts,
                        &nverts, &tris, &ntris) != 0) {
            std::free(verts);
            std::free(tris);
            rc = -1;
            break;
        }
        emit_mesh(verts, nverts, tris, ntris);
    }
    std::free(start);
    std::free(upper);
    (void)lnodelist;
    return rc;
}

namespace {

// The block's single-precision arrays: 1; no material data, skipped: 0;
// arrays that cannot be drawn: a message and -1.
int quad3_arrays(const QMD *q, const float *c[3])
{
    const DBquadmesh *m = q->mesh;
    const DBmaterial *mat = q->mat;
    if (!mat || !mat->matlist) return 0;
    if (!m || m->datatype != DB_FLOAT || m->ndims < 3 || !m->coords[0] || !m->coords[1] ||
        !m->coords[2] || (mat->mixlen > 0 && mat->datatype != DB_FLOAT)) {
        ErrorMsg("Material plot: a block has no single-precision mesh or material");
        return -1;
    }
    const long zones = static_cast<long>(mat->dims[0]) * (mat->ndims > 1 ? mat->dims[1] : 1) *
                       (mat->ndims > 2 ? mat->dims[2] : 1);
    for (int d = 0; d < 3; d++)
        if (m->min_index[d] < 0 || m->max_index[d] >= m->dims[d] ||
            m->min_index[d] > m->max_index[d] || (mat->ndims > d && mat->dims[d] < 1)) {
            ErrorMsg("Material plot: a block's index range does not fit its mesh");
            return -1;
        }
    if (zones < 1) return 0;
    for (int d = 0; d < 3; d++) c[d] = static_cast<const float *>(m->coords[d]);
    return 1;
}

int ucd3_arrays(const UMD *u, const float *c[3])
{
    const DBucdmesh *m = u->mesh;
    const DBmaterial *mat = u->mat;
    if (!mat || !mat->matlist) return 0;
    if (!m || !m->zones || m->datatype != DB_FLOAT || !m->coords[0] || !m->coords[1] ||
        !m->coords[2] || (mat->mixlen > 0 && mat->datatype != DB_FLOAT)) {
        ErrorMsg("Material plot: a block has no single-precision mesh or material");
        return -1;
    }
    if (mat->dims[0] < m->zones->nzones) {
        ErrorMsg("Material plot: a block's material has fewer zones than its mesh");
        return -1;
    }
    for (int d = 0; d < 3; d++) c[d] = static_cast<const float *>(m->coords[d]);
    return 1;
}

// What the old rectilinear surfaces of block b read beyond its seams.
struct BeyondContext {
    const MWD *mwd;
    const MirGhosts *ghosts;
    int b;
};

bool zone_beyond(const void *ctx, int material, const int idx[3], int axis, float *fraction, float *far_node)
{
    const BeyondContext &c = *static_cast<const BeyondContext *>(ctx);
    int src = -1, at[3] = {0, 0, 0};
    if (!c.ghosts->quad_beyond(c.b, idx, axis, 1, &src, at)) return false;
    const DBquadmesh *m = c.mwd->qmd[src]->mesh;
    const DBmaterial *mat = c.ghosts->quad_material(src);
    if (!m || m->coordtype != DB_COLLINEAR || m->datatype != DB_FLOAT || m->ndims != 3 || !m->coords[axis] ||
        at[axis] + 1 >= m->dims[axis] || !mat || !mat->matlist || (mat->mixlen > 0 && mat->datatype != DB_FLOAT))
        return false;
    long zone = 0;
    for (int d = 0; d < 3; d++) zone += static_cast<long>(at[d]) * mat->stride[d];
    bool mixed;
    *fraction = mwd_volume_fraction(material, mat->matlist[zone], mat->mix_next, mat->mix_mat,
                                    static_cast<const float *>(mat->mix_vf), mat->mixlen, &mixed);
    *far_node = static_cast<const float *>(m->coords[axis])[at[axis] + 1];
    return true;
}

// The new surfaces of the blocks of a picture, started before any is
// drawn when ghost zones stand for real zones and passes correct the
// fractions: the correcting passes then run over all of them together.
struct Joint3d {
    std::vector<MirQuad3Job *> quad;  // by block; none: made alone
    std::vector<MirUcd3Job *> ucd;
    Joint3d() = default;
    Joint3d(const Joint3d &) = delete;
    Joint3d &operator=(const Joint3d &) = delete;
    ~Joint3d()
    {
        for (MirQuad3Job *j : quad)
            if (j) mir_quad3_drop(j);
        for (MirUcd3Job *j : ucd)
            if (j) mir_ucd3_drop(j);
    }
};

// The surface drawn and freed.
void draw_surface(MaterialSurface *s, const MirPlotRequest *r, int per_material, int filled)
{
    mir_draw_and_free_surface(s, r->colors, r->ncolors, per_material, filled);
}

// The new surface of quad block b started: 1; no material data, skipped:
// 0; -1 after a message.  The ghost zones count as what they stand for.
int start_quad3(const QMD *q, int b, const MirGhosts &ghosts, const MirPlotRequest *r, const MirSeams *seams,
                int filled, MirQuad3Job **job)
{
    const float *c[3];
    const int ok = quad3_arrays(q, c);
    if (ok <= 0) return ok;
    const DBquadmesh *m = q->mesh;
    const DBmaterial *seen = ghosts.quad_material(b);
    const DBmaterial *mat = seen ? seen : q->mat;
    // The zones a material array of other dimensions does not cover stay
    // out.
    const int zdims[3] = {q->mat->dims[0], q->mat->ndims > 1 ? q->mat->dims[1] : 1,
                          q->mat->ndims > 2 ? q->mat->dims[2] : 1};
    *job = mir_quad3_start(c[0], c[1], c[2], m->dims, zdims, m->min_index, m->max_index, mat->matlist,
                           mat->mix_mat, mat->mix_next, static_cast<const float *>(mat->mix_vf),
                           mat->mixlen, r->mats, r->nmats, filled, r->iter, m->coordtype == DB_NONCOLLINEAR,
                           r->subdiv, seams, r->frame);
    mir_quad3_for_drawing(*job);
    if (filled) mir_quad3_for_filled(*job);
    return 1;
}

// Whether ucd block v is drawn by the new surfaces (not by its outer faces
// or the old surfaces).
bool ucd_new_surface(const MWD *w, const MirGhosts::Ucd &v, const MirPlotRequest *r)
{
    return w->ndims != 2 && !r->old_algorithm && !(v.faces && v.faces->nshapes > 0 && v.mat->mixlen <= 0);
}

int start_ucd3(const UMD *u, const MirGhosts::Ucd &v, const MirPlotRequest *r, const MirSeams *seams,
               int filled, MirUcd3Job **job)
{
    const float *c[3];
    const int ok = ucd3_arrays(u, c);
    if (ok <= 0) return ok;
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = v.zones;
    const DBmaterial *mat = v.mat;
    *job = mir_ucd3_start(c[0], c[1], c[2], m->nnodes, zl->nzones, zl->min_index, zl->max_index,
                          zl->lnodelist, zl->nshapes, zl->nodelist, zl->shapecnt, zl->shapesize,
                          zl->shapetype, mat->matlist, mat->mix_mat, mat->mix_next,
                          static_cast<const float *>(mat->mix_vf), mat->mixlen, r->mats, r->nmats, filled,
                          r->iter, r->subdiv, seams, r->frame);
    return *job ? 1 : -1;
}

// 0, or -1 after a message.
int start_joint3(const MirGhosts &ghosts, const MirPlotRequest *r, const MirSeams *seams, int filled, Joint3d *j)
{
    const MWD *w = r->mwd;
    if (r->iter <= 0 || r->old_algorithm || w->ndims == 2 || ghosts.links().empty()) return 0;
    j->quad.assign(static_cast<size_t>(w->nqmesh), nullptr);
    j->ucd.assign(static_cast<size_t>(w->numesh), nullptr);
    for (int b = 0; b < w->nqmesh; b++)
        if (start_quad3(w->qmd[b], b, ghosts, r, seams, filled, &j->quad[b]) < 0) return -1;
    for (int b = 0; b < w->numesh; b++) {
        const MirGhosts::Ucd v = ghosts.ucd(b);
        if (v.mat && v.zones && ucd_new_surface(w, v, r) &&
            start_ucd3(w->umd[b], v, r, seams, filled, &j->ucd[b]) < 0)
            return -1;
    }
    // Quad blocks first, then ucd blocks.
    const MirPassBlock none = {nullptr, nullptr, nullptr};
    std::vector<MirPassBlock> blocks;
    for (MirQuad3Job *job : j->quad) blocks.push_back(job ? mir_quad3_passes(job) : none);
    for (MirUcd3Job *job : j->ucd) blocks.push_back(job ? mir_ucd3_passes(job) : none);
    const int nq = w->nqmesh;
    std::vector<MirPassLink> links;
    for (const MirGhosts::Link &l : ghosts.links())
        links.push_back({l.quad ? l.block : nq + l.block, l.zone,
                         l.source_quad ? l.source_block : nq + l.source_block, l.source_zone});
    run_correcting_passes(blocks.data(), static_cast<int>(blocks.size()), links.data(), links.size(), r->iter);
    return 0;
}

int quad_block3(const QMD *q, int b, const MirGhosts &ghosts, const MirPlotRequest *r, const MirSeams *seams,
                int per_material, int filled, Joint3d &joint)
{
    const float *c[3];
    const int ok = quad3_arrays(q, c);
    if (ok <= 0) return ok;
    const DBquadmesh *m = q->mesh;
    const DBmaterial *mat = q->mat;
    const float *vf = static_cast<const float *>(mat->mix_vf);
    int zdims[3] = {mat->dims[0], mat->ndims > 1 ? mat->dims[1] : 1, mat->ndims > 2 ? mat->dims[2] : 1};
    if (r->old_algorithm) {
        // The ghost layers another block holds count as the zones they
        // stand for, so that the surfaces run on across the seams.
        int cover_lo[3], cover_hi[3];
        ghosts.quad_cover(b, cover_lo, cover_hi);
        mat = ghosts.quad_material(b);
        vf = static_cast<const float *>(mat->mix_vf);
        // The old surfaces read the material through its strides: the last
        // zone they read must lie inside it.
        long far = 0, zones = 1;
        for (int d = 0; d < 3; d++) {
            const int hi = std::max(cover_hi[d], m->max_index[d]);
            const int top = hi - 1 > m->min_index[d] ? hi - 1 : m->min_index[d];
            far += static_cast<long>(top) * mat->stride[d];
            zones *= zdims[d];
        }
        if (far >= zones || far < 0) {
            ErrorMsg("Material plot: a block's material has fewer zones than its mesh");
            return -1;
        }
        PSetCullMode(0);
        if (m->coordtype == DB_COLLINEAR) {
            const BeyondContext beyond = {r->mwd, &ghosts, b};
            const OldSeams old_seams = {cover_lo, cover_hi, zone_beyond, &beyond};
            return plot_bound_rect3(c[0], c[1], c[2], m->min_index, m->max_index, mat->matlist,
                                    mat->stride, mat->nmat, mat->mix_next, mat->mix_mat, vf,
                                    mat->mixlen, r->mats, r->nmats, r->vf, filled, &old_seams);
        }
        const int last[3] = {m->max_index[0] - 1, m->max_index[1] - 1, m->max_index[2] - 1};
        return plot_bound_curv3(c[0], c[1], c[2], m->dims, m->min_index, last, mat->matlist,
                                mat->stride, mat->mix_next, mat->mix_mat, vf, mat->mixlen,
                                r->mats, r->nmats, r->vf, filled, cover_lo, cover_hi);
    }
    MirQuad3Job *job = b < static_cast<int>(joint.quad.size()) ? joint.quad[b] : nullptr;
    if (job) {
        joint.quad[b] = nullptr;
    } else {
        if (start_quad3(q, b, ghosts, r, seams, filled, &job) <= 0) return -1;
        const MirPassBlock alone = mir_quad3_passes(job);
        if (alone.zf) run_correcting_passes(&alone, 1, nullptr, 0, r->iter);
    }
    draw_surface(mir_quad3_finish(job), r, per_material, filled);
    return 0;
}

int old_ucd(const UMD *u, const MirGhosts::Ucd &v, const float *const c[3], const MirPlotRequest *r, int filled)
{
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = v.zones;
    const DBfacelist *fl = v.faces;
    const DBmaterial *mat = v.mat;
    PSetCullMode(0);
    return plot_bound_ucd3(c[0], c[1], c[2], m->nnodes, zl->nzones, zl->nodelist, zl->lnodelist,
                           zl->shapecnt, zl->shapesize, zl->shapetype, zl->nshapes, zl->min_index,
                           zl->max_index, fl ? fl->nodelist : nullptr, fl ? fl->lnodelist : 0,
                           fl ? fl->shapecnt : nullptr, fl ? fl->shapesize : nullptr,
                           fl ? fl->nshapes : 0, fl ? fl->zoneno : nullptr, fl ? fl->nfaces : 0,
                           mat->matlist, mat->mix_next, mat->mix_mat,
                           static_cast<const float *>(mat->mix_vf), mat->mixlen, r->mats,
                           r->nmats, r->vf, filled);
}

int ucd_block3(const MWD *w, const UMD *u, int b, const MirGhosts::Ucd &v, const MirPlotRequest *r,
               const MirSeams *seams, int per_material, int filled, Joint3d &joint)
{
    const float *c[3];
    const int ok = ucd3_arrays(u, c);
    if (ok <= 0) return ok;
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = v.zones;
    const DBfacelist *fl = v.faces;
    const DBmaterial *mat = v.mat;
    const float *vf = static_cast<const float *>(mat->mix_vf);
    if (w->ndims == 2) {
        if (filled) {
            if (FillCleanZonesUcd3(c[0], c[1], c[2], m->nnodes, zl->shapecnt, zl->shapesize,
                                   zl->nshapes, zl->nodelist, zl->lnodelist, zl->min_index,
                                   zl->max_index, mat->matlist, zl->nzones, r->mats, r->nmats,
                                   r->colors, r->ncolors) != 0)
                return -1;
            if (mat->mixlen <= 0) return 0;
            per_material = 1;
        }
        return DrawMaterialInterfacesUcd(
            c[0], c[1], c[2], m->nnodes, zl->nzones, zl->lnodelist, zl->nshapes, zl->shapecnt,
            zl->shapesize, zl->nodelist, zl->min_index, zl->max_index, mat->matlist, mat->mix_mat,
            mat->mix_next, vf, mat->mixlen, r->mats, r->nmats, r->colors, r->ncolors, per_material,
            filled, r->iter, 1, r->frame);
    }
    if (r->old_algorithm) return old_ucd(u, v, c, r, filled);
    if (fl && fl->nshapes > 0 && mat->mixlen <= 0) {
        if (!filled) return old_ucd(u, v, c, r, filled);
        PSetCullMode(0);
        FillCleanFacesUcd3(c[0], c[1], c[2], m->nnodes, fl->nodelist, fl->lnodelist, fl->shapecnt,
                           fl->shapesize, fl->nshapes, fl->zoneno, fl->nfaces, mat->matlist,
                           zl->nzones, r->mats, r->nmats, r->colors, r->ncolors);
        return 0;
    }
    MirUcd3Job *job = b < static_cast<int>(joint.ucd.size()) ? joint.ucd[b] : nullptr;
    if (job) {
        joint.ucd[b] = nullptr;
    } else {
        if (start_ucd3(u, v, r, seams, filled, &job) <= 0) return -1;
        const MirPassBlock alone = mir_ucd3_passes(job);
        run_correcting_passes(&alone, 1, nullptr, 0, r->iter);
    }
    draw_surface(mir_ucd3_finish(job), r, per_material, filled);
    return 0;
}

int plot3(const MirPlotRequest *r, int filled)
{
    const MWD *w = r->mwd;
    int per_material = 1;
    if (!filled) {
        per_material = r->lc == -1;
        if (!per_material) PSetLineColorIndex(r->lc);
        PSetLineStyle(r->ls);
        PSetLineWidth(r->lt);
    }
    if (w->ndims != 2) PSetCullMode(filled ? 1 : 2);
    const MirSeams seams(w);
    const MirGhosts ghosts(w);
    Joint3d joint;
    int rc = start_joint3(ghosts, r, &seams, filled, &joint);
    // Each block's surface tells a writer the zones its corners were
    // solved in (the STL driver welds them within a part of their edge).
    for (int b = 0; b < w->nqmesh && rc == 0; b++) {
        PSetSolvedZoneEdge(static_cast<float>(w->qmd[b] ? mir_quad_zone_edge(w->qmd[b]->mesh) : 0));
        rc = quad_block3(w->qmd[b], b, ghosts, r, &seams, per_material, filled, joint);
    }
    for (int b = 0; b < w->numesh && rc == 0; b++) {
        PSetSolvedZoneEdge(static_cast<float>(w->umd[b] ? mir_ucd_zone_edge(w->umd[b]->mesh) : 0));
        rc = ucd_block3(w, w->umd[b], b, ghosts.ucd(b), r, &seams, per_material, filled, joint);
    }
    PSetSolvedZoneEdge(0);
    return rc;
}

// Zones whose material numbers the material does not list belong to none
// of the materials a plot draws: which numbers those are is told once.
void tell_unlisted_materials(const MWD *w)
{
    constexpr size_t shown = 20;
    const std::vector<int> unlisted = MWD_UnlistedMaterials(w);
    if (unlisted.empty()) return;
    std::string numbers;
    for (size_t k = 0; k < unlisted.size() && k < shown; k++)
        numbers += (k ? ", " : "") + std::to_string(unlisted[k]);
    if (unlisted.size() > shown) numbers += ", ...";
    const bool one = unlisted.size() == 1;
    ErrorMsgf("Material plot: material number%s %s %s not in matnos; %s zones are left out.", one ? "" : "s",
              numbers.c_str(), one ? "is" : "are", one ? "its" : "their");
}

}  // namespace

int PlotBoundary3(const MirPlotRequest *r) { return plot3(r, 0); }
int PlotSmat3(const MirPlotRequest *r) { return plot3(r, 1); }

int MaterialPlot(int type, const PlotNode *node, PlotData *pd)
{
    const PlotOptionRecord *o = static_cast<const PlotOptionRecord *>(pd->atts);
    MirPlotRequest r;
    std::memset(&r, 0, sizeof r);
    r.mwd = pd->data;
    r.mats = node->mats;
    r.nmats = node->mats ? node->nmats : 0;
    r.iter = MirIterations;
    r.old_algorithm = MirAlgorithm != 0;
    r.subdiv = MirSubdiv;
    r.vf = MirVF;
    const bool three_d = pd->data->nspace == 3;
    const MirFrame frame = mir_data_frame(pd->data);
    r.frame = &frame;
    tell_unlisted_materials(pd->data);
    if (type == PLOT_BND) {
        r.lc = o->bnd.color;
        r.ls = o->bnd.style;
        r.lt = o->bnd.thick;
        r.colors = o->bnd.colors.colors;
        r.ncolors = o->bnd.colors.count;
        return three_d ? PlotBoundary3(&r) : PlotBoundary2(&r);
    }
    r.lc = -1;
    r.clean = o->smat.clean;
    r.colors = o->smat.colors.colors;
    r.ncolors = o->smat.colors.count;
    return three_d ? PlotSmat3(&r) : PlotSmat2(&r);
}
