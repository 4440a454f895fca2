// Writes DIR/flow.brek for the flow plot checks: the swirl
// (-(y - 1), x - 1, 0.3) on ucd meshes of [0, 2] x [0, 2] x [0, 1] made of
// tetrahedra (`tets`) and of every solid (`mixed`) and on a rectilinear
// quad mesh of the same box (`box`); and the field (1, 0, 0) on a row of
// four unit cubes along x, the middle two polyhedra (`poly`).  Variables
// are named after their mesh with "_v".
//   kvx_flow_meshes DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/streams/stream_blocks.h"

namespace {

void must(int rc, const char *what)
{
    if (rc != 0) {
        fprintf(stderr, "kvx_flow_meshes: %s failed: %s\n", what, DBErrorText());
        exit(1);
    }
}

void swirl(double x, double y, double, double v[4])
{
    v[0] = -(y - 1);
    v[1] = x - 1;
    v[2] = 0.3;
}

void east(double, double, double, double v[4])
{
    v[0] = 1;
    v[1] = v[2] = 0;
}

void put_ucd(DBfile *f, const std::string &name, const UcdBlock &u)
{
    const std::string zl = name + "_zl", var = name + "_v";
    must(DBPutZonelist2(f, zl.c_str(), u.zl.nzones, 3, u.nodelist.data(), int(u.nodelist.size()), 0, 0,
                        0, u.shapetype.data(), u.shapesize.data(), u.shapecnt.data(),
                        int(u.shapecnt.size()), nullptr),
         zl.c_str());
    const void *coords[3] = {u.coord[0].data(), u.coord[1].data(), u.coord[2].data()};
    must(DBPutUcdmesh(f, name.c_str(), 3, nullptr, coords, u.mesh.nnodes, u.zl.nzones, zl.c_str(),
                      nullptr, DB_FLOAT, nullptr),
         name.c_str());
    const std::string parts[3] = {var + "_x", var + "_y", var + "_z"};
    const char *names[3] = {parts[0].c_str(), parts[1].c_str(), parts[2].c_str()};
    const void *vals[3] = {u.vals[0].data(), u.vals[1].data(), u.vals[2].data()};
    must(DBPutUcdvar(f, var.c_str(), name.c_str(), 3, names, vals, u.mesh.nnodes, nullptr, 0,
                     DB_FLOAT, DB_NODECENT, nullptr),
         var.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kvx_flow_meshes DIR\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/flow.brek";
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "Korvex flow meshes", DB_HXF);
    if (!f) {
        fprintf(stderr, "kvx_flow_meshes: cannot create %s\n", path.c_str());
        return 1;
    }
    const auto xy = axis(0, 2, 5), z = axis(0, 1, 3);
    put_ucd(f, "tets", *solid_block(xy, xy, z, [](int, int) { return 't'; }, swirl, 3));
    put_ucd(f, "mixed", *solid_block(xy, xy, z, [](int i, int j) { return "hpyt"[(i + 2 * j) % 4]; },
                                     swirl, 3));

    put_ucd(f, "poly", *polyhedra_row(east));

    auto box = rect_block({xy, xy, z}, swirl, 3);
    const void *coords[3] = {box->coord[0].data(), box->coord[1].data(), box->coord[2].data()};
    const int dims[3] = {5, 5, 3};
    must(DBPutQuadmesh(f, "box", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), "box");
    const char *names[3] = {"box_v_x", "box_v_y", "box_v_z"};
    const void *vals[3] = {box->vals[0].data(), box->vals[1].data(), box->vals[2].data()};
    must(DBPutQuadvar(f, "box_v", "box", 3, names, vals, dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT,
                      nullptr),
         "box_v");
    must(DBClose(f), "close");
    return 0;
}
