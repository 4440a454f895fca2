// Iso-surfaces of structured blocks (marching cubes over node planes).
//
// Every cell of the block is contoured, the outermost layer included, so
// that surfaces of neighbouring blocks meet.  The rectilinear kernels take
// vertex normals from the field's gradient (central differences inside the
// block, one-sided ones on its boundary nodes); the curvilinear kernel sums
// the triangles' area-weighted normals.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"

namespace {

struct IsoKernelState {
    const float *values;
    const float *cvar;     // none: no colour
    float iso;
    const float *x, *y, *z;
    float cmin, crange;
    int ni, nj, nk;
    float first, count;    // colour indices; count 0: no colour
    int stride;            // 6 or 7
    bool curvilinear;      // x, y, z are node arrays
};

IsoKernelState st;

// Output under construction.
struct IsoOut {
    float *verts = nullptr;
    int nverts = 0;
    int *tris = nullptr;
    int ntris = 0;
};

// Gradient component of node n (index along the axis i of count m, node
// step `step`) by central differences inside and one-sided ones at the
// ends; coord(i) is the axis coordinate.
template <class Coord>
inline float axis_gradient(const float *v, long n, int i, int m, long step, Coord coord)
{
    if (m < 2) return 0;
    if (i == 0) return (v[n + step] - v[n]) / (coord(1) - coord(0));
    if (i == m - 1) return (v[n] - v[n - step]) / (coord(m - 1) - coord(m - 2));
    return (v[n + step] - v[n - step]) / (coord(i + 1) - coord(i - 1));
}

void node_gradient(int i, int j, int k, float *g)
{
    const long ni = st.ni, nij = static_cast<long>(st.ni) * st.nj;
    const long n = i + ni * j + nij * k;
    g[0] = axis_gradient(st.values, n, i, st.ni, 1, [](int a) { return st.x[a]; });
    g[1] = axis_gradient(st.values, n, j, st.nj, ni, [](int a) { return st.y[a]; });
    g[2] = axis_gradient(st.values, n, k, st.nk, nij, [](int a) { return st.z[a]; });
}

inline float node_colour(long n)
{
    if (st.crange == 0 || st.cvar[n] != st.cvar[n]) return st.first;
    return st.first + (st.cvar[n] - st.cmin) / st.crange * st.count;
}

// Appends the vertex of the crossed edge from node (i, j, k) one step along
// axis (0 x, 1 y, 2 z) and returns its index.
int make_vertex(IsoOut &out, int i, int j, int k, int axis)
{
    const long ni = st.ni, nij = static_cast<long>(st.ni) * st.nj;
    const long a = i + ni * j + nij * k;
    const long b = a + (axis == 0 ? 1 : axis == 1 ? ni : nij);
    const float t = crossing_t(st.iso, st.values[a], st.values[b]);
    float *v = out.verts + static_cast<long>(out.nverts) * st.stride;
    float *nrm = v + st.stride - 3;
    if (st.curvilinear) {
        v[0] = st.x[a] + t * (st.x[b] - st.x[a]);
        v[1] = st.y[a] + t * (st.y[b] - st.y[a]);
        v[2] = st.z[a] + t * (st.z[b] - st.z[a]);
        nrm[0] = nrm[1] = nrm[2] = 0;
    } else {
        const int ib = i + (axis == 0), jb = j + (axis == 1), kb = k + (axis == 2);
        v[0] = axis == 0 ? st.x[i] + t * (st.x[ib] - st.x[i]) : st.x[i];
        v[1] = axis == 1 ? st.y[j] + t * (st.y[jb] - st.y[j]) : st.y[j];
        v[2] = axis == 2 ? st.z[k] + t * (st.z[kb] - st.z[k]) : st.z[k];
        float ga[3], gb[3];
        node_gradient(i, j, k, ga);
        node_gradient(ib, jb, kb, gb);
        for (int c = 0; c < 3; c++) nrm[c] = ga[c] + t * (gb[c] - ga[c]);
    }
    if (st.stride == 7) {
        const float ca = node_colour(a), cb = node_colour(b);
        v[3] = ca + t * (cb - ca);
    }
    return out.nverts++;
}

// Per node row (j, k), at j + nj * k: the first and last i whose flag
// differs from that of i + 1 (ni - 1 and -1 when none), and the flags of
// its two ends.  Nodes 0..lo share the first end's flag, nodes hi + 1..ni - 1
// the last end's, so the passes look only between; most rows of a large
// block cross nothing, and a crossed one crosses in a short stretch.
struct RowSpan {
    int lo, hi;
    unsigned char first, last;
};
std::vector<RowSpan> row_span;

inline const RowSpan &row_of(int j, int k) { return row_span[j + static_cast<long>(st.nj) * k]; }

// Index of the first byte of f[0..n) other than b, or n.
long first_other(const unsigned char *f, long n, unsigned char b)
{
    long i = 0;
#ifdef __SSE2__
    const __m128i bv = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= n; i += 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(f + i)), bv));
        if (same != 0xffff) return i + __builtin_ctz(~same & 0xffff);
    }
#endif
    for (; i < n; i++)
        if (f[i] != b) return i;
    return n;
}

// Index of the last byte of f[0..n) other than b, or -1.
long last_other(const unsigned char *f, long n, unsigned char b)
{
    long i = n;
#ifdef __SSE2__
    const __m128i bv = _mm_set1_epi8(static_cast<char>(b));
    for (; i >= 16; i -= 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(f + i - 16)), bv));
        if (same != 0xffff) return i - 16 + (31 - __builtin_clz(~same & 0xffff));
    }
#endif
    for (; i > 0; i--)
        if (f[i - 1] != b) return i - 1;
    return -1;
}

// The row spans of node plane k from its flags.
void fill_row_spans(const unsigned char *plane, int k)
{
    for (int j = 0; j < st.nj; j++) {
        const unsigned char *f = plane + static_cast<long>(st.ni) * j;
        RowSpan &s = row_span[j + static_cast<long>(st.nj) * k];
        s.first = f[0];
        s.last = f[st.ni - 1];
        const long a = first_other(f, st.ni, s.first);
        if (a == st.ni) {
            s.lo = st.ni - 1;
            s.hi = -1;
            continue;
        }
        s.lo = static_cast<int>(a - 1);
        s.hi = static_cast<int>(last_other(f, st.ni, s.last));
    }
}

// The nodes [*a, *b] of rows r[0..n) (and the cells [*a, *b) between
// them) where the rows' flags may differ from each other or from the next
// node's: where any row crosses, and towards ends where the rows disagree.
void span_of(const RowSpan *const r[], int n, int *a, int *b)
{
    int lo = r[0]->lo, hi = r[0]->hi;
    bool firsts = true, lasts = true;
    for (int q = 1; q < n; q++) {
        lo = r[q]->lo < lo ? r[q]->lo : lo;
        hi = r[q]->hi > hi ? r[q]->hi : hi;
        firsts = firsts && r[q]->first == r[0]->first;
        lasts = lasts && r[q]->last == r[0]->last;
    }
    *a = firsts ? lo : 0;
    *b = lasts ? hi + 1 : st.ni - 1;
}

// The vertex maps of two node planes (x- and y-edges of each) and of the
// z-edges between them, indexed by j * ni + i.
struct PlaneMaps {
    std::vector<int> xk, yk, xk1, yk1, z;
};

// The crossed edges from the nodes of row fa (row j of plane k) to those of
// row fb one step along axis (1 or 2), at the nodes of their spans.
void row_pair_edges(IsoOut &out, const unsigned char *fa, const unsigned char *fb, int j, int k,
                    int axis, const RowSpan &ra, const RowSpan &rb, std::vector<int> &map)
{
    const RowSpan *r[2] = {&ra, &rb};
    int a, b;
    span_of(r, 2, &a, &b);
    int *row = map.data() + static_cast<long>(st.ni) * j;
    for (int i = a; i <= b && i < st.ni; i++)
        if (fa[i] != fb[i]) row[i] = make_vertex(out, i, j, k, axis);
}

// The crossed x- and y-edges of node plane k, whose flags are f.
void plane_edges(IsoOut &out, const unsigned char *f, int k, std::vector<int> &xm,
                 std::vector<int> &ym)
{
    const long ni = st.ni;
    for (int j = 0; j < st.nj; j++) {
        const RowSpan &r = row_of(j, k);
        const unsigned char *row = f + ni * j;
        for (int i = r.lo; i <= r.hi; i++)
            if (row[i] != row[i + 1]) xm[ni * j + i] = make_vertex(out, i, j, k, 0);
    }
    for (int j = 0; j + 1 < st.nj; j++)
        row_pair_edges(out, f + ni * j, f + ni * (j + 1), j, k, 1, row_of(j, k), row_of(j + 1, k),
                       ym);
}

// The crossed z-edges between node planes k (flags f0) and k + 1 (f1).
void z_edges(IsoOut &out, const unsigned char *f0, const unsigned char *f1, int k,
             std::vector<int> &zm)
{
    const long ni = st.ni;
    for (int j = 0; j < st.nj; j++)
        row_pair_edges(out, f0 + ni * j, f1 + ni * j, j, k, 2, row_of(j, k), row_of(j, k + 1), zm);
}

// The cells [*a, *b) of cell row (j, k) that can be crossed.
inline void cell_span(int j, int k, int *a, int *b)
{
    const RowSpan *r[4] = {&row_of(j, k), &row_of(j + 1, k), &row_of(j, k + 1),
                           &row_of(j + 1, k + 1)};
    span_of(r, 4, a, b);
}

// Whether cell (i, j, k) is left-handed, so that its triangles turn over.
bool cell_flipped(int i, int j, int k)
{
    if (!st.curvilinear)
        return (((st.x[i + 1] - st.x[i]) < 0) != ((st.y[j + 1] - st.y[j]) < 0)) !=
               ((st.z[k + 1] - st.z[k]) < 0);
    const long ni = st.ni, nij = static_cast<long>(st.ni) * st.nj;
    const long o = i + ni * j + nij * k;
    return handedness(st.x, st.y, st.z, o, o + 1, o + ni, o + nij) < 0;
}

// The case codes of the cells of layer k, between node planes k (flags f0)
// and k + 1 (f1), at j * (ni - 1) + i; returns the layer's triangle count.
// Only the codes inside each row's cell span are written, and only those
// are read.
long layer_codes(const unsigned char *f0, const unsigned char *f1, int k, unsigned char *codes)
{
    const long ni = st.ni, ci = st.ni - 1;
    long ntri = 0;
    for (int j = 0; j + 1 < st.nj; j++) {
        int a, b;
        cell_span(j, k, &a, &b);
        const unsigned char *r0 = f0 + ni * j, *r1 = r0 + ni, *r4 = f1 + ni * j, *r7 = r4 + ni;
        unsigned char *c = codes + ci * j;
        for (int i = a; i < b; i++) {
            const int code = r0[i] | r0[i + 1] << 1 | r1[i + 1] << 2 | r1[i] << 3 | r4[i] << 4 |
                             r4[i + 1] << 5 | r7[i + 1] << 6 | r7[i] << 7;
            c[i] = static_cast<unsigned char>(code);
            ntri += iso_tri_counts[112 + code];
        }
    }
    return ntri;
}

void triangle_layer(IsoOut &out, const unsigned char *codes, int k, const PlaneMaps &m)
{
    const long ni = st.ni, ci = st.ni - 1;
    for (int j = 0; j + 1 < st.nj; j++) {
        int a, b;
        cell_span(j, k, &a, &b);
        for (int i = a; i < b; i++) {
            const int code = codes[ci * j + i];
            if (code == 0 || code == 255) continue;
            const long n = ni * j + i;
            const int edge_vertex[13] = {
                -1,           m.xk[n],      m.yk[n + 1],      m.xk[n + ni], m.yk[n],
                m.xk1[n],     m.yk1[n + 1], m.xk1[n + ni],    m.yk1[n],     m.z[n],
                m.z[n + 1],   m.z[n + ni],  m.z[n + ni + 1]};
            const int *row = iso_oriented_row(ISO_HEX_CASES + code);
            const bool flip = cell_flipped(i, j, k);
            for (int t = 0; t < 3 * ISO_MAX_TRIS && row[t]; t += 3) {
                int *tri = out.tris + 3L * out.ntris++;
                tri[0] = edge_vertex[row[t]];
                tri[1] = edge_vertex[row[t + (flip ? 2 : 1)]];
                tri[2] = edge_vertex[row[t + (flip ? 1 : 2)]];
            }
        }
    }
}

// Room in the output for `tris` more triangles and their vertices: every
// vertex lies on a crossed edge of a cell of a layer done so far (the
// layer in hand included), every crossed edge of a cell carries a vertex
// of that cell's triangles, so there are at most three vertices a triangle.
void reserve_output(IsoOut &out, long &capacity, long tris)
{
    const long need = out.ntris + tris;
    if (need <= capacity) return;
    if (need > 0x7fffffff / 3) FatalMsg("Out of memory in the plot kernels");
    long grown = capacity + capacity / 2;
    capacity = grown > need && grown <= 0x7fffffff / 3 ? grown : need;
    out.tris = static_cast<int *>(plots_realloc(out.tris, sizeof(int) * 3 * capacity));
    out.verts = static_cast<float *>(plots_realloc(out.verts, sizeof(float) * 3 * capacity * st.stride));
}

// Node planes are flagged, spanned and coded one at a time, two kept: a
// block's flags and codes whole would be as large as its field, memory the
// passes would first have to fault in and then stream through again.
void run_structured(float **verts, int *nverts, int **tris, int *ntris)
{
    *verts = nullptr;
    *tris = nullptr;
    *nverts = *ntris = 0;
    const int ni = st.ni, nj = st.nj, nk = st.nk;
    if (ni < 2 || nj < 2 || nk < 2) return;
    const long nij = static_cast<long>(ni) * nj;
    // Scratch bytes written before they are read: left uninitialised.
    std::unique_ptr<unsigned char[]> planes(new unsigned char[2 * nij]);
    std::unique_ptr<unsigned char[]> codes(new unsigned char[(ni - 1) * static_cast<long>(nj - 1)]);
    auto plane = [&](int k) { return planes.get() + (k & 1) * nij; };
    auto flag_plane = [&](int k) {
        gen_node_flags(st.values + nij * k, st.iso, nij, plane(k));
        fill_row_spans(plane(k), k);
    };
    row_span.resize(static_cast<size_t>(nj) * nk);

    IsoOut out;
    long capacity = 0;
    PlaneMaps m;
    m.xk.resize(nij);
    m.yk.resize(nij);
    m.xk1.resize(nij);
    m.yk1.resize(nij);
    m.z.resize(nij);
    flag_plane(0);
    for (int k = 0; k + 1 < nk; k++) {
        flag_plane(k + 1);
        const long layer_tris = layer_codes(plane(k), plane(k + 1), k, codes.get());
        reserve_output(out, capacity, layer_tris);
        if (k == 0) plane_edges(out, plane(0), 0, m.xk, m.yk);
        plane_edges(out, plane(k + 1), k + 1, m.xk1, m.yk1);
        z_edges(out, plane(k), plane(k + 1), k, m.z);
        triangle_layer(out, codes.get(), k, m);
        std::swap(m.xk, m.xk1);
        std::swap(m.yk, m.yk1);
    }
    std::vector<RowSpan>().swap(row_span);
    if (out.ntris == 0) {
        free(out.verts);
        free(out.tris);
        return;
    }
    if (st.curvilinear) sum_face_normals(out.verts, st.stride, out.tris, out.ntris);
    for (int v = 0; v < out.nverts; v++)
        normalise3(out.verts + static_cast<long>(v) * st.stride + st.stride - 3);
    if (st.stride == 7) clamp_iso_colors(out.verts, out.nverts, st.first, st.count);
    *verts = static_cast<float *>(
        plots_realloc(out.verts, sizeof(float) * static_cast<long>(out.nverts) * st.stride));
    *tris = static_cast<int *>(plots_realloc(out.tris, sizeof(int) * 3L * out.ntris));
    *nverts = out.nverts;
    *ntris = out.ntris;
}

void fill_state(double iso, const float *values, int ni, int nj, int nk, const float *x,
                const float *y, const float *z, bool curvilinear)
{
    st = IsoKernelState{};
    st.values = values;
    st.iso = static_cast<float>(iso);
    st.x = x;
    st.y = y;
    st.z = z;
    st.ni = ni;
    st.nj = nj;
    st.nk = nk;
    st.stride = 6;
    st.curvilinear = curvilinear;
}

}  // namespace

void sum_face_normals(float *verts, int stride, const int *tris, int ntris)
{
    for (int t = 0; t < ntris; t++) {
        float *p[3];
        for (int v = 0; v < 3; v++) p[v] = verts + static_cast<long>(tris[3 * t + v]) * stride;
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                            u[0] * w[1] - u[1] * w[0]};
        for (int v = 0; v < 3; v++)
            for (int c = 0; c < 3; c++) p[v][stride - 3 + c] += n[c];
    }
}

void gen_iso_rect(double iso, const float *values, int ni, int nj, int nk, const float *x,
                  const float *y, const float *z, float **verts, int *nverts, int **tris,
                  int *ntris)
{
    fill_state(iso, values, ni, nj, nk, x, y, z, false);
    run_structured(verts, nverts, tris, ntris);
}

void gen_iso_rect_var(double iso, const float *values, int ni, int nj, int nk, const float *x,
                      const float *y, const float *z, const float *cvar, float cmin, float cmax,
                      int first, int last, float **verts, int *nverts, int **tris, int *ntris)
{
    fill_state(iso, values, ni, nj, nk, x, y, z, false);
    st.stride = 7;
    st.cvar = cvar;
    st.cmin = cmin;
    st.crange = cmax - cmin;
    st.first = static_cast<float>(first);
    st.count = static_cast<float>(last - first + 1);
    run_structured(verts, nverts, tris, ntris);
}

void gen_iso_curv(double iso, const float *values, int ni, int nj, int nk, const float *x,
                  const float *y, const float *z, float **verts, int *nverts, int **tris,
                  int *ntris)
{
    fill_state(iso, values, ni, nj, nk, x, y, z, true);
    run_structured(verts, nverts, tris, ntris);
}

void clamp_iso_colors(float *verts, int nverts, float first, float count)
{
    const float hi = static_cast<float>(static_cast<long>(first + count - 1));
    for (int v = 0; v < nverts; v++) {
        float &c = verts[7L * v + 3];
        if (c != c || c < first)
            c = first;
        else if (c > hi)
            c = hi;
    }
}
