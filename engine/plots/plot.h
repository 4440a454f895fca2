// engine/plots: the plots: the dispatcher, the plot kernels (mesh,
// pseudocolor, contour and iso-surfaces, boundaries and material
// interfaces, vectors, streamlines, labels, annotation).  It takes data
// from engine/data, engine/operators and engine/curves, emits ruv elements
// for engine/windows, and reports through engine/shell.
//
// Plot drawing: the dispatcher that fetches one plot's data and hands it to
// the routine of its type, the mesh and pseudocolor drivers, the mesh
// drawing routines, the colour index mapping, the pseudocoloured faces of
// 3-D blocks and the plot operators applied when a plot is executed.
//
// Every routine here emits Ruv elements into the structure that is open
// when it is called; none calls GL or X.  Routines return 0, or -1 after
// their message (through ErrorMsg, prefixed with the routine's name in
// parentheses).  Records come first, then the functions in the order a
// caller uses them.
#ifndef KVX_ENGINE_PLOTS_PLOT_H
#define KVX_ENGINE_PLOTS_PLOT_H

#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/annot.h"

// ------------------------------------------------------------ records

// Everything one plot routine needs; lives for one DoPlot.
struct PlotData {
    int type;
    MWD *data;                   // owned
    DBSelectionPair *selection;  // owned
    void *atts;                  // the plot node's option copy
    AnnotState *legend;          // the window's annotation block
    // The smallest zone edge of the blocks a 3-D material selection solved
    // the data's nodes in (a writer may take nodes that close as one
    // point computed twice); 0 where they are the file's own.
    float solved_zone_edge;
};

constexpr int PLOT_AXIS_LABEL_LEN = 80;   // axis label buffers, terminator included

// Pseudocolor scales.
constexpr int PC_SCALE_LINEAR = 0, PC_SCALE_LOG = 1, PC_SCALE_SKEW = 2;

// Line batches of the mesh drawing: segments per disjoint polyline and
// points per open polyline or fill-area set.
constexpr int MESH_SEGMENT_BATCH = 128;
constexpr int MESH_POINT_BATCH = 256;

// ------------------------------------------------------ plot dispatcher

PlotData *PlotData_New();
int PlotData_Free(PlotData *pd);     // accepts none; always 1
// 0 with a new record, -1, or -2 when no block is selected.
int PlotData_Get(DBfile *db, int type, PlotNode *node, char **names, int count, PlotData **out);
void PlotData_GetAxisLabels(const PlotData *pd, char *xl, char *yl, char *zl, char *xu, char *yu,
                            char *zu);
int DoPlot(DBfile *db, int type, int slot, PlotNode *node, PlotNode *companion, char **names,
           int count, PlotExtents *extents);
// Gives every 3-D ucd block that came without a face list the outer faces
// of its real zones; 0, or -1 after a message when a zone list does not
// fit its mesh.
int AddMissingFaceLists(MWD *data);
// A new array of six floats (free it): xmin xmax ymin ymax zmin zmax after
// the plot's operators; none for a surface plot without a surface.
float *GetPlotExtents(const PlotExtents *extents, int type, PlotNode *node);
// The data fetched for a plot against what its kind needs: 0, or -1 after
// the message.
int CheckPlotData(const PlotData *pd, int type);

// ------------------------------------------------------------- drivers

int Mesh(PlotData *pd);
int Mesh3(PlotNode *node, PlotNode *companion, int slot, PlotData *pd);
int Pseudocolor(PlotData *pd);
int Pseudocolor3(PlotData *pd);
// The zones of a 2-D quad block that a material selection keeps: one flag
// per zone of the mesh (i + (dims[0] - 1) * j), set for a zone holding a
// selected material; empty when the block has no material or every
// material is selected.
std::vector<char> SelectedZones(const QMD *q, const IndexList *mats);
// The same for a 2-D ucd block: one flag per zone of its zone list.
std::vector<char> SelectedUcdZones(const UMD *u, const IndexList *mats);
// A pseudocolor plot smooths zone values to the nodes from the zones the
// material selection keeps, so that the values of the zones left out do
// not spread into the drawn ones: made from the selected data before it
// is moved to the nodes, applied after.
class SelectedSmoothing {
public:
    SelectedSmoothing(const MWD *d, const IndexList *mats);
    void apply(MWD *d) const;

private:
    struct Block {
        int block = 0, lo[2] = {0, 0}, hi[2] = {0, 0};
        std::vector<char> keep;
        std::vector<float> values;
    };
    // A ucd block's real zones that are kept, and its zone values.
    struct UcdBlock {
        int block = 0;
        std::vector<char> keep;
        std::vector<float> values;
    };
    std::vector<Block> kept;
    std::vector<UcdBlock> kept_ucd;
};
int PlotLabel(PlotData *pd);

// ---------------------------------------------------- colour mapping

// One colour index per value: 32 + an index into the n table colours.
void MapColorIndices(const float *values, int count, double min, double max, int *out, int n,
                     double skew, int scale);
// The same over the index box first..last of a structured variable; value
// (i, j, k) read at i + j*vdims[0] + k*vdims[0]*vdims[1], written at the
// same place in the out layout.
void MapColorIndicesRange(int *out, const int *out_dims, int ndims, const float *values,
                          const int *value_dims, const int *first, const int *last, double min,
                          double max, int n, double skew, int scale);

// ------------------------------------------------------- mesh drawing

void set_point_size(float size);
float get_point_size();
int plot_mesh_rect2(const float *x, const float *y, int imin, int imax, int jmin, int jmax);
int plot_mesh_curv2(const float *x, const float *y, int nx, int imin, int imax, int jmin, int jmax);
int plot_mesh_ucd2(const float *x, const float *y, const int *shapecnt, const int *shapesize,
                   int nshapes, const int *nodelist, int first_zone, int last_zone,
                   const int *shapetype = nullptr);
int outline_mesh_rect2(const float *x, const float *y, int imin, int imax, int jmin, int jmax);
int outline_mesh_curv2(const float *x, const float *y, int nx, int imin, int imax, int jmin,
                       int jmax);
// 3-D structured routines take the real node box min..max; curvilinear
// ones also the block's node counts (ghost layers included), by which the
// node arrays are laid out.
int plot_mesh_rect3(const float *x, const float *y, const float *z, const int *min, const int *max);
int plot_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                    const int *dims);
int plot_mesh_ucd3(const float *x, const float *y, const float *z, const int *shapecnt,
                   const int *shapesize, int nshapes, const int *nodelist);
int outline_mesh_rect3(const float *x, const float *y, const float *z, const int *min,
                       const int *max);
int fill_mesh_rect3(const float *x, const float *y, const float *z, const int *min, const int *max);
int fill_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                    const int *dims);
int fill_mesh_ucd3(const float *x, const float *y, const float *z, const int *shapecnt,
                   const int *shapesize, int nshapes, const int *nodelist);
int feature_mesh_curv3(const float *x, const float *y, const float *z, const int *min,
                       const int *max, const int *dims, float cos_limit);
int feature_mesh_ucd3(const float *x, const float *y, const float *z, int nnodes,
                      const int *shapecnt, const int *shapesize, int nshapes,
                      const int *nodelist, float cos_limit);
int plot_mesh_point2(const float *x, const float *y, const int *colors, int count, float size,
                     int color);
int plot_mesh_point3(const float *x, const float *y, const float *z, const int *colors, int count,
                     float size, int color);
void draw_markers2(int count, const float *x, const float *y);
void draw_markers3(int count, const float *x, const float *y, const float *z);

// --------------------------------------------- 3-D pseudocolor faces

// strides: the variable's element strides; value_min: the variable's first
// index, which goes with the mesh's min (none: the same); dims
// (curvilinear): the mesh's node counts.
int plot_pc_rect3(const float *x, const float *y, const float *z, const int *min, const int *max,
                  const float *values, const int *strides, const int *value_min, int zonal,
                  float cmin, float cmax, double skew, int scale, int lit);
int plot_pc_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                  const int *dims, const float *values, const int *strides, const int *value_min,
                  int zonal, float cmin, float cmax, double skew, int scale, int lit);
int plot_pc_ucd3(const float *x, const float *y, const float *z, const int *nodelist, int nshapes,
                 const int *shapecnt, const int *shapesize, int nfaces, const int *zoneno,
                 const float *values, int nvalues, int zonal, float cmin, float cmax, double skew,
                 int scale, int nnodes, int lit);
// Normals of a face grid of na x nb vertices (a inner): one per cell, or
// with per_node the sum of the cells around each vertex; each normalised,
// (0, 0, 1) where the length is 0.
void curv_face_normals(const float *x, const float *y, const float *z, int na, int nb, int per_node,
                       float *normals);

// ------------------------------------------------------ plot operators

// Operator node types and leaf codes.
constexpr int POP_REFLECT = 28, POP_CLIP = 29, POP_SYMMETRY = 37;
constexpr int POP_LEAF_PLANE_X = 55, POP_LEAF_PLANE_Y = 56, POP_LEAF_PLANE_Z = 57;
constexpr int POP_LEAF_BOUNDARY = 64, POP_LEAF_CLIP_PLANE = 68, POP_LEAF_CLIP_DIST = 69;
constexpr int POP_LEAF_OCTANT = 70;
constexpr int POP_OPTION = 158;        // the pop keyword
constexpr int POP_VALUE_NODE = 7;      // value type of an operator node
constexpr int MAX_CLIP_PLANES = 20;

// What the plot operators read of an operator expression node.
int plot_op_type(const ExpNode *node);
int plot_op_nleaves(const ExpNode *node);
// Leaf i: its option code, and up to three values as floats; returns the
// number of values, -1 for a bad index.
int plot_op_leaf(const ExpNode *node, int i, int *option, float values[3]);

int do_clip_ops(const PlotExtents *ext, int geometry, PlotNode *node);
int do_plot_ops(const PlotExtents *ext, int geometry, PlotNode *node);
int do_reflect_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry);
int do_symmetry_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry);
int do_clip_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry, int *nplanes,
                    PlotNode *node);
int get_plot_ops_limits(const PlotExtents *ext, float *min, float *max, PlotNode *node);
// origin: the world point of the plot's own 0, which planes given (in
// the world's coordinates) are taken from.
int get_reflect_plot_op_limits(const ExpNode *op, const float *in_min, const float *in_max, const double *origin,
                               float *out_min, float *out_max);
int get_symmetry_plot_op_limits(const ExpNode *op, const float *in_min, const float *in_max,
                                float *out_min, float *out_max);

#endif
