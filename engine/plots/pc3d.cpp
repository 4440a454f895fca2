// Pseudocoloured faces of 3-D blocks: the six sides of a quad block's real
// node box and the external faces of a ucd block, coloured by value and
// optionally lit.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/plots/plot.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"

namespace {

void set_lit_properties() { PSetAreaProperties(0.5, 1.0, 1.0, 0, 1, 2.0, 0.0, 0); }

void normalise(float *n)
{
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0)
        n[0] /= len, n[1] /= len, n[2] /= len;
    else
        n[0] = 0, n[1] = 0, n[2] = 1;
}

void cross_from(const float *e, const float *f, const float *g, float *n)
{
    float u[3] = {f[0] - e[0], f[1] - e[1], f[2] - e[2]};
    float v[3] = {g[0] - e[0], g[1] - e[1], g[2] - e[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
}

// One side of a structured block's node box: its grid of na x nb vertices
// (a inner), and the node and zone index of each vertex and cell.
struct Face {
    int d, a, b;     // normal axis and the two face axes
    int at;          // node index along d
    int zone_at;     // zone index along d of the layer behind the face
};

// The face axes: x faces (j inner, k outer), y faces (k, i), z faces (i, j).
constexpr int FACE_AXES[3][2] = {{1, 2}, {2, 0}, {0, 1}};

struct Block {
    const float *x, *y, *z;
    const int *min, *max, *dims;   // dims none: rectilinear
    const float *values;
    const int *strides;
    const int *value_min;   // the variable's index of the mesh's min
    int zonal;
    float cmin, cmax;
    double skew;
    int scale, lit;
};

void node_coords(const Block &blk, const int *idx, float *p)
{
    if (!blk.dims) {
        p[0] = blk.x[idx[0]], p[1] = blk.y[idx[1]], p[2] = blk.z[idx[2]];
        return;
    }
    long n = idx[0] + static_cast<long>(blk.dims[0]) * (idx[1] + static_cast<long>(blk.dims[1]) * idx[2]);
    p[0] = blk.x[n], p[1] = blk.y[n], p[2] = blk.z[n];
}

float value_at(const Block &blk, const int *idx)
{
    long at = 0;
    for (int d = 0; d < 3; ++d)
        at += static_cast<long>(idx[d] - blk.min[d] + (blk.value_min ? blk.value_min[d] : blk.min[d])) *
              blk.strides[d];
    return blk.values[at];
}

void draw_face(const Block &blk, const Face &f)
{
    int na = blk.max[f.a] - blk.min[f.a] + 1, nb = blk.max[f.b] - blk.min[f.b] + 1;
    int ncells = (na - 1) * (nb - 1);
    std::vector<float> X(na * nb), Y(na * nb), Z(na * nb), vals(blk.zonal ? ncells : na * nb);
    std::vector<float> normals;
    int idx[3];
    idx[f.d] = f.at;
    for (int ib = 0; ib < nb; ++ib)
        for (int ia = 0; ia < na; ++ia) {
            idx[f.a] = blk.min[f.a] + ia, idx[f.b] = blk.min[f.b] + ib;
            float p[3];
            node_coords(blk, idx, p);
            int v = ia + na * ib;
            X[v] = p[0], Y[v] = p[1], Z[v] = p[2];
            if (!blk.zonal)
                vals[v] = value_at(blk, idx);
        }
    if (blk.zonal) {
        idx[f.d] = f.zone_at;
        for (int ib = 0; ib + 1 < nb; ++ib)
            for (int ia = 0; ia + 1 < na; ++ia) {
                idx[f.a] = blk.min[f.a] + ia, idx[f.b] = blk.min[f.b] + ib;
                vals[ia + (na - 1) * ib] = value_at(blk, idx);
            }
    }
    std::vector<int> colors(vals.size());
    MapColorIndices(vals.data(), static_cast<int>(vals.size()), blk.cmin, blk.cmax, colors.data(),
                    GetNumTableColors(), blk.skew, blk.scale);
    if (blk.lit) {
        normals.assign(3 * vals.size(), 0.0f);
        if (!blk.dims) {
            for (size_t k = 0; k < vals.size(); ++k)
                normals[3 * k + f.d] = 1.0f;
        } else {
            curv_face_normals(X.data(), Y.data(), Z.data(), na, nb, blk.zonal ? 0 : 1,
                              normals.data());
        }
    }
    int flag = blk.lit ? RUV_DATA_COLOR_NORMAL : RUV_DATA_COLOR;
    if (blk.zonal)
        PQuadMeshWData3(flag, RUV_DATA_NONE, na, nb, 0, 0, na, nb, 0, colors.data(),
                        blk.lit ? normals.data() : nullptr, X.data(), Y.data(), Z.data(), nullptr,
                        nullptr);
    else
        PQuadMeshWData3(RUV_DATA_NONE, flag, na, nb, 0, 0, na, nb, 0, nullptr, nullptr, X.data(),
                        Y.data(), Z.data(), colors.data(), blk.lit ? normals.data() : nullptr);
}

// A block one node wide in two directions: a coloured polyline along the
// third, in pieces of 256 points sharing their joining point.  Zonal
// values are read at the line's nodes, clamped to the zones there are.
void draw_line(const Block &blk)
{
    int axis = blk.max[0] > blk.min[0] ? 0 : blk.max[1] > blk.min[1] ? 1 : 2;
    float px[MESH_POINT_BATCH], py[MESH_POINT_BATCH], pz[MESH_POINT_BATCH], val[MESH_POINT_BATCH];
    int n = 0;
    auto send = [&]() {
        int colors[MESH_POINT_BATCH];
        MapColorIndices(val, n, blk.cmin, blk.cmax, colors, GetNumTableColors(), blk.skew, blk.scale);
        const int ends[1] = {n - 1};
        PPolylineSetWData3(1, 0, 1, ends, px, py, pz, colors);
    };
    PSetLineStyle(1);
    PSetLineWidth(1.0);
    int idx[3] = {blk.min[0], blk.min[1], blk.min[2]};
    for (int t = blk.min[axis]; t <= blk.max[axis]; ++t) {
        idx[axis] = t;
        float p[3];
        node_coords(blk, idx, p);
        int vidx[3] = {idx[0], idx[1], idx[2]};
        if (blk.zonal && vidx[axis] == blk.max[axis] && vidx[axis] > blk.min[axis])
            --vidx[axis];
        px[n] = p[0], py[n] = p[1], pz[n] = p[2], val[n] = value_at(blk, vidx), ++n;
        if (n == MESH_POINT_BATCH) {
            send();
            px[0] = px[n - 1], py[0] = py[n - 1], pz[0] = pz[n - 1], val[0] = val[n - 1];
            n = 1;
        }
    }
    if (n > 1)
        send();
}

int draw_block(const Block &blk)
{
    for (int d = 0; d < 3; ++d)
        if (blk.max[d] < blk.min[d])
            return 0;
    if (blk.dims) {
        int single = 0;
        for (int d = 0; d < 3; ++d)
            single += blk.max[d] == blk.min[d];
        if (single >= 2) {
            draw_line(blk);
            return 0;
        }
    }
    if (blk.lit)
        set_lit_properties();
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(blk.zonal ? 1 : 2);
    for (int d = 0; d < 3; ++d) {
        Face f;
        f.d = d, f.a = FACE_AXES[d][0], f.b = FACE_AXES[d][1];
        // A box one node wide along d has one face there, drawn once.
        int sides = blk.max[d] > blk.min[d] ? 2 : 1;
        for (int s = 0; s < sides; ++s) {
            f.at = s == 0 ? blk.min[d] : blk.max[d];
            f.zone_at = s == 0 ? blk.min[d] : blk.max[d] - 1;
            if (f.zone_at < blk.min[d])
                f.zone_at = blk.min[d];
            draw_face(blk, f);
        }
    }
    return 0;
}

}  // namespace

void curv_face_normals(const float *x, const float *y, const float *z, int na, int nb, int per_node,
                       float *normals)
{
    auto at = [&](int ia, int ib, float *p) {
        int v = ia + na * ib;
        p[0] = x[v], p[1] = y[v], p[2] = z[v];
    };
    int count = per_node ? na * nb : (na - 1) * (nb - 1);
    for (int k = 0; k < 3 * count; ++k)
        normals[k] = 0;
    for (int ib = 0; ib + 1 < nb; ++ib)
        for (int ia = 0; ia + 1 < na; ++ia) {
            float e[3], f[3], g[3], n[3];
            at(ia, ib, e), at(ia + 1, ib, f), at(ia, ib + 1, g);
            cross_from(e, f, g, n);
            if (!per_node) {
                float *out = normals + 3 * (ia + (na - 1) * ib);
                out[0] = n[0], out[1] = n[1], out[2] = n[2];
                continue;
            }
            const int corners[4] = {ia + na * ib, ia + 1 + na * ib, ia + na * (ib + 1),
                                    ia + 1 + na * (ib + 1)};
            for (int c : corners)
                for (int k = 0; k < 3; ++k)
                    normals[3 * c + k] += n[k];
        }
    for (int c = 0; c < count; ++c)
        normalise(normals + 3 * c);
}

int plot_pc_rect3(const float *x, const float *y, const float *z, const int *min, const int *max,
                  const float *values, const int *strides, const int *value_min, int zonal,
                  float cmin, float cmax, double skew, int scale, int lit)
{
    Block blk{x, y, z, min, max, nullptr, values, strides, value_min, zonal, cmin, cmax, skew, scale, lit};
    return draw_block(blk);
}

int plot_pc_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                  const int *dims, const float *values, const int *strides, const int *value_min,
                  int zonal, float cmin, float cmax, double skew, int scale, int lit)
{
    Block blk{x, y, z, min, max, dims, values, strides, value_min, zonal, cmin, cmax, skew, scale, lit};
    return draw_block(blk);
}

namespace {

// Smoothed node normals: up to six directions per node, so that faces
// meeting at a sharp edge keep their own normals there.
constexpr int NORMAL_SLOTS = 6;
constexpr float SAME_DIRECTION = 0.5f;

struct NodeNormals {
    // The nodes that faces use, numbered as they come: a mesh's skin holds
    // few of its nodes, so nothing is kept for the others.
    std::vector<int> place;    // per node: its number among those used, or -1
    std::vector<float> sums;   // NORMAL_SLOTS * 3 per node used
    std::vector<int> used;     // slots in use, per node used
    explicit NodeNormals(int nnodes) : place(static_cast<size_t>(nnodes), -1) {}
    int add(int node, const float *n)
    {
        int &p = place[static_cast<size_t>(node)];
        if (p < 0) {
            p = static_cast<int>(used.size());
            used.push_back(0);
            sums.resize(sums.size() + NORMAL_SLOTS * 3);
        }
        float *s = &sums[static_cast<size_t>(p) * NORMAL_SLOTS * 3];
        int &u = used[static_cast<size_t>(p)];
        for (int k = 0; k < u; ++k) {
            float dir[3] = {s[3 * k], s[3 * k + 1], s[3 * k + 2]};
            normalise(dir);
            if (dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2] > SAME_DIRECTION) {
                s[3 * k] += n[0], s[3 * k + 1] += n[1], s[3 * k + 2] += n[2];
                return k;
            }
        }
        if (u < NORMAL_SLOTS) {
            int k = u++;
            s[3 * k] = n[0], s[3 * k + 1] = n[1], s[3 * k + 2] = n[2];
            return k;
        }
        return 0;
    }
    void get(int node, int slot, float *out) const
    {
        const int p = place[static_cast<size_t>(node)];
        if (p < 0) {
            out[0] = out[1] = out[2] = 0;
            normalise(out);
            return;
        }
        const float *s = &sums[(static_cast<size_t>(p) * NORMAL_SLOTS + slot) * 3];
        out[0] = s[0], out[1] = s[1], out[2] = s[2];
        normalise(out);
    }
};

}  // namespace

int plot_pc_ucd3(const float *x, const float *y, const float *z, const int *nodelist, int nshapes,
                 const int *shapecnt, const int *shapesize, int nfaces, const int *zoneno,
                 const float *values, int nvalues, int zonal, float cmin, float cmax, double skew,
                 int scale, int nnodes, int lit)
{
    if (zonal && !zoneno)
        return -1;
    const int ncolors = GetNumTableColors();
    // A value that the face list points outside of colours as the first
    // table colour instead of being read from beyond the array.
    auto value = [&](int index) {
        return index >= 0 && index < nvalues ? values[index] : std::nanf("");
    };
    auto color_of = [&](float v) {
        int c;
        MapColorIndices(&v, 1, cmin, cmax, &c, ncolors, skew, scale);
        return c;
    };
    auto node_ok = [&](int node) { return node >= 0 && node < nnodes; };

    // Edges (faces of two nodes): coloured polylines, consecutive edges
    // sharing a node chained, at most 255 points each.
    constexpr int CHAIN = MESH_POINT_BATCH - 1;
    float cx[CHAIN], cy[CHAIN], cz[CHAIN];
    int cc[CHAIN];
    int n = 0, last = -1;
    auto send_chain = [&]() {
        if (n > 1) {
            const int ends[1] = {n - 1};
            PPolylineSetWData3(1, 0, 1, ends, cx, cy, cz, cc);
        }
        n = 0;
    };
    auto push = [&](int node, int color) {
        cx[n] = x[node], cy[n] = y[node], cz[n] = z[node], cc[n] = color, ++n;
    };
    // Triangles of larger faces: one set per triangle.
    std::vector<float> facets, vertices;
    std::vector<int> ends;
    NodeNormals smooth(lit && !zonal ? nnodes : 0);
    struct Corner { int node, tri; };
    std::vector<Corner> corners;   // node-centred lit: corners whose slot is settled later
    std::vector<int> corner_slots;
    {
        // Room for every triangle at once, so that the lists are not moved
        // as they grow.
        size_t tris = 0;
        for (int s = 0, face = 0; s < nshapes && face < nfaces; ++s) {
            const int count = std::min(shapecnt[s], nfaces - face);
            if (shapesize[s] > 2 && count > 0)
                tris += static_cast<size_t>(count) * static_cast<size_t>(shapesize[s] - 2);
            face += std::max(count, 0);
        }
        ends.reserve(tris);
        if (zonal) {
            facets.reserve(tris * (lit ? 4 : 1));
            vertices.reserve(tris * 9);
        } else {
            vertices.reserve(tris * 3 * (lit ? 7 : 4));
            if (lit) {
                corners.reserve(3 * tris);
                corner_slots.reserve(3 * tris);
            }
        }
    }

    const int *nodes = nodelist;
    int face = 0;
    for (int s = 0; s < nshapes; ++s) {
        int size = shapesize[s];
        for (int f = 0; f < shapecnt[s] && face < nfaces; ++f, ++face, nodes += size) {
            bool ok = size >= 2;
            for (int k = 0; k < size && ok; ++k)
                ok = node_ok(nodes[k]);
            if (!ok)
                continue;
            float zv = zonal ? value(zoneno[face]) : 0;
            if (size == 2) {
                if (n == 0 || nodes[0] != last) {
                    send_chain();
                    push(nodes[0], color_of(zonal ? zv : value(nodes[0])));
                } else if (zonal) {
                    push(nodes[0], color_of(zv));
                }
                push(nodes[1], color_of(zonal ? zv : value(nodes[1])));
                last = nodes[1];
                if (n >= CHAIN - 1) {
                    int keep = nodes[1];
                    int keep_color = cc[n - 1];
                    send_chain();
                    push(keep, keep_color);
                }
                continue;
            }
            for (int k = 1; k + 1 < size; ++k) {
                const int tri[3] = {nodes[0], nodes[k], nodes[k + 1]};
                float p[3][3];
                for (int c = 0; c < 3; ++c)
                    p[c][0] = x[tri[c]], p[c][1] = y[tri[c]], p[c][2] = z[tri[c]];
                float normal[3];
                cross_from(p[0], p[1], p[2], normal);
                float len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                if (len > 0)
                    normal[0] /= len, normal[1] /= len, normal[2] /= len;
                int t = static_cast<int>(ends.size());
                ends.push_back(3 * t + 2);
                if (zonal) {
                    facets.push_back(static_cast<float>(color_of(zv)));
                    if (lit)
                        facets.insert(facets.end(), normal, normal + 3);
                    for (int c = 0; c < 3; ++c)
                        vertices.insert(vertices.end(), p[c], p[c] + 3);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        vertices.insert(vertices.end(), p[c], p[c] + 3);
                        vertices.push_back(static_cast<float>(color_of(value(tri[c]))));
                        if (lit) {
                            corner_slots.push_back(smooth.add(tri[c], normal));
                            corners.push_back({tri[c], t});
                            vertices.insert(vertices.end(), 3, 0.0f);
                        }
                    }
                }
            }
        }
        send_chain();
        last = -1;
    }
    if (ends.empty())
        return 0;
    if (lit && !zonal) {
        // Each corner takes its slot's sum, renormalised, now that every
        // triangle has added to it.
        constexpr int RECORD = 7;
        for (size_t c = 0; c < corners.size(); ++c)
            smooth.get(corners[c].node, corner_slots[c], &vertices[c * RECORD + 4]);
    }
    if (lit)
        set_lit_properties();
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(zonal ? 1 : 2);
    int flag = lit ? RUV_DATA_COLOR_NORMAL : RUV_DATA_COLOR;
    if (zonal)
        PFillAreaSetWData3(flag, RUV_DATA_NONE, 0, facets.data(), static_cast<int>(ends.size()),
                           ends.data(), vertices.data());
    else
        PFillAreaSetWData3(RUV_DATA_NONE, flag, 0, nullptr, static_cast<int>(ends.size()),
                           ends.data(), vertices.data());
    return 0;
}
