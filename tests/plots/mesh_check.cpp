/*
 * Tests a triangle list for sound connectivity and measures it. check_mesh tallies in a local map
 * how often an edge is walked in either direction, then judges the tallies and stops at the first
 * fault. mesh_area and mesh_volume fetch a triangle's points through corners. They test no index,
 * so a list should pass check_mesh before it is measured.
 */
#include "mesh_check.h"

#include <cmath>
#include <unordered_map>

MeshCheck check_mesh(const int *tris, int ntris, int nverts, bool closed)
{
    MeshCheck r;
    // Key: lower vertex * nverts + higher; value: uses from lower to higher
    // and from higher to lower.
    std::unordered_map<long long, std::pair<int, int>> uses;
    for (int t = 0; t < ntris; t++) {
        const int *v = tris + 3 * t;
        // Range comes first: the edge key below is unambiguous only while both vertices are under
        // nverts.
        for (int k = 0; k < 3; k++)
            if (v[k] < 0 || v[k] >= nverts) {
                r.error = "triangle " + std::to_string(t) + " names vertex " +
                          std::to_string(v[k]);
                return r;
            }
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
            r.error = "triangle " + std::to_string(t) + " names a vertex twice";
            return r;
        }
        for (int k = 0; k < 3; k++) {
            const int a = v[k], b = v[(k + 1) % 3];
            // With four vertices, edge 2 to 1 has key 1 * 4 + 2 = 6, which 6 / 4 and 6 % 4 later
            // split into 1 and 2.
            auto &u = uses[static_cast<long long>(std::min(a, b)) * nverts + std::max(a, b)];
            (a < b ? u.first : u.second)++;
        }
    }
    for (const auto &e : uses) {
        const int f = e.second.first, b = e.second.second;
        const long long lo = e.first / nverts, hi = e.first % nverts;
        const std::string name = std::to_string(lo) + "-" + std::to_string(hi);
        if (f + b > 2) {
            r.error = "edge " + name + " used by " + std::to_string(f + b) + " triangles";
            return r;
        }
        // Neighbours turned the same way walk their shared edge in opposite directions: 0-1-2 and
        // 2-1-3 give edge 1-2 one use each way.
        if (f > 1 || b > 1) {
            r.error = "edge " + name + " used twice in one direction";
            return r;
        }
        if (f + b == 1) {
            r.boundary++;
            if (closed) {
                r.error = "edge " + name + " used once";
                return r;
            }
        } else {
            r.interior++;
        }
    }
    return r;
}

static void corners(const float *verts, int stride, const int *t, double p[3][3])
{
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < 3; c++) p[v][c] = verts[static_cast<long>(t[v]) * stride + c];
}

double mesh_area(const float *verts, int stride, const int *tris, int ntris)
{
    double area = 0;
    for (int t = 0; t < ntris; t++) {
        double p[3][3];
        corners(verts, stride, tris + 3 * t, p);
        double u[3], w[3];
        for (int c = 0; c < 3; c++) {
            u[c] = p[1][c] - p[0][c];
            w[c] = p[2][c] - p[0][c];
        }
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        // Half the cross product's length, so the winding does not matter.
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

double mesh_volume(const float *verts, int stride, const int *tris, int ntris)
{
    double vol = 0;
    for (int t = 0; t < ntris; t++) {
        double p[3][3];
        corners(verts, stride, tris + 3 * t, p);
        // Signed volume of the tetrahedron from the origin to this triangle. The sum is the
        // enclosed volume only for a closed, consistently turned mesh; reversing the triangles
        // flips its sign.
        vol += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) +
                p[0][1] * (p[1][2] * p[2][0] - p[1][0] * p[2][2]) +
                p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
               6;
    }
    return vol;
}
