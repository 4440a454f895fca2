// Brek files for the tests of the file side of the multi-block data layer.
#include "tests/data/mvdb_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"

namespace mf {

// Writes small Brek files holding quad, ucd and point blocks and the multi-block objects that tie
// them together, and gives tests a clean window to read them in. A test makes a temporary
// directory, creates a file, enters a directory for each block and puts one block there. The nodal
// variable is x + 10 y in all three block kinds, so an expected value follows from position alone.
// The window fixture then opens files, points display slot 0 at them and closes them after the
// slot has been reset.
std::string sample(const char *file)
{
    return std::string(KVX_BINARY_DIR) + "/samples/" + file;
}

TempDir::TempDir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx_mvdb_XXXXXX";
    // mkdtemp overwrites the trailing X's in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure is
    // recorded and construction goes on.
    if (!mkdtemp(buf.data()))
        ADD_FAILURE() << "cannot make a directory like " << pattern;
    path = buf.data();
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor. The error is then dropped.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

Options::Options() : list_(DBMakeOptlist(32)) {}
Options::~Options() { DBFreeOptlist(list_); }

Options &Options::add_int(int id, int value)
{
    return add_ints(id, {value});
}

Options &Options::add_ints(int id, std::vector<int> values)
{
    // The value is stored in a member before its address is handed over, because the parameter
    // dies when this call returns. The Options object should therefore outlive the put call that
    // uses its list.
    ints_.push_back(std::move(values));
    DBAddOption(list_, id, ints_.back().data());
    return *this;
}

Options &Options::add_float(int id, float value)
{
    floats_.push_back(value);
    DBAddOption(list_, id, &floats_.back());
    return *this;
}

Options &Options::add_double(int id, double value)
{
    doubles_.push_back(value);
    DBAddOption(list_, id, &doubles_.back());
    return *this;
}

DBfile *create(const std::string &path)
{
    // DB_CLOBBER replaces a file already at this path. The caller has to close the returned file.
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "Korvex test file", DB_HXF);
    EXPECT_NE(f, nullptr) << path;
    return f;
}

void enter(DBfile *f, const std::string &dir)
{
    // For an empty name or the root nothing is changed, so the file stays in whatever directory is
    // current.
    if (dir.empty() || dir == "/")
        return;
    EXPECT_EQ(DBMkDir(f, dir.c_str()), 0) << dir;
    EXPECT_EQ(DBSetDir(f, dir.c_str()), 0) << dir;
}

// Needs nx and ny of at least 2 to have zones. With x0 = 2 and y0 = 0, node (1, 1) is at (3, 1)
// and holds 13. Zones hold 1000 plus their row by row number, so they cannot be mistaken for nodal
// values in small blocks.
void put_quad_block(DBfile *f, double x0, double y0, int nx, int ny, DBoptlist *opts)
{
    std::vector<float> x(nx), y(ny), var(nx * ny), zvar((nx - 1) * (ny - 1));
    for (int i = 0; i < nx; i++)
        x[i] = float(x0 + i);
    for (int j = 0; j < ny; j++)
        y[j] = float(y0 + j);
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
            var[i + nx * j] = x[i] + 10 * y[j];
    for (size_t z = 0; z < zvar.size(); z++)
        zvar[z] = 1000.0f + z;
    const void *coords[2] = {x.data(), y.data()};
    int dims[2] = {nx, ny}, zdims[2] = {nx - 1, ny - 1};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, opts), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "var", "mesh", var.data(), dims, 2, nullptr, 0, DB_FLOAT,
                            DB_NODECENT, nullptr),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "zvar", "mesh", zvar.data(), zdims, 2, nullptr, 0, DB_FLOAT,
                            DB_ZONECENT, nullptr),
              0);
    // Every zone is material 1 and the mixed arrays are null, so no zone is mixed.
    std::vector<int> matlist(zvar.size(), 1);
    int matnos[1] = {1};
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 1, matnos, matlist.data(), zdims, 2, nullptr, nullptr,
                            nullptr, nullptr, 0, DB_FLOAT, nullptr),
              0);
}

void put_ucd_block(DBfile *f, double x0, double y0, int nx, int ny, DBoptlist *opts)
{
    std::vector<float> x, y, var;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            x.push_back(float(x0 + i));
            y.push_back(float(y0 + j));
            var.push_back(x.back() + 10 * y.back());
        }
    std::vector<int> nodelist;
    for (int j = 0; j + 1 < ny; j++)
        for (int i = 0; i + 1 < nx; i++)
            for (int n : {i + nx * j, i + 1 + nx * j, i + 1 + nx * (j + 1), i + nx * (j + 1)})
                nodelist.push_back(n + 1);
    int nzones = (nx - 1) * (ny - 1), size = 4;
    ASSERT_EQ(DBPutZonelist(f, "zl", nzones, 2, nodelist.data(), int(nodelist.size()), 1, &size,
                            &nzones, 1),
              0);
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutUcdmesh(f, "mesh", 2, nullptr, coords, nx * ny, nzones, "zl", nullptr, DB_FLOAT,
                           opts),
              0);
    ASSERT_EQ(DBPutUcdvar1(f, "var", "mesh", var.data(), nx * ny, nullptr, 0, DB_FLOAT, DB_NODECENT,
                           nullptr),
              0);
}

// The points lie on a horizontal line one unit apart. From x0 = 0 and y0 = 2 the values are 20,
// 21, 22 and so on.
void put_point_block(DBfile *f, double x0, double y0, int n, DBoptlist *opts)
{
    std::vector<float> x(n), y(n, float(y0)), var(n);
    for (int k = 0; k < n; k++) {
        x[k] = float(x0 + k);
        var[k] = x[k] + 10 * y[k];
    }
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutPointmesh(f, "mesh", 2, coords, n, DB_FLOAT, opts), 0);
    ASSERT_EQ(DBPutPointvar1(f, "var", "mesh", var.data(), n, DB_FLOAT, nullptr), 0);
}

// A null mesh or var name skips that object. All blocks of an object share one type, repeated to
// match the list of names.
void put_multi(DBfile *f, const char *mesh, const char *var, const std::vector<std::string> &meshes,
               const std::vector<std::string> &vars, int meshtype, int vartype, DBoptlist *opts)
{
    auto pointers = [](const std::vector<std::string> &names) {
        std::vector<const char *> p;
        for (const std::string &s : names)
            p.push_back(s.c_str());
        return p;
    };
    std::vector<const char *> m = pointers(meshes), v = pointers(vars);
    std::vector<int> mtypes(m.size(), meshtype), vtypes(v.size(), vartype);
    if (mesh) {
        ASSERT_EQ(DBPutMultimesh(f, mesh, int(m.size()), m.data(), mtypes.data(), opts), 0);
    }
    if (var) {
        ASSERT_EQ(DBPutMultivar(f, var, int(v.size()), v.data(), vtypes.data(), opts), 0);
    }
}

void reset_window()
{
    SetTimeState(0, nullptr, 5, "");
    ResetDBBlocks(0);
    ResetDBGroups(0);
    ResetDBMatspecies(0);
    SetDBOrigins(0, 1, 1);
    MWD_SetReadMixMat(0);
    mvdb_close_all();
}

void WindowTest::SetUp()
{
    DBForceSingle(1);
    reset_window();
}

void WindowTest::TearDown()
{
    // Slot 0 must let go of its database and mvdb must close its own files before the files opened
    // here are closed.
    reset_window();
    for (DBfile *f : opened_)
        DBClose(f);
    opened_.clear();
}

DBfile *WindowTest::open(const std::string &path)
{
    DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    EXPECT_NE(f, nullptr) << path;
    // A failed open is not recorded, so TearDown never closes a null file.
    if (f)
        opened_.push_back(f);
    return f;
}

// The file stays owned by the fixture, so a test must not close it itself.
DBfile *WindowTest::window_file(const std::string &path)
{
    DBfile *f = open(path);
    SetTimeState(0, f, 5, path.c_str());
    return f;
}

}  // namespace mf
