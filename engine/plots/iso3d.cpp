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
#include <new>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/data/huge_pages.h"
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

// Output under construction, in lists sized by the first pass; the lists
// go with it unless handed out (a surface that runs out of memory).
struct IsoOut {
    float *verts = nullptr;
    int nverts = 0, vroom = 0;  // vertices made, and room for
    int *tris = nullptr;
    int ntris = 0, troom = 0;   // triangles made, and room for
    IsoOut() = default;
    IsoOut(const IsoOut &) = delete;
    IsoOut &operator=(const IsoOut &) = delete;
    ~IsoOut()
    {
        free(verts);
        free(tris);
    }
};

// Room for an output list, written whole before it is read: a large one
// from the blocks the plots released before (kvx_huge_alloc), so that a
// surface made again finds its lists warm.
void *list_memory(size_t bytes)
{
    void *p = kvx_huge_alloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// The second pass makes what the first counted; were it to make more, it
// stops before writing past the lists.
[[noreturn]] void outgrown()
{
    FatalMsg("Internal error in the iso-surface kernel: the lists outgrew their count");
}

// Denominators of the gradient along each axis of a rectilinear block, per
// node index: the span of the central difference inside, of the one-sided
// one at the ends.
std::vector<float> grad_span[3];

void fill_grad_spans()
{
    const float *c[3] = {st.x, st.y, st.z};
    const int m[3] = {st.ni, st.nj, st.nk};
    for (int a = 0; a < 3; a++) {
        grad_span[a].resize(m[a]);
        for (int i = 0; i < m[a]; i++) {
            const int hi = i + 1 < m[a] ? i + 1 : i, lo = i > 0 ? i - 1 : i;
            grad_span[a][i] = c[a][hi] - c[a][lo];
        }
    }
}

// The field's gradient at node n = (i, j, k) by central differences inside
// and one-sided ones on the block's sides.
inline void node_gradient(long n, int i, int j, int k, float *g)
{
    const long ni = st.ni, nij = ni * st.nj;
    const float *v = st.values;
    g[0] = (v[n + (i + 1 < st.ni)] - v[n - (i > 0)]) / grad_span[0][i];
    g[1] = (v[n + (j + 1 < st.nj) * ni] - v[n - (j > 0) * ni]) / grad_span[1][j];
    g[2] = (v[n + (k + 1 < st.nk) * nij] - v[n - (k > 0) * nij]) / grad_span[2][k];
}

inline float node_colour(long n)
{
    if (st.crange == 0 || st.cvar[n] != st.cvar[n]) return st.first;
    return st.first + (st.cvar[n] - st.cmin) / st.crange * st.count;
}

// Appends the vertex of the crossed edge from node (i, j, k) one step along
// axis A (0 x, 1 y, 2 z) and returns its index.
template <int A>
int make_vertex(IsoOut &out, int i, int j, int k)
{
    const long ni = st.ni, nij = static_cast<long>(st.ni) * st.nj;
    const long a = i + ni * j + nij * k;
    const long b = a + (A == 0 ? 1 : A == 1 ? ni : nij);
    const float t = crossing_t(st.iso, st.values[a], st.values[b]);
    if (out.nverts == out.vroom) outgrown();
    float *v = out.verts + static_cast<long>(out.nverts) * st.stride;
    float *nrm = v + st.stride - 3;
    if (st.curvilinear) {
        v[0] = st.x[a] + t * (st.x[b] - st.x[a]);
        v[1] = st.y[a] + t * (st.y[b] - st.y[a]);
        v[2] = st.z[a] + t * (st.z[b] - st.z[a]);
        nrm[0] = nrm[1] = nrm[2] = 0;
    } else {
        const int ib = i + (A == 0), jb = j + (A == 1), kb = k + (A == 2);
        v[0] = A == 0 ? st.x[i] + t * (st.x[ib] - st.x[i]) : st.x[i];
        v[1] = A == 1 ? st.y[j] + t * (st.y[jb] - st.y[j]) : st.y[j];
        v[2] = A == 2 ? st.z[k] + t * (st.z[kb] - st.z[k]) : st.z[k];
        float ga[3], gb[3];
        node_gradient(a, i, j, k, ga);
        node_gradient(b, ib, jb, kb, gb);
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
// z-edges between them, indexed by j * ni + i.  Entries are written only
// for crossed edges and read only for them: the maps are never cleared.
struct PlaneMaps {
    std::unique_ptr<int[]> xk, yk, xk1, yk1, z;
    explicit PlaneMaps(long nij)
        : xk(new int[nij]), yk(new int[nij]), xk1(new int[nij]), yk1(new int[nij]),
          z(new int[nij])
    {
    }
};

// Calls edge(i) for every crossed edge from the nodes of row fa (row j of
// plane k) to those of row fb, at the nodes of the rows' spans.
template <class Edge>
inline void row_pair_edges(const unsigned char *fa, const unsigned char *fb, const RowSpan &ra,
                           const RowSpan &rb, Edge edge)
{
    const RowSpan *r[2] = {&ra, &rb};
    int a, b;
    span_of(r, 2, &a, &b);
    for (int i = a; i <= b && i < st.ni; i++)
        if (fa[i] != fb[i]) edge(i);
}

// Calls edge(i, j, axis) for the crossed x-edges (axis 0) and y-edges
// (axis 1) of node plane k, whose flags are f.
template <class Edge>
void plane_edges(const unsigned char *f, int k, Edge edge)
{
    const long ni = st.ni;
    for (int j = 0; j < st.nj; j++) {
        const RowSpan &r = row_of(j, k);
        const unsigned char *row = f + ni * j;
        for (int i = r.lo; i <= r.hi; i++)
            if (row[i] != row[i + 1]) edge(i, j, 0);
    }
    for (int j = 0; j + 1 < st.nj; j++)
        row_pair_edges(f + ni * j, f + ni * (j + 1), row_of(j, k), row_of(j + 1, k),
                       [&](int i) { edge(i, j, 1); });
}

// Calls edge(i, j) for the crossed z-edges between node planes k (flags
// f0) and k + 1 (f1).
template <class Edge>
void z_edges(const unsigned char *f0, const unsigned char *f1, int k, Edge edge)
{
    const long ni = st.ni;
    for (int j = 0; j < st.nj; j++)
        row_pair_edges(f0 + ni * j, f1 + ni * j, row_of(j, k), row_of(j, k + 1),
                       [&](int i) { edge(i, j); });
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

// The case codes of cells a..b-1 of a cell row from the flag rows of its
// corners: r0 and r1 rows j and j + 1 of plane k, r4 and r7 those of plane
// k + 1.
inline void row_codes(const unsigned char *r0, const unsigned char *r1, const unsigned char *r4,
                      const unsigned char *r7, int a, int b, unsigned char *c)
{
    int i = a;
#ifdef __SSE2__
    // Flags are 0 or 1, so a 16-bit lane shifted by up to 7 keeps each
    // byte's bit in its byte.
    auto at = [](const unsigned char *r, int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + i));
    };
    for (; i + 16 <= b; i += 16) {
        __m128i code = _mm_or_si128(at(r0, i), _mm_slli_epi16(at(r0, i + 1), 1));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r1, i + 1), 2));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r1, i), 3));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r4, i), 4));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r4, i + 1), 5));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r7, i + 1), 6));
        code = _mm_or_si128(code, _mm_slli_epi16(at(r7, i), 7));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c + i), code);
    }
#endif
    for (; i < b; i++)
        c[i] = static_cast<unsigned char>(r0[i] | r0[i + 1] << 1 | r1[i + 1] << 2 | r1[i] << 3 |
                                          r4[i] << 4 | r4[i + 1] << 5 | r7[i + 1] << 6 |
                                          r7[i] << 7);
}

// The case codes of the cells of layer k, between node planes k (flags f0)
// and k + 1 (f1), at j * (ni - 1) + i; with count, returns the layer's
// triangle count.  Only the codes inside each row's cell span are written,
// and only those are read.
long layer_codes(const unsigned char *f0, const unsigned char *f1, int k, unsigned char *codes,
                 bool count)
{
    const long ni = st.ni, ci = st.ni - 1;
    const int *tri_count = iso_tri_counts + 112;
    long ntri = 0;
    for (int j = 0; j + 1 < st.nj; j++) {
        int a, b;
        cell_span(j, k, &a, &b);
        const unsigned char *r0 = f0 + ni * j, *r4 = f1 + ni * j;
        unsigned char *c = codes + ci * j;
        row_codes(r0, r0 + ni, r4, r4 + ni, a, b, c);
        for (int i = a; count && i < b; i++) ntri += tri_count[c[i]];
    }
    return ntri;
}

// The number of i in [0, n) with p[i] != q[i].
long count_differing(const unsigned char *p, const unsigned char *q, long n)
{
    long count = 0, i = 0;
#ifdef __SSE2__
    // Flags are 0 or 1: their differences are their xor, summed bytewise.
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        sums = _mm_add_epi64(
            sums, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i))),
                               _mm_setzero_si128()));
    count = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
#endif
    for (; i < n; i++) count += p[i] != q[i];
    return count;
}

// The crossed x- and y-edges of node plane k (flags f) and the z-edges
// between planes k - 1 (flags f0, none for the first plane) and k.
long count_edges(const unsigned char *f0, const unsigned char *f, int k)
{
    const long ni = st.ni;
    long n = 0;
    auto pair = [&](const unsigned char *fa, const unsigned char *fb, const RowSpan &ra,
                    const RowSpan &rb) {
        const RowSpan *r[2] = {&ra, &rb};
        int a, b;
        span_of(r, 2, &a, &b);
        if (b > st.ni - 1) b = st.ni - 1;
        if (b >= a) n += count_differing(fa + a, fb + a, b - a + 1);
    };
    for (int j = 0; j < st.nj; j++) {
        const RowSpan &r = row_of(j, k);
        const unsigned char *row = f + ni * j;
        if (r.hi >= r.lo) n += count_differing(row + r.lo, row + r.lo + 1, r.hi - r.lo + 1);
        if (j + 1 < st.nj) pair(row, row + ni, r, row_of(j + 1, k));
        if (f0) pair(f0 + ni * j, row, row_of(j, k - 1), r);
    }
    return n;
}

void triangle_layer(IsoOut &out, const unsigned char *codes, int k, const PlaneMaps &m)
{
    const long ni = st.ni, ci = st.ni - 1;
    // Edge e of the cell at node n has its vertex at map[e][n + step[e]].
    const int *const map[13] = {nullptr,   m.xk.get(),  m.yk.get(),  m.xk.get(),  m.yk.get(),
                                m.xk1.get(), m.yk1.get(), m.xk1.get(), m.yk1.get(), m.z.get(),
                                m.z.get(),   m.z.get(),   m.z.get()};
    const long step[13] = {0, 0, 1, ni, 0, 0, 1, ni, 0, 0, 1, ni, ni + 1};
    int *tri = out.tris + 3L * out.ntris;
    const int *const end = out.tris + 3L * out.troom;
    const int *tri_count = iso_tri_counts + 112;
    for (int j = 0; j + 1 < st.nj; j++) {
        int a, b;
        cell_span(j, k, &a, &b);
        const unsigned char *c = codes + ci * j;
        for (int i = a; i < b; i++) {
            const int code = c[i];
            if (code == 0 || code == 255) continue;
            const long n = ni * j + i;
            if (end - tri < 3L * tri_count[code]) outgrown();
            const int *row = iso_oriented_row(ISO_HEX_CASES + code);
            const bool flip = cell_flipped(i, j, k);
            auto vertex = [&](int e) { return map[e][n + step[e]]; };
            for (int t = 0; t < 3 * ISO_MAX_TRIS && row[t]; t += 3, tri += 3) {
                tri[0] = vertex(row[t]);
                tri[1] = vertex(row[t + (flip ? 2 : 1)]);
                tri[2] = vertex(row[t + (flip ? 1 : 2)]);
            }
        }
    }
    out.ntris = static_cast<int>((tri - out.tris) / 3);
}

// The triangles and vertices of the surface, counted before any is made:
// a first pass flags the node planes two at a time, keeps every row's span
// and counts the triangles of each layer's cell cases and the crossed
// edges.  False when the lists would outgrow an int count (nothing is
// made then).
bool count_structured(unsigned char *planes, unsigned char *codes, long *ntris, long *nverts)
{
    const long nij = static_cast<long>(st.ni) * st.nj;
    auto plane = [&](int k) { return planes + (k & 1) * nij; };
    long tris = 0, verts = 0;
    gen_node_flags(st.values, st.iso, nij, plane(0));
    fill_row_spans(plane(0), 0);
    verts += count_edges(nullptr, plane(0), 0);
    for (int k = 0; k + 1 < st.nk; k++) {
        gen_node_flags(st.values + nij * (k + 1), st.iso, nij, plane(k + 1));
        fill_row_spans(plane(k + 1), k + 1);
        verts += count_edges(plane(k), plane(k + 1), k + 1);
        tris += layer_codes(plane(k), plane(k + 1), k, codes, true);
    }
    *ntris = tris;
    *nverts = verts;
    return tris <= 0x7fffffff / 3 && verts <= 0x7fffffff;
}

// The flags of node plane k again, from the spans kept: a row that
// crosses nothing is its first flag throughout, and its values stay unread.
void reflag_plane(unsigned char *f, int k)
{
    const long ni = st.ni, nij = ni * st.nj;
    for (int j = 0; j < st.nj; j++) {
        const RowSpan &r = row_of(j, k);
        unsigned char *row = f + ni * j;
        if (r.hi < 0)
            memset(row, r.first, ni);
        else
            gen_node_flags(st.values + nij * k + ni * j, st.iso, ni, row);
    }
}

// Node planes are flagged, spanned and coded one at a time, two kept: a
// block's flags and codes whole would be as large as its field, memory the
// passes would first have to fault in and then stream through again.  The
// first pass counts the triangles and vertices, so that both lists are
// allocated once at their final size; the second makes them.  -1, with
// the message, when the surface has more triangles or vertices than an
// int counts: nothing is made.
int run_structured(float **verts, int *nverts, int **tris, int *ntris)
{
    *verts = nullptr;
    *tris = nullptr;
    *nverts = *ntris = 0;
    const int ni = st.ni, nj = st.nj, nk = st.nk;
    if (ni < 2 || nj < 2 || nk < 2) return 0;
    const long nij = static_cast<long>(ni) * nj;
    // Scratch bytes written before they are read: left uninitialised.
    std::unique_ptr<unsigned char[]> planes(new unsigned char[2 * nij]);
    std::unique_ptr<unsigned char[]> codes(new unsigned char[(ni - 1) * static_cast<long>(nj - 1)]);
    auto plane = [&](int k) { return planes.get() + (k & 1) * nij; };
    row_span.resize(static_cast<size_t>(nj) * nk);

    if (!st.curvilinear) fill_grad_spans();
    long total_tris, total_verts;
    const bool counted = count_structured(planes.get(), codes.get(), &total_tris, &total_verts);
    if (!counted || total_tris == 0) {
        std::vector<RowSpan>().swap(row_span);
        if (counted) return 0;
        ErrorMsg(ISO_TOO_LARGE);
        return -1;
    }
    IsoOut out;
    out.tris = static_cast<int *>(list_memory(sizeof(int) * 3 * total_tris));
    out.verts = static_cast<float *>(list_memory(sizeof(float) * total_verts * st.stride));
    out.troom = static_cast<int>(total_tris);
    out.vroom = static_cast<int>(total_verts);
    PlaneMaps m(nij);
    reflag_plane(plane(0), 0);
    plane_edges(plane(0), 0, [&](int i, int j, int axis) {
        const long n = ni * static_cast<long>(j) + i;
        if (axis)
            m.yk[n] = make_vertex<1>(out, i, j, 0);
        else
            m.xk[n] = make_vertex<0>(out, i, j, 0);
    });
    for (int k = 0; k + 1 < nk; k++) {
        reflag_plane(plane(k + 1), k + 1);
        layer_codes(plane(k), plane(k + 1), k, codes.get(), false);
        plane_edges(plane(k + 1), k + 1, [&](int i, int j, int axis) {
            const long n = ni * static_cast<long>(j) + i;
            if (axis)
                m.yk1[n] = make_vertex<1>(out, i, j, k + 1);
            else
                m.xk1[n] = make_vertex<0>(out, i, j, k + 1);
        });
        z_edges(plane(k), plane(k + 1), k, [&](int i, int j) {
            m.z[ni * static_cast<long>(j) + i] = make_vertex<2>(out, i, j, k);
        });
        triangle_layer(out, codes.get(), k, m);
        std::swap(m.xk, m.xk1);
        std::swap(m.yk, m.yk1);
    }
    std::vector<RowSpan>().swap(row_span);
    if (out.ntris != total_tris || out.nverts != total_verts) outgrown();
    if (st.curvilinear) sum_face_normals(out.verts, st.stride, out.tris, out.ntris);
    for (int v = 0; v < out.nverts; v++)
        normalise3(out.verts + static_cast<long>(v) * st.stride + st.stride - 3);
    if (st.stride == 7) clamp_iso_colors(out.verts, out.nverts, st.first, st.count);
    *verts = out.verts;
    *tris = out.tris;
    *nverts = out.nverts;
    *ntris = out.ntris;
    out.verts = nullptr;
    out.tris = nullptr;
    return 0;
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

int gen_iso_rect(double iso, const float *values, int ni, int nj, int nk, const float *x,
                 const float *y, const float *z, float **verts, int *nverts, int **tris,
                 int *ntris)
{
    fill_state(iso, values, ni, nj, nk, x, y, z, false);
    return run_structured(verts, nverts, tris, ntris);
}

int gen_iso_rect_var(double iso, const float *values, int ni, int nj, int nk, const float *x,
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
    return run_structured(verts, nverts, tris, ntris);
}

int gen_iso_curv(double iso, const float *values, int ni, int nj, int nk, const float *x,
                 const float *y, const float *z, float **verts, int *nverts, int **tris,
                 int *ntris)
{
    fill_state(iso, values, ni, nj, nk, x, y, z, true);
    return run_structured(verts, nverts, tris, ntris);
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
