// Material interface reconstruction: mixed zones split into material pieces
// that follow the volume fractions, in 2-D (polygons in sub-zones of quad
// and ucd zones) and in 3-D (tetrahedra carved by material levels, their
// interface triangles collected per material and zone).
//
// The drawing routines append elements to the open Ruv structure.  Routines
// returning int give 0, or -1 after reporting through ErrorMsg when the data
// cannot be drawn (the plot fails, the engine goes on).  Nothing here is
// reentrant: the polygon lists and the tetrahedron list are engine-wide.
#ifndef KVX_PLOTS_MIR_H
#define KVX_PLOTS_MIR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------
// Sub-zone partition (unit square u, v; corners (0,0), (1,0), (0,1), (1,1)).

constexpr int MIR_POLY_VERTS = 19;   // vertices a polygon may hold
constexpr int MIR_POLY_COUNT = 256;  // polygons a sub-zone may hold

struct MaterialPolygon {
    int n;         // vertex count
    int material;  // material index
    float x[MIR_POLY_VERTS + 1], y[MIR_POLY_VERTS + 1], z[MIR_POLY_VERTS + 1];
    float level[MIR_POLY_VERTS + 1];
    int side[MIR_POLY_VERTS + 1];  // edge k: 0 bottom, 1 right, 2 top, 3 left, -1 inside
};

struct PolygonList {
    int count;
    MaterialPolygon poly[MIR_POLY_COUNT];
};

// Per side (bottom, right, top, left) an array by material index, or none.
// An edge on a side is drawn only when the array is given and holds 0.
struct SideFlags {
    const int *side[4];
};

// Carvings that would have overrun a polygon or a list since the last reset:
// a polygon whose pieces would pass 19 vertices stays whole with its earlier
// material; a material whose pieces would pass 256 polygons is not carved
// into the sub-zone.  Areas are kept either way.
extern long mir_capacity_skips;
// Sub-zones partitioned since the last reset (each pass counts).
extern long mir_subzone_count;

void reset_polygon_list(PolygonList *list);
void release_polygon_list(PolygonList *list);
void insert_material_polygons(PolygonList *list, int material, float l0, float l1, float l2,
                              float l3);
// Appends the pieces of main split by the vertex classes (0 main, 1 other)
// starting at vertex start; false when they would not fit (nothing kept).
bool mergepolygons(PolygonList *out, const int *cls, int start, const MaterialPolygon *main,
                   const MaterialPolygon *other);
float edge_crossing2(float a0, float a1, float b0, float b1);
void map_polygons2(PolygonList *list, const float px[4], const float py[4]);
void map_polygons3(PolygonList *list, const float px[4], const float py[4], const float pz[4]);
float polygon_area2(int n, const float *x, const float *y);
float polygon_area3(int n, const float *x, const float *y, const float *z);
void add_polygon_areas2(const PolygonList *list, float *area);
void add_polygon_areas3(const PolygonList *list, float *area);
void draw_polygons2(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags);
void draw_polygons3(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags);

// levels[c]: the materials' levels at corner c.  pz none in the plane.
// presence[s] non-zero carves material s; areas are added to area[s].
void partition_subzone2(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float *const levels[4],
                        int per_material, int fill, const SideFlags *flags,
                        const float *presence, float *area, int draw);
void partition_subzone3(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float pz[4],
                        const float *const levels[4], int per_material, int fill,
                        const SideFlags *flags, const float *presence, float *area, int draw);
// The list the last partition_subzone call left (for inspection).
const PolygonList *mir_last_polygons();

// The cubic that evens out volume fractions of mixed zones.
float mir_correct_fraction(float f);

// ---------------------------------------------------------------------------
// 2-D blocks.

// Working fractions of a 2-D block: the table holds the selected non-zero
// material numbers and, when some zone is not filled by them, 0 (the null
// material) last.
struct MirFractions {
    int nmat;          // entries of table in use
    int *mats;         // material number per index
    long nzones;
    float *f, *r, *n;  // [index * nzones + zone]; r, n only when iterating
    unsigned char *c;  // materials present per zone (at most 255 counted)
    bool null_used;
};
// Sets up the table, f and c for every zone (mix chains bounded by mixlen);
// r and n are copies of f when iterating.  A zone is unfilled when its
// selected fractions add up to less than 0.999999 or, with
// lone_mixed_unfilled, when it is mixed (or 0) and holds one selected
// material only.
void mir_fractions_init(MirFractions *mf, const int *matlist, long nzones, const int *mix_mat,
                        const int *mix_next, const float *mix_vf, int mixlen, const int *sel,
                        int nsel, bool iterating, bool lone_mixed_unfilled);
void mir_fractions_free(MirFractions *mf);

int DrawMaterialInterfacesQuad(const float *x, const float *y, int nx, int i0, int i1, int j0,
                               int j1, const int *matlist, int nzx, int nzy, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *mats, int nmats, const int *colors, int ncolors,
                               int per_material, int fill, int iter, int curvilinear);

int DrawMaterialInterfacesUcd(const float *x, const float *y, const float *z, int nnodes,
                              int nzones, int lnodelist, int nshapes, const int *shapecnt,
                              const int *shapesize, const int *nodelist, int lo, int hi,
                              const int *matlist, const int *mix_mat, const int *mix_next,
                              const float *mix_vf, int mixlen, const int *mats, int nmats,
                              const int *colors, int ncolors, int per_material, int fill,
                              int iter, int three_d);

// Clean zones filled material by material (64 quads per fill area set).
void FillCleanZonesRect(const float *x, const float *y, const int *matlist, const int *strides,
                        const int *mats, int nmats, const int *colors, int ncolors, int i0,
                        int i1, int j0, int j1);
void FillCleanZonesCurv(const float *x, const float *y, int nx, int i0, int i1, int j0, int j1,
                        const int *matlist, int nzx, const int *mats, int nmats,
                        const int *colors, int ncolors);
int FillCleanZonesUcd(const float *x, const float *y, int nnodes, const int *shapecnt,
                      const int *shapesize, int nshapes, const int *nodelist, int lnodelist,
                      int lo, int hi, const int *matlist, int nzones, const int *mats, int nmats,
                      const int *colors, int ncolors);
// Ucd zones of a 2-D mesh in 3-D space, one flat-shaded area each; a zone
// whose first three nodes are collinear takes the previous zone's normal.
int FillCleanZonesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *shapecnt, const int *shapesize, int nshapes,
                       const int *nodelist, int lnodelist, int lo, int hi, const int *matlist,
                       int nzones, const int *mats, int nmats, const int *colors, int ncolors);
// Outer faces of a 3-D ucd block coloured by their zones' materials, as fan
// triangles (one fill area set per material).
int FillCleanFacesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *nodelist, int lnodelist, const int *shapecnt,
                       const int *shapesize, int nshapes, const int *zoneno, int nfaces,
                       const int *matlist, int nzones, const int *mats, int nmats,
                       const int *colors, int ncolors);
void mir_reset_zone_normal();

// The 2-D bnd and smat pictures of a multi-block object, into the open
// structure.  Blocks without material data are skipped; double-precision
// arrays fail the plot with a message.  PlotBoundary2 collects its segments for
// "bnd.output" and appends them there when bnd_print is set.
struct MWD;
struct MirPlotRequest {
    const MWD *mwd;
    const int *mats;  // selected material numbers
    int nmats;
    int lc, ls;  // bnd: line colour (-1: per material), style
    float lt;    // bnd: line width scale
    const int *colors;  // colour index per material number - 1
    int ncolors;
    int clean;  // smat: clean zones only
    int iter;   // the mir command's iterations
    int old_algorithm, subdiv;  // 3-D: the mir command's algorithm and level
    float vf;                   // 3-D old algorithm: iso-surface fraction
};
int PlotBoundary2(const MirPlotRequest *r);
int PlotSmat2(const MirPlotRequest *r);

// ---------------------------------------------------------------------------
// Large scratch arrays.

// Uninitialised room for bytes, freed with mir_free_large.  Blocks of 2 MB
// or more are 2 MB aligned and offered huge pages, so that a fresh array of
// a large block costs few page faults; freed, they are kept a while for the
// next large block.  Ends the engine when memory runs out.
void *mir_alloc_large(size_t bytes);
void mir_free_large(void *p);
// Large blocks handed out and not yet freed (for checks).
int mir_large_blocks_live();
// Gives the blocks kept for later back to the system.
void mir_release_kept_blocks();

// An array of n uninitialised items from mir_alloc_large, freed with it.
template <class T> struct MirLargeArray {
    T *items = nullptr;
    MirLargeArray() = default;
    MirLargeArray(const MirLargeArray &) = delete;
    MirLargeArray &operator=(const MirLargeArray &) = delete;
    ~MirLargeArray() { release(); }
    void allocate(size_t n);
    void release();
    T *data() { return items; }
    const T *data() const { return items; }
    T &operator[](size_t k) { return items[k]; }
    const T &operator[](size_t k) const { return items[k]; }
};
template <class T> void MirLargeArray<T>::release()
{
    mir_free_large(items);
    items = nullptr;
}
template <class T> void MirLargeArray<T>::allocate(size_t n)
{
    release();
    items = static_cast<T *>(mir_alloc_large(sizeof(T) * n));
}

// ---------------------------------------------------------------------------
// Material surface accumulator.

// Surface vertices of one material closer than this on every axis are one.
constexpr float MIR_SAME_POINT = 1e-6f;

// A vertex and a triangle as readers see them, made up from the stored
// records (engine/plots/mir_store.h) each time they are read.
struct SurfaceVertex {
    float x, y, z;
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
    OfMaterial operator[](int m) const { return {s, m}; }
};
template <>
SurfaceList<SurfaceVertex> SurfaceRows<SurfaceVertex>::OfMaterial::operator[](int z) const;
template <>
SurfaceList<SurfaceTriangle> SurfaceRows<SurfaceTriangle>::OfMaterial::operator[](int z) const;
struct SurfaceZones;  // the stores (engine/plots/mir_store.h)
struct SurfaceStore;
struct SurfaceWork;   // the accumulator's own
struct MaterialSurface {
    int nmat;
    int *mats;
    int nzones;
    SurfaceZones *zones;
    SurfaceStore *store;  // [nmat]
    SurfaceRows<SurfaceVertex> verts;  // verts[m][z], tris[m][z]
    SurfaceRows<SurfaceTriangle> tris;
    SurfaceWork *work;
};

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
    const std::vector<Row> &rows() const { return rows_; }
    long vertex_count() const { return nverts_; }
    // Vertex i of a row: its position, and its weights of the zone's eight
    // corners (+0 for those the surface does not keep).
    void position(const Row &r, int i, float p[3]) const;
    void weights(const Row &r, int i, float w[8]) const;
    // Triangle k of a row: the numbers of its corners, and the category of
    // its last corner.
    void triangle(const Row &r, int k, int corner[3], int *category) const;

private:
    long vertex(const Row &r, int i) const;  // its number in the material's store

    const MaterialSurface *s_;
    std::vector<Row> rows_;
    std::vector<std::vector<int>> number_;     // [material][store vertex]: number in this order
    mutable std::vector<std::vector<long>> weight_at_;  // [material][store vertex]: its first weight
    long nverts_ = 0;
};

struct CornerWeightTable {
    const float *w[4];  // 8 weights of the zone's corners per tetrahedron corner
};

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones);
// Room in the table of zones with rows for that many in all, so that it
// need not grow while they are added.
void reserve_surface_zones(MaterialSurface *s, long zones);
void free_material_surface(MaterialSurface *s);
void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table);
// Vertices of material m inside a segment a..b: within the merge distance
// of it and not of its ends, one per place, in order from a, found in the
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
// The normal last used by the filled 3-D polygons and ucd zones.
void mir_reset_normals();

// ---------------------------------------------------------------------------
// Tetrahedral carving.

constexpr int MIR_MAX_TETS = 4096;

// The corners of face u of a tetrahedron, and the corner facing it.
inline constexpr int MIR_TET_FACE[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
inline constexpr int MIR_TET_OPPOSITE[4] = {3, 1, 2, 0};

struct MaterialTet {
    int material;
    float x[4], y[4], z[4];
    float level[4];
    float w[4][4];
    int face[4];
};
struct TetList {
    int count;
    MaterialTet tet[MIR_MAX_TETS];
};
extern TetList mir_tets;

struct TetCorner {
    float x, y, z;
    const float *levels;  // by material index
};

// Returns 0, or -1 when the pieces would not fit (the passes that call it
// tell how many zones that left out).
int decompose_tet_materials(MaterialSurface *s, int zone, int nneigh, const int *neigh, int nmat,
                            const int *mats, const TetCorner corner[4],
                            const CornerWeightTable *table, const int *const absent[4],
                            const int kind[4], const int across[4], const float *fraction,
                            double *total, int mode);
float tetrahedron_volume(float x0, float x1, float x2, float x3, float y0, float y1, float y2,
                         float y3, float z0, float z1, float z2, float z3);
float edge_crossing(float a, float b, float c, float d);
// Carves one material into the list (owners of the pieces it cuts through
// go to mergetets); -1 when the list would overflow.
int insert_material_tets(int material, const float x[4], const float y[4], const float z[4],
                         const float level[4]);
// Appends the pieces of a split of A and B by corner owners (0 for A's
// material, 1 for B's; corner 0 is always A's); -1 on overflow.
int mergetets(const int owner[4], const MaterialTet *a, const MaterialTet *b);

// ---------------------------------------------------------------------------
// Passes.

// Working fractions of the zones of a 3-D block.  A zone whose material
// list entry is a material (not a mix chain) is filled by that material's
// index, read through the list itself; only the other zones keep
// fractions of their own, side by side in the order of the zones.
struct ZoneFractions {
    int *table;  // n + 1 material numbers, the last 0
    int n;       // selected materials
    int nuse;    // materials in use (n or n + 1)
    int nzones;
    const int *matlist;  // the block's material list (the caller's)
    int *index_of;       // [material number < nindex]: its index, n when not selected
    int nindex;
    struct RankWord {
        unsigned long long bits;  // zones with fractions of their own among 64
        unsigned before;          // such zones before these 64
    };
    RankWord *rank;  // per 64 zones
    long nown;       // zones with fractions of their own
    // [material][own zone]: working fractions; targets and next fractions when iterating.
    float *work, *target, *next;
    unsigned char *present;  // per own zone: materials present (at most 255 counted)
    bool unfilled;
};
// The bits set in x.  (Counted in line: without the processor's own
// instruction the compiler's count is a call.)
inline int zf_bits(unsigned long long x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
// The place of zone z among the zones with fractions of their own, or -1.
inline long zf_own(const ZoneFractions *zf, long z)
{
    const ZoneFractions::RankWord &w = zf->rank[z >> 6];
    if (!((w.bits >> (z & 63)) & 1)) return -1;
    const unsigned long long below = w.bits & ((1ULL << (z & 63)) - 1);
    return static_cast<long>(w.before) + zf_bits(below);
}
// The index of the material filling zone z, which has no fractions of its own.
inline int zf_filler(const ZoneFractions *zf, long z)
{
    const int e = zf->matlist[z];
    if (e < zf->nindex) return zf->index_of[e];
    for (int s = 0; s < zf->n; s++)
        if (zf->table[s] == e) return s;
    return zf->n;
}
// Material m's fraction in zone z from one of work, target or next.
inline float zf_fraction(const ZoneFractions *zf, const float *of, int m, long z)
{
    const long at = zf_own(zf, z);
    if (at < 0) return zf_filler(zf, z) == m ? 1.0f : 0.0f;
    return of[m * zf->nown + at];
}
// Every material's fraction in zone z, out[m].
inline void zf_fractions(const ZoneFractions *zf, const float *of, long z, float *out)
{
    const long at = zf_own(zf, z);
    if (at < 0) {
        const int l = zf_filler(zf, z);
        for (int m = 0; m < zf->nuse; m++) out[m] = l == m ? 1.0f : 0.0f;
        return;
    }
    for (int m = 0; m < zf->nuse; m++) out[m] = of[m * zf->nown + at];
}
// Materials present in zone z.
inline int zf_present(const ZoneFractions *zf, long z)
{
    const long at = zf_own(zf, z);
    return at < 0 ? 1 : zf->present[at];
}

int build_zone_fractions(ZoneFractions *zf, const int *matlist, const int *mix_mat,
                         const int *mix_next, const float *mix_vf, int mixlen, int nzones,
                         const int *sel, int nsel, int iter);
void free_zone_fractions(ZoneFractions *zf);

// The front end's side of the passes.
struct PassHooks {
    void *data;
    int (*zone_count)(void *data);
    int (*zone_at)(void *data, int k);  // k-th zone decomposed
    // Calls decompose for each tetrahedron of the zone (fraction, totals,
    // mode given) and returns the zone volume (any value not negative in
    // the final pass), or -1 after an overflow.
    double (*decompose_zone)(void *data, int zone, const float *fraction, double *total,
                             int mode);
    void (*recompute)(void *data);
};
// Zones whose pieces do not fit the list are left out of the surface,
// with one message that counts them.  Returns 0.
int run_interface_passes(MaterialSurface *s, ZoneFractions *zf, int iter, const PassHooks *h);

// ---------------------------------------------------------------------------
// 3-D front ends.

// What lies across one face of a zone tetrahedron: kind 0 inside the zone,
// 1 another zone, 2 the block boundary; the material index across (-1
// inside, -2 on the boundary); per material index, non-zero when that
// material's surface is wanted on the face.
struct MirFaceRecord {
    int kind, across;
    const int *absent;
};
// One zone tetrahedron carved (decompose_tet_materials); its volume (0 in
// the final pass, mode non-zero, which adds up none), or -1 after an
// overflow.
double mir_zone_tet(MaterialSurface *s, const ZoneFractions *zf, int zone, int nneigh,
                    const int *neigh, const TetCorner corner[4], const CornerWeightTable *table,
                    const MirFaceRecord *const face[4], const float *fraction, double *total,
                    int mode);

// Faces where two materials meet exactly.  The carving keeps a piece whole
// where another material only ties it, so when the levels of two materials
// tie at all three corners of a face of a zone tetrahedron and each side of
// the face belongs to another of them, no tetrahedron cuts along the face,
// and a face between two zones holding both materials is not emitted
// either.  In the final pass a zone with ties is walked twice: its
// tetrahedra are collected first, with, for faces the zone shares with
// another zone whose interface it emits, the levels at the corner across;
// of each pair of tetrahedra inside the zone the first, and each face
// whose other side goes to another material, then carries a record that
// has the interface emitted there (both sides, as on a face between zones).
bool mir_point_ties(const float *levels, int nuse, const float *fraction);
class MirZoneTies {
public:
    void reset(int nuse);
    // across[u]: the levels at the corner across face u, or null.
    void collect(const TetCorner corner[4], const MirFaceRecord *const face[4],
                 const float *const across[4]);
    void resolve(const float *fraction);
    // The record for face u of the k-th tetrahedron collected, or null.
    const MirFaceRecord *record(int k, int u) const;

private:
    int nuse_ = 0;
    int count_ = 0;
    std::vector<float> pos_, lev_;  // [tet][corner][3], [tet][corner][material]
    std::vector<unsigned char> inside_;  // [tet][face]: the face is inside the zone
    std::vector<int> across_at_;  // [tet][face]: index into across_, or -1
    std::vector<float> across_;   // [face][material]
    std::vector<int> at_;  // [tet][face]: index into rec_, or -1
    std::vector<MirFaceRecord> rec_;
    std::vector<int> flags_;  // [record][material]
};

// The faces where the real zones of two blocks of a plot meet (seams
// between blocks), known by the positions of their corners.  A face of a
// real zone towards a ghost zone lies inside the mesh when it is a seam,
// and on the mesh's boundary otherwise (towards an outer ghost layer); the
// ghost zones' fractions count in the averages at the nodes either way.
class MirSeams {
public:
    // The seams of the 3-D blocks of the data; none when no block has
    // ghost zones.
    explicit MirSeams(const MWD *mwd);
    // Whether the face of n (3 or 4) corners is a seam.
    bool has(const float corner[][3], int n) const;

    using Key = std::array<std::uint32_t, 12>;  // the corners' bits, sorted
    struct Hash {
        std::size_t operator()(const Key &k) const;
    };

private:
    std::unordered_set<Key, Hash> faces_;
};

// Structured block: node dims, zone dims, first and last real node per
// direction.  Mix chains are bounded by mixlen.  The caller frees the
// surface (free_material_surface, then free); null after a decomposition
// overflow (reported).  closed: surfaces closed along the block boundary.
MaterialSurface *get_material_surface_quad3(const float *x, const float *y, const float *z,
                                            const int ndims[3], const int zdims[3],
                                            const int lo[3], const int hi[3], const int *matlist,
                                            const int *mix_mat, const int *mix_next,
                                            const float *mix_vf, int mixlen, const int *sel,
                                            int nsel, int closed, int iter, int curvilinear,
                                            int level, const MirSeams *seams = nullptr);
int plot_material_surface_quad3(const float *x, const float *y, const float *z,
                                const int ndims[3], const int zdims[3], const int lo[3],
                                const int hi[3], const int *matlist, const int *mix_mat,
                                const int *mix_next, const float *mix_vf, int mixlen,
                                const int *sel, int nsel, const int *colors, int ncolors,
                                int color_flag, int filled, int iter, int curvilinear, int level,
                                const MirSeams *seams = nullptr);

// Ucd block of tetrahedra, pyramids, prisms and hexahedra (every zone is
// cut).  Null, after a message, when the zone list cannot be used (shape
// types, node numbers, counts) or a decomposition overflows.
MaterialSurface *plot_bound_ucd3_new(const float *x, const float *y, const float *z, int nnodes,
                                     int nzones, int lo, int hi, int lnodelist, int nshapes,
                                     const int *nodelist, const int *shapecnt,
                                     const int *shapesize, const int *shapetype,
                                     const int *matlist, const int *mix_mat, const int *mix_next,
                                     const float *mix_vf, int mixlen, const int *sel, int nsel,
                                     int closed, int iter, int level,
                                     const MirSeams *seams = nullptr);
int plot_material_surface_ucd3(const float *x, const float *y, const float *z, int nnodes,
                               int nzones, int lo, int hi, int lnodelist, int nshapes,
                               const int *nodelist, const int *shapecnt, const int *shapesize,
                               const int *shapetype, const int *matlist, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *sel, int nsel, const int *colors, int ncolors,
                               int color_flag, int filled, int iter, int level,
                               const MirSeams *seams = nullptr);
// The level-1 tetrahedra of one ucd zone by node position in the zone
// (corners a, b, c, d) and the zone face each tetrahedron face lies in (-1
// inside); nodes are the zone's node numbers.  The count, 0 for a shape
// type other than 34, 35, 36, 38.
int ucd_level1_tets(int type, const int *nodes, int tets[6][4], int faces[6][4]);

// The old algorithm: iso-surfaces of one material's volume fraction at vf
// per selected material (rectilinear: zone centres padded by ghost zones,
// left open along the block boundary for bnd; curvilinear: node field and,
// filled, caps; ucd: node field with caps or lines on the outer faces).
void FillMaterialBox3(const float *x, const float *y, const float *z, const int *lo,
                      const int *hi, int material, const int *mats, int nmats, const int *colors,
                      int ncolors);
int plot_bound_rect3(const float *x, const float *y, const float *z, const int *lo,
                     const int *hi, const int *matlist, const int *strides, int nmat,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled);
// lo: first real node, last: last real zone, per direction; the real range
// is read through the mesh's node dimensions.
int plot_bound_curv3(const float *x, const float *y, const float *z, const int ndims[3],
                     const int *lo, const int *last, const int *matlist, const int *strides,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled);
int plot_bound_ucd3(const float *x, const float *y, const float *z, int nnodes, int nzones,
                    const int *nodelist, int lnodelist, const int *shapecnt,
                    const int *shapesize, const int *shapetype, int nshapes, int lo, int hi,
                    const int *fnodelist, int flnodelist, const int *fshapecnt,
                    const int *fshapesize, int fnshapes, const int *zoneno, int nfaces,
                    const int *matlist, const int *mix_next, const int *mix_mat,
                    const float *mix_vf, int mixlen, const int *mats, int nmats, float vf,
                    int filled);

// Caps: triangles (one normal each, batches of 170) over the parts of the
// outer faces where values >= level.  Structured blocks: the six faces,
// normals into a right-handed block.  Ucd: faces of 3 to 6 nodes of a face
// list (others passed over); -1 with a message for a node out of range.
void cap_structured_block(const float *values, double level, const float *x, const float *y,
                          const float *z, int nx, int ny, int nz);
void cap_structured_face(const float *values, double level, const float *x, const float *y,
                         const float *z, int na, int nb);
int cap_ucd_faces(const float *values, double level, const float *x, const float *y,
                  const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                  const int *shapesize, int nshapes);
// The cap row of a face of n = 3..6 nodes and case code: vertex codes (2k
// + 1 node k, 2k + 2 the crossing from node k to k + 1), three per
// triangle, ended by 0; none for other n or codes.
const int *cap_case_row(int n, int code);

// The 3-D bnd and smat pictures (algorithm, subdivision level and volume
// fraction of the mir settings in the request).
int PlotBoundary3(const MirPlotRequest *r);
int PlotSmat3(const MirPlotRequest *r);
// The bnd or smat picture of a plot (its node's material selection and
// options, the mir settings), 2-D or 3-D by the data's space.
struct PlotNode;
struct PlotData;
int MaterialPlot(int type, const PlotNode *node, PlotData *pd);

#endif
