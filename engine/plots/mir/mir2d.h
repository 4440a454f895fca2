// Material interfaces of 2-D blocks: quad and ucd zones split into
// sub-zones (engine/plots/mir/mir_poly.h) whose polygons follow the volume
// fractions, and clean zones filled material by material.  Routines
// returning int give 0, or -1 after reporting through ErrorMsg when the
// data cannot be drawn.
#ifndef KVX_PLOTS_MIR2D_H
#define KVX_PLOTS_MIR2D_H

// Working fractions of a 2-D block: the table holds the selected non-zero
// material numbers and, when some zone is not filled by them, 0 (the null
// material) last.
struct MirFractions {
    int nmat;          // entries of table in use
    int *mats;         // material number per index
    long nzones;
    float *f, *r, *n;  // [index * nzones + zone]; r, n only when iterating
    unsigned char *c;  // materials present per zone (at most 255 counted)
    bool null_used;
};
// Sets up the table, f and c for every zone (mix chains bounded by mixlen);
// r and n are copies of f when iterating.  A zone is unfilled when its
// selected fractions add up to less than 0.999999 or, with
// lone_mixed_unfilled, when it is mixed (or 0) and holds one selected
// material only.
void mir_fractions_init(MirFractions *mf, const int *matlist, long nzones, const int *mix_mat,
                        const int *mix_next, const float *mix_vf, int mixlen, const int *sel,
                        int nsel, bool iterating, bool lone_mixed_unfilled);
void mir_fractions_free(MirFractions *mf);

// Zones i0..i1 - 1 by j0..j1 - 1 are the block's real zones.  The zones
// from cover_lo to cover_hi - 1 per axis (MirGhosts' quad_cover) lie inside
// the mesh: beyond a side of the real zones where they reach, the ghost
// zones are the neighbours, as the next zones of one block would be; only
// at the other sides are the neighbours mirrored.  Without a cover every
// side of the real zones is the border.
int DrawMaterialInterfacesQuad(const float *x, const float *y, int nx, int i0, int i1, int j0,
                               int j1, const int *matlist, int nzx, int nzy, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *mats, int nmats, const int *colors, int ncolors,
                               int per_material, int fill, int iter, int curvilinear,
                               const int *cover_lo = nullptr, const int *cover_hi = nullptr);

int DrawMaterialInterfacesUcd(const float *x, const float *y, const float *z, int nnodes,
                              int nzones, int lnodelist, int nshapes, const int *shapecnt,
                              const int *shapesize, const int *nodelist, int lo, int hi,
                              const int *matlist, const int *mix_mat, const int *mix_next,
                              const float *mix_vf, int mixlen, const int *mats, int nmats,
                              const int *colors, int ncolors, int per_material, int fill,
                              int iter, int three_d);

// Clean zones filled material by material (64 quads per fill area set).
void FillCleanZonesRect(const float *x, const float *y, const int *matlist, const int *strides,
                        const int *mats, int nmats, const int *colors, int ncolors, int i0,
                        int i1, int j0, int j1);
void FillCleanZonesCurv(const float *x, const float *y, int nx, int i0, int i1, int j0, int j1,
                        const int *matlist, int nzx, const int *mats, int nmats,
                        const int *colors, int ncolors);
int FillCleanZonesUcd(const float *x, const float *y, int nnodes, const int *shapecnt,
                      const int *shapesize, int nshapes, const int *nodelist, int lnodelist,
                      int lo, int hi, const int *matlist, int nzones, const int *mats, int nmats,
                      const int *colors, int ncolors);
// Ucd zones of a 2-D mesh in 3-D space, one flat-shaded area each; a zone
// whose first three nodes are collinear takes the previous zone's normal.
int FillCleanZonesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *shapecnt, const int *shapesize, int nshapes,
                       const int *nodelist, int lnodelist, int lo, int hi, const int *matlist,
                       int nzones, const int *mats, int nmats, const int *colors, int ncolors);
// Outer faces of a 3-D ucd block coloured by their zones' materials, as fan
// triangles (one fill area set per material).
int FillCleanFacesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *nodelist, int lnodelist, const int *shapecnt,
                       const int *shapesize, int nshapes, const int *zoneno, int nfaces,
                       const int *matlist, int nzones, const int *mats, int nmats,
                       const int *colors, int ncolors);
void mir_reset_zone_normal();

#endif
