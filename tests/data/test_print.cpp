// Debug printouts of records, blocks and connectivity lists against
// goldens in tests/data/golden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"

namespace {

using fx::Point;

// The array comes from calloc and nothing here frees it: each caller stores it in a list of the
// mesh, and the record built from that mesh takes it along.
int *ints(std::initializer_list<int> v)
{
    int *a = static_cast<int *>(calloc(v.size(), sizeof(int)));
    std::copy(v.begin(), v.end(), a);
    return a;
}

// Builds a record with two quad blocks and one ucd block, with labels, mixed values, faces and
// edges filled in so that their printouts have something to show. The caller owns the result and
// ends it with MWD_Free.
MWD *sample()
{
    DBquadmesh *qm = fx::rect_mesh({{0, 1, 3}, {-1, 1}});
    qm->block_no = 3;
    // Two zones fit the three by two nodes of the mesh. Component 0 holds 0 and 0.5, component 1
    // holds 1 and 1.5.
    DBquadvar *qv = fx::quad_var("density", 2, {2, 1, 1}, true, 2,
                                 [](int c, int i, int, int) { return 0.5f * i + c; });
    qv->label = strdup("Density");
    // One array of mixlen values for each component: 0.25, 0.75 for the first and 0.25, 1.75 for
    // the second.
    qv->mixlen = 2;
    qv->mixvals = static_cast<void **>(calloc(2, sizeof(void *)));
    for (int c = 0; c < 2; c++) {
        float *m = static_cast<float *>(calloc(2, sizeof(float)));
        m[0] = 0.25f;
        m[1] = 0.75f + c;
        qv->mixvals[c] = m;
    }
    DBquadmesh *cm = fx::curv_mesh(2, {3, 2, 1}, [](int i, int j, int) { return Point{i + 0.5f * j, 2.0f * j, 0}; });
    DBucdmesh *um = fx::ucd_grid(3, 3, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    // Two of the boundary edges as faces.
    DBfacelist *fl = DBAllocFacelist();
    fl->ndims = 2;
    fl->nfaces = 2;
    // Two faces of two nodes each, so 2 * 2 entries: nodes 0-1, then 1-2.
    fl->lnodelist = 4;
    fl->nodelist = ints({0, 1, 1, 2});
    fl->nshapes = 1;
    fl->shapecnt = ints({2});
    fl->shapesize = ints({2});
    fl->ntypes = 1;
    fl->typelist = ints({7});
    fl->types = ints({7, 7});
    fl->zoneno = ints({0, 1});
    um->faces = fl;
    um->edges = DBAllocEdgelist();
    um->edges->nedges = 2;
    um->edges->edge_beg = static_cast<int *>(calloc(2, sizeof(int)));
    um->edges->edge_end = static_cast<int *>(calloc(2, sizeof(int)));
    // Edges 0-1 and 1-2; edge_beg[0] keeps the zero from calloc.
    um->edges->edge_end[0] = 1;
    um->edges->edge_beg[1] = 1;
    um->edges->edge_end[1] = 2;
    // Three by three nodes make four zones, with values 0, 1.5, 3 and 4.5.
    DBucdvar *uv = fx::ucd_var("pressure", DB_ZONECENT, 4, 1, [](int, int z) { return 1.5f * z; });
    MWD *m = fx::mwd({fx::qmd(qm, {qv}), fx::qmd(cm)}, {fx::umd(um, {uv})});
    m->cycle = 40;
    m->time = 0.125f;
    return m;
}

TEST(Prints, WholeRecordMatchesGolden)
{
    MWD *m = sample();
    EXPECT_EQ(fx::out_of([&] { MWD_Print(m); }), fx::golden("mwd_print.txt"));
    MWD_Free(m);
}

TEST(Prints, ListsObeyTheirLimit)
{
    DBucdmesh *um = fx::ucd_grid(3, 2, true, [](int i, int j) { return Point{float(i), float(j), 0}; });
    EXPECT_EQ(fx::out_of([&] { ZL_Print(um->zones, 5); }), fx::golden("zonelist_limit5.txt"));
    DBFreeUcdmesh(um);
}

TEST(Prints, EmptyRecordsSaySo)
{
    // All six calls share one capture, so the wording and the order of the messages are both
    // checked.
    std::string err = fx::err_of([] {
        MWD_Print(nullptr);
        QMWD_Print(nullptr);
        UMWD_Print(nullptr);
        DBQV_Print(nullptr);
        DBQM_Print(nullptr);
        DBUM_Print(nullptr);
    });
    EXPECT_EQ(err, "Korvex Error: MWD is empty.\nKorvex Error: QMWD is empty.\nKorvex Error: UMWD is "
                   "empty.\nKorvex Error: DBQV is empty.\nKorvex Error: DBQM empty.\nKorvex Error: "
                   "DBUM empty.\n");
    // This one reports on standard output and without the error prefix, hence out_of in place of
    // err_of.
    EXPECT_EQ(fx::out_of([] { DBUV_Print(nullptr); }), "DBUV empty\n\n");
}

}  // namespace
