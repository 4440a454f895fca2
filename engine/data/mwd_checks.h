// Centering and size checks of the multi-block data, plot centring, unlisted
// materials, ghost layers.
#ifndef KVX_ENGINE_DATA_MWD_CHECKS_H
#define KVX_ENGINE_DATA_MWD_CHECKS_H

#include <vector>

#include "engine/data/mwd.h"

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

#endif
