// Data type and object type ids, their names and sizes, and strides.

#include "fake_driver.h"

#include <cstdlib>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Pins the numeric ids of data types and object types, their names and sizes, and the computation
// of array strides. The tables are run in both directions, from name to id and from id to name,
// and the tests then try values just outside them. Stderr is captured around the failing calls, so
// that the exact messages are compared and silent cases are shown to be silent.
class TypesTest : public BrekTest {};

struct DatatypeCase {
    int id;
    const char *name;
    int size;
};

// The ids run from 16 to 21 without a gap. The size 8 for "long" holds on platforms with a 64-bit
// long.
const DatatypeCase datatype_cases[] = {
    {16, "integer", 4}, {17, "short", 2}, {18, "long", 8},
    {19, "float", 4},   {20, "double", 8}, {21, "char", 1},
};

}  // namespace

TEST_F(TypesTest, DatatypeNamesAndSizes)
{
    for (const DatatypeCase &c : datatype_cases) {
        // The name is allocated for the caller, who frees it.
        char *name = db_GetDatatypeString(c.id);
        EXPECT_STREQ(name, c.name);
        free(name);
        EXPECT_EQ(db_GetDatatypeID(c.name), c.id);
        EXPECT_EQ(db_GetMachDataSize(c.id), c.size);
    }
    // Checks the size against the compiler's own long rather than against the table.
    EXPECT_EQ(db_GetMachDataSize(DB_LONG), static_cast<int>(sizeof(long)));
}

TEST_F(TypesTest, DatatypeNamesArePrefixes)
{
    // The known name has to be a prefix of the text given, not the reverse: "longlong" starts with
    // "long", but "int" is shorter than "integer" and matches nothing.
    EXPECT_EQ(db_GetDatatypeID("longlong"), 18);
    EXPECT_EQ(db_GetDatatypeID("char *"), 21);
    CaptureStderr();
    EXPECT_EQ(db_GetDatatypeID("int"), -1);
    EXPECT_EQ(GetCapturedStderr(), "db_GetDatatypeID: Invalid argument: dataname\n");
}

TEST_F(TypesTest, UnknownDatatypeIds)
{
    CaptureStderr();
    // 15 and 22 are the nearest ids on either side of the valid range.
    EXPECT_EQ(db_GetDatatypeString(15), nullptr);
    EXPECT_EQ(db_GetDatatypeString(22), nullptr);
    EXPECT_EQ(db_GetMachDataSize(25), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "db_GetDatatypeString: Invalid argument: type\n"
              "db_GetDatatypeString: Invalid argument: type\n"
              "db_GetMachDataSize: Invalid argument: datatype\n");
}

TEST_F(TypesTest, ObjectTypeTags)
{
    struct TagCase {
        const char *name;
        int id;
    };
    // Several names may share an id, as "multiblockmesh" and "multimesh" share 520. The match is
    // case-sensitive, so "Quadmesh" gets 700 like any unknown name, without being an error.
    const TagCase cases[] = {
        {"quadmesh-rect", 130}, {"quadmesh-curv", 131},   {"quadmesh", 500},
        {"quadvar", 501},       {"ucdmesh", 510},         {"ucdvar", 511},
        {"multiblockmesh", 520}, {"multimesh", 520},      {"multiblockvar", 521},
        {"multivar", 521},      {"multiblockmat", 522},   {"multimat", 522},
        {"multimatspecies", 523}, {"material", 530},      {"matspecies", 531},
        {"facelist", 550},      {"zonelist", 551},        {"edgelist", 552},
        {"curve", 560},         {"pointmesh", 570},       {"pointvar", 571},
        {"compoundarray", 580}, {"Quadmesh", 700},        {"mystuff", 700},
    };
    for (const TagCase &c : cases)
        EXPECT_EQ(DBGetObjtypeTag(c.name), c.id) << c.name;
    CaptureStderr();
    // An empty or null name is an error, unlike an unknown one.
    EXPECT_EQ(DBGetObjtypeTag(""), -1);
    EXPECT_EQ(DBGetObjtypeTag(nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBGetObjtypeTag: Invalid argument: type name\n"
                                   "DBGetObjtypeTag: Invalid argument: type name\n");
}

TEST_F(TypesTest, ObjectTypeNames)
{
    struct NameCase {
        int id;
        const char *name;
    };
    // Where two names share an id, the "multiblock" form comes back, so "multimesh" becomes 520
    // and then "multiblockmesh".
    const NameCase cases[] = {
        {130, "quadmesh-rect"}, {131, "quadmesh-curv"},  {500, "quadmesh"},
        {501, "quadvar"},       {510, "ucdmesh"},        {511, "ucdvar"},
        {520, "multiblockmesh"}, {521, "multiblockvar"}, {522, "multiblockmat"},
        {523, "multimatspecies"}, {530, "material"},     {531, "matspecies"},
        {550, "facelist"},      {551, "zonelist"},       {552, "edgelist"},
        {560, "curve"},         {570, "pointmesh"},      {571, "pointvar"},
        {580, "compoundarray"}, {700, "unknown"},
    };
    CaptureStderr();
    for (const NameCase &c : cases)
        EXPECT_STREQ(DBGetObjtypeName(c.id), c.name) << c.id;
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    // An id outside the table gives the same text as 700, but also a report; 700 itself is silent.
    EXPECT_STREQ(DBGetObjtypeName(999), "unknown");
    EXPECT_EQ(GetCapturedStderr(), "DBGetObjtypeName: Invalid argument: type-number\n");
}

TEST_F(TypesTest, Strides)
{
    const int dims[3] = {3, 4, 5};
    // The -7 marks entries that db_SetStrides has not written.
    int s[3] = {-7, -7, -7};
    db_SetStrides(s, dims, 3, 0);
    // With order 0 the first index varies fastest: 1, then 3, then 3 * 4 = 12.
    EXPECT_EQ((std::vector<int>(s, s + 3)), (std::vector<int>{1, 3, 12}));
    db_SetStrides(s, dims, 3, 1);
    // With order 1 the last index varies fastest: 4 * 5 = 20, then 5, then 1.
    EXPECT_EQ((std::vector<int>(s, s + 3)), (std::vector<int>{20, 5, 1}));
    // A single dimension has stride 1 in either order, and the entries past ndims stay untouched.
    for (int order : {0, 1}) {
        int one[3] = {-7, -7, -7};
        db_SetStrides(one, dims, 1, order);
        EXPECT_EQ((std::vector<int>(one, one + 3)), (std::vector<int>{1, -7, -7}));
    }
    int none[3] = {-7, -7, -7};
    // No dimensions means that nothing is written, not even the first entry.
    db_SetStrides(none, dims, 0, 0);
    EXPECT_EQ((std::vector<int>(none, none + 3)), (std::vector<int>{-7, -7, -7}));

    DBquadmesh qm{};
    qm.ndims = 2;
    qm.dims[0] = 6;
    qm.dims[1] = 7;
    qm.major_order = 1;
    // Takes dims, ndims and major_order from the mesh itself: in order 1, dims 6 and 7 give the
    // strides 7 and 1.
    db_SetQuadmeshStrides(&qm);
    EXPECT_EQ(qm.stride[0], 7);
    EXPECT_EQ(qm.stride[1], 1);
}
