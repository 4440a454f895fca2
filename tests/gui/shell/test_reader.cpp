// The engine output reader: a table of output streams, each cut into
// chunks as reads deliver them, and the calls and output they give.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/link_lines.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Calls = std::vector<std::string>;

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        reset_link_state();
    }
    void feed(const std::vector<std::string> &chunks) {
        for (const std::string &c : chunks) engine_output_received(c.data(), c.size());
    }
};

struct Case {
    std::vector<std::string> chunks;
    Calls calls;
    std::string output;
    int idle;
};

const Case cases[] = {
    // An error line and a prompt in one read.
    {{"Korvex Error: no such plot\n3-> "}, {"show_message 0 no such plot\n"}, "Error: no such plot\n", 1},
    // A prefix cut in the middle: nothing until the line is whole.
    {{"Korvex Er", "ror: bad\n"}, {"show_message 0 bad\n"}, "Error: bad\n", 0},
    // A warning whose newline comes in a later read.
    {{"Korvex Error: a\nKorvex Warning: w", "arn\n"}, {"show_message 0 a\n", "show_message 1 warn\n"}, "Error: a\nWarning: warn\n", 0},
    // A view-information block runs up to and including its prompt.
    {{"View Information:\nview 1\nzoom 2\n4-> "},
     {"movieParseViewInfo 3|view 1|zoom 2|4-> "},
     "View Information:\nview 1\nzoom 2\n",
     1},
    {{"View Information:\nview 1\n", "zoom 2\n4", "-> "},
     {"movieParseViewInfo 3|view 1|zoom 2|4-> "},
     "View Information:\nview 1\nzoom 2\n",
     1},
    // Ordinary output keeps digits in parentheses.
    {{"abc(17)def\n(2) of ()\n"}, {}, "abc(17)def\n(2) of ()\n", 0},
    {{"menu invert, winset=2\nmenu spinmode=on\n"},
     {"paletteSwapColors 2"},
     "",
     0},
    // A cleared window is taken (its pending curves go: see the curve
    // window's tests); another "Cleared" line and a window number outside
    // 1..16 are logged.
    {{"Cleared window 1\nCleared nothing\nCleared window 0\n"},
     {},
     "Cleared nothing\nCleared window 0\n",
     0},
    // A frame beyond the window's states and a malformed line are logged.
    {{"Newframe 1 2\nNewframe 1 0\nNewframe x\n"},
     {"show_message 0 Internal error in proc_newframe_message."},
     "Error: Internal error in proc_newframe_message.\nNewframe 1 2\nNewframe x\n",
     0},
    // Progress draws the dial (the X tests read it back) and logs nothing.
    {{"Busy: 37\n"}, {}, "", 0},
    // Addplot lines of the engine's form reach their windows' handlers
    // (which refuse these for their window numbers and log them); other
    // lines that begin with the word are text.
    {{"addplot curve 17 A red solid 1 1 0 0 f\naddplot curve 0 a b c 1 2 3 4 d\naddplot refl 1 x\n"
      "addplot refl 0 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0\naddplot mesh 2\n"},
     {"curveAddplotMessage addplot curve 17 A red solid 1 1 0 0 f",
      "reflAddplotMessage addplot refl 0 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0"},
     "addplot curve 17 A red solid 1 1 0 0 f\naddplot curve 0 a b c 1 2 3 4 d\naddplot refl 1 x\n"
     "addplot refl 0 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0\naddplot mesh 2\n",
     0},
    // The active window's own number changes nothing.
    {{"activate 0\n"}, {}, "", 0},
    {{"Lightsrc: 0 1\nAnnotation: 2 3\nPalette: 15 0\n"},
     {"lightCopyWindow 1 2", "annotCopyWindow 3 4", "palette_copy_message 16 1"},
     "",
     0},
    // Window numbers outside 0..15 are refused before use.
    {{"Window Mode: 16 zoom\nPicked Zone: -1 5\nactivate 16\ndelete: 99\nLightsrc: 0 16\nPalette: -2 0\n"},
     {"show_message 0 Invalid window id 16. The number must be between 0 and 16.\n",
      "show_message 0 Invalid window id -1. The number must be between 0 and 16.\n",
      "show_message 0 Invalid window id 16. The number must be between 0 and 16.\n",
      "show_message 0 Invalid window id 99. The number must be between 0 and 16.\n",
      "show_message 0 Invalid window id 16. The number must be between 0 and 16.\n",
      "show_message 0 Invalid window id -2. The number must be between 0 and 16.\n"},
     "Error: Invalid window id 16. The number must be between 0 and 16.\n"
     "Error: Invalid window id -1. The number must be between 0 and 16.\n"
     "Error: Invalid window id 16. The number must be between 0 and 16.\n"
     "Error: Invalid window id 99. The number must be between 0 and 16.\n"
     "Error: Invalid window id 16. The number must be between 0 and 16.\n"
     "Error: Invalid window id -2. The number must be between 0 and 16.\n",
     0},
    {{"Korvex Warning: Switching to the software renderer\n"},
     {"show_message 1 Switching to the software renderer since it is not possible to renderer 3d images with "
      "the X11 driver."},
     "Warning: Switching to the software renderer since it is not possible to renderer 3d images with the X11 "
     "driver.\n",
     0},
    {{"Korvex Warning: Switching to the software renderer now\n"},
     {"show_message 1 Switching to the software renderer now\n"},
     "Warning: Switching to the software renderer now\n",
     0},
    // A prompt cut between reads, and one of several digits.
    {{"hello\n12", "3-> "}, {}, "hello\n", 1},
    {{"1-"}, {}, "", 0},
    // A line far longer than one read or the buffer stays whole.
    {{std::string(3000, 'x'), std::string(3000, 'y') + "\n5-> "}, {}, std::string(3000, 'x') + std::string(3000, 'y') + "\n", 1},
    // Output after a prompt (a gesture's command) is read as usual.
    {{"1-> Korvex Error: late\n"}, {"show_message 0 late\n"}, "Error: late\n", 1},
};

TEST_F(Reader, ChunkTable) {
    for (const Case &c : cases) {
        SetUp();
        feed(c.chunks);
        EXPECT_EQ(gui_calls(), c.calls) << c.chunks[0].substr(0, 60);
        EXPECT_EQ(gui_output_text(), c.output) << c.chunks[0].substr(0, 60);
        EXPECT_EQ(engine_idle, c.idle) << c.chunks[0].substr(0, 60);
    }
}

// Every way of cutting a stream in two gives what the whole stream gives.
TEST_F(Reader, EverySplitGivesTheSameResult) {
    const std::string stream =
        "Korvex Error: e1\nplain (3) text\nView Information:\na\nb\n7-> Window Mode: 3 zoom\n"
        "Picked Zone: 2 77\nGraphics driver used for window 0: \"Open GL\"\nKorvex Warning: w\n8-> ";
    feed({stream});
    const Calls whole_calls = gui_calls();
    const std::string whole_output = gui_output_text();
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SetUp();
        feed({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(gui_calls(), whole_calls) << "cut at " << cut;
        EXPECT_EQ(gui_output_text(), whole_output) << "cut at " << cut;
        EXPECT_EQ(engine_idle, 1);
        EXPECT_EQ(window_modes[3], 5);
        EXPECT_EQ(picked_zones[2], 77);
        EXPECT_EQ(graphics_driver, 9);
    }
    SetUp();
    for (char c : stream) feed({std::string(1, c)});
    EXPECT_EQ(gui_calls(), whole_calls) << "one byte a read";
    EXPECT_EQ(gui_output_text(), whole_output);
}

TEST_F(Reader, WindowModesAndPickedZones) {
    feed({"Window Mode: 3 zoom\nWindow Mode: 4 slicepick\nWindow Mode: 5 navigate\nWindow Mode: 6 pickx\n"
          "Window Mode: 7 lineout\nWindow Mode: 8 pick\nPicked Zone: 15 9\n"});
    EXPECT_EQ(window_modes[3], 5);
    EXPECT_EQ(window_modes[4], 4);
    EXPECT_EQ(window_modes[5], 2);
    EXPECT_EQ(window_modes[6], 0);
    EXPECT_EQ(window_modes[7], 1);
    EXPECT_EQ(window_modes[8], 3);
    EXPECT_EQ(window_in_slicepick(4), 1);
    EXPECT_EQ(window_in_slicepick(3), 0);
    EXPECT_EQ(window_in_slicepick(16), 0);
    EXPECT_EQ(get_picked_zone(15), 9);
    gui_calls().clear();
    EXPECT_EQ(get_picked_zone(16), -1);
    EXPECT_EQ(gui_calls(),
              Calls{"show_message 0 Invalid window id 16. The number must be between 0 and 16.\n"});
}

TEST_F(Reader, GraphicsDriverSetOnce) {
    struct Case {
        const char *line;
        int driver;
        const char *message;
    } table[] = {
        {"Graphics driver used for window 0: \"GLR\"\n", 3, nullptr},
        {"Graphics driver used for window 0: \"Software Renderer\"\n", 7, nullptr},
        {"Graphics driver used for window 0: \"X11\"\n", 4, nullptr},
        {"Graphics driver used for window 0: \"Open GL\"\n", 9, nullptr},
        {"Graphics driver used for window 0: \"UNKNOWN!\"\n", -1,
         "show_message 0 The specified display driver is unknown.\n\nINTERNAL ERROR. Notify Korvex Developers."},
        // Not the engine's line: text, which sets nothing.
        {"Graphics driver used for window 0: none\n", -1, nullptr},
        {"Graphics driver used for window 0: \"Vulkan\"\n", -1, nullptr},
    };
    for (const auto &c : table) {
        SetUp();
        feed({c.line});
        EXPECT_EQ(graphics_driver, c.driver) << c.line;
        std::string logged = c.message ? "Error: " + std::string(c.message).substr(15) + "\n" : "";
        EXPECT_EQ(gui_output_text(), logged + c.line) << "the line is also logged";
        if (c.message) {
            EXPECT_EQ(gui_calls(), Calls{c.message});
        }
    }
    SetUp();
    feed({"Graphics driver used for window 0: \"X11\"\nGraphics driver used for window 1: \"Open GL\"\n"});
    EXPECT_EQ(graphics_driver, 4);
    // A driver line without a quoted name is not the engine's, but the
    // function called on one says what is missing.
    SetUp();
    set_graphics_driver("Graphics driver used for window 0: none\n");
    EXPECT_EQ(graphics_driver, -1);
    EXPECT_EQ(gui_calls(),
              Calls{"show_message 0 No display driver was specified.\n\nINTERNAL ERROR. Notify Korvex Developers."});
}

TEST_F(Reader, FirstPromptRunsDeferredWindowsOnce) {
    first_prompt_seen = 0;
    feed({"Korvex Error: x\n", "1-> "});
    feed({"2-> "});
    int runs = 0;
    for (const std::string &c : gui_calls()) runs += c == "init_deferred_windows";
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first_prompt_seen, 1);
}

TEST(ReaderHelpers, IsPromptAndSplit) {
    EXPECT_EQ(is_prompt("1-> "), 1);
    EXPECT_EQ(is_prompt("123-> x"), 1);
    EXPECT_EQ(is_prompt("-> "), 0);
    EXPECT_EQ(is_prompt("12->"), 0);
    EXPECT_EQ(is_prompt("a1-> "), 0);
    char text[] = "a\nbb\n\nc";
    char *lines[3];
    ASSERT_EQ(split_message_lines(3, text, lines), 3);
    EXPECT_STREQ(lines[0], "a");
    EXPECT_STREQ(lines[1], "bb");
    EXPECT_STREQ(lines[2], "");
}

TEST(ReaderTable, SixteenEntriesFromTheSharedLines) {
    init_symbol_table();
    ASSERT_EQ(nSymbols, 16);
    const char *prefixes[] = {KVX_FE_ERROR_PREFIX,       KVX_FE_WARNING_PREFIX,   KVX_FE_CLEARED_PREFIX,
                              KVX_FE_NEWFRAME_PREFIX,    KVX_FE_DRIVER_PREFIX,    KVX_FE_BUSY_PREFIX,
                              KVX_FE_ADDPLOT_PREFIX,     KVX_FE_MENU_PREFIX,      KVX_FE_VIEW_INFO_PREFIX,
                              KVX_FE_WINDOW_MODE_PREFIX, KVX_FE_ACTIVATE_PREFIX,  KVX_FE_DELETE_PREFIX,
                              KVX_FE_PICKED_ZONE_PREFIX, KVX_FE_LIGHTSRC_PREFIX,  KVX_FE_ANNOTATION_PREFIX,
                              KVX_FE_PALETTE_PREFIX};
    const int lengths[] = {13, 15, 7, 8, 15, 5, 7, 4, 17, 12, 8, 6, 12, 9, 11, 8};
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(KorvexSymbolTable[i].prefix, prefixes[i]);
        EXPECT_EQ(KorvexSymbolTable[i].length, lengths[i]);
        EXPECT_EQ(static_cast<int>(std::string(prefixes[i]).size()), lengths[i]);
        EXPECT_EQ(KorvexSymbolTable[i].mode, i == 8 ? 1 : 0);
    }
}

// The lines the engine writes for the front end, from the shared header,
// reach the handlers their prefixes name.
TEST_F(Reader, EngineLinesFromTheSharedHeader) {
    char text[256];
    std::string stream;
    std::snprintf(text, sizeof text, LINK_ACTIVATE, 4);
    stream += text;
    std::snprintf(text, sizeof text, LINK_LIGHTSRC, 0, 1);
    stream += text;
    std::snprintf(text, sizeof text, LINK_ANNOTATION, 1, 2);
    stream += text;
    std::snprintf(text, sizeof text, LINK_PALETTE, 2, 3);
    stream += text;
    std::snprintf(text, sizeof text, KVX_PROMPT_FORMAT, 7);
    stream += text;
    feed({stream});
    Calls copies;
    for (const std::string &c : gui_calls())
        if (c.find("Copy") != std::string::npos || c.rfind("palette_copy", 0) == 0) copies.push_back(c);
    EXPECT_EQ(active_window, 5);
    EXPECT_EQ(copies, (Calls{"matselCopyWindowSelection 1 5", "lightCopyWindow 1 2", "annotCopyWindow 2 3",
                             "palette_copy_message 3 4"}));
    reset_window_table();
    EXPECT_EQ(gui_output_text(), "");
    EXPECT_EQ(engine_idle, 1);
}

// ---- whole lines only ----

// Which entry each line was handed to: the table's handlers are replaced
// by recorders of their own entry's number and line.
std::vector<std::pair<int, std::string>> &taken_lines() {
    static std::vector<std::pair<int, std::string>> lines;
    return lines;
}

template <int I>
void record_entry(char *message) {
    std::string text = message;
    taken_lines().emplace_back(I, text.substr(0, text.find('\n')));
}

template <int... I>
void record_entries(std::integer_sequence<int, I...>) {
    KorvexHandler recorders[] = {record_entry<I>...};
    for (int i = 0; i < nSymbols; ++i) KorvexSymbolTable[i].handler = recorders[i];
}

class WholeLines : public Reader {
protected:
    void SetUp() override {
        Reader::SetUp();
        ASSERT_EQ(nSymbols, KVX_FE_MESSAGE_COUNT);
        record_entries(std::make_integer_sequence<int, KVX_FE_MESSAGE_COUNT>());
        taken_lines().clear();
    }
};

std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Every line the engine writes for the front end, in the formats it
// prints them with, goes to its own entry (numbered in the table's order).
TEST_F(WholeLines, EveryEngineLineIsTaken) {
    struct Line {
        std::string text;
        int entry;
    };
    std::vector<Line> lines = {
        {"Korvex Error: (minmax) -- Couldn't find requested variable.", 0},
        {"Korvex Error: ", 0},
        {"Korvex Error: Cannot open \"a b.brek\" (4 more like this)", 0},
        {"Korvex Warning: Switching to the software renderer", 1},
        {"Cleared window 16", 2},
        {"Cleared all windows", 2},
        {"Newframe 1 0", 3},
        {"Busy: 37", 5},
        {"Busy: 4.5", 5},
        {printed(LINK_ADDPLOT_CURVE, 1, "A", "red", "solid", 1, 0, 0, 1, "(unknown)"), 6},
        {printed(LINK_ADDPLOT_CURVE, 16, "NoName", "off", "stlyenotfound", 0, 1, 1, 0, "my data/r 1.brek"), 6},
        {printed(LINK_ADDPLOT_CURVE, 3, "ZZB", "27", "dotdash", 3, 1, 1, 1, "run.brk"), 6},
        {printed(LINK_ADDPLOT_REFL, 2, "rl1", "0.5", "4000004.5", "-3e-07", "1e+06", -1, -1, -1, -1, "grey", "dot",
                 2, 0, 1, 1, 1),
         6},
        {"menu invert, winset=3", 7},
        {"menu navigate=bbox", 7},
        {"menu navigate=normal", 7},
        {"delete: 15", 11},
        {"Picked Zone: 0 -1", 12},
        {"Picked Zone: 3 2147483647", 12},
        {printed(LINK_ACTIVATE, 0), 10},
        {printed(LINK_LIGHTSRC, 0, 15), 13},
        {printed(LINK_ANNOTATION, 2, 3), 14},
        {printed(LINK_PALETTE, 4, 5), 15},
    };
    for (const char *driver : {"GLR", "X11", "Software Renderer", "Open GL", "UNKNOWN!"})
        lines.push_back({printed("Graphics driver used for window %d: \"%s\"", 3, driver), 4});
    for (const char *name : {"fullframe", "spinmode", "perspective"})
        for (const char *word : {"on", "off"}) lines.push_back({printed("menu %s=%s", name, word), 7});
    for (const char *word : {"zoom", "navigate", "lineout", "pick", "slicepick"})
        lines.push_back({printed("Window Mode: %d %s", 7, word), 9});
    for (Line &l : lines) {
        SetUp();
        if (l.text.back() == '\n') l.text.pop_back();
        feed({l.text + "\n"});
        EXPECT_EQ(taken_lines(), (std::vector<std::pair<int, std::string>>{{l.entry, l.text}})) << l.text;
        EXPECT_EQ(gui_output_text(), "") << l.text;
        EXPECT_EQ(link_line_entry(l.text.data(), l.text.size()), l.entry) << l.text;
    }
    // A view-information block: its first line, then lines up to the prompt.
    SetUp();
    feed({"View Information:\nRank = 0\nactivate 2\n", "4-> "});
    EXPECT_EQ(taken_lines(), (std::vector<std::pair<int, std::string>>{{8, "View Information:"}}));
    EXPECT_EQ(gui_output_text(), "");
    EXPECT_EQ(engine_idle, 1);
}

// Data that begins with a word of the table (a variable named
// "activate3_", "delete1", "menu" or "addplot x" answered by minmax, from a
// file or a live simulation) is text for the output window and changes
// nothing.
TEST_F(WholeLines, LinesThatOnlyBeginWithAnEntrysWordAreText) {
    const std::string answer = " -- Min = 1 (zone 0)   Max = 2 (zone 1)";
    std::vector<std::string> lines = {"activate3_", "delete1", "menu", "addplot x", "activate 3_", "activate 3 4",
                                      "delete: 1 x", "menu invert, winset=2 x", "menu spinmode=onx",
                                      "Window Mode: 1 zoomx", "Picked Zone: 1", "Picked Zone: 1 2 3",
                                      "Lightsrc: 1 2 3", "Palette: 1 x", "Annotation: 99999999999 0",
                                      "Newframe 1 2 3", "Cleared window", "Cleared all", "Busy: inf", "Busy: 1e999",
                                      "View Information: x", "Graphics driver used for window 0: \"X11\" x"};
    std::vector<std::string> with_answers;
    for (const std::string &l : lines) with_answers.push_back(l + answer);
    lines.push_back("Korvex Error:");
    lines.push_back("Korvex Warning:x");
    // Each word of the table, with data glued to it and after a blank.
    for (const LinkLineForm &f : KVX_FE_LINE_FORMS) {
        lines.push_back(std::string(f.prefix) + "3_" + answer);
        lines.push_back(std::string(f.prefix) + "x");
        if (std::strncmp(f.prefix, "Korvex ", 7) != 0) lines.push_back(std::string(f.prefix) + " x" + answer);
    }
    lines.insert(lines.end(), with_answers.begin(), with_answers.end());
    for (const std::string &l : lines) {
        SetUp();
        active_window = 1;
        feed({l + "\n7-> "});
        EXPECT_EQ(taken_lines(), (std::vector<std::pair<int, std::string>>{})) << l;
        EXPECT_EQ(gui_output_text(), l + "\n") << l;
        EXPECT_EQ(active_window, 1) << l;
        EXPECT_EQ(engine_idle, 1) << l;
        EXPECT_EQ(link_line_entry(l.data(), l.size()), -1) << l;
    }
}

// The lines the real engine writes for the front end (in its front-end
// mode) are each its entry's whole line, by the same definition.
TEST(EngineOutput, TheEnginesOwnLinesAreTaken) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(std::system(("cp '" KVX_SAMPLES "/quad.brek' '" + dir + "/'").c_str()), 0);
    write_file(dir + "/script.kvx", "open quad.brek\npc var=rect2d_dist\nplot pc\ndist var=rect2d_dist outwin=0\n"
                                    "refl x1=0.1 y1=0.1 x2=1 y2=1 name=r1\nplot refl\nwinset 1\nclear\nclear all\n"
                                    "quit\n");
    ProgramResult r = run_program({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -nowin -v < script.kvx", dir, KVX_KORVEXX},
                                  {"HOME=" + dir, "VEZODURIVA=" + dir});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<int> seen;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Prompts run into the line that follows them.
        for (std::size_t end; (end = line.find(KVX_PROMPT_TAIL)) != std::string::npos &&
                              line.find_first_not_of("0123456789") == end && end > 0;)
            line.erase(0, end + 3);
        for (int i = 0; i < KVX_FE_MESSAGE_COUNT; ++i) {
            if (line.rfind(KVX_FE_LINE_FORMS[i].prefix, 0) != 0) continue;
            EXPECT_EQ(link_line_entry(line.data(), line.size()), i) << line;
            seen.insert(i);
        }
    }
    // Cleared, addplot (a curve and a reference line), activate.
    EXPECT_EQ(seen, (std::set<int>{2, 6, 10})) << r.out;
    EXPECT_NE(r.out.find("addplot curve "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("addplot refl "), std::string::npos) << r.out;
    remove_tree(dir);
}

// With the real handlers: "activate3_" neither switches to window 4 nor
// is lost, and the engine's own line that follows it still switches.
TEST_F(Reader, AVariableNamedLikeALinkWordIsShown) {
    feed({"activate3_ -- Min = 1 (zone 0)   Max = 2 (zone 1)\n", "activate 2\n5-> "});
    EXPECT_EQ(gui_output_text(), "activate3_ -- Min = 1 (zone 0)   Max = 2 (zone 1)\n");
    EXPECT_EQ(active_window, 3);
    reset_window_table();
}

// The reader hands the next queued line to the engine once it has read
// the prompt that answers the last one.
TEST_F(Reader, PromptSendsTheNextQueuedLine) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    engine_input_socket = fds[0];
    send_command("echo 1\n");
    char buf[64];
    EXPECT_EQ(recv(fds[1], buf, sizeof buf, MSG_DONTWAIT), -1) << "nothing before the prompt";
    feed({"Korvex Error: x\n1-> "});
    ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "echo 1\n");
    EXPECT_EQ(engine_idle, 0);
    close(fds[0]);
    close(fds[1]);
    engine_input_socket = -1;
}

}  // namespace
