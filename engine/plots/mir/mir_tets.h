// Tetrahedral carving: a zone tetrahedron cut by the levels of its
// materials into material pieces (a list of each thread), whose faces
// between materials go into the material surface.
#ifndef KVX_PLOTS_MIR_TETS_H
#define KVX_PLOTS_MIR_TETS_H

#include "engine/plots/mir/mir_surface.h"

constexpr int MIR_MAX_TETS = 4096;

// The corners of face u of a tetrahedron, and the corner facing it.
inline constexpr int MIR_TET_FACE[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
inline constexpr int MIR_TET_OPPOSITE[4] = {3, 1, 2, 0};

struct MaterialTet {
    int material;
    float x[4], y[4], z[4];
    float level[4];
    float w[4][4];
    int face[4];
};
struct TetList {
    int count;
    MaterialTet tet[MIR_MAX_TETS];
};
// The list of the calling thread: the engine's, or the one a helper
// thread of the final pass was given (nullptr: the engine's again).
TetList &mir_tet_list();
void mir_use_tet_list(TetList *list);

struct TetCorner {
    float x, y, z;
    const float *levels;  // by material index
};

// mode: 0 adds up the pieces' volumes into total; 1 adds their interfaces
// to the surface; MIR_CARVE_HOLD keeps the pieces and what their
// interfaces take, for a zone carved whole before anything of it goes into
// the surface: mir_hold_emit adds them (in the order carved), mir_hold_drop
// drops them.  Returns 0, or -1 when the pieces would not fit (the passes
// that call it tell how many zones that left out).
constexpr int MIR_CARVE_HOLD = 2;
void mir_hold_emit(MaterialSurface *s);
void mir_hold_drop();
int decompose_tet_materials(MaterialSurface *s, int zone, int nneigh, const int *neigh, int nmat,
                            const int *mats, const TetCorner corner[4],
                            const CornerWeightTable *table, const int *const absent[4],
                            const int kind[4], const int across[4], const float *fraction,
                            double *total, int mode);
float tetrahedron_volume(float x0, float x1, float x2, float x3, float y0, float y1, float y2,
                         float y3, float z0, float z1, float z2, float z3);
float edge_crossing(float a, float b, float c, float d);
// Carves one material into the list (owners of the pieces it cuts through
// go to mergetets); -1 when the list would overflow.
int insert_material_tets(int material, const float x[4], const float y[4], const float z[4],
                         const float level[4]);
// Appends the pieces of a split of A and B by corner owners (0 for A's
// material, 1 for B's; corner 0 is always A's); -1 on overflow.
int mergetets(const int owner[4], const MaterialTet *a, const MaterialTet *b);

#endif
