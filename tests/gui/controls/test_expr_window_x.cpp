// The expressions window on an X server: rows, the defvar lines, the
// settings, and texts that must not become a second command (checked by
// the real engine too).
#include <gtest/gtest.h>

#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/controls/expr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

// The row forms of the window, in order.
std::vector<Widget> row_forms() {
    std::vector<Widget> forms;
    Widget column = named_widget(kvxtest::driver_top, "exprRowColumn");
    // With no window the list is empty, and the at() calls in fill and name_text then throw
    // instead of reading a bad pointer.
    if (!column) return forms;
    WidgetList children = nullptr;
    Cardinal n = 0;
    // Xt hands out its own child array here, which must not be freed. The pointers are copied
    // because Apply can add rows and change that array.
    XtVaGetValues(column, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) forms.push_back(children[i]);
    return forms;
}

// Sets the texts of a row without applying them. A kind is given by the widget name of its menu
// button; without one the row keeps the kind it has.
void fill(int row, const char *name, const char *expr, const char *kind = nullptr) {
    Widget form = row_forms().at(static_cast<std::size_t>(row));
    XmTextFieldSetString(XtNameToWidget(form, "exprNameText"), const_cast<char *>(name));
    XmTextFieldSetString(XtNameToWidget(form, "exprExpressionText"), const_cast<char *>(expr));
    if (kind) {
        Widget menu = XtNameToWidget(form, "exprTypeOptionMenu");
        Widget sub = nullptr;
        XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
        Widget item = XtNameToWidget(sub, kind);
        // Setting the menu history only changes the button that is shown. The callback is called
        // by hand because the program has to learn of the choice as if the user had made it.
        XtVaSetValues(menu, XmNmenuHistory, item, nullptr);
        XtCallCallbacks(item, XmNactivateCallback, nullptr);
    }
}

std::string name_text(int row) {
    char *t = XmTextFieldGetString(XtNameToWidget(row_forms().at(static_cast<std::size_t>(row)), "exprNameText"));
    // The text field returns an allocated copy, so it is copied into the string before being
    // freed.
    std::string s = t;
    XtFree(t);
    return s;
}

// The rows, the settings and the call log are shared by the whole process, so they are reset
// around each test. Capture starts last and stops first, which keeps the commands of the resets
// out of what a test sees.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        expr_reset_window();
        config_free();
        reset_main_settings();
        gui_messages_quiet(true);
        gui_calls().clear();
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        expr_reset_window();
        config_free();
        gui_messages_quiet(false);
    }
    void apply() { ASSERT_TRUE(activate_widget(named_widget(kvxtest::driver_top, "exprApplyButton"))); }
    // Taking the text also empties the capture: each check below expects only the lines sent since
    // the one before.
    std::string sent() { return capture.take(); }
    CommandCapture capture;
};

TEST_F(Expressions, RowsAndDefinitions) {
    exprInit();
    exprShow();
    EXPECT_EQ(row_forms().size(), 5u);
    apply();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_forms().size(), 5u);
    // The spaces around the name are there to be trimmed; after Apply the trimmed name is also
    // back in the field.
    fill(1, "  v  ", "d*2", "exprVectorButton");
    EXPECT_EQ(sent(), "") << "Auto update is off";
    // A name without an expression defines nothing, so this row must not appear in the text sent.
    fill(2, "only a name", "");
    apply();
    EXPECT_EQ(sent(), "defvar \"v\" d*2\n");
    EXPECT_EQ(name_text(1), "v");
    EXPECT_EQ(expr_rows()[1].type, 16);
    // Row 1 still holds "v" from before, so filling the other four leaves no row free.
    for (int r : {0, 2, 3, 4}) fill(r, ("w" + std::to_string(r)).c_str(), "1");
    apply();
    EXPECT_EQ(row_forms().size(), 10u) << "five rows added when all are full";
    // Apply sends all filled rows in row order, including "v", which has not changed since the
    // last Apply.
    EXPECT_EQ(sent(), "defvar \"w0\" 1\ndefvar \"v\" d*2\ndefvar \"w2\" 1\ndefvar \"w3\" 1\ndefvar \"w4\" 1\n");
    main_settings.auto_update = 1;
    // The texts are set before the kind, so the row is complete when the kind's callback applies
    // the window.
    fill(5, "m", "d", "exprMeshButton");
    EXPECT_NE(sent().find("defvar \"m\" d\n"), std::string::npos) << "choosing a kind applies the window";
}

TEST_F(Expressions, SettingsRoundTrip) {
    // Settings count rows from 1, so name3 lands in expr_rows()[2] and the highest number read
    // decides that there are three rows. The entry for row 201 is passed over.
    config_add_entry("expr", "name3", "p");
    config_add_entry("expr", "expr3", "d+1");
    config_add_entry("expr", "type3", "Material");
    config_add_entry("expr", "name201", "ignored");
    config_add_entry("expr", "type1", "Nothing");
    exprInit();
    // Reading the settings already sends the definition, with no window shown and no Apply.
    EXPECT_EQ(sent(), "defvar \"p\" d+1\n");
    ASSERT_EQ(expr_rows().size(), 3u);
    EXPECT_EQ(expr_rows()[2].type, 2);
    // The unknown word "Nothing" leaves row 1 at kind 8, the same as row 2, which has no entry at
    // all.
    EXPECT_EQ(expr_rows()[0].type, 8);
    // Emptied first, so the text checked below holds only what exprWriteConfig puts there.
    config_free();
    exprWriteConfig();
    std::string text = config_format();
    for (const char *line : {"type1", "type2"}) EXPECT_NE(text.find(line), std::string::npos) << text;
    // Rows without a name still save their kind, but no name line.
    EXPECT_EQ(text.find("name1"), std::string::npos) << text;
    expr_reset_window();
    config_free();
    config_parse_text(text.c_str(), text.size());
    exprInit();
    EXPECT_EQ(sent(), "defvar \"p\" d+1\n");
    EXPECT_EQ(expr_rows()[0].type, 8);
    EXPECT_EQ(expr_rows()[1].type, 8);
}

TEST_F(Expressions, TextsNeverRunASecondCommand) {
    EXPECT_TRUE(expr_text_is_safe("d+1"));
    // A semicolon inside quotes is part of a string. Outside them it would end the command, as
    // would a line end, and an open quote could swallow what follows.
    EXPECT_TRUE(expr_text_is_safe("f(\"a;b\")"));
    EXPECT_FALSE(expr_text_is_safe("d; unix touch x"));
    EXPECT_FALSE(expr_text_is_safe("d\nunix touch x"));
    EXPECT_FALSE(expr_text_is_safe("\"d"));
    std::string dir = make_temp_dir();
    std::string touch = "unix touch " + dir + "/injected";
    exprInit();
    exprShow();
    // The quote in the name is escaped, so the semicolons after it stay inside the quoted name.
    fill(0, ("a\";" + touch + ";\"").c_str(), "1");
    // A backslash at the end has to be doubled, or it would escape the closing quote.
    fill(1, "b\\", "2");
    // An expression is sent without quotes, so it cannot be made harmless by escaping; the row is
    // refused with a message and the other two are still sent.
    fill(2, "c", ("3;" + touch).c_str());
    apply();
    std::string lines = sent();
    EXPECT_EQ(lines, "defvar \"a\\\";" + touch + ";\\\"\" 1\ndefvar \"b\\\\\" 2\n");
    bool refused = false;
    for (const std::string &c : gui_calls()) refused = refused || c.find("\"c\" holds") != std::string::npos;
    EXPECT_TRUE(refused);
    FILE *f = std::fopen((dir + "/script.kvx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((lines + "quit\n").c_str(), f);
    std::fclose(f);
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The touch command would leave this file behind, so stat has to fail.
    struct stat st;
    EXPECT_NE(stat((dir + "/injected").c_str(), &st), 0) << "the engine ran a second command: " << r.out;
}

}  // namespace
