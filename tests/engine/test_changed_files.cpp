// A file that changes under a running engine is read as it is now, by
// korvexx -nowin with the changes made between its statements by the
// ordinary programs (dd, touch, mv, chmod through `sh`): a file rewritten
// in place with its modification time put back, a member file that a
// definition names replaced by rename, and the window's own file replaced
// or rewritten within the same second.  A file whose mode alone changed is
// opened again too (its change time moved, as a rewrite's with the
// modification time put back does), and gives the same values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr int BLOCK_NX = 10, BLOCK_NY = 152;  // nodes of the block
constexpr int TOP_AT_SCALE_1 = (BLOCK_NX - 1) + 10 * (BLOCK_NY - 1);  // the largest value at scale 1: 1519

// A 2-D rectilinear block whose nodal "v" is scale (i + 10 j): at scale 1
// its largest value is 1519.  Every scale gives a file of the same size.
bool write_scaled_block(const std::string &path, float scale)
{
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "changed files", DB_HXF);
    if (!f)
        return false;
    std::vector<float> x(BLOCK_NX), y(BLOCK_NY), v(BLOCK_NX * BLOCK_NY);
    for (int i = 0; i < BLOCK_NX; i++)
        x[i] = float(i);
    for (int j = 0; j < BLOCK_NY; j++)
        y[j] = float(j);
    for (int j = 0; j < BLOCK_NY; j++)
        for (int i = 0; i < BLOCK_NX; i++)
            v[i + BLOCK_NX * j] = scale * float(i + 10 * j);
    const void *coords[2] = {x.data(), y.data()};
    int dims[2] = {BLOCK_NX, BLOCK_NY};
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutQuadvar1(f, "v", "mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    return (DBClose(f) | failed) == 0;
}

long size_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The largest values minmax printed, in order.
std::vector<long> printed_maxima(const std::string &out)
{
    std::vector<long> found;
    for (size_t at = out.find("Max = "); at != std::string::npos; at = out.find("Max = ", at + 1))
        found.push_back(std::stol(out.substr(at + 6)));
    return found;
}

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(ChangedFiles, AreReadAsTheyAreNow)
{
    // f.brek and y.brek at scale 1; g.brek (2) and z.brek (3) hold the
    // changes, each the size of the file it changes.  Each script starts
    // with f.brek's time set within one second, so that the changes below
    // keep its modification time to the second.
    struct Case {
        const char *what, *script;
        std::vector<long> maxima;
        int opens;  // "Current DB is" lines
    };
    const char *const pin = "sh \"touch -d @1700000000.100000000 f.brek\"\n";
    const Case cases[] = {
        {"rewritten in place, its modification time put back",
         "open f.brek\nminmax v\n"
         "sh \"touch -r f.brek ref && dd if=g.brek of=f.brek conv=notrunc status=none && touch -r ref f.brek\"\n"
         "minmax v\n",
         {TOP_AT_SCALE_1, 2 * TOP_AT_SCALE_1}, 1},
        {"a member file a definition names, replaced by rename",
         "open f.brek\ndefvar e \"y.brek:/v\"\nminmax e\n"
         "sh \"cp z.brek new.brek && touch -r y.brek new.brek && mv new.brek y.brek\"\n"
         "minmax e\n",
         {TOP_AT_SCALE_1, 3 * TOP_AT_SCALE_1}, 1},
        {"the window's file replaced by rename, its modification time the same",
         "open f.brek\nminmax v\n"
         "sh \"cp g.brek new.brek && touch -r f.brek new.brek && mv new.brek f.brek\"\n"
         "open f.brek\nminmax v\n",
         {TOP_AT_SCALE_1, 2 * TOP_AT_SCALE_1}, 2},
        {"the window's file rewritten in place within the same second",
         "open f.brek\nminmax v\n"
         "sh \"dd if=g.brek of=f.brek conv=notrunc status=none && touch -d @1700000000.200000000 f.brek\"\n"
         "open f.brek\nminmax v\n",
         {TOP_AT_SCALE_1, 2 * TOP_AT_SCALE_1}, 2},
        {"the window's file with its mode changed",
         "open f.brek\nminmax v\nsh \"chmod 600 f.brek\"\nopen f.brek\nminmax v\n",
         {TOP_AT_SCALE_1, TOP_AT_SCALE_1}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir dir;
        ASSERT_TRUE(write_scaled_block(dir.file("f.brek"), 1) && write_scaled_block(dir.file("y.brek"), 1) &&
                    write_scaled_block(dir.file("g.brek"), 2) && write_scaled_block(dir.file("z.brek"), 3));
        ASSERT_EQ(size_of(dir.file("f.brek")), size_of(dir.file("g.brek")));
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), pin + std::string(c.script));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(printed_maxima(r.out), c.maxima) << r.out;
        EXPECT_EQ(occurrences(r.out, "Current DB is: f.brek"), c.opens) << r.out;
    }
}

}  // namespace
