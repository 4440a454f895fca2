// Material interfaces of 2-D blocks: quad and ucd zones split into
// sub-zones (engine/plots/mir/mir_poly.h) whose polygons follow the volume
// fractions, and clean zones filled material by material.  Routines
// returning int give 0, or -1 after reporting through ErrorMsg when the
// data cannot be drawn.
#ifndef KVX_PLOTS_MIR2D_H
#define KVX_PLOTS_MIR2D_H

#include <functional>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_ghosts.h"
#include "engine/plots/mir/mir_surface.h"

// A material holds the side of a quad sub-zone towards the next sub-zone
// when its area there is above this part of the zone's area.
constexpr double MIR_SLIVER_PART = 1e-4;
// A ucd zone whose area is below this part of the square of its span (the
// diagonal of its bounds) is left out: it has no area to divide.
constexpr double MIR_FLAT_PART = 1e-12;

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
// side of the real zones is the border.  frame: the frame of the data the
// block belongs to (mir_data_frame), whose origin the mixed zones are
// divided from; none: the block's own.
int DrawMaterialInterfacesQuad(const float *x, const float *y, int nx, int i0, int i1, int j0,
                               int j1, const int *matlist, int nzx, int nzy, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *mats, int nmats, const int *colors, int ncolors,
                               int per_material, int fill, int iter, int curvilinear,
                               const int *cover_lo = nullptr, const int *cover_hi = nullptr,
                               const MirFrame *frame = nullptr);

// The same drawing in steps, for callers that run the measuring passes of
// several blocks together (blocks whose ghost zones stand for zones of
// other blocks): start with DrawMaterialInterfacesQuad's arguments (false
// after a message), then pass(0) and take() for each measuring pass, then
// draw().  Between take() and the next pass, the working fractions f of
// ghost zones are set to their zones' (and n with them).
class MirQuad2 {
public:
    MirQuad2() = default;
    ~MirQuad2();
    MirQuad2(const MirQuad2 &) = delete;
    MirQuad2 &operator=(const MirQuad2 &) = delete;
    bool start(const float *x, const float *y, int nx, int i0, int i1, int j0, int j1,
               const int *matlist, int nzx, int nzy, const int *mix_mat, const int *mix_next,
               const float *mix_vf, int mixlen, const int *mats, int nmats, const int *colors,
               int ncolors, int per_material, int fill, int iter, int curvilinear,
               const int *cover_lo, const int *cover_hi, const MirFrame *frame = nullptr);
    // One pass over the mixed real zones (drawing when draw is set): each
    // material's largest difference between its share of a zone's area and
    // its volume fraction, the corrections going into n.
    float pass(int draw);
    // n becomes f over the real zones.
    void take();
    // The drawing pass and, in line mode, the edges of clean zones.
    void draw();
    MirFractions &fractions();

private:
    long zid(int i, int j) const;
    void node(int i, int j, float *px, float *py) const;

    bool started_ = false, iterating_ = false;
    const float *x_ = nullptr, *y_ = nullptr;
    int nx_ = 0, curvilinear_ = 0;
    int i0_ = 0, i1_ = 0, j0_ = 0, j1_ = 0, nzx_ = 0;
    int ci0_ = 0, ci1_ = 0, cj0_ = 0, cj1_ = 0;  // the zones inside the mesh
    long nz_ = 0;
    const int *matlist_ = nullptr, *colors_ = nullptr;
    int ncolors_ = 0, per_material_ = 0, fill_ = 0;
    float at_[2] = {0, 0};  // the frame's origin (mir_block_frame)
    MirFractions mf_{};
    // Per-material scratch: node levels (9), areas (4), presence, outer
    // side flags (4), inner flags (3).
    std::vector<float> lev_, area_, presence_;
    std::vector<int> outer_, inner_;
};

int DrawMaterialInterfacesUcd(const float *x, const float *y, const float *z, int nnodes,
                              int nzones, int lnodelist, int nshapes, const int *shapecnt,
                              const int *shapesize, const int *nodelist, int lo, int hi,
                              const int *matlist, const int *mix_mat, const int *mix_next,
                              const float *mix_vf, int mixlen, const int *mats, int nmats,
                              const int *colors, int ncolors, int per_material, int fill,
                              int iter, int three_d, const MirFrame *frame = nullptr);

// DrawMaterialInterfacesUcd in steps, as MirQuad2.  A zone that
// measured(zone, false) leaves out of the measuring passes takes its
// adjustments from outside (adjustments(), per material index and zone)
// before each take().
class MirUcd2 {
public:
    MirUcd2() = default;
    ~MirUcd2();
    MirUcd2(const MirUcd2 &) = delete;
    MirUcd2 &operator=(const MirUcd2 &) = delete;
    bool start(const float *x, const float *y, const float *z, int nnodes, int nzones,
               int lnodelist, int nshapes, const int *shapecnt, const int *shapesize,
               const int *nodelist, int lo, int hi, const int *matlist, const int *mix_mat,
               const int *mix_next, const float *mix_vf, int mixlen, const int *mats, int nmats,
               const int *colors, int ncolors, int per_material, int fill, int iter, int three_d,
               const MirFrame *frame = nullptr);
    float pass(int draw);
    // The adjustments go into f and the node and edge levels.
    void take();
    void draw();
    void measured(long zone, bool yes);
    MirFractions &fractions();
    float *adjustments();

private:
    void spread(long zone, const float *amount, bool count_holders);

    bool started_ = false, edges_ = false, iterating_ = false;
    const float *x_ = nullptr, *y_ = nullptr, *z_ = nullptr;
    int nnodes_ = 0, nshapes_ = 0, lo_ = 0, hi_ = 0, three_d_ = 0;
    const int *shapecnt_ = nullptr, *nodelist_ = nullptr, *colors_ = nullptr;
    int ncolors_ = 0, per_material_ = 0, fill_ = 0;
    long nz_ = 0, nedges_ = 0;
    EdgeTable et_{};
    MirFractions mf_{};
    std::vector<int> around_;      // zones around each node
    std::vector<long> zstart_;     // first node list entry of each zone
    std::vector<int> zsize_;
    std::vector<long> eslot_;      // each zone edge's slot, in node list order
    std::vector<float> nodelev_, edgelev_;  // [material][node or edge]
    std::vector<int> hold_;        // [material][edge]: zones of the edge holding it
    std::vector<float> adj_;       // [material][zone], when iterating
    std::vector<char> measured_;
    std::vector<float> A_, F_, first_, presence_, cur_, lm1_, lm2_, lnode_;
    std::vector<float> fx_, fy_, fz_;  // a zone's nodes in the frame
    float at_[3] = {0, 0, 0};           // the frame's origin (mir_block_frame)
    std::vector<int> bottom_, right_, top_, left_;
};

// The measuring passes (up to iter) of blocks drawn together (null
// entries: blocks drawn alone or not at all); a pass whose largest
// difference over all of them is within 0.01 ends them.  After each pass
// every linked ghost zone takes the fractions of the real zone it stands
// for; a ucd block's ghost zones take that zone's adjustments too, and
// are not measured themselves.  Then each block's draw() follows.
void mir_measure_2d(MirQuad2 *const *quads, int nq, MirUcd2 *const *ucds, int nu,
                    const MirGhosts::Link *links, size_t nlinks, int iter);

// The drawing of a 2-D block: its drawing pass (pass), and, in line mode,
// for each drawn material (index s, number N; the null material left out)
// its line colour, when per material, then its clean edges (edges(s, N)).
void mir_draw_2d(const MirFractions &mf, int fill, int per_material, const int *colors, int ncolors,
                 const std::function<void()> &pass, const std::function<void(int, int)> &edges);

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
