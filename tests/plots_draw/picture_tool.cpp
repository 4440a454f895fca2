// Draws pseudocolor and mesh plots of the sample database in window 1 and
// saves each picture through the off-screen driver as DIR/NAME.ppm, with
// DIR/NAME.txt telling check_pictures.py what to look for: the palette,
// the map from world to device, and per zone (2-D) or per outer face cell
// (3-D) its centre, its value and its outward normal, and the midpoints
// of mesh edges.
//
// usage: picture_tool DIR
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "tests/plots_draw/plot_op_nodes.h"
#include "engine/plots/plot.h"
#include "engine/windows/options.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "engine/program/layers.h"
#include "ruv/ruv.h"
#include "tests/plots_draw/scene.h"

namespace {

// Where the pictures go, and how many steps went wrong. Failures are counted rather than ending
// the run, so the remaining pictures are still made and main reports the total through its exit
// status.
std::string dir;
int failures = 0;

// One place to look at in the picture: centre c, expected value and unit normal n, which is (0, 0,
// 1) throughout in 2-D.
struct Sample {
    float c[3];
    float value;
    float n[3];
};

// What write puts into the text file. polys is filled by ucd3 alone, and edges by the two 2-D
// routines.
struct Picture {
    float range[2];
    std::vector<std::vector<float>> polys;   // outer faces of a ucd block: x y z per node
    std::vector<Sample> cells;
    std::vector<std::array<float, 3>> edges;
};

// Coordinates and values come as untyped pointers and are read as float, so the sample data has to
// be stored in single precision.
const float *fc(void *p) { return static_cast<const float *>(p); }

// Zones and edge midpoints of a 2-D quad block (rectilinear or not).
void quad2(const QMD *q, Picture &pic)
{
    const DBquadmesh *m = q->mesh;
    const DBquadvar *v = q->vars[0];
    // A collinear mesh has one array per axis, indexed by i or j alone; otherwise each array holds
    // a value for every node, with i running fastest.
    bool rect = m->coordtype == DB_COLLINEAR;
    int nx = m->dims[0];
    auto node = [&](int i, int j, float *p) {
        p[0] = rect ? fc(m->coords[0])[i] : fc(m->coords[0])[i + nx * j];
        p[1] = rect ? fc(m->coords[1])[j] : fc(m->coords[1])[i + nx * j];
        p[2] = 0;
    };
    const float *vals = fc(v->vals[0]);
    // min_index and max_index are node indices, both included, so the zones between them stop one
    // short of max_index.
    for (int j = m->min_index[1]; j < m->max_index[1]; ++j)
        for (int i = m->min_index[0]; i < m->max_index[0]; ++i) {
            Sample s{{0, 0, 0}, vals[i * v->stride[0] + j * v->stride[1]], {0, 0, 1}};
            float p[3];
            // The two bits of c pick the corners (0,0), (1,0), (0,1) and (1,1). Their order does
            // not matter for an average.
            for (int c = 0; c < 4; ++c) {
                node(i + (c & 1), j + (c >> 1), p);
                s.c[0] += p[0] / 4, s.c[1] += p[1] / 4;
            }
            pic.cells.push_back(s);
            // Only the edge from (i, j) to (i + 1, j) is sampled for each zone, which leaves out
            // the edges along j and the top row.
            float a[3], b[3];
            node(i, j, a), node(i + 1, j, b);
            pic.edges.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0});
        }
}

void ucd2(const UMD *u, Picture &pic)
{
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = m->zones;
    const float *vals = fc(u->vars[0]->vals[0]);
    // nodes moves on by one zone's size with each zone while zone counts across all shape groups,
    // since the values are indexed by zone over the whole block. The node numbers index the
    // coordinates directly, so they must start from 0.
    const int *nodes = zl->nodelist;
    int zone = 0;
    for (int s = 0; s < zl->nshapes; ++s)
        for (int z = 0; z < zl->shapecnt[s]; ++z, ++zone, nodes += zl->shapesize[s]) {
            int size = zl->shapesize[s];
            Sample smp{{0, 0, 0}, vals[zone], {0, 0, 1}};
            for (int k = 0; k < size; ++k) {
                smp.c[0] += fc(m->coords[0])[nodes[k]] / size;
                smp.c[1] += fc(m->coords[1])[nodes[k]] / size;
            }
            pic.cells.push_back(smp);
            for (int k = 0; k < size; ++k) {
                // The remainder closes the polygon from its last node to its first. An edge
                // between two zones is listed by both.
                int a = nodes[k], b = nodes[(k + 1) % size];
                pic.edges.push_back({(fc(m->coords[0])[a] + fc(m->coords[0])[b]) / 2,
                                     (fc(m->coords[1])[a] + fc(m->coords[1])[b]) / 2, 0});
            }
        }
}

// Outer face cells of a 3-D quad block, each with the zone behind it.
void quad3(const QMD *q, Picture &pic)
{
    const DBquadmesh *m = q->mesh;
    const DBquadvar *v = q->vars[0];
    bool rect = m->coordtype == DB_COLLINEAR;
    auto node = [&](int i, int j, int k, float *p) {
        int idx[3] = {i, j, k};
        for (int a = 0; a < 3; ++a)
            p[a] = rect ? fc(m->coords[a])[idx[a]]
                        : fc(m->coords[a])[i + m->dims[0] * (j + m->dims[1] * k)];
    };
    const float *vals = fc(v->vals[0]);
    float centre[3] = {0, 0, 0}, p[3];
    // The mean of the block's eight outer corners. It serves only to tell the outward side of each
    // face from the inward one.
    for (int c = 0; c < 8; ++c) {
        node(c & 1 ? m->max_index[0] : m->min_index[0], c & 2 ? m->max_index[1] : m->min_index[1],
             c & 4 ? m->max_index[2] : m->min_index[2], p);
        for (int a = 0; a < 3; ++a)
            centre[a] += p[a] / 8;
    }
    for (int d = 0; d < 3; ++d) {
        // The two axes lying in the face, taken in cyclic order: for d = 1 they are 2 and 0.
        int a = (d + 1) % 3, b = (d + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            int at = side ? m->max_index[d] : m->min_index[d];
            // A zone is numbered by its lower node, so the zone behind the upper face is max_index
            // - 1, while the one behind the lower face has the face's own index.
            int zone_at = side ? m->max_index[d] - 1 : m->min_index[d];
            for (int ib = m->min_index[b]; ib < m->max_index[b]; ++ib)
                for (int ia = m->min_index[a]; ia < m->max_index[a]; ++ia) {
                    Sample s{{0, 0, 0}, 0, {0, 0, 0}};
                    float corner[4][3];
                    for (int c = 0; c < 4; ++c) {
                        int idx[3];
                        // The corners go round the cell as (0,0), (1,0), (1,1), (0,1), so that 0-2
                        // and 1-3 are its diagonals for the normal below.
                        idx[d] = at, idx[a] = ia + (c == 1 || c == 2), idx[b] = ib + (c >= 2);
                        node(idx[0], idx[1], idx[2], corner[c]);
                        for (int t = 0; t < 3; ++t)
                            s.c[t] += corner[c][t] / 4;
                    }
                    int z[3];
                    z[d] = zone_at, z[a] = ia, z[b] = ib;
                    s.value = vals[z[0] * v->stride[0] + z[1] * v->stride[1] + z[2] * v->stride[2]];
                    // The cross product of the two diagonals is normal to the cell, and gives a
                    // sensible mean direction even when its four corners are not in one plane.
                    float e[3], f[3];
                    for (int t = 0; t < 3; ++t)
                        e[t] = corner[2][t] - corner[0][t], f[t] = corner[3][t] - corner[1][t];
                    s.n[0] = e[1] * f[2] - e[2] * f[1];
                    s.n[1] = e[2] * f[0] - e[0] * f[2];
                    s.n[2] = e[0] * f[1] - e[1] * f[0];
                    // Positive when the normal points away from the block's centre. Otherwise it
                    // is turned round in the same step that scales it to unit length.
                    float out = 0;
                    for (int t = 0; t < 3; ++t)
                        out += s.n[t] * (s.c[t] - centre[t]);
                    float len = std::sqrt(s.n[0] * s.n[0] + s.n[1] * s.n[1] + s.n[2] * s.n[2]);
                    for (int t = 0; t < 3; ++t)
                        s.n[t] *= (out < 0 ? -1 : 1) / len;
                    pic.cells.push_back(s);
                }
        }
    }
}

void ucd3(const UMD *u, Picture &pic)
{
    const DBucdmesh *m = u->mesh;
    const DBfacelist *fl = m->faces;
    const float *vals = fc(u->vars[0]->vals[0]);
    const int *nodes = fl->nodelist;
    int face = 0;
    // The mean of all nodes, used like the block centre in quad3 to choose the outward side.
    float centre[3] = {0, 0, 0};
    for (int n = 0; n < m->nnodes; ++n)
        for (int a = 0; a < 3; ++a)
            centre[a] += fc(m->coords[a])[n] / m->nnodes;
    // Walks the outer faces group by group. face counts across the groups because zoneno, which
    // gives the zone behind each face, is one list for them all.
    for (int s = 0; s < fl->nshapes; ++s)
        for (int f = 0; f < fl->shapecnt[s]; ++f, ++face, nodes += fl->shapesize[s]) {
            int size = fl->shapesize[s];
            Sample smp{{0, 0, 0}, vals[fl->zoneno[face]], {0, 0, 0}};
            float p[3][3];
            for (int k = 0; k < size; ++k)
                for (int a = 0; a < 3; ++a) {
                    float x = fc(m->coords[a])[nodes[k]];
                    smp.c[a] += x / size;
                    // The first three nodes are enough for the normal of a flat face, whether it
                    // has three nodes or more.
                    if (k < 3)
                        p[k][a] = x;
                }
            float e[3], g[3];
            for (int a = 0; a < 3; ++a)
                e[a] = p[1][a] - p[0][a], g[a] = p[2][a] - p[0][a];
            float n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), out = 0;
            for (int a = 0; a < 3; ++a)
                out += n[a] * (smp.c[a] - centre[a]);
            for (int a = 0; a < 3; ++a)
                smp.n[a] = n[a] * (out < 0 ? -1 : 1) / len;
            pic.cells.push_back(smp);
            std::vector<float> poly;
            for (int k = 0; k < size; ++k)
                for (int a = 0; a < 3; ++a)
                    poly.push_back(fc(m->coords[a])[nodes[k]]);
            pic.polys.push_back(poly);
        }
}

// Writes one item per line, each led by a word saying what it is. It reads the palette and view of
// the window as they are now, so it has to run before the window is cleared or turned again.
void write(const std::string &name, const Picture &pic)
{
    FILE *f = std::fopen((dir + "/" + name + ".txt").c_str(), "w");
    if (!f) {
        ++failures;
        return;
    }
    std::fprintf(f, "size %d %d\n", scene::WIDTH, scene::HEIGHT);
    const ViewState &v = GetDisplayState(0)->view;
    for (int i = 0; i < PALETTE_SIZE; ++i)
        std::fprintf(f, "palette %.6f %.6f %.6f\n", v.palette[0][i], v.palette[1][i], v.palette[2][i]);
    // World points at device (0,0,0), (1,0,0), (0,1,0), (0,0,1) of the
    // plots' view (index 1): the map is affine for parallel views.
    const double dev[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // An affine map is fixed by its value at the origin and at one point along each axis, so these
    // four lines describe it fully.
    for (const auto &d : dev) {
        int err = 0;
        double w[3] = {0, 0, 0};
        PMapDeviceToWorld3(1, 1, d[0], d[1], d[2], &err, &w[0], &w[1], &w[2]);
        // The line is written all the same, so the file keeps its four device lines.
        if (err)
            ++failures;
        std::fprintf(f, "device %.9g %.9g %.9g %.9g %.9g %.9g\n", d[0], d[1], d[2], w[0], w[1], w[2]);
    }
    std::fprintf(f, "range %.9g %.9g\n", pic.range[0], pic.range[1]);
    // Nine significant digits bring a float back exactly when read.
    for (const Sample &s : pic.cells)
        std::fprintf(f, "cell %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.c[0], s.c[1], s.c[2], s.value, s.n[0],
                     s.n[1], s.n[2]);
    for (const auto &p : pic.polys) {
        std::fprintf(f, "poly");
        for (float x : p)
            std::fprintf(f, " %.9g", x);
        std::fprintf(f, "\n");
    }
    for (const auto &e : pic.edges)
        std::fprintf(f, "edge %.7g %.7g %.7g\n", e[0], e[1], e[2]);
    std::fclose(f);
}

// One picture: a pseudocolor plot of var and a mesh plot of mesh; with
// mirror_x, the pseudocolor plot carries a reflect operator about its x
// maximum, and every cell is also looked for in the mirrored copy.
void picture(const std::string &name, const char *file, const char *subdir, const char *var,
             const char *mesh, bool three_d, bool mirror_x = false)
{
    bool opened = scene::open_sample(file, subdir);
    ExpNode *reflect = nullptr;
    if (opened && mirror_x) {
        // The operator goes into the window's pseudocolor options before plot_pc is called, which
        // is how the plot comes to carry it.
        reflect = make_plot_op(POP_REFLECT, {{POP_LEAF_BOUNDARY, {2}}});
        PlotOps &ops = GetDisplayState(0)->options.pc.pops;
        ops.ops[0] = PlotOp{POP_OPTION, POP_VALUE_NODE, 1, 0, 0, reflect};
        ops.count = 1;
    }
    int pc = opened ? scene::plot_pc(var, 1, 0) : -1;
    // Reset whether or not the plot succeeded, so that the operator stays out of later pseudocolor
    // plots.
    GetDisplayState(0)->options.pc.pops.count = 0;
    // The order matters: the mesh is plotted only once the file is open and the pseudocolor plot
    // has been drawn.
    if (!opened || pc != 0 ||
        scene::plot_mesh(mesh) != 0) {
        std::fprintf(stderr, "%s: the plots were not drawn\n", name.c_str());
        ++failures;
        return;
    }
    // The turn comes before both the saving and write, so the device map in the text file belongs
    // to the view in the picture.
    if (three_d) {
        // Turned so that three sides of a box face the viewer.
        RotateView(0, 35, 'x');
        RotateView(0, -30, 'y');
    }
    if (scene::save(dir + "/" + name) != 0) {
        std::fprintf(stderr, "%s: not saved\n", name.c_str());
        ++failures;
        return;
    }
    MWD *data = nullptr;
    const char *names[1] = {var};
    // The expected values are read from the window's database afresh and not taken from what was
    // drawn, so that an error in the plotting shows up as a difference.
    if (MWD_Read(GetWindowDB(0), names, 1, &data) != 0) {
        ++failures;
        return;
    }
    Picture pic;
    MWD_VarRange(data, 0, 0, &pic.range[0], &pic.range[1]);
    for (int b = 0; b < data->nqmesh; ++b)
        three_d ? quad3(data->qmd[b], pic) : quad2(data->qmd[b], pic);
    for (int b = 0; b < data->numesh; ++b)
        three_d ? ucd3(data->umd[b], pic) : ucd2(data->umd[b], pic);
    if (three_d)
        pic.edges.clear();
    if (mirror_x) {
        float xmax = data->max_extents[0];
        // The count is fixed before the loop because the loop appends to the same list. Each cell
        // is copied before the append, which may move the list's storage. With xmax = 3 a centre
        // at x = 0.5 is also looked for at 2 * 3 - 0.5 = 5.5; value and normal stay the same.
        size_t n = pic.cells.size();
        for (size_t i = 0; i < n; ++i) {
            Sample s = pic.cells[i];
            s.c[0] = 2 * xmax - s.c[0];
            pic.cells.push_back(s);
        }
    }
    write(name, pic);
    // The window is cleared first, since the plot in it was made with this operator, and only then
    // is the node freed.
    if (reflect) {
        clear(0);
        free_plot_op(reflect);
    }
    MWD_Free(data);
}

}  // namespace

int main(int argc, char **argv)
{
    // Comes before all other engine calls, including those inside picture.
    InstallLayers();
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_tool DIR\n");
        return 2;
    }
    dir = argv[1];
    picture("rect2d", "quad.brek", nullptr, "rect2d_lin", "rect2d", false);
    picture("curv2d", "quad.brek", "/curv", "curv2d_theta", "curv2d", false);
    picture("ucd2d", "ucd.brek", nullptr, "ucd2d_lin", "ucd2d", false);
    picture("rect3d", "quad.brek", nullptr, "rect3d_lin", "rect3d", true);
    picture("curv3d", "quad.brek", "/curv", "curv3d_mean", "curv3d", true);
    picture("ucd3d", "ucd.brek", nullptr, "ucd3d_lin", "ucd3d", true);
    // The same variable and mesh as the first picture, so the two differ only by the mirrored
    // copy.
    picture("rect2d_reflect", "quad.brek", nullptr, "rect2d_lin", "rect2d", false, true);
    // 1 means that at least one step failed, 2 is kept for wrong usage.
    return failures ? 1 : 0;
}
