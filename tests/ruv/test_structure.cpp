// The structure store: element creation and the data each element keeps,
// the element pointer, labels, deletion, emptying.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recording_driver.h"

namespace {

// Each test gets a freshly opened Ruv and is torn down by a full reset, so a structure left open
// by a failed assertion does not leak into the next test. Ids such as 1 can therefore be reused in
// every test.
class Structure : public ::testing::Test {
protected:
    void SetUp() override { rec::open_ruv(); }
    void TearDown() override { ruv_reset(); }
};

// Follows the next links from the first element and collects the type codes. Comparing the whole
// vector checks order and count at once, so a stray extra element fails a test as surely as a
// missing one. An empty structure gives an empty vector.
std::vector<int> types(int id)
{
    std::vector<int> out;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        out.push_back(e->type);
    return out;
}

// The labels of a structure's label elements, in order.
std::vector<int> labels(int id)
{
    std::vector<int> out;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        if (e->type == RUV_EL_LABEL)
            out.push_back(static_cast<RuvIntData *>(ruv_element_data(e))->value);
    return out;
}

// Gives null for an unknown id. The last element is the one just added only while the element
// pointer stands at the end, because new elements go in after the pointer.
RuvElement *last_element(int id)
{
    RuvStructure *s = ruv_struct_find(id);
    return s ? s->last : nullptr;
}

// The cast is unchecked: T has to be the data type belonging to the element that was added last,
// so call this right after the call under test.
template <typename T>
T *last_data(int id)
{
    return static_cast<T *>(ruv_element_data(last_element(id)));
}

// An array of an element lies inside it, 8-byte aligned from its start.
void expect_array(const RuvElement *e, const void *array)
{
    // The addresses are compared as integers. The two remainder checks together also require the
    // element itself to start on an 8-byte boundary, and the last check rejects an array placed at
    // or before the element's start.
    auto start = reinterpret_cast<uintptr_t>(e), at = reinterpret_cast<uintptr_t>(array);
    EXPECT_EQ((at - start) % 8, 0u);
    EXPECT_EQ(at % 8, 0u);
    EXPECT_GT(at, start);
}

TEST_F(Structure, PointsElementsCopyTheirArrays)
{
    POpenStruct(1);
    // The values run on from x to y to z, so a position in the stored coordinates shows which
    // array it came from.
    float x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, z[3] = {7, 8, 9};
    PPolyline(3, x, y);
    RuvPointsData *d = last_data<RuvPointsData>(1);
    x[0] = 100;  // the element keeps its own copy
    EXPECT_EQ(d->n, 3);
    // Coordinates are kept as one run per axis, not as pairs: for n = 3, x fills 0 to 2 and y
    // fills 3 to 5.
    EXPECT_EQ(std::vector<float>(d->coords, d->coords + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    expect_array(last_element(1), d->coords);

    // This call reads x after the change above, so its first coordinate is 100. With three points
    // z starts at 2 * 3 = 6, which puts z[2] = 9 at index 8.
    PPolyline3(3, x, y, z);
    d = last_data<RuvPointsData>(1);
    EXPECT_EQ(d->coords[0], 100);
    EXPECT_EQ(d->coords[8], 9);

    // The x and y values are interleaved. A stride of 2 floats from the first and second entry
    // picks 0, 1, 2, 3 and 10, 11, 12, 13, which are then stored as separate runs like those of a
    // plain polyline.
    float strided[8] = {0, 10, 1, 11, 2, 12, 3, 13};
    PPolylineWStride(strided, strided + 1, 4, 2);
    d = last_data<RuvPointsData>(1);
    EXPECT_EQ(std::vector<float>(d->coords, d->coords + 8),
              (std::vector<float>{0, 1, 2, 3, 10, 11, 12, 13}));
    PPolymarker(1, x, y);
    PPolymarker3(1, x, y, z);
    PFillArea(2, x, y);
    PFillArea3(2, x, y, z);
    // The strided call yields type 2 again, the same as PPolyline: the stride matters only while
    // copying and leaves no trace in the element.
    EXPECT_EQ(types(1), (std::vector<int>{2, 3, 2, 6, 7, 10, 11}));
    PCloseStruct();
}

TEST_F(Structure, TextElements)
{
    POpenStruct(1);
    std::string text = "label";
    PAnnotText(0.5, 0.25, 0.1, 0.2, text.c_str());
    // Changes the caller's buffer after the call; the element must still read "label", which
    // proves the characters were copied and not just pointed to.
    text[0] = 'X';
    RuvAnnotTextData *a = last_data<RuvAnnotTextData>(1);
    EXPECT_STREQ(a->string, "label");
    EXPECT_FLOAT_EQ(a->dy, 0.2f);
    expect_array(last_element(1), a->string);
    // Six different numbers make a swapped argument visible: z must be the third and dz the sixth.
    // The 2D and 3D calls fill the same data type.
    PAnnotText3(1, 2, 3, 4, 5, 6, "3d");
    a = last_data<RuvAnnotTextData>(1);
    EXPECT_FLOAT_EQ(a->z, 3);
    EXPECT_FLOAT_EQ(a->dz, 6);
    PText(1, 2, "");
    // An empty string is stored as a terminated string of length zero, so readers of the element
    // find a valid pointer and not null.
    EXPECT_STREQ(last_data<RuvTextData>(1)->string, "");
    PText3(1, 2, 3, "t3");
    EXPECT_FLOAT_EQ(last_data<RuvTextData>(1)->z, 3);

    // The 2D set takes four floats per string, so the second string's values start at index 4 and
    // refs[6] is the third of them.
    const float refs[8] = {0, 0, 0.1f, 0.1f, 1, 1, 0.2f, 0.2f};
    // Two strings packed one after the other: 3 characters and a zero, twice, make sizeof 8. The
    // second string therefore starts at offset 4.
    const char strings[] = "one\0two";
    PAnnotTextSet(2, refs, sizeof strings, strings);
    RuvAnnotTextSetData *s = last_data<RuvAnnotTextSetData>(1);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(s->size, 8);
    EXPECT_FLOAT_EQ(s->refs[6], 0.2f);
    EXPECT_STREQ(s->strings + 4, "two");
    expect_array(last_element(1), s->refs);
    expect_array(last_element(1), s->strings);
    // A buffer without its last terminator is still ended inside the element.
    PAnnotTextSet3(1, refs, 3, "abc");
    // The size of 3 passed above leaves out the literal's own terminator, so the zero that ends
    // this string has to come from the element.
    EXPECT_STREQ(last_data<RuvAnnotTextSetData>(1)->strings, "abc");
    EXPECT_EQ(types(1), (std::vector<int>{0, 1, 8, 9, 30, 31}));
    PCloseStruct();
}

TEST_F(Structure, SetsWithData)
{
    POpenStruct(1);
    // Each entry is the index of a line's last point, not a length: the first line has points 0
    // and 1, the second 2 and 3. The last entry plus one gives the 4 points to copy.
    const int ends[2] = {1, 3};
    const float x[4] = {0, 1, 2, 3}, y[4] = {4, 5, 6, 7}, z[4] = {8, 9, 10, 11};
    const int colors[4] = {5, 7, 9, 11};
    PPolylineSetWData(1, 0, 2, ends, x, y, colors);
    RuvPolylineSetData *p = last_data<RuvPolylineSetData>(1);
    EXPECT_EQ(p->lines, 2);
    EXPECT_EQ(p->ends[1], 3);
    // The colours follow the coordinates as floats: 4 x values, 4 y values, then the integers 5,
    // 7, 9, 11 at indices 8 to 11.
    EXPECT_EQ(std::vector<float>(p->coords + 8, p->coords + 12), (std::vector<float>{5, 7, 9, 11}));
    PPolylineSetWData3(0, 0, 2, ends, x, y, z, nullptr);
    p = last_data<RuvPolylineSetData>(1);
    // In the 3D form z takes the third run, so index 8 now holds z[0], which is 8, where the 2D
    // element with colours had its first colour.
    EXPECT_EQ(p->coords[8], 8);

    PFillAreaSet(2, ends, x, y);
    PFillAreaSet3(2, ends, x, y, z);
    PHollowFillAreaSet3(2, ends, x, y, z);
    // Only the hollow set, added last, is looked at here. It uses the same data type as the two
    // other sets but has its own element type, 29 in the list at the end.
    RuvFillAreaSetData *f = last_data<RuvFillAreaSetData>(1);
    EXPECT_EQ(f->sets, 2);
    EXPECT_EQ(f->coords[11], 11);

    // Facet flag 2 (a normal per set), vertex flag 1 (x, y, z, colour).
    const float facets[6] = {0, 0, 1, 0, 1, 0};
    // Vertex flag 1 means 4 floats per vertex, and the ends give 4 vertices, so 16 values are
    // needed. Each value equals its index, so a wrong offset or a short copy shows up directly.
    std::vector<float> vertices(16);
    for (int i = 0; i < 16; i++)
        vertices[i] = static_cast<float>(i);
    PFillAreaSetWData3(2, 1, 0, facets, 2, ends, vertices.data());
    RuvFillAreaSetWData *w = last_data<RuvFillAreaSetWData>(1);
    // Two normals of 3 floats are stored; index 4 is the y component of the second one, so this
    // fails if only the first normal was copied.
    EXPECT_EQ(w->facets[4], 1);
    EXPECT_EQ(w->vertices[15], 15);
    expect_array(last_element(1), w->ends);
    expect_array(last_element(1), w->facets);
    expect_array(last_element(1), w->vertices);

    PFillAreaWData(1, 3, 0, facets, 2, vertices.data());
    RuvFillAreaData *fa = last_data<RuvFillAreaData>(1);
    EXPECT_EQ(fa->vertices[11], 11);  // 2 vertices of 6 floats
    EXPECT_EQ(fa->facet[0], 0);

    const int corners[6] = {0, 1, 2, 2, 1, 3};
    PTriMeshWData3(0, 2, 2, 2, 0, corners, nullptr, vertices.data());
    RuvTriMeshData *t = last_data<RuvTriMeshData>(1);
    // Six indices make two triangles of three corners. Checking the last one shows that the copy
    // covers both triangles.
    EXPECT_EQ(t->corners[5], 3);
    EXPECT_EQ(t->vertex_data[11], 11);

    PDisjointPolyline(2, x, y);
    RuvDisjointData *dj = last_data<RuvDisjointData>(1);
    EXPECT_EQ(dj->segments, 2);
    // Each segment has two points of its own, so 2 segments take 4 points and y starts at index 4
    // with the value 4.
    EXPECT_EQ(dj->coords[4], 4);
    PDisjointPolyline3(1, x, y, z);
    // One segment is 2 points: x at 0 and 1, y at 2 and 3, z from 4 on. Index 4 is therefore z[0]
    // = 8.
    EXPECT_EQ(last_data<RuvDisjointData>(1)->coords[4], 8);
    EXPECT_EQ(types(1), (std::vector<int>{4, 5, 14, 15, 29, 17, 12, 23, 20, 21}));
    PCloseStruct();
}

TEST_F(Structure, CellArray)
{
    POpenStruct(1);
    const int colors[6] = {1, 2, 3, 4, 5, 6};
    // The corners are passed as x0, y0, x1, y1 but stored by axis, x in p and y in q. The grid is
    // 3 by 2 and the block starts at column 1, row 0, with 2 columns and 2 rows.
    PCellArray(0, 0.5, 1, 1.5, 3, 2, 1, 0, 2, 2, colors);
    RuvCellArrayData *c = last_data<RuvCellArrayData>(1);
    EXPECT_FLOAT_EQ(c->p[0], 0);    // x0
    EXPECT_FLOAT_EQ(c->p[1], 1);    // x1
    EXPECT_FLOAT_EQ(c->q[0], 0.5);  // y0
    EXPECT_FLOAT_EQ(c->q[1], 1.5);  // y1
    EXPECT_EQ(c->columns, 3);
    EXPECT_EQ(c->first_column, 1);
    EXPECT_EQ(c->block_rows, 2);
    // Index 5 is the last cell of the full 3 by 2 grid. Unlike the meshes, a cell array keeps the
    // whole colour grid next to the block that selects from it.
    EXPECT_EQ(c->colors[5], 6);
    PCloseStruct();
}

// Meshes keep the index window of the caller's grid.
TEST_F(Structure, MeshWindows)
{
    POpenStruct(1);
    // A 4 x 3 grid; the window is columns 1..3, rows 1..2.
    float x[12], y[12], z[12], vn[36];
    int vc[12], fc[6];
    // Every value encodes its grid index i, with a different offset for each array, so an expected
    // number tells both which array and which grid point it was copied from.
    for (int i = 0; i < 12; i++) {
        x[i] = static_cast<float>(i);
        y[i] = static_cast<float>(100 + i);
        z[i] = static_cast<float>(200 + i);
        vc[i] = 10 + i;
        for (int k = 0; k < 3; k++)
            vn[3 * i + k] = static_cast<float>(i);
    }
    for (int i = 0; i < 6; i++)
        fc[i] = 50 + i;  // 3 x 2 cells
    PQuadMeshWData(1, 1, 4, 3, 1, 1, 3, 2, 0, fc, x, y, vc);
    RuvMeshData *m = last_data<RuvMeshData>(1);
    EXPECT_EQ(m->columns, 3);
    EXPECT_EQ(m->rows, 2);
    // Grid index is row * 4 + column. The window starts at 1 * 4 + 1 = 5 and takes 3 values, then
    // jumps a full row of 4 to index 9, so the value 8 in column 0 is skipped.
    EXPECT_EQ(std::vector<float>(m->x, m->x + 6), (std::vector<float>{5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(std::vector<int>(m->vertex_colors, m->vertex_colors + 6),
              (std::vector<int>{15, 16, 17, 19, 20, 21}));
    // Cells (1,1) and (2,1) of a grid with 3 cells per row.
    EXPECT_EQ(std::vector<int>(m->facet_colors, m->facet_colors + 2), (std::vector<int>{54, 55}));
    // Arrays the caller did not supply stay null in the element, and that is how a reader can tell
    // absent data from zeros.
    EXPECT_EQ(m->z, nullptr);
    EXPECT_EQ(m->vertex_normals, nullptr);

    PQuadMeshWData3(0, 2, 4, 3, 1, 1, 3, 2, 0, nullptr, nullptr, x, y, z, nullptr, vn);
    m = last_data<RuvMeshData>(1);
    // Entry 3 is the first point of the window's second row: grid index 9, hence 200 + 9.
    EXPECT_EQ(m->z[3], 209);
    // Point 5 is the window's last one, grid index 11, and its normal holds 11 in all three
    // components. The window must be applied per point, with three floats moved for each.
    EXPECT_EQ(m->vertex_normals[3 * 5 + 2], 11);
    EXPECT_EQ(m->facet_colors, nullptr);
    EXPECT_EQ(m->vertex_colors, nullptr);
    // The casts to a common pointer type are needed because the list mixes members and is walked
    // with one loop variable.
    for (const void *a : {static_cast<const void *>(m->x), static_cast<const void *>(m->y),
                          static_cast<const void *>(m->z), static_cast<const void *>(m->vertex_normals)})
        expect_array(last_element(1), a);

    PRectMeshWData(0, 1, 4, 3, 1, 1, 3, 2, 0, nullptr, x, y, vc);
    m = last_data<RuvMeshData>(1);
    // A rectangular mesh has one x per column and one y per row, not one per point. The window
    // thus takes x[1] to x[3] and y[1] to y[2], which are 101 and 102.
    EXPECT_EQ(std::vector<float>(m->x, m->x + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(m->y, m->y + 2), (std::vector<float>{101, 102}));
    PRectMeshWData3(0, 0, 4, 3, 0, 0, 4, 3, 0, nullptr, nullptr, x, y, z, nullptr, nullptr);
    m = last_data<RuvMeshData>(1);
    // With the window covering the full 4 by 3 grid all 12 heights are kept; z has a value per
    // point even though x and y do not.
    EXPECT_EQ(m->z[11], 211);
    EXPECT_EQ(types(1), (std::vector<int>{24, 25, 26, 27}));
    PCloseStruct();
}

// A window reaching past the caller's rows would be read from beyond the
// caller's arrays: each mesh call refuses it and adds nothing.  The arrays
// here are exactly row length x rows long, so a read past them is seen by
// the address checker.
TEST_F(Structure, MeshWindowBeyondTheRowLengthIsRefused)
{
    const int row_length = 3, grid_rows = 2;
    std::vector<float> x(row_length * grid_rows, 0.5f), y = x, z = x, normals(3 * x.size(), 1);
    std::vector<int> colors(x.size(), 2);
    // A window fits when first_column + columns is at most the row length of 3. Each case adds up
    // to 4, but gets there by a different route: too wide, starting past the end, or shifted.
    struct Case {
        const char *name;
        int first_column, columns;
    } cases[] = {
        {"one column too many", 0, 4},
        {"a first column past the row", 3, 1},
        {"a window shifted past the end", 2, 2},
    };
    POpenStruct(1);
    for (const Case &c : cases) {
        // The cases share the same check lines, so the trace is what names the failing case in the
        // output.
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        PQuadMeshWData(1, 1, row_length, grid_rows, c.first_column, 0, c.columns, 2, 0,
                       colors.data(), x.data(), y.data(), colors.data());
        PQuadMeshWData3(3, 3, row_length, grid_rows, c.first_column, 0, c.columns, 2, 0,
                        colors.data(), normals.data(), x.data(), y.data(), z.data(),
                        colors.data(), normals.data());
        PRectMeshWData(0, 0, row_length, grid_rows, c.first_column, 0, c.columns, 2, 0, nullptr,
                       x.data(), y.data(), nullptr);
        PRectMeshWData3(0, 2, row_length, grid_rows, c.first_column, 0, c.columns, 2, 0, nullptr,
                        nullptr, x.data(), y.data(), z.data(), nullptr, normals.data());
        // One capture spans the four calls, so the text checks that each one prints its own name,
        // exactly once and in call order.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "PQuadMeshWData: Ignoring function, the index window lies beyond the row "
                  "length.\n"
                  "PQuadMeshWData3: Ignoring function, the index window lies beyond the row "
                  "length.\n"
                  "PRectMeshWData: Ignoring function, the index window lies beyond the row "
                  "length.\n"
                  "PRectMeshWData3: Ignoring function, the index window lies beyond the row "
                  "length.\n");
    }
    // Checked after all three cases, twelve refused calls in total, none of which may leave an
    // element behind.
    EXPECT_TRUE(types(1).empty());
    // The whole row is a window that fits.
    PQuadMeshWData(1, 1, row_length, grid_rows, 1, 0, 2, 2, 0, colors.data(), x.data(), y.data(),
                   colors.data());
    // The accepted window is columns 1 and 2: 1 + 2 equals the row length of 3, the largest sum
    // allowed. This guards the boundary against a check that is one too strict.
    EXPECT_EQ(types(1), (std::vector<int>{24}));
    PCloseStruct();
}

TEST_F(Structure, Polyhedron)
{
    POpenStruct(1);
    const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    // Ends are indices of a face's last corner. The stored lengths are differences: 2 + 1 = 3 for
    // the first face and 5 - 2 = 3 for the second.
    const int ends[2] = {2, 5};  // a triangle and a triangle
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    const int fc[2] = {3, 4}, vc[4] = {5, 6, 7, 8};
    PPolyHedronWData(1, 1, 0, 2, fc, nullptr, 4, x, y, ends, corners, vc, nullptr);
    RuvPolyhedronData *p = last_data<RuvPolyhedronData>(1);
    EXPECT_EQ(p->faces, 2);
    EXPECT_EQ(p->face_lengths[0], 3);
    EXPECT_EQ(p->face_lengths[1], 3);
    EXPECT_EQ(p->corners[5], 3);
    EXPECT_EQ(p->facet_colors[1], 4);
    EXPECT_EQ(p->vertex_colors[3], 8);
    // The facet flag and array supply colours only, so the normals stay null.
    EXPECT_EQ(p->facet_normals, nullptr);
    expect_array(last_element(1), p->face_lengths);
    expect_array(last_element(1), p->vertex_colors);
    PCloseStruct();
}

TEST_F(Structure, PolyhedronFacesNeverClaimMoreCornersThanStored)
{
    POpenStruct(1);
    const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    // Plain differences would give 2 + 1 replaced by 5 + 1 = 6 corners for the first face and 2 -
    // 5 = -3 for the second, so the lengths have to be limited to what was copied.
    const int ends[2] = {5, 2};  // not increasing: only corners 0..2 are given
    const int corners[3] = {0, 1, 2};
    PPolyHedronWData(0, 0, 0, 2, nullptr, nullptr, 4, x, y, ends, corners, nullptr, nullptr);
    RuvPolyhedronData *p = last_data<RuvPolyhedronData>(1);
    // Only the sum is fixed, not how the corners are split between the faces. It must match the 3
    // stored corners, as anyone walking the faces by their lengths would otherwise run past the
    // array.
    EXPECT_EQ(p->face_lengths[0] + p->face_lengths[1], 3);
    EXPECT_EQ(p->corners[2], 2);
    PCloseStruct();
}

TEST_F(Structure, AttributeElements)
{
    POpenStruct(1);
    PSetLineStyle(2);
    PSetLineWidth(1.5);
    PSetAnnotTextAlign(2, 3);
    PSetCharUpVector(-1, 0);
    PSetAreaProperties(0.1, 0.2, 0.3, 1, 5, 10, 0.5, 9);
    const int on[2] = {0, 3}, off[1] = {2};
    PSetLightSourceState(2, on, 1, off);
    const float plane[4] = {1, 0, 0, -0.5f};
    PSetClipPlane(2, plane, 1);
    PSetDefaultZValue(0.25f);
    const float m9[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PSetGlobalTransform(m9);
    // Has to be read here, before the next two calls append elements and the matrix is no longer
    // the last one.
    RuvMatrixData *g = last_data<RuvMatrixData>(1);
    // The 3 by 3 matrix is widened to 4 by 4: its third row and column move to the fourth, and a
    // unit row and column is put in for z. So m9[2] = 3 lands at index 3 and m9[6] = 7 at index
    // 12.
    EXPECT_EQ(std::vector<float>(g->m, g->m + 16),
              (std::vector<float>{1, 2, 0, 3, 4, 5, 0, 6, 0, 0, 1, 0, 7, 8, 0, 9}));
    PExecuteStruct(7);
    PReferenceStruct(8);

    std::vector<int> t = types(1);
    EXPECT_EQ(t, (std::vector<int>{50, 51, 58, 68, 76, 77, 80, 83, 91, 94, 95}));
    // From here the elements are visited in call order, and each cast depends on that order. A
    // call inserted above needs a matching step here, or the later casts read the wrong data type.
    RuvElement *e = ruv_struct_first(1);
    EXPECT_EQ(static_cast<RuvIntData *>(ruv_element_data(e))->value, 2);
    e = e->next;
    EXPECT_FLOAT_EQ(static_cast<RuvFloatData *>(ruv_element_data(e))->value, 1.5f);
    e = e->next;
    EXPECT_EQ(static_cast<RuvInt2Data *>(ruv_element_data(e))->v, 3);
    e = e->next;
    EXPECT_FLOAT_EQ(static_cast<RuvFloat2Data *>(ruv_element_data(e))->x, -1);
    e = e->next;
    RuvAreaPropertiesData *a = static_cast<RuvAreaPropertiesData *>(ruv_element_data(e));
    EXPECT_EQ(a->specular_color, 5);
    EXPECT_EQ(a->extra, 9);
    EXPECT_FLOAT_EQ(a->transparency, 0.5f);
    e = e->next;
    RuvLightStateData *l = static_cast<RuvLightStateData *>(ruv_element_data(e));
    EXPECT_EQ(l->on[1], 3);
    EXPECT_EQ(l->off[0], 2);
    e = e->next;
    RuvClipPlaneData *c = static_cast<RuvClipPlaneData *>(ruv_element_data(e));
    EXPECT_EQ(c->index, 2);
    EXPECT_FLOAT_EQ(c->plane[3], -0.5f);
    e = e->next;
    EXPECT_FLOAT_EQ(static_cast<RuvFloatData *>(ruv_element_data(e))->value, 0.25f);
    PCloseStruct();
}

TEST_F(Structure, EveryAttributeCallMakesItsType)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Types missing here,
    // such as 76, 77 and 80, are covered by the attribute test above.
    struct Case {
        void (*call)();
        int type;
    } cases[] = {
        {[] { PSetLineStyle(1); }, 50},        {[] { PSetLineWidth(1); }, 51},
        {[] { PSetLineColorIndex(1); }, 52},   {[] { PSetLineShadeMethod(1); }, 53},
        {[] { PSetMarkerType(1); }, 54},       {[] { PSetMarkerScale(1); }, 55},
        {[] { PSetMarkerColorIndex(1); }, 56}, {[] { PSetAnnotStyle(1); }, 57},
        {[] { PSetAnnotTextAlign(1, 1); }, 58}, {[] { PSetAnnotCharHeight(1); }, 59},
        {[] { PSetAnnotCharUpVector(0, 1); }, 60}, {[] { PSetAnnotTextPath(0); }, 61},
        {[] { PSetTextFont(1); }, 62},         {[] { PSetTextPrecision(1); }, 63},
        {[] { PSetCharExpansion(1); }, 64},    {[] { PSetCharSpacing(0); }, 65},
        {[] { PSetTextColorIndex(1); }, 66},   {[] { PSetCharHeight(1); }, 67},
        {[] { PSetCharUpVector(0, 1); }, 68},  {[] { PSetTextPath(0); }, 69},
        {[] { PSetTextAlignment(1, 1); }, 70}, {[] { PSetInteriorStyle(1); }, 71},
        {[] { PSetInteriorStyleIndex(1); }, 72}, {[] { PSetInteriorColorIndex(1); }, 73},
        {[] { PSetInteriorShadingMethod(1); }, 74}, {[] { PSetInteriorReflect(1); }, 75},
        {[] { PSetZBufferMode(1); }, 78},      {[] { PSetCullMode(1); }, 79},
        {[] { PClearClipPlane(-1); }, 81},     {[] { PSetFrontFaceMode(1); }, 82},
        {[] { PSetViewIndex(1); }, 90},        {[] { PSetGlobalTransform3(nullptr); }, 92},
        {[] { PUserDefined(nullptr, nullptr, nullptr); }, 85},
        {[] { PLabel(1); }, 93},
    };
    POpenStruct(1);
    for (const Case &c : cases) {
        c.call();
        // Checked after each call and not once at the end, so a failure belongs to a single call.
        // Null arguments, as in PUserDefined, must still give an element.
        EXPECT_EQ(last_element(1)->type, c.type);
    }
    PCloseStruct();
}

TEST_F(Structure, CloseEmptyKeepsIdWithoutMemory)
{
    POpenStruct(4);
    PCloseStruct();
    RuvStructure *s = ruv_struct_find(4);
    // A fatal check, because the lines after it read through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->memory, nullptr);
    EXPECT_EQ(s->first, nullptr);
    POpenWorkstation(1, nullptr, 8);
    PPostStruct(1, 4, 1);
    // Drops what opening and posting wrote, leaving only the redraw to compare.
    rec::log.clear();
    PUpdateWorkstation(1, 0);
    // The empty structure is still visited in the redraw, with no element lines between its start
    // and the end of the frame.
    EXPECT_EQ(rec::log, (std::vector<std::string>{"redraw 1", "struct 1 eye 1", "end_frame 1"}));
}

TEST_F(Structure, ReopenAppendsAndPointerZeroInsertsFirst)
{
    POpenStruct(1);
    PLabel(1);
    PLabel(2);
    PCloseStruct();
    EXPECT_EQ(ruv_struct_state, RUV_STCL);
    POpenStruct(1);
    EXPECT_EQ(ruv_struct_state, RUV_STOP);
    // Reopening puts the pointer at the last element, so new elements are appended and nothing is
    // replaced.
    EXPECT_EQ(ruv_element_position(), 2);
    PLabel(3);
    PSetElementPointer(0);
    PLabel(0);
    // Insertion at position 0 goes before the first element, and the pointer moves on to the new
    // one, now number 1.
    EXPECT_EQ(ruv_element_position(), 1);
    PCloseStruct();
    EXPECT_EQ(labels(1), (std::vector<int>{0, 1, 2, 3}));
    RuvStructure *s = ruv_struct_find(1);
    // Inserting at the front changes the head of the list, so both ends are checked for a clean
    // null link.
    EXPECT_EQ(s->first->prev, nullptr);
    EXPECT_EQ(s->last->next, nullptr);
}

TEST_F(Structure, ElementPointerMoves)
{
    POpenStruct(1);
    for (int i = 1; i <= 5; i++)
        PLabel(i);
    // Positions are held within 0 and the element count, here 5: -3 becomes 0 and 9 becomes 5.
    // Position 0 means before the first element.
    PSetElementPointer(-3);
    EXPECT_EQ(ruv_element_position(), 0);
    PSetElementPointer(9);
    EXPECT_EQ(ruv_element_position(), 5);
    PSetElementPointer(2);
    EXPECT_EQ(ruv_element_position(), 2);
    POffsetElementPointer(-10);
    EXPECT_EQ(ruv_element_position(), 0);
    POffsetElementPointer(3);
    EXPECT_EQ(ruv_element_position(), 3);
    // Offsets are limited in the same way: 3 + 10 = 13 stops at 5.
    POffsetElementPointer(10);
    EXPECT_EQ(ruv_element_position(), 5);
    PCloseStruct();
}

TEST_F(Structure, PointerAtLabel)
{
    POpenStruct(1);
    PLabel(10);
    // A polyline of no points with null arrays still makes an element, so the labels sit at
    // positions 1, 3 and 5.
    PPolyline(0, nullptr, nullptr);
    PLabel(20);
    PPolyline(0, nullptr, nullptr);
    PLabel(30);
    PSetElementPointer(1);
    PSetElementPointerAtLabel(30);
    EXPECT_EQ(ruv_element_position(), 5);
    PSetElementPointerAtLabel(20);  // wraps around
    EXPECT_EQ(ruv_element_position(), 3);
    PSetElementPointerAtLabel(20);  // on the label itself: stays
    EXPECT_EQ(ruv_element_position(), 3);
    // An unknown label leaves the pointer where it was.
    PSetElementPointerAtLabel(99);
    EXPECT_EQ(ruv_element_position(), 3);
    // Insertion after a label found this way goes right after it.
    PLabel(25);
    PCloseStruct();
    EXPECT_EQ(labels(1), (std::vector<int>{10, 20, 25, 30}));
}

// A label carried by several elements is found forward from the pointer,
// wrapping; once only one carries it, from anywhere; labels stay with their
// structure across closing, reopening, deletion and emptying.
TEST_F(Structure, PointerAtRepeatedLabel)
{
    POpenStruct(1);
    PLabel(7);   // 1
    PLabel(8);   // 2
    PLabel(7);   // 3
    PLabel(9);   // 4
    PLabel(7);   // 5
    PCloseStruct();
    POpenStruct(2);
    // The same label 8 as in structure 1, to show later that searches and deletions there do not
    // touch this one.
    PLabel(8);
    PCloseStruct();

    POpenStruct(1);
    // Label 7 sits at 1, 3 and 5. The search includes the current element, so from 3 it stays at
    // 3, while from 4 it goes on to 5. From 5, label 8 is reached at 2 by wrapping.
    const struct {
        int from, label, at;
    } cases[] = {{0, 7, 1}, {1, 7, 1}, {2, 7, 3}, {3, 7, 3}, {4, 7, 5}, {5, 8, 2}, {4, 7, 5}, {0, 9, 4}};
    for (const auto &c : cases) {
        PSetElementPointer(c.from);
        PSetElementPointerAtLabel(c.label);
        EXPECT_EQ(ruv_element_position(), c.at) << "from " << c.from << " label " << c.label;
    }
    // Take out the first and last 7: the middle one is found from anywhere.
    PSetElementPointer(5);
    // The later 7 goes first, so that removing it does not shift the position of the earlier one.
    PDeleteElement();
    PSetElementPointer(1);
    PDeleteElement();  // now 8 7 9
    for (int from = 0; from <= 3; from++) {
        PSetElementPointer(from);
        PSetElementPointerAtLabel(7);
        EXPECT_EQ(ruv_element_position(), 2) << "from " << from;
    }
    // The two labels themselves stay; only what lies between them is removed, and its label must
    // no longer be found.
    PDeleteElementsBetweenLabels(8, 9);  // takes the 7 out: 8 9
    PSetElementPointer(0);
    PSetElementPointerAtLabel(7);
    EXPECT_EQ(ruv_element_position(), 0);
    // The failed search left the pointer at 0, so this label is inserted in front.
    PLabel(7);  // 7 8 9
    PCloseStruct();

    POpenStruct(1);
    PSetElementPointer(3);
    PSetElementPointerAtLabel(7);
    EXPECT_EQ(ruv_element_position(), 1);
    PEmptyStruct(1);
    // Structure 2 still has a label 8, but the search is confined to the open structure, which is
    // now empty.
    PSetElementPointerAtLabel(8);
    EXPECT_EQ(ruv_element_position(), 0);
    PCloseStruct();
    EXPECT_EQ(labels(2), (std::vector<int>{8}));
    POpenStruct(2);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(8);
    EXPECT_EQ(ruv_element_position(), 1);
    PCloseStruct();
}

// Shared by the deletion tests: each sets freed_count to 0 first, and the array has room for 8
// calls between resets. The recorded value tells which element was freed and in what order.
int freed_data[8];
int freed_count = 0;
void record_free(void *data)
{
    // Reads the user data as an int, so elements using this function have to carry a pointer to
    // one.
    freed_data[freed_count++] = *static_cast<int *>(data);
}
int user_values[4] = {100, 200, 300, 400};

TEST_F(Structure, DeleteElement)
{
    freed_count = 0;
    POpenStruct(1);
    PLabel(1);
    PUserDefined(nullptr, record_free, &user_values[0]);
    PLabel(2);
    PSetElementPointer(2);
    PDeleteElement();
    // After a deletion the pointer falls back to the element before, here from 2 to 1, so a second
    // deletion takes label 1.
    EXPECT_EQ(ruv_element_position(), 1);
    EXPECT_EQ(freed_count, 1);
    EXPECT_EQ(freed_data[0], 100);
    PDeleteElement();
    EXPECT_EQ(ruv_element_position(), 0);
    PDeleteElement();  // at position 0: nothing
    EXPECT_EQ(types(1), (std::vector<int>{93}));
    // The mark ring still finds the remaining label.
    PSetElementPointerAtLabel(2);
    EXPECT_EQ(ruv_element_position(), 1);
    PCloseStruct();
}

TEST_F(Structure, DeleteBetweenLabels)
{
    freed_count = 0;
    POpenStruct(1);
    PLabel(1);
    PPolyline(0, nullptr, nullptr);
    PUserDefined(nullptr, record_free, &user_values[1]);
    PLabel(5);
    PPolyline(0, nullptr, nullptr);
    PLabel(2);
    PPolyline(0, nullptr, nullptr);

    PDeleteElementsBetweenLabels(3, 3);  // missing: nothing
    EXPECT_EQ(types(1).size(), 7u);
    // From 7 the search for label 2 wraps back to 6. Both labels resolve to that element, leaving
    // nothing between them.
    PSetElementPointer(7);
    PDeleteElementsBetweenLabels(2, 2);  // the same label: nothing, pointer to it
    EXPECT_EQ(types(1).size(), 7u);
    EXPECT_EQ(ruv_element_position(), 6);

    // Searched from the current label 2, label 1 is found only after the
    // end of the structure; the pair is still taken in structure order.
    PDeleteElementsBetweenLabels(2, 1);
    // Elements 2 to 5 are gone: a polyline, the user element, label 5 and a polyline. Both labels
    // and the polyline after label 2 remain, and the pointer ends on the earlier label.
    EXPECT_EQ(types(1), (std::vector<int>{93, 93, 2}));
    EXPECT_EQ(labels(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(ruv_element_position(), 1);
    EXPECT_EQ(freed_count, 1);
    EXPECT_EQ(freed_data[0], 200);
    // The deleted label's mark is gone too.
    PSetElementPointerAtLabel(5);
    EXPECT_EQ(ruv_element_position(), 1);
    PCloseStruct();
    // Two marks are left: the labels 1 and 2.
    RuvStructure *st = ruv_struct_find(1);
    // Different first and last marks show that the ring holds more than one entry.
    EXPECT_NE(st->ring_first, nullptr);
    EXPECT_NE(st->ring_first, st->ring_last);
}

TEST_F(Structure, EmptyAndDelete)
{
    freed_count = 0;
    POpenStruct(1);
    PUserDefined(nullptr, record_free, &user_values[2]);
    // No free function is given here, so deleting this element must not record 400 for it.
    PUserDefined(nullptr, nullptr, &user_values[3]);
    PCloseStruct();
    POpenStruct(2);
    PUserDefined(nullptr, record_free, &user_values[3]);
    PLabel(1);
    PEmptyStruct(2);  // the open one: continues open and empty
    EXPECT_EQ(ruv_struct_state, RUV_STOP);
    EXPECT_EQ(ruv_element_position(), 0);
    PLabel(9);
    EXPECT_EQ(labels(2), (std::vector<int>{9}));
    PCloseStruct();
    PDeleteStruct(1);
    EXPECT_EQ(freed_count, 2);
    // 400 comes from emptying structure 2, which happened first, and 300 from deleting structure
    // 1.
    EXPECT_EQ(freed_data[0], 400);
    EXPECT_EQ(freed_data[1], 300);
    // Deletion drops the elements and their memory but keeps the id known, with an empty list.
    EXPECT_TRUE(ruv_struct_known(1));
    EXPECT_EQ(ruv_struct_first(1), nullptr);
    EXPECT_EQ(ruv_struct_find(1)->memory, nullptr);
    // Emptying an unknown id must not create it, as the check after it confirms.
    PEmptyStruct(77);  // unknown: nothing
    EXPECT_FALSE(ruv_struct_known(77));
}

TEST_F(Structure, StoreGrowsAndKeepsIndices)
{
    for (int id = 0; id < 200; id++) {
        POpenStruct(1000 + id);
        PLabel(id);
        PCloseStruct();
    }
    EXPECT_EQ(ruv_struct_count(), 200);
    // An index is the order of creation, counted from 0, and must stay the same while the store
    // grows. The labels then show that the contents survived as well.
    EXPECT_EQ(ruv_struct_index(1000 + 150), 150);
    EXPECT_EQ(labels(1000 + 150), (std::vector<int>{150}));
}

// A structure may be traversed while it is open: the list is always whole.
TEST_F(Structure, OpenStructureCanBeTraversed)
{
    POpenWorkstation(1, nullptr, 8);
    POpenStruct(1);
    PLabel(1);
    PPostStruct(1, 1, 0);
    // The second label goes in front of the first while the structure is open and posted, so the
    // traversal must follow the links and not the order of creation.
    PSetElementPointer(0);
    PLabel(0);
    rec::log.clear();
    PUpdateWorkstation(1, 0);
    EXPECT_EQ(rec::lines("el 93"), (std::vector<std::string>{"el 93 label 0", "el 93 label 1"}));
    PCloseStruct();
}

}  // namespace
