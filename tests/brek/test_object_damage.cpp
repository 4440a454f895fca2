// The object readers on objects built by hand, as files from elsewhere may
// hold them: arrays shorter than their counts, node numbers outside the
// mesh, missing names, objects of another type, more than ten values,
// polyhedra split at ghost boundaries, absent data types and point
// meshes' real ranges.
#include "hxf_fixture.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A generic object under construction: literal ints and texts, and arrays
// written beside it as variables.
class Obj {
public:
    // The object has room for 60 components and stays in memory until write(), while arrays go to
    // the file at once; that is why the file handle is kept.
    Obj(DBfile *f, const char *name, int type) : f_(f), obj_(DBMakeObject(name, type, 60)) {}
    // In a chained expression the temporary lives to the end of the full statement, so it is freed
    // only after write() has run.
    ~Obj() { DBFreeObject(obj_); }
    Obj &i(const char *comp, int v)
    {
        DBAddIntComponent(obj_, comp, v);
        return *this;
    }
    Obj &s(const char *comp, const char *v)
    {
        DBAddStrComponent(obj_, comp, v);
        return *this;
    }
    // Stores the name of a variable and not its data; the variable has to be written separately,
    // as the q_data test does.
    Obj &ref(const char *comp, const char *var)
    {
        DBAddVarComponent(obj_, comp, var);
        return *this;
    }
    // The stored length is that of the vector and is never checked against a count component. This
    // lets a test store four node numbers beside a count of eight.
    Obj &ints(const char *comp, const std::vector<int> &v)
    {
        int n = static_cast<int>(v.size());
        DBWriteComponent(f_, obj_, comp, obj_->name, "integer", v.data(), 1, &n);
        return *this;
    }
    Obj &floats(const char *comp, const std::vector<float> &v)
    {
        int n = static_cast<int>(v.size());
        DBWriteComponent(f_, obj_, comp, obj_->name, "float", v.data(), 1, &n);
        return *this;
    }
    // The length leaves out the closing zero byte, so the text is stored without it.
    Obj &text(const char *comp, const std::string &t)
    {
        int n = static_cast<int>(t.size());
        DBWriteComponent(f_, obj_, comp, obj_->name, "char", t.c_str(), 1, &n);
        return *this;
    }
    // The stored type name replaced, as another writer may have named it.
    Obj &type(const char *t)
    {
        // The old name is freed before the copy replaces it. The call has to come before write()
        // to have an effect on the file.
        free(obj_->type);
        obj_->type = save_string(t);
        return *this;
    }
    // ASSERT needs a function returning void, so this call ends a chain. A failure leaves only
    // write() itself; the calling test carries on.
    void write() { ASSERT_EQ(DBWriteObject(f_, obj_, 0), 0); }

private:
    DBfile *f_;
    DBobject *obj_;
};

// Mesh and zone list are written by separate helpers with counts passed apart from the arrays, so
// a test can put one number out of step and leave the rest sound.
class DamageTest : public HxfOpenFileTest {
protected:
    // A 2-D UCD mesh of nnodes nodes with coordinates of ncoords values and
    // the zone list "zl".
    void ucd_mesh(const char *name, int nnodes, int ncoords)
    {
        // Only the length of the coordinates matters, so every value is the same. nnodes is stored
        // as given, even when it is -1.
        std::vector<float> c(static_cast<size_t>(ncoords), 1.0f);
        Obj(f, name, DB_UCDMESH)
            .i("ndims", 2)
            .i("nnodes", nnodes)
            .i("datatype", DB_FLOAT)
            .floats("coord0", c)
            .floats("coord1", c)
            .s("zonelist", "zl")
            .write();
    }
    // The name is fixed because ucd_mesh refers to it. nshapes follows the sizes, while nzones and
    // lnodelist are stored exactly as passed.
    void zonelist(int nzones, int lnodelist, const std::vector<int> &nodes,
                  const std::vector<int> &sizes, const std::vector<int> &counts)
    {
        Obj(f, "zl", DB_ZONELIST)
            .i("ndims", 2)
            .i("nzones", nzones)
            .i("nshapes", static_cast<int>(sizes.size()))
            .i("lnodelist", lnodelist)
            .ints("nodelist", nodes)
            .ints("shapesize", sizes)
            .ints("shapecnt", counts)
            .write();
    }
};

// Every damaged case departs from the sound mesh, one zone of four nodes. In "groups beyond the
// node list", two zones of four nodes need 2 * 4 = 8 entries while lnodelist says 4. Node 4 is
// outside a mesh of four nodes because numbering starts at 0. Each refusal must return null and
// leave exactly one report.
TEST_F(DamageTest, LengthsAreCheckedAgainstTheirCounts)
{
    const struct {
        const char *what;
        int nnodes, ncoords, nzones, lnodelist;
        std::vector<int> nodes, sizes, counts;
        const char *report;  // nullptr: read
    } cases[] = {
        {"sound", 4, 4, 1, 4, {0, 1, 2, 3}, {4}, {1}, nullptr},
        {"coordinates shorter than nnodes", 6, 4, 1, 4, {0, 1, 2, 3}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: coord0 of m: 4 entries stored, 6 needed"},
        {"node list shorter than lnodelist", 4, 4, 1, 8, {0, 1, 2, 3}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: nodelist of zl: 4 entries stored, 8 needed"},
        {"groups beyond the node list", 4, 4, 2, 4, {0, 1, 2, 3}, {4}, {2},
         "db_hxf_GetUcdmesh: Low-level function call failed: shapecnt of zl: its shapes need 8 nodelist "
         "entries, lnodelist is 4"},
        {"a node outside the mesh", 4, 4, 1, 4, {0, 1, 2, 4}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: nodelist of zl: entry 3 is node 4, outside the "
         "mesh's nodes 0 to 3"},
        {"a negative node", 4, 4, 1, 4, {0, -7, 2, 3}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: nodelist of zl: entry 1 is node -7, outside the "
         "mesh's nodes 0 to 3"},
        {"zones the groups do not hold", 4, 4, 2, 4, {0, 1, 2, 3}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: shapecnt of zl: the shape counts add up to 1, "
         "nzones is 2"},
        {"a negative count", -1, 4, 1, 4, {0, 1, 2, 3}, {4}, {1},
         "db_hxf_GetUcdmesh: Low-level function call failed: nnodes of m"},
    };
    int k = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(DBClose(f), 0);
        // The names m and zl are used again in every case, so each case gets a file of its own.
        f = create("case" + std::to_string(k++) + ".brek");
        ucd_mesh("m", c.nnodes, c.ncoords);
        // The mesh holds the zone list by name and the name is followed on reading, so the list
        // may be written after it.
        zonelist(c.nzones, c.lnodelist, c.nodes, c.sizes, c.counts);
        reports().clear();
        DBucdmesh *m = DBGetUcdmesh(f, "m");
        if (!c.report) {
            ASSERT_NE(m, nullptr) << c.what;
            EXPECT_TRUE(reports().empty()) << c.what;
            EXPECT_STREQ(DBErrorFault(), "") << c.what;
        } else {
            EXPECT_EQ(m, nullptr) << c.what;
            EXPECT_EQ(reports(), std::vector<std::string>{c.report}) << c.what;
            // The fault is the report's detail, for the callers' own messages.
            const std::string report = c.report;
            // "failed: " is eight characters long, so the text compared starts right after it, for
            // example with "nnodes of m".
            EXPECT_EQ(DBErrorFault(), report.substr(report.find("failed: ") + 8)) << c.what;
        }
        // The pointer is null in the refused cases, so DBFreeUcdmesh has to accept null.
        DBFreeUcdmesh(m);
    }
    // A failure of another kind, after a fault, tells no fault.
    reports().clear();
    EXPECT_EQ(DBGetUcdmesh(f, "nosuch"), nullptr);
    EXPECT_FALSE(reports().empty());
    EXPECT_STREQ(DBErrorFault(), "");
}

TEST_F(DamageTest, EveryValueIsReadNotOnlyTheFirstTen)
{
    Obj v(f, "v", DB_QUADVAR);
    v.i("ndims", 1).i("nels", 2).i("nvals", 12).i("datatype", DB_FLOAT).ints("dims", {2});
    // Value i holds {i, -i}, so value3 is {3, -3}. Checking element 1 below proves both that the
    // right component was read and that all of it was.
    for (int i = 0; i < 12; i++)
        v.floats(("value" + std::to_string(i)).c_str(), {float(i), float(-i)});
    v.write();
    DBquadvar *q = DBGetQuadvar(f, "v");
    ASSERT_NE(q, nullptr);
    // This has to be an ASSERT, since the loop below indexes vals up to 11.
    ASSERT_EQ(q->nvals, 12);
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(static_cast<float *>(q->vals[i])[1], float(-i));
    DBFreeQuadvar(q);

    // A count no component could hold is refused.
    Obj(f, "w", DB_QUADVAR).i("ndims", 1).i("nels", 2).i("nvals", 1000000).ints("dims", {2}).write();
    reports().clear();
    EXPECT_EQ(DBGetQuadvar(f, "w"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetQuadvar: Low-level function call failed: nvals of w"});
}

// No component for mixed zones is stored, and mixvals must then be null even though there are
// several values. Element 2 of value1 is the last number written.
TEST_F(DamageTest, UcdvarOfTwoValuesWithoutMixedZones)
{
    Obj(f, "uv", DB_UCDVAR)
        .i("nels", 3)
        .i("nvals", 2)
        .i("datatype", DB_FLOAT)
        .floats("value0", {1, 2, 3})
        .floats("value1", {4, 5, 6})
        .write();
    DBucdvar *v = DBGetUcdvar(f, "uv");
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float *>(v->vals[1])[2], 6);
    EXPECT_EQ(v->mixvals, nullptr);
    DBFreeUcdvar(v);
}

// All names of a multi-block object lie in one text whose first character is the separator, so
// ";a;b;" gives a and b, and "|x|" gives x. The number of names must reach nblocks: "short" claims
// three blocks but holds two names, and it is refused as a whole.
TEST_F(DamageTest, MissingNamesOfMultiBlockObjects)
{
    Obj(f, "mm", DB_MULTIMESH).i("nblocks", 2).text("meshnames", ";a;b;").write();
    Obj(f, "short", DB_MULTIMESH).i("nblocks", 3).text("meshnames", ";a;b;").write();
    Obj(f, "mmat", DB_MULTIMAT).i("nmats", 2).text("matnames", ";m1;m2;").write();
    Obj(f, "old", DB_MULTIMESH).i("nblocks", 1).text("meshnames", "|x|").type("multimesh").write();
    DBmultimesh *m = DBGetMultimesh(f, "mm");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->meshnames[1], "b");
    DBFreeMultimesh(m);
    DBmultimat *mat = DBGetMultimat(f, "mmat");
    ASSERT_NE(mat, nullptr);
    EXPECT_STREQ(mat->matnames[0], "m1");
    DBFreeMultimat(mat);
    // The older type name is the same kind; the first character separates.
    m = DBGetMultimesh(f, "old");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->meshnames[0], "x");
    DBFreeMultimesh(m);

    reports().clear();
    EXPECT_EQ(DBGetMultimesh(f, "short"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetMultimesh: Internal error: (db_hxf_GetMultimesh) Not "
                             "enough mesh names found\n"});
}

// A wrong type is reported but does not by itself stop the reader: the quadmesh is still returned.
// The curve is refused for a second reason, its npts of 0, and so leaves two reports. The compound
// array has the right type but no elements, and leaves one.
TEST_F(DamageTest, ObjectsOfAnotherTypeAndObjectsWithoutData)
{
    Obj(f, "m", DB_QUADMESH).i("ndims", 1).i("coordtype", DB_COLLINEAR).i("datatype", DB_FLOAT)
        .ints("dims", {2}).floats("coord0", {0, 1}).write();
    reports().clear();
    DBquadmesh *m = DBGetQuadmesh(f, "m");
    ASSERT_NE(m, nullptr);  // reading goes on when the report returns
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetQuadmesh: Internal error: Requested quadmesh object "
                             "\"m\" is not a quadmesh."});
    // No label was stored, so the reader supplies its default.
    EXPECT_STREQ(m->labels[0], "X Axis");
    DBFreeQuadmesh(m);

    Obj(f, "c", DB_UCDVAR).i("npts", 0).write();
    reports().clear();
    EXPECT_EQ(DBGetCurve(f, "c"), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "db_hxf_GetCurve: Internal error: Requested ucdvar object \"c\" is "
                             "not a curve.",
                             "db_hxf_GetCurve: Object not found: c"}));
    Obj(f, "ca", DB_COMPOUNDARRAY).i("nelems", 0).i("nvalues", 3).text("elemnames", ";a").write();
    reports().clear();
    EXPECT_EQ(DBGetCompoundarray(f, "ca"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetCompoundarray: Object not found: ca"});
}

// A negative matlist entry points into the mixing arrays, counted from 1. With mixlen 1 only -1 is
// in range, so the -2 in the second zone would lead past their end.
TEST_F(DamageTest, MaterialIndexesStayWithinTheMixingArrays)
{
    Obj(f, "mat", DB_MATERIAL)
        .i("ndims", 1)
        .ints("dims", {2})
        .i("nmat", 1)
        .ints("matnos", {1})
        .i("mixlen", 1)
        .i("datatype", DB_FLOAT)
        .ints("matlist", {1, -2})
        .floats("mix_vf", {1})
        .ints("mix_next", {0})
        .ints("mix_mat", {1})
        .write();
    reports().clear();
    EXPECT_EQ(DBGetMaterial(f, "mat"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetMaterial: Low-level function call failed: matlist of mat"});
}

TEST_F(DamageTest, AnNdimsBeyondTheThreeDimsIsRefusedBeforeTheDimsAreMultiplied)
{
    // Each record holds three dims: their product over a thousand would
    // read far past it (the sanitizer build sees the read).
    Obj(f, "mat", DB_MATERIAL).i("ndims", 1000).ints("dims", {2}).i("nmat", 1).ints("matlist", {1, 1}).write();
    // The species object names mat, whose ndims is bad as well, but the expected report names
    // spec: its own ndims is what stops it.
    Obj(f, "spec", DB_MATSPECIES).s("matname", "mat").i("ndims", 1000).ints("dims", {2}).write();
    Obj(f, "qv", DB_QUADVAR).i("ndims", 1000).ints("dims", {2}).i("nels", 2).write();
    reports().clear();
    EXPECT_EQ(DBGetMaterial(f, "mat"), nullptr);
    EXPECT_EQ(DBGetMatspecies(f, "spec"), nullptr);
    EXPECT_EQ(DBGetQuadvar(f, "qv"), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "db_hxf_GetMaterial: Low-level function call failed: ndims of mat",
                             "db_hxf_GetMatspecies: Low-level function call failed: ndims of spec",
                             "db_hxf_GetQuadvar: Low-level function call failed: ndims of qv"}));
}

TEST_F(DamageTest, PolyhedraSplitAtGhostBoundaries)
{
    // Three zones of two faces each (a zone: its face count, then per face
    // its node count and nodes).
    std::vector<int> nodes;
    // Each zone takes 1 + (1 + 3) + (1 + 4) = 10 entries: the face count, a face of three nodes
    // and a face of four. Three zones make 30.
    for (int z = 0; z < 3; z++)
        nodes.insert(nodes.end(), {2, 3, 0, 1, 2, 4, 0, 1, 2, 3});
    int n = static_cast<int>(nodes.size());
    // For polyhedra the shape size is the length of the whole group in the node list, here 30
    // entries for three zones, and not a number of nodes per zone.
    int type[1] = {DB_ZONETYPE_POLYHEDRON}, size[1] = {n}, cnt[1] = {3};
    // The 1 and 0 before the shape arrays are the ghost zones at the low and the high end, so the
    // first zone is a ghost and the other two are real.
    ASSERT_EQ(DBPutZonelist2(f, "zl", 3, 3, nodes.data(), n, 0, 1, 0, type, size, cnt, 1, nullptr),
              0);
    float x[4] = {0, 1, 2, 3};
    const void *coords[3] = {x, x, x};
    ASSERT_EQ(DBPutUcdmesh(f, "poly", 3, nullptr, coords, 4, 3, "zl", nullptr, DB_FLOAT, nullptr),
              0);
    DBucdmesh *m = DBGetUcdmesh(f, "poly");
    ASSERT_NE(m, nullptr);
    DBzonelist *z = m->zones;
    // Reading divides the one group at the ghost boundary. The ghost zone keeps 10 entries and the
    // two real zones 20, which together are the 30 written.
    ASSERT_EQ(z->nshapes, 2);
    EXPECT_EQ(z->shapecnt[0], 1);
    EXPECT_EQ(z->shapecnt[1], 2);
    EXPECT_EQ(z->shapesize[0], 10);
    EXPECT_EQ(z->shapesize[1], 20);
    EXPECT_EQ(z->shapetype[1], DB_ZONETYPE_POLYHEDRON);
    DBFreeUcdmesh(m);

    // A face that claims more nodes than the list holds.
    nodes[1] = 50;
    // Writing accepts the damaged list. Only reading, which has to walk the faces to find where
    // each zone ends, meets the count of 50 in a list of 30 entries.
    ASSERT_EQ(DBPutZonelist2(f, "bad", 3, 3, nodes.data(), n, 0, 1, 0, type, size, cnt, 1,
                             nullptr),
              0);
    ASSERT_EQ(DBPutUcdmesh(f, "badpoly", 3, nullptr, coords, 4, 3, "bad", nullptr, DB_FLOAT,
                           nullptr),
              0);
    reports().clear();
    EXPECT_EQ(DBGetUcdmesh(f, "badpoly"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_GetUcdmesh: Low-level function call failed: nodelist of bad"});
}

// The mesh has edges but no zones. The edge list is found by its name and read along with the
// mesh, and zones stays null without making the read fail.
TEST_F(DamageTest, EdgeListsAndEmptyListNames)
{
    Obj(f, "edges", DB_EDGELIST).i("ndims", 2).i("nedges", 2).ints("edge_beg", {0, 1})
        .ints("edge_end", {1, 2}).write();
    std::vector<float> c = {0, 1, 2};
    Obj(f, "m", DB_UCDMESH).i("ndims", 2).i("nnodes", 3).i("datatype", DB_FLOAT)
        .floats("coord0", c).floats("coord1", c).s("edgelist", "edges").s("zonelist", "").write();
    DBucdmesh *m = DBGetUcdmesh(f, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->zones, nullptr);
    ASSERT_NE(m->edges, nullptr);
    EXPECT_EQ(m->edges->nedges, 2);
    EXPECT_EQ(m->edges->edge_end[1], 2);
    DBFreeUcdmesh(m);
}

// A point mesh's real points run from min_index to max_index; the points
// before and after them are ghost points.  A file that holds no range has
// none, and a range beyond the points is refused.
TEST_F(DamageTest, PointMeshRealRange)
{
    // With five points, a range of 1 to 3 leaves 1 point before and 5 - 1 - 3 = 1 after. An absent
    // first index counts as 0 and an absent last one as 4. A last index just one below the first
    // means that no point is real: 3 and 2 give 3 ghost points before and 2 after. 4 and 2 lie
    // further apart and are refused.
    const struct {
        const char *what;
        int min_index, max_index;  // INT_MIN: not stored
        int lo, hi;                // ghost points read, or -1: refused
    } cases[] = {
        {"no range", INT_MIN, INT_MIN, 0, 0},
        {"every point real", 0, 4, 0, 0},
        {"a ghost point at each end", 1, 3, 1, 1},
        {"two before, none after", 2, INT_MIN, 2, 0},
        {"none real", 3, 2, 3, 2},
        {"a negative first", -1, 3, -1, -1},
        {"a last beyond the points", 0, 5, -1, -1},
        {"a first beyond the last", 4, 2, -1, -1},
    };
    int k = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(DBClose(f), 0);
        f = create("points" + std::to_string(k++) + ".brek");
        // The object is named here and not chained, because the two index components are added
        // only in the cases that store them.
        Obj o(f, "pm", DB_POINTMESH);
        o.i("ndims", 1).i("nels", 5).i("datatype", DB_FLOAT).floats("coord0", {0, 1, 2, 3, 4});
        if (c.min_index != INT_MIN) o.i("min_index", c.min_index);
        if (c.max_index != INT_MIN) o.i("max_index", c.max_index);
        o.write();
        reports().clear();
        DBpointmesh *m = DBGetPointmesh(f, "pm");
        if (c.lo < 0) {
            EXPECT_EQ(m, nullptr) << c.what;
            EXPECT_EQ(reports(), std::vector<std::string>{
                                     "db_hxf_GetPointmesh: Low-level function call failed: index range of pm"})
                << c.what;
        } else {
            ASSERT_NE(m, nullptr) << c.what;
            EXPECT_EQ(m->lo_offset, c.lo) << c.what;
            EXPECT_EQ(m->hi_offset, c.hi) << c.what;
        }
        DBFreePointmesh(m);
    }
}

// A mesh id stored without its closing zero byte, in a component of
// another type or of one character: the name is what was stored, to its
// first zero byte, never more; every value a component gives ends in a
// zero byte after its stored bytes, whatever its type.
TEST_F(DamageTest, TextsStoredWithoutTheirZeroByteEndWhereTheyWereStored)
{
    // The bytes must fill count values of the type exactly: "mesh" is one integer of four bytes
    // and "meshmesh" one double of eight. The text with a zero inside is built with an explicit
    // length, since otherwise the string would end at that zero and hold too few bytes for the
    // integer.
    const struct {
        const char *var, *type;
        int count;           // values of the type
        std::string bytes;   // as stored
        const char *name;    // the mesh name read
    } cases[] = {
        {"v_int", "integer", 1, "mesh", "mesh"},
        {"v_short", "short", 1, "me", "me"},
        {"v_char", "char", 1, "m", "m"},
        {"v_zero", "integer", 1, std::string("m\0sh", 4), "m"},
        {"v_double", "double", 1, "meshmesh", "meshmesh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.var);
        DBobject *o = DBMakeObject(c.var, DB_QUADVAR, 4);
        ASSERT_EQ(DBWriteComponent(f, o, "meshid", c.var, c.type, c.bytes.data(), 1, &c.count), 0);
        ASSERT_EQ(DBAddIntComponent(o, "ndims", 1), 0);
        ASSERT_EQ(DBWriteObject(f, o, 0), 0);
        DBFreeObject(o);
        char name[DB_PATH_MAX];
        // The buffer starts full of 'x', so a name returned without its zero byte would run on
        // into them and fail the comparison.
        std::memset(name, 'x', sizeof name);
        ASSERT_EQ(DBInqMeshname(f, c.var, name), 0);
        EXPECT_STREQ(name, c.name);
        char *value = static_cast<char *>(DBGetComponent(f, c.var, "meshid"));
        ASSERT_NE(value, nullptr);
        // The value must have one byte more than was stored, and it must be zero: for "mesh" that
        // is index 4. The caller frees the value.
        EXPECT_EQ(value[c.bytes.size()], '\0');
        free(value);
    }
}

// The object has no datatype component, so the type comes from the variable that value0 names,
// which holds doubles. With DBForceSingle on, the same object is read as float, and both the
// values and the datatype told must change together.
TEST_F(DamageTest, DataTypeOfValuesWhenTheObjectGivesNone)
{
    double v[2] = {1.5, 2.5};
    int n = 2;
    ASSERT_EQ(DBWrite(f, "q_data", v, &n, 1, DB_DOUBLE), 0);
    Obj(f, "q", DB_QUADVAR).i("ndims", 1).i("nels", 2).i("nvals", 1).ints("dims", {2})
        .ref("value0", "/q_data").write();
    DBquadvar *q = DBGetQuadvar(f, "q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->datatype, DB_DOUBLE);
    EXPECT_DOUBLE_EQ(static_cast<double *>(q->vals[0])[1], 2.5);
    DBFreeQuadvar(q);
    DBForceSingle(1);
    q = DBGetQuadvar(f, "q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->datatype, DB_FLOAT);
    EXPECT_FLOAT_EQ(static_cast<float *>(q->vals[0])[1], 2.5f);
    DBFreeQuadvar(q);
    // The setting outlives the file and the test, so it is switched off again for the tests that
    // follow.
    DBForceSingle(0);
}

}  // namespace
