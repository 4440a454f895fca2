// An exact checker of triangle meshes: closure, edge-manifoldness and
// consistent orientation, by counting directed edges.
#ifndef KVX_TESTS_PLOTS_MESH_CHECK_H
#define KVX_TESTS_PLOTS_MESH_CHECK_H

#include <cstdlib>
#include <string>
#include <vector>

// An iso-surface as the kernels hand it out; frees its lists.
struct Surface {
    float *verts = nullptr;
    int nverts = 0;
    int *tris = nullptr;
    int ntris = 0;
    Surface() = default;
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;
    ~Surface()
    {
        free(verts);
        free(tris);
    }
};

struct MeshCheck {
    std::string error;     // first fault found, empty when none
    long boundary = 0;     // undirected edges used by one triangle
    long interior = 0;     // undirected edges used by two
};

// Checks ntris triangles over nverts vertices.  Faults: an index out of
// range, a triangle naming a vertex twice, an edge used by more than two
// triangles, an edge used twice in the same direction (turned triangles).
// With closed, every edge must be used by exactly two triangles.
MeshCheck check_mesh(const int *tris, int ntris, int nverts, bool closed);

// Area and enclosed volume (divergence theorem) of a six- or seven-float
// IsoVertex list.
double mesh_area(const float *verts, int stride, const int *tris, int ntris);
double mesh_volume(const float *verts, int stride, const int *tris, int ntris);

#endif
