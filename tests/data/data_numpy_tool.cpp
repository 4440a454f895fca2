// Writes the inputs and results of the multi-block data operations on
// analytic fields as .npy files into the directory given, for
// data_vs_numpy.py to check with numpy.  Arrays stored first index fastest
// are written with the shape (nz, ny, nx).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_quad.h"
#include "engine/program/layers.h"
#include "tests/data/data_fixtures.h"
#include "tests/data/npy_write.h"

namespace {

// Runs five operations, or pairs of them, on small analytic inputs and saves the numbers before
// and after, so that they can be recomputed elsewhere. Each test function builds its own blocks,
// narrows their index ranges, writes the inputs, calls the engine and writes the results. The
// conversions change a block in place, so the inputs have to be written before the call. The
// writers share the output directory held here, which main sets before it runs the first test.
std::string dir;

void write_npy(const std::string &name, const void *data, const char *descr, std::vector<int> shape)
{
    npy_write(dir + "/" + name + ".npy", data, descr, shape);
}

// Reads three dims whatever the rank of the array. The reversal lets the data go out untransposed,
// since npy's usual order has the last index fastest: dims {5, 4, 3} become shape (3, 4, 5).
void write_floats(const std::string &name, const float *v, const int *dims)
{
    write_npy(name, v, "<f4", {dims[2], dims[1], dims[0]});
}

void write_ints(const std::string &name, std::vector<int> v)
{
    write_npy(name, v.data(), "<i4", {static_cast<int>(v.size())});
}


// Distance from a point over the nodes of a rectilinear mesh.
float distance_at(const DBquadmesh *m, int i, int j, int k)
{
    // A rectilinear mesh keeps one coordinate array per axis, so x is indexed by i alone, y by j
    // and z by k. A curvilinear mesh could not be passed here.
    const float *x = static_cast<float *>(m->coords[0]), *y = static_cast<float *>(m->coords[1]),
                *z = static_cast<float *>(m->coords[2]);
    // The point is (1.3, 0.7, -0.4), hence the plus sign in the z term.
    return std::sqrt((x[i] - 1.3f) * (x[i] - 1.3f) + (y[j] - 0.7f) * (y[j] - 0.7f) +
                     (z[k] + 0.4f) * (z[k] + 0.4f));
}

// Gives 9 x 7 x 5 nodes. The steps grow along x (0.1, 0.3, 0.5, ...) and z but are equal along y,
// so interpolating by index and by position gives different numbers.
DBquadmesh *stretched_mesh()
{
    std::vector<float> ax, ay, az;
    for (int i = 0; i < 9; i++)
        ax.push_back(0.1f * i * i);
    for (int j = 0; j < 7; j++)
        ay.push_back(-1.0f + 0.5f * j);
    for (int k = 0; k < 5; k++)
        az.push_back(std::exp(0.3f * k));
    return fx::rect_mesh({ax, ay, az});
}

void node_to_zone()
{
    DBquadmesh *m = stretched_mesh();
    DBquadvar *v = fx::quad_var("d", 3, fx::node_dims(m), false, 1,
                                [m](int, int i, int j, int k) { return distance_at(m, i, j, k); });
    // The real range becomes i 1..7, j 1..5 and k 0..4 out of 9 x 7 x 5 nodes, leaving a border in
    // i and j but none in k.
    v->min_index[0] = v->min_index[1] = 1;
    v->max_index[0] = 7;
    v->max_index[1] = 5;
    write_floats("n2z_in", fx::vals(v), v->dims);
    write_ints("n2z_in_range", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                                v->max_index[1], v->max_index[2]});
    QV_NodeToZone(v, m);
    // The dims are read from the variable again, because the conversion may have changed them
    // along with the values and the range.
    write_floats("n2z_out", fx::vals(v), v->dims);
    write_ints("n2z_out_range", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                                 v->max_index[1], v->max_index[2], v->nels});
    DBFreeQuadvar(v);
    DBFreeQuadmesh(m);
}

void zone_to_node()
{
    DBquadmesh *m = stretched_mesh();
    // A rotation about z at the zone centres: (-y, x, 0) and its first
    // component written out.
    std::array<int, 3> zd = fx::zone_dims(m);
    const float *x = static_cast<float *>(m->coords[0]), *y = static_cast<float *>(m->coords[1]);
    // Zone i lies between nodes i and i + 1. With 8 zones over 9 nodes in x, the last access is
    // x[8], so the field must be evaluated over zone dims, not node dims.
    DBquadvar *v = fx::quad_var("rot", 3, zd, true, 3, [&](int c, int i, int j, int) {
        float xc = 0.5f * (x[i] + x[i + 1]), yc = 0.5f * (y[j] + y[j + 1]);
        return c == 0 ? -yc : (c == 1 ? xc : 0.0f);
    });
    // Here the border is in i and k, while j keeps its full range: i 1..6 of 0..7, k 1..2 of 0..3.
    v->min_index[0] = 1;
    v->min_index[2] = 1;
    v->max_index[0] = 6;
    v->max_index[2] = 2;
    // The third component is zero everywhere, so the first two are enough to compare.
    for (int c = 0; c < 2; c++)
        write_floats("z2n_in" + std::to_string(c), fx::vals(v, c), v->dims);
    write_ints("z2n_in_range", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                                v->max_index[1], v->max_index[2]});
    QV_ZoneToNode(v, m);
    for (int c = 0; c < 2; c++)
        write_floats("z2n_out" + std::to_string(c), fx::vals(v, c), v->dims);
    write_ints("z2n_out_range", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                                 v->max_index[1], v->max_index[2], v->nels});
    DBFreeQuadvar(v);
    DBFreeQuadmesh(m);
}

void curvilinear_dual_and_extents()
{
    auto at = [](int i, int j, int k) {
        // The z term 0.05 i j makes height depend on i and j as well, so no coordinate follows
        // from a single index.
        float r = 1.0f + 0.3f * i, t = 0.2f * j, z = 0.5f * k + 0.05f * i * j;
        return fx::Point{r * std::cos(t), r * std::sin(t), z};
    };
    DBquadmesh *m = fx::curv_mesh(3, {6, 5, 4}, at);
    m->min_index[0] = 1;
    m->max_index[1] = 3;
    // The extents are computed after the range is narrowed to i from 1 and j up to 3, and written
    // before QM_Center replaces the coordinates.
    QM_CalcExtents(m);
    for (int c = 0; c < 3; c++)
        write_floats("curv_in" + std::to_string(c), static_cast<float *>(m->coords[c]), m->dims);
    write_npy("curv_extents", m->min_extents, "<f4", {3});
    write_npy("curv_extents_max", m->max_extents, "<f4", {3});
    const int centering[3] = {111, 110, 111};
    QM_Center(m, centering);
    for (int c = 0; c < 3; c++)
        write_floats("curv_out" + std::to_string(c), static_cast<float *>(m->coords[c]), m->dims);
    write_ints("curv_out_index", {m->min_index[0], m->min_index[1], m->min_index[2], m->max_index[0],
                                  m->max_index[1], m->max_index[2], m->nnodes});
    DBFreeQuadmesh(m);
}

void variable_range()
{
    DBquadmesh *m = stretched_mesh();
    DBquadvar *v = fx::quad_var("d", 3, fx::node_dims(m), false, 1,
                                [m](int, int i, int j, int k) { return distance_at(m, i, j, k); });
    v->min_index[0] = 2;
    v->max_index[1] = 4;
    v->min_index[2] = 1;
    // The MWD takes over the mesh and the variable through the QMD, which is why MWD_Free is the
    // one release at the end.
    MWD *mwd = fx::mwd({fx::qmd(m, {v})});
    float range[2];
    MWD_VarRange(mwd, 0, 0, &range[0], &range[1]);
    write_floats("range_in", fx::vals(v), v->dims);
    write_ints("range_box", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                             v->max_index[1], v->max_index[2]});
    write_npy("range_out", range, "<f4", {2});
    MWD_Free(mwd);
}

void padding_and_subarrays()
{
    const int dims[3] = {5, 4, 3};
    std::vector<float> a(60);
    for (int n = 0; n < 60; n++)
        a[n] = std::sin(0.37f * n) * 10;
    write_floats("pad_in", a.data(), dims);
    int err;
    float *p = static_cast<float *>(PadGhostLayer(a.data(), dims, 3, DB_FLOAT, &err));
    // One layer is added on both sides of each axis, so 5 x 4 x 3 grows to 7 x 6 x 5.
    const int pdims[3] = {7, 6, 5};
    write_floats("pad_out", p, pdims);
    free(p);

    // The same array read first index fastest, then last index fastest.
    const int min[3] = {1, 0, 1}, max[3] = {4, 3, 2}, step[3] = {2, 3, 1};
    int od[3], os[3];
    // These strides place element (i, j, k) at i + 5 j + 20 k, so (1, 0, 1) is a[21]. With the
    // strides used further down, the same element is a[13].
    const int first[3] = {1, 5, 20};
    float *s = float_subarray(a.data(), 3, dims, first, min, max, step, od, os);
    std::vector<float> packed(od[0] * od[1] * od[2]);
    for (int k = 0; k < od[2]; k++)
        for (int j = 0; j < od[1]; j++)
            for (int i = 0; i < od[0]; i++)
                packed[i + od[0] * (j + od[1] * k)] = s[i * os[0] + j * os[1] + k * os[2]];
    // Copying through the returned strides puts the result in one fixed order, whatever layout the
    // subarray came in.
    write_floats("sub_first", packed.data(), od);
    free(s);
    const int last[3] = {12, 3, 1};  // element (i, j, k) at 12 i + 3 j + k, dims (5, 4, 3)
    s = float_subarray(a.data(), 3, dims, last, min, max, step, od, os);
    // The packed buffer is reused at its first size, which relies on the same min, max and step
    // giving the same od again.
    for (int k = 0; k < od[2]; k++)
        for (int j = 0; j < od[1]; j++)
            for (int i = 0; i < od[0]; i++)
                packed[i + od[0] * (j + od[1] * k)] = s[i * os[0] + j * os[1] + k * os[2]];
    write_floats("sub_last", packed.data(), od);
    write_ints("sub_params", {min[0], min[1], min[2], max[0], max[1], max[2], step[0], step[1], step[2]});
    free(s);
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    dir = argv[1];
    node_to_zone();
    zone_to_node();
    curvilinear_dual_and_extents();
    variable_range();
    padding_and_subarrays();
    return 0;
}
