// Colour tables: the "defct" texts, the settings texts and their reader,
// and the real engine taking the texts.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "gui/controls/color_tables.h"
#include "gui/shell/call_trace.h"
#include "tests/gui/gui_test_util.h"

namespace {

// Each test fills a list of its own, so edits to points, flags and added names in one test do not
// reach another.
ColorTableList builtins() {
    ColorTableList l;
    colorTableBuiltins(&l);
    return l;
}

// The name must already be in the list, because the index is used unchecked. The result is a
// reference into the list, so flags set through it are the ones a later define or setting call
// sees.
ColorTableDef &table(ColorTableList &l, const char *name) {
    return l.tables[static_cast<std::size_t>(colorTableFind(l, name))];
}

// Groups of four numbers, position then red, green and blue, so "0.25 0 1 1" is cyan a quarter of
// the way along. It is shared by the texts below that send the points of "hot".
const char *const HOT_COLORS = "colors={ 0 0 0 1  0.25 0 1 1  0.5 0 1 0  0.75 1 1 0  1 1 0 0 }";

TEST(ColorTables, DefineTexts) {
    ColorTableList l = builtins();
    ASSERT_EQ(l.names.size(), 7u);
    // The table lookup ignores case, while the label lookup below does not: "hot" has a label and
    // "Hot" gives null.
    EXPECT_EQ(colorTableFind(l, "HOT"), 4);
    EXPECT_STREQ(colorTableLabel("hot"), "Hot to cold");
    EXPECT_EQ(colorTableLabel("Hot"), nullptr);
    ColorTableDef &hot = table(l, "hot");
    EXPECT_EQ(colorTableDefine("hot", &hot, 0), "") << "nothing changed";
    // A reset on its own takes the short form, without the comma that follows the name when
    // attributes are sent.
    hot.changed = CT_RESET;
    EXPECT_EQ(colorTableDefine("hot", &hot, 0), "defct \"hot\" reset=on;\n");
    // Building the text uses up the flags, so each later define needs its flags set again or it
    // would have nothing to send.
    EXPECT_EQ(hot.changed, 0);
    hot.changed = CT_COLORS;
    EXPECT_EQ(colorTableDefine("hot", &hot, 0), std::string("defct \"hot\", ") + HOT_COLORS + ";\n");
    ColorTableDef mine = hot;
    mine.userDefined = 1;
    // With the other three flags set as well, the reset is left out of the expected text and the
    // attributes are written in full.
    mine.changed = CT_COLORS | CT_SMOOTH | CT_EQUAL | CT_RESET;
    EXPECT_EQ(colorTableDefine("mine", &mine, 0),
              std::string("defct \"mine\", smooth=on, equal=off, ") + HOT_COLORS + ";\n");
    // Whole for a script: a modified table without a pending reset.
    mine.modified = 1;
    mine.points.front().position = 0.1f;  // still sent as 0
    // The last argument 1 asks for the whole definition: no flag is set between the two calls, yet
    // smooth, equal and the colors all come out.
    EXPECT_EQ(colorTableDefine("mine", &mine, 1),
              std::string("defct \"mine\", smooth=on, equal=off, ") + HOT_COLORS + ";\n");
    // A pending reset wins over the whole form, even though the table is still marked as modified.
    mine.changed = CT_RESET;
    EXPECT_EQ(colorTableDefine("mine", &mine, 1), "defct \"mine\" reset=on;\n");
    ColorTableDef file;
    file.kind = 1;
    file.changed = CT_COLORS;
    EXPECT_EQ(colorTableDefine("/x/sea", &file, 1), "") << "file tables are read by the engine";
    mine.changed = CT_SMOOTH;
    EXPECT_EQ(colorTableDefine("a\"b", &mine, 0), "defct \"a\\\"b\", smooth=on;\n");
    // The flag is set again so that the empty text can only come from the refused name and not
    // from a table with nothing to send.
    mine.changed = CT_SMOOTH;
    EXPECT_EQ(colorTableDefine("a\nb", &mine, 0), "") << "a name with a line end is refused";
}

TEST(ColorTables, SettingsTextsRoundTrip) {
    ColorTableList l = builtins();
    ColorTableDef &hot = table(l, "hot");
    hot.points[0].red = 0.5f;
    // The first word is equal and the second smooth, the reverse of the order in the defct text.
    // The changed red of point 0 shows that the current points are written.
    EXPECT_EQ(colorTableSetting("hot", hot), "hot off on { 0 0.5 0 1, 0.25 0 1 1, 0.5 0 1 0, 0.75 1 1 0, 1 1 0 0}");
    // Thirteen numbers make three whole points of four, and the 7 left over starts a fourth that
    // is never completed.
    colorParseTable(&l, "mine on off { 0 1 0 0, 0.4 0 1 0, 1 0 0 1, 7}");
    ASSERT_EQ(l.names.size(), 8u);
    ColorTableDef &mine = table(l, "mine");
    EXPECT_EQ(mine.count, 3) << "an incomplete group is dropped";
    EXPECT_EQ(mine.equal, 1);
    EXPECT_EQ(mine.smooth, 0);
    EXPECT_EQ(mine.modified, 1);
    // Reading an entry marks all three parts as changed, so the next define sends the complete
    // table to the engine.
    EXPECT_EQ(mine.changed, CT_COLORS | CT_SMOOTH | CT_EQUAL);
    EXPECT_FLOAT_EQ(mine.points[1].position, 0.4f);
    std::string saved = colorTableSetting("mine", mine);
    // The saved text is read into a fresh list, so the second text cannot be right merely because
    // "mine" was already there.
    ColorTableList again = builtins();
    colorParseTable(&again, saved.c_str());
    EXPECT_EQ(colorTableSetting("mine", table(again, "mine")), saved);
    // The entries hold no number, seven numbers (one whole point and three left over) and no
    // braces at all. In each case the two switches are still taken, which is why the flags below
    // lack only CT_COLORS.
    for (const char *entry : {"gray on on { x }", "gray on on { 0 1 0 0, 0.5 1 1}", "gray on on"}) {
        colorParseTable(&l, entry);
        EXPECT_EQ(table(l, "gray").count, 2) << "fewer than two whole points keep the points: " << entry;
        EXPECT_EQ(table(l, "gray").points[1].red, 1.0f) << entry;
        EXPECT_EQ(table(l, "gray").changed, CT_SMOOTH | CT_EQUAL) << entry;
    }
}

// Matches a logged call as a whole, not a part of it. The log is not emptied between steps, so a
// message counts for a step only if its text, usually through the path, differs from earlier ones.
bool called(const std::string &call) {
    for (const std::string &c : gui_calls())
        if (c == call) return true;
    return false;
}

TEST(ColorTables, FilesReadAndSaved) {
    gui_calls().clear();
    std::string dir = make_temp_dir();
    std::vector<unsigned char> colors;
    std::string path = dir + "/short";
    // One byte short of the 768 that a table needs, which is 256 colors of three bytes.
    write_file(path, std::string(767, 'a'));
    EXPECT_EQ(colorReadFile(path.c_str(), &colors), 0);
    EXPECT_TRUE(called("show_message 0 The color table file, " + path + ", is not a valid color table file."));
    std::string long_file(1000, '\0');
    // A file that is too long gives its last 768 bytes, so reading starts at byte 1000 - 768 =
    // 232. The pattern repeats every 251 bytes, so a start that is off by a few bytes would show.
    for (int i = 0; i < 1000; ++i) long_file[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    path = dir + "/long";
    write_file(path, long_file);
    ASSERT_EQ(colorReadFile(path.c_str(), &colors), 1);
    ASSERT_EQ(colors.size(), 768u);
    EXPECT_EQ(colors[0], 232 % 251);
    EXPECT_EQ(colors[767], 999 % 251);
    EXPECT_EQ(colorReadFile((dir + "/none").c_str(), &colors), 0);
    EXPECT_TRUE(called("show_message 0 The color table file, " + dir + "/none, does not exist."));
    EXPECT_EQ(colorReadFile(dir.c_str(), &colors), 0);
    EXPECT_TRUE(called("show_message 0 The color table file, " + dir + ", is actually a directory."));

    // 672 bytes are 224 colors, fewer than the 256 a file holds, so the writer has to fill up the
    // rest.
    std::vector<unsigned char> sampled(672);
    for (std::size_t i = 0; i < sampled.size(); ++i) sampled[i] = static_cast<unsigned char>(i * 7);
    path = dir + "/saved";
    ASSERT_EQ(colorWriteFile(path.c_str(), sampled), 1);
    std::string saved = read_file(path);
    ASSERT_EQ(saved.size(), 768u);
    // The filling repeats the last color, bytes 669 to 671. As 672 divides by 3, byte 672 must
    // equal byte 669 and byte 673 byte 670.
    for (std::size_t i = 672; i < 768; ++i)
        EXPECT_EQ(static_cast<unsigned char>(saved[i]), sampled[669 + i % 3]) << i;
    EXPECT_TRUE(called("show_message 2 The color table was saved to the file: \"" + path + "\"."));
    ASSERT_EQ(colorReadFile(path.c_str(), &colors), 1);
    // Only the first 672 bytes are compared, as the rest of what was read is the filling.
    EXPECT_TRUE(std::equal(sampled.begin(), sampled.end(), colors.begin()));
    EXPECT_EQ(colorWriteFile("", sampled), 0);
    EXPECT_TRUE(called("show_message 0 You must provide a filename in order to save a colortable file."));
    path = dir + "/no/such/dir/x";
    EXPECT_EQ(colorWriteFile(path.c_str(), sampled), 0);
    EXPECT_TRUE(called("show_message 0 Could not open file \"" + path +
                       "\" for writing. Checkdirectory write permissions."));

    // A save cut short (a full disk; here a file-size limit) is told and
    // keeps the table saved before.
    path = dir + "/saved";
    std::vector<unsigned char> other(672, 9);
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // SIGXFSZ would by default end the test program at the limit; when it is ignored, the write
    // fails with an error the writer can report.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops to 100 bytes, well under the 768 to be written. Keeping the hard
    // limit lets the old value be set again afterwards.
    struct rlimit small = {100, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int written = colorWriteFile(path.c_str(), other);
    // The limit and the handler go back before any check, since the limit covers all files this
    // process writes, including a test log.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(called("show_message 0 Could not open file \"" + path +
                       "\" for writing. Checkdirectory write permissions."));
    EXPECT_EQ(read_file(path), saved);
    remove_tree(dir);
}

TEST(ColorTables, TheEngineTakesTheTexts) {
    ColorTableList l = builtins();
    std::string script;
    table(l, "hot").changed = CT_RESET;
    script += colorTableDefine("hot", &table(l, "hot"), 0);
    table(l, "hot").changed = CT_COLORS;
    script += colorTableDefine("hot", &table(l, "hot"), 0);
    // Parsing leaves the new table marked as changed, so the define below has something to send
    // without any flag set here.
    colorParseTable(&l, "mine on off { 0 1 0 0, 0.4 0 1 0, 1 0 0 1}");
    script += colorTableDefine("mine", &table(l, "mine"), 0);
    // The script goes on to name the new table in a ct command, so its definition has to come
    // first.
    script += "winset 1;ct \"mine\"\nend\n";
    expect_engine_takes(KVX_KORVEXX, script);
}

}  // namespace
