// The release notes reader, the chapters it shows, and the start-up
// version check, without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gui/controls/relnotes_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "tests/gui/gui_test_util.h"

namespace {

// Feeds the release notes functions made-up text and files and checks what comes back, with no
// window opened. The parser tests rest on this well-formed sample, and five cases of the refusal
// test are copies of it with one place spoiled. The version check tests follow the configuration
// from its file into memory and back, in a fresh directory that serves as HOME. In the sample the
// index names the oldest version first, whereas the blocks of a chapter start with the newest.
const std::string four_versions =
    "Korvex release notes\n\nline 3\nline 4\nline 5\nline 6\n"
    "\tVersion 3.0 (1999)\n\tVersion 4.0 (2001)\n\tVersion 4.1 (2002)\n\tVersion 4.1.1 (2003)\n\nintro\n"
    "1. Enhancements and Modifications.\nbefore any version\n"
    "Version 4.1.1\nE4\nVersion 4.1\nE3\nmore E3\nVersion 4.0\nE2\nVersion 3.0\nE1\n"
    "2. Corrected Bugs.\nVersion 4.1.1\nB4\nVersion 4.1\nB3\nVersion 4.0\nB2\n"
    "3. Workarounds for Known Bugs.\nVersion all\nW1\n";

// Section k runs from the newest block back to, but not including, version k of the index. Section
// 0 therefore shows 4.1.1, 4.1 and 4.0 and leaves out E1, while section 2 shows E4 alone. Nothing
// came after the newest version, so it gets no section and four versions give three labels.
TEST(ReleaseNotes, FourVersionsGiveThreeSections) {
    ReleaseNotes notes;
    ASSERT_EQ(relnotes_parse(four_versions, notes), 0);
    EXPECT_EQ(notes.labels, (std::vector<std::string>{"1. since version 3.0 (1999)", "2. since version 4.0 (2001)",
                                                      "3. since version 4.1 (2002)"}));
    EXPECT_EQ(relnotes_heading(notes, 0, 0), "1. Enhancements and Modifications since version 3.0 (1999)");
    EXPECT_EQ(relnotes_body(notes, 0, 0), "\n\n\t\t1. Enhancements and Modifications.\n\nE4\nE3\nmore E3\nE2\n");
    EXPECT_EQ(relnotes_body(notes, 0, 2), "\n\n\t\t1. Enhancements and Modifications.\n\nE4\n");
    EXPECT_EQ(relnotes_body(notes, 1, 1), "\n\n\t\t2. Corrected Bugs.\n\nB4\nB3\n");
    // Chapter 3 has one block for all versions, so its heading names no version.
    EXPECT_EQ(relnotes_heading(notes, 2, 0), "3. Workarounds for Known Bugs.");
    EXPECT_EQ(relnotes_body(notes, 2, 0), "\n\n\t\t3. Workarounds for Known Bugs.\n\nW1\n");
    EXPECT_EQ(relnotes_body(notes, 0, 99), relnotes_body(notes, 0, 2)) << "out of range: the last section";
}

TEST(ReleaseNotes, BadFormatsAreRefused) {
    // The text to replace must occur in the sample: without a match find gives npos and replace
    // throws. Only the first match changes.
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        "",
        "a\nb\nc\nd\ne\nf\nno index\n",
        replaced(four_versions, "\tVersion 4.0", "  Version 4.0"),                      // index line without a tab
        replaced(four_versions, "2. Corrected Bugs.\n", ""),                           // a chapter heading missing
        replaced(four_versions, "3. Workarounds for Known Bugs.\n", "3. Workarounds\n"),
        replaced(four_versions, "Version 4.0\nB2\n", ""),                              // fewer blocks than shown
        replaced(four_versions, "Version all\nW1\n", "Version a\nW1\nVersion b\nW2\n"), // too many blocks
    };
    for (const std::string &text : cases) {
        ReleaseNotes notes;
        EXPECT_EQ(relnotes_parse(text, notes), -2) << text;
    }
}

// Each test starts with an empty HOME, no installation directory and no configuration in memory,
// so that the settings of the user who runs it play no part.
class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        home = make_temp_dir();
        ASSERT_EQ(chdir(home.c_str()), 0);
        setenv("HOME", home.c_str(), 1);
        unsetenv("VEZODURIVA");
        config_reset_path();
        config_free();
        relnotes_reset_window();
        gui_messages_quiet(true);
        gui_calls().clear();
    }
    void TearDown() override {
        config_free();
        config_reset_path();
        relnotes_reset_window();
        gui_messages_quiet(false);
    }
    int messages() {
        int n = 0;
        // With start position 0, rfind matches only at the beginning, so this counts the calls
        // that start with show_message.
        for (const std::string &c : gui_calls()) n += c.rfind("show_message", 0) == 0;
        return n;
    }
    std::string home;
};

TEST_F(VersionCheck, ANewVersionIsRecordedAndOnlyThatKeyChanges) {
    // Having no notes file gives -1, apart from the -2 that a badly formatted one gives.
    EXPECT_EQ(relnotesReadFile(), -1);
    config_add_entry("releasenotes", "version", "4.0");
    config_add_entry("save", "file", "pictures");
    ASSERT_EQ(config_write(), 0);
    config_free();
    config_read();
    relnotesReadConfig();
    // This change stays in memory only. If the check wrote the whole configuration, it would reach
    // the file in place of "pictures".
    config_add_entry("save", "file", "changed in this run");
    relnotesCheckVersion();
    EXPECT_EQ(messages(), 1);
    // Sent as a plain message, the one kind that shows "Read release notes".
    bool plain = false;
    for (const std::string &c : gui_calls()) plain |= c.rfind("show_message 2 Korvex has been updated.", 0) == 0;
    EXPECT_TRUE(plain);
    EXPECT_EQ(relnotes_recorded_version(), "4.1.1");
    std::string text = read_file(home + "/.korvexconfig");
    EXPECT_NE(text.find("4.1.1"), std::string::npos) << text;
    EXPECT_EQ(text.find("4.0"), std::string::npos) << text;
    EXPECT_NE(text.find("pictures"), std::string::npos) << text;
    EXPECT_EQ(text.find("changed in this run"), std::string::npos) << text;

    gui_calls().clear();
    config_free();
    config_read();
    relnotes_reset_window();
    relnotesReadConfig();
    std::string before = read_file(home + "/.korvexconfig");
    // With the file gone, a write by the check would show up as a new file.
    unlink((home + "/.korvexconfig").c_str());
    relnotesCheckVersion();
    EXPECT_EQ(messages(), 0) << "4.1.1 writes nothing";
    EXPECT_EQ(read_file(home + "/.korvexconfig"), "");
}

TEST_F(VersionCheck, TheFileIsReadFromTheInstallation) {
    FILE *f = std::fopen((home + "/REL_NOTES").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(four_versions.c_str(), f);
    std::fclose(f);
    setenv("VEZODURIVA", home.c_str(), 1);
    EXPECT_EQ(relnotesReadFile(), 0);
    config_add_entry("releasenotes", "section", "2. since version 4.0 (2001)");
    config_add_entry("releasenotes", "chapter", "2. Corrected Bugs.");
    relnotesReadConfig();
    // Emptying the configuration first means that the section and chapter found below can only
    // come from what relnotesReadConfig took over.
    config_free();
    relnotesWriteConfig();
    std::string text = config_format();
    EXPECT_NE(text.find("2. since version 4.0 (2001)"), std::string::npos) << text;
    EXPECT_NE(text.find("2. Corrected Bugs."), std::string::npos) << text;
    unsetenv("VEZODURIVA");
}

}  // namespace
