// Faces lying in the plane: their keys, their orientation, and the seams
// between blocks, whose faces are given by one block alone.
#include "engine/operators/slice_internal.h"

#include <algorithm>

#include "engine/data/zone_shapes.h"

using namespace slice_internal;

namespace slice_internal {

// Corners are rounded to float and sorted, so the key does not depend on which corner a zone
// starts from or which way it runs. A triangle's missing fourth corner becomes +inf and sorts
// last, which keeps it distinct from a quad.
FaceKey face_key(const double (*p)[3], int n)
{
    std::array<std::array<float, 3>, 4> corners;
    for (int v = 0; v < 4; v++)
        for (int c = 0; c < 3; c++)
            corners[v][c] = v < n ? static_cast<float>(p[v][c]) : HUGE_VALF;
    std::sort(corners.begin(), corners.end());
    FaceKey key;
    for (int v = 0; v < 4; v++)
        for (int c = 0; c < 3; c++)
            key[3 * v + c] = corners[v][c];
    return key;
}

void orient_face(PlaneFace &f, const double *plane)
{
    // The normal is summed over all edges, so a quad that is not quite flat still gets one; only
    // its sign against the plane matters, not its length.
    double normal[3] = {0, 0, 0};
    for (int v = 0; v < f.n; v++) {
        const double *p = f.at[v], *q = f.at[(v + 1) % f.n];
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    if (normal[0] * plane[0] + normal[1] * plane[1] + normal[2] * plane[2] >= 0)
        return;
    // Reverses the order but keeps corner 0: four corners swap 1 with 3, three swap 1 with 2.
    for (int v = 1; v < f.n - v; v++) {
        std::swap(f.node[v], f.node[f.n - v]);
        for (int c = 0; c < 3; c++)
            std::swap(f.at[v][c], f.at[f.n - v][c]);
    }
}


bool holds_face(const kvx_shapes::ZoneShape &sh, unsigned mask)
{
    // Bit v of mask stands for the zone's corner v.
    for (int fi = 0; fi < sh.nfaces; fi++) {
        bool all = true;
        for (int v = 0; v < sh.face_size[fi] && all; v++)
            all = (mask >> sh.faces[fi][v]) & 1;
        if (all)
            return true;
    }
    return false;
}

// Works in two passes: every block is cut on its own, then those whose given faces another block
// also holds are cut again without them.
std::vector<UMD *> slice_each(const MWD *mwd, int dims, const SliceMap &map, const SliceFrame *f,
                              bool not_rect)
{
    const int nq = mwd->nqmesh, nb = nq + mwd->numesh;
    std::vector<UMD *> out(nb, nullptr);
    std::vector<SeamFaces> seams(nb);
    auto left = [&](int b) { return not_rect && b < nq && mwd->qmd[b]->mesh->coordtype == DB_COLLINEAR; };
    auto slice = [&](int b) {
        UMD_Free(out[b]);
        // Cleared before the new cut, so that if it throws, the handler below does not free the
        // old block twice.
        out[b] = nullptr;
        if (left(b))
            return;
        if (b < nq) {
            const QMD *q = mwd->qmd[b];
            out[b] = f ? slice_with(q, dims, map, *f, quad_slicer, &seams[b]) : UMD_New();
            if (!f)
                quad_slicer(q, dims, map, out[b], &seams[b]);
        } else {
            const UMD *u = mwd->umd[b - nq];
            out[b] = f ? slice_with(u, dims, map, *f, ucd_slice, &seams[b]) : UMD_New();
            if (!f)
                ucd_slice(u, dims, map, out[b], &seams[b]);
        }
    };
    try {
        for (int b = 0; b < nb; b++)
            slice(b);
        std::set<FaceKey> given;
        for (const SeamFaces &sf : seams)
            given.insert(sf.given.begin(), sf.given.end());
        if (nb < 2 || given.empty())
            return out;
        // Sized once, because seams keep pointers to its elements through the second cut.
        std::vector<std::set<FaceKey>> withheld(nb);
        for (int c = 0; c < nb; c++) {
            std::set<FaceKey> found;
            // For a block left to the caller, faces count from either side, as the caller's cut
            // gives both.
            if (c < nq)
                negative_faces_of(mwd->qmd[c], map, given, &found, left(c));
            else
                negative_faces_of(mwd->umd[c - nq], map, given, &found);
            for (const FaceKey &key : found)
                for (int b = 0; b < nb; b++)
                    if (b != c && seams[b].given.count(key))
                        withheld[b].insert(key);
        }
        for (int b = 0; b < nb; b++)
            if (!withheld[b].empty()) {
                // The faces listed by the first cut are dropped, since the second lists its own.
                seams[b] = SeamFaces();
                seams[b].withheld = &withheld[b];
                slice(b);
            }
    } catch (...) {
        for (UMD *u : out)
            UMD_Free(u);
        throw;
    }
    return out;
}

}  // namespace slice_internal

std::vector<UMD *> ArbSliceBlocksFrame(const MWD *mwd, int dims, const SliceFrame *f, bool not_rect)
{
    return slice_each(mwd, dims, map_of(*f), f, not_rect);
}
