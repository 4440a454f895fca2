// Contour segments of a node field on 2-D zones: node flags, a case code
// per zone (or per strip triangle of a larger polygon), the crossed edges
// of its row, sent in batches to the emitter, which interpolates them.
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

// Turns a node field and a level into contour segments. Nodes are flagged against the level, the
// flags of a cell's corners form a case code, and the code picks a table row of crossed edges,
// which add_row collects as node pairs in a batch. A full batch, and the remainder at the end,
// goes through this pointer to an emitter that interpolates the crossings and draws them. The
// pointer is shared state: iso_lines_ucd2 and iso_lines_ucd3 set it and leave it set, while
// iso_lines_ucd uses whatever it finds.
IsoSegmentEmitter iso_segment_emitter = emit_segments2;

namespace {

constexpr int MAX_POLY_NODES = 20;

// Position of strip corner p of an n-node polygon: 0, 1, n-1, 2, n-2, ...
inline int strip_corner(int p, int n)
{
    if (p == 0) return 0;
    return p % 2 ? (p + 1) / 2 : n - p / 2;
}

void flush(IsoSegBatch *b)
{
    // fill counts crossed edges, that is segment ends, not segments. Resetting it after the call
    // lets the same batch be filled again.
    if (b->fill == 0) return;
    iso_segment_emitter(b->values, b->level, b->x, b->y, b->z, b->first, b->second, b->ox,
                        b->oy, b->oz, b->fill);
    b->fill = 0;
}

// Appends the edges of one cell's case row (a code of neither none nor all
// corners set).  corner[k] is the node of the cell's corner k.
void add_row(IsoSegBatch *b, int case_offset, int code, const int *corner,
             const int (*edges)[2])
{
    const int *row = iso_cases[case_offset + code];
    // Edge numbers in a row start at 1, so 0 can end it early; a row holds at most four ends, or
    // two segments.
    for (int k = 0; k < 4 && row[k]; k++) {
        b->first[b->fill] = corner[edges[row[k] - 1][0]];
        b->second[b->fill] = corner[edges[row[k] - 1][1]];
        // The emitters pair up consecutive ends, so ISO_SEG_BATCH has to be even: an odd size
        // would split a segment between two batches.
        if (++b->fill == ISO_SEG_BATCH) flush(b);
    }
}

void interpolate(const float *values, double level, const float *x, const float *y,
                 const float *z, const int *first, const int *second, float *ox, float *oy,
                 float *oz, int count)
{
    for (int e = 0; e < count; e++) {
        const int a = first[e], b = second[e];
        // The fraction runs from first to second and is applied to each coordinate alike, so t =
        // 0.25 between x of 2 and 6 gives 3.
        const float t = crossing_t(level, values[a], values[b]);
        ox[e] = x[a] + t * (x[b] - x[a]);
        oy[e] = y[a] + t * (y[b] - y[a]);
        if (z) oz[e] = z[a] + t * (z[b] - z[a]);
    }
}

}  // namespace

void emit_segments2(const float *values, double level, const float *x, const float *y,
                    const float *, const int *first, const int *second, float *ox, float *oy,
                    float *, int count)
{
    interpolate(values, level, x, y, nullptr, first, second, ox, oy, nullptr, count);
    // The segments are recorded after interpolation because add_bnd_segments takes finished
    // points, two for each segment.
    if (bnd_print && bnd_collecting) add_bnd_segments(ox, oy, count);
    PDisjointPolyline(count / 2, ox, oy);
}

void emit_segments3(const float *values, double level, const float *x, const float *y,
                    const float *z, const int *first, const int *second, float *ox, float *oy,
                    float *oz, int count)
{
    interpolate(values, level, x, y, z, first, second, ox, oy, oz, count);
    PDisjointPolyline3(count / 2, ox, oy, oz);
}

// Writes n - 2 codes per zone, bit k standing for corner k of the strip triangle, so the flags
// must be 0 or 1. A pentagon's strip is 0, 1, 4, 2, 3; with only node 4 flagged its three codes
// are 4, 2 and 1. An unsupported n writes nothing.
void gen_strip_codes(const unsigned char *flags, const int *nodes, int count, int n,
                     unsigned char *codes)
{
    if (n < 3 || n > MAX_POLY_NODES) return;
    for (int z = 0; z < count; z++) {
        const int *nd = nodes + static_cast<long>(z) * n;
        for (int t = 0; t < n - 2; t++)
            *codes++ = static_cast<unsigned char>(flags[nd[strip_corner(t, n)]] |
                                                  flags[nd[strip_corner(t + 1, n)]] << 1 |
                                                  flags[nd[strip_corner(t + 2, n)]] << 2);
    }
}

void gen_quad_mesh_codes(const unsigned char *flags, const int strides[2], int nx, int ny,
                         unsigned char *codes)
{
    for (int j = 0; j + 1 < ny; j++)
        for (int i = 0; i + 1 < nx; i++) {
            // With strides 1 and 4 and nx = 4, zone i = 1, j = 1 starts at node 5 and takes
            // corners 5, 9, 10, 6. Its code goes to slot 3 * 1 + 1 = 4, as a row has one zone
            // fewer than nodes.
            const long n = static_cast<long>(i) * strides[0] + static_cast<long>(j) * strides[1];
            codes[static_cast<long>(nx - 1) * j + i] = static_cast<unsigned char>(
                flags[n] | flags[n + strides[1]] << 1 | flags[n + strides[0] + strides[1]] << 2 |
                flags[n + strides[0]] << 3);
        }
}

void iso_segs_tri(IsoSegBatch *b, const int *nodes, int count, const unsigned char *codes)
{
    // Codes 0 and 7 have all three corners on the same side of the level, so no edge is crossed;
    // add_row must not be given them.
    for (int z = 0; z < count; z++)
        if (codes[z] != 0 && codes[z] != 7)
            add_row(b, ISO_TRI_CASES, codes[z], nodes + 3L * z, kvx_shapes::TRI_EDGES);
}

void iso_segs_quad(IsoSegBatch *b, const int *nodes, int count, const unsigned char *codes)
{
    for (int z = 0; z < count; z++)
        if (codes[z] != 0 && codes[z] != 15)
            add_row(b, ISO_QUAD_CASES, codes[z], nodes + 4L * z, kvx_shapes::QUAD_EDGES);
}

void iso_segs_poly(IsoSegBatch *b, const int *nodes, int count, int n, const unsigned char *codes)
{
    if (n < 3 || n > MAX_POLY_NODES) return;
    for (int z = 0; z < count; z++) {
        const int *nd = nodes + static_cast<long>(z) * n;
        for (int t = 0; t < n - 2; t++) {
            // The code is consumed before the test, so skipped triangles still advance the pointer
            // and the rest stay in step with the order gen_strip_codes wrote them in.
            const int code = *codes++;
            if (code == 0 || code == 7) continue;
            const int corner[3] = {nd[strip_corner(t, n)], nd[strip_corner(t + 1, n)],
                                   nd[strip_corner(t + 2, n)]};
            add_row(b, ISO_TRI_CASES, code, corner, kvx_shapes::TRI_EDGES);
        }
    }
}

int iso_lines_ucd(const float *values, double level, const float *x, const float *y,
                  const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                  const int *shapesize, int nshapes, int first_zone, int last_zone,
                  const int *shapetype)
{
    // Applied to a group's first zone only, so a group is taken or left as a whole even if the
    // range ends inside it.
    auto in_range = [&](long zone) { return zone >= first_zone && zone <= last_zone; };
    // Polyhedra, and polygons of other node counts, give no segments.
    auto slots_per_zone = [](const ZoneGroup &g) {
        const int n = g.size;
        // Codes needed per zone: 1 for triangles and quads, 4 for a hexagon, 18 for 20 nodes, and
        // 0 for what is not contoured.
        return g.polyhedral || n < 3 || n > MAX_POLY_NODES ? 0 : n <= 4 ? 1 : n - 2;
    };
    for (int g = 0; g < nshapes; g++)
        if (shapecnt[g] < 0 || shapesize[g] < 0) {
            ErrorMsgf("iso_lines_ucd: bad shape count %d or size %d", shapecnt[g], shapesize[g]);
            return -1;
        }
    // The first walk sizes the code array and checks the nodes, so a bad node list is refused
    // before any segment is emitted. The check also covers polygons that will give no segments.
    long slots = 0;
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        if (!in_range(g.first_zone) || g.polyhedral) continue;
        slots += static_cast<long>(g.count) * slots_per_zone(g);
        // Node numbers index flags, which has nnodes entries, so one out of range would read
        // outside it.
        for (long p = g.start; p < g.start + g.length; p++)
            if (nodelist[p] < 0 || nodelist[p] >= nnodes) {
                ErrorMsgf("iso_lines_ucd: node %d out of range", nodelist[p]);
                return -1;
            }
    }
    // Tested only once the walk has ended, since a bad group can turn up at any step of it.
    if (walk.bad()) {
        ErrorMsg("iso_lines_ucd: the polyhedra of a shape group run past its node list");
        return -1;
    }
    std::vector<unsigned char> flags(nnodes > 0 ? nnodes : 0), codes(slots);
    gen_node_flags(values, level, nnodes, flags.data());
    long c = 0;
    ZoneWalk code_walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; code_walk.next(&g);) {
        // The code walk and the segment walk must skip the same groups and advance c by the same
        // amount; otherwise zones would be drawn with the codes of others.
        if (!in_range(g.first_zone) || !slots_per_zone(g)) continue;
        const int *nd = nodelist + g.start;
        if (g.size == 3)
            gen_codes3(flags.data(), nd, g.count, codes.data() + c);
        else if (g.size == 4)
            gen_codes4(flags.data(), nd, g.count, codes.data() + c);
        else
            gen_strip_codes(flags.data(), nd, g.count, g.size, codes.data() + c);
        c += static_cast<long>(g.count) * slots_per_zone(g);
    }
    IsoSegBatch *batch = new IsoSegBatch{values, level, x, y, z, {}, {}, {}, {}, {}, 0};
    c = 0;
    ZoneWalk segment_walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; segment_walk.next(&g);) {
        if (!in_range(g.first_zone) || !slots_per_zone(g)) continue;
        const int *nd = nodelist + g.start;
        const unsigned char *cd = codes.data() + c;
        if (g.size == 3)
            iso_segs_tri(batch, nd, g.count, cd);
        else if (g.size == 4)
            iso_segs_quad(batch, nd, g.count, cd);
        else
            iso_segs_poly(batch, nd, g.count, g.size, cd);
        c += static_cast<long>(g.count) * slots_per_zone(g);
    }
    // Sends the last, partly filled batch; without this its segments would be lost.
    flush(batch);
    delete batch;
    return 0;
}

int iso_lines_ucd2(const float *values, double level, const float *x, const float *y,
                   int nnodes, const int *nodelist, const int *shapecnt, const int *shapesize,
                   int nshapes, int first_zone, int last_zone, const int *shapetype)
{
    iso_segment_emitter = emit_segments2;
    return iso_lines_ucd(values, level, x, y, nullptr, nnodes, nodelist, shapecnt, shapesize,
                         nshapes, first_zone, last_zone, shapetype);
}

int iso_lines_ucd3(const float *values, double level, const float *x, const float *y,
                   const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                   const int *shapesize, int nshapes)
{
    iso_segment_emitter = emit_segments3;
    // Covers all zones: counts of 5 and 7 give a last zone of 11. Negative counts are left out of
    // the sum here and rejected by iso_lines_ucd. With no zones the last is -1 and the range is
    // empty.
    long total = 0;
    for (int g = 0; g < nshapes; g++) total += shapecnt[g] > 0 ? shapecnt[g] : 0;
    return iso_lines_ucd(values, level, x, y, z, nnodes, nodelist, shapecnt, shapesize, nshapes,
                         0, static_cast<int>(total - 1), nullptr);
}

// Finds where the level crosses the edges joining row j to row j + 1, one per column. Results go
// to slot i of the output arrays, and a column whose two flags agree keeps what was there, so the
// caller has to consult the same flags to know which slots are filled.
void iso_vedge_points(int rectilinear, const float *values, const float *cvalues,
                      const float *x, int nx, int first_i, int last_i, const float *y, int j,
                      double level, const unsigned char *flags_j, const unsigned char *flags_j1,
                      float *out_x, float *out_y, int *out_c, float cmin, float cmax)
{
    for (int i = first_i; i <= last_i; i++) {
        if (flags_j[i] == flags_j1[i]) continue;
        const long p = static_cast<long>(nx) * j + i, q = p + nx;
        const float t = crossing_t(level, values[p], values[q]);
        if (rectilinear) {
            // A rectilinear mesh has one y per row, and x does not change along the edge, so out_x
            // is left untouched.
            out_y[i] = y[j] + t * (y[j + 1] - y[j]);
        } else {
            out_x[i] = x[p] + t * (x[q] - x[p]);
            out_y[i] = y[p] + t * (y[q] - y[p]);
        }
        if (cvalues && out_c) {
            const float w = cvalues[p] + t * (cvalues[q] - cvalues[p]);
            const float range = cmax - cmin;
            // Maps cmin to 10 and cmax to 250, so a value halfway gives 130. A zero range or a NaN
            // value gives 10. Values outside the limits are not clipped to 10 to 250: one full
            // range above cmax gives 490.
            double c = range != 0 && w == w ? 10 + 240.0 * (w - cmin) / range : 10;
            if (c > 1e9) c = 1e9;  // far outside the range: keep the cast defined
            if (c < -1e9) c = -1e9;
            out_c[i] = static_cast<int>(c);
        }
    }
}
