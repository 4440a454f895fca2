// Point location in the quad and ucd meshes of the multi-block data.
#ifndef KVX_ENGINE_DATA_MWD_LOCATE_H
#define KVX_ENGINE_DATA_MWD_LOCATE_H

#include "engine/data/mwd.h"

/* Per axis in use, the smallest real node index whose coordinate is not
 * less than the point's (max_index + 1 past the end): the 1-based zone.
 * On a falling axis, the smallest whose coordinate is less than the
 * point's, so that a point finds the same zone however the axis runs.
 * The locators take the point in double: a point typed between two floats
 * is found where it lies. */
void QM_LocateRect(const DBquadmesh *mesh, double x, double y, double z, int *i, int *j, int *k);
/* Whether the coordinates of a rectilinear axis fall from its first real
 * node to its last (the writers take either order). */
bool QM_AxisFalls(const DBquadmesh *mesh, int axis);
/* The zone (i+1, j+1) of a 2-D curvilinear mesh holding the point, or
 * (-1, -1). */
void QM_LocateCurv(const DBquadmesh *mesh, double x, double y, int *i, int *j);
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
void UM_LocateZone2(const DBucdmesh *mesh, double x, double y, int *zone);

#endif
