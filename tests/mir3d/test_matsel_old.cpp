// Material selection of the old algorithm: the selected region of a 3-D ucd
// block as a closed surface (iso-surface pieces and caps), the single-corner
// hexahedron, polygon output, and blocks it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/operators/matsel_old.h"
#include "engine/plots/plot.h"
#include "tests/mir3d/closure_checker.h"
#include "tests/mir3d/samples3d.h"
#include "tests/ruv_drivers/driver_test_util.h"

namespace {


// A hexahedral ucd block with its outer faces and material.
UMD *hex_block(const Ucd3Sample &s, const FaceList3 &f)
{
    UMD *u = UMD_New();
    DBucdmesh *m = DBAllocUcdmesh();
    m->datatype = DB_FLOAT;
    m->ndims = 3;
    m->nnodes = static_cast<int>(s.x.size());
    m->coords[0] = copy_of(s.x);
    m->coords[1] = copy_of(s.y);
    m->coords[2] = copy_of(s.z);
    DBzonelist *zl = DBAllocZonelist();
    zl->ndims = 3;
    zl->nzones = s.nzones;
    zl->nshapes = 1;
    zl->shapecnt = copy_of(s.shapecnt);
    zl->shapesize = copy_of(s.shapesize);
    zl->shapetype = copy_of(s.shapetype);
    zl->nodelist = copy_of(s.nodelist);
    zl->lnodelist = static_cast<int>(s.nodelist.size());
    zl->min_index = 0;
    zl->max_index = s.nzones - 1;
    m->zones = zl;
    DBfacelist *fl = DBAllocFacelist();
    fl->ndims = 3;
    fl->nfaces = f.nfaces;
    fl->nshapes = 1;
    fl->shapecnt = copy_of(std::vector<int>{f.nfaces});
    fl->shapesize = copy_of(std::vector<int>{4});
    fl->nodelist = copy_of(f.nodelist);
    fl->lnodelist = static_cast<int>(f.nodelist.size());
    fl->zoneno = copy_of(f.zoneno);
    m->faces = fl;
    u->mesh = m;
    DBmaterial *mat = DBAllocMaterial();
    mat->ndims = 1;
    mat->dims[0] = s.nzones;
    mat->nmat = 2;
    mat->matnos = copy_of(std::vector<int>{1, 2});
    mat->matlist = copy_of(s.mat.matlist);
    mat->mixlen = s.mat.mixlen();
    mat->datatype = DB_FLOAT;
    mat->mix_vf = copy_of(s.mat.mix_vf);
    mat->mix_next = copy_of(s.mat.mix_next);
    mat->mix_mat = copy_of(s.mat.mix_mat);
    u->mat = mat;
    return u;
}

// The face list's triangles as ASCII STL.
void write_faces(const UMD *u, const std::string &path)
{
    const DBucdmesh *m = u->mesh;
    const DBfacelist *f = m->faces;
    const float *c[3] = {static_cast<const float *>(m->coords[0]),
                         static_cast<const float *>(m->coords[1]),
                         static_cast<const float *>(m->coords[2])};
    std::ofstream out(path);
    out << "solid s\n";
    long pos = 0;
    for (int g = 0; g < f->nshapes; g++)
        for (int k = 0; k < f->shapecnt[g]; k++, pos += f->shapesize[g])
            for (int t = 1; t + 1 < f->shapesize[g]; t++) {  // fans
                out << "facet normal 0 0 0\nouter loop\n";
                for (int q : {0, t, t + 1}) {
                    const int n = f->nodelist[pos + q];
                    char line[128];
                    std::snprintf(line, sizeof line, "vertex %.9g %.9g %.9g\n", c[0][n], c[1][n],
                                  c[2][n]);
                    out << line;
                }
                out << "endloop\nendfacet\n";
            }
    out << "endsolid s\n";
}

class OldSelection : public FileDriverTest {
protected:
    double closed_volume(const UMD *u, const std::string &name, std::string *text)
    {
        const std::string path = dir.file(name);
        write_faces(u, path);
        std::string out;
        if (check_closure(path, "", &out) != 0) {
            *text = out;
            return -1;
        }
        std::smatch mm;
        *text = out;
        if (!std::regex_search(out, mm, std::regex(R"(parts 1 volume (\S+))"))) return -1;
        return std::stod(mm[1]);
    }
};

// The slab on hexahedra: a closed surface around the material-1 zones and,
// in the mixed layer, the part where the averaged fraction reaches 0.501.
TEST_F(OldSelection, SlabRegionIsClosed)
{
    const Grid3 g = make_slab(6, 0.37);
    const Ucd3Sample s = make_ucd3(g, UcdKind::HEX);
    UMD *u = hex_block(s, outer_faces(g, s));
    const int sel[1] = {1};
    UMD *out = nullptr;
    ASSERT_EQ(UMD_MatselOld(u, sel, 1, 0.501f, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->mesh->faces->shapesize[0], 3);
    std::string text;
    const double v = closed_volume(out, "slab.stl", &text);
    EXPECT_GT(v, 0) << text;
    // The node averages along x run 1, 1, (1 + f) / 2, f / 2, 0 around the
    // mixed layer (f = 0.22): the region ends between the first two
    // values below 0.501.
    const double f = 0.37 * 6 - 2, h = 1.0 / 6;
    const double a = (1 + f) / 2, b = f / 2;
    const double x = 2 * h + h * (a - 0.501) / (a - b);
    EXPECT_NEAR(v, x, 1e-5) << text;
    UMD_Free(out);
    UMD_Free(u);
}

// One hexahedron with only corner 0 inside: one iso-surface triangle on
// edges 0-1, 3-0 and 0-4, and a cap on each of the three faces at corner 0
// using the same three points.
TEST_F(OldSelection, CornerZeroHexahedron)
{
    const float x[8] = {0, 1, 1, 0, 0, 1, 1, 0}, y[8] = {0, 0, 1, 1, 0, 0, 1, 1},
                z[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Ucd3Sample s;
    s.x.assign(x, x + 8);
    s.y.assign(y, y + 8);
    s.z.assign(z, z + 8);
    s.nodelist = {0, 1, 2, 3, 4, 5, 6, 7};
    s.shapecnt = {1};
    s.shapesize = {8};
    s.shapetype = {38};
    s.nzones = 1;
    s.mat = make_material({{{1, 0.5f}, {2, 0.5f}}});
    FaceList3 f;
    f.nodelist = {0, 1, 2, 3, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0, 0, 4, 5, 1, 7, 6, 5, 4};
    f.zoneno = {0, 0, 0, 0, 0, 0};
    f.nfaces = 6;
    // A tetrahedron of material 1 hangs on node 0 (nodes 0, 8, 9, 10) in a
    // group of its own that is not cut, so that node 0 averages
    // (0.3 + 1) / 2 = 0.65 and the hexahedron's other nodes 0.3.
    s.x.insert(s.x.end(), {-1, 0, 0});
    s.y.insert(s.y.end(), {0, -1, 0});
    s.z.insert(s.z.end(), {0, 0, -1});
    Ucd3Sample two = s;
    two.nodelist = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10};
    two.nzones = 2;
    two.mat = make_material({{{1, 0.3f}, {2, 0.7f}}, {{1, 1.0f}}});
    UMD *u = hex_block(two, f);
    DBzonelist *zl = u->mesh->zones;
    std::free(zl->shapecnt);
    std::free(zl->shapesize);
    std::free(zl->shapetype);
    zl->nshapes = 2;
    zl->shapecnt = copy_of(std::vector<int>{1, 1});
    zl->shapesize = copy_of(std::vector<int>{8, 4});
    zl->shapetype = copy_of(std::vector<int>{38, 34});
    zl->max_index = 0;  // the tetrahedron's group is not cut
    const int sel[1] = {1};
    UMD *out = nullptr;
    ASSERT_EQ(UMD_MatselOld(u, sel, 1, 0.501f, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    const DBfacelist *fl = out->mesh->faces;
    ASSERT_EQ(fl->shapecnt[0], 4);  // one iso-surface triangle, three caps
    // Four nodes: node 0 copied and the three edge points, shared.
    EXPECT_EQ(out->mesh->nnodes, 4);
    const float *px = static_cast<const float *>(out->mesh->coords[0]);
    const float *py = static_cast<const float *>(out->mesh->coords[1]);
    const float *pz = static_cast<const float *>(out->mesh->coords[2]);
    // The edge points lie at t = (0.501 - 0.65) / (0.3 - 0.65) along the edges.
    const float t = (0.501f - 0.65f) / (0.3f - 0.65f);
    int on_x = 0, on_y = 0, on_z = 0;
    for (int n = 0; n < 4; n++) {
        on_x += std::fabs(px[n] - t) < 1e-5 && py[n] == 0 && pz[n] == 0;
        on_y += std::fabs(py[n] - t) < 1e-5 && px[n] == 0 && pz[n] == 0;
        on_z += std::fabs(pz[n] - t) < 1e-5 && px[n] == 0 && py[n] == 0;
    }
    EXPECT_EQ(on_x + on_y + on_z, 3);
    UMD_Free(out);
    UMD_Free(u);
}

// With the mesh flag the surface comes as polygons: a face with two
// opposite corners inside gives one hexagon, and copied nodes keep their
// old numbers.
TEST_F(OldSelection, PolygonOutputKeepsOldNodeNumbers)
{
    const Grid3 g = make_slab(4, 0.6);
    const Ucd3Sample s = make_ucd3(g, UcdKind::HEX);
    UMD *u = hex_block(s, outer_faces(g, s));
    const int sel[1] = {1};
    UMD *out = nullptr;
    ASSERT_EQ(UMD_MatselOld(u, sel, 1, 0.501f, 1, &out), 0);
    ASSERT_NE(out, nullptr);
    const DBfacelist *fl = out->mesh->faces;
    ASSERT_EQ(fl->nshapes, 4);
    ASSERT_NE(fl->nodeno, nullptr);
    int copied = 0;
    for (int k = 0; k < fl->lnodelist; k++)
        if (fl->nodeno[k] >= 0) {
            copied++;
            const float *ox = static_cast<const float *>(u->mesh->coords[0]);
            const float *nx = static_cast<const float *>(out->mesh->coords[0]);
            EXPECT_EQ(nx[fl->nodelist[k]], ox[fl->nodeno[k]]);
        }
    EXPECT_GT(copied, 0);
    // Fanned, the polygons close the region too.
    std::string text;
    EXPECT_GT(closed_volume(out, "poly.stl", &text), 0) << text;
    UMD_Free(out);
    UMD_Free(u);
}

// A block without mixed zones keeps the outer faces of the selected
// material's zones and the old nodes.
TEST_F(OldSelection, CleanBlockKeepsItsMaterialsFaces)
{
    const Grid3 g = make_slab(4, 0.5);  // two clean layers of each material
    const Ucd3Sample s = make_ucd3(g, UcdKind::HEX);
    const FaceList3 f = outer_faces(g, s);
    UMD *u = hex_block(s, f);
    const int sel[1] = {1};
    UMD *out = nullptr;
    ASSERT_EQ(UMD_MatselOld(u, sel, 1, 0.501f, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->mesh->nnodes, u->mesh->nnodes);
    int want = 0;
    for (int k = 0; k < f.nfaces; k++) want += s.mat.matlist[f.zoneno[k]] == 1;
    EXPECT_EQ(out->mesh->faces->nfaces, want);
    UMD_Free(out);
    UMD_Free(u);
}

// A 3-D quad block is never masked: the data stay as they were.
TEST_F(OldSelection, QuadBlocksOf3dDataAreLeftAlone)
{
    MWD *mwd = MWD_New();
    QMD *q = QMD_New();
    q->mesh = DBAllocQuadmesh();
    q->mesh->ndims = 3;
    mwd->qmd = static_cast<QMD **>(std::malloc(sizeof(QMD *)));
    mwd->qmd[0] = q;
    mwd->nqmesh = 1;
    const int sel[1] = {1};
    EXPECT_EQ(MWD_MatselOld(mwd, sel, 1, 0), 0);
    EXPECT_EQ(mwd->nqmesh, 1);
    EXPECT_EQ(mwd->qmd[0], q);
    MWD_Free(mwd);
}

}  // namespace
