// Every kind of Brek object written with DBPut* and read back with DBGet*
// from the reopened file, field by field, with its options; the writer
// option rules; and the writers' failures.
#include "hxf_fixture.h"

#include "brek/db_hxf_opts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The component names of a stored object, in order.
std::vector<std::string> components(DBfile *f, const char *obj)
{
    // DBGetComponentNames hands out two parallel arrays and returns their length, so both are
    // freed with that same count. With a count of zero or less the loop does not run and the
    // result is an empty vector.
    char **names = nullptr, **vals = nullptr;
    int n = DBGetComponentNames(f, obj, &names, &vals);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(names[i]);
    // The names were copied into std::string above, so the returned vector does not depend on the
    // arrays freed here.
    db_FreeNames(names, n);
    db_FreeNames(vals, n);
    return out;
}

// The value of one component as stored (a variable name or a literal).
std::string component_value(DBfile *f, const char *obj, const char *comp)
{
    // Looks the component up by exact name. A component that is not there gives an empty string
    // rather than a failure, so a comparison with a non-empty value still catches it. If a name
    // occurred twice, the last one would win. Literals come back in their stored form, for example
    // '<i>12' with the quotes, and variables as the name or path they were stored under.
    char **names = nullptr, **vals = nullptr;
    int n = DBGetComponentNames(f, obj, &names, &vals);
    std::string out;
    for (int i = 0; i < n; i++)
        if (strcmp(names[i], comp) == 0)
            out = vals[i];
    db_FreeNames(names, n);
    db_FreeNames(vals, n);
    return out;
}

// Compares whole strings, so "offset" would not be found in a list that holds "hi_offset".
bool has(const std::vector<std::string> &v, const char *s)
{
    for (const std::string &x : v)
        if (x == s)
            return true;
    return false;
}

using ObjectIoTest = HxfOpenFileTest;

// ---------------------------------------------------------------------------
// Quad meshes

TEST_F(ObjectIoTest, RectilinearQuadmeshWithEveryOption)
{
    // The two axes differ in length and spacing, so swapped axes or dimensions would show up in
    // the values read back.
    float x[4] = {0, 1, 2, 4}, y[3] = {-1, 0, 3};
    const void *coords[2] = {x, y};
    int dims[2] = {4, 3};
    // The offsets count ghost nodes per axis. On x, hi 1 leaves indices 0 to 4 - 1 - 1 = 2. On y,
    // lo 1 leaves indices 1 to 3 - 0 - 1 = 2. The outermost coordinates x = 4 and y = -1 therefore
    // lie outside the real nodes, which the extents checked further down rely on.
    int coord_sys = 125, cycle = 3, facetype = 101, hi[2] = {1, 0}, lo[2] = {0, 1};
    int major = 0, nspace = 3, origin = 1, planar = 141, group = 4;
    float time = 2.5f;
    double dtime = 3.25;
    Opts o;
    o.add(OPT_COORD_SYS, &coord_sys).add(OPT_CYCLE, &cycle).add(OPT_FACETYPE, &facetype)
        .add(OPT_HI_OFFSET, hi).add(OPT_LO_OFFSET, lo).add(OPT_XLABEL, "x").add(OPT_YLABEL, "y")
        .add(OPT_ZLABEL, "z").add(OPT_XUNITS, "cm").add(OPT_YUNITS, "mm")
        .add(OPT_MAJOR_ORDER, &major).add(OPT_NSPACE, &nspace).add(OPT_ORIGIN, &origin)
        .add(OPT_PLANAR, &planar).add(OPT_TIME, &time).add(OPT_DTIME, &dtime)
        .add(OPT_GROUP_NO, &group).add(284, &cycle);
    // The list also carries option number 284. The write must still return 0, and the component
    // list that follows has no entry for it.
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, o.list), 0);
    // The comparison covers the order as well as the names, so storing a component earlier or
    // later breaks it. Three labels were given but two units, hence label2 without a units2. The
    // baseindex component is there although no OPT_BASEINDEX was passed.
    EXPECT_EQ(components(f, "mesh"),
              (std::vector<std::string>{"coord0", "coord1", "min_extents", "max_extents", "ndims",
                                        "coordtype", "datatype", "nspace", "nnodes", "facetype",
                                        "major_order", "cycle", "coord_sys", "planar", "origin",
                                        "group_no", "dims", "min_index", "max_index", "baseindex",
                                        "time", "dtime", "label0", "label1", "label2", "units0",
                                        "units1"}));
    // A variable that belongs to the mesh is named after the mesh plus a suffix and is stored with
    // its absolute path. The node range has the suffix _n, and a matching _z variable for zones is
    // read at the end of the test.
    EXPECT_EQ(component_value(f, "mesh", "dims"), "/mesh_dims");
    EXPECT_EQ(component_value(f, "mesh", "max_index"), "/mesh_max_index_n");
    reopen_file();

    DBquadmesh *m = DBGetQuadmesh(f, "mesh");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 0);
    EXPECT_EQ(m->block_no, -1);
    EXPECT_EQ(m->group_no, 4);
    EXPECT_STREQ(m->name, "mesh");
    EXPECT_EQ(m->cycle, 3);
    EXPECT_EQ(m->coord_sys, 125);
    EXPECT_EQ(m->major_order, 0);
    // With major order 0 the first index runs fastest: one step in x moves 1 value, and one step
    // in y moves a whole row of dims[0] = 4 values.
    EXPECT_EQ(m->stride[0], 1);
    EXPECT_EQ(m->stride[1], 4);
    EXPECT_EQ(m->coordtype, DB_COLLINEAR);
    EXPECT_EQ(m->facetype, 101);
    EXPECT_EQ(m->planar, 141);
    // A collinear mesh keeps one value per node along each axis, so the arrays have 4 and 3
    // entries, not the 12 of nnodes.
    EXPECT_EQ(values<float>(m->coords[0], 4), std::vector<float>(x, x + 4));
    EXPECT_EQ(values<float>(m->coords[1], 3), std::vector<float>(y, y + 3));
    // The third coordinate is null because the mesh has two dimensions. An nspace of 3 adds no
    // coordinate array.
    EXPECT_EQ(m->coords[2], nullptr);
    EXPECT_EQ(m->datatype, DB_FLOAT);
    EXPECT_FLOAT_EQ(m->time, 2.5f);
    EXPECT_DOUBLE_EQ(m->dtime, 3.25);
    // Extents over the real nodes: x 0..2 (one ghost at the high end),
    // y 0..3 (one at the low end).
    EXPECT_FLOAT_EQ(m->min_extents[0], 0);
    EXPECT_FLOAT_EQ(m->max_extents[0], 2);
    EXPECT_FLOAT_EQ(m->min_extents[1], 0);
    EXPECT_FLOAT_EQ(m->max_extents[1], 3);
    EXPECT_STREQ(m->labels[0], "x");
    EXPECT_STREQ(m->labels[1], "y");
    EXPECT_STREQ(m->labels[2], "z");
    EXPECT_STREQ(m->units[0], "cm");
    EXPECT_STREQ(m->units[1], "mm");
    // No OPT_ZUNITS was given, and a missing unit comes back as null. The third label, by
    // contrast, was given and is handed out although the mesh has no third axis.
    EXPECT_EQ(m->units[2], nullptr);
    EXPECT_EQ(m->ndims, 2);
    EXPECT_EQ(m->nspace, 3);
    EXPECT_EQ(m->nnodes, 12);
    EXPECT_EQ(m->origin, 1);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(m->dims[i], dims[i]);
        EXPECT_EQ(m->min_index[i], lo[i]);
        // The last real index is worked out from the size and the high offset: 4 - 1 - 1 = 2 on x
        // and 3 - 0 - 1 = 2 on y.
        EXPECT_EQ(m->max_index[i], dims[i] - hi[i] - 1);
        // Each used axis takes its base index from OPT_ORIGIN, which was 1.
        EXPECT_EQ(m->base_index[i], 1);
        // Start and size describe the whole stored array, ghosts included, unlike min_index and
        // max_index above.
        EXPECT_EQ(m->start_index[i], 0);
        EXPECT_EQ(m->size_index[i], dims[i]);
    }
    DBFreeQuadmesh(m);

    // The mesh's shared variables.
    int n_index[2], z_index[2];
    ASSERT_EQ(DBReadVar(f, "mesh_max_index_n", n_index), 0);
    ASSERT_EQ(DBReadVar(f, "mesh_max_index_z", z_index), 0);
    // An axis with n nodes has n - 1 zones, so the last real zone index is one below the last real
    // node index: 2 for nodes, 1 for zones, on both axes.
    EXPECT_EQ(n_index[0], 2);
    EXPECT_EQ(n_index[1], 2);
    EXPECT_EQ(z_index[0], 1);
    EXPECT_EQ(z_index[1], 1);
    int c = 0;
    // The cycle is also written as a variable of its own, besides being a component of the mesh.
    ASSERT_EQ(DBReadVar(f, "cycle", &c), 0);
    EXPECT_EQ(c, 3);
}

// The same stored mesh is read twice, first in its own type and then with DBForceSingle on, so any
// difference comes from the reader and not from the data.
TEST_F(ObjectIoTest, CurvilinearDoubleMeshAsStoredAndForcedSingle)
{
    // A non-collinear mesh needs a coordinate pair for every node: 3 x 2 = 6 values per array,
    // with x running fastest. The second row is shifted by 0.5, which puts the largest x at 2.5.
    double x[6] = {0, 1, 2, 0.5, 1.5, 2.5}, y[6] = {0, 0, 0, 1, 1, 1};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 2};
    ASSERT_EQ(DBPutQuadmesh(f, "curv", nullptr, coords, dims, 2, DB_DOUBLE, DB_NONCOLLINEAR,
                            nullptr),
              0);
    reopen_file();
    DBquadmesh *m = DBGetQuadmesh(f, "curv");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->datatype, DB_DOUBLE);
    EXPECT_EQ(values<double>(m->coords[0], 6), std::vector<double>(x, x + 6));
    EXPECT_EQ(m->max_extents[0], 2.5f);  // a float whatever the file holds
    // Written without an option list, the mesh still gets default labels for its two axes. The
    // third label stays null because there is no third dimension.
    EXPECT_STREQ(m->labels[0], "X Axis");
    EXPECT_STREQ(m->labels[1], "Y Axis");
    EXPECT_EQ(m->labels[2], nullptr);
    // No base index option: the origin, 0.
    EXPECT_EQ(m->base_index[0], 0);
    DBFreeQuadmesh(m);

    DBForceSingle(1);
    m = DBGetQuadmesh(f, "curv");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->datatype, DB_FLOAT);
    EXPECT_EQ(values<float>(m->coords[0], 6),
              (std::vector<float>{0, 1, 2, 0.5f, 1.5f, 2.5f}));
    EXPECT_FLOAT_EQ(m->max_extents[0], 2.5f);
    EXPECT_FLOAT_EQ(m->max_extents[1], 1.0f);
    DBFreeQuadmesh(m);
    // The switch takes no file argument, so it is not tied to this test's file. Left on, a later
    // read that expects doubles would get floats.
    DBForceSingle(0);
}

// Read into floats, double coordinates tell how far the floats moved them:
// the largest change of any coordinate of the mesh; nothing for doubles
// that are floats, for a mesh stored in floats, or read as stored.
TEST_F(ObjectIoTest, ForcedSingleTellsHowFarTheCoordinatesMoved)
{
    // Near 4 neighbouring floats lie about 4.8e-7 apart, so 4 + 1e-6 and 4 + 2e-6 must move when
    // narrowed, the latter by about 9e-8. The whole numbers near 4e6 are below 2^24 and fit a
    // float exactly, so they do not move.
    const double fine[3] = {4, 4 + 1e-6, 4 + 2e-6}, whole[3] = {4e6, 4e6 + 1, 4e6 + 2};
    const float floats[3] = {4, 4.000001f, 4.000002f};
    double most = 0;
    // The value to compare with is worked out here by the same cast to float and the difference
    // taken in double, which allows the exact comparisons below instead of a tolerance.
    for (double v : fine) most = std::max(most, std::fabs(v - static_cast<float>(v)));
    // Without a change above 0 the "fine" case would look the same as the two that must report 0,
    // and the test would prove nothing.
    ASSERT_GT(most, 0);
    // In rect only the first axis moves. The figure for the mesh has to be the largest over both
    // axes, so a reader that kept just the last axis would report 0.
    const void *rect[2] = {fine, whole}, *exact[2] = {whole, whole}, *single[2] = {floats, floats};
    const int dims[2] = {3, 3};
    ASSERT_EQ(DBPutQuadmesh(f, "fine", nullptr, rect, dims, 2, DB_DOUBLE, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadmesh(f, "exact", nullptr, exact, dims, 2, DB_DOUBLE, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadmesh(f, "single", nullptr, single, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    // One triangle over the three nodes gives the UCD mesh a zone list, so that the same
    // coordinates can go through the UCD reader as well.
    const int nodes[3] = {0, 1, 2}, type = DB_ZONETYPE_TRIANGLE, size = 3, count = 1;
    ASSERT_EQ(DBPutZonelist2(f, "tri", 1, 2, nodes, 3, 0, 0, 0, &type, &size, &count, 1, nullptr), 0);
    ASSERT_EQ(DBPutUcdmesh(f, "ucd", 2, nullptr, rect, 3, 1, "tri", nullptr, DB_DOUBLE, nullptr), 0);
    reopen_file();
    const struct {
        const char *name;
        double forced;
    } cases[] = {{"fine", most}, {"exact", 0}, {"single", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DBquadmesh *m = DBGetQuadmesh(f, c.name);
        ASSERT_NE(m, nullptr);
        // Read as stored, nothing is narrowed, so the figure is 0 even for the coordinates that
        // floats cannot hold.
        EXPECT_EQ(m->narrowed, 0);
        DBFreeQuadmesh(m);
        DBForceSingle(1);
        m = DBGetQuadmesh(f, c.name);
        // The switch goes off straight after the read and before the ASSERT, which would leave the
        // test on failure and keep the switch on.
        DBForceSingle(0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->datatype, DB_FLOAT);
        EXPECT_EQ(m->narrowed, c.forced);
        DBFreeQuadmesh(m);
    }
    DBucdmesh *u = DBGetUcdmesh(f, "ucd");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->narrowed, 0);
    DBFreeUcdmesh(u);
    DBForceSingle(1);
    u = DBGetUcdmesh(f, "ucd");
    DBForceSingle(0);
    ASSERT_NE(u, nullptr);
    // The UCD reader must give the same figure as the quad mesh reader, since both meshes were
    // written from the same two arrays.
    EXPECT_EQ(u->narrowed, most);
    DBFreeUcdmesh(u);
}

TEST_F(ObjectIoTest, BaseIndexOptionsAndTheSentinel)
{
    float x[2] = {0, 1};
    const void *coords[2] = {x, x};
    int dims[2] = {2, 2}, zero[2] = {0, 0}, one = 1;
    // The base index is given as 0 and then the origin as 1. The origin, coming later in the list,
    // must not replace an explicit base index. Given alone, OPT_ORIGIN does set it, as
    // OptionListRules shows.
    Opts base_then_origin;
    base_then_origin.add(OPT_BASEINDEX, zero).add(OPT_ORIGIN, &one);
    ASSERT_EQ(DBPutQuadmesh(f, "a", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR,
                            base_then_origin.list),
              0);
    DBquadmesh *m = DBGetQuadmesh(f, "a");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->origin, 1);
    EXPECT_EQ(m->base_index[0], 0);
    EXPECT_EQ(m->base_index[1], 0);
    DBFreeQuadmesh(m);

    // A stored mesh without a base index takes its origin.
    DBobject *obj = DBMakeObject("old", DB_COLLINEAR, 7);
    // The object is built by hand to get a mesh that lacks the baseindex component. Seven
    // components are added, matching the count given to DBMakeObject.
    DBAddIntComponent(obj, "ndims", 2);
    DBAddIntComponent(obj, "datatype", DB_FLOAT);
    DBAddIntComponent(obj, "coordtype", DB_COLLINEAR);
    DBAddIntComponent(obj, "origin", 1);
    // The dimensions and coordinates are references to the variables written for mesh "a", so no
    // data has to be written again.
    DBAddVarComponent(obj, "dims", "/a_dims");
    DBAddVarComponent(obj, "coord0", "/a_coord0");
    DBAddVarComponent(obj, "coord1", "/a_coord1");
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    m = DBGetQuadmesh(f, "old");
    ASSERT_NE(m, nullptr) << reports()[0];
    EXPECT_EQ(m->base_index[0], 1);
    EXPECT_EQ(m->base_index[1], 1);
    // The origin is spread over the mesh's two dimensions; the unused third entry stays 0.
    EXPECT_EQ(m->base_index[2], 0);
    DBFreeQuadmesh(m);
}

TEST_F(ObjectIoTest, MeshWrittenAfterItsVariableOrTwiceKeepsCountsAndExtents)
{
    // Zone-centred data for a mesh of 4 x 3 nodes has 3 x 2 = 6 values. The variable and the mesh
    // therefore have different dimensions, and a mix-up between them would show in the counts.
    float zonal[6] = {1, 2, 3, 4, 5, 6};
    int zdims[2] = {3, 2};
    float time = 4.0f;
    Opts o;
    o.add(OPT_TIME, &time);
    // The variable names mesh "m" before that mesh exists. The write must succeed, and what it
    // leaves behind must not disturb the mesh written next.
    ASSERT_EQ(DBPutQuadvar1(f, "v", "m", zonal, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                            nullptr),
              0);
    float x[4] = {0, 1, 2, 3}, y[3] = {0, 10, 20};
    const void *coords[2] = {x, y};
    int dims[2] = {4, 3};
    ASSERT_EQ(DBPutQuadmesh(f, "m", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, o.list), 0);
    reports().clear();
    // The same mesh again: refused before anything is written.
    x[3] = 9;
    // One coordinate has been changed from 3 to 9 before this second write. If any of it reached
    // the file, the last x value or the largest x extent read back below would be 9.
    EXPECT_EQ(DBPutQuadmesh(f, "m", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, o.list), -1);
    // The whole report list is compared, so the refusal has to come from creating the object's
    // group and must be the one message since the clear above.
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_WriteObject: Low-level function call failed: HJ_put_group"});
    reopen_file();
    DBquadmesh *m = DBGetQuadmesh(f, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nnodes, 12);
    EXPECT_EQ(m->dims[0], 4);
    EXPECT_EQ(m->dims[1], 3);
    EXPECT_EQ(m->max_index[0], 3);
    // The refused second write has written nothing.
    EXPECT_FLOAT_EQ(values<float>(m->coords[0], 4)[3], 3);
    EXPECT_FLOAT_EQ(m->max_extents[0], 3);
    EXPECT_FLOAT_EQ(m->max_extents[1], 20);
    EXPECT_FLOAT_EQ(m->time, 4.0f);
    DBFreeQuadmesh(m);
    // The node count is stored in the object as an integer literal, not as a reference to a
    // variable: 4 x 3 = 12.
    EXPECT_EQ(component_value(f, "m", "nnodes"), "'<i>12'");
}

// ---------------------------------------------------------------------------
// Quad variables

TEST_F(ObjectIoTest, QuadvarOfTwoComponentsWithMixedValuesAndOptions)
{
    float u[6] = {1, 2, 3, 4, 5, 6}, v[6] = {-1, -2, -3, -4, -5, -6};
    float mu[3] = {0.5f, 0.25f, 0.125f}, mv[3] = {7, 8, 9};
    const char *names[2] = {"u", "v"};
    const void *vars[2] = {u, v}, *mix[2] = {mu, mv};
    // On the first axis one ghost at each end leaves a single real index: min 1 and max 3 - 1 - 1
    // = 1. The second axis has no ghosts and runs from 0 to 2 - 0 - 1 = 1.
    int dims[2] = {3, 2}, hi[2] = {1, 0}, lo[2] = {1, 0};
    int ascii = 1, specmf = 1, major = 1, origin = 1, cycle = 9;
    float time = 1.0f;
    double dtime = 2.0;
    Opts o;
    o.add(OPT_HI_OFFSET, hi).add(OPT_LO_OFFSET, lo).add(OPT_ASCII_LABELS, &ascii)
        .add(OPT_USE_SPECMF, &specmf).add(OPT_MAJOR_ORDER, &major).add(OPT_ORIGIN, &origin)
        .add(OPT_CYCLE, &cycle).add(OPT_TIME, &time).add(OPT_DTIME, &dtime)
        .add(OPT_LABEL, "speed").add(OPT_UNITS, "m/s");
    ASSERT_EQ(DBPutQuadvar(f, "vel", "m", 2, names, vars, dims, 2, mix, 3, DB_FLOAT, DB_ZONECENT,
                           o.list),
              0);
    EXPECT_EQ(components(f, "vel"),
              (std::vector<std::string>{"meshid", "align", "dims", "max_index", "value0", "value1",
                                        "mixed_value0", "mixed_value1", "ndims", "nvals", "nels",
                                        "origin", "datatype", "mixlen", "major_order", "cycle",
                                        "time", "dtime", "min_index", "use_specmf",
                                        "ascii_labels", "label", "units"}));
    // The alignment is referred to under the mesh's name and the centering, not under the
    // variable's name.
    EXPECT_EQ(component_value(f, "vel", "align"), "/m_align_zonal");
    // The data variables are named after the components "u" and "v" rather than after "vel". Two
    // quad variables with equal component names in one directory would ask for the same variable
    // names.
    EXPECT_EQ(component_value(f, "vel", "value1"), "/v_data");
    EXPECT_EQ(component_value(f, "vel", "mixed_value0"), "/u_mix");
    // The index range, on the other hand, carries the variable's own name, since its offsets may
    // differ from those of the mesh.
    EXPECT_EQ(component_value(f, "vel", "max_index"), "/vel_maxindex");
    reopen_file();

    DBquadvar *q = DBGetQuadvar(f, "vel");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->id, 0);
    EXPECT_STREQ(q->name, "vel");
    EXPECT_STREQ(q->label, "speed");
    EXPECT_STREQ(q->units, "m/s");
    EXPECT_EQ(q->cycle, 9);
    EXPECT_EQ(q->datatype, DB_FLOAT);
    EXPECT_EQ(q->nels, 6);
    ASSERT_EQ(q->nvals, 2);
    EXPECT_EQ(q->ndims, 2);
    EXPECT_EQ(q->dims[0], 3);
    EXPECT_EQ(q->dims[1], 2);
    EXPECT_EQ(q->major_order, 1);
    // Major order 1 turns the strides round: the last index runs fastest, so a step in the first
    // index skips dims[1] = 2 values. Compare the strides 1 and 4 of the quad mesh with major
    // order 0.
    EXPECT_EQ(q->stride[0], 2);
    EXPECT_EQ(q->stride[1], 1);
    EXPECT_EQ(q->min_index[0], 1);
    EXPECT_EQ(q->max_index[0], 1);
    EXPECT_EQ(q->max_index[1], 1);
    EXPECT_EQ(q->origin, 1);
    EXPECT_FLOAT_EQ(q->time, 1.0f);
    EXPECT_DOUBLE_EQ(q->dtime, 2.0);
    // Zone-centred values sit in the middle of a zone, which is stored as an alignment of 0.5 on
    // each axis.
    EXPECT_FLOAT_EQ(q->align[0], 0.5f);
    EXPECT_FLOAT_EQ(q->align[1], 0.5f);
    EXPECT_EQ(values<float>(q->vals[0], 6), std::vector<float>(u, u + 6));
    EXPECT_EQ(values<float>(q->vals[1], 6), std::vector<float>(v, v + 6));
    ASSERT_NE(q->mixvals, nullptr);
    EXPECT_EQ(values<float>(q->mixvals[0], 3), std::vector<float>(mu, mu + 3));
    EXPECT_EQ(values<float>(q->mixvals[1], 3), std::vector<float>(mv, mv + 3));
    EXPECT_EQ(q->mixlen, 3);
    EXPECT_EQ(q->use_specmf, 1);
    EXPECT_EQ(q->ascii_labels, 1);
    DBFreeQuadvar(q);
}

TEST_F(ObjectIoTest, QuadvarCenteringsAndItsOneComponentForms)
{
    float v[4] = {1, 2, 3, 4};
    int dims[2] = {2, 2};
    reports().clear();
    // A centering the quad variable writer does not take has to be refused with -1 and one report
    // naming the argument.
    EXPECT_EQ(DBPutQuadvar1(f, "bad", "m", v, dims, 2, nullptr, 0, DB_FLOAT, 113, nullptr), -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{"db_hxf_PutQuadvar: Invalid argument: centering"});
    // Refused before anything is written.
    EXPECT_EQ(DBInqVarExists(f, "m_dims"), 0);

    float mix[2] = {8, 9};
    // The one-component form has no separate component name, so the data variable is named after
    // the variable itself: /p_data.
    ASSERT_EQ(DBPutQuadvar1(f, "p", "m", v, dims, 2, mix, 2, DB_FLOAT, DB_NODECENT, nullptr), 0);
    EXPECT_EQ(component_value(f, "p", "align"), "/m_align_nodal");
    EXPECT_EQ(component_value(f, "p", "value0"), "/p_data");

    // DBGetQuadvar1 fills arrays that the caller supplies, so they must be large enough: 2 x 2 = 4
    // values here and 2 mixed ones. The counts start at values the file does not hold, so a field
    // the reader leaves alone is noticed.
    float data[4] = {0}, mixdata[2] = {0};
    int got_dims[3] = {0}, ndims = 0, mixlen = -1, datatype = 0, centering = 0;
    ASSERT_EQ(DBGetQuadvar1(f, "p", data, got_dims, &ndims, mixdata, &mixlen, &datatype,
                            &centering),
              0);
    EXPECT_EQ(std::vector<float>(data, data + 4), std::vector<float>(v, v + 4));
    EXPECT_EQ(ndims, 2);
    EXPECT_EQ(got_dims[0], 2);
    EXPECT_EQ(got_dims[1], 2);
    EXPECT_EQ(mixlen, 2);
    EXPECT_FLOAT_EQ(mixdata[1], 9);
    EXPECT_EQ(datatype, DB_FLOAT);
    EXPECT_EQ(centering, DB_NODECENT);

    // Without mixed data the stored count is handed out.
    mixlen = -1;
    ASSERT_EQ(DBGetQuadvar1(f, "p", data, got_dims, &ndims, nullptr, &mixlen, &datatype,
                            &centering),
              0);
    EXPECT_EQ(mixlen, 2);

    // A missing variable fails cleanly.
    reports().clear();
    EXPECT_EQ(DBGetQuadvar1(f, "nothing", data, got_dims, &ndims, mixdata, &mixlen, &datatype,
                            &centering),
              -1);
    ASSERT_FALSE(reports().empty());
    // Only the last report is pinned. Lower calls may have reported before it, and the outermost
    // function adds its own line at the end.
    EXPECT_EQ(reports().back(), "DBGetQuadvar1: Low-level function call failed: DBGetQuadvar1");
}

// ---------------------------------------------------------------------------
// UCD meshes and variables

// 20 quads in one shape group on a 21 x 2 strip of nodes.
void put_strip(DBfile *f, int lo, int hi, DBoptlist *mesh_opts)
{
    // Nodes are numbered along the strip, the lower row first, so node i + 21 * j lies at (i, j).
    // Node 25, for example, is i = 4 in the upper row. Tests that use this helper check single
    // nodes by that rule.
    std::vector<float> x, y;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 21; i++) {
            x.push_back(float(i));
            y.push_back(float(j));
        }
    // Each zone lists its corners in order round the quad. Zone 0 is 0, 1, 22, 21, and the 20
    // zones need 20 x 4 = 80 entries.
    std::vector<int> nodes;
    for (int i = 0; i < 20; i++)
        nodes.insert(nodes.end(), {i, i + 1, i + 22, i + 21});
    int type[1] = {DB_ZONETYPE_QUAD}, size[1] = {4}, cnt[1] = {20};
    // The ghost counts lo and hi are stored with the zone list, not with the mesh. A failing
    // ASSERT in this helper leaves the helper alone; the calling test carries on and fails at its
    // own checks.
    ASSERT_EQ(DBPutZonelist2(f, "zl", 20, 2, nodes.data(), 80, 0, lo, hi, type, size, cnt, 1,
                             nullptr),
              0);
    // Two faces of two nodes each, the edges 0-1 and 1-2 of the lower row, belonging to zones 0
    // and 1.
    int edges[4] = {0, 1, 1, 2}, zoneno[2] = {0, 1}, esize[1] = {2}, ecnt[1] = {2};
    ASSERT_EQ(DBPutFacelist(f, "fl", 2, 2, edges, 4, 0, zoneno, esize, ecnt, 1, nullptr,
                            nullptr, 0),
              0);
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutUcdmesh(f, "strip", 2, nullptr, coords, 42, 20, "zl", "fl", DB_FLOAT,
                           mesh_opts),
              0);
}

TEST_F(ObjectIoTest, UcdmeshWithListsGhostZonesAndOptions)
{
    // Global node numbers start at 100 so that they cannot be mistaken for the local numbers 0 to
    // 41.
    std::vector<int> gnodeno(42);
    for (int i = 0; i < 42; i++)
        gnodeno[i] = 100 + i;
    int group = 2, cycle = 5, coord_sys = 126, planar = 125, facetype = 102;
    float time = 0.5f;
    Opts o;
    o.add(OPT_GNODENO, gnodeno.data()).add(OPT_GROUP_NO, &group).add(OPT_CYCLE, &cycle)
        .add(OPT_COORD_SYS, &coord_sys).add(OPT_PLANAR, &planar).add(OPT_FACETYPE, &facetype)
        .add(OPT_TIME, &time).add(OPT_XLABEL, "along").add(OPT_YUNITS, "m");
    put_strip(f, 2, 3, o.list);
    EXPECT_EQ(components(f, "strip"),
              (std::vector<std::string>{"coord0", "coord1", "min_extents", "max_extents",
                                        "facelist", "zonelist", "ndims", "nnodes", "nzones",
                                        "facetype", "cycle", "coord_sys", "planar", "origin",
                                        "datatype", "gnodeno", "group_no", "time", "label0",
                                        "units1"}));
    reopen_file();

    DBucdmesh *m = DBGetUcdmesh(f, "strip");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 0);
    EXPECT_STREQ(m->name, "strip");
    EXPECT_EQ(m->block_no, -1);
    EXPECT_EQ(m->group_no, 2);
    EXPECT_EQ(m->cycle, 5);
    EXPECT_EQ(m->coord_sys, 126);
    EXPECT_STREQ(m->labels[0], "along");
    // Default labels are filled in per axis: x has the given "along" while y, for which no label
    // was passed, gets its default.
    EXPECT_STREQ(m->labels[1], "Y Axis");
    EXPECT_STREQ(m->units[1], "m");
    EXPECT_EQ(m->datatype, DB_FLOAT);
    EXPECT_FLOAT_EQ(m->time, 0.5f);
    EXPECT_FLOAT_EQ(m->min_extents[0], 0);
    // The extent reaches the last node at x = 20 although three zones at the high end are ghosts.
    // Ghost zones do not shrink the extents of this mesh, unlike the ghost nodes of a quad mesh.
    EXPECT_FLOAT_EQ(m->max_extents[0], 20);
    EXPECT_FLOAT_EQ(m->max_extents[1], 1);
    EXPECT_EQ(m->ndims, 2);
    EXPECT_EQ(m->nnodes, 42);
    EXPECT_FLOAT_EQ(values<float>(m->coords[0], 42)[25], 4);
    EXPECT_EQ(values<int>(m->gnodeno, 42), gnodeno);
    ASSERT_NE(m->faces, nullptr);
    EXPECT_EQ(m->faces->nfaces, 2);
    EXPECT_EQ(values<int>(m->faces->zoneno, 2), (std::vector<int>{0, 1}));
    // The zone list split at its ghost boundaries: 2, 15 and 3 zones.
    DBzonelist *z = m->zones;
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->nzones, 20);
    // The real zones run from lo = 2 to 20 - 3 - 1 = 16.
    EXPECT_EQ(z->min_index, 2);
    EXPECT_EQ(z->max_index, 16);
    // The writer was given one group of 20 quads. The reader cuts it so that no group holds both
    // real and ghost zones: 2 low ghosts, 20 - 2 - 3 = 15 real zones, 3 high ghosts. Size and type
    // are repeated for each part, and the node list keeps its 80 entries.
    ASSERT_EQ(z->nshapes, 3);
    EXPECT_EQ(values<int>(z->shapecnt, 3), (std::vector<int>{2, 15, 3}));
    EXPECT_EQ(values<int>(z->shapesize, 3), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(values<int>(z->shapetype, 3), (std::vector<int>(3, DB_ZONETYPE_QUAD)));
    EXPECT_EQ(z->lnodelist, 80);
    EXPECT_EQ(m->edges, nullptr);
    DBFreeUcdmesh(m);

    // The lists on their own.
    DBzonelist *zl = DBGetZonelist(f, "zl");
    ASSERT_NE(zl, nullptr);
    // Read by itself the list still has its single stored group. The split belongs to reading the
    // mesh and does not change the file.
    EXPECT_EQ(zl->nshapes, 1);
    EXPECT_EQ(zl->shapecnt[0], 20);
    EXPECT_EQ(values<int>(zl->nodelist, 4), (std::vector<int>{0, 1, 22, 21}));
    DBFreeZonelist(zl);
    DBfacelist *fl = DBGetFacelist(f, "fl");
    ASSERT_NE(fl, nullptr);
    EXPECT_EQ(fl->ndims, 2);
    EXPECT_EQ(fl->lnodelist, 4);
    EXPECT_EQ(fl->shapecnt, nullptr);  // a 2-D face list stores no shapes
    DBFreeFacelist(fl);
}

TEST_F(ObjectIoTest, ShapeTypesFilledFromShapeSizes)
{
    // Each case pairs shape sizes with the types the reader must work out from them. The number of
    // dimensions matters too: size 4 gives 34 in 3-D but 24 in 2-D. Sizes 7 in 3-D and 5 in 2-D
    // come out as 30 and 20.
    const struct {
        int ndims;
        std::vector<int> sizes, types;
    } cases[] = {
        {3, {8, 4, 7}, {38, 34, 30}},
        {3, {5, 6}, {35, 36}},
        {2, {3, 4, 5}, {23, 24, 20}},
        {1, {2}, {10}},
    };
    int k = 0;
    for (const auto &c : cases) {
        // The zone list name uses k before the mesh name advances it, so both names of a case
        // carry the same number, such as zl0 and m0.
        std::string zl = "zl" + std::to_string(k), mesh = "m" + std::to_string(k++);
        int total = 0;
        for (int s : c.sizes)
            total += s;
        // Every shape occurs once, so the node list is as long as the sizes added up, 8 + 4 + 7 =
        // 19 in the first case. All entries name node 0, as the mesh has a single node and its
        // geometry plays no part.
        std::vector<int> nodes(static_cast<size_t>(total), 0), cnt(c.sizes.size(), 1);
        // This form of the writer takes no shape types, which leaves them for the mesh reader to
        // fill in.
        ASSERT_EQ(DBPutZonelist(f, zl.c_str(), static_cast<int>(c.sizes.size()), c.ndims,
                                nodes.data(), total, 0, c.sizes.data(), cnt.data(),
                                static_cast<int>(c.sizes.size())),
                  0);
        float x[1] = {0};
        const void *coords[3] = {x, x, x};
        ASSERT_EQ(DBPutUcdmesh(f, mesh.c_str(), c.ndims, nullptr, coords, 1,
                               static_cast<int>(c.sizes.size()), zl.c_str(), nullptr, DB_FLOAT,
                               nullptr),
                  0);
        DBucdmesh *m = DBGetUcdmesh(f, mesh.c_str());
        ASSERT_NE(m, nullptr) << mesh;
        ASSERT_NE(m->zones->shapetype, nullptr);
        EXPECT_EQ(values<int>(m->zones->shapetype, static_cast<int>(c.sizes.size())), c.types);
        DBFreeUcdmesh(m);
    }
}

TEST_F(ObjectIoTest, UcdSubmeshSharesItsParentsCoordinates)
{
    put_strip(f, 0, 0, nullptr);
    // The call passes no coordinates and no node count. Both have to come from the parent, which
    // must already be in the file.
    ASSERT_EQ(DBPutUcdsubmesh(f, "part", "strip", 20, "zl", nullptr, nullptr), 0);
    // The submesh refers to the parent's variables instead of storing copies, so replacing the
    // parent's coordinates would move the submesh as well.
    EXPECT_EQ(component_value(f, "part", "coord1"), "strip_coord1");
    EXPECT_EQ(component_value(f, "part", "max_extents"), "strip_max_extents");
    reopen_file();
    DBucdmesh *m = DBGetUcdmesh(f, "part");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nnodes, 42);
    EXPECT_EQ(m->ndims, 2);
    // Node 30 is past the 21 nodes of the lower row, so its y is 1.
    EXPECT_FLOAT_EQ(values<float>(m->coords[1], 42)[30], 1);
    EXPECT_FLOAT_EQ(m->max_extents[0], 20);
    // The parent has a face list, but the submesh was given none and does not inherit it.
    EXPECT_EQ(m->faces, nullptr);
    ASSERT_NE(m->zones, nullptr);
    EXPECT_EQ(m->zones->nzones, 20);
    DBFreeUcdmesh(m);
    // A parent that is not there.
    reports().clear();
    // Without a parent there is nothing to take the coordinates from, so the write has to fail.
    EXPECT_EQ(DBPutUcdsubmesh(f, "orphan", "nothing", 1, nullptr, nullptr, nullptr), -1);
}

TEST_F(ObjectIoTest, UcdvarOfTwoComponentsAndItsOffsets)
{
    put_strip(f, 0, 0, nullptr);
    std::vector<float> a(20), b(20);
    for (int i = 0; i < 20; i++) {
        a[i] = float(i);
        b[i] = float(2 * i);
    }
    // Mixed values exist for the first component and not for the second. That gap must survive the
    // round trip.
    float ma[2] = {0.5f, 1.5f};
    const char *names[2] = {"ua", "ub"};
    const void *vars[2] = {a.data(), b.data()}, *mix[2] = {ma, nullptr};
    // For UCD variables each offset is a single count of zones, not one per axis as for quad
    // variables.
    int lo = 1, hi = 2, cycle = 8, specmf = 3;
    double dtime = 7.5;
    Opts o;
    o.add(OPT_LO_OFFSET, &lo).add(OPT_HI_OFFSET, &hi).add(OPT_CYCLE, &cycle)
        .add(OPT_USE_SPECMF, &specmf).add(OPT_DTIME, &dtime).add(OPT_LABEL, "ab")
        .add(OPT_UNITS, "u");
    ASSERT_EQ(DBPutUcdvar(f, "uv", "strip", 2, names, vars, 20, mix, 2, DB_FLOAT, DB_ZONECENT,
                          o.list),
              0);
    // A null mixed array leaves out its component: mixed_value0 is stored, and there is no
    // mixed_value1. The offsets appear as given, not turned into an index range.
    EXPECT_EQ(components(f, "uv"),
              (std::vector<std::string>{"meshid", "value0", "value1", "mixed_value0", "ndims",
                                        "nvals", "nels", "centering", "origin", "mixlen",
                                        "datatype", "dtime", "hi_offset", "lo_offset", "cycle",
                                        "use_specmf", "label", "units"}));
    // Node-centred: no offsets stored.
    ASSERT_EQ(DBPutUcdvar1(f, "un", "strip", a.data(), 20, nullptr, 0, DB_FLOAT, DB_NODECENT,
                           o.list),
              0);
    EXPECT_FALSE(has(components(f, "un"), "hi_offset"));
    reopen_file();

    DBucdvar *v = DBGetUcdvar(f, "uv");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, 0);
    EXPECT_STREQ(v->name, "uv");
    EXPECT_STREQ(v->label, "ab");
    EXPECT_STREQ(v->units, "u");
    EXPECT_EQ(v->cycle, 8);
    EXPECT_DOUBLE_EQ(v->dtime, 7.5);
    EXPECT_EQ(v->datatype, DB_FLOAT);
    EXPECT_EQ(v->nels, 20);
    ASSERT_EQ(v->nvals, 2);
    // The writer is not told the number of dimensions; it has to find them through the mesh named
    // "strip".
    EXPECT_EQ(v->ndims, 2);
    EXPECT_EQ(v->centering, DB_ZONECENT);
    EXPECT_EQ(v->mixlen, 2);
    EXPECT_EQ(v->use_specmf, 3);
    EXPECT_EQ(values<float>(v->vals[1], 20), b);
    ASSERT_NE(v->mixvals, nullptr);
    EXPECT_EQ(values<float>(v->mixvals[0], 2), std::vector<float>(ma, ma + 2));
    // The array of mixed values exists because one component has some, so a caller must check each
    // entry for null before using it.
    EXPECT_EQ(v->mixvals[1], nullptr);
    DBFreeUcdvar(v);

    reports().clear();
    EXPECT_EQ(DBPutUcdvar1(f, "uc", "strip", a.data(), 20, nullptr, 0, DB_FLOAT, 109, nullptr), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_PutUcdvar: Invalid argument: centering"});
}

TEST_F(ObjectIoTest, UcdvarTakesTheDimensionsOfItsOwnMesh)
{
    put_strip(f, 0, 0, nullptr);
    float x[4] = {0, 1, 2, 3};
    const void *coords[3] = {x, x, x};
    // A 3-D mesh is written after the 2-D strip, so a writer that simply remembered the dimensions
    // of the last mesh would store 3 for the variable below. The right answer is the 2 of "strip".
    ASSERT_EQ(DBPutUcdmesh(f, "solid", 3, nullptr, coords, 4, 0, nullptr, nullptr, DB_FLOAT,
                           nullptr),
              0);
    std::vector<float> a(20, 1.0f);
    ASSERT_EQ(DBPutUcdvar1(f, "on_strip", "strip", a.data(), 20, nullptr, 0, DB_FLOAT,
                           DB_ZONECENT, nullptr),
              0);
    DBucdvar *v = DBGetUcdvar(f, "on_strip");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ndims, 2);
    DBFreeUcdvar(v);
}

// ---------------------------------------------------------------------------
// Point meshes and variables

TEST_F(ObjectIoTest, PointmeshAndItsVariables)
{
    // Everything here is written inside a directory, to show that stored references carry the full
    // path and that names do not.
    ASSERT_EQ(DBMkDir(f, "d"), 0);
    ASSERT_EQ(DBSetDir(f, "d"), 0);
    double x[4] = {0, 1, 2, 3}, y[4] = {5, 4, 3, 2.5};
    const void *coords[2] = {x, y};
    int group = 1, origin = 1, cycle = 2, hi = 1, lo = 1, nspace = 3;
    Opts o;
    o.add(OPT_GROUP_NO, &group).add(OPT_ORIGIN, &origin).add(OPT_CYCLE, &cycle)
        .add(OPT_HI_OFFSET, &hi).add(OPT_LO_OFFSET, &lo).add(OPT_NSPACE, &nspace)
        .add(OPT_XLABEL, "px").add(OPT_ZUNITS, "zz");
    ASSERT_EQ(DBPutPointmesh(f, "pm", 2, coords, 4, DB_DOUBLE, o.list), 0);
    // Label and unit are stored per axis as given. units2 is there although the mesh has two
    // coordinates, and nothing is filled in for the others.
    EXPECT_EQ(components(f, "pm"),
              (std::vector<std::string>{"coord0", "coord1", "min_extents", "max_extents",
                                        "ndims", "nspace", "nels", "cycle", "origin",
                                        "min_index", "max_index", "datatype", "group_no",
                                        "label0", "units2"}));
    double p[4] = {1, 2, 3, 4};
    Opts var_opts;
    var_opts.add(OPT_CYCLE, &cycle);
    ASSERT_EQ(DBPutPointvar1(f, "pv", "pm", p, 4, DB_DOUBLE, var_opts.list), 0);
    // A data variable is named object, underscore, component. A single value has the component
    // "_data", which gives the double underscore in pv__data; with several values the component
    // starts with its number, as in p3_2_data.
    EXPECT_EQ(component_value(f, "pv", "_data"), "/d/pv__data");
    float a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3};
    const void *three[3] = {a, b, c};
    ASSERT_EQ(DBPutPointvar(f, "p3", "pm", 3, three, 4, DB_FLOAT, nullptr), 0);
    EXPECT_EQ(component_value(f, "p3", "2_data"), "/d/p3_2_data");
    reopen_file();

    DBpointmesh *m = DBGetPointmesh(f, "/d/pm");
    ASSERT_NE(m, nullptr);
    // The name handed out is the last part of the path, without the directory.
    EXPECT_STREQ(m->name, "pm");
    EXPECT_EQ(m->group_no, 1);
    EXPECT_EQ(m->cycle, 2);
    EXPECT_EQ(m->datatype, DB_DOUBLE);
    EXPECT_EQ(m->ndims, 2);
    EXPECT_EQ(m->nels, 4);
    EXPECT_EQ(m->origin, 1);
    // The ghost points at either end.
    EXPECT_EQ(m->lo_offset, 1);
    EXPECT_EQ(m->hi_offset, 1);
    EXPECT_EQ(values<double>(m->coords[1], 4), std::vector<double>(y, y + 4));
    // Extents are stored as floats.
    EXPECT_FLOAT_EQ(m->min_extents[1], 2.5f);
    EXPECT_FLOAT_EQ(m->max_extents[1], 5.0f);
    EXPECT_STREQ(m->labels[0], "px");
    EXPECT_STREQ(m->units[2], "zz");
    DBFreePointmesh(m);
    // The variable takes its mesh's space dimension.
    ASSERT_EQ(DBSetDir(f, "d"), 0);
    // The 3 is the mesh's OPT_NSPACE, not its two coordinates. The options passed for the variable
    // hold a cycle and no space dimension.
    EXPECT_EQ(component_value(f, "pv", "nspace"), "'<i>3'");

    DBForceSingle(1);
    DBmeshvar *v = DBGetPointvar(f, "pv");
    ASSERT_NE(v, nullptr);
    // The values were written as doubles, so the float type shows that DBForceSingle reaches point
    // variables too.
    EXPECT_EQ(v->datatype, DB_FLOAT);
    ASSERT_EQ(v->nvals, 1);
    EXPECT_EQ(values<float>(v->vals[0], 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(v->ndims, 1);
    EXPECT_EQ(v->cycle, 2);
    DBFreeMeshvar(v);
    DBForceSingle(0);
    v = DBGetPointvar(f, "p3");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->nvals, 3);
    EXPECT_EQ(values<float>(v->vals[2], 4), std::vector<float>(c, c + 4));
    DBFreeMeshvar(v);
}

// Ghost offsets at the ends of the int range: the writers compute the last
// real index without overflow and store what follows from the offsets as
// given (held to an int); the readers refuse the ranges that leave the
// points or nodes.  A mesh's own offsets are checked as it is written.
TEST_F(ObjectIoTest, OffsetsAtTheEndsOfTheIntRange)
{
    double x[4] = {0, 1, 2, 3};
    const void *points[1] = {x};
    int lowest = INT_MIN, highest = INT_MAX, one = 1;
    // The second case fits an int without being held: 4 - 2147483647 - 1 = -2147483644. The first
    // would be 2147483651, past the largest int.
    const struct {
        const char *name;
        int *hi, *lo;
        const char *max_index;
    } cases[] = {
        {"pm_min", &lowest, &one, "'<i>2147483647'"},  // 4 - INT_MIN - 1, held to an int
        {"pm_max", &highest, &one, "'<i>-2147483644'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Opts o;
        o.add(OPT_HI_OFFSET, c.hi).add(OPT_LO_OFFSET, c.lo);
        ASSERT_EQ(DBPutPointmesh(f, c.name, 1, points, 4, DB_DOUBLE, o.list), 0);
        EXPECT_EQ(component_value(f, c.name, "max_index"), c.max_index);
        EXPECT_EQ(component_value(f, c.name, "min_index"), "'<i>1'");
    }
    float axis[3] = {0, 1, 2};
    const void *coords[2] = {axis, axis};
    // On the first axis 3 - INT_MIN - 1 is far above any int. A plain int subtraction would
    // overflow, which is undefined in C++, so the offset has to be caught before or without it.
    int dims[2] = {3, 3}, hi[2] = {INT_MIN, 0};
    Opts q;
    q.add(OPT_HI_OFFSET, hi);
    reports().clear();
    EXPECT_EQ(DBPutQuadmesh(f, "qm", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, q.list), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_PrepQuad: Invalid argument: hi_offset"});
    reopen_file();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reports().clear();
        DBpointmesh *m = DBGetPointmesh(f, c.name);
        // Neither range fits the 4 points: one ends at 2147483647, far past the last point, and
        // the other ends below its start of 1. The reader has to return null instead of a mesh
        // with such indices.
        EXPECT_EQ(m, nullptr);
        DBFreePointmesh(m);
        // The fault text names the object, so a caller can tell which of the objects in a file was
        // refused.
        EXPECT_EQ(DBErrorFault(), std::string("index range of ") + c.name);
    }
}

TEST_F(ObjectIoTest, PointmeshRefusedBeforeAnythingIsWritten)
{
    int x[2] = {0, 1};
    const void *coords[1] = {x};
    reports().clear();
    EXPECT_EQ(DBPutPointmesh(f, "pm", 1, coords, 2, DB_INTEGER, nullptr), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_PutPointmesh: Not implemented: type not supported"});
    // Neither the mesh's own coordinates nor the shared cycle variable may be left behind, so the
    // type has to be checked before the first write of either kind.
    EXPECT_EQ(DBInqVarExists(f, "pm_coord0"), 0);
    EXPECT_EQ(DBInqVarExists(f, "cycle"), 0);
}

// ---------------------------------------------------------------------------
// Materials and species

TEST_F(ObjectIoTest, MaterialWithMixedZonesAndCarriedOverOptions)
{
    int matnos[2] = {3, 7}, dims[2] = {2, 2};
    // Positive entries are material numbers. Negative ones read as one-based positions in the mix
    // arrays: -1 leads to entry 1, material 3 with 0.25, whose next is entry 2, material 7 with
    // 0.75, and a next of 0 ends the chain. In the same way -3 leads to entries 3 and 4, whose
    // fractions also add up to 1.
    int matlist[4] = {3, -1, 7, -3};
    int mix_next[4] = {2, 0, 4, 0}, mix_mat[4] = {3, 7, 3, 7}, mix_zone[4] = {1, 1, 3, 3};
    double mix_vf[4] = {0.25, 0.75, 0.5, 0.5};
    int origin = 1, major = 1;
    Opts o;
    o.add(OPT_ORIGIN, &origin).add(OPT_MAJOR_ORDER, &major);
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist, dims, 2, mix_next, mix_mat,
                            mix_zone, mix_vf, 4, DB_DOUBLE, o.list),
              0);
    EXPECT_EQ(components(f, "mat"),
              (std::vector<std::string>{"meshid", "ndims", "nmat", "mixlen", "origin",
                                        "major_order", "datatype", "dims", "matlist", "matnos",
                                        "mix_vf", "mix_next", "mix_mat", "mix_zone"}));
    // Written without options: origin and major order carry over.
    ASSERT_EQ(DBPutMaterial(f, "mat2", "mesh", 2, matnos, matlist, dims, 2, mix_next, mix_mat,
                            nullptr, mix_vf, 4, DB_DOUBLE, nullptr),
              0);
    reopen_file();

    DBmaterial *m = DBGetMaterial(f, "mat");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 0);
    EXPECT_STREQ(m->name, "mat");
    EXPECT_EQ(m->ndims, 2);
    EXPECT_EQ(m->dims[0], 2);
    EXPECT_EQ(m->dims[1], 2);
    EXPECT_EQ(m->origin, 1);
    EXPECT_EQ(m->major_order, 1);
    // Major order 1 again makes the last index the fastest, so the first stride is dims[1] = 2.
    EXPECT_EQ(m->stride[0], 2);
    EXPECT_EQ(m->stride[1], 1);
    EXPECT_EQ(m->nmat, 2);
    EXPECT_EQ(values<int>(m->matnos, 2), std::vector<int>(matnos, matnos + 2));
    EXPECT_EQ(values<int>(m->matlist, 4), std::vector<int>(matlist, matlist + 4));
    EXPECT_EQ(m->mixlen, 4);
    EXPECT_EQ(m->datatype, DB_DOUBLE);
    EXPECT_EQ(values<double>(m->mix_vf, 4), std::vector<double>(mix_vf, mix_vf + 4));
    EXPECT_EQ(values<int>(m->mix_next, 4), std::vector<int>(mix_next, mix_next + 4));
    EXPECT_EQ(values<int>(m->mix_mat, 4), std::vector<int>(mix_mat, mix_mat + 4));
    EXPECT_EQ(values<int>(m->mix_zone, 4), std::vector<int>(mix_zone, mix_zone + 4));
    DBFreeMaterial(m);

    DBForceSingle(1);
    m = DBGetMaterial(f, "mat2");
    ASSERT_NE(m, nullptr);
    // No option list was passed for mat2, so this 1 can come only from the options of the write
    // before it.
    EXPECT_EQ(m->origin, 1);
    EXPECT_EQ(m->major_order, 1);
    EXPECT_EQ(m->datatype, DB_FLOAT);
    EXPECT_EQ(values<float>(m->mix_vf, 4), (std::vector<float>{0.25f, 0.75f, 0.5f, 0.5f}));
    // mat2 was written with a null mix_zone, and a component that was not stored comes back as
    // null.
    EXPECT_EQ(m->mix_zone, nullptr);
    DBFreeMaterial(m);
    DBForceSingle(0);
    // The carried values end when an option sets them.
    int zero = 0;
    // The carried values live in the library and not in the file, so they would outlast this test
    // and change later materials written without options. Processing an option list is enough to
    // reset them; nothing has to be written.
    Opts reset;
    reset.add(OPT_ORIGIN, &zero).add(OPT_MAJOR_ORDER, &zero);
    ASSERT_EQ(db_ProcessOptlist(DB_MATERIAL, reset.list), 0);
}

TEST_F(ObjectIoTest, MaterialSpecies)
{
    // The first material has two species and the second has one, which makes the 3 mass fractions:
    // 0.4 and 0.6 add up to 1 for the first, and 1.0 stands for the second.
    int nmatspec[2] = {2, 1}, dims[1] = {3}, speclist[3] = {1, 3, -1}, mix_speclist[2] = {1, 3};
    float mf[3] = {0.4f, 0.6f, 1.0f};
    ASSERT_EQ(DBPutMatspecies(f, "spec", "mat", 2, nmatspec, speclist, dims, 1, 3, mf,
                              mix_speclist, 2, DB_FLOAT, nullptr),
              0);
    EXPECT_EQ(components(f, "spec"),
              (std::vector<std::string>{"matname", "ndims", "nmat", "nspecies_mf", "mixlen",
                                        "datatype", "major_order", "dims", "speclist",
                                        "nmatspec", "species_mf", "mix_speclist"}));
    reopen_file();
    DBmatspecies *s = DBGetMatspecies(f, "spec");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, 0);
    EXPECT_STREQ(s->name, "spec");
    EXPECT_STREQ(s->matname, "mat");
    EXPECT_EQ(s->nmat, 2);
    EXPECT_EQ(values<int>(s->nmatspec, 2), std::vector<int>(nmatspec, nmatspec + 2));
    EXPECT_EQ(s->ndims, 1);
    EXPECT_EQ(s->dims[0], 3);
    EXPECT_EQ(s->stride[0], 1);
    EXPECT_EQ(s->nspecies_mf, 3);
    EXPECT_EQ(values<float>(s->species_mf, 3), std::vector<float>(mf, mf + 3));
    EXPECT_EQ(values<int>(s->speclist, 3), std::vector<int>(speclist, speclist + 3));
    EXPECT_EQ(s->mixlen, 2);
    EXPECT_EQ(values<int>(s->mix_speclist, 2), std::vector<int>(mix_speclist, mix_speclist + 2));
    EXPECT_EQ(s->datatype, DB_FLOAT);
    DBFreeMatspecies(s);
}

// ---------------------------------------------------------------------------
// Multi-block objects

TEST_F(ObjectIoTest, MultiBlockMeshLayoutAndNames)
{
    // Block names are joined into one character variable with a separator before, between and
    // after them: ";a;b;" is 5 characters. The compound array further down joins its element names
    // differently, without a final separator but with a closing zero.
    const char *names[2] = {"a", "b"};
    int types[2] = {DB_QUADMESH, DB_UCDMESH};
    ASSERT_EQ(DBPutMultimesh(f, "mm", 2, names, types, nullptr), 0);
    // No options were passed, yet group count, origins and cycle are stored with their defaults.
    // The checks below pin them: 0 groups, both origins 1 and cycle 0.
    EXPECT_EQ(components(f, "mm"),
              (std::vector<std::string>{"nblocks", "ngroups", "blockorigin", "grouporigin",
                                        "meshtypes", "meshnames", "cycle"}));
    EXPECT_EQ(component_value(f, "mm", "nblocks"), "'<i>2'");
    EXPECT_EQ(component_value(f, "mm", "ngroups"), "'<i>0'");
    EXPECT_EQ(component_value(f, "mm", "blockorigin"), "'<i>1'");
    EXPECT_EQ(component_value(f, "mm", "grouporigin"), "'<i>1'");
    EXPECT_EQ(component_value(f, "mm", "cycle"), "'<i>0'");
    EXPECT_EQ(DBGetVarLength(f, "mm_meshtypes"), 2);
    // ";a;b;" without a closing zero byte.
    EXPECT_EQ(DBGetVarLength(f, "mm_meshnames"), 5);
    // The shared cycle variable is written too, even though no OPT_CYCLE was given.
    EXPECT_EQ(DBInqVarExists(f, "cycle"), 1);
    reopen_file();
    DBmultimesh *m = DBGetMultimesh(f, "mm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nblocks, 2);
    EXPECT_EQ(m->ngroups, 0);
    EXPECT_EQ(m->blockorigin, 1);
    EXPECT_EQ(m->grouporigin, 1);
    // The reader cuts the joined string back into one name per block, without the separators.
    EXPECT_STREQ(m->meshnames[0], "a");
    EXPECT_STREQ(m->meshnames[1], "b");
    EXPECT_EQ(values<int>(m->meshtypes, 2), std::vector<int>(types, types + 2));
    EXPECT_EQ(m->meshids, nullptr);
    DBFreeMultimesh(m);
    // An object of another kind is no multi-block mesh, without a report.
    reports().clear();
    EXPECT_EQ(DBGetMultivar(f, "mm"), nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ObjectIoTest, MultiBlockVariablesMaterialsAndSpeciesWithOptions)
{
    // Names may carry a file prefix and a path. The colon and slashes are not separators in the
    // joined list, so these names must come back unchanged.
    const char *names[3] = {"f1:/b0/v", "f1:/b1/v", "/b2/v"};
    int types[3] = {DB_QUADVAR, DB_QUADVAR, DB_UCDVAR};
    int blockorigin = 0, grouporigin = 2, ngroups = 3, cycle = 11;
    float time = 1.25f;
    double dtime = 6.5;
    // One list with all the options goes to three writers. Each has to take what belongs to its
    // kind of object and pass over the rest without failing.
    int matnos[3] = {4, 5, 6}, nmatnos = 3, nmat = 2, nmatspec[2] = {1, 2};
    Opts o;
    o.add(OPT_BLOCKORIGIN, &blockorigin).add(OPT_GROUPORIGIN, &grouporigin)
        .add(OPT_NGROUPS, &ngroups).add(OPT_CYCLE, &cycle).add(OPT_TIME, &time)
        .add(OPT_DTIME, &dtime).add(OPT_MATNOS, matnos).add(OPT_NMATNOS, &nmatnos)
        .add(OPT_MATNAME, "mat").add(OPT_NMAT, &nmat).add(OPT_NMATSPEC, nmatspec);
    ASSERT_EQ(DBPutMultivar(f, "mv", 3, names, types, o.list), 0);
    ASSERT_EQ(DBPutMultimat(f, "mmat", 3, names, o.list), 0);
    ASSERT_EQ(DBPutMultimatspecies(f, "mspec", 3, names, o.list), 0);
    // The material object keeps the material numbers and their count but leaves out the options
    // meant for species.
    EXPECT_EQ(components(f, "mmat"),
              (std::vector<std::string>{"nmats", "ngroups", "blockorigin", "grouporigin",
                                        "matnames", "cycle", "time", "dtime", "nmatnos",
                                        "matnos"}));
    // The species object does the opposite: it keeps the material name, nmat and nmatspec, and
    // leaves out matnos and nmatnos.
    EXPECT_EQ(components(f, "mspec"),
              (std::vector<std::string>{"nspec", "ngroups", "blockorigin", "grouporigin",
                                        "specnames", "cycle", "time", "dtime", "matname", "nmat",
                                        "nmatspec"}));
    reopen_file();

    DBmultivar *v = DBGetMultivar(f, "mv");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->nvars, 3);
    EXPECT_EQ(v->ngroups, 3);
    EXPECT_EQ(v->blockorigin, 0);
    EXPECT_EQ(v->grouporigin, 2);
    EXPECT_STREQ(v->varnames[0], "f1:/b0/v");
    EXPECT_STREQ(v->varnames[2], "/b2/v");
    EXPECT_EQ(values<int>(v->vartypes, 3), std::vector<int>(types, types + 3));
    DBFreeMultivar(v);
    DBmultimat *m = DBGetMultimat(f, "mmat");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nmats, 3);
    EXPECT_STREQ(m->matnames[1], "f1:/b1/v");
    DBFreeMultimat(m);
    DBmultimatspecies *s = DBGetMultimatspecies(f, "mspec");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nspec, 3);
    EXPECT_EQ(s->ngroups, 3);
    EXPECT_STREQ(s->specnames[2], "/b2/v");
    DBFreeMultimatspecies(s);
    // As with the cycle, the time is also kept as a variable of its own, shared by the objects in
    // the directory.
    float t = 0;
    ASSERT_EQ(DBReadVar(f, "time", &t), 0);
    EXPECT_FLOAT_EQ(t, 1.25f);
}

// ---------------------------------------------------------------------------
// Curves and compound arrays

TEST_F(ObjectIoTest, CurvesAndTheirVariableNameRules)
{
    double x[3] = {0, 1, 2}, y[3] = {1, 3, 5};
    Opts labels;
    labels.add(OPT_LABEL, "line").add(OPT_XLABEL, "x").add(OPT_YLABEL, "y")
        .add(OPT_XUNITS, "s").add(OPT_YUNITS, "m");
    ASSERT_EQ(DBPutCurve(f, "c", x, y, DB_DOUBLE, 3, labels.list), 0);
    EXPECT_EQ(components(f, "c"),
              (std::vector<std::string>{"xvals", "yvals", "npts", "datatype", "label", "xlabel",
                                        "xunits", "ylabel", "yunits"}));
    int n = 3;
    // This variable is written directly, not through a curve, so that a curve can refer to it by
    // name.
    ASSERT_EQ(DBWrite(f, "shared_x", x, &n, 1, DB_DOUBLE), 0);
    Opts by_name;
    by_name.add(OPT_XVARNAME, "shared_x");
    // A null x array is accepted here because OPT_XVARNAME names a stored variable instead. The
    // curve then keeps that name exactly as given, without making it an absolute path.
    ASSERT_EQ(DBPutCurve(f, "named", nullptr, y, DB_DOUBLE, 3, by_name.list), 0);
    EXPECT_EQ(component_value(f, "named", "xvals"), "shared_x");

    // Each axis needs exactly one source. The cases are x given twice, as array and as name; x not
    // given at all; and y not given at all.
    const struct {
        const void *x, *y;
        DBoptlist *opts;
        const char *detail;
    } refusals[] = {
        {x, y, by_name.list, "xvals argument specified with xvarname option"},
        {nullptr, y, nullptr, "xvals"},
        {x, nullptr, nullptr, "yvals"},
    };
    for (const auto &r : refusals) {
        reports().clear();
        EXPECT_EQ(DBPutCurve(f, "bad", r.x, r.y, DB_DOUBLE, 3, r.opts), -1);
        EXPECT_EQ(reports(), std::vector<std::string>{std::string("db_hxf_PutCurve: "
                                                                  "Invalid argument: ") +
                                                      r.detail});
        // In the last case x is valid and y is missing, so this also shows that both axes are
        // checked before x is written.
        EXPECT_EQ(DBInqVarExists(f, "bad_xvals"), 0);
    }
    Opts y_named;
    y_named.add(OPT_YVARNAME, "shared_x");
    reports().clear();
    // The same rule holds for y: an array together with OPT_YVARNAME is refused although x is in
    // order.
    EXPECT_EQ(DBPutCurve(f, "bad", x, y, DB_DOUBLE, 3, y_named.list), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_PutCurve: Invalid argument: yvals argument specified with "
                             "yvarname option"});
    reopen_file();

    DBcurve *c = DBGetCurve(f, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, 0);
    EXPECT_EQ(c->npts, 3);
    EXPECT_EQ(c->datatype, DB_DOUBLE);
    // OPT_LABEL is stored as "label" and handed out as the curve's title.
    EXPECT_STREQ(c->title, "line");
    EXPECT_STREQ(c->xlabel, "x");
    EXPECT_STREQ(c->ylabel, "y");
    EXPECT_STREQ(c->xunits, "s");
    EXPECT_STREQ(c->yunits, "m");
    EXPECT_EQ(c->xvarname, nullptr);
    EXPECT_EQ(values<double>(c->x, 3), std::vector<double>(x, x + 3));
    EXPECT_EQ(values<double>(c->y, 3), std::vector<double>(y, y + 3));
    DBFreeCurve(c);
    DBForceSingle(1);
    c = DBGetCurve(f, "named");
    ASSERT_NE(c, nullptr);
    // A curve that refers to a variable hands out that variable's name as well as the values read
    // from it, whereas curve "c" has a null xvarname.
    EXPECT_STREQ(c->xvarname, "shared_x");
    EXPECT_EQ(c->datatype, DB_FLOAT);
    EXPECT_EQ(values<float>(c->x, 3), (std::vector<float>{0, 1, 2}));
    DBFreeCurve(c);
    DBForceSingle(0);
}

TEST_F(ObjectIoTest, CompoundArray)
{
    const char *names[2] = {"a", "bc"};
    // The lengths say how the flat value array is divided: "a" has the first value and "bc" the
    // other two, so they add up to the 3 values passed.
    int lengths[2] = {1, 2};
    float vals[3] = {1.5f, 2.5f, 3.5f};
    ASSERT_EQ(DBPutCompoundarray(f, "ca", names, lengths, 2, vals, 3, DB_FLOAT, nullptr), 0);
    EXPECT_EQ(components(f, "ca"),
              (std::vector<std::string>{"elemnames", "elemlengths", "nelems", "values", "nvalues",
                                        "datatype"}));
    // ";a;bc" with its closing zero byte.
    EXPECT_EQ(DBGetVarLength(f, "ca_elemnames"), 6);
    reopen_file();
    DBcompoundarray *a = DBGetCompoundarray(f, "ca");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 0);
    EXPECT_STREQ(a->name, "ca");
    ASSERT_EQ(a->nelems, 2);
    EXPECT_STREQ(a->elemnames[0], "a");
    EXPECT_STREQ(a->elemnames[1], "bc");
    EXPECT_EQ(values<int>(a->elemlengths, 2), std::vector<int>(lengths, lengths + 2));
    EXPECT_EQ(a->nvalues, 3);
    EXPECT_EQ(a->datatype, DB_FLOAT);
    EXPECT_EQ(values<float>(a->values, 3), std::vector<float>(vals, vals + 3));
    DBFreeCompoundarray(a);
}

// ---------------------------------------------------------------------------
// Option processing

TEST_F(ObjectIoTest, OptionListRules)
{
    int five = 5, seven = 7;
    Opts cycles;
    cycles.add(OPT_CYCLE, &five).add(OPT_CYCLE, &seven).add(284, &five);
    // Processing a list changes the writers' shared option state, which can be looked at directly
    // without writing an object. OPT_CYCLE occurs twice and the later value, 7, wins; option
    // number 284 is passed over without an error.
    ASSERT_EQ(db_ProcessOptlist(DB_POINTMESH, cycles.list), 0);
    EXPECT_EQ(db_hxf_point_opts.time.cycle, 7);

    // The state has to be set up for two dimensions first. OPT_ORIGIN then fills the base index of
    // those two axes, and the third keeps 0.
    db_hxf_InitQuadState(2);
    int one = 1;
    Opts origin;
    origin.add(OPT_ORIGIN, &one);
    ASSERT_EQ(db_ProcessOptlist(DB_QUADVAR, origin.list), 0);
    EXPECT_EQ(db_hxf_quad_opts.origin, 1);
    EXPECT_EQ(db_hxf_quad_opts.base_index[0], 1);
    EXPECT_EQ(db_hxf_quad_opts.base_index[1], 1);
    EXPECT_EQ(db_hxf_quad_opts.base_index[2], 0);

    reports().clear();
    // DB_CURVE + 1 stands for a kind of object that has no option handling. With a list to process
    // that is an error.
    EXPECT_EQ(db_ProcessOptlist(DB_CURVE + 1, origin.list), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{"db_ProcessOptlist: Not implemented"});
    // Without options nothing is looked at.
    EXPECT_EQ(db_ProcessOptlist(DB_CURVE + 1, nullptr), 0);
}

}  // namespace

namespace {

TEST_F(ObjectIoTest, AFailedWriteIsReportedNotReturnedAsSuccess)
{
    // The file is closed and opened again for reading only, so that every write fails. The new
    // handle goes into f, where the calls below pick it up.
    ASSERT_EQ(DBClose(f), 0);
    f = DBOpen(path("t.brek").c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    float x[2] = {0, 1};
    reports().clear();
    EXPECT_EQ(DBPutCurve(f, "c", x, x, DB_FLOAT, 2, nullptr), -1);
    // The wording is left open, since it depends on which low-level call fails first. What counts
    // is the -1 together with at least one report.
    EXPECT_FALSE(reports().empty());
    float v[2] = {1, 2};
    int dims[1] = {2};
    reports().clear();
    EXPECT_EQ(DBPutQuadvar1(f, "v", "m", v, dims, 1, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr),
              -1);
    EXPECT_FALSE(reports().empty());
}

TEST_F(ObjectIoTest, QuadvarOfThreeComponentsWithEverythingFillsItsCapacity)
{
    // The small arrays keep the data trivial. What matters is the number of components: three
    // values, three mixed values and the optional entries together make the largest object this
    // writer is tested with.
    float a[2] = {1, 2}, m[1] = {3};
    const char *names[3] = {"c0", "c1", "c2"};
    const void *vars[3] = {a, a, a}, *mix[3] = {m, m, m};
    int dims[1] = {2}, ascii = 1;
    float time = 1;
    double dtime = 2;
    Opts o;
    o.add(OPT_ASCII_LABELS, &ascii).add(OPT_TIME, &time).add(OPT_DTIME, &dtime)
        .add(OPT_LABEL, "l").add(OPT_UNITS, "u");
    reports().clear();
    ASSERT_EQ(DBPutQuadvar(f, "full", "m", 3, names, vars, dims, 1, mix, 1, DB_FLOAT, DB_NODECENT,
                           o.list),
              0);
    // The two-component variable above has 23 components. A third value and a third mixed value
    // make 25. The cycle, min_index and use_specmf entries count as well, although this list does
    // not set them.
    EXPECT_EQ(components(f, "full").size(), 25u);
    DBquadvar *q = DBGetQuadvar(f, "full");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->nvals, 3);
    // The last mixed value is the one that would go missing if the object ran out of room part way
    // through.
    EXPECT_FLOAT_EQ(static_cast<float *>(q->mixvals[2])[0], 3);
    DBFreeQuadvar(q);
}

}  // namespace
