/*
 * Builds small quad, ucd and point meshes in memory, with coordinates and values simple enough
 * that a test can work out the expected labels by hand. The constructors fill vectors held by the
 * object and then point the mesh structs at them, so a block must outlive its use, and a copy
 * would still point into the block it was copied from. The options function gives the settings a
 * test starts from, and labels turns recorded text set elements back into strings and reference
 * records for comparison.
 */
#include "tests/labels/label_blocks.h"

#include <cstring>

namespace lblocks {

Quad::Quad(int nx, int ny, int nz, bool rect, int origin)
{
    // With nz = 0 the block is 2-D and its third dimension becomes 1, so the loops and the node
    // count need no special case.
    int nd = nz > 0 ? 3 : 2;
    int d[3] = {nx, ny, nz > 0 ? nz : 1};
    if (rect) {
        for (int a = 0; a < nd; ++a)
            for (int i = 0; i < d[a]; ++i)
                c[a].push_back(static_cast<float>(i));
    } else {
        // i runs fastest, then j, then k: node (i, j, k) is entry i + nx * (j + ny * k) of each
        // array.
        for (int k = 0; k < d[2]; ++k)
            for (int j = 0; j < d[1]; ++j)
                for (int i = 0; i < d[0]; ++i) {
                    c[0].push_back(static_cast<float>(i));
                    c[1].push_back(static_cast<float>(j));
                    if (nd == 3)
                        c[2].push_back(static_cast<float>(k));
                }
    }
    mesh.coordtype = rect ? DB_COLLINEAR : DB_NONCOLLINEAR;
    mesh.ndims = mesh.nspace = nd;
    mesh.origin = origin;
    for (int a = 0; a < 3; ++a) {
        // The pointers are taken once the vectors have stopped growing; a later push_back could
        // move the storage and leave them dangling.
        mesh.coords[a] = a < nd ? c[a].data() : nullptr;
        mesh.dims[a] = d[a];
        mesh.min_index[a] = 0;
        mesh.max_index[a] = a < nd ? d[a] - 1 : 0;
        mesh.size_index[a] = d[a];
        mesh.min_extents[a] = 0;
        mesh.max_extents[a] = a < nd ? static_cast<float>(d[a] - 1) : 0;
    }
    mesh.nnodes = d[0] * d[1] * d[2];
}

// Refills the same members on each call, so a pointer from an earlier call sees the new contents.
DBquadvar *Quad::variable(bool zonal)
{
    int nd = mesh.ndims;
    var.ndims = nd;
    var.nels = 1;
    for (int a = 0; a < 3; ++a) {
        // An axis has one zone fewer than nodes: 3 x 3 nodes give 2 * 2 * 1 = 4 zone values, 0.5
        // to 3.5.
        var.dims[a] = a < nd ? mesh.dims[a] - (zonal ? 1 : 0) : 1;
        var.nels *= var.dims[a];
        var.align[a] = zonal ? 0.5f : 0.0f;
    }
    values.resize(var.nels);
    for (int n = 0; n < var.nels; ++n)
        values[n] = n + 0.5f;
    vals[0] = values.data();
    var.vals = vals;
    var.nvals = 1;
    var.datatype = DB_FLOAT;
    return &var;
}

Ucd::Ucd(int nx, int ny, bool three_d, int origin)
{
    int layers = three_d ? 2 : 1;
    for (int k = 0; k < layers; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                c[0].push_back(static_cast<float>(i));
                c[1].push_back(static_cast<float>(j));
                c[2].push_back(static_cast<float>(k));
            }
    int plane = nx * ny;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            int n = i + nx * j;
            // The corners go round the cell: with nx = 3 the cell at (1, 1) has n = 4 and nodes 4,
            // 5, 8, 7.
            zone_nodes.insert(zone_nodes.end(), {n, n + 1, n + 1 + nx, n + nx});
            zoneno.push_back(100 + zone_count);
            ++zone_count;
        }
    zones.ndims = three_d ? 3 : 2;
    zones.nzones = zone_count;
    zones.nshapes = 1;
    zones.shapecnt = &zone_count;
    zones.shapesize = &zone_size;
    zones.nodelist = zone_nodes.data();
    zones.lnodelist = static_cast<int>(zone_nodes.size());
    zones.origin = origin;
    zones.min_index = 0;
    zones.max_index = zone_count - 1;
    zones.zoneno = zoneno.data();
    mesh.zones = &zones;
    if (three_d) {
        for (int layer = 0; layer < 2; ++layer)
            for (int z = 0; z < zone_count; ++z) {
                // Nodes of the second layer follow the whole first layer, so adding nx * ny moves
                // a quadrilateral from z = 0 to z = 1.
                for (int k = 0; k < 4; ++k)
                    face_nodes.push_back(zone_nodes[4 * z + k] + layer * plane);
                // This is the zone's index from 0, not its number from zoneno, which starts at
                // 100.
                face_zone.push_back(z);
                ++face_count;
            }
        faces.ndims = 3;
        faces.nfaces = face_count;
        faces.origin = origin;
        faces.nodelist = face_nodes.data();
        faces.lnodelist = static_cast<int>(face_nodes.size());
        faces.nshapes = 1;
        faces.shapecnt = &face_count;
        faces.shapesize = &face_size;
        faces.zoneno = face_zone.data();
        mesh.faces = &faces;
    }
    mesh.ndims = three_d ? 3 : 2;
    mesh.nnodes = static_cast<int>(c[0].size());
    mesh.origin = origin;
    for (int a = 0; a < 3; ++a)
        mesh.coords[a] = a < mesh.ndims ? c[a].data() : nullptr;
    mesh.max_extents[0] = static_cast<float>(nx - 1);
    mesh.max_extents[1] = static_cast<float>(ny - 1);
}

Points::Points(int n)
{
    for (int i = 0; i < n; ++i) {
        c[0].push_back(static_cast<float>(i));
        c[1].push_back(static_cast<float>(2 * i));
        values.push_back(static_cast<float>(i) * 10);
    }
    mesh.ndims = 2;
    mesh.nels = n;
    mesh.coords[0] = c[0].data(), mesh.coords[1] = c[1].data();
    vals[0] = values.data();
    var.vals = vals;
    var.nvals = 1;
    var.nels = n;
}

LabelOptions options()
{
    LabelOptions o{};
    o.color = 3;
    o.height = 0.02f;
    o.type_n = 1;
    std::strcpy(o.string, "*");
    o.hjust = 236, o.vjust = 236;
    o.base = 2.0;
    o.nlabels = 0;
    return o;
}

std::vector<Label> labels(const std::vector<RuvElement *> &els)
{
    std::vector<Label> out;
    for (RuvElement *e : els) {
        if (e->type != RUV_EL_ANNOT_TEXT_SET && e->type != RUV_EL_ANNOT_TEXT_SET3)
            continue;
        auto *d = static_cast<RuvAnnotTextSetData *>(ruv_element_data(e));
        // A reference record has 4 floats in 2-D and 6 in 3-D.
        int per = e->type == RUV_EL_ANNOT_TEXT_SET ? 4 : 6;
        const char *s = d->strings;
        for (int n = 0; n < d->count; ++n) {
            Label l;
            l.text = s;
            // The texts lie end to end, each closed by its own null byte.
            s += std::strlen(s) + 1;
            l.ref.assign(d->refs + per * n, d->refs + per * (n + 1));
            out.push_back(l);
        }
    }
    return out;
}

}  // namespace lblocks
