// Material interfaces of 3-D blocks: structured and ucd blocks carved zone
// by zone into material surfaces (the front ends of the passes), and the
// old algorithm of iso-surfaces of volume fractions.  Routines returning
// int give 0, or -1 after reporting through ErrorMsg when the data cannot
// be drawn; surfaces are none then.
#ifndef KVX_PLOTS_MIR3D_H
#define KVX_PLOTS_MIR3D_H

#include <array>
#include <vector>

#include "engine/plots/mir/mir_caps.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"

// What lies across one face of a zone tetrahedron: kind 0 inside the zone,
// 1 another zone, 2 the block boundary; the material index across (-1
// inside, -2 on the boundary); per material index, non-zero when that
// material's surface is wanted on the face.
struct MirFaceRecord {
    int kind, across;
    const int *absent;
};
// One zone tetrahedron carved (decompose_tet_materials); its volume (0 in
// the final pass, mode non-zero, which adds up none), or -1 after an
// overflow.
double mir_zone_tet(MaterialSurface *s, const ZoneFractions *zf, int zone, int nneigh,
                    const int *neigh, const TetCorner corner[4], const CornerWeightTable *table,
                    const MirFaceRecord *const face[4], const float *fraction, double *total,
                    int mode);

// Faces where two materials meet exactly.  The carving keeps a piece whole
// where another material only ties it, so when the levels of two materials
// tie at all three corners of a face of a zone tetrahedron and each side of
// the face belongs to another of them, no tetrahedron cuts along the face,
// and a face between two zones holding both materials is not emitted
// either.  In the final pass a zone with ties is walked twice: its
// tetrahedra are collected first, with, for faces the zone shares with
// another zone whose interface it emits, the levels at the corner across;
// of each pair of tetrahedra inside the zone the first, and each face
// whose other side goes to another material, then carries a record that
// has the interface emitted there (both sides, as on a face between zones).
bool mir_point_ties(const float *levels, int nuse, const float *fraction);
class MirZoneTies {
public:
    // Room for zones of up to that many tetrahedra, so that neither
    // collecting nor resolving one allocates.
    void reserve(int nuse, int tets);
    void reset(int nuse);
    // across[u]: the levels at the corner across face u, or null.
    void collect(const TetCorner corner[4], const MirFaceRecord *const face[4],
                 const float *const across[4]);
    void resolve(const float *fraction);
    // The record for face u of the k-th tetrahedron collected, or null.
    const MirFaceRecord *record(int k, int u) const;

private:
    int nuse_ = 0;
    int count_ = 0;
    std::vector<float> pos_, lev_;  // [tet][corner][3], [tet][corner][material]
    std::vector<unsigned char> inside_;  // [tet][face]: the face is inside the zone
    std::vector<int> across_at_;  // [tet][face]: index into across_, or -1
    std::vector<float> across_;   // [face][material]
    std::vector<int> at_;  // [tet][face]: index into rec_, or -1
    std::vector<MirFaceRecord> rec_;
    std::vector<int> flags_;  // [record][material]
    std::vector<unsigned char> top_;  // [material]: tied at a face
    struct OpenFace {
        std::array<float, 9> key;  // the face's corners, sorted
        int t, u;
    };
    std::vector<OpenFace> open_;
};

class MirSeams;  // engine/plots/mir/mir_seams.h

// Structured block: node dims, zone dims, first and last real node per
// direction.  Mix chains are bounded by mixlen.  The caller frees the
// surface (free_material_surface, then free); null after a decomposition
// overflow (reported).  closed: surfaces closed along the block boundary.
// frame: the frame of the data the block belongs to (mir_data_frame); none:
// the block's own.
MaterialSurface *get_material_surface_quad3(const float *x, const float *y, const float *z,
                                            const int ndims[3], const int zdims[3],
                                            const int lo[3], const int hi[3], const int *matlist,
                                            const int *mix_mat, const int *mix_next,
                                            const float *mix_vf, int mixlen, const int *sel,
                                            int nsel, int closed, int iter, int curvilinear,
                                            int level, const MirSeams *seams = nullptr,
                                            const MirFrame *frame = nullptr);
int plot_material_surface_quad3(const float *x, const float *y, const float *z,
                                const int ndims[3], const int zdims[3], const int lo[3],
                                const int hi[3], const int *matlist, const int *mix_mat,
                                const int *mix_next, const float *mix_vf, int mixlen,
                                const int *sel, int nsel, const int *colors, int ncolors,
                                int color_flag, int filled, int iter, int curvilinear, int level,
                                const MirSeams *seams = nullptr, const MirFrame *frame = nullptr);

// A structured block's surface in steps, for callers that run the
// correcting passes of several blocks together (run_correcting_passes):
// started with get_material_surface_quad3's arguments (nothing carved
// yet), the block's side of the passes, then finished (the final pass and
// the faces of clean zones), which gives the surface and frees the job
// (also when it fails for want of memory).
struct MirQuad3Job;
MirQuad3Job *mir_quad3_start(const float *x, const float *y, const float *z, const int ndims[3],
                             const int zdims[3], const int lo[3], const int hi[3],
                             const int *matlist, const int *mix_mat, const int *mix_next,
                             const float *mix_vf, int mixlen, const int *sel, int nsel,
                             int closed, int iter, int curvilinear, int level,
                             const MirSeams *seams = nullptr, const MirFrame *frame = nullptr);
MirPassBlock mir_quad3_passes(MirQuad3Job *job);
// The surface is for a filled picture (drawmaterialsurface, filled): the
// triangles between two drawn materials in zones that no triangle drawn
// lies near (MirHiddenZones) are not kept.  The picture is the same.
void mir_quad3_for_filled(MirQuad3Job *job);
// The surface is made to be drawn and freed as it is drawn
// (mir_draw_and_free_surface): laid out in slabs of the block's layers of
// zones, its vertices without weights (mir_surface_for_drawing), each
// face on one side (mir_one_side).  The picture is the same.
void mir_quad3_for_drawing(MirQuad3Job *job);
// For checks: every zone taken as hidden, so that the first drawn
// triangle that comes to one makes the surface again whole.
void mir_quad3_hide_all(MirQuad3Job *job);
MaterialSurface *mir_quad3_finish(MirQuad3Job *job);
void mir_quad3_drop(MirQuad3Job *job);  // a job not finished

// Ucd block of tetrahedra, pyramids, prisms and hexahedra (every zone is
// cut).  Null, after a message, when the zone list cannot be used (shape
// types, node numbers, counts) or a decomposition overflows.
MaterialSurface *plot_bound_ucd3_new(const float *x, const float *y, const float *z, int nnodes,
                                     int nzones, int lo, int hi, int lnodelist, int nshapes,
                                     const int *nodelist, const int *shapecnt,
                                     const int *shapesize, const int *shapetype,
                                     const int *matlist, const int *mix_mat, const int *mix_next,
                                     const float *mix_vf, int mixlen, const int *sel, int nsel,
                                     int closed, int iter, int level,
                                     const MirSeams *seams = nullptr,
                                     const MirFrame *frame = nullptr);
int plot_material_surface_ucd3(const float *x, const float *y, const float *z, int nnodes,
                               int nzones, int lo, int hi, int lnodelist, int nshapes,
                               const int *nodelist, const int *shapecnt, const int *shapesize,
                               const int *shapetype, const int *matlist, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *sel, int nsel, const int *colors, int ncolors,
                               int color_flag, int filled, int iter, int level,
                               const MirSeams *seams = nullptr, const MirFrame *frame = nullptr);
// The same in steps, as for structured blocks; null after a message when
// the zone list cannot be used.
struct MirUcd3Job;
MirUcd3Job *mir_ucd3_start(const float *x, const float *y, const float *z, int nnodes, int nzones,
                           int lo, int hi, int lnodelist, int nshapes, const int *nodelist,
                           const int *shapecnt, const int *shapesize, const int *shapetype,
                           const int *matlist, const int *mix_mat, const int *mix_next,
                           const float *mix_vf, int mixlen, const int *sel, int nsel, int closed,
                           int iter, int level, const MirSeams *seams = nullptr,
                           const MirFrame *frame = nullptr);
MirPassBlock mir_ucd3_passes(MirUcd3Job *job);
MaterialSurface *mir_ucd3_finish(MirUcd3Job *job);
void mir_ucd3_drop(MirUcd3Job *job);

// The level-1 tetrahedra of one ucd zone by node position in the zone
// (corners a, b, c, d) and the zone face each tetrahedron face lies in (-1
// inside); nodes are the zone's node numbers.  The count, 0 for a shape
// type other than 34, 35, 36, 38.
int ucd_level1_tets(int type, const int *nodes, int tets[6][4], int faces[6][4]);

// The old algorithm: iso-surfaces of one material's volume fraction at vf
// per selected material (rectilinear: zone centres padded by ghost zones,
// left open along the block boundary for bnd; curvilinear: node field and,
// filled, caps; ucd: node field with caps or lines on the outer faces).
// A block's sides are the mesh's boundary, unless the zones that lie
// inside the mesh (cover_lo to cover_hi - 1 per axis, MirGhosts'
// quad_cover; none: the real zones) take in the ghost layer beyond a side:
// there the block meets another one, and the surfaces run on through the
// ghost layer's zones.  A seam's cells between zone centres are drawn by
// the block on its low side; the shading there takes central differences
// as in a single block, through the zone beyond the ghost layer that the
// block across holds (beyond; without it a one-sided difference).
struct OldSeams {
    const int *cover_lo, *cover_hi;
    // The volume fraction of a material in the zone one step on along
    // axis from the ghost zone idx, and that zone's far node along the
    // axis; false when no block holds it.
    bool (*beyond)(const void *ctx, int material, const int idx[3], int axis, float *fraction,
                   float *far_node);
    const void *ctx;
};
void FillMaterialBox3(const float *x, const float *y, const float *z, const int *lo,
                      const int *hi, int material, const int *mats, int nmats, const int *colors,
                      int ncolors, int sides = CAP_ALL_SIDES);
int plot_bound_rect3(const float *x, const float *y, const float *z, const int *lo,
                     const int *hi, const int *matlist, const int *strides, int nmat,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled,
                     const OldSeams *seams = nullptr);
// lo: first real node, last: last real zone, per direction; the real range
// is read through the mesh's node dimensions.
int plot_bound_curv3(const float *x, const float *y, const float *z, const int ndims[3],
                     const int *lo, const int *last, const int *matlist, const int *strides,
                     const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen,
                     const int *mats, int nmats, float vf, int filled,
                     const int *cover_lo = nullptr, const int *cover_hi = nullptr);
int plot_bound_ucd3(const float *x, const float *y, const float *z, int nnodes, int nzones,
                    const int *nodelist, int lnodelist, const int *shapecnt,
                    const int *shapesize, const int *shapetype, int nshapes, int lo, int hi,
                    const int *fnodelist, int flnodelist, const int *fshapecnt,
                    const int *fshapesize, int fnshapes, const int *zoneno, int nfaces,
                    const int *matlist, const int *mix_next, const int *mix_mat,
                    const float *mix_vf, int mixlen, const int *mats, int nmats, float vf,
                    int filled);

#endif
