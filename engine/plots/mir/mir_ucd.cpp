// Material pictures of ucd blocks of 2-D zones: clean zones filled, mixed
// zones cut into one sub-zone per node (centroid, edge midpoints, node) and
// divided among the materials by levels averaged onto nodes and edges.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_poly.h"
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
    long zones = 0, entries = 0;
    for (int g = 0; g < nshapes; g++) {
        if (shapecnt[g] < 0 || shapesize[g] < 0) return -1;
        zones += shapecnt[g];
        entries += static_cast<long>(shapecnt[g]) * shapesize[g];
        if (entries > lnodelist) return -1;
    }
    return zones;
}

long edge_slot(const EdgeTable &t, int a, int b)
{
    if (a > b) std::swap(a, b);
    for (int s = 0; s < t.count[a]; s++)
        if (t.upper[t.first[a] + s] == b) return t.first[a] + s;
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
    const long zones = nodelist && shapecnt && shapesize
                           ? count_zones(nshapes, shapecnt, shapesize, lnodelist)
                           : -1;
    if (zones < 0 || zones > nzones || !matlist) {
        ErrorMsgf("%s: the zone list does not fit the node list or the material", what);
        return false;
    }
    long entries = 0;
    for (int g = 0; g < nshapes; g++) entries += static_cast<long>(shapecnt[g]) * shapesize[g];
    for (long e = 0; e < entries; e++)
        if (nodelist[e] < 0 || nodelist[e] >= nnodes) {
            ErrorMsgf("%s: a zone names a node outside the mesh", what);
            return false;
        }
    return true;
}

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
    for (int k = 0; k < nmats; k++) {
        const int m = mats[k];
        set_colour(m, colors, ncolors);
        long zone = 0;
        const int *nd = nodelist;
        for (int g = 0; g < nshapes; g++) {
            const int n = shapesize[g];
            const bool skip = zone < lo || zone > hi;
            for (int c = 0; c < shapecnt[g]; c++, zone++, nd += n)
                if (!skip && matlist[zone] == m && n > 0) draw(nd, n);
        }
    }
}

}  // namespace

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
            if (n >= 3) {
                const float *p0 = &verts[0], *p1 = &verts[3], *p2 = &verts[6];
                const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                const float nn[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
                const float len2 = nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2];
                if (len2 != 0) {
                    const float len = std::sqrt(len2);
                    for (int k = 0; k < 3; k++) g_zone_normal[k] = nn[k] / len;
                }
            }
            const int end = n - 1;
            PFillAreaSetWData3(2, 0, 0, g_zone_normal, 1, &end, verts.data());
        },
        [](int m, const int *c, int nc) { SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(m), c, nc, -1); },
        colors, ncolors);
    return 0;
}

int FillCleanFacesUcd3(const float *x, const float *y, const float *z, int nnodes,
                       const int *nodelist, int lnodelist, const int *shapecnt,
                       const int *shapesize, int nshapes, const int *zoneno, int nfaces,
                       const int *matlist, int nzones, const int *mats, int nmats,
                       const int *colors, int ncolors)
{
    const long faces = nodelist && shapecnt && shapesize
                           ? count_zones(nshapes, shapecnt, shapesize, lnodelist)
                           : -1;
    if (faces < 0 || faces > nfaces || !zoneno || !matlist) {
        ErrorMsg("Material faces: the face list does not fit its nodes or zones");
        return -1;
    }
    long tris = 0, entries = 0;
    for (int g = 0; g < nshapes; g++) {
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
    std::vector<float> verts(9 * tris), normals(3 * tris);
    std::vector<int> ends(tris);
    for (long t = 0; t < tris; t++) ends[t] = static_cast<int>(3 * t + 2);
    for (int k = 0; k < nmats; k++) {
        const int m = mats[k];
        if (m == 0) continue;
        SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(m), colors, ncolors, -1);
        long t = 0, face = 0;
        const int *nd = nodelist;
        for (int g = 0; g < nshapes; g++) {
            const int n = shapesize[g];
            for (int c = 0; c < shapecnt[g]; c++, face++, nd += n) {
                if (n < 3 || matlist[zoneno[face]] != m) continue;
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
                    nn[0] = a[1] * b[2] - a[2] * b[1];
                    nn[1] = a[2] * b[0] - a[0] * b[2];
                    nn[2] = a[0] * b[1] - a[1] * b[0];
                    const float len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
                    if (len != 0)
                        for (int r = 0; r < 3; r++) nn[r] /= len;
                }
            }
        }
        if (t) PFillAreaSetWData3(2, 0, 0, normals.data(), static_cast<int>(t), ends.data(),
                                  verts.data());
    }
    return 0;
}

int DrawMaterialInterfacesUcd(const float *x, const float *y, const float *z, int nnodes,
                              int nzones, int lnodelist, int nshapes, const int *shapecnt,
                              const int *shapesize, const int *nodelist, int lo, int hi,
                              const int *matlist, const int *mix_mat, const int *mix_next,
                              const float *mix_vf, int mixlen, const int *mats, int nmats,
                              const int *colors, int ncolors, int per_material, int fill,
                              int iter, int three_d)
{
    if (!x || !y || (three_d && !z) || !matlist || !nodelist || (nmats > 0 && !mats) ||
        nnodes < 0) {
        ErrorMsg("Material interfaces: the block has no mesh or material data");
        return -1;
    }
    const long zones = count_zones(nshapes, shapecnt, shapesize, lnodelist);
    if (zones < 0 || zones > nzones) {
        ErrorMsg("Material interfaces: the zone list does not fit the node list or the material");
        return -1;
    }
    EdgeTable et;
    if (calc_edges(nnodes, nshapes, shapesize, shapecnt, nodelist, -1, -1, &et) != 0)
        return -1;
    const bool iterating = iter > 0;
    MirFractions mf;
    mir_fractions_init(&mf, matlist, zones, mix_mat, mix_next, mix_vf, mixlen, mats,
                       nmats > 0 ? nmats : 0, iterating, true);
    const int nt = mf.nmat;
    const long nz = zones;
    float *f = mf.f;
    const float *orig = iterating ? mf.r : mf.f;
    const long nedges = nnodes > 0 ? et.first[nnodes - 1] + et.count[nnodes - 1] : 0;

    std::vector<int> around(nnodes, 0);
    std::vector<long> zstart(nz);  // first nodelist entry of each zone
    std::vector<int> zsize(nz);
    {
        long zone = 0, e = 0;
        for (int g = 0; g < nshapes; g++)
            for (int c = 0; c < shapecnt[g]; c++, zone++) {
                zstart[zone] = e;
                zsize[zone] = shapesize[g];
                for (int v = 0; v < shapesize[g]; v++) around[nodelist[e++]]++;
            }
    }
    // Each zone edge's slot, in nodelist order.
    std::vector<long> eslot(zones ? zstart[nz - 1] + zsize[nz - 1] : 0);
    for (long zz = 0; zz < nz; zz++) {
        const int *nd = nodelist + zstart[zz];
        const int n = zsize[zz];
        for (int k = 0; k < n; k++) eslot[zstart[zz] + k] = edge_slot(et, nd[k], nd[(k + 1) % n]);
    }

    for (long zz = 0; zz < nz; zz++) {
        if (mf.c[zz] <= 1) continue;
        for (int s = 0; s < nt; s++) {
            float &v = f[s * nz + zz];
            if (v > 0 && v < 1) v = mir_correct_fraction(v);
        }
    }

    std::vector<float> nodelev(static_cast<size_t>(nt) * nnodes, 0.0f);
    std::vector<float> edgelev(static_cast<size_t>(nt) * nedges, 0.0f);
    std::vector<int> hold(static_cast<size_t>(nt) * nedges, 0);
    auto spread = [&](long zz, const float *amount, bool count_holders) {
        const int *nd = nodelist + zstart[zz];
        const int n = zsize[zz];
        for (int k = 0; k < n; k++) {
            const long e = eslot[zstart[zz] + k];
            for (int s = 0; s < nt; s++) {
                const float a = amount[s * nz + zz];
                nodelev[static_cast<size_t>(s) * nnodes + nd[k]] += a / around[nd[k]];
                edgelev[static_cast<size_t>(s) * nedges + e] += a / et.mult[e];
                if (count_holders && a != 0) hold[static_cast<size_t>(s) * nedges + e]++;
            }
        }
    };
    for (long zz = 0; zz < nz; zz++) spread(zz, f, true);

    std::vector<float> adj(iterating ? static_cast<size_t>(nt) * nz : 0, 0.0f);
    std::vector<float> A(nt), F(nt), first(nt), presence(nt), cur(nt);
    std::vector<int> bottom(nt), right(nt), top(nt), left(nt);
    std::vector<float> lm1(nt), lm2(nt), lnode(nt);

    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(1);

    for (int k = iter > 0 ? iter : 0; k >= 0; k--) {
        const int draw = k == 0;
        float maxdiff = 0;
        long zz = 0;
        for (int g = 0; g < nshapes; g++) {
            if (draw && (zz < lo || zz > hi)) {
                zz += shapecnt[g];
                continue;
            }
            for (int cz = 0; cz < shapecnt[g]; cz++, zz++) {
                if (mf.c[zz] <= 1) continue;
                const int n = zsize[zz];
                const int *nd = nodelist + zstart[zz];
                float gx = 0, gy = 0, gz = 0;
                for (int v = 0; v < n; v++) {
                    gx += x[nd[v]];
                    gy += y[nd[v]];
                    if (three_d) gz += z[nd[v]];
                }
                gx /= n;
                gy /= n;
                gz /= n;
                float zarea = 0;
                for (int v = 0; v < n; v++) {
                    const int a = nd[v], b = nd[(v + 1) % n];
                    const float tx[3] = {gx, x[a], x[b]}, ty[3] = {gy, y[a], y[b]};
                    if (three_d) {
                        const float tz[3] = {gz, z[a], z[b]};
                        zarea += polygon_area3(3, tx, ty, tz);
                    } else {
                        zarea += polygon_area2(3, tx, ty);
                    }
                }
                if (!(zarea >= 1e-12f)) continue;
                std::fill(A.begin(), A.end(), 0.0f);
                std::fill(F.begin(), F.end(), 1.0f);
                for (int s = 0; s < nt; s++) {
                    cur[s] = f[s * nz + zz];
                    presence[s] = orig[s * nz + zz];
                }
                for (int v = 0; v < n; v++) {
                    const int pk = nd[v], prev = nd[(v - 1 + n) % n], next = nd[(v + 1) % n];
                    const long e1 = eslot[zstart[zz] + (v - 1 + n) % n];
                    const long e2 = eslot[zstart[zz] + v];
                    for (int s = 0; s < nt; s++) {
                        lm1[s] = edgelev[static_cast<size_t>(s) * nedges + e1];
                        lm2[s] = edgelev[static_cast<size_t>(s) * nedges + e2];
                        lnode[s] = nodelev[static_cast<size_t>(s) * nnodes + pk];
                        bottom[s] = F[s] > 0;
                        right[s] = et.mult[e1] == 1 || hold[static_cast<size_t>(s) * nedges + e1] >= 2;
                        top[s] = et.mult[e2] == 1 || hold[static_cast<size_t>(s) * nedges + e2] >= 2;
                        left[s] = v == n - 1 ? first[s] > 0 : 1;
                    }
                    const SideFlags sf = {{bottom.data(), right.data(), top.data(), left.data()}};
                    const float px[4] = {gx, (x[prev] + x[pk]) / 2, (x[pk] + x[next]) / 2, x[pk]};
                    const float py[4] = {gy, (y[prev] + y[pk]) / 2, (y[pk] + y[next]) / 2, y[pk]};
                    const float *const lv[4] = {cur.data(), lm1.data(), lm2.data(), lnode.data()};
                    std::fill(F.begin(), F.end(), 0.0f);
                    if (three_d) {
                        const float pz[4] = {gz, (z[prev] + z[pk]) / 2, (z[pk] + z[next]) / 2,
                                             z[pk]};
                        partition_subzone3(nt, mf.mats, colors, ncolors, px, py, pz, lv,
                                           per_material, fill, &sf, presence.data(), F.data(),
                                           draw);
                    } else {
                        partition_subzone2(nt, mf.mats, colors, ncolors, px, py, lv,
                                           per_material, fill, &sf, presence.data(), F.data(),
                                           draw);
                    }
                    for (int s = 0; s < nt; s++) A[s] += F[s];
                    if (v == 0) first = F;
                }
                if (!iterating) continue;
                for (int s = 0; s < nt; s++) {
                    float &a = adj[static_cast<size_t>(s) * nz + zz];
                    a = 0;
                    if (!(presence[s] > 0)) continue;
                    const float d = presence[s] - A[s] / zarea;
                    maxdiff = std::fmax(maxdiff, std::fabs(d));
                    if (std::fabs(d) > 0.00001f) a = 0.3f * d;
                }
            }
        }
        if (k > 0 && iterating) {
            if (maxdiff < 0.01f) {
                k = 1;
            } else {
                for (size_t q = 0; q < adj.size(); q++) f[q] += adj[q];
                for (long q = 0; q < nz; q++) spread(q, adj.data(), false);
            }
        }
    }

    if (!fill) {
        for (int s = 0; s < nt; s++) {
            const int N = mf.mats[s];
            if (N == 0) continue;
            if (per_material)
                PSetLineColorIndex(GetDefaultColorIndex(MaterialColorItem(N), colors, ncolors, -1));
            for (long zz = 0; zz < nz; zz++) {
                if (mf.c[zz] != 1 || f[s * nz + zz] != 1) continue;
                const int *nd = nodelist + zstart[zz];
                const int n = zsize[zz];
                for (int v = 0; v < n; v++) {
                    const long e = eslot[zstart[zz] + v];
                    if (et.mult[e] <= 1 || hold[static_cast<size_t>(s) * nedges + e] != 1)
                        continue;
                    const int a = std::min(nd[v], nd[(v + 1) % n]);
                    const int b = std::max(nd[v], nd[(v + 1) % n]);
                    const float ex[2] = {x[a], x[b]}, ey[2] = {y[a], y[b]};
                    if (three_d) {
                        const float ez[2] = {z[a], z[b]};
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
        }
    }
    mir_fractions_free(&mf);
    free_edge_table(&et);
    return 0;
}
