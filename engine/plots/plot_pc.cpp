// The pseudocolor plot: every block coloured by its first variable, as
// cells, nodes, polygons and point markers in 2-D, and as coloured outer
// faces in 3-D.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"

namespace {

const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }
// A variable without arrays gives null, which values_on_mesh checks before it reads.
const float *values0(void **vals) { return vals ? static_cast<const float *>(vals[0]) : nullptr; }

// Point data of type int carries colour indices itself.
constexpr int DATATYPE_INT = DB_INTEGER, DATATYPE_FLOAT = DB_FLOAT;
// The highest index that integer point data are clamped to.
constexpr int MAX_COLOR_INDEX = PALETTE_SIZE - 1;

// What MapColorIndices and the 3-D routines need to turn values into colours. On a log scale min
// and max are already base-10 logarithms, while the data handed over with them are not converted
// here.
struct ColorRange {
    double min, max, skew;
    int scale;
};

// The data range, the limits written back into the plot's options, and
// the range the colours are spread over; false after the log-scale
// refusal.
bool color_range(PlotData *pd, ColorRange *r)
{
    PcOptions &o = *static_cast<PcOptions *>(pd->atts);
    const MWD *d = pd->data;
    float lo, hi;
    // A range already stored with the data is used as it is; otherwise MWD_VarRange works it out.
    if (d->range_set == 1)
        lo = d->data_min, hi = d->data_max;
    else
        MWD_VarRange(d, 0, 0, &lo, &hi);
    o.data_min = lo, o.data_max = hi;
    // Each limit falls back on the data by itself, so a user may fix just one. Afterwards both
    // hold the limits in force and no longer read as unset, even when the log scale is then
    // refused.
    float min = o.min != OPTION_UNSET ? o.min : lo;
    float max = o.max != OPTION_UNSET ? o.max : hi;
    o.min = min, o.max = max;
    r->skew = o.skew, r->scale = o.scale;
    if (o.scale == PC_SCALE_LOG) {
        // Written as a negation so that a limit that is not a number is refused too.
        if (!(min > 0) || !(max > 0)) {
            ErrorMsg("(Pseudocolor) - You have non-positive data values, so a log plot won't work.  "
                     "You must use the limits option to restrict the data limits to positive values.");
            return false;
        }
        // Limits of 1 and 1000 become 0 and 3.
        r->min = std::log10(min), r->max = std::log10(max);
    } else {
        r->min = min, r->max = max;
    }
    return true;
}

// Colours of a point block: int data are colour indices (clamped to the
// palette), float data are mapped.
std::vector<int> point_colors(const PMD *p, const ColorRange &r, const char *who)
{
    const DBmeshvar *v = p->vars[0];
    int n = p->mesh->nels;
    // One colour for every point of the block, not just the real ones, so the caller must step to
    // the first real point. Colour 0 stays wherever the variable is shorter than the mesh or of an
    // unknown type.
    std::vector<int> colors(n > 0 ? n : 0, 0);
    if (n <= 0 || !v->vals || v->nels < n)
        return colors;
    if (v->datatype == DATATYPE_INT) {
        const int *iv = static_cast<const int *>(v->vals[0]);
        for (int i = 0; i < n; ++i)
            colors[i] = iv[i] < 0 ? 0 : iv[i] > MAX_COLOR_INDEX ? MAX_COLOR_INDEX : iv[i];
    } else if (v->datatype == DATATYPE_FLOAT) {
        MapColorIndices(static_cast<const float *>(v->vals[0]), n, r.min, r.max, colors.data(),
                        GetNumTableColors(), r.skew, r.scale);
    } else {
        ErrorMsgf("(%s) -- Unknown data type.", who);
    }
    return colors;
}

// The variable's values over the mesh's real nodes (or zones), laid out
// as the mesh's node (or cell) arrays; a variable whose index box starts
// elsewhere than the mesh's is read from its own first index.  Entries
// outside the real box are NaN, which map to the first table colour.
std::vector<float> values_on_mesh(const DBquadmesh *m, const DBquadvar *v, bool zonal)
{
    // A row of nodes has one zone fewer than nodes, so a mesh of 5 by 4 nodes has 4 by 3 zones. A
    // one-dimensional mesh gets no zones in this way, and the result is empty.
    int cells = zonal ? 1 : 0;
    int rx = m->dims[0] - cells, ry = (m->ndims > 1 ? m->dims[1] : 1) - cells;
    std::vector<float> out(static_cast<size_t>(rx > 0 ? rx : 0) * (ry > 0 ? ry : 0), std::nanf(""));
    const float *vals = values0(v->vals);
    if (!vals || out.empty())
        return out;
    // The mesh's box counts nodes, so its last zone is one before its last node.
    int i0 = m->min_index[0], i1 = m->max_index[0] - cells;
    int j0 = m->min_index[1], j1 = m->max_index[1] - cells;
    long nels = v->nels;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            // The low corners of the two boxes are matched and the variable's own strides applied.
            // With strides 1 and 4 and a variable starting at 0, the entry one column and two rows
            // into the box is read from 1 + 2 * 4 = 9.
            long at = static_cast<long>(i - i0 + v->min_index[0]) * v->stride[0] +
                      static_cast<long>(j - j0 + v->min_index[1]) * v->stride[1];
            // A position outside either array is skipped and keeps its NaN.
            if (at >= 0 && at < nels && i < rx && j < ry)
                out[i + static_cast<size_t>(rx) * j] = vals[at];
        }
    return out;
}

// Whether a material list entry (a material, or a chain of mixed entries)
// holds one of the selected materials.
bool holds_selected(const DBmaterial *mat, int entry, const IndexList *mats)
{
    auto selected = [&](int m) {
        for (int k = 0; k < mats->count; ++k)
            if (mats->values[k] == m)
                return true;
        return false;
    };
    // An entry of zero or more is the zone's single material. A negative one leads into the mixed
    // arrays.
    if (entry >= 0)
        return selected(entry);
    // Mixed: the chain from entry -(m + 1), each link one past the next.
    for (int at = -entry - 1, steps = 0; at >= 0 && at < mat->mixlen && steps < mat->mixlen; ++steps) {
        if (mat->mix_mat && selected(mat->mix_mat[at]))
            return true;
        // Links count from 1 and 0 ends the chain, so subtracting 1 gives either an index or -1.
        // Entry -3 starts at index 2, and a link of 4 there leads to index 3. The step count ends
        // the walk even if the links form a ring.
        at = mat->mix_next ? mat->mix_next[at] - 1 : -1;
    }
    return false;
}

// Draws the cells of the rows j0..j1-1 whose flags are set, as runs of
// cells along each row; cell (i, j) is flag i + (nx - 1) * j.
template <class Emit>
void selected_runs(const std::vector<char> &keep, int nx, int i0, int i1, int j0, int j1, Emit emit)
{
    // The inner loop has no step of its own: it moves on by one past a dropped cell, or to the end
    // of a run just drawn.
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1;) {
            if (!keep[i + static_cast<size_t>(nx - 1) * j]) {
                ++i;
                continue;
            }
            int end = i;
            while (end < i1 && keep[end + static_cast<size_t>(nx - 1) * j])
                ++end;
            // A run is handed on as a count of nodes, one more than its cells: cells 3 to 5 give a
            // start of 3, an end of 6 and four columns.
            emit(i, j, end - i + 1);
            i = end;
        }
}

int pc_quad2(const QMD *q, const ColorRange &r, const IndexList *mats)
{
    const DBquadmesh *m = q->mesh;
    const DBquadvar *v = q->vars[0];
    const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
    int nx = m->dims[0], ny = m->ndims > 1 ? m->dims[1] : 1;
    int i0 = m->min_index[0], i1 = m->max_index[0], j0 = m->min_index[1], j1 = m->max_index[1];
    bool rect = m->coordtype == DB_COLLINEAR;
    bool zonal = v->align[0] != 0;
    std::vector<float> values = values_on_mesh(m, v, zonal);
    // Nothing to colour counts as success, so the blocks after this one are still drawn.
    if (values.empty())
        return 0;
    // Colours cover the whole array, cells outside the real box included, because the drawing
    // calls take full arrays and pick their part by first column and row.
    std::vector<int> colors(values.size());
    MapColorIndices(values.data(), static_cast<int>(values.size()), r.min, r.max, colors.data(),
                    GetNumTableColors(), r.skew, r.scale);
    // Zone values colour whole facets and node values colour vertices. The facet flag, the vertex
    // flag, the shading method and the colour array passed must all agree on this.
    int facet = zonal ? RUV_DATA_COLOR : RUV_DATA_NONE, vertex = zonal ? RUV_DATA_NONE : RUV_DATA_COLOR;
    const int *facet_colors = zonal ? colors.data() : nullptr, *vertex_colors = zonal ? nullptr : colors.data();
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(zonal ? 1 : 2);
    auto emit = [&](int first_column, int first_row, int columns, int rows) {
        if (rect)
            PRectMeshWData(facet, vertex, nx, ny, first_column, first_row, columns, rows, 0, facet_colors,
                           x, y, vertex_colors);
        else
            PQuadMeshWData(facet, vertex, nx, ny, first_column, first_row, columns, rows, 0, facet_colors,
                           x, y, vertex_colors);
    };
    // Zones of materials left out of the selection are not drawn.
    std::vector<char> keep = SelectedZones(q, mats);
    // No flags at all means no filter, and the real box is drawn in one call. Flags that are all
    // zero are a different case and draw nothing. A run covers one row of cells, hence two rows of
    // nodes.
    if (keep.empty())
        emit(i0, j0, i1 - i0 + 1, j1 - j0 + 1);
    else
        selected_runs(keep, nx, i0, i1, j0, j1, [&](int i, int j, int n) { emit(i, j, n, 2); });
    return 0;
}

// The real zones of a 2-D ucd block that the material selection keeps, as
// polygons.
int pc_ucd2(const UMD *u, const ColorRange &r, const IndexList *mats)
{
    const DBucdmesh *m = u->mesh;
    const DBucdvar *v = u->vars[0];
    const DBzonelist *zl = m->zones;
    if (!zl || zl->nzones < 1)
        return 0;
    const std::vector<char> keep = SelectedUcdZones(u, mats);
    // The polygons drawn: each one's end in the corner list, and the zone
    // it is.
    std::vector<int> ends, corners, zones;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        // Polyhedra, given face by face, are no polygons to draw.
        if (g.polyhedral) {
            // One polyhedral group that touches the real zones ends the drawing of the block with
            // nothing drawn. A group wholly outside them is passed over.
            if (g.first_zone <= zl->max_index && g.first_zone + g.count - 1 >= zl->min_index)
                return 0;
            continue;
        }
        for (int k = 0; k < g.count; ++k) {
            // Zones are numbered through the whole list and not within the group, which is how the
            // real range, the flags and the values are indexed.
            const long zone = g.first_zone + k;
            // An empty keep lets every real zone through; otherwise a zone beyond its end counts
            // as not selected.
            if (zone < zl->min_index || zone > zl->max_index ||
                (!keep.empty() && (zone >= static_cast<long>(keep.size()) || !keep[zone])))
                continue;
            const int *nodes = g.zone_nodes(zl->nodelist, k);
            corners.insert(corners.end(), nodes, nodes + g.size);
            // An end is the index of the polygon's last corner, itself included: a triangle
            // followed by a quadrilateral gives 2 and 6.
            ends.push_back(static_cast<int>(corners.size()) - 1);
            zones.push_back(static_cast<int>(zone));
        }
    }
    const int faces = static_cast<int>(ends.size());
    if (faces < 1)
        return 0;
    const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
    const float *vals = values0(v->vals);
    PSetInteriorStyle(1);
    // Node colours are indexed by node number, as the corner list is, so all nodes are mapped
    // whichever zones are drawn.
    if (v->centering == MWD_NODECENT) {
        std::vector<int> colors(m->nnodes);
        MapColorIndices(vals, m->nnodes, r.min, r.max, colors.data(), GetNumTableColors(), r.skew, r.scale);
        PSetInteriorShadingMethod(2);
        PPolyHedronWData(RUV_DATA_NONE, RUV_DATA_COLOR, 0, faces, nullptr, nullptr, m->nnodes, x, y,
                         ends.data(), corners.data(), colors.data(), nullptr);
    } else {
        // A zone beyond the values takes the first table colour.
        std::vector<float> values(faces, std::nanf(""));
        // Facet colours follow the order of the polygons drawn, which is not the zone order once
        // zones are left out, so the values are gathered through zones.
        for (int f = 0; f < faces; ++f)
            if (zones[f] < v->nels)
                values[f] = vals[zones[f]];
        std::vector<int> colors(faces);
        MapColorIndices(values.data(), faces, r.min, r.max, colors.data(), GetNumTableColors(), r.skew,
                        r.scale);
        PSetInteriorShadingMethod(1);
        PPolyHedronWData(RUV_DATA_COLOR, RUV_DATA_NONE, 0, faces, colors.data(), nullptr, m->nnodes, x, y,
                         ends.data(), corners.data(), nullptr, nullptr);
    }
    return 0;
}

// The point blocks, as markers coloured by their values; in 3-D with the
// lights off.
int pc_points(const MWD *d, const ColorRange &r, float size, bool three_d)
{
    int result = 0;
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const PMD *p = d->pmd[b];
        if (p->nvars <= 0)
            continue;
        // The real points alone.
        const PointRange real = PM_RealPoints(p->mesh);
        // The colours span all points of the block while the coordinates begin at the first real
        // one; this offset brings them into step.
        const int at = real.first;
        if (three_d) {
            const int all[MAX_LIGHTS] = {0, 1, 2, 3, 4, 5, 6, 7};
            // The lights are still off when this function returns, and are not touched if no point
            // block has a variable.
            PSetLightSourceState(0, nullptr, MAX_LIGHTS, all);
            std::vector<int> colors = point_colors(p, r, "PO_PlotPoint3");
            result = plot_mesh_point3(PM_RealCoord(p->mesh, 0), PM_RealCoord(p->mesh, 1),
                                      PM_RealCoord(p->mesh, 2), colors.data() + at, real.count, size, 0);
        } else {
            std::vector<int> colors = point_colors(p, r, "PO_PlotPoint2");
            result = plot_mesh_point2(PM_RealCoord(p->mesh, 0), PM_RealCoord(p->mesh, 1), colors.data() + at,
                                      real.count, size, 0);
        }
    }
    return result;
}

}  // namespace

// Returns one flag per zone in rows of dims[0] - 1, or an empty vector when there is nothing to
// filter: no materials, no list, all selected, or a mesh that is not a 2-D one with at least one
// zone. Callers must tell empty, which draws everything, from all zeros, which draws nothing.
std::vector<char> SelectedZones(const QMD *q, const IndexList *mats)
{
    std::vector<char> keep;
    const DBquadmesh *m = q ? q->mesh : nullptr;
    const DBmaterial *mat = q ? q->mat : nullptr;
    if (!m || !mat || !mat->matlist || !mats || mats->all || m->ndims != 2 || m->dims[0] < 2 ||
        m->dims[1] < 2)
        return keep;
    const int zx = m->dims[0] - 1, zy = m->dims[1] - 1;
    // Flags start at 0, so zones the material array does not reach count as not selected.
    keep.assign(static_cast<size_t>(zx) * zy, 0);
    for (int j = 0; j < zy && j < mat->dims[1]; ++j)
        for (int i = 0; i < zx && i < mat->dims[0]; ++i)
            keep[i + static_cast<size_t>(zx) * j] =
                holds_selected(mat, mat->matlist[i * mat->stride[0] + j * mat->stride[1]], mats);
    return keep;
}

// The same convention as SelectedZones, with flags indexed by zone number. It does not look at the
// mesh's dimension, so callers have to.
std::vector<char> SelectedUcdZones(const UMD *u, const IndexList *mats)
{
    std::vector<char> keep;
    const DBucdmesh *m = u ? u->mesh : nullptr;
    const DBmaterial *mat = u ? u->mat : nullptr;
    if (!m || !m->zones || !mat || !mat->matlist || !mats || mats->all)
        return keep;
    // Zones past the end of the material list keep their 0.
    const int zones = std::min(m->zones->nzones, mat->dims[0]);
    keep.assign(static_cast<size_t>(std::max(m->zones->nzones, 0)), 0);
    for (int z = 0; z < zones; ++z)
        keep[z] = holds_selected(mat, mat->matlist[z], mats);
    return keep;
}

// First half of a two-step job: it must run while the variable is still zone-centred, and takes
// copies of the zone values. Once the variable has become node-centred, apply averages those
// copies again over the selected zones. Blocks are remembered by index, so both steps must see the
// same block order.
SelectedSmoothing::SelectedSmoothing(const MWD *d, const IndexList *mats)
{
    for (int b = 0; d && b < d->nqmesh; ++b) {
        const QMD *q = d->qmd[b];
        const DBquadvar *v = q->nvars > 0 ? q->vars[0] : nullptr;
        if (!v || v->align[0] == 0 || v->ndims != 2 || !v->vals || !v->vals[0] || v->datatype != DB_FLOAT)
            continue;
        Block k;
        k.keep = SelectedZones(q, mats);
        const int zx = q->mesh->dims[0] - 1, zy = q->mesh->dims[1] - 1;
        // The flags, the saved values and the variable are later all indexed as i + zx * j, which
        // works just when the variable has exactly the mesh's zones.
        if (k.keep.empty() || v->dims[0] != zx || v->dims[1] != zy)
            continue;
        k.block = b;
        // The bounds of the real zones, both included, keep the others out of the averages.
        for (int a = 0; a < 2; ++a)
            k.lo[a] = v->min_index[a], k.hi[a] = v->max_index[a];
        const float *vals = static_cast<const float *>(v->vals[0]);
        k.values.assign(vals, vals + static_cast<size_t>(zx) * zy);
        kept.push_back(std::move(k));
    }
    for (int b = 0; d && b < d->numesh; ++b) {
        const UMD *u = d->umd[b];
        const DBucdvar *v = u && u->nvars > 0 ? u->vars[0] : nullptr;
        if (!v || v->centering != DB_ZONECENT || !v->vals || !v->vals[0] || v->datatype != DB_FLOAT ||
            u->mesh->ndims != 2)
            continue;
        UcdBlock k;
        k.keep = SelectedUcdZones(u, mats);
        if (k.keep.empty())
            continue;
        const DBzonelist *zl = u->mesh->zones;
        // Zones that are not real, or that have no value, lose their flag here, so apply need not
        // know the real range.
        for (size_t z = 0; z < k.keep.size(); ++z)
            if (static_cast<long>(z) < zl->min_index || static_cast<long>(z) > zl->max_index ||
                static_cast<long>(z) >= v->nels)
                k.keep[z] = 0;
        k.block = b;
        const float *vals = static_cast<const float *>(v->vals[0]);
        // The copy can be shorter than the flags, so apply compares a zone with its length before
        // reading.
        k.values.assign(vals, vals + std::min(static_cast<size_t>(v->nels), k.keep.size()));
        kept_ucd.push_back(std::move(k));
    }
}

// Replaces node values with the mean of the kept zones around each node, so that materials left
// out do not bleed into the colours of those drawn.
void SelectedSmoothing::apply(MWD *d) const
{
    for (const Block &k : kept) {
        const QMD *q = d->qmd[k.block];
        const DBquadvar *v = q->vars[0];
        const int nx = q->mesh->dims[0], ny = q->mesh->dims[1], zx = nx - 1;
        // A variable that is still zone-centred, or does not have one value per node, is left as
        // it is.
        if (v->align[0] != 0 || v->dims[0] != nx || v->dims[1] != ny)
            continue;
        mwd_own_quadvar(q->vars[0]);
        // Fetched after mwd_own_quadvar and not before, so that it holds even if that call changes
        // v->vals.
        float *out = static_cast<float *>(v->vals[0]);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // The real zones around node (i, j) that are kept.
                double sum = 0;
                int n = 0;
                // Node (i, j) touches zones i - 1 and i in rows j - 1 and j, cut to the real box:
                // four inside, one at a corner.
                for (int b = std::max(j - 1, k.lo[1]); b <= std::min(j, k.hi[1]); ++b)
                    for (int a = std::max(i - 1, k.lo[0]); a <= std::min(i, k.hi[0]); ++a) {
                        size_t z = a + static_cast<size_t>(zx) * b;
                        if (k.keep[z])
                            sum += k.values[z], ++n;
                    }
                // With kept neighbours of 2 and 4 and a dropped one of 100, the node gets 3. A
                // node without kept neighbours keeps the value it has.
                if (n > 0)
                    out[i + static_cast<size_t>(nx) * j] = static_cast<float>(sum / n);
            }
    }
    for (const UcdBlock &k : kept_ucd) {
        const UMD *u = d->umd[k.block];
        const DBucdvar *v = u->vars[0];
        const DBucdmesh *m = u->mesh;
        if (v->centering != DB_NODECENT || v->nels != m->nnodes || m->nnodes <= 0)
            continue;
        // The kept zones around each node.
        std::vector<double> sum(static_cast<size_t>(m->nnodes), 0.0);
        std::vector<int> n(sum.size(), 0);
        for_each_zone(ZoneWalk(m->zones), [&](long zone, const int *nodes, int size) {
            // The length test comes first: it also keeps the index inside the flags, which are at
            // least as long as the values.
            if (zone >= static_cast<long>(k.values.size()) || !k.keep[zone])
                return;
            for (int c = 0; c < size; ++c)
                if (nodes[c] >= 0 && nodes[c] < m->nnodes)
                    sum[nodes[c]] += k.values[zone], ++n[nodes[c]];
        });
        mwd_own_ucdvar(u->vars[0]);
        float *out = static_cast<float *>(v->vals[0]);
        for (int node = 0; node < m->nnodes; ++node)
            if (n[node] > 0)
                out[node] = static_cast<float>(sum[node] / n[node]);
    }
}

// Draws quad, ucd and point blocks in that order, all over one colour range, and stops at the
// first nonzero result. Returns -1 with nothing drawn if the log scale is refused.
int Pseudocolor(PlotData *pd)
{
    ColorRange r;
    if (!color_range(pd, &r))
        return -1;
    const PcOptions &o = *static_cast<PcOptions *>(pd->atts);
    const MWD *d = pd->data;
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b)
        if (d->qmd[b]->nvars > 0)
            result = pc_quad2(d->qmd[b], r, pd->selection ? pd->selection->list : nullptr);
    for (int b = 0; b < d->numesh && result == 0; ++b)
        if (d->umd[b]->nvars > 0)
            result = pc_ucd2(d->umd[b], r, pd->selection ? pd->selection->list : nullptr);
    return result == 0 ? pc_points(d, r, o.factor, false) : result;
}

int Pseudocolor3(PlotData *pd)
{
    ColorRange r;
    if (!color_range(pd, &r))
        return -1;
    const PcOptions &o = *static_cast<PcOptions *>(pd->atts);
    const MWD *d = pd->data;
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const QMD *q = d->qmd[b];
        if (q->nvars <= 0)
            continue;
        const DBquadmesh *m = q->mesh;
        const DBquadvar *v = q->vars[0];
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1), *z = coord(m->coords, 2);
        // No values_on_mesh copy is made in 3-D. The variable's strides and first index go along
        // with its raw values for the callee to read them by.
        int zonal = v->align[0] != 0;
        if (m->coordtype == DB_COLLINEAR)
            result = plot_pc_rect3(x, y, z, m->min_index, m->max_index, values0(v->vals), v->stride,
                                   v->min_index, zonal, r.min, r.max, r.skew, r.scale, o.lit);
        else
            result = plot_pc_curv3(x, y, z, m->min_index, m->max_index, m->dims, values0(v->vals),
                                   v->stride, v->min_index, zonal, r.min, r.max, r.skew, r.scale, o.lit);
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const UMD *u = d->umd[b];
        const DBucdmesh *m = u->mesh;
        const DBfacelist *fl = m->faces;
        // The faces drawn come from the face list, so a block without one adds nothing and is no
        // error.
        if (!fl || u->nvars <= 0)
            continue;
        const DBucdvar *v = u->vars[0];
        // A face has no value of its own: zoneno goes along to tie faces to zones for zone-centred
        // data, and nnodes gives the extent of node-centred data.
        result = plot_pc_ucd3(coord(m->coords, 0), coord(m->coords, 1), coord(m->coords, 2), fl->nodelist,
                              fl->nshapes, fl->shapecnt, fl->shapesize, fl->nfaces, fl->zoneno,
                              values0(v->vals), v->nels, v->centering != MWD_NODECENT, r.min, r.max,
                              r.skew, r.scale, m->nnodes, o.lit);
    }
    // Points come last because they turn the lights off; drawn earlier, they would leave the faces
    // unlit.
    return result == 0 ? pc_points(d, r, o.factor, true) : result;
}
