// The block selection's ranges, typed texts, command line and adaptation
// to new data, without a display.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "gui/controls/block_select.h"
#include "gui/controls/group_select.h"
#include "gui/controls/species_select.h"
#include "gui/shell/call_trace.h"

namespace {

using Items = std::vector<std::string>;

// Builds the selection a test starts from, with block numbers running from first to first + count
// - 1. The ranges are taken over unchecked, so a caller must give them in ascending order, without
// overlap and with a gap between neighbours, as block_turn keeps them.
BlockSelection blocks(int count, std::vector<BlockRange> ranges = {}, int first = 1) {
    BlockSelection s;
    s.first = first;
    s.count = count;
    s.ranges = std::move(ranges);
    return s;
}

// The messages given since the last call.
std::vector<std::string> messages() {
    // Picks the message calls out of the trace and cuts off their 15-character prefix. The whole
    // trace is cleared afterwards, so other recorded calls are lost too.
    std::vector<std::string> found;
    for (const std::string &c : gui_calls())
        if (c.rfind("show_message 0 ", 0) == 0) found.push_back(c.substr(15));
    gui_calls().clear();
    return found;
}

// Compares block_turn with a plain set of active block numbers over random turns. The ranges must
// equal the set's maximal runs: ascending, disjoint and with no two that touch. The fixed seed
// gives the same sequence on each run, so a failing step can be repeated.
TEST(BlockSelect, RangesStayMaximalRunsOfTheActiveSet) {
    const int count = 1000000;
    BlockSelection s = blocks(count);
    std::set<int> active;
    std::mt19937 random(37);
    auto runs = [&] {
        std::vector<BlockRange> out;
        for (int b : active) {
            // The set is walked in ascending order, so a block either extends the last run by one
            // or starts a new one.
            if (!out.empty() && out.back().last == b - 1)
                out.back().last = b;
            else
                out.push_back({b, b});
        }
        return out;
    };
    for (int step = 0; step < 3000; ++step) {
        // Every fiftieth step may span up to 200000 blocks, which swallows many ranges at once;
        // the others stay at 40 or fewer and mostly add, trim or split.
        int length = step % 50 == 0 ? static_cast<int>(random() % 200000) : static_cast<int>(random() % 40);
        int a = 1 + static_cast<int>(random() % count);
        int b = std::min(count, a + length);
        bool on = random() % 3 != 0;
        block_turn(s, a, b, on);
        // The two calls return different types, so both are cast to void to fit one conditional
        // expression.
        for (int i = a; i <= b; ++i) on ? (void)active.insert(i) : (void)active.erase(i);
        // Rebuilding the runs walks the whole set, so it is done every 250 steps and once more
        // after the last, 2999, which is no multiple of 250.
        if (step % 250 == 0 || step == 2999) {
            std::vector<BlockRange> want = runs();
            // Stops here if the sizes differ, since the loop below indexes both lists.
            ASSERT_EQ(s.ranges.size(), want.size()) << step;
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(s.ranges[i].first, want[i].first) << step;
                ASSERT_EQ(s.ranges[i].last, want[i].last) << step;
            }
        }
    }
}

TEST(BlockSelect, TurningOnAndOffMergesAndSplits) {
    BlockSelection s = blocks(20, {{1, 2}, {6, 9}});
    // Blocks 3 to 5 overlap neither range but touch both 2 and 6, so the three become one.
    block_turn(s, 3, 5, true);
    EXPECT_EQ(block_list_items(s), (Items{"1-9"}));
    block_turn(s, 4, 4, false);
    EXPECT_EQ(block_list_items(s), (Items{"1-3", "5-9"}));
    s = blocks(20, {{1, 2}, {5, 6}, {9, 10}});
    // The new range takes in 5-6 and 9-10 entirely, while 1-2 stays apart because block 3 is still
    // off.
    block_turn(s, 4, 20, true);
    EXPECT_EQ(block_list_items(s), (Items{"1-2", "4-20"}));
    // The label ignores the gap at block 3.
    EXPECT_EQ(block_range_label(s), "1-20");
    EXPECT_EQ(block_range_label(blocks(0)), "None");
}

TEST(BlockSelect, TypedTexts) {
    gui_messages_quiet(true);
    gui_calls().clear();
    BlockSelection s = blocks(20);
    EXPECT_TRUE(blockParseRanges("1-5, 7,10", s, true));
    EXPECT_EQ(block_list_items(s), (Items{"1-5", "7", "10"}));
    // With the last argument false the typed blocks are turned off: taking 2 and 3 out of 1-5
    // leaves 1 and 4-5. A colon works like the dash.
    EXPECT_TRUE(blockParseRanges("2:3", s, false));
    EXPECT_EQ(block_list_items(s), (Items{"1", "4-5", "7", "10"}));
    const struct {
        const char *text, *message;
        Items after;
    } bad[] = {
        {"5-3",
         "When you specify a block range the ending number must be higher than the starting number. Please enter "
         "your blocks again.",
         {}},
        {"2 x 4", "You specified '2 x 4'.  You must use an integer number to specify a block.", {"2"}},
        {"2,x", "You specified '2 x'.  You must use an integer number to specify a block.", {"2"}},
        {"3-", "You specified '3-'. To specify a range, provide the first block number, followed immediately by either "
               "a colon or a dash and then immediately by the ending block number.",
         {}},
        {"21", "Your problem's blocks range from 1 to 20.  You have specified block 21, which doesn't exist.", {}},
        {"4 18-25 1",
         "Your problem's blocks range from 1 to 20.  You have specified blocks 18 through 25.  One or more of those "
         "blocks doesn't exist.",
         {"4"}},
    };
    // Parsing takes effect piece by piece and stops at the first error: "4 18-25 1" keeps block 4,
    // reports 18-25 and does not reach 1. Exactly one message is given for each text. Commas count
    // as blanks, which is why "2,x" is quoted back as "2 x".
    for (const auto &c : bad) {
        BlockSelection t = blocks(20);
        EXPECT_FALSE(blockParseRanges(c.text, t, true)) << c.text;
        EXPECT_EQ(messages(), (std::vector<std::string>{c.message})) << c.text;
        EXPECT_EQ(block_list_items(t), c.after) << c.text;
    }
    BlockSelection none = blocks(0);
    EXPECT_TRUE(blockParseRanges("1-3", none, true));
    EXPECT_TRUE(none.ranges.empty());
    gui_messages_quiet(false);
}

TEST(BlockSelect, CommandLines) {
    EXPECT_EQ(block_command(blocks(10, {{1, 10}})), "blocks all\n");
    // A single block that is active is still the full set, so the line says "all" and not its
    // number.
    EXPECT_EQ(block_command(blocks(1, {{1, 1}})), "blocks all\n");
    EXPECT_EQ(block_command(blocks(10, {{1, 3}, {7, 7}})), "blocks 1:3,7\n");
    EXPECT_EQ(block_command(blocks(10, {{0, 0}, {4, 5}}, 0)), "blocks 0,4:5\n");
    // Blocks exist but none is active, so the command goes without numbers; with no blocks at all,
    // below, there is no command.
    EXPECT_EQ(block_command(blocks(10)), "blocks\n");
    EXPECT_EQ(block_command(blocks(0)), "");
}

TEST(BlockSelect, NewData) {
    const struct {
        BlockSelection before;
        int count, first;
        Items after;
    } cases[] = {
        {blocks(10, {{2, 4}, {9, 10}}), 15, 1, {"2-4", "9-15"}},     // more blocks: the new ones are active
        {blocks(10, {{2, 4}, {7, 10}}), 8, 1, {"2-4", "7-8"}},       // fewer: cut
        {blocks(10, {{1, 4}, {9, 10}}), 6, 0, {"0-4"}},              // fewer, renumbered: begins at the new first
        {blocks(10, {{2, 4}}), 10, 0, {"0-9"}},                      // renumbered, as many: all
        {blocks(10, {}), 5, 1, {"1-5"}},                             // nothing active: all
        {blocks(10, {{8, 10}}), 5, 1, {"1-5"}},                      // a cut that keeps nothing: all
        {blocks(10, {{2, 4}}), 0, 1, {}},                            // no blocks
        {blocks(10, {{2, 4}}), 10, 1, {"2-4"}},                      // the same data: unchanged
    };
    for (const auto &c : cases) {
        BlockSelection s = c.before;
        // Ranges are matched by block number, not by position. Going from 10 to 15 blocks, 11-15
        // join 9-10 as 9-15; going to 6 blocks from 0, the highest number is 5, so 9-10 falls away
        // and 1-4 is stretched down to 0-4.
        block_adapt(s, c.count, c.first);
        EXPECT_EQ(block_list_items(s), c.after) << c.count << " from " << c.first;
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.first, c.first);
    }
}

}  // namespace

namespace {

// Keeps one flag per group at index number - first. The numbers given must lie within first to
// first + count - 1, or the write would land outside the vector.
GroupSelection groups(int count, std::vector<int> selected_numbers, int first = 1) {
    GroupSelection s;
    s.first = first;
    s.count = count;
    s.selected.assign(static_cast<std::size_t>(count), 0);
    for (int g : selected_numbers) s.selected[static_cast<std::size_t>(g - first)] = 1;
    return s;
}

// Two neighbouring groups are written with a comma and only three or more with a colon, so
// 2,3,7,8,9 gives "2,3,7:9". Blocks differ here: two of them already become "4:5".
TEST(GroupSelect, CommandLines) {
    EXPECT_EQ(group_command(groups(12, {2, 3, 7, 8, 9})), "groups 2,3,7:9\n");
    EXPECT_EQ(group_command(groups(12, {4})), "groups 4\n");
    EXPECT_EQ(group_command(groups(5, {1, 2})), "groups 1,2\n");
    EXPECT_EQ(group_command(groups(5, {1, 2, 3, 5})), "groups 1:3,5\n");
    EXPECT_EQ(group_command(groups(5, {1, 2, 3, 4, 5})), "groups all\n");
    EXPECT_EQ(group_command(groups(4, {0, 3}, 0)), "groups 0,3\n");
    EXPECT_EQ(group_command(groups(5, {})), "groups\n") << "the line always ends";
    EXPECT_EQ(group_command(groups(0, {})), "");
}

}  // namespace

namespace {

// One material numbered number with the species given selected (from 1).
SpeciesSelection one_material(int number, int species, std::vector<int> selected) {
    int counts[1] = {species}, numbers[1] = {number};
    SpeciesSelection s = species_all(1, counts, numbers);
    // species_all starts with everything selected, so the flags are cleared before the wanted ones
    // are set; species j sits at index j - 1.
    for (auto &f : s.species[0]) f = 0;
    for (int j : selected) s.species[0][static_cast<std::size_t>(j - 1)] = 1;
    return s;
}

TEST(SpeciesSelect, CommandLines) {
    std::string message;
    EXPECT_EQ(species_command(one_material(3, 5, {1, 2, 3, 5}), &message), "matspecies {3 1:3,5}\n");
    EXPECT_EQ(species_command(one_material(2, 4, {2, 3}), &message), "matspecies {2 2,3}\n");
    // Runs are shortened as for groups: the pair 1,2 keeps its comma and 4 to 6 becomes "4:6",
    // after the material's own number 7.
    EXPECT_EQ(species_command(one_material(7, 6, {1, 2, 4, 5, 6}), &message), "matspecies {7 1,2,4:6}\n");
    EXPECT_EQ(species_command(one_material(7, 3, {1, 2, 3}), &message), "matspecies  all\n");
    EXPECT_EQ(message, "");
    // No species of the one material: refused, not sent as every species.
    EXPECT_EQ(species_command(one_material(7, 3, {}), &message), "");
    EXPECT_EQ(message, "Species selection not performed: material 7 has no species selected.");

    int counts[2] = {2, 3}, numbers[2] = {4, 9};
    SpeciesSelection two = species_all(2, counts, numbers);
    message.clear();
    EXPECT_EQ(species_command(two, &message), "matspecies  all\n");
    // Turns off species 2 of material 9. With two materials selected, one of them only in part,
    // the command cannot name the choice, so it falls back to everything and the message says why.
    two.species[1][1] = 0;
    EXPECT_EQ(species_command(two, &message), "matspecies all\n");
    EXPECT_EQ(message, "Species selection not performed, you can only select a single material when using the "
                       "material selection window.");
    message.clear();
    // Material 4 is dropped, which leaves material 9 alone with species 1 and 3, a choice the
    // command can express.
    two.materials[0] = 0;
    EXPECT_EQ(species_command(two, &message), "matspecies {9 1,3}\n") << "the last selected material";
    two.materials[1] = 0;
    EXPECT_EQ(species_command(two, &message), "matspecies all\n");
    // Without material numbers the result holds no materials.
    EXPECT_EQ(species_all(2, counts, nullptr).count(), 0);
}

}  // namespace
