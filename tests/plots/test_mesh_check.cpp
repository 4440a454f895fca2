// The mesh checker itself, on a right answer and on known-wrong ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh_check.h"

namespace {

// A tetrahedron's surface, every face turned outwards.
const std::vector<int> TET = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
// Six floats per vertex, position then a zero normal, to match the stride of 6 passed to
// mesh_volume and mesh_area.
const std::vector<float> TET_VERTS = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                      0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

TEST(MeshCheck, ClosedTetrahedronPasses)
{
    MeshCheck r = check_mesh(TET.data(), 4, 4, true);
    EXPECT_EQ(r.error, "");
    // Four faces have twelve sides, and each of the six edges is walked once in each direction.
    EXPECT_EQ(r.interior, 6);
    EXPECT_EQ(r.boundary, 0);
    EXPECT_NEAR(mesh_volume(TET_VERTS.data(), 6, TET.data(), 4), 1.0 / 6, 1e-12);
    // Three right triangles of area 1/2, plus the slanted one with sides of root 2, whose area is
    // root 3 over 2.
    EXPECT_NEAR(mesh_area(TET_VERTS.data(), 6, TET.data(), 4), 1.5 + std::sqrt(3.0) / 2, 1e-6);
}

// error_start is only the beginning of the expected message, so the rest of the wording may
// change.
struct Wrong {
    const char *what;
    std::vector<int> tris;
    int nverts;
    bool closed;
    const char *error_start;
};

TEST(MeshCheck, KnownWrongAnswersFail)
{
    // Turning the first face makes it walk 0-1 in the same direction as the second. The last row
    // is not asked to be closed, so three faces on one edge must fail even for an open mesh.
    const Wrong cases[] = {
        {"one face turned", {0, 1, 2, 0, 1, 3, 1, 2, 3, 0, 3, 2}, 4, true, "edge"},
        {"one face missing", {0, 2, 1, 0, 1, 3, 1, 2, 3}, 4, true, "edge"},
        {"a face twice", {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2, 0, 2, 1}, 4, true, "edge"},
        {"index out of range", {0, 2, 1, 0, 1, 4, 1, 2, 3, 0, 3, 2}, 4, true, "triangle 1"},
        {"vertex named twice", {0, 2, 2, 0, 1, 3, 1, 2, 3, 0, 3, 2}, 4, true, "triangle 0"},
        {"three faces on an edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}, 5, false, "edge 0-1"},
    };
    for (const Wrong &w : cases) {
        MeshCheck r = check_mesh(w.tris.data(), static_cast<int>(w.tris.size() / 3), w.nverts,
                                 w.closed);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(r.error.rfind(w.error_start, 0), 0u) << w.what << ": " << r.error;
    }
    // An open but consistent patch passes when not asked to be closed.
    const std::vector<int> patch = {0, 2, 1, 0, 1, 3};
    MeshCheck r = check_mesh(patch.data(), 2, 4, false);
    EXPECT_EQ(r.error, "");
    // The two triangles share edge 0-1; their other four sides are used once.
    EXPECT_EQ(r.boundary, 4);
    EXPECT_EQ(r.interior, 1);
}

}  // namespace
