// What the engine keeps between statements, seen from outside as its users
// see it: the bytes a korvexx -nowin reads (rchar of /proc/PID/io) while it
// runs sessions that use the same data again, its setting of the budgets,
// and an allocation that finds no memory while the kept data is in use.
//
// The fields are larger than what the default budget allows beyond the
// largest one (16 MB), so that two of them do not both fit in it: only
// what is used again may stay beside another.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "brek/brek.h"
#include "engine/data/mwd_cache.h"
#include "engine/program/memory_policy.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/piped_engine.h"

namespace {

constexpr int WIDE = 2289;   // nodes along each axis of the mesh of "a" and "b"
constexpr long FIELD = 4L * WIDE * WIDE;   // bytes of a or b: 20.96 MB
// Nodes along each axis of the mesh of "odd": its array, of a size no other
// array of the file has, takes the heap's chunk of 16-byte steps with 8
// bytes of its own, so that its usable size (what an array made beside it
// asks for) is ODD_USABLE.
constexpr int ODD_NODES = 707;
constexpr long ODD_BYTES = 4L * ODD_NODES * ODD_NODES;
constexpr long ODD_USABLE = (ODD_BYTES + 8 + 15) / 16 * 16 - 8;

// kept.brek: "a" (i + j) and "b" (i - j) on a WIDE x WIDE mesh, and "odd"
// (node number mod 1000) on its own.
void write_fixture(const std::string &path)
{
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "kept data", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> axis(WIDE), a(static_cast<size_t>(WIDE) * WIDE), b(a.size());
    for (int i = 0; i < WIDE; i++)
        axis[i] = float(i);
    for (int j = 0; j < WIDE; j++)
        for (int i = 0; i < WIDE; i++) {
            a[i + static_cast<size_t>(WIDE) * j] = float(i + j);
            b[i + static_cast<size_t>(WIDE) * j] = float(i - j);
        }
    int dims[2] = {WIDE, WIDE};
    const void *coords[2] = {axis.data(), axis.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "wide", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "a", "wide", a.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "b", "wide", b.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    std::vector<float> odd_axis(ODD_NODES), odd(static_cast<size_t>(ODD_NODES) * ODD_NODES);
    for (int i = 0; i < ODD_NODES; i++)
        odd_axis[i] = float(i);
    for (size_t k = 0; k < odd.size(); k++)
        odd[k] = float(k % 1000);
    int odd_dims[2] = {ODD_NODES, ODD_NODES};
    const void *odd_coords[2] = {odd_axis.data(), odd_axis.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "oddmesh", nullptr, odd_coords, odd_dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "odd", "oddmesh", odd.data(), odd_dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr),
              0);
    ASSERT_EQ(DBClose(f), 0);
}

class KeptDataSession : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new kvxtest::TempDir;
        write_fixture(dir_->file("kept.brek"));
        // An engine that ended is written to once more (its quit).
        signal(SIGPIPE, SIG_IGN);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static kvxtest::TempDir *dir_;
};

kvxtest::TempDir *KeptDataSession::dir_ = nullptr;

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

// Sessions of minmax statements and the bytes they read, in fields: a
// field used again stays beside another, a first use never does, and the
// source of a definition stays while its values are computed.
TEST_F(KeptDataSession, DataUsedAgainIsNotReadAgain)
{
    struct Case {
        const char *what;
        std::string setting;   // of the environment
        std::string session;
        double least, most;    // fields read
        const char *last;      // the last minmax line, from its minimum on
    };
    std::string definitions;
    for (int k = 1; k <= 8; k++)
        definitions += "defvar d" + std::to_string(k) + " a*" + std::to_string(k) + "\nminmax d" + std::to_string(k) +
                       "\n";
    // The values are the file's: a from 0 to 2 (WIDE - 1), b from
    // -(WIDE - 1) to WIDE - 1, d8 eight times a.
    const char *a = "a -- Min = 0 (node 0)   Max = 4576 (node 5239520)";
    const char *b = "b -- Min = -2288 (node 5237232)   Max = 2288 (node 2288)";
    const char *d8 = "d8 -- Min = 0 (node 0)   Max = 36608 (node 5239520)";
    const Case cases[] = {
        {"two fields in turn, eight times", "", repeated("minmax a\nminmax b\n", 4), 2, 5, b},
        {"the same, nothing kept", std::string(KVX_KEPT_DATA_ENV) + "=0", repeated("minmax a\nminmax b\n", 4), 8, 8.5,
         b},
        {"one field used once after another", "", "minmax a\nminmax b\n", 2, 2.5, b},
        {"eight definitions of one field, each with minmax", "", definitions, 1, 1.5, d8},
        {"the same definitions, then the field itself", "", definitions + "minmax a\n", 1, 1.5, a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::PipedEngine engine(dir_->path(), {c.setting.empty() ? std::string("KVX_UNSET=1") : c.setting});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run("open kept.brek\n")) << engine.output();
        const long before = engine.read_bytes();
        ASSERT_TRUE(engine.run(c.session)) << engine.output();
        const double fields = double(engine.read_bytes() - before) / FIELD;
        EXPECT_GE(fields, c.least);
        EXPECT_LE(fields, c.most);
        EXPECT_NE(engine.output().find(c.last), std::string::npos) << engine.output();
        EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
}

// The setting is a whole number of megabytes; anything else is refused
// with a message naming it, and the default budgets hold (the field stays
// for its second minmax), as they do without a setting.
TEST_F(KeptDataSession, TheSettingIsAWholeNumberOfMegabytes)
{
    struct Case {
        const char *value;  // none: not set
        bool refused;
        bool kept;          // a field read once stays for its next use
    };
    const Case cases[] = {
        {nullptr, false, true}, {"0", false, false}, {"64", false, true}, {"1", false, false},
        {"4G", true, true},     {"1.5", true, true}, {"abc", true, true}, {"-3", true, true},
        {"", true, true},       {" 64", true, true}, {"64 ", true, true}, {"+64", true, true},
        {"99999999999999999999", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "not set");
        const std::string setting =
            c.value ? std::string(KVX_KEPT_DATA_ENV) + "=" + c.value : std::string("KVX_UNSET=1");
        kvxtest::PipedEngine engine(dir_->path(), {setting});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run("open kept.brek\nminmax a\n")) << engine.output();
        const long before = engine.read_bytes();
        ASSERT_TRUE(engine.run("minmax a\n")) << engine.output();
        const long again = engine.read_bytes() - before;
        const std::string message = std::string(KVX_KEPT_DATA_ENV) + "=\"" + (c.value ? c.value : "") +
                                    "\" is not a whole number of megabytes";
        const size_t at = engine.output().find(message);
        EXPECT_EQ(at != std::string::npos, c.refused) << engine.output();
        // Said once.
        if (at != std::string::npos) {
            EXPECT_EQ(engine.output().find(message, at + 1), std::string::npos) << engine.output();
        }
        if (c.kept)
            EXPECT_LT(again, FIELD / 4) << "the field was read again";
        else
            EXPECT_GE(again, FIELD) << "the field was kept beyond the budget set";
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
}

// The array a value computed over a kept array is written into (of the
// kept array's size), made while the kept data is in use, that finds no
// memory (korvexx's hook fails the one allocation of its size once) has
// what no statement holds given back and is tried again: the definition's
// value is right, and a, given back meanwhile, is read anew by the next
// minmax.  Without the failure a stays kept.
TEST_F(KeptDataSession, AResultArrayThatFindsNoMemoryWhileTheKeptDataIsInUseIsTriedAgainAfterARelease)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "korvexx of the sanitizer build keeps the sanitizer's allocator, without the hook";
#else
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the copy's allocation fails once" : "no failure");
        const std::string hook =
            failing ? std::string(KVX_FAIL_ALLOCATION_ENV) + "=" + std::to_string(ODD_USABLE) : "KVX_UNSET=1";
        kvxtest::PipedEngine engine(dir_->path(), {hook});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run("open kept.brek\nminmax a\nminmax odd\n")) << engine.output();
        // The value is written beside odd's kept values.
        ASSERT_TRUE(engine.run("defvar twice odd*2\nminmax twice\n")) << engine.output();
        EXPECT_NE(engine.output().find("twice -- Min = 0 (node 0)   Max = 1998 (node 999)"), std::string::npos)
            << engine.output();
        const long before = engine.read_bytes();
        ASSERT_TRUE(engine.run("minmax a\n")) << engine.output();
        if (failing)
            EXPECT_GE(engine.read_bytes() - before, FIELD) << "nothing was given back";
        else
            EXPECT_LT(engine.read_bytes() - before, FIELD / 4) << "a was not kept";
        EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
#endif
}

}  // namespace
