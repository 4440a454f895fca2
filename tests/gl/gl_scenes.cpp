// Draws the scenes that check_scenes.py checks with numpy: each through the
// off-screen driver, saved by PSaveWorkstationImage as DIR/NAME.ppm (and in
// every other format for "formats").
//
// usage: gl_scenes DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_test_util.h"

using gltest::box;
using gltest::box3;
using gltest::post;

namespace {

std::string dir;
int failures = 0;

void save(int ws, const std::string &name, const char *format = "ppm")
{
    int r = PSaveWorkstationImage(ws, (dir + "/" + name).c_str(), format, "gl scene");
    if (r != 0) {
        std::fprintf(stderr, "saving %s as %s: %d\n", name.c_str(), format, r);
        failures++;
    }
}

// Opens a fresh Ruv with one workstation and draws the structure.
void scene(const std::string &name, int width, int height, void (*fill)())
{
    gltest::open_ruv();
    gltest::open_ws(1, width, height);
    post(1, 1, fill);
    save(1, name);
}

// Red box x 0.1..0.3, y 0.6..0.9 on 900 x 900.
void fill_rect()
{
    PSetInteriorColorIndex(2);
    box(0.1f, 0.6f, 0.3f, 0.9f);
}

// The default view's square on 600 x 400.
void view_square()
{
    PSetViewIndex(0);
    PSetInteriorColorIndex(3);
    box(0, 0, 1, 1);
}

// Clip limits x 0.5..1 on 600 x 400.
void view_half()
{
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float CLIP[6] = {0.5f, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 1, I, I, CLIP, 1, 1, 1);
    PSetViewIndex(1);
    PSetInteriorColorIndex(3);
    box(0, 0, 1, 1);
}

// Without a view index the picture stretches over 600 x 400.
void view_stretch()
{
    PSetInteriorColorIndex(3);
    box(0.25f, 0.25f, 0.75f, 0.75f);
}

// A 4 x 4 point mesh over 0.1..0.9 with its nine cells in colours 2..10.
void mesh_points(std::vector<float> &x, std::vector<float> &y, int nx, int ny, float x0,
                 float x1, float y0, float y1)
{
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            x.push_back(x0 + (x1 - x0) * i / (nx - 1));
            y.push_back(y0 + (y1 - y0) * j / (ny - 1));
        }
}

void facet_mesh()
{
    std::vector<float> x, y;
    mesh_points(x, y, 4, 4, 0.1f, 0.9f, 0.1f, 0.9f);
    std::vector<int> colors;
    for (int c = 0; c < 9; c++)
        colors.push_back(2 + c);
    PQuadMeshWData(1, 0, 4, 4, 0, 0, 4, 4, 0, colors.data(), x.data(), y.data(), nullptr);
}

// A 2-D quad mesh of nx x ny points with vertex colours: columns left of
// split in colour left, the others in colour right.
void two_colour_mesh(int nx, int ny, float x0, float x1, float y0, float y1, int split, int left,
                     int right)
{
    std::vector<float> x, y;
    mesh_points(x, y, nx, ny, x0, x1, y0, y1);
    std::vector<int> colors;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
            colors.push_back(i < split ? left : right);
    PQuadMeshWData(0, 1, nx, ny, 0, 0, nx, ny, 0, nullptr, x.data(), y.data(), colors.data());
}

// Columns 0 and 1 blue (4), 2 and 3 red (2).
void vertex_mesh()
{
    two_colour_mesh(4, 4, 0.1f, 0.9f, 0.1f, 0.9f, 2, 4, 2);
}

// 300 points wide (three strips a row), over x 0.05..0.95, y 0.4..0.6;
// points left of column 150 red, the others blue.
void wide_mesh()
{
    two_colour_mesh(300, 3, 0.05f, 0.95f, 0.4f, 0.6f, 150, 2, 4);
}

// A black strip whose depth falls from the front (x 0) to the back (x 1),
// under linear fog from 0.3 to 0.7.
void fog()
{
    const int n = 101;
    std::vector<float> x, y, z;
    mesh_points(x, y, n, 2, 0, 1, 0.2f, 0.8f);
    for (float xi : x)
        z.push_back(1 - xi);
    PSetInteriorColorIndex(1);
    PQuadMeshWData3(0, 0, n, 2, 0, 0, n, 2, 0, nullptr, nullptr, x.data(), y.data(), z.data(),
                    nullptr, nullptr);
}

// A white material under a yellow light towards the viewer: the left half
// faces the light, the right half turns 60 degrees away.
void light()
{
    const int on[1] = {1};
    PSetLightSourceState(1, on, 0, nullptr);
    PSetInteriorReflect(3);
    PSetInteriorColorIndex(40);
    PSetAreaProperties(1, 1, 0, 0, 1, 0, 0, 0);
    const float s = std::sqrt(3.0f) / 2;
    // Two triangle pairs; each vertex x, y, z, nx, ny, nz.
    const float v[] = {
        0.1f, 0.1f, 0.5f, 0, 0, 1,  0.45f, 0.1f, 0.5f, 0, 0, 1,
        0.45f, 0.9f, 0.5f, 0, 0, 1, 0.1f, 0.9f, 0.5f, 0, 0, 1,
        0.55f, 0.1f, 0.5f, s, 0, 0.5f, 0.9f, 0.1f, 0.5f, s, 0, 0.5f,
        0.9f, 0.9f, 0.5f, s, 0, 0.5f, 0.55f, 0.9f, 0.5f, s, 0, 0.5f,
    };
    // Clockwise on the screen: front faces under the default front-face mode.
    const int corners[] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    PTriMeshWData3(0, 2, 4, 8, 0, corners, nullptr, v);
}

// A green square in front (z 0.9) with red filled text over it and a blue
// bar behind it (z 0.1) that shows only beside the square.
void text_depth()
{
    PSetZBufferMode(1);
    PSetInteriorColorIndex(3);
    box3(0.2f, 0.2f, 0.8f, 0.8f, 0.9f);
    PSetTextFont(1);
    PSetCharHeight(0.1);
    PSetTextColorIndex(2);
    PText(0.25, 0.45, "HHHH");
    PSetInteriorColorIndex(4);
    box3(0.15f, 0.25f, 0.85f, 0.35f, 0.1f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl_scenes DIR\n");
        return 2;
    }
    dir = argv[1];
    scene("fill_rect", 900, 900, fill_rect);
    scene("view_square", 600, 400, view_square);
    scene("view_half", 600, 400, view_half);
    scene("view_stretch", 600, 400, view_stretch);
    scene("facet_mesh", 300, 300, facet_mesh);
    scene("vertex_mesh", 300, 300, vertex_mesh);
    scene("wide_mesh", 900, 300, wide_mesh);

    gltest::open_ruv();
    gltest::open_ws(1, 900, 100);
    PSetDepthCueType(1, 2);
    PSetDepthCueEquation(1, 0);
    post(1, 1, fog);
    save(1, "fog");

    gltest::open_ruv();
    gltest::open_ws(1, 400, 400);
    PSetColorRepresentation(1, 40, 1, 1, 1);
    const float yellow[3] = {1, 1, 0}, towards_viewer[3] = {0, 0, -1}, nowhere[3] = {0, 0, 0};
    PSetLightSourceRep(1, 1, 2, 0, 1, yellow, towards_viewer, nowhere, nullptr, 0, 0);
    post(1, 1, light);
    save(1, "light");

    scene("text_depth", 400, 400, text_depth);

    // The first picture in every format.
    gltest::open_ruv();
    gltest::open_ws(1, 900, 900);
    post(1, 1, fill_rect);
    for (const char *format : {"ps", "tif", "rgb", "ppm"})
        save(1, "formats", format);
    save(1, "formats_vector", "vps");
    ruv_reset();
    return failures ? 1 : 0;
}
