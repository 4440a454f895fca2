// The Stelk family reader: members, header, title, state index, slots,
// materials, reads across members, damaged families, and the derivations
// on single records.

#include "readers_fixture.h"

#include "brek/stelk.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// The fixture's structural family: 25 nodes, 5 solids, 2 beams, 3 shells,
// 2 globals, coordinates, velocities, accelerations and 3 temperatures per
// node in every state, 46 values per shell, activity words.
const int64_t STRUCT_GEOMETRY_END = 256 + 4 * (25 * 3 + 5 * 9 + 2 * 6 + 3 * 5);  // 844
// The leading 4 is the time word. Per node there are 3 temperatures and 3 vectors; per element its
// values plus one activity word, so 7 + 1 for a solid, 46 + 1 for a shell and 6 + 1 for a beam;
// then the 2 globals. That is 497 words after the time.
const int64_t STRUCT_STATE = 4 + 4 * (25 * 3 + 25 * 3 * 3 + 5 * 8 + 3 * 47 + 2 * 7 + 2);  // 1992

// Lets unique_ptr close a family, so a test that stops at a fatal assertion does not leave it
// open.
struct FamilyCloser {
    void operator()(stel_family *f) const { stel_close_family(f); }
};
using Family = std::unique_ptr<stel_family, FamilyCloser>;

// A refused file gives an empty pointer, which tests compare with nullptr.
Family open_family(const std::string &path)
{
    return Family(db_stel_open(path.c_str()));
}

class StelkFamilyTest : public ReaderFileTest {};

TEST_F(StelkFamilyTest, MembersAreTheUnbrokenRunOfNames)
{
    std::string base = stelk_family("many");
    // Member 02 is absent, so the search ends there and 03 is not counted although it exists. The
    // content of a member does not matter for this, only its name and size.
    write_bytes(base + "01", std::vector<char>(10, 'x'));
    write_bytes(base + "03", std::vector<char>(10, 'y'));
    Family f = open_family(base);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->member_size.size(), 2u);
    EXPECT_EQ(f->member_size[1], 10);
}

TEST_F(StelkFamilyTest, MemberNamesTakeTwoDigitsThenThree)
{
    const struct {
        int i;
        const char *name;
    } cases[] = {{0, "b"}, {1, "b01"}, {9, "b09"}, {99, "b99"}, {100, "b100"}, {149, "b149"}};
    // Member 0 is the bare name. The number is padded to two digits and simply grows to three from
    // 100 on.
    for (const auto &c : cases) {
        std::string name;
        stel_member_name("b", c.i, name);
        EXPECT_EQ(name, c.name);
    }
    std::string base = stelk_family("many");
    // Creates 149 empty members beside the base, so the run has to pass from b99 style names to
    // b100 style ones. Empty members count as members too.
    for (int i = 1; i < 150; i++) {
        std::string name;
        stel_member_name(base, i, name);
        write_bytes(name, {});
    }
    Family f = open_family(base);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->member_size.size(), 150u);
}

TEST_F(StelkFamilyTest, TitlesAndDimensions)
{
    Family six = open_family(stelk_family("title6"));
    ASSERT_TRUE(six);
    EXPECT_STREQ(six->title, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(six->ndim, 3);  // stored as 4

    std::string base = stelk_family("structural");
    Family plain = open_family(base);
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain->title, "structural test");
    // Closed before the file on disk is changed, then opened afresh so that the new words are
    // read.
    plain.reset();
    // Fills the first ten header words, 40 characters, with ASCII spaces. Trailing blanks are
    // dropped from a title, but one that is all blanks comes out as a single space and not as an
    // empty string.
    for (int w = 0; w < 10; w++)
        patch_word(base, w, 0x20202020);
    Family blank = open_family(base);
    ASSERT_TRUE(blank);
    EXPECT_STREQ(blank->title, " ");
}

TEST_F(StelkFamilyTest, HeaderWordsDecideWhatIsAFamily)
{
    const struct {
        int word, value;
        bool opens;
    } cases[] = {
        {15, 3, true}, {15, 4, true}, {15, 2, false}, {15, 5, false},
        {17, 1, true}, {17, 2, true}, {17, 6, true},  {17, 200, true},
        {17, 3, false}, {17, 0, false},
    };
    for (const auto &c : cases) {
        // Asks for the family again in each round because patch_word changes the file itself. If
        // the 5 in word 15 stayed, the rows for word 17 that should open would be refused.
        std::string base = stelk_family("structural");
        patch_word(base, c.word, c.value);
        EXPECT_EQ(open_family(base) != nullptr, c.opens) << c.word << " = " << c.value;
    }
}

TEST_F(StelkFamilyTest, OneMemberHoldsTheStatesThatFitWhole)
{
    std::string base = stelk_family("structural");
    std::vector<char> bytes = read_bytes(base);
    // Checks the two size constants against the real file, 844 + 3 * 1992 = 6820 bytes, before
    // other expectations are built on them.
    ASSERT_EQ(static_cast<int64_t>(bytes.size()), STRUCT_GEOMETRY_END + 3 * STRUCT_STATE);
    Family f = open_family(base);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->state_size, STRUCT_STATE);
    ASSERT_EQ(f->states.size(), 3u);
    f.reset();

    // Cuts the file after two and a half states: 844 + 4980 = 5824 bytes. The half state is not
    // indexed, and the two whole ones keep their offsets.
    bytes.resize(static_cast<size_t>(STRUCT_GEOMETRY_END + 5 * STRUCT_STATE / 2));
    write_bytes(base, bytes);
    f = open_family(base);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->states.size(), 2u);
    EXPECT_EQ(f->states[0].offset, STRUCT_GEOMETRY_END);
    EXPECT_EQ(f->states[1].offset, STRUCT_GEOMETRY_END + STRUCT_STATE);
    EXPECT_FLOAT_EQ(f->states[0].time, 0.25f);
    EXPECT_FLOAT_EQ(f->states[1].time, 0.75f);
}

TEST_F(StelkFamilyTest, StatesLargerThanAMemberStartMembers)
{
    Family f = open_family(stelk_family("aligned"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->member_size.size(), 10u);
    EXPECT_EQ(f->state_size, 2500);
    ASSERT_EQ(f->states.size(), 3u);
    for (int k = 0; k < 3; k++) {
        // Member 0 is left to the geometry. A state of 2500 bytes spreads over three members and
        // begins at the start of one, so states start in members 1, 4 and 7, and 1 + 3 * 3 gives
        // the 10 members.
        EXPECT_EQ(f->states[k].member, 1 + 3 * k);
        EXPECT_EQ(f->states[k].offset, 0);
        EXPECT_FLOAT_EQ(f->states[k].time, static_cast<float>(k));
    }
}

TEST_F(StelkFamilyTest, StatesThatDoNotFitTheirMemberGoToTheNext)
{
    Family f = open_family(stelk_family("structural_split"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->states.size(), 3u);
    // Pairs of member and offset. Only the first state follows the geometry in member 0; the
    // others begin at the start of their own member.
    const int64_t where[3][2] = {{0, STRUCT_GEOMETRY_END}, {1, 0}, {2, 0}};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(f->states[k].member, where[k][0]);
        EXPECT_EQ(f->states[k].offset, where[k][1]);
    }
}

TEST_F(StelkFamilyTest, ReadsCrossMembersAndStopAtTheLast)
{
    std::string base = stelk_family("structural_split");
    std::vector<char> all;
    // Joins the members in order, as a reference for reads that run from one into the next.
    for (const char *suffix : {"", "01", "02"}) {
        std::vector<char> b = read_bytes(base + suffix);
        all.insert(all.end(), b.begin(), b.end());
    }
    Family f = open_family(base);
    ASSERT_TRUE(f);
    int64_t m0 = f->member_size[0];
    std::vector<char> got(40);
    // Starts 20 bytes before the end of member 0, so half of the 40 bytes come from each member.
    ASSERT_EQ(stel_read(f.get(), 0, m0 - 20, 40, got.data()), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + m0 - 20));
    // Offsets past a member's end count on into the next ones.
    ASSERT_EQ(stel_read(f.get(), 0, m0 + 8, 4, got.data()), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, all.begin() + m0 + 8));
    // Only 4 of the 8 bytes exist and no member follows, so the read fails with -2. The next line
    // starts at the very end of the family and gets the same code.
    EXPECT_EQ(stel_read(f.get(), 2, f->member_size[2] - 4, 8, got.data()), -2);
    EXPECT_EQ(stel_read(f.get(), 0, f->total_size, 4, got.data()), -2);
    // A member that went away.
    unlink((base + "01").c_str());
    // A member that cannot be read gives -1, which keeps it apart from running off the end.
    EXPECT_EQ(stel_read(f.get(), 1, 0, 4, got.data()), -1);
}

TEST_F(StelkFamilyTest, TheSlotsOfAThermalFamily)
{
    Family f = open_family(stelk_family("thermal"));
    ASSERT_TRUE(f);
    const int n = 8;
    // Value i of a slot lies at offset + 4 * (i * stride + component). The three fluxes share one
    // offset, 4 + 32 = 36, and differ only in component. A slot the family lacks has offset -1 and
    // zeros elsewhere.
    const struct {
        int slot;
        int64_t offset, count;
        int stride, component;
    } cases[] = {
        {0, 4, n, 1, 0},
        {1, 4 + 4 * n, n, 3, 0},
        {2, 4 + 4 * n, n, 3, 1},
        {3, 4 + 4 * n, n, 3, 2},
        {4, -1, 0, 0, 0},
        {53, -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const stel_slot &s = f->slots[c.slot];
        EXPECT_EQ(s.offset, c.offset) << c.slot;
        EXPECT_EQ(s.count, c.count) << c.slot;
        EXPECT_EQ(s.stride, c.stride) << c.slot;
        EXPECT_EQ(s.component, c.component) << c.slot;
    }
    EXPECT_EQ(f->state_size, 4 + 16 * n);
}

TEST_F(StelkFamilyTest, TheSlotsOfAStructuralFamily)
{
    Family f = open_family(stelk_family("structural"));
    ASSERT_TRUE(f);
    const int64_t b = 4 * 3;               // time and two globals
    const int64_t nodal = 4 * 3 * 25;      // one block of three values per node
    // With b = 12 and nodal = 300 the solids start at 1212. The shells start at 1212 + 140 + 48 =
    // 1400, after 5 solids of 7 values and 2 beams of 6. Slots 53 to 55 point into the geometry,
    // at byte 256 behind the header, while the rest count from the start of a state. The shell
    // component is the slot less 7 up to slot 21 and less 8 from 23 on, because 22 is absent.
    const struct {
        int slot;
        int64_t offset, count;
        int stride, component;
    } cases[] = {
        {53, 256, 25, 3, 0},  {55, 256, 25, 3, 2},
        {56, b + nodal, 25, 3, 0},  {59, b + 2 * nodal, 25, 3, 0},
        {64, b + 3 * nodal, 25, 3, 2},
        {0, b + 4 * nodal, 5, 7, 0}, {6, b + 4 * nodal, 5, 7, 6},
        {7, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 0},
        {21, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 14},
        {22, -1, 0, 0, 0},
        {23, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 15},
        {40, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 32},
        {41, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 33},
        {52, b + 4 * nodal + 4 * 35 + 4 * 12, 3, 46, 44},
    };
    for (const auto &c : cases) {
        const stel_slot &s = f->slots[c.slot];
        EXPECT_EQ(s.offset, c.offset) << c.slot;
        EXPECT_EQ(s.count, c.count) << c.slot;
        EXPECT_EQ(s.stride, c.stride) << c.slot;
        EXPECT_EQ(s.component, c.component) << c.slot;
    }
}

TEST_F(StelkFamilyTest, ASlotThatWouldLeaveItsStateIsAbsent)
{
    // One temperature per node in the state's size, three in its layout:
    // the shells would end beyond the state.
    std::string base = stelk_family("structural");
    // The state shrinks by 2 * 25 words, from 1992 to 1792 bytes. The solids end at 1212 + 140 =
    // 1352 and stay, but the shells would run from 1400 to 1400 + 4 * 3 * 46 = 1952, so their
    // slots go.
    patch_word(base, 19, 1);
    Family f = open_family(base);
    ASSERT_TRUE(f);
    EXPECT_GE(f->slots[0].offset, 0);
    EXPECT_EQ(f->slots[7].offset, -1);
    EXPECT_EQ(f->slots[23].offset, -1);
    for (int s = 0; s < STEL_NSLOTS; s++) {
        // Slots 53 to 55 are offsets into the geometry, so the size of a state does not bound
        // them.
        if (f->slots[s].offset >= 0 && !(s >= 53 && s <= 55)) {
            EXPECT_LE(f->slots[s].offset + 4 * f->slots[s].count * f->slots[s].stride,
                      f->state_size) << s;
        }
    }
}

TEST_F(StelkFamilyTest, MaterialsPresent)
{
    Family s = open_family(stelk_family("structural"));
    ASSERT_TRUE(s);
    // Each material number appears once, in ascending order, however many elements use it. The
    // second family shows that the numbers come from the geometry and need no state.
    EXPECT_EQ(s->matnos, (std::vector<int>{2, 5}));
    Family g = open_family(stelk_family("nostates"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->matnos, (std::vector<int>{4, 9}));
    EXPECT_TRUE(g->states.empty());
}

// Header and geometry words of the structural family to damage.
enum { W_NNODES = 16, W_NSOLID = 23, W_NGLOBAL = 18, W_SHELL_VALUES = 33 };
// 64 header words and 25 * 3 coordinates come first, so this is word 139, the first node number of
// solid 0.
const long FIRST_SOLID_WORD = 64 + 75;

TEST_F(StelkFamilyTest, DamagedFamiliesAreRefused)
{
    // The cuts fall inside the 256 byte header and inside the geometry, which ends at 844. Node
    // numbers run from 1 to 25, so both 0 and 26 are out of range. Accepting one would lead to
    // reads outside the coordinates later.
    const struct {
        const char *what;
        long word;       // -1: cut the file to `value` bytes instead
        int32_t value;
    } cases[] = {
        {"header cut short", -1, 100},
        {"geometry cut short", -1, 600},
        {"nodes beyond the file", W_NNODES, 1000000000},
        {"negative node count", W_NNODES, -1},
        {"negative solid count", W_NSOLID, -5},
        {"node number beyond the nodes", FIRST_SOLID_WORD, 26},
        {"node number 0", FIRST_SOLID_WORD, 0},
        {"negative node number", FIRST_SOLID_WORD + 3, -7},
    };
    for (const auto &c : cases) {
        // A fresh copy for each row, so the damage of one does not carry over to the next.
        std::string base = stelk_family("structural");
        if (c.word < 0) {
            std::vector<char> b = read_bytes(base);
            b.resize(static_cast<size_t>(c.value));
            write_bytes(base, b);
        } else {
            patch_word(base, c.word, c.value);
        }
        EXPECT_EQ(open_family(base), nullptr) << c.what;
    }
}

TEST_F(StelkFamilyTest, StatesBeyondTheMembersAreNotIndexed)
{
    const struct {
        const char *what;
        long word;
        int32_t value;
    } cases[] = {
        {"huge global count", W_NGLOBAL, INT_MAX},
        {"huge shell record", W_SHELL_VALUES, INT_MAX},
    };
    for (const auto &c : cases) {
        std::string base = stelk_family("structural");
        patch_word(base, c.word, c.value);
        Family f = open_family(base);
        ASSERT_TRUE(f) << c.what;
        EXPECT_TRUE(f->states.empty()) << c.what;
    }
    // A last state cut short is left out.
    std::string base = stelk_family("structural");
    std::vector<char> b = read_bytes(base);
    b.resize(b.size() - 100);
    write_bytes(base, b);
    Family f = open_family(base);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->states.size(), 2u);
}

// Derivations on single records.
TEST(StelkDerive, SolidStressCases)
{
    // Codes 8 and 9 are pressure and effective stress, 10 and 12 deviators, 13 the maximum shear,
    // and 14 to 16 the principal stresses from largest to smallest. Pressure is positive in
    // compression, so -3 on the diagonal gives 3.
    const struct {
        const char *what;
        float v[6];
        int derivation;
        double expect;
    } cases[] = {
        {"rest: pressure", {0, 0, 0, 0, 0, 0}, 8, 0},
        {"rest: effective", {0, 0, 0, 0, 0, 0}, 9, 0},
        {"rest: deviator 1", {0, 0, 0, 0, 0, 0}, 10, 0},
        {"rest: deviator 3", {0, 0, 0, 0, 0, 0}, 12, 0},
        {"rest: principal 2", {0, 0, 0, 0, 0, 0}, 15, 0},
        {"hydrostatic: pressure", {-3, -3, -3, 0, 0, 0}, 8, 3},
        {"hydrostatic: effective", {-3, -3, -3, 0, 0, 0}, 9, 0},
        {"hydrostatic: principal 1", {-3, -3, -3, 0, 0, 0}, 14, -3},
        {"hydrostatic: principal 3", {-3, -3, -3, 0, 0, 0}, 16, -3},
        {"uniaxial: principal 1", {100, 0, 0, 0, 0, 0}, 14, 100},
        {"uniaxial: principal 2", {100, 0, 0, 0, 0, 0}, 15, 0},
        {"uniaxial: principal 3", {100, 0, 0, 0, 0, 0}, 16, 0},
        {"uniaxial: effective", {100, 0, 0, 0, 0, 0}, 9, 100},
        {"uniaxial: maximum shear", {100, 0, 0, 0, 0, 0}, 13, 50},
        {"uniaxial: stored xx", {100, 0, 0, 0, 0, 0}, 1, 100},
    };
    stel_family f;
    for (const auto &c : cases) {
        // A value none of the rows expects, so a call that writes nothing fails the check.
        float out = -999.0f;
        stel_derive(&f, c.v, 6, 6, 0, c.derivation, &out, 0);
        EXPECT_NEAR(out, c.expect, 1e-4) << c.what;
    }
}

TEST(StelkDerive, ShellSurfaceStresses)
{
    std::vector<float> shell(46, 0.0f);
    shell[29] = 2;   // thickness
    shell[26] = 10;  // n_xx
    shell[21] = 4;   // m_xx
    stel_family f;
    // Membrane part 10 / 2 = 5, bending part 6 * 4 / (2 * 2) = 6. Codes 23 and 24 give 5 + 6 = 11
    // and 5 - 6 = -1. The components left at zero stay 0 in 25 to 28. Codes 29 and 30 are
    // magnitudes, 11 and 1, and 31 is the larger of them.
    const struct {
        int derivation;
        double expect;
    } cases[] = {{23, 11}, {24, -1}, {25, 0}, {26, 0}, {27, 0}, {28, 0},
                 {29, 11}, {30, 1}, {31, 11}};
    for (const auto &c : cases) {
        float out = -999.0f;
        stel_derive(&f, shell.data(), 46, 46, 0, c.derivation, &out, 0);
        EXPECT_NEAR(out, c.expect, 1e-5) << c.derivation;
    }
    // Without thickness a shell has no surface stress, rather than an
    // infinite one.
    shell[29] = 0;
    for (int d = 23; d <= 31; d++) {
        float out = -999.0f;
        stel_derive(&f, shell.data(), 46, 46, 0, d, &out, 0);
        // Compared exactly: the result has to be a written 0, neither the starting value nor a NaN
        // from dividing zero by zero.
        EXPECT_EQ(out, 0.0f) << d;
    }
    // Codes beyond the table write nothing.
    float out = -999.0f;
    stel_derive(&f, shell.data(), 46, 46, 0, 33, &out, 0);
    EXPECT_EQ(out, -999.0f);
}

}  // namespace
