// Size checks of blocks, re-centring of whole records, ghost layers and
// the centring of quad blocks for plots.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_checks.h"

namespace {

using fx::Point;

// Gives each position its own value; the checks of sizes depend on dims and index ranges, not on
// these values.
float ramp(int, int i, int j, int) { return float(i + 10 * j); }

// A 2-D quad block of 10 x 10 nodes with one variable whose real index
// range along x is 0..hi.
QMD *block_with_range(int hi, bool zonal)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(10, 0, 1), fx::axis(10, 0, 1)});
    DBquadvar *v = fx::quad_var("v", 2, zonal ? fx::zone_dims(m) : fx::node_dims(m), zonal, 1, ramp);
    // Set after the variable is built, so that the range can disagree with the dims. With 10 nodes
    // the last real index is 9 for nodal data and 8 for zonal data; other values of hi make a
    // faulty block. Callers free only the block returned.
    v->max_index[0] = hi;
    return fx::qmd(m, {v});
}

TEST(CheckDims, RealRangesOfVariablesFollowTheirCentring)
{
    // Ten nodes bound nine zones, so 8 is right for zonal data and 9 is one too many. For nodal
    // data the same 8 is one too few, which shows that the range has to match exactly and is not
    // merely limited.
    QMD *ok = block_with_range(8, true);
    EXPECT_EQ(QMD_CheckDims(ok), 0);
    QMD *bad = block_with_range(9, true);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QMD_CheckDims(bad), -1); }),
              "Korvex Error: Quad variable's dimensions not consistent with its mesh's dimensions. "
              "(zone-centered indexing invalidates the variable)\n");
    QMD *nodal = block_with_range(8, false);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QMD_CheckDims(nodal), -1); }),
              "Korvex Error: Quad variable's dimensions not consistent with its mesh's dimensions. "
              "(node-centered indexing invalidates the variable)\n");
    // The material fits the mesh's 9 x 9 zones, and the species is measured against the material:
    // only its second dimension, numbered 1, is reported.
    ok->mat = fx::material(2, {9, 9, 1}, std::vector<int>(81, 1));
    ok->matspecies = fx::species(2, {9, 8, 1});
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QMD_CheckDims(ok), -1); }),
              "Korvex Error: Species' dimensions (8) for dimension 1 not consistent with its "
              "material's dimensions (9)\n");
    // The species is still wrong at this point, yet only the strides are reported: the material is
    // checked before the species and the first failure ends the check. The packed stride would be
    // 9.
    ok->mat->stride[1] = 10;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(QMD_CheckDims(ok), -1); }),
              "Korvex Error: Material's strides not consistent with its mesh's strides\n");
    // A missing block passes as consistent.
    EXPECT_EQ(QMD_CheckDims(nullptr), 0);
    QMD_Free(ok);
    QMD_Free(bad);
    QMD_Free(nodal);
}

// A numbered quad block whose variable has the wrong number of dimensions.
QMD *bad_quad_block(int block_no)
{
    // The index range 9 is right for nodal data, so the dimension count changed below is the
    // block's only fault.
    QMD *q = block_with_range(9, false);
    q->mesh->block_no = block_no;
    q->vars[0]->ndims = 3;
    return q;
}

TEST(CheckSizes, ManyBadBlocksGiveOneDetailAndTheList)
{
    // The first failure among numbered blocks is told in full and later ones only by number. The
    // closing list repeats block 4, which already had its detail, and leaves out the good first
    // block.
    MWD *m = fx::mwd({block_with_range(9, false), bad_quad_block(4), bad_quad_block(7), bad_quad_block(9)});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid quadvar for block 4. The quadvar has 3 dimensions while its "
                   "mesh has 2 dimensions.\n\n"
                   "Korvex Error: Other blocks have size problems as well.  The list of blocks with "
                   "errors is:\n4 7 9 \n");
    // The list starts empty at every check.
    MWD_Free(m);
    // A single failure gives no list. The blocks 4 and 9 of the check before must not appear, so
    // the record of failures cannot be carried from call to call.
    m = fx::mwd({bad_quad_block(7)});
    err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid quadvar for block 7. The quadvar has 3 dimensions while its "
                   "mesh has 2 dimensions.\n\n");
    MWD_Free(m);
}

TEST(CheckSizes, OneBlockFailingTwiceIsListedTwice)
{
    QMD *q = bad_quad_block(4);
    // A second fault in the same block: 9 x 8 does not fit a mesh of 10 x 10 nodes. Failures are
    // recorded one by one rather than per block, so this one adds another 4 to the list, and its
    // own detail is not printed because the variable's was.
    q->mat = fx::material(2, {9, 8, 1}, std::vector<int>(72, 1));
    MWD *m = fx::mwd({q});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid quadvar for block 4. The quadvar has 3 dimensions while its "
                   "mesh has 2 dimensions.\n\n"
                   "Korvex Error: Other blocks have size problems as well.  The list of blocks with "
                   "errors is:\n4 4 \n");
    MWD_Free(m);
}

TEST(CheckSizes, SingleBlocksTellEveryFailure)
{
    // A block number of -1 means no number, so there is nothing to list and each failure is
    // printed in full, in the order variable, material, species.
    QMD *q = bad_quad_block(-1);
    q->mat = fx::material(2, {9, 8, 1}, std::vector<int>(72, 1));
    q->matspecies = fx::species(2, {9, 8, 1});
    MWD *m = fx::mwd({q});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid quadvar. The quadvar has 3 dimensions while its mesh has 2 "
                   "dimensions.\n\n"
                   "Korvex Error: Invalid material.  The material has dimensions (9,8) while its mesh "
                   "has dimensions (10,10).\n\n"
                   "Korvex Error: Invalid species.  The species has dimensions (9,8) while its mesh "
                   "has dimensions (10,10).\n\n");
    MWD_Free(m);
}

TEST(CheckSizes, SpeciesOfANumberedThreeDimensionalBlock)
{
    DBquadmesh *mesh = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(3, 0, 1), fx::axis(3, 0, 1)});
    mesh->block_no = 5;
    QMD *q = fx::qmd(mesh);
    // The 2 x 2 x 2 material fits the zones of 3 x 3 x 3 nodes, leaving the species as the only
    // failure. It is wrong along the third axis alone, so a check of just two dimensions would
    // miss it.
    q->mat = fx::material(3, {2, 2, 2}, std::vector<int>(8, 1));
    q->matspecies = fx::species(3, {2, 2, 3});
    MWD *m = fx::mwd({q});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid species for block 5.  Invalid species. The species has "
                   "dimensions (2,2,3) while its mesh has dimensions (3,3,3).\n\n");
    MWD_Free(m);
}

TEST(CheckSizes, UcdAndPointVariables)
{
    DBucdmesh *um = fx::ucd_grid(4, 4, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    // A zonal variable may have a value for each of the 9 zones or only for the 8 real ones, so
    // "real" and "all" both pass.
    um->zones->min_index = 1;  // 9 zones, 8 real
    auto f = [](int, int) { return 0.0f; };
    UMD *u = fx::umd(um, {fx::ucd_var("real", DB_ZONECENT, 8, 1, f), fx::ucd_var("all", DB_ZONECENT, 9, 1, f),
                          fx::ucd_var("node", DB_NODECENT, 16, 1, f)});
    MWD *m = fx::mwd({}, {u});
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), 0); }), "");
    // 7 matches neither accepted count, and 15 is one short of the 4 x 4 nodes. The mesh has no
    // block number, so both failures are written out.
    u->vars[1]->nels = 7;
    u->vars[2]->nels = 15;  // fewer values than nodes
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid ucdvar. The zone-centered ucdvar has 7 elements while its "
                   "mesh has 9 zones and 8 real zones.\n"
                   "Korvex Error: Invalid ucdvar. The node-centered ucdvar has 15 elements while its "
                   "mesh has 16 nodes.\n");
    MWD_Free(m);

    // Two points against three values. The block carries a number, so the message names it, and as
    // the only failure it brings no list.
    DBpointmesh *pm = fx::point_mesh(2, {{0, 0, 0}, {1, 0, 0}});
    pm->block_no = 2;
    PMD *p = fx::pmd(pm, {fx::point_var("p", 3, 1, f)});
    m = fx::mwd({}, {}, {p});
    err = fx::err_of([&] { EXPECT_EQ(MWD_CheckSizes(m), -1); });
    EXPECT_EQ(err, "Korvex Error: Invalid pointvar for block 2. The pointvar has 3 elements while its "
                   "mesh has 2 points.\n");
    MWD_Free(m);
    // An empty record has nothing wrong with it and passes, unlike in MWD_Center, which takes null
    // for an error.
    EXPECT_EQ(MWD_CheckSizes(nullptr), 0);
}

TEST(CenterRecord, ZonalUcdVectorGoesToTheNodes)
{
    DBucdmesh *um = fx::ucd_grid(3, 2, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    // Two zones side by side: component c holds c in the first and c + 10 in the second.
    UMD *u = fx::umd(um, {fx::ucd_var("v", DB_ZONECENT, 2, 3, [](int c, int z) { return float(c + 10 * z); })});
    QMD *q = block_with_range(9, false);
    MWD *m = fx::mwd({q}, {u});
    ASSERT_EQ(MWD_Center(m, 110), 0);
    // Fetched from the block after the call, so the test holds whether centring changes the
    // variable or puts another in its place. The last check of the centring below reads it afresh
    // for the same reason.
    const DBucdvar *v = u->vars[0];
    EXPECT_EQ(v->centering, DB_NODECENT);
    EXPECT_EQ(v->nels, 6);
    // The middle nodes touch both zones and get the mean, c + 5; the outer ones copy their only
    // zone. Both node rows are alike because there is one row of zones.
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(std::vector<float>(fx::vals(v, c), fx::vals(v, c) + 6),
                  (std::vector<float>{float(c), c + 5.0f, c + 10.0f, float(c), c + 5.0f, c + 10.0f}));
    // One call handles the quad and the ucd blocks of a record. Quad variables show their centring
    // in align, 0 at the nodes and 0.5 at the zones, where ucd variables carry a centering field.
    EXPECT_EQ(q->vars[0]->align[0], 0.0f);
    ASSERT_EQ(MWD_Center(m, 111), 0);
    EXPECT_EQ(q->vars[0]->align[0], 0.5f);
    EXPECT_EQ(u->vars[0]->centering, DB_ZONECENT);
    EXPECT_EQ(fx::err_of([] { EXPECT_EQ(MWD_Center(nullptr, 110), -1); }),
              "Korvex Error: (MWD_Center) Internal Error.  Bad Arguments.\n");
    MWD_Free(m);
}

TEST(GhostLayers, NextToTheRealRangeCopiesTheNearestReal)
{
    DBquadmesh *m = fx::curv_mesh(2, {5, 4, 1}, [](int i, int j, int) { return Point{float(i), float(j), 0}; });
    // The real nodes are columns 1 to 2 and rows 0 to 2 of the 5 x 4 grid. That leaves one ghost
    // column on the left, two on the right and one ghost row at the top, to show how far the
    // filling reaches.
    m->min_index[0] = 1;
    m->max_index[0] = 2;
    m->max_index[1] = 2;
    ASSERT_EQ(QM_FillGhostLayers(m), 0);
    const float *x = static_cast<float *>(m->coords[0]), *y = static_cast<float *>(m->coords[1]);
    EXPECT_EQ(x[0 * 5 + 0], 1.0f);  // column 0 takes column 1
    EXPECT_EQ(x[1 * 5 + 3], 2.0f);  // column 3 takes column 2
    EXPECT_EQ(x[1 * 5 + 4], 4.0f);  // two columns away: untouched
    EXPECT_EQ(y[3 * 5 + 1], 2.0f);  // row 3 takes row 2 over the real columns
    // Column 0 lies outside the real columns, so its entry in row 3 keeps its own y of 3: ghost
    // corners are not filled.
    EXPECT_EQ(y[3 * 5 + 0], 3.0f);
    DBFreeQuadmesh(m);
    DBquadmesh *r = fx::rect_mesh({{9, 1, 2, 9}, {0, 1}});
    r->min_index[0] = 1;
    r->max_index[0] = 2;
    ASSERT_EQ(QM_FillGhostLayers(r), 0);
    // A rectilinear mesh has one list of coordinates per axis, where the nearest real value
    // replaces the neighbouring ghost: 9 1 2 9 becomes 1 1 2 2.
    EXPECT_EQ(std::vector<float>(static_cast<float *>(r->coords[0]), static_cast<float *>(r->coords[0]) + 4),
              (std::vector<float>{1, 1, 2, 2}));
    // The mesh itself stays two-dimensional, only the count is changed, and the call is expected
    // to refuse it.
    r->ndims = 3;
    EXPECT_EQ(QM_FillGhostLayers(r), -1);
    DBFreeQuadmesh(r);
}

TEST(PlotCenter, ZonalDataBecomesNodalOnTheDualMesh)
{
    // 4 x 3 nodes, 3 x 2 zones holding the zone index i + 3j.
    DBquadmesh *mesh = fx::rect_mesh({{0, 1, 3, 6}, {0, 2, 4}});
    DBquadvar *v = fx::quad_var("z", 2, {3, 2, 1}, true, 1, [](int, int i, int j, int) { return float(i + 3 * j); });
    QMD *q = fx::qmd(mesh, {v});
    q->mat = fx::material(2, {3, 2, 1}, {1, 2, 1, 2, 1, 2});
    ASSERT_EQ(QMD_PlotCenter(q, 110), 0);
    // The dual of the widened mesh: the old nodes at both ends, zone
    // centres in between.
    EXPECT_EQ(mesh->dims[0], 5);
    EXPECT_EQ(mesh->dims[1], 4);
    // Repeating the end nodes gives 0 0 1 3 6 6, whose midpoints are 0, 0.5, 2, 4.5 and 6. The
    // dual thus reaches the old boundary instead of stopping at the outermost zone centres.
    EXPECT_EQ(std::vector<float>(static_cast<float *>(mesh->coords[0]), static_cast<float *>(mesh->coords[0]) + 5),
              (std::vector<float>{0, 0.5f, 2, 4.5f, 6}));
    EXPECT_EQ(mesh->max_index[0], 4);
    EXPECT_EQ(v->dims[0], 5);
    EXPECT_EQ(v->dims[1], 4);
    EXPECT_EQ(v->nels, 20);
    EXPECT_EQ(v->max_index[1], 3);
    EXPECT_EQ(v->align[0], 0.0f);
    // Zone values are not averaged: each sits at its own centre, and the surrounding layer repeats
    // the nearest one, turning 3 x 2 values into 5 x 4.
    const float want[20] = {0, 0, 1, 2, 2, 0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 3, 3, 4, 5, 5};
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 20), std::vector<float>(want, want + 20));
    EXPECT_EQ(q->mat->dims[0], 5);
    // The material is widened along with the variables. Its last entry is the corner of the new
    // layer and repeats the last zone, (2, 1), of material 2.
    EXPECT_EQ(q->mat->matlist[19], 2);
    EXPECT_EQ(q->mat->mix_zone, nullptr);
    QMD_Free(q);
}

TEST(PlotCenter, NodeSizedZonalStorageIsWidenedLikeZoneSized)
{
    DBquadmesh *mesh = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(3, 0, 1)});
    // Zone (i, j) at node position (i, j); the last row and column hold no zone.
    DBquadvar *v = fx::quad_var("z", 2, {3, 3, 1}, true, 1,
                                [](int, int i, int j, int) { return i < 2 && j < 2 ? float(1 + i + 2 * j) : -99.0f; });
    // The real range is the only sign that the last row and column hold no zones, because dims
    // equal those of the nodes.
    v->max_index[0] = v->max_index[1] = 1;
    QMD *q = fx::qmd(mesh, {v});
    ASSERT_EQ(QMD_PlotCenter(q, 110), 0);
    ASSERT_EQ(v->dims[0], 4);
    ASSERT_EQ(v->nels, 16);
    // Four zones per side result, 2 real ones and a layer at each end. The -99 fillers must not
    // appear: the layer has to repeat the last real zone and not what is stored next to it.
    const float want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 16), std::vector<float>(want, want + 16));
    QMD_Free(q);
}

TEST(PlotCenter, RefusesWhatItCannotCentre)
{
    QMD *q = block_with_range(8, true);
    // Plot centring goes to the nodes only, so 111 is refused.
    EXPECT_EQ(QMD_PlotCenter(q, 111), -1);
    // The variable is now zonal along x and nodal along y; a mixed centring gets a code of its
    // own, -2.
    q->vars[0]->align[1] = 0.0f;
    EXPECT_EQ(QMD_PlotCenter(q, 110), -2);
    QMD_Free(q);
    QMD *nodal = block_with_range(9, false);
    // Nodal data needs no dual mesh: the call succeeds and the mesh keeps its 10 nodes.
    EXPECT_EQ(QMD_PlotCenter(nodal, 110), 0);
    EXPECT_EQ(nodal->mesh->dims[0], 10);
    QMD_Free(nodal);
    EXPECT_EQ(QMD_PlotCenter(nullptr, 110), 0);
    // A strided variable keeps its storage: only the mesh becomes the dual.
    QMD *strided = block_with_range(8, true);
    strided->vars[0]->stride[0] = 2;
    EXPECT_EQ(QMD_PlotCenter(strided, 110), 2);
    // The mesh is not widened here: 10 nodes become the 9 zone centres, which match the 9 stored
    // zones, where widening would have given 11. The return value 2 sets this case apart from
    // plain success.
    EXPECT_EQ(strided->mesh->dims[0], 9);
    EXPECT_EQ(strided->vars[0]->dims[0], 9);
    QMD_Free(strided);
}

}  // namespace
