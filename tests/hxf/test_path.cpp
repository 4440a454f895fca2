// Path expressions: members, indexes, hyperslabs, dereferences, casts and
// nested values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

using hxftest::err;
using hxftest::TempDir;

namespace {

// Writes one sample file with structures, pointers, arrays and scalars, then reads parts of it
// through path expressions. SetUp creates and closes the file and opens it again for reading, so
// each test starts from data on disk, and TearDown closes it. The values are chosen so that a
// result shows which element was reached; the tests compare selections, pointer reads and casts
// with them, and check the exact message for most of the refused paths.
struct Mesh {
    int n;
    double coords[10];
};
// Members must stay in the order given to HX_defstr for "node".
struct Node {
    double x;
    int id;
    double *vals;
};

class HxfPath : public ::testing::Test {
protected:
    void SetUp() override {
        HXFfile *f = HX_open(dir_.path("p.hxf").c_str(), "w");
        ASSERT_NE(f, nullptr) << HX_err;
        ASSERT_NE(HX_defstr(f, "mesh", "int n", "double coords[10]", HX_LAST), nullptr) << HX_err;
        ASSERT_NE(HX_defstr(f, "node", "double x", "int id", "double *vals", HX_LAST), nullptr) << HX_err;
        Mesh m{10, {}};
        for (int k = 0; k < 10; k++) m.coords[k] = 0.5 * k;
        ASSERT_TRUE(HX_write(f, "mesh", "mesh", &m));
        auto *node = static_cast<Node *>(XC_alloc(2, sizeof(Node), "t"));
        for (int k = 0; k < 2; k++) {
            node[k].x = 10 + k;
            node[k].id = 100 + k;
            node[k].vals = static_cast<double *>(XC_alloc(3, sizeof(double), "t"));
            // The value shows its origin: 2001 is element 1 of the second node.
            for (int j = 0; j < 3; j++) node[k].vals[j] = 1000 * (k + 1) + j;
        }
        ASSERT_TRUE(HX_write(f, "p", "node *", &node)) << HX_err;
        // The same nodes are stored a second time as a plain array, so they must be written before
        // HX_rel_data releases them.
        ASSERT_TRUE(HX_write(f, "nodes[2]", "node", node)) << HX_err;
        HX_rel_data(f, "node *", &node, 1);
        int a[10];
        for (int k = 0; k < 10; k++) a[k] = k;
        // The last index varies fastest, so a[r,c] holds 2r + c; a[4,1] is 9.
        ASSERT_TRUE(HX_write(f, "a[5,2]", "int", a));
        long i = 3;
        ASSERT_TRUE(HX_write(f, "i", "long", &i));
        long two[2] = {1, 2};
        ASSERT_TRUE(HX_write(f, "two[2]", "long", two));
        float bits[2] = {1.5f, -2.0f};
        int as_int[2];
        // Copying the bytes keeps the float bit patterns inside the ints; an assignment would turn
        // 1.5 into 1.
        std::memcpy(as_int, bits, sizeof bits);
        ASSERT_TRUE(HX_write(f, "v[2]", "int", as_int));
        long odd[] = {0, 1};
        // The name itself looks like a member and an index. Reading it must give the whole entry
        // of two items, so the full name has to be matched before the path is taken apart.
        ASSERT_NE(HX_defent_alt(f, "odd.name[1]", "double", 1, odd), nullptr);
        ASSERT_EQ(HX_close(f), 1) << HX_err;
        file_ = HX_open(dir_.path("p.hxf").c_str(), "r");
        ASSERT_NE(file_, nullptr) << HX_err;
    }
    void TearDown() override { HX_close(file_); }
    TempDir dir_;
    HXFfile *file_ = nullptr;
};

TEST_F(HxfPath, SelectionsOfTheTable) {
    // Range ends are inclusive: coords[2:8:3] takes 2, 5 and 8, and a[1:3,0:1] takes three rows of
    // two, starting with a[1,0] = 2. In a[i,0] the entry i supplies the index 3, which gives 6.
    struct Case {
        const char *path;
        long items;
        double first;  // the first value read as double
    } cases[] = {
        {"mesh.coords[2]", 1, 1.0},
        {"mesh.coords[2:8:3]", 3, 1.0},
        {"mesh.coords", 10, 0.0},
        {"mesh.n", 1, 10},
        {"a[1:3,0:1]", 6, 2},
        {"a[4,1]", 1, 9},
        {"a[0x2,1]", 1, 5},
        {"a[i,0]", 1, 6},
        {"a[(long) i,1]", 1, 7},
        {"p->x", 1, 10},
        {"p->id", 1, 100},
        {"(*p).x", 0, 0},  // a parenthesised expression is not in the grammar
        {"*p->vals", 3, 1000},
        {"p->vals[2]", 1, 1002},
        {"nodes[1].x", 1, 11},
        {"nodes[1].id", 1, 101},
        {"nodes[1].vals[1]", 1, 2001},
        {"*nodes[0].vals", 3, 1000},
        {"odd.name[1]", 2, 0},
    };
    for (const Case &c : cases) {
        // Sixteen slots cover the largest selection, ten items.
        std::vector<double> out(16, -1);
        long n = HX_read_as(file_, c.path, "double", out.data());
        EXPECT_EQ(n, c.items) << c.path << ": " << HX_err;
        if (n > 0) {
            EXPECT_EQ(out[0], c.first) << c.path;
        }
    }
}

TEST_F(HxfPath, ReadsThroughPointersIntoTheirOwnTypes) {
    Node *r = nullptr;
    ASSERT_EQ(HX_read(file_, "p", &r), 1) << HX_err;
    EXPECT_EQ(XC_length(r), 2 * static_cast<long>(sizeof(Node)));
    EXPECT_EQ(r[1].vals[2], 2002);
    double *vals = nullptr;
    ASSERT_EQ(HX_read(file_, "p->vals", &vals), 1) << HX_err;
    // Reading the pointer counts one item and allocates its three doubles, 24 bytes; "*p->vals"
    // instead delivers the three values into the caller's buffer.
    EXPECT_EQ(XC_length(vals), 24);
    EXPECT_EQ(vals[1], 1001);
    Node one;
    ASSERT_EQ(HX_read(file_, "nodes[1]", &one), 1) << HX_err;
    EXPECT_EQ(one.id, 101);
    EXPECT_EQ(one.vals[2], 2002);
    Node both[2];
    ASSERT_EQ(HX_read(file_, "nodes", both), 2) << HX_err;
    EXPECT_EQ(both[0].vals[0], 1000);
    EXPECT_EQ(both[1].vals[0], 2000);
    HX_rel_data(file_, "node *", &r, 1);
    XC_free(vals);
    // one and both live on the stack, so they are released as node values with their counts; only
    // the vals arrays behind them were allocated.
    HX_rel_data(file_, "node", &one, 1);
    HX_rel_data(file_, "node", both, 2);
}

TEST_F(HxfPath, CastReadsTheBytesAsAnotherType) {
    float f[2];
    // The cast reinterprets the stored bytes. Converting the int by value would give 1069547520
    // for the first element, not 1.5.
    EXPECT_EQ(HX_read(file_, "(float) v", f), 2) << HX_err;
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], -2.0f);
}

TEST_F(HxfPath, Refusals) {
    // Valid indexes end at 4 for the rows of a and at 2 for vals, so a[5,0] and p->vals[3] are
    // each one past the end.
    struct Case {
        const char *path, *message;
    } cases[] = {
        {"a[1:3].x", "HYPERINDEX ON NON-TERMINAL NODE - _HX_DISP_RULES"},
        {"a[two,0]", "INTERMEDIATE MUST BE SCALAR INTEGER - _HX_REDUCE"},
        {"a[1:3", "SYNTAX ERROR - _HX_PARSE"},
        {"a]", "SYNTAX ERROR - _HX_PARSE"},
        {"a[   ]", "SYNTAX ERROR - _HX_PARSE"},
        {"mesh.nosuch", "UNKNOWN MEMBER - _HX_DO_MEMBER"},
        {"i[0]", "CAN'T INDEX OBJECT - _HX_DO_INDEX"},
        {"p.x", "IMPROPERLY DEREFERENCED EXPRESSION - _HX_DO_MEMBER"},
        {"p->vals[3]", "INDEX OUT OF BOUNDS - _HX_INDEX_DEREF"},
        {"a[5,0]", "INDEX OUT OF BOUNDS - _HX_DO_INDEX"},
        {"nosuch.x", "NON-EXISTENT ENTRY - _HX_DO_GOTO"},
        {"", "NO TYPE SPECIFIED - _HX_SHIFT"},
    };
    for (const Case &c : cases) {
        double out[16];
        EXPECT_EQ(HX_read_as(file_, c.path, "double", out), 0) << c.path;
        EXPECT_EQ(err(), c.message) << c.path;
    }
}

TEST_F(HxfPath, ParserDepthIsBounded) {
    double out[4];
    // The message must be about the stack, so the depth limit has to apply before the type of p
    // matters.
    std::string deep = std::string(200, '*') + "p";
    EXPECT_EQ(HX_read(file_, deep.c_str(), out), 0);
    EXPECT_EQ(err(), "STACK OVERFLOW - _HX_PARSE");
    std::string casts;
    for (int k = 0; k < 200; k++) casts += "(double)";
    casts += "i";
    EXPECT_EQ(HX_read(file_, casts.c_str(), out), 0);
    EXPECT_EQ(err(), "STACK OVERFLOW - _HX_PARSE");
    std::string nested = "a[";
    for (int k = 0; k < 200; k++) nested += "a[";
    // None of the brackets is closed, so only the refusal is checked and not which message it
    // gives.
    EXPECT_EQ(HX_read(file_, nested.c_str(), out), 0);
}

}  // namespace
