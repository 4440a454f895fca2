// Picks and line-outs follow the data under them, through korvexx with and
// without windows: after a definition changed, after the file was written
// anew on disk and after another file was opened, a pick gives the value
// the plot shows and a line drawn again along the same line (dist
// repline=on) gives the curve of that data.  Only the same end points
// exactly make the same line, at any scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace follow_data {

constexpr int NX = 5, NY = 5;   // nodes

// The zones (i, j), j0 <= j < j1, of a plate of nodes (scale i, scale j)
// in the file's current folder: the mesh "mesh" and the zone variable var
// holding base + i + 10 j in zone (i, j).
void put_rows(DBfile *f, const char *var, double base, int j0, int j1, double scale = 1)
{
    std::vector<float> x(NX), y, zone;
    for (int i = 0; i < NX; i++) x[i] = static_cast<float>(scale * i);
    for (int j = j0; j <= j1; j++) y.push_back(static_cast<float>(scale * j));
    for (int j = j0; j < j1; j++)
        for (int i = 0; i + 1 < NX; i++) zone.push_back(static_cast<float>(base + i + 10 * j));
    const int dims[2] = {NX, j1 - j0 + 1}, zdims[2] = {NX - 1, j1 - j0};
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, var, "mesh", zone.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
}

// A plate of nodes (scale i, scale j) whose zone variable var holds
// base + i + 10 j in zone (i, j).
void write_plate(const std::string &path, double base, double scale = 1, const char *var = "f")
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "plate", DB_HXF);
    ASSERT_NE(f, nullptr);
    put_rows(f, var, base, 0, NY - 1, scale);
    ASSERT_EQ(DBClose(f), 0);
}

// The same plate split into two blocks, the zone rows 0-1 in /b0 and 2-3
// in /b1, under the multi-block mesh "mesh" and variable var.
void write_split_plate(const std::string &path, double base, const char *var)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "split plate", DB_HXF);
    ASSERT_NE(f, nullptr);
    const char *dirs[2] = {"b0", "b1"};
    for (int b = 0; b < 2; b++) {
        ASSERT_EQ(DBMkDir(f, dirs[b]), 0);
        ASSERT_EQ(DBSetDir(f, dirs[b]), 0);
        put_rows(f, var, base, 2 * b, 2 * b + 2);
        ASSERT_EQ(DBSetDir(f, "/"), 0);
    }
    const std::string vars[2] = {std::string("/b0/") + var, std::string("/b1/") + var};
    const char *meshes[2] = {"/b0/mesh", "/b1/mesh"}, *varnames[2] = {vars[0].c_str(), vars[1].c_str()};
    const int mtypes[2] = {DB_QUADMESH, DB_QUADMESH}, vtypes[2] = {DB_QUADVAR, DB_QUADVAR};
    ASSERT_EQ(DBPutMultimesh(f, "mesh", 2, meshes, mtypes, nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, var, 2, varnames, vtypes, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
}

enum class Mode { NOWIN, WINDOWS };
const Mode MODES[] = {Mode::NOWIN, Mode::WINDOWS};

kvxtest::RunResult run(const kvxtest::TempDir &dir, Mode mode, const std::string &script)
{
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), script);
    if (mode == Mode::WINDOWS) {
        const char *display = std::getenv("DISPLAY");
        // Windows drawn by the X11 driver: what is followed is the data of
        // the windows' plots, not how a driver draws it, and the GL
        // library's loading would cost each run more than the rest of it.
        o.args = {"-xrm", "korvex*ruvDraw.driver: x11"};
        o.env["DISPLAY"] = display ? display : "";
    }
    return kvxtest::run_engine(o);
}

// The values of the picks of variable var, in order.
std::vector<double> pick_values(const std::string &out, const std::string &var)
{
    std::vector<double> values;
    const std::regex pick("[A-Za-z]: " + var + " from \\S+ at \\([^)]*\\) \\(\\d+,\\d+\\) = (\\S+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pick); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
}

// The values of every pick, in order, whatever the variable's name in the
// report (a block's own name, a definition's text).
std::vector<double> all_pick_values(const std::string &out)
{
    std::vector<double> values;
    const std::regex pick("[A-Za-z]: [^\\n]* at \\([^)]*\\) \\(\\d+,\\d+\\) = (\\S+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pick); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
}

// One curve as lst lists it: its letter, points and y range.
struct Listed {
    char letter;
    int points;
    double ymin, ymax;
};

// Each lst is followed by this text (echo): the curves it listed are those
// before it.
const std::string LIST_END = "echo \"end of list\"\n";

// The curves of each lst, in order.
std::vector<std::vector<Listed>> listings(const std::string &out)
{
    std::vector<std::vector<Listed>> all;
    const std::regex curve("^   ([A-Z]) \\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+(\\S+)\\s+(\\S+)$");
    std::vector<Listed> now;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = std::regex_replace(out.substr(at, end - at), std::regex("^([0-9]+-> )+"), "");
        at = end + 1;
        std::smatch m;
        if (std::regex_match(line, m, curve)) {
            now.push_back({m[1].str()[0], std::stoi(m[2]), std::stod(m[3]), std::stod(m[4])});
        } else if (line == "end of list") {
            all.push_back(now);
            now.clear();
        }
    }
    return all;
}

std::string name_of(Mode m) { return m == Mode::NOWIN ? "without windows" : "with windows"; }

// Zone (1, 0) is picked and the line along the zone row j = 0 drawn again
// after each change: a definition, the file written anew in place, another
// file.  The row holds base + 0 .. 3.
TEST(FollowData, PicksAndLinesDrawnAgainGiveTheDataTheWindowShows)
{
    for (Mode mode : MODES) {
        SCOPED_TRACE(name_of(mode));
        kvxtest::TempDir dir;
        write_plate(dir.file("a.brek"), 0);
        write_plate(dir.file("b.brek"), 10);
        write_plate(dir.file("c.brek"), 20);
        const std::string look = "pickpt 1 1.5 0.5\ndistline 1 0.5 0.5 3.5 0.5\nlst\n" + LIST_END;
        const std::string script = "open a.brek\ndefvar g = f * 2\npc var=g\nplot pc\npick var=g\n"
                                   "dist var=g outwin=0 repline=on\n" + look +
                                   "defvar g = f * 3\nreplot pc1\n" + look +
                                   "sh \"cp b.brek a.brek\"\nreplot pc1\n" + look +
                                   "open c.brek\nreplot pc1\n" + look + "minmax g\n";
        const kvxtest::RunResult r = run(dir, mode, script);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(pick_values(r.out, "g"), (std::vector<double>{2, 3, 33, 63})) << r.out;
        // One curve, following the line: its values are those of the row.
        const std::vector<std::vector<Listed>> lists = listings(r.out);
        ASSERT_EQ(lists.size(), 4u) << r.out;
        const double row[4][2] = {{0, 6}, {0, 9}, {30, 39}, {60, 69}};
        for (size_t k = 0; k < lists.size(); k++) {
            ASSERT_EQ(lists[k].size(), 1u) << "list " << k << "\n" << r.out;
            EXPECT_EQ(lists[k][0].points, 4) << "list " << k;
            EXPECT_EQ(lists[k][0].ymin, row[k][0]) << "list " << k;
            EXPECT_EQ(lists[k][0].ymax, row[k][1]) << "list " << k;
        }
        EXPECT_NE(r.out.find("g -- Min = 60 (zone 0)   Max = 159 (zone 15)"), std::string::npos) << r.out;
    }
}

// With repline on, lines along the zone rows j = 1 and j = 3 of a plate
// at each scale are two lines, however close their end points are in
// absolute terms: each curve holds its own row (10 .. 13, then 30 .. 33),
// and the line drawn again along the second keeps it.
TEST(FollowData, LinesAreTheSameOnlyAlongTheSameEndPoints)
{
    for (double scale : {1e-6, 1.0, 1e6}) {
        SCOPED_TRACE(scale);
        kvxtest::TempDir dir;
        write_plate(dir.file("plate.brek"), 0, scale);
        auto line = [&](double y) {
            char text[160];
            std::snprintf(text, sizeof text, "distline 1 %.9g %.9g %.9g %.9g\nlst\n", 0.5 * scale, y * scale,
                          3.5 * scale, y * scale);
            return text + LIST_END;
        };
        const kvxtest::RunResult r = run(dir, Mode::NOWIN,
                                         "open plate.brek\npc var=f\nplot pc\ndist var=f outwin=0 repline=on\n" +
                                             line(1.5) + line(3.5) + line(3.5));
        EXPECT_EQ(r.err, "");
        const std::vector<std::vector<Listed>> lists = listings(r.out);
        ASSERT_EQ(lists.size(), 3u) << r.out;
        const double row[3][2] = {{10, 13}, {30, 33}, {30, 33}};
        for (size_t k = 0; k < lists.size(); k++) {
            ASSERT_EQ(lists[k].size(), 1u) << "list " << k << "\n" << r.out;
            EXPECT_EQ(lists[k][0].ymin, row[k][0]) << "list " << k;
            EXPECT_EQ(lists[k][0].ymax, row[k][1]) << "list " << k;
        }
    }
}

// A root file whose multi-block mesh "mm" and variable "mf" have one
// block each: the mesh and f of the member file p.brek.
void write_root(const std::string &path)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "root", DB_HXF);
    ASSERT_NE(f, nullptr);
    const char *meshes[1] = {"p.brek:/mesh"}, *vars[1] = {"p.brek:/f"};
    const int mtypes[1] = {DB_QUADMESH}, vtypes[1] = {DB_QUADVAR};
    ASSERT_EQ(DBPutMultimesh(f, "mm", 1, meshes, mtypes, nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, "mf", 1, vars, vtypes, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
}

// Data from a file other than the window's own: a member file of the
// window's multi-block variable, or the file a definition names.  After
// that file alone changes (replaced by rename, or rewritten in place), a
// pick, a line drawn again along the same line and a line along a new one
// give its new values, as the plot and minmax do.  The plate p.brek holds
// f = base + i + 10 j in zone (i, j), base 0 and then 30; the window's
// own file stays as it was.
TEST(FollowData, PicksAndLinesFollowEveryFileTheDataCameFrom)
{
    struct Case {
        const char *what, *opening, *var, *change;
    };
    const Case cases[] = {
        {"a member file replaced", "open m.brek\n", "mf", "sh \"cp q.brek new.brek && mv new.brek p.brek\"\n"},
        {"a member file rewritten in place", "open m.brek\n", "mf",
         "sh \"dd if=q.brek of=p.brek conv=notrunc status=none\"\n"},
        {"another file a definition names, replaced", "open a.brek\ndefvar e \"p.brek:/f\"\n", "e",
         "sh \"cp q.brek new.brek && mv new.brek p.brek\"\n"},
        {"another file a definition names, rewritten in place", "open a.brek\ndefvar e \"p.brek:/f\"\n", "e",
         "sh \"dd if=q.brek of=p.brek conv=notrunc status=none\"\n"},
    };
    for (Mode mode : MODES)
        for (const Case &c : cases) {
            SCOPED_TRACE(name_of(mode) + ", " + c.what);
            kvxtest::TempDir dir;
            write_root(dir.file("m.brek"));
            write_plate(dir.file("a.brek"), 50);
            write_plate(dir.file("p.brek"), 0);
            write_plate(dir.file("q.brek"), 30);
            const std::string var = c.var;
            const std::string row0 = "distline 1 0.5 0.5 3.5 0.5\nlst\n" + LIST_END;
            const std::string row1 = "distline 1 0.5 1.5 3.5 1.5\nlst\n" + LIST_END;
            const std::string script = std::string(c.opening) + "pc var=" + var + "\nplot pc\npick var=" + var +
                                       "\ndist var=" + var + " outwin=0 repline=on\npickpt 1 1.5 0.5\n" + row0 +
                                       c.change + "replot pc1\npickpt 1 1.5 0.5\n" + row0 + row1 + "minmax " +
                                       var + "\n";
            const kvxtest::RunResult r = run(dir, mode, script);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(all_pick_values(r.out), (std::vector<double>{1, 31})) << r.out;
            const std::vector<std::vector<Listed>> lists = listings(r.out);
            ASSERT_EQ(lists.size(), 3u) << r.out;
            const double row[3][2] = {{0, 3}, {30, 33}, {40, 43}};
            for (size_t k = 0; k < lists.size(); k++) {
                ASSERT_EQ(lists[k].size(), 1u) << "list " << k << "\n" << r.out;
                EXPECT_EQ(lists[k][0].ymin, row[k][0]) << "list " << k << "\n" << r.out;
                EXPECT_EQ(lists[k][0].ymax, row[k][1]) << "list " << k;
            }
            EXPECT_NE(r.out.find(var + " -- Min = 30 (zone 0)   Max = 63 (zone 15)"), std::string::npos) << r.out;
        }
}

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The extremes minmax printed, in order.
std::vector<std::pair<double, double>> extremes(const std::string &out)
{
    std::vector<std::pair<double, double>> found;
    const std::regex line("-- Min = (\\S+) \\([^)]*\\)   Max = (\\S+) ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return found;
}

// The window's file f.brek, the plate of zv with base 0, shown in two
// windows, is replaced under its name by a plate of base 30: moved over
// it, moved over it with another layout (the plate split into two
// blocks), rewritten in place with that layout.  The next command that
// reads it reads the new file, in both windows, saying so once: minmax, a
// pick, a line-out and a new plot.  A name that is gone keeps the file
// read before, saying so once.
TEST(FollowData, AFileReplacedUnderItsNameIsReadAgainInEveryWindow)
{
    const std::string READ_AGAIN = "File f.brek changed on disk: read again";
    const std::string KEPT = "File f.brek changed on disk and cannot be read again: the window keeps the file it "
                             "read before.";
    struct Case {
        const char *what, *change;
        double base;        // of the plate shown after the change
        const std::string *said;
    };
    const Case cases[] = {
        {"moved over its name", "sh \"cp same.brek new.brek && mv new.brek f.brek\"\n", 30, &READ_AGAIN},
        {"moved over its name with another layout", "sh \"cp split.brek new.brek && mv new.brek f.brek\"\n", 30,
         &READ_AGAIN},
        {"rewritten in place with another layout", "sh \"cat split.brek > f.brek\"\n", 30, &READ_AGAIN},
        {"gone", "sh \"mv f.brek gone.brek\"\n", 0, &KEPT},
    };
    for (Mode mode : MODES)
        for (const Case &c : cases) {
            SCOPED_TRACE(name_of(mode) + ", " + c.what);
            kvxtest::TempDir dir;
            write_plate(dir.file("f.brek"), 0, 1, "zv");
            write_plate(dir.file("same.brek"), 30, 1, "zv");
            write_split_plate(dir.file("split.brek"), 30, "zv");
            const std::string look = "minmax zv\npickpt 1 1.5 0.5\ndistline 1 0.5 0.5 3.5 0.5\nlst\n" + LIST_END;
            const std::string script = "open f.brek\npc var=zv\nplot pc\npick var=zv\n"
                                       "dist var=zv outwin=0 repline=on\nwinnew\nwinset 2\npc var=zv\nplot pc\n"
                                       "winset 1\n" + look + c.change + look + "winset 2\nminmax zv\n"
                                       "pc var=zv\nplot pc\nwinset 1\nminmax zv\n";
            const kvxtest::RunResult r = run(dir, mode, script);
            EXPECT_EQ(r.status, 0);
            const double b = c.base;
            const std::vector<std::pair<double, double>> want = {{0, 33}, {b, b + 33}, {b, b + 33}, {b, b + 33}};
            EXPECT_EQ(extremes(r.out), want) << r.out << r.err;
            EXPECT_EQ(all_pick_values(r.out), (std::vector<double>{1, b + 1})) << r.out;
            const std::vector<std::vector<Listed>> lists = listings(r.out);
            ASSERT_EQ(lists.size(), 2u) << r.out;
            ASSERT_EQ(lists[1].size(), 1u) << r.out;
            EXPECT_EQ(lists[1][0].ymin, b) << r.out;
            EXPECT_EQ(lists[1][0].ymax, b + 3) << r.out;
            EXPECT_EQ(occurrences(r.out + r.err, *c.said), 1) << r.out << r.err;
            EXPECT_EQ(r.err.find("Invalid variable"), std::string::npos) << r.err;
            EXPECT_EQ(r.err, c.said == &KEPT ? "Korvex Warning: " + KEPT + "\n" : "") << r.err;
        }
}

// A window in a folder of its file reads from "/" once the file put in its
// place lacks the folder, with a warning.
TEST(FollowData, AFileReadAgainWithoutTheWindowsFolderIsReadFromTheTop)
{
    kvxtest::TempDir dir;
    write_split_plate(dir.file("f.brek"), 0, "zv");
    write_plate(dir.file("plain.brek"), 30, 1, "zv");
    const kvxtest::RunResult r = run(dir, Mode::NOWIN,
                                     "open f.brek\ncd b0\nminmax zv\n"
                                     "sh \"cp plain.brek new.brek && mv new.brek f.brek\"\nminmax zv\nminmax zv\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(extremes(r.out), (std::vector<std::pair<double, double>>{{0, 13}, {30, 63}, {30, 63}})) << r.out;
    EXPECT_EQ(occurrences(r.out, "File f.brek changed on disk: read again"), 1) << r.out;
    EXPECT_EQ(r.err, "Korvex Warning: File f.brek changed on disk: its folder /b0 is gone, the window reads from "
                     "\"/\".\n");
}

}  // namespace follow_data
