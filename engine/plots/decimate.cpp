// Triangle decimation: vertices whose neighbourhood is flat (or, on
// boundaries and creases, straight) within a tolerance are removed and
// their holes refilled by recursive loop splitting, pass after pass, until
// a pass removes nothing.  Scratch memory comes from a block pool.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"

namespace {

// Thins a triangle mesh by taking out vertices one at a time. For a vertex still in the mesh,
// classify_vertex walks the surrounding faces into a VertexLoop of neighbours, and decimate
// measures the vertex against a plane or line taken from that loop, according to its class. A
// vertex within tolerance goes to remove_vertex, which first asks triangulate_loop for the filling
// triangles and only then edits the mesh. One loop object serves all these steps and is cleared
// for the next vertex. decimateTriangles wraps the whole for plain index arrays.
enum VertexClass { SIMPLE = 0, COMPLEX = 1, BOUNDARY = 2, INTERIOR_EDGE = 3, CORNER = 4 };

// Loops longer than this leave their vertex alone.
constexpr int MAX_LOOP = 1000;

// vert and face run in parallel, so entries leave through drop, which erases from both. The
// positions in feature index vert as it stands once spikes and the repeated closing vertex are
// gone; dropping an entry after that would make them point at the wrong neighbours.
struct VertexLoop {
    std::vector<int> vert, face;  // ring of neighbours, each with the face it came from
    std::vector<int> feature;     // loop positions, ascending
    std::vector<int> spikes;      // neighbours dropped as dangling
    bool closed = false;
    bool too_long = false;
    bool reversed = false;  // runs against the turn of v's faces
    void clear()
    {
        vert.clear();
        face.clear();
        feature.clear();
        spikes.clear();
        closed = too_long = reversed = false;
    }
    int size() const { return static_cast<int>(vert.size()); }
    void drop(int pos)
    {
        vert.erase(vert.begin() + pos);
        face.erase(face.begin() + pos);
    }
};

// The points x with n.x + d = 0; the sign of n.x + d tells the side a point lies on.
struct Plane {
    float n[3];
    float d;
};

const PolyVertex &V(const PolyMesh *m, int v) { return m->verts[v]; }

float dot3(const float *a, const PolyVertex &p) { return a[0] * p.x + a[1] * p.y + a[2] * p.z; }

void add_face_to_loop(const PolyMesh *m, int v, int F, int prev, VertexLoop &loop)
{
    const PolyFace &f = m->faces[F];
    const int n = f.n;
    int k = -1;
    for (int i = 0; i < n; i++)
        if (f.vert[i] == v) k = i;
    if (k < 0) {
        printf("can't find vertex on face\n");
        return;
    }
    auto push = [&](int pos) {
        if (loop.size() >= MAX_LOOP) {
            loop.too_long = true;
            return;
        }
        loop.vert.push_back(f.vert[pos]);
        loop.face.push_back(F);
    };
    // The first face gives all its corners but v, starting after v: for the triangle (a, v, b), k
    // is 1 and the loop gets b, then a.
    if (prev < 0) {
        for (int i = k + 1; i < n; i++) push(i);
        for (int i = 0; i < k; i++) push(i);
    } else if (f.vert[(k + 1) % n] == prev) {
        // prev already ends the loop, so the walk starts one past it: in (v, prev, c), k is 0, i
        // starts at 2, c is pushed and the walk stops on coming back to v.
        for (int i = (k + 2) % n; i != k; i = (i + 1) % n) push(i);
    } else {
        // prev precedes v: walk backwards from before prev, round to after v.
        for (int i = (k - 2 + 2 * n) % n; i != k; i = (i - 1 + n) % n) push(i);
    }
}

bool face_has(const PolyFace &f, int v)
{
    for (int i = 0; i < f.n; i++)
        if (f.vert[i] == v) return true;
    return false;
}

int classify_vertex(const PolyMesh *m, int v, VertexLoop &loop, float feature_cos)
{
    const PolyVertex &pv = m->verts[v];
    if (pv.nfaces == 0) return COMPLEX;
    char *used = static_cast<char *>(memAlloc(pv.nfaces));
    std::fill(used, used + pv.nfaces, 0);
    add_face_to_loop(m, v, pv.faces[0], -1, loop);
    used[0] = 1;
    int left = pv.nfaces - 1, misses = 0;
    while (left > 0 && !loop.too_long) {
        int found = -1;
        if (loop.size() > 0)
            for (int i = 0; i < pv.nfaces && found < 0; i++)
                if (!used[i] && face_has(m->faces[pv.faces[i]], loop.vert.back())) found = i;
        if (found < 0) {
            // The first miss means the chain has reached an open end, so it is turned round and
            // grown from its other end. A second miss leaves faces that touch neither end, as
            // where two fans meet at v, and the vertex is given up.
            if (++misses == 2 || loop.size() == 0) {
                memFree(used);
                return COMPLEX;
            }
            std::reverse(loop.vert.begin(), loop.vert.end());
            std::reverse(loop.face.begin(), loop.face.end());
            loop.reversed = !loop.reversed;
            continue;
        }
        used[found] = 1;
        left--;
        add_face_to_loop(m, v, pv.faces[found], loop.vert.back(), loop);
    }
    memFree(used);
    if (loop.too_long) return COMPLEX;
    // Dangling neighbours.
    while (loop.size() > 3 && loop.vert[1] == loop.vert[loop.size() - 2]) {
        // Here the spike sits at the seam of the loop: a x b c x a becomes x b c x. The size test
        // is needed because with three entries vert[1] and vert[size - 2] are the same entry.
        loop.spikes.push_back(loop.vert[0]);
        loop.drop(loop.size() - 1);
        loop.drop(0);
    }
    for (int p = 1; p + 1 < loop.size();) {
        if (loop.vert[p - 1] == loop.vert[p + 1]) {
            loop.spikes.push_back(loop.vert[p]);
            // The later position goes first, so that p still names the spike when it is dropped.
            // The scan then restarts, since a removal can bring two equal neighbours to either
            // side of an earlier entry.
            loop.drop(p + 1);
            loop.drop(p);
            p = 1;
        } else {
            p++;
        }
    }
    if (loop.size() > 1 && loop.vert.front() == loop.vert.back()) {
        loop.drop(loop.size() - 1);
        loop.closed = true;
    }
    const int n = loop.size();
    for (int j = 0; j < n && n > 0; j++) {
        const int next = (j + 1) % n, F = loop.face[j], G = loop.face[next];
        if (F == G) continue;
        const float *a = m->faces[F].normal, *b = m->faces[G].normal;
        // The absolute value lets two faces wound opposite ways still count as flat. The position
        // stored is that of the neighbour both faces share, which is next or j depending on the
        // direction the loop was walked.
        if (std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) < feature_cos)
            loop.feature.push_back(face_has(m->faces[F], loop.vert[next]) ? next : j);
    }
    // A crease found at the wrap from the last entry to position 0 is pushed last, yet split_loop
    // needs its lower position first.
    std::sort(loop.feature.begin(), loop.feature.end());
    if (!loop.closed) return BOUNDARY;
    const int nf = static_cast<int>(loop.feature.size());
    return nf == 2 ? INTERIOR_EDGE : nf < 2 ? SIMPLE : CORNER;
}

Plane loop_plane(const PolyMesh *m, const std::vector<int> &vert)
{
    Plane p;
    newell_normal(m, vert.data(), static_cast<int>(vert.size()), p.n);
    // d is chosen so that the plane passes through the first vertex of the loop.
    p.d = -dot3(p.n, V(m, vert[0]));
    return p;
}

float line_distance(const PolyVertex &P, const PolyVertex &A, const PolyVertex &B)
{
    const float ab[3] = {B.x - A.x, B.y - A.y, B.z - A.z};
    const float L = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
    const float u[3] = {A.x - P.x, A.y - P.y, A.z - P.z}, w[3] = {B.x - P.x, B.y - P.y, B.z - P.z};
    // When A and B coincide there is no line, and dividing by L would fail, so the distance to
    // that single point is used.
    if (L == 0) return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                        u[0] * w[1] - u[1] * w[0]};
    return 2 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / L;
}

using Piece = std::vector<int>;

void split_loop(const Piece &piece, int j, int k, Piece &first, Piece &second)
{
    const int n = static_cast<int>(piece.size());
    // Both pieces begin with the chord's two ends and keep the direction of the loop. With n = 5,
    // j = 1, k = 3, first is p3 p1 p2 and second is p1 p3 p4 p0; split_is_valid relies on the
    // corners off the chord starting at index 2.
    first.assign(1, piece[k]);
    for (int i = j; i < k; i++) first.push_back(piece[i]);
    second.assign({piece[j], piece[k]});
    for (int i = k + 1; i < n; i++) second.push_back(piece[i]);
    for (int i = 0; i < j; i++) second.push_back(piece[i]);
}

Plane split_plane(const PolyMesh *m, const Piece &piece, int j, int k, const float *mn)
{
    const PolyVertex &a = V(m, piece[j]), &b = V(m, piece[k]);
    const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    Plane p;
    // The cross product of the chord with the loop's normal gives a plane that holds the chord and
    // stands upright on the loop. If it has no length the normal stays zero, all sides come out 0,
    // and split_is_valid turns the split down.
    p.n[0] = d[1] * mn[2] - d[2] * mn[1];
    p.n[1] = d[2] * mn[0] - d[0] * mn[2];
    p.n[2] = d[0] * mn[1] - d[1] * mn[0];
    const float len = std::sqrt(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2]);
    if (len != 0)
        for (float &c : p.n) c /= len;
    p.d = -dot3(p.n, a);
    return p;
}

bool split_is_valid(const PolyMesh *m, const Piece &first, const Piece &second, const Plane &p)
{
    auto side = [&](int v) { return dot3(p.n, V(m, v)) + p.d; };
    const float s1 = side(first[2]), s2 = side(second[2]);
    // The pieces must lie strictly on opposite sides of the chord's plane; a corner on the plane
    // fails. The negated comparisons also reject NaN.
    for (size_t i = 3; i < first.size(); i++)
        if (!(side(first[i]) * s1 > 0)) return false;
    if (!(s1 * s2 < 0)) return false;
    for (size_t i = 3; i < second.size(); i++)
        if (!(side(second[i]) * s2 > 0)) return false;
    return true;
}

float split_quality(const PolyMesh *m, const Piece &piece, int j, int k, const Plane &p)
{
    const PolyVertex &a = V(m, piece[j]), &b = V(m, piece[k]);
    const float d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    // A chord this short scores 0, below the caller's threshold of 1e-6, which also avoids
    // dividing by almost nothing.
    if (d2 < 1e-5f) return 0;
    float best = 1e10f;
    for (int i = 0; i < static_cast<int>(piece.size()); i++)
        if (i != j && i != k) best = std::min(best, std::fabs(dot3(p.n, V(m, piece[i])) + p.d));
    return best / d2;
}

// The triangles filling the loop, or false when it cannot be filled.
bool triangulate_loop(const PolyMesh *m, const VertexLoop &loop, std::vector<Piece> &pieces)
{
    const int n = loop.size();
    pieces.clear();
    if (loop.feature.size() >= 2) {
        const int f1 = loop.feature[0], f2 = loop.feature[1];
        // These are the sizes the two pieces would have. Neighbouring positions would leave a
        // piece of two corners, which is no polygon: with n = 6, positions 0 and 5 give 6 and 2.
        if (f2 - f1 + 1 <= 2 || f1 + n - f2 + 1 <= 2) return false;
        Piece a, b;
        split_loop(loop.vert, f1, f2, a, b);
        pieces.push_back(a);
        pieces.push_back(b);
    } else {
        pieces.push_back(loop.vert);
    }
    for (size_t p = 0; p < pieces.size();) {
        Piece &piece = pieces[p];
        const int len = static_cast<int>(piece.size());
        if (len <= 3) {
            p++;
            continue;
        }
        const Plane lp = loop_plane(m, piece);
        float best = -1e10f;
        int bj = -1, bk = -1;
        Piece first, second;
        // Skips the loop's own edges, including the one from last to first, so both pieces have at
        // least three corners. For len = 4 just (0, 2) and (1, 3) are tried.
        for (int j = 0; j < len; j++)
            for (int k = j + 2; k <= len - 1 && (j != 0 || k <= len - 2); k++) {
                split_loop(piece, j, k, first, second);
                const Plane sp = split_plane(m, piece, j, k, lp.n);
                if (!split_is_valid(m, first, second, sp)) continue;
                const float q = split_quality(m, piece, j, k, sp);
                if (q > best && q > 1e-6f) {
                    best = q;
                    bj = j;
                    bk = k;
                }
            }
        if (bj < 0) return false;
        split_loop(piece, bj, bk, first, second);
        // p stays put, so the piece stored here is looked at again. The push comes last because it
        // may move the vector's storage, and piece refers into it. Both parts are shorter than the
        // piece they replace, so the splitting ends, a loop of 6 giving 4 triangles.
        pieces[p] = second;
        pieces.push_back(first);
    }
    return true;
}

bool remove_vertex(PolyMesh *m, int v, const VertexLoop &loop)
{
    if (loop.size() <= 2) return false;
    std::vector<Piece> tris;
    // Nothing in the mesh has changed up to here, so a loop that cannot be filled leaves the
    // vertex as it was.
    if (!triangulate_loop(m, loop, tris)) return false;
    PolyVertex &pv = m->verts[v];
    for (int u : loop.vert) {
        PolyVertex &pu = m->verts[u];
        // Packs the neighbour's face list in place. This must come before the faces are emptied
        // below, as face_has could no longer find v in them and dead faces would stay listed.
        int keep = 0;
        for (int i = 0; i < pu.nfaces; i++)
            if (!face_has(m->faces[pu.faces[i]], v)) pu.faces[keep++] = pu.faces[i];
        pu.nfaces = keep;
    }
    for (int i = 0; i < pv.nfaces; i++) {
        PolyFace &f = m->faces[pv.faces[i]];
        f.deleted = 1;
        free(f.vert);
        f.vert = nullptr;
        f.n = 0;
    }
    pv.flag = 1;
    pv.nfaces = 0;
    for (int s : loop.spikes) {
        // Spikes are not on the loop, so the new triangles don't use them; they leave the mesh
        // together with v.
        m->verts[s].flag = 1;
        m->verts[s].nfaces = 0;
    }
    // The pieces run the way the loop does; turn them to the way v's faces
    // turned, so that the surface keeps one orientation.
    for (Piece &t : tris) {
        if (loop.reversed) std::swap(t[1], t[2]);
        PolyMesh_AddFace(m, 3, t.data());
    }
    return true;
}

}  // namespace

int decimate(PolyMesh *m, float tolerance, float feature_cos)
{
    MemBlock *pool = memNewBlock(DECIMATE_POOL_BYTES);
    memSetCurrentBlock(pool);
    VertexLoop loop;
    // A successful removal flags its vertex and no flag is cleared here, so the passes must come
    // to an end.
    for (;;) {
        int removed = 0;
        for (int v = 0; v < m->nverts; v++) {
            if (m->verts[v].flag) continue;
            loop.clear();
            const int cls = classify_vertex(m, v, loop, feature_cos);
            const PolyVertex &P = m->verts[v];
            bool go = false;
            switch (cls) {
            case SIMPLE: {
                const Plane p = loop_plane(m, loop.vert);
                go = std::fabs(dot3(p.n, P) + p.d) < tolerance;
                break;
            }
            case BOUNDARY:
                go = line_distance(P, V(m, loop.vert.front()), V(m, loop.vert.back())) < tolerance;
                break;
            case INTERIOR_EDGE: {
                const int f1 = loop.feature[0], f2 = loop.feature[1];
                go = line_distance(P, V(m, loop.vert[f1]), V(m, loop.vert[f2])) < tolerance;
                // When the two crease neighbours are already next to each other on the loop, its
                // own edge carries the crease. Clearing the list has the loop filled as one piece,
                // where triangulate_loop would otherwise refuse the split.
                if (f2 - f1 == 1 || (f1 == 0 && f2 == loop.size() - 1)) loop.feature.clear();
                break;
            }
            case COMPLEX:
            case CORNER:
                break;
            default:
                printf("vertex type is %d\n", cls);
                break;
            }
            if (go && remove_vertex(m, v, loop)) removed++;
        }
        if (removed == 0) break;
    }
    // The pool stops being the current block before it is freed, so that no later allocation is
    // aimed at it.
    memSetCurrentBlock(nullptr);
    memFreeBlock(pool);
    return 0;
}

void decimateTriangles(int *ntris, int nverts, int *tris, const float *verts, float tolerance)
{
    const int n_in = *ntris;
    PolyMesh *m = PolyMesh_New(n_in, nverts);
    // Vertices lie six floats apart in verts. They are added in order and not renumbered, so the
    // indices written back to tris still refer to the caller's array.
    for (int v = 0; v < nverts; v++) PolyMesh_AddVertex(m, verts + 6L * v);
    for (int t = 0; t < n_in; t++) PolyMesh_AddFace(m, 3, tris + 3L * t);
    decimate(m, tolerance, 0.5f);
    int out = 0;
    // Live triangles are packed to the front of tris, and the bound n_in keeps the writes inside
    // the caller's array.
    for (int f = 0; f < m->nfaces && out < n_in; f++) {
        const PolyFace &pf = m->faces[f];
        if (pf.deleted || pf.n != 3) continue;
        for (int k = 0; k < 3; k++) tris[3L * out + k] = pf.vert[k];
        out++;
    }
    *ntris = out;
    PolyMesh_Free(m);
}
