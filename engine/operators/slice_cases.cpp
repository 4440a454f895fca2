// Builds the cut-case tables from the faces of each shape (see the rule in
// slice_cases.h).
#include "engine/operators/slice_cases.h"

#include <utility>
#include <vector>

#include "engine/data/zone_shapes.h"
#include "engine/shell/messages.h"

namespace {

// The cases follow from the edges, the faces (as cycles: their direction
// and order do not matter) and the reference zone of each shape.
using ShapeDef = kvx_shapes::ZoneShape;

const ShapeDef &definition(SliceShape shape)
{
    static_assert(kvx_shapes::ZONE_SHAPES[SLICE_TET] == &kvx_shapes::ZONE_TET &&
                      kvx_shapes::ZONE_SHAPES[SLICE_PYRAMID] == &kvx_shapes::ZONE_PYRAMID &&
                      kvx_shapes::ZONE_SHAPES[SLICE_PRISM] == &kvx_shapes::ZONE_PRISM &&
                      kvx_shapes::ZONE_SHAPES[SLICE_HEX] == &kvx_shapes::ZONE_HEX,
                  "slice shapes in the order of the zone shapes");
    return *kvx_shapes::ZONE_SHAPES[shape];
}

int edge_of(const ShapeDef &d, int a, int b)
{
    for (int e = 0; e < d.nedges; e++)
        if ((d.edges[e][0] == a && d.edges[e][1] == b) || (d.edges[e][0] == b && d.edges[e][1] == a))
            return e;
    FatalMsg("slice cases: a face edge is not an edge of its shape");
}

SliceCase build_case(const ShapeDef &d, int code)
{
    int ne = d.nedges;
    auto sign = [&](int c) { return (code >> c) & 1; };
    // Two joins per cut edge (one on each of its faces).
    std::vector<std::vector<int>> join(ne);
    for (int fi = 0; fi < d.nfaces; fi++) {
        const int *f = d.faces[fi];
        int n = d.face_size[fi];
        std::vector<int> cut;   // face edges in cyclic order that are cut
        for (int k = 0; k < n; k++)
            if (sign(f[k]) != sign(f[(k + 1) % n]))
                cut.push_back(k);
        auto face_edge = [&](int k) { return edge_of(d, f[k], f[(k + 1) % n]); };
        auto link = [&](int a, int b) {
            join[a].push_back(b);
            join[b].push_back(a);
        };
        if (cut.size() == 2) {
            link(face_edge(cut[0]), face_edge(cut[1]));
        } else if (cut.size() == 4) {
            // Alternating signs: cut off each positive corner on its own.
            for (int k = 0; k < n; k++)
                if (sign(f[k]))
                    link(face_edge((k + n - 1) % n), face_edge(k));
        }
    }
    SliceCase out{};
    std::vector<char> used(ne, 0);
    for (int start = 0; start < ne; start++) {
        if (join[start].size() != 2 || used[start])
            continue;
        std::vector<int> loop;
        int prev = -1, cur = start;
        while (!used[cur]) {
            used[cur] = 1;
            loop.push_back(cur);
            int next = join[cur][0] == prev ? join[cur][1] : join[cur][0];
            if (join[cur][0] == join[cur][1])
                next = join[cur][0];
            prev = cur;
            cur = next;
        }
        // Orientation: the loop's normal (Newell, vertices at edge
        // midpoints) must point toward its positive corners.
        float mid[12][3], centre[3] = {0, 0, 0}, pos[3] = {0, 0, 0};
        int m = static_cast<int>(loop.size());
        for (int v = 0; v < m; v++) {
            int a = d.edges[loop[v]][0], b = d.edges[loop[v]][1];
            int p = sign(a) ? a : b;
            for (int c = 0; c < 3; c++) {
                mid[v][c] = 0.5f * (d.corner[a][c] + d.corner[b][c]);
                centre[c] += mid[v][c] / m;
                pos[c] += d.corner[p][c] / m;
            }
        }
        float normal[3] = {0, 0, 0};
        for (int v = 0; v < m; v++) {
            const float *p = mid[v], *q = mid[(v + 1) % m];
            normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
            normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
            normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        float side = 0;
        for (int c = 0; c < 3; c++)
            side += normal[c] * (pos[c] - centre[c]);
        if (side < 0)
            for (int v = 1; v < m - v; v++)
                std::swap(loop[v], loop[m - v]);
        if (out.npolys >= SLICE_MAX_POLYS || m > SLICE_MAX_VERTS)
            FatalMsg("slice cases: a case has more polygons than the table holds");
        out.nverts[out.npolys] = m;
        for (int v = 0; v < m; v++)
            out.edges[out.npolys][v] = loop[v] + 1;
        out.npolys++;
    }
    return out;
}

struct Tables {
    SliceShapeInfo info[4];
    std::vector<SliceCase> cases[4];
    Tables()
    {
        for (int s = 0; s < 4; s++) {
            const ShapeDef &d = definition(static_cast<SliceShape>(s));
            SliceShapeInfo &i = info[s];
            i.ncorners = d.ncorners;
            i.nedges = d.nedges;
            for (int e = 0; e < i.nedges; e++) {
                i.edge[e][0] = d.edges[e][0];
                i.edge[e][1] = d.edges[e][1];
            }
            for (int c = 0; c < d.ncorners; c++)
                for (int k = 0; k < 3; k++)
                    i.corner[c][k] = d.corner[c][k];
            i.ncases = 1 << d.ncorners;
            for (int code = 0; code < i.ncases; code++)
                cases[s].push_back(build_case(d, code));
            i.cases = cases[s].data();
        }
    }
};

}  // namespace

const SliceShapeInfo &slice_shape(SliceShape shape)
{
    static const Tables tables;
    return tables.info[shape];
}
