// Vector PostScript pages rendered by Ghostscript: a scene of every kind
// of primitive renders without complaint, and its colours and geometry
// land where the page's device space puts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "ruv/drivers/ps_vector.h"

namespace {

const unsigned WHITE = 0xFFFFFF, BLUE = 0x0000FF, RED = 0xFF0000, GREEN = 0x00FF00;
const unsigned YELLOW = 0xFFFF00, CYAN = 0x00FFFF, MAGENTA = 0xFF00FF, ORANGE = 0xFF8000;

// Within 2 of each other in every component.
::testing::AssertionResult close_colour(unsigned got, unsigned want)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (a - b > 2 || b - a > 2)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x"
                                                 << want;
    }
    return ::testing::AssertionSuccess();
}

unsigned at(const Rendered &page, double u, double v)
{
    int column, row;
    page_pixel(u, v, &column, &row);
    return page.pixel(column, row);
}

// A pixel of that colour within 2 pixels of the point.
bool near(const Rendered &page, double u, double v, unsigned colour)
{
    int column, row;
    page_pixel(u, v, &column, &row);
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            if (close_colour(page.pixel(column + dx, row + dy), colour))
                return true;
    return false;
}

// Everything the driver draws, each in its own part of the picture.
void scene()
{
    // Cells: 2 x 2 over the square 0.05..0.45.
    const int cells[] = {2, 3, 7, 5};
    PCellArray(0.05, 0.05, 0.45, 0.45, 2, 2, 0, 0, 2, 2, cells);

    // A rectilinear mesh coloured by facet and a quad mesh by vertex.
    const float mx[] = {0.55f, 0.75f, 0.95f}, my[] = {0.05f, 0.25f};
    const int facets[] = {6, 8};
    PRectMeshWData(RUV_DATA_COLOR, RUV_DATA_NONE, 3, 2, 0, 0, 3, 2, 0, facets, mx, my, nullptr);
    const float qx[] = {0.55f, 0.95f, 0.55f, 0.95f}, qy[] = {0.3f, 0.3f, 0.45f, 0.45f};
    const int vertex_colors[] = {3, 3, 3, 3};
    PQuadMeshWData(RUV_DATA_NONE, RUV_DATA_COLOR, 2, 2, 0, 0, 2, 2, 0, nullptr, qx, qy,
                   vertex_colors);

    // A fill area set of two loops in the interior colour.
    PSetInteriorColorIndex(7);
    const float sx[] = {0.05f, 0.2f, 0.2f, 0.05f, 0.25f, 0.45f, 0.35f};
    const float sy[] = {0.55f, 0.55f, 0.7f, 0.7f, 0.55f, 0.55f, 0.7f};
    const int ends[] = {3, 6};
    PFillAreaSet(2, ends, sx, sy);

    // Dashed and wide lines.
    for (int style = 1; style <= 4; style++) {
        const float lx[] = {0.55f, 0.95f};
        const float ly[] = {0.5f + 0.05f * style, 0.5f + 0.05f * style};
        PSetLineStyle(style);
        PSetLineWidth(style);
        PSetLineColorIndex(style + 5);
        PPolyline(2, lx, ly);
    }
    PSetLineStyle(1);
    PSetLineWidth(1);

    // A polygon with data, a triangle mesh and a 3-D outline.
    const float px[] = {0.05f, 0.15f, 0.1f}, py[] = {0.75f, 0.75f, 0.85f};
    const int poly_ends[] = {2}, corners[] = {0, 1, 2}, poly_colors[] = {8, 8, 8};
    PPolyHedronWData(RUV_DATA_NONE, RUV_DATA_COLOR, 0, 1, nullptr, nullptr, 3, px, py, poly_ends,
                     corners, poly_colors, nullptr);
    const float tri[] = {0.2f, 0.75f, 0, 0.3f, 0.75f, 0, 0.25f, 0.85f, 0};
    const int tri_corners[] = {0, 1, 2};
    PTriMeshWData3(0, 0, 1, 3, 0, tri_corners, nullptr, tri);
    const float fz[] = {0, 0, 0};
    PFillArea3(3, px, py, fz);

    // Text in both fonts and annotation text.
    PSetTextColorIndex(1);
    PSetCharHeight(0.04);
    PText(0.55, 0.9, "Korvex");
    PSetTextFont(2);
    PText(0.55, 0.8, "stroke (text)");
    PSetAnnotCharHeight(0.03);
    PAnnotText(0.3, 0.9, 0, 0, "annot");
    const float refs[] = {0.3f, 0.95f, 0, 0};
    PAnnotTextSet(1, refs, 4, "set");
}

class PsRenderTest : public FileDriverTest {
protected:
    std::vector<Rendered> render(const std::string &file)
    {
        std::string errors;
        std::vector<Rendered> pages = render_pages(file, dir.path, &errors);
        EXPECT_EQ(errors, "");
        return pages;
    }
};

TEST_F(PsRenderTest, SceneRendersWithItsColoursInPlace)
{
    build_structure(1, scene);
    ASSERT_EQ(POpenWorkstation(1, dir.file("scene").c_str(), RUV_DRIVER_PS), 0);
    PSetBanner(1, "Korvex (vector) \\ page");
    post(1, 1);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);

    std::vector<Rendered> pages = render(dir.file("scene0000.ps"));
    ASSERT_EQ(pages.size(), 1u);
    const Rendered &page = pages[0];
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);

    // The background covers exactly the 8-inch square 0.25 inch from the
    // left and 1.5 inches from the bottom.
    EXPECT_TRUE(close_colour(page.pixel(19, 792 - 109), BLUE));
    EXPECT_TRUE(close_colour(page.pixel(16, 792 - 109), WHITE));
    EXPECT_TRUE(close_colour(page.pixel(19, 792 - 106), WHITE));
    EXPECT_TRUE(close_colour(page.pixel(592, 792 - 682), BLUE));
    EXPECT_TRUE(close_colour(page.pixel(596, 792 - 682), WHITE));
    EXPECT_TRUE(close_colour(page.pixel(592, 792 - 686), WHITE));

    struct Probe {
        const char *what;
        double u, v;
        unsigned colour;
    } probes[] = {
        {"cell (0, 0)", 0.15, 0.15, RED},     {"cell (1, 0)", 0.35, 0.15, GREEN},
        {"cell (0, 1)", 0.15, 0.35, YELLOW},  {"cell (1, 1)", 0.35, 0.35, CYAN},
        {"mesh cell 0", 0.65, 0.15, MAGENTA}, {"mesh cell 1", 0.85, 0.15, ORANGE},
        {"quad mesh", 0.75, 0.375, GREEN},    {"set loop 1", 0.1, 0.6, YELLOW},
        {"set loop 2", 0.35, 0.6, YELLOW},    {"between loops", 0.225, 0.6, BLUE},
        {"polygon", 0.1, 0.77, ORANGE},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(close_colour(at(page, p.u, p.v), p.colour));
    }
    // Each line, solid or dashed, starts in its colour.
    const unsigned line_colours[] = {MAGENTA, YELLOW, ORANGE, 0xFF0080};
    for (int style = 1; style <= 4; style++) {
        SCOPED_TRACE(style);
        EXPECT_TRUE(near(page, 0.552, 0.5 + 0.05 * style, line_colours[style - 1]));
    }
    // The text in the filled font leaves white pixels in its box.
    int white = 0;
    for (double u = 0.55; u < 0.8; u += 0.002)
        for (double v = 0.9; v < 0.94; v += 0.002)
            white += at(page, u, v) == WHITE;
    EXPECT_GT(white, 20);
}

TEST_F(PsRenderTest, EveryPageOfAFileRenders)
{
    build_structure(1, scene);
    ASSERT_EQ(POpenWorkstation(1, dir.file("pages").c_str(), RUV_DRIVER_PS), 0);
    post(1, 1);
    PUpdateWorkstation(1, 0);
    PSetBackground(1, 1, 1, 1);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
    std::vector<Rendered> pages = render(dir.file("pages0000.ps"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(close_colour(at(pages[0], 0.5, 0.5), BLUE));
    EXPECT_TRUE(close_colour(at(pages[1], 0.5, 0.5), WHITE));
    EXPECT_TRUE(close_colour(at(pages[1], 0.15, 0.15), RED));
}

TEST_F(PsRenderTest, VectorSaveOfAnotherWorkstationRenders)
{
    build_structure(1, scene);
    ASSERT_EQ(POpenWorkstation(2, dir.file("ws").c_str(), RUV_DRIVER_PS), 0);
    post(2, 1);
    std::vector<float> r(256), g(256), b(256);
    for (int i = 0; i < 256; i++) {
        r[i] = 0.5f;
        g[i] = 0.5f;
        b[i] = 0.5f;
    }
    r[2] = 0;  // cell (0, 0) in dark cyan
    // A long banner of unbalanced parentheses still makes a sound page.
    std::string banner = "a (banner" + std::string(300, ')') + "\\";
    ASSERT_EQ(ps_write_vector(2, dir.file("saved").c_str(), banner.c_str(), r.data(), g.data(),
                              b.data()),
              0);
    std::vector<Rendered> pages = render(dir.file("saved.ps"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(close_colour(at(pages[0], 0.15, 0.15), 0x008080));
    EXPECT_TRUE(close_colour(at(pages[0], 0.5, 0.5), 0x808080));
}

}  // namespace
