// Caps of the old 3-D material surfaces: on the outer faces of a block, the
// region where the material's nodal fraction is at or above the level, as
// flat-shaded triangles (one normal per triangle), so that the iso-surface
// closes where it meets the block boundary.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_caps.h"
#include "engine/plots/mir/mir_normal.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// Marks which nodes of a face reach the level, looks up the row for that case and turns its vertex
// codes into triangles. A vertex travels as a pair of node numbers, equal for a node and different
// for a crossing, and coordinates are computed only when a batch is flushed. The structured block
// copies each outer side into a flat grid, laid out for that side's turning, and hands it to the
// face routine; the ucd routine walks a face list. Both gather in a CapBatch and must flush it at
// the end, or the last triangles are lost.
constexpr int CAP_BATCH = 170;  // triangles per fill area set

// Rows by case code; vertex code 2k + 1 is node k, 2k + 2 the crossing on
// the edge from node k to node k + 1.  Triangles of three codes, 0 ends.
const int kTriCaps[8][10] = {
    {0}, {1, 2, 6, 0}, {2, 3, 4, 0}, {1, 3, 6, 4, 6, 3, 0}, {4, 5, 6, 0},
    {2, 4, 1, 5, 1, 4, 0}, {2, 3, 6, 5, 6, 3, 0}, {1, 3, 5, 0},
};
// Code 1 (node 0 inside) gives 1, 2, 8: node 0, the crossing to node 1 and the crossing from node
// 3. With two opposite nodes inside, codes 5 and 10, the two corners are joined across the middle
// into one six-cornered piece of four triangles.
const int kQuadCaps[16][13] = {
    {0},
    {1, 2, 8, 0},
    {2, 3, 4, 0},
    {1, 3, 8, 4, 8, 3, 0},
    {4, 5, 6, 0},
    {1, 2, 8, 4, 8, 2, 8, 4, 6, 5, 6, 4, 0},
    {2, 3, 6, 5, 6, 3, 0},
    {6, 8, 5, 1, 5, 8, 5, 1, 3, 0},
    {6, 7, 8, 0},
    {1, 2, 7, 6, 7, 2, 0},
    {3, 4, 2, 6, 2, 4, 2, 6, 8, 7, 8, 6, 0},
    {1, 3, 7, 4, 7, 3, 7, 4, 6, 0},
    {4, 5, 8, 7, 8, 5, 0},
    {2, 4, 1, 5, 1, 4, 1, 5, 7, 0},
    {8, 2, 7, 3, 7, 2, 5, 7, 3, 0},
    {1, 3, 7, 5, 7, 3, 0},
};

// Pentagon and hexagon rows built from the rule the tables above follow:
// one piece per run of inside nodes (entering crossing, the run, leaving
// crossing), fanned from its first corner so every triangle keeps the
// face's turning; a pentagon's two single-node runs form one joined piece.
struct CapRow {
    int n;
    // The longest row is a hexagon with five nodes inside: seven corners, five triangles, 15
    // codes, so the ending 0 still fits.
    int code[17];
};

void build_rows(int n, std::vector<CapRow> &rows)
{
    rows.assign(1u << n, CapRow{0, {0}});
    for (int c = 1; c < (1 << n); c++) {
        CapRow &row = rows[c];
        // Wraps k around the face, negative k too: in(-1) tests node n - 1.
        auto in = [&](int k) { return (c >> (((k % n) + n) % n)) & 1; };
        auto fan = [&](const std::vector<int> &poly) {
            for (size_t t = 1; t + 1 < poly.size(); t++) {
                row.code[row.n++] = poly[0];
                row.code[row.n++] = poly[t];
                row.code[row.n++] = poly[t + 1];
            }
        };
        // With every node inside no run has a start, so the loop further down would add nothing;
        // the outline is the nodes alone.
        if (c == (1 << n) - 1) {
            std::vector<int> poly;
            for (int k = 0; k < n; k++) poly.push_back(2 * k + 1);
            fan(poly);
            continue;
        }
        // a becomes the first inside node and b the last; the pair is used only when exactly two
        // are inside.
        int count = 0, a = -1, b = -1;
        for (int k = 0; k < n; k++)
            if (in(k)) {
                count++;
                (a < 0 ? a : b) = k;
            }
        // The crossing on the edge that leads to node k: for n = 5, enter(0) is 10, the edge from
        // node 4 to node 0.
        auto enter = [&](int k) { return 2 * ((k + n - 1) % n) + 2; };
        if (n == 5 && count == 2 && !in(a + 1) && !in(b + 1)) {
            // second lies two places after first around the face, so the piece closes over the one
            // outside node between them. Nodes 0 and 2 give 10, 1, 2, 4, 5, 6; nodes 0 and 3 start
            // at 3, since 0 follows two places on.
            const int first = b - a == 2 ? a : b, second = b - a == 2 ? b : a;
            fan({enter(first), 2 * first + 1, 2 * first + 2, enter(second), 2 * second + 1,
                 2 * second + 2});
            continue;
        }
        for (int k = 0; k < n; k++) {
            if (!in(k) || in(k - 1)) continue;  // k starts a run
            std::vector<int> poly = {enter(k)};
            // e may run past n and is brought back by the remainder; it stops because some node is
            // outside. A hexagon with nodes 5 and 0 inside gives 10, 11, 1, 2, thus two triangles.
            int e = k;
            for (; in(e); e++) poly.push_back(2 * (e % n) + 1);
            poly.push_back(2 * ((e - 1) % n) + 2);
            fan(poly);
        }
    }
}

// Triangles and quads come from the fixed tables, larger faces from rows built at the first call
// for that n and kept from then on. The code is not checked here: callers pass one below 2 to the
// power n.
const int *cap_row(int n, int code)
{
    static std::vector<CapRow> rows5, rows6;
    static std::vector<int> flat[2];
    if (n == 3) return kTriCaps[code];
    if (n == 4) return kQuadCaps[code];
    std::vector<CapRow> &rows = n == 5 ? rows5 : rows6;
    std::vector<int> &f = flat[n - 5];
    if (rows.empty()) {
        build_rows(n, rows);
        for (const CapRow &r : rows) {
            // Each row takes 17 places filled up with zeros, so a code finds its row by
            // multiplication and a reader always meets the end.
            for (int k = 0; k < 17; k++) f.push_back(k < r.n ? r.code[k] : 0);
        }
    }
    return &f[17 * code];
}

// Vertex pairs collected and emitted in batches.
struct CapBatch {
    // Borrowed arrays, read at flush and not at add, so they must stay unchanged until the batch
    // is flushed.
    const float *values, *x, *y, *z;
    double level;
    // (p, p) stands for node p, (p, q) for the crossing between p and q.
    std::vector<int> pairs;  // 2 per vertex

    void add(int p, int q)
    {
        pairs.push_back(p);
        pairs.push_back(q);
        // Rows bring whole triangles and the size grows by one pair, so the full size of 1020 is
        // met exactly and on the end of a triangle.
        if (pairs.size() == 2 * 3 * CAP_BATCH) flush();
    }
    void flush()
    {
        const int nv = static_cast<int>(pairs.size() / 2), nt = nv / 3;
        if (nt == 0) return;
        std::vector<float> data(6 * static_cast<size_t>(nv));
        std::vector<int> ends(nt);
        for (int v = 0; v < nv; v++) {
            const int p = pairs[2 * v], q = pairs[2 * v + 1];
            float *o = &data[6 * v];
            if (p == q) {
                o[0] = x[p];
                o[1] = y[p];
                o[2] = z[p];
            } else {
                // One end of a crossing is at or above the level and the other below it, so the
                // values differ and the divisor is not zero. Level 0.5 between 0.2 and 0.8 gives t
                // = 0.5.
                const float t = static_cast<float>((level - values[p]) / (values[q] - values[p]));
                o[0] = x[p] + t * (x[q] - x[p]);
                o[1] = y[p] + t * (y[q] - y[p]);
                o[2] = z[p] + t * (z[q] - z[p]);
            }
        }
        for (int t = 0; t < nt; t++) {
            // A triangle takes 18 floats: three vertices of position and then normal, six floats
            // each.
            float *a = &data[18 * t], *b = a + 6, *c = a + 12;
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                        w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float nrm[3] = {0, 0, 0};  // where the triangle has no area
            mir_unit_normal(u, w, nrm);
            for (int k = 0; k < 3; k++)
                for (int d = 0; d < 3; d++) a[6 * k + 3 + d] = nrm[d];
            // The index of each triangle's last vertex: 2, 5, 8 and so on.
            ends[t] = 3 * t + 2;
        }
        PFillAreaSetWData3(0, 2, 0, nullptr, nt, ends.data(), data.data());
        pairs.clear();
    }
    // One face of n nodes (node numbers in face order) with its case code.
    void face(const int *nodes, int n, int code)
    {
        const int *row = cap_row(n, code);
        for (int k = 0; row[k] != 0; k++) {
            // Less one, an even code is a node and an odd one a crossing: code 4 gives v = 3, the
            // edge from node 1 to node 2. From the last node the edge leads back to node 0.
            const int v = row[k] - 1, node = v / 2;
            add(nodes[node], (v & 1) ? nodes[(node + 1) % n] : nodes[node]);
        }
    }
};

}  // namespace

const int *cap_case_row(int n, int code)
{
    // cap_row indexes its tables unchecked, so the range is tested here.
    if (n < 3 || n > 6 || code < 0 || code >= (1 << n)) return nullptr;
    return cap_row(n, code);
}

void cap_structured_face(const float *values, double level, const float *x, const float *y,
                         const float *z, int na, int nb)
{
    CapBatch batch{values, x, y, z, level, {}};
    for (int b = 0; b + 1 < nb; b++)
        for (int a = 0; a + 1 < na; a++) {
            // The corners go along b first and then along a, so the triangles turn from b towards
            // a. cap_structured_block relies on this turning when it lays out its sides.
            const int nodes[4] = {a + na * b, a + na * (b + 1), a + 1 + na * (b + 1),
                                  a + 1 + na * b};
            int code = 0;
            for (int k = 0; k < 4; k++)
                if (values[nodes[k]] >= level) code |= 1 << k;
            if (code) batch.face(nodes, 4, code);
        }
    batch.flush();
}

void cap_structured_block(const float *values, double level, const float *x, const float *y,
                          const float *z, int nx, int ny, int nz, int sides)
{
    // A block with no zone along some axis has no closed outer faces, and nothing is drawn.
    if (nx < 2 || ny < 2 || nz < 2) return;
    // At least the node count of the largest side, so one set of arrays serves all six: for a side
    // of nx by ny, nx is at most max(nx, nz) and ny at most max(ny, nz).
    const long big = static_cast<long>(nx > ny ? nx : ny) * (ny > nz ? ny : nz) * (nx > nz ? nx : nz);
    std::vector<float> fv(big), fx(big), fy(big), fz(big);
    auto node = [&](int i, int j, int k) { return i + static_cast<long>(nx) * (j + static_cast<long>(ny) * k); };
    auto copy = [&](long dst, long src) {
        fv[dst] = values[src];
        fx[dst] = x[src];
        fy[dst] = y[src];
        fz[dst] = z[src];
    };
    for (int side = 0; side < 2; side++) {
        if (!(sides & (1 << side))) continue;
        const int i = side ? nx - 1 : 0;
        // k runs fastest and j is the second direction, so the turning from j to k points along
        // +i, into the block from its low side. On the high side j is counted backwards, which
        // turns the triangles round.
        for (int k = 0; k < nz; k++)
            for (int j = 0; j < ny; j++) copy(k + static_cast<long>(nz) * (side ? ny - 1 - j : j), node(i, j, k));
        cap_structured_face(fv.data(), level, fx.data(), fy.data(), fz.data(), nz, ny);
    }
    for (int side = 0; side < 2; side++) {
        if (!(sides & (1 << (2 + side)))) continue;
        const int j = side ? ny - 1 : 0;
        // Here i runs fastest and the turning from k to i points along +j; the high side counts i
        // backwards.
        for (int k = 0; k < nz; k++)
            for (int i = 0; i < nx; i++) copy((side ? nx - 1 - i : i) + static_cast<long>(nx) * k, node(i, j, k));
        cap_structured_face(fv.data(), level, fx.data(), fy.data(), fz.data(), nx, nz);
    }
    for (int side = 0; side < 2; side++) {
        if (!(sides & (1 << (4 + side)))) continue;
        const int k = side ? nz - 1 : 0;
        // The turning from j to i points along -k, which suits the high side, so this time it is
        // the low side that counts i backwards.
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) copy((side ? i : nx - 1 - i) + static_cast<long>(nx) * j, node(i, j, k));
        cap_structured_face(fv.data(), level, fx.data(), fy.data(), fz.data(), nx, ny);
    }
}

int cap_ucd_faces(const float *values, double level, const float *x, const float *y,
                  const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                  const int *shapesize, int nshapes)
{
    CapBatch batch{values, x, y, z, level, {}};
    long pos = 0;
    for (int g = 0; g < nshapes; g++) {
        const int n = shapesize[g];
        // A negative size would also move pos backwards through the node list.
        if (n < 0 || shapecnt[g] < 0) {
            ErrorMsg("cap_ucd_faces: bad face group counts");
            return -1;
        }
        for (int f = 0; f < shapecnt[g]; f++, pos += n) {
            // The loop header still adds n to pos, so the next face starts at its own nodes.
            if (n < 3 || n > 6) continue;
            const int *nd = nodelist + pos;
            int code = 0;
            for (int k = 0; k < n; k++) {
                if (nd[k] < 0 || nd[k] >= nnodes) {
                    ErrorMsgf("cap_ucd_faces: node %d out of range", nd[k]);
                    // Batches that were already full have been emitted by now; the triangles still
                    // gathered are dropped.
                    return -1;
                }
                if (values[nd[k]] >= level) code |= 1 << k;
            }
            if (code) batch.face(nd, n, code);
        }
    }
    batch.flush();
    return 0;
}
