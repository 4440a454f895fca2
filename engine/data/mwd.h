/*
 * engine/data: plot data read from Brek files into MWD records, the
 * defined variables and their expressions.  It reads through brek and
 * calls engine/operators, engine/plots, engine/windows and engine/curves;
 * it reports through engine/shell.
 *
 * mwd.h -- the engine's in-memory multi-block data: one MWD per plot, pick,
 * lineout or evaluated expression, holding every selected block of one mesh
 * (QMD quad blocks, UMD ucd blocks, PMD point blocks) with the variables,
 * materials and species read or computed on each.
 *
 * Map of this header:
 *   1. constants: centerings, the "no value" bounds, block-kind codes
 *   2. records: QMD, UMD, PMD, MWD, LineCoeffs, MvdbCache
 *   3. multi-block records: constructors, copies, queries, merging, prints
 *   4. array utilities (plain 1-3 D arrays of 4-byte values)
 *   5. quad meshes and variables: strides, conformity, copies, storage
 *      order, extents, coordinate and constant variables, prints
 *   6. ucd meshes and variables
 *   7. quad re-centring (mesh duals, node <-> zone)
 *   8. point location in quad and ucd meshes
 *   9. centering and size checks, plot centring, ghost layers
 *  10. point blocks and their conversion to triangles
 *  11. material volume fractions and zone-to-node averages
 *  12. the file side: multi-file names and cache, object readers, object
 *      classification, block readers, the multi-block fetch
 *
 * Conventions.  Records, arrays and texts come from malloc and are released
 * with free (Brek records with their DBFree* function); a block owns every
 * Brek record it points to, an MWD owns its blocks.  Value and coordinate
 * arrays are single-precision floats (the engine sets Brek to deliver
 * them); quad arrays are stored first index fastest (major_order 0).
 * Index lists of ucd connectivity are 0-origin once a block is read.
 * Errors go through ErrorMsg and return the documented failure value;
 * exhausted memory ends the engine through FatalMsg.  Single-threaded.
 */
#ifndef KVX_ENGINE_DATA_MWD_H
#define KVX_ENGINE_DATA_MWD_H

#include <string>
#include <vector>

#include "brek/brek.h"

/* ---------------------------------------------------------------------- */
/* 1. Constants                                                            */
/* ---------------------------------------------------------------------- */

/* Centering codes (a DBucdvar's centering; the argument of MWD_Center).
 * A quad variable tells its centering per axis by align: 0.0 node-centred,
 * any other value (0.5 as written here) zone-centred. */
constexpr int MWD_NODECENT = DB_NODECENT;  /* 110 */
constexpr int MWD_ZONECENT = DB_ZONECENT;  /* 111 */
constexpr float MWD_ZONE_ALIGN = 0.5f;

/* Range bounds that mean "no value seen": the largest float and its
 * negative. */
constexpr float MWD_HUGE = 3.4028235e38f;

/* Data kinds returned by MWD_CheckTypes (object type ids). */
constexpr int MWD_KIND_QUAD = DB_QUADMESH;       /* 500 */
constexpr int MWD_KIND_UCD = DB_UCDMESH;         /* 510 */
constexpr int MWD_KIND_MULTI = DB_MULTIMESH;     /* 520 */
constexpr int MWD_KIND_POINT = DB_POINTMESH;     /* 570 */

/* ---------------------------------------------------------------------- */
/* 2. Records                                                              */
/* ---------------------------------------------------------------------- */

/* The three block records share their leading fields (mesh, variables,
 * count), so that code which only moves variables treats them alike. */

typedef struct QMD {          /* one quad block */
    DBquadmesh *mesh;
    DBquadvar **vars;         /* nvars variables; owned */
    int nvars;
    DBmaterial *mat;          /* or none */
    DBmatspecies *matspecies; /* or none; present only with mat */
} QMD;

typedef struct UMD {          /* one ucd block */
    DBucdmesh *mesh;
    DBucdvar **vars;
    int nvars;
    DBmaterial *mat;
    DBmatspecies *matspecies;
} UMD;

typedef struct PMD {          /* one point block: no material */
    DBpointmesh *mesh;
    DBmeshvar **vars;
    int nvars;
} PMD;

/* All selected blocks of one mesh.  Within one MWD variable number n means
 * the same variable in every block: all blocks carry the same number of
 * variables in the same order.  A kind of block is present when its count
 * is positive; the kinds may be mixed.  Blocks are in the order read. */
typedef struct MWD {
    int nqmesh;               /* quad blocks */
    QMD **qmd;                /* nqmesh entries; owned */
    int numesh;               /* ucd blocks */
    UMD **umd;
    int npmesh;               /* point blocks */
    PMD **pmd;
    float min_extents[3];     /* union of the blocks' mesh extents */
    float max_extents[3];
    /* Extents of the whole region that the segment operator cut the data
     * from: x min, x max, y min, y max, z min, z max; valid when
     * full_extents_set is 1.  The plot dispatcher reads them. */
    float full_extents[6];
    int full_extents_set;
    float data_min;           /* a variable range saved by the slice */
    float data_max;           /* operators for the contour plots */
    int range_set;            /* nonzero when data_min/data_max hold one */
    int nspace;               /* spatial dimension of the data (2 or 3) */
    int ndims;                /* nspace, or 2 for a 3-D mesh cut by a slice */
    int nblocks;              /* blocks of the multi-block object read (0: single) */
    int ngroups;              /* block groups of that object */
    int blockorigin;          /* user number of the first block (1 by default) */
    int grouporigin;          /* user number of the first group (1 by default) */
    int cycle;
    float time;
    double dtime;
    char *name;               /* mesh, variable or multi-block name; owned */
} MWD;

/* The line a*x + b*y + c = 0; a point is on its positive side when
 * c + a*x + b*y >= 0. */
typedef struct LineCoeffs {
    float a, b, c;
} LineCoeffs;

/* Files opened for "file:path" names, kept open until evicted; the slot
 * that was filled first is evicted first, a hit does not reorder.  The
 * multi-block fetch reads its blocks grouped by member file, so that each
 * file opens once per fetch however many files there are; the slots serve
 * blocks whose members lie in several files. */
constexpr int MVDB_CACHE_SLOTS = 16;
constexpr int MVDB_NAME_MAX = 4095;      /* longest full name, terminator included */
typedef struct MvdbCache {
    int count;                           /* files held, 0..MVDB_CACHE_SLOTS */
    int last;                            /* slot filled most recently */
    std::string names[MVDB_CACHE_SLOTS]; /* file part of each cached name */
    DBfile *files[MVDB_CACHE_SLOTS];
    long opens;                          /* files opened into the cache so far */
} MvdbCache;

/* ---------------------------------------------------------------------- */
/* 3. Multi-block records                                                  */
/* ---------------------------------------------------------------------- */

/* A zeroed MWD with blockorigin and grouporigin 1. */
MWD *MWD_New(void);
/* Frees every block, the block arrays, the name and the record; none is a
 * no-op. */
void MWD_Free(MWD *mwd);
QMD *QMD_New(void);
UMD *UMD_New(void);
PMD *PMD_New(void);
/* Free a block with everything it owns; none is a no-op. */
void QMD_Free(QMD *qmd);
void UMD_Free(UMD *umd);
void PMD_Free(PMD *pmd);

/* Copy every field of the block record (the pointers, not what they point
 * to) when both are given. */
void QMD_Copy(QMD *dst, const QMD *src);
void UMD_Copy(UMD *dst, const UMD *src);
void PMD_Copy(PMD *dst, const PMD *src);

/* Give dst its own copies of src's material and species: 0, or -1 (src
 * none, dst none with a message, a failed copy). */
int QMD_CopyMatSpecies(QMD *dst, const QMD *src);
int UMD_CopyMatSpecies(UMD *dst, const UMD *src);
/* Deep copies into caller-allocated records: 0, -1 for no sink. */
int DBCopyMat(DBmaterial *dst, const DBmaterial *src);
/* matmixlen: the mixlen of the species' material (the length of the new
 * mix_speclist). */
int DBCopySpecies(DBmatspecies *dst, const DBmatspecies *src, int matmixlen);

/* Copies the block counts and block-array pointers (the blocks are then
 * shared: free only one of the two records), extents, nspace, ndims,
 * cycle, time, dtime, origins and a new copy of the name.  nblocks,
 * ngroups and the data range are not copied. */
void MWD_CopyHeader(MWD *dst, const MWD *src);

/* Smallest and largest value of component comp of variable n over all
 * blocks (quad variables over their real index box only); MWD_HUGE and
 * -MWD_HUGE when no block has a value. */
void MWD_VarRange(const MWD *mwd, int n, int comp, float *min_out, float *max_out);
/* The same for the magnitude: of the variable's ndims components, or of
 * the components it has when it has fewer (a scalar on a 3-D mesh gives
 * the range of its absolute value).  0 with a range; -1 when no block has
 * a value, with MWD_HUGE and -MWD_HUGE as MWD_VarRange gives them. */
int MWD_VarMagRange(const MWD *mwd, int n, float *min_out, float *max_out);
/* A new text (free it): the label, else the name, of variable n of the
 * first quad, else ucd, else point block; without variables the material's
 * or the mesh's name.  None when there is nothing to name. */
char *MWD_GetVarLabel(const MWD *mwd, int n);
/* min_extents/max_extents = the union of the block meshes' extents (all
 * three entries); unchanged without blocks. */
void MWD_CalcExtents(MWD *mwd);

/* Joins the variables of every block into its first variable (value
 * arrays concatenated, nvars 1).  Result 0. */
int MWD_MergeComponents(MWD *mwd);
/* Renames the data: every variable, or the mesh (and material) of a block
 * without variables. */
void MWD_SetName(MWD *mwd, const char *text);

/* Debug printouts through InfoMsg. */
void MWD_Print(const MWD *mwd);
void QMWD_Print(const QMD *qmd);
void UMWD_Print(const UMD *umd);

/* Helpers for the file side: turn 1-origin index lists into 0-origin ones
 * once.  UM_ZeroOrigin shifts the node lists (and face zone numbers) of a
 * face list or zone list whose origin is 1 and sets that origin to 0;
 * MAT_ZeroOrigin does the same for a material's mix_zone. */
void UM_ZeroOrigin(DBucdmesh *mesh);
void MAT_ZeroOrigin(DBmaterial *mat);

/* ---------------------------------------------------------------------- */
/* 4. Array utilities                                                      */
/* ---------------------------------------------------------------------- */

/* Arrays are contiguous and described by dims[3] and stride[3] (distance in
 * elements between neighbours along each axis).  Every array returned is
 * new, zero-filled and owned by the caller (free). */

/* The array surrounded by one layer repeating the nearest edge value;
 * ndims 1-3, data type DB_INTEGER or DB_FLOAT.  *error: 0 success (or no
 * input), 1 bad ndims, 2 a failed plane, 3 bad data type. */
void *PadGhostLayer(const void *array, const int *dims, int ndims, int datatype, int *error);
void *PadGhostLayer2(const void *array, const int *dims, int ndims, int datatype, int *error);

/* Offset of index (i, j, k): 0, 1 for an index outside 0..dims-1 (1..dims
 * with the one-origin flag, whose offset is then one more), 2 for a bad
 * ndims. */
int ArrayOffset(const int *index, const int *dims, int ndims, int first_fastest,
                int one_origin, int *offset);
/* Copy the run lo..hi of row j1 (column i1) of a 2-D array to row j2
 * (column i2) starting at start: 0, 1 for ndims 3, -1 for a bad argument. */
int CopyRowRun(const void *src, void *dst, int j1, int j2, const int *range, int start,
               const int *dims, int ndims, int first_fastest, int datatype);
int CopyColumnRun(const void *src, void *dst, int i1, int i2, const int *range, int start,
                  const int *dims, int ndims, int first_fastest, int datatype);

/* In place: every value below the last layer along axis becomes the mean
 * of itself and its next neighbour along the axis. */
void average_along_axis(float *values, const int *dims, const int *strides, int axis);
/* Copy the dims block between two stride layouts: 0, or -1. */
int copy_strided3d(const float *src, const int *src_strides, float *dst, const int *dims,
                   const int *dst_strides);

/* The indices min, min+step, ..., up to max along each of ndims axes;
 * none unless 0 <= min <= max < dims and step >= 1 on every axis.
 * out_dims/out_strides describe the result (storage order kept). */
float *float_subarray(const float *array, int ndims, const int *dims, const int *strides,
                      const int *min, const int *max, const int *step, int *out_dims,
                      int *out_strides);
int *int_subarray(const int *array, int ndims, const int *dims, const int *strides,
                  const int *min, const int *max, const int *step, int *out_dims,
                  int *out_strides);
void subarray_strides(const int *dims, const int *strides, const int *out_dims,
                      int *out_strides, int ndims);

/* dims (n, m); direction set: element (i, j) at j + m*i goes to i + n*j;
 * clear: the reverse. */
void *transpose2d(const void *array, const int *dims, int direction);
float *double_to_float(const double *array, int count);
double *float_to_double(const float *array, int count);
/* count*n 4-byte values: flag set, each of the first n values repeated
 * count times in a row; clear, the first count values repeated n times. */
void *expand_array(int flag, const void *array, int count, int n);
/* Keep the values whose mask is nonzero at the front, fill the rest;
 * returns the number kept. */
int compress_float(float *values, const int *mask, int count, float fill);
int compress_int(int *values, const int *mask, int count, int fill);
/* Min and max of the elements row*length + column over inclusive ranges,
 * in the array's own type (DB_FLOAT or DB_DOUBLE): 0, or -1. */
int array_range(const void *array, int datatype, void *min_out, void *max_out, int length,
                int col0, int col1, int row0, int row1);
int bracket_index(float x, const float *values, int n);
int bracket_index_dir(float x, const float *values, int n, int direction);
/* Prints an int, float or double array on standard output; 0. */
int print_array(const void *array, int count, int datatype);

/* ---------------------------------------------------------------------- */
/* 5. Quad meshes and variables                                            */
/* ---------------------------------------------------------------------- */

/* Strides for major_order 0 (first index fastest) or not (last of the
 * ndims axes fastest); axes from ndims on get 0. */
void calc_strides(int *strides, const int *dims, int ndims, int major_order);
void QM_SetStrides(DBquadmesh *mesh);
void QV_SetStrides(DBquadvar *var);
/* nnodes = product of dims, each max_index clamped to dims-1, strides. */
void QM_UpdateSizes(DBquadmesh *mesh);
/* nels = product of dims, each max_index clamped to dims-1, strides. */
void QV_UpdateSizes(DBquadvar *var);

/* Conformity (0) or not (-1, one message); centering is 110, 111 or 0. */
int DBEquivQuadMesh(const DBquadmesh *a, const DBquadmesh *b, int centering);
int DBEquivQuadVar(const DBquadvar *a, const DBquadvar *b, int centering);
/* Cut the node-centred of two variables to the zones of the other;
 * shifts[6]: 0.5 where a (0..2) or b (3..5) was cut. */
int DBAlignQuadVar(DBquadvar *a, DBquadvar *b, float *shifts);
int QV_Realign(DBquadvar *var, const float *target_align);

/* Deep copy into a caller-allocated record: 0, or -1. */
int DBCopyQuadMesh(DBquadmesh *dst, const DBquadmesh *src);
/* Scalar fields and the value-array reference (the caller replaces it). */
void QV_CopyHeader(DBquadvar *dst, const DBquadvar *src);
int QV_Copy(DBquadvar *dst, const DBquadvar *src);

/* Transpose a 2-D array order: 0, or -1. */
int QM_SwapMajorOrder(DBquadmesh *mesh);
int QV_SwapMajorOrder(DBquadvar *var);

void QM_CalcExtents(DBquadmesh *mesh);
/* 0 when ndims, nspace, nnodes and per axis dims and index range agree. */
int QM_Compare(const DBquadmesh *a, const DBquadmesh *b);
/* Displace the mesh by the block's node-centred vector: 0, or 1. */
int QMD_DispCoord(QMD *qmd, const QMD *disp);
/* Replace the variables by coordinate n of every node: 0, or 1. */
int QMD_CoordVar(QMD *qmd, int n);
/* Replace the variables by one constant of count components: 0, or 1. */
int QM_CreateConst(QMD *qmd, int zonal, const float *values, int count);

void DBQV_Print(const DBquadvar *var);
void DBQM_Print(const DBquadmesh *mesh);

/* ---------------------------------------------------------------------- */
/* 6. Ucd meshes and variables                                             */
/* ---------------------------------------------------------------------- */

int DBEquivUcdMesh(const DBucdmesh *a, const DBucdmesh *b);
int DBEquivUcdVar(const DBucdvar *a, const DBucdvar *b, const DBucdmesh *mesh);
/* Re-centre the node-centred one of two variables to zones: 0, or -1. */
int DBUV_align(DBucdvar *a, DBucdvar *b, DBucdmesh *mesh);
/* Re-centre to the target centering: 0, or -1 with a message. */
int UV_Center(DBucdvar *var, DBucdmesh *mesh, int centering);
/* A zonal variable becomes nodal (mean of the zones around each node). */
void UV_ZoneToNode(DBucdvar *var, const DBucdmesh *mesh, int centering);

/* Deep copies into caller-allocated records: 0, or -1. */
int UM_Copy(DBucdmesh *dst, const DBucdmesh *src);
int ZL_Copy(DBzonelist *dst, const DBzonelist *src);
int FL_Copy(DBfacelist *dst, const DBfacelist *src);
int EL_Copy(DBedgelist *dst, const DBedgelist *src);
void UV_CopyHeader(DBucdvar *dst, const DBucdvar *src);
int UV_Copy(DBucdvar *dst, const DBucdvar *src);

/* A zone list's ghost zones are those outside min_index..max_index. */
bool UM_HasGhostZones(const DBzonelist *zl);
/* Flags by node: the nodes that the real zones use; empty when every node
 * counts (no zone list, or no ghost zone). */
std::vector<char> UM_RealNodes(const DBucdmesh *mesh);
/* The extents of the nodes that the real zones use. */
void UM_CalcExtents(DBucdmesh *mesh);
int UM_Compare(const DBucdmesh *a, const DBucdmesh *b);
int UMD_DispCoord(UMD *umd, const UMD *disp);
int UMD_CoordVar(UMD *umd, int n);
int UM_CreateConst(UMD *umd, int zonal, const float *values, int count);

void DBUM_Print(const DBucdmesh *mesh);
void DBUV_Print(const DBucdvar *var);
/* List prints on standard output; a negative limit means no limit. */
void ZL_Print(const DBzonelist *zl, int limit);
void FL_Print(const DBfacelist *fl, int limit);
void EL_Print(const DBedgelist *el, int limit);

/* ---------------------------------------------------------------------- */
/* 7. Quad re-centring                                                     */
/* ---------------------------------------------------------------------- */

/* The mesh becomes its dual along every axis whose code is not 110. */
void QM_Center(DBquadmesh *mesh, const int *centering);
void QM_CenterRect(DBquadmesh *mesh, const int *centering);
void QM_CenterCurv(DBquadmesh *mesh, const int *centering);
/* Re-centre every component: 0, or -1 for ndims outside 1..3. */
int QV_ZoneToNode(DBquadvar *var, const DBquadmesh *mesh);
int QV_NodeToZone(DBquadvar *var, const DBquadmesh *mesh);

/* ---------------------------------------------------------------------- */
/* 8. Point location                                                       */
/* ---------------------------------------------------------------------- */

/* Per axis in use, the smallest real node index whose coordinate is not
 * less than the point's (max_index + 1 past the end): the 1-based zone.
 * On a falling axis, the smallest whose coordinate is less than the
 * point's, so that a point finds the same zone however the axis runs. */
void QM_LocateRect(const DBquadmesh *mesh, float x, float y, float z, int *i, int *j, int *k);
/* Whether the coordinates of a rectilinear axis fall from its first real
 * node to its last (the writers take either order). */
bool QM_AxisFalls(const DBquadmesh *mesh, int axis);
/* The zone (i+1, j+1) of a 2-D curvilinear mesh holding the point, or
 * (-1, -1). */
void QM_LocateCurv(const DBquadmesh *mesh, float x, float y, int *i, int *j);
/* Boundary edges of the node block imin..imax x jmin..jmax (node (i, j) at
 * j*nx + i) whose ends lie on different sides of the line, as zone (i, j)
 * and side code (1 low i, 2 high j, 3 high i, 4 low j).  The lists hold
 * 2*((imax-imin) + (jmax-jmin)) entries. */
void QM_BoundaryCrossings(const float *x, const float *y, int imin, int imax, int jmin,
                          int jmax, int nx, const LineCoeffs *line, int *zi, int *zj,
                          int *side, int *count);
/* Drop the crossing in slot 0 and the first one of zone (i, j). */
void QM_DropCrossing(int i, int j, int *zi, int *zj, int *side, int *count);
/* The 0-based zone of a 2-D ucd mesh holding the point, or -1. */
void UM_LocateZone2(const DBucdmesh *mesh, float x, float y, int *zone);

/* ---------------------------------------------------------------------- */
/* 9. Centering and size checks                                            */
/* ---------------------------------------------------------------------- */

int QMD_CheckDims(const QMD *qmd);
int MWD_CheckSizes(const MWD *mwd);
/* The material numbers that real zones of the blocks hold, whole or mixed,
 * and that the blocks' materials do not list in matnos, ascending, each
 * once.  The material plots leave such zones out. */
std::vector<int> MWD_UnlistedMaterials(const MWD *mwd);
/* Convert every variable to centering 110 or 111: 0, or -1. */
int MWD_Center(MWD *mwd, int centering);
/* Nodal data on the dual mesh: 0, 1 (1-D mesh), 2 (only the mesh), -1
 * centering not 110, -2 mixed centerings, -3 widening failed, -4 sizes. */
int QMD_PlotCenter(QMD *qmd, int centering);
int QM_FillGhostLayers(DBquadmesh *mesh);
int QV_FillGhostLayers(DBquadvar *var);

/* ---------------------------------------------------------------------- */
/* 10. Point blocks                                                        */
/* ---------------------------------------------------------------------- */

/* The real points of a point mesh: first and the count from it (every
 * point when its ghost counts do not fit its points).  Ghost points stay
 * out of drawing, framing and plot ranges; minmax looks at every point. */
struct PointRange {
    int first, count;
};
PointRange PM_RealPoints(const DBpointmesh *m);
bool PM_HasGhostPoints(const DBpointmesh *m);
/* The coordinates along an axis from the first real point on (none
 * without them). */
const float *PM_RealCoord(const DBpointmesh *m, int axis);
/* Extents over the real points. */
void PM_CalcExtents(PMD *pmd);
int PM_Conform(const PMD *a, const PMD *b);
int DBEquivPointMesh(const DBpointmesh *a, const DBpointmesh *b);
int DBEquivPointVar(const DBmeshvar *a, const DBmeshvar *b);
int DBCopyPointMesh(DBpointmesh *dst, const DBpointmesh *src);
void PV_CopyHeader(DBmeshvar *dst, const DBmeshvar *src);
int DBCopyPointVar(DBmeshvar *dst, const DBmeshvar *src);

int PM_CreateConst(PMD *pmd, const float *values, int count);
int PM_Coord(PMD *pmd, int axis);
int PM_DispCoord(PMD *pmd, const PMD *vpmd);

/* Point blocks -> one triangulated ucd block: 0, or 1. */
int MWD_PMD_to_UMD(MWD *mwd);
/* The real points of every block as one block (ghost points left out). */
void MWD_MergePointBlocks(MWD *mwd);
/* A new ucd mesh of the points' Delaunay triangles, or none. */
DBucdmesh *PM_ToUcdMesh(const DBpointmesh *pm);
/* Number of triangles (0 with a message when the points give none) and a
 * new array of 3 vertex indices each; -1 after a message on failure. */
int PM_Triangulate(int n, const float *const *coords, int **triangles);
MWD *MWD_NewPointMesh(const MWD *mwd);
int MWD_CreatePointVar(MWD *meshmwd, const MWD *varmwd);

/* ---------------------------------------------------------------------- */
/* 11. Material volume fractions, zone-to-node averages                    */
/* ---------------------------------------------------------------------- */

/* The volume fraction of a material in a zone follows the zone's chain of
 * mix entries; mixlen bounds the chain (an entry outside 0..mixlen-1, or a
 * chain longer than mixlen, ends it). */
/* out[z] = volume fraction of material in zone z (z < nzones). */
void ExtractG3Mat(float *out, int nzones, int material, const int *matlist,
                  const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen);
/* Mean of the zone values at each node (0 where no zone touches); counts
 * is scratch of nnodes ints.  shapetype: the zone list's shape types, by
 * which polyhedral groups are walked (none: no polyhedra). */
void UcdZoneToNode(const float *zone_values, const int *nodelist, const int *shapecnt,
                   const int *shapesize, int nshapes, int nnodes, int *counts, float *out,
                   const int *shapetype = nullptr);
/* The same, zone z taking zone_values[index[z]] (faces with zoneno). */
void UcdZoneToNodeIndexed(const float *zone_values, const int *index, const int *nodelist,
                          const int *shapecnt, const int *shapesize, int nshapes, int nnodes,
                          int *counts, float *out);
/* The zonal fraction of a rectilinear block padded by two ghost layers
 * (N = max_index - min_index + 4 per axis; out is i + N0*j + N0*N1*k). */
void ExtractR3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index);
void ReplicateR3Ghosts(float *field, int n0, int n1, int n2);
/* The nodal fraction of a curvilinear block (node counts n0, n1, n2): the
 * mean of the zones around each node.  An axis of one node layer is flat:
 * its zones are the layer itself. */
void ExtractC3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index);

/* ---------------------------------------------------------------------- */
/* 12. The file side                                                       */
/* ---------------------------------------------------------------------- */

/* Names of the form "file:path" (a ':' that is not the first character,
 * followed by at least one character). */
int is_mvdb_name(const char *name);                          /* 0 yes, -1 no */
int mvdb_file_part(const char *name, std::string &out);      /* 0, or -1 */
/* path: the part after the first ':' (with a leading '/'), or the whole
 * plain name; file: the part before it, empty for a plain name.  -1 when
 * nothing follows the ':'. */
int split_mvdb_name(const char *name, std::string &path, std::string &file);
/* The open file of a "file:path" name, whose file part is taken beside the
 * active window's database when relative; only a regular file that holds
 * something is opened.  Status -1 plain name, 0 opened, 1 cached, -3 cannot
 * be opened (-2 is treated alike). */
DBfile *open_mvdb(const char *name, int *status);
int add_mvdb(const char *fullname, const char *file, DBfile *handle);
/* The engine's one cache of files opened for "file:path" names. */
MvdbCache *mvdb_cache(void);
/* Closes every cached file and empties the cache (at exit; tests). */
void mvdb_close_all(void);

/* Mesh of a variable, material or species, named as seen from the root
 * file: 0 found, 1 bad name, no mesh named or a name at Brek's length
 * limit, 2 cannot open. */
int InqMeshname(DBfile *db, const char *varname, std::string &meshname);
/* Object type id, or 0 with status 1 bad name, 2 cannot open, 3 none. */
int InqMeshtype(DBfile *db, const char *name, int *status);

/* Plain variables that the engine knows by name ("_fileinfo", "cycle",
 * "time", "dtime", the stored definitions): read only once their type and
 * count are known to fit.  Each gives true with the value; false quietly
 * when the directory has no such variable (as far as the driver tells by
 * DBGetVarLength), or false after one message, headed by the caller's
 * name, when the variable is of another type or count, or too long. */
constexpr int KNOWN_TEXT_MAX = 65536;   /* longest "_fileinfo" read, in characters */
/* A single integer or floating value, finite and within lo..hi. */
bool ReadKnownNumber(DBfile *db, const char *name, const char *caller, double lo, double hi,
                     double *out);
/* A character variable of at most max characters (up to its first NUL). */
bool ReadKnownText(DBfile *db, const char *name, const char *caller, int max, std::string &out);

/* Object readers: a new record, or none with status 1 bad name, 2 cannot
 * open or read, 3 mesh not read.  Member names of multi-block objects come
 * back absolute; quad arrays come back first index fastest. */
DBmultimesh *mvdb_GetMultimesh(DBfile *db, const char *name, int *status);
DBmultivar *mvdb_GetMultivar(DBfile *db, const char *name, int *status);
DBmultimat *mvdb_GetMultimat(DBfile *db, const char *name, int *status);
DBmultimatspecies *mvdb_GetMultimatspecies(DBfile *db, const char *name, int *status);
DBquadmesh *mvdb_GetQuadmesh(DBfile *db, const char *name, int *status);
DBucdmesh *mvdb_GetUcdmesh(DBfile *db, const char *name, int *status);
DBpointmesh *mvdb_GetPointmesh(DBfile *db, const char *name, int *status);
DBquadvar *mvdb_GetQuadvar(DBfile *db, const char *name, int *status);
DBucdvar *mvdb_GetUcdvar(DBfile *db, const char *name, int *status);
DBmeshvar *mvdb_GetPointvar(DBfile *db, const char *name, int *status);
DBmaterial *mvdb_GetMaterial(DBfile *db, const char *name, int *status);
DBmatspecies *mvdb_GetMatspecies(DBfile *db, const char *name, int *status);
/* Why the last of these readers found the object's contents wrong (which
 * component, the index and its bound, the counts that disagree), as the
 * data library tells it; "" when it failed otherwise or succeeded. */
const char *mvdb_fault(void);

/* Full name of the first material (species) in the directory of the named
 * object: 0, or -1. */
int mvdb_FindMaterial(DBfile *db, const char *meshname, std::string &out);
int mvdb_FindMatspecies(DBfile *db, const char *matname, std::string &out);
int mvdb_dirname(const char *path, std::string &out);
/* Member names made absolute relative to objfile, the file part of the
 * object's own name. */
void prefix_mvdb_names(char **names, int count, const char *objfile);
/* Arrays stored last index fastest become first index fastest. */
void transpose_mvdb_arrays(void **arrays, int narrays, const int *dims, int ndims,
                           int *stride, int *major_order, int datatype);

/* Type id of each name into types; the kind of the data (MWD_KIND_*), or
 * -1 after a message. */
int MWD_CheckTypes(DBfile *db, const char *const *names, int count, int *types);
/* One block from the named mesh, variables, material and species; none
 * after a message. */
QMD *QMD_Get(DBfile *db, const char *const *names, int count, const int *types);
UMD *UMD_Get(DBfile *db, const char *const *names, int count, const int *types);
PMD *PMD_Get(DBfile *db, const char *const *names, int count, const int *types);
/* While nonzero, a block whose variables have mixed values is read with
 * its material.  Returns the flag. */
int MWD_SetReadMixMat(int flag);
/* The species name with its last path element replaced by the species'
 * material name (into buf); none when the species names no material. */
const char *SpeciesMatname(DBfile *db, const char *species, std::string &buf);

/* Named objects into a new MWD: 0, -1 on error, -2 no selected block. */
int MWD_Read(DBfile *db, const char *const *names, int count, MWD **mwd_out);
int MBMD_Get(DBfile *db, const char *const *names, int count, const int *types,
             MWD **mwd_out);
/* The window's selected block indices: mode 0 every block (range
 * [0, maxindex]), mode 2 the new list (count 0, with a warning, when the
 * window selects no block); 0, or -1 when there is no block. */
int GetBlocks(int window, int maxindex, int *mode, int *range, int *count, int **list);
void SetDBOrigins(int window, int blockorigin, int grouporigin);
int DBGroupSelected(int window, int group);

#endif
