// The HJ group layer: stored groups, literal and variable component values,
// single-precision forcing, the one-group cache, names with a file part,
// absolute names and path normalisation.

#include "hxf_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Counts the entries of the process's descriptor directory. The total takes in "." and ".." and
// the descriptor opendir itself uses, so it is good for comparing two calls but not as an exact
// number. It is 0 where the directory cannot be opened.
int open_descriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n;
}

// Fixture that gives each test a new file. Groups go in through put and come out through a request
// list, which pairs component names with destinations and types for HJ_get_group to fill. The
// layer keeps the last group it read in a cache, so a test that wants to see what the file holds
// calls HJ_InvalidateCache before reading.
class HjGroupTest : public HxfFileTest {
protected:
    DBfile *dbfile = nullptr;
    // Taken from dbfile and not closed by itself. When dbfile is replaced, this must be fetched
    // again.
    HXFfile *file = nullptr;

    void SetUp() override
    {
        HxfFileTest::SetUp();
        dbfile = create();
        file = db_hxf_file(dbfile);
    }
    void TearDown() override
    {
        if (dbfile)
            DBClose(dbfile);
        HxfFileTest::TearDown();
    }

    // Stores a group of the given components in the current directory.
    int put(HXFfile *f, const char *name, std::vector<const char *> comps,
            std::vector<const char *> values, int overwrite = 0)
    {
        // The casts satisfy the char ** parameters; the texts passed in are string literals and
        // must not be written to.
        Group *g = HJ_make_group(name, "thing", const_cast<char **>(comps.data()),
                                 const_cast<char **>(values.data()), static_cast<int>(comps.size()));
        EXPECT_NE(g, nullptr);
        int written = HJ_put_group(f, g, overwrite);
        // The group in memory is released as soon as it is written, so later reads do not depend
        // on it.
        HJ_rel_group(g);
        return written;
    }

    int read_int(const char *obj, const char *comp)
    {
        // Stays -1 if the component is not found, because the read leaves such a destination
        // alone.
        int value = -1;
        HJ_request_list req;
        HJ_request_clear(&req);
        HJ_request_add(&req, comp, &value, DB_INTEGER, 1, sizeof value);
        EXPECT_EQ(HJ_get_group(file, obj, &req, nullptr), 0);
        return value;
    }

    void write_doubles(const char *name, std::vector<double> v)
    {
        int dims[1] = {static_cast<int>(v.size())};
        ASSERT_TRUE(HJ_write_dims(file, name, "double", v.data(), 1, dims)) << HX_err;
    }
};

TEST_F(HjGroupTest, LiteralsReadInPlaceAndIntoNewMemory)
{
    DBobject *obj = DBMakeObject("obj", DB_UNKNOWN_OBJECT, 4);
    DBAddIntComponent(obj, "i", 42);
    DBAddFltComponent(obj, "f", 2.5f);
    DBAddDblComponent(obj, "d", 0.1);
    DBAddStrComponent(obj, "s", "a//b");
    ASSERT_EQ(DBWriteObject(dbfile, obj, 0), 0);
    DBFreeObject(obj);

    int i = 0;
    float *f = nullptr;
    double d = 0;
    char *s = nullptr;
    char small[5] = "wxyz";
    char *type = nullptr;
    // The list holds the addresses of the locals above, which must outlive the read. FIELD
    // requests fill the variable in place. NEW requests set a pointer to fresh memory that the
    // caller frees, as with `type`. One component may be asked for twice, as "s" is.
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "i", i, DB_INTEGER);
    HJ_REQUEST_NEW(&req, "f", f, DB_FLOAT);
    HJ_REQUEST_FIELD(&req, "d", d, DB_DOUBLE);
    HJ_REQUEST_NEW(&req, "s", s, DB_CHAR);
    HJ_REQUEST_FIELD(&req, "s", small, DB_CHAR);  // "a//b" and its zero byte fit exactly
    ASSERT_EQ(HJ_get_group(file, "obj", &req, &type), 0);
    EXPECT_STREQ(type, "unknown");
    EXPECT_EQ(i, 42);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(*f, 2.5f);
    EXPECT_EQ(d, 0.1);
    // A text literal is not a path: kept as written.
    EXPECT_STREQ(s, "a//b");
    EXPECT_STREQ(small, "a//b");
    free(type);
    free(f);
    free(s);
}

TEST_F(HjGroupTest, AnInPlaceValueThatDoesNotFitIsNotRead)
{
    ASSERT_TRUE(put(file, "obj", {"s", "d"}, {"'<s>longer than four'", "'<d>1.5'"}));
    char small[4] = "xyz";
    float f = 7;
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "s", small, DB_CHAR);
    HJ_REQUEST_FIELD(&req, "d", f, DB_FLOAT);  // a double literal is 8 bytes
    // A value that does not fit is no error: the call returns 0 and the destination keeps what it
    // had. Callers must therefore set defaults before reading.
    ASSERT_EQ(HJ_get_group(file, "obj", &req, nullptr), 0);
    EXPECT_STREQ(small, "xyz");
    EXPECT_EQ(f, 7);
}

TEST_F(HjGroupTest, SinglePrecisionConvertsVariablesOnlyWhenForced)
{
    write_doubles("dv", {1.5, 2.25, -3});
    int ints[2] = {7, -8};
    int n2[1] = {2};
    ASSERT_TRUE(HJ_write_dims(file, "iv", "integer", ints, 1, n2));
    // "dv" and "/dv" name the same variable, so v and w differ just in the type requested for
    // them.
    ASSERT_TRUE(put(file, "obj", {"v", "w", "i"}, {"dv", "/dv", "iv"}));

    for (int flag : {0, 1}) {
        HJ_ForceSingle(flag);
        EXPECT_EQ(HJ_InqForceSingle(), flag);
        // Plain void pointers, because the element type that comes back depends on the flag.
        void *as_float = nullptr, *as_stored = nullptr, *ints_float = nullptr;
        HJ_request_list req;
        HJ_request_clear(&req);
        HJ_REQUEST_NEW(&req, "v", as_float, DB_FLOAT);
        HJ_REQUEST_NEW(&req, "w", as_stored, DB_NOTYPE);
        HJ_REQUEST_NEW(&req, "i", ints_float, DB_FLOAT);
        // Makes both rounds start from the group in the file and not from the one the previous
        // round read.
        HJ_InvalidateCache();
        ASSERT_EQ(HJ_get_group(file, "obj", &req, nullptr), 0);
        const double *stored = static_cast<const double *>(as_stored);
        EXPECT_EQ(stored[1], 2.25);  // type 25: never converted
        if (flag) {
            const float *fl = static_cast<const float *>(as_float);
            // When forced, stored doubles and stored integers both arrive as floats.
            EXPECT_EQ(fl[0], 1.5f);
            EXPECT_EQ(fl[2], -3.0f);
            EXPECT_EQ(static_cast<const float *>(ints_float)[1], -8.0f);
        } else {
            // Unforced, asking for DB_FLOAT converts nothing. The memory holds the stored type,
            // and reading it as float would give wrong values.
            EXPECT_EQ(static_cast<const double *>(as_float)[2], -3.0);
            EXPECT_EQ(static_cast<const int *>(ints_float)[1], -8);
        }
        free(as_float);
        free(as_stored);
        free(ints_float);
    }
}

TEST_F(HjGroupTest, TextVariablesGainATerminatorAndPointeredOnesAreCopied)
{
    // Three characters with no zero byte. The string comparison below works because the read adds
    // one.
    char abc[3] = {'a', 'b', 'c'};
    int n3[1] = {3};
    ASSERT_TRUE(HJ_write_dims(file, "cv", "char", abc, 1, n3));
    char *text = XC_save_string("hello", "test");
    // A "char *" variable is written through the address of the pointer, so the text it points to
    // is stored and not the address.
    ASSERT_TRUE(HJ_write(file, "pv", "char *", &text));
    XC_free(text);
    ASSERT_TRUE(put(file, "obj", {"c", "p"}, {"cv", "pv"}));
    char *c = nullptr, *p = nullptr;
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_NEW(&req, "c", c, DB_CHAR);
    HJ_REQUEST_NEW(&req, "p", p, DB_NOTYPE);
    ASSERT_EQ(HJ_get_group(file, "obj", &req, nullptr), 0);
    EXPECT_STREQ(c, "abc");
    EXPECT_STREQ(p, "hello");
    // Plain free is right for both results because the caller receives copies, even of text that
    // came from XC_save_string.
    free(c);
    free(p);
}

TEST_F(HjGroupTest, DuplicateComponentsLastOneWins)
{
    // Both components are stored under the one name, and a request for it ends with the later
    // value.
    ASSERT_TRUE(put(file, "obj", {"v", "v"}, {"'<s>first'", "'<s>second'"}));
    char *v = nullptr;
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_NEW(&req, "v", v, DB_CHAR);
    ASSERT_EQ(HJ_get_group(file, "obj", &req, nullptr), 0);
    EXPECT_STREQ(v, "second");
    free(v);
}

TEST_F(HjGroupTest, TheCacheServesUntilInvalidatedOrRewritten)
{
    ASSERT_TRUE(put(file, "obj", {"n"}, {"'<i>1'"}));
    // This read also puts the group into the cache, which the next steps rely on.
    EXPECT_EQ(read_int("obj", "n"), 1);
    // Changed behind the layer's back: the cached group still serves.
    const char *names[] = {"n"}, *values[] = {"'<i>2'"};
    Group *g = HJ_make_group("obj", "thing", const_cast<char **>(names),
                             const_cast<char **>(values), 1);
    // Writes straight through HX_write under the absolute name, bypassing HJ_put_group and so
    // leaving the cache as it was.
    ASSERT_TRUE(HX_write(file, "/obj", "Group *", &g)) << HX_err;
    HJ_rel_group(g);
    EXPECT_EQ(read_int("obj", "n"), 1);
    // Code that changes groups without HJ_put_group has to do this, or readers go on getting the
    // old values.
    HJ_InvalidateCache();
    EXPECT_EQ(read_int("obj", "n"), 2);
    // A rewrite through the layer is seen at once.
    ASSERT_TRUE(put(file, "obj", {"n"}, {"'<i>3'"}, 1));
    EXPECT_EQ(read_int("obj", "n"), 3);
}

TEST_F(HjGroupTest, PutGroupWithoutOverwriteLeavesAnExistingName)
{
    ASSERT_TRUE(put(file, "obj", {"n"}, {"'<i>1'"}));
    // Zero means nothing was written. The refusal is a result here and does not damage the stored
    // group.
    EXPECT_EQ(put(file, "obj", {"n"}, {"'<i>5'"}), 0);
    // Without this the check could be answered from the cache and would say nothing about the
    // file.
    HJ_InvalidateCache();
    EXPECT_EQ(read_int("obj", "n"), 1);
    // A plain variable is never replaced by a group.
    write_doubles("plain", {1});
    EXPECT_EQ(put(file, "plain", {"n"}, {"'<i>5'"}, 1), 0);
    EXPECT_STREQ(HJ_inquire_entry(file, "plain")->type, "double");
}

TEST_F(HjGroupTest, StoredGroupsKeepTheirDeclaration)
{
    ASSERT_TRUE(put(file, "obj", {"n"}, {"'<i>1'"}));
    DBfile *again = reopen(dbfile);
    // Both handles are replaced together: `file` belonged to the old dbfile, and TearDown closes
    // whatever dbfile holds.
    dbfile = again;
    file = db_hxf_file(again);
    const defstr *dp = HX_inquire_type(file, "Group");
    ASSERT_NE(dp, nullptr);
    std::vector<std::string> members;
    for (const memdes *m = dp->members; m; m = m->next)
        members.push_back(m->member);
    // The member texts are compared exactly, order and padding included, after a round trip
    // through the file. Changing the Group declaration would change what is stored.
    EXPECT_EQ(members, (std::vector<std::string>{"char    *name", "char    *type",
                                                  "char    **comp_names", "char    **hxf_names",
                                                  "integer ncomponents"}));
    EXPECT_STREQ(HJ_inquire_entry(file, "obj")->type, "Group *");
    Group *g = nullptr;
    ASSERT_TRUE(HJ_read_group(file, "obj", &g));
    EXPECT_STREQ(g->name, "obj");
    EXPECT_EQ(g->ncomponents, 1);
    // Returns 1 for a group it released, against 0 for a null one.
    EXPECT_EQ(HJ_rel_group(g), 1);
}

TEST_F(HjGroupTest, AFilePartReadsFromAnotherFileAndClosesIt)
{
    DBfile *other = DBCreate(path("other.dat").c_str(), DB_CLOBBER, 0, nullptr, DB_HXF);
    ASSERT_TRUE(put(db_hxf_file(other), "mesh1", {"n"}, {"'<i>9'"}));
    DBClose(other);
    // Taken after other.dat is closed, so an equal count later means the read closed the file it
    // opened.
    int before = open_descriptors();
    // The text before the colon names the file and the rest names the object in it, so mesh1 is
    // read from other.dat although `file` is the one passed in.
    EXPECT_EQ(read_int("other.dat:mesh1", "n"), 9);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(reports().empty());

    // The file part is relative to the directory of the file that names it,
    // whatever the process's working directory is.
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    DBfile *named = DBCreate(path("sub/main.brek").c_str(), DB_CLOBBER, 0, nullptr, DB_HXF);
    ASSERT_TRUE(put(db_hxf_file(named), "local", {"n"}, {"'<i>4'"}));
    int value = 0;
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "n", value, DB_INTEGER);
    // From sub/main.brek the part "../other.dat" leads to the other.dat beside sub. Starting in
    // the working directory would not find it.
    EXPECT_EQ(HJ_get_group(db_hxf_file(named), "../other.dat:mesh1", &req, nullptr), 0);
    EXPECT_EQ(value, 9);
    DBClose(named);
}

TEST_F(HjGroupTest, AFilePartMustNameARegularFile)
{
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    HJ_request_list req;
    HJ_request_clear(&req);
    // Three ways to fail: no object after the colon, a directory in place of a file, and a file
    // that does not exist. All give the same message, so a caller cannot tell them apart.
    for (const char *name : {"t.brek:", "adir:mesh1", "missing:mesh1"}) {
        reports().clear();
        EXPECT_EQ(HJ_get_group(file, name, &req, nullptr), -1) << name;
        EXPECT_EQ(reports(), std::vector<std::string>{"HJ_GetObject: Invalid argument: objname"})
            << name;
    }
}

TEST_F(HjGroupTest, ReadingFailuresReportUnderGetObject)
{
    HJ_request_list req;
    HJ_request_clear(&req);
    EXPECT_EQ(HJ_get_group(nullptr, "obj", &req, nullptr), -1);
    EXPECT_EQ(HJ_get_group(file, "nosuch", &req, nullptr), -1);
    // Adds two of the four lines below. The inner read reports the missing object first, then
    // HJ_GetComponent reports that the read failed. HJ_get_group reports under the name
    // HJ_GetObject throughout.
    EXPECT_EQ(HJ_GetComponent(file, "nosuch", "n"), nullptr);
    EXPECT_EQ(reports(),
              (std::vector<std::string>{
                  "HJ_GetObject: File not found or invalid permissions",
                  "HJ_GetObject: Low-level function call failed: HJ_get_group: Probably no such "
                  "object \"nosuch\".",
                  "HJ_GetObject: Low-level function call failed: HJ_get_group: Probably no such "
                  "object \"nosuch\".",
                  "HJ_GetComponent: Low-level function call failed: HJ_GetObject"}));
}

TEST_F(HjGroupTest, ComponentTypesComeFromTheValues)
{
    write_doubles("dv", {1});
    ASSERT_TRUE(put(file, "obj", {"i", "f", "d", "s", "v"},
                    {"'<i>1'", "'<f>1'", "'<d>1'", "'<s>x'", "dv"}));
    const struct {
        const char *comp;
        int type;
    } cases[] = {{"i", 16}, {"f", 19}, {"d", 20}, {"s", 21}, {"v", 610}, {"missing", 25}};
    for (const auto &c : cases)
        EXPECT_EQ(HJ_GetComponentType(file, "obj", c.comp), c.type) << c.comp;
    // Unlike the type query, this follows the variable's name and returns its data in memory the
    // caller frees.
    void *v = HJ_GetComponent(file, "obj", "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*static_cast<double *>(v), 1.0);
    free(v);
}

TEST_F(HjGroupTest, GroupsWithoutComponentsAreNotMade)
{
    // No components means no group, so callers must be ready for null. Releasing or writing that
    // null, as below, returns 0.
    EXPECT_EQ(HJ_make_group("g", "t", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(HJ_rel_group(nullptr), 0);
    EXPECT_EQ(HJ_put_group(file, nullptr, 1), 0);
}

TEST_F(HjGroupTest, PrintedGroup)
{
    const char *names[] = {"coord0", "ndims"};
    const char *values[] = {"/mesh_coord0", "'<i>2'"};
    Group *g = HJ_make_group("mesh", "quadmesh-rect", const_cast<char **>(names),
                             const_cast<char **>(values), 2);
    CaptureStdout();
    // A null stream stands for standard output.
    EXPECT_EQ(HJ_print_group(g, nullptr), 0);
    EXPECT_EQ(GetCapturedStdout(),
              "Group: mesh is of type quadmesh-rect and has 2 components.\n"
              "Component [0] = coord0  ==> /mesh_coord0\n"
              "Component [1] = ndims  ==> '<i>2'\n");
    HJ_rel_group(g);
}

TEST_F(HjGroupTest, WriteDimsTakesAtMostFiveDimensions)
{
    // Room for 2 to the 6th elements, so the data would be long enough even for the six dimensions
    // that are refused.
    double v[64] = {0};
    int dims[6] = {2, 2, 2, 2, 2, 2};
    EXPECT_FALSE(HJ_write_dims(file, "six", "double", v, 6, dims));
    EXPECT_TRUE(HJ_write_dims(file, "five", "double", v, 5, dims));
    // Five dimensions of 2 make 32 elements. The sixth entry of dims is not used.
    EXPECT_EQ(HJ_inquire_entry(file, "five")->number, 32);
}

TEST(HjNames, AbsoluteNames)
{
    // Names are joined to the directory and then resolved: from "/d1/d2", "../x" drops d2 and
    // gives "/d1/x". Going up from the root stays at the root, so "../.." from "/d1" gives "/". An
    // absolute name ignores the directory.
    const struct {
        const char *cwd, *name, *full;
    } cases[] = {
        {"/", "a/../b", "/b"}, {"/", "..", "/"},          {"/d1", "x", "/d1/x"},
        {"/d1/d2", "../x", "/d1/x"}, {"/d1", "./x", "/d1/x"}, {"/", "/abs/x", "/abs/x"},
        {"/d1", "..", "/"},    {"/d1", "../..", "/"},
    };
    for (const auto &c : cases) {
        char out[HJ_NAME_MAX];
        // These cases resolve without a file, so null is passed for it.
        ASSERT_EQ(db_hxf_abs_name(nullptr, c.cwd, c.name, out, sizeof out), 1) << c.name;
        EXPECT_STREQ(out, c.full) << c.cwd << " " << c.name;
    }
    char small[4];
    // "/abcdef" needs 8 bytes with its terminator and the buffer has 4. The call returns 0 to say
    // so, as it does for a null name.
    EXPECT_EQ(db_hxf_abs_name(nullptr, "/", "abcdef", small, sizeof small), 0);
    EXPECT_EQ(db_hxf_abs_name(nullptr, "/", nullptr, small, sizeof small), 0);
}

TEST(HjNames, NormalisedValues)
{
    // The function does not look at what the text means, so slashes inside a quoted literal are
    // merged too. Code that must keep a literal as written has to leave it out of this call. A
    // ".." counts just as a whole step, so "..b" is an ordinary name.
    const struct {
        const char *in, *out;
    } cases[] = {{"a//b", "a/b"},   {"/a/b/../c", "/a/c"}, {"", "/"},
                 {"/a/..", ""},     {"'<s>x//y'", "'<s>x/y'"}, {"a/..b", "a/..b"}};
    // An empty expected text in the table stands for the root.
    for (const auto &c : cases)
        EXPECT_EQ(hj_normalize_path(c.in), std::string(c.out[0] ? c.out : "/")) << c.in;
}

TEST(HjNames, SplitNames)
{
    std::string object, filepart;
    EXPECT_EQ(hj_split_name("mesh1", object, filepart), 0);
    EXPECT_EQ(object, "mesh1");
    EXPECT_EQ(filepart, "");
    EXPECT_EQ(hj_split_name("other.dat:mesh1", object, filepart), 0);
    // With a file part the object name is made absolute, so the lookup starts at the root of the
    // other file. A name that already begins with a slash, as in "f:/d/m", gains no second one.
    EXPECT_EQ(object, "/mesh1");
    EXPECT_EQ(filepart, "other.dat");
    EXPECT_EQ(hj_split_name("f:/d/m", object, filepart), 0);
    EXPECT_EQ(object, "/d/m");
    // A file part with no object after the colon is refused.
    EXPECT_EQ(hj_split_name("other.dat:", object, filepart), -1);
}

}  // namespace
