// fetch_numpy_tool SAMPLES OUT: reads the sample database through MWD_Read
// and writes, as .npy files into OUT, the values read and what re-centring,
// extents and ranges make of them.  fetch_vs_numpy.py recomputes all of it
// from the samples' analytic formulas.  Arrays stored first index fastest
// are written with the shape (nz, ny, nx) of their dimensions; index boxes
// as (min i, min j, min k, max i, max j, max k).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_checks.h"
#include "engine/data/mwd_file.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "engine/program/layers.h"
#include "tests/data/npy_write.h"

namespace {

std::string samples, out;
std::vector<DBfile *> files;

void write_floats(const std::string &name, const float *v, std::vector<int> shape)
{
    npy_write(out + "/" + name + ".npy", v, "<f4", shape);
}

void write_ints(const std::string &name, const std::vector<int> &v)
{
    npy_write(out + "/" + name + ".npy", v.data(), "<i4", {static_cast<int>(v.size())});
}

// The names read from the sample file, its window's database.
MWD *read(const char *file, std::vector<const char *> names)
{
    std::string path = samples + "/" + file;
    DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    if (!db) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    files.push_back(db);
    SetTimeState(0, db, 5, path.c_str());
    MWD *mwd = nullptr;
    if (MWD_Read(db, names.data(), static_cast<int>(names.size()), &mwd) != 0) {
        std::fprintf(stderr, "cannot read %s from %s\n", names[0], path.c_str());
        std::exit(1);
    }
    return mwd;
}

std::vector<int> shape_of(const DBquadvar *v)
{
    std::vector<int> shape;
    for (int d = v->ndims - 1; d >= 0; d--)
        shape.push_back(v->dims[d]);
    return shape;
}

void write_var(const std::string &name, const DBquadvar *v, int comp = 0)
{
    write_floats(name, static_cast<const float *>(v->vals[comp]), shape_of(v));
    write_ints(name + "_box", {v->min_index[0], v->min_index[1], v->min_index[2], v->max_index[0],
                               v->max_index[1], v->max_index[2]});
}

void write_extents(const std::string &name, const MWD *m)
{
    float e[6] = {m->min_extents[0], m->min_extents[1], m->min_extents[2],
                  m->max_extents[0], m->max_extents[1], m->max_extents[2]};
    write_floats(name + "_extents", e, {6});
}

void write_range(const std::string &name, const MWD *m, int var)
{
    float r[2];
    MWD_VarRange(m, var, 0, &r[0], &r[1]);
    write_floats(name + "_range", r, {2});
}

void write_mag_range(const std::string &name, const MWD *m, int var)
{
    float r[2];
    MWD_VarMagRange(m, var, &r[0], &r[1]);
    write_floats(name + "_magrange", r, {2});
}

// A quad variable as read and after re-centring to the other centering.
void quad_recentred(const std::string &name, const char *file, const char *var)
{
    MWD *m = read(file, {var});
    const DBquadvar *v = m->qmd[0]->vars[0];
    bool zonal = v->align[0] != 0.0f;
    write_var(name, v);
    write_range(name, m, 0);
    write_extents(name, m);
    if (MWD_Center(m, zonal ? MWD_NODECENT : MWD_ZONECENT) != 0) {
        std::fprintf(stderr, "cannot re-centre %s\n", var);
        std::exit(1);
    }
    write_var(name + (zonal ? "_node" : "_zone"), m->qmd[0]->vars[0]);
    MWD_Free(m);
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s samples-directory output-directory\n", argv[0]);
        return 2;
    }
    samples = argv[1];
    out = argv[2];
    DBForceSingle(1);

    quad_recentred("r3_dist", "quad.brek", "rect3d_dist");
    quad_recentred("r3_lin", "quad.brek", "rect3d_lin");
    quad_recentred("r2_lin", "quad.brek", "rect2d_lin");
    quad_recentred("c3_sum", "quad.brek", "/curv/curv3d_sum");
    quad_recentred("c3_mean", "quad.brek", "/curv/curv3d_mean");
    quad_recentred("c2_theta", "quad.brek", "/curv/curv2d_theta");

    MWD *m = read("quad.brek", {"rect3d_rot"});
    write_mag_range("r3_rot", m, 0);
    MWD_Free(m);
    m = read("quad.brek", {"rect2d_rot"});
    write_mag_range("r2_rot", m, 0);
    MWD_Free(m);

    // The multi-block mesh over its two files: extents and ranges over the
    // blocks, zonal values re-centred block by block.
    m = read("multi.brek", {"mesh", "dist", "lin"});
    write_extents("multi", m);
    write_range("multi_dist", m, 0);
    write_range("multi_lin", m, 1);
    MWD_Center(m, MWD_NODECENT);
    for (int b = 0; b < m->nqmesh; b++)
        write_var("multi_lin_node" + std::to_string(b), m->qmd[b]->vars[1]);
    MWD_Free(m);

    m = read("ucd.brek", {"ucd3d_dist", "ucd3d_lin"});
    const UMD *u = m->umd[0];
    const DBzonelist *zl = u->mesh->zones;
    write_extents("ucd", m);
    write_range("ucd_dist", m, 0);
    write_ints("ucd_nodelist", std::vector<int>(zl->nodelist, zl->nodelist + zl->lnodelist));
    std::vector<int> shapes;
    for (int s = 0; s < zl->nshapes; s++) {
        shapes.push_back(zl->shapecnt[s]);
        shapes.push_back(zl->shapesize[s]);
    }
    write_ints("ucd_shapes", shapes);
    MWD_Center(m, MWD_NODECENT);
    write_floats("ucd_lin_node", static_cast<const float *>(u->vars[1]->vals[0]), {u->vars[1]->nels});
    MWD_Free(m);

    m = read("point.brek", {"pts_dist"});
    write_extents("pts", m);
    write_range("pts_dist", m, 0);
    MWD_Free(m);

    mvdb_close_all();
    for (DBfile *f : files)
        DBClose(f);
    return 0;
}
