// The engine reads live simulations: a python stand-in plays the daemon
// and scripted simulations (tests/fixtures/rqv_peer.py), kvx_heat_sim
// registers with it, and korvexx -nowin opens, queries, picks, pauses,
// continues, draws and closes them.  The example plate's zone (i, j) holds
// 10 j + i + cycle, so every value read from it is checked against the
// cycle the minimum gives.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <memory>
#include <vector>

#include "brek/rqv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "tests/support/watched_child.h"
#include "tests/windows/windows_fixture.h"
#include "engine/windows/dbstate.h"
#include "tests/support/command_output.h"
#include "tests/support/ppm_pixels.h"
#include "tests/fixtures/live_script.h"
#include "tests/rqv_sim/live_peer.h"

namespace {

// Output of a command line, standard error included.
std::string command_output(const std::string &cmd) { return kvx_command_output(cmd + " 2>&1"); }

// The texts of the first and the last page of a PostScript file, as
// Ghostscript reads them, in one run of it: each page's text into a file
// of its own beside the picture.
std::pair<std::string, std::string> first_and_last_page_texts(const std::string &path)
{
    const std::string pages = path + ".page";
    command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile='" + pages + "%d.txt' '" + path +
                   "'");
    int last = 1;
    while (::access((pages + std::to_string(last + 1) + ".txt").c_str(), F_OK) == 0)
        ++last;
    return {kvxtest::read_file(pages + "1.txt"), kvxtest::read_file(pages + std::to_string(last) + ".txt")};
}

// A saved PPM picture: 8-bit RGB, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    const unsigned char *at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char *>(rgb.data()) + 3 * (static_cast<size_t>(y) * width + x);
    }
    // A colour of the table, not the white, black or grey of the page.
    bool coloured(int x, int y) const
    {
        const unsigned char *p = at(x, y);
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
    }
};

Picture read_picture(const std::string &path)
{
    Picture pic;
    const ppm::Picture read = ppm::read(path);
    if (!read.ok())
        return pic;
    pic.width = read.width;
    pic.height = read.height;
    pic.rgb.assign(read.rgb.begin(), read.rgb.end());
    return pic;
}

// The box of the coloured pixels: left, right, top, bottom; all -1 when
// there are none.
struct Box {
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};

Box coloured_box(const Picture &pic)
{
    Box b;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            if (pic.coloured(x, y)) {
                if (b.x0 < 0 || x < b.x0)
                    b.x0 = x;
                if (x > b.x1)
                    b.x1 = x;
                if (b.y0 < 0)
                    b.y0 = y;
                b.y1 = y;
            }
    return b;
}

// A saved picture and the box of what is coloured in it.
struct Drawing {
    Picture pic;
    Box box;
    int width() const { return box.x1 - box.x0 + 1; }
    int height() const { return box.y1 - box.y0 + 1; }
    int middle_row() const { return (box.y0 + box.y1) / 2; }
    double aspect() const { return static_cast<double>(width()) / height(); }
};

// Reads a saved picture into `d`; a failure when there is no picture or
// nothing is drawn in it.
::testing::AssertionResult read_drawing(const std::string &path, Drawing &d)
{
    d.pic = read_picture(path);
    if (d.pic.width == 0)
        return ::testing::AssertionFailure() << "no picture in " << path;
    d.box = coloured_box(d.pic);
    if (d.box.x0 < 0)
        return ::testing::AssertionFailure() << "nothing drawn in " << path;
    return ::testing::AssertionSuccess();
}

TEST(LiveSimulation, EngineReadsPausesAndClosesTheExample)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    ASSERT_TRUE(peer.example("heat", 10));
    LiveSession engine(peer.dir);
    ASSERT_TRUE(engine.started());
    bool ok = false;
    const std::string opened = engine.step("simopen heat\nminmax temp\nsimpause heat\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    EXPECT_NE(opened.find("Current DB is: heat\n\t'Korvex example: a heated plate, served live'"), std::string::npos)
        << opened;
    // A simulation's name is no file to look up.
    EXPECT_EQ(opened.find("Unable to determine file information"), std::string::npos) << opened;
    const std::vector<MinMax> running = minmax_lines(opened);
    ASSERT_EQ(running.size(), 1u) << opened;
    const int cycle = peer.paused_cycle();
    ASSERT_GE(cycle, running[0].min) << "the simulation stopped before a cycle it had served";

    // Paused: the cycle it stopped at, read again after a while, and the
    // pick of zone (2, 1) at that cycle.
    const std::string paused =
        engine.step("minmax temp\npick var=temp\npickpt 1 2.5 1.5\nsh \"sleep 0.2\"\nminmax temp\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    const std::vector<MinMax> m = minmax_lines(paused);
    ASSERT_EQ(m.size(), 2u) << paused;
    for (const MinMax &v : m) {
        EXPECT_EQ(v.min, cycle) << paused;
        EXPECT_EQ(v.max - v.min, 23) << paused;   // zone (3, 2) against zone (0, 0)
    }
    char pick[96];
    std::snprintf(pick, sizeof pick, "A: temp from heat at (2.500000,1.500000) (2,1) = %d\n", cycle + 12);
    EXPECT_NE(paused.find(pick), std::string::npos) << pick << paused;

    // Going on again: later cycles, however long the first takes to come.
    engine.step("simcont heat\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    EXPECT_GT(engine.run_past(cycle), cycle) << engine.output();

    // Closed: the window no longer reads the simulation.
    const std::string closed = engine.step("simclose heat\nminmax temp\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    EXPECT_NE(closed.find("(minmax) -- Couldn't find requested variable."), std::string::npos) << closed;
    EXPECT_EQ(engine.finish(), 0) << engine.output();

    // The simulation is still registered and serves the next reader.
    kvxtest::RunResult r2 = peer.engine("simopen heat\nsimpause heat\nminmax temp\nsimclose heat\n");
    ASSERT_EQ(r2.status, 0) << r2.err;
    ASSERT_EQ(minmax_lines(r2.out).size(), 1u) << r2.out << r2.err;
}

TEST(LiveSimulation, CommandsWithoutANameMeanTheWindowsOwnLink)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    ASSERT_TRUE(peer.example("heat", 10));
    LiveSession engine(peer.dir);
    ASSERT_TRUE(engine.started());
    bool ok = false;
    // What the front end sends when it shows a simulation: the nameless
    // simcont.
    engine.step("simopen heat;simcont\nsimpause\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    const int cycle = peer.paused_cycle();
    ASSERT_GE(cycle, 0) << "the simulation ended";
    std::vector<MinMax> m = minmax_lines(engine.step("minmax temp\nsh \"sleep 0.2\"\nminmax temp\n", ok));
    ASSERT_TRUE(ok) << engine.output();
    ASSERT_EQ(m.size(), 2u) << engine.output();
    EXPECT_EQ(m[0].min, cycle) << "paused, yet the window shows another cycle\n" << engine.output();
    EXPECT_EQ(m[1].min, cycle) << "paused, yet the cycle moved on\n" << engine.output();
    engine.step("simcont\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    const double going = engine.run_past(cycle);
    EXPECT_GT(going, cycle) << "continued, yet the cycle stayed\n" << engine.output();
    const std::string closed = engine.step("simclose\ninq\nminmax temp\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    // Closed in the window: no database there, and nothing read live.
    EXPECT_NE(closed.find("Current Status:\n\tDatabase = \n\tCycle = 0; Time = 0;"), std::string::npos) << closed;
    EXPECT_NE(closed.find("(minmax) -- Couldn't find requested variable."), std::string::npos) << closed;
    // The link itself stayed open: opened again it is the same link, with
    // no second information line, and reads on.
    m = minmax_lines(engine.step("simopen heat\nminmax temp\n", ok));
    ASSERT_TRUE(ok) << engine.output();
    ASSERT_EQ(m.size(), 1u) << engine.output();
    EXPECT_GE(m[0].min, going) << engine.output();
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    const std::string &out = engine.output();
    // No link of an empty name was ever opened, and the window's empty
    // entry is no file to look for.
    EXPECT_EQ(out.find("Current DB is: \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("DBOpen"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to determine file information"), std::string::npos) << out;
    const size_t first = out.find("Current DB is: heat");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Current DB is: heat", first + 1), std::string::npos) << out;
}

TEST(LiveSimulation, TheWindowHeaderFollowsTheDataOfALiveRedraw)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    ASSERT_TRUE(peer.example("heat", 10));
    LiveSession engine(peer.dir);
    ASSERT_TRUE(engine.started());
    bool ok = false;
    // The front end's redraw after the simulation's news: the window's
    // plots replotted.  The first drawing is of the cycle the minimum
    // read after it shows, or an earlier one; the simulation runs on past
    // that and is paused, so that the cycle the minimum tells is the one
    // drawn again.
    const std::vector<MinMax> drawn =
        minmax_lines(engine.step("simopen heat\npc var=temp\nplot pc\nfoutput type=ps rootname=live\nminmax temp\n", ok));
    ASSERT_TRUE(ok) << engine.output();
    ASSERT_EQ(drawn.size(), 1u) << engine.output();
    ASSERT_GT(engine.run_past(drawn[0].min), drawn[0].min) << engine.output();
    const std::vector<MinMax> m = minmax_lines(engine.step("simpause heat\nminmax temp\nreplot pc1\nsavewin\n", ok));
    ASSERT_TRUE(ok) << engine.output();
    ASSERT_EQ(m.size(), 1u) << engine.output();
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    int cycle = static_cast<int>(m[0].min);   // zone (0, 0) holds the cycle
    // The first page holds the first drawing, of an earlier cycle.
    const auto [first_page, page] = first_and_last_page_texts(peer.dir.file("live0000.ps"));
    char header[64];
    std::snprintf(header, sizeof header, "Cycle: %-5d  Time: ", cycle);
    ASSERT_EQ(first_page.find(header), std::string::npos) << "the simulation did not move on\n" << first_page;
    EXPECT_NE(page.find(header), std::string::npos) << header << "\n" << page;
    // One cycle on the page: the legend finds nothing in the header to
    // tell apart.
    size_t first = page.find("Cycle:");
    EXPECT_EQ(page.find("Cycle:", first + 1), std::string::npos) << page;
}

// How many times the daemon's log says each question of the simulation
// was asked: by "KIND NAME".
std::map<std::string, int> questions(const std::string &log, const std::string &sim)
{
    std::map<std::string, int> asked;
    const std::regex line("asked " + sim + " 832 (\\d+) (\\S+)\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        asked[(*it)[1].str() + " " + (*it)[2].str()]++;
    return asked;
}

// The object kinds of the link's queries (meshes, variables, materials and
// their lists), and the questions of an object's mesh and type.
bool object_question(const std::string &q)
{
    const int kind = std::stoi(q);
    return (kind >= 500 && kind <= 551) || kind == 841 || kind == 842;
}

// A script of 48 statements over one state of a paused simulation (plots
// of every kind of its objects, minmax, picks, definitions, a material
// selection) asks for each of its objects once, and for each object's mesh
// and type once; every answer is the simulation's.
TEST(LiveSimulation, AScriptOverOneStateAsksForEachObjectOnce)
{
    Peer peer{Peer::Logged{}};
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    const std::string script = kvx_live_script("zoneskept");
    ASSERT_EQ(count(script, "\n"), 48u);
    kvxtest::RunResult r = peer.engine(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const char *line : {"uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)", "qzv -- Min = 1 (zone 0)   Max = 2 (zone 1)",
                             "twice -- Min = 2 (zone 0)   Max = 4 (zone 1)", "both -- Min = 3 (zone 0)   Max = 6 (zone 1)",
                             "A: heat from zoneskept at (0.500000,0.500000) = 1",
                             "B: heat from zoneskept at (1.500000,0.500000) = 2"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    ASSERT_TRUE(peer.daemon.wait_for("asked zoneskept 833")) << peer.daemon.seen;
    int objects = 0;
    for (const auto &[q, n] : questions(peer.daemon.seen, "zoneskept")) {
        if (!object_question(q))
            continue;
        objects++;
        EXPECT_EQ(n, 1) << q << " asked " << n << " times";
    }
    // The meshes, variables, material and lists of the plate, and their
    // meshes' names and types.
    EXPECT_GE(objects, 8) << peer.daemon.seen;
}

// A state ends with simcont, simpause and simopen, and while the
// simulation runs, with every statement: the variable is asked for again
// in each, and once within one.
TEST(LiveSimulation, AStateEndsWithTheStatementWhileTheSimulationRuns)
{
    Peer peer{Peer::Logged{}};
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    struct Step {
        const char *statements;
        int asked;  // times uzv is asked for by them
        int minmax; // minmax lines they print
    };
    const Step steps[] = {
        {"simopen zonesrun\n", 0, 0},
        {"minmax uzv\n", 1, 1},
        {"minmax uzv\n", 1, 1},
        {"pc var=uzv\nplot pc\n", 1, 0},
        {"progn (minmax uzv) (minmax uzv)\n", 1, 2},
        {"simpause zonesrun\n", 0, 0},
        {"minmax uzv\n", 1, 1},
        {"minmax uzv\nreplot pc1\n", 0, 1},
        {"simcont zonesrun\nsimpause zonesrun\n", 0, 0},
        {"minmax uzv\n", 1, 1},
        {"simopen zonesrun\nminmax uzv\n", 1, 1},
        {"simclose zonesrun\n", 0, 0},
    };
    std::string script;
    int expected = 0;
    size_t lines = 0;
    for (const Step &s : steps) {
        script += s.statements;
        expected += s.asked;
        lines += static_cast<size_t>(s.minmax);
    }
    kvxtest::RunResult r = peer.engine(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, "uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"), lines) << r.out;
    ASSERT_TRUE(peer.daemon.wait_for("asked zonesrun 833")) << peer.daemon.seen;
    EXPECT_EQ(questions(peer.daemon.seen, "zonesrun")["511 uzv"], expected) << peer.daemon.seen;
}

// A zone list whose shape counts do not add up to its zones is refused as
// a file's is, with the same reason, and the plot fails at once (a group of
// 2^31 - 1 zones of no nodes was walked zone by zone); the engine goes on.
TEST(LiveSimulation, ZoneListsWhoseCountsDoNotAddUpAreRefused)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    const struct {
        const char *sim, *why;
    } cases[] = {
        {"zonescountsover1", "the shape counts add up to 2147483649, nzones is 2"},
        {"zonescountsshort1", "the shape counts add up to 1, nzones is 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sim);
        kvxtest::RunResult r = peer.engine(std::string("simopen ") + c.sim +
                                           "\npc var=uzv type=zone\nplot pc\nminmax qzv\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("shapecnt of umesh: ") + c.why), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("qzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"), std::string::npos) << r.out;
    }
}

// A simulation's texts are printed as a file's are: its information text
// at open and the mesh name an error quotes show each control character
// as '?', so that neither drives the terminal nor starts a line of its
// own ("activate 3" would be read by the front end as a window change).
TEST(LiveSimulation, ItsTextsAreShownNotSentRaw)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    kvxtest::RunOptions o = peer.options("simopen zoneshostile1\nminmax qzv\nminmax uzv\n");
    o.env["LC_ALL"] = "C.UTF-8";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string shown = "?[2J?]0;owned?q?31m?activate 3";
    EXPECT_NE(r.out.find("Current DB is: zoneshostile1\n\t'" + shown + "'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("(QMD_Get) Could not read mesh " + shown + ".\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"), std::string::npos) << r.out;
    for (const std::string &printed : {r.out, r.err}) {
        EXPECT_EQ(printed.find_first_of("\x1b\x07"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("\nactivate"), std::string::npos) << printed;
    }
}

TEST(LiveSimulation, AnUnstructuredMeshDrawsEveryZone)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // zones1: two zones side by side, (0..1) and (1..2) by (0..1), holding
    // 1 and 2.
    kvxtest::RunResult r = peer.engine("simopen zones1\n"
                                       "minmax uzv\n"
                                       "pc var=uzv type=zone\n"
                                       "legend plot=off\n"
                                       "plot pc\n"
                                       "savewin filename=both type=ppm\n"
                                       "savewin\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    Drawing d;
    ASSERT_TRUE(read_drawing(peer.dir.file("both.ppm"), d));
    // The plate is twice as wide as it is high: both zones are drawn.
    EXPECT_NEAR(d.aspect(), 2.0, 0.1);
    // Each zone in its own colour: the lowest and the highest of the table.
    int y = d.middle_row(), w = d.width();
    const unsigned char *left = d.pic.at(d.box.x0 + w / 4, y), *right = d.pic.at(d.box.x0 + 3 * w / 4, y);
    EXPECT_GT(left[2], 200);
    EXPECT_LT(left[0], 50);
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[2], 50);
}

TEST(LiveSimulation, MaterialSelectionReadsTheMaterialAndDraws)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // Material 2 is zone 1 of the plate, served as a quad mesh and as an
    // unstructured one; the material is found as "/umat".
    kvxtest::RunResult r = peer.engine("simopen zones1\n"
                                       "materials 2\n"
                                       "legend plot=off\n"
                                       "pc var=qzv type=zone\n"
                                       "plot pc\n"
                                       "savewin filename=quad type=ppm\n"
                                       "savewin\n"
                                       "clear\n"
                                       "pc var=uzv type=zone\n"
                                       "plot pc\n"
                                       "savewin filename=ucd type=ppm\n"
                                       "savewin\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Saved image to ucd.ppm"), std::string::npos) << r.out;
    Drawing quad;
    ASSERT_TRUE(read_drawing(peer.dir.file("quad.ppm"), quad));
    // Zone 1 alone is drawn; zone 0, to its left and as large, is left white.
    EXPECT_NEAR(quad.aspect(), 1.0, 0.1);
    const unsigned char *zone0 = quad.pic.at(quad.box.x0 - quad.width() / 2, quad.middle_row());
    EXPECT_EQ(zone0[0] + zone0[1] + zone0[2], 3 * 255);
    Drawing ucd;
    EXPECT_TRUE(read_drawing(peer.dir.file("ucd.ppm"), ucd));
}

TEST(LiveSimulation, InqShowsTheCycleAndTimeTheSimulationSends)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // A float time and a double one; a plot asks nothing the simulation
    // cannot answer.
    kvxtest::RunResult r = peer.engine("simopen zones1\n"
                                       "inq\n"
                                       "pc var=uzv\n"
                                       "plot pc\n"
                                       "simopen zonesd1\n"
                                       "inq\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Database = zones1\n\tCycle = 7; Time = 0.75;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Database = zonesd1\n\tCycle = 7; Time = 0.75;"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(LiveSimulation, VariablesUnlikeTheirAnnouncementAreRefused)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // A file information of 255 characters announced as 1, a cycle sent
    // as a text or as a double, a file information of 2^31 - 1 characters,
    // one that grows between its length and its value: each refused with a
    // message, the engine going on without waiting for bytes that never
    // come.
    const struct {
        const char *sim, *report;
    } cases[] = {
        {"lieinfo", "DBReadVar: Protocol error: value unlike its announced type or length"},
        {"liechange", "DBReadVar: Protocol error: value unlike its announced type or length"},
        {"liecycle", "Cycle = 0;"},
        {"liedouble", "Cycle = 0;"},
        {"liehuge", "DBGetVarLength: Protocol error: variable too long"},
    };
    for (const auto &c : cases) {
        std::string sim = c.sim;
        kvxtest::RunResult r = peer.engine("simopen " + sim + "\ninq\necho \"still here\"\n");
        ASSERT_EQ(r.status, 0) << sim << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Current DB is: " + sim), std::string::npos) << sim << "\n" << r.out;
        EXPECT_NE((r.out + r.err).find(c.report), std::string::npos) << sim << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("still here"), std::string::npos) << sim << "\n" << r.out;
        EXPECT_EQ((r.out + r.err).find("timed out"), std::string::npos) << sim << "\n" << r.out << r.err;
    }
}

// A 2-D quad mesh that says its space has 3 dimensions: the plots would
// read a third axis that is not there.  Refused with a message; the
// engine goes on.
TEST(LiveSimulation, AQuadMeshWhoseSpaceIsNotItsDimensionsIsRefused)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    kvxtest::RunResult r = peer.engine("simopen sim1\n"
                                       "mesh var=nspace3\nplot mesh\nclear\n"
                                       "block var=nspace3\nplot block\nclear\n"
                                       "mesh var=nspace2\nplot mesh\n"
                                       "echo \"still here\"\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string refused = "(QMD_Get) Could not read mesh nspace3: it has 2 dimensions but says its space has 3.";
    size_t first = r.err.find(refused);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(refused, first + 1), std::string::npos) << "each plot refuses it\n" << r.err;
    EXPECT_EQ(r.err.find("nspace2"), std::string::npos) << "a mesh that tells its space right is drawn\n" << r.err;
    EXPECT_NE(r.out.find("still here"), std::string::npos) << r.out;
}

TEST(LiveSimulation, TheExampleAnswersACallbackThatCameWithItsRegistrationReply)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // The daemon holds the reply to eagerheat's registration until the
    // engine opens it, then sends the reply and the callback in one write.
    Child sim({std::string(KVX_BINARY_DIR) + "/examples/kvx_heat_sim", "eagerheat"});
    ASSERT_TRUE(peer.daemon.wait_for("registered eagerheat 2\n")) << peer.daemon.seen;
    kvxtest::RunResult r = peer.engine("simopen eagerheat\nminmax temp\nsimclose eagerheat\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("server_accept"), std::string::npos) << r.err;
    EXPECT_EQ(minmax_lines(r.out).size(), 1u) << r.out << r.err;
}

TEST(LiveSimulation, ASeventeenthSimulationIsRefusedWithItsReason)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    std::string input;
    for (int k = 0; k < 16; k++)
        input += "simopen zones" + std::to_string(k) + "\n";
    // The seventeenth; then one of the sixteen shown again, which needs no
    // new link; then one closed, which makes room.
    input += "simopen zones16\n"
             "inq\n"
             "simopen zones3\n"
             "inq\n"
             "simclose zones0\n"
             "simopen zones16\n"
             "inq\n";
    kvxtest::RunResult r = peer.engine(input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "db_rqv_Open: Too many server connections\n"
                     "Korvex Error: (Open) -- Cannot open requested DB.\n");
    // Refused, the window keeps what it showed.
    size_t refused = r.out.find("Database = zones15\n");
    EXPECT_NE(refused, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Database = zones3\n", refused), std::string::npos) << r.out;
    size_t opened = r.out.find("Current DB is: zones16\n");
    ASSERT_NE(opened, std::string::npos) << r.out;
    EXPECT_GT(opened, r.out.find("Database = zones3\n")) << r.out;
    EXPECT_NE(r.out.find("Database = zones16\n", opened), std::string::npos) << r.out;
}

TEST(LiveSimulation, ALinkThatBreaksIsToldOfOnceAndClosed)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    const struct {
        const char *sim;
        const char *breaks;     // commands that meet the bad record
        const char *good;       // a command the simulation answers correctly
        const char *answer;
    } cases[] = {
        // The record of uzv ends inside the object.
        {"zonesshort", "minmax uzv\n", "minmax qzv\n", "qzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"},
        // The x coordinates of qmesh are an array of a type no reader
        // knows (9): a count, and no values.
        {"zonestype9", "pc var=qzv\nplot pc\n", "minmax uzv\n",
         "uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"},
    };
    for (const auto &c : cases) {
        std::string sim = c.sim;
        // The good command twice on the broken link, then once on a new one.
        kvxtest::RunResult r = peer.engine("simopen " + sim + "\n" + c.breaks + c.good + c.good +
                                           "simopen " + sim + "\n" + c.good);
        ASSERT_EQ(r.status, 0) << sim << "\n" << r.out << r.err;
        std::string lost = "Korvex Error: Lost the link to simulation \"" + sim + "\"; it is closed.\n";
        size_t at = r.err.find(lost);
        ASSERT_NE(at, std::string::npos) << sim << "\n" << r.err;
        EXPECT_NE(r.err.find("Protocol error"), std::string::npos) << sim << "\n" << r.err;
        EXPECT_EQ(r.err.find(lost, at + 1), std::string::npos) << "told more than once\n" << r.err;
        // Nothing more is asked of the broken link.
        EXPECT_EQ(r.err.find("Protocol error", at), std::string::npos) << sim << "\n" << r.err;
        // Opened again, the simulation serves what it answers correctly;
        // the closed link answered nothing.
        size_t answered = r.out.find(c.answer);
        EXPECT_NE(answered, std::string::npos) << sim << "\n" << r.out;
        EXPECT_EQ(r.out.find(c.answer, answered + 1), std::string::npos) << sim << "\n" << r.out;
        EXPECT_EQ(count(r.out, "Current DB is: " + sim + "\n"), 2u) << r.out;
    }
}

// A simulation that sends one answer twice is out of step with the engine:
// each later question would take the answer to the one before.  The link
// is closed at the first answer that does not fit its question, in the
// command that meets it, and told of once.
TEST(LiveSimulation, AnAnswerSentTwiceClosesTheLinkInTheCommandThatMeetsIt)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    const struct {
        const char *sim;
        const char *meets;   // commands after the open that meet the copy
    } cases[] = {
        // Every answer about the variable qzv is sent twice.
        {"zonestwice_qzv", "minmax qzv\n"},
        // The table of contents, sent twice, where the open reads the file
        // information next.
        {"zonestwice_toc", ""},
    };
    for (const auto &c : cases) {
        std::string sim = c.sim;
        kvxtest::RunResult r = peer.engine("simopen " + sim + "\n" + c.meets + "minmax uzv\n");
        ASSERT_EQ(r.status, 0) << sim << "\n" << r.out << r.err;
        std::string lost = "Korvex Error: Lost the link to simulation \"" + sim + "\"; it is closed.\n";
        size_t at = r.err.find(lost);
        ASSERT_NE(at, std::string::npos) << sim << "\n" << r.err;
        EXPECT_EQ(count(r.err, lost), 1u) << r.err;
        // The next command finds the link closed; nothing more was asked of
        // it.
        EXPECT_EQ(r.err.substr(0, at).find("uzv"), std::string::npos) << sim << "\n" << r.err;
        EXPECT_EQ(r.err.find(" error", at), std::string::npos) << sim << "\n" << r.err;
        EXPECT_EQ(r.out.find("uzv -- Min"), std::string::npos) << sim << "\n" << r.out;
        // The copy of the table of contents is no file information.
        EXPECT_EQ(count(r.out, "\t'"), sim == "zonestwice_toc" ? 0u : 1u) << sim << "\n" << r.out;
    }
}

class LiveCommand : public WindowsTest {
protected:
    void TearDown() override
    {
        rqv_silence_ms = 60000;
        WindowsTest::TearDown();
        // Every live link ends, as at the engine's exit.
        FreeAllTimeStates();
    }
};

TEST_F(LiveCommand, AnAnswerIsWaitedForWhileItKeepsArriving)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    // The minute of silence allowed, shortened to half a second: far
    // longer than the 0.15 s zonesslow150 waits before each answer or the
    // 5 ms between two of the 150 pieces of one of zonestrickle5x150's
    // records, shorter than the 0.6 s the four answers of an open of
    // zonesslow150 take at least, or the 0.745 s of one record of
    // zonestrickle5x150.
    rqv_silence_ms = 500;
    kvxtest::Ran r = kvxtest::run_statements("simopen zonesslow150\n"
                                             "simopen zonestrickle5x150\n"
                                             "minmax uzv\n");
    EXPECT_EQ(r.err, "");
    size_t first = r.out.find("two zones, served live");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two zones, served live", first + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("uzv -- Min = 1 (zone 0)   Max = 2 (zone 1)"), std::string::npos) << r.out;
}

}  // namespace
