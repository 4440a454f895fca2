// The curve commands typed into korvexx -nowin: one table of cases, each a
// script and what it must print on standard output (prompts left out) and
// standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "common/link_lines.h"
#include "engine_test_util.h"

namespace {

// Feeds typed scripts to a headless engine and compares what it prints, character for character,
// with the expected text. Each row of the table becomes one test: it gets a directory of its own
// with three input files, the script goes in as standard input, prompts are cut from standard
// output, and both streams are compared. Commands within a script build on the curves left by
// earlier ones. Two more tests build their scripts in code, for an overlong shell command and for
// the limit on curves.
struct CommandCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of letters, digits and underscores; a blank or repeated name stops the whole test
    // program.
    const char *name;
    // One command per line, all run in one session, so order matters: `clabel B' works only
    // because two `span' lines have made A and B before it.
    const char *script;
    // Column padding and blank lines count. In a verbose row this holds the addplot lines alone,
    // so whatever else the script prints goes unchecked.
    const char *out;
    // The whole of standard error, in the order of the messages; an empty string demands silence.
    // How the messages interleave with standard output is not checked.
    const char *err;
    bool verbose = false;  // front-end message mode (-v)
};

// A curve file of three curves, for the menu commands.
const char *const MENU_FILE =
    "# first\n0 0\n1 1\n\n"
    "# second\n0 5\n1 6\n2 7\n\n"
    "  #   third one  \n-1 2\n";

// Bytes of a binary file that happen to hold a header and a data line.
const char BINARY_FILE[] = "\x7f" "ELF\x02\x01\x01\0\0\0\n# inside\n1 2\n\0\0";

// The expected numbers follow from the scripts. In DifferenceOverTheSharedRange, A is y = x on 0
// to 10 and B, after `dy B 1', is y = x + 1 on 5 to 15; they share 5 to 10, which gives 6 points
// of value x - (x + 1) = -1. In FitOrdersOfAsManyPointsAreRefused the highest order is one less
// than the number of points, 4 for 5 points, but at most 100, so 200 points do not allow 101.
const CommandCase CASES[] = {
    {"ListingCutsNamesAndShowsExtents",
     "span 0 1 3\nspan -2 2 5\nclabel B \"a name longer than twenty-five letters\"\nlst\n",
     "   A straight line                3        0      1        0      1\n"
     "   B a name longer than twenty    5       -2      2       -2      2\n",
     ""},
    {"CopyOfARangeSkipsMissingLabels",
     "span 0 1 2\nspan 0 1 3\nspan 0 1 4\ndel B\ncopy {A C}\nlst\ncopy {X Z}\n",
     // Copies take the lowest free labels and the next entries round robin.
     "   A straight line                2        0      1        0      1\n"
     "   C straight line                4        0      1        0      1\n"
     "   B straight line                2        0      1        0      1\n"
     "   D straight line                4        0      1        0      1\n",
     "Korvex Error: not enough curves for function `copy' (got 0, expected at least 1)\n"},
    {"MenuSelectAndKill",
     "read menu.txt\nmenu\nselect 2\nlst\nkill 1 1\nmenu\ncur 7\nexpunge 0\n",
     "    1-d curves.\n"
     " 1     first                        2        0      1        0      1\n"
     " 2     second                       3        0      2        5      7\n"
     " 3     third one                    1       -1     -1        2      2\n"
     "   A second                       3        0      2        5      7\n"
     "    1-d curves.\n"
     " 1     second                       3        0      2        5      7\n"
     " 2     third one                    1       -1     -1        2      2\n",
     "Korvex Error: arg-2 `1' of function `kill' curve does not exist.\n"
     "Korvex Error: arg-1 `7' of function `cur' is not a menu curve.\n"
     "Korvex Error: arg-1 `0' of function `expunge' is not a menu curve.\n"},
    {"DomainAndRangeArguments",
     "dom de 5\ndom x 5\nran de\nrange 1 2\ndomain 3 1\n",
     "",
     "Korvex Error: too many arguments for function `dom'\n"
     "Korvex Error: arg-1 `x' of function `dom' should be `de' or a number\n"
     "Korvex Error: (domain) -- min >= max; nothing done.\n"},
    {"CrossingsAndDisplay",
     "span 0 2 3\nmy A 10\ngety A 1\ngety A 2\ngety A 3\ngetx A 15\ndisp A 1 2\n",
     "Curve A\nA 1.000000 10.000000\n"
     "Curve A\nA 2.000000 20.000000\n"
     "Curve A\n"
     "Curve A\nA 15.000000 1.500000\n"
     "Display curve A 1.000000 2.000000\n"
     "        1.000000        10.000000\n"
     "        2.000000        20.000000\n\n",
     ""},
    // Numbers "%f" would print as other floats (0 at 1e-9, 0.333333 for a
    // third) are printed in the fewest digits that read back as the same
    // float; the others as "%f" prints them.
    {"PrintOutsReadBackAtEveryScale",
     "span 0 1e-09 2\nmy A 2.245\ngety A 5e-10\ngetx A 2.245e-09\ndisp A 0 1e-08\nspan 0 1 4\ndisp B 0 1\n"
     "gety B 0.5\n",
     "Curve A\nA 5e-10 1.1225e-09\n"
     "Curve A\nA 2.245e-09 1e-09\n"
     "Display curve A 0.000000 1e-08\n"
     "        0.000000         0.000000\n"
     "           1e-09        2.245e-09\n\n"
     "Display curve B 0.000000 1.000000\n"
     "        0.000000         0.000000\n"
     "      0.33333333       0.33333333\n"
     "       0.6666667        0.6666667\n"
     "        1.000000         1.000000\n\n"
     "Curve B\nB 0.500000 0.500000\n",
     ""},
    {"BinaryOperatorsNeedTwoOverlappingCurves",
     "span 0 1\nspan 2 3\n+ A\n+ A B\n- A {X Z}\n",
     "",
     "Korvex Error: not enough curves for function `+' (got 1, expected at least 2)\n"
     "Korvex Error: no overlap for arg-2 `B' of function `+'\n"
     "Korvex Error: not enough curves for function `-' (got 1, expected at least 2)\n"},
    {"DifferenceOverTheSharedRange",
     "span 0 10 11\nspan 5 15 11\ndy B 1\n- A B\nlst\n",
     "   A straight line               11        0     10        0     10\n"
     "   B straight line               11        5     15        6     16\n"
     "   C - A B                        6        5     10       -1     -1\n",
     ""},
    {"NumberFamiliesCheckTheirArguments",
     "span 0 1 3\nspan 0 1 3\ndivy A B 2\ndivy A 0\ndivx A 0\njnx {A B} 1\njn A 1.5\ndy A x\ndivy A\nlst\n",
     "   A straight line                3        0      1        0  0.031\n"
     "   B straight line                3        0      1        0    0.5\n",
     "Korvex Error: arg-2 `0' of function `divy' is a zero divisor\n"
     "Korvex Error: arg-2 `0' of function `divx' is a zero divisor\n"
     "Korvex Error: arg-1 `<-LIST->' of function `jnx' is not a 1-d curve\n"
     "Korvex Error: arg-2 `x' of function `dy' is not a number\n"
     "Korvex Error: not enough positional arguments for function `divy', expected 2, got 1\n"},
    {"TransformRefusals",
     "span 0 1 1\nder A\nfft A\nstats A\nint A 20 30\nsmooth A\nspan 0 1 0\nfit A -1\n",
     "",
     "Korvex Error: a curve with no points cannot be made\n"
     "Korvex Error: arg-1 `A' of function `fft' has fewer than 2 points\n"
     "Korvex Error: curve A has fewer than 2 points for function `stats'\n"
     "Korvex Error: curve does not exist in specified range\n"
     "Korvex Error: curve A has fewer points than the 3 of the smoothing window of function `smooth'\n"
     "Korvex Error: arg-3 `0' of function `span' is not an integer greater than zero\n"
     "Korvex Error: arg-2 `-1' of function `fit' is a negative order\n"},
    {"SingularFitsGiveNoCurve",
     "span 0 1 2\nfit A 3\nspan 0 1 3\nfit_curve B A\nspan 2 2 3\nfit C 1\nlst\n",
     "   A straight line                2        0      1        0      1\n"
     "   B straight line                3        0      1        0      1\n"
     "   C straight line                3        2      2        2      2\n",
     "Korvex Error: (fit) -- N must be at most 1.\n"
     "Korvex Error: curve A has fewer points than curve B for function `fit_curve'\n"
     "Singular matrix in decompose, divide by zero\n"},
    {"FitOrdersOfAsManyPointsAreRefused",
     "span 0 1 5\nfit A 5\nfit A 1000000000\nspan 0 1 2\nfit B 1\nlst\nspan 0 1 200\nfit D 101\n",
     "Curve B\n              0 *x^0\n              1 *x^1\n"
     "   A straight line                5        0      1        0      1\n"
     "   B straight line                2        0      1        0      1\n"
     "   C fit B 1                      2        0      1        0      1\n",
     "Korvex Error: (fit) -- N must be at most 4.\n"
     "Korvex Error: (fit) -- N must be at most 4.\n"
     "Korvex Error: (fit) -- N must be at most 100.\n"},
    {"FitsOfValuesThatAreNotFiniteGiveNoCurve",
     "span 0 3 4\nmy A 1e300\nmy A 1e300\nmy A 0\nfit A 1\nspan 0 3 4\nfit_curve B A\nlst\n",
     "   A straight line                4        0      3        0      0\n"
     "   B straight line                4        0      3        0      3\n",
     // Values of 3e300, then infinite, are left out of the window.
     "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"
     "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"
     "Korvex Error: curve A holds values that are not finite for function `fit'\n"
     "Korvex Error: curve A holds values that are not finite for function `fit_curve'\n"},
    // Said when the values come, and again only when they change: not at
    // each redraw of the window for the curves made after it.
    {"ACurveLeftOutIsSaidSoOnceUntilItsValuesChange",
     "span 0 1 2\nmy A 1e300\nspan 0 1 2\nspan 0 1 2\nmy A 2\nspan 0 1 2\nmy A 1e-300\nmy A 1e300\nspan 0 1 2\n",
     "",
     "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"
     "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"
     "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"},
    {"FitOfAStraightLine",
     "span 0 4 5\nmy A 2\ndy A 1\nfit A 1\nlst\n",
     "Curve A\n              1 *x^0\n              2 *x^1\n"
     "   A straight line                5        0      4        1      9\n"
     "   B fit A 1                      5        0      4        1      9\n",
     ""},
    {"SmoothingShortensCurves",
     "span 0 9 10\nspan 0 9 10\nspan 0 9 10\nsmooth A\nsmooth5 B\nsmo C 4\nsmo C x\nsmo C 0\nlst\n",
     "   A straight line                8        1      8        1      8\n"
     "   B straight line                6        2      7        2      7\n"
     "   C straight line                6        2      7        2      7\n",
     "Korvex Error: arg-2 of function `smo' is not an integer\n"
     "Korvex Error: arg-2 of function `smo' is not an integer greater than zero\n"},
    {"Files",
     "read missing.txt\nspan 0 1 2\nsave nodir/x.txt A\nsave ok.txt A A\nread ok.txt\nmenu\n",
     "    1-d curves.\n"
     " 1     straight line                2        0      1        0      1\n"
     " 2     straight line                2        0      1        0      1\n",
     "Korvex Error: arg-1 `missing.txt' of function `read' cannot be opened for reading\n"
     "Korvex Error: arg-1 `nodir/x.txt' of function `save' cannot be opened for writing: No such file or directory\n"},
    {"ASaveThatGathersNoCurveMakesNoFile",
     "span 0 1 2\nsave new.txt Z\nread new.txt\n",
     "",
     "Korvex Error: positional actual arg 2 of function `save' is not a curve or list of curve names\n"
     "Korvex Error: arg-1 `new.txt' of function `read' cannot be opened for reading\n"},
    {"ReadSaysWhenItReadsNothing",
     "read binary.dat\nread words.txt\nread menu.txt\n",
     "",
     "Korvex Error: arg-1 `binary.dat' of function `read' is not a curve text file\n"
     "Korvex Warning: arg-1 `words.txt' of function `read' holds no curves\n"},
    {"InPlaceFamiliesTakeRanges",
     "span 1 2 2\nspan 1 2 2\nspan 1 2 2\nmy {A C} -1\nabs A B\nlst\n",
     "   A straight line                2        1      2        1      2\n"
     "   B straight line                2        1      2        1      2\n"
     "   C straight line                2        1      2       -2     -1\n",
     ""},
    {"ShellCommands",
     "dos echo one two\nunix echo three\n",
     "one two\nthree\n",
     ""},
    {"NestedCommands",
     "sin (span 0 3 4)\nrev (copy A)\nlst\n",
     "   A straight line                4        0      3        0   0.91\n"
     "   B straight line                4        0   0.91        0      3\n",
     ""},
    {"WindowCurveOptionsGoToNewCurves",
     "curve lc=5 ls=dot lt=2.5 legend=on label=off\nspan 0 1 2\ncopy A\ncurve lc=off\nspan 0 1 2\n",
     "addplot curve 1 A cyan dot 2 0 1 0 (unknown)\n"
     "addplot curve 1 C green dot 2 0 1 0 (unknown)\n",
     "", true},
    {"OnlyAnnouncingOperationsPrintAddplot",
     "span 0 1 4\ncopy A\nder A\nfft A\nread menu.txt\nselect 1\nlnstyle A dash\ncolor A 12\n+ A B\n",
     "addplot curve 1 A red solid 1 1 0 0 (unknown)\n"
     "addplot curve 1 C blue solid 1 1 0 0 (unknown)\n"
     "addplot curve 1 D cyan solid 1 1 0 0 (unknown)\n"
     "addplot curve 1 E magenta solid 1 1 0 0 (unknown)\n"
     "addplot curve 1 G 11 solid 1 1 0 0 (unknown)\n",
     "", true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing row would be shown as the bytes of the struct.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class CurveCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CurveCommand, PrintsWhatItMust) {
    const CommandCase &c = GetParam();
    // A directory for this row alone: rows that read missing.txt or new.txt rely on no other row
    // having left such a file there.
    kvxtest::TempDir dir;
    dir.write("menu.txt", MENU_FILE);
    // The length is passed because the bytes include zeros: built from the pointer alone, the
    // string would end at the first of them, before the header line. The 1 taken off is the
    // literal's terminator.
    dir.write("binary.dat", std::string(BINARY_FILE, sizeof BINARY_FILE - 1));
    dir.write("words.txt", "no header here\n1 2\n");
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    if (c.verbose) o.args.push_back("-v");
    o.input = c.script;
    kvxtest::RunResult r = kvxtest::run_engine(o);
    // No script ends the session with a command of its own, and many hold refused commands; the
    // status must still be 0.
    EXPECT_EQ(r.status, 0);
    // The input is not echoed, so several prompts can pile up ahead of the next output. `3-> 4->
    // A' becomes `   A': the pattern takes one blank per prompt, which leaves the padding of the
    // columns intact.
    std::string out = std::regex_replace(r.out, std::regex("[0-9]+-> "), "");
    if (c.verbose) {
        // Only the announcement lines matter here.
        std::string lines;
        // The newline is part of the match, so the collected lines join up as they stand in the
        // expected text.
        std::regex addplot("addplot curve [^\n]*\n");
        // The iterators refer to `out' and `addplot', so both must stay alive and unchanged until
        // the loop ends; that is why the result is gathered in `lines' first.
        for (auto it = std::sregex_iterator(out.begin(), out.end(), addplot); it != std::sregex_iterator(); ++it)
            lines += it->str();
        out = lines;
    }
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// The lambda names each test after its row, as in Curves/CurveCommand.PrintsWhatItMust/Files. With
// the default numbering, a row put in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Curves, CurveCommand, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<CommandCase> &info) { return info.param.name; });

// Shows that an overlong command is refused whole and not cut to fit. The file to look for comes
// first in the command, so even a shortened version would begin with `touch made' and leave that
// file behind.
TEST(CurveShell, ACommandLineTooLongRunsNothing) {
    kvxtest::TempDir dir;
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    // After `unix ' the command is 11 + 4100 = 4111 characters long.
    o.input = "unix touch made " + std::string(4100, 'x') + "\n";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.err, "Korvex Error: command-line too long for function `unix'\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
}

// Fills the table to its limit, then tries three ways of making one more curve: a plain command, a
// nested one and a copy. Each must fail and leave the 1000 curves alone.
TEST(CurveLimit, TheThousandAndFirstCurveIsRefusedAndNothingIsReturned) {
    std::string script;
    for (int i = 0; i < 1000; ++i) script += "span 0 1 2\n";
    // The listing comes last so that it shows the state after all the refusals.
    script += "span 0 1 2\nsin (span 0 1 2)\ncopy A\nlst\n";
    kvxtest::TempDir dir;
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    o.input = script;
    kvxtest::RunResult r = kvxtest::run_engine(o);
    // Four messages from three refused lines: the second and third both belong to the `sin' line,
    // one for the inner `span' and one for the argument it then fails to deliver.
    EXPECT_EQ(r.err, "Korvex Error: too many curves (limit 1000)\n"
                     "Korvex Error: too many curves (limit 1000)\n"
                     "Korvex Error: positional actual arg 1 of function `sin' is not a curve or list of curve names\n"
                     "Korvex Error: too many curves (limit 1000)\n");
    std::string out = std::regex_replace(r.out, std::regex("[0-9]+-> "), "");
    // The listing has one line per curve, so 1000 newlines mean that no curve was added or lost
    // and that the refused commands printed nothing here.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1000);
}

}  // namespace
