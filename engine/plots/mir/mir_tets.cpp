// Division of one zone tetrahedron among its materials: each material in
// turn takes the part where its linear level exceeds the level of the piece
// it cuts, the pieces kept as smaller tetrahedra that know what lies across
// each face.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir/mir_normal.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/shell/messages.h"

namespace {

// Static storage, as a list holds MIR_MAX_TETS pieces inline; nothing here allocates or grows it.
TetList engine_tets;                          // the engine's thread's
thread_local TetList *thread_tets = nullptr;  // a helper's, given it

}  // namespace

// Looked up afresh by each function that works on the list, so a helper must be given its list
// before it starts carving.
TetList &mir_tet_list() { return thread_tets ? *thread_tets : engine_tets; }
void mir_use_tet_list(TetList *list) { thread_tets = list; }

namespace {

// A corner or crossing while splitting: position, level, weights.
struct TetPoint {
    // Slots 0 to 2 hold x, y, z, slot 3 the level and slots 4 to 7 the weights. One flat array
    // lets a crossing interpolate all eight alike, in two groups of four.
    float v[8];
};

TetPoint set_tet_point(const MaterialTet &t, int c)
{
    TetPoint p;
    p.v[0] = t.x[c];
    p.v[1] = t.y[c];
    p.v[2] = t.z[c];
    p.v[3] = t.level[c];
    std::memcpy(p.v + 4, t.w[c], 4 * sizeof(float));
    return p;
}

// The split pieces by the owners of corners 1, 2, 3 (bit k-1 set: corner k
// is B's).  Corner tokens: A0..A3, B0..B3, E01 E02 E03 E12 E13 E23; face
// tokens: a0..a3, b0..b3, A+1, B+1, 0.
const char *const kSplits[8] = {
    /* A A A */ "",
    /* B A A */
    "B B1 E12 E01 E13 b0 b2 b3 A+1;A E01 A0 E13 E12 a2 B+1 a0 0;"
    "A A3 E12 A0 A2 0 a1 a3 a0;A A3 A0 E12 E13 0 a3 a2 0",
    /* A B A */
    "B B2 E02 E12 E23 b0 b3 b1 A+1;A E02 E23 A0 E12 a1 a0 B+1 0;"
    "A A3 A0 E12 A1 0 a3 a2 a0;A A3 E12 A0 E23 0 a1 a3 0",
    /* B B A */
    "A A0 A3 E01 E02 a2 a0 a1 0;A E23 E01 A3 E02 0 a1 B+1 0;"
    "A E23 A3 E01 E13 0 B+1 a3 a2;B E23 E01 B1 E13 0 b3 A+1 b2;"
    "B E23 B1 E01 B2 0 0 b3 b0;B E23 E01 E02 B2 A+1 b1 0 b0",
    /* A A B */
    "B B3 E13 E03 E23 b2 b1 b3 A+1;A E03 A0 E23 E13 a1 B+1 a2 0;"
    "A A2 E13 A0 A1 0 a0 a3 a2;A A2 A0 E13 E23 0 a3 a1 0",
    /* B A B */
    "A A0 A2 E03 E01 a1 a2 a0 0;A E23 A2 E01 E03 0 B+1 a1 0;"
    "A E23 E01 A2 E12 0 a3 B+1 a0;B E23 B1 E01 E12 0 A+1 b3 b0;"
    "B E23 E01 B1 B3 0 b3 0 b2;B E23 E03 E01 B3 A+1 0 b1 b2",
    /* A B B */
    "A A0 A1 E02 E03 a0 a1 a2 0;A E13 E02 A1 E03 0 a2 B+1 0;"
    "A E13 A1 E02 E12 0 B+1 a3 a0;B E13 E02 B2 E12 0 b3 A+1 b0;"
    "B E13 B2 E02 B3 0 0 b3 b1;B E13 E02 E03 B3 A+1 b2 0 b1",
    /* B B B */
    "A A0 E01 E02 E03 a0 a1 a2 B+1;B E01 E03 B1 E02 b2 b0 A+1 0;"
    "B B3 B1 E02 B2 0 b1 b3 b0;B B3 E02 B1 E03 0 b2 b1 0",
};

struct SplitPiece {
    int b;  // owned by B
    int corner[4], face[4];
};
struct Split {
    int count;
    // The patterns with two corners on each side need the most pieces, six; the others need four.
    SplitPiece piece[6];
};

// The result indexes pts in mergetets: 0 to 3 are A's corners, 4 to 7 B's, 8 to 13 the edge
// crossings. The order of e must therefore match that of edges there, so E12 gives 11 in both.
int corner_token(const char *t)
{
    if (t[0] == 'A') return t[1] - '0';
    if (t[0] == 'B') return 4 + t[1] - '0';
    static const char *const e[6] = {"E01", "E02", "E03", "E12", "E13", "E23"};
    for (int k = 0; k < 6; k++)
        if (std::strcmp(t, e[k]) == 0) return 8 + k;
    FatalMsg("Internal Error in mergetets()");
}

// Gives 0 to 3 for A's own faces, 4 to 7 for B's, 8 and 9 for a face against A or B, and 10 for a
// face against a piece of the same material. mergetets decodes these numbers when it fills in a
// piece's faces.
int face_token(const char *t)
{
    if (t[0] == 'a') return t[1] - '0';
    if (t[0] == 'b') return 4 + t[1] - '0';
    if (std::strcmp(t, "A+1") == 0) return 8;
    if (std::strcmp(t, "B+1") == 0) return 9;
    return 10;
}

// Made once, on first use, by whichever thread comes first.
struct SplitTable {
    Split split[8];
    SplitTable()
    {
        // Pattern 0 has no entry, because mergetets returns before it would look one up.
        for (int p = 1; p < 8; p++) {
            char buf[512];
            // strtok_r writes terminators into the text it splits, so it works on a copy of the
            // constant string.
            std::snprintf(buf, sizeof buf, "%s", kSplits[p]);
            Split &s = split[p];
            s.count = 0;
            char *save = nullptr;
            for (char *piece = strtok_r(buf, ";", &save); piece; piece = strtok_r(nullptr, ";", &save)) {
                SplitPiece &sp = s.piece[s.count++];
                // The tokens inside a piece need a save pointer of their own, or the outer loop
                // would lose its place among the pieces.
                char *save2 = nullptr;
                char *tok = strtok_r(piece, " ", &save2);
                sp.b = tok[0] == 'B';
                for (int k = 0; k < 4; k++) sp.corner[k] = corner_token(strtok_r(nullptr, " ", &save2));
                for (int k = 0; k < 4; k++) sp.face[k] = face_token(strtok_r(nullptr, " ", &save2));
            }
        }
    }
};

const Split *splits()
{
    // Initialization of a local static is guarded by the language, so threads that arrive together
    // wait for one finished table and then only read it.
    static const SplitTable table;
    return table.split;
}

// std::fmin and std::fmax in line: the number where the other is NaN.
inline float lower(float a, float b) { return b < a ? b : a != a ? b : a; }
inline float higher(float a, float b) { return b > a ? b : a != a ? b : a; }

bool append_tet(TetList &tets, const MaterialTet &t)
{
    if (tets.count >= MIR_MAX_TETS) return false;
    tets.tet[tets.count++] = t;
    return true;
}

}  // namespace

float edge_crossing(float a, float b, float c, float d)
{
    // Equal slopes have no single meeting point, and the division below would be by zero.
    if (d - c == b - a) return -1;
    // A tie at an end gives exactly 0 or 1, free of rounding, so the crossing falls on that
    // corner.
    if (a == c) return 0;
    if (b == d) return 1;
    const float t = (a - c) / ((d - c) - (b - a));
    // A NaN fails both comparisons and so also comes back as -1.
    return t >= 0 && t <= 1 ? t : -1;
}

int mergetets(const int owner[4], const MaterialTet *a, const MaterialTet *b)
{
    TetList &tets = mir_tet_list();
    // The split table is written for corner 0 belonging to A; the caller swaps A and B to make it
    // so.
    if (owner[0] != 0) FatalMsg("Internal Error in mergetets()");
    int pattern = 0;
    for (int k = 1; k < 4; k++) {
        if (owner[k] != 0 && owner[k] != 1) FatalMsg("Internal Error in mergetets()");
        // Owners {0, 1, 0, 1} set bits 0 and 2, giving pattern 5, the "B A B" entry of kSplits.
        pattern |= owner[k] << (k - 1);
    }
    if (pattern == 0) return append_tet(tets, *a) ? 0 : -1;
    TetPoint pts[14];
    for (int k = 0; k < 4; k++) {
        pts[k] = set_tet_point(*a, k);
        pts[4 + k] = set_tet_point(*b, k);
    }
    static const int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int e = 0; e < 6; e++) {
        const int i = edges[e][0], j = edges[e][1];
        // An edge with one owner is not cut, and its point stays unset; the table entry for a
        // pattern names crossings only on edges whose ends differ.
        if (owner[i] == owner[j]) continue;
        float t = edge_crossing(a->level[i], a->level[j], b->level[i], b->level[j]);
        // Without a usable crossing the edge is cut at its middle, since the split pattern still
        // needs a point there.
        if (t < 0) t = 0.5f;
#ifdef __SSE2__
        const __m128 tt = _mm_set1_ps(t);
        for (int q = 0; q < 8; q += 4) {
            // Both ends come from A's corners. A and B share positions and weights, and at a true
            // crossing their levels are equal, so the point serves the pieces of both. The loads
            // are unaligned because TetPoint promises only the alignment of a float.
            const __m128 vi = _mm_loadu_ps(pts[i].v + q), vj = _mm_loadu_ps(pts[j].v + q);
            _mm_storeu_ps(pts[8 + e].v + q, _mm_add_ps(vi, _mm_mul_ps(tt, _mm_sub_ps(vj, vi))));
        }
#else
        for (int q = 0; q < 8; q++)
            pts[8 + e].v[q] = pts[i].v[q] + t * (pts[j].v[q] - pts[i].v[q]);
#endif
    }
    const Split &s = splits()[pattern];
    for (int p = 0; p < s.count; p++) {
        const SplitPiece &sp = s.piece[p];
        // On overflow the pieces already appended stay in the list, so after -1 its contents are a
        // partial split and must not be used.
        if (tets.count >= MIR_MAX_TETS) return -1;
        MaterialTet &t = tets.tet[tets.count++];  // (a and b lie before it)
        t.material = sp.b ? b->material : a->material;
        for (int k = 0; k < 4; k++) {
            const TetPoint &q = pts[sp.corner[k]];
            t.x[k] = q.v[0];
            t.y[k] = q.v[1];
            t.z[k] = q.v[2];
            t.level[k] = q.v[3];
            std::memcpy(t.w[k], q.v + 4, 4 * sizeof(float));
            const int f = sp.face[k];
            // Faces on the parent's outside keep the parent's code. A cut face gets the material
            // across it plus 1, so that material 0 gives 1 and stays distinct from 0, which means
            // no interface.
            t.face[k] = f < 4 ? a->face[f] : f < 8 ? b->face[f - 4]
                      : f == 8 ? a->material + 1 : f == 9 ? b->material + 1 : 0;
        }
    }
    return 0;
}

int insert_material_tets(int material, const float x[4], const float y[4], const float z[4],
                         const float level[4])
{
    TetList &tets = mir_tet_list();
    // The first material takes the whole tetrahedron, whatever its levels; later ones can only
    // carve from it.
    if (tets.count == 0) {
        MaterialTet &t = tets.tet[tets.count++];
        t.material = material;
        for (int c = 0; c < 4; c++) {
            t.x[c] = x[c];
            t.y[c] = y[c];
            t.z[c] = z[c];
            t.level[c] = level[c];
            // Each corner starts with all its weight on itself. Splits interpolate these weights,
            // so a piece's corner stays expressed in the four original corners.
            for (int k = 0; k < 4; k++) t.w[c][k] = c == k ? 1.0f : 0.0f;
            // Negative codes -1 to -4 mark the original faces 0 to 3; add_tet_interfaces turns
            // them back with -code - 1.
            t.face[c] = -(c + 1);
        }
        return 0;
    }
    // The count is fixed before the loop, so pieces made by this material's own splits are not
    // tested against it again.
    const int n = tets.count;
    for (int s = 0; s < n; s++) {
        const MaterialTet &old = tets.tet[s];  // (pieces are added after it)
        // The new material's levels at the piece's corners; the piece is
        // copied only when the material takes some of it.
        float lv[4];
        // The weights carry the new levels to the piece's corners: weights {0.5, 0.5, 0, 0} with
        // levels 0.2 and 0.6 at the first two corners give 0.4.
        for (int c = 0; c < 4; c++)
            lv[c] = old.w[c][0] * level[0] + old.w[c][1] * level[1] + old.w[c][2] * level[2] +
                    old.w[c][3] * level[3];
        float omin = old.level[0], omax = omin, nmin = lv[0], nmax = nmin;
        for (int c = 1; c < 4; c++) {
            omin = lower(omin, old.level[c]);
            omax = higher(omax, old.level[c]);
            nmin = lower(nmin, lv[c]);
            nmax = higher(nmax, lv[c]);
        }
        // The levels are linear over the piece: a material at least as high
        // at every corner holds all of it, and the other meets it only where
        // they tie, in a face, an edge or a corner.  Splitting there would
        // leave the other pieces of no volume whose faces still claim an
        // interface: fins.
        bool old_holds = true, new_holds = true;
        for (int c = 0; c < 4; c++) {
            old_holds = old_holds && old.level[c] >= lv[c];
            new_holds = new_holds && lv[c] >= old.level[c];
        }
        // Ties leave the piece with its present material, so the order of insertion decides
        // between equal levels.
        if (omin >= nmax || old_holds) continue;
        MaterialTet r = old;
        r.material = material;
        for (int c = 0; c < 4; c++) {
            r.level[c] = lv[c];
            // A positive code marks an interface between two earlier materials, whose levels tie
            // there. A new material above one is above both, so that interface vanishes inside it.
            // Negative codes stay, as the piece still lies on the original face.
            if (r.face[c] > 0) r.face[c] = 0;
        }
        if (nmin >= omax || new_holds) {
            tets.tet[s] = r;
            continue;
        }
        int newer[4], owner[4];
        for (int c = 0; c < 4; c++) newer[c] = old.level[c] < r.level[c];
        // Ownership is taken relative to corner 0, which makes its holder A. If the new material
        // holds corners 0, 2 and 3, newer is {1, 0, 1, 1}, owner becomes {0, 1, 0, 0} and r is
        // passed as A.
        for (int c = 0; c < 4; c++) owner[c] = newer[c] != newer[0];
        const int rc = newer[0] ? mergetets(owner, &r, &old) : mergetets(owner, &old, &r);
        if (rc != 0) return -1;
        // The parent was needed until mergetets had finished reading it; now the last new piece
        // fills its slot, keeping the list without gaps.
        tets.tet[s] = tets.tet[tets.count - 1];
        tets.count--;
    }
    return 0;
}

// Worked on the edge vectors brought near unit length (engine/plots/mir/mir_normal.h).
float tetrahedron_volume(float x0, float x1, float x2, float x3, float y0, float y1, float y2,
                         float y3, float z0, float z1, float z2, float z3)
{
    const float e[9] = {x1 - x0, y1 - y0, z1 - z0, x2 - x0, y2 - y0, z2 - z0, x3 - x0, y3 - y0, z3 - z0};
    const double f = mir_unit_factor(e, 9);
    float a[3], b[3], c[3];
    for (int k = 0; k < 3; k++) {
        a[k] = static_cast<float>(e[k] * f);
        b[k] = static_cast<float>(e[3 + k] * f);
        c[k] = static_cast<float>(e[6 + k] * f);
    }
    // The cross product of two edges has a length of twice the base triangle's area, and its
    // direction is the base's normal. For unit edges along the axes len is 1, h is 1 and v is 0.5
    // / 3, or 1/6.
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                        a[0] * b[1] - a[1] * b[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Corners of the base in one line give no normal to divide by, and no volume.
    if (len == 0) return 0;
    const float h = (n[0] / len) * c[0] + (n[1] / len) * c[1] + (n[2] / len) * c[2];
    const float v = std::fabs(h) * (len * 0.5f) / 3;
    // Scaling edges by f scales the volume by its cube, which is taken out here.
    return static_cast<float>(v / (f * f * f));
}

namespace {

void add_tet_volumes(double *total)
{
    TetList &tets = mir_tet_list();
    for (int k = 0; k < tets.count; k++) {
        const MaterialTet &t = tets.tet[k];
        // Adds to what total already holds, so sums run on over many tetrahedra; the caller sets
        // the starting values.
        total[t.material] += tetrahedron_volume(t.x[0], t.x[1], t.x[2], t.x[3], t.y[0], t.y[1],
                                                t.y[2], t.y[3], t.z[0], t.z[1], t.z[2], t.z[3]);
    }
}

void add_tet_interfaces(MaterialSurface *s, const MaterialTet *pieces, int npieces, int zone, int nneigh,
                        const int *neigh, int nmat, const int *mats, const CornerWeightTable *table,
                        const int *const absent[4], const int kind[4], const int across[4])
{
    // The same faces as MIR_TET_FACE, but with corners ordered so that all four wind the same way
    // seen from outside the piece.
    static const int order[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {2, 1, 3}};
    auto is_null = [&](int m) { return mats[m] == 0; };
    for (int k = 0; k < npieces; k++) {
        const MaterialTet &tt = pieces[k];
        const int m = tt.material;
        for (int j = 0; j < 4; j++) {
            const int code = tt.face[j];
            if (code == 0) continue;
            int t, category_13 = 1;
            const bool cut = code > 0;
            if (cut) {
                t = code - 1;
            } else {
                const int u = -code - 1;
                if (kind[u] == 0) continue;
                t = across[u];
                if (t >= nmat) t = -1;
                // An original face is drawn only where the caller supplied flags for it and they
                // mark this piece's material.
                if (!absent[u] || absent[u][m] == 0) continue;
                if (kind[u] == 2) category_13 = 3;
            }
            const int d = order[j][0], e = order[j][1], c = order[j][2];
            const float pd[3] = {tt.x[d], tt.y[d], tt.z[d]}, pe[3] = {tt.x[e], tt.y[e], tt.z[e]},
                        pc[3] = {tt.x[c], tt.y[c], tt.z[c]};
            const int shared = cut ? 0 : 1;
            auto emit = [&](int mat, int other, int cat, bool reversed) {
                // Swapping the first two corners reverses the winding, so the triangle faces the
                // other way; the weights are swapped along with the positions.
                if (reversed)
                    add_surface_triangle(s, mat, other, cat, zone, nneigh, neigh, pe, tt.w[e], pd,
                                         tt.w[d], pc, tt.w[c], shared, table);
                else
                    add_surface_triangle(s, mat, other, cat, zone, nneigh, neigh, pd, tt.w[d], pe,
                                         tt.w[e], pc, tt.w[c], shared, table);
            };
            const bool mnull = is_null(m);
            // The piece beyond a cut carries the matching code and adds its own side, so just one
            // triangle is added here.
            if (cut) {
                if (!mnull) emit(m, t, 1, false);
                else if (!is_null(t)) emit(t, m, 2, false);
                else FatalMsg("Internal Error in boundnew3");
                continue;
            }
            // On an original face this piece adds both sides itself: its own, then, when there is
            // a material across, the reversed one.
            if (!mnull) {
                emit(m, t, category_13, false);
                if (t >= 0 && !is_null(t)) emit(t, m, 1, true);
                else if (t >= 0) emit(m, t, 2, true);
            } else if (t >= 0) {
                if (!is_null(t)) {
                    emit(t, m, 2, false);
                    emit(t, m, 1, true);
                } else {
                    emit(m, t, 2, true);
                }
            }
        }
    }
}

// The pieces of a zone carved whole before any of its surface is added,
// with what adding each tetrahedron's interfaces takes (copied: the
// callers' arrays change from one tetrahedron to the next).
struct HeldTet {
    int zone, nneigh, nmat;
    const int *mats;  // the selection's table, which outlives the zone
    // Offsets into the vectors of Held, not pointers, since those vectors may move their storage
    // as more tetrahedra are held.
    int first, count;  // pieces
    int neigh_at;      // nneigh ints
    int absent_at[4];  // nmat ints each, or -1 for none
    float weights[4][8];
    int kind[4], across[4];
};
struct Held {
    std::vector<MaterialTet> pieces;
    std::vector<HeldTet> tets;
    std::vector<int> ints;
};
// One store for the whole process, without a lock, unlike the piece list of each thread. It is
// never deleted, so no destructor runs on it at exit.
Held &held()
{
    static Held *h = new Held;
    return *h;
}

void hold_tet(int zone, int nneigh, const int *neigh, int nmat, const int *mats,
              const CornerWeightTable *table, const int *const absent[4], const int kind[4],
              const int across[4])
{
    TetList &tets = mir_tet_list();
    Held &h = held();
    HeldTet t;
    t.zone = zone;
    t.nneigh = nneigh;
    t.nmat = nmat;
    t.mats = mats;
    t.first = static_cast<int>(h.pieces.size());
    t.count = tets.count;
    h.pieces.insert(h.pieces.end(), tets.tet, tets.tet + tets.count);
    t.neigh_at = static_cast<int>(h.ints.size());
    h.ints.insert(h.ints.end(), neigh, neigh + (nneigh > 0 ? nneigh : 0));
    for (int u = 0; u < 4; u++) {
        // The offset is read before the insertion, so it points at the first of the nmat flags
        // appended next.
        t.absent_at[u] = absent[u] ? static_cast<int>(h.ints.size()) : -1;
        if (absent[u]) h.ints.insert(h.ints.end(), absent[u], absent[u] + nmat);
        std::memcpy(t.weights[u], table->w[u], sizeof t.weights[u]);
        t.kind[u] = kind[u];
        t.across[u] = across[u];
    }
    h.tets.push_back(t);
}

}  // namespace

void mir_hold_drop()
{
    Held &h = held();
    h.pieces.clear();
    h.tets.clear();
    h.ints.clear();
    // Room beyond a few zones of the largest kind is given back.
    if (h.pieces.capacity() > 4 * static_cast<size_t>(MIR_MAX_TETS)) {
        // clear() keeps a vector's capacity; swapping with an empty temporary is what frees it.
        std::vector<MaterialTet>().swap(h.pieces);
        std::vector<int>().swap(h.ints);
    }
}

void mir_hold_emit(MaterialSurface *s)
{
    Held &h = held();
    for (const HeldTet &t : h.tets) {
        const CornerWeightTable table = {{t.weights[0], t.weights[1], t.weights[2], t.weights[3]}};
        const int *absent[4];
        // Pointers are formed only now, when nothing more is being appended and the storage stays
        // put.
        for (int u = 0; u < 4; u++) absent[u] = t.absent_at[u] >= 0 ? h.ints.data() + t.absent_at[u] : nullptr;
        add_tet_interfaces(s, h.pieces.data() + t.first, t.count, t.zone, t.nneigh, h.ints.data() + t.neigh_at,
                           t.nmat, t.mats, &table, absent, t.kind, t.across);
    }
    // Emptying the store keeps these tetrahedra from being added again with the next zone.
    mir_hold_drop();
}

int decompose_tet_materials(MaterialSurface *s, int zone, int nneigh, const int *neigh, int nmat,
                            const int *mats, const TetCorner corner[4],
                            const CornerWeightTable *table, const int *const absent[4],
                            const int kind[4], const int across[4], const float *fraction,
                            double *total, int mode)
{
    TetList &tets = mir_tet_list();
    // Whatever the previous call left, including a split broken off by overflow, is discarded
    // here.
    tets.count = 0;
    const float x[4] = {corner[0].x, corner[1].x, corner[2].x, corner[3].x};
    const float y[4] = {corner[0].y, corner[1].y, corner[2].y, corner[3].y};
    const float z[4] = {corner[0].z, corner[1].z, corner[2].z, corner[3].z};
    for (int i = 0; i < nmat; i++) {
        // Materials with no share of the zone are not inserted, so their levels cannot claim any
        // part.
        if (fraction[i] == 0) continue;
        const float l[4] = {corner[0].levels[i], corner[1].levels[i], corner[2].levels[i],
                            corner[3].levels[i]};
        // Overflow returns before anything of this tetrahedron is held, added to the surface or
        // summed. Tetrahedra held earlier stay until mir_hold_emit or mir_hold_drop.
        if (insert_material_tets(i, x, y, z, l) != 0) return -1;
    }
    if (mode == MIR_CARVE_HOLD)
        hold_tet(zone, nneigh, neigh, nmat, mats, table, absent, kind, across);
    else if (mode)
        add_tet_interfaces(s, tets.tet, tets.count, zone, nneigh, neigh, nmat, mats, table, absent,
                           kind, across);
    else
        add_tet_volumes(total);
    return 0;
}
