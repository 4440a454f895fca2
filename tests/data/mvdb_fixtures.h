// Brek files written by the tests of the file side of the multi-block data
// layer (multi-block objects over several files, groups, storage orders,
// 1-origin lists), the sample database's location, and the set-up that
// gives display slot 0 a database and a fresh selection.
#ifndef KVX_TESTS_DATA_MVDB_FIXTURES_H
#define KVX_TESTS_DATA_MVDB_FIXTURES_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "brek/brek.h"

namespace mf {

// KVX_BINARY_DIR/samples/file.
std::string sample(const char *file);

// A directory of its own under the temporary directory, removed with all
// it holds.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// An option list whose values are copied into it, so that they live as
// long as the list.
class Options {
public:
    Options();
    ~Options();
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    Options &add_int(int id, int value);
    Options &add_ints(int id, std::vector<int> values);
    Options &add_float(int id, float value);
    Options &add_double(int id, double value);
    DBoptlist *list() const { return list_; }

private:
    DBoptlist *list_;
    // Deques: adding a value moves none of those already referred to.
    std::deque<std::vector<int>> ints_;
    std::deque<float> floats_;
    std::deque<double> doubles_;
};

// A new HXF file (replacing one of the name); the test fails when it cannot
// be made.
DBfile *create(const std::string &path);
// Makes dir (unless "" or "/") and enters it.
void enter(DBfile *f, const std::string &dir);

// Blocks written into the current directory of f, each as "mesh" with the
// variable "var" (nodal, value x + 10 y (+ 100 z) at each node) and, for
// quad blocks, the zonal "zvar" (value 1000 + zone index) and the material
// "mat" (one material, number 1).  Quad blocks are 2-D rectilinear,
// nx x ny nodes from (x0, y0) with step 1.  Ucd blocks are the same grid
// made of quads with a 1-origin zone list.  Point blocks hold n points
// (x0 + k, y0).  opts go with the mesh (cycle, time, group_no ...).
void put_quad_block(DBfile *f, double x0, double y0, int nx, int ny, DBoptlist *opts = nullptr);
void put_ucd_block(DBfile *f, double x0, double y0, int nx, int ny, DBoptlist *opts = nullptr);
void put_point_block(DBfile *f, double x0, double y0, int n, DBoptlist *opts = nullptr);

// A multi-block mesh and its variable "var" with these members.
void put_multi(DBfile *f, const char *mesh, const char *var, const std::vector<std::string> &meshes,
               const std::vector<std::string> &vars, int meshtype, int vartype,
               DBoptlist *opts = nullptr);

// Display slot 0 without a database, with every block, group and material
// selected, no species selection, and an empty cache of member files.
void reset_window();

// Tests that read through display slot 0: a fresh window before and after
// each test; the files opened are closed at its end.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The file opened for reading.
    DBfile *open(const std::string &path);
    // The file opened as the window's database.
    DBfile *window_file(const std::string &path);
    DBfile *window_sample(const char *file) { return window_file(sample(file)); }

private:
    std::vector<DBfile *> opened_;
};

}  // namespace mf

#endif
