// Iso-surfaces of unstructured zones: an edge list of the zone list shares
// one vertex per crossed edge across all zones.
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"

// Zone edges of each solid as positions in the zone's node list; the
// edges of kvx_shapes, listed per shape once.
static const kvx_shapes::Shape *edge_shape(int nodes) { return kvx_shapes::shape_of_size(nodes); }

// Checks a zone list's counts and node numbers against nnodes.
static int check_zone_list(const char *who, const int *nodelist, const int *shapecnt,
                           const int *shapesize, const int *shapetype, int nshapes, int nnodes)
{
    // Negative counts and sizes are refused here, before the walk steps through the node list by
    // them.
    for (int g = 0; g < nshapes; g++)
        if (shapecnt[g] < 0 || shapesize[g] < 0) {
            ErrorMsgf("%s: bad shape count %d or size %d", who, shapecnt[g], shapesize[g]);
            return -1;
        }
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(nodelist, g);
        const int *nd;
        int n;
        while (zones.next(&nd, &n))
            for (int c = 0; c < n; c++)
                if (nd[c] < 0 || nd[c] >= nnodes) {
                    ErrorMsgf("%s: node %d out of range", who, nd[c]);
                    return -1;
                }
    }
    // bad() is asked after the loop because the walk finds an overrun while it is stepping through
    // the groups.
    if (walk.bad()) {
        ErrorMsgf("%s: the polyhedra of a shape group run past its node list", who);
        return -1;
    }
    return 0;
}

int gen_edge_list(const int *nodelist, const int *shapecnt, const int *shapesize, int nshapes,
                  int nnodes, int **start_out, int **upper_out, int *nedges_out)
{
    return gen_edge_list(nodelist, shapecnt, shapesize, nullptr, nshapes, nnodes, start_out,
                         upper_out, nedges_out);
}

// Works in two passes. Each edge is first filed once in a chain under its lower node, then the
// chains are laid end to end in upper, with start giving where each begins. For a single
// triangle's worth of edges 0-1, 0-2 and 1-2 on 3 nodes, added in that order, upper becomes 2, 1,
// 2 and start becomes 0, 2, -1. On failure the outputs stay null and 0.
int gen_edge_list(const int *nodelist, const int *shapecnt, const int *shapesize,
                  const int *shapetype, int nshapes, int nnodes, int **start_out,
                  int **upper_out, int *nedges_out)
{
    *start_out = *upper_out = nullptr;
    *nedges_out = 0;
    // nnodes sizes the head table below, so a negative one must be refused before that.
    if (nnodes < 0 || nshapes < 0) {
        ErrorMsg("gen_edge_list: bad node or shape count");
        return -1;
    }
    if (check_zone_list("gen_edge_list", nodelist, shapecnt, shapesize, shapetype, nshapes,
                        nnodes) != 0)
        return -1;
    // upper is the higher node of the edge; next is the number of another link with the same lower
    // node, or -1 at the end of the chain.
    struct Link {
        int upper, next;
    };
    // The links in blocks that stay where they are as more are added.
    constexpr int LINK_BLOCK = 1 << 16;
    std::vector<std::unique_ptr<Link[]>> blocks;
    int nlinks = 0;
    // Link r sits in block r / 65536 at place r % 65536, so link 65537 is entry 1 of block 1.
    auto link = [&](int r) -> Link & { return blocks[static_cast<size_t>(r / LINK_BLOCK)][r % LINK_BLOCK]; };
    std::vector<int> head(nnodes, -1);
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        // Polyhedra and zones of other node counts add no edges.
        const kvx_shapes::Shape *s = g.polyhedral ? nullptr : edge_shape(g.size);
        for (int z = 0; s && z < g.count; z++) {
            const int *nd = g.zone_nodes(nodelist, z);
            for (int e = 0; e < s->nedges; e++) {
                const int a = nd[s->edges[e][0]], b = nd[s->edges[e][1]];
                // A zone may repeat a node, which shrinks an edge to a point; find_edge refuses
                // such a pair too.
                if (a == b) continue;
                const int lo = a < b ? a : b, hi = a < b ? b : a;
                // Neighbouring zones bring the same edge again, so the chain of the lower node is
                // searched and a known edge is passed over.
                int r = head[lo];
                while (r >= 0 && link(r).upper != hi) r = link(r).next;
                if (r >= 0) continue;
                // True for the very first link as well, since 0 % 65536 is 0, so link() has a
                // block to write to.
                if (nlinks % LINK_BLOCK == 0) blocks.push_back(std::unique_ptr<Link[]>(new Link[LINK_BLOCK]));
                // The new link goes to the front of its chain, so the upper nodes of one lower
                // node later come out last added first.
                link(nlinks) = {hi, head[lo]};
                head[lo] = nlinks++;
            }
        }
    }
    const int nedges = nlinks;
    // Held by an owner until the second allocation is done, since plots_alloc throws when memory
    // runs out and start would otherwise leak. A size of at least one int keeps an empty list a
    // real pointer.
    std::unique_ptr<int, void (*)(void *)> start_list(
        static_cast<int *>(plots_alloc(sizeof(int) * (nnodes > 0 ? nnodes : 1))), free);
    int *upper = static_cast<int *>(plots_alloc(sizeof(int) * (nedges > 0 ? nedges : 1)));
    int *start = start_list.release();
    int offset = 0;
    for (int n = 0; n < nnodes; n++) {
        start[n] = -1;
        // The last node keeps -1, which find_edge reads as "the range before it ends at nedges". A
        // node without edges elsewhere gets the same offset as the next node, an empty range.
        if (n == nnodes - 1) break;  // no edge has the last node as its lower end
        start[n] = offset;
        for (int r = head[n]; r >= 0; r = link(r).next) upper[offset++] = link(r).upper;
    }
    *start_out = start;
    *upper_out = upper;
    *nedges_out = nedges;
    return 0;
}

// Scans the slots of the lower node for the higher one. Both nodes must be below the nnodes the
// list was built with, as only negative numbers are turned away here.
int find_edge(int a, int b, int nedges, const int *start, const int *upper)
{
    if (a == b || a < 0 || b < 0) return -1;
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    const int s = start[lo];
    if (s < 0) return -1;
    // The range ends where the next node's begins. With start 0, 2, -1 and 3 edges, node 0 has
    // slots 0 and 1, and node 1 has slot 2. Reading lo + 1 stays inside start because lo is below
    // hi.
    int end = start[lo + 1];
    if (end < 0) end = nedges;
    for (int i = s; i < end; i++)
        if (upper[i] == hi) return i;
    return -1;
}

// The groups taking part: those whose first zone lies in [lo, hi].
static bool group_in_range(long first_zone, int lo, int hi)
{
    // A group counts whole or not at all: with lo 10, a group of 5 zones starting at zone 8 is
    // left out although zones 10 to 12 are in it.
    return first_zone >= lo && first_zone <= hi;
}

// Adds to the node check what the surface code relies on: each known shape type has its own number
// of nodes, so corner and edge numbers of the shape stay inside the zone. shapetype is read for
// every group and must be given.
static int check_ucd_input(const char *who, const int *nodelist, int nzones,
                           const int *shapecnt, const int *shapesize, const int *shapetype,
                           int nshapes, int nnodes)
{
    if (check_zone_list(who, nodelist, shapecnt, shapesize, shapetype, nshapes, nnodes) != 0)
        return -1;
    long total = 0;
    for (int g = 0; g < nshapes; g++) {
        total += shapecnt[g];
        const kvx_shapes::Shape *s = kvx_shapes::shape_of_type(shapetype[g]);
        if (s && s->ncorners != shapesize[g]) {
            ErrorMsgf("%s: zones of shape type %d with %d nodes", who, shapetype[g],
                      shapesize[g]);
            return -1;
        }
    }
    // Case codes are kept one per zone of nzones and indexed by zone number, so groups holding
    // more zones would run past them. Fewer are accepted.
    if (total > nzones) {
        ErrorMsgf("%s: %ld zones in the shape groups, %d in the zone list", who, total, nzones);
        return -1;
    }
    return 0;
}

// Flags every node once against the level, gathers the flags of each zone's corners into a case
// code, and leaves the surface itself to gen_verlist.
int gen_iso_ucd(double iso, const float *values, const float *cvar, float cmin, float cmax,
                const int *nodelist, int nzones, const int *shapecnt, const int *shapesize,
                const int *shapetype, int nshapes, int lo, int hi, const int *start,
                const int *upper, int nedges, const float *x, const float *y, const float *z,
                int nnodes, float **verts, int *nverts, int **tris, int *ntris)
{
    *verts = nullptr;
    *tris = nullptr;
    *nverts = *ntris = 0;
    if (nzones < 0 || nnodes < 0 ||
        check_ucd_input("gen_iso_ucd", nodelist, nzones, shapecnt, shapesize, shapetype,
                        nshapes, nnodes) != 0)
        return -1;
    // Zones of groups passed over below keep code 0.
    std::vector<unsigned char> flags(nnodes), codes(nzones, 0);
    gen_node_flags(values, iso, nnodes, flags.data());
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        if (!group_in_range(g.first_zone, lo, hi) || g.polyhedral) continue;
        // Zones of a non-polyhedral group lie one after another with the same node count, so the
        // code builders can run straight through them.
        const int *nd = nodelist + g.start;
        unsigned char *c = codes.data() + g.first_zone;
        switch (g.type) {
        case kvx_shapes::TYPE_TET: gen_tet_codes(flags.data(), nd, g.count, c); break;
        case kvx_shapes::TYPE_PYRAMID: gen_pyramid_codes(flags.data(), nd, g.count, c); break;
        case kvx_shapes::TYPE_PRISM: gen_prism_codes(flags.data(), nd, g.count, c); break;
        case kvx_shapes::TYPE_HEX: gen_hex_codes(flags.data(), nd, g.count, c); break;
        default: break;
        }
    }
    return gen_verlist(iso, values, codes.data(), cvar, cmin, cmax, nodelist, nzones, shapecnt,
                       shapesize, shapetype, nshapes, lo, hi, start, upper, nedges, x, y, z,
                       nnodes, verts, nverts, tris, ntris);
}

// Whether a zone is left-handed, so that its triangles turn over.
static bool zone_flipped(const kvx_shapes::Shape &s, const int *nd, const float *x,
                         const float *y, const float *z)
{
    // A handedness of exactly 0, as in a flat zone, counts as not flipped.
    return handedness(x, y, z, nd[s.hand[0]], nd[s.hand[1]], nd[s.hand[2]], nd[s.hand[3]]) < 0;
}

// Counts the triangles from the case codes first, so that the triangle list is allocated once,
// then walks the zones again to make them. Vertices are made at the first use of their edge and
// reused through vmap. codes needs an entry for each zone, and the edge list must come from the
// same zones. On failure the outputs stay null and 0.
int gen_verlist(double iso, const float *values, const unsigned char *codes, const float *cvar,
                float cmin, float cmax, const int *nodelist, int nzones, const int *shapecnt,
                const int *shapesize, const int *shapetype, int nshapes, int lo, int hi,
                const int *start, const int *upper, int nedges, const float *x, const float *y,
                const float *z, int nnodes, float **verts_out, int *nverts_out, int **tris_out,
                int *ntris_out)
{
    *verts_out = nullptr;
    *tris_out = nullptr;
    *nverts_out = *ntris_out = 0;
    if (check_ucd_input("gen_verlist", nodelist, nzones, shapecnt, shapesize, shapetype,
                        nshapes, nnodes) != 0)
        return -1;
    long total = 0;
    ZoneWalk count_walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; count_walk.next(&g);) {
        const kvx_shapes::Shape *s = kvx_shapes::shape_of_type(g.type);
        if (s && group_in_range(g.first_zone, lo, hi))
            for (int k = 0; k < g.count; k++)
                total += iso_tri_counts[s->count_offset + codes[g.first_zone + k]];
    }
    // A level that crosses nothing is a success with null lists.
    if (total == 0) return 0;
    // Three indices per triangle must fit an int. That bounds the vertices too, since each new
    // vertex comes with one index: at most 3 * 715827882.
    if (total > 0x7fffffff / 3) {
        ErrorMsg(ISO_TOO_LARGE);
        return -1;
    }
    const int stride = cvar ? 7 : 6;
    // The lists are freed however the making ends (memory may run out).
    struct Lists {
        int *tris = nullptr;
        float *verts = nullptr;
        ~Lists()
        {
            free(tris);
            free(verts);
        }
    } lists;
    // References, so that a list moved by plots_realloc is the one the destructor frees. If
    // plots_realloc throws, verts still names the old block.
    int *&tris = lists.tris;
    float *&verts = lists.verts;
    // Nothing below checks for room here, so iso_tri_counts must agree with the rows of the case
    // table.
    tris = static_cast<int *>(plots_alloc(sizeof(int) * 3 * total));
    // Vertex index of each edge of the edge list, -1 until the surface first crosses it.
    std::vector<int> vmap(nedges, -1);
    long room = 0;
    int nverts = 0;
    long ntri_idx = 0;
    const float crange = cmax - cmin;

    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        const kvx_shapes::Shape *s = kvx_shapes::shape_of_type(g.type);
        const bool take = s && group_in_range(g.first_zone, lo, hi);
        for (int k = 0; take && k < g.count; k++) {
            const int *nd = g.zone_nodes(nodelist, k);
            // A hexahedron with corners 0 and 3 set has code 1 + 8 = 9 and so uses row 136 + 9 =
            // 145.
            const int *row = iso_oriented_row(s->case_offset + codes[g.first_zone + k]);
            if (!row[0]) continue;
            const bool flip = zone_flipped(*s, nd, x, y, z);
            for (int t = 0; t < 3 * ISO_MAX_TRIS && row[t]; t += 3)
                for (int v = 0; v < 3; v++) {
                    // The rows face increasing values in a right-handed cell. A flipped zone takes
                    // entries 0, 2, 1 instead, so edges 5, 2, 7 are read as 5, 7, 2 and the
                    // triangle turns over.
                    const int en = row[t + (flip && v ? 3 - v : v)];
                    // Rows number edges from 1 because 0 ends a row.
                    const int a = nd[s->edges[en - 1][0]], b = nd[s->edges[en - 1][1]];
                    const int e = find_edge(a, b, nedges, start, upper);
                    if (e < 0) {
                        ErrorMsg("Internal error in gen_verlist: an edge of a zone is not in "
                                 "its edge list");
                        return -1;
                    }
                    if (vmap[e] < 0) {
                        // room counts floats, not vertices. With six per vertex, the first 4000
                        // hold 666 vertices, and the 667th doubles the room.
                        if (static_cast<long>(nverts + 1) * stride >= room) {
                            room = room ? room * 2 : 4000;
                            verts = static_cast<float *>(
                                plots_realloc(verts, sizeof(float) * room));
                        }
                        float *p = verts + static_cast<long>(nverts) * stride;
                        const float tt = crossing_t(iso, values[a], values[b]);
                        p[0] = x[a] + tt * (x[b] - x[a]);
                        p[1] = y[a] + tt * (y[b] - y[a]);
                        p[2] = z[a] + tt * (z[b] - z[a]);
                        if (cvar) {
                            const float c = cvar[a] + tt * (cvar[b] - cvar[a]);
                            // Maps cmin to 32 and cmax to 255; with a range of 0 to 10, a value of
                            // 5 gives 143.5. The clamp at the end brings the top down to 254. An
                            // empty range gives 32 throughout, avoiding a division by 0.
                            p[3] = crange != 0 ? (c - cmin) * 223 / crange + 32 : 32;
                        }
                        // The normal is the last three floats in either layout. It must start at
                        // 0, as realloc leaves new room unset and face normals are summed into it.
                        p[stride - 3] = p[stride - 2] = p[stride - 1] = 0;
                        vmap[e] = nverts++;
                    }
                    tris[ntri_idx++] = vmap[e];
                }
        }
    }
    const int ntris = static_cast<int>(ntri_idx / 3);
    // Vertices are shared between zones, so their normals blend the faces around them. This has to
    // wait until all triangles are made, and a sum of length 0 stays 0 in normalise3.
    sum_face_normals(verts, stride, tris, ntris);
    for (int v = 0; v < nverts; v++) normalise3(verts + static_cast<long>(v) * stride + stride - 3);
    if (cvar) clamp_iso_colors(verts, nverts, 32, 223);
    *verts_out = verts;
    *nverts_out = nverts;
    *tris_out = tris;
    *ntris_out = ntris;
    // The caller owns the lists now; without clearing these, the destructor would free what was
    // just handed out.
    verts = nullptr;
    tris = nullptr;
    return 0;
}
