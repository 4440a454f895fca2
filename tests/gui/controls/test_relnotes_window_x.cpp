// The release notes window on an X server: chapters and sections.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/controls/relnotes_window.h"
#include "gui/shell/call_trace.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/layout_check.h"
#include "tests/gui/window_driver.h"

namespace {

// Drives the release notes window through its widgets: a test writes a notes file, shows the
// window on it, presses buttons and reads the text fields back. Widgets are looked up by name at
// each use, because the section buttons come and go with the chapter. A test calls show_notes
// first and close_notes last, since both change the environment and the state of the one window.
Widget find(const std::string &name) { return named_widget(kvxtest::driver_top, name.c_str()); }

// XmTextGetString hands out a copy that the caller owns, so it is freed once the string has been
// taken over.
std::string text_of(const char *name) {
    char *t = XmTextGetString(find(name));
    std::string s = t;
    XtFree(t);
    return s;
}

// Shows the release notes window on a notes file of the given text, in an
// installation directory of its own; close_notes puts everything back.
std::string show_notes(const char *text) {
    std::string dir = make_temp_dir();
    FILE *f = std::fopen((dir + "/REL_NOTES").c_str(), "w");
    // The empty string tells the caller that no file was written and no window shown, so the tests
    // check for it first.
    if (!f) return "";
    std::fputs(text, f);
    std::fclose(f);
    setenv("VEZODURIVA", dir.c_str(), 1);
    // The window is reset after the variable is set and before it is shown, so that nothing of an
    // earlier test's notes remains.
    relnotes_reset_window();
    gui_messages_quiet(true);
    relnotesShow();
    return dir;
}

void close_notes() {
    unsetenv("VEZODURIVA");
    relnotes_reset_window();
    gui_messages_quiet(false);
}

// Four versions in the index give three section buttons, 0 to 2. The window opens on the last one,
// since version 3, which shows E4 only, and button 0 widens the text to E4, E3 and E2.
TEST(ReleaseNotesWindow, ChaptersAndSections) {
    std::string dir = show_notes("t\n\n3\n4\n5\n6\n\tVersion 1\n\tVersion 2\n\tVersion 3\n\tVersion 4\n"
                                 "1. Enhancements and Modifications.\nVersion 4\nE4\nVersion 3\nE3\nVersion 2\nE2\n"
                                 "2. Corrected Bugs.\nVersion 4\nB4\nVersion 3\nB3\nVersion 2\nB2\n"
                                 "3. Workarounds for Known Bugs.\nVersion all\nW\n");
    ASSERT_NE(dir, "");
    ASSERT_NE(find("relnotesShell"), nullptr);
    EXPECT_EQ(text_of("relnotesHeadingText"), "1. Enhancements and Modifications since version 3");
    EXPECT_EQ(text_of("relnotesText"), "\n\n\t\t1. Enhancements and Modifications.\n\nE4\n");
    for (int k = 0; k < 3; ++k) EXPECT_NE(find("relnotesSectionButton" + std::to_string(k)), nullptr) << k;
    EXPECT_EQ(find("relnotesSectionButton3"), nullptr);
    EXPECT_EQ(widget_label(find("relnotesSectionButton0")), "1. since version 1");
    ASSERT_TRUE(activate_widget(find("relnotesSectionButton0")));
    EXPECT_EQ(text_of("relnotesText"), "\n\n\t\t1. Enhancements and Modifications.\n\nE4\nE3\nE2\n");
    ASSERT_TRUE(activate_widget(find("relnotesChapter3Button")));
    EXPECT_EQ(text_of("relnotesHeadingText"), "3. Workarounds for Known Bugs.");
    EXPECT_EQ(find("relnotesSectionButton0"), nullptr) << "chapter 3 has no sections";
    ASSERT_TRUE(activate_widget(find("relnotesDismissButton")));
    // Dismissing empties the text but keeps the widget, which is still found here.
    EXPECT_EQ(text_of("relnotesText"), "");
    close_notes();
}

// The heading field is as wide as the notes: a heading with a long
// version text shows whole, and every control of the window is in view.
TEST(ReleaseNotesWindow, HeadingShowsWhole) {
    std::string dir = show_notes("t\n\n3\n4\n5\n6\n\tVersion 4.0.0 of the twelfth of June 2023\n\tVersion 4.1.1\n"
                                 "1. Enhancements and Modifications.\nVersion 4.1.1\nE\n"
                                 "2. Corrected Bugs.\nVersion 4.1.1\nB\n"
                                 "3. Workarounds for Known Bugs.\nVersion all\nW\n");
    ASSERT_NE(dir, "");
    // Pending events are handled before anything is measured, so that the sizes are those of the
    // window as laid out.
    kvxtest::flush_events();
    ASSERT_NE(find("relnotesShell"), nullptr);
    EXPECT_EQ(text_of("relnotesHeadingText"),
              "1. Enhancements and Modifications since version 4.0.0 of the twelfth of June 2023");
    EXPECT_EQ(kvxlayout::text_cut(find("relnotesHeadingText")), "");
    EXPECT_EQ(kvxlayout::layout_faults("release notes", find("relnotesShell")), std::vector<std::string>{});
    ASSERT_TRUE(activate_widget(find("relnotesDismissButton")));
    close_notes();
    remove_tree(dir);
}

}  // namespace
