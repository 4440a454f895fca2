// Generic objects and plain variables through the public functions: write,
// read back, change and slice; inquiries of length, type and dimensions;
// components, attributes and the mesh a variable names.

#include "hxf_fixture.h"
#include "tests/hxf/hxf_test_util.h"

#include <cstring>
#include <numeric>

namespace {

using AccessTest = HxfOpenFileTest;

TEST_F(AccessTest, GenericObjectsRoundTrip)
{
    DBobject *obj = DBMakeObject("thing", DB_UNKNOWN_OBJECT, 6);
    DBAddIntComponent(obj, "count", 42);
    DBAddFltComponent(obj, "scale", 0.5f);
    // 1/3 has no exact decimal form, so the equality after reopening requires the stored value to
    // keep full precision.
    DBAddDblComponent(obj, "exact", 1.0 / 3.0);
    DBAddStrComponent(obj, "label", "a label");
    int data[4] = {1, 2, 3, 4};
    int count[1] = {4};
    // Takes the file because the array is written as a variable of its own, /thing_data; the
    // object gets just that name.
    ASSERT_EQ(DBWriteComponent(f, obj, "data", "thing", "integer", data, 1, count), 0);
    EXPECT_STREQ(obj->hxf_names[4], "/thing_data");
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    reopen_file();

    DBobject *back = DBGetObject(f, "thing");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "thing");
    EXPECT_STREQ(back->type, "unknown");
    EXPECT_EQ(back->ncomponents, 5);
    // The capacity of 6 is not stored: the object read back has room for exactly its 5 components.
    EXPECT_EQ(back->maxcomps, 5);
    EXPECT_STREQ(back->comp_names[0], "count");
    EXPECT_STREQ(back->hxf_names[0], "'<i>42'");
    EXPECT_STREQ(back->hxf_names[3], "'<s>a label'");
    DBFreeObject(back);

    int *n = static_cast<int *>(DBGetComponent(f, "thing", "count"));
    float *scale = static_cast<float *>(DBGetComponent(f, "thing", "scale"));
    double *exact = static_cast<double *>(DBGetComponent(f, "thing", "exact"));
    char *label = static_cast<char *>(DBGetComponent(f, "thing", "label"));
    int *values = static_cast<int *>(DBGetComponent(f, "thing", "data"));
    EXPECT_EQ(*n, 42);
    EXPECT_EQ(*scale, 0.5f);
    EXPECT_EQ(*exact, 1.0 / 3.0);
    EXPECT_STREQ(label, "a label");
    EXPECT_EQ(values[3], 4);
    // DBGetComponent hands over heap memory, which the caller frees.
    for (void *p : {static_cast<void *>(n), static_cast<void *>(scale), static_cast<void *>(exact),
                    static_cast<void *>(label), static_cast<void *>(values)})
        free(p);
    EXPECT_EQ(DBGetComponentType(f, "thing", "data"), DB_VARIABLE);
    EXPECT_EQ(DBGetComponentType(f, "thing", "exact"), DB_DOUBLE);

    char **names = nullptr, **vals = nullptr;
    EXPECT_EQ(DBGetComponentNames(f, "thing", &names, &vals), 5);
    EXPECT_STREQ(names[4], "data");
    EXPECT_STREQ(vals[4], "/thing_data");
    db_FreeNames(names, 5);
    db_FreeNames(vals, 5);
    // A plain variable has no components: the count is 0, and names, which still pointed to the
    // freed list, is set to null.
    EXPECT_EQ(DBGetComponentNames(f, "thing_data", &names, &vals), 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AccessTest, ChangingAnObjectReplacesItAndKeepsWhatFollows)
{
    DBobject *obj = DBMakeObject("thing", DB_UNKNOWN_OBJECT, 8);
    DBAddIntComponent(obj, "n", 1);
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    EXPECT_EQ(DBWriteObject(f, obj, 1), -1);  // a name is written once
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_WriteObject: Low-level function call "
                                                  "failed: HJ_put_group"});
    // after is written behind thing, where an object that outgrew its old place could run into it;
    // the 3 read back below shows that it is intact.
    double v[3] = {1, 2, 3};
    int dims[1] = {3};
    ASSERT_EQ(DBWrite(f, "after", v, dims, 1, DB_DOUBLE), 0);
    int *n = static_cast<int *>(DBGetComponent(f, "thing", "n"));
    EXPECT_EQ(*n, 1);
    free(n);

    // Clearing drops the name and type along with the components, so both are set again, as heap
    // copies that DBFreeObject can release.
    DBClearObject(obj);
    obj->name = save_string("thing");
    obj->type = save_string("unknown");
    // Six long texts in place of one int make the new object larger than the old.
    for (int i = 0; i < 6; i++)
        DBAddStrComponent(obj, ("c" + std::to_string(i)).c_str(), "a longer value than before");
    ASSERT_EQ(DBChangeObject(f, obj), 0);
    DBFreeObject(obj);
    double w[2] = {7, 8};
    ASSERT_EQ(DBWrite(f, "later", w, dims, 1, DB_DOUBLE), 0);
    reopen_file();

    DBobject *back = DBGetObject(f, "thing");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ncomponents, 6);
    DBFreeObject(back);
    double got[3] = {0, 0, 0};
    EXPECT_EQ(DBReadVar(f, "after", got), 0);
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(DBReadVar(f, "later", got), 0);
    EXPECT_EQ(got[1], 8);
}

TEST_F(AccessTest, ADoubleArrayOfThreeByFour)
{
    double v[12];
    std::iota(v, v + 12, 0.5);
    int dims[2] = {3, 4};
    ASSERT_EQ(DBWrite(f, "a", v, dims, 2, DB_DOUBLE), 0);
    reopen_file();
    EXPECT_EQ(DBGetVarLength(f, "a"), 12);
    EXPECT_EQ(DBGetVarByteLength(f, "a"), 96);
    EXPECT_EQ(DBGetVarType(f, "a"), DB_DOUBLE);
    int got[3] = {0, 0, 0};
    EXPECT_EQ(DBGetVarDims(f, "a", 3, got), 2);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 4);
    // With room for one dimension the call gives the first and returns 1, the number filled in,
    // not the 2 there are.
    int one[1] = {0};
    EXPECT_EQ(DBGetVarDims(f, "a", 1, one), 1);
    EXPECT_EQ(one[0], 3);
    double *all = static_cast<double *>(DBGetVar(f, "a"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(memcmp(all, v, sizeof v), 0);
    free(all);
    EXPECT_EQ(DBInqVarExists(f, "a"), 1);
    EXPECT_EQ(DBInqVarExists(f, "b"), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AccessTest, PointeredVariables)
{
    char *text = XC_save_string("pointed", "test");
    // Written through the lower library, as a pointer to text. The entry holds a pointer and not a
    // fixed number of elements, so its length is given as -1, while the type is still that of the
    // target, char.
    ASSERT_TRUE(HJ_write(db_hxf_file(f), "p", "char *", &text));
    XC_free(text);
    EXPECT_EQ(DBGetVarLength(f, "p"), -1);
    EXPECT_EQ(DBGetVarType(f, "p"), DB_CHAR);
}

TEST_F(AccessTest, SlicesOfSevenDimensions)
{
    // dims 2x3x2x4x2x3x2, values numbered in the order they are stored.
    const int dims[7] = {2, 3, 2, 4, 2, 3, 2};
    int total = 1;
    for (int d : dims)
        total *= d;
    std::vector<int> v(static_cast<size_t>(total));
    std::iota(v.begin(), v.end(), 0);
    ASSERT_EQ(DBWrite(f, "seven", v.data(), dims, 7, DB_INTEGER), 0);
    reopen_file();

    // length is the span covered, not the number of values taken: dimension 3 takes 1 and 3 from
    // offset 1, length 3, stride 2, and dimension 1 takes just 0 from length 2, stride 2. With 0
    // and 1 in dimension 4 that makes 2 x 2 = 4 values.
    const int offset[8] = {1, 0, 1, 1, 0, 2, 1, 5}, length[8] = {1, 2, 1, 3, 2, 1, 1, 9},
              stride[8] = {1, 2, 1, 2, 1, 1, 1, 1};
    // More room than the 4 values need, filled with -1 so that got[4] shows whether the read went
    // past them.
    std::vector<int> got(64, -1);
    // An eighth dimension is not passed on.
    ASSERT_EQ(DBReadVarSlice(f, "seven", offset, length, stride, 8, got.data()), 0);
    std::vector<int> expect;
    int idx[7];
    // Walks the picked indices with the last dimension fastest, the order of storage. The first
    // pick, 1 0 1 1 0 2 1, folds step by step to 1, 3, 7, 29, 58, 176 and 353; the others are 359,
    // 377 and 383.
    std::function<void(int)> walk = [&](int k) {
        if (k == 7) {
            int flat = 0;
            for (int i = 0; i < 7; i++)
                flat = flat * dims[i] + idx[i];
            expect.push_back(v[static_cast<size_t>(flat)]);
            return;
        }
        for (idx[k] = offset[k]; idx[k] < offset[k] + length[k]; idx[k] += stride[k])
            walk(k + 1);
    };
    walk(0);
    ASSERT_EQ(expect.size(), 4u);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), expect);
    EXPECT_EQ(got[4], -1);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AccessTest, SlicesAreWrittenIntoAnArray)
{
    const int dims[2] = {4, 5};
    // Rows 1 and 2, columns 2 to 4 of the 4 x 5 array. part is packed 3 to a row, so its fifth
    // value goes to row 2, column 3.
    const int offset[2] = {1, 2}, length[2] = {2, 3}, stride[2] = {1, 1};
    float part[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(DBWriteSlice(f, "grid", part, DB_FLOAT, offset, length, stride, dims, 2), 0);
    // Row 3 in full, as a second slice of the same array; dims must agree with those of the first
    // call.
    const int offset2[2] = {3, 0}, length2[2] = {1, 5};
    float row[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(DBWriteSlice(f, "grid", row, DB_FLOAT, offset2, length2, stride, dims, 2), 0);
    reopen_file();
    float all[20];
    ASSERT_EQ(DBReadVar(f, "grid", all), 0);
    EXPECT_EQ(all[1 * 5 + 2], 1);
    EXPECT_EQ(all[1 * 5 + 4], 3);
    EXPECT_EQ(all[2 * 5 + 3], 5);
    EXPECT_EQ(all[3 * 5 + 0], 9);
    EXPECT_EQ(all[3 * 5 + 4], 9);
}

TEST_F(AccessTest, WriteRefusals)
{
    double v[8] = {0};
    const int dims2[2] = {4, 0}, dims4[1] = {4}, zero[1] = {0}, one[1] = {1}, two[1] = {2},
              off2[1] = {2}, len3[1] = {3};
    EXPECT_EQ(DBWrite(f, "z", v, dims2, 2, DB_DOUBLE), -1);
    EXPECT_EQ(DBWrite(f, "z", v, dims4, 0, DB_DOUBLE), -1);
    EXPECT_EQ(DBWrite(f, "z", v, dims4, 1, 99), -1);
    // Four dimensions are refused before the arrays are used, which have one entry each here.
    EXPECT_EQ(DBWriteSlice(f, "s", v, DB_DOUBLE, one, one, one, dims4, 4), -1);
    EXPECT_EQ(DBWriteSlice(f, "s", v, DB_DOUBLE, one, zero, one, dims4, 1), -1);
    // Offset 2 plus length 3 reaches 5, past the 4 elements. The next call relies on this one
    // having set the length of s, since the two before it are stopped in DBWriteSlice and do not
    // reach the driver.
    EXPECT_EQ(DBWriteSlice(f, "s", v, DB_DOUBLE, off2, len3, one, dims4, 1), -1);
    EXPECT_EQ(DBWriteSlice(f, "s", v, DB_DOUBLE, one, one, one, two, 1), -1);  // s is 4 long
    // An object made for 1 component is full after n, so the array component is refused.
    DBobject *obj = DBMakeObject("o", DB_UNKNOWN_OBJECT, 1);
    DBAddIntComponent(obj, "n", 1);
    EXPECT_EQ(DBWriteComponent(f, obj, "c", "o", "integer", v, 1, one), -1);
    DBFreeObject(obj);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "DBWrite: Invalid argument: Zero length write attempted",
                             "DBWrite: Invalid argument: ndims",
                             "db_GetDatatypeString: Invalid argument: type",
                             "DBWriteSlice: Invalid argument: ndims",
                             "DBWriteSlice: Invalid argument: Zero-length write attempted",
                             "db_hxf_WriteSlice: Invalid argument: offset+length",
                             "db_hxf_WriteSlice: Invalid argument: dims",
                             "DBWriteComponent: Invalid argument: ncomponents"}));
}

TEST_F(AccessTest, WritesDropTheTableOfContents)
{
    DBtoc *toc = DBGetToc(f);
    EXPECT_EQ(toc->nvar, 0);
    double v[1] = {1};
    int one[1] = {1};
    DBWrite(f, "x", v, one, 1, DB_DOUBLE);
    // The write discards the cached table, so the old toc must not be used again; the next
    // DBGetToc builds one that has x.
    EXPECT_EQ(f->toc, nullptr);
    toc = DBGetToc(f);
    ASSERT_EQ(toc->nvar, 1);
    EXPECT_STREQ(toc->var_names[0], "x");
}

TEST_F(AccessTest, SlashedNamesSwitchDirectories)
{
    DBMkDir(f, "d1");
    double v[2] = {3, 4};
    int dims[1] = {2};
    ASSERT_EQ(DBWrite(f, "/d1/v", v, dims, 1, DB_DOUBLE), 0);
    char cwd[DB_PATH_MAX];
    // The write into /d1 has left the current directory at the root.
    DBGetDir(f, cwd);
    EXPECT_STREQ(cwd, "/");
    EXPECT_EQ(DBGetVarLength(f, "d1/v"), 2);
    DBSetDir(f, "d1");
    EXPECT_EQ(DBGetVarLength(f, "v"), 2);
    EXPECT_EQ(DBGetVarLength(f, "../d1/v"), 2);
}

TEST_F(AccessTest, MissingThingsAreReported)
{
    EXPECT_EQ(DBGetVar(f, "nosuch"), nullptr);
    EXPECT_EQ(reports().back(), "db_hxf_GetVar: Object not found: nosuch");
    reports().clear();
    EXPECT_EQ(DBGetObject(f, "nosuch"), nullptr);
    EXPECT_EQ(DBGetObject(f, ""), nullptr);
    double x;
    EXPECT_EQ(DBReadVar(f, "nosuch", &x), -1);
    int dims[1];
    EXPECT_EQ(DBGetVarDims(f, "nosuch", 1, dims), -1);
    // The driver does not implement this call; the detail is the path of the file, not the
    // variable.
    EXPECT_EQ(DBReadVar1(f, "nosuch", 0, &x), -1);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "db_hxf_GetObject: Object not found: nosuch",
                             "db_hxf_GetObject: Object not found",
                             "db_hxf_ReadVar: Low-level function call failed: HJ_read",
                             "db_hxf_GetVarDims: Low-level function call failed: HJ_inquire_entry",
                             "DBReadVar1: Not implemented: " + path("t.brek")}));
}

TEST_F(AccessTest, MeshNamesComeFromTheMeshidComponent)
{
    DBobject *obj = DBMakeObject("qv", DB_QUADVAR, 2);
    DBAddStrComponent(obj, "meshid", "mesh1");
    DBWriteObject(f, obj, 0);
    DBFreeObject(obj);
    obj = DBMakeObject("long", DB_QUADVAR, 1);
    // Longer than a literal can hold, so the name comes back cut.
    std::string long_name(300, 'm');
    DBAddStrComponent(obj, "meshid", long_name.c_str());
    DBWriteObject(f, obj, 0);
    DBFreeObject(obj);

    char name[DB_PATH_MAX + 8];
    EXPECT_EQ(DBInqMeshname(f, "qv", name), 0);
    EXPECT_STREQ(name, "mesh1");
    // The fill marks the 8 bytes beyond DB_PATH_MAX: an x still at that index shows that the call
    // did not write there.
    memset(name, 'x', sizeof name);
    EXPECT_EQ(DBInqMeshname(f, "long", name), 0);
    EXPECT_EQ(strlen(name), static_cast<size_t>(HJ_LITERAL_MAX) - 3);  // the literal's limit
    EXPECT_EQ(name[DB_PATH_MAX], 'x');
    EXPECT_TRUE(reports().empty());
    // A missing object is told by -1 alone, with no report, unlike the calls in
    // MissingThingsAreReported.
    EXPECT_EQ(DBInqMeshname(f, "nosuch", name), -1);
    EXPECT_TRUE(reports().empty());
}

using hxftest::Attribute;
using hxftest::AttributeValue;

// Gives the variable /v the attribute units = "cm".
void write_units_attribute(HXFfile *h)
{
    // HX_write follows pointers by these descriptions, so each has to give the members of its C
    // struct in their order.
    ASSERT_NE(HX_defstr(h, "hashel", "char *name", "char *type", "char *def", "integer free",
                        "hashel *next", HX_LAST),
              nullptr);
    // Ties def to the member type: def is declared char *, and the string in type says what it
    // really points to. The attribute * and attribute_value * installed below are such strings.
    ASSERT_EQ(HX_cast(h, "hashel", "def", "type"), 1);
    ASSERT_NE(HX_defstr(h, "HASHTAB", "integer size", "integer nelements", "integer docp",
                        "hashel **table", HX_LAST),
              nullptr);
    ASSERT_NE(HX_defstr(h, "attribute", "char *name", "char *type", "char **data",
                        "integer size", "integer indx", HX_LAST),
              nullptr);
    ASSERT_NE(HX_defstr(h, "attribute_value", "char *name", "integer index",
                        "attribute_value *next", HX_LAST),
              nullptr);
    auto *a = static_cast<Attribute *>(XC_alloc(1, sizeof(Attribute), "test"));
    a->name = XC_save_string("units", "test");
    a->type = XC_save_string("char *", "test");
    a->data = static_cast<char **>(XC_alloc(1, sizeof(char *), "test"));
    a->data[0] = XC_save_string("cm", "test");
    a->size = a->indx = 1;
    // Links the variable to the attribute of that name; index 0 picks its data[0].
    auto *v = static_cast<AttributeValue *>(XC_alloc(1, sizeof(AttributeValue), "test"));
    v->name = XC_save_string("units", "test");
    v->index = 0;
    v->next = nullptr;
    // One table holds both kinds of entry: the attribute under its name and the variable's link
    // under its absolute path.
    HASHTAB *tab = XC_make_hash_table(3, 0);
    XC_install("units", a, XC_save_string("attribute *", "test"), tab);
    XC_install("/v", v, XC_save_string("attribute_value *", "test"), tab);
    ASSERT_TRUE(HX_write(h, "!hxf_att_tab!", "HASHTAB *", &tab)) << HX_err;
    HX_rel_data(h, "HASHTAB *", &tab, 1);
}

TEST_F(AccessTest, AttributesAreCopiedOutOfTheirTable)
{
    // No variable v is written: the attribute table alone answers, and v in the root directory
    // matches its key /v.
    write_units_attribute(db_hxf_file(f));
    reopen_file();
    char *units = static_cast<char *>(DBGetAtt(f, "v", "units"));
    ASSERT_NE(units, nullptr);
    EXPECT_STREQ(units, "cm");
    free(units);
    // Reading leaves the table's own value in place: a second read sees it.
    for (int i = 0; i < 2; i++) {
        char got[8] = "xxxxxxx";
        EXPECT_EQ(DBReadAtt(f, "v", "units", got), 0);
        EXPECT_STREQ(got, "cm");
    }
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(DBGetAtt(f, "v", "color"), nullptr);
    int result = 0;
    EXPECT_EQ(DBReadAtt(f, "x", "units", &result), -1);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "db_hxf_GetAtt: Low-level function call failed: HX_get_attribute",
                             "db_hxf_ReadAtt: Low-level function call failed: HX_get_attribute"}));
}

}  // namespace
