// Seeding: factors, refused sizes, empty and reversed blocks, repeatable
// drawings, seed counts of tetrahedral blocks and ribbon start points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawn.h"
#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

// Checks how streams and ribbons are seeded: the step and tolerance derived from extents and
// speeds, the sizes a StreamRecord accepts, and how many lines are traced on small generated
// blocks. A record is sized with stream_record_size first and then handed to a seeding call, whose
// drawing goes between drawn_begin and PCloseStruct, with drawn_reset afterwards. The record's
// traced counter adds up over calls, so the tests compare it or set it back to 0. draw_quad wraps
// this sequence for 2-D blocks and returns plain coordinates.
TEST(Seeding, Factors)
{
    float step, tol;
    // A zero component gives its axis 100000; the step comes from the other.
    stream_factors2(2, 1, 0, 0, -2, 4, &step, &tol);
    // The y extent 1 is divided by the largest speed 4 (from the range -2 to 4) and by 50, giving
    // 0.005. That is far below the 100000 of the motionless x axis, so the smaller value wins.
    EXPECT_FLOAT_EQ(step, 1.0f / (4 * 50));
    EXPECT_FLOAT_EQ(tol, 2);  // the thinning tolerance, a share of the largest extent
    stream_factors3(1, 1, 1, 0, 0, 0, 0, 0, 0, &step, &tol);
    EXPECT_FLOAT_EQ(step, 100000);
    stream_factors3(4, 4, 1, -1, 1, -1, 1, -1, 1, &step, &tol);
    EXPECT_FLOAT_EQ(step, 1.0f / 100);  // z divides by 100
    EXPECT_FLOAT_EQ(tol, 4);
}

TEST(Seeding, RefusedSizes)
{
    StreamRecord rec;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream_record_size(&rec, 0, 1, false), -1);
    // One point per line fails only because the last argument asks for a ribbon; the stream tests
    // below pass the same 1 with false and get 0.
    EXPECT_EQ(stream_record_size(&rec, 10, 1, true), -1);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("maxsteps must be at least 1"), std::string::npos);
    EXPECT_NE(out.find("numpoints must be at least 2"), std::string::npos);
    EXPECT_EQ(stream_record_size(&rec, 10, 4, true), 0);
    // Room for maxsteps points on each line: 10 x 4 = 40, with one count per line.
    EXPECT_EQ(rec.x.size(), 40u);
    EXPECT_EQ(rec.counts.size(), 4u);
}

// Counterclockwise turn about (1, 1), the middle of the 2 x 2 blocks below. v[2] is set too
// because the tetrahedral block has three components.
void rotation(double x, double y, double, double v[4])
{
    v[0] = -(y - 1);
    v[1] = x - 1;
    v[2] = 0;
}

std::vector<std::vector<float>> draw_quad(const QMD *b, StreamRecord *rec, int id)
{
    drawn_begin(id);
    // The 50 steps match the size the caller gave rec.
    EXPECT_EQ(qm2_seed_streams(b, 1, STREAM_RK4, 0.01f, 50, 0.001f, rec), 0);
    std::vector<std::vector<float>> out;
    PCloseStruct();
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next) {
        const RuvPolylineSetData *p = static_cast<const RuvPolylineSetData *>(ruv_element_data(e));
        // Each element is read as a single uncoloured 2-D line: ends[0] is the index of its last
        // point, so there are ends[0] + 1 points of two floats. They are copied out before
        // drawn_reset.
        out.emplace_back(p->coords, p->coords + 2 * (p->ends[0] + 1));
    }
    drawn_reset();
    return out;
}

TEST(Seeding, SameDrawingTwiceAndEmptyBlocks)
{
    auto q = rect_block({axis(0, 2, 11), axis(0, 2, 11)}, rotation, 2);
    StreamRecord rec;
    ASSERT_EQ(stream_record_size(&rec, 50, 1, false), 0);
    auto first = draw_quad(&q->qmd, &rec, 1);
    const long traced = rec.traced;
    // The block's area is 2 x 2 = 4, yet about 200 streams are expected, so the number does not
    // scale with the area.
    EXPECT_GT(traced, 150);  // about density x 200
    EXPECT_LT(traced, 250);
    // Exact float equality: the second run must place the same seeds in the same order, although
    // it draws into another structure.
    EXPECT_EQ(draw_quad(&q->qmd, &rec, 2), first);
    EXPECT_EQ(rec.traced, 2 * traced);

    // Zero area, and coordinates running backwards: no seeds.
    auto flat = rect_block({axis(0, 2, 11), axis(1, 1, 2)}, rotation, 2);
    auto back = rect_block({axis(2, 0, 11), axis(0, 2, 11)}, rotation, 2);
    rec.traced = 0;
    EXPECT_TRUE(draw_quad(&flat->qmd, &rec, 3).empty());
    EXPECT_TRUE(draw_quad(&back->qmd, &rec, 4).empty());
    EXPECT_EQ(rec.traced, 0);
}

// The 4 x 4 x 4 hexahedra of a unit grid cut into five tetrahedra each.
std::unique_ptr<UcdBlock> tet_block()
{
    auto h = ucd3_block(axis(0, 1, 5), axis(0, 2, 5), axis(0, 1, 5), rotation, 3);
    auto t = std::make_unique<UcdBlock>();
    for (int a = 0; a < 3; a++) {
        t->coord[a] = h->coord[a];
        t->vals[a] = h->vals[a];
    }
    // The first four tetrahedra each cut off one corner (0, 2, 5 and 7), and the last is the
    // middle that remains. The step of 8 below relies on the source block holding hexahedra only.
    const int cut[5][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 4, 6, 7}, {1, 3, 4, 6}};
    for (size_t z = 0; z < h->nodelist.size(); z += 8)
        for (const auto &c : cut)
            for (int k : c) t->nodelist.push_back(h->nodelist[z + k]);
    t->shapecnt = {int(t->nodelist.size() / 4)};
    t->shapesize = {4};
    t->shapetype = {DB_ZONETYPE_TET};
    ucd_finish(t.get(), 3, 3);
    return t;
}

TEST(Seeding, TetBlockGetsItsShare)
{
    auto t = tet_block();
    StreamRecord rec;
    // One step per line makes every stream a single point, so the test is about the number of
    // seeds alone.
    ASSERT_EQ(stream_record_size(&rec, 1, 1, false), 0);
    drawn_begin(5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(um3_seed_streams(&t->umd, 1, STREAM_RK4, 0.01f, 1, 0.001f, &rec), 0);
    std::string out = testing::internal::GetCapturedStdout();
    PCloseStruct();
    drawn_reset();
    EXPECT_NE(out.find("320 shapes of size 4\n"), std::string::npos);
    // On average a zone gets 200 / 320 = 0.625 of a seed. Rounding that per zone would give 0 or
    // 320 in all, and both lie outside these bounds.
    EXPECT_GT(rec.traced, 170);  // 200 expected over 320 zones
    EXPECT_LT(rec.traced, 230);
}

TEST(Seeding, RibbonStartPoints)
{
    auto h = ucd3_block(axis(0, 2, 3), axis(0, 2, 3), axis(0, 2, 3),
                        [](double, double, double, double v[4]) {
                            v[0] = 1;
                            v[1] = v[2] = 0;
                        },
                        3);
    // The box is 2 x 2 x 2, so the cube root of its volume 8 is 2 and r is 0.025.
    const double r = 2.0 / 80;  // cube root of the volume, over 80
    for (int numpoints : {2, 4}) {
        StreamRecord rec;
        ASSERT_EQ(stream_record_size(&rec, 1, numpoints, true), 0);
        drawn_begin(6);
        testing::internal::CaptureStdout();
        EXPECT_EQ(um3_seed_ribbons(&h->umd, 1, numpoints, STREAM_RK4, 0.01f, 1, 0.001f, &rec), 0);
        // The text is dropped, but the capture must still be ended: gtest allows one stdout
        // capture at a time, and the next pass starts another.
        testing::internal::GetCapturedStdout();
        PCloseStruct();
        drawn_reset();
        ASSERT_GT(rec.traced, 0);
        // The last ribbon's lines are single points around its seed: along
        // e1 = (0, 1, 0) and e2 = (0, 0, 1) for the field (1, 0, 0).
        for (int l = 0; l < numpoints; l++) ASSERT_EQ(rec.counts[l], 1);
        // Evenly spaced points on a circle average to its centre, so the mean recovers the seed
        // without knowing where it was placed.
        double cy = 0, cz = 0;
        for (int l = 0; l < numpoints; l++) {
            cy += rec.y[l] / numpoints;
            cz += rec.z[l] / numpoints;
        }
        for (int l = 0; l < numpoints; l++) {
            // Two lines sit at 0 and pi; four sit a quarter turn apart, at (r, 0), (0, r), (-r, 0)
            // and (0, -r) from the seed in y and z.
            double th = numpoints == 2 ? (l == 0 ? 0 : M_PI) : l * 2 * M_PI / numpoints;
            EXPECT_NEAR(rec.x[l], rec.x[0], 1e-4);
            EXPECT_NEAR(rec.y[l] - cy, r * std::cos(th), 1e-4) << numpoints << " " << l;
            EXPECT_NEAR(rec.z[l] - cz, r * std::sin(th), 1e-4) << numpoints << " " << l;
        }
    }
}

}  // namespace
