// Material interface reconstruction in one sub-zone: the unit square
// (u, v; corners (0,0), (1,0), (0,1), (1,1)) carved into polygons, one
// material at a time, along the levels of the materials' volume fractions
// at its corners; the polygons mapped onto the zone, measured and drawn
// into the open Ruv structure.  The polygon list is engine-wide: nothing
// here is reentrant.
#ifndef KVX_PLOTS_MIR_POLY_H
#define KVX_PLOTS_MIR_POLY_H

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
    // Set by the mapping: ends of two edges closer than this on every axis
    // are one point when the line drawing looks for an edge two polygons
    // share (a 2^-16 part of the sub-zone's span).
    float near;
    MaterialPolygon poly[MIR_POLY_COUNT];
};
constexpr double MIR_NEAR_PART = 0x1p-16;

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
// at: where the polygons' coordinates are measured from (none: the world's
// origin); they are drawn at their coordinates plus at.
void draw_polygons2(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags,
                    const float *at = nullptr);
void draw_polygons3(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags,
                    const float *at = nullptr);

// levels[c]: the materials' levels at corner c.  pz none in the plane.
// presence[s] non-zero carves material s; areas are added to area[s].
// The corners may be given less a point at (x, y and, in 3-D, z), so that
// a zone far from 0 is divided and measured as precisely as one near it;
// what is drawn is placed back there.
void partition_subzone2(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float *const levels[4],
                        int per_material, int fill, const SideFlags *flags,
                        const float *presence, float *area, int draw, const float *at = nullptr);
void partition_subzone3(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float pz[4],
                        const float *const levels[4], int per_material, int fill,
                        const SideFlags *flags, const float *presence, float *area, int draw,
                        const float *at = nullptr);
// The list the last partition_subzone call left (for inspection).
const PolygonList *mir_last_polygons();

// The cubic that evens out volume fractions of mixed zones.
float mir_correct_fraction(float f);
// The normal last used by the filled 3-D polygons and ucd zones.
void mir_reset_normals();

#endif
