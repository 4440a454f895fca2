// The block plot: every block of the data in its own colour, filled or as
// its outline.
#include "engine/plots/kernels.h"
#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

constexpr int BLOCK_FILLED = 71, BLOCK_INTERNAL = 92;
constexpr int LINE_OFF = -1;

const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

int block_index(const MWD *d, int block_no)
{
    int b = block_no - d->blockorigin;
    return b < 0 ? 0 : b;
}

QuadBlock quad_block(const DBquadmesh *m, int dims)
{
    QuadBlock b{};
    b.x = coord(m->coords, 0), b.y = coord(m->coords, 1);
    b.z = dims == 3 ? coord(m->coords, 2) : nullptr;
    for (int a = 0; a < 3; ++a)
        b.min_index[a] = a < dims ? m->min_index[a] : 0, b.max_index[a] = a < dims ? m->max_index[a] : 0;
    b.nx = m->dims[0];
    b.nxy = m->dims[0] * (m->ndims > 1 ? m->dims[1] : 1);
    return b;
}

UcdBlock ucd_block(const DBucdmesh *m, const int *nodelist, const int *sizes, const int *counts,
                   int nshapes, int lo, int hi, int dims)
{
    UcdBlock b{};
    b.x = coord(m->coords, 0), b.y = coord(m->coords, 1);
    b.z = dims == 3 ? coord(m->coords, 2) : nullptr;
    b.nnodes = m->nnodes;
    b.nodelist = nodelist, b.shapesize = sizes, b.shapecnt = counts, b.nshapes = nshapes;
    b.lo = lo, b.hi = hi;
    return b;
}

bool refuse_internal(const BlockOptions &o, const char *who)
{
    if (o.type != BLOCK_INTERNAL)
        return false;
    ErrorMsgf("(%s) Internal block boundaries cannot be drawn.", who);
    return true;
}

// Shrinks what follows about the centre of the box min..max by the
// factors, so that neighbouring blocks stand apart.
void separate_about(const float *min, const float *max, const double *factor)
{
    double c[3];
    for (int a = 0; a < 3; ++a)
        c[a] = 0.5 * (static_cast<double>(min[a]) + max[a]);
    float to[16], shrink[16], back[16], m[16];
    int err = 0;
    PTranslate3(-c[0], -c[1], -c[2], &err, to);
    PScale3(factor[0], factor[1], factor[2], &err, shrink);
    PTranslate3(c[0], c[1], c[2], &err, back);
    PComposeMatrix3(shrink, to, &err, m);     // to first, then shrink
    PComposeMatrix3(back, m, &err, m);        // then back
    PSetGlobalTransform3(m);
}

constexpr double SEPARATE2[3] = {0.98, 0.98, 1.0}, SEPARATE3[3] = {0.99, 0.99, 0.99};

void set_color2(const BlockOptions &o, int index)
{
    int c = GetDefaultColorIndex(index, o.colors.colors, o.colors.count, -1);
    PSetLineColorIndex(c);
    PSetInteriorColorIndex(c);
}

}  // namespace

int PO_PlotBlock2(PlotData *pd)
{
    const BlockOptions &o = *static_cast<BlockOptions *>(pd->atts);
    if (refuse_internal(o, "PO_PlotBlock2"))
        return -1;
    const MWD *d = pd->data;
    bool filled = o.type == BLOCK_FILLED;
    PSetInteriorStyle(1);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    bool fixed = o.color != LINE_OFF;
    if (fixed) {
        PSetLineColorIndex(o.color);
        PSetInteriorColorIndex(o.color);
    }
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        QuadBlock q = quad_block(m, 2);
        bool rect = m->coordtype == DB_COLLINEAR;
        if (o.separate && !filled) {
            float mn[3], mx[3];
            (rect ? block_bbox_rect2 : block_bbox_curv2)(&q, mn, mx);
            separate_about(mn, mx, SEPARATE2);
        }
        result = filled ? (rect ? block_fill_rect2(&q) : block_fill_curv2(&q))
                        : (rect ? block_wire_rect2(&q) : block_wire_curv2(&q));
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBzonelist *zl = m->zones;
        if (!zl)
            continue;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        UcdBlock u = ucd_block(m, zl->nodelist, zl->shapesize, zl->shapecnt, zl->nshapes,
                               zl->min_index, zl->max_index, 2);
        if (o.separate && !filled) {
            float mn[3], mx[3];
            if (block_bbox_ucd2(&u, mn, mx) == 0)
                separate_about(mn, mx, SEPARATE2);
        }
        result = filled ? block_fill_ucd2(&u) : block_wire_ucd2(&u);
    }
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const DBpointmesh *m = d->pmd[b]->mesh;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        result = block_points2(coord(m->coords, 0), coord(m->coords, 1), m->nels, o.ptsize);
    }
    return result;
}

int PO_PlotBlock3(int slot, PlotData *pd)
{
    const BlockOptions &o = *static_cast<BlockOptions *>(pd->atts);
    if (refuse_internal(o, "PO_PlotBlock3"))
        return -1;
    const MWD *d = pd->data;
    bool filled = o.type == BLOCK_FILLED;
    if (filled) {
        PSetInteriorStyle(1);
        PSetInteriorShadingMethod(2);
    } else {
        PSetLineStyle(o.style);
        PSetLineWidth(o.thick);
    }
    auto material = [&](int block_no) {
        SetMaterialAttrs(slot, block_index(d, block_no), o.colors.colors, o.colors.count, o.color);
    };
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        material(m->block_no);
        QuadBlock q = quad_block(m, 3);
        bool rect = m->coordtype == DB_COLLINEAR;
        if (o.separate && !filled) {
            float mn[3], mx[3];
            (rect ? block_bbox_rect3 : block_bbox_curv3)(&q, mn, mx);
            separate_about(mn, mx, SEPARATE3);
        }
        result = filled ? (rect ? block_fill_rect3(&q) : block_fill_curv3(&q))
                        : (rect ? block_wire_rect3(&q) : block_wire_curv3(&q));
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        material(m->block_no);
        const DBfacelist *f = m->faces;
        if (!f)
            continue;
        UcdBlock u = ucd_block(m, f->nodelist, f->shapesize, f->shapecnt, f->nshapes, -1, -1, 3);
        if (o.separate && !filled) {
            float mn[3], mx[3];
            if (block_bbox_ucd3(&u, mn, mx) == 0)
                separate_about(mn, mx, SEPARATE3);
        }
        result = filled ? block_fill_ucd3(&u) : block_wire_ucd3(&u);
    }
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const DBpointmesh *m = d->pmd[b]->mesh;
        const int all[MAX_LIGHTS] = {0, 1, 2, 3, 4, 5, 6, 7};
        PSetLightSourceState(0, nullptr, MAX_LIGHTS, all);
        PSetInteriorStyle(1);
        PSetInteriorShadingMethod(2);
        int c = o.color != LINE_OFF
                    ? o.color
                    : GetDefaultColorIndex(block_index(d, m->block_no), o.colors.colors,
                                           o.colors.count, o.color);
        PSetLineColorIndex(c);
        PSetInteriorColorIndex(c);
        result = block_points3(coord(m->coords, 0), coord(m->coords, 1), coord(m->coords, 2),
                               m->nels, o.ptsize);
    }
    return result;
}
