// Geometry kernels of the plots: iso-surfaces of structured and
// unstructured blocks, contour segments on 2-D zones, the material boundary
// file, edge and face tables of zone lists, polygon meshes with feature
// edges, and triangle decimation.
//
// Records first, then the entry points in the order a plot calls them.
// Lists handed out are malloc'ed; the caller frees them with free().
// Kernels that data can make fail return -1 after reporting the reason
// through ErrorMsg; the plot that called them fails, the engine goes on.
// Exhausted memory is fatal.  None of the kernels is reentrant.
#ifndef KVX_PLOTS_KERNELS_H
#define KVX_PLOTS_KERNELS_H

#include <cstddef>
#include <cstdio>

// ---------------------------------------------------------------------------
// Case tables.
//
// iso_cases: 392 rows of 16 ints: triangle 8, quadrilateral 16, tetrahedron
// 16, pyramid 32, prism 64, hexahedron 256 rows; row r of a table is the
// case whose code is r (bit k: corner k at or above the level).  A row lists
// 1-based edge numbers (kvx_shapes numbering) ending at its first 0: pairs
// (segments) for the 2-D tables, triples (triangles, at most ISO_MAX_TRIS)
// for the 3-D ones.  Where a quadrilateral face has its set corners on a
// diagonal, every row cuts them off one by one, so that two cells sharing
// the face cut it alike whatever their shapes and cases.
constexpr int ISO_CASE_ROWS = 392;
constexpr int ISO_ROW_LEN = 16;
constexpr int ISO_MAX_TRIS = 5;
constexpr int ISO_TRI_CASES = 0, ISO_QUAD_CASES = 8, ISO_TET_CASES = 24,
              ISO_PYR_CASES = 40, ISO_PRISM_CASES = 72, ISO_HEX_CASES = 136;
extern const int iso_cases[ISO_CASE_ROWS][ISO_ROW_LEN];

// Triangles of each 3-D row, at offset + code: tetrahedron 0, pyramid 16,
// prism 48, hexahedron 112.
constexpr int ISO_TRI_COUNTS = 368;
extern const int iso_tri_counts[ISO_TRI_COUNTS];

// The 3-D rows with every triangle turned to face increasing values in a
// cell of positive handedness (the kernels use these; the edge triples are
// those of iso_cases).  row is the iso_cases row index.
const int *iso_oriented_row(int row);

// ---------------------------------------------------------------------------
// Iso-surfaces.  IsoVertex lists are 6 floats (x, y, z, nx, ny, nz) or 7
// floats (x, y, z, c, nx, ny, nz; c a colour index) per vertex; triangle
// lists are 3 ints per triangle, 0-based vertex indices.  Every crossed edge
// gives exactly one vertex.  Normals are unit vectors up the field, or 0.
// The caller frees the lists (free()), or releases them for the next
// surface (db_ReleaseValues, brek/value_memory.h).

// What the iso-surface kernels say of a surface with more triangles or
// vertices than an int counts, which they refuse.
constexpr const char *ISO_TOO_LARGE =
    "(Contour) - The surface has more triangles or points than a plot can hold.";

// flags[i] = 1 where values[i] >= iso (NaN gives 0).
void gen_node_flags(const float *values, double iso, long n, unsigned char *flags);

// Rectilinear block: x[ni], y[nj], z[nk] axis coordinates, values on the
// ni*nj*nk nodes (i fastest).  Every cell is contoured; gradients use
// central differences inside and one-sided ones on the block's boundary.
// These three return 0, or -1 with a message and no lists when the
// surface has more triangles or vertices than an int counts.
int gen_iso_rect(double iso, const float *values, int ni, int nj, int nk, const float *x,
                 const float *y, const float *z, float **verts, int *nverts, int **tris,
                 int *ntris);
// The same with a colour field cvar mapped from cmin..cmax to the colour
// indices first..last (seven-float vertices).
int gen_iso_rect_var(double iso, const float *values, int ni, int nj, int nk, const float *x,
                     const float *y, const float *z, const float *cvar, float cmin, float cmax,
                     int first, int last, float **verts, int *nverts, int **tris, int *ntris);
// Curvilinear block: x, y, z are node arrays of ni*nj*nk floats.
int gen_iso_curv(double iso, const float *values, int ni, int nj, int nk, const float *x,
                 const float *y, const float *z, float **verts, int *nverts, int **tris,
                 int *ntris);
// Clamps the c field of a seven-float list to first..first+count-1.
void clamp_iso_colors(float *verts, int nverts, float first, float count);

// Unstructured zone lists: an edge list of all zones, built once per block.
struct EdgeList {
    int *start;   // [nnodes]: first index in upper of node n's edges, or -1
    int *upper;   // [nedges]: the higher node of each edge
    int nedges;
};

// Builds the edge list of the zones (shape given by each group's node
// count: 4, 5, 6, 8; others, and polyhedral groups, add no edges).  -1 when
// a node number lies outside 0..nnodes-1, a count is negative or the
// polyhedra of a group run past its length.  Polyhedral groups are known by
// their shape type: a list given without types holds none.
int gen_edge_list(const int *nodelist, const int *shapecnt, const int *shapesize,
                  const int *shapetype, int nshapes, int nnodes, int **start, int **upper,
                  int *nedges);
int gen_edge_list(const int *nodelist, const int *shapecnt, const int *shapesize, int nshapes,
                  int nnodes, int **start, int **upper, int *nedges);
// Index into upper of the edge (a, b) in either order, or -1.
int find_edge(int a, int b, int nedges, const int *start, const int *upper);

// Case codes of count zones of one shape group.
void gen_tet_codes(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);
void gen_pyramid_codes(const unsigned char *flags, const int *nodes, int count,
                       unsigned char *codes);
void gen_prism_codes(const unsigned char *flags, const int *nodes, int count,
                     unsigned char *codes);
void gen_hex_codes(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);

// Iso-surface of the zones of groups whose first zone lies in [lo, hi].
// cvar (or none) is mapped to colours 32..254.  -1 (with its message) when
// the zone list does not fit the edge list or the node count.
int gen_iso_ucd(double iso, const float *values, const float *cvar, float cmin, float cmax,
                const int *nodelist, int nzones, const int *shapecnt, const int *shapesize,
                const int *shapetype, int nshapes, int lo, int hi, const int *start,
                const int *upper, int nedges, const float *x, const float *y, const float *z,
                int nnodes, float **verts, int *nverts, int **tris, int *ntris);
int gen_verlist(double iso, const float *values, const unsigned char *codes, const float *cvar,
                float cmin, float cmax, const int *nodelist, int nzones, const int *shapecnt,
                const int *shapesize, const int *shapetype, int nshapes, int lo, int hi,
                const int *start, const int *upper, int nedges, const float *x, const float *y,
                const float *z, int nnodes, float **verts, int *nverts, int **tris, int *ntris);

// ---------------------------------------------------------------------------
// Material boundary output.

extern int bnd_print;       // the bnd command's print option
extern int bnd_collecting;  // a 2-D material boundary plot is drawing

// The material whose segments follow (materials below 1 are dropped).
void set_bnd_material(int material);
// Collects count points (count/2 segments) for the current material.
void add_bnd_segments(const float *x, const float *y, int count);
// Appends the collected boundaries to the file at path and empties the
// table, whether the append succeeds or fails.
void write_bnd_output(const char *path);
// Drops everything collected (for a fresh run).
void reset_bnd_output();

// ---------------------------------------------------------------------------
// Contour segments on 2-D zones.

// Receives a batch of count crossed edges (first and second nodes),
// turning each pair of entries into one segment.
typedef void (*IsoSegmentEmitter)(const float *values, double level, const float *x,
                                  const float *y, const float *z, const int *first,
                                  const int *second, float *ox, float *oy, float *oz,
                                  int count);
extern IsoSegmentEmitter iso_segment_emitter;
constexpr int ISO_SEG_BATCH = 512;

void emit_segments2(const float *values, double level, const float *x, const float *y,
                    const float *z, const int *first, const int *second, float *ox, float *oy,
                    float *oz, int count);
void emit_segments3(const float *values, double level, const float *x, const float *y,
                    const float *z, const int *first, const int *second, float *ox, float *oy,
                    float *oz, int count);

void gen_codes3(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);
void gen_codes4(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);
void gen_codes5(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);
void gen_codes6(const unsigned char *flags, const int *nodes, int count, unsigned char *codes);
void gen_strip_codes(const unsigned char *flags, const int *nodes, int count, int n,
                     unsigned char *codes);
void gen_quad_mesh_codes(const unsigned char *flags, const int strides[2], int nx, int ny,
                         unsigned char *codes);

// Appends the crossed edges of count zones of one group (3 nodes, 4 nodes,
// or n = 5..20 nodes cut into strip triangles) to the batch, sending full
// batches to the emitter.
struct IsoSegBatch {
    const float *values;
    double level;
    const float *x, *y, *z;
    int first[ISO_SEG_BATCH], second[ISO_SEG_BATCH];
    float ox[ISO_SEG_BATCH], oy[ISO_SEG_BATCH], oz[ISO_SEG_BATCH];
    int fill;
};
void iso_segs_tri(IsoSegBatch *batch, const int *nodes, int count, const unsigned char *codes);
void iso_segs_quad(IsoSegBatch *batch, const int *nodes, int count, const unsigned char *codes);
void iso_segs_poly(IsoSegBatch *batch, const int *nodes, int count, int n,
                   const unsigned char *codes);

// Crossings on the edges joining row j to row j+1 of a 2-D structured mesh,
// for i = first_i..last_i where the rows' flags differ.  Rectilinear: x is
// the caller's, y[] the axis coordinates, out_y[i] the crossing.
// Curvilinear: x and y are node arrays (nx per row).  Colours (when cvalues
// is given): 10 at cmin .. 250 at cmax, truncated.
void iso_vedge_points(int rectilinear, const float *values, const float *cvalues,
                      const float *x, int nx, int first_i, int last_i, const float *y, int j,
                      double level, const unsigned char *flags_j, const unsigned char *flags_j1,
                      float *out_x, float *out_y, int *out_c, float cmin, float cmax);

// -1 (with its message) when a node number lies outside 0..nnodes-1.
// Polyhedral groups (known by shapetype; none without it) give nothing.
int iso_lines_ucd(const float *values, double level, const float *x, const float *y,
                  const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                  const int *shapesize, int nshapes, int first_zone, int last_zone,
                  const int *shapetype);
int iso_lines_ucd2(const float *values, double level, const float *x, const float *y,
                   int nnodes, const int *nodelist, const int *shapecnt, const int *shapesize,
                   int nshapes, int first_zone, int last_zone, const int *shapetype = nullptr);
int iso_lines_ucd3(const float *values, double level, const float *x, const float *y,
                   const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                   const int *shapesize, int nshapes);

// ---------------------------------------------------------------------------
// Edge and face tables of zone lists.  An edge is stored under its smaller
// node with its larger one; a face under its smallest node with its second
// and third smallest.  Node n's slots are entries first[n] ..
// first[n] + count[n] - 1 of the slot arrays.
struct EdgeTable {
    int nnodes;
    int *count;   // [nnodes] used slots
    int *first;   // [nnodes] first slot
    int *mult;    // per slot: zone edges that were this edge
    int *upper;   // per slot: the larger node
};
struct FaceTable {
    int nnodes;
    int *count;
    int *first;
    int *mult;
    int *second;
    int *third;
};

// Zones of groups whose first zone lies in [lo, hi] (every group when lo is
// below 0).  -1 (with its message) for a node outside 0..nnodes-1 or, for
// faces, an unsupported shape type; the tables are then empty.  Edges pass
// over polyhedral groups (known by shapetype; none without it).
int calc_edges(int nnodes, int nshapes, const int *shapesize, const int *shapecnt,
               const int *nodelist, int lo, int hi, EdgeTable *out,
               const int *shapetype = nullptr);
int calc_faces(int nnodes, int nshapes, const int *shapesize, const int *shapecnt,
               const int *shapetype, const int *nodelist, int lo, int hi, FaceTable *out);
void free_edge_table(EdgeTable *t);
void free_face_table(FaceTable *t);

// ---------------------------------------------------------------------------
// Block emitters: Ruv elements into the open structure.  Each returns 0;
// the ucd emitters give -1 (with its message, drawing nothing) when their
// zone or face list names a node outside 0..nnodes-1.

// A structured block: x, y, z are axis arrays (rectilinear) or node arrays
// (curvilinear, node (i, j, k) at i + nx * j + nxy * k).  The real nodes
// run from min_index to max_index on each axis.
struct QuadBlock {
    const float *x, *y, *z;  // z none in 2-D
    int min_index[3], max_index[3];
    int nx, nxy;
};

// Zones (or faces) of an unstructured block: groups whose first zone lies
// in [lo, hi] count (every group when lo is below 0).
struct UcdBlock {
    const float *x, *y, *z;  // z none in 2-D
    int nnodes;
    const int *nodelist;
    const int *shapesize, *shapecnt;
    int nshapes;
    int lo, hi;
    const int *shapetype;    // none for faces; polyhedral groups are stepped over
};

// Bounding boxes: min and max of the block's outer nodes (z 0 in 2-D).
int block_bbox_rect2(const QuadBlock *b, float min[3], float max[3]);
int block_bbox_rect3(const QuadBlock *b, float min[3], float max[3]);
int block_bbox_curv2(const QuadBlock *b, float min[3], float max[3]);
int block_bbox_curv3(const QuadBlock *b, float min[3], float max[3]);
int block_bbox_ucd2(const UcdBlock *b, float min[3], float max[3]);
int block_bbox_ucd3(const UcdBlock *faces, float min[3], float max[3]);

int block_fill_rect2(const QuadBlock *b);
int block_fill_curv2(const QuadBlock *b);
int block_fill_ucd2(const UcdBlock *b);
int block_wire_rect2(const QuadBlock *b);
int block_wire_curv2(const QuadBlock *b);
int block_wire_ucd2(const UcdBlock *b);
int block_points2(const float *x, const float *y, int n, float point_size);
int block_points3(const float *x, const float *y, const float *z, int n, float point_size);
int block_fill_rect3(const QuadBlock *b);
int block_fill_curv3(const QuadBlock *b);
int block_fill_ucd3(const UcdBlock *faces);
int block_wire_rect3(const QuadBlock *b);
int block_wire_curv3(const QuadBlock *b);
int block_wire_ucd3(const UcdBlock *faces);

// Internal block boundaries: the geometry of one block that coincides with
// another's.  Two points coincide when each coordinate differs by less
// than 1e-5; two segments when both ends coincide, in either order; a face
// of the first record with one of the second when both have the same
// number of nodes and every node of the second coincides with one of the
// first.
constexpr float BLOCK_COINCIDE = 1e-5f;

// Segments: segment s runs from point 2s to point 2s + 1 (z none in 2-D).
// Sides (quad blocks): side k holds segments side_start[k] ..
// side_start[k + 1] - 1.
struct SegmentRecord {
    int nsegments;
    const float *x, *y, *z;
    int nsides;              // 0: no sides
    const int *side_start;   // nsides + 1 entries
};

// Faces: face f has face_size[f] nodes, listed one face after another.
// Sides as for segments, over faces.
struct FaceRecord {
    int nfaces;
    const int *face_size;
    const int *nodelist;
    const float *x, *y, *z;
    int nnodes;
    int nsides;
    const int *side_start;
};

int block_shared_edges_ucd2(const SegmentRecord *first, const SegmentRecord *second);
int block_shared_edges3(const SegmentRecord *first, const SegmentRecord *second);
// Sides of a quad block's record of which one of the first ten segments
// (faces) coincides with one of the other record: all of that side.
int block_shared_sides2(const SegmentRecord *quad, const SegmentRecord *other);
int block_shared_faces_ucd3(const FaceRecord *first, const FaceRecord *second);
int block_shared_sides3(const FaceRecord *quad, const FaceRecord *other);
// The first of faces from..to-1 of a record that coincides with a face of
// the other, or -1 (also for a record naming nodes it does not have).
int block_first_shared_face(const FaceRecord *first, int from, int to, const FaceRecord *second);

// ---------------------------------------------------------------------------
// Polygon mesh with adjacency.

struct PolyFace {
    int n;          // vertices
    int *vert;      // n vertex indices, in order around the face
    float normal[3];  // unit Newell normal, or the raw sum when its length is 0
    int deleted;
};
struct PolyVertex {
    float x, y, z;
    int nfaces;
    int *faces;     // faces using the vertex, in the order they were added
    int flag;       // 1: removed by decimation
    int max_faces;  // room in faces
};
struct PolyMesh {
    int nfaces;
    PolyFace *faces;
    int nverts;
    PolyVertex *verts;
    int face_capacity;
    int vert_capacity;
};

PolyMesh *PolyMesh_New(int face_capacity, int vert_capacity);
int PolyMesh_AddVertex(PolyMesh *mesh, const float *xyz);
// Appends a face; a face of fewer than 3 vertices, a duplicate of a face
// already there, or one naming a vertex that does not exist is dropped.
// Returns the new face's index or -1.
int PolyMesh_AddFace(PolyMesh *mesh, int n, const int *verts);
void PolyMesh_Free(PolyMesh *mesh);
void face_normal(PolyMesh *mesh, int face);

// Regions of nearly parallel faces; the edges between regions as 2-point
// PPolyline3 elements.  region (optional, nfaces ints) receives the labels.
void draw_feature_edges(PolyMesh *mesh, float cos_limit, int *region = nullptr);

// ---------------------------------------------------------------------------
// Triangle decimation and its block memory pool.

void decimateTriangles(int *ntris, int nverts, int *tris, const float *verts, float tolerance);
int decimate(PolyMesh *mesh, float tolerance, float feature_cos);

struct MemBlock;
constexpr int MEM_MAX_BLOCKS = 20;
constexpr long DECIMATE_POOL_BYTES = 100000;
MemBlock *memNewBlock(long length);
void memFreeBlock(MemBlock *block);
void memSetCurrentBlock(MemBlock *block);
void *memAlloc(long size);
void memFree(void *p);
int memFindBlock(const void *p);
void *memBlockAlloc(MemBlock *block, long size);
void memBlockRelease(MemBlock *block, void *p);

#endif
