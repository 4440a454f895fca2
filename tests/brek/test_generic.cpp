// Generic objects: making, filling, clearing and freeing.

#include "fake_driver.h"

#include <cstdlib>
#include <functional>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Fixture for objects a caller builds in memory, with no file involved. DBMakeObject fixes the
// capacity, the DBAdd calls append a component name and a value text at the same index,
// DBClearObject empties the object for reuse and DBFreeObject releases it. Values are kept as
// text, so the tests compare strings.
class GenericTest : public BrekAllLevelTest {};

std::string value(const DBobject *obj, int i)
{
    return obj->hxf_names[i];
}

}  // namespace

TEST_F(GenericTest, MakeObject)
{
    DBobject *obj = DBMakeObject("mesh1", DB_QUADMESH, 4);
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->name, "mesh1");
    EXPECT_STREQ(obj->type, "quadmesh");
    EXPECT_EQ(obj->ncomponents, 0);
    EXPECT_EQ(obj->maxcomps, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(obj->comp_names[i], nullptr);
    EXPECT_EQ(DBFreeObject(obj), 0);

    // A type number without a known name is accepted and labelled "unknown".
    obj = DBMakeObject("thing", 700, 1);
    EXPECT_STREQ(obj->type, "unknown");
    DBFreeObject(obj);
}

TEST_F(GenericTest, MakeObjectRefusals)
{
    CaptureStderr();
    EXPECT_EQ(DBMakeObject("mesh1", DB_QUADMESH, 0), nullptr);
    EXPECT_EQ(DBMakeObject("", DB_QUADMESH, 3), nullptr);
    // With reports off the third refusal prints nothing, so it is checked through the stored error
    // code, and the captured text holds the first two lines alone.
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    EXPECT_EQ(DBMakeObject("a.b", DB_QUADMESH, 3), nullptr);
    EXPECT_EQ(db_LastError(), DBE_INVALIDNAME);
    EXPECT_EQ(GetCapturedStderr(), "DBMakeObject: Invalid argument: maxcomps\n"
                                   "DBMakeObject: Invalid argument: object name\n");
}

TEST_F(GenericTest, ComponentValues)
{
    DBobject *obj = DBMakeObject("v", DB_UCDVAR, 6);
    EXPECT_EQ(DBAddIntComponent(obj, "cycle", -3), 0);
    EXPECT_EQ(DBAddFltComponent(obj, "time", 0.5f), 0);
    EXPECT_EQ(DBAddDblComponent(obj, "dtime", 0.1), 0);
    EXPECT_EQ(DBAddStrComponent(obj, "units", "cm"), 0);
    EXPECT_EQ(DBAddStrComponent(obj, "label", ""), 0);
    EXPECT_EQ(DBAddVarComponent(obj, "value0", "/v_data"), 0);
    ASSERT_EQ(obj->ncomponents, 6);
    EXPECT_STREQ(obj->comp_names[0], "cycle");
    // A literal is stored between single quotes with a type mark in front. A variable component,
    // such as value0 below, keeps the bare name, and the quotes are what tell the two apart.
    EXPECT_EQ(value(obj, 0), "'<i>-3'");
    EXPECT_EQ(value(obj, 1), "'<f>0.5'");
    std::string d = value(obj, 2);
    ASSERT_EQ(d.substr(0, 4), "'<d>");
    // Skips the four characters '<d> and lets strtod stop at the closing quote.
    EXPECT_EQ(strtod(d.c_str() + 4, nullptr), 0.1);
    // Thirty significant digits, more than the 17 that bring any double back exactly.
    EXPECT_EQ(d, "'<d>0.100000000000000005551115123126'");
    EXPECT_EQ(value(obj, 3), "'<s>cm'");
    EXPECT_EQ(value(obj, 4), "'<s>'");
    EXPECT_EQ(value(obj, 5), "/v_data");
    EXPECT_EQ(DBFreeObject(obj), 0);
}

TEST_F(GenericTest, AddRefusalsInOrder)
{
    DBobject *obj = DBMakeObject("o", DB_CURVE, 1);
    // Fills the single slot, so that the refusals below also show which check comes first.
    ASSERT_EQ(DBAddIntComponent(obj, "a", 1), 0);
    struct Refusal {
        std::function<int()> call;
        const char *line;
    };
    // The object is full, yet a bad component name or hxf name is reported ahead of the lack of
    // room. A null string is reported as lack of room, because its own check comes later.
    const Refusal refusals[] = {
        {[] { return DBAddIntComponent(nullptr, "a", 1); },
         "DBAddIntComponent: Invalid argument: object pointer\n"},
        {[&] { return DBAddFltComponent(obj, "", 1); },
         "DBAddFltComponent: Invalid argument: component name\n"},
        {[&] { return DBAddVarComponent(obj, "b", ""); },
         "DBAddVarComponent: Invalid argument: hxf name\n"},
        {[&] { return DBAddDblComponent(obj, "b", 1); },
         "DBAddDblComponent: Invalid argument: object ncomponents\n"},
        {[&] { return DBAddStrComponent(obj, "b", nullptr); },
         "DBAddStrComponent: Invalid argument: object ncomponents\n"},
        {[&] { return DBFreeObject(nullptr); },
         "DBFreeObject: Invalid argument: object pointer\n"},
        {[&] { return DBClearObject(nullptr); },
         "DBClearObject: Invalid argument: object pointer\n"},
    };
    for (const Refusal &r : refusals) {
        CaptureStderr();
        EXPECT_EQ(r.call(), -1);
        EXPECT_EQ(GetCapturedStderr(), r.line);
    }
    // The refused calls left the count and the first value as they were.
    EXPECT_EQ(obj->ncomponents, 1);
    EXPECT_EQ(value(obj, 0), "'<i>1'");

    // Clearing frees the slot, so the null string now gets past the room check and meets its own.
    DBClearObject(obj);
    CaptureStderr();
    EXPECT_EQ(DBAddStrComponent(obj, "b", nullptr), -1);
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    EXPECT_EQ(DBAddIntComponent(obj, "a-b", 1), -1);
    EXPECT_EQ(db_LastError(), DBE_INVALIDNAME);
    EXPECT_EQ(GetCapturedStderr(), "DBAddStrComponent: Invalid argument: string literal component\n");
    // A negative count is refused and the object is not released. It stays usable, and the count
    // must be put right before the real free below.
    obj->ncomponents = -1;
    EXPECT_EQ(DBFreeObject(obj), -1);
    obj->ncomponents = 0;
    DBFreeObject(obj);
}

TEST_F(GenericTest, ClearKeepsTheArrays)
{
    DBobject *obj = DBMakeObject("o", DB_MATERIAL, 3);
    DBAddIntComponent(obj, "a", 1);
    DBAddVarComponent(obj, "b", "x");
    DBAddVarComponent(obj, "b", "y");  // a repeated name is not refused
    EXPECT_EQ(obj->ncomponents, 3);
    // Remembers the address to prove that clearing empties the slots but keeps the array itself.
    char **names = obj->comp_names;
    EXPECT_EQ(DBClearObject(obj), 0);
    EXPECT_EQ(obj->ncomponents, 0);
    EXPECT_EQ(obj->maxcomps, 3);
    EXPECT_EQ(obj->name, nullptr);
    EXPECT_EQ(obj->type, nullptr);
    EXPECT_EQ(obj->comp_names, names);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(obj->comp_names[i], nullptr);
    // Adding works on a cleared object although its name and type are now null.
    EXPECT_EQ(DBAddIntComponent(obj, "c", 2), 0);
    EXPECT_EQ(DBFreeObject(obj), 0);
}
