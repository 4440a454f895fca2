// Keyword ids: the whole table, entry by entry, and the id-to-name lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/lang/keyword.h"

namespace {

// One expected row of the keyword table, compared with KeywordTab by position. An id may stand in
// several pairs, such as 18 for "block" and "blocks", and the pair {45, "ct"} stands there twice,
// so the order of rows matters: the first row of an id holds the name that keyword_name must give.
struct Pair {
    // Not the row's index, since ids have gaps: no pair has id 3, so {4, "all"} is the entry at
    // index 3.
    int id;
    const char *name;
};

// The 237 pairs of the keyword table in their order.
const Pair EXPECTED[] = {
    {0, "abs"}, {1, "addframe"}, {2, "alias"}, {4, "all"}, {5, "ambcoef"}, {6, "ambient"},
    {7, "animate"}, {8, "area"}, {9, "aslice"}, {10, "tickpair"}, {11, "axis2d"}, {12, "axis3d"},
    {13, "axlab2d"}, {14, "axlab3d"}, {15, "banner"}, {17, "black"}, {18, "block"}, {18, "blocks"},
    {20, "blue"}, {21, "bnd"}, {23, "both"}, {24, "boxcol"}, {25, "cache"}, {26, "capture"},
    {27, "cat"}, {28, "cell"}, {31, "clear"}, {32, "clipp"}, {33, "close"}, {34, "color"},
    {35, "colordef"}, {37, "colorname"}, {39, "cos"}, {40, "sin"}, {41, "tan"}, {42, "acos"},
    {43, "asin"}, {44, "atan"}, {45, "ct"}, {45, "ct"}, {46, "curl"}, {48, "cyan"}, {49, "dash"},
    {50, "db"}, {52, "defvar"}, {53, "delete"}, {54, "density"}, {55, "diffcoef"}, {56, "diffuse"},
    {57, "display"}, {58, "dist"}, {59, "distline"}, {60, "div"}, {61, "dot"}, {62, "dotdash"},
    {63, "end"}, {63, "quit"}, {64, "end_of_stdin"}, {65, "err"}, {66, "euler"}, {67, "eulera"},
    {69, "family"}, {70, "filename"}, {73, "foutput"}, {74, "fps"}, {76, "grad"}, {77, "green"},
    {78, "grey"}, {79, "gridax2d"}, {80, "gridax3d"}, {82, "gslice"}, {84, "help"}, {86, "history"},
    {87, "hjust"}, {89, "infinite"}, {90, "insel"}, {93, "iso"}, {96, "ix"}, {97, "iy"}, {98, "iz"},
    {101, "label"}, {103, "lc"}, {104, "legend"}, {105, "level"}, {107, "lightsrc"},
    {108, "listdb"}, {109, "list"}, {110, "ln"}, {111, "log"}, {114, "ls"}, {116, "lt"},
    {117, "mag"}, {118, "magenta"}, {119, "makereg"}, {121, "matcol"}, {122, "materials"},
    {123, "matsel"}, {124, "matspecies"}, {125, "maxsteps"}, {126, "mesh"}, {127, "method"},
    {128, "minmax"}, {133, "nlevels"}, {135, "none"}, {136, "numpoints"}, {138, "numvec"},
    {140, "open"}, {141, "orange"}, {142, "oslice"}, {145, "outwin"}, {147, "pc"}, {148, "pct"},
    {152, "pick"}, {155, "plot"}, {156, "point"}, {158, "pop"}, {159, "positional"}, {160, "poten"},
    {161, "printer"}, {162, "printwin"}, {164, "px"}, {165, "py"}, {166, "pz"}, {168, "rect"},
    {169, "red"}, {172, "reflectp"}, {173, "remap"}, {174, "replace"}, {175, "reset"},
    {176, "resrad"}, {177, "ribbon"}, {178, "rk2"}, {179, "rk2a"}, {180, "rk4"}, {181, "rk4a"},
    {183, "rootname"}, {187, "savewin"}, {189, "scale"}, {191, "set"}, {192, "setenv"},
    {193, "setframe"}, {194, "shaded"}, {195, "shadevar"}, {196, "sh"}, {196, "csh"}, {197, "show"},
    {198, "cd"}, {200, "pwd"}, {201, "simclose"}, {202, "simcont"}, {203, "simopen"},
    {204, "simpause"}, {205, "size"}, {207, "smat"}, {208, "solid"}, {209, "source"},
    {210, "speccoef"}, {211, "speccolor"}, {212, "specexp"}, {213, "specular"}, {214, "spin"},
    {215, "spinmode"}, {216, "spotlight"}, {217, "sqrt"}, {218, "step"}, {219, "stereo"},
    {221, "stream"}, {222, "surf"}, {223, "surfcol"}, {224, "tc"}, {225, "tht"}, {226, "tickax2d"},
    {227, "tickax3d"}, {228, "tickloc2d"}, {229, "tickloc3d"}, {230, "tickmajor"},
    {231, "tickminor"}, {232, "time"}, {233, "b"}, {234, "bl"}, {235, "bltr"}, {236, "c"},
    {238, "in"}, {239, "l"}, {240, "max"}, {241, "min"}, {242, "off"}, {243, "on"}, {244, "out"},
    {245, "outin"}, {246, "r"}, {247, "t"}, {249, "x"}, {250, "xmax"}, {251, "xmin"}, {252, "xy"},
    {255, "y"}, {256, "ymax"}, {257, "ymin"}, {259, "z"}, {260, "zmax"}, {261, "zmin"},
    {262, "topol"}, {263, "transcoef"}, {265, "type"}, {267, "unalias"}, {270, "var"}, {271, "vec"},
    {273, "vf"}, {274, "view"}, {275, "vp"}, {276, "violet"}, {277, "vjust"}, {278, "vplane"},
    {279, "wdata"}, {280, "white"}, {281, "windeicon"}, {282, "windel"}, {283, "wp"},
    {285, "winicon"}, {286, "winmode"}, {287, "winnew"}, {288, "winnum"}, {289, "winset"},
    {291, "winzoom"}, {292, "wire"}, {293, "wirecol"}, {295, "xoffset"}, {296, "xres"}, {297, "xx"},
    {302, "yellow"}, {303, "yoffset"}, {304, "yres"}, {305, "yy"}, {306, "zone"},
    {307, "zonesmooth"}, {310, "zz"},
};

// The number 237 is written out in the size checks, the loop bound and the end check, so a keyword
// added to the table needs a row in EXPECTED and all of these changed together.
TEST(KeywordTab, HoldsEveryPairInOrderAndEnds) {
    // Both sizes are asserted before the loop, because it indexes the two arrays up to 236 and
    // would read past the end of a shorter one.
    ASSERT_EQ(sizeof EXPECTED / sizeof EXPECTED[0], 237u);
    ASSERT_EQ(KEYWORD_COUNT, 237);
    for (int i = 0; i < 237; ++i) {
        SCOPED_TRACE(i);
        // ASSERT ends the test at the first missing name, where EXPECT would go on and report the
        // rows after it as well.
        ASSERT_NE(KeywordTab[i].name, nullptr);
        EXPECT_STREQ(KeywordTab[i].name, EXPECTED[i].name);
        EXPECT_EQ(KeywordTab[i].id, EXPECTED[i].id);
    }
    // One more entry, with a null name, must follow the last keyword, so code that walks the table
    // can stop there without knowing the count.
    EXPECT_EQ(KeywordTab[237].name, nullptr);
}

TEST(KeywordTab, NamesFitTheNameBuffer) {
    // Strictly less, because strlen leaves out the closing null: "end_of_stdin" has 12 characters
    // and needs a buffer of 13.
    for (const Pair &p : EXPECTED) EXPECT_LT(std::strlen(p.name), static_cast<size_t>(KEYWORD_NAME_MAX)) << p.name;
}

TEST(KeywordName, FirstNameOfAnIdAndNoneForIdsWithoutOne) {
    struct Case {
        int id;
        // 0 when the id has a name, -1 when it has none.
        int result;
        const char *name;
    };
    // Ids 63, 18 and 196 have two names each and must give the first: "end" and not "quit". The
    // ids that fail are of two kinds: gaps within the range, such as 3 or 163, and values outside
    // it, such as -1 and 311, just beyond the last id 310.
    const Case cases[] = {
        {0, 0, "abs"},    {63, 0, "end"},  {18, 0, "block"}, {196, 0, "sh"},    {45, 0, "ct"},
        {310, 0, "zz"},   {4, 0, "all"},   {10, 0, "tickpair"}, {64, 0, "end_of_stdin"},
        {199, -1, ""},    {163, -1, ""},   {188, -1, ""},   {170, -1, ""},     {290, -1, ""},
        {3, -1, ""},      {-1, -1, ""},    {311, -1, ""},   {-12345, -1, ""},
    };
    for (const Case &c : cases) {
        char buf[KEYWORD_NAME_MAX];
        // Filled beforehand so that a failing lookup is seen to write the empty string; a buffer
        // left untouched would still hold "junk".
        std::strcpy(buf, "junk");
        EXPECT_EQ(keyword_name(c.id, buf), c.result) << c.id;
        EXPECT_STREQ(buf, c.name) << c.id;
    }
}

// Every id whose name the table gives is found again by name: the first
// name of each id is the first pair with that id.
TEST(KeywordName, AgreesWithTheFirstPairOfEachId) {
    // Later names of an id are looked up too: for {18, "blocks"} the expected answer is "block",
    // from the row before it.
    for (const Pair &p : EXPECTED) {
        const Pair *first = nullptr;
        for (const Pair &q : EXPECTED)
            if (q.id == p.id) {
                // Always reached, since p itself is among the rows searched, so first is not null
                // when its name is read below.
                first = &q;
                break;
            }
        char buf[KEYWORD_NAME_MAX];
        ASSERT_EQ(keyword_name(p.id, buf), 0);
        EXPECT_STREQ(buf, first->name);
    }
}

}  // namespace
