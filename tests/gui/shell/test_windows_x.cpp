// The front end's windows in this process on an X server, without an
// engine: the converters, the main window's widgets and menus, the message,
// output, command-log and command-line windows and the notepad.  Widgets
// are found by name and driven through their callbacks.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/shell/call_trace.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The segments of a compound string as "TEXT/TAG/L|R" and "sep" after a
// segment that has one.
Strings components(XmString s) {
    // A null or unreadable string gives an empty list when no context can be made, so a comparison
    // against expected segments then fails plainly.
    Strings out;
    XmStringContext context;
    if (!XmStringInitContext(&context, s)) return out;
    char *text = nullptr;
    XmStringCharSet tag = nullptr;
    XmStringDirection direction;
    Boolean separator = False;
    while (XmStringGetNextSegment(context, &text, &tag, &direction, &separator)) {
        std::string t = tag ? tag : "";
        // The tag's real spelling belongs to Motif, so it is shown as "default" to keep the
        // expected lists readable.
        if (t == XmFONTLIST_DEFAULT_TAG) t = "default";
        out.push_back(std::string(text ? text : "") + "/" + t + "/" + (direction == XmSTRING_DIRECTION_R_TO_L ? "R" : "L"));
        if (separator) out.push_back("sep");
        // XmStringGetNextSegment hands over newly allocated text and tag for each segment. Both
        // are freed here and set back to null before the next round, so nothing from one segment
        // can be read again as part of the next.
        XtFree(text);
        XtFree(tag);
        text = nullptr;
        tag = nullptr;
    }
    XmStringFreeContext(context);
    return out;
}

// ---- the "::" syntax ----

struct SyntaxCase {
    // The text is given without the leading "::" that text_to_xmstring looks for, so "::#bold" in
    // a resource becomes "#bold" here.
    const char *text;
    Strings segments;  // "TAG|sep|R|TEXT" per segment ("-" for no tag or no text)
};

// The has_tag and has_text flags decide between a value and "-", so a segment that carries nothing
// but a separator reads "-|sep|L|-" and stays distinct from one with empty text, "-|sep|L|".
std::string describe(const CompoundSegment &s) {
    return (s.has_tag ? s.tag : "-") + "|" + (s.separator ? "sep" : "") + "|" + (s.right_to_left ? "R" : "L") + "|" +
           (s.has_text ? s.text : "-");
}

TEST(CompoundSyntax, Segments) {
    // Options gather until a quoted text closes the segment, so :t:r"x" is one segment with both
    // marks. A second tag closes the first one without text, as :f does with an earlier :t. Text
    // that starts with no quote, tag or option is taken whole, an unknown escape such as \q keeps
    // just its letter, and an unknown option is skipped.
    const SyntaxCase cases[] = {
        {"\"Active\"", {"-||L|Active"}},
        {":t\"one\":t\"two\":t\"three\"", {"-|sep|L|one", "-|sep|L|two", "-|sep|L|three"}},
        {"#bold\"big\"\"plain\"", {"bold||L|big", "-||L|plain"}},
        {":r\"left\"\"right\"", {"-||R|left", "-||L|right"}},
        {":t:r\"x\"", {"-|sep|R|x"}},
        {"\"a \\\"quoted\\\" word\"", {"-||L|a \"quoted\" word"}},
        {"\"line\\nbreak\\ttab\\q\"", {"-||L|line\nbreak\ttabq"}},
        {"\"# and : are plain\"", {"-||L|# and : are plain"}},
        {"#a#b\"x\"", {"a||L|-", "b||L|x"}},
        {":t:f\"x\"", {"-|sep|L|-", "-||L|x"}},
        {"plain rest :t \"of it\"", {"-||L|plain rest :t \"of it\""}},
        {"\"open to the end", {"-||L|open to the end"}},
        {"\"ends in \\", {"-||L|ends in \\"}},
        {":x\"skipped option\"", {"-||L|skipped option"}},
    };
    for (const SyntaxCase &c : cases) {
        Strings got;
        for (const CompoundSegment &s : parse_compound_syntax(c.text)) got.push_back(describe(s));
        // Whole lists are compared, so a surplus or missing segment fails as well as a wrong one.
        EXPECT_EQ(got, c.segments) << c.text;
    }
}

TEST(CompoundSyntax, TableItemsSplitOutsideQuotesAndEscapes) {
    // Commas and newlines both divide items, and blanks around an item stay. The quotes and the
    // backslash are left in place, because each item is still to be parsed on its own: "c,d" keeps
    // its quotes and e\,f its backslash.
    EXPECT_EQ(split_xmstring_table("a, b ,\"c,d\",e\\,f\ng"),
              (Strings{"a", " b ", "\"c,d\"", "e\\,f", "g"}));
    // An empty text is one empty item, not a table without items.
    EXPECT_EQ(split_xmstring_table(""), (Strings{""}));
}

TEST(Converters, CompoundStringComponents) {
    // Tag and direction last for one segment: after the bold "big", "next" is back at the default
    // tag, and after the right-to-left "back", "fore" runs left to right again.
    XmString s = text_to_xmstring("::#bold\"big\":t\"next\":r\"back\"\"fore\"");
    EXPECT_EQ(components(s), (Strings{"big/bold/L", "next/default/L", "sep", "back/default/R", "fore/default/L"}));
    XmStringFree(s);
    // Without the leading "::" the text is taken literally. Just the presence of a separator is
    // checked, not how the two lines are cut into segments.
    s = text_to_xmstring("two\nlines");
    Strings plain = components(s);
    EXPECT_NE(std::find(plain.begin(), plain.end(), "sep"), plain.end()) << "a newline gives a separator";
    XmStringFree(s);
}

TEST(Converters, ResourcesKeepPointerAndPixelWidths) {
    // The label is created but not managed, so it serves as the widget to convert for without
    // appearing in the main window.
    Widget label = XtVaCreateWidget("convLabel", xmLabelWidgetClass, main_shell_widget(), nullptr);
    int ok = 0;
    // An XmString is a pointer and travels in an XtArgVal. If the converter or its caller cut it
    // to the width of an int, the cast back would give a wrong address on a 64-bit platform.
    XtArgVal v = convert_resource(label, ":::t\"Active\"\"window\"", XmRXmString, 0, &ok);
    ASSERT_EQ(ok, 1);
    XmString s = reinterpret_cast<XmString>(v);
    EXPECT_EQ(components(s), (Strings{"Active/default/L", "sep", "window/default/L"}));
    // The label widget takes its own copy of the string, which is why the caller's can be freed
    // straight after.
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);  // converted without a cache: the caller's
    XtArgVal pixel = convert_resource(label, "Magenta", XtRPixel, 0, &ok);
    ASSERT_EQ(ok, 1);
    XColor exact, screen;
    Display *d = XtDisplay(label);
    // XAllocNamedColor returns the screen's colour before the exact one. Its pixel is what the
    // server really allocated for Magenta, so it must equal the converter's result.
    ASSERT_TRUE(XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), "Magenta", &screen, &exact));
    EXPECT_EQ(static_cast<unsigned long>(pixel), screen.pixel);
    // Each item is converted by itself, so a plain item and one in the "::" syntax can stand in
    // the same table. A null entry ends it.
    XtArgVal table = convert_resource(label, "one,::\"two\"", XmRXmStringTable, 0, &ok);
    ASSERT_EQ(ok, 1);
    auto items = reinterpret_cast<XmStringTable>(table);
    ASSERT_NE(items[0], nullptr);
    ASSERT_NE(items[1], nullptr);
    EXPECT_EQ(items[2], nullptr);
    // The strings and the array that holds them are separate allocations, and the items have to go
    // first while the array can still be read.
    XmStringFree(items[0]);
    XmStringFree(items[1]);
    XtFree(reinterpret_cast<char *>(items));
    // ok still holds 1 from the conversion before, so the 0 below shows that a failed conversion
    // really writes it.
    convert_resource(label, "no such colour name", XtRPixel, 0, &ok);
    EXPECT_EQ(ok, 0);
    XtVaGetValues(label, XmNwidth, &ok, nullptr);
    XtTranslations t = no_button3_translations(label);
    EXPECT_NE(t, nullptr);
    XtDestroyWidget(label);
}

TEST(Converters, DestinationNarrowerThanAPointerIsRefused) {
    Display *d = XtDisplay(top);
    char text[] = "label";
    // An XrmValue for a string counts the terminating null, so "label" has size 6.
    XrmValue from = {sizeof text, text};
    unsigned int narrow = 0;
    // Offers four bytes where a pointer is needed, eight on a 64-bit platform. By the Xt converter
    // convention the answer is False, with the needed size put in to.size, and the short buffer
    // must not be written past its end.
    XrmValue to = {4, reinterpret_cast<XPointer>(&narrow)};
    Cardinal none = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cvtStringToXmString(d, nullptr, &none, &from, &to, nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(to.size, sizeof(XmString)) << "the size a caller must give";
    XmString wide = nullptr;
    // The same conversion succeeds once the destination has the width of a pointer, and the result
    // is stored through to.addr into wide.
    to = {sizeof wide, reinterpret_cast<XPointer>(&wide)};
    ASSERT_TRUE(cvtStringToXmString(d, nullptr, &none, &from, &to, nullptr));
    EXPECT_EQ(components(wide), (Strings{"label/default/L"}));
    XmStringFree(wide);
    XmStringTable table = nullptr;
    char items[] = "a,b";
    from = {sizeof items, items};
    to = {sizeof table, reinterpret_cast<XPointer>(&table)};
    ASSERT_TRUE(cvtStringToXmStringTable(d, nullptr, &none, &from, &to, nullptr));
    EXPECT_EQ(components(table[1]), (Strings{"b/default/L"}));
    EXPECT_EQ(table[2], nullptr);
    // Walks to the null entry that ends the table, so the loop needs no count, and then frees the
    // array itself.
    for (XmStringTable t = table; *t; ++t) XmStringFree(*t);
    XtFree(reinterpret_cast<char *>(table));
}

TEST(Support, WidgetsFromNames) {
    testing::internal::CaptureStdout();
    // The list may have brackets and blanks around its names. An unknown name is reported and
    // leaves no hole: of three names two are found, in slots 0 and 1, and slot 2 holds the null
    // that ends the array.
    Widget *found = widgets_from_names(find("mainDrawButton"), "testCB", "[ mainOpenButton , nosuch,mainDrawButton ]");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(found[0], nullptr);
    EXPECT_STREQ(XtName(found[0]), "mainOpenButton");
    ASSERT_NE(found[1], nullptr);
    EXPECT_STREQ(XtName(found[1]), "mainDrawButton");
    EXPECT_EQ(found[2], nullptr);
    EXPECT_EQ(out, "Callback Error (testCB):\n\tCannot find widget *nosuch\n");
    // Just the array belongs to the caller; the widgets in it stay part of the main window.
    XtFree(reinterpret_cast<char *>(found));
    EXPECT_EQ(top_level_ancestor(find("mainDrawButton")), top);
}

TEST(Support, ResourceLinesAndLookups) {
    const char *lines[] = {"Shell*quoteLabel.foreground: Magenta", "Shell.width: 44", nullptr};
    // The first argument is put before each line without a dot, so "kvxTest" and "Shell.width"
    // together answer for kvxTestShell.
    add_resource_lines("kvxTest", top, lines);
    // Each entry gives program, path, sub-name, resource and the value to fill in. The first is
    // found through the loose "*" binding although the path has a "form" level that the line
    // doesn't mention. The third matches nothing and gets an empty value.
    ResourceLookup table[] = {{"korvex", "kvxTestShell.form", "quoteLabel", "foreground", ""},
                              {"korvex", "kvxTestShell", "", "width", ""},
                              {"korvex", "", "", "nosuch", ""},
                              {"korvex", nullptr, "", "width", "untouched"}};
    fetch_resources(top, table);
    EXPECT_STREQ(table[0].value, "Magenta");
    EXPECT_STREQ(table[1].value, "44");
    EXPECT_STREQ(table[2].value, "");
    EXPECT_STREQ(table[3].value, "untouched") << "the table ends at an entry without path";
    // Offers 55 for a width that is already 44. Existing entries must win, or built-in lines would
    // replace what was loaded before them.
    const char *keep[] = {"Shell.width: 55", nullptr};
    add_resource_lines("kvxTest", top, keep);
    fetch_resources(top, table);
    EXPECT_STREQ(table[1].value, "44") << "entries already there are not overridden";

    Widget draw = find("mainDrawButton");
    // Each row gives window, sub-name, resource and value. The rows cover a named window with and
    // without a sub-name, another window, and no window at all, so the two modes below can be told
    // apart.
    const DefaultResource defaults[] = {{"pcForm", "minLabel", "background", "red"},
                                        {"pcForm", "", "foreground", "blue"},
                                        {"isoForm", "", "foreground", "green"},
                                        {"", "", "borderWidth", "3"},
                                        {"pcForm", "", "height", nullptr}};
    // Mode 1 picks the rows of the window "pcForm" and stores them below the widget's full path as
    // they are. Mode 0 puts the given name in front instead, so the isoForm row ends up as
    // extra.isoForm.foreground and the row without a window as extra.borderWidth.
    add_default_resources(draw, defaults, 5, "pc", 1);
    add_default_resources(draw, defaults, 5, "extra", 0);
    XrmDatabase db = XtDatabase(XtDisplay(top));
    // Asks the display's database directly by the full widget path, the same place that widgets
    // created later read from. The name is passed as the class too, and "none" marks a missing
    // entry, which an empty string could not.
    auto lookup = [&](const char *name) {
        char *type = nullptr;
        XrmValue v;
        std::string n = std::string("korvex.mainShell.mainForm.mainPlotsFrame.mainPlotsForm.mainDrawButton.") + name;
        return XrmGetResource(db, n.c_str(), n.c_str(), &type, &v) ? std::string(v.addr) : std::string("none");
    };
    EXPECT_EQ(lookup("pcForm.minLabel.background"), "red");
    EXPECT_EQ(lookup("pcForm.foreground"), "blue");
    EXPECT_EQ(lookup("isoForm.foreground"), "none") << "mode 1 takes the named window's entries only";
    EXPECT_EQ(lookup("extra.isoForm.foreground"), "green");
    EXPECT_EQ(lookup("extra.borderWidth"), "3");
    EXPECT_EQ(lookup("extra.pcForm.background"), "none") << "mode 0 skips entries with sub-names";
}

// ---- main window ----

TEST(MainWindow, TitleLimitsAndNames) {
    char *title = nullptr;
    int min_width = 0, max_width = 0;
    XtVaGetValues(main_shell_widget(), XmNtitle, &title, XmNminWidth, &min_width, XmNmaxWidth, &max_width, nullptr);
    EXPECT_STREQ(title, "Korvex 4.1.1");
    // Equal minimum and maximum widths keep the window from being resized sideways.
    EXPECT_EQ(min_width, 371);
    EXPECT_EQ(max_width, 371);
    // A last part of 0 is dropped from the title, so 4.2.0 shows as 4.2 while 4.1.1 stays whole.
    EXPECT_EQ(main_window_title("4.1.1"), "Korvex 4.1.1");
    EXPECT_EQ(main_window_title("4.2.0"), "Korvex 4.2");
    const char *names[] = {
        "mainForm", "mainNotepadFrame", "mainNotepadForm", "mainNotepadScrolledWindow", "mainNotepadInnerForm",
        "mainPlotsFrame", "mainPlotsForm", "mainHidePlotButton", "mainApplyOperatorsToggle", "mainMaintainLimitsForm",
        "mainMaintainLimitsLabel", "mainMaintainDataToggle", "mainMaintainViewToggle", "mainReplaceUpdateForm",
        "mainAutoUpdateToggle", "mainReplacePlotsToggle", "mainOperatorAttribsMenuBar",
        "mainOperatorAttribsCascadeButton", "mainOperatorsMenuBar", "mainOperatorsCascadeButton",
        "mainVariablesFrame", "mainVariablesLabel", "mainPlotAttribsMenuBar", "mainPlotAttribsCascadeButton",
        "mainPlotsMenuBar", "mainPlotsCascadeButton", "mainActivePlotsLabel", "mainActivePlotsList",
        "mainDeletePlotButton", "mainDrawButton", "mainActiveWindowForm", "mainWindowMenuBar",
        "mainWindowCascadeButton", "mainWindowLabel", "mainFilesFrame", "mainFilesForm", "mainSelectedFileList",
        "mainTimeText", "mainTimeScale", "mainVCRControlsForm", "mainFAdvButton", "mainPlayButton", "mainStopButton",
        "mainBackButton", "mainFRevButton", "mainSelectedFilesLabel", "mainOverlayButton", "mainReplaceButton",
        "mainOpenButton", "mainOutputButton", "mainStopWatchDrawingA", "mainMenuBar", "mainFileCascadeButton",
        "mainControlsCascadeButton", "mainExtraCascadeButton", "mainHelpCascadeButton", "mainWindowCascadeButton1",
        "mainSelectFileButton", "mainQuitButton", "mainSpeciesButton", "mainCliButton", "mainCreditsButton",
        "mainLayoutCascadeButton", "main4x4Button", "mainSegmentAttribsButton", "mainRemoveAllButton",
        "mainVecAttribsButton", "mainBlockButton", "mainVectorButton", "mainWindowButton0", "mainWindowButton15"};
    // Callbacks such as those using widgets_from_names reach widgets by name, so a renamed widget
    // breaks them at run time and not at compile time. The loop goes on after a failure and prints
    // each missing name.
    for (const char *n : names) EXPECT_NE(find(n), nullptr) << n;
    XmString two_lines = nullptr;
    // Reading a label's string gives the caller a copy, which is why it is freed below.
    XtVaGetValues(find("mainWindowLabel"), XmNlabelString, &two_lines, nullptr);
    EXPECT_EQ(components(two_lines), (Strings{"Active/default/L", "sep", "window/default/L"}));
    XmStringFree(two_lines);
    EXPECT_EQ(label_text(find("mainPrintButton")), "Print window");
    EXPECT_EQ(label_text(find("mainCLIButton")), "Command Line Interface . . .");
}

TEST(MainWindow, StartsInsensitiveWhereNoFileIsOpen) {
    for (const char *n : {"mainOpenButton", "mainReplaceButton", "mainOverlayButton", "mainTimeScale", "mainTimeText",
                          "mainFRevButton", "mainBackButton", "mainStopButton", "mainPlayButton", "mainFAdvButton",
                          "mainPlotsMenuBar", "mainOperatorsMenuBar"})
        EXPECT_FALSE(XtIsSensitive(find(n))) << n;
    EXPECT_TRUE(XtIsSensitive(find("mainDrawButton")));
    // Buttons count from 0 and windows from 1, so button 0 stands for window 1. The buttons up to
    // 15 exist from the start, but a button is managed just when its window is open.
    EXPECT_TRUE(XtIsManaged(find("mainWindowButton0")));
    EXPECT_FALSE(XtIsManaged(find("mainWindowButton1")));
}

TEST_F(Commands, MenuEntriesSendTheirLines) {
    activate("mainPrintButton");
    // sent() returns what has come since the last call, so each expectation covers one step and
    // leaves nothing over for the next.
    EXPECT_EQ(sent(), "winset 1;printwin\n");
    activate("mainSaveButton");
    EXPECT_EQ(sent(), "winset 1;savewin\n");
    activate("main2x2Button");
    // Window 1 exists already, so the 2x2 layout creates windows 2 to 4, and each gets its
    // standard light lines directly after its winset.
    EXPECT_EQ(sent(), "winnum 4\nwinset 2 nocopy\n" + standard_light_lines() + "winset 3 nocopy\n" +
                          standard_light_lines() + "winset 4 nocopy\n" + standard_light_lines());
    EXPECT_TRUE(XtIsManaged(find("mainWindowButton3"))) << "windows 2 to 4 opened";
    EXPECT_FALSE(XtIsManaged(find("mainWindowButton4")));
    activate("mainWindowButton2");
    // Button 2 is window 3. Choosing it also brings the window back from its icon.
    EXPECT_EQ(sent(), "winset 3\nwindeicon 3\n");
    EXPECT_EQ(active_window, 3);
    // Makes window 1 the active one again before the remaining entries are tried, since commands
    // are sent for the active window.
    set_active_window(1, 0);
    activate("mainUserButton");
    activate("mainIsoAttribsButton");
    activate("mainLineOutAttribsButton");
    activate("mainCliButton");
    activate("mainSaveSettingsButton");
    // Takes a copy of the recorded calls, so that the checks further down see them as they are at
    // this point.
    Strings calls = gui_calls();
    Widget iso = XtNameToWidget(top, "isoShell");
    ASSERT_NE(iso, nullptr) << "the contour window is shown";
    // Each window opened here is popped down again so that it isn't left on the screen for the
    // tests that follow.
    XtPopdown(iso);
    Widget lineout = XtNameToWidget(top, "lineoutShell");
    ASSERT_NE(lineout, nullptr) << "the line-out window is shown";
    XtPopdown(lineout);
    for (const char *c : {"show_message 0 KORVEXURLHOME is not set. This must be set for Netscape to access Korvex "
                          "manuals.  Contact the Korvex team to let them know this variable isn't set."})
        EXPECT_NE(std::find(calls.begin(), calls.end(), c), calls.end()) << c;
    Widget question = XtNameToWidget(top, "*queryMessageText");
    ASSERT_NE(question, nullptr);
    char *text = XmTextGetString(question);
    EXPECT_STREQ(text, "Do you want to save your settings?  This wipes out previous settings.");
    XtFree(text);
    EXPECT_EQ(label_text(XtNameToWidget(top, "*queryMessageLabel")), "Query") << "a question, not an error";
    // The question stays pending until it is answered. Answering no clears it without saving
    // settings, and the count of 0 shows that no other question was waiting behind it.
    answer_no(nullptr, nullptr, nullptr);
    EXPECT_EQ(query_pending_count(), 0);
    errorDismissCB(nullptr, nullptr, nullptr);  // the manual's message
    Widget cli = XtNameToWidget(top, "cliShell");
    ASSERT_NE(cli, nullptr);
    XtPopdown(cli);
}

TEST_F(Commands, TogglesFollowAndSend) {
    Widget view = find("mainMaintainViewToggle");
    // The last argument True makes the toggle run its callbacks as a click would; with False just
    // its look would change and nothing would be sent.
    XmToggleButtonSetState(view, True, True);
    EXPECT_EQ(main_settings.maintain_view, 1);
    XmToggleButtonSetState(view, False, True);
    // The toggle and the command run opposite ways: keeping the view means autoscaling is off, so
    // True sends "view=off" and False sends "view=on".
    EXPECT_EQ(sent(), "autoscale view=off\nautoscale view=on\n");
    XmToggleButtonSetState(find("mainMaintainDataToggle"), True, True);
    EXPECT_EQ(sent(), "autoscale data=off\n");
    XmToggleButtonSetState(find("mainMaintainDataToggle"), False, True);
    // Throws away the line from switching back, so that the Auto update check starts from nothing
    // sent.
    sent();
    XmToggleButtonSetState(find("mainAutoUpdateToggle"), True, True);
    EXPECT_EQ(sent(), "") << "no window created and nothing undrawn";
    XmToggleButtonSetState(find("mainAutoUpdateToggle"), False, True);
}

TEST_F(Commands, ViewModeAndMenuMessages) {
    // Starts from the default settings, because the single line expected below spells out each
    // mode.
    reset_main_settings();
    send_view_mode();
    EXPECT_EQ(sent(), "winset 1; fullframe off; spinmode off;navigate bbox; perspective off; ");
    // The handler takes a non-const char pointer, so the lines are arrays that can be written to
    // and not string literals.
    char full[] = "menu fullframe=on\n", nav[] = "menu navigate=normal\n", bad[] = "menu perspective=maybe\n",
         inv[] = "menu invert, winset=3\n", none[] = "menu nothing here\n";
    for (char *line : {full, nav, bad, inv, none}) proc_menu_message(line);
    // "navigate=normal" clears the bounding-box mode set by default. "perspective=maybe" is
    // neither on nor off and leaves the setting at 0. The invert line acts on the window it names,
    // 3, and the last line matches nothing and is ignored.
    EXPECT_EQ(main_settings.full_frame, 1);
    EXPECT_EQ(main_settings.navigate_bbox, 0);
    EXPECT_EQ(main_settings.perspective, 0);
    EXPECT_EQ(gui_calls(), (Strings{"paletteSwapColors 3"}));
    EXPECT_EQ(sent(), "") << "menu messages send nothing back";
    reset_main_settings();
}

TEST_F(Commands, PlotListButtons) {
    // Points window 1 at file 0, which the next lines make true by emptying the list of open files
    // and adding one.
    window_table[1].current_file = 0;
    clear_open_files();
        append_open_file("/d", "f.brk");
    add_plot(0, PLOT_PC, "p");
    add_plot(0, PLOT_MESH, "m");
    Widget list = find("mainActivePlotsList");
    int items = 0;
    XtVaGetValues(list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 2);
    // With Auto update off the new plots wait for Draw, which stands out
    // until it has drawn them.
    auto draw_stands_out = [] {
        Pixel background = 0, armed = 0;
        XtVaGetValues(find("mainDrawButton"), XmNbackground, &background, XmNarmColor, &armed, nullptr);
        // The button is made to stand out by giving it its armed colour as background, so equal
        // pixels mean that plots are waiting.
        return background == armed;
    };
    EXPECT_TRUE(draw_stands_out());
    activate("mainDrawButton");
    EXPECT_FALSE(draw_stands_out());
    // Draw sends the waiting plots in the order they were added, each with its attributes before
    // its plot command, and one redraw at the end.
    EXPECT_EQ(sent(), "winset 1\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\",pop=off;\nplot pc;\nmesh lc=1,ls=solid,lt=1,legend=on,err=0,var=\"m\",ptsize=0.05,opaque=true,pop=off;\nplot mesh;\nredraw\n");
    activate("mainHidePlotButton");
    // Nothing has been picked in the list by hand yet, and the button acts on the later of the two
    // plots, the mesh.
    EXPECT_EQ(sent(), "winset 1;hide mesh1\n");
    // List positions count from 1, so this picks the pc plot. The True runs the selection
    // callback, which carries the choice over to the plot records that the delete button works
    // from.
    XmListSelectPos(list, 1, True);
    activate("mainDeletePlotButton");
    EXPECT_EQ(sent(), "winset 1; delete pc1;\n");
    XtVaGetValues(list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 1);
    // Marks the remaining mesh plot in its record and deletes it, so that the next test finds
    // window 1 without plots. The list widget is brought into line separately.
    window_table[1].plots->selected = 1;
    delete_selected_plots();
    refresh_plot_list();
}

TEST(MainWindow, WindowHasPlotTypeByCodes) {
    reset_main_settings();
    main_settings.apply_operators = 0;
    PlotRecord *a = add_plot(0, PLOT_PC, "slice");
    // The variable's own name holds the word; its chain has no operator.
    a->operators->next = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    // calloc leaves the node's next pointer null, so the chain ends here and free_operator_chain
    // stops after this one node.
    a->operators->next->type = OP_VARIABLE;
    free_operator_chain(a->operators->next);
    // The node is already freed, so the link to it must go before anything walks the chain again.
    a->operators->next = nullptr;
    EXPECT_TRUE(window_has_plot_type(1, 0, PLOT_PC)) << "one plot of the type";
    // The second argument chooses what is looked for: 0 a plot type, 1 an operator. The comparison
    // goes by code and not by text, so the name "slice" must not count as OP_OSLICE.
    EXPECT_FALSE(window_has_plot_type(1, 1, OP_OSLICE)) << "a variable named slice is no slice operator";
    a->selected = 1;
    delete_selected_plots();
    refresh_plot_list();
    reset_main_settings();
}

// ---- message window ----

// Whether the count of further messages shows; hidden, it keeps its place.
bool more_label_shown() {
    Boolean mapped = False;
    XtVaGetValues(find("errorNErrorsLabel"), XmNmappedWhenManaged, &mapped, nullptr);
    return XtIsManaged(find("errorNErrorsLabel")) && mapped;
}

TEST(MessageWindow, CountsUntilDismissed) {
    gui_output_text().clear();
    show_message(0, "one");
    show_message(0, "two");
    show_message(0, "three");
    // The window keeps showing the first message and counts the others: three pending gives "2
    // more messages." Each one is written to the output at once, so those not shown can still be
    // read there.
    EXPECT_EQ(error_window_pending(), 3);
    EXPECT_EQ(label_text(find("errorNErrorsLabel")), "2 more messages.");
    EXPECT_TRUE(more_label_shown());
    char *text = XmTextGetString(find("errorErrorMessageText"));
    EXPECT_STREQ(text, "one");
    XtFree(text);
    EXPECT_EQ(gui_output_text(), "Error: one\nError: two\nError: three\n");
    // One dismissal closes the window for all three messages. The next message therefore starts a
    // new count and appears itself, without the label for further ones.
    activate("errorDismissButton");
    EXPECT_EQ(error_window_up(), 0);
    show_message(0, "four");
    text = XmTextGetString(find("errorErrorMessageText"));
    EXPECT_STREQ(text, "four");
    XtFree(text);
    EXPECT_FALSE(more_label_shown());
    activate("errorDismissButton");
}

TEST(MessageWindow, WarningsOffAreOnlyLogged) {
    // With the preference off a warning goes to the output and leaves the window and its count
    // alone. It is switched on again below, for the second half and for later tests.
    pref_display_warnings = 0;
    gui_output_text().clear();
    show_message(1, "quiet");
    EXPECT_EQ(error_window_pending(), 0);
    EXPECT_EQ(gui_output_text(), "Warning: quiet\n");
    pref_display_warnings = 1;
    show_message(1, "loud");
    EXPECT_EQ(label_text(find("errorErrorLabel")), "Warning!");
    activate("errorDismissButton");
}

TEST(MessageWindow, UpdateMessageOffersReleaseNotes) {
    // The first argument is the kind of message: 0 an error, 1 a warning, 2 a notice. The notice
    // brings up the release notes button.
    show_message(2, "Korvex has been updated to 4.1.1.");
    EXPECT_TRUE(XtIsManaged(find("errorReleaseNotesButton")));
    EXPECT_EQ(label_text(find("errorErrorLabel")), "Message!");
    gui_calls().clear();
    // Without this variable no notes file can be found, so the result doesn't depend on the
    // machine's own installation.
    unsetenv("VEZODURIVA");
    activate("errorReleaseNotesButton");
    // The release notes window opens, here without a notes file.
    EXPECT_EQ(gui_calls(),
              (Strings{"show_message 0 Unable to find the file containing the release notes.  Check that the "
                       "environment variable VEZODURIVA has been set properly."}));
    EXPECT_FALSE(XtIsManaged(find("errorReleaseNotesButton")));
    activate("errorDismissButton");
}

// ---- output, command log, command line ----

TEST(OutputWindow, BlankLinesIgnoredNewTextFlagged) {
    output_indicator_reset();
    gui_output_text().clear();
    // Text made up of blanks, tabs and newlines is dropped whole: it is not stored and does not
    // raise the flag for new output.
    output_append_text("  \t\n");
    EXPECT_EQ(gui_output_text(), "");
    EXPECT_EQ(output_indicator_state(), 0);
    output_append_text("engine says hi\n");
    EXPECT_EQ(output_indicator_state(), 1);
    char *text = XmTextGetString(find("outputText"));
    // Looks for the line anywhere, since the widget may still hold output from earlier tests; just
    // the recorded text was cleared.
    EXPECT_NE(std::strstr(text, "engine says hi\n"), nullptr);
    XtFree(text);
    activate("mainOutputButton");
    activate("outputDismissButton");
    // Showing the window and closing it counts as having seen the text, so the flag is down again.
    EXPECT_EQ(output_indicator_state(), 0);
}

TEST(CommandLog, ReceivesQueuedTextWhileHidden) {
    Widget log = find("commandText");
    ASSERT_NE(log, nullptr);
    XmTextSetString(log, const_cast<char *>(""));
    int idle = engine_idle;
    engine_idle = 0;  // nothing is written while the engine is busy
    // The first command has no newline, and the log shows both joined exactly as they were queued,
    // with nothing put between them.
    send_command("winset 1;");
    send_command("redraw\n");
    engine_idle = idle;
    char *text = XmTextGetString(log);
    EXPECT_STREQ(text, "winset 1;redraw\n");
    XtFree(text);
    // The two commands were queued while the engine was marked busy. They are dropped here so that
    // they don't turn up in a later test.
    reset_command_queue();
}

TEST_F(Commands, CommandLineSendsWithBlanksForBackslashes) {
    cliShow();
    Widget field = find("cliTextField");
    ASSERT_NE(field, nullptr);
    // The text typed is echo a\b with a single backslash. It goes out with a blank in its place
    // and a newline added, and the history shows the line as sent, not as typed.
    XmTextFieldSetString(field, const_cast<char *>("echo a\\b"));
    XtCallCallbacks(field, XmNactivateCallback, nullptr);
    EXPECT_EQ(sent(), "echo a b\n");
    char *history = XmTextGetString(find("cliText"));
    EXPECT_STREQ(history, "echo a b\n");
    XtFree(history);
    char *left = XmTextFieldGetString(field);
    // The field is emptied after sending, ready for the next command.
    EXPECT_STREQ(left, "");
    XtFree(left);
}

TEST(CommandLine, PostAndUnpost) {
    cliShow();
    activate("cliPostButton");
    // Posting is carried through by the event loop, so pending events are handled before the
    // result is looked at.
    flush_events();
    EXPECT_EQ(notepad_position(CLI_NOTEPAD_KEY), 1);
    // Searches below the notepad's form, so that a match proves the field is there and not in a
    // window of its own.
    Widget posted_field = XtNameToWidget(main_notepad_form(), "*cliTextField");
    ASSERT_NE(posted_field, nullptr);
    // The parent of the history text is unmanaged while posted, so the notepad shows the command
    // field without the history. Unposting has to bring it back, as checked further down.
    EXPECT_FALSE(XtIsManaged(XtParent(XtNameToWidget(main_notepad_form(), "*cliText"))));
    EXPECT_EQ(label_text(XtNameToWidget(main_notepad_form(), "*cliPostButton")), "Unpost");
    EXPECT_NE(XtNameToWidget(main_notepad_form(), "mainWindowLabel1"), nullptr);
    XtCallCallbacks(XtNameToWidget(main_notepad_form(), "*cliPostButton"), XmNactivateCallback, nullptr);
    flush_events();
    // A position of -1 means that the key is not on the notepad.
    EXPECT_EQ(notepad_position(CLI_NOTEPAD_KEY), -1);
    Widget shell = find("cliShell");
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(XtIsManaged(XtParent(XtNameToWidget(shell, "*cliText"))));
    cliDismissCB(nullptr, nullptr, nullptr);
}

// ---- notepad ----

Widget make_form(Widget parent) { return XtVaCreateWidget("testPostedForm", xmFormWidgetClass, parent, nullptr); }

// Takes the first entry off until none is left, which ends because each unpost removes its entry
// from the list. The notepad is shared by the tests, so each one here begins and ends with this.
void unpost_all() {
    while (NotepadEntry *e = notepad_first()) notepad_unpost(e->key, nullptr);
    flush_events();
}

// Gives key, position and an "s" for a separator, in list order: "102@2s" is key 102 in second
// place with a separator above it. The first entry has none.
Strings order() {
    Strings keys;
    for (NotepadEntry *e = notepad_first(); e; e = e->next)
        keys.push_back(std::to_string(e->key) + "@" + std::to_string(e->position) + (e->separator ? "s" : ""));
    return keys;
}

TEST(Notepad, UnpostingTheMiddleAndTheFirst) {
    unpost_all();
    notepad_post(101, "One", make_form);
    notepad_post(102, "Two", make_form);
    notepad_post(103, "Three", make_form);
    EXPECT_EQ(order(), (Strings{"101@1", "102@2s", "103@3s"}));
    // Taking out the middle entry closes the gap, so 103 moves from position 3 to 2. Its separator
    // had hung below the removed form and must be attached to the one before, or it would refer to
    // a form that is gone.
    notepad_unpost(102, nullptr);
    EXPECT_EQ(order(), (Strings{"101@1", "103@2s"}));
    Widget above = nullptr;
    XtVaGetValues(notepad_first()->next->separator, XmNtopWidget, &above, nullptr);
    EXPECT_EQ(above, notepad_first()->form) << "the third's separator sits under the first's form";
    // The entry that becomes first gives up its separator, and its label is attached to the top of
    // the notepad instead.
    notepad_unpost(101, nullptr);
    EXPECT_EQ(order(), (Strings{"103@1"}));
    unsigned char attachment = 0;
    XtVaGetValues(notepad_first()->label, XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
    // Posting at a position puts the entry before the one already there but doesn't move the
    // others on, so both read 1 until notepad_renumber counts them afresh.
    notepad_post_at(1, 104, "Four", make_form);
    EXPECT_EQ(order(), (Strings{"104@1", "103@1s"}));
    notepad_renumber();
    EXPECT_EQ(notepad_position(103), 2);
    EXPECT_EQ(notepad_position(999), -1);
    unpost_all();
}

TEST(Notepad, StartUpPositionsAreRestored) {
    unpost_all();
    // Entries are posted out of order, 3 then 1 then 2, and must end up sorted by position. C
    // comes first into an empty notepad and still needs a separator once A and B stand above it.
    notepad_post_at(3, 201, "C", make_form);
    notepad_post_at(1, 202, "A", make_form);
    notepad_post_at(2, 203, "B", make_form);
    notepad_renumber();
    EXPECT_EQ(order(), (Strings{"202@1", "203@2s", "201@3s"}));
    unpost_all();
}

}  // namespace
