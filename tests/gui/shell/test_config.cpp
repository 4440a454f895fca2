// The settings store, the file's reader and writer, the upgrade of older
// settings, and the geometry services.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "tests/gui/gui_test_util.h"

namespace {

// The store in store order, one "section.key=value" a line.
std::string dump() {
    // Expected strings in these tests rely on this order: a new section or entry goes to the front
    // of its list, so what was added last is printed first. Adding a.x and then a.y gives a.y
    // before a.x.
    std::string out;
    for (ConfigSection *s = config_sections; s; s = s->next)
        for (ConfigEntry *e = s->entries; e; e = e->next) out += std::string(s->name) + "." + e->key + "=" + e->value + "\n";
    return out;
}

// Reads a settings text written by a version ("" for none) and returns the
// store without the main section.
std::string upgraded(const char *version, const std::string &lines) {
    // Emptied before parsing so that entries left by an earlier test cannot show up in the result.
    config_free();
    std::string text = lines;
    // The version line goes first, padded as the writer pads it. With "" the text has no version
    // line unless the case brings its own.
    if (*version) text = std::string("main.version        Korvex ") + version + "\n" + text;
    config_parse_text(text.data(), text.size());
    std::string all = dump(), out;
    std::istringstream in(all);
    // Drops all entries of section main, including a version line that the case itself supplied,
    // so expected texts hold only what the rules act on.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 5, "main.") != 0) out += line + "\n";
    config_free();
    return out;
}

// Gives each test an empty home and an empty working directory, because the settings file is
// looked for in both. The store, the chosen path and the recorded messages are process-wide, so
// they are reset here too.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        home = make_temp_dir();
        work = make_temp_dir();
        old_cwd = current_dir();
        ASSERT_EQ(chdir(work.c_str()), 0);
        setenv("HOME", home.c_str(), 1);
        config_reset_path();
        config_free();
        gui_messages_quiet(true);
        // Tests count the recorded messages and look at the first one, so nothing may remain from
        // an earlier test.
        gui_calls().clear();
    }
    void TearDown() override {
        config_free();
        config_reset_path();
        // The process leaves the working directory before that directory is removed. If this
        // fails, the assertion returns early and both directories stay.
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        remove_tree(home);
        remove_tree(work);
    }
    std::string home, work, old_cwd;
};

// The trailing numbers are the lengths of section.key. pc.log has 6 characters and gets 14 blanks,
// the name of 19 gets one, and both values start in column 21. The name of 20 also gets one blank,
// which moves its value to column 22.
TEST(ConfigFormat, ValueStartsInColumn21UpToNineteenCharactersThenOneBlank) {
    config_free();
    config_add_section("pc", config_new_entry("log", "on", nullptr));                        // 6
    config_add_section("preferences", config_new_entry("geometry", "+1+2", nullptr));        // 20
    // Doubled and trailing blanks belong to the value and must come out unchanged.
    config_add_section("main", config_new_entry("autoupdate", "a b  c ", nullptr));          // 15
    config_add_section("abcdefghij", config_new_entry("klmnopqr", "x", nullptr));            // 19
    EXPECT_EQ(config_format(),
              "abcdefghij.klmnopqr x\n"
              "main.autoupdate     a b  c \n"
              "preferences.geometry +1+2\n"
              "pc.log              on\n");
    config_free();
}

// The section ends at the dot, so it may hold a blank, as "two words" does. The key ends at a
// blank or tab, and the value runs from the next non-blank character to the end of the line,
// trailing blanks included. Lines without a dot or without a value are skipped, a repeated key is
// kept as a second entry, and the last line needs no newline.
TEST(ConfigRead, LinesEntriesAndOrder) {
    config_free();
    const std::string text =
        "main.version Korvex 4.1.1\n"
        "mesh.color   Red  and  blue \n"
        "no dot here\n"
        "mesh.nokey\n"
        "mesh.blank   \n"
        "two words.key value\n"
        "mesh.color second\n"
        "mesh.tabbed\tvalue";
    config_parse_text(text.data(), text.size());
    EXPECT_EQ(dump(),
              "two words.key=value\n"
              "mesh.tabbed=value\n"
              "mesh.color=second\n"
              "mesh.color=Red  and  blue \n"
              "main.version=Korvex 4.1.1\n");
    config_free();
}

// Adding never checks for duplicates, so seen is stored twice. Setting then overwrites both copies
// rather than the first alone, and creates the entry, or the section with it, when there is no
// match.
TEST(ConfigStore, SetValueReplacesEveryMatchOrAdds) {
    config_free();
    config_add_entry("releasenotes", "seen", "1");
    config_add_entry("releasenotes", "seen", "2");
    config_set_value("releasenotes", "seen", "4.1.1");
    config_set_value("releasenotes", "other", "x");
    config_set_value("fresh", "k", "v");
    EXPECT_EQ(dump(), "fresh.k=v\nreleasenotes.other=x\nreleasenotes.seen=4.1.1\nreleasenotes.seen=4.1.1\n");
    EXPECT_EQ(config_find_section("nothing"), nullptr);
    config_free();
    // Freeing also clears the list head, so the store can be filled again at once.
    EXPECT_EQ(config_sections, nullptr);
}

// Missing parts count as 0, a leading blank is skipped and a fourth part is ignored. Text that
// does not start with a number gives 0, 0, 0: "x.1.2" does not yield the 1 and 2 further on.
TEST(ConfigVersion, ParseVersion) {
    struct Case {
        const char *text;
        int major, minor, patch;
    } cases[] = {{"4.1.1", 4, 1, 1}, {" 3.4", 3, 4, 0}, {"2", 2, 0, 0}, {"x.1.2", 0, 0, 0},
                 {"1.2.3.4", 1, 2, 3}, {"", 0, 0, 0}};
    for (const Case &c : cases) {
        // Starting at -1 exposes an output that was left unset, which a start at 0 would hide.
        int a = -1, b = -1, d = -1;
        parse_version(c.text, &a, &b, &d);
        EXPECT_EQ(a, c.major) << c.text;
        EXPECT_EQ(b, c.minor) << c.text;
        EXPECT_EQ(d, c.patch) << c.text;
    }
}

// Every rule, applied just below its version and not at it.
TEST(ConfigUpgrade, TwentyRules) {
    // Most rows come in pairs around a rule's limit: mesh.error is changed for 2.7.4 and left
    // alone for 2.7.5. The geometry rules drop the size and keep the position, so 300x200+10+20
    // becomes +10+20, while a bare 300x200 stays. The rule for reflectp and blockplot differs: it
    // fires for 3.1.3 alone, so 3.1.2 is untouched as well.
    struct Case {
        const char *version;
        // Some rules depend on a second entry: colortable External takes the value of
        // color.filename if there is one, and becomes hot otherwise.
        const char *in;
        // Entries appear in reverse of their input order, since the newest is first. A renamed
        // entry keeps its place, and movie.resolution 640 turns into width and height, both 640,
        // where it stood.
        const char *out;
    } cases[] = {
        {"2.7.4", "mesh.error 0.5\n", "mesh.error=0.01\n"},
        {"2.7.5", "mesh.error 0.5\n", "mesh.error=0.5\n"},
        {"3.0.9", "file.geometry 300x200+10+20\n", "file.geometry=+10+20\n"},
        {"3.1.0", "file.geometry 300x200+10+20\n", "file.geometry=300x200+10+20\n"},
        {"3.0.9", "file.geometry 300x200\n", "file.geometry=300x200\n"},
        {"3.1.3", "reflectp.geometry 30x20-1+2\n", "reflectp.geometry=+2\n"},
        {"3.1.3", "blockplot.geometry 30x20+1+2\n", "blockplot.geometry=+1+2\n"},
        {"3.1.2", "reflectp.geometry 30x20+1+2\n", "reflectp.geometry=30x20+1+2\n"},
        {"2.7.9",
         "annot.tickmarklocations 1\nannot.tickmarks 2\nannot.gridlines 3\nannot.axeslabels 4\n"
         "annot.databaseinfolegend 5\nannot.viewport 6\n",
         "annot.xxxxxxxx=6\nannot.databaseinfo=5\nannot.2daxeslabels=4\nannot.2dgridlines=3\n"
         "annot.2dtickmarks=2\nannot.2dtickmarklocations=1\n"},
        {"2.8.0", "annot.tickmarks 2\nannot.viewport 6\n", "annot.viewport=6\nannot.tickmarks=2\n"},
        {"3.0.0", "personalize.font big\n", "preferences.font=big\n"},
        {"3.1.0", "personalize.font big\n", "personalize.font=big\n"},
        {"3.2.3", "save.geometry 9x9+1+2\nprint.geometry 9x9+3+4\n", "print.geometry=+3+4\nsave.geometry=+1+2\n"},
        {"3.2.4", "save.geometry 9x9+1+2\n", "save.geometry=9x9+1+2\n"},
        {"3.2.9", "iselect.geometry 9x9+1+2\nvec.geometry 9x9+3+4\n", "vec.geometry=+3+4\niselect.geometry=+1+2\n"},
        {"3.3.0", "iselect.geometry 9x9+1+2\n", "iselect.geometry=9x9+1+2\n"},
        {"3.2.9", "mesh.linecolor White\nsurf.wirecolor Black\npick.textcolor Red\nfile.linecolor White\n",
         "file.linecolor=White\npick.textcolor=Red\nsurf.wirecolor=Background\nmesh.linecolor=Foreground\n"},
        {"3.3.0", "mesh.linecolor White\n", "mesh.linecolor=White\n"},
        {"3.2.9", "oslice.percent 0\n", "oslice.percent=50\n"},
        {"3.2.9", "oslice.percent 5\n", "oslice.percent=5\n"},
        {"3.3.0", "oslice.percent 0\n", "oslice.percent=0\n"},
        {"3.2.9", "file.filter *.*\n", "file.filter=*\n"},
        {"3.3.0", "file.filter *.*\n", "file.filter=*.*\n"},
        {"3.2.9", "movie.moviefiletype mpeg\n", "movie.moviefiletype=tiff\n"},
        {"3.3.0", "movie.moviefiletype mpeg\n", "movie.moviefiletype=mpeg\n"},
        {"3.3.1", "palette.palette_1 a\npalette.palette_ b\npalette.palette c\n",
         "palette.palette=c\npalette.colors=b\npalette.colors=a\n"},
        {"3.3.2", "palette.palette_1 a\n", "palette.palette_1=a\n"},
        {"3.3.4", "spec.geometry 9x9+1+2\n", "spec.geometry=+1+2\n"},
        {"3.3.5", "spec.geometry 9x9+1+2\n", "spec.geometry=9x9+1+2\n"},
        {"3.3.9", "aslice.geometry 9x9+1+2\n", "aslice.geometry=+1+2\n"},
        {"3.4.0", "aslice.geometry 9x9+1+2\n", "aslice.geometry=9x9+1+2\n"},
        {"3.3.9", "color.filename mine\ncolor.colortable External\n", "color.colortable=mine\ncolor.file=mine\n"},
        {"3.3.9", "color.colortable External\n", "color.colortable=hot\n"},
        {"3.3.9", "color.colortable rainbow\ncolor.filename mine\n", "color.file=mine\ncolor.colortable=rainbow\n"},
        {"3.4.0", "color.filename mine\ncolor.colortable External\n",
         "color.colortable=External\ncolor.filename=mine\n"},
        {"3.9.9", "pc.geometry 9x9+1+2\n", "pc.geometry=+1+2\n"},
        {"4.0.0", "pc.geometry 9x9+1+2\n", "pc.geometry=9x9+1+2\n"},
        {"3.9.9", "mat.geometry 9x9+1+2\nmat.x 1\n", "matsel.x=1\nmatsel.geometry=9x9+1+2\n"},
        {"4.0.0", "mat.x 1\n", "mat.x=1\n"},
        {"3.4.0", "pc.log on\n", "pc.scaling=log\n"},
        {"3.9.9", "pc.log off\n", "pc.scaling=linear\n"},
        {"4.0.0", "pc.log on\n", "pc.log=on\n"},
        {"4.0.9", "movie.resolution 640\nmovie.fps 30\n", "movie.fps=30\nmovie.width=640\nmovie.height=640\n"},
        {"4.1.0", "movie.resolution 640\n", "movie.resolution=640\n"},
        // Without a version every rule for older versions applies, and not
        // the one for exactly 3.1.3.
        {"", "mesh.error 1\npersonalize.geometry 5x5+6+7\n", "preferences.geometry=+6+7\nmesh.error=0.01\n"},
    };
    // The version and input are printed because a failure inside the loop would not otherwise tell
    // which row it came from.
    for (const Case &c : cases) EXPECT_EQ(upgraded(c.version, c.in), c.out) << c.version << " " << c.in;
}

TEST(ConfigUpgrade, VersionComesOnlyFromKorvexValue) {
    // A bare number without the word Korvex counts as no version, so the rule for mesh.error still
    // applies. The empty first argument keeps the helper from adding a version line of its own.
    EXPECT_EQ(upgraded("", "main.version 4.1.1\nmesh.error 1\n"), "mesh.error=0.01\n");
    EXPECT_EQ(upgraded("", "main.version Korvex 4.1.1\nmesh.error 1\n"), "mesh.error=1\n");
}

// The buffer holds the default and is rewritten in place. A size alone is joined to the default's
// position, or to +0+0 if the default is empty; a position alone or a full geometry replaces the
// default. Incomplete text such as "300" or "+5" leaves it as it was.
TEST(Geometry, MergeIntoDefault) {
    struct Case {
        const char *settings, *before, *after;
    } cases[] = {
        {"300x200", "+16+96", "300x200+16+96"},
        {"+40+50", "+16+96", "+40+50"},
        {"-10+20", "+16+96", "-10+20"},
        {"+10-20", "+16+96", "+10-20"},
        {"-10-20", "+16+96", "-10-20"},
        {"300x200+1+2", "+16+96", "300x200+1+2"},
        {"300x200-1-2", "+16+96", "300x200-1-2"},
        {"300x200", "-5+6", "300x200-5+6"},
        {"300x200", "", "300x200+0+0"},
        {"300", "+16+96", "+16+96"},
        {"junk", "+16+96", "+16+96"},
        {"+5", "+16+96", "+16+96"},
    };
    for (const Case &c : cases) {
        // merge_geometry is given no buffer size, so the caller must leave room for the merged
        // text. The longest here, 300x200+16+96, needs 13 characters and the terminating null.
        char buffer[64];
        std::strcpy(buffer, c.before);
        merge_geometry(c.settings, buffer);
        EXPECT_STREQ(buffer, c.after) << c.settings << " into " << c.before;
    }
}

TEST_F(SettingsFile, ReadsHomeFileWritesAtomically) {
    write_file(home + "/.korvexconfig", "main.version        Korvex 3.4.0\npc.log on\n");
    ASSERT_EQ(config_read(), 0);
    EXPECT_EQ(config_find_path(), home + "/.korvexconfig");
    // The upgrade for 3.4.0 has turned pc.log into pc.scaling, but main.version still holds the
    // version read from the file, and is written back that way.
    EXPECT_EQ(dump(), "pc.scaling=log\nmain.version=Korvex 3.4.0\n");
    struct stat before;
    ASSERT_EQ(stat((home + "/.korvexconfig").c_str(), &before), 0);
    ASSERT_EQ(config_write(), 0);
    EXPECT_EQ(read_file(home + "/.korvexconfig"), "pc.scaling          log\nmain.version        Korvex 3.4.0\n");
    struct stat after;
    ASSERT_EQ(stat((home + "/.korvexconfig").c_str(), &after), 0);
    // The old file still exists while its replacement is being created, so the two cannot share an
    // inode number. An equal number would mean the file was overwritten in place.
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by rename, not rewritten in place";
    EXPECT_EQ(list_dir(home), std::vector<std::string>{".korvexconfig"}) << "no temporary file left";
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFile) {
    write_file(home + "/.korvexconfig", "a.b c\n");
    ASSERT_EQ(config_read(), 0);
    config_add_entry("x", "y", "z");
    // Without write permission on the directory no file can be created or renamed in it, though
    // the old file stays readable.
    chmod(home.c_str(), 0500);
    // Root is not held back by permission bits, so the write may succeed there; the checks below
    // allow for both outcomes.
    bool root = geteuid() == 0;
    int r = config_write();
    // Restored before the checks, and so that TearDown can empty the directory.
    chmod(home.c_str(), 0700);
    if (!root) {
        EXPECT_EQ(r, -1);
    }
    if (r != 0) {
        EXPECT_EQ(read_file(home + "/.korvexconfig"), "a.b c\n");
    }
    // Holds for success and failure alike: a failed write must not leave a temporary file behind
    // either.
    EXPECT_EQ(list_dir(home).size(), 1u);
}

// A settings file that cannot be written is told, with its name.
TEST_F(SettingsFile, FailedWriteIsShownWithTheFileName) {
    // A directory under the file's name makes the final rename fail for root too, unlike
    // permission bits.
    ASSERT_EQ(mkdir((home + "/.korvexconfig").c_str(), 0700), 0);  // no file can replace it
    config_add_entry("x", "y", "z");
    config_write_reported();
    ASSERT_EQ(gui_calls().size(), 1u);
    EXPECT_NE(gui_calls()[0].find("The settings could not be saved to " + home + "/.korvexconfig: "), std::string::npos)
        << gui_calls()[0];
    gui_calls().clear();
    // With the directory gone the same call succeeds, and a successful save must record no
    // message.
    rmdir((home + "/.korvexconfig").c_str());
    config_write_reported();
    EXPECT_TRUE(gui_calls().empty());
}

// A missing file has its own result, -1, and no message, unlike the damaged file in the next test.
TEST_F(SettingsFile, MissingFileGivesEmptyStoreSilently) {
    EXPECT_EQ(config_read(), -1);
    EXPECT_EQ(config_sections, nullptr);
    EXPECT_TRUE(gui_calls().empty());
}

TEST_F(SettingsFile, DamagedFileGivesDefaultsAndAMessage) {
    // The explicit length is needed because the text contains null bytes; built from the literal
    // alone, the string would end at the first of them.
    write_file(home + "/.korvexconfig", std::string("main.version Korvex 4.1.1\nmesh.x \0\0\0 1\n", 38));
    EXPECT_EQ(config_read(), -3);
    // The intact first line is not kept either: one damaged line discards the whole file.
    EXPECT_EQ(config_sections, nullptr);
    ASSERT_EQ(gui_calls().size(), 1u);
    EXPECT_NE(gui_calls()[0].find("is damaged; the default settings are used."), std::string::npos);
}

TEST_F(SettingsFile, CutLastLineStillReads) {
    write_file(home + "/.korvexconfig", "mesh.a 1\nmesh.b 2");
    EXPECT_EQ(config_read(), 0);
    EXPECT_EQ(dump(), "mesh.b=2\nmesh.a=1\n");
}

TEST_F(SettingsFile, WorkingDirectoryFileOnlyWhenOwnAndClosed) {
    write_file(home + "/.korvexconfig", "from.home yes\n");
    write_file(work + "/.korvexconfig", "from.work yes\n");
    // Mode 0664 lets the group write to the file, which is enough to refuse it. The read still
    // returns 0, because the home file is used instead.
    chmod((work + "/.korvexconfig").c_str(), 0664);
    EXPECT_EQ(config_read(), 0);
    EXPECT_EQ(dump(), "from.home=yes\n");
    ASSERT_FALSE(gui_calls().empty());
    EXPECT_NE(gui_calls()[0].find("is not a file of your own"), std::string::npos);

    config_free();
    // The path chosen by the first read has to be dropped, or the changed mode would not be looked
    // at afresh.
    config_reset_path();
    chmod((work + "/.korvexconfig").c_str(), 0644);
    EXPECT_EQ(config_read(), 0);
    // With mode 0644 only the owner can write, so this file now wins over the one in the home
    // directory. Its path is relative and thus holds only while the working directory stays the
    // same.
    EXPECT_EQ(config_find_path(), ".korvexconfig");
    EXPECT_EQ(dump(), "from.work=yes\n");

    config_free();
    config_reset_path();
    unlink((work + "/.korvexconfig").c_str());
    ASSERT_EQ(symlink((home + "/.korvexconfig").c_str(), (work + "/.korvexconfig").c_str()), 0);
    EXPECT_EQ(config_read(), 0);
    EXPECT_EQ(dump(), "from.home=yes\n") << "a link in the working directory is not followed";
}

}  // namespace
