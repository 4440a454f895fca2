// Distinct edges and faces of a zone list, with how many zones share each:
// a counting pass sizes one short slot list per node, a second pass fills
// it, so no sorting or hashing is needed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"

namespace {

// Calls fn(zone nodes, group) for every zone of the groups counted: all
// when lo < 0, else those whose first zone lies in [lo, hi].  Polyhedral
// groups are stepped over.
template <class Fn>
void for_counted_zones(int nshapes, const int *shapesize, const int *shapecnt,
                       const int *shapetype, const int *nodelist, int lo, int hi, Fn fn)
{
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        // A group is taken or left whole by its first zone: with lo = 10 and hi = 19, a group of
        // ten zones starting at 15 is counted to its end, and one starting at 5 not at all.
        const bool counted = lo < 0 || (g.first_zone >= lo && g.first_zone <= hi);
        for (int z = 0; counted && !g.polyhedral && z < g.count; z++)
            fn(g.zone_nodes(nodelist, z), g.index);
    }
}

// Returns 0, or -1 after a message. The passes index per-node arrays by node number without a
// range test, so this must succeed before they run. Only nodes that for_counted_zones visits are
// tested.
int check_nodes(const char *who, int nnodes, int nshapes, const int *shapesize,
                const int *shapecnt, const int *shapetype, const int *nodelist, int lo, int hi)
{
    if (nnodes < 0 || nshapes < 0) {
        ErrorMsgf("%s: bad node count %d", who, nnodes);
        return -1;
    }
    for (int g = 0; g < nshapes; g++)
        if (shapesize[g] < 0 || shapecnt[g] < 0) {
            ErrorMsgf("%s: bad shape count %d or size %d", who, shapecnt[g], shapesize[g]);
            return -1;
        }
    // The walk is run to its end for bad() alone, before the loop below reads a single node
    // number.
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {}
    if (walk.bad()) {
        ErrorMsgf("%s: the polyhedra of a shape group run past its node list", who);
        return -1;
    }
    // The callback cannot stop the walk, so once bad is set the remaining zones fall through their
    // loop, and which keeps the first offending node.
    bool bad = false;
    int which = 0;
    for_counted_zones(nshapes, shapesize, shapecnt, shapetype, nodelist, lo, hi,
                      [&](const int *nd, int g) {
                          for (int c = 0; c < shapesize[g] && !bad; c++)
                              if (nd[c] < 0 || nd[c] >= nnodes) {
                                  bad = true;
                                  which = nd[c];
                              }
                      });
    if (bad) ErrorMsgf("%s: node %d out of range", who, which);
    return bad ? -1 : 0;
}

// Exclusive prefix sums of count into first; returns the total.
long prefix(int nnodes, const int *count, int *first)
{
    long total = 0;
    for (int n = 0; n < nnodes; n++) {
        // Counts 2, 0, 3 give first 0, 2, 2 and a total of 5; a node without items shares its
        // offset with the next one. An offset too large for an int may be cut here, but the total
        // then exceeds the limit too and the throw keeps it from use.
        first[n] = static_cast<int>(total);
        total += count[n];
    }
    if (total > 0x7fffffff) throw std::bad_alloc();
    return total;
}

int *zeroed_ints(long n)
{
    int *p = static_cast<int *>(plots_alloc(sizeof(int) * n));
    memset(p, 0, sizeof(int) * n);
    return p;
}

// Counts each item's slot under its lower node with each_item, then sizes
// count and first; returns the number of slots.
template <class Each>
long size_slots(int nnodes, Each each_item, int **count, int **first)
{
    // These counts include repeats, so they bound the distinct items under each node. They set the
    // offsets only; *count starts at zero and is raised by the caller's second pass.
    int *slots = zeroed_ints(nnodes);
    each_item([&](int a, int, int) { slots[a]++; });
    *count = zeroed_ints(nnodes);
    *first = zeroed_ints(nnodes);
    const long total = prefix(nnodes, slots, *first);
    free(slots);
    return total;
}

}  // namespace

// Releases the arrays but not *t itself. The cleared pointers make a second call harmless, since
// free accepts null.
void free_edge_table(EdgeTable *t)
{
    free(t->count);
    free(t->first);
    free(t->mult);
    free(t->upper);
    memset(t, 0, sizeof *t);
}

void free_face_table(FaceTable *t)
{
    free(t->count);
    free(t->first);
    free(t->mult);
    free(t->second);
    free(t->third);
    memset(t, 0, sizeof *t);
}

// The edges whose lower node is a end up in upper and mult from first[a] on, count[a] of them.
// Quads 0 1 2 3 and 1 4 5 2 give node 1 three slots, for 1-2, 1-4 and 1-2 again; it ends with
// upper 2, 4, mult 2, 1 and count 2, its last slot unused.
int calc_edges(int nnodes, int nshapes, const int *shapesize, const int *shapecnt,
               const int *nodelist, int lo, int hi, EdgeTable *out, const int *shapetype)
{
    // Cleared before any check, so a failed call leaves an empty table. Arrays still held by *out
    // are not freed here.
    memset(out, 0, sizeof *out);
    if (check_nodes("calc_edges", nnodes, nshapes, shapesize, shapecnt, shapetype, nodelist, lo,
                    hi) != 0)
        return -1;
    // Both passes go through this one lambda, so the second meets exactly the edges the first made
    // room for.
    auto each_edge = [&](auto fn) {
        for_counted_zones(nshapes, shapesize, shapecnt, shapetype, nodelist, lo, hi,
                          [&](const int *nd, int g) {
                              const int n = shapesize[g];
                              for (int c = 0; c < n; c++) {
                                  const int a = nd[c], b = nd[(c + 1) % n];
                                  // Ordering the ends gives an edge the same key whichever way
                                  // round a zone runs through it.
                                  fn(std::min(a, b), std::max(a, b), 0);
                              }
                          });
    };
    out->nnodes = nnodes;
    const long total = size_slots(nnodes, each_edge, &out->count, &out->first);
    out->mult = zeroed_ints(total);
    out->upper = zeroed_ints(total);
    each_edge([&](int a, int b, int) {
        int *m = out->mult + out->first[a], *u = out->upper + out->first[a];
        int s = 0;
        while (m[s] != 0 && u[s] != b) s++;  // a slot exists: the first pass counted this edge
        u[s] = b;
        m[s]++;
        // Slots fill from the front without gaps, so the highest one used, plus one, is the number
        // of distinct edges.
        out->count[a] = std::max(out->count[a], s + 1);
    });
    return 0;
}

// Works as calc_edges does, with a face keyed by its three lowest nodes: quad 7 2 9 4 is stored
// under node 2 with second 4 and third 7, and 9 is dropped. Two hexahedra sharing a face fill 11
// of 12 slots, one with mult 2.
int calc_faces(int nnodes, int nshapes, const int *shapesize, const int *shapecnt,
               const int *shapetype, const int *nodelist, int lo, int hi, FaceTable *out)
{
    memset(out, 0, sizeof *out);
    if (check_nodes("calc_faces", nnodes, nshapes, shapesize, shapecnt, shapetype, nodelist, lo,
                    hi) != 0)
        return -1;
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        const bool counted = lo < 0 || (g.first_zone >= lo && g.first_zone <= hi);
        // A group without zones never reaches the type test, so its type may be unsupported.
        if (!counted || g.count == 0) continue;
        const kvx_shapes::Shape *s = kvx_shapes::shape_of_type(g.type);
        if (!s) {
            ErrorMsg("Unsupported type in calc_faces");
            return -1;
        }
        // The shape's face table holds positions in a zone's node list, so the zone must have just
        // the corners the table was made for.
        if (s->ncorners != g.size) {
            ErrorMsgf("calc_faces: zones of shape type %d with %d nodes", g.type, g.size);
            return -1;
        }
    }
    auto each_face = [&](auto fn) {
        for_counted_zones(nshapes, shapesize, shapecnt, shapetype, nodelist, lo, hi,
                          [&](const int *nd, int g) {
                              // Not tested for null: the loop above has already refused every
                              // counted group with zones whose type has no shape.
                              const kvx_shapes::Shape *s = kvx_shapes::shape_of_type(shapetype[g]);
                              for (int f = 0; f < s->nfaces; f++) {
                                  int v[4];
                                  const int k = s->face_size[f];
                                  for (int c = 0; c < k; c++) v[c] = nd[s->faces[f][c]];
                                  // An insertion sort, so that neighbours listing a face from
                                  // another corner or in the opposite sense produce the same key.
                                  for (int a = 1; a < k; a++)  // k is 3 or 4
                                      for (int b = a; b > 0 && v[b - 1] > v[b]; b--)
                                          std::swap(v[b - 1], v[b]);
                                  fn(v[0], v[1], v[2]);
                              }
                          });
    };
    out->nnodes = nnodes;
    const long total = size_slots(nnodes, each_face, &out->count, &out->first);
    out->mult = zeroed_ints(total);
    out->second = zeroed_ints(total);
    out->third = zeroed_ints(total);
    // A mult of 0 marks a free slot, which is why the arrays must start zeroed: second and third
    // mean nothing until mult is raised.
    each_face([&](int a, int b, int c) {
        const long f = out->first[a];
        int s = 0;
        while (out->mult[f + s] != 0 && (out->second[f + s] != b || out->third[f + s] != c)) s++;
        out->second[f + s] = b;
        out->third[f + s] = c;
        out->mult[f + s]++;
        out->count[a] = std::max(out->count[a], s + 1);
    });
    return 0;
}
