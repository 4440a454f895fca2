// The older-layout reader: recognising files, the table of open files, the
// tables and their checks, hyperslabs, components of objects.

#include "legacy_writer.h"
#include "readers_fixture.h"

#include "brek/legacy.h"

#include <cstring>

namespace {

// Indexes that open() returns are kept in opened, so a test that stops at a failed ASSERT still
// gives its files back. A test that calls lg_open itself has to add the index by hand.
class LegacyTest : public ReaderFileTest {
protected:
    void TearDown() override
    {
        // The switch takes no file index, so it would stay on for whichever test runs next in the
        // same process. It is reset here because a failed ASSERT can leave a test before its end.
        lg_set_force_single(0);
        for (int i : opened)
            lg_close(i);
        ReaderFileTest::TearDown();
    }
    // Writes the file and opens it, returning the reader's index or -1. A failed write is only an
    // EXPECT, so the open is still tried. Calls that keep the default name all write to one path.
    int open(const LegacyWriter &w, const std::string &name = "old.brek")
    {
        EXPECT_TRUE(w.write(path(name))) << HX_err;
        int i = lg_open(path(name).c_str());
        if (i >= 0)
            opened.push_back(i);
        return i;
    }
    std::vector<int> opened;
};

TEST_F(LegacyTest, WhatTheFileSaysItIs)
{
    // Text after "brek-hxf-2" is accepted in "brek-hxf-2.1", but the last case starts the same way
    // and is refused for its length. Where write is false the marker is left out altogether, so
    // whatami goes unused.
    const struct {
        const char *whatami;
        bool write;
        bool opens;
    } cases[] = {
        {"brek-hxf-2.1", true, true},
        {"brek-hxf-2", true, true},
        {"brek-hxf-1", true, false},
        {"brek-hx", true, false},
        {"something else", true, false},
        {"", false, false},
        {"brek-hxf-2 and a text far longer than thirty-two bytes", true, false},
    };
    for (const auto &c : cases) {
        LegacyWriter w;
        w.whatami = c.whatami;
        w.write_whatami = c.write;
        int i = open(w);
        EXPECT_EQ(i >= 0, c.opens) << c.whatami;
        if (!c.opens) {
            EXPECT_STREQ(lg_last_error(), "File is not a BREK file") << c.whatami;
        }
    }
    EXPECT_EQ(lg_open(path("absent").c_str()), -1);
    // This message ends in a full stop and the one for refused contents does not, so the exact
    // comparison tells the two failures apart.
    EXPECT_STREQ(lg_last_error(), "File is not a BREK file.");
}

TEST_F(LegacyTest, ThirtyTwoFilesFillTheTable)
{
    LegacyWriter w;
    ASSERT_TRUE(w.write(path("old.brek")));
    std::vector<int> got;
    for (int k = 0; k < LG_MAX_FILES; k++) {
        // Opening one path again takes a new slot each time: the table counts opens, not distinct
        // files.
        int i = lg_open(path("old.brek").c_str());
        ASSERT_GE(i, 0);
        got.push_back(i);
        opened.push_back(i);
    }
    EXPECT_EQ(lg_open(path("old.brek").c_str()), -1);
    EXPECT_STREQ(lg_last_error(), "Too many BREK's are open; tables are full.");
    // Success is 1 here, whereas the reading calls return 0. The second close finds the slot empty
    // and must fail.
    ASSERT_EQ(lg_close(got[5]), 1);
    EXPECT_EQ(lg_close(got[5]), -1);
    EXPECT_STREQ(lg_last_error(), "Bad BREK index");
    // With all other slots taken, the only index the reader can hand out is the one just freed.
    // The entry already in opened is thereby valid again for TearDown.
    EXPECT_EQ(lg_open(path("old.brek").c_str()), got[5]);
    EXPECT_EQ(lg_get_cwd(99), -1);
}

TEST_F(LegacyTest, TablesMustHoldWhatTheHeaderCounts)
{
    const char *corrupt = "BREK file is corrupt. Make sure it was FTP'd in bin mode.";
    {
        // A missing table is acceptable as long as the header counts nothing for it; the next case
        // has the header count two entries that were never added.
        LegacyWriter w;  // no objects, no object table
        w.dir("a", 0);
        EXPECT_GE(open(w), 0);
    }
    {
        LegacyWriter w;
        w.header_override[4] = 2;
        EXPECT_EQ(open(w), -1);
        EXPECT_STREQ(lg_last_error(), corrupt);
    }
    {
        LegacyWriter w;  // more directories counted than stored
        w.dir("a", 0);
        w.header_override[0] = 3;
        EXPECT_EQ(open(w), -1);
        EXPECT_STREQ(lg_last_error(), corrupt);
    }
    {
        LegacyWriter w;
        w.write_header = false;
        EXPECT_EQ(open(w), -1);
        EXPECT_STREQ(lg_last_error(), corrupt);
    }
    {
        LegacyWriter w;  // a directory record of another layout
        w.dir("a", 0);
        w.dirent_decl = {"int id", "int parent", "char *label"};
        // From here on only the refusal is checked, not the message.
        EXPECT_EQ(open(w), -1);
    }
    {
        LegacyWriter w;  // an object with more components than its arrays hold
        w.obj(0, "o", DB_MATERIAL, {LegacyWriter::integer("ndims", 1)});
        // Raised after obj() has set up a single component, so that the count and the arrays
        // disagree.
        w.objs[0].ncomps = 3;
        EXPECT_EQ(open(w), -1);
    }
    {
        LegacyWriter w;  // more than fifty components
        std::vector<LegacyWriter::Comp> comps;
        for (int k = 0; k < 51; k++)
            comps.push_back(LegacyWriter::integer("c" + std::to_string(k), k));
        w.obj(0, "o", DB_MATERIAL, comps);
        EXPECT_EQ(open(w), -1);
    }
}

TEST_F(LegacyTest, HyperslabsFirstIndexFastest)
{
    LegacyWriter w;
    int d0 = w.dim(0, "i", 4), d1 = w.dim(0, "j", 3);
    int data[12];
    // Each element holds its own position in storage, so a value read back tells which element was
    // fetched: (i, j) holds i + 4 * j.
    for (int k = 0; k < 12; k++)
        data[k] = k;
    int v = w.var(0, "m", DB_INTEGER, {d0, d1}, data, 12);
    int index = open(w);
    ASSERT_GE(index, 0);
    int out[12] = {0};
    // Takes i = 1..2 and j = 0..2. With i running fastest that is 1, 2, then 5, 6, then 9, 10.
    const int start[2] = {1, 0}, count[2] = {2, 3};
    ASSERT_EQ(VarGet(index, v, start, count, out), 0);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{1, 2, 5, 6, 9, 10}));
    const int all_start[2] = {0, 0}, all[2] = {4, 3};
    ASSERT_EQ(VarGet(index, v, all_start, all, out), 0);
    EXPECT_EQ(out[11], 11);
    // In order: a count of 5 along an extent of 4, a negative start, a start that is valid alone
    // but reaches 3 + 2 = 5 past the extent of 4, and an empty count, which has its own message.
    const struct {
        int start[2], count[2];
        const char *message;
    } bad[] = {
        {{0, 0}, {5, 1}, "VarGet: Invalid hypercube index on var # 0"},
        {{-1, 0}, {1, 1}, "VarGet: Invalid hypercube index on var # 0"},
        {{3, 2}, {2, 1}, "VarGet: Invalid hypercube index on var # 0"},
        {{0, 0}, {0, 1}, "VarGet: Count <= 0"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(VarGet(index, v, b.start, b.count, out), -1);
        EXPECT_STREQ(lg_last_error(), b.message);
    }
    // The file holds one variable, so 7 names none; the index is refused before any range matters.
    EXPECT_EQ(VarGet(index, 7, start, count, out), -1);
    EXPECT_STREQ(lg_last_error(), "Wrong entity type");
    // Element (2, 1) holds 2 + 4 * 1 = 6.
    const int one[2] = {2, 1};
    int x = -1;
    ASSERT_EQ(lg_read_one(index, v, one, &x), 0);
    EXPECT_EQ(x, 6);
}

TEST_F(LegacyTest, DataThatDoNotMatchTheirEntryAreNotRead)
{
    LegacyWriter w;
    int d = w.dim(0, "n", 4);
    int data[4] = {1, 2, 3, 4};
    int v = w.var(0, "v", DB_INTEGER, {d}, data, 4);
    // Changed after var() has made the entry for four elements. The file still opens, so the
    // disagreement has to be caught when the variable is read.
    w.vars[0].stored = 8;  // more elements stored than the entry says
    int u = w.var(0, "u", DB_INTEGER, {d}, nullptr, 4);  // never written
    int index = open(w);
    ASSERT_GE(index, 0);
    int out[4];
    const int start[1] = {0}, count[1] = {4};
    EXPECT_EQ(VarGet(index, v, start, count, out), -1);
    EXPECT_EQ(VarGet(index, u, start, count, out), -1);
    EXPECT_STREQ(lg_last_error(), "VarGet: Variable hasn't been written; cannot read.");
}

TEST_F(LegacyTest, ComponentNamesAndKinds)
{
    LegacyWriter w;
    int d = w.dim(0, "n", 7);
    // Stored as doubles on purpose: the requests below ask for them once as floats and once in
    // their stored type.
    int v = w.var_doubles(0, "xs", {1.5, 2.5, 3.5});
    int o = w.obj(0, "thing", DB_QUADMESH,
                  {LegacyWriter::integer("ndims", 2), LegacyWriter::dimension("dims", 0, d),
                   LegacyWriter::variable("coord[0]", 0, v), LegacyWriter::integer("datatype", 20)});
    int p = w.obj(0, "colons", DB_QUADMESH,
                  {LegacyWriter::integer("a", 1), LegacyWriter::integer("b", 2)});
    // The first character serves as the separator. The doubled one must not use up a component
    // position, or "b" would miss its value 2.
    w.objs[1].names = ":a::b";
    int index = open(w);
    ASSERT_GE(index, 0);

    char text[LG_NAMES_MAX + 1];
    int values[LG_MAX_COMPS], kinds[LG_MAX_COMPS], dirs[LG_MAX_COMPS];
    ASSERT_EQ(lg_obj_components(index, o, text, values, kinds, dirs), 0);
    EXPECT_STREQ(text, ";ndims;dims;coord[0];datatype");

    int ndims = 0, dims = 0, a = 0, b = 0, datatype = 0;
    short never = 0;
    // Pointing at a known address beforehand makes an untouched request visible; a null pointer
    // could not be told from one that was reset.
    void *coords = nullptr, *shorts = reinterpret_cast<void *>(&never);
    HJ_request_list req;
    HJ_request_clear(&req);
    // FIELD requests fill the caller's own variable, while NEW requests hand back a block that the
    // caller must free. The request list has to be cleared before it is used for another object.
    HJ_REQUEST_FIELD(&req, "ndims", ndims, DB_INTEGER);
    HJ_REQUEST_FIELD(&req, "dims", dims, DB_INTEGER);
    HJ_REQUEST_NEW(&req, "coord[0]", coords, DB_FLOAT);
    HJ_REQUEST_FIELD(&req, "datatype", datatype, DB_INTEGER);
    HJ_REQUEST_NEW(&req, "ndims", shorts, DB_SHORT);
    ASSERT_EQ(lg_read_object(index, o, &req), 0);
    EXPECT_EQ(ndims, 2);
    // A component that refers to a dimension yields the dimension's size, 7, and not its index.
    EXPECT_EQ(dims, 7);
    EXPECT_EQ(datatype, 20);
    EXPECT_EQ(shorts, reinterpret_cast<void *>(&never));  // a short is never filled
    ASSERT_NE(coords, nullptr);
    // Floats were asked for: the doubles arrive as floats.
    EXPECT_EQ(static_cast<float *>(coords)[2], 3.5f);
    free(coords);

    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "a", a, DB_INTEGER);
    HJ_REQUEST_FIELD(&req, "b", b, DB_INTEGER);
    ASSERT_EQ(lg_read_object(index, p, &req), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // Single precision forced: "datatype" is always 19, doubles asked as
    // stored arrive as floats.
    lg_set_force_single(1);
    void *stored = nullptr;
    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "datatype", datatype, DB_INTEGER);
    HJ_REQUEST_NEW(&req, "coord[0]", stored, DB_NOTYPE);
    ASSERT_EQ(lg_read_object(index, o, &req), 0);
    // The same component read as 20 above, so the answer now comes from the switch and not from
    // the stored value.
    EXPECT_EQ(datatype, DB_FLOAT);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(static_cast<float *>(stored)[0], 1.5f);
    free(stored);
}

TEST_F(LegacyTest, InPlaceValuesNeverOverrunTheirField)
{
    LegacyWriter w;
    // Six integers against a field with room for three.
    int v = w.var_ints(0, "big", {1, 2, 3, 4, 5, 6});
    int o = w.obj(0, "m", DB_MATERIAL, {LegacyWriter::variable("dims", 0, v)});
    int index = open(w);
    ASSERT_GE(index, 0);
    // The guard sits right behind dims, so a fourth integer written there would change it.
    struct {
        int dims[3];
        int guard;
    } rec = {{0, 0, 0}, 12345};
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_REQUEST_FIELD(&req, "dims", rec.dims, DB_INTEGER);
    ASSERT_EQ(lg_read_object(index, o, &req), 0);
    EXPECT_EQ(rec.guard, 12345);
    // The oversized value is left out as a whole, not cut to the first three, and the call still
    // reports success.
    EXPECT_EQ(rec.dims[0], 0);
}

TEST_F(LegacyTest, DirectoriesAndCounts)
{
    LegacyWriter w;
    int a = w.dir("a", 0), b = w.dir("b", a);
    w.var_ints(a, "x", {1});
    w.obj(a, "o", DB_MATERIAL, {});
    int index = open(w);
    ASSERT_GE(index, 0);
    EXPECT_EQ(lg_dir_by_name(index, 0, "a"), a);
    EXPECT_EQ(lg_dir_by_name(index, a, "b"), b);
    // Lookup covers direct children only: "b" lies in "a", so the root does not find it.
    EXPECT_EQ(lg_dir_by_name(index, 0, "b"), -1);
    EXPECT_EQ(lg_dir_parent(index, b), a);
    EXPECT_STREQ(lg_dir_name(index, b), "b");
    EXPECT_EQ(lg_set_cwd(index, 42), -1);
    EXPECT_STREQ(lg_last_error(), "Wrong entity type");
    ASSERT_EQ(lg_set_cwd(index, a), 0);
    int nd, nv, no, ndir;
    lg_counts(index, &nd, &nv, &no, &ndir);
    // The counts are those of the current directory. No dimension was added by hand, so this one
    // comes with var_ints.
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(nv, 1);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(ndir, 1);
    EXPECT_EQ(lg_obj_id(index, ""), -1);
    EXPECT_STREQ(lg_last_error(), "Invalid file or variable name");
}

}  // namespace
