// Polygon meshes with per-vertex face lists and unit face normals, and
// the feature edges between regions of nearly parallel faces.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/plots_internal.h"
#include "ruv/ruv.h"

namespace {

// Builds a polygon mesh in growable arrays and draws the edges where groups of similarly facing
// polygons meet. Vertices go in first, because adding a face checks its indices, copies them,
// appends the face's id to each corner's list and computes its normal. Those per-vertex lists are
// the only adjacency: the duplicate test, the region fill and the edge search all walk them. Links
// are indices, not pointers, so they survive the arrays moving as they grow.
constexpr int FIRST_FACE_ROOM = 30;  // face-list entries of a new vertex

bool face_has(const PolyFace &f, int v)
{
    for (int k = 0; k < f.n; k++)
        if (f.vert[k] == v) return true;
    return false;
}

}  // namespace

PolyMesh *PolyMesh_New(int face_capacity, int vert_capacity)
{
    // Growth doubles the capacity, so a capacity of 0 would stay 0.
    if (face_capacity < 1) face_capacity = 1;
    if (vert_capacity < 1) vert_capacity = 1;
    PolyMesh *m = static_cast<PolyMesh *>(plots_alloc(sizeof(PolyMesh)));
    m->nfaces = m->nverts = 0;
    m->face_capacity = face_capacity;
    m->vert_capacity = vert_capacity;
    m->faces = static_cast<PolyFace *>(plots_alloc(sizeof(PolyFace) * face_capacity));
    m->verts = static_cast<PolyVertex *>(plots_alloc(sizeof(PolyVertex) * vert_capacity));
    memset(m->faces, 0, sizeof(PolyFace) * face_capacity);
    memset(m->verts, 0, sizeof(PolyVertex) * vert_capacity);
    return m;
}

int PolyMesh_AddVertex(PolyMesh *m, const float *xyz)
{
    if (m->nverts == m->vert_capacity) {
        m->vert_capacity *= 2;
        m->verts = static_cast<PolyVertex *>(
            plots_realloc(m->verts, sizeof(PolyVertex) * m->vert_capacity));
    }
    // Taken after the possible reallocation, which can move the array. Slots gained by growth are
    // not zeroed, so the fields are set here.
    PolyVertex &v = m->verts[m->nverts];
    v.x = xyz[0];
    v.y = xyz[1];
    v.z = xyz[2];
    v.nfaces = 0;
    v.flag = 0;
    v.max_faces = FIRST_FACE_ROOM;
    v.faces = static_cast<int *>(plots_alloc(sizeof(int) * FIRST_FACE_ROOM));
    return m->nverts++;
}

int PolyMesh_AddFace(PolyMesh *m, int n, const int *verts)
{
    if (n < 3) return -1;
    bool bad = false;
    for (int k = 0; k < n; k++)
        if (verts[k] < 0 || verts[k] >= m->nverts) {
            // The loop goes on after a bad index so that each one is reported before the face is
            // dropped.
            printf("vert %d out of range\n", verts[k]);
            bad = true;
        }
    if (bad) return -1;  // a face over vertices that do not exist is dropped
    // Two faces match when they have the same size and the same vertices in any order: with 0,1,2
    // stored, 2,1,0 is refused. This runs before anything is changed, so a refusal leaves the mesh
    // as it was.
    for (int k = 0; k < n; k++) {
        const PolyVertex &v = m->verts[verts[k]];
        for (int i = 0; i < v.nfaces; i++) {
            const PolyFace &f = m->faces[v.faces[i]];
            if (f.n != n) continue;
            bool all = true;
            for (int c = 0; c < n && all; c++) all = face_has(f, verts[c]);
            if (all) return -1;  // a duplicate
        }
    }
    if (m->nfaces == m->face_capacity) {
        m->face_capacity *= 2;
        m->faces = static_cast<PolyFace *>(
            plots_realloc(m->faces, sizeof(PolyFace) * m->face_capacity));
    }
    const int id = m->nfaces;
    PolyFace &f = m->faces[id];
    f.n = n;
    f.vert = static_cast<int *>(plots_alloc(sizeof(int) * n));
    memcpy(f.vert, verts, sizeof(int) * n);
    f.deleted = 0;
    for (int k = 0; k < n; k++) {
        PolyVertex &v = m->verts[verts[k]];
        if (v.nfaces == v.max_faces) {
            v.max_faces *= 2;
            v.faces = static_cast<int *>(plots_realloc(v.faces, sizeof(int) * v.max_faces));
        }
        v.faces[v.nfaces++] = id;
    }
    m->nfaces++;
    face_normal(m, id);
    return id;
}

void PolyMesh_Free(PolyMesh *m)
{
    if (!m) return;
    // Only slots in use own a list, so the loops stop at the counts, not the capacities.
    for (int v = 0; v < m->nverts; v++) free(m->verts[v].faces);
    for (int f = 0; f < m->nfaces; f++) free(m->faces[f].vert);
    free(m->verts);
    free(m->faces);
    free(m);
}

// Sums over the closed loop of edges, so no single corner decides the direction. The square
// (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2), giving (0,0,1); reversing the order flips
// the sign.
void newell_normal(const PolyMesh *m, const int *vert, int n, float *out)
{
    float s[3] = {0, 0, 0};
    for (int k = 0; k < n; k++) {
        const PolyVertex &a = m->verts[vert[k]], &b = m->verts[vert[(k + 1) % n]];
        s[0] += (a.y - b.y) * (a.z + b.z);
        s[1] += (a.z - b.z) * (a.x + b.x);
        s[2] += (a.x - b.x) * (a.y + b.y);
    }
    const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int c = 0; c < 3; c++) out[c] = len != 0 ? s[c] / len : s[c];
}

void face_normal(PolyMesh *m, int face)
{
    PolyFace &f = m->faces[face];
    if (f.vert) newell_normal(m, f.vert, f.n, f.normal);
}

void draw_feature_edges(PolyMesh *m, float cos_limit, int *region_out)
{
    const int nf = m->nfaces;
    std::vector<int> label(nf, 0);
    auto dot = [&](int a, int b) {
        const float *p = m->faces[a].normal, *q = m->faces[b].normal;
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    // Regions: faces reachable from the seed through shared vertices whose
    // normals lie within the limit of the seed's normal.
    int next = 0;
    std::vector<int> stack;
    for (int f = 0; f < nf; f++) {
        if (label[f] != 0 || m->faces[f].deleted) continue;
        label[f] = ++next;
        stack.assign(1, f);
        while (!stack.empty()) {
            const PolyFace &g = m->faces[stack.back()];
            stack.pop_back();
            for (int k = 0; k < g.n; k++) {
                const PolyVertex &v = m->verts[g.vert[k]];
                for (int i = 0; i < v.nfaces; i++) {
                    const int h = v.faces[i];
                    // Compared with the seed f, not with the neighbour g, so a region cannot drift
                    // round a gentle curve. At a limit of 0.9, normals at 0, 20 and 40 degrees put
                    // the first two together (0.94) but not the third (0.77). The absolute value
                    // lets faces of opposite winding join.
                    if (label[h] == 0 && std::fabs(dot(f, h)) > cos_limit) {
                        // Labelled before being pushed, so a face enters the stack once.
                        label[h] = next;
                        stack.push_back(h);
                    }
                }
            }
        }
    }
    // Absorption: a face whose vertex is surrounded by one other label
    // takes it.
    for (int f = 0; f < nf; f++) {
        const PolyFace &g = m->faces[f];
        if (g.deleted) continue;
        for (int k = 0; k < g.n; k++) {
            const PolyVertex &v = m->verts[g.vert[k]];
            int other = -1;
            bool mixed = false;
            for (int i = 0; i < v.nfaces && !mixed; i++) {
                const int h = v.faces[i];
                if (h == f) continue;
                if (other < 0) other = label[h];
                else if (label[h] != other) mixed = true;
            }
            if (mixed) continue;
            // A corner used by f alone gives label 0. Labels change in place, so later faces see
            // the results of earlier ones, and the first unmixed corner decides.
            label[f] = other < 0 ? 0 : other;
            break;
        }
    }
    // Edges between regions, drawn once, from the later of the two faces.
    for (int f = 0; f < nf; f++) {
        const PolyFace &g = m->faces[f];
        if (g.deleted) continue;
        for (int k = 0; k < g.n; k++) {
            const int a = g.vert[k], b = g.vert[(k + 1) % g.n];
            const PolyVertex &va = m->verts[a];
            int h = -1;
            // Ids were appended in rising order, so this finds the earliest face holding both
            // ends. For an edge's first or only face that is f itself; the labels then agree and
            // nothing is drawn.
            for (int i = 0; i < va.nfaces && h < 0; i++)
                if (face_has(m->faces[va.faces[i]], b)) h = va.faces[i];
            if (h >= 0 && label[h] != label[f]) {
                const PolyVertex &vb = m->verts[b];
                const float x[2] = {va.x, vb.x}, y[2] = {va.y, vb.y}, z[2] = {va.z, vb.z};
                PPolyline3(2, x, y, z);
            }
        }
    }
    // The caller's array needs room for one int per face, and receives the labels as they stand
    // after absorption.
    if (region_out) memcpy(region_out, label.data(), sizeof(int) * nf);
}
