// The material surface accumulator of the 3-D material interfaces: the
// triangles of each material's surface, zone by zone, with their vertices
// merged within a zone and along the faces it shares, read back in zone
// order and drawn into the open Ruv structure.
#ifndef KVX_PLOTS_MIR_SURFACE_H
#define KVX_PLOTS_MIR_SURFACE_H

#include <atomic>
#include <vector>

// The frame a block's surface is built in.  Its vertices are kept less
// the origin: 0 on an axis, unless the block lies four times its own
// extent or more from 0 along it, where the origin is a point of a coarse
// grid next below the block (multiples of the least power of two at or
// above its extent), from which every coordinate differs exactly, so that
// a block far out is carved as precisely as one at 0, and as that block
// moved by whole steps of the grid, and rounded once, when it is read.  Vertices of one material closer than `same` on every axis
// are one point: a few float steps of the block's own coordinates, the same
// fraction of its size wherever it lies and whatever its units.
struct MirFrame {
    float origin[3];
    float same;
};
constexpr double MIR_SAME_PART = 0x1p-20;  // of the block's diagonal
// The frame of a block whose nodes span lo..hi (a non-finite or empty span
// on an axis counts as none).
MirFrame mir_block_frame(const float lo[3], const float hi[3]);
// The span of n coordinates (non-finite ones left out); lo > hi when none.
void mir_span(const float *v, long n, float *lo, float *hi);

// A vertex and a triangle as readers see them, made up from the stored
// records (engine/plots/mir/mir_store.h) each time they are read.
struct SurfaceVertex {
    float x, y, z;  // in the world: the frame's origin added
    short category;
    unsigned char boundary;  // 1: shared with another zone or along a shared face
    float nx, ny, nz;
    int uses;
    float weights[8];
};
struct SurfaceTriangle {
    int other;  // material index across, negative for none
    int zone[3], index[3];
};

// One zone's vertices or triangles of one material, items[i] made up when
// read: good until the next triangle is added.
struct MaterialSurface;
template <class T> struct SurfaceItems {
    const MaterialSurface *s;
    int m;
    long row;
    T operator[](int i) const;
};
template <> SurfaceVertex SurfaceItems<SurfaceVertex>::operator[](int i) const;
template <> SurfaceTriangle SurfaceItems<SurfaceTriangle>::operator[](int i) const;
template <class T> struct SurfaceList {
    int count;
    SurfaceItems<T> items;
};
// rows[m][z]: zone z's row of material index m.
template <class T> struct SurfaceRows {
    const MaterialSurface *s;
    struct OfMaterial {
        const MaterialSurface *s;
        int m;
        SurfaceList<T> operator[](int z) const;
    };
    OfMaterial operator[](int m) const;
};
template <>
SurfaceRows<SurfaceVertex>::OfMaterial SurfaceRows<SurfaceVertex>::operator[](int m) const;
template <>
SurfaceRows<SurfaceTriangle>::OfMaterial SurfaceRows<SurfaceTriangle>::operator[](int m) const;
template <>
SurfaceList<SurfaceVertex> SurfaceRows<SurfaceVertex>::OfMaterial::operator[](int z) const;
template <>
SurfaceList<SurfaceTriangle> SurfaceRows<SurfaceTriangle>::OfMaterial::operator[](int z) const;
struct SurfaceZones;  // the stores (engine/plots/mir/mir_store.h)
struct SurfaceStore;
struct SurfaceWork;   // the accumulator's own
// The zones of a surface made for a filled picture whose triangles between
// two drawn materials are not kept: the picture leaves them out, and none
// of its triangles lies near enough to share a vertex with them.  A
// triangle the picture draws that comes to such a zone after all is kept
// and counted, and the surface is made again whole.
class MirZoneSet;  // engine/plots/mir/mir_hidden.h
struct MirHiddenZones {
    const MirZoneSet *zones = nullptr;
    std::atomic<int> missed{0};
};
struct MaterialSurface {
    MirFrame frame;  // until set: origin 0, only equal points merged
    int nmat;
    int *mats;
    int nzones;
    SurfaceZones *zones;
    SurfaceStore *store;  // [material * slabs + slab] (engine/plots/mir/mir_store.h)
    SurfaceRows<SurfaceVertex> verts;  // verts[m][z], tris[m][z]
    SurfaceRows<SurfaceTriangle> tris;
    SurfaceWork *work;
    MirHiddenZones *hidden;  // none: every triangle kept
};
// Whether a triangle of material index mat towards material index other
// lies between two drawn materials, which a filled picture leaves out.
inline bool mir_between_drawn(const MaterialSurface *s, int mat, int other)
{
    return other >= 0 && other < s->nmat && s->mats[other] != 0 && s->mats[other] != s->mats[mat];
}

// A surface read in zone order, as a block is made of it: material by
// material, the rows of the zones of the block (0 .. nzones - 1) that have
// one, by ascending zone number.  The vertices are numbered in that order,
// all the rows end to end, and a triangle's corners are given by those
// numbers.  Good until the surface changes.
class SurfaceZoneOrder {
public:
    struct Row {
        int material;        // index
        int zone;
        int vcount, tcount;  // vertices and triangles
        long first;          // the number of the row's first vertex
        long at;             // the row in the surface's table
    };
    explicit SurfaceZoneOrder(const MaterialSurface *s);
    const std::vector<Row> &rows() const;
    long vertex_count() const;
    // Vertex i of a row: its position in the world, and its weights of the zone's eight
    // corners (+0 for those the surface does not keep).
    void position(const Row &r, int i, float p[3]) const;
    void weights(const Row &r, int i, float w[8]) const;
    // Triangle k of a row: the numbers of its corners, and the category of
    // its last corner.
    void triangle(const Row &r, int k, int corner[3], int *category) const;

private:
    long vertex(const Row &r, int i) const;  // its number in the material's stores
    int &number(int m, long v) const;        // the number in this order of vertex v of material m

    const MaterialSurface *s_;
    std::vector<Row> rows_;
    mutable std::vector<std::vector<int>> number_;      // [material * slabs + slab][store vertex]
    mutable std::vector<std::vector<long>> weight_at_;  // [material * slabs + slab][store vertex]: its first weight
    long nverts_ = 0;
};

struct CornerWeightTable {
    const float *w[4];  // 8 weights of the zone's corners per tetrahedron corner
};

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones);
// A surface of a structured block made to be drawn and freed as it is
// drawn (mir_draw_and_free_surface), set before any triangle is added: its
// vertices keep no weights of the zone's corners, and each material is
// kept in slabs of slab_zones zones (whole layers of the grid, zone
// numbers from 0), where a triangle of zone z uses vertices of zones
// within reach of z alone, so that the drawing gives each slab back as
// soon as it has passed it; a face the whole surface holds with both
// windings is kept with one (engine/plots/mir/mir_store.h, mir_one_side).
// The picture is the same.
void mir_surface_for_drawing(MaterialSurface *s, long slab_zones, long reach);
// The frame of the block, before any triangle is added.
void mir_set_frame(MaterialSurface *s, const MirFrame &frame);
// Room in the table of zones with rows for that many in all, so that it
// need not grow while they are added.
void reserve_surface_zones(MaterialSurface *s, long zones);
// The surface is complete: what only adding triangles needs (the row
// bounds and the searches' scratch) is released; no triangle is added
// after.
void mir_surface_built(MaterialSurface *s);
void free_material_surface(MaterialSurface *s);
// The points p1..p3 are in the surface's frame (less its origin).
void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table);
// A triangle as add_surface_triangle takes it, with what it works out
// before it looks at the surface: its unit normal and each corner's
// weights of the zone's corners (mask: those not +0).
struct MirTriangle {
    int mat, other, category, zone, shared;
    int near;  // its neighbour list in the log
    float p[3][3];
    float n[3];
    float wt[3][8];
    unsigned mask[3];
};
// The triangles that add_surface_triangle is given on one thread, held in
// room given beforehand instead of added (the final pass in threads):
// full once a triangle or its neighbour list found no room, and then it
// holds no more.
struct MirTriangleLog {
    static constexpr int kNeigh = 27;
    struct Near {
        int nneigh;
        int neigh[kNeigh];
    };
    MirTriangle *tri = nullptr;
    long count = 0, room = 0;
    Near *near = nullptr;
    long nnear = 0, near_room = 0;
    bool full = false;
};
// From now on this thread's triangles go to log (nullptr: to their surface).
void mir_log_triangles(MirTriangleLog *log);
// Adds the triangles from..to - 1 of a log to s, as add_surface_triangle
// would have.
void mir_add_logged_triangles(MaterialSurface *s, const MirTriangleLog &log, long from, long to);
// Vertices of material m inside a segment a..b (points of the frame):
// within the merge distance of it and not of its ends, one per place, in
// order from a (positions in the frame), found in the
// rows of the zones given.  Where a zone cuts a face edge that the face of
// a zone beside it does not, the face takes these points too, so that no
// edge of the surface ends in the middle of another.
struct MirEdgePoint {
    float t;  // along the segment, 0 at a
    float p[3];
};
struct MirEdgePoints {
    static constexpr int kRoom = 16;
    int count = 0;
    MirEdgePoint point[kRoom];
};
void mir_points_on_edge(const MaterialSurface *s, int m, const int *zones, int nzones,
                        const float a[3], const float b[3], MirEdgePoints *out);
void drawmaterialsurface(const MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                         int filled);
// A surface made for one drawing (the record allocated with malloc):
// drawn as drawmaterialsurface draws it (a surface made with
// mir_surface_for_drawing holds each face once), and freed with its record; -1 for
// none.  Its records are given back as they are drawn: the table of its
// zones first, then each material's vertices and triangles as the drawing
// passes them, so that the elements drawn take their room.  When the
// structure refuses an element for want of memory the drawing stops with
// std::bad_alloc, and the surface is freed all the same.
int mir_draw_and_free_surface(MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                              int filled);
// A surface whose record was allocated with malloc freed with its record
// (none: nothing).
void mir_free_surface(MaterialSurface *s);
// For checks: the bytes a surface's records take, material index m's
// vertices and triangles, or with m = -1 the table of its zones.
long mir_surface_bytes(const MaterialSurface *s, int m);
// For checks: watch(surface, m, drawn, ctx) is called each time the
// drawing of mir_draw_and_free_surface has given records of material
// index m back, with the triangles of m drawn so far; none: not called.
using MirGiveBackWatch = void (*)(const MaterialSurface *s, int m, long drawn, void *ctx);
void mir_watch_give_back(MirGiveBackWatch watch, void *ctx);

#endif
