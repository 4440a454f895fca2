// Material selection of the old algorithm.
#ifndef KVX_ENGINE_OPERATORS_MATSEL_OLD_H
#define KVX_ENGINE_OPERATORS_MATSEL_OLD_H

#include "engine/data/mwd.h"
#include "engine/plots/mir/mir_ghosts.h"

// 1 when the old material-interface algorithm is chosen.
int GetMirOld();
// The selection of materials mats[0..count) by the old algorithm, over
// every block of data: 0, or -1 with its message.
int MWD_MatselOld(MWD *data, const int *mats, int count, int mesh_flag);

// The surface of a 3-D ucd block's selected region as a new block (none
// when empty): triangles, or polygons when polygons is set.  -1 for a 2-D
// mesh (UMD_MatselOld), a block without mesh or material, or a zone list,
// face list or material that cannot be used (with a message).  zones: the
// block's zones as the material interfaces take them (MirGhosts); none:
// its own.
int UMD_MatselOld(const UMD *u, const int *mats, int count, float threshold, int polygons,
                  UMD **out, const MirGhosts::Ucd *zones = nullptr);
int UMD_IsoVolume(const UMD *u, const int *mats, int count, float threshold, int polygons,
                  UMD **out, const MirGhosts::Ucd *zones = nullptr);
// Masking of a 2-D rectilinear or curvilinear quad block: 0, or -1 (a
// block that is not 2-D, has no material, or whose variable fails).
int QR_Matsel(QMD *q, const int *mats, int count, float threshold, float zone_fill,
              const float *node_fills);
int QC_Matsel(QMD *q, const int *mats, int count, float threshold, int mesh_flag,
              float zone_fill, const float *node_fills);

#endif
