// The line-out and pick commands typed into korvexx -nowin on the sample
// database: one table of cases, each a script and what it must print on
// standard output (prompts left out; with -v only the addplot lines) and on
// standard error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/quote.h"
#include "engine_test_util.h"

namespace {

// A sample's path typed as a quoted name: the build's folder may hold
// parts that would read as numbers unquoted (run-2e, 3d).
std::string sample(const std::string &file) {
    // kvx_quote_name hands its result back through the second argument. Folder and file name are
    // quoted together, so the script gets one name for the whole path.
    std::string quoted;
    kvx_quote_name(std::string(KVX_BINARY_DIR) + "/samples/" + file, quoted);
    return quoted;
}

// The script with each "@/NAME" made the quoted path of that sample.
std::string with_samples(const std::string &script) {
    // A name runs over letters, digits, underscores and dots, so it stops at the newline that ends
    // the command. A plain path such as /curv in "cd /curv" has no @ before it and is left alone.
    // The regex is static, so it is built once for all the cases.
    static const std::regex at("@/([A-Za-z0-9_.]+)");
    std::string out;
    // Marks how far the script has been copied. Each match copies the text from here up to the
    // "@/", adds the quoted path, then moves the mark past the name. "open @/quad.brek\nlst\n"
    // gives "open ", the path, and the tail "\nlst\n".
    auto last = script.cbegin();
    for (std::sregex_iterator it(script.begin(), script.end(), at), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += sample((*it)[1].str());
        last = (*it)[0].second;
    }
    // Adds what follows the last sample name. A script that names no sample, such as the one for
    // picks without a database, never moved the mark, so it comes back whole.
    return out.append(last, script.cend());
}

// One run of the engine. The name also becomes part of the test's name, so it has to be unique in
// the table and made of letters, digits and underscores only, as gtest demands.
struct LineoutCase {
    const char *name;
    const char *script;   // "@/NAME" stands for the sample NAME
    // Compared whole, spaces and line ends included, once the prompts and the database banner are
    // out.
    const char *out;
    // Compared whole in verbose cases too; an empty string means the run must report no error.
    const char *err;
    // Runs the engine with -v and narrows the check of standard output to the addplot lines. It
    // comes last with a default, so that entries may leave it out.
    bool verbose = false;
};

// Each entry gets an engine of its own, so windows and curve letters start afresh. An lst line
// gives the letter, name, number of points, x range and y range. rect2d_dist is the distance from
// (1, 1): along y = 0.5 from x = 0 to 2 it is least at x = 1, 0.5, and greatest at the ends,
// sqrt(1.25), printed 1.1. Moved to end at (2, 1.5), the line passes through (1, 1), so the least
// becomes 0 and the length sqrt(5), printed 2.2. After a refused line, lst printing nothing shows
// that no curve was left behind.
const LineoutCase CASES[] = {
    {"AZeroLengthLineIsRefused",
     "open @/quad.brek\ndist var=rect2d_dist outwin=0\nrefl x1=1 y1=1 x2=1 y2=1 name=z\nplot refl\nlst\n",
     "",
     "Korvex Error: (Reference) -- The reference line has no length.\n"},
    {"ALineBesideTheMeshCrossesNoZone",
     "open @/quad.brek\ndist var=rect2d_dist outwin=0\nrefl x1=5 y1=5 x2=6 y2=6 name=far\nplot refl\nlst\n",
     "",
     "Korvex Error: (Reference) -- No zones were intersected by the reference line.\n"},
    {"AnUnknownLineAndAWindowOfOtherPlots",
     "open @/quad.brek\ndist var=rect2d_dist outwin=1\nrefl x1=0 y1=0.5 x2=2 y2=0.5 name=a\nplot refl\n"
     "ref rl=nope\nplot ref\n",
     "",
     "Korvex Error: You have drawn a curve into a window  which contains plots other than curves.  Curve extents "
     "are completely unrelated to the extents of other plot types, so please check to see if this is really what "
     "you want to do.  If you you do indeed wish to see curves in this window, then contact a Korvex developer to "
     "remove this error.\n\n"
     "Korvex Error: You have drawn a curve into a window  which contains plots other than curves.  Curve extents "
     "are completely unrelated to the extents of other plot types, so please check to see if this is really what "
     "you want to do.  If you you do indeed wish to see curves in this window, then contact a Korvex developer to "
     "remove this error.\n\n"},
    // A window whose plot failed holds no plot: a line drawn in it is not
    // taken for its line-out window, and line-outs go on after the window
    // came to hold a plot.
    {"LineOutsAfterAFailedPlot",
     "open @/quad.brek\npc var=nosuch\nplot pc\ndist var=rect2d_dist outwin=0\ndistline 1 0 0.5 2 0.5\nlst\n"
     "pc var=rect2d_dist\nplot pc\ndistline 1 0 1.5 2 1.5\nlst\n",
     "   A rect2d_dist                 11        0      2      0.5    1.1\n"
     "   A rect2d_dist                 11        0      2      0.5    1.1\n"
     "   B rect2d_dist                 11        0      2      0.5    1.1\n",
     "Korvex Error: (MWD_CheckTypes) Invalid variable nosuch.\n"},
    {"ReplottingAMovedLineRecomputesItsCurveInPlace",
     "open @/quad.brek\ndist var=rect2d_dist outwin=0\nrefl x1=0 y1=0.5 x2=2 y2=0.5 name=h\nplot refl\nlst\n"
     "replot refl1\nrefl x1=0 y1=0.5 x2=2 y2=1.5\nreplot refl1\nlst\n",
     "   A rect2d_dist                 11        0      2      0.5    1.1\n"
     "   A rect2d_dist                 15        0    2.2        0    1.1\n",
     ""},
    {"FrontEndLinesOfLinesAndCurves",
     "open @/quad.brek\ndist var=rect2d_dist outwin=0\nrefl x1=0.0000001 y1=0.5 x2=2 y2=0.5 name=t\nplot refl\n"
     "replot refl1\nrefl inform=off\nreplot refl1\n",
     "addplot curve 2 A red solid 1 1 0 1 quad.brek\n"
     "addplot refl 1 t 1e-07 0.500000 2.000000 0.500000 -1 -1 -1 -1 red solid 1 0 0 0 0\n"
     "addplot refl 1 t 1e-07 0.500000 2.000000 0.500000 -1 -1 -1 -1 red solid 1 0 0 0 1\n",
     "", true},
    {"LogicalLinesCollapseOntoTheLongerAxis",
     "open @/quad.brek\ndist var=rect2d_dist outwin=0\nrefl ix1=5 iy1=1 ix2=1 iy2=3 logical=on name=g\nplot refl\n"
     "disp A 0 100\n",
     "Display curve A 0.000000 100.000000\n"
     // Along j = 1 for i = 1..5: the distance of (0.2 i, 0.25) from (1, 1),
     // as the file's floats hold it (printed so as to read back as them).
     "        1.000000        1.0965856\n"
     "        2.000000       0.96046865\n"
     "        3.000000       0.84999996\n"
     "        4.000000       0.77620876\n"
     "        5.000000         0.750000\n\n",
     ""},
    {"LogicalLinesOverCurvilinearAndUcdMeshes",
     "open @/quad.brek\ncd /curv\ndist var=curv2d_r outwin=0\n"
     "refl x1=0.1 y1=2.1 x2=2.1 y2=0.1 logical=on name=c\nplot refl\nlst\n"
     "open @/ucd.brek\ndist var=ucd2d_dist\nrefl x1=0 y1=0 x2=2 y2=1 logical=on name=u\nplot refl\n",
     // Both ends outside the annulus: the crossed zones nearest to them
     // put the line on node row 5 (r = 11/6) from i = 0 to 11.
     "   A curv2d_r                    12        0     11      1.8    1.8\n",
     "Korvex Error: (Reference Line) -- Logical line-out can be performed only on scalar variables defined on "
     "quadmeshes.  Check to make sure that you are not attempting this on a variable defined on an unstructured "
     "mesh.\n"},
    {"AutoscaleDataRedrawsTheLineWithoutANewCurve",
     "open @/quad.brek\npc var=rect2d_lin\nplot pc\ndist var=rect2d_dist outwin=0 repplot=off\n"
     "refl x1=0 y1=0.5 x2=2 y2=0.5 name=h\nplot refl\nwinset 1\nautoscale data=on\nlst\n",
     "   A rect2d_dist                 11        0      2      0.5    1.1\n",
     ""},
    {"DistlineDrawsNewLinesAndReplacesTheLast",
     "open @/quad.brek\npc var=rect2d_lin\nplot pc\ndist var=rect2d_dist outwin=0\n"
     "distline 1 0.1 0.5 0.9 0.5\ndistline 1 0.1 0.2 0.9 0.8\ndist repline=on\ndistline 1 0.5 0.1 0.5 0.9\n",
     "addplot curve 2 A red solid 1 1 0 1 quad.brek\n"
     "addplot refl 1 rl1 0.100000 0.500000 0.900000 0.500000 -1 -1 -1 -1 red solid 1 0 0 0 0\n"
     "addplot curve 2 B green solid 1 1 0 1 quad.brek\n"
     "addplot refl 1 rl2 0.100000 0.200000 0.900000 0.800000 -1 -1 -1 -1 green solid 1 0 0 0 0\n"
     "addplot refl 1 rl2 0.500000 0.100000 0.500000 0.900000 -1 -1 -1 -1 green solid 1 1 0 0 1\n",
     "", true},
    // The front end asks for a new window with -1.
    {"MinusOneAsksForANewWindowAsZeroDoes",
     "open @/quad.brek\npc var=rect2d_lin\nplot pc\ndist var=rect2d_dist outwin=-1\ndistline 1 0.1 0.5 0.9 0.5\n",
     "addplot curve 2 A red solid 1 1 0 1 quad.brek\n"
     "addplot refl 1 rl1 0.100000 0.500000 0.900000 0.500000 -1 -1 -1 -1 red solid 1 0 0 0 0\n",
     "", true},
    // Neither an output window named nor the new-window setting on: the
    // user is told what to set; a missing window is named.
    {"DistlineWithoutAnOutputWindow",
     "open @/quad.brek\ndistline 1 0.1 0.5 0.9 0.5\ndist outwin=5\ndistline 1 0.1 0.5 0.9 0.5\n"
     "distline 7 0.1 0.5 0.9 0.5\nlst\n",
     "",
     "Korvex Error: (CalcNewWindow) -- No output window is set for line-outs.  Name one with \"dist outwin=WINNUM\", "
     "or have the first line-out open a new window with \"dist outwin=0\".\n"
     "Korvex Error: (CalcNewWindow) -- The line-out output window 5 does not exist.  Open it (winnew, winnum), or "
     "name another with \"dist outwin=WINNUM\".\n"
     "Korvex Error: (Reference Line) -- Illegal input display: window 7 does not exist.\n"},
    {"PickzoneChecksItsWindow",
     "pickzone 17 3\npickzone 0 3\npickzone 1 5 2\n",
     "",
     "Korvex Error: (pickzone) -- Window 17 does not exist.\n"
     "Korvex Error: (pickzone) -- Window 0 does not exist.\n"},
    {"RectangleRefusals",
     "open @/quad.brek\nrect var=rect2d_lin outwin=1\nrectline 1 0 0 0 1\nrectline 1 5 5 6 6\nrect outwin=5\n"
     "rectline 1 0 0 1 1\nlst\n",
     "",
     "Korvex Error: (RectLine) -- Rectangular region has no area.\n"
     "Korvex Error: (RectLine) -- The limits were outside of the mesh.\n"
     "Korvex Error: (RectLine) -- Error obtaining rectline data.\n"
     "Korvex Error: (RectLine) -- Illegal output display.\n"},
    {"PickReportsOfQuadData",
     "open @/quad.brek\npickpt 1 0.5 0.3\npick var=rect2d_dist\npickpt 1 1.5 2.5\npickpt 1 0.5 0.3\n"
     "pick var=rect2d_lin\npickpt 1 0.5 0.3\npick var=mat2d\npickpt 1 0.9 0.3\npick var=spec2d\npickpt 1 1.5 0.3\n"
     "pick var=rect2d\npickpt 1 0.5 0.3\n",
     "A: (1.500000, 2.500000) is not in a zone.\n"
     "B: distance from quad.brek at (0.500000,0.300000):\n"
     "(2,1) = 0.960469\n(3,1) = 0.85\n(3,2) = 0.640312\n(2,2) = 0.781025\n"
     "C: rect2d_lin from quad.brek at (0.500000,0.300000) (2,1) = 3.125\n"
     "D: mat2d from quad.brek at (0.900000,0.300000) (4,1)\n"
     "   material 1, vf = 0.5\n   material 2, vf = 0.5\n"
     "E: mat2d from quad.brek at (1.500000,0.300000) (7,1) = 3 ( 1(0.5000)  2(0.3000)  3(0.2000) )\n"
     "F: rect2d from quad.brek at (0.500000,0.300000) = (2,1)\n",
     "Korvex Error: (Query) -- No variable has been chosen.  Please use the pick command to choose a variable "
     "before querying.\n"},
    {"PickReportsOfUcdData",
     "open @/ucd.brek\npick var=ucd2d_dist\npickpt 1 0.5 0.5\npick var=ucd2d_lin\npickpt 1 1.7 1.2\n",
     "A: ucd2d_dist from ucd.brek at (0.500000,0.500000)\n"
     "node 0 = 1.80278\nnode 1 = 1.11803\nnode 5 = 0.5\nnode 4 = 1.5\n"
     "zone = 0, nodes = 0 1 5 4 \n"
     "B: ucd2d_lin from ucd.brek at (1.700000,1.200000) = 8.33333\n"
     "zone = 5, nodes = 5 6 10 \n",
     ""},
    {"PicksWithoutADatabase",
     "pickpt 1 0.5 0.5\n",
     "",
     "Korvex Error: (Query) -- Cannot pick until a database is opened.\n"},
};

// gtest finds this by the argument's type, so it must stay in the namespace of LineoutCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const LineoutCase &c, std::ostream *os) { *os << c.name; }

class LineoutCommand : public ::testing::TestWithParam<LineoutCase> {};

// Runs one script in a fresh folder, then strips from standard output what is not the commands'
// own before comparing. Both streams are checked with EXPECT, so a failing case shows the
// differences in each.
TEST_P(LineoutCommand, PrintsWhatItMust) {
    const LineoutCase &c = GetParam();
    kvxtest::TempDir dir;
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    if (c.verbose) o.args.push_back("-v");
    o.input = with_samples(c.script);
    kvxtest::RunResult r = kvxtest::run_engine(o);
    // Holds for the refusals as well: a command that prints a Korvex Error does not change the
    // exit status.
    EXPECT_EQ(r.status, 0);
    // The prompt ends in one space and no newline, so it sits in front of the output of its
    // command. Exactly that one space is removed: "7->    A rect2d_dist" keeps the three spaces
    // that the expected lst lines begin with.
    std::string out = std::regex_replace(r.out, std::regex("[0-9]+-> "), "");
    // The database's banner.
    out = std::regex_replace(out, std::regex("\tCurrent DB is: [^\n]*\n\t'[^\n]*'\n\n"), "");
    // Keeps the addplot lines in the order printed and drops the rest. They are gathered in a
    // second string because the iterator still points into out, which may be replaced only after
    // the loop.
    if (c.verbose) {
        std::string lines;
        std::regex addplot("addplot [^\n]*\n");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), addplot); it != std::sregex_iterator(); ++it)
            lines += it->str();
        out = lines;
    }
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// Names each test after its case, as in
// Lineouts/LineoutCommand.PrintsWhatItMust/PicksWithoutADatabase, so that one case can be picked
// out with a filter.
INSTANTIATE_TEST_SUITE_P(Lineouts, LineoutCommand, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<LineoutCase> &info) { return info.param.name; });

// Checks one session twice, by the curves it leaves and by the commands it logs. The third
// distline replaces the second line, so two curves remain. The numbers tell whether B was computed
// again: the line from (0.1, 0.2) to (0.9, 0.8) has length 1, while its replacement from (0.5,
// 0.1) to (0.5, 0.9) has length 0.8, the end of B's x range in the listing.
TEST(Distline, RunsAndLogsTheCommandsOfADrawnLine) {
    kvxtest::TempDir dir;
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    // The order matters: the second distline is typed while window 2 is current though it draws in
    // window 1, and repline is turned on only for the third, so the first two add lines.
    o.input = "open " + sample("quad.brek") +
              "\npc var=rect2d_lin\nplot pc\ndist var=rect2d_dist outwin=0\n"
              "distline 1 0.1 0.5 0.9 0.5\nwinset 2\ndistline 1 0.1 0.2 0.9 0.8\nwinset 1\ndist repline=on\n"
              "distline 1 0.5 0.1 0.5 0.9\nwinset 2\nlst\n";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.err, "");
    // The curves land in window 2, the one chosen for line-outs; the last
    // line replaced rl2, so B follows it.
    EXPECT_NE(r.out.find("   A rect2d_dist                  6        0    0.8     0.52      1\n"
                         "   B rect2d_dist                  5        0    0.8     0.52      1\n"),
              std::string::npos)
        << r.out;
    // What ran, as the log holds it (the commands typed are logged too).
    std::string log = kvxtest::read_file(dir.file("%korvex.log"));
    // A match starts at the first "winset" of a log line and runs to its end, so commands joined
    // by semicolons stay together. Typed commands without a winset, such as pc and dist, drop out.
    std::string ran;
    std::regex line("winset [^\n]*\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        ran += it->str();
    // Compared as one string, so the order counts too. New lines are logged with name=rl1 or
    // name=rl2 and end in "plot refl"; the replacing one has no name and ends in "replot refl2".
    // After the line drawn from window 2 comes "winset 2", which makes that window current again.
    EXPECT_EQ(ran,
              "winset 1;refl x1=0.100000 y1=0.500000 x2=0.900000 y2=0.500000 ix1=-1 iy1=-1 ix2=-1 iy2=-1 name=rl1 "
              "lc=off ls=solid lt=1.000000 logical=off legend=off;plot refl\n"
              "winset 2\n"
              "winset 1;refl x1=0.100000 y1=0.200000 x2=0.900000 y2=0.800000 ix1=-1 iy1=-1 ix2=-1 iy2=-1 name=rl2 "
              "lc=off ls=solid lt=1.000000 logical=off legend=off;plot refl\n"
              "winset 2\n"
              "winset 1\n"
              "winset 1;refl x1=0.500000 y1=0.100000 x2=0.500000 y2=0.900000 ix1=-1 iy1=-1 ix2=-1 iy2=-1 lc=3 "
              "ls=solid lt=1.000000 logical=off legend=off;replot refl2\n"
              "winset 1\n"
              "winset 2\n");
}

// The point (9, 9) lies off the mesh, so each pick gives a one-line report, and a miss uses up a
// letter just as a hit does. 53 picks are 26 capitals, 26 small letters and one more, which must
// be A again.
TEST(PickLetters, RunThroughBothAlphabetsAndStartAgain) {
    kvxtest::TempDir dir;
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    o.input = "open " + sample("quad.brek") + "\npick var=rect2d_lin\n";
    for (int k = 0; k < 53; ++k) o.input += "pickpt 1 9 9\n";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    std::string letters;
    // Takes the letter before the colon and is not tied to the start of a line, since a prompt may
    // stand in front of the report.
    std::regex line("([A-Za-z]): \\(9\\.000000, 9\\.000000\\) is not in a zone\\.");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it)
        letters += (*it)[1].str();
    // A lost, doubled or misplaced report changes this string, so it checks the count as well as
    // the order.
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzA");
}

}  // namespace
