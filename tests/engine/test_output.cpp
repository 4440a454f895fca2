// Pictures out of korvexx -nowin: savewin in every file type, printwin
// through a recording print command, display files from -tif and foutput,
// and the save settings.  Pictures are read back by outside tools
// (ImageMagick, libtiff's tiffinfo, Ghostscript, admesh) and their zone
// colours checked with numpy (check_output.py).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/handle_plot.h"
#include "engine/windows/output.h"
#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"
#include "engine_test_util.h"
#include "tests/support/check_server.h"

namespace {

namespace fs = std::filesystem;

const std::string CHECKER = std::string(KVX_SOURCE_DIR) + "/tests/engine/check_output.py";
const std::string SAMPLES = std::string(KVX_BINARY_DIR) + "/samples/";

// A working directory with the sample databases and a bin/ for recording
// stand-ins of outside programs.
struct Session {
    kvxtest::TempDir dir;
    Session() {
        fs::copy_file(SAMPLES + "quad.brek", dir.file("quad.brek"));
        fs::copy_file(SAMPLES + "ucd.brek", dir.file("ucd.brek"));
        fs::create_directory(dir.file("home"));
        fs::create_directory(dir.file("bin"));
    }
    // Runs the statements as a script file, after the options.
    kvxtest::RunResult run(const std::string &statements, std::vector<std::string> options = {}) const {
        dir.write("script.kvx", "# output test\n" + statements);
        kvxtest::RunOptions o;
        o.args = {"-nowin"};
        o.args.insert(o.args.end(), options.begin(), options.end());
        o.args.push_back("script.kvx");
        o.cwd = dir.path();
        // The drawing library draws in the engine's own thread: the same
        // pixels, without a thread started for each core in every run.
        o.env = {{"PATH", dir.file("bin") + ":/usr/bin:/bin"}, {"HOME", dir.file("home")}, {"VEZODURIVA", dir.path()},
                 {"LP_NUM_THREADS", "0"}};
        return kvxtest::run_engine(o);
    }
    bool exists(const std::string &name) const { return fs::exists(dir.file(name)); }
};

// A command's exit status and what it printed.
struct Outcome {
    int status;
    std::string out;
};
Outcome run_tool(const std::string &command) {
    Outcome r{-1, ""};
    FILE *p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The picture checker (check_output.py serve), asked about every picture.
CheckServer &checker() {
    static CheckServer server("/usr/bin/python3", CHECKER);
    return server;
}

// "ok", or what is wrong with the picture (check_output.py zones).
std::string zones_at(const std::string &path, bool mesh) {
    return checker().ask("zones\t" + path + (mesh ? "\t--mesh" : ""));
}

std::string zones(const Session &s, const std::string &file, bool mesh) { return zones_at(s.dir.file(file), mesh); }

// The checker's answer for each picture, in order.
std::vector<std::string> zones_each(const Session &s, const std::vector<std::pair<std::string, bool>> &files) {
    std::vector<std::string> lines;
    for (const auto &[file, mesh] : files) lines.push_back(zones(s, file, mesh));
    return lines;
}

// The number of pages Ghostscript finds in a PostScript file, as text.
std::string pages(const std::string &path) { return checker().ask("pages\t" + path); }

const char *const PC_ZONES = "open quad.brek\npc var=rect2d_lin type=zone\nplot pc\n";

TEST(Savewin, WritesEveryTypeThatItsOutsideReaderAccepts) {
    Session s;
    std::string script = std::string(PC_ZONES) + "plot mesh\n";
    for (const char *type : {"ppm", "tif", "rgb", "ps", "rps", "vps"})
        script += std::string("savewin filename=o_") + type + " type=" + type + "\nsavewin\n";
    kvxtest::RunResult r = s.run(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char *line : {"Saved image to o_ppm.ppm\n", "Saved image to o_tif.tif\n", "Saved image to o_rgb.rgb\n",
                             "Saved image to o_ps.ps\n", "Saved image to o_rps.ps\n", "Saved image to o_vps.ps\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_EQ(run_tool("tiffinfo " + s.dir.file("o_tif.tif")).status, 0);
    // The pictures read by ImageMagick with their mesh lines, and the
    // PostScript pages read by Ghostscript: raster and vector.
    const std::vector<std::pair<std::string, bool>> files = {{"o_ppm.ppm", true}, {"o_tif.tif", true},
                                                             {"o_rgb.rgb", true}, {"o_ps.ps", false},
                                                             {"o_rps.ps", false}, {"o_vps.ps", false}};
    const std::vector<std::string> checked = zones_each(s, files);
    ASSERT_EQ(checked.size(), files.size()) << ::testing::PrintToString(checked);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(checked[i], "ok") << files[i].first;
    EXPECT_EQ(pages(s.dir.file("o_vps.ps")), "1");
}

// The bnd command's print switch makes 2-D boundary plots append their
// segments to "bnd.output", in sections by material, until it is turned off.
size_t material_sections(const std::string &text) {
    size_t sections = 0;
    for (size_t at = text.find("# Material Number: "); at != std::string::npos;
         at = text.find("# Material Number: ", at + 1))
        ++sections;
    return sections;
}

TEST(BoundaryOutput, PrintAppendsEachDrawnBoundaryUntilTurnedOff) {
    Session once;
    ASSERT_EQ(once.run("open quad.brek\nbnd var=mat2d print=true\nplot bnd\n").status, 0);
    const size_t drawn = material_sections(kvxtest::read_file(once.dir.file("bnd.output")));
    EXPECT_GE(drawn, 2u) << "the sample's three materials meet along two lines";

    Session s;
    kvxtest::RunResult r = s.run("open quad.brek\nbnd var=mat2d print=true\nplot bnd\nreplot bnd\n"
                                 "bnd print=false\nreplot bnd\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(material_sections(kvxtest::read_file(s.dir.file("bnd.output"))), 2 * drawn);

    Session off;
    ASSERT_EQ(off.run("open quad.brek\nbnd var=mat2d\nplot bnd\n").status, 0);
    EXPECT_FALSE(off.exists("bnd.output"));
}

// A replot draws into the plot's emptied structure: the picture and its
// legend are those of the first drawing, not moved to the legend's slot.
TEST(Savewin, AReplottedPlotKeepsItsPicture) {
    Session s;
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) + "replot pc\nsavewin filename=again type=ppm\nsavewin\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zones(s, "again.ppm", false), "ok");
}

TEST(Savewin, WithOptionsOnlyStoresThemAndAnUnknownTypeBecomesTiff) {
    Session s;
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) + "savewin filename=j type=jpeg\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Saved image"), std::string::npos);
    EXPECT_FALSE(s.exists("j.tif"));
    EXPECT_NE(r.err.find("Korvex Warning: The \"jpeg\" file format is not supported. Korvex will use the tiff file "
                         "format.\n"),
              std::string::npos);
    r = s.run(std::string(PC_ZONES) + "savewin filename=j type=jpeg\nsavewin\n");
    EXPECT_NE(r.out.find("Saved image to j.tif\n"), std::string::npos);
    EXPECT_EQ(run_tool("tiffinfo " + s.dir.file("j.tif")).status, 0);
    EXPECT_EQ(zones(s, "j.tif", false), "ok");
}

TEST(Savewin, FamilyNumbersTheFilesOfARootGivenWithItsEndingAndClampsTheSize) {
    Session s;
    kvxtest::RunResult r =
        s.run(std::string(PC_ZONES) + "savewin filename=R.tif family=true type=ppm xres=50 yres=5000\n"
                                      "savewin\nsavewin\nsavewin filename=R.tif\nsavewin\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *f : {"R0000.ppm", "R0001.ppm", "R0002.ppm"}) EXPECT_TRUE(s.exists(f)) << f;
    EXPECT_FALSE(s.exists("R0003.ppm"));
    EXPECT_EQ(run_tool("identify -format '%w %h' " + s.dir.file("R0000.ppm")).out, "100 4096");
}

TEST(Savewin, StlHoldsTheSurfacesOfA3dPlot) {
    Session s;
    kvxtest::RunResult r = s.run("open ucd.brek\npc var=ucd3d_lin\nplot pc\nsavewin filename=shape type=stl\nsavewin\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Saved image"), std::string::npos);
    Outcome a = run_tool("admesh " + s.dir.file("shape.stl"));
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find("Number of facets"), std::string::npos) << a.out;
    EXPECT_EQ(a.out.find("Number of facets                 :     0"), std::string::npos) << a.out;
}

TEST(Savewin, ReportsAFailedSaveAndNeverClaimsIt) {
    Session s;
    fs::create_directory(s.dir.file("taken.ppm"));  // the image's name is a directory
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) +
                                 "savewin filename=nodir/x type=ppm\nsavewin\nsavewin filename=taken\nsavewin\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Saved image"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Korvex Error: (savewin) -- The specified path \"nodir/\" does not exist.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Korvex Error: (savewin) -- Unable to save the image to taken.ppm: Is a directory.\n"),
              std::string::npos)
        << r.err;
}

TEST(Printwin, HandsATemporaryPostScriptFileToThePrintCommandAndRemovesIt) {
    Session s;
    // The recording lpr keeps its arguments and the first bytes of the file.
    s.dir.write("bin/lpr", "#!/bin/sh\necho \"$@\" >> lpr.args\nhead -c 3 \"$2\" >> lpr.head\n");
    fs::permissions(s.dir.file("bin/lpr"), fs::perms::owner_all);
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) +
                                 "printwin\nprintwin command=\"false \" printer=lp2\nprintwin\n"
                                 "printwin command=\"lpr -P\" printer=ps type=tif\nprintwin\n");
    EXPECT_EQ(r.status, 0);
    // Another print type prints the file of that type.
    EXPECT_EQ(kvxtest::read_file(s.dir.file("lpr.args")), "-Pps korvextmp00001.ps\n-Pps korvextmp00001.tif\n");
    EXPECT_EQ(kvxtest::read_file(s.dir.file("lpr.head")), std::string("%!PMM\0", 6)) << "a big-endian TIFF after the PostScript";
    EXPECT_NE(r.out.find("Printed image to ps\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Korvex Error: Unable to print the image. Check the printer name, or see the Output window "
                         "for more details.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Saved image"), std::string::npos);
    for (const auto &e : fs::directory_iterator(s.dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("korvextmp", 0), std::string::npos) << e.path();
}

TEST(DisplayFiles, TifOptionWritesOnePictureEachTimeTheWindowIsSent) {
    Session s;
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) + "redraw\nplot mesh\nredraw\n", {"-tif", "R"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two redraws and the exit.
    for (const char *f : {"R0000.tif", "R0001.tif", "R0002.tif"}) EXPECT_TRUE(s.exists(f)) << f;
    EXPECT_FALSE(s.exists("R0003.tif"));
    EXPECT_EQ(run_tool("identify -format '%w %h' " + s.dir.file("R0000.tif")).out, "500 500");
    EXPECT_EQ(zones(s, "R0000.tif", false), "ok");
    EXPECT_EQ(zones(s, "R0001.tif", true), "ok");
}

TEST(DisplayFiles, FoutputMakesAPageAPictureAndEndsItForTheNextFile) {
    Session s;
    kvxtest::RunResult r =
        s.run("foutput type=ps rootname=run\n" + std::string(PC_ZONES) +
              "redraw\nplot mesh\nredraw\nfoutput type=tif rootname=T xres=300 yres=200\nredraw\n"
              "foutput type=jpeg\nfoutput type=rgb rootname=A\nfoutput type=rgb rootname=B\n"
              "foutput type=rgb rootname=C\nfoutput type=rgb rootname=D\nfoutput type=rgb rootname=E\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Korvex Error: Invalid FOUTPUT type value\n");
    // Two redraws and the picture sent as the tif series began.
    EXPECT_EQ(pages(s.dir.file("run0000.ps")), "3");
    EXPECT_EQ(zones(s, "run0000.ps", false), "ok");
    EXPECT_EQ(run_tool("identify -format '%w %h' " + s.dir.file("T0000.tif")).out, "300 200");
    // Each display file closes the one before, so slots never run out.
    for (const char *f : {"T0001.tif", "A0000.rgb", "B0000.rgb", "C0000.rgb", "D0000.rgb", "E0000.rgb"})
        EXPECT_TRUE(s.exists(f)) << f;
}

// What was read of a statement refused for its syntax may mean something
// else than was typed (here the root name "ro"): it writes nothing.
TEST(DisplayFiles, AStatementRefusedForItsSyntaxWritesNothing) {
    Session s;
    fs::create_directory(s.dir.file("ro"));
    kvxtest::RunResult r = s.run("foutput type=ps rootname=ro/run\n" + std::string(PC_ZONES) + "redraw\n" +
                                 "foutput type=ps rootname=\"ro/run\"\nredraw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Korvex Error: end of statement expected.  Symbol 47 found instead.\n");
    EXPECT_FALSE(s.exists("ro0000.ps"));
    EXPECT_EQ(zones(s, "ro/run0000.ps", false), "ok");
}

// Quad meshes whose nspace is not their number of dimensions are refused by
// every plot that would read the axes nspace names; the engine goes on and
// draws what follows.
TEST(DisplayFiles, MeshesWhoseSpaceIsNotTheirDimensionsAreRefusedByThePlots) {
    Session s;
    for (const char *f : {"quad2d_nspace3.brek", "curv2d_nspace3.brek", "quad3d_nspace2.brek"}) {
        SCOPED_TRACE(f);
        fs::copy_file(std::string(KVX_BINARY_DIR) + "/hostile/" + f, s.dir.file(f));
        std::string statements = std::string("open ") + f + "\n";
        for (const char *plot : {"mesh var=mesh\nplot mesh", "pc var=var\nplot pc", "pc var=zvar\nplot pc",
                                 "block var=mesh\nplot block"})
            statements += std::string(plot) + "\nclear\n";
        kvxtest::RunResult r = s.run(statements + PC_ZONES + "savewin filename=after type=tif\nsavewin\n");
        ASSERT_EQ(r.status, 0) << r.err;
        size_t refusals = 0;
        for (size_t at = r.err.find("(QMD_Get) Could not read mesh mesh: it has "); at != std::string::npos;
             at = r.err.find("(QMD_Get) Could not read mesh mesh: it has ", at + 1))
            ++refusals;
        EXPECT_EQ(refusals, 4u) << r.err;
        EXPECT_EQ(zones(s, "after.tif", false), "ok");
    }
}

TEST(OutputCommands, RecordsCarryTheirOperandsInOrder) {
    Session s;
    kvxtest::RunResult r = s.run(
        "debug cmd=true bypass=true\nfoutput xres=800 rootname=run type=rps\nprintwin printer=lp2\nprintwin\n"
        "savewin type=tiff\nsavewin\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string want =
        "Executed command:\n"
        "\tCommand = foutput(73), Type = 5, Narg = 3\n"
        "\tArg # 1 : Option = type(265) Type = 3 Len = 1\n\t\tValue = rps\n"
        "\tArg # 2 : Option = rootname(183) Type = 3 Len = 1\n\t\tValue = run\n"
        "\tArg # 3 : Option = xres(296) Type = 1 Len = 1\n\t\tValue = 800\n"
        "Executed command:\n\tCommand = (163), Type = 5, Narg = 0\n"
        "Executed command:\n\tCommand = printwin(162), Type = 5, Narg = 0\n"
        "Executed command:\n\tCommand = (188), Type = 5, Narg = 0\n"
        "Executed command:\n\tCommand = savewin(187), Type = 5, Narg = 0\n";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
}

TEST(PlotListCommands, ClearAndRedrawTakeOnlyAll) {
    Session s;
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) + "clear foo\nredraw foo\nredraw all\nnewplot\nclear all\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Korvex Error: invalid arg-1 `foo' for function `clear'\n"
              "Korvex Error: arg-1 `foo' of function `redraw' is invalid\n");
}

TEST(PlotListCommands, NewplotSendsThePictureItLeavesToTheDisplayFile) {
    Session s;
    kvxtest::RunResult r = s.run(std::string(PC_ZONES) + "newplot\nplot mesh\nclear\n", {"-ppm", "N"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zones(s, "N0000.ppm", false), "ok");
    EXPECT_TRUE(s.exists("N0001.ppm"));  // the mesh, sent by clear
    EXPECT_FALSE(s.exists("N0002.ppm"));  // nothing left to send at exit
}

TEST(Demo, WritesItsPicturesOfTheSampleDatabase) {
    Session s;
    fs::create_directory(s.dir.file("data"));
    for (const char *f : {"quad.brek", "ucd.brek"}) fs::copy_file(SAMPLES + f, s.dir.file(std::string("data/") + f));
    kvxtest::RunOptions o;
    o.args = {"-nowin", std::string(KVX_SOURCE_DIR) + "/demo/demo.kvx"};
    o.cwd = s.dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", s.dir.file("home")}, {"VEZODURIVA", s.dir.path()}, {"LP_NUM_THREADS", "0"}};
    kvxtest::RunResult r = kvxtest::run_engine(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(zones(s, "quad_pc.tif", true), "ok");
    EXPECT_EQ(zones(s, "quad_pc.ps", false), "ok");
    for (const char *f : {"quad_smooth.tif", "quad_mesh.tif", "quad_mesh.ps", "cube_pc.tif", "cube_pc.ps",
                          "ucd_pc.tif", "ucd_pc.stl"})
        EXPECT_TRUE(s.exists(f)) << f;
    EXPECT_EQ(run_tool("tiffinfo " + s.dir.file("cube_pc.tif")).status, 0);
    EXPECT_EQ(pages(s.dir.file("demo_pages0000.ps")), "2");
    // Each page shows its plot as the script asks for it, whatever the plot
    // before it set: page 1 the node variable rect2d_dist at its nodes (0 at
    // the centre), not as zone averages; its legend read by Ghostscript.
    std::string page1 = run_tool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -dFirstPage=1 -dLastPage=1 "
                                 "-sOutputFile=- " + s.dir.file("demo_pages0000.ps")).out;
    EXPECT_NE(page1.find("Var: rect2d_dist"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Min:  0.000"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Max:  1.414"), std::string::npos) << page1;
}

// ---------------------------------------------------------------- settings

TEST(SaveSettings, FollowTheirRules) {
    ResetOutputSettings();
    EXPECT_EQ(SetSavewinOption(0, "pics/run.tif"), 0);
    EXPECT_EQ(GetSavewinSettings().root, "pics/run");
    struct Case {
        int index, value, stored;
    };
    const Case ints[] = {{4, 50, 100}, {4, 5000, 4096}, {5, 99, 100}, {5, 640, 640}, {2, 7, 1}, {3, 0, 0}, {7, -1, 1}};
    for (const Case &c : ints) {
        EXPECT_EQ(SetSavewinOption(c.index, c.value), 0);
        const SaveSettings &s = GetSavewinSettings();
        int got = c.index == 2 ? s.family : c.index == 3 ? s.capture : c.index == 4 ? s.xres : c.index == 5 ? s.yres : s.tiled;
        EXPECT_EQ(got, c.stored) << c.index << " " << c.value;
    }
    for (const char *root : {"a.rgb", "a.ppm", "a.ps", "a"}) {
        SetSavewinOption(0, root);
        EXPECT_EQ(GetSavewinSettings().root, "a") << root;
    }
    SetSavewinOption(0, "a.jpg");
    EXPECT_EQ(GetSavewinSettings().root, "a.jpg");
    EXPECT_EQ(SetSavewinOption(8, 1), -1);
    EXPECT_EQ(SetSavewinOption(-1, "x"), -1);
    EXPECT_EQ(SetSavewinOption(4, "wide"), -1);   // a number setting given a text
    EXPECT_EQ(SetPrintwinOption(3, 5000), 0);
    EXPECT_EQ(GetPrintwinSettings().xres, 4096);
    EXPECT_EQ(GetPrintwinSettings().command, "lpr -P");
    EXPECT_EQ(SetPrintwinOption(8, "x"), -1);
    ResetOutputSettings();
}

TEST(SaveSettings, PathsAndWritableDirectories) {
    EXPECT_EQ(PathDirectory("a/b/c"), "a/b/");
    EXPECT_EQ(PathDirectory("c"), "");
    kvxtest::TempDir dir;
    EXPECT_EQ(CheckWritable((dir.path() + "/").c_str()), 1);
    EXPECT_EQ(CheckWritable((dir.path() + "/missing/").c_str()), -3);
    EXPECT_EQ(CheckWritable(""), ::access(".", W_OK) == 0 ? 1 : -1);
    if (::geteuid() != 0) {  // the superuser may write anywhere
        fs::create_directory(dir.file("ro"));
        ::chmod(dir.file("ro").c_str(), 0555);
        EXPECT_EQ(CheckWritable((dir.file("ro") + "/").c_str()), -2);
    }
}

TEST(DisplayFiles, CreateRefusesQuietlyWhatItCannotName) {
    for (const char *type : {"", "jpeg", "tiff"}) EXPECT_EQ(DFtCreate(type, "x", nullptr, 10, 10), -1) << type;
    EXPECT_EQ(DFtCreate("tif", "", nullptr, 10, 10), -1);
    EXPECT_EQ(DFtCreate(nullptr, "x", nullptr, 10, 10), -1);
    EXPECT_EQ(DFtDraw(1), 2);
    EXPECT_EQ(DFtSetWindow(0), 1);
    EXPECT_EQ(DFtClose(), 0);
}

}  // namespace

namespace {

// Two windows without screens, a zone pseudocolor plot in the first and
// the mesh in the second, as the engine has them under -nowin.
void two_windows_with_plots() {
    static bool started = false;
    if (!started) {
        DisableWindows();
        POpenPhigs(nullptr, 0, nullptr);
        InitDisplays();
        ColorSymInit();
        started = true;
    }
    ASSERT_EQ(ActivateDisplay(0), 0);
    ASSERT_EQ(Open((SAMPLES + "quad.brek").c_str()), 0);
    PcOptions &pc = GetDisplayState(0)->options.pc;
    std::strcpy(pc.var, "rect2d_lin");
    pc.type = KW_PC_ZONE;
    ASSERT_EQ(Plot(KW_PC), 0);
    ASSERT_EQ(winnew(1), 0);
    ASSERT_EQ(ActivateDisplay(1), 0);
    clear(1);
    ASSERT_EQ(Open((SAMPLES + "quad.brek").c_str()), 0);
    std::strcpy(GetDisplayState(1)->options.mesh.var, "rect2d");
    ASSERT_EQ(Plot(KW_MESH), 0);
    ASSERT_EQ(ActivateDisplay(0), 0);
}

}  // namespace

TEST(Savewin, TiledJoinsEveryWindowWithPlotsAndLeavesNoTiles) {
    ASSERT_NO_FATAL_FAILURE(two_windows_with_plots());
    kvxtest::TempDir dir;
    ResetOutputSettings();
    SetSavewinOption(0, (dir.path() + "/joined").c_str());
    SetSavewinOption(1, "ppm");
    SetSavewinOption(4, 800);
    SetSavewinOption(5, 400);
    SetSavewinOption(7, 1);
    std::string out = kvxtest::captured(1, [] { EXPECT_EQ(savewin(), 0); });
    EXPECT_EQ(out, "Saved image to " + dir.path() + "/joined.ppm\n");
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"joined.ppm"});
    // Two tiles side by side, each 400 x 400: the pseudocolor on the left,
    // the mesh (white lines on black, no colour) on the right.
    EXPECT_EQ(run_tool("identify -format '%w %h' " + dir.file("joined.ppm")).out, "800 400");
    EXPECT_EQ(run_tool("convert " + dir.file("joined.ppm") + " -crop 400x400+0+0 +repage " + dir.file("l.ppm")).status, 0);
    EXPECT_EQ(run_tool("convert " + dir.file("joined.ppm") + " -crop 400x400+400+0 +repage -colorspace HSL "
                       "-channel G -separate -format '%[fx:maxima]' info:")
                  .out,
              "0");
    EXPECT_EQ(run_tool("convert " + dir.file("joined.ppm") + " -crop 400x400+400+0 +repage -format '%[fx:maxima]' info:")
                  .out,
              "1");
    EXPECT_EQ(zones_at(dir.file("l.ppm"), false), "ok");
    ResetOutputSettings();
}

TEST(PlotListCommands, RedrawDrawsAtOnceInsideABatchAndKeepsTheDeferral) {
    ASSERT_NO_FATAL_FAILURE(two_windows_with_plots());
    int before = SetDeferRedraw(1);
    UpdateDisplay(0);
    EXPECT_EQ(GetFramePending(0), 1) << "a deferred redraw waits";
    handle_redraw("redraw", nullptr, 0, 0, nullptr);
    EXPECT_EQ(GetFramePending(0), 0);
    EXPECT_EQ(GetDeferRedraw(), 1);
    SetDeferRedraw(before);
}
