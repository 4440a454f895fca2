// Plot lists: draw-priority order and the labels of each plot in its
// frame's plots structure, mesh companions, the node pool, frame rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ruv/ruv.h"
#include "tests/windows/windows_fixture.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/segcache.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"

namespace {

using Types = std::vector<int>;

// NewPlot puts a plot behind the last one of equal or lower priority, so the list order is also
// the drawing order. Adding mesh, pc, bnd, pc ends as pc, pc, mesh, bnd: both pc plots stand in
// front of the mesh, though it was made first.
TEST_F(WindowsTest, PlotsAreInsertedInDrawPriorityOrderWithTheirLabels)
{
    struct Case {
        const char *what;
        Types added, order;
    } cases[] = {
        {"mesh, pc, bnd, pc", {PLOT_MESH, PLOT_PC, PLOT_BND, PLOT_PC}, {PLOT_PC, PLOT_PC, PLOT_MESH, PLOT_BND}},
        {"block after every pc, before mesh", {PLOT_PC, PLOT_MESH, PLOT_BLOCK, PLOT_PC},
         {PLOT_PC, PLOT_PC, PLOT_BLOCK, PLOT_MESH}},
        {"ribbon last, smat with pc", {PLOT_RIBBON, PLOT_SMAT, PLOT_VEC, PLOT_PC},
         {PLOT_SMAT, PLOT_PC, PLOT_VEC, PLOT_RIBBON}},
    };
    for (const Case &c : cases) {
        EmptyFrames(0);
        std::vector<PlotNode *> made;
        for (int t : c.added)
            made.push_back(NewPlot(0, t));
        EXPECT_EQ(plot_types(0), c.order) << c.what;
        // Among equal priorities the newest comes last.
        if (c.added.back() == PLOT_PC && std::count(c.added.begin(), c.added.end(), PLOT_PC) == 2) {
            EXPECT_EQ(FindPlot(0, PLOT_PC, 2), made.back()) << c.what;
        }
        // The labels come from the structure id: id 7 gives 70, 71 and 72, so plots with different
        // ids cannot share one. Collecting them along the list gives the order in which the
        // frame's plots structure must hold them.
        std::vector<int> expected;
        for (PlotNode *p = GetPlotList(0); p; p = p->next) {
            EXPECT_EQ(p->label1, p->geometry * 10);
            expected.insert(expected.end(), {p->geometry * 10, p->geometry * 10 + 1, p->geometry * 10 + 2});
            EXPECT_EQ(p->plots_struct, GetFramePlotsStruct(0));
            EXPECT_EQ(p->status, -1);
        }
        EXPECT_EQ(struct_labels(GetFramePlotsStruct(0)), expected) << c.what;
    }
}

TEST_F(WindowsTest, DeletingAMissingPlotChangesNothing)
{
    NewPlot(0, PLOT_PC);
    NewPlot(0, PLOT_MESH);
    std::vector<int> labels = struct_labels(GetFramePlotsStruct(0));
    // One pc plot exists, so asking for the second returns -1 and touches neither list nor labels.
    // Deleting the first takes its three labels out too, and the mesh's three remain.
    EXPECT_EQ(DeletePlotInAllFrames(0, PLOT_PC, 2), -1);
    EXPECT_EQ(plot_types(0), (Types{PLOT_PC, PLOT_MESH}));
    EXPECT_EQ(struct_labels(GetFramePlotsStruct(0)), labels);
    EXPECT_EQ(DeletePlotInAllFrames(0, PLOT_PC, 1), 0);
    EXPECT_EQ(plot_types(0), (Types{PLOT_MESH}));
    PlotNode *mesh = GetPlotList(0);
    EXPECT_EQ(struct_labels(GetFramePlotsStruct(0)), (std::vector<int>{mesh->label1, mesh->label2, mesh->label3}));
    EXPECT_EQ(NewPlot(0, PLOT_UNKNOWN), nullptr);
    EXPECT_EQ(FindPlot(0, PLOT_UNKNOWN, 1), nullptr);
}

TEST_F(WindowsTest, CompanionsShowOnlyWhileNoDataPlotIsVisible)
{
    PlotNode *mesh = NewPlot(0, PLOT_MESH);
    PlotNode *companion = NewPlot(0, PLOT_COMPANION);
    EXPECT_EQ(companion->hidden, 0);
    PlotNode *pc = NewPlot(0, PLOT_PC);
    EXPECT_EQ(GetCurrentFrame(0)->visible_data_plots, 1);
    EXPECT_EQ(companion->hidden, 1) << "a data plot hides the companions";

    HideShowInAllFrames(0, PLOT_PC, 1, 0, 0);
    EXPECT_EQ(pc->hidden, 1);
    EXPECT_EQ(companion->hidden, 0) << "hiding the only data plot shows them";
    HideShowInAllFrames(0, PLOT_PC, 1, 1, 0);
    EXPECT_EQ(companion->hidden, 1) << "showing it hides them again";

    // The mesh is hidden first, while the pc plot still counts as visible. Hiding the pc plot then
    // leaves no visible data plot, which alone would show the companion; its hidden mesh has to
    // hold it back.
    HideShowInAllFrames(0, PLOT_MESH, 1, 0, 0);
    HideShowInAllFrames(0, PLOT_PC, 1, 0, 0);
    EXPECT_EQ(mesh->hidden, 1);
    EXPECT_EQ(companion->hidden, 1) << "not shown while its mesh plot is hidden";
    // Hiding deletes the attributes between the second and third labels,
    // and nothing else.
    std::vector<int> labels = struct_labels(GetFramePlotsStruct(0));
    EXPECT_EQ(labels.size(), 9u);
}

TEST_F(WindowsTest, TheNodePoolIsReusedAfterItsFirstAllocations)
{
    std::vector<PlotNode *> nodes;
    for (int i = 0; i < 250; ++i)
        nodes.push_back(AllocPlot());
    int blocks = PlotPoolBlocks();
    EXPECT_GE(blocks, 3);
    for (PlotNode *n : nodes) {
        EXPECT_EQ(n->type, PLOT_UNKNOWN);
        EXPECT_EQ(n->priority, PLOT_UNKNOWN);
        // The array passes to the node, so the test does not free it: FreePlot has to release it
        // and leave no pointer behind, as the null mats of the reused node shows.
        n->mats = static_cast<int *>(malloc(4 * sizeof(int)));
        n->nmats = 4;
        FreePlot(n);
    }
    std::vector<PlotNode *> again;
    for (int i = 0; i < 250; ++i)
        again.push_back(AllocPlot());
    EXPECT_EQ(PlotPoolBlocks(), blocks) << "no new block after the warm-up";
    EXPECT_EQ(again.front(), nodes.back()) << "freed nodes go to the front of the free list";
    EXPECT_EQ(again.front()->mats, nullptr);
    for (PlotNode *n : again)
        FreePlot(n);
    EXPECT_EQ(FreePlot(nullptr), -1);
}

TEST_F(WindowsTest, CopiedPlotListsOwnTheirArrays)
{
    PlotNode *a = NewPlot(0, PLOT_BND);
    a->mats = static_cast<int *>(malloc(2 * sizeof(int)));
    a->mats[0] = 3, a->mats[1] = 4, a->nmats = 2;
    // The counts and arrays belong together: nspecmats is the length of specmats, speccounts and
    // speclists, and speccounts[0] that of speclists[0]. A copy needs the lengths to duplicate the
    // arrays, so they have to agree with what is allocated.
    a->nspecmats = 1;
    a->specmats = static_cast<int *>(calloc(1, sizeof(int)));
    a->speccounts = static_cast<int *>(calloc(1, sizeof(int)));
    a->allspecies = static_cast<int *>(calloc(1, sizeof(int)));
    a->speclists = static_cast<int **>(calloc(1, sizeof(int *)));
    a->speccounts[0] = 1;
    a->speclists[0] = static_cast<int *>(calloc(1, sizeof(int)));
    PlotNode *copy = CopyPlotList(GetPlotList(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->mats, a->mats);
    EXPECT_EQ(copy->mats[1], 4);
    EXPECT_NE(copy->speclists[0], a->speclists[0]);
    EXPECT_EQ(copy->geometry, a->geometry) << "copies keep the structure ids";
    // The copy goes back with its own arrays; the plot in the window stays, and releasing a shared
    // array here would leave it with freed memory.
    FreePlotList(copy);
}

// Plots made and deleted for as long as a session runs take no more
// structures of the drawing library than the most alive at once: a plot
// deleted alone or with its frame's whole list gives its structure to the
// next new plot.  A structure is never shared by two live plots, and a
// copy of a list gives back nothing.
TEST_F(WindowsTest, PlotsMadeAndDeletedOverAndOverReuseTheirStructures)
{
    const struct {
        const char *what;
        void (*remove)();
    } ways[] = {
        {"deleted one by one", [] {
             while (DeletePlotInAllFrames(0, PLOT_PC, 1) == 0) {
             }
             DeletePlotInAllFrames(0, PLOT_ISO, 1);
         }},
        {"their frame emptied", [] { EmptyFrames(0); }},
        {"a copy of the list freed, then deleted", [] {
             // The copy carries the same structure ids as the live plots. If freeing it gave them
             // back, the next new plots could be handed structures still in use.
             FreePlotList(CopyPlotList(GetPlotList(0)));
             EmptyFrames(0);
         }},
    };
    int structures = -1;
    // Each way is used ten times in turn. A round must end with an empty list, since the next
    // counts on having no plots but its own three.
    for (int round = 0; round < 30; ++round) {
        const auto &way = ways[round % 3];
        PlotNode *made[3] = {NewPlot(0, PLOT_PC), NewPlot(0, PLOT_ISO), NewPlot(0, PLOT_PC)};
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(made[i], nullptr);
            EXPECT_EQ(ruv_struct_first(made[i]->geometry), nullptr) << way.what << ": a new plot's structure is empty";
            for (int j = 0; j < i; ++j)
                EXPECT_NE(made[i]->geometry, made[j]->geometry) << way.what;
            // Drawn, as a plot command draws it.
            POpenStruct(made[i]->geometry);
            // The label leaves something in the structure. When a later round gets the same
            // structure back, the check for an empty one above fails if it was not emptied.
            PLabel(round);
            PCloseStruct();
        }
        // The first round sets the mark: three plots are alive at once, and later rounds must do
        // with as many structures.
        if (round == 0)
            structures = ruv_struct_count();
        EXPECT_EQ(ruv_struct_count(), structures) << way.what << ", round " << round;
        way.remove();
        EXPECT_EQ(GetPlotList(0), nullptr) << way.what;
    }
}

// A copy longer than a pool block, made twice: the second time into nodes
// freed with arrays and options of their own, none of which may show.
TEST_F(WindowsTest, CopiesOfLongListsMatchNodeForNodeInFreshNodes)
{
    // Seven types, and arrays on every third plot: as 7 and 3 have no common factor, each type
    // occurs both with blocks and without. cycle numbers the plots, so a wrong pairing in the copy
    // shows.
    const int types[] = {PLOT_PC, PLOT_MESH, PLOT_BND, PLOT_ISO, PLOT_VEC, PLOT_BLOCK, PLOT_LABEL};
    for (int i = 0; i < 230; ++i) {
        PlotNode *n = NewPlot(0, types[i % 7]);
        ASSERT_NE(n, nullptr);
        n->cycle = i;
        if (i % 3 == 0) {
            n->blocks = static_cast<int *>(malloc(2 * sizeof(int)));
            n->blocks[0] = i, n->blocks[1] = -i, n->nblocks = 2;
        }
    }
    for (int round = 0; round < 2; ++round) {
        PlotNode *copy = CopyPlotList(GetPlotList(0));
        std::vector<PlotNode *> seen;
        // Both lists are walked in step. The copy must not end while p still has a plot, and c
        // must be null once p has run out.
        PlotNode *c = copy;
        for (PlotNode *p = GetPlotList(0); p; p = p->next, c = c->next) {
            ASSERT_NE(c, nullptr) << "round " << round << ": the copy ends early";
            EXPECT_NE(c, p);
            EXPECT_EQ(c->type, p->type);
            EXPECT_EQ(c->cycle, p->cycle);
            EXPECT_EQ(c->geometry, p->geometry);
            // memcmp looks at padding bytes too, so the options have to be copied as a block of
            // bytes; copying field by field could leave old 0x5a bytes in the gaps.
            EXPECT_EQ(std::memcmp(&c->options, &p->options, sizeof p->options), 0) << "plot " << p->cycle;
            ASSERT_EQ(c->nblocks, p->nblocks);
            if (p->blocks) {
                EXPECT_NE(c->blocks, p->blocks);
                EXPECT_EQ(c->blocks[1], -p->cycle);
            } else {
                EXPECT_EQ(c->blocks, nullptr) << "plot " << p->cycle;
            }
            EXPECT_EQ(c->mats, nullptr);
            EXPECT_EQ(c->speclists, nullptr);
            seen.push_back(c);
        }
        EXPECT_EQ(c, nullptr) << "round " << round << ": the copy runs on";
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a node given out twice";
        // Spoil the copy before it goes back, so that the second round
        // reuses nodes whose leftovers would show.
        for (PlotNode *n = copy; n; n = n->next) {
            std::memset(static_cast<void *>(&n->options), 0x5a, sizeof n->options);
            n->mats = static_cast<int *>(malloc(sizeof(int)));
            n->nmats = 1;
        }
        // Read before the nodes go back: the third copy needs just as many as were freed, so the
        // pool must not grow.
        int blocks = PlotPoolBlocks();
        FreePlotList(copy);
        if (round == 1) {
            PlotNode *again = CopyPlotList(GetPlotList(0));
            EXPECT_EQ(PlotPoolBlocks(), blocks) << "the freed nodes are reused";
            FreePlotList(again);
        }
    }
}

TEST_F(WindowsTest, FrameRingsCopyTheirLengthAndCurrentFrame)
{
    winnew(1);
    for (int i = 0; i < 4; ++i)
        NewFrame(0);
    ASSERT_EQ(GetFrameCount(0), 5);
    GotoFrame(0, 2);
    NewPlot(0, PLOT_PC);
    EXPECT_EQ(CopyFrameRing(0, 1), 0);
    EXPECT_EQ(GetFrameCount(1), 5);
    EXPECT_EQ(GetFrameIndex(1), 2);
    EXPECT_EQ(GetPlotList(1), nullptr) << "plot lists are not copied";
    // Frames share the slot's annotation structure; each has its own root
    // that refers to its state and executes plots, annotation, slice tool
    // and legend.
    PlotFrame *first = GetFirstFrame(1);
    EXPECT_EQ(first->next->annot, first->annot);
    std::vector<int> kinds, ids;
    // For these elements the data is read as one integer, the id of the state or structure
    // referred to. The ids must be those held by this second frame, so a root that still pointed
    // at the first frame's plots would show.
    for (RuvElement *e = ruv_struct_first(first->next->root); e; e = e->next) {
        kinds.push_back(e->type);
        ids.push_back(static_cast<RuvIntData *>(ruv_element_data(e))->value);
    }
    EXPECT_EQ(kinds, (std::vector<int>{RUV_EL_REFERENCE_STRUCT, RUV_EL_EXECUTE_STRUCT, RUV_EL_EXECUTE_STRUCT,
                                        RUV_EL_EXECUTE_STRUCT, RUV_EL_EXECUTE_STRUCT}));
    PlotFrame *f = first->next;
    EXPECT_EQ(ids, (std::vector<int>{f->state, f->plots, f->annot, f->slice_tool, f->legend}));

    NextFrame(0);
    EXPECT_EQ(GetFrameIndex(0), 3);
    PrevFrame(0);
    PrevFrame(0);
    EXPECT_EQ(GetFrameIndex(0), 1);
    DeleteFrames(0);
    EXPECT_EQ(GetFrameCount(0), 1);
    EXPECT_EQ(GetFrameIndex(0), 0);
}

TEST_F(WindowsTest, RequestsOfTheSegmentOperatorReachEveryFrameOfTheirWindow)
{
    winnew(1);
    NewFrame(1);
    NewFrame(1);
    SetSegmentPickZone(1, 17);
    SetSegmentPickBlock(1, 2);
    // The zone was set once, while a single frame was current; reading it in each of the three
    // frames shows that the request was written to every one of them.
    for (int i = 0; i < 3; ++i) {
        GotoFrame(1, i);
        EXPECT_EQ(GetSegmentPickZone(1), 17);
    }
    EXPECT_EQ(GetSegmentPickZone(0), -1) << "no other window";
    // These calls fill the cache so that the reset has something to undo: the layer count goes to
    // -1, the zone count to 0 and the node layers to null.
    SetSegmentLayers(1, nullptr, 4);
    SetSegmentZoneCount(1, 9);
    AllocSegmentNodeLayers(1, 10);
    SetSegmentNodeLayer(1, 3, 2);
    ResetSegmentCache(1);
    EXPECT_EQ(GetSegmentLayerCount(1), -1);
    EXPECT_EQ(GetSegmentZoneCount(1), 0);
    EXPECT_EQ(GetSegmentNodeLayers(1), nullptr);
    EXPECT_EQ(GetSegmentPickZone(1), 17) << "the pick zone is kept";
    AllocSegmentWorkArrays(1, 4);
    ResizeSegmentZoneArrays(1, 100);
    // Four work arrays were asked for, so index 3 is the last; it must exist after resizing for
    // 100 zones.
    ASSERT_NE(GetSegmentZoneArrays(1)[3], nullptr);
    SetSegmentCacheFile(1, "a.brek");
    EXPECT_STREQ(GetSegmentCacheFile(1), "a.brek");
    DeleteFrames(1);   // frees the other frames' caches
}

TEST_F(WindowsTest, PlotTypeTablesGiveNamesPrefixesAndPriorities)
{
    // A type can have a name and still give % as its prefix, as topol does, the same as
    // PLOT_UNKNOWN; the prefix alone does not tell whether a type is known.
    EXPECT_STREQ(PlotTypePrefix(PLOT_TOPOL), "%");
    EXPECT_STREQ(PlotTypeName(PLOT_TOPOL), "topol");
    EXPECT_STREQ(PlotTypePrefix(PLOT_PC), "pc");
    EXPECT_STREQ(PlotTypeName(PLOT_PC), "pseudo color");
    EXPECT_STREQ(PlotTypeName(PLOT_PICK), "Unknown");
    EXPECT_STREQ(PlotTypePrefix(PLOT_UNKNOWN), "%");
    EXPECT_EQ(PlotTypePriority(PLOT_RIBBON), 14);
    EXPECT_EQ(PlotTypePriority(PLOT_COMPANION), 1);
    EXPECT_TRUE(IsDataPlot(PLOT_BLOCK));
    EXPECT_FALSE(IsDataPlot(PLOT_MESH));
}

}  // namespace
