// What a stored object holds stays its own: arrays of objects with the same
// component names, a refused write, extents of any stored type, label and
// unit texts, each object's time, and directories of any length.
#include "hxf_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using ObjectKeepTest = HxfOpenFileTest;

// A 3 x 2 rectilinear float mesh "m" with the given options.
int put_mesh(DBfile *f, const char *name, DBoptlist *opts = nullptr)
{
    // The axes hold 3 and 2 values, so the mesh has 3 * 2 = 6 nodes, which is why the node-centred
    // variables put on it below carry six values. The result goes back unchecked because callers
    // expect 0 in some places and -1 in others.
    float x[3] = {0, 1, 2}, y[2] = {0, 5};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 2};
    return DBPutQuadmesh(f, name, nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, opts);
}

// Both quad variables call their only component "u", and so do both UCD variables, so an array
// named after the component alone would be claimed four times. Each read must return the values of
// its own object, both plain and mixed.
TEST_F(ObjectKeepTest, VariablesWithTheSameComponentNamesKeepTheirOwnValues)
{
    ASSERT_EQ(put_mesh(f, "m"), 0);
    float a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {-1, -2, -3, -4, -5, -6};
    float ma[2] = {0.5f, 0.25f}, mb[2] = {7, 8};
    const char *names[1] = {"u"};
    int dims[2] = {3, 2};
    // make_tuple decays the arrays to float pointers, so their lengths are lost and the counts 6
    // and 2 have to be repeated by hand, here and in the read loop.
    for (auto [name, vals, mix] : {std::make_tuple("qa", a, ma), std::make_tuple("qb", b, mb)}) {
        const void *vars[1] = {vals}, *mixvars[1] = {mix};
        ASSERT_EQ(DBPutQuadvar(f, name, "m", 1, names, vars, dims, 2, mixvars, 2, DB_FLOAT,
                               DB_NODECENT, nullptr),
                  0);
    }
    // UCD variables: the same, and the generic component writer.
    float ua[3] = {1, 2, 3}, ub[3] = {4, 5, 6};
    // This test writes no mesh called "um"; the put is expected to succeed with just the name of
    // one.
    for (auto [name, vals] : {std::make_pair("ua", ua), std::make_pair("ub", ub)}) {
        const void *vars[1] = {vals};
        ASSERT_EQ(DBPutUcdvar(f, name, "um", 1, names, vars, 3, nullptr, 0, DB_FLOAT,
                              DB_NODECENT, nullptr),
                  0);
    }
    reopen_file();
    for (auto [name, vals, mix] : {std::make_tuple("qa", a, ma), std::make_tuple("qb", b, mb)}) {
        DBquadvar *v = DBGetQuadvar(f, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(values<float>(v->vals[0], 6), std::vector<float>(vals, vals + 6)) << name;
        EXPECT_EQ(values<float>(v->mixvals[0], 2), std::vector<float>(mix, mix + 2)) << name;
        DBFreeQuadvar(v);
    }
    for (auto [name, vals] : {std::make_pair("ua", ua), std::make_pair("ub", ub)}) {
        DBucdvar *v = DBGetUcdvar(f, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(values<float>(v->vals[0], 3), std::vector<float>(vals, vals + 3)) << name;
        DBFreeUcdvar(v);
    }
}

// The plain variables go in first, so the names are already taken when the mesh and the quad
// variable are written. Both sides are then read back: the early variables must be unchanged, and
// the later objects must still find their arrays under whatever names those received.
TEST_F(ObjectKeepTest, ArraysNeverReplaceAPlainVariableOrAnotherObjectsArray)
{
    // Plain variables that have the names the mesh's first coordinate and
    // a quad variable's values would take.
    double keep[2] = {42, 43};
    int n = 2;
    ASSERT_EQ(DBWrite(f, "m_coord0", keep, &n, 1, DB_DOUBLE), 0);
    ASSERT_EQ(DBWrite(f, "u_data", keep, &n, 1, DB_DOUBLE), 0);
    ASSERT_EQ(put_mesh(f, "m"), 0);
    float v[6] = {9, 8, 7, 6, 5, 4};
    int dims[2] = {3, 2};
    ASSERT_EQ(DBPutQuadvar1(f, "u", "m", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr),
              0);
    reopen_file();
    for (const char *name : {"m_coord0", "u_data"}) {
        // Starting from zeros makes a read that reports success but fills nothing fail the
        // comparisons with 42 and 43.
        double back[2] = {0, 0};
        ASSERT_EQ(DBReadVar(f, name, back), 0);
        EXPECT_EQ(back[0], 42) << name;
        EXPECT_EQ(back[1], 43) << name;
    }
    DBquadvar *q = DBGetQuadvar(f, "u");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(values<float>(q->vals[0], 6), std::vector<float>(v, v + 6));
    DBFreeQuadvar(q);
    DBquadmesh *m = DBGetQuadmesh(f, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values<float>(m->coords[0], 3), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(values<float>(m->coords[1], 2), (std::vector<float>{0, 5}));
    DBFreeQuadmesh(m);
}

// A good mesh is stored first, then the same name is written again with different coordinates and
// an added time. After the refusal, neither the new values nor any helper variable may be found in
// the file.
TEST_F(ObjectKeepTest, ARefusedWriteWritesNothing)
{
    // One zone with four corners: the node list length 4 equals shapesize 4 times shapecnt 1, and
    // node numbers start at 0.
    int nodes[4] = {0, 1, 2, 3}, shapesize[1] = {4}, shapecnt[1] = {1};
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    const void *coords[2] = {x, y};
    ASSERT_EQ(DBPutZonelist(f, "zl", 1, 2, nodes, 4, 0, shapesize, shapecnt, 1), 0);
    ASSERT_EQ(DBPutUcdmesh(f, "um", 2, nullptr, coords, 4, 1, "zl", nullptr, DB_FLOAT, nullptr),
              0);
    // The first mesh was put without options, so a variable "time" found at the end could come
    // only from the refused write.
    float time = 9;
    Opts o;
    o.add(OPT_TIME, &time);
    // Shifting x by 10 makes a leak visible: the largest x would read back as 11 instead of 1.
    float x2[4] = {10, 11, 11, 10};
    const void *coords2[2] = {x2, y};
    // The comparison below is with the whole list, so earlier messages have to go; exactly one
    // report is expected from the refused call.
    reports().clear();
    EXPECT_EQ(DBPutUcdmesh(f, "um", 2, nullptr, coords2, 4, 1, "zl", nullptr, DB_FLOAT, o.list),
              -1);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "db_hxf_WriteObject: Low-level function call failed: HJ_put_group"});
    // A name in use by a plain variable is refused as well.
    int one = 1;
    ASSERT_EQ(DBWrite(f, "plain", &one, &one, 1, DB_INTEGER), 0);
    EXPECT_EQ(put_mesh(f, "plain"), -1);
    reopen_file();
    DBucdmesh *m = DBGetUcdmesh(f, "um");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values<float>(m->coords[0], 4), std::vector<float>(x, x + 4));
    EXPECT_FLOAT_EQ(m->max_extents[0], 1);
    EXPECT_EQ(DBInqVarExists(f, "time"), 0);
    DBFreeUcdmesh(m);
    // These are the names a mesh called "plain" would give its arrays. Their absence shows that
    // the refusal left no arrays behind, although the object itself is what clashed.
    EXPECT_EQ(DBInqVarExists(f, "plain_coord0"), 0);
    EXPECT_EQ(DBInqVarExists(f, "plain_dims"), 0);
}

TEST_F(ObjectKeepTest, ExtentsAreFloatsWhateverTheFileHolds)
{
    // Stored as the mesh's datatype: doubles, ints, floats.
    double x[3] = {-1.5, 0, 2.25}, y[2] = {10, 20};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 2};
    ASSERT_EQ(DBPutQuadmesh(f, "qd", nullptr, coords, dims, 2, DB_DOUBLE, DB_COLLINEAR, nullptr),
              0);
    // With two nodes, only the first two x values, -1.5 and 0, belong to this mesh, so its largest
    // x is not 2.25. The checks below use its smallest x and largest y.
    ASSERT_EQ(DBPutUcdmesh(f, "ud", 2, nullptr, coords, 2, 0, nullptr, nullptr, DB_DOUBLE,
                           nullptr),
              0);
    ASSERT_EQ(DBPutPointmesh(f, "pd", 1, coords, 3, DB_DOUBLE, nullptr), 0);
    // A one-dimensional mesh of another writer whose extents are ints.
    DBobject *obj = DBMakeObject("qi", DB_COLLINEAR, 10);
    // n is the dimension array for the two one-element writes, which is why its address is passed.
    int lo[1] = {-3}, hi[1] = {7}, n = 1;
    DBAddIntComponent(obj, "ndims", 1);
    DBAddIntComponent(obj, "coordtype", DB_COLLINEAR);
    DBAddIntComponent(obj, "datatype", DB_DOUBLE);
    // The object borrows the arrays of "qd" instead of writing its own, so it depends on that mesh
    // having been stored under these names. ndims is 1, so only the first entry of the borrowed
    // dims, 3, applies.
    DBAddVarComponent(obj, "dims", "/qd_dims");
    DBAddVarComponent(obj, "coord0", "/qd_coord0");
    DBWrite(f, "qi_lo", lo, &n, 1, DB_INTEGER);
    DBWrite(f, "qi_hi", hi, &n, 1, DB_INTEGER);
    DBAddVarComponent(obj, "min_extents", "/qi_lo");
    DBAddVarComponent(obj, "max_extents", "/qi_hi");
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    reopen_file();

    // The extents must come out as the same floats whether or not the library is told to convert
    // data to single precision, so every check runs under both settings.
    for (int single = 0; single < 2; single++) {
        DBForceSingle(single);
        DBquadmesh *q = DBGetQuadmesh(f, "qd");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->min_extents[0], -1.5f);
        EXPECT_EQ(q->min_extents[1], 10.0f);
        EXPECT_EQ(q->max_extents[0], 2.25f);
        EXPECT_EQ(q->max_extents[1], 20.0f);
        // The mesh has two dimensions; the unused third slot must read as zero rather than be left
        // undefined. The one-dimensional "qi" is checked likewise at index 1.
        EXPECT_EQ(q->min_extents[2], 0.0f);
        DBFreeQuadmesh(q);
        DBucdmesh *u = DBGetUcdmesh(f, "ud");
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->min_extents[0], -1.5f);
        EXPECT_EQ(u->max_extents[1], 20.0f);
        DBFreeUcdmesh(u);
        DBpointmesh *p = DBGetPointmesh(f, "pd");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->min_extents[0], -1.5f);
        EXPECT_EQ(p->max_extents[0], 2.25f);
        DBFreePointmesh(p);
        DBquadmesh *qi = DBGetQuadmesh(f, "qi");
        ASSERT_NE(qi, nullptr) << (reports().empty() ? "" : reports()[0]);
        EXPECT_EQ(qi->min_extents[0], -3.0f);
        EXPECT_EQ(qi->max_extents[0], 7.0f);
        EXPECT_EQ(qi->max_extents[1], 0.0f);
        DBFreeQuadmesh(qi);
    }
    // The setting belongs to the library, not to the file, so it is put back for the tests that
    // follow.
    DBForceSingle(0);
}

// These texts look like paths. If they were tidied as paths are, "a//b/../c" would shrink to "a/c"
// and "m//s" to "m/s", so the strings must come back character for character.
TEST_F(ObjectKeepTest, LabelAndUnitTextsAreKeptAsWritten)
{
    Opts o;
    o.add(OPT_XLABEL, "a//b/../c").add(OPT_XUNITS, "m//s").add(OPT_YUNITS, "/");
    ASSERT_EQ(put_mesh(f, "m", o.list), 0);
    float v[6] = {1, 2, 3, 4, 5, 6};
    int dims[2] = {3, 2};
    Opts ov;
    ov.add(OPT_LABEL, "J//kg").add(OPT_UNITS, "kg/m//s");
    ASSERT_EQ(DBPutQuadvar1(f, "v", "m", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, ov.list),
              0);
    reopen_file();
    DBquadmesh *m = DBGetQuadmesh(f, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->labels[0], "a//b/../c");
    EXPECT_STREQ(m->units[0], "m//s");
    EXPECT_STREQ(m->units[1], "/");
    DBFreeQuadmesh(m);
    DBquadvar *q = DBGetQuadvar(f, "v");
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->label, "J//kg");
    EXPECT_STREQ(q->units, "kg/m//s");
    DBFreeQuadvar(q);
    // Reads the stored component directly, without the mesh reader in between. The returned copy
    // belongs to the caller, hence the free.
    char *s = static_cast<char *>(DBGetComponent(f, "m", "units0"));
    EXPECT_STREQ(s, "m//s");
    free(s);
}

TEST_F(ObjectKeepTest, QuadmeshWithoutCoordinatesFailsWithItsReason)
{
    int dims[2] = {3, 2};
    float x[3] = {0, 1, 2};
    const void *half[2] = {x, nullptr};
    // The typed null and the cast below give both list elements one type, which the braced loop
    // range needs. The cases are no coordinate array at all, and an array whose second entry is
    // null.
    const void *const *none = nullptr;
    for (const void *const *coords : {none, static_cast<const void *const *>(half)}) {
        reports().clear();
        EXPECT_EQ(DBPutQuadmesh(f, "m", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR,
                                nullptr),
                  -1);
        EXPECT_EQ(reports(), std::vector<std::string>{
                                 "db_hxf_PutQuadmesh: Invalid argument: coords"});
        // The dimensions are absent too, so the arguments must be checked before anything is
        // written for the mesh.
        EXPECT_EQ(DBInqVarExists(f, "m_dims"), 0);
    }
    EXPECT_STREQ(DBErrorText(), "Invalid argument");
    // A UCD mesh missing its second coordinate writes no first one.
    reports().clear();
    EXPECT_EQ(DBPutUcdmesh(f, "um", 2, nullptr, half, 3, 0, nullptr, nullptr, DB_FLOAT, nullptr),
              -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{"db_hxf_PutUcdmesh: Invalid argument: coords"});
    EXPECT_EQ(DBInqVarExists(f, "um_coord0"), 0);
}

TEST_F(ObjectKeepTest, EachObjectKeepsItsOwnTime)
{
    // The values expose lossy storage: 1.2345678f would change if printed with six digits, 0.1
    // would change on a trip through float, and 1e-300 would become zero there.
    float t1 = 1.25f, t2 = 2.5f, t3 = 1.2345678f;
    double d1 = 0.1, d2 = 1e-300;
    Opts o1, o2, o3;
    o1.add(OPT_TIME, &t1).add(OPT_DTIME, &d1);
    o2.add(OPT_TIME, &t2).add(OPT_DTIME, &d2);
    o3.add(OPT_TIME, &t3).add(OPT_DTIME, &d1);
    ASSERT_EQ(put_mesh(f, "m1", o1.list), 0);
    ASSERT_EQ(put_mesh(f, "m2", o2.list), 0);
    ASSERT_EQ(put_mesh(f, "m3", o3.list), 0);
    float v[6] = {1, 2, 3, 4, 5, 6};
    int dims[2] = {3, 2};
    ASSERT_EQ(DBPutQuadvar1(f, "v2", "m2", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT,
                            o2.list),
              0);
    // The variables are written in the opposite order to their meshes, so a time taken from the
    // latest writer would show up as a mismatch.
    ASSERT_EQ(DBPutQuadvar1(f, "v1", "m1", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT,
                            o1.list),
              0);
    // A multi-block object and a point mesh in the same directory.
    const char *blocks[1] = {"m2"};
    int types[1] = {DB_QUADMESH};
    ASSERT_EQ(DBPutMultimesh(f, "mm", 1, blocks, types, o2.list), 0);
    double px[2] = {0, 1};
    const void *pc[1] = {px};
    ASSERT_EQ(DBPutPointmesh(f, "pm", 1, pc, 2, DB_DOUBLE, o3.list), 0);
    reopen_file();

    struct {
        const char *name;
        float time;
        double dtime;
    } want[] = {{"m1", t1, d1}, {"m2", t2, d2}, {"m3", t3, d1}, {"v1", t1, d1}, {"v2", t2, d2}};
    for (const auto &w : want) {
        float time = 0;
        double dtime = 0;
        // The first letter of the name selects the reader: "m" for quad meshes, otherwise quad
        // variables. A new row in the table has to follow this.
        if (w.name[0] == 'm') {
            DBquadmesh *m = DBGetQuadmesh(f, w.name);
            ASSERT_NE(m, nullptr);
            time = m->time;
            dtime = m->dtime;
            DBFreeQuadmesh(m);
        } else {
            DBquadvar *q = DBGetQuadvar(f, w.name);
            ASSERT_NE(q, nullptr);
            time = q->time;
            dtime = q->dtime;
            DBFreeQuadvar(q);
        }
        EXPECT_EQ(time, w.time) << w.name;
        EXPECT_EQ(dtime, w.dtime) << w.name;
    }
    DBpointmesh *p = DBGetPointmesh(f, "pm");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->time, t3);
    DBFreePointmesh(p);
    // The directory's shared time is the first writer's; objects that
    // agree with it refer to it.
    float stored = 0;
    ASSERT_EQ(DBReadVar(f, "time", &stored), 0);
    EXPECT_EQ(stored, t1);
    // Time and dtime are decided separately. "m1" wrote the shared pair and refers to it; "m2"
    // differs in both and stores its own numbers; "m3" has its own time but shares dtime 0.1, so
    // only its dtime is a reference.
    EXPECT_EQ(DBGetComponentType(f, "m1", "time"), DB_VARIABLE);
    EXPECT_EQ(DBGetComponentType(f, "m2", "time"), DB_FLOAT);
    EXPECT_EQ(DBGetComponentType(f, "m2", "dtime"), DB_DOUBLE);
    EXPECT_EQ(DBGetComponentType(f, "m3", "dtime"), DB_VARIABLE);
    EXPECT_EQ(DBGetComponentType(f, "mm", "time"), DB_FLOAT);
}

TEST_F(ObjectKeepTest, DirectoriesLongerThan255CharactersWork)
{
    // Each name is 150 characters, but the full path is 1 + 150 + 1 + 150 = 302, so only the
    // combined length passes 255.
    std::string a(150, 'a'), b(150, 'b');
    ASSERT_EQ(DBMkDir(f, a.c_str()), 0);
    ASSERT_EQ(DBSetDir(f, a.c_str()), 0);
    ASSERT_EQ(DBMkDir(f, b.c_str()), 0);
    ASSERT_EQ(DBSetDir(f, b.c_str()), 0);
    std::string deep = "/" + a + "/" + b;
    ASSERT_EQ(DBSetDir(f, deep.c_str()), 0);
    ASSERT_EQ(DBMkDir(f, "c"), 0);
    // The time option makes the mesh write the directory's shared time as well, so that path is
    // also a long one.
    float time = 3;
    Opts o;
    o.add(OPT_TIME, &time);
    ASSERT_EQ(put_mesh(f, "m", o.list), 0) << (reports().empty() ? "" : reports()[0]);
    // Going down and back up has to rebuild the 302-character path; the table of contents below
    // then proves the right directory was reached by listing "m".
    ASSERT_EQ(DBSetDir(f, "c"), 0);
    ASSERT_EQ(DBSetDir(f, ".."), 0);
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    ASSERT_EQ(toc->nqmesh, 1);
    EXPECT_STREQ(toc->qmesh_names[0], "m");
    ASSERT_EQ(DBSetDir(f, "/"), 0);
    // Slashed names reach into the directory and come back.
    std::string mesh = deep + "/m";
    int dims[2] = {3, 2};
    float v[6] = {1, 2, 3, 4, 5, 6};
    // The current directory is the root here, while the mesh is given as plain "m", its name
    // inside the long directory.
    ASSERT_EQ(DBPutQuadvar1(f, (deep + "/v").c_str(), "m", v, dims, 2, nullptr, 0, DB_FLOAT,
                            DB_NODECENT, nullptr),
              0);
    reopen_file();
    DBquadmesh *m = DBGetQuadmesh(f, mesh.c_str());
    ASSERT_NE(m, nullptr) << (reports().empty() ? "" : reports()[0]);
    EXPECT_EQ(values<float>(m->coords[0], 3), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(m->time, 3.0f);
    DBFreeQuadmesh(m);
    DBquadvar *q = DBGetQuadvar(f, (deep + "/v").c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(values<float>(q->vals[0], 6), std::vector<float>(v, v + 6));
    DBFreeQuadvar(q);
    char cwd[DB_PATH_MAX];
    // The two reads through slashed names must have left the current directory at the root.
    EXPECT_EQ(DBGetDir(f, cwd), 0);
    EXPECT_STREQ(cwd, "/");
    // The fixed-size public buffer cannot hold the long path: refused, not cut.
    ASSERT_EQ(DBSetDir(f, deep.c_str()), 0);
    EXPECT_EQ(DBGetDir(f, cwd), -1);
}

}  // namespace

namespace {

TEST_F(ObjectKeepTest, AReleasedLargeBlockServesTheNextReadWithItsOwnValues)
{
    // Two variables of 2^21 and a little fewer floats (8 MB): the second
    // read may use the block the first record gave back.
    const int n1 = 1 << 21, n2 = n1 - 1000;
    std::vector<float> a(n1), b(n2);
    // Indices below 2^21 are exact in float, so each element is distinct. b holds the negatives,
    // and even b[0] is -0.0, whose bits differ from those of a[0]; memcmp therefore tells the
    // arrays apart at every index.
    for (int i = 0; i < n1; i++)
        a[i] = static_cast<float>(i);
    for (int i = 0; i < n2; i++)
        b[i] = -static_cast<float>(i);
    for (auto [name, v] : {std::make_pair("a", &a), std::make_pair("b", &b)}) {
        const void *vars[1] = {v->data()};
        const char *names[1] = {name};
        ASSERT_EQ(DBPutUcdvar(f, name, "um", 1, names, vars, static_cast<int>(v->size()),
                              nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr),
                  0);
    }
    reopen_file();
    // The second round also covers the opposite order, where the larger array is read after the
    // smaller one has been released.
    for (int round = 0; round < 2; round++) {
        for (auto [name, v] : {std::make_pair("a", &a), std::make_pair("b", &b)}) {
            DBucdvar *u = DBGetUcdvar(f, name);
            ASSERT_NE(u, nullptr);
            ASSERT_EQ(u->nels, static_cast<int>(v->size()));
            EXPECT_EQ(memcmp(u->vals[0], v->data(), v->size() * sizeof(float)), 0) << name;
            DBFreeUcdvar(u);
        }
    }
}

}  // namespace

namespace {

// A submesh that built its parent's array names from "p" would pick up the plain variable holding
// 42. It has to use the names recorded in the parent object instead.
TEST_F(ObjectKeepTest, ASubmeshFollowsTheNamesItsParentStores)
{
    // The parent's first coordinate cannot take its usual name.
    double keep[1] = {42};
    int one = 1;
    ASSERT_EQ(DBWrite(f, "p_coord0", keep, &one, 1, DB_DOUBLE), 0);
    float x[3] = {0, 1, 2}, y[3] = {5, 6, 7};
    const void *coords[2] = {x, y};
    ASSERT_EQ(DBPutUcdmesh(f, "p", 2, nullptr, coords, 3, 0, nullptr, nullptr, DB_FLOAT, nullptr),
              0);
    // Zero zones and no lists: the submesh brings no data of its own here, so the coordinates and
    // extents checked below can come only from "p".
    ASSERT_EQ(DBPutUcdsubmesh(f, "s", "p", 0, nullptr, nullptr, nullptr), 0);
    reopen_file();
    DBucdmesh *m = DBGetUcdmesh(f, "s");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values<float>(m->coords[0], 3), std::vector<float>(x, x + 3));
    EXPECT_EQ(values<float>(m->coords[1], 3), std::vector<float>(y, y + 3));
    EXPECT_EQ(m->max_extents[1], 7.0f);
    DBFreeUcdmesh(m);
}

}  // namespace
