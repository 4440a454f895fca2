// Material pictures of ucd blocks of 2-D zones: clean zones filled, mixed
// zones cut into one sub-zone per node (centroid, edge midpoints, node) and
// divided among the materials by levels averaged onto nodes and edges.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_normal.h"
#include "engine/plots/mir/mir_poly.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// Zones counted by the groups, or -1 when a count or size is negative or the
// groups need more node numbers than the list holds.
long count_zones(int nshapes, const int *shapecnt, const int *shapesize, long lnodelist)
{
    // The sums are kept in long and tested after each group, so counting stops at the first group
    // that overruns the list. Counts {2, 1} with sizes {4, 3} give 3 zones and 11 entries: a list
    // of 11 fits, a list of 10 returns -1. A size of 0 passes, so the fill loops test the size
    // again before they draw.
    long zones = 0, entries = 0;
    for (int g = 0; g < nshapes; g++) {
        if (shapecnt[g] < 0 || shapesize[g] < 0) return -1;
        zones += shapecnt[g];
        entries += static_cast<long>(shapecnt[g]) * shapesize[g];
        if (entries > lnodelist) return -1;
    }
    return zones;
}

// Looks an edge up by its two nodes in the table built by calc_edges. The table files an edge
// under its lower node: the run of slots starting at first[a] holds the higher ends in upper.
long edge_slot(const EdgeTable &t, int a, int b)
{
    // A zone walks its edge in either direction, so 7-3 and 3-7 must both be searched as 3-7 or
    // the two neighbours would not find one slot.
    if (a > b) std::swap(a, b);
    for (int s = 0; s < t.count[a]; s++)
        if (t.upper[t.first[a] + s] == b) return t.first[a] + s;
    // MirUcd2::start keeps the result as an index into the edge arrays, so the edge asked for has
    // to come from the node list the table was built from.
    return -1;
}

}  // namespace

namespace {

// The groups fit the node list, the material and the nodes; else the
// reason is reported under the operation's name.
bool zone_list_fits(const char *what, int nnodes, const int *shapecnt, const int *shapesize,
                    int nshapes, const int *nodelist, int lnodelist, const int *matlist,
                    long nzones)
{
    // A null list is turned into the same -1 as a bad count, so one test below covers both. Fewer
    // zones than the material has entries for are accepted, more are not.
    const long zones = nodelist && shapecnt && shapesize
                           ? count_zones(nshapes, shapecnt, shapesize, lnodelist)
                           : -1;
    if (zones < 0 || zones > nzones || !matlist) {
        ErrorMsgf("%s: the zone list does not fit the node list or the material", what);
        return false;
    }
    long entries = 0;
    for (int g = 0; g < nshapes; g++) entries += static_cast<long>(shapecnt[g]) * shapesize[g];
    // Node numbers are checked for the whole list before anything is drawn, because the drawing
    // callbacks index the coordinates with them directly and a late failure would leave half a
    // picture.
    for (long e = 0; e < entries; e++)
        if (nodelist[e] < 0 || nodelist[e] >= nnodes) {
            ErrorMsgf("%s: a zone names a node outside the mesh", what);
            return false;
        }
    return true;
}

// Normal of the last 3-D clean zone that had one. It outlives the call, so a zone without a normal
// is drawn with the one before it, and the first such zone of a picture depends on
// mir_reset_zone_normal having been called.
float g_zone_normal[3] = {0, 0, 1};

// The clean zones of the listed materials (0 included), groups starting
// in [lo, hi]; draw(m, nodes, n) draws one zone of material m.
template <class Draw>
void walk_clean_zones(const int *shapecnt, const int *shapesize, int nshapes,
                      const int *nodelist, int lo, int hi, const int *matlist, const int *mats,
                      int nmats, Draw draw, void (*set_colour)(int m, const int *, int),
                      const int *colors, int ncolors)
{
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(1);
    // Materials are the outer loop so that the colour is set once for a material and not for each
    // zone; the price is one walk over the zone list per material.
    for (int k = 0; k < nmats; k++) {
        const int m = mats[k];
        set_colour(m, colors, ncolors);
        long zone = 0;
        const int *nd = nodelist;
        for (int g = 0; g < nshapes; g++) {
            const int n = shapesize[g];
            // A group is taken or left as a whole by its first zone. With lo 0, hi 9 and two
            // groups of 8, the second starts at 8 and all of its zones 8 to 15 are drawn.
            const bool skip = zone < lo || zone > hi;
            // The zone number and the node pointer advance for skipped groups and other materials
            // too; otherwise later zones would be read with the wrong nodes and the wrong
            // material.
            for (int c = 0; c < shapecnt[g]; c++, zone++, nd += n)
                if (!skip && matlist[zone] == m && n > 0) draw(nd, n);
        }
    }
}

}  // namespace

// Puts the shared normal back to +z, so that what an earlier picture left behind does not shade
// zones that have no normal of their own.
void mir_reset_zone_normal()
{
    g_zone_normal[0] = g_zone_normal[1] = 0;
    g_zone_normal[2] = 1;
}

// Zones of more than 10 nodes are drawn whole (the buffers grow).
int FillCleanZonesUcd(const float *x, const float *y, int nnodes, const int *shapecnt,
                      const int *shapesize, int nshapes, const int *nodelist, int lnodelist,
                      int lo, int hi, const int *matlist, int nzones, const int *mats, int nmats,
                      const int *colors, int ncolors)
{
    if (!zone_list_fits("Material fill", nnodes, shapecnt, shapesize, nshapes, nodelist,
                        lnodelist, matlist, nzones))
        return -1;
    std::vector<float> ox, oy;
    walk_clean_zones(
        shapecnt, shapesize, nshapes, nodelist, lo, hi, matlist, mats, nmats,
        [&](const int *nd, int n) {
            // The buffers are shared by all zones of the call, and resizing them to the zone's
            // node count is what lets a zone have more nodes than the one before.
            ox.resize(n);
            oy.resize(n);
            for (int v = 0; v < n; v++) {
                ox[v] = x[nd[v]];
                oy[v] = y[nd[v]];
            }
            PFillArea(n, ox.data(), oy.data());
        },
        [](int m, const int *c, int nc) {
            PSetInteriorColorIndex(GetDefaultColorIndex(MaterialColorItem(m), c, nc, -1));
        },
        colors, ncolors);
    return 0;
}

// Works as FillCleanZonesUcd does, with one normal per zone taken from its first three nodes. In a
// zone that is not planar the other nodes therefore have no say in the shading.
int FillCleanZonesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *shapecnt, const int *shapesize, int nshapes,
                       const int *nodelist, int lnodelist, int lo, int hi, const int *matlist,
                       int nzones, const int *mats, int nmats, const int *colors, int ncolors)
{
    if (!zone_list_fits("Material fill", nnodes, shapecnt, shapesize, nshapes, nodelist,
                        lnodelist, matlist, nzones))
        return -1;
    std::vector<float> verts;
    walk_clean_zones(
        shapecnt, shapesize, nshapes, nodelist, lo, hi, matlist, mats, nmats,
        [&](const int *nd, int n) {
            verts.resize(3 * static_cast<size_t>(n));
            for (int v = 0; v < n; v++) {
                verts[3 * v] = x[nd[v]];
                verts[3 * v + 1] = y[nd[v]];
                verts[3 * v + 2] = z[nd[v]];
            }
            // Two edge vectors from node 0 span the plane. A zone of one or two nodes has no
            // second vector and keeps the normal already stored.
            if (n >= 3) {
                const float *p0 = &verts[0], *p1 = &verts[3], *p2 = &verts[6];
                const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                mir_unit_normal(a, b, g_zone_normal);  // (the last one stays where there is none)
            }
            // The end list holds the index of a polygon's last vertex, not a count, hence n - 1: a
            // quadrilateral passes 3.
            const int end = n - 1;
            PFillAreaSetWData3(2, 0, 0, g_zone_normal, 1, &end, verts.data());
        },
        [](int m, const int *c, int nc) { SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(m), c, nc, -1); },
        colors, ncolors);
    return 0;
}

// Draws faces instead of zones: zoneno leads from a face to its zone and so to its material. The
// faces are fanned into triangles, collected per material and handed over in one call, so
// everything is checked and sized before the first is drawn.
int FillCleanFacesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *nodelist, int lnodelist, const int *shapecnt,
                       const int *shapesize, int nshapes, const int *zoneno, int nfaces,
                       const int *matlist, int nzones, const int *mats, int nmats,
                       const int *colors, int ncolors)
{
    const long faces = nodelist && shapecnt && shapesize
                           ? count_zones(nshapes, shapecnt, shapesize, lnodelist)
                           : -1;
    // zoneno is read once for each face counted from the groups, so that count may not exceed
    // nfaces.
    if (faces < 0 || faces > nfaces || !zoneno || !matlist) {
        ErrorMsg("Material faces: the face list does not fit its nodes or zones");
        return -1;
    }
    long tris = 0, entries = 0;
    for (int g = 0; g < nshapes; g++) {
        // A fan over n nodes has n - 2 triangles. Faces of one or two nodes are left out here
        // because they would subtract from the total; two quadrilaterals and one triangle give 2 *
        // 2 + 1 = 5.
        if (shapesize[g] > 2) tris += static_cast<long>(shapesize[g] - 2) * shapecnt[g];
        entries += static_cast<long>(shapecnt[g]) * shapesize[g];
    }
    for (long e = 0; e < entries; e++)
        if (nodelist[e] < 0 || nodelist[e] >= nnodes) {
            ErrorMsg("Material faces: a face names a node outside the mesh");
            return -1;
        }
    for (long f = 0; f < faces; f++)
        if (zoneno[f] < 0 || zoneno[f] >= nzones) {
            ErrorMsg("Material faces: a face names a zone outside the material");
            return -1;
        }
    // Sized for the triangles of all materials together, which no single material can exceed, so
    // the same buffers serve every pass of the loop below: 9 coordinates and 3 normal components
    // per triangle.
    std::vector<float> verts(9 * tris), normals(3 * tris);
    std::vector<int> ends(tris);
    // Each polygon is a triangle, so the last vertices are 2, 5, 8 and so on whatever the
    // material, and the list is filled once.
    for (long t = 0; t < tris; t++) ends[t] = static_cast<int>(3 * t + 2);
    for (int k = 0; k < nmats; k++) {
        const int m = mats[k];
        // Material 0 is passed over here, unlike in the zone fills above, which draw it when it is
        // listed.
        if (m == 0) continue;
        SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(m), colors, ncolors, -1);
        // The triangle count restarts for each material and overwrites the triangles of the one
        // before.
        long t = 0, face = 0;
        const int *nd = nodelist;
        for (int g = 0; g < nshapes; g++) {
            const int n = shapesize[g];
            for (int c = 0; c < shapecnt[g]; c++, face++, nd += n) {
                if (n < 3 || matlist[zoneno[face]] != m) continue;
                // The fan turns about the face's first node: nodes 0 1 2 3 become 0 1 2 and 0 2 3,
                // both in the direction of the face.
                for (int q = 1; q + 1 < n; q++, t++) {
                    const int id[3] = {nd[0], nd[q], nd[q + 1]};
                    float *v = &verts[9 * t];
                    for (int r = 0; r < 3; r++) {
                        v[3 * r] = x[id[r]];
                        v[3 * r + 1] = y[id[r]];
                        v[3 * r + 2] = z[id[r]];
                    }
                    const float a[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
                    const float b[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
                    float *nn = &normals[3 * t];
                    // The buffer may still hold a normal from the previous material, so it is
                    // cleared before mir_unit_normal, which leaves it alone when there is none.
                    nn[0] = nn[1] = nn[2] = 0;  // where the fan's triangle has no area
                    mir_unit_normal(a, b, nn);
                }
            }
        }
        if (t) PFillAreaSetWData3(2, 0, 0, normals.data(), static_cast<int>(t), ends.data(),
                                  verts.data());
    }
    return 0;
}

// Prepares everything pass needs: edge slots, material fractions, node and edge levels, and the
// frame. The caller's coordinates, node list, counts and colours are kept as pointers, so they
// must outlive the object. On false the object may be half built; edges_ and started_ tell the
// destructor which parts exist.
bool MirUcd2::start(const float *x, const float *y, const float *z, int nnodes, int nzones,
                    int lnodelist, int nshapes, const int *shapecnt, const int *shapesize,
                    const int *nodelist, int lo, int hi, const int *matlist, const int *mix_mat,
                    const int *mix_next, const float *mix_vf, int mixlen, const int *mats,
                    int nmats, const int *colors, int ncolors, int per_material, int fill,
                    int iter, int three_d, const MirFrame *frame)
{
    if (!x || !y || (three_d && !z) || !matlist || !nodelist || (nmats > 0 && !mats) ||
        nnodes < 0) {
        ErrorMsg("Material interfaces: the block has no mesh or material data");
        return false;
    }
    const long zones = count_zones(nshapes, shapecnt, shapesize, lnodelist);
    if (zones < 0 || zones > nzones) {
        ErrorMsg("Material interfaces: the zone list does not fit the node list or the material");
        return false;
    }
    // edges_ is set after calc_edges has succeeded, so a table that was not built is not freed.
    if (calc_edges(nnodes, nshapes, shapesize, shapecnt, nodelist, -1, -1, &et_) != 0) return false;
    edges_ = true;
    x_ = x, y_ = y, z_ = z, nnodes_ = nnodes, nshapes_ = nshapes, shapecnt_ = shapecnt;
    nodelist_ = nodelist, lo_ = lo, hi_ = hi, colors_ = colors, ncolors_ = ncolors;
    per_material_ = per_material, fill_ = fill, three_d_ = three_d;
    iterating_ = iter > 0;
    mir_fractions_init(&mf_, matlist, zones, mix_mat, mix_next, mix_vf, mixlen, mats,
                       nmats > 0 ? nmats : 0, iterating_, true);
    started_ = true;
    const int nt = mf_.nmat;
    nz_ = zones;
    float *f = mf_.f;
    // The runs of the table follow one another by lower node, so the end of the last node's run is
    // the number of slots.
    nedges_ = nnodes > 0 ? et_.first[nnodes - 1] + et_.count[nnodes - 1] : 0;

    around_.assign(nnodes, 0);
    zstart_.assign(nz_, 0);  // first nodelist entry of each zone
    zsize_.assign(nz_, 0);
    {
        long zone = 0, e = 0;
        for (int g = 0; g < nshapes; g++)
            for (int c = 0; c < shapecnt[g]; c++, zone++) {
                // Zone sizes 4, 4, 3 give starts 0, 4, 8. around_ counts zone corners per node and
                // is the divisor in spread, so it has to be complete before the first call to
                // spread.
                zstart_[zone] = e;
                zsize_[zone] = shapesize[g];
                for (int v = 0; v < shapesize[g]; v++) around_[nodelist[e++]]++;
            }
    }
    // Each zone edge's slot, in nodelist order.
    eslot_.assign(zones ? zstart_[nz_ - 1] + zsize_[nz_ - 1] : 0, 0);
    for (long zz = 0; zz < nz_; zz++) {
        const int *nd = nodelist + zstart_[zz];
        const int n = zsize_[zz];
        // Edge k runs from node k to node k + 1, the last one back to node 0. pass and draw rely
        // on this numbering.
        for (int k = 0; k < n; k++) eslot_[zstart_[zz] + k] = edge_slot(et_, nd[k], nd[(k + 1) % n]);
    }

    // Fractions of mixed zones strictly between 0 and 1 are replaced before they are spread, so
    // nodes and edges average the replaced values. Exact 0 and 1 stay, since the tests for absent
    // and full materials compare with them.
    for (long zz = 0; zz < nz_; zz++) {
        if (mf_.c[zz] <= 1) continue;
        for (int s = 0; s < nt; s++) {
            float &v = f[s * nz_ + zz];
            if (v > 0 && v < 1) v = mir_correct_fraction(v);
        }
    }

    nodelev_.assign(static_cast<size_t>(nt) * nnodes, 0.0f);
    edgelev_.assign(static_cast<size_t>(nt) * nedges_, 0.0f);
    hold_.assign(static_cast<size_t>(nt) * nedges_, 0);
    // The first spread also counts, per material and edge, the zones holding the material. Later
    // ones pass changes instead of fractions and must not count again.
    for (long zz = 0; zz < nz_; zz++) spread(zz, f, true);

    // The frame the mixed zones are divided in: the data's, or the one of
    // the block's nodes (mir_block_frame).
    MirFrame own;
    if (frame) {
        own = *frame;
    } else {
        // In 2-D the z bounds stay 0, which gives the frame a z extent of nothing.
        float least[3] = {0, 0, 0}, most[3] = {0, 0, 0};
        mir_span(x, nnodes, &least[0], &most[0]);
        mir_span(y, nnodes, &least[1], &most[1]);
        if (three_d) mir_span(z, nnodes, &least[2], &most[2]);
        own = mir_block_frame(least, most);
    }
    for (int a = 0; a < 3; a++) at_[a] = own.origin[a];
    // Without iteration there is nothing to correct and adj_ stays empty, so adjustments and take
    // are of use only after a start with iter above 0.
    adj_.assign(iterating_ ? static_cast<size_t>(nt) * nz_ : 0, 0.0f);
    measured_.assign(nz_, 1);
    for (std::vector<float> *v : {&A_, &F_, &first_, &presence_, &cur_, &lm1_, &lm2_, &lnode_})
        v->assign(nt, 0.0f);
    for (std::vector<int> *v : {&bottom_, &right_, &top_, &left_}) v->assign(nt, 0);
    return true;
}

MirUcd2::~MirUcd2()
{
    if (started_) mir_fractions_free(&mf_);
    if (edges_) free_edge_table(&et_);
}

// Adds a zone's share to the averages at its nodes and edges. A node where four zones hold 1, 1,
// 0.5 and 0 ends at 0.625; an edge between 0.5 and 1 ends at 0.75. As this is a plain sum, changes
// can be added later without starting over: +0.04 in one of those four zones raises the node by
// 0.01.
void MirUcd2::spread(long zz, const float *amount, bool count_holders)
{
    const int nt = mf_.nmat;
    const int *nd = nodelist_ + zstart_[zz];
    const int n = zsize_[zz];
    for (int k = 0; k < n; k++) {
        const long e = eslot_[zstart_[zz] + k];
        for (int s = 0; s < nt; s++) {
            const float a = amount[s * nz_ + zz];
            nodelev_[static_cast<size_t>(s) * nnodes_ + nd[k]] += a / around_[nd[k]];
            edgelev_[static_cast<size_t>(s) * nedges_ + e] += a / et_.mult[e];
            if (count_holders && a != 0) hold_[static_cast<size_t>(s) * nedges_ + e]++;
        }
    }
}

// Cuts the mixed zones and returns the largest gap between a material's wanted share and the share
// it was cut, or 0 when not iterating. With draw 0 every group takes part, because zones outside
// lo to hi still influence the levels of their neighbours; with draw set, groups starting outside
// are passed over.
float MirUcd2::pass(int draw)
{
    const int nt = mf_.nmat;
    const long nz = nz_;
    const float *f = mf_.f;
    const float *orig = iterating_ ? mf_.r : mf_.f;
    const float *x = x_, *y = y_, *z = z_;
    float maxdiff = 0;
    long zz = 0;
    for (int g = 0; g < nshapes_; g++) {
        if (draw && (zz < lo_ || zz > hi_)) {
            zz += shapecnt_[g];
            continue;
        }
        for (int cz = 0; cz < shapecnt_[g]; cz++, zz++) {
            if (mf_.c[zz] <= 1 || !measured_[zz]) continue;
            const int n = zsize_[zz];
            const int *nd = nodelist_ + zstart_[zz];
            // The zone's nodes in the frame.
            fx_.resize(n);
            fy_.resize(n);
            fz_.resize(n);
            for (int v = 0; v < n; v++) {
                // Coordinates are taken relative to the frame before any arithmetic: far from zero
                // a float has few digits left for the small differences areas are made of. The
                // partition calls receive at_ along with them.
                fx_[v] = x[nd[v]] - at_[0];
                fy_[v] = y[nd[v]] - at_[1];
                fz_[v] = three_d_ ? z[nd[v]] - at_[2] : 0.0f;
            }
            float gx = 0, gy = 0, gz = 0;
            float lo[3] = {fx_[0], fy_[0], fz_[0]}, hi[3] = {fx_[0], fy_[0], fz_[0]};
            for (int v = 0; v < n; v++) {
                gx += fx_[v];
                gy += fy_[v];
                if (three_d_) gz += fz_[v];
                const float p[3] = {fx_[v], fy_[v], fz_[v]};
                for (int a = 0; a < 3; a++) lo[a] = std::fmin(lo[a], p[a]), hi[a] = std::fmax(hi[a], p[a]);
            }
            // The centre is the mean of the nodes, not the centre of area: (0,0), (2,0), (2,2),
            // (0,2) give (1,1).
            gx /= n;
            gy /= n;
            gz /= n;
            // The area is summed over triangles about the same centre the sub-zones meet in, so it
            // compares directly with the pieces in A_.
            float zarea = 0;
            for (int v = 0; v < n; v++) {
                const int a = v, b = (v + 1) % n;
                const float tx[3] = {gx, fx_[a], fx_[b]}, ty[3] = {gy, fy_[a], fy_[b]};
                if (three_d_) {
                    const float tz[3] = {gz, fz_[a], fz_[b]};
                    zarea += polygon_area3(3, tx, ty, tz);
                } else {
                    zarea += polygon_area2(3, tx, ty);
                }
            }
            double span2 = 0;
            for (int a = 0; a < 3; a++) span2 += (static_cast<double>(hi[a]) - lo[a]) * (static_cast<double>(hi[a]) - lo[a]);
            // A zone that is almost flat for its extent is left undivided, as its shares would be
            // divided by next to nothing. Written as negated comparisons, the test also drops a
            // zone whose area is not a number.
            if (!(zarea >= MIR_FLAT_PART * span2) || !(zarea > 0)) continue;
            std::fill(A_.begin(), A_.end(), 0.0f);
            // F_ carries the areas of the previous sub-zone into the next. Ones at the start make
            // the first sub-zone treat every material as present on its bottom side.
            std::fill(F_.begin(), F_.end(), 1.0f);
            for (int s = 0; s < nt; s++) {
                cur_[s] = f[s * nz + zz];
                presence_[s] = orig[s * nz + zz];
            }
            for (int v = 0; v < n; v++) {
                const int pk = nd[v];
                // Sub-zone v lies between the edge that ends in node v and the edge that leaves
                // it. In a quadrilateral, v = 0 uses edges 3 and 0.
                const long e1 = eslot_[zstart_[zz] + (v - 1 + n) % n];
                const long e2 = eslot_[zstart_[zz] + v];
                for (int s = 0; s < nt; s++) {
                    lm1_[s] = edgelev_[static_cast<size_t>(s) * nedges_ + e1];
                    lm2_[s] = edgelev_[static_cast<size_t>(s) * nedges_ + e2];
                    lnode_[s] = nodelev_[static_cast<size_t>(s) * nnodes_ + pk];
                    // The flags say per material whether it is found beyond a side: in the
                    // sub-zone before, across the two edges, and in the sub-zone after. An edge on
                    // the block's boundary counts as found, an inner one needs two zones holding
                    // the material. The sub-zone after is known only for the last one, which
                    // closes the ring against first_.
                    bottom_[s] = F_[s] > 0;
                    right_[s] = et_.mult[e1] == 1 || hold_[static_cast<size_t>(s) * nedges_ + e1] >= 2;
                    top_[s] = et_.mult[e2] == 1 || hold_[static_cast<size_t>(s) * nedges_ + e2] >= 2;
                    left_[s] = v == n - 1 ? first_[s] > 0 : 1;
                }
                const SideFlags sf = {{bottom_.data(), right_.data(), top_.data(), left_.data()}};
                const int vp = (v - 1 + n) % n, vn = (v + 1) % n;
                const float px[4] = {gx, (fx_[vp] + fx_[v]) / 2, (fx_[v] + fx_[vn]) / 2, fx_[v]};
                const float py[4] = {gy, (fy_[vp] + fy_[v]) / 2, (fy_[v] + fy_[vn]) / 2, fy_[v]};
                const float *const lv[4] = {cur_.data(), lm1_.data(), lm2_.data(), lnode_.data()};
                // Cleared only now, because the bottom flags above still needed the previous
                // areas.
                std::fill(F_.begin(), F_.end(), 0.0f);
                if (three_d_) {
                    const float pz[4] = {gz, (fz_[vp] + fz_[v]) / 2, (fz_[v] + fz_[vn]) / 2, fz_[v]};
                    partition_subzone3(nt, mf_.mats, colors_, ncolors_, px, py, pz, lv, per_material_,
                                       fill_, &sf, presence_.data(), F_.data(), draw, at_);
                } else {
                    partition_subzone2(nt, mf_.mats, colors_, ncolors_, px, py, lv, per_material_,
                                       fill_, &sf, presence_.data(), F_.data(), draw, at_);
                }
                for (int s = 0; s < nt; s++) A_[s] += F_[s];
                if (v == 0) first_ = F_;
            }
            if (!iterating_) continue;
            for (int s = 0; s < nt; s++) {
                // Three tenths of the gap is corrected per pass: wanted 0.4 and cut 0.3 gives
                // +0.03. Gaps up to 0.00001 still count in the result but change nothing, and a
                // material absent from the zone keeps a change of 0, so it cannot appear.
                float &a = adj_[static_cast<size_t>(s) * nz + zz];
                a = 0;
                if (!(presence_[s] > 0)) continue;
                const float d = presence_[s] - A_[s] / zarea;
                maxdiff = std::fmax(maxdiff, std::fabs(d));
                if (std::fabs(d) > 0.00001f) a = 0.3f * d;
            }
        }
    }
    return maxdiff;
}

// Takes a zone out of pass, or puts it back, for measuring and drawing alike.
void MirUcd2::measured(long zone, bool yes) { measured_[static_cast<size_t>(zone)] = yes; }

MirFractions &MirUcd2::fractions() { return mf_; }

float *MirUcd2::adjustments() { return adj_.data(); }

// Applies the changes the last pass left in adj_ to the fractions and to the averages, which keeps
// the two in step. Calling it twice without a pass between would add the same changes twice.
void MirUcd2::take()
{
    for (size_t q = 0; q < adj_.size(); q++) mf_.f[q] += adj_[q];
    for (long q = 0; q < nz_; q++) spread(q, adj_.data(), false);
}

// Hands mir_draw_2d two steps: dividing the mixed zones, and drawing the edges where clean zones
// of one material end, since no cut inside a zone produces those.
void MirUcd2::draw()
{
    const float *f = mf_.f;
    mir_draw_2d(mf_, fill_, per_material_, colors_, ncolors_, [this] { pass(1); }, [&](int s, int N) {
        for (long zz = 0; zz < nz_; zz++) {
            if (mf_.c[zz] != 1 || f[s * nz_ + zz] != 1) continue;
            const int *nd = nodelist_ + zstart_[zz];
            const int n = zsize_[zz];
            for (int v = 0; v < n; v++) {
                const long e = eslot_[zstart_[zz] + v];
                // Of several zones at the edge, this one alone holds the material, so the material
                // ends here. Edges with a single zone are the block's outline and are left out.
                if (et_.mult[e] <= 1 || hold_[static_cast<size_t>(s) * nedges_ + e] != 1) continue;
                // Ordered by node number, so the zones on both sides produce the segment with the
                // same first point.
                const int a = std::min(nd[v], nd[(v + 1) % n]);
                const int b = std::max(nd[v], nd[(v + 1) % n]);
                const float ex[2] = {x_[a], x_[b]}, ey[2] = {y_[a], y_[b]};
                if (three_d_) {
                    const float ez[2] = {z_[a], z_[b]};
                    PPolyline3(2, ex, ey, ez);
                } else {
                    PPolyline(2, ex, ey);
                    if (bnd_print && bnd_collecting) {
                        set_bnd_material(N);
                        add_bnd_segments(ex, ey, 2);
                    }
                }
            }
        }
    });
}

int DrawMaterialInterfacesUcd(const float *x, const float *y, const float *z, int nnodes,
                              int nzones, int lnodelist, int nshapes, const int *shapecnt,
                              const int *shapesize, const int *nodelist, int lo, int hi,
                              const int *matlist, const int *mix_mat, const int *mix_next,
                              const float *mix_vf, int mixlen, const int *mats, int nmats,
                              const int *colors, int ncolors, int per_material, int fill,
                              int iter, int three_d, const MirFrame *frame)
{
    // The one-block case: start, correct the fractions, then draw. The order matters because draw
    // cuts with whatever levels the measuring left; the destructor frees the tables on the failing
    // path too.
    MirUcd2 u;
    if (!u.start(x, y, z, nnodes, nzones, lnodelist, nshapes, shapecnt, shapesize, nodelist, lo,
                 hi, matlist, mix_mat, mix_next, mix_vf, mixlen, mats, nmats, colors, ncolors,
                 per_material, fill, iter, three_d, frame))
        return -1;
    MirUcd2 *blocks[1] = {&u};
    mir_measure_2d(nullptr, 0, blocks, 1, nullptr, 0, iter);
    u.draw();
    return 0;
}
