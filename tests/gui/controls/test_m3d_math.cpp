// Preview renderer arithmetic: the trackball and viewport cases, and the
// inverse, look-at, perspective and placement against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gui/controls/m3d_math.h"
#include "tests/gui/gui_test_util.h"

namespace {

// The trackball takes the start and end points of a drag. Moving 0.1 to the right from the centre
// tilts the z axis towards +x and keeps its length: 0.148 squared plus 0.989 squared is 1.
TEST(M3dMath, TrackballAndViewport) {
    M3dMatrix t = m3d_trackball(0, 0, 0.1f, 0);
    M3dVector p = m3d_transform_direction(t, m3d_vector(0, 0, 1));
    EXPECT_NEAR(p.x, 0.148, 0.001);
    EXPECT_NEAR(p.y, 0.0, 1e-6);
    EXPECT_NEAR(p.z, 0.989, 0.001);
    // A drag that ends where it began must give exactly the identity, hence no tolerance.
    M3dMatrix id = m3d_trackball(0.3f, 0.3f, 0.3f, 0.3f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(id.m[i], m3d_identity().m[i]);
    M3dMatrix v = m3d_viewport(400, 300);
    M3dVector c = m3d_transform_point(v, m3d_vector(0, 0, 0.5f));
    EXPECT_FLOAT_EQ(c.x, 200);
    EXPECT_FLOAT_EQ(c.y, 150);
    EXPECT_FLOAT_EQ(c.z, 0.5f);
    // One scale, half the smaller side, serves both axes, and y points down: 200 + 150 = 350 and
    // 150 - 150 = 0.
    M3dVector corner = m3d_transform_point(v, m3d_vector(1, 1, 0));
    EXPECT_FLOAT_EQ(corner.x, 350);
    EXPECT_FLOAT_EQ(corner.y, 0);
    // Zeroing the third row makes the determinant 0; the inverse then falls back to the identity
    // instead of dividing by it.
    M3dMatrix singular = m3d_identity();
    for (int j = 0; j < 4; ++j) singular.m[8 + j] = 0;
    M3dMatrix inv = m3d_mat_invert(singular);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], m3d_identity().m[i]);
}

std::string matrix_text(const M3dMatrix &m) {
    std::string s;
    char n[32];
    for (float f : m.m) {
        // Nine significant digits bring a float back unchanged, so numpy starts from the very
        // values used here.
        std::snprintf(n, sizeof n, "%.9g ", static_cast<double>(f));
        s += n;
    }
    return s;
}

// Each round adds four input lines and four results in the same order (inv, look, place, persp),
// because results are matched to output lines by position alone.
TEST(M3dMath, MatricesEqualNumpy) {
    std::mt19937 random(107);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::ostringstream input;
    std::vector<M3dMatrix> ours;
    for (int k = 0; k < 20; ++k) {
        M3dMatrix m;
        for (float &f : m.m) f = u(random);
        input << "inv " << matrix_text(m) << "\n";
        ours.push_back(m3d_mat_invert(m));
        // The eye's z lies between 3 and 7 and the centre's is 0, so the two cannot meet and the
        // line of sight cannot run along up, which would make the cross product zero.
        M3dVector eye = m3d_vector(u(random), u(random), u(random) + 5), centre = m3d_vector(u(random), u(random), 0);
        M3dVector up = m3d_vector(0, 1, 0);
        char line[256];
        std::snprintf(line, sizeof line, "look %.9g %.9g %.9g %.9g %.9g %.9g\n", eye.x, eye.y, eye.z, centre.x,
                      centre.y, centre.z);
        input << line;
        ours.push_back(m3d_look_at(eye, centre, up));
        std::snprintf(line, sizeof line, "place %.9g %.9g %.9g %.9g %.9g %.9g\n", eye.x, eye.y, eye.z, centre.x,
                      centre.y, centre.z);
        input << line;
        ours.push_back(m3d_place(eye, centre, up));
        // Near stays below far, from 0.5 and 10 in the first round to 2.4 and 29 in the last, so 1
        // - n / fa cannot be zero.
        float near_plane = 0.5f + k * 0.1f, far_plane = 10.0f + k, fov = 0.3f + 0.05f * k;
        std::snprintf(line, sizeof line, "persp %.9g %.9g %.9g\n", near_plane, far_plane, fov);
        input << line;
        ours.push_back(m3d_perspective(near_plane, far_plane, fov));
    }
    const char *program = R"(
import sys
import numpy as np
def unit(v): return v / np.linalg.norm(v)
for line in open(sys.argv[1]):
    w = line.split(); op = w[0]; a = np.array([float(x) for x in w[1:]])
    if op == 'inv':
        r = np.linalg.inv(a.reshape(4, 4))
    elif op in ('look', 'place'):
        eye, centre, up = a[:3], a[3:6], np.array([0.0, 1.0, 0.0])
        f = unit(centre - eye)
        if op == 'look':
            z = -f; x = unit(np.cross(up, z)); y = unit(np.cross(z, x))
            r = np.eye(4); r[0, :3], r[1, :3], r[2, :3] = x, y, z
            r[:3, 3] = [-x @ eye, -y @ eye, -z @ eye]
        else:
            x = unit(np.cross(up, f)); y = unit(np.cross(f, x))
            r = np.eye(4); r[:3, 0], r[:3, 1], r[:3, 2] = x, y, f; r[:3, 3] = eye
    else:
        n, fa, fov = a
        r = np.zeros((4, 4)); r[0, 0] = r[1, 1] = np.cos(fov / 2)
        r[2, 2] = np.sin(fov / 2) / (1 - n / fa); r[2, 3] = -n * r[2, 2]; r[3, 2] = -np.sin(fov / 2)
    print(' '.join('%.9g' % v for v in r.flatten()))
)";
    std::string dir = make_temp_dir();
    write_file(dir + "/reference.py", program);
    std::vector<std::vector<double>> theirs = run_python_reference(dir + "/reference.py", input.str());
    remove_tree(dir);
    std::size_t k = 0;
    for (; k < theirs.size() && k < ours.size(); ++k) {
        ASSERT_EQ(theirs[k].size(), 16u);
        // The tolerance grows with the element: 2e-4 at 0, about 0.02 at 100.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(ours[k].m[i], theirs[k][i], 2e-4 * (1 + std::fabs(theirs[k][i])))
                << "case " << k << " element " << i;
    }
    // The loop ends at the shorter list, so a script that stopped early is caught here.
    EXPECT_EQ(k, ours.size());
}

}  // namespace
