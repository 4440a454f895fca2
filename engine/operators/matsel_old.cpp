// Material selection of the old algorithm: 2-D quad blocks masked outside
// the selected materials, 3-D ucd blocks replaced by the closed surface of
// the region where the selected materials' summed fraction, averaged to the
// nodes, reaches the threshold (iso-surface pieces in the zones, caps on the
// outer faces), as triangles or, for outline plots, polygons.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/expr.h"
#include "engine/operators/matsel3d.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_checks.h"
#include "engine/data/mwd_matfrac.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/matsel_old.h"
#include "engine/operators/slice_cases.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_caps.h"
#include "engine/plots/plot.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"

namespace {

// calloc gives zeroed memory, and callers lean on that: face counts are counted up from it, and
// values that cannot be carried over stay 0. At least one element is asked for, because calloc may
// return null for a size of zero, which would be taken for running out of memory.
template <class T>
T *new_array(size_t n)
{
    T *p = static_cast<T *>(std::calloc(n ? n : 1, sizeof(T)));
    if (!p) matsel_out_of_memory();
    return p;
}

// Copies bytes, so T must be a plain type. An empty vector still gives a non-null array, of one
// zeroed element.
template <class T>
T *copy_array(const std::vector<T> &v)
{
    T *p = new_array<T>(v.size());
    if (!v.empty()) std::memcpy(p, v.data(), sizeof(T) * v.size());
    return p;
}

// The polygon of a face's inside part: corners and crossings in order from
// corner 0 (codes 2k + 1 and 2k + 2).
std::vector<int> face_polygon(int n, int code)
{
    // Example with n = 4 and code 3 (corners 0 and 1 inside): the loop gives 1, 3, 4, 8, that is
    // corner 0, corner 1, the crossing on edge 1-2 and the crossing on edge 3-0. With code 5
    // (corners 0 and 2) it gives 1, 2, 4, 5, 6, 8, one hexagon joining both corners.
    std::vector<int> out;
    for (int k = 0; k < n; k++) {
        const int in = (code >> k) & 1, next = (code >> ((k + 1) % n)) & 1;
        if (in) out.push_back(2 * k + 1);
        if (in != next) out.push_back(2 * k + 2);
    }
    return out;
}

// The working state of one block's surface. UMD_IsoVolume fills the inputs, fractions, flags and
// codes, build_surface turns the codes into new nodes and faces, and new_block and carry_variables
// read those. It owns start and upper and frees them in the destructor, so it must not be copied.
struct IsoVolume {
    const UMD *src;
    const DBucdmesh *m;
    const DBzonelist *zl;
    const DBfacelist *fl;
    const int *zone_of = nullptr;  // the variables' zone of each zone of zl; none: the same
    const float *x, *y, *z;
    float threshold;
    int polygons;
    std::vector<float> zone_f, node_f;
    std::vector<unsigned char> flags, zone_code, face_code;
    std::vector<long> zone_start;  // per zone: first node-list entry
    std::vector<const kvx_shapes::Shape *> zone_shape;
    int *start = nullptr, *upper = nullptr, nedges = 0;
    // Edge e has slot e and old node a has slot nedges + a. The slots are handed out on first use,
    // so the zone pieces and the caps that meet at a place get the same new node and the surface
    // closes there.
    std::vector<int> map;          // per edge, then per old node: new node or -1
    // The two old nodes a new node lies between; both are the same where the new node is an old
    // node itself. Coordinates and nodal values are both interpolated from this pair.
    std::vector<int> end_a, end_b; // per new node
    // Output faces by size 3..6: node list entries, old node numbers, zones.
    std::vector<int> nodes[4], old[4], zones[4];

    ~IsoVolume()
    {
        std::free(start);
        std::free(upper);
    }

    // The caller that asks first settles which end is a and which is b. Later callers may name the
    // ends the other way round and still get the same node, so the point is computed only once. An
    // edge that is not in the list gives -1.
    int node_of_edge(int a, int b)
    {
        int e = find_edge(a, b, nedges, start, upper);
        if (e < 0) return -1;
        if (map[e] < 0) {
            map[e] = static_cast<int>(end_a.size());
            end_a.push_back(a);
            end_b.push_back(b);
        }
        return map[e];
    }
    // Needed only for caps: an inside corner of an outer face is a point of the surface, though no
    // edge is cut there.
    int node_of_node(int a)
    {
        int &slot = map[nedges + a];
        if (slot < 0) {
            slot = static_cast<int>(end_a.size());
            end_a.push_back(a);
            end_b.push_back(a);
        }
        return slot;
    }
    // A face of 3 to 7 nodes; a 7-gon goes in as a quadrilateral and a
    // pentagon sharing a diagonal.
    void add_face(const std::vector<int> &v, const std::vector<int> &o, int zone)
    {
        const int n = static_cast<int>(v.size());
        // Example: corners 0 to 6 become the quadrilateral 0, 1, 2, 3 and the pentagon 0, 3, 4, 5,
        // 6, which keep the running direction of the original. Both carry the same zone.
        if (n == 7) {
            add_face({v[0], v[1], v[2], v[3]}, {o[0], o[1], o[2], o[3]}, zone);
            add_face({v[0], v[3], v[4], v[5], v[6]}, {o[0], o[3], o[4], o[5], o[6]}, zone);
            return;
        }
        // Sizes without a list are dropped here; this test also keeps the index n - 3 within 0 to
        // 3.
        if (n < 3 || n > 6) return;
        nodes[n - 3].insert(nodes[n - 3].end(), v.begin(), v.end());
        old[n - 3].insert(old[n - 3].end(), o.begin(), o.end());
        zones[n - 3].push_back(zone);
    }
};

// Zones outside min_index to max_index are given no code and so add no pieces of their own.
bool in_range(const DBzonelist *zl, long zone)
{
    return zone >= zl->min_index && zone <= zl->max_index;
}

// The region's surface pieces: zones first, then the outer faces.
void build_surface(IsoVolume &v)
{
    const DBzonelist *zl = v.zl;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const kvx_shapes::Shape *sh = kvx_shapes::shape_of_type(g.type);
        // The edge tables index the zone's nodes by corner, so the group's node count must match
        // the shape's. The test is the same one that UMD_IsoVolume makes before it fills the
        // codes.
        const bool coded = sh && sh->ncorners == g.size && in_range(zl, g.first_zone);
        for (int k = 0; coded && k < g.count; k++) {
            const long zone = g.first_zone + k;
            const int code = v.zone_code[zone];
            // Code 0 means no corner is inside, so the surface does not pass through the zone.
            if (code == 0) continue;
            const int *nd = g.zone_nodes(zl->nodelist, k);
            // Table edges count from 1, which leaves 0 free to end a row; hence the e - 1.
            auto edge_node = [&](int e) {
                return v.node_of_edge(nd[sh->edges[e - 1][0]], nd[sh->edges[e - 1][1]]);
            };
            if (!v.polygons) {
                const int *row = iso_oriented_row(sh->case_offset + code);
                // A row that uses its full length has no closing 0, so the length is tested first.
                for (int t = 0; t < ISO_ROW_LEN && row[t] != 0; t += 3) {
                    std::vector<int> tri = {edge_node(row[t]), edge_node(row[t + 1]),
                                            edge_node(row[t + 2])};
                    v.add_face(tri, {-1, -1, -1}, static_cast<int>(zone));
                }
                continue;
            }
            // The polygon tables have their own shape numbering. Whatever is not a tetrahedron,
            // pyramid or prism is taken as a hexahedron, as in the choice of the code function in
            // UMD_IsoVolume.
            const SliceShape s = sh->type == kvx_shapes::TYPE_TET       ? SLICE_TET
                                 : sh->type == kvx_shapes::TYPE_PYRAMID ? SLICE_PYRAMID
                                 : sh->type == kvx_shapes::TYPE_PRISM   ? SLICE_PRISM
                                                                        : SLICE_HEX;
            const SliceShapeInfo &info = slice_shape(s);
            const SliceCase &c = info.cases[code];
            for (int p = 0; p < c.npolys; p++) {
                std::vector<int> poly, o;
                for (int q = 0; q < c.nverts[p]; q++) {
                    const int e = c.edges[p][q] - 1;
                    poly.push_back(v.node_of_edge(nd[info.edge[e][0]], nd[info.edge[e][1]]));
                    // Cut points are not old nodes, so their old number is -1. The entry is still
                    // needed to keep old in step with nodes.
                    o.push_back(-1);
                }
                v.add_face(poly, o, static_cast<int>(zone));
            }
        }
    }
    const DBfacelist *fl = v.fl;
    // Without a face list the surface has no caps and consists of the zone pieces alone.
    if (!fl) return;
    long face = 0, pos = 0;
    for (int g = 0; g < fl->nshapes; g++) {
        const int n = fl->shapesize[g], cnt = fl->shapecnt[g];
        // face and pos advance in the loop header so that skipped faces still count. Example:
        // sizes 3, 4 with counts 2, 1 put the quadrilateral at face 2 and node entry 6.
        for (int k = 0; k < cnt; k++, face++, pos += n) {
            if (n != 3 && n != 4) continue;
            const int code = v.face_code[face];
            if (code == 0) continue;
            const int *nd = fl->nodelist + pos;
            // Reads the numbering of face_polygon: odd c is a corner, even c the crossing on the
            // edge after it. Example with n = 4: c = 5 is corner 2, and c = 8 is the edge from
            // corner 3 back to corner 0, which the % n closes.
            auto vertex = [&](int c, int *oldno) {
                const int corner = (c - 1) / 2;
                if (c & 1) {
                    *oldno = nd[corner];
                    return v.node_of_node(nd[corner]);
                }
                *oldno = -1;
                return v.node_of_edge(nd[corner], nd[(corner + 1) % n]);
            };
            const int fz = fl->zoneno ? fl->zoneno[face] : 0;
            if (!v.polygons) {
                const int *row = cap_case_row(n, code);
                for (int t = 0; row[t] != 0; t += 3) {
                    // The old numbers are discarded for triangles, since new_block writes nodeno
                    // only for polygons.
                    int o;
                    std::vector<int> tri = {vertex(row[t], &o), vertex(row[t + 1], &o),
                                            vertex(row[t + 2], &o)};
                    v.add_face(tri, {-1, -1, -1}, fz);
                }
                continue;
            }
            std::vector<int> poly, o;
            for (int c : face_polygon(n, code)) {
                int oldno;
                poly.push_back(vertex(c, &oldno));
                o.push_back(oldno);
            }
            v.add_face(poly, o, fz);
        }
    }
}

// Builds the mesh and face list only; carry_variables must follow, as it renumbers the zones
// stored here. The block holds copies of its arrays and texts, so it outlives both v and the
// source block.
UMD *new_block(const IsoVolume &v)
{
    const DBucdmesh *m = v.m;
    UMD *u = UMD_New();
    DBucdmesh *nm = surface_mesh_header(m);
    const int nn = static_cast<int>(v.end_a.size());
    nm->nnodes = nn;
    float *c[3];
    const float *src[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; a++) {
        c[a] = new_array<float>(nn);
        nm->coords[a] = c[a];
    }
    for (int k = 0; k < nn; k++) {
        const int p = v.end_a[k], q = v.end_b[k];
        // The point where the fraction equals the threshold. Example: threshold 0.4 with fractions
        // 0.2 at p and 1.0 at q gives t = 0.25, so x values 0 and 8 give 2. A cut edge has its
        // ends on different sides of the threshold, so the divisor is not 0; for p == q it would
        // be, hence the test.
        const float t = p == q ? 0 : (v.threshold - v.node_f[p]) / (v.node_f[q] - v.node_f[p]);
        for (int a = 0; a < 3; a++) {
            c[a][k] = src[a][p] + t * (src[a][q] - src[a][p]);
            // The first node sets both extents, otherwise the header's starting values would take
            // part in the comparison.
            if (k == 0 || c[a][k] < nm->min_extents[a]) nm->min_extents[a] = c[a][k];
            if (k == 0 || c[a][k] > nm->max_extents[a]) nm->max_extents[a] = c[a][k];
        }
    }
    DBfacelist *f = DBAllocFacelist();
    if (!f) matsel_out_of_memory();
    f->ndims = 3;
    f->origin = v.fl ? v.fl->origin : v.zl->origin;
    // All four sizes are listed, with a count of 0 where no such face exists. The node, old number
    // and zone lists are joined in the same size order, which is what lets the counts locate each
    // face.
    f->nshapes = 4;
    f->shapesize = new_array<int>(4);
    f->shapecnt = new_array<int>(4);
    std::vector<int> all, olds, zs;
    for (int s = 0; s < 4; s++) {
        f->shapesize[s] = s + 3;
        f->shapecnt[s] = static_cast<int>(v.zones[s].size());
        all.insert(all.end(), v.nodes[s].begin(), v.nodes[s].end());
        olds.insert(olds.end(), v.old[s].begin(), v.old[s].end());
        zs.insert(zs.end(), v.zones[s].begin(), v.zones[s].end());
    }
    f->nfaces = static_cast<int>(zs.size());
    f->lnodelist = static_cast<int>(all.size());
    f->nodelist = copy_array(all);
    // One entry per node list entry: the old node number for a cap corner, -1 for a cut point.
    if (v.polygons) f->nodeno = copy_array(olds);
    f->zoneno = copy_array(zs);
    nm->faces = f;
    u->mesh = nm;
    return u;
}

// Variables onto the new nodes (node values interpolated like the
// coordinates) and faces (the values of the numbered zones).
void carry_variables(const IsoVolume &v, UMD *u)
{
    const UMD *src = v.src;
    // Without variables the face zone numbers stay those of the block.
    if (src->nvars <= 0) return;
    bool zonal = false;
    for (int k = 0; k < src->nvars; k++) zonal |= src->vars[k]->centering == DB_ZONECENT;
    // Zones that hold part of the region are packed together for the zonal values. Example: if
    // only zones 4, 7 and 9 have codes, they become 0, 1 and 2, and a face of zone 7 is rewritten
    // to 1. numbered leads back from the new number to the old one.
    std::vector<int> number(v.zl->nzones, -1), numbered;
    if (zonal) {
        for (int z = 0; z < v.zl->nzones; z++)
            if (in_range(v.zl, z) && v.zone_code[z] != 0) {
                number[z] = static_cast<int>(numbered.size());
                numbered.push_back(z);
            }
        DBfacelist *f = u->mesh->faces;
        for (int k = 0; k < f->nfaces; k++) {
            const int z = f->zoneno[k];
            // A face whose zone has no packed number falls back to 0, so that the index is not
            // negative.
            f->zoneno[k] = z >= 0 && z < v.zl->nzones && number[z] >= 0 ? number[z] : 0;
        }
    }
    const int nn = u->mesh->nnodes;
    u->nvars = src->nvars;
    u->vars = new_array<DBucdvar *>(src->nvars);
    for (int k = 0; k < src->nvars; k++) {
        const DBucdvar *s = src->vars[k];
        DBucdvar *d = surface_var_header(s);
        d->centering = s->centering;
        const bool nodal = s->centering != DB_ZONECENT;
        // Nodal variables get one value per new node, zonal ones one per packed zone and not one
        // per face; faces find theirs through zoneno.
        d->nels = nodal ? nn : static_cast<int>(numbered.size());
        d->vals = new_array<void *>(s->nvals);
        for (int c = 0; c < s->nvals; c++) {
            const float *in = static_cast<const float *>(s->vals[c]);
            float *out = new_array<float>(d->nels);
            if (nodal) {
                for (int n = 0; n < nn; n++) {
                    const int p = v.end_a[n], q = v.end_b[n];
                    // A node beyond the variable's values keeps the 0 from new_array.
                    if (p >= s->nels || q >= s->nels) continue;
                    const float t =
                        p == q ? 0 : (v.threshold - v.node_f[p]) / (v.node_f[q] - v.node_f[p]);
                    out[n] = in[p] + t * (in[q] - in[p]);
                }
            } else {
                for (size_t n = 0; n < numbered.size(); n++) {
                    // numbered holds zone numbers of the view's zone list. Where the view numbers
                    // zones differently from the variables, zone_of translates before the value is
                    // read.
                    const long z = v.zone_of ? v.zone_of[numbered[n]] : numbered[n];
                    out[n] = z < s->nels ? in[z] : 0;
                }
            }
            d->vals[c] = out;
        }
        u->vars[k] = d;
    }
}

// Without mixed zones: the outer faces of the selected materials' zones
// (view: the block's zones as the material interfaces take them).
int clean_volume(const UMD *src, const MirGhosts::Ucd &view, const int *mats, int count, UMD **out)
{
    const DBucdmesh *m = src->mesh;
    const DBfacelist *fl = view.faces;
    const DBmaterial *mat = view.mat;
    // Returns success with *out still null, so the block simply adds nothing to the picture.
    if (!fl || !fl->zoneno) return 0;
    IsoVolume v;
    v.m = m;
    v.zl = view.zones;
    v.fl = fl;
    UMD *u = UMD_New();
    DBucdmesh *nm = surface_mesh_header(m);
    // All nodes are kept, even those that no chosen face uses. The face node numbers and the nodal
    // values then stay valid without renumbering.
    nm->nnodes = m->nnodes;
    for (int a = 0; a < 3; a++) {
        float *c = new_array<float>(m->nnodes);
        std::memcpy(c, m->coords[a], sizeof(float) * m->nnodes);
        nm->coords[a] = c;
        nm->min_extents[a] = m->min_extents[a];
        nm->max_extents[a] = m->max_extents[a];
    }
    DBfacelist *f = DBAllocFacelist();
    if (!f) matsel_out_of_memory();
    f->ndims = 3;
    f->origin = fl->origin;
    f->nshapes = fl->nshapes;
    f->shapesize = new_array<int>(fl->nshapes);
    f->shapecnt = new_array<int>(fl->nshapes);
    std::vector<int> nodes, zones;
    long pos = 0, face = 0;
    const long nz = static_cast<long>(mat->dims[0]);
    for (int g = 0; g < fl->nshapes; g++) {
        const int n = fl->shapesize[g], cnt = fl->shapecnt[g];
        f->shapesize[g] = n;
        // Within one size group the faces come out material by material in the order of mats. A
        // material listed twice would bring its faces twice.
        for (int s = 0; s < count; s++) {
            // An entry of 0 in mats selects nothing.
            if (mats[s] == 0) continue;
            for (int k = 0; k < cnt; k++) {
                const int z = fl->zoneno[face + k];
                if (z < 0 || z >= nz || mat->matlist[z] != mats[s]) continue;
                nodes.insert(nodes.end(), fl->nodelist + pos + static_cast<long>(k) * n,
                             fl->nodelist + pos + static_cast<long>(k + 1) * n);
                // The face's zone as the variables number it.
                zones.push_back(view.zone_of ? view.zone_of[z] : z);
                f->shapecnt[g]++;
            }
        }
        face += cnt;
        // Widened before multiplying, as the product can pass the range of int in a large block.
        pos += static_cast<long>(cnt) * n;
    }
    f->nfaces = static_cast<int>(zones.size());
    f->lnodelist = static_cast<int>(nodes.size());
    f->nodelist = copy_array(nodes);
    f->zoneno = copy_array(zones);
    nm->faces = f;
    u->mesh = nm;
    u->nvars = src->nvars;
    u->vars = new_array<DBucdvar *>(src->nvars);
    for (int k = 0; k < src->nvars; k++) {
        const DBucdvar *s = src->vars[k];
        DBucdvar *d = surface_var_header(s);
        d->centering = s->centering;
        // Values are copied whole, in the source's numbering, which is what the zone numbers
        // stored above refer to. The copy takes them as floats, which usable has checked.
        d->nels = s->nels;
        d->origin = s->origin;
        d->vals = new_array<void *>(s->nvals);
        for (int c = 0; c < s->nvals; c++) {
            float *vals = new_array<float>(s->nels);
            std::memcpy(vals, s->vals[c], sizeof(float) * s->nels);
            d->vals[c] = vals;
        }
        u->vars[k] = d;
    }
    *out = u;
    return 0;
}

// Counts, node numbers and arrays the surface reads, checked first.
bool usable(const UMD *u, const MirGhosts::Ucd &view)
{
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = view.zones;
    const DBmaterial *mat = view.mat;
    // The later steps cast coordinates and fractions to float without looking again, so other data
    // types are refused here. The mix arrays are required only when there are mixed zones.
    if (!zl || !mat || m->datatype != DB_FLOAT || !m->coords[0] || !m->coords[1] || !m->coords[2] ||
        !mat->matlist || (mat->mixlen > 0 && (mat->datatype != DB_FLOAT || !mat->mix_vf ||
                                              !mat->mix_mat || !mat->mix_next)))
        return false;
    // matlist is read once per zone, so the material must cover at least the zones of the list.
    if (mat->dims[0] < zl->nzones || !ucd_zonelist_fits(zl, m->nnodes)) return false;
    if (view.faces && !ucd_facelist_fits(view.faces, m->nnodes)) return false;
    for (int k = 0; k < u->nvars; k++) {
        const DBucdvar *v = u->vars[k];
        if (!v || v->datatype != DB_FLOAT || (v->nvals > 0 && !v->vals)) return false;
        for (int c = 0; c < v->nvals; c++)
            if (!v->vals[c]) return false;
    }
    return true;
}

}  // namespace

// Returns 0 with *out null when the block has no part in the region, which callers must tell apart
// from -1. A block with no mixed zones goes to clean_volume, where threshold and polygons play no
// part. Otherwise fractions become node averages, then inside flags, then case codes, then faces.
// The caller owns *out.
int UMD_IsoVolume(const UMD *u, const int *mats, int count, float threshold, int polygons,
                  UMD **out, const MirGhosts::Ucd *zones)
{
    *out = nullptr;
    if (!u || !u->mesh || !u->mat) return -1;
    // Without a given view the block's own lists are used, and the null zone_of means that the
    // variables number the zones the same way.
    const MirGhosts::Ucd view =
        zones ? *zones : MirGhosts::Ucd{u->mesh->zones, u->mesh->faces, u->mat, nullptr};
    if (!usable(u, view)) {
        ErrorMsg("(UMD_IsoVolume) -- The block's zone list, face list or material cannot be used");
        return -1;
    }
    const DBmaterial *mat = view.mat;
    if (mat->mixlen < 1) return clean_volume(u, view, mats, count, out);
    IsoVolume v;
    v.src = u;
    v.m = u->mesh;
    v.zl = view.zones;
    v.fl = view.faces && view.faces->nshapes > 0 ? view.faces : nullptr;
    v.zone_of = view.zone_of;
    v.x = static_cast<const float *>(v.m->coords[0]);
    v.y = static_cast<const float *>(v.m->coords[1]);
    v.z = static_cast<const float *>(v.m->coords[2]);
    v.threshold = threshold;
    v.polygons = polygons;
    const DBzonelist *zl = v.zl;
    const int nz = zl->nzones, nn = v.m->nnodes;
    // Summed fraction of the selected materials per zone.
    v.zone_f.assign(nz, 0.0f);
    std::vector<float> one(nz);
    // Adding before comparing with the threshold makes the surface enclose the materials together,
    // with no interface between them. Example: fractions 0.3 and 0.4 in a zone sum to 0.7 and pass
    // a threshold of 0.5 that neither reaches alone. mats must not repeat a material, or its share
    // counts twice.
    for (int s = 0; s < count; s++) {
        if (mats[s] == 0) continue;
        ExtractG3Mat(one.data(), nz, mats[s], mat->matlist, mat->mix_next, mat->mix_mat,
                     static_cast<const float *>(mat->mix_vf), mat->mixlen);
        for (int z = 0; z < nz; z++) v.zone_f[z] += one[z];
    }
    // The arrays belong to v from here on, so its destructor releases them on every return.
    if (gen_edge_list(zl->nodelist, zl->shapecnt, zl->shapesize, zl->shapetype, zl->nshapes, nn,
                      &v.start, &v.upper, &v.nedges) != 0)
        return -1;
    v.node_f.assign(nn, 0.0f);
    std::vector<int> counts(nn);
    UcdZoneToNode(v.zone_f.data(), zl->nodelist, zl->shapecnt, zl->shapesize, zl->nshapes, nn,
                  counts.data(), v.node_f.data(), zl->shapetype);
    v.flags.assign(nn, 0);
    gen_node_flags(v.node_f.data(), threshold, nn, v.flags.data());
    v.zone_code.assign(nz, 0);
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const kvx_shapes::Shape *sh = kvx_shapes::shape_of_type(g.type);
        if (sh && sh->ncorners == g.size && g.count > 0 && in_range(zl, g.first_zone)) {
            const int *nd = zl->nodelist + g.start;
            const int cnt = g.count;
            // Codes are stored by zone number, so groups that are passed over leave their zones at
            // 0.
            unsigned char *codes = v.zone_code.data() + g.first_zone;
            switch (sh->type) {
            case kvx_shapes::TYPE_TET: gen_tet_codes(v.flags.data(), nd, cnt, codes); break;
            case kvx_shapes::TYPE_PYRAMID: gen_pyramid_codes(v.flags.data(), nd, cnt, codes); break;
            case kvx_shapes::TYPE_PRISM: gen_prism_codes(v.flags.data(), nd, cnt, codes); break;
            default: gen_hex_codes(v.flags.data(), nd, cnt, codes); break;
            }
        }
    }
    if (v.fl) {
        // Faces that are neither triangles nor quadrilaterals keep code 0, but face and pos must
        // still move past them.
        v.face_code.assign(v.fl->nfaces, 0);
        long face = 0, pos = 0;
        for (int g = 0; g < v.fl->nshapes; g++) {
            const int n = v.fl->shapesize[g], cnt = v.fl->shapecnt[g];
            const int *nd = v.fl->nodelist + pos;
            if (n == 3) gen_codes3(v.flags.data(), nd, cnt, v.face_code.data() + face);
            if (n == 4) gen_codes4(v.flags.data(), nd, cnt, v.face_code.data() + face);
            face += cnt;
            pos += static_cast<long>(cnt) * n;
        }
    }
    // Has to wait for gen_edge_list, which sets nedges. Example: a single hexahedron has 12 edges
    // and 8 nodes, so the map has 20 slots and old node 3 is slot 15.
    v.map.assign(static_cast<size_t>(v.nedges) + nn, -1);
    build_surface(v);
    // No edge was cut and no corner capped, so there is no surface to return.
    if (v.end_a.empty()) return 0;
    UMD *nu = new_block(v);
    carry_variables(v, nu);
    *out = nu;
    return 0;
}

int UMD_MatselOld(const UMD *u, const int *mats, int count, float threshold, int polygons,
                  UMD **out, const MirGhosts::Ucd *zones)
{
    *out = nullptr;
    // Only a mesh that says it is 2-D is refused here; a missing block or mesh is left for
    // UMD_IsoVolume to refuse.
    if (u && u->mesh && u->mesh->ndims == 2) return -1;
    return UMD_IsoVolume(u, mats, count, threshold, polygons, out, zones);
}

namespace {

// Masks the variables of one block in place, one after another. After a failure the variables
// before the failing one are already masked.
int quad_matsel(QMD *q, const int *mats, int count, float zone_fill, const float *node_fills,
                const char *who)
{
    if (!q || !q->mesh || q->mesh->ndims != 2) return -1;
    if (QMD_CheckDims(q) != 0 || !q->mat) return -1;
    for (int k = 0; k < q->nvars; k++) {
        DBquadvar *v = q->vars[k];
        // A whole-number alignment means node-centered values: 0.0 equals its truncation, while
        // 0.5 truncates to 0 and is taken as zone-centered.
        const bool nodal = v && v->align[0] == static_cast<float>(static_cast<int>(v->align[0]));
        const int rc = nodal ? QV_MatselNodal(v, q->mat, mats, count, node_fills)
                             : QV_MatselZonal(v, q->mat, mats, count, zone_fill);
        if (rc == -1) {
            ErrorMsgf("(%s) -- Error selecting materials for quad variable", who);
            return -1;
        }
    }
    return 0;
}

}  // namespace

// The unnamed threshold is not used: quad blocks are masked by material and fill value alone.
int QR_Matsel(QMD *q, const int *mats, int count, float, float zone_fill, const float *node_fills)
{
    return quad_matsel(q, mats, count, zone_fill, node_fills, "QR_Matsel");
}

// Takes the mesh flag as well but does not use it; apart from the name in the message the work is
// that of QR_Matsel.
int QC_Matsel(QMD *q, const int *mats, int count, float, int, float zone_fill,
              const float *node_fills)
{
    return quad_matsel(q, mats, count, zone_fill, node_fills, "QC_Matsel");
}

int GetMirOld() { return MirAlgorithm != 0; }

// Runs in three stages: find the fill values over all 2-D quad blocks, mask the quad blocks, then
// build surfaces for the ucd blocks and swap them in. Only an error in the first stage returns -1;
// later failures return 0 and leave the ucd blocks as they were.
int MWD_MatselOld(MWD *mwd, const int *mats, int count, int mesh_flag)
{
    // The selection changes the data in place: data kept between plots
    // is copied first.
    MWD_Unshare(mwd);
    if (!mwd || (mwd->nqmesh <= 0 && mwd->numesh <= 0)) return 0;
    // The fills are the smallest selected values over all 2-D blocks and variables, one for zonal
    // data and one for each of the first three components of nodal data.
    float zone_min = FLT_MAX;
    float node_min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    // Whether the 2-D blocks have variables, and whether a selected zone
    // holds a value of them: the fills come from those values.
    bool values = false, selected_values = false;
    for (int b = 0; b < mwd->nqmesh; b++) {
        const QMD *q = mwd->qmd[b];
        if (!q || !q->mesh || q->mesh->ndims != 2) continue;
        for (int k = 0; k < q->nvars; k++) {
            const DBquadvar *v = q->vars[k];
            values = true;
            const bool nodal = v && v->align[0] == static_cast<float>(static_cast<int>(v->align[0]));
            if (nodal) {
                // At least three entries, though a variable may have fewer components; only the
                // first three feed the fills.
                const int nc = v->nvals > 3 ? v->nvals : 3;
                std::vector<float> lo(nc), hi(nc);
                const int rc = QV_NodalRange(v, q->mat, mats, count, lo.data(), hi.data());
                if (rc == -1) {
                    ErrorMsg("(MWD_Matsel) -- Error finding min/max values of node-centered "
                             "variable for the active materials");
                    return -1;
                }
                // Only a result of 0 brings usable limits. Other results except -1 leave the fills
                // alone.
                selected_values = selected_values || rc == 0;
                if (rc == 0)
                    for (int c = 0; c < v->nvals && c < 3; c++)
                        if (lo[c] < node_min[c]) node_min[c] = lo[c];
            } else {
                float lo, hi;
                const int rc = QV_ZonalRange(v, q->mat, mats, count, &lo, &hi);
                if (rc == -1) {
                    ErrorMsg("(MWD_Matsel) -- Error finding min/max values of zone-centered "
                             "variable for the active materials");
                    return -1;
                }
                selected_values = selected_values || rc == 0;
                if (rc == 0 && lo < zone_min) zone_min = lo;
            }
        }
    }
    if (values && !selected_values && mwd->numesh == 0) {
        // Nothing to show: the fills would be the largest float.
        MWD_DropBlocks(mwd);
        return 0;
    }
    const float threshold = MirVF;
    bool failed = false;
    int masked = 0;  // quad blocks masked before a failure
    for (int b = 0; b < mwd->nqmesh && !failed; b++) {
        QMD *q = mwd->qmd[b];
        // A missing block or mesh takes the second branch, where quad_matsel answers -1 and the
        // selection stops.
        const int rc = q && q->mesh && q->mesh->coordtype == DB_COLLINEAR
                           ? QR_Matsel(q, mats, count, threshold, zone_min, node_min)
                           : QC_Matsel(q, mats, count, threshold, mesh_flag, zone_min, node_min);
        if (rc != 0) failed = true;
        else masked++;
    }
    std::vector<UMD *> made;
    bool moved = false;
    if (!failed) {
        // Surfaces lying in 3-D space enclose no volume to cut, so their ucd blocks stay as they
        // are.
        if (mwd->nspace == 3 && mwd->ndims == 2) {
            moved = true;
        } else {
            const MirGhosts ghosts(mwd);
            for (int b = 0; b < mwd->numesh && !failed; b++) {
                UMD *u = nullptr;
                const MirGhosts::Ucd zones = ghosts.ucd(b);
                if (UMD_MatselOld(mwd->umd[b], mats, count, threshold, mesh_flag, &u, &zones) != 0)
                    failed = true;
                else if (u)
                    made.push_back(u);
            }
        }
    }
    if (failed) {
        // The source blocks are still in place at this point, so dropping the new ones is enough
        // to undo the ucd part. The quad masking cannot be undone.
        for (UMD *u : made) UMD_Free(u);
        // The plot goes on with the blocks as they now are: some masked,
        // the rest whole.  Say so rather than show a mixture silently.
        if (masked > 0)
            WarningMsg("(MWD_MatselOld) -- Material selection stopped part way; some blocks "
                       "are shown with every material");
        return 0;
    }
    if (moved) return 0;
    // The old blocks go only after every new one has been made. The new ones hold their own
    // copies, so nothing in them points into what is freed here.
    for (int b = 0; b < mwd->numesh; b++) UMD_Free(mwd->umd[b]);
    std::free(mwd->umd);
    mwd->numesh = static_cast<int>(made.size());
    mwd->umd = made.empty() ? nullptr : new_array<UMD *>(made.size());
    for (size_t k = 0; k < made.size(); k++) mwd->umd[k] = made[k];
    return 0;
}
