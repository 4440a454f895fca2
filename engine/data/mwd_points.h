// Point blocks of the multi-block data and their conversion to triangles.
#ifndef KVX_ENGINE_DATA_MWD_POINTS_H
#define KVX_ENGINE_DATA_MWD_POINTS_H

#include "engine/data/mwd.h"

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

#endif
