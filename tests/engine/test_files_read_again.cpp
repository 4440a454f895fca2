// A window's file changed on disk under a running korvexx -nowin, by the
// ordinary programs through `sh` (cp and mv, cat over it, head, touch):
// every window that shows the file is drawn again from the new one, its
// plot and its header (name, cycle, time) agreeing with what its picks and
// minmax read; a file rewritten in place with its modification time put
// back is read anew, the window's own and a member file alike; a file
// caught half written says so, and is read once it is whole again; a file
// put in place while it is opened is the one read; a picture drawn from a
// member file or a definition's other file follows that file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr int NX = 5, NY = 5;  // nodes of the plate

// A plate of nodes (i, j) whose zone variable var holds base + i + 10 j in
// zone (i, j) (a value always written as base.575 and more: 1.575, ...),
// with the file's cycle and time; its nodes from x0 along x.
bool write_plate(const std::string &path, double base, int cycle, float time, const char *var = "v", float x0 = 0)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "plate", DB_HXF);
    if (!f)
        return false;
    std::vector<float> x(NX), y(NY), zone;
    for (int i = 0; i < NX; i++)
        x[i] = x0 + static_cast<float>(i);
    for (int j = 0; j < NY; j++)
        y[j] = static_cast<float>(j);
    for (int j = 0; j + 1 < NY; j++)
        for (int i = 0; i + 1 < NX; i++)
            zone.push_back(static_cast<float>(base + i + 10 * j));
    const int dims[2] = {NX, NY}, zdims[2] = {NX - 1, NY - 1};
    const void *coords[2] = {x.data(), y.data()};
    DBoptlist *opts = DBMakeOptlist(2);
    DBAddOption(opts, OPT_CYCLE, &cycle);
    DBAddOption(opts, OPT_TIME, &time);
    const double dtime = time;
    const int one = 1;
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, opts);
    failed |= DBPutQuadvar1(f, var, "mesh", zone.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, opts);
    failed |= DBWrite(f, "cycle", &cycle, &one, 1, DB_INTEGER);
    failed |= DBWrite(f, "time", &time, &one, 1, DB_FLOAT);
    failed |= DBWrite(f, "dtime", &dtime, &one, 1, DB_DOUBLE);
    DBFreeOptlist(opts);
    return (DBClose(f) | failed) == 0;
}

// A multi-file database: the mesh "mesh" and its zone variable "v" of two
// blocks, the plates of a.brek and b.brek, with the file's cycle and time.
bool write_root(const std::string &path)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "two plates", DB_HXF);
    if (!f)
        return false;
    const char *meshes[] = {"a.brek:/mesh", "b.brek:/mesh"}, *vars[] = {"a.brek:/v", "b.brek:/v"};
    int mesh_types[] = {DB_QUADMESH, DB_QUADMESH}, var_types[] = {DB_QUADVAR, DB_QUADVAR};
    const int cycle = 10, one = 1;
    const float time = 0.5f;
    int failed = DBPutMultimesh(f, "mesh", 2, meshes, mesh_types, nullptr);
    failed |= DBPutMultivar(f, "v", 2, vars, var_types, nullptr);
    failed |= DBWrite(f, "cycle", &cycle, &one, 1, DB_INTEGER);
    failed |= DBWrite(f, "time", &time, &one, 1, DB_FLOAT);
    return (DBClose(f) | failed) == 0;
}

// The two-plate database in two folders: in replaced, b.brek as first
// written and the new.brek to replace it; in fresh, b.brek as new.brek.
bool member_files(const kvxtest::TempDir &replaced, const kvxtest::TempDir &fresh)
{
    bool ok = true;
    for (const kvxtest::TempDir *d : {&replaced, &fresh})
        ok = ok && write_root(d->file("r.brek")) && write_plate(d->file("a.brek"), 0, 10, 0.5f);
    return ok && write_plate(replaced.file("b.brek"), 0, 10, 0.5f, "v", 4) &&
           write_plate(replaced.file("new.brek"), 100, 10, 0.5f, "v", 4) &&
           write_plate(fresh.file("b.brek"), 100, 10, 0.5f, "v", 4);
}

// The values of the picks, in order.
std::vector<double> pick_values(const std::string &out)
{
    std::vector<double> values;
    const std::regex pick("[A-Za-z]: v from \\S+ at \\([^)]*\\) \\(\\d+,\\d+\\) = (\\S+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pick); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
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

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

long size_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Windows 1..n showing a pseudocolour plot of v of f.brek, with picks of
// v, window 1 active; the time of day left out of the header.
std::string show_in_windows(int n)
{
    std::string s = "open f.brek\nlegend time=off\npick var=v\npc var=v\nplot pc\n";
    for (int w = 2; w <= n; w++)
        s += "winnew\nwinset " + std::to_string(w) + "\npc var=v\nplot pc\n";
    return s + "winset 1\n";
}

// Every window's picture saved as w<N>.ppm, window 1 active after.
std::string save_windows(int n, const std::string &prefix = "w")
{
    std::string s;
    for (int w = 1; w <= n; w++)
        s += "winset " + std::to_string(w) + "\nsavewin filename=" + prefix + std::to_string(w) +
             " type=ppm xres=256 yres=256\nsavewin\n";
    return s + "winset 1\n";
}

// f.brek (cycle 10, time 0.5, zone values from 0), shown in two windows
// and in three, is replaced under its name by a plate of cycle 20, time
// 1.25, zone values from 100.  Each window is drawn again from the new
// file, as a session that opened the new file draws it: picture, plot
// and header (cycle, time) alike, saying so once, the mark of the pick of
// the old file gone; a pick on window 1 reads the value the picture shows.
TEST(FilesReadAgain, EveryWindowShowingAReplacedFileIsDrawnAgainFromIt)
{
    const std::string look = "pickpt 1 1.5 0.5\nminmax v\n";
    for (int n : {2, 3}) {
        SCOPED_TRACE(std::to_string(n) + " windows");
        kvxtest::TempDir replaced, fresh;
        ASSERT_TRUE(write_plate(replaced.file("f.brek"), 0, 10, 0.5f));
        ASSERT_TRUE(write_plate(replaced.file("new.brek"), 100, 20, 1.25f));
        ASSERT_TRUE(write_plate(fresh.file("f.brek"), 100, 20, 1.25f));
        const kvxtest::RunResult r = kvxtest::run_headless(
            replaced.path(), show_in_windows(n) + look + save_windows(n, "old") +
                                 "sh \"cp new.brek n.brek && mv n.brek f.brek\"\n" + save_windows(n) + look);
        const kvxtest::RunResult want = kvxtest::run_headless(fresh.path(), show_in_windows(n) + save_windows(n));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(want.err, "");
        EXPECT_EQ(occurrences(r.out, "File f.brek changed on disk: read again"), 1) << r.out;
        EXPECT_EQ(pick_values(r.out), (std::vector<double>{1, 101})) << r.out;
        EXPECT_EQ(extremes(r.out), (std::vector<std::pair<double, double>>{{0, 33}, {100, 133}})) << r.out;
        for (int w = 1; w <= n; w++) {
            SCOPED_TRACE("window " + std::to_string(w));
            const std::string name = "w" + std::to_string(w) + ".ppm";
            const std::string picture = kvxtest::read_file(replaced.file(name));
            ASSERT_FALSE(picture.empty());
            EXPECT_TRUE(picture == kvxtest::read_file(fresh.file(name))) << "not the new file's picture";
            EXPECT_FALSE(picture == kvxtest::read_file(replaced.file("old" + std::to_string(w) + ".ppm")));
        }
    }
}

// A file rewritten in place with another layout (its variable p where v
// was, of the same size), its modification time put back: the window's
// own file and a member file a definition names are read anew.
TEST(FilesReadAgain, AFileRewrittenInPlaceWithItsTimePutBackIsReadAnew)
{
    struct Case {
        const char *what, *before, *rewrite, *after;
    };
    const Case cases[] = {
        {"the window's file", "minmax v\n", "sh \"touch -r f.brek t && cat g.brek > f.brek && touch -r t f.brek\"\n",
         "minmax p\n"},
        {"a member file", "defvar e \"m.brek:/v\"\nminmax e\n",
         "sh \"touch -r m.brek t && cat g.brek > m.brek && touch -r t m.brek\"\n",
         "defvar e2 \"m.brek:/p\"\nminmax e2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir dir;
        ASSERT_TRUE(write_plate(dir.file("f.brek"), 0, 10, 0.5f));
        ASSERT_TRUE(write_plate(dir.file("m.brek"), 0, 10, 0.5f));
        ASSERT_TRUE(write_plate(dir.file("g.brek"), 30, 10, 0.5f, "p"));
        ASSERT_EQ(size_of(dir.file("f.brek")), size_of(dir.file("g.brek")));
        const kvxtest::RunResult r = kvxtest::run_headless(
            dir.path(), std::string("open f.brek\n") + c.before + c.rewrite + c.after);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(extremes(r.out), (std::vector<std::pair<double, double>>{{0, 33}, {30, 63}})) << r.out;
    }
}

// A file caught half written: written over in place, its old bytes are
// gone, and the window says that it is being changed or cannot be read,
// answering nothing from it until it is whole; put in place by rename, the
// old file is still read, and the window says it keeps it.  Each is said
// once, however many commands ask; the file made whole is read again.
TEST(FilesReadAgain, AFileCaughtHalfWrittenSaysSo)
{
    const std::string CHANGING = "Korvex Warning: File f.brek is being changed or cannot be read: the window reads "
                                 "nothing from it until it can be read whole.\n";
    const std::string KEPT = "Korvex Warning: File f.brek changed on disk and cannot be read again: the window keeps "
                             "the file it read before.\n";
    struct Case {
        const char *what, *cut;
        const std::string *said;
        std::vector<std::pair<double, double>> answered;  // minmax v twice, then p once whole
    };
    const Case cases[] = {
        {"written over in place", "sh \"head -c 2000 g.brek > f.brek\"\n", &CHANGING, {{0, 33}, {30, 63}}},
        {"put in place by rename", "sh \"head -c 2000 g.brek > n.brek && mv n.brek f.brek\"\n", &KEPT,
         {{0, 33}, {0, 33}, {0, 33}, {30, 63}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir dir;
        ASSERT_TRUE(write_plate(dir.file("f.brek"), 0, 10, 0.5f));
        ASSERT_TRUE(write_plate(dir.file("g.brek"), 30, 10, 0.5f, "p"));
        kvxtest::RunOptions o = kvxtest::headless_options(
            dir.path(), std::string("open f.brek\npc var=v\nplot pc\nminmax v\n") + c.cut +
                            "minmax v\nminmax v\nsh \"cat g.brek > f.brek\"\nminmax p\n");
        o.merge_err = true;
        const kvxtest::RunResult r = kvxtest::run_engine(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(occurrences(r.out, *c.said), 1) << r.out;
        EXPECT_EQ(occurrences(r.out, c.said == &KEPT ? CHANGING : KEPT), 0) << r.out;
        EXPECT_EQ(extremes(r.out), c.answered) << r.out;
        EXPECT_EQ(occurrences(r.out, "File f.brek changed on disk: read again"), 1) << r.out;
    }
}
// A careful writer puts new.brek in the place of a file (a rename) while
// the engine opens it: after the open and before the engine looks at the
// name again (a preloaded library makes the rename at that moment,
// tests/support/rename_at_open.cpp).  The window, and a window that
// borrows its handle, answer from the file put in place, by `open` and by
// `replace` alike, with nothing to read again; so does a definition whose
// other file it is, its value never kept as the new file's.
TEST(FilesReadAgain, AFilePutInPlaceWhileItIsOpenedIsTheOneRead)
{
    struct Case {
        const char *what, *script;
        std::vector<std::pair<double, double>> answered;
    };
    const Case cases[] = {
        {"open", "open f.brek\nminmax v\nminmax v\nwinnew\nwinset 2\nopen f.brek\nminmax v\n",
         {{100, 133}, {100, 133}, {100, 133}}},
        {"replace", "open g.brek\npc var=v\nplot pc\nminmax v\nreplace f.brek\nminmax v\nminmax v\n",
         {{30, 63}, {100, 133}, {100, 133}}},
        {"a definition's other file", "open g.brek\ndefvar e \"f.brek:/v\"\nminmax e\nminmax e\n",
         {{100, 133}, {100, 133}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir dir;
        ASSERT_TRUE(write_plate(dir.file("f.brek"), 0, 10, 0.5f));
        ASSERT_TRUE(write_plate(dir.file("g.brek"), 30, 10, 0.5f));
        ASSERT_TRUE(write_plate(dir.file("new.brek"), 100, 20, 1.25f));
        kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), c.script);
        o.env["LD_PRELOAD"] = KVX_RENAME_AT_OPEN;
        o.env["KVX_RENAME_FILE"] = "f.brek";
        o.env["KVX_RENAME_FROM"] = dir.file("new.brek");
        // The sanitizers' run time is then not the first library loaded.
        const char *asan = std::getenv("ASAN_OPTIONS");
        o.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        const kvxtest::RunResult r = kvxtest::run_engine(o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(size_of(dir.file("new.brek")), -1) << "the rename was not made";
        EXPECT_EQ(extremes(r.out), c.answered) << r.out;
        EXPECT_EQ(occurrences(r.out, "changed on disk"), 0) << r.out;
    }
}

// A window whose picture uses a file besides its own: a member file of a
// multi-file database, or the other file a definition names.  That file
// is replaced under its name (by rename, or written over in place): minmax
// reads the new file, and the window is drawn again from it, plot and
// legend, as a session that opened the new files draws it, without a
// `redraw` and after one.
TEST(FilesReadAgain, APictureOfAMemberFileFollowsItWhenItIsReplaced)
{
    struct Case {
        const char *what;
        std::string plot;
        const char *var, *change, *shown;
        std::vector<std::pair<double, double>> answered;
    };
    const char *const rename = "sh \"cp new.brek n.brek && mv n.brek b.brek\"\n";
    const char *const defined = "open a.brek\ndefvar e \"b.brek:/v\"\npc var=e\nplot pc\n";
    const Case cases[] = {
        {"a member file put in place", "open r.brek\npc var=v\nplot pc\n", "v", rename, "", {{0, 33}, {0, 133}}},
        {"a member file written over", "open r.brek\npc var=v\nplot pc\n", "v", "sh \"cat new.brek > b.brek\"\n", "",
         {{0, 33}, {0, 133}}},
        {"a definition's other file put in place", defined, "e", rename, "", {{0, 33}, {100, 133}}},
        {"another frame's, kept built", std::string("animate cache=on\n") + defined + "addframe a.brek\nnextframe\nprevframe\n",
         "e", rename, "nextframe\n", {{0, 33}, {100, 133}}},
    };
    const std::string save = "savewin filename=w type=ppm xres=256 yres=256\nsavewin\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir replaced, fresh;
        ASSERT_TRUE(member_files(replaced, fresh));
        const std::string show = std::string("legend time=off\n") + c.plot;
        const std::string minmax = std::string("minmax ") + c.var + "\n";
        const kvxtest::RunResult r = kvxtest::run_headless(
            replaced.path(), show + minmax + "savewin filename=old type=ppm xres=256 yres=256\nsavewin\n" + c.change +
                                 minmax + c.shown + save + "savewin filename=redrawn\nredraw\nsavewin\n");
        const kvxtest::RunResult want = kvxtest::run_headless(fresh.path(), show + c.shown + save);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(want.err, "");
        EXPECT_EQ(extremes(r.out), c.answered) << r.out;
        const std::string picture = kvxtest::read_file(replaced.file("w.ppm"));
        ASSERT_FALSE(picture.empty());
        EXPECT_FALSE(picture == kvxtest::read_file(replaced.file("old.ppm")));
        EXPECT_TRUE(picture == kvxtest::read_file(fresh.file("w.ppm"))) << "not the new file's picture";
        EXPECT_TRUE(kvxtest::read_file(replaced.file("redrawn.ppm")) == kvxtest::read_file(fresh.file("w.ppm")));
    }
}

// A member file caught half written: the window keeps the picture it drew
// and says so once, however many statements come; once the file is whole
// again the window is drawn from it.
TEST(FilesReadAgain, AMemberFileCaughtHalfWrittenLeavesThePictureAndSaysSo)
{
    const std::string KEPT = "Korvex Warning: File b.brek changed on disk and cannot be read again: the window keeps "
                             "the picture it drew from it.\n";
    kvxtest::TempDir replaced, fresh;
    ASSERT_TRUE(member_files(replaced, fresh));
    const std::string show = "legend time=off\nopen r.brek\npc var=v\nplot pc\n";
    const std::string save = "savewin filename=w type=ppm xres=256 yres=256\nsavewin\n";
    kvxtest::RunOptions o = kvxtest::headless_options(
        replaced.path(), show + "savewin filename=old type=ppm xres=256 yres=256\nsavewin\n" +
                             "sh \"head -c 2000 new.brek > b.brek\"\necho \"one\"\necho \"two\"\n" +
                             "savewin filename=half\nsavewin\nsh \"cat new.brek > b.brek\"\n" + save);
    o.merge_err = true;
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    const kvxtest::RunResult want = kvxtest::run_headless(fresh.path(), show + save);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(occurrences(r.out, KEPT), 1) << r.out;
    EXPECT_EQ(occurrences(r.out, "Korvex Error"), 0) << r.out;
    const std::string old = kvxtest::read_file(replaced.file("old.ppm"));
    ASSERT_FALSE(old.empty());
    EXPECT_TRUE(kvxtest::read_file(replaced.file("half.ppm")) == old);
    EXPECT_TRUE(kvxtest::read_file(replaced.file("w.ppm")) == kvxtest::read_file(fresh.file("w.ppm")));
}
}  // namespace
