// Material surfaces of a 3-D ucd block: zone fractions averaged to nodes
// and face centres, every zone cut into tetrahedra (faces shared by two
// zones split alike, through their smallest node) and carved by material.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/zone_shapes.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"

namespace {

// A zone shape as the carving sees it: faces as lists of local corner numbers, and reference
// corners that settle handedness without looking at a real, possibly distorted zone. Entries
// beyond nfaces or a face's size stay 0 and mean nothing.
struct ShapeFaces {
    int type, n, nfaces;
    int size[6];
    int face[6][4];  // counter-clockwise seen from inside the zone
    float ref[8][3];  // a zone of positive handedness
};

// The faces of a zone shape in the order the carving numbers them (the
// hexahedron cases below name faces by these numbers: opposite faces are
// 0 and 5, 1 and 3, 2 and 4), each a face of the shape's table starting at
// the corner from which the carving walks round it.
struct FaceOrder {
    int face[6];   // the face of engine/data/zone_shapes.h
    int start[6];  // its corner the walk starts from
};

// Evaluated at compile time from the shared shape tables, so the carving order cannot drift from
// them.
constexpr ShapeFaces ordered_faces(const kvx_shapes::ZoneShape &z, const FaceOrder &o)
{
    ShapeFaces s{};
    s.type = z.type;
    s.n = z.ncorners;
    s.nfaces = z.nfaces;
    for (int f = 0; f < z.nfaces; f++) {
        const int k = z.face_size[o.face[f]];
        s.size[f] = k;
        // The walk is rotated but not reversed: start 2 on a quadrilateral reads corners 2, 3, 0,
        // 1, which keeps the table's direction.
        for (int e = 0; e < k; e++) s.face[f][e] = z.faces[o.face[f]][(o.start[f] + e) % k];
    }
    for (int c = 0; c < z.ncorners; c++)
        for (int a = 0; a < 3; a++) s.ref[c][a] = z.corner[c][a];
    return s;
}

// Indices read across both lists: for the hexahedron, carving face 2 is table face 5 begun at its
// corner 1. kHexCases depends on this order, so a change here means rewriting those strings.
constexpr ShapeFaces kShapes[4] = {
    ordered_faces(kvx_shapes::ZONE_TET, {{0, 1, 2, 3}, {0, 0, 0, 0}}),
    ordered_faces(kvx_shapes::ZONE_PYRAMID, {{0, 3, 2, 1, 4}, {0, 1, 1, 1, 1}}),
    ordered_faces(kvx_shapes::ZONE_PRISM, {{0, 1, 2, 4, 3}, {0, 0, 0, 0, 0}}),
    ordered_faces(kvx_shapes::ZONE_HEX, {{0, 1, 5, 3, 4, 2}, {0, 0, 1, 2, 0, 2}}),
};

// Returns null for a type not in the table; index_zones turns that into a message before any zone
// is cut.
const ShapeFaces *shape_faces(int type)
{
    for (const ShapeFaces &s : kShapes)
        if (s.type == type) return &s;
    return nullptr;
}

// Hexahedron cases by canonical position (the smallest node at 7): corners
// a b c d and the canonical zone face of tetrahedron faces 0..3 ('-' inside).
const char *const kHexCases[8] = {
    "7320 2-30 7540 53-4 1520 104- 6572 521- 7502 ----",
    "7320 2-30 7540 53-4 6721 21-- 6571 5-1- 0271 --0- 0751 -4--",
    "7652 5-21 7032 32-0 4751 54-- 4071 3-4- 2571 --1- 2701 -0--",
    "7405 3-54 7265 25-1 3701 30-- 3271 2-0- 5071 --4- 5721 -1--",
    "7265 25-1 2735 2--- 2315 01-- 3701 30-- 7401 3--4 7541 5--4",
    "7540 53-4 5760 5--- 5610 14-- 6721 21-- 7321 2--0 7031 3--0",
    "7032 32-0 0742 3--- 0412 40-- 4751 54-- 7651 5--1 7261 2--1",
    "6571 5-1- 6721 21-- 7321 2--0 7031 3--0 7541 5--4 7401 3--4",
};

// Six times the volume, with its sign: corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) give 1. The
// factor does not matter because the caller looks at the sign alone.
float signed_volume(const float a[3], const float b[3], const float c[3], const float d[3])
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
                w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Corner order fixed to positive handedness; each tetrahedron face given
// the zone face holding its three corners.
void orient_and_place(const ShapeFaces &sh, int count, int tets[6][4], int faces[6][4])
{
    for (int t = 0; t < count; t++) {
        int *c = tets[t];
        // Judged on the reference corners, so the result depends on the shape and not on the mesh.
        // Corners must be settled first, as the faces below are numbered by corner position.
        if (signed_volume(sh.ref[c[0]], sh.ref[c[1]], sh.ref[c[2]], sh.ref[c[3]]) < 0)
            std::swap(c[2], c[3]);
        for (int u = 0; u < 4; u++) {
            faces[t][u] = -1;
            for (int f = 0; f < sh.nfaces && faces[t][u] < 0; f++) {
                int hits = 0;
                for (int q = 0; q < 3; q++)
                    for (int e = 0; e < sh.size[f]; e++)
                        if (sh.face[f][e] == c[MIR_TET_FACE[u][q]]) hits++;
                // A zone face that contains all three corners of the tetrahedron face is the one
                // it lies in; the search works for triangles and quadrilaterals. When none does,
                // the face is inside the zone and stays -1.
                if (hits == 3) faces[t][u] = f;
            }
        }
    }
}

// Reduces the hexahedron to eight cases: it is mirrored so that its smallest node stands at corner
// 7, which fixes the diagonals of the three faces meeting there. The other three faces choose
// their own diagonals by node number, which selects the case. Corners and faces are then mirrored
// back.
int hex_tets(const int *nodes, int tets[6][4], int faces[6][4])
{
    int u = 0;
    for (int k = 1; k < 8; k++)
        if (nodes[k] < nodes[u]) u = k;
    // Up to three mirrorings bring corner u to 7. Their combined effect on corner numbers is one
    // exclusive-or with s, which undoes itself. For u = 1 all three apply, s is 1 ^ 4 ^ 3 = 6, and
    // 7 ^ 6 is 1 again.
    const int r1 = u == 1 || u == 2 || u == 5 || u == 6;
    const int r2 = u <= 3;
    const int r3 = u == 0 || u == 1 || u == 4 || u == 5;
    const int s = r1 ^ (r2 * 4) ^ (r3 * 3);
    int g[6] = {0, 1, 2, 3, 4, 5};
    // Each mirroring exchanges one pair of opposite faces, so the face numbers need their own map
    // beside s.
    if (r1) std::swap(g[1], g[3]);
    if (r2) std::swap(g[0], g[5]);
    if (r3) std::swap(g[2], g[4]);
    auto A = [&](int k) { return nodes[k ^ s]; };
    // Each of these three faces is split along the diagonal holding its smallest node, so the zone
    // on the other side, seeing the same node numbers, splits it alike. With nodes 12 and 9 at
    // corners 1 and 6 against 10 and 11 at 2 and 5, 9 is below 10 and the diagonal is 1-6.
    const bool P = std::min(A(1), A(6)) < std::min(A(2), A(5));
    const bool Q = std::min(A(1), A(4)) < std::min(A(0), A(5));
    const bool R = std::min(A(1), A(3)) < std::min(A(0), A(2));
    static const int kCase[8] = {0, 1, 2, 6, 3, 5, 4, 7};  // by P + 2Q + 4R
    const char *p = kHexCases[kCase[P + 2 * Q + 4 * R]];
    int count = 0;
    // An odd number of mirrorings turns the tetrahedra inside out, which is put right below.
    const bool odd = (r1 + r2 + r3) & 1;
    while (*p) {
        // An entry is four corner digits, a blank and four face marks. With s = 6 the entry "7320
        // 2-30" gives corners 1, 5, 4, 6.
        for (int k = 0; k < 4; k++) tets[count][k] = (p[k] - '0') ^ s;
        for (int k = 0; k < 4; k++) faces[count][k] = p[5 + k] == '-' ? -1 : g[p[5 + k] - '0'];
        // Exchanging corners 2 and 3 restores the handedness. In this numbering they lie opposite
        // faces 2 and 0, so those two marks have to change places along with them.
        if (odd) {
            std::swap(tets[count][2], tets[count][3]);
            std::swap(faces[count][0], faces[count][2]);
        }
        // Nine characters per entry; the first case yields five tetrahedra, the others six.
        count++;
        p += 9;
        while (*p == ' ') p++;
    }
    return count;
}

}  // namespace

// Cuts a zone into tetrahedra on its own corners and returns how many, 0 for an unknown type. The
// choice of diagonals rests on node numbers alone, so two zones sharing a quadrilateral cut it the
// same way without consulting each other. collect_tet counts on this when it cuts a neighbour
// again.
int ucd_level1_tets(int type, const int *nodes, int tets[6][4], int faces[6][4])
{
    const ShapeFaces *sh = shape_faces(type);
    if (!sh) return 0;
    if (type == 38) return hex_tets(nodes, tets, faces);
    int count = 0;
    auto add = [&](int a, int b, int c, int d) {
        tets[count][0] = a;
        tets[count][1] = b;
        tets[count][2] = c;
        tets[count][3] = d;
        count++;
    };
    if (type == 34) {
        add(0, 1, 2, 3);
    } else if (type == 35) {
        // A pyramid's one quadrilateral is its base, split through its smallest node: an even
        // corner gives diagonal 0-2, an odd one 1-3. Base nodes 20, 7, 15, 9 have the smallest at
        // corner 1 and take 1-3.
        int m = 0;
        for (int k = 1; k < 4; k++)
            if (nodes[k] < nodes[m]) m = k;
        if (m % 2 == 0) {
            add(4, 0, 1, 2);
            add(4, 0, 2, 3);
        } else {
            add(4, 1, 2, 3);
            add(4, 3, 0, 1);
        }
    } else {
        // Prism: the two quad faces through the smallest node split through
        // it, the third through its own smallest node.
        static const int kEnd[2][3] = {{0, 3, 4}, {1, 2, 5}};
        // kEnd lists the two triangular ends so that equal positions are joined by an edge. Naming
        // the smallest node a0 and its end side lets one pattern serve all six corners.
        int v = 0;
        for (int k = 1; k < 6; k++)
            if (nodes[k] < nodes[v]) v = k;
        int side = 0, at = 0;
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < 3; k++)
                if (kEnd[e][k] == v) side = e, at = k;
        const int a0 = kEnd[side][at], a1 = kEnd[side][(at + 1) % 3], a2 = kEnd[side][(at + 2) % 3];
        const int b0 = kEnd[1 - side][at], b1 = kEnd[1 - side][(at + 1) % 3],
                  b2 = kEnd[1 - side][(at + 2) % 3];
        // This piece puts the diagonals a0-b1 and a0-b2 on the two quadrilaterals through the
        // smallest node, whatever happens on the third.
        add(a0, b0, b1, b2);
        // The third quadrilateral has the diagonals a1-b2 and a2-b1. With nodes 8 and 5 on the
        // first and 6 and 9 on the second, 5 is below 6 and a1-b2 is taken.
        if (std::min(nodes[a1], nodes[b2]) < std::min(nodes[a2], nodes[b1])) {
            add(a0, a1, a2, b2);
            add(a0, a1, b2, b1);
        } else {
            add(a0, a1, a2, b1);
            add(a0, b1, a2, b2);
        }
    }
    // The pieces above are listed without care for handedness, and their faces are not known yet;
    // both are settled here. The hexahedron brings its own through the table.
    orient_and_place(*sh, count, tets, faces);
    return count;
}

namespace {

// State of one block shared by the hooks, the carving and the mending. index_zones fills the
// topology, average the levels, and the scratch buffers are overwritten zone by zone, so two zones
// cannot be cut at the same time. The mesh pointers belong to the caller.
struct Ucd3 {
    const float *x, *y, *z;
    int nnodes, nzones, closed, level;
    const MirSeams *seams;  // none: every ghost zone lies in an outer layer
    const int *nodelist;
    std::vector<long> start;      // per zone: first entry in nodelist (-1: no zone)
    std::vector<const ShapeFaces *> shape;
    std::vector<long> face_at;    // per zone: first entry in slot
    std::vector<int> slot;        // per zone face: face table slot
    FaceTable ft;
    long nslots;
    std::vector<int> occ;         // occurrences per node
    std::vector<int> zfirst, zlist;  // zones per node
    std::vector<float> node, face;   // [material][node or slot]
    std::vector<int> presence;       // [material][slot]
    std::vector<int> zones;          // zones decomposed, in order
    std::vector<int> neigh, stamp;
    // A zone is already in neigh when its stamp equals this number, so the marks need no clearing
    // between zones.
    int stamp_now = 0;
    ZoneFractions *zf;
    MaterialSurface *s;
    // Record 0 is for faces inside the zone, record f + 1 for zone face f, of which there are at
    // most six.
    std::vector<int> flags;    // 7 records x materials
    std::vector<float> levels; // 6 corners x materials
    std::vector<int> slot_zone;       // per face slot: its two zones (-1 for none)
    std::vector<unsigned char> in_pass;  // per zone: decomposed
    MirZoneTies ties;                 // the final pass's zones with ties
    std::vector<float> across_buf;
};

// Recomputes the node and face averages from the working fractions. It runs at the start and again
// as the recompute hook, because the correcting passes change zf.work and the carving would
// otherwise use old levels. It starts from zero, so it may be repeated freely.
void average(Ucd3 &u)
{
    const ZoneFractions &zf = *u.zf;
    std::fill(u.node.begin(), u.node.end(), 0.0f);
    std::fill(u.face.begin(), u.face.end(), 0.0f);
    for (int z = 0; z < u.nzones; z++) {
        if (u.start[z] < 0) continue;
        const ShapeFaces &sh = *u.shape[z];
        const int *nd = u.nodelist + u.start[z];
        for (int m = 0; m < zf.nuse; m++) {
            const float f = zf_fraction(&zf, zf.work, m, z);
            float *nv = u.node.data() + static_cast<long>(m) * u.nnodes;
            for (int c = 0; c < sh.n; c++)
                if (u.occ[nd[c]] > 0) nv[nd[c]] += f / u.occ[nd[c]];
            float *fv = u.face.data() + m * u.nslots;
            for (int f2 = 0; f2 < sh.nfaces; f2++) {
                const int sl = u.slot[u.face_at[z] + f2];
                fv[sl] += f / u.ft.mult[sl];
            }
        }
    }
}

// The zone across face f of real zone z, or -1 when the face lies on the
// mesh's boundary: no zone shares it, or a ghost zone that is not at a seam
// with another block (an outer ghost layer).
int zone_across(const Ucd3 &u, int z, int f)
{
    // slot_zone holds the two zones of the face, so the other one is whichever is not z.
    const int sl = u.slot[u.face_at[z] + f];
    const int a = u.slot_zone[2 * sl], b = u.slot_zone[2 * sl + 1];
    const int n = a == z ? b : a;
    // A neighbour that is cut too needs no further test. What remains is a ghost zone, which
    // counts as a neighbour only if its face lies at a seam.
    if (n < 0 || u.in_pass[n]) return n;
    if (!u.seams) return -1;
    const ShapeFaces &sh = *u.shape[z];
    const int *nd = u.nodelist + u.start[z];
    float p[4][3];
    for (int e = 0; e < sh.size[f]; e++) {
        const int node = nd[sh.face[f][e]];
        p[e][0] = u.x[node], p[e][1] = u.y[node], p[e][2] = u.z[node];
    }
    return u.seams->has(p, sh.size[f]) ? n : -1;
}

// The record of zone face f of zone z.
void face_record(Ucd3 &u, int z, int f, MirFaceRecord *r, int *flags)
{
    // Describes what lies beyond the face: nothing (kind 2) or another zone (kind 1). The flags
    // are written into the caller's buffer and the record points at them, so they must stay in
    // place while the record is used.
    const ZoneFractions &zf = *u.zf;
    const int sl = u.slot[u.face_at[z] + f];
    r->absent = flags;
    if (u.ft.mult[sl] < 2 || zone_across(u, z, f) < 0) {
        r->kind = 2;
        r->across = -2;
        // On the mesh's boundary the flag is the same for all materials: closed decides whether
        // they are taken to end there.
        for (int m = 0; m < zf.nuse; m++) flags[m] = u.closed;
        return;
    }
    r->kind = 1;
    r->across = 0;
    float best = 0;
    for (int m = 0; m < zf.nuse; m++) {
        // The face level is the mean of two zones, so twice the mean less this zone's own fraction
        // is the fraction across: own 0.2 and mean 0.4 give 0.6. The highest wins, and on a tie
        // the material with the lower index.
        const float v = 2 * u.face[m * u.nslots + sl] - zf_fraction(&zf, zf.work, m, z);
        if (m == 0 || v > best) {
            best = v;
            r->across = m;
        }
        // A count of 1 on a shared face means that one of its two zones has the material and the
        // other does not, so the material ends at this face.
        flags[m] = u.presence[m * u.nslots + sl] == 1;
    }
}

// Lists z first and then the zones that share a node with it, each once, and returns their number.
// The list is valid until the next call; mend_single_zones relies on z standing at position 0.
int build_neighbourhood(Ucd3 &u, int z)
{
    u.neigh.clear();
    // Before the counter can overflow the stamps are cleared and counting restarts at 1, as old
    // stamps could otherwise match a reused number.
    if (++u.stamp_now == 0x7fffffff) {
        std::fill(u.stamp.begin(), u.stamp.end(), 0);
        u.stamp_now = 1;
    }
    u.neigh.push_back(z);
    u.stamp[z] = u.stamp_now;
    const int *nd = u.nodelist + u.start[z];
    for (int c = 0; c < u.shape[z]->n; c++)
        for (int k = u.zfirst[nd[c]]; k < u.zfirst[nd[c] + 1]; k++) {
            const int o = u.zlist[k];
            if (u.stamp[o] == u.stamp_now) continue;
            u.stamp[o] = u.stamp_now;
            u.neigh.push_back(o);
        }
    return static_cast<int>(u.neigh.size());
}

// Where a tetrahedron of a zone lies: the node at each of its corners (-1
// for a centre or a midpoint), and the zone face each of its faces lies in
// (-1 inside the zone).
struct TetPlace {
    int node[4];
    int face[4];
};

// Each tetrahedron of zone z in order, with its corners, corner weights,
// face records and place, to run(corners, table, faces, place); false when
// run fails.
template <class Run> bool zone_tets(Ucd3 &u, int z, Run &&run)
{
    // Levels 1 to 3 cut finer and finer: on the corners alone, then about the zone and face
    // centres, then with the edges halved too. A hexahedron gives 5 or 6, 24 and 48 tetrahedra.
    // The order is the same each time for the same zone, which decompose_zone needs to match its
    // two walks.
    const ZoneFractions &zf = *u.zf;
    const int nuse = zf.nuse;
    const ShapeFaces &sh = *u.shape[z];
    const int *nd = u.nodelist + u.start[z];
    MirFaceRecord rec[6], inside = {0, -1, nullptr};
    int *flags = u.flags.data();
    // Inside a zone no material is absent on the other side, so record 0 is all zeros.
    for (int m = 0; m < nuse; m++) flags[m] = 0;
    inside.absent = flags;
    // With three materials, the flags of face 2 fill entries 9 to 11.
    for (int f = 0; f < sh.nfaces; f++) face_record(u, z, f, &rec[f], flags + (f + 1) * nuse);
    // The level buffer is refilled for the following tetrahedra, so a run that wants to keep
    // levels beyond its call has to copy them.
    float *lv = u.levels.data();
    const float *at = u.s->frame.origin;  // the zone is carved in the surface's frame
    auto pos = [&](int c, float p[3]) {
        p[0] = u.x[nd[c]] - at[0];
        p[1] = u.y[nd[c]] - at[1];
        p[2] = u.z[nd[c]] - at[2];
    };
    auto node_levels = [&](int c, float *out) {
        for (int m = 0; m < nuse; m++) out[m] = u.node[static_cast<long>(m) * u.nnodes + nd[c]];
    };
    // At this level the zone's own fractions do not enter as a corner: they act through the node
    // averages and, on zone faces, through the records.
    if (u.level == 1) {
        int tets[6][4], faces[6][4];
        const int count = ucd_level1_tets(sh.type, nd, tets, faces);
        for (int t = 0; t < count; t++) {
            TetCorner tc[4];
            float w[4][8];
            CornerWeightTable table;
            const MirFaceRecord *f[4];
            TetPlace place;
            for (int k = 0; k < 4; k++) {
                const int c = tets[t][k];
                float p[3];
                pos(c, p);
                node_levels(c, lv + k * nuse);
                tc[k] = {p[0], p[1], p[2], lv + k * nuse};
                // Weights refer to the zone's own corners. A tetrahedron corner that is a zone
                // corner has weight 1 there and 0 elsewhere.
                for (int q = 0; q < 8; q++) w[k][q] = q == c ? 1.0f : 0.0f;
                table.w[k] = w[k];
                f[k] = faces[t][k] >= 0 ? &rec[faces[t][k]] : &inside;
                place.node[k] = nd[c];
                place.face[k] = faces[t][k];
            }
            if (!run(tc, &table, f, place)) return false;
        }
        return true;
    }
    float zc[3] = {0, 0, 0}, zw[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < sh.n; c++) {
        float p[3];
        pos(c, p);
        for (int a = 0; a < 3; a++) zc[a] += p[a];
        // The centre weighs the corners equally, 0.125 each in a hexahedron; entries beyond the
        // shape's corners stay 0.
        zw[c] = 1.0f / sh.n;
    }
    for (float &v : zc) v /= sh.n;
    float *zl = lv, *fl = lv + nuse, *ql = lv + 2 * nuse, *el = lv + 4 * nuse;
    // The zone centre takes the zone's own fractions, not an average, so a correction to the zone
    // acts here in full.
    zf_fractions(&zf, zf.work, z, zl);
    const TetCorner Z = {zc[0], zc[1], zc[2], zl};
    for (int f = 0; f < sh.nfaces; f++) {
        const int k = sh.size[f];
        const int sl = u.slot[u.face_at[z] + f];
        for (int m = 0; m < nuse; m++) fl[m] = u.face[m * u.nslots + sl];
        float fc[3] = {0, 0, 0}, fw[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int e = 0; e < k; e++) {
            float p[3];
            pos(sh.face[f][e], p);
            for (int a = 0; a < 3; a++) fc[a] += p[a];
            fw[sh.face[f][e]] = 1.0f / k;
        }
        for (float &v : fc) v /= k;
        const TetCorner F = {fc[0], fc[1], fc[2], fl};
        // Z is corner 0 of each tetrahedron and face 3 lies opposite it, so face 3 alone is part
        // of the zone face; the other three are inside.
        const MirFaceRecord *recs[4] = {&inside, &inside, &inside, &rec[f]};
        for (int e = 0; e < k; e++) {
            const int c0 = sh.face[f][e], c1 = sh.face[f][(e + 1) % k];
            float p0[3], p1[3], w0[8] = {0, 0, 0, 0, 0, 0, 0, 0}, w1[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            pos(c0, p0);
            pos(c1, p1);
            w0[c0] = 1;
            w1[c1] = 1;
            node_levels(c0, ql);
            node_levels(c1, ql + nuse);
            const TetCorner Q0 = {p0[0], p0[1], p0[2], ql}, Q1 = {p1[0], p1[1], p1[2], ql + nuse};
            if (u.level == 2) {
                // Faces run counter-clockwise seen from inside, so Q1 has to stand before Q0 for
                // positive handedness. The halves at level 3 keep the pattern, with E in the place
                // of Q1 and then of Q0.
                const TetCorner tc[4] = {Z, F, Q1, Q0};
                const CornerWeightTable table = {{zw, fw, w1, w0}};
                const TetPlace place = {{-1, -1, nd[c1], nd[c0]}, {-1, -1, -1, f}};
                if (!run(tc, &table, recs, place)) return false;
                continue;
            }
            // The midpoint's levels are the mean of the two nodes, so every zone around the edge
            // computes the same values and the surfaces meet there.
            for (int m = 0; m < nuse; m++) el[m] = 0.5f * (ql[m] + ql[nuse + m]);
            float ew[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            ew[c0] = ew[c1] = 0.5f;
            const TetCorner E = {0.5f * (p0[0] + p1[0]), 0.5f * (p0[1] + p1[1]),
                                 0.5f * (p0[2] + p1[2]), el};
            const TetCorner t0[4] = {Z, F, E, Q0}, t1[4] = {Z, F, Q1, E};
            const CornerWeightTable w0t = {{zw, fw, ew, w0}}, w1t = {{zw, fw, w1, ew}};
            const TetPlace pl0 = {{-1, -1, -1, nd[c0]}, {-1, -1, -1, f}},
                           pl1 = {{-1, -1, nd[c1], -1}, {-1, -1, -1, f}};
            if (!run(t0, &w0t, recs, pl0) || !run(t1, &w1t, recs, pl1)) return false;
        }
    }
    return true;
}


// Whether two materials present tie for the highest level at a point of
// zone z whose levels its tetrahedra take: a node and, at levels 2 and 3,
// the zone centre, a face centre or an edge midpoint.
bool zone_ties(const Ucd3 &u, int z, const float *fraction)
{
    // The points visited must match the corners zone_tets builds at the same level: a point added
    // there has to be added here, or its ties go unnoticed. It stops at the first tie found.
    const ZoneFractions &zf = *u.zf;
    const int nuse = zf.nuse;
    const ShapeFaces &sh = *u.shape[z];
    const int *nd = u.nodelist + u.start[z];
    std::vector<float> l(nuse);
    auto node = [&](int c, float *out) {
        for (int m = 0; m < nuse; m++) out[m] = u.node[static_cast<long>(m) * u.nnodes + nd[c]];
    };
    for (int c = 0; c < sh.n; c++) {
        node(c, l.data());
        if (mir_point_ties(l.data(), nuse, fraction)) return true;
    }
    if (u.level == 1) return false;
    zf_fractions(&zf, zf.work, z, l.data());
    if (mir_point_ties(l.data(), nuse, fraction)) return true;
    std::vector<float> l1(nuse);
    for (int f = 0; f < sh.nfaces; f++) {
        const int sl = u.slot[u.face_at[z] + f];
        for (int m = 0; m < nuse; m++) l[m] = u.face[m * u.nslots + sl];
        if (mir_point_ties(l.data(), nuse, fraction)) return true;
        if (u.level < 3) continue;
        for (int e = 0; e < sh.size[f]; e++) {
            node(sh.face[f][e], l.data());
            node(sh.face[f][(e + 1) % sh.size[f]], l1.data());
            for (int m = 0; m < nuse; m++) l[m] = 0.5f * (l[m] + l1[m]);
            if (mir_point_ties(l.data(), nuse, fraction)) return true;
        }
    }
    return false;
}

// A tetrahedron of zone z held for the ties: for each face in a face the
// zone shares with a zone that is cut too, the levels at the corner of the
// tetrahedron across it in that zone.  Of two zones the one with the lower
// number emits an interface on their face.
void collect_tet(Ucd3 &u, int z, const TetCorner tc[4], const MirFaceRecord *const f[4],
                 const TetPlace &place)
{
    // Supplies ties.collect with the levels beyond each face that this zone answers for; the other
    // faces keep a null pointer.
    const ZoneFractions &zf = *u.zf;
    std::vector<float> &lv = u.across_buf;
    lv.assign(static_cast<size_t>(4) * zf.nuse, 0.0f);
    const float *across[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 4; k++) {
        if (place.face[k] < 0) continue;
        const int n = zone_across(u, z, place.face[k]);
        // Of zones 4 and 9, both cut, 4 keeps the face and 9 skips it, so an interface on it is
        // not made twice. A ghost zone at a seam is not cut in this block, so its number does not
        // matter.
        if (n < 0 || (n < z && u.in_pass[n])) continue;
        float *out = lv.data() + k * zf.nuse;
        if (u.level > 1) {
            zf_fractions(&zf, zf.work, n, out);  // the centre of the zone across
        } else {
            // The tetrahedron of the zone across on this face: its fourth node.
            int nodes[3];
            // Held as global node numbers, because local corner numbers mean nothing in the other
            // zone.
            for (int e = 0; e < 3; e++) nodes[e] = place.node[MIR_TET_FACE[k][e]];
            const int *nn = u.nodelist + u.start[n];
            int tets[6][4], faces[6][4];
            // The neighbour is cut again exactly as its own turn would cut it. As both zones split
            // a shared face alike, one of its tetrahedra has these three nodes, and its remaining
            // node is the one wanted.
            const int count = ucd_level1_tets(u.shape[n]->type, nn, tets, faces);
            int fourth = -1;
            for (int t = 0; t < count && fourth < 0; t++) {
                int hits = 0, other = -1;
                for (int c = 0; c < 4; c++) {
                    const int node = nn[tets[t][c]];
                    if (node == nodes[0] || node == nodes[1] || node == nodes[2]) hits++;
                    else other = node;
                }
                if (hits == 3) fourth = other;
            }
            // Without a matching tetrahedron the face is left as if there were nothing across.
            if (fourth < 0) continue;
            for (int m = 0; m < zf.nuse; m++) out[m] = u.node[static_cast<long>(m) * u.nnodes + fourth];
        }
        across[k] = out;
    }
    u.ties.collect(tc, f, across);
}

// The hook that cuts one zone. It returns the volume of its tetrahedra, or -1 when a cut fails. In
// the modes that are not 0 and where materials tie, the zone is walked twice: first to gather its
// tetrahedra, then to carve them with the records the ties produced.
double decompose_zone(void *data, int z, const float *fraction, double *total, int mode)
{
    Ucd3 &u = *static_cast<Ucd3 *>(data);
    const ZoneFractions &zf = *u.zf;
    const int nneigh = build_neighbourhood(u, z);
    const bool ties = mode && zone_ties(u, z, fraction);
    if (ties) {
        u.ties.reset(zf.nuse);
        zone_tets(u, z,
                  [&](const TetCorner tc[4], const CornerWeightTable *, const MirFaceRecord *const f[4],
                      const TetPlace &place) {
                      collect_tet(u, z, tc, f, place);
                      return true;
                  });
        // Ties are resolved after the whole zone has been collected, so that the decision can take
        // all of its tetrahedra into account.
        u.ties.resolve(fraction);
    }
    double volume = 0;
    // Counts tetrahedra in the second walk. u.ties.record finds its entry by this number, so both
    // walks must visit the tetrahedra in the same order and none may be skipped.
    int ordinal = 0;
    const bool ok = zone_tets(
        u, z,
        [&](const TetCorner tc[4], const CornerWeightTable *t, const MirFaceRecord *const f[4],
            const TetPlace &) {
            const MirFaceRecord *g[4] = {f[0], f[1], f[2], f[3]};
            // Where the ties left a record for a face it replaces the ordinary one; the other
            // faces keep theirs.
            if (ties)
                for (int k = 0; k < 4; k++)
                    if (const MirFaceRecord *r = u.ties.record(ordinal, k)) g[k] = r;
            ordinal++;
            const double v = mir_zone_tet(u.s, &zf, z, nneigh, u.neigh.data(), tc, t, g, fraction,
                                          total, mode);
            if (v < 0) return false;
            volume += v;
            return true;
        });
    return ok ? volume : -1;
}

// A zone cut with one material emits whole faces of its tetrahedra where
// its material ends, while a zone beside it holding two materials may cut
// an edge of such a face where they cross.  Every triangle of such a zone
// takes the points of its material that lie inside its edges: split in a
// fan from the corner across when they lie on one edge, else from its
// centre.
void mend_single_zones(Ucd3 &u)
{
    // Runs after the final pass, since it needs the vertices of all neighbours in place. For each
    // zone and material it first sorts the triangles into kept and split, then shortens the zone's
    // rows, and last adds the pieces.
    MaterialSurface *s = u.s;
    SurfaceZones *zs = s->zones;
    const ZoneFractions &zf = *u.zf;
    // Weights of a triangle's three corners within the triangle itself, from which the pieces'
    // points are described.
    static const float kCorner[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    static const float kZero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<SurfaceTri> keep;
    struct Split {
        SurfaceTri t;
        MirEdgePoints edge[3];
        float w[3][8];  // each corner's weights of zone z's nodes
    };
    std::vector<Split> split;
    // The weights of vertex g of material m over zone z's nodes: a vertex
    // another zone of the neighbourhood made weighs that zone's nodes.
    // False when it weighs a node zone z does not have.
    auto weights_in = [&](int m, long g, int z, int nneigh, float out[8]) {
        // Finds the zone that made the vertex by searching the neighbourhood's rows, because the
        // stored weights refer to that zone's corners and have to be carried over by node number.
        SurfaceVertex c;
        surface_vertex(s, m, g, &c);
        int maker = -1;
        for (int k = 0; k < nneigh && maker < 0; k++) {
            const long at = zs->row_at(m, u.neigh[k]);
            if (at < 0) continue;
            const SurfaceZoneRows &r = zs->row(at);
            for (int i = 0; i < r.vcount && maker < 0; i++)
                if (surface_row_vertex(s, r, i) == g) maker = u.neigh[k];
        }
        if (maker < 0) return false;
        if (maker == z) {
            std::memcpy(out, c.weights, sizeof c.weights);
            return true;
        }
        const int *own = u.nodelist + u.start[z], *other = u.nodelist + u.start[maker];
        for (int q = 0; q < 8; q++) out[q] = 0;
        for (int q = 0; q < u.shape[maker]->n; q++) {
            if (c.weights[q] == 0) continue;
            int at = -1;
            for (int p = 0; p < u.shape[z]->n && at < 0; p++)
                if (own[p] == other[q]) at = p;
            if (at < 0) {
                // A weight that is only rounding noise may be dropped; a real one on a node z
                // lacks makes the vertex impossible to express in z.
                if (std::fabs(c.weights[q]) > 1e-6f) return false;
                continue;
            }
            out[at] += c.weights[q];
        }
        return true;
    };
    for (int z : u.zones) {
        if (zf_present(&zf, z) != 1) continue;
        const int nneigh = build_neighbourhood(u, z);
        // Points on the edges come from zones holding several materials, so a zone without such a
        // neighbour needs no mending. The search starts at 1 because entry 0 is the zone itself.
        bool cut_near = false;
        for (int k = 1; k < nneigh && !cut_near; k++)
            cut_near = u.in_pass[u.neigh[k]] && zf_present(&zf, u.neigh[k]) > 1;
        if (!cut_near) continue;
        for (int m = 0; m < s->nmat; m++) {
            const long at = zs->row_at(m, z);
            if (at < 0 || zs->row(at).tcount == 0) continue;
            SurfaceStore &st = surface_zone_store(s, m, z);
            keep.clear();
            split.clear();
            {
                SurfaceZoneRows &r = zs->row(at);
                for (int k = 0; k < r.tcount; k++) {
                    Split sp;
                    sp.t = st.tri.at(r.tstart + static_cast<long>(k));
                    bool any = false;
                    for (int e = 0; e < 3; e++) {
                        const SurfaceKey &a = surface_key(s, m, sp.t.v[e]), &b = surface_key(s, m, sp.t.v[(e + 1) % 3]);
                        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
                        // Corner positions are compared as stored, in the surface's frame. Both
                        // are passed in the triangle's direction, so the points found can be
                        // placed between them.
                        mir_points_on_edge(s, m, u.neigh.data(), nneigh, pa, pb, &sp.edge[e]);
                        any = any || sp.edge[e].count > 0;
                    }
                    // The points made between the corners weigh zone z's
                    // nodes as the corners do.
                    for (int q = 0; q < 3 && any; q++) any = weights_in(m, sp.t.v[q], z, nneigh, sp.w[q]);
                    // A triangle with a corner whose weights could not be carried over is kept
                    // whole as well.
                    if (any) split.push_back(sp);
                    else keep.push_back(sp.t);
                }
                if (split.empty()) continue;
                // The kept triangles are packed to the front of the zone's rows and the count
                // shrinks to them. With 5 triangles and 2 to split, 3 remain in the first places
                // before the pieces are added.
                r.tcount = 0;
                for (const SurfaceTri &t : keep) st.tri.at(r.tstart + static_cast<long>(r.tcount++)) = t;
            }
            for (const Split &sp : split) {
                // (Copied: adding triangles may move the rows.)
                float p[3][3];
                const float(&cw8)[3][8] = sp.w;
                int category = 0;
                for (int q = 0; q < 3; q++) {
                    // The split triangle is gone from the rows, so it gives up its use of each
                    // corner's normal before its pieces are added.
                    surface_normal(s, m, sp.t.v[q]).uses--;
                    const SurfaceKey &c = surface_key(s, m, sp.t.v[q]);  // in the frame
                    p[q][0] = c.x;
                    p[q][1] = c.y;
                    p[q][2] = c.z;
                    category = c.category;
                }
                // The ring of the triangle: its corners and the points between.
                std::vector<std::array<float, 3>> ring;
                std::vector<std::array<float, 4>> weight;
                int first_edge = -1, edges = 0;
                for (int e = 0; e < 3; e++) {
                    ring.push_back({p[e][0], p[e][1], p[e][2]});
                    weight.push_back({kCorner[e][0], kCorner[e][1], kCorner[e][2], 0});
                    const int e1 = (e + 1) % 3;
                    // Remembers where in the ring the first edge with points begins; the corner
                    // across is found from it.
                    if (sp.edge[e].count && first_edge < 0) first_edge = static_cast<int>(ring.size()) - 1;
                    edges += sp.edge[e].count > 0;
                    for (int k = 0; k < sp.edge[e].count; k++) {
                        const MirEdgePoint &x = sp.edge[e].point[k];
                        ring.push_back({x.p[0], x.p[1], x.p[2]});
                        std::array<float, 4> w = {0, 0, 0, 0};
                        // A point at t = 0.25 from corner e weighs that corner 0.75 and the next
                        // one 0.25.
                        w[e] = 1 - x.t;
                        w[e1] = x.t;
                        weight.push_back(w);
                    }
                }
                // The table has four rows because it is made for tetrahedra; a triangle fills
                // three and the fourth is zero.
                const CornerWeightTable table = {{cw8[0], cw8[1], cw8[2], kZero}};
                const int n = static_cast<int>(ring.size());
                auto tri = [&](const float *a, const float *wa, const float *b, const float *wb,
                               const float *c, const float *wc) {
                    add_surface_triangle(s, m, sp.t.other, category, z, nneigh, u.neigh.data(), a,
                                         wa, b, wb, c, wc, 1, &table);
                };
                // With points on one edge, no two neighbours in the fan line up with the far
                // corner. One point on edge 0 gives the ring c0, P, c1, c2 and apex 3, that is c2,
                // and the two triangles c2 c0 P and c2 P c1.
                if (edges == 1) {
                    // From the corner across the edge, round the ring.
                    const int apex = (first_edge + n - 1) % n;
                    for (int k = 1; k + 1 < n; k++) {
                        const int b = (apex + k) % n, c = (apex + k + 1) % n;
                        tri(ring[apex].data(), weight[apex].data(), ring[b].data(), weight[b].data(),
                            ring[c].data(), weight[c].data());
                    }
                    continue;
                }
                // With points on two or three edges, each corner touches an edge that has some,
                // and a fan from it would contain triangles without area. The centre avoids that
                // and gives one triangle per ring entry.
                float centre[3], cw[4] = {1.0f / 3, 1.0f / 3, 1.0f / 3, 0};
                for (int a = 0; a < 3; a++) centre[a] = (p[0][a] + p[1][a] + p[2][a]) / 3;
                for (int k = 0; k < n; k++) {
                    const int b = (k + 1) % n;
                    tri(centre, cw, ring[k].data(), weight[k].data(), ring[b].data(), weight[b].data());
                }
            }
        }
    }
}

// The passes know the block through these hooks and the untyped pointer. They address zones by
// position in u.zones, so ghost zones outside that list are not cut.
int hook_count(void *data) { return static_cast<int>(static_cast<Ucd3 *>(data)->zones.size()); }
int hook_zone(void *data, int k) { return static_cast<Ucd3 *>(data)->zones[k]; }
void hook_recompute(void *data) { average(*static_cast<Ucd3 *>(data)); }

// Zone starts, shapes and face slots; -1 after a message when the zone
// list does not fit its counts, node numbers or shape types.
int index_zones(Ucd3 &u, int lnodelist, int nshapes, const int *shapecnt, const int *shapesize,
                const int *shapetype)
{
    // The lists are checked completely in a first walk, before calc_faces and the second walk use
    // node numbers and shape types as indices.
    if (nshapes < 0 || lnodelist < 0 || u.nzones < 0 || u.nnodes < 0 ||
        (nshapes > 0 && (!shapecnt || !shapesize || !shapetype || !u.nodelist))) {
        ErrorMsg("Material surface: bad zone list counts");
        return -1;
    }
    long pos = 0, zone = 0;
    ZoneWalk walk(u.nodelist, lnodelist, nshapes, shapecnt, shapesize, shapetype);
    for (int g = 0; g < nshapes; g++) {
        ZoneGroup zg;
        if (!walk.next(&zg) || zone + shapecnt[g] > u.nzones) {
            ErrorMsg("Material surface: the zone list is longer than its node list or zone count");
            return -1;
        }
        // An empty group may carry any type or size, as no zone of it is looked up.
        if (shapecnt[g] > 0) {
            const ShapeFaces *sh = shape_faces(shapetype[g]);
            if (!sh) {
                ErrorMsg("Unsupported type in calc_faces");
                return -1;
            }
            // The face tables number corners up to the shape's own count, so a zone listed with
            // another number of nodes would be read beyond its entries.
            if (sh->n != shapesize[g]) {
                ErrorMsgf("Material surface: zones of shape type %d with %d nodes", shapetype[g],
                          shapesize[g]);
                return -1;
            }
        }
        zone += shapecnt[g];
    }
    if (calc_faces(u.nnodes, nshapes, shapesize, shapecnt, shapetype, u.nodelist, -1, -1, &u.ft) != 0)
        return -1;
    u.start.assign(u.nzones, -1);
    u.shape.assign(u.nzones, nullptr);
    u.face_at.assign(u.nzones, 0);
    u.occ.assign(u.nnodes, 0);
    u.nslots = 0;
    // Slots are numbered by runs per node; the largest end of a run is the size the face arrays
    // need.
    for (int n = 0; n < u.nnodes; n++)
        u.nslots = std::max(u.nslots, static_cast<long>(u.ft.first[n]) + u.ft.count[n]);
    pos = 0;
    zone = 0;
    for (int g = 0; g < nshapes; g++)
        for (int k = 0; k < shapecnt[g]; k++, zone++, pos += shapesize[g]) {
            const ShapeFaces *sh = shape_faces(shapetype[g]);
            u.start[zone] = pos;
            u.shape[zone] = sh;
            // Taken before this zone's faces are appended, so it points at its face 0.
            u.face_at[zone] = static_cast<long>(u.slot.size());
            const int *nd = u.nodelist + pos;
            for (int c = 0; c < sh->n; c++) u.occ[nd[c]]++;
            for (int f = 0; f < sh->nfaces; f++) {
                int v[4];
                const int size = sh->size[f];  // 3 or 4
                for (int e = 0; e < size; e++) v[e] = nd[sh->face[f][e]];
                // The face table files a face under its smallest node with the next two beside it,
                // so the nodes are sorted first. Nodes 9, 4, 12, 7 become 4, 7, 9, 12 and are
                // found as 4, 7, 9; the fourth is not compared.
                for (int a = 1; a < size; a++)
                    for (int b = a; b > 0 && v[b - 1] > v[b]; b--) std::swap(v[b - 1], v[b]);
                int found = -1;
                for (int s = 0; s < u.ft.count[v[0]] && found < 0; s++) {
                    const int sl = u.ft.first[v[0]] + s;
                    if (u.ft.second[sl] == v[1] && u.ft.third[sl] == v[2]) found = sl;
                }
                if (found < 0) FatalMsg("Internal error in plot_bound_ucd3_new\n");
                u.slot.push_back(found);
                // New entries start at -1, which zone_across reads as no zone. Zones arrive in
                // ascending order, so the lower number of a pair stands first.
                if (static_cast<long>(u.slot_zone.size()) < 2 * (found + 1))
                    u.slot_zone.resize(2 * (found + 1), -1);
                int *owners = &u.slot_zone[2 * found];
                if (owners[0] < 0) owners[0] = static_cast<int>(zone);
                else if (owners[1] < 0) owners[1] = static_cast<int>(zone);
            }
        }
    // Zones of every node, ascending.
    u.zfirst.assign(u.nnodes + 1, 0);
    // Counted one place further on, so that after summing zfirst[n] is where node n's zones begin
    // and zfirst[n + 1] where they end.
    for (int z = 0; z < u.nzones; z++)
        if (u.start[z] >= 0)
            for (int c = 0; c < u.shape[z]->n; c++) u.zfirst[u.nodelist[u.start[z] + c] + 1]++;
    for (int n = 0; n < u.nnodes; n++) u.zfirst[n + 1] += u.zfirst[n];
    u.zlist.assign(u.zfirst[u.nnodes], -1);
    std::vector<int> fill(u.zfirst.begin(), u.zfirst.end() - 1);
    for (int z = 0; z < u.nzones; z++)
        if (u.start[z] >= 0)
            for (int c = 0; c < u.shape[z]->n; c++) {
                const int n = u.nodelist[u.start[z] + c];
                // Zones are visited in ascending order, so a repeat of the same zone at a node can
                // only be the last entry written.
                if (fill[n] > u.zfirst[n] && u.zlist[fill[n] - 1] == z) continue;
                u.zlist[fill[n]++] = z;
            }
    // Close the gaps of nodes listed twice by one zone.
    for (int n = 0; n < u.nnodes; n++)
        for (int k = fill[n]; k < u.zfirst[n + 1]; k++) u.zlist[k] = u.zlist[u.zfirst[n]];
    u.stamp.assign(u.nzones, 0);
    // Groups decomposed as a whole when their first zone is real.
    return 0;
}

}  // namespace

// A ucd block's surface between its start and its final pass.
struct MirUcd3Job {
    // The hooks point at this member, so a job stays where it was allocated and is passed on by
    // pointer.
    Ucd3 u;
    ZoneFractions zf;
    int iter = 0;
    MaterialSurface *s = nullptr;
    PassHooks hooks{};
    // Frees whatever the job still holds; mir_ucd3_finish takes the surface out beforehand.
    ~MirUcd3Job()
    {
        free_zone_fractions(&zf);
        free_face_table(&u.ft);
        mir_free_surface(s);
    }
};

// Builds a block up to the point where passes can run, and returns null after a message when the
// zone list or the material data do not fit. The mesh arrays and seams are kept as pointers, so
// they must last until the job is finished or dropped.
MirUcd3Job *mir_ucd3_start(const float *x, const float *y, const float *z, int nnodes, int nzones,
                           int lo, int hi, int lnodelist, int nshapes, const int *nodelist,
                           const int *shapecnt, const int *shapesize, const int *shapetype,
                           const int *matlist, const int *mix_mat, const int *mix_next,
                           const float *mix_vf, int mixlen, const int *sel, int nsel, int closed,
                           int iter, int level, const MirSeams *seams, const MirFrame *frame)
{
    auto *job = new MirUcd3Job;
    // Cleared, like the face table below, before the first step that can fail, because the
    // destructor frees both on that path.
    std::memset(&job->zf, 0, sizeof job->zf);
    job->iter = iter;
    Ucd3 &u = job->u;
    u.x = x;
    u.y = y;
    u.z = z;
    u.nnodes = nnodes;
    u.nzones = nzones;
    u.closed = closed;
    u.seams = seams;
    // Levels outside 1 to 3 are brought to the nearest end: 0 becomes 1 and 7 becomes 3.
    u.level = level < 1 ? 1 : level > 3 ? 3 : level;
    u.nodelist = nodelist;
    std::memset(&u.ft, 0, sizeof u.ft);
    if (index_zones(u, lnodelist, nshapes, shapecnt, shapesize, shapetype) != 0) {
        delete job;
        return nullptr;
    }
    ZoneFractions &zf = job->zf;
    if (build_zone_fractions(&zf, matlist, mix_mat, mix_next, mix_vf, mixlen, nzones, sel, nsel,
                             iter) != 0) {
        delete job;
        ErrorMsg("Material surface: no material data");
        return nullptr;
    }
    auto *s = static_cast<MaterialSurface *>(plots_alloc(sizeof(MaterialSurface)));
    init_material_surface(s, zf.n + 1, zf.table, nzones);
    // Blocks meant to meet need the same frame, which the caller then passes in; otherwise it is
    // made from this block's own extent.
    if (frame) {
        mir_set_frame(s, *frame);
    } else {
        const float *c[3] = {x, y, z};
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) mir_span(c[a], nnodes, &lo[a], &hi[a]);
        mir_set_frame(s, mir_block_frame(lo, hi));
    }
    job->s = s;
    u.zf = &zf;
    u.s = s;
    u.node.assign(static_cast<long>(zf.nuse) * nnodes, 0.0f);
    u.face.assign(zf.nuse * u.nslots, 0.0f);
    u.presence.assign(zf.nuse * u.nslots, 0);
    u.flags.assign(7 * (zf.nuse + 1), 0);
    u.levels.assign(6 * (zf.nuse + 1), 0.0f);
    // Counts, per face and material, the zones with a fraction other than 0. It is taken once,
    // before any correction, and face_record reads from it where a material ends.
    for (int zz = 0; zz < nzones; zz++) {
        if (u.start[zz] < 0) continue;
        for (int m = 0; m < zf.nuse; m++)
            if (zf_fraction(&zf, zf.work, m, zz) != 0)
                for (int f = 0; f < u.shape[zz]->nfaces; f++)
                    u.presence[m * u.nslots + u.slot[u.face_at[zz] + f]]++;
    }
    average(u);
    long zone = 0;
    for (int g = 0; g < nshapes; g++) {
        // A group is cut as a whole when its first zone lies in lo to hi. The zones of other
        // groups are not cut, but they have already entered the averages and the neighbour lists.
        if (zone >= lo && zone <= hi)
            for (int k = 0; k < shapecnt[g]; k++) u.zones.push_back(static_cast<int>(zone + k));
        zone += shapecnt[g];
    }
    u.in_pass.assign(nzones, 0);
    for (int zz : u.zones) u.in_pass[zz] = 1;
    job->hooks = {&job->u, hook_count, hook_zone, decompose_zone, hook_recompute, nullptr, nullptr, nullptr};  // one thread
    return job;
}

// The block points into the job and is good until the job is finished or dropped.
MirPassBlock mir_ucd3_passes(MirUcd3Job *job) { return {job->s, &job->zf, &job->hooks}; }

// Consumes the job: the final pass writes the surface, the mending corrects it, and
// mir_surface_built closes it. The caller owns the result and must not use the job again.
MaterialSurface *mir_ucd3_finish(MirUcd3Job *job)
{
    run_final_pass(mir_ucd3_passes(job), job->iter);
    mend_single_zones(job->u);
    MaterialSurface *s = job->s;
    mir_surface_built(s);
    // Taken out of the job so that its destructor does not free the surface being returned.
    job->s = nullptr;
    delete job;
    return s;
}

// Abandons a job without a final pass; its surface goes with it.
void mir_ucd3_drop(MirUcd3Job *job) { delete job; }

MaterialSurface *plot_bound_ucd3_new(const float *x, const float *y, const float *z, int nnodes,
                                     int nzones, int lo, int hi, int lnodelist, int nshapes,
                                     const int *nodelist, const int *shapecnt,
                                     const int *shapesize, const int *shapetype,
                                     const int *matlist, const int *mix_mat, const int *mix_next,
                                     const float *mix_vf, int mixlen, const int *sel, int nsel,
                                     int closed, int iter, int level, const MirSeams *seams,
                                     const MirFrame *frame)
{
    // The whole sequence for a single block: start, correcting passes, final pass. The corrections
    // have to come first, since the final pass carves with the fractions they leave.
    MirUcd3Job *job = mir_ucd3_start(x, y, z, nnodes, nzones, lo, hi, lnodelist, nshapes, nodelist,
                                     shapecnt, shapesize, shapetype, matlist, mix_mat, mix_next,
                                     mix_vf, mixlen, sel, nsel, closed, iter, level, seams, frame);
    if (!job) return nullptr;
    const MirPassBlock b = mir_ucd3_passes(job);
    run_correcting_passes(&b, 1, nullptr, 0, iter);
    return mir_ucd3_finish(job);
}

int plot_material_surface_ucd3(const float *x, const float *y, const float *z, int nnodes,
                               int nzones, int lo, int hi, int lnodelist, int nshapes,
                               const int *nodelist, const int *shapecnt, const int *shapesize,
                               const int *shapetype, const int *matlist, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *sel, int nsel, const int *colors, int ncolors,
                               int color_flag, int filled, int iter, int level,
                               const MirSeams *seams, const MirFrame *frame)
{
    // filled is passed as closed too, so a filled surface has its materials end at the mesh's
    // boundary faces. The surface belongs to mir_draw_and_free_surface afterwards.
    MaterialSurface *s = plot_bound_ucd3_new(x, y, z, nnodes, nzones, lo, hi, lnodelist, nshapes,
                                             nodelist, shapecnt, shapesize, shapetype, matlist,
                                             mix_mat, mix_next, mix_vf, mixlen, sel, nsel, filled,
                                             iter, level, seams, frame);
    return mir_draw_and_free_surface(s, colors, ncolors, color_flag, filled);
}
