// engine/operators: the operators on plot data: slices, index and material
// selection, reflection, segments, species and Delaunay triangulation.  It
// works on engine/data's MWD records, uses engine/plots' and
// engine/curves' helpers, and reports through engine/shell.
//
// Mesh operators that reshape the blocks of an MWD in place: index
// selection, reflection, species mass fractions and species selection,
// volume-fraction offsets and the resolution radius.  Each returns 0 on
// success and -1 on failure after writing its message; on failure the
// caller frees the MWD (blocks done before the failing one keep their
// changes).
#ifndef KVX_ENGINE_OPERATORS_MESHOPS_H
#define KVX_ENGINE_OPERATORS_MESHOPS_H

#include "engine/data/mwd.h"

// ---------------------------------------------------------------- index selection
// sel: begin i, j, k; end (last zone) i, j, k; skip i, j, k.  block and
// group: a block or group number, negative for none.  keep_extents zero
// recomputes the MWD's extents afterwards.
int IndexSelect(MWD *mwd, int keep_extents, const int *sel, int block, int group);
// One block; sel holds begin, node end (zone end + 1) and skip.  local 1
// counts indices from the block's origin, 0 from its base index.  0 cut,
// -2 missed (drop the block), -1 out of range.
int IndexSelectRectBlock(QMD *qmd, const int *sel, int local);
int IndexSelectCurvBlock(QMD *qmd, const int *sel, int local);

// ---------------------------------------------------------------- reflection
// planes: x min, x max, y min, y max, z min, z max; flags in the same order
// (1 reflects about that plane).
int Reflect(MWD *mwd, const float *planes, const int *flags);
int QR_Reflect(QMD *qmd, const float *planes, const int *flags);
// Mode 2: the last index whose value is <= x (-1 when none); any other
// mode: the first index whose value is >= x (n when none).
int FindCoordIndex(const float *values, int n, int mode, float x);

// ---------------------------------------------------------------- species
// A value lies in (begin, end, step) when step is -1, or begin <= v <= end
// and v - begin is a multiple of step.
int InTriplet(int value, const int *triplet);
int MWD_SpecMF(MWD *mwd, const int *mat, const int *spec, int vf_flag);
int QMD_SpecMF(QMD *qmd, const int *mat, const int *spec, int vf_flag);
int UMD_SpecMF(UMD *umd, const int *mat, const int *spec, int vf_flag);
int Mat_SpecMF(const DBmaterial *mat, const int *mats, const DBmatspecies *spec,
               const int *specs, int nzones, float *values, int vf_flag);
// The callers' entry: material triplet, species triplet, weighting flag
// (0 by default, 1 "true", -1 "false").
int SpecMF(MWD *mwd, int mat_beg, int mat_end, int mat_skip, int spec_beg, int spec_end,
           int spec_skip, int flag);

// Species selection of a window: every zone-centred quad variable times the
// summed mass fraction of the selected species of the zone's material.
int MWD_Matspecsel(MWD *mwd, const int *mats, int nmats, const int *const *species,
                   const int *nspecies);
// Whether a window's selection asks for species selection: every material
// selected and some material carrying species, or the one selected material
// carrying the one species entry.
bool SpeciesSelectionApplies(int allmats, const int *mats, int nmats, const int *specmats,
                             int nspecmats);
// Species selection as a window keeps it: an entry whose all-species flag
// is set weighs by the sum of all its material's mass fractions, which is 1,
// and is left out; the rest go to MWD_Matspecsel.  allspecies may be none.
int MWD_WindowMatspecsel(MWD *mwd, const int *mats, int nmats, const int *const *species,
                         const int *nspecies, const int *allspecies);
int QMD_Matspecsel(QMD *qmd, const int *mats, int nmats, const int *const *species,
                   const int *nspecies);
int validate_Matspecsel(const DBmaterial *mat, const DBmatspecies *spec, const int *mats,
                        int nmats, const int *const *species, const int *nspecies);

// Adds fraction to the volume fraction of material in every mixed zone.
int MWD_AddVF(MWD *mwd, int material, float fraction);
int Mat_AddVF(DBmaterial *mat, int nzones, int material, float fraction);
int AddVF(MWD *mwd, int material, float fraction);

// ---------------------------------------------------------------- resolution radius
int MWD_ResRad(MWD *mwd, float radius);
int QR_ResRad(QMD *qmd, float radius);
// 0 when every spacing agrees with the first to `digits` significant digits.
int CheckUniformSpacing(const float *x, int n, int digits);
// 0, or 1/2 (radius below dy/dx), 3/4 (radius reaches 8 dy/dx).
int ResRadConvolve(const float *src, float *dst, int nx, int ny, int mirror, float dx, float dy,
                   float radius);
int Resrad(MWD *mwd, float radius);

// ---------------------------------------------------------------- segment
// The seed zone (or picked zone) of the window's segment settings and the
// given number of layers around it; ucd regions are kept with the window's
// frame between calls.
int MWD_Segment(int window, MWD *mwd, int layers);
int Segment(int window, MWD *mwd, int layers);

// ------------------------------------------------------------ expressions
// A mesh-operator node of an expression applied to the data it takes over
// (what expr_set_meshop installs): the data, changed or new, or none after
// the message, the data freed.
struct ExpLeaf;
MWD *ApplyExprMeshop(int type, MWD *mwd, const ExpLeaf *leaf);

#endif
