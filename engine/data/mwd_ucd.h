// Ucd meshes and variables of the multi-block data: conformity, re-centring,
// copies, ghost zones, extents, coordinate and constant variables, prints.
#ifndef KVX_ENGINE_DATA_MWD_UCD_H
#define KVX_ENGINE_DATA_MWD_UCD_H

#include <vector>

#include "engine/data/mwd.h"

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

#endif
