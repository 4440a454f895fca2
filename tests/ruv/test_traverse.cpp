// The traversal state list and the traversal of posted structures.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "recording_driver.h"

namespace {

// A zeroed stack is enough for tsl_init. Right after it top is -1, meaning nothing has been
// pushed, yet tsl_current already returns a usable base record holding the defaults. tsl_free
// returns the struct to size 0 and a null records pointer.
TEST(TraversalState, Defaults)
{
    RuvTslStack stack = {0, 0, nullptr};
    ASSERT_EQ(tsl_init(&stack), 0);
    EXPECT_EQ(stack.top, -1);
    EXPECT_EQ(stack.size, 4);
    const RuvTraversalState *s = tsl_current(&stack);
    EXPECT_EQ(s->line_type, 1);
    EXPECT_EQ(s->line_color, 1);
    EXPECT_FLOAT_EQ(s->line_width, 1.0f);
    EXPECT_FLOAT_EQ(s->text.height, 0.01f);
    EXPECT_FLOAT_EQ(s->annot.height, 0.01f);
    EXPECT_FLOAT_EQ(s->text.up[1], 1.0f);
    EXPECT_EQ(s->text.font, 1);
    EXPECT_EQ(s->front_face, 1);
    EXPECT_EQ(s->interior_reflect, 1);
    EXPECT_FLOAT_EQ(s->specular, 1.0f);
    EXPECT_FLOAT_EQ(s->view_mapping[15], 1.0f);
    EXPECT_FLOAT_EQ(s->view_mapping[14], 0.0f);
    EXPECT_FLOAT_EQ(s->clip_limits[3], 1.0f);
    EXPECT_EQ(s->xy_clip, 1);
    EXPECT_EQ(s->zbuffer_mode, 0);
    tsl_free(&stack);
    EXPECT_EQ(stack.size, 0);
    EXPECT_EQ(stack.records, nullptr);
}

// Five pushes exceed the four records of a fresh stack, so the storage has to grow along the way.
// The source of each push is a pointer obtained from the stack itself, so its values must survive
// that growth.
TEST(TraversalState, NestedPushesGrowAndKeepCopies)
{
    RuvTslStack stack = {0, 0, nullptr};
    tsl_init(&stack);
    for (int i = 1; i <= 5; i++) {
        // Push the stack's own current record, then change the copy.
        ASSERT_EQ(tsl_push(&stack, tsl_current(&stack)), 0);
        // The copy still has the value of the record below it: the default 1 for i = 1, then 1, 2,
        // 3 and 4 for i = 2 to 5.
        EXPECT_EQ(tsl_current(&stack)->line_color, i == 1 ? 1 : i - 1);
        tsl_current(&stack)->line_color = i;
    }
    EXPECT_EQ(stack.size, 8);
    for (int i = 5; i >= 1; i--) {
        // Each level still shows its own number, so changing a pushed copy did not write through
        // to the records beneath.
        EXPECT_EQ(tsl_current(&stack)->line_color, i);
        ASSERT_EQ(tsl_pop(&stack), 0);
    }
    // Popping the last push gives the base record back exactly.
    EXPECT_EQ(stack.top, -1);
    EXPECT_EQ(tsl_current(&stack)->line_color, 1);
    // With nothing left to pop the result is 1 instead of 0, and the base record stays usable, as
    // the next write relies on.
    EXPECT_EQ(tsl_pop(&stack), 1);
    // Re-initialising keeps the records allocated.
    tsl_current(&stack)->line_color = 9;
    tsl_init(&stack);
    EXPECT_EQ(stack.size, 8);
    EXPECT_EQ(tsl_current(&stack)->line_color, 1);
    tsl_free(&stack);
}

TEST(TraversalState, PrintShowsEveryGroup)
{
    RuvTslStack stack = {0, 0, nullptr};
    tsl_init(&stack);
    tsl_push(&stack, tsl_current(&stack));
    testing::internal::CaptureStdout();
    tsl_print(&stack);
    std::string out = testing::internal::GetCapturedStdout();
    // A position of 0 means the output begins with this heading. One push moved top from -1 to 0.
    EXPECT_EQ(out.find("\nThe traversal state list stack\n\ntop = 0, size = 4\n"), 0u);
    for (const char *group : {"Polyline Attributes:", "Marker Attributes:",
                              "Annotation Text Attributes:", "Text Attributes:",
                              "Interior Attributes:", "Area Attributes:", "Light Attributes:",
                              "View Attributes:", "Other Attributes:", "Element 2\n"})
        EXPECT_NE(out.find(group), std::string::npos) << group;
    tsl_free(&stack);
}

class Traversal : public ::testing::Test {
protected:
    // The log is cleared last, so records made while opening the workstation do not count in a
    // test that expects it empty.
    void SetUp() override
    {
        rec::open_ruv();
        POpenWorkstation(1, nullptr, 8);
        rec::log.clear();
    }
    void TearDown() override { ruv_reset(); }

    // Clears the log before the update, so it holds one frame. The rec::lines calls after a draw()
    // read that same frame.
    std::vector<std::string> draw()
    {
        rec::log.clear();
        PUpdateWorkstation(1, 0);
        return rec::log;
    }
};

// Attributes set by an executed structure end with it; a referenced
// structure's stay in force.
TEST_F(Traversal, ExecuteScopesAttributesReferenceDoesNot)
{
    POpenStruct(2);
    PSetLineColorIndex(5);
    PSetLineWidth(3);
    PCloseStruct();
    POpenStruct(1);
    PSetLineColorIndex(7);
    PExecuteStruct(2);
    // A polyline without points still reaches the driver, which logs the attributes in force. That
    // makes it a probe: 7 and width 1 after the execute, 5 and width 3 after the reference.
    PPolyline(0, nullptr, nullptr);
    PReferenceStruct(2);
    PPolyline(0, nullptr, nullptr);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    draw();
    EXPECT_EQ(rec::lines("el 2 "), (std::vector<std::string>{"el 2 n 0 line_color 7 line_width 1",
                                                           "el 2 n 0 line_color 5 line_width 3"}));
}

// Each posted structure starts from the default attributes.
TEST_F(Traversal, PostedStructuresDoNotInheritAttributes)
{
    POpenStruct(1);
    PSetLineColorIndex(6);
    PCloseStruct();
    POpenStruct(2);
    PPolyline(0, nullptr, nullptr);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    PPostStruct(1, 2, 1);
    draw();
    EXPECT_EQ(rec::lines("el 2 "), (std::vector<std::string>{"el 2 n 0 line_color 1 line_width 1"}));
}

// The execute element keeps the number 9, not a structure. The first frame logs the call with
// nothing beneath it; once structure 9 exists, the next frame draws its label although structure 1
// was not edited.
TEST_F(Traversal, CalledStructuresAreLookedUpWhenDrawn)
{
    POpenStruct(1);
    PExecuteStruct(9);  // not there yet
    PCloseStruct();
    PPostStruct(1, 1, 0);
    std::vector<std::string> first = draw();
    EXPECT_EQ(first, (std::vector<std::string>{"redraw 1", "struct 1 eye 1", "el 94 9",
                                               "end_frame 1"}));
    POpenStruct(9);
    PLabel(42);
    PCloseStruct();
    draw();
    EXPECT_EQ(rec::lines("el 93"), (std::vector<std::string>{"el 93 label 42"}));
}

// The eye is the outer loop: both posted structures are drawn for eye 1, then both again for eye
// 0.
TEST_F(Traversal, StereoDrawsTwiceWithOneEndOfFrame)
{
    POpenStruct(1);
    PLabel(1);
    PCloseStruct();
    POpenStruct(2);
    PLabel(2);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    PPostStruct(1, 2, 0);
    PSetWorkstationStereoMode(1, 1);
    EXPECT_EQ(draw(), (std::vector<std::string>{"redraw 1", "struct 1 eye 1", "el 93 label 1",
                                                "struct 1 eye 1", "el 93 label 2",
                                                "struct 1 eye 0", "el 93 label 1",
                                                "struct 1 eye 0", "el 93 label 2",
                                                "end_frame 1"}));
    PSetWorkstationStereoMode(1, 0);
    // Still reads the stereo frame drawn above: two structures times two eyes.
    EXPECT_EQ(rec::lines("struct").size(), 4u);
    // One eye again: redraw, two lines for each of the two structures, and end_frame make 6.
    EXPECT_EQ(draw().size(), 6u);
}

// The label comes before the call, so each level entered logs one label before going deeper. The
// count equals RUV_MAX_NESTING, so the posted structure itself takes up one level. The refused
// call does not abort the frame, which still ends normally.
TEST_F(Traversal, SelfCallingStructureIsStopped)
{
    POpenStruct(1);
    PLabel(1);
    PExecuteStruct(1);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    testing::internal::CaptureStdout();
    draw();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PExecuteStruct: Ignoring function, structures nested too deeply.\n"),
              std::string::npos);
    EXPECT_EQ(rec::lines("el 93").size(), static_cast<size_t>(RUV_MAX_NESTING));
    EXPECT_EQ(rec::log.back(), "end_frame 1");
}

// A user-defined element that runs out of memory the first times it is
// drawn, deep inside executed structures.
bool runs_out = false;
int tries = 0;
int exhausting_draw(void *, float *, float *, float *, int, int, RuvTraversalContext *, RuvElementTable *)
{
    // Counted before the throw, so failed draws are included.
    tries++;
    if (runs_out)
        throw std::bad_alloc();
    return 0;
}

// The traversal that runs out is left to its caller, and leaves the nesting
// and the attribute stack as they were: more failures than the nesting
// allows still leave the next frame to be drawn whole.
TEST_F(Traversal, AnElementThatRunsOutOfMemoryLeavesTheNextFrameWhole)
{
    POpenStruct(3);
    PUserDefined(exhausting_draw, nullptr, nullptr);
    PCloseStruct();
    POpenStruct(2);
    PSetLineColorIndex(4);
    PExecuteStruct(3);
    PCloseStruct();
    POpenStruct(1);
    PExecuteStruct(2);
    PPolyline(0, nullptr, nullptr);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    runs_out = true;
    tries = 0;
    // One failure more than the nesting limit. If each throw left even one level behind, the calls
    // would be refused before the loop ended, the element would not be reached and nothing would
    // be thrown.
    for (int i = 0; i <= RUV_MAX_NESTING; i++)
        EXPECT_THROW(draw(), std::bad_alloc);
    EXPECT_EQ(tries, RUV_MAX_NESTING + 1);
    runs_out = false;
    testing::internal::CaptureStdout();
    draw();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(tries, RUV_MAX_NESTING + 2);
    // Colour 4 was set in structure 2, whose scope was cut short by the throws; seeing 1 here
    // shows that no such scope outlived its frame.
    EXPECT_EQ(rec::lines("el 2 "), (std::vector<std::string>{"el 2 n 0 line_color 1 line_width 1"}));
    EXPECT_EQ(rec::log.back(), "end_frame 1");
}

// Workstation 0 gives -1, while 2, which the fixture did not open, gives -2. Both are refused
// before anything reaches the driver, so the log stays as SetUp left it.
TEST_F(Traversal, TraverseRefusesBadWorkstations)
{
    RuvTraversalContext ctx;
    RuvTslStack stack = {0, 0, nullptr};
    ruv_context_init(&ctx, &stack, 2);
    EXPECT_EQ(ctx.color_cache, 0);
    EXPECT_FLOAT_EQ(ctx.eye_matrix[10], 1.0f);
    EXPECT_FLOAT_EQ(ctx.eye_matrix2[1], 0.0f);
    EXPECT_EQ(wsl_traverse(&ctx, 0), -1);
    EXPECT_EQ(wsl_traverse(&ctx, 2), -2);
    EXPECT_TRUE(rec::log.empty());
    tsl_free(&stack);
}

// The drivers get the user-defined element's function with the view and
// their own table.
int user_calls = 0;
int user_draw(void *data, float *orientation, float *mapping, float *clip, int width, int height,
              RuvTraversalContext *ctx, RuvElementTable *table)
{
    user_calls++;
    EXPECT_EQ(*static_cast<int *>(data), 17);
    EXPECT_FLOAT_EQ(orientation[0], 1.0f);
    EXPECT_FLOAT_EQ(mapping[5], 1.0f);
    EXPECT_FLOAT_EQ(clip[1], 1.0f);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 900);
    // It may draw through the table at once.
    RuvPointsData line = {0, nullptr};
    // This nested call logs an "el 2" record, which the test below counts.
    table->fn[RUV_EL_POLYLINE](ctx, &line);
    return 0;
}

TEST_F(Traversal, UserDefinedElement)
{
    // Static, so the address given to the element stays valid after the test body, through the
    // reset in TearDown.
    static int value = 17;
    POpenStruct(1);
    PUserDefined(user_draw, nullptr, &value);
    PCloseStruct();
    PPostStruct(1, 1, 0);
    user_calls = 0;
    draw();
    EXPECT_EQ(user_calls, 1);
    // Structure 1 contains no polyline of its own, so this record can come just from user_draw
    // calling through the table.
    EXPECT_EQ(rec::lines("el 2 ").size(), 1u);
}

}  // namespace
