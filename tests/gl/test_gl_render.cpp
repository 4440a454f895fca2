// The GL renderer through the off-screen driver: the GL calls of the
// element functions (colour cache, strips, the state they put back), the
// GL state of traversal states and views, and what the elements make of
// indices in their data that point outside it.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gl_test_util.h"
#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_render.h"

using gltest::GLLog;
using gltest::post;

namespace {

// A probe element: runs its function with the traversal context where it
// stands in the structure.
std::vector<std::function<void(RuvTraversalContext *)>> probes;

// The data pointer is not an address but the probe's index in probes, turned back into a number
// here.
int run_probe(void *data, float *, float *, float *, int, int, RuvTraversalContext *ctx,
              RuvElementTable *)
{
    probes[reinterpret_cast<std::size_t>(data)](ctx);
    return 0;
}

// Passing an index keeps the element valid when the vector grows and moves its functions. The
// function often holds references to a test's locals, so the drawing must happen while those still
// exist.
void probe(std::function<void(RuvTraversalContext *)> f)
{
    probes.push_back(std::move(f));
    PUserDefined(run_probe, nullptr, reinterpret_cast<void *>(probes.size() - 1));
}

// Asks GL itself rather than the log, so it works without a GLLog. It needs a current context,
// which is why the tests call it from inside probes.
bool enabled(GLenum cap)
{
    return ruvgl->IsEnabled(cap) == GL_TRUE;
}

// Uses the same %x format as the Enable and Disable recorders, so the results can be joined to
// their names and compared with log lines.
std::string hex(GLenum cap)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", cap);
    return buf;
}

class GLRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied for each test, so that indices start at 0 and no function with references to an
        // earlier test's locals stays behind.
        probes.clear();
        gltest::open_ruv();
        // picture() and the pixel distances in the polyline test rely on this 100 x 100 size.
        gltest::open_ws(1, 100, 100);
    }
    void TearDown() override { ruv_reset(); }

    // Runs the traversal, and with it the probes; the values they store can be checked only after
    // this call.
    void draw() { PUpdateWorkstation(1, 0); }
};

// Three points on a level line, shared by most of the line and fill tests.
const float LX[3] = {0.1f, 0.5f, 0.9f}, LY[3] = {0.5f, 0.5f, 0.5f};

TEST_F(GLRender, StateColoursGoThroughTheCache)
{
    post(1, 1, [] {
        PSetLineColorIndex(5);
        PPolyline(3, LX, LY);
        PPolyline(3, LX, LY);
    });
    // Made after the workstation is open and the structure is filled, so the log holds only what
    // the drawing sends.
    GLLog log;
    draw();
    // The frame's line colour 1, colour 5 once for both polylines, then
    // colour 1 again after the structure.
    EXPECT_EQ(log.lines("Color"), (std::vector<std::string>{
                                      "Color 0 0 0 255", "Color 0 255 255 255", "Color 0 0 0 255"}));
}

// Colours given per point must reach GL without a cache check, and the cache must still know the
// last one sent, or the next line would send a colour it doesn't need or miss one it does.
TEST_F(GLRender, DataColoursBypassTheCache)
{
    // An end is the index of a set's last point, so 2 means three points.
    const int ends[1] = {2};
    const int colors[3] = {5, 7, 9};
    post(1, 1, [&] {
        PSetLineShadeMethod(1);
        PPolylineSetWData(1, 0, 1, ends, LX, LY, colors);
        PSetLineColorIndex(9);
        PPolyline(3, LX, LY);
    });
    GLLog log;
    draw();
    // Each segment in the colour of its first point; the cache then holds
    // 9, so the polyline in line colour 9 sends no colour.
    std::vector<std::string> want = {
        "Begin 3",  "Color 0 255 255 255", "Vertex 0.1 0.5 0", "Vertex 0.5 0.5 0",
        "Color 255 255 0 255", "Vertex 0.5 0.5 0", "Vertex 0.9 0.5 0", "Color 255 0 127 255",
        "Vertex 0.9 0.5 0", "End",
        "Begin 3", "Vertex 0.1 0.5 0", "Vertex 0.5 0.5 0", "Vertex 0.9 0.5 0", "End"};
    // Skips what the frame sends before the first line strip. If there is none, got stays empty
    // and the comparison fails.
    auto first = std::find(log.calls.begin(), log.calls.end(), "Begin 3");
    std::vector<std::string> got;
    // Stops at the length of want, so later calls don't matter. Enable and Disable lines are
    // dropped, as only colours, vertices and their brackets are under test.
    for (auto c = first; c != log.calls.end() && got.size() < want.size(); ++c)
        if (c->rfind("Enable", 0) != 0 && c->rfind("Disable", 0) != 0)
            got.push_back(*c);
    EXPECT_EQ(got, want);
}

// A line set with shade method 3 must give up before it touches GL state: a fog off without its
// matching fog on would leave the elements after it without depth cueing.
TEST_F(GLRender, UnknownShadingDrawsNothingAndKeepsFog)
{
    const int ends[1] = {2};
    const int colors[3] = {5, 7, 9};
    PSetDepthCueType(1, 1);
    post(1, 1, [&] {
        PSetLineShadeMethod(3);
        PPolylineSetWData(1, 0, 1, ends, LX, LY, colors);
    });
    GLLog log;
    draw();
    EXPECT_EQ(log.count("Begin"), 0);
    EXPECT_EQ(log.count("Disable " + hex(GL_FOG)), 0);
}

// Markers only print a message, yet their colour still goes to GL. Two draws therefore give two
// messages, each followed by an empty line, and the red of index 2 twice.
TEST_F(GLRender, NotDrawnTypesSayItAndStillSetTheirColour)
{
    post(1, 1, [] {
        PSetMarkerColorIndex(2);
        PPolymarker(3, LX, LY);
    });
    GLLog log;
    testing::internal::CaptureStdout();
    draw();
    draw();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PPolymarker not yet implemented\n\nPPolymarker not yet implemented\n\n");
    EXPECT_EQ(log.count("Color 255 0 0 255"), 2);
}

TEST_F(GLRender, FilledTextTurnsTheDepthTestOffAroundItself)
{
    bool after = false;
    post(1, 1, [&] {
        PSetZBufferMode(1);
        PSetTextFont(1);
        PText(0.1, 0.1, "A");
        probe([&](RuvTraversalContext *) { after = enabled(GL_DEPTH_TEST); });
    });
    GLLog log;
    draw();
    EXPECT_TRUE(after);
    // Off before the first triangle, on after the last.
    auto at = [&](const std::string &call) {
        // Gives the position of the first match, or the number of calls if there is none, which
        // makes the comparisons below fail for a missing "off".
        return std::find(log.calls.begin(), log.calls.end(), call) - log.calls.begin();
    };
    auto off = at("Disable " + hex(GL_DEPTH_TEST));
    auto first = at("Begin " + std::to_string(GL_TRIANGLES));
    auto on = std::find(log.calls.rbegin(), log.calls.rend(), "Enable " + hex(GL_DEPTH_TEST));
    // Turns the reverse iterator into a forward position: with 10 calls and the last match at 7,
    // rend() - on is 8, less 1 gives 7. Without a match it is -1, and the check against first
    // fails.
    auto on_at = log.calls.rend() - on - 1;
    EXPECT_LT(off, first);
    EXPECT_LT(first, on_at);
}

TEST_F(GLRender, TextPutsLightingAndLineWidthBack)
{
    const float white[3] = {1, 1, 1}, dir[3] = {0, 0, -1};
    PSetLightSourceRep(1, 0, 2, 0, 1, white, dir, dir, nullptr, 0, 0);
    // Each starts at the opposite of what is expected, so a probe that never runs makes the test
    // fail.
    bool lit_after = false, unlit_after = true;
    float width = 0;
    const int light[1] = {0};
    post(1, 1, [&] {
        PSetLineWidth(1.5);
        PSetTextFont(2);
        PText(0.1, 0.1, "A");
        probe([&](RuvTraversalContext *) { unlit_after = enabled(GL_LIGHTING); });
        // The same text is drawn again with light 0 on, so both ways are covered: text must not
        // leave lighting on where it was off, nor off where it was on.
        PSetLightSourceState(1, light, 0, nullptr);
        PText(0.1, 0.1, "A");
        probe([&](RuvTraversalContext *) {
            lit_after = enabled(GL_LIGHTING);
            ruvgl->GetFloatv(GL_LINE_WIDTH, &width);
        });
    });
    draw();
    EXPECT_FALSE(unlit_after);
    EXPECT_TRUE(lit_after);
    EXPECT_FLOAT_EQ(width, 1.5f);
}

TEST_F(GLRender, TextLiesAtZeroWhateverTheDefaultZ)
{
    post(1, 1, [] {
        PSetDefaultZValue(0.5f);
        PSetTextFont(2);
        PText(0.1, 0.1, "I");
        PFillArea(3, LX, LY);
    });
    GLLog log;
    draw();
    // The fill area alone sends three vertices, so more than three means that the text was drawn
    // too.
    ASSERT_GT(log.count("Vertex"), 3);
    // The strokes of the text go in one draw from arrays, at z 0; the fill
    // area's vertices follow at the default z.
    int text = 0, area = 0;
    bool in_text = false;
    // The array draw marks the start of the text. The "Begin 3" lines inside it keep the mark, and
    // the first Begin of another mode, the fill area's polygon, clears it.
    for (const std::string &line : log.calls) {
        if (line.rfind("MultiDrawArrays", 0) == 0)
            in_text = true;
        else if (line.rfind("Begin", 0) == 0 && line != "Begin " + std::to_string(GL_LINE_STRIP))
            in_text = false;
        if (line.rfind("Vertex", 0) != 0)
            continue;
        // The depth is the last number of the line: "Vertex 0.1 0.5 0.5" gives "0.5".
        const std::string z = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(z, in_text ? "0" : "0.5") << line;
        (in_text ? text : area)++;
    }
    EXPECT_GT(text, 1);
    EXPECT_EQ(area, 3);
}

// The first probe reads the fog as GL holds it, and the second checks that it is on again after a
// 2-D fill area, which is drawn without fog.
TEST_F(GLRender, DepthCueBecomesLinearFogInTheBackground)
{
    PSetBackground(1, 0.2, 0.4, 0.6);
    PSetDepthCueType(1, 2);
    PSetDepthCueEquation(1, 0);
    float color[4], start = 0, end = 0;
    GLint mode = 0, hint = 0;
    bool fog = false, fog_after_area = false;
    post(1, 1, [&] {
        probe([&](RuvTraversalContext *) {
            fog = enabled(GL_FOG);
            ruvgl->GetFloatv(GL_FOG_COLOR, color);
            ruvgl->GetFloatv(GL_FOG_START, &start);
            ruvgl->GetFloatv(GL_FOG_END, &end);
            ruvgl->GetIntegerv(GL_FOG_MODE, &mode);
            ruvgl->GetIntegerv(GL_FOG_HINT, &hint);
        });
        PFillArea(3, LX, LY);
        probe([&](RuvTraversalContext *) { fog_after_area = enabled(GL_FOG); });
    });
    GLLog log;
    draw();
    EXPECT_TRUE(fog);
    EXPECT_EQ(mode, GL_LINEAR);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_FLOAT_EQ(start, 0.3f);
    EXPECT_FLOAT_EQ(end, 0.7f);
    EXPECT_NEAR(color[0], 0.2f, 1e-6);
    EXPECT_NEAR(color[1], 0.4f, 1e-6);
    EXPECT_NEAR(color[2], 0.6f, 1e-6);
    EXPECT_TRUE(fog_after_area);
    // The 2-D fill area is drawn between a fog off and a fog on.
    int begin = -1, off = -1, on = -1;
    // Finds the last fog off before the polygon and the first fog on after it. Before the polygon
    // is seen begin is still -1, so a fog off counts only then, and a fog on only afterwards.
    for (int i = 0; i < static_cast<int>(log.calls.size()); i++) {
        if (log.calls[i] == "Begin " + std::to_string(GL_POLYGON))
            begin = i;
        if (log.calls[i] == "Disable " + hex(GL_FOG) && begin < 0)
            off = i;
        if (log.calls[i] == "Enable " + hex(GL_FOG) && begin >= 0 && on < 0)
            on = i;
    }
    EXPECT_TRUE(off >= 0 && off < begin && begin < on) << off << " " << begin << " " << on;
}

TEST_F(GLRender, WorkstationWithoutDepthCueDrawsWithoutFog)
{
    PSetDepthCueType(1, 1);
    // Turns the cue off for this workstation only: the shared cue type must still be 1 after the
    // draw, although no fog was on.
    PDisableWorkstationDepthCue(1);
    bool fog = true;
    post(1, 1, [&] { probe([&](RuvTraversalContext *) { fog = enabled(GL_FOG); }); });
    draw();
    EXPECT_FALSE(fog);
    EXPECT_EQ(ruv_depth_cue.type, 1);
}

// x of the first and last vertex of each triangle strip.
std::vector<std::pair<std::string, std::string>> strip_ends(const GLLog &log)
{
    // Collects the x texts of each strip between its Begin and End, leaving out vertices of other
    // modes.
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> strip;
    bool in = false;
    for (const std::string &c : log.calls) {
        if (c == "Begin " + std::to_string(GL_TRIANGLE_STRIP)) {
            in = true;
            strip.clear();
        } else if (c == "End" && in) {
            in = false;
            out.push_back({strip.front(), strip.back()});
        } else if (in && c.rfind("Vertex ", 0) == 0) {
            // Cuts out the text between "Vertex " and the next space: "Vertex 127 0 0" gives
            // "127".
            strip.push_back(c.substr(7, c.find(' ', 7) - 7));
        }
    }
    return out;
}

TEST_F(GLRender, WideMeshRowsGoAsStripsOf128Columns)
{
    std::vector<float> x, y;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 300; i++) {
            // The x of each point is its column number, so the ends of a strip can be read
            // straight from the vertex lines.
            x.push_back(static_cast<float>(i));
            y.push_back(static_cast<float>(j));
        }
    post(1, 1, [&] {
        PQuadMeshWData(0, 0, 300, 2, 0, 0, 300, 2, 0, nullptr, x.data(), y.data(), nullptr);
    });
    GLLog log;
    draw();
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(strip_ends(log), (std::vector<P>{{"0", "127"}, {"127", "254"}, {"254", "299"}}));
}

// Two by two points make one cell, so a mesh that did draw would leave at least one Begin in the
// log.
TEST_F(GLRender, MeshFlagsThatDrawNothing)
{
    std::vector<float> x = {0, 1, 0, 1}, y = {0, 0, 1, 1}, z = {0, 0, 0, 0};
    std::vector<float> normals(12, 0);
    post(1, 1, [&] {
        PQuadMeshWData3(2, 0, 2, 2, 0, 0, 2, 2, 0, nullptr, normals.data(), x.data(), y.data(),
                        z.data(), nullptr, nullptr);
    });
    GLLog log;
    draw();
    EXPECT_EQ(log.count("Begin"), 0);
}

// Each vertex brings its own colour index and normal, seven floats in all. The normals must go
// out, once per corner, without colour material being switched on.
TEST_F(GLRender, TriangleMeshWithColoursAndNormalsUsesNoColourMaterial)
{
    // x, y, z, colour, nx, ny, nz
    const float v[] = {0, 0, 0, 2, 0, 0, 1, 1, 0, 0, 3, 0, 0, 1, 0, 1, 0, 4, 0, 0, 1};
    const int corners[3] = {0, 1, 2};
    post(1, 1, [&] { PTriMeshWData3(0, 3, 1, 3, 0, corners, nullptr, v); });
    GLLog log;
    draw();
    EXPECT_EQ(log.count("Enable " + hex(GL_COLOR_MATERIAL)), 0);
    EXPECT_EQ(log.count("Normal 0 0 1"), 3);
}

// A triangle mesh goes to GL as its arrays, in a call per 65,536
// triangles, with the mesh's own corners: GL gathers no vertex of its own.
TEST_F(GLRender, ATriangleMeshIsDrawnFromItsArrays)
{
    // Two rows of a strip: 70,000 triangles over 35,002 vertices (x, y,
    // z, nx, ny, nz).
    const int ntris = 70000, columns = ntris / 2 + 1;
    // columns is 35,001, so the two rows hold 70,002 vertices. That is more than 16-bit indices
    // can reach, and the log writes out vertices only for GL_UNSIGNED_INT indices.
    std::vector<float> v;
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < columns; i++)
            v.insert(v.end(), {0.1f + 0.8f * i / (columns - 1), 0.4f + 0.2f * row, 0.5f, 0, 0, 1});
    std::vector<int> corners;
    // Each cell gives two triangles that share a diagonal: for i 0 these are 0, 1, 35001 and 1,
    // 35002, 35001. The 35,000 cells make the 70,000 triangles.
    for (int i = 0; i + 1 < columns; i++)
        corners.insert(corners.end(), {i, i + 1, columns + i, i + 1, columns + i + 1, columns + i});
    post(1, 1, [&] {
        PSetInteriorColorIndex(2);
        PTriMeshWData3(0, 2, ntris, 2 * columns, 0, corners.data(), nullptr, v.data());
    });
    GLLog log;
    draw();
    // The first call takes 65,536 triangles, 196,608 indices; the 4,464 left over take 13,392.
    EXPECT_EQ(log.lines("DrawElements"),
              (std::vector<std::string>{"DrawElements 4 196608", "DrawElements 4 13392"}));
    EXPECT_EQ(log.count("Vertex"), 3 * ntris);
    // The mesh spans x 0.1..0.9 and y 0.4..0.6, so the middle pixel lies inside it and shows
    // interior colour 2.
    EXPECT_EQ(gltest::pixel(1, 50, 50), gltest::RED);
}

// The facet colour is yellow and the vertices are red. Red is expected three times although it
// never changes, since colours from the data are sent for each vertex and not held back by the
// cache.
TEST_F(GLRender, FillAreaSetWithVertexColoursIgnoresFacetColours)
{
    const float facet[1] = {7};
    const float v[] = {0, 0, 0, 2, 1, 0, 0, 2, 1, 1, 0, 2};  // x, y, z, colour
    const int ends[1] = {2};
    post(1, 1, [&] { PFillAreaSetWData3(1, 1, 0, facet, 1, ends, v); });
    GLLog log;
    draw();
    EXPECT_EQ(log.count("Color 255 0 0 255"), 3);
    EXPECT_EQ(log.count("Color 255 255 0 255"), 0);
}

TEST_F(GLRender, CellArrayCellsAtTheDefaultZ)
{
    const int colors[4] = {2, 3, 4, 5};
    post(1, 1, [&] {
        PSetDefaultZValue(0.25f);
        PCellArray(0, 0, 1, 1, 2, 2, 0, 0, 2, 2, colors);
    });
    GLLog log;
    draw();
    EXPECT_EQ(log.count("Begin " + std::to_string(GL_POLYGON)), 4);
    std::vector<std::string> v = log.lines("Vertex");
    // Four cells of four corners each. Entry 2 is the corner of the first cell opposite its start,
    // and entry 14 is the same corner of the last cell.
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0], "Vertex 0 0 0.25");
    EXPECT_EQ(v[2], "Vertex 0.5 0.5 0.25");
    EXPECT_EQ(v[14], "Vertex 1 1 0.25");
}

// Indices in element data are not checked when the element is made.
TEST_F(GLRender, IndicesOutsideTheDataAreLeftOut)
{
    const float tri[] = {0, 0, 0, 2, 1, 0, 0, 2, 0, 1, 0, 2};
    // The second triangle names vertices 99 and -4 of a mesh with three, so it must be dropped as
    // a whole.
    const int corners[6] = {0, 1, 2, 0, 99, -4};
    const int ends[3] = {5, 0, 2};
    const float px[3] = {0, 1, 1}, py[3] = {0, 0, 1};
    const int cells[4] = {2, 2, 2, 2};
    const float hx[3] = {0, 1, 1}, hy[3] = {0, 0, 1};
    const int faces_end[2] = {2, 5}, face_corners[6] = {0, 1, 2, 0, 1, 7};
    const int vcolors[3] = {2, 2, 2};
    post(1, 1, [&] {
        PTriMeshWData3(0, 1, 2, 3, 0, corners, nullptr, tri);
        PFillAreaSet(3, ends, px, py);
        // The block asks for 5 x 5 cells from (1, 1) of a 2 x 2 array, so only its last cell can
        // be drawn.
        PCellArray(0, 0, 1, 1, 2, 2, 1, 1, 5, 5, cells);
        // One start lies far before the array and the other far past it, with sizes near the limit
        // of an int, so no cell is in range.
        PCellArray(0, 0, 1, 1, 2, 2, -1000000, 1000000, 2000000000, 2000000000, cells);
        // Two faces, corners 0, 1, 2 and 0, 1, 7. There are three points, so the second face is
        // left out.
        PPolyHedronWData(0, 1, 0, 2, nullptr, nullptr, 3, hx, hy, faces_end, face_corners,
                         vcolors, nullptr);
    });
    GLLog log;
    draw();
    // One triangle of two; areas kept inside the three points (0..2 and
    // 1..2, the middle one empty); one cell of the first block, none of the
    // second; one face of two.
    EXPECT_EQ(log.count("Begin " + std::to_string(GL_TRIANGLES)), 1);
    EXPECT_EQ(log.count("Begin " + std::to_string(GL_POLYGON)), 2 + 1 + 1);
    // In the order of the elements: the triangle, the two areas of 3 and 2 points, the cell and
    // the face.
    EXPECT_EQ(log.count("Vertex"), 3 + 5 + 4 + 3);
}

TEST_F(GLRender, ColourIndicesOutsideTheTableAreKeptToIt)
{
    // Gives the last entry a colour of its own, 51 102 153 in bytes (0.2 x 255 is 51), so that an
    // index kept to 255 can be recognised.
    PSetColorRepresentation(1, 255, 0.2, 0.4, 0.6);
    // Colour indices lie among the coordinates as floats. 1e30 doesn't fit an int, and converting
    // it would be undefined, so the limit has to be applied before the conversion.
    const float v[] = {0, 0, 0, 300, 1, 0, 0, -5, 0, 1, 0, 1e30f};
    const int corners[3] = {0, 1, 2};
    post(1, 1, [&] {
        PSetLineColorIndex(1000);
        PPolyline(3, LX, LY);
        PTriMeshWData3(0, 1, 1, 3, 0, corners, nullptr, v);
    });
    GLLog log;
    draw();
    std::vector<std::string> c = log.lines("Color");
    ASSERT_EQ(c.size(), 6u);
    // c[0] is the line colour 1 that the frame itself sends, so the colours under test start at 1.
    EXPECT_EQ(c[1], "Color 51 102 153 255");   // line colour 1000: entry 255
    EXPECT_EQ(c[2], "Color 51 102 153 255");   // 300
    EXPECT_EQ(c[3], "Color 255 255 255 255");  // -5: entry 0
    EXPECT_EQ(c[4], "Color 51 102 153 255");   // 1e30
}

TEST_F(GLRender, ViewIndexCentresTheViewOnAWideWorkstation)
{
    // The fixture's workstation is square, which would hide the centring, so Ruv is opened again
    // with a wide one.
    ruv_reset();
    gltest::open_ruv();
    gltest::open_ws(1, 600, 400);
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float HALF[6] = {0.5f, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 1, I, I, HALF, 1, 1, 1);
    std::vector<std::vector<GLint>> boxes;
    auto viewport = [&](RuvTraversalContext *) {
        GLint v[4];
        ruvgl->GetIntegerv(GL_VIEWPORT, v);
        boxes.push_back({v[0], v[1], v[2], v[3]});
    };
    post(1, 1, [&] {
        probe(viewport);
        PSetViewIndex(0);
        probe(viewport);
        PSetViewIndex(1);
        probe(viewport);
        PSetViewIndex(7);  // no such view: nothing changes
        probe(viewport);
    });
    draw();
    // Without a view the whole window is used. View 0 gets the largest square, 400 wide, moved in
    // by (600 - 400) / 2 = 100. The right half of that square starts at 100 + 200 = 300, and the
    // expected box begins a pixel earlier and is 201 wide. View 7 leaves the last box in place.
    EXPECT_EQ(boxes, (std::vector<std::vector<GLint>>{
                         {0, 0, 600, 400}, {100, 0, 400, 400}, {299, 0, 201, 400},
                         {299, 0, 201, 400}}));
}

// One draw traverses the structure twice, so the single probe stores two boxes. The passes use
// rows 532..1023 and 0..491, at sizes that don't depend on the 100 x 100 window.
TEST_F(GLRender, StereoPassesDrawIntoTheirRows)
{
    PSetWorkstationStereoMode(1, 1);
    std::vector<std::vector<GLint>> boxes;
    post(1, 1, [&] {
        probe([&](RuvTraversalContext *) {
            GLint v[4];
            ruvgl->GetIntegerv(GL_VIEWPORT, v);
            boxes.push_back({v[0], v[1], v[2], v[3]});
        });
    });
    draw();
    EXPECT_EQ(boxes, (std::vector<std::vector<GLint>>{{0, 532, 1280, 492}, {0, 0, 1280, 492}}));
}

TEST_F(GLRender, EyeMatricesCancelInTheProduct)
{
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Matrices are stored by column, as GL does, so the last four numbers are the translation. The
    // scales of x and y differ on purpose from each other and from 1.
    const float mapping[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0.3f, 0.6f, 0.25f, 1};
    static const float CLIP[6] = {0, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 1, I, mapping, CLIP, 1, 1, 1);
    float eye[16], eye2[16], mv[16], pr[16];
    post(1, 1, [&] {
        PSetViewIndex(1);
        probe([&](RuvTraversalContext *ctx) {
            // The matrices are copied out while the traversal stands at this point and compared
            // after the draw.
            std::copy(ctx->eye_matrix, ctx->eye_matrix + 16, eye);
            std::copy(ctx->eye_matrix2, ctx->eye_matrix2 + 16, eye2);
            ruvgl->GetFloatv(GL_MODELVIEW_MATRIX, mv);
            ruvgl->GetFloatv(GL_PROJECTION_MATRIX, pr);
        });
    });
    draw();
    // s = 3: translation over s, z flipped, (1 - tz) / s.
    const float want_eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0.1f, 0.2f, 0.25f, 1};
    const float want_eye2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -0.1f, -0.2f, 0.25f, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(eye[i], want_eye[i], 1e-6) << i;
        EXPECT_NEAR(eye2[i], want_eye2[i], 1e-6) << i;
        // The view's orientation is the identity, so the modelview matrix is the eye matrix alone.
        EXPECT_NEAR(mv[i], want_eye[i], 1e-6) << i;
    }
    // projection x modelview = O x mapping.
    float o[16];
    ruvgl_ortho_matrix(CLIP, o);
    // Each entry is row r of the left matrix times column c of the right one, with storage by
    // column. However the eye matrix splits the work, the product must equal the plain mapping, or
    // the picture would shift once an eye matrix is in use.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float got = 0, want = 0;
            for (int k = 0; k < 4; k++) {
                got += pr[4 * k + r] * mv[4 * c + k];
                want += o[4 * k + r] * mapping[4 * c + k];
            }
            EXPECT_NEAR(got, want, 1e-5) << r << " " << c;
        }
}

// Light 2 is named twice in one call and again in a later one, and 9 and -1 are no valid lights.
// The count must still be 1, with both lighting and light 2 on in GL.
TEST_F(GLRender, LightStateCountsEachLightOnce)
{
    int count = -1;
    bool lighting = false, light2 = false;
    const int on[2] = {2, 2}, bad[2] = {9, -1};
    post(1, 1, [&] {
        PSetLightSourceState(2, on, 0, nullptr);
        PSetLightSourceState(2, bad, 2, bad);
        PSetLightSourceState(1, on, 0, nullptr);
        probe([&](RuvTraversalContext *ctx) {
            count = ruvgl_state(ctx)->lights_on;
            lighting = enabled(GL_LIGHTING);
            light2 = enabled(GL_LIGHT2);
        });
    });
    draw();
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(lighting);
    EXPECT_TRUE(light2);
}

TEST_F(GLRender, ClearingClipPlaneMinusOneClearsThemAll)
{
    const float plane[4] = {1, 0, 0, -0.5f};
    bool before0 = false, before1 = false, after0 = true, after1 = true;
    post(1, 1, [&] {
        PSetClipPlane(0, plane, 1);
        PSetClipPlane(1, plane, 0);
        // There is no plane 99; the call must be ignored and leave the other two on.
        PSetClipPlane(99, plane, 0);
        probe([&](RuvTraversalContext *) {
            before0 = enabled(GL_CLIP_PLANE0);
            before1 = enabled(GL_CLIP_PLANE1);
        });
        PClearClipPlane(-1);
        probe([&](RuvTraversalContext *) {
            after0 = enabled(GL_CLIP_PLANE0);
            after1 = enabled(GL_CLIP_PLANE1);
        });
    });
    draw();
    EXPECT_TRUE(before0 && before1);
    EXPECT_FALSE(after0 || after1);
}

// Clip planes cut the world: the screen view (a legend inside a clipped
// plot's structure) turns them off, and the world view is cut again once
// that structure ends.
TEST_F(GLRender, ScreenViewIsNotClipped)
{
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float WHOLE[6] = {0, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 1, I, I, WHOLE, 1, 1, 1);
    const float plane[4] = {1, 0, 0, -0.5f};
    std::vector<int> on;
    // Notes only plane 0, which the outer structure sets in the world view.
    auto record = [&](RuvTraversalContext *) { on.push_back(enabled(GL_CLIP_PLANE0) ? 1 : 0); };
    // Structure 2 is built first but drawn inside structure 1, so its probes run with the view and
    // the plane it inherits from there.
    POpenStruct(2);
    probe(record);               // the plot, in the world view
    PSetViewIndex(0);            // its legend
    probe(record);
    // Setting a plane while the screen view is active must not bring plane 0 back.
    PSetClipPlane(1, plane, 0);
    probe(record);
    PCloseStruct();
    post(1, 1, [&] {
        PSetViewIndex(1);
        PSetClipPlane(0, plane, 0);
        PExecuteStruct(2);
        probe(record);
        PSetViewIndex(0);
        probe(record);
        PSetViewIndex(1);
        probe(record);
        PClearClipPlane(-1);
        probe(record);
    });
    draw();
    // Structure 2 gives 1 in the world view it inherits, then 0 and 0 in the screen view. Back in
    // structure 1 its own view returns with 1, then view 0 gives 0, view 1 gives 1, and the
    // cleared planes give 0.
    EXPECT_EQ(on, (std::vector<int>{1, 0, 0, 1, 0, 1, 0}));
}

TEST_F(GLRender, MaterialFollowsTheInteriorColourOnlyWithAreaProperties)
{
    float before[4], after[4];
    post(1, 1, [&] {
        PSetInteriorReflect(3);
        PSetInteriorColorIndex(2);
        probe([&](RuvTraversalContext *) { ruvgl->GetMaterialfv(GL_FRONT, GL_DIFFUSE, before); });
        // Only from here may the interior colour reach the material: red times 0.5 gives 0.5 in
        // the first component and 0 in the second.
        PSetAreaProperties(1, 0.5, 0, 0, 1, 0, 0, 0);
        probe([&](RuvTraversalContext *) { ruvgl->GetMaterialfv(GL_FRONT, GL_DIFFUSE, after); });
    });
    draw();
    // The structure began with interior colour 1 (black) and model 1.
    EXPECT_EQ(before[0], 0.0f);
    EXPECT_FLOAT_EQ(after[0], 0.5f);
    EXPECT_EQ(after[1], 0.0f);
}

// An executed structure inherits the attributes, and its changes end with it: line colour 7 holds
// inside, 3 again afterwards.
TEST_F(GLRender, ExecutedStructuresLeaveNothingBehind)
{
    int inside = 0, after = 0;
    POpenStruct(2);
    PSetLineColorIndex(7);
    probe([&](RuvTraversalContext *ctx) { inside = ruvgl_state(ctx)->line_color; });
    PCloseStruct();
    post(1, 1, [&] {
        PSetLineColorIndex(3);
        PExecuteStruct(2);
        // No such structure exists. The call must change nothing and send no colour, as the count
        // of one green line below also shows.
        PExecuteStruct(12345);
        probe([&](RuvTraversalContext *ctx) { after = ruvgl_state(ctx)->line_color; });
    });
    GLLog log;
    draw();
    EXPECT_EQ(inside, 7);
    EXPECT_EQ(after, 3);
    // The line colour is sent again after the executed structure.
    EXPECT_EQ(log.count("Color 0 255 0 255"), 1);
}

// Unlike an executed structure, a referenced one acts as if its elements stood in the caller, so
// its line colour 7 is still set afterwards.
TEST_F(GLRender, ReferencedStructuresKeepTheirAttributes)
{
    int after = 0;
    POpenStruct(2);
    PSetLineColorIndex(7);
    PCloseStruct();
    post(1, 1, [&] {
        PReferenceStruct(2);
        probe([&](RuvTraversalContext *ctx) { after = ruvgl_state(ctx)->line_color; });
    });
    draw();
    EXPECT_EQ(after, 7);
}

// The whole picture of workstation 1, row by row.
std::vector<uint32_t> picture()
{
    // Starts at the top left corner, so the first entry is the corner pixel. The size is that of
    // the fixture's workstation.
    std::vector<uint32_t> out;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            out.push_back(gltest::pixel(1, x, y));
    return out;
}

// Thinning may drop points only where the picture stays the same to the pixel. Each case therefore
// checks the number of vertices sent and compares the picture with one drawn from pieces too short
// to be thinned.
TEST_F(GLRender, LongPolylinesLeaveOutPointsThatDrawNothing)
{
    struct Case {
        const char *name;
        std::vector<float> x, y;
        int drawn;  // vertices sent to GL
    };
    std::vector<Case> cases(4);
    cases[0].name = "200 points on a slanted line";
    for (int i = 0; i < 200; i++) {
        const float t = i / 199.0f;
        cases[0].x.push_back(0.1f + 0.8f * t);
        cases[0].y.push_back(0.2f + 0.5f * t);
    }
    cases[0].drawn = 2;
    cases[1].name = "along a line and back";
    for (int i = 0; i < 200; i++) {
        // Runs from 0 to 1 at point 99, repeats 1 at point 100 and returns to 0. The turn has to
        // stay, so start, turn and end make three vertices.
        const float t = (i < 100 ? i : 199 - i) / 99.0f;
        cases[1].x.push_back(0.1f + 0.8f * t);
        cases[1].y.push_back(0.3f + 0.2f * t);
    }
    cases[1].drawn = 3;
    cases[2].name = "a zigzag three pixels high";
    for (int i = 0; i < 40; i++) {
        cases[2].x.push_back(0.1f + 0.02f * i);
        // 0.03 of 100 pixels is 3 pixels, so each point is a visible corner and all 40 must be
        // sent.
        cases[2].y.push_back(i % 2 ? 0.53f : 0.5f);
    }
    cases[2].drawn = 40;
    cases[3].name = "15 points on a line";
    for (int i = 0; i < 15; i++) {
        cases[3].x.push_back(0.1f + 0.05f * i);
        cases[3].y.push_back(0.4f);
    }
    // Just as straight as the first case, but too short to be thinned, so each point is sent.
    cases[3].drawn = 15;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.x.size());
        // Drawn whole, then as strips of 10 points, each under the length
        // that is thinned, which join where the next begins.
        post(1, 1, [&] { PPolyline(n, c.x.data(), c.y.data()); });
        GLLog log;
        draw();
        // Counted before the second draw, since the log goes on recording until the end of the
        // loop body.
        EXPECT_EQ(log.count("Vertex"), c.drawn);
        const std::vector<uint32_t> whole = picture();
        // Emptied so that the second picture comes from the short strips alone.
        PEmptyStruct(1);
        post(1, 1, [&] {
            // Steps by 9 with 10 points a strip, so each strip starts on the last point of the one
            // before: 0..9, 9..18 and so on. Stopping before n - 1 leaves at least two points for
            // the last one.
            for (int first = 0; first < n - 1; first += 9) {
                const int count = std::min(10, n - first);
                PPolyline(count, c.x.data() + first, c.y.data() + first);
            }
        });
        draw();
        EXPECT_EQ(whole, picture());
        PEmptyStruct(1);
    }
}

TEST_F(GLRender, TextSetsCarriedToTheWorldDrawAsSingleAnnotationTexts)
{
    // A view like a curve plot's: world x 0..100, y 0..50 onto the middle of
    // the window.  The labels of a text set are drawn under the world's
    // matrices, single annotation texts in the view's own space.
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Maps x 0..100 to 0.1..0.9 (100 x 0.008 + 0.1) and y 0..50 to the same range, so the first
    // label's point (20, 10) lands at (0.26, 0.26).
    static const float MAP[16] = {0.008f, 0, 0, 0, 0, 0.016f, 0, 0, 0, 0, 1, 0, 0.1f, 0.1f, 0, 1};
    static const float CLIP[6] = {0, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 1, I, MAP, CLIP, 1, 1, 1);
    // Four floats a label, its x and y first.
    const float refs[8] = {20, 10, 0, 0, 70.5f, 40.25f, 0, 0};
    // Each label ends in a null, and sizeof counts both: 6 bytes. A second label that began with a
    // digit 0..7 would be read as part of the \0 escape.
    const char strings[] = "AB\0CD";
    auto labels = [&](bool set) {
        // Both variants use structure 1, so the labels of the first must be gone before the second
        // is drawn.
        PEmptyStruct(1);
        post(1, 1, [&] {
            PSetViewIndex(1);
            PSetAnnotCharHeight(0.05);
            PSetTextColorIndex(3);
            if (set) {
                PAnnotTextSet(2, refs, static_cast<int>(sizeof strings), strings);
            } else {
                PAnnotText(refs[0], refs[1], 0, 0, "AB");
                PAnnotText(refs[4], refs[5], 0, 0, "CD");
            }
        });
        draw();
        return picture();
    };
    const std::vector<uint32_t> set = labels(true), single = labels(false);
    const uint32_t background = set.front();
    // Two blank pictures would be equal too, so the labels must first be shown to colour more than
    // 20 pixels.
    EXPECT_GT(std::count_if(set.begin(), set.end(), [&](uint32_t p) { return p != background; }), 20);
    EXPECT_EQ(set, single);
}

}  // namespace
