// Streamlines and vector-field topology: point location and sampling in
// quad and ucd blocks, zone adjacency of ucd blocks, the integrators and
// tracers that move a point through a block's vector field, and the
// critical points and separatrices of 2-D fields.
//
// The vector field of a block is its first variable: vals[0], vals[1]
// (vals[2] in 3-D) are the velocity, the next component (vals[2] in 2-D,
// vals[3] in 3-D) an optional colour.  Values and coordinates are node
// centred floats.  Local coordinates are doubles, positions floats.
#ifndef KVX_PLOTS_STREAM_H
#define KVX_PLOTS_STREAM_H

#include <cstdio>
#include <vector>

#include "engine/data/mwd.h"

// ---------------------------------------------------------------------------
// Small numerics shared by the locators and the topology.

// Real roots of a x^2 + b x + c = 0: 1 with r1, r2 (equal for a double or
// linear root), 0 when there is none.
int quadratic_solve(double a, double b, double c, double *r1, double *r2);
// Inverse of a bilinear map: rows (c1, c2, c3, r) meaning
// c1 s + c2 t + c3 s t = r; 1 with (s, t), 0 when it cannot be inverted.
// The rows are changed in place.
int bilinear_invert(double rows[2][4], double *s, double *t);
float tri_area(const float P[2], const float Q[2], const float R[2]);
float quad_area(const float P0[2], const float P1[2], const float P2[2], const float P3[2]);

// ---------------------------------------------------------------------------
// Structured blocks.  Cell (i, j[, k]) spans nodes i..i+1 etc.; valid cells
// run from min_index to max_index - 1.  Walk results: 1 inside the cell now
// held, -1 outside the block (indices moved past the range), 0 a local
// coordinate computation failed.
//
// Points are world coordinates, or, given an origin, their distance from
// it: the tracers hold a point relative to its block's own origin, in
// double, so that a block far from 0 is traced as finely as one at 0.

int rm2_locate(const QMD *b, int i, int j, double x, double y, double *s, double *t,
               const double *origin = nullptr);
int rm2_walk(const QMD *b, int *i, int *j, double *s, double *t, double x, double y,
             const double *origin = nullptr);
int rm2_sample(const QMD *b, int i, int j, double s, double t, float *vx, float *vy);

int rm3_locate(const QMD *b, const int cell[3], double x, double y, double z, double coords[3],
               const double *origin = nullptr);
int rm3_walk(const QMD *b, int cell[3], double coords[3], double x, double y, double z,
             const double *origin = nullptr);
int rm3_sample(const QMD *b, const int cell[3], const double coords[3], float *vx, float *vy,
               float *vz);

int cm2_locate(const QMD *b, int i, int j, double x, double y, double *s, double *t,
               const double *origin = nullptr);
int cm2_walk(const QMD *b, int *i, int *j, double *s, double *t, double x, double y,
             const double *origin = nullptr);
int cm2_sample(const QMD *b, int i, int j, double s, double t, float *vx, float *vy);

// ---------------------------------------------------------------------------
// Ucd zone adjacency.

struct EdgeAdjacency {                 // 2-D: neighbours across edges
    int nzones;
    std::vector<int> offset;           // [zone] first entry in the node list
    std::vector<int> count;            // [zone] nodes of the zone
    std::vector<int> neighbour;        // [offset + e] zone across edge e (nodes
                                       // e, e + 1 wrapping), or -1
    int pool_peak;                     // most edges pending at once while building
};

struct ZoneAdjacency {                 // 3-D: neighbours across faces
    int nzones;                        // zones of the zone list, of any shape
    std::vector<int> offset;           // [zone] first entry in the node list
    std::vector<int> count;            // [zone] nodes (any count is recorded),
                                       // or UM3_POLYHEDRON
    std::vector<int> first_face;       // [zone] first face slot (no slots for
                                       // unsupported counts)
    std::vector<int> neighbour;        // [first_face + f] zone across face f, or -1
    int pool_peak;                     // most faces pending at once while building
};

// Hexahedron face slots: 0 u = 1, 1 u = 0, 2 t = 0, 3 s = 1, 4 t = 1, 5 s = 0
// (hexahedron local coordinates below).  Other shapes: the faces of the
// shared shape table, in its order.
constexpr int UM3_MAX_FACES = 6;
// The count of a polyhedral zone; its node-list entries start at its
// offset with its face count.  Polyhedra get no face slots.
constexpr int UM3_POLYHEDRON = -1;
// Corners of face f of a zone of n nodes (4, 5, 6, 8); their count, or 0.
int um3_face_corners(int n, int f, int corners[4]);

// nnodes bounds the node numbers; a node list entry outside 0..nnodes-1
// refuses the whole block (null, with a message).
EdgeAdjacency *um2_adjacency(int nshapes, const int *shapecnt, const int *shapesize,
                             const int *nodelist, int lnodelist, int nnodes,
                             const int *shapetype = nullptr);
void um2_adjacency_free(EdgeAdjacency *adj);
// Writes its counts and timing lines to out (standard output for plots).
ZoneAdjacency *um3_adjacency(const DBucdmesh *mesh, FILE *out);
void um3_adjacency_free(ZoneAdjacency *adj);

// ---------------------------------------------------------------------------
// Ucd zone location.  ZoneCoords: triangle w0..w2; quadrilateral (s, t) with
// P0 (0,0), P3 (1,0), P1 (0,1), P2 (1,1); tetrahedron, pyramid, prism node
// weights; hexahedron (s, t, u) with P4 at the origin, P5 (1,0,0), P7 (0,1,0),
// P0 (0,0,1), P6 (1,1,0), P1 (1,0,1), P3 (0,1,1), P2 (1,1,1).  The weights
// a walk gives a tetrahedron, pyramid or prism come from its natural
// coordinates, so that they interpolate as its neighbours do on shared faces.

struct ZoneCoords {
    double c[6];
};

// Points as for the structured blocks: world coordinates, or their
// distance from the origin given.
int tri_barycentric(const float P0[2], const float P1[2], const float P2[2], float x, float y,
                    ZoneCoords *zc);
int um2_locate(const EdgeAdjacency *adj, const UMD *b, int zone, double x, double y,
               ZoneCoords *zc, const double *origin = nullptr);
int um2_walk(const EdgeAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, double x,
             double y, const double *origin = nullptr);
void um2_sample(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                float *vx, float *vy);
// Any node array F interpolated by the sampling rules of a 2-D zone.
float um2_value(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                const float *F);
// The point of a 2-D zone at zc, from the origin, in double.
void um2_point(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
               const double *origin, double p[2]);

int um3_sample(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, float *vx,
               float *vy, float *vz);
int um3_position(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                 float *x, float *y, float *z, float *colour);
// The point of a 3-D zone at zc, from the origin, in double; 0 for a zone
// of a count no shape has.
int um3_point(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
              const double *origin, double p[3]);
// Hexahedron map X(s,t,u) = P4 + a s + b t + c u + d st + e su + f tu + g stu.
void hex_coeffs(const float P[8][3], double coef[7][3]);
void hex_jacobian(const double coef[7][3], double s, double t, double u, double J[3][3]);
// Newton's method from the given coordinates; the residual bound is 1e-3 of
// the zone's largest bounding-box side.  Non-hexahedra return 1 untouched.
int hex_invert(const ZoneAdjacency *adj, const UMD *b, int zone, ZoneCoords *zc, double x,
               double y, double z, const double *origin = nullptr);
int hex_guess(const float P[8][3], float x, float y, float z, ZoneCoords *zc);
double face_distance(const float Q0[3], const float Q1[3], const float Q2[3], const float Q3[3],
                     const float p[3]);
// Walks to the zone holding (x, y, z): 1 with the zone and its coordinates,
// -1 when the point lies outside the block, 0 when a location fails.  A
// hexahedron decides by its coordinates, which must describe the point
// (hex_invert); the other solids decide by their face planes and are
// located from the point itself.
int um3_walk(const ZoneAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, double x, double y,
             double z, const double *origin = nullptr);

// ---------------------------------------------------------------------------
// Integrators and tracers.

// Integration methods by keyword code.
constexpr int STREAM_EULER = 66, STREAM_EULERA = 67, STREAM_RK2 = 178, STREAM_RK2A = 179,
              STREAM_RK4 = 180, STREAM_RK4A = 181;

// Step results.
constexpr int STEP_TAKEN = 1;       // new point located in the block
constexpr int STEP_LOST = 0;        // a location failed: abandon the stream
constexpr int STEP_LEFT = -1;       // new point outside the block (stored)
constexpr int STEP_STAGE_OUT = -2;  // a stage point left the block; nothing stored

struct StreamOps;

// One block prepared for tracing: the member's operations and the arrays.
// A traced point is held in double, relative to the block's origin; the
// integrators' sizes (the step limits and the error tolerance) are in the
// block's unit, so that a block traces alike wherever it lies and at
// whatever scale.
struct StreamMesh {
    const StreamOps *ops;
    const QMD *q;
    const UMD *u;
    const EdgeAdjacency *adj2;
    const ZoneAdjacency *adj3;
    const float *X, *Y, *Z;      // coordinate arrays (per axis or per node)
    const float *V[4];           // velocity components and colour (or null)
    int stride[3];               // node addressing of structured blocks
    int lo[3], hi[3];            // valid cells: lo .. hi - 1
    const int *nodelist;
    double origin[3];            // the block's first node
    double unit;                 // the power of two nearest its zones' mean edge
};

// A moving point: its cell (zone in cell[0]) and local coordinates there.
struct StreamPoint {
    int cell[3];
    ZoneCoords lc;
};

// The member for each block kind; false (with a message) when the block
// cannot be traced (wrong kind, missing components, arrays too short).
bool stream_mesh_rm2(StreamMesh *m, const QMD *b);
bool stream_mesh_cm2(StreamMesh *m, const QMD *b);
bool stream_mesh_rm3(StreamMesh *m, const QMD *b);
bool stream_mesh_um2(StreamMesh *m, const UMD *b, const EdgeAdjacency *adj);
bool stream_mesh_um3(StreamMesh *m, const UMD *b, const ZoneAdjacency *adj);

// The unit of a block of nd axes with those extents (hi - lo): the power of
// two nearest the mean edge of its zones, which number cells[a] along axis
// a (structured blocks: the shortest of the axes' mean edges), or zones in
// all (ucd blocks, cells null); 1 for a block of no extent.
double stream_unit(const float *lo, const float *hi, int nd, const int *cells, long zones);

// Steps and traces.  Points p, pn of the steps are world coordinates; the
// tracers hold their points relative to the block's origin in double and
// write them as world floats.
//
// One plain midpoint or fourth-order step of h from p with velocity v:
// 1, 0 or -1; pt is not changed.
int stream_step_rk2(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3],
                    const float p[3], float pn[3]);
int stream_step_rk4(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3],
                    const float p[3], float pn[3]);
// Step by method with the velocity v at p given; h adapts in place; pt moves
// to the new point; colour (or null) receives its colour.
int stream_step_dir(const StreamMesh *m, StreamPoint *pt, int method, float *h, const float v[3],
                    const float p[3], float pn[3], float *colour);
// Samples the velocity at p in its cell, then steps by method.
int stream_step(const StreamMesh *m, StreamPoint *pt, int method, float *h, const float p[3],
                float pn[3], float *colour);

// Traces from the seed pt (cell and local coordinates) at most maxsteps
// points into x, y (z for 3-D; colour or null).  h adapts in place only in
// 3-D rectilinear blocks; every other member works on its own copy.
// 1 with *count points, 0 with 0 points when a location failed.  maxsteps
// below 1 is refused (0 points, result 0).
int stream_trace(const StreamMesh *m, StreamPoint pt, int method, float *h, int maxsteps,
                 float *x, float *y, float *z, float *colour, int *count);
// The same with a first eulera step along v0 in place of the field.
int stream_trace_dir(const StreamMesh *m, StreamPoint pt, const float v0[3], int method, float h,
                     int maxsteps, float *x, float *y, float *z, float *colour, int *count);

// The tracers by block kind.
int rm2_trace(const QMD *b, int i, int j, double s, double t, int method, float h, int maxsteps,
              float *x, float *y, float *colour, int *count);
int cm2_trace(const QMD *b, int i, int j, double s, double t, int method, float h, int maxsteps,
              float *x, float *y, float *colour, int *count);
int rm3_trace(const QMD *b, const int cell[3], const double coords[3], int method, float *h,
              int maxsteps, float *x, float *y, float *z, float *colour, int *count);
int um2_trace(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, int method,
              float h, int maxsteps, float *x, float *y, float *colour, int *count);
int um3_trace(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, int method,
              float h, int maxsteps, float *x, float *y, float *z, float *colour, int *count);
int rm2_trace_dir(const QMD *b, int i, int j, double s, double t, float vx0, float vy0,
                  int method, float h, int maxsteps, float *x, float *y, float *colour,
                  int *count);
int um2_trace_dir(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                  int method, float h, float vx0, float vy0, int maxsteps, float *x, float *y,
                  float *colour, int *count);

// ---------------------------------------------------------------------------
// Drawing traced lines into the open structure.  Streams are thinned and
// sent in pieces of at most STREAM_PIECE points (consecutive pieces share a
// point); ribbons join consecutive lines of a ribbon with triangle strips.
// Points of all streams (all lines) lie one after another in x, y (z); the
// colour indices, when given, run in step with them.

constexpr int STREAM_PIECE = 1800;

float PointLineDistance2(const float a[2], const float c[2], const float p[2]);
float PointLineDistance3(const float a[3], const float c[3], const float p[3]);
// Drop points closer than tol to the line from the last kept point to the
// next input point, and exact repeats; the ends stay.  indices may be null.
void ThinPolyline2(int *count, float *x, float *y, int *indices, float tol);
void ThinPolyline3(int *count, float *x, float *y, float *z, int *indices, float tol);
void plotstream(const float *x, const float *y, const int *colors, const int *counts,
                int nstreams, float tol);
void plotstream3(const float *x, const float *y, const float *z, const int *colors,
                 const int *counts, int nstreams, float tol);
// One strip of m + n - 2 triangles between two polylines (colours or null).
void RibbonStrip(const float *x1, const float *y1, const float *z1, const int *c1, int m,
                 const float *x2, const float *y2, const float *z2, const int *c2, int n);
// counts: numpoints per ribbon, ribbon after ribbon.
void plotribbon3(const float *x, const float *y, const float *z, const int *colors,
                 const int *counts, int nribbons, int numpoints, float tol);

// ---------------------------------------------------------------------------
// Seeding.  Seeds fall at random in every cell or zone, as many as the
// density asks for its measure; the generator is reseeded per block (175
// for quad blocks, 153 for ucd blocks), so a drawing repeats exactly.

// Scratch arrays of one plot, reused for every stream.
struct StreamRecord {
    std::vector<float> x, y, z;   // maxsteps points (x numpoints for ribbons)
    std::vector<float> colour;    // colour values, when colouring
    std::vector<int> index;       // their colour indices
    std::vector<int> counts;      // points per line
    bool colouring = false;
    float cmin = 0, cmax = 0;     // colour range over all blocks
    // Maps n colour values to colour indices over cmin..cmax.
    void (*map_colours)(const float *values, int n, float cmin, float cmax, int *indices) =
        nullptr;
    long traced = 0;              // streams (ribbons) traced so far
    bool untraced_named = false;  // a zone no seed is traced from was named
};

constexpr int STREAM_SEED_QUAD = 175, STREAM_SEED_UCD = 153;
constexpr float STREAM_DENSITY = 200, RIBBON_DENSITY = 20;

// The largest option values the plots take (no picture needs more, and
// beyond them a plot runs or allocates without end): points per line, lines
// per ribbon, and the density, which asks for 200 streams or 20 ribbons per
// block at 1.
constexpr int STREAM_MAXSTEPS_MAX = 100000;
constexpr int RIBBON_NUMPOINTS_MAX = 100;
constexpr int STREAM_DENSITY_MAX = 100;

// Sizes rec for lines of maxsteps points (numpoints lines a ribbon); -1
// with a message when either lies outside its bounds.
int stream_record_size(StreamRecord *rec, int maxsteps, int numpoints, bool ribbons);
void stream_factors2(float dx, float dy, float vxmin, float vxmax, float vymin, float vymax,
                     float *step_factor, float *tol_factor);
void stream_factors3(float dx, float dy, float dz, float vxmin, float vxmax, float vymin,
                     float vymax, float vzmin, float vzmax, float *step_factor,
                     float *tol_factor);
double random_sqrt();
double random_cbrt();
// Seeds of a cell or zone expecting E: E truncated, plus one by one draw.
int stream_seed_count(double E);

// Each traces and draws its block's streams; 0, or -1 with a message.
int qm2_seed_streams(const QMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec);
int um2_seed_streams(const UMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec);
int qm3_seed_streams(const QMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec);
int um3_seed_streams(const UMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec);
int um3_seed_ribbons(const UMD *b, float density, int numpoints, int method, float step,
                     int maxsteps, float tol, StreamRecord *rec);

// ---------------------------------------------------------------------------
// Vector-field topology of 2-D blocks.

// Critical point classes.
constexpr int TOPO_FOCUS_REPEL = 0, TOPO_FOCUS_ATTR = 1, TOPO_SADDLE = 2, TOPO_CENTER = 3,
              TOPO_NODE_REPEL = 4, TOPO_NODE_ATTR = 5, TOPO_NONE = -1;
constexpr int TOPO_TRACE_POINTS = 400;
constexpr float TOPO_STEP = 2.1f;  // in the block's unit (StreamMesh::unit)

// count -1 (no root, a = b = 0, c != 0), 0, 1 or 2 and the real roots.
int QuadraticRoots(double a, double b, double c, double roots[2]);
// The same with complex roots (re, im); with a != 0 the count is 2.
int QuadraticRootsComplex(double a, double b, double c, double re[2], double im[2]);
// Zeros of two bilinear components (c0 s + c1 t + c2 s t = c3): count and
// up to two (s, t) pairs.
int BilinearZeros(const double c[4], const double d[4], double s[2], double t[2]);
// J = du/dx, du/dy, dv/dx, dv/dy; eigenvalues (re, im) and separatrix
// directions of length offset.
int ClassifyCriticalPoint(const double J[4], double offset, double eig_re[2], double eig_im[2],
                          double dirs[2][2]);
// Jacobian at (s, t) of cell (i, j) of a rectilinear block, from central
// node differences.
void QuadCellJacobian(const QMD *b, int i, int j, double s, double t, double J[4]);

struct TopoResult {
    int counts[6];                               // by class
    std::vector<float> mark_x, mark_y;           // dots of the non-saddle points
    std::vector<int> mark_class;
    std::vector<std::vector<float>> lines;       // separatrices and saddle
                                                 // marks: x0, y0, x1, y1, ...
    std::vector<float> found_x, found_y;         // every zero taken so far
};

// Each returns 0, or -1 with the message for a variable of neither 1 nor 2
// components.  Quad blocks of 2 components: critical points and separatrices;
// of 1 component (rectilinear only): cell saddles and node extrema.
int topol_quad(const QMD *b, TopoResult *r);
// Ucd blocks of 2 components (1 component draws nothing).
int topol_ucd(const UMD *b, TopoResult *r);
// The count lines after a vector block.
void topol_print_quad(FILE *out, const TopoResult *r);
void topol_print_ucd(FILE *out, const TopoResult *r);

#endif
