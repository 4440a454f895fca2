// Quad meshes and variables: conformity, alignment, copies, storage order,
// extents, displacement, coordinate and constant variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_quad.h"

namespace {

using fx::Point;

// Steps of 2, 3 and -1 along the axes make a mixed-up index show: (1, 0, 0) gives 3 but (0, 1, 0)
// gives 4. The component is ignored, so all components of a variable hold the same numbers.
float linear(int, int i, int j, int k) { return 1.0f + 2.0f * i + 3.0f * j - 1.0f * k; }

TEST(QuadConformity, DimsMayDifferByOne)
{
    // Node counts are 5 x 4, 4 x 3 and 3 x 4. The second is one short of the first on both axes,
    // as zones are to nodes, and conforms; the third is two short on its first axis and does not.
    DBquadmesh *a = fx::rect_mesh({fx::axis(5, 0, 1), fx::axis(4, 0, 1)});
    DBquadmesh *b = fx::rect_mesh({fx::axis(4, 0, 1), fx::axis(3, 0, 1)});
    DBquadmesh *c = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(4, 0, 1)});
    EXPECT_EQ(DBEquivQuadMesh(a, b, 110), 0);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadMesh(a, c, 111), -1); }),
              "Korvex Error: Quad meshes do not have the equivalent dimensions\n");
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadMesh(a, nullptr, 0), -1); }),
              "Korvex Error: Quad meshes not equivalent because one is empty\n");
    // The dimensions of a and b were accepted above, so the major order alone can cause this
    // refusal.
    b->major_order = 1;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadMesh(a, b, 0), -1); }),
              "Korvex Error: Quad meshes do not have the same major order for their coordinate arrays\n");
    // Put back first, otherwise the major order message would come again in place of the one about
    // planar.
    b->major_order = 0;
    b->planar = 1;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadMesh(a, b, 0), -1); }),
              "Korvex Error: Quad meshes do not have same zone area/volume specification\n");
    DBFreeQuadmesh(a);
    DBFreeQuadmesh(b);
    DBFreeQuadmesh(c);
}

// A single component conforms with three, as a scalar does with a vector, but three against two is
// refused although neither grid nor centring differs.
TEST(QuadConformity, OneComponentGoesWithAnyNumber)
{
    DBquadvar *s = fx::quad_var("s", 2, {4, 3, 1}, false, 1, linear);
    DBquadvar *v = fx::quad_var("v", 2, {4, 3, 1}, false, 3, linear);
    DBquadvar *w = fx::quad_var("w", 2, {4, 3, 1}, false, 2, linear);
    EXPECT_EQ(DBEquivQuadVar(s, v, 0), 0);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadVar(v, w, 0), -1); }),
              "Korvex Error: Quad variables do not have conformable data arrays\n");
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadVar(nullptr, w, 0), -1); }),
              "Korvex Error: Quad variables no equivalent because one is empty\n");
    DBFreeQuadvar(s);
    DBFreeQuadvar(v);
    DBFreeQuadvar(w);
}

TEST(QuadAlign, NodalVariableIsCutToTheZones)
{
    // Five by four nodes enclose four by three zones, so a has one value too many on each axis and
    // b already sits on the zones.
    DBquadvar *a = fx::quad_var("a", 2, {5, 4, 1}, false, 1, linear);
    DBquadvar *b = fx::quad_var("b", 2, {4, 3, 1}, true, 1, linear);
    // Filled with -1 so that the zeros expected below prove that the call wrote all six entries.
    // The halves stand in the first two places, for the two axes on which a moves; b does not move
    // and gets zeros.
    float shifts[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(DBAlignQuadVar(a, b, shifts), 0);
    EXPECT_EQ(a->dims[0], 4);
    EXPECT_EQ(a->dims[1], 3);
    // 4 * 3 values remain, and the last valid index on each axis falls to 3 and 2 along with the
    // dims.
    EXPECT_EQ(a->nels, 12);
    EXPECT_EQ(a->max_index[0], 3);
    EXPECT_EQ(a->max_index[1], 2);
    for (int d = 0; d < 2; d++) {
        EXPECT_EQ(a->align[d], 0.5f);
        EXPECT_EQ(b->align[d], 0.5f);
    }
    EXPECT_EQ(std::vector<float>(shifts, shifts + 6), (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0}));
    // The last column and row are gone; the rest keep their places.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fx::vals(a)[j * 4 + i], linear(0, i, j, 0));
    DBFreeQuadvar(a);
    DBFreeQuadvar(b);
}

TEST(QuadAlign, AnAxisTooShortToCutIsRefused)
{
    // The first axis has a single value, so cutting one off would leave none.
    DBquadvar *v = fx::quad_var("v", 2, {1, 3, 1}, false, 1, linear);
    const float half[3] = {0.5f, 0.5f, 0};
    EXPECT_EQ(QV_Realign(v, half), -1);
    // The second axis could have been cut on its own. It still has its 3 values, so a refused call
    // leaves the dims as they were and the data in place.
    EXPECT_EQ(v->dims[1], 3);
    EXPECT_NE(v->vals[0], nullptr);
    DBFreeQuadvar(v);
}

TEST(QuadCopy, MeshAndVariableCopiesOwnTheirArrays)
{
    DBquadmesh *src = fx::curv_mesh(2, {3, 2, 1}, [](int i, int j, int) { return Point{float(i), float(j * j), 0}; });
    DBquadmesh *dst = DBAllocQuadmesh();
    ASSERT_EQ(DBCopyQuadMesh(dst, src), 0);
    // The copy has an array of its own with equal contents. Both meshes are freed below, which
    // would release an array twice if the two shared it.
    EXPECT_NE(dst->coords[1], src->coords[1]);
    EXPECT_EQ(std::memcmp(dst->coords[1], src->coords[1], 6 * sizeof(float)), 0);
    EXPECT_STREQ(dst->labels[1], "Y");
    EXPECT_EQ(dst->max_index[0], 2);
    DBFreeQuadmesh(src);
    DBFreeQuadmesh(dst);

    DBquadmesh *bad = fx::rect_mesh({fx::axis(2, 0, 1)});
    // A coordinate type that the copy does not know. The target stays the caller's after the
    // failure and is still freed here.
    bad->coordtype = 7;
    dst = DBAllocQuadmesh();
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBCopyQuadMesh(dst, bad), -1); }),
              "Korvex Error: (DBCopyQuadMesh) Invalid Quad Mesh coordinate type\n");
    DBFreeQuadmesh(bad);
    DBFreeQuadmesh(dst);

    DBquadvar *v = fx::quad_var("v", 2, {2, 2, 1}, true, 2, linear);
    v->mixlen = 1;
    // One mixed value for each of the two components. Only the second is set to 9, so a copy that
    // took just the first array would be noticed.
    v->mixvals = static_cast<void **>(calloc(2, sizeof(void *)));
    v->mixvals[0] = calloc(1, sizeof(float));
    v->mixvals[1] = calloc(1, sizeof(float));
    static_cast<float *>(v->mixvals[1])[0] = 9;
    DBquadvar *c = DBAllocQuadvar();
    EXPECT_EQ(QV_Copy(c, v), 0);
    // The table of component pointers must be new as well, not only the arrays it points to.
    EXPECT_NE(c->vals, v->vals);
    EXPECT_EQ(fx::vals(c, 1)[3], fx::vals(v, 1)[3]);
    EXPECT_EQ(static_cast<float *>(c->mixvals[1])[0], 9.0f);
    EXPECT_EQ(c->align[1], 0.5f);
    DBFreeQuadvar(v);
    DBFreeQuadvar(c);
}

TEST(QuadOrder, SwappingTwiceGivesTheArraysBack)
{
    DBquadmesh *m = fx::curv_mesh(2, {3, 2, 1}, [](int i, int j, int) { return Point{float(i), float(10 * j), 0}; });
    m->major_order = 1;  // as if the file stored it last index fastest
    std::vector<float> x(static_cast<float *>(m->coords[0]), static_cast<float *>(m->coords[0]) + 6);
    ASSERT_EQ(QM_SwapMajorOrder(m), 0);
    EXPECT_EQ(m->major_order, 0);
    // Three nodes on the first axis, now the fastest, so a step on the second axis skips 3 values.
    EXPECT_EQ(m->stride[1], 3);
    ASSERT_EQ(QM_SwapMajorOrder(m), 0);
    EXPECT_EQ(m->major_order, 1);
    // Compared with the values saved before the first swap: the second swap must undo the first
    // exactly, in the flag and in the data.
    EXPECT_EQ(std::vector<float>(static_cast<float *>(m->coords[0]), static_cast<float *>(m->coords[0]) + 6), x);
    DBFreeQuadmesh(m);
    DBquadmesh *rect = fx::rect_mesh({fx::axis(2, 0, 1), fx::axis(2, 0, 1)});
    // A rectilinear mesh keeps one separate array per axis, so there is no node by node storage to
    // turn round and the call is refused.
    EXPECT_EQ(QM_SwapMajorOrder(rect), -1);
    DBFreeQuadmesh(rect);

    // A variable stored (i, j) at i*2 + j, dims (3, 2), becomes first index
    // fastest.
    DBquadvar *v = fx::quad_var("v", 2, {3, 2, 1}, false, 1, [](int, int, int, int) { return 0.0f; });
    float stored[6] = {0, 1, 10, 11, 20, 21};  // value 10*i + j
    // Overwrites the zeros that the fixture was given, because the values are wanted here in the
    // other storage order.
    std::memcpy(v->vals[0], stored, sizeof stored);
    v->major_order = 1;
    ASSERT_EQ(QV_SwapMajorOrder(v), 0);
    // Element (1, 0) moves from place 1*2 + 0 = 2 to place 1 + 3*0 = 1, and (0, 1) from place 1 to
    // place 0 + 3*1 = 3.
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 6), (std::vector<float>{0, 10, 20, 1, 11, 21}));
    EXPECT_EQ(v->stride[0], 1);
    EXPECT_EQ(v->stride[1], 3);
    DBFreeQuadvar(v);
}

TEST(QuadExtents, CoverTheRealNodesOnly)
{
    // With min_index 1 and max_index 3, both inclusive, the real nodes on the first axis are 0, 1
    // and 2; -5 and 50 are ghosts. The second axis has no ghosts and counts from end to end.
    DBquadmesh *r = fx::rect_mesh({{-5, 0, 1, 2, 50}, {3, 4, 5}});
    r->min_index[0] = 1;
    r->max_index[0] = 3;
    QM_CalcExtents(r);
    EXPECT_EQ(r->min_extents[0], 0.0f);
    EXPECT_EQ(r->max_extents[0], 2.0f);
    EXPECT_EQ(r->max_extents[1], 5.0f);
    DBFreeQuadmesh(r);
    // The same axes stored high to low.
    r = fx::rect_mesh({{50, 2, 1, 0, -5}, {5, 4, 3}});
    // The real nodes now run 2, 1, 0, so the smallest comes last. Taking the first real node as
    // the minimum would turn the extents round.
    r->min_index[0] = 1;
    r->max_index[0] = 3;
    QM_CalcExtents(r);
    EXPECT_EQ(r->min_extents[0], 0.0f);
    EXPECT_EQ(r->max_extents[0], 2.0f);
    EXPECT_EQ(r->min_extents[1], 3.0f);
    EXPECT_EQ(r->max_extents[1], 5.0f);
    DBFreeQuadmesh(r);
    // A rotated curvilinear grid with a ghost ring far away.
    DBquadmesh *c = fx::curv_mesh(2, {5, 5, 1}, [](int i, int j, int) {
        bool ghost = i == 0 || j == 0 || i == 4 || j == 4;
        return ghost ? Point{100, -100, 0} : Point{float(i - j), float(i + j), 0};
    });
    // The real nodes have i and j from 1 to 3, so x = i - j runs from 1 - 3 = -2 to 3 - 1 = 2 and
    // y = i + j from 2 to 6. One ghost at (100, -100) let in would stretch both axes.
    c->min_index[0] = c->min_index[1] = 1;
    c->max_index[0] = c->max_index[1] = 3;
    QM_CalcExtents(c);
    EXPECT_EQ(c->min_extents[0], -2.0f);
    EXPECT_EQ(c->max_extents[0], 2.0f);
    EXPECT_EQ(c->min_extents[1], 2.0f);
    EXPECT_EQ(c->max_extents[1], 6.0f);
    DBFreeQuadmesh(c);
}

TEST(QuadCoordVar, CoordinatesCombineWithVariablesOfTheMesh)
{
    // Three by two by two nodes, with y taking the values 10 and 15.
    DBquadmesh *m = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 10, 5), fx::axis(2, -1, 2)});
    DBquadvar *f = fx::quad_var("f", 3, fx::node_dims(m), false, 1, linear);
    QMD *q = fx::qmd(m, {f});
    // A second record with the same axes, because the operator puts its result in the record's
    // vars[0], and f must stay intact in q for the comparison further down.
    QMD *coords = fx::qmd(fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 10, 5), fx::axis(2, -1, 2)}));
    ASSERT_EQ(QMD_CoordVar(coords, 1), 0);
    DBquadvar *y = coords->vars[0];
    EXPECT_STREQ(y->name, "ycoord");
    EXPECT_STREQ(y->units, "mm");
    EXPECT_STREQ(y->label, "Y");
    EXPECT_EQ(y->nels, 12);
    // Node (i, j, k) at i + 3*(j + 2*k) holds its y coordinate.
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(fx::vals(y)[i + 3 * (j + 2 * k)], 10.0f + 5 * j);
    // Stored like the mesh's own variables, so coord1(mesh) + f conforms.
    EXPECT_EQ(y->major_order, f->major_order);
    EXPECT_EQ(std::vector<int>(y->stride, y->stride + 3), std::vector<int>(f->stride, f->stride + 3));
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivQuadVar(y, f, 110), 0); }), "");
    // Axes count from 0, so 3 lies past the last axis of a mesh in three dimensions.
    EXPECT_EQ(QMD_CoordVar(q, 3), 1);
    QMD_Free(q);
    QMD_Free(coords);

    QMD *flat = fx::qmd(fx::rect_mesh({fx::axis(2, 0, 1), fx::axis(2, 0, 1)}), {fx::quad_var("f", 2, {2, 2, 1}, false, 1, linear)});
    DBquadvar *before = flat->vars[0];
    // Axis 2 does not exist on a flat mesh. The refusal must come before the old variable is given
    // up, which the unchanged pointer below confirms.
    EXPECT_EQ(QMD_CoordVar(flat, 2), 1);
    EXPECT_EQ(flat->vars[0], before);
    QMD_Free(flat);

    QMD *curv = fx::qmd(fx::curv_mesh(2, {2, 2, 1}, [](int i, int j, int) { return Point{float(i + j), float(i * j), 0}; }));
    ASSERT_EQ(QMD_CoordVar(curv, 0), 0);
    // Here x = i + j, taken straight from the node arrays. The y values would be 0, 0, 0, 1, so
    // picking the wrong component shows.
    EXPECT_EQ(std::vector<float>(fx::vals(curv->vars[0]), fx::vals(curv->vars[0]) + 4), (std::vector<float>{0, 1, 1, 2}));
    QMD_Free(curv);
}

TEST(QuadConst, NodalAndZonalConstants)
{
    // Six by four nodes, so a nodal constant has 24 values and a zonal one 5 * 3 = 15.
    QMD *q = fx::qmd(fx::rect_mesh({fx::axis(6, 0, 1), fx::axis(4, 0, 1)}));
    const float values[3] = {1, 2, 3};
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QM_CreateConst(q, 0, values, 3), 1); }),
              "Korvex Error: (QM_CreateConst) The number of constant dimensions is greater than "
              "the dimensions of the mesh.\n");
    ASSERT_EQ(QM_CreateConst(q, 1, values, 2), 0);
    DBquadvar *v = q->vars[0];
    // The name is made from the values themselves, in braces when there is more than one; a single
    // constant below goes without them.
    EXPECT_STREQ(v->name, "{1.000000,2.000000}");
    EXPECT_STREQ(v->label, v->name);
    EXPECT_EQ(v->dims[0], 5);
    EXPECT_EQ(v->dims[1], 3);
    EXPECT_EQ(v->dims[2], 1);
    EXPECT_EQ(v->nels, 15);
    EXPECT_EQ(v->max_index[0], 4);
    EXPECT_EQ(v->align[2], 0.5f);
    EXPECT_EQ(v->use_specmf, 1000);
    // The last of the 15 values of the second component, to see that the fill reaches the end.
    EXPECT_EQ(fx::vals(v, 1)[14], 2.0f);
    ASSERT_EQ(QM_CreateConst(q, 0, values, 1), 0);
    EXPECT_STREQ(q->vars[0]->name, "1.000000");
    EXPECT_EQ(q->vars[0]->nels, 24);
    // The second constant took the place of the first and was not added to it.
    EXPECT_EQ(q->nvars, 1);
    QMD_Free(q);
}

TEST(QuadDispCoord, RectilinearMeshBecomesCurvilinear)
{
    QMD *q = fx::qmd(fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1)}));
    // A rotation-like displacement (-y, x).
    QMD *d = fx::qmd(fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1)}),
                     {fx::quad_var("d", 2, {3, 2, 1}, false, 2,
                                   [](int c, int i, int j, int) { return c == 0 ? -float(j) : float(i); })});
    // Moved nodes no longer lie on straight axis lines, since x now depends on j and y on i. The
    // mesh has to change from one array per axis to a full set of coordinates for each node.
    ASSERT_EQ(QMD_DispCoord(q, d), 0);
    // Fetched from q after the call, so that the test looks at the mesh the record holds now.
    DBquadmesh *m = q->mesh;
    EXPECT_EQ(m->coordtype, DB_NONCOLLINEAR);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(static_cast<float *>(m->coords[0])[j * 3 + i], float(i - j));
            EXPECT_EQ(static_cast<float *>(m->coords[1])[j * 3 + i], float(j + i));
        }
    // The extents follow the displacement: x is least at node (0, 1), 0 - 1 = -1, and y greatest
    // at node (2, 1), 1 + 2 = 3.
    EXPECT_EQ(m->min_extents[0], -1.0f);
    EXPECT_EQ(m->max_extents[1], 3.0f);
    // A half cell shift on one axis is enough for the displacement to count as not nodal.
    d->vars[0]->align[0] = 0.5f;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QMD_DispCoord(q, d), 1); }),
              "Korvex Error: (DISPCOORD) The second argument does not have node centered data.\n");
    QMD_Free(q);
    QMD_Free(d);
}

TEST(QuadCompare, ComparesShapesAndRealRanges)
{
    DBquadmesh *a = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1)});
    // The same shape moved by 5 along the first axis. The comparison looks at sizes and real index
    // ranges, not at coordinates, and returns 0 for a match.
    DBquadmesh *b = fx::rect_mesh({fx::axis(3, 5, 1), fx::axis(2, 0, 1)});
    EXPECT_EQ(QM_Compare(a, b), 0);
    // The dims still agree; a shorter real range alone makes the meshes differ.
    b->max_index[1] = 0;
    EXPECT_EQ(QM_Compare(a, b), 1);
    DBFreeQuadmesh(a);
    DBFreeQuadmesh(b);
}

}  // namespace
