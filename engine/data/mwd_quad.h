// Quad meshes and variables of the multi-block data: strides, conformity,
// copies, storage order, extents, coordinate and constant variables, prints,
// and re-centring (mesh duals, node <-> zone).
#ifndef KVX_ENGINE_DATA_MWD_QUAD_H
#define KVX_ENGINE_DATA_MWD_QUAD_H

#include "engine/data/mwd.h"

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


/* The mesh becomes its dual along every axis whose code is not 110. */
void QM_Center(DBquadmesh *mesh, const int *centering);
void QM_CenterRect(DBquadmesh *mesh, const int *centering);
void QM_CenterCurv(DBquadmesh *mesh, const int *centering);
/* Re-centre every component: 0, or -1 for ndims outside 1..3. */
int QV_ZoneToNode(DBquadvar *var, const DBquadmesh *mesh);
int QV_NodeToZone(DBquadvar *var, const DBquadmesh *mesh);

#endif
