// What the vector PostScript element functions write into a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "driver_test_util.h"

namespace {

// Compares page text exactly, so the expected strings hold device coordinates: the unit square is
// scaled by 65536 and written as integers, which makes 0.25 come out as 16384, 0.5 as 32768 and 1
// as 65536.
class PsPrimTest : public FileDriverTest {
protected:
    // The page commands of structure 1's elements: what a type-6
    // workstation writes between the page's state set-up and the state
    // written again after the structure.
    std::string draw(const std::function<void()> &add)
    {
        build_structure(1, add);
        EXPECT_EQ(POpenWorkstation(1, dir.file("p").c_str(), RUV_DRIVER_PS), 0);
        post(1, 1);
        PUpdateWorkstation(1, 0);
        PCloseWorkstation(1);
        // Deleting the structure lets one test call draw() several times, each with nothing but
        // its own elements in structure 1.
        PDeleteStruct(1);
        std::string doc = read_text(dir.file("p0000.ps"));
        const std::string state_end = "81 setlinewidth\n[] 0 setdash\n";
        // The search for the end of the set-up starts at the page header, so the same lines
        // earlier in the document cannot match.
        std::size_t from = doc.find(state_end, doc.find("%%Page: 1 1"));
        // Searching backwards from the end of the page finds the last initclip, the one that opens
        // the closing state. Clips written by the elements themselves, as for a view, stay in the
        // returned text.
        std::size_t to = doc.rfind("initclip\n", doc.find("restore\ncopypage\n"));
        EXPECT_NE(from, std::string::npos);
        EXPECT_NE(to, std::string::npos);
        // The expectations above have recorded a missing marker but do not stop the test; without
        // this return, substr would throw or cut out the wrong span.
        if (from == std::string::npos || to == std::string::npos || to < from)
            return "";
        from += state_end.size();
        return doc.substr(from, to - from);
    }
};

// Counts matches that do not overlap, unlike count_of: the search goes on after the end of the
// previous match.
int matches(const std::string &text, const std::string &pattern)
{
    std::regex re(pattern);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                          std::sregex_iterator()));
}

const std::string COLOR = R"([0-9.]+ [0-9.]+ [0-9.]+ C\n)";
// A coordinate pair with its trailing blank, so that an operator can be appended directly: PT + "M
// " matches "0 0 M ".
const std::string PT = R"(-?\d+ -?\d+ )";

// Two polylines in the current colour write no colour at all. After a change the colour comes
// once, before the first primitive that uses it, and the fill then brings its own.
TEST_F(PsPrimTest, ColourIsWrittenOnlyWhenItChanges)
{
    const float x[] = {0, 1, 1}, y[] = {0, 0, 1};
    // The state set-up already made line colour 1 current.
    EXPECT_EQ(draw([&] {
                  PPolyline(2, x, y);
                  PPolyline(2, x, y);
              }),
              "0 0 M 65536 0 L S\n0 0 M 65536 0 L S\n");
    std::string body = draw([&] {
        PSetLineColorIndex(2);
        PPolyline(2, x, y);
        PPolyline(2, x, y);
        PSetInteriorColorIndex(3);
        PFillArea(3, x, y);
    });
    // PFillArea writes no line back to its first point, whereas the fill area sets in the next
    // test do.
    EXPECT_EQ(body, "1.0000 0.0000 0.0000 C\n0 0 M 65536 0 L S\n0 0 M 65536 0 L S\n"
                    "0.0000 1.0000 0.0000 C\n0 0 M 65536 0 L 65536 65536 L F\n");
}

TEST_F(PsPrimTest, OutlinesAndFillsCloseAsTheirElementSays)
{
    const float x[] = {0, 0.5f, 0.5f, 0, 0.25f, 0.75f, 0.5f};
    const float y[] = {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1};
    const float z[] = {0, 0, 0, 0, 0, 0, 0};
    // Each entry is the index of a loop's last point, not a length: the first loop is points 0 to
    // 3, the second points 4 to 6.
    const int ends[] = {3, 6};
    struct Case {
        const char *name;
        std::function<void()> add;
        std::string body;
    } cases[] = {
        {"3-D fill area: outlined, back to the first point",
         [&] { PFillArea3(4, x, y, z); },
         "0 0 M 32768 0 L 32768 32768 L 0 32768 L 0 0 L S\n"},
        {"2-D fill area set: each loop filled and closed",
         [&] { PFillAreaSet(2, ends, x, y); },
         "0 0 M 32768 0 L 32768 32768 L 0 32768 L 0 0 L F\n"
         "16384 32768 M 49152 32768 L 32768 65536 L 16384 32768 L F\n"},
        {"hollow set: each loop stroked",
         [&] { PHollowFillAreaSet3(2, ends, x, y, z); },
         "0 0 M 32768 0 L 32768 32768 L 0 32768 L 0 0 L S\n"
         "16384 32768 M 49152 32768 L 32768 65536 L 16384 32768 L S\n"},
        {"disjoint polyline: a path per segment",
         [&] { PDisjointPolyline(2, x, y); },
         "0 0 M 32768 0 L S\n32768 32768 M 0 32768 L S\n"},
        {"polyline set: a path per line",
         [&] { PPolylineSetWData(0, 0, 2, ends, x, y, nullptr); },
         "0 0 M 32768 0 L 32768 32768 L 0 32768 L S\n16384 32768 M 49152 32768 L 32768 65536 L S\n"},
    };
    // The cases share the same points, so the bodies differ by element alone. The disjoint
    // polyline takes its points in pairs, 0-1 and 2-3, where the polyline set joins all the points
    // up to each end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(draw(c.add), c.body);
    }
}

// Colour 6 is missing from the page too, because a colour is written when something is drawn with
// it and not when it is set.
TEST_F(PsPrimTest, PolylineSetWithVertexValuesWritesNothing)
{
    const float x[] = {0, 1}, y[] = {0, 1};
    const int ends[] = {1}, colors[] = {4, 5};
    EXPECT_EQ(draw([&] {
                  PSetLineColorIndex(6);
                  PPolylineSetWData(RUV_DATA_COLOR, 0, 1, ends, x, y, colors);
              }),
              "");
}

TEST_F(PsPrimTest, MeshesColourTheirCells)
{
    // Three columns by two rows of points make (3 - 1) * (2 - 1) = 2 cells, and so two facet
    // colours.
    const float x[] = {0, 0.5f, 1}, y[] = {0, 1};
    const int facet_colors[] = {5, 6};
    std::string by_facet = draw([&] {
        PRectMeshWData(RUV_DATA_COLOR, RUV_DATA_NONE, 3, 2, 0, 0, 3, 2, 0, facet_colors, x, y,
                       nullptr);
    });
    EXPECT_EQ(by_facet, "0.0000 1.0000 1.0000 C\n"
                        "0 0 M 0 65536 L 32768 65536 L 32768 0 L 0 0 L F\n"
                        "1.0000 0.0000 1.0000 C\n"
                        "32768 0 M 32768 65536 L 65536 65536 L 65536 0 L 32768 0 L F\n");
    std::string plain = draw([&] {
        PSetInteriorColorIndex(4);
        PRectMeshWData(0, 0, 3, 2, 0, 0, 3, 2, 0, nullptr, x, y, nullptr);
    });
    // Both cells share the interior colour, so it is written once for two fills.
    EXPECT_EQ(matches(plain, COLOR), 1);
    EXPECT_EQ(matches(plain, PT + "M " + PT + "L " + PT + "L " + PT + "L " + PT + "L F\n"), 2);

    // A cell is filled with the colour of its first vertex, not a blend: cell 0 starts at vertex 0
    // and takes colour 2 (red), cell 1 starts at vertex 1 and takes colour 3 (green).
    const int vertex_colors[] = {2, 3, 4, 5, 6, 7};
    const float qx[] = {0, 0.5f, 1, 0, 0.5f, 1}, qy[] = {0, 0, 0, 1, 1, 1};
    std::string by_vertex = draw([&] {
        PQuadMeshWData(RUV_DATA_NONE, RUV_DATA_COLOR, 3, 2, 0, 0, 3, 2, 0, nullptr, qx, qy,
                       vertex_colors);
    });
    EXPECT_EQ(by_vertex, "1.0000 0.0000 0.0000 C\n"
                         "0 0 M 0 65536 L 32768 65536 L 32768 0 L 0 0 L F\n"
                         "0.0000 1.0000 0.0000 C\n"
                         "32768 0 M 32768 65536 L 65536 65536 L 65536 0 L 32768 0 L F\n");
    // Facet normals announced with no facet data given: the mesh is left out altogether.
    EXPECT_EQ(draw([&] {
                  PQuadMeshWData(RUV_DATA_NORMAL, RUV_DATA_NONE, 3, 2, 0, 0, 3, 2, 0, nullptr,
                                 qx, qy, nullptr);
              }),
              "");
}

// The mean is taken over the colour indices, not over their red, green and blue: (2 + 3 + 5) / 3
// is 3 as an integer, and colour 3 is green. Averaging the components would have given a mixed
// colour.
TEST_F(PsPrimTest, PolygonTakesTheMeanOfItsVertexColours)
{
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1};
    // As in the sets, ends holds the index of the last corner, here 2 for a triangle.
    const int ends[] = {2}, corners[] = {0, 1, 2}, colors[] = {2, 3, 5};
    EXPECT_EQ(draw([&] {
                  PPolyHedronWData(RUV_DATA_NONE, RUV_DATA_COLOR, 0, 1, nullptr, nullptr, 3, x,
                                   y, ends, corners, colors, nullptr);
              }),
              "0.0000 1.0000 0.0000 C\n0 0 M 65536 0 L 0 65536 L F\n");
}

TEST_F(PsPrimTest, CellArrayFillsEachCellInItsColour)
{
    // A 3 x 2 colour array, of which the 2 x 2 block from column 1 is drawn.
    const int colors[] = {9, 2, 3, 9, 4, 5};
    // The rectangle is 1 by 0.5, so each of the 2 x 2 cells is 32768 by 16384. Rows go upwards
    // from the array's first: 2 and 3 below, 4 and 5 above; the 9s in column 0 stay out. The
    // second draw starts at column 2, row 1, where just one cell is inside the array.
    EXPECT_EQ(draw([&] { PCellArray(0, 0, 1, 0.5, 3, 2, 1, 0, 2, 2, colors); }),
              "1.0000 0.0000 0.0000 C\n0 0 M 32768 0 L 32768 16384 L 0 16384 L F\n"
              "0.0000 1.0000 0.0000 C\n32768 0 M 65536 0 L 65536 16384 L 32768 16384 L F\n"
              "0.0000 0.0000 1.0000 C\n0 16384 M 32768 16384 L 32768 32768 L 0 32768 L F\n"
              "0.0000 1.0000 1.0000 C\n32768 16384 M 65536 16384 L 65536 32768 L 32768 32768 L F\n");
    // A block reaching past the array draws only the cells it has.
    EXPECT_EQ(matches(draw([&] { PCellArray(0, 0, 1, 1, 3, 2, 2, 1, 2, 2, colors); }), " F\n"), 1);
}

// The default font is drawn as filled triangles and font 2 as strokes. The count of paths with
// exactly three points must equal the count of all fills, so no other filled shape gets in.
TEST_F(PsPrimTest, TextFontsGiveTrianglesOrStrokes)
{
    std::string filled = draw([] { PText(0.5, 0.5, "Abc"); });
    std::string stroked = draw([] {
        PSetTextFont(2);
        PText(0.5, 0.5, "Abc");
    });
    EXPECT_GT(matches(filled, " F\n"), 4);
    EXPECT_EQ(matches(filled, " S\n"), 0);
    EXPECT_EQ(matches(filled, PT + "M " + PT + "L " + PT + "L " + PT + "L F\n"),
              matches(filled, " F\n"));
    EXPECT_GT(matches(stroked, " S\n"), 4);
    EXPECT_EQ(matches(stroked, " F\n"), 0);
}

TEST_F(PsPrimTest, TextIsDrawnWithTheNormalSolidLine)
{
    std::string body = draw([] {
        PSetLineWidth(2.0);
        PSetLineStyle(3);
        PText(0.5, 0.5, "x");
    });
    // The widths set by the user come first, then the text's own switch to width 81 and a solid
    // line. Width 2.0 gives 163 rather than 162 because the unit width is a little over 81 and is
    // cut to an integer after scaling.
    const std::string before = "163 setlinewidth\n[200 600] 0 setdash\n"
                               "81 setlinewidth\n[] 0 setdash\n";
    // The strokes, then the text shown under an empty clip.
    const std::string after = " F\ngsave 0 0 0 0 rectclip ";
    const std::string restore = "show grestore\n163 setlinewidth\n[200 600] 0 setdash\n";
    EXPECT_EQ(body.compare(0, before.size(), before), 0) << body;
    EXPECT_NE(body.find(after), std::string::npos) << body;
    // Stops the test when the body is too short, since the unsigned subtraction below would wrap
    // around.
    ASSERT_GT(body.size(), restore.size());
    EXPECT_EQ(body.compare(body.size() - restore.size(), restore.size(), restore), 0) << body;
    // One for the user's width, one for the text and one for putting the user's width back.
    EXPECT_EQ(count_of(body, "setlinewidth"), 3);
}

// Each string goes out as text of its own, escaped, scaled along its
// baseline to the box of its strokes and turned with its up vector; blank
// strings have no strokes and no text.
TEST_F(PsPrimTest, TextGoesOutAsShownTextInTheBoxOfItsStrokes)
{
    std::string body = draw([] {
        const float refs[8] = {0.1f, 0.2f, 0, 0, 0.5f, 0.6f, 0, 0};
        // The literal packs two strings, each ended by a null: one with parentheses and a
        // backslash, and one of three blanks. Its size with the closing null is 12. The blank
        // string shows nothing, so the two shows counted below are the first string and the "Y".
        PAnnotTextSet(2, refs, 12, "a(b)\\c\0   \0");
        // An up vector pointing left turns the baseline to run upwards, which is the 90 degree
        // rotation expected below.
        PSetCharUpVector(-1, 0);
        PText(0.5, 0.5, "Y");
    });
    EXPECT_EQ(count_of(body, " show grestore\n"), 2) << body;
    // In the page this reads (a\(b\)\\c): parentheses and backslashes inside a PostScript string
    // need a backslash before them.
    EXPECT_NE(body.find("(a\\(b\\)\\\\c) dup stringwidth"), std::string::npos) << body;
    EXPECT_NE(body.find(" 0 rotate /Helvetica findfont "), std::string::npos) << body;
    EXPECT_NE(body.find(" 90 rotate /Helvetica findfont "), std::string::npos) << body;
    // The texts paint nothing: each is clipped away.
    EXPECT_EQ(count_of(body, "0 0 0 0 rectclip"), 2);
}

// Line style and width go out when they are set, even with nothing drawn. Style 9 writes nothing,
// and neither do the three colours, which wait for a primitive that uses them.
TEST_F(PsPrimTest, LineAttributesAreWrittenAtOnce)
{
    EXPECT_EQ(draw([] {
                  PSetLineStyle(2);
                  PSetLineStyle(4);
                  PSetLineStyle(9);
                  PSetLineWidth(0.5);
                  PSetLineColorIndex(3);
                  PSetTextColorIndex(4);
                  PSetInteriorColorIndex(5);
              }),
              "[400] 0 setdash\n[200 200 100 300] 0 setdash\n40 setlinewidth\n");
}

// The output is compared whole, so it also shows that each element reports itself once and that
// opening, updating and closing the workstation inside draw() print nothing.
TEST_F(PsPrimTest, ElementsNotDrawnSaySo)
{
    const float x[] = {0, 1}, y[] = {0, 1};
    const float p[3] = {0, 0, 0};
    const int colors[] = {2};
    testing::internal::CaptureStdout();
    std::string body = draw([&] {
        PPolymarker(2, x, y);
        PPolymarker3(2, x, y, y);
        PText3(0, 0, 0, "t");
        PFillAreaWData(0, 0, 0, nullptr, 0, nullptr);
        PCellArray3(p, p, p, 1, 1, 0, 0, 1, 1, colors);
        PSetMarkerType(2);
        PSetMarkerScale(2);
        PSetInteriorStyleIndex(2);
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PPolymarker not yet implemented\n\n"
              "PPolymarker3 not yet implemented\n\n"
              "PText3 not yet implemented\n\n"
              "PFillAreaWData not yet implemented\n\n"
              "PCellArray3 not yet implemented\n\n"
              "PSetMarkerType not yet implemented\n\n"
              "PSetMarkerScale not yet implemented\n\n"
              "PSetInteriorStyleIndex not yet implemented\n\n");
    EXPECT_EQ(body, "");
}

// A view maps the picture into its viewport and clips to it; annotation
// text lands where its reference point's view puts it.
TEST_F(PsPrimTest, ViewsMapAndClip)
{
    float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Points are row vectors, with the shift in the last row: each of x and y becomes 0.5 * x +
    // 0.25, so the line from 0 to 1 runs from 16384 to 49152.
    float mapping[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, 0.25f, 0, 1};
    const float clip[6] = {0.25f, 0.75f, 0.25f, 0.75f, 0, 1};
    // The view is set before draw() opens workstation 1 and still holds once it is open.
    ASSERT_EQ(PSetViewRep3(1, 2, orientation, mapping, clip, 1, 1, 1), 0);
    const float x[] = {0, 1}, y[] = {0, 1};
    testing::internal::CaptureStdout();
    std::string body = draw([&] {
        PSetViewIndex(2);
        PPolyline(2, x, y);
        // View 3 is never defined; its message must appear exactly once in the captured output.
        PSetViewIndex(3);
        PAnnotText(1, 1, 0, 0, "a");
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The view index is not defined.\n\n");
    // Compares the page up to and including the first stroke; the 3 is the length of " S\n". The
    // annotation text after it is left out.
    EXPECT_EQ(body.substr(0, body.find(" S\n") + 3),
              "initclip\nnewpath\n16384 16384 moveto\n49152 16384 lineto\n49152 49152 lineto\n"
              "16384 49152 lineto\nclosepath clip\n16384 16384 M 49152 49152 L S\n");
}

// The strokes of annotation text start from its reference point taken
// through the global transform and the view, once.
TEST_F(PsPrimTest, AnnotationTextStartsAtItsScreenPoint)
{
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float mapping[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, 0.25f, 0, 1};
    const float clip[6] = {0, 1, 0, 1, 0, 1};
    ASSERT_EQ(PSetViewRep3(1, 2, identity, mapping, clip, 1, 1, 1), 0);
    // Moves x by 0.5. View 0 then gives (0.5, 0) and view 2 gives (0.5 * 0.5 + 0.25, 0.25) = (0.5,
    // 0.25). Applying the shift twice would show in x under view 0, and applying the view twice
    // would show in y, as 0.375.
    float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    for (int view : {0, 2}) {
        SCOPED_TRACE(view);
        std::string body = draw([&] {
            PSetGlobalTransform3(shift);
            PSetViewIndex(view);
            PSetAnnotCharHeight(0.1);
            PAnnotText(0, 0, 0, 0, "l");
        });
        // The lowest and leftmost stroke point: the foot of the letter.
        std::regex point(R"((-?\d+) (-?\d+) [ML] )");
        // Starts above any coordinate on the page, so the assertion after the loop can tell that
        // no point was found. The pattern takes points followed by M or L, which leaves out the
        // moveto and lineto of a clip path.
        int min_x = 1 << 30, min_y = 1 << 30;
        for (std::sregex_iterator it(body.begin(), body.end(), point), end; it != end; ++it) {
            min_x = std::min(min_x, std::stoi((*it)[1]));
            min_y = std::min(min_y, std::stoi((*it)[2]));
        }
        ASSERT_LT(min_x, 1 << 30) << body;
        // The tolerance is wider in x than in y: the letter's foot sits on the baseline, but its
        // stroke may begin a little to the right of the reference point.
        EXPECT_NEAR(min_x / 65536.0, 0.5, 0.05);
        EXPECT_NEAR(min_y / 65536.0, view ? 0.25 : 0.0, 0.002);
    }
}

TEST_F(PsPrimTest, ExecutedStructureStateEndsWithIt)
{
    // Neither attribute is followed by a primitive, so width 3.0 shows up as 245 while colour 3 is
    // never written.
    build_structure(2, [] {
        PSetLineColorIndex(3);
        PSetLineWidth(3.0);
    });
    std::string body = draw([] {
        PExecuteStruct(2);
        // No structure 99 has been built; executing it must not disturb the page.
        PExecuteStruct(99);
    });
    // After structure 2 the page gets the outer state back: colour 1,
    // width 81, solid.
    EXPECT_NE(body.find("245 setlinewidth\ninitclip\n"), std::string::npos) << body;
    // The outer colour is written again although nothing was drawn in another one: going back to
    // the outer structure restates the clip, colour, width and dash together.
    EXPECT_NE(body.find("closepath clip\n1.0000 1.0000 1.0000 C\n81 setlinewidth\n[] 0 setdash\n"),
              std::string::npos)
        << body;
}

}  // namespace
