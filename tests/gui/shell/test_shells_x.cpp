// Every window of the front end, opened as a user opens it, on a 1280x1024
// screen: its controls are all in view (viewable, wholly inside the
// window, none over another, every label whole), and a window manager's
// close acts as the window's Dismiss, after which the window opens again
// when asked.  Posted into the notepad, a window shows its controls there;
// saved and started again, windows come back at the size they had; and
// pictures of the windows grabbed from the server show what the controls
// say they show.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/controls/sim_window.h"
#include "gui/shell/config.h"
#include "gui/shell/file_select.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/registry.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/layout_check.h"

namespace {

using Words = std::vector<std::string>;
using ::testing::ExitedWithCode;

// How each window is opened: a main-window menu entry by its widget name,
// or a call for the windows that are not on a menu.
struct Opener {
    const char *name;
    void (*call)();
};

const Opener openers[] = {
    {"mainSelectFileButton", nullptr},      {"mainPrintOptionsButton", nullptr},
    {"mainSaveOptionsButton", nullptr},     {"mainSaveMovieButton", nullptr},
    {"mainSimulationButton", nullptr},      {"mainAnimateButton", nullptr},
    {"mainAnnotationButton", nullptr},      {"mainColortableButton", nullptr},
    {"mainExpressionsButton", nullptr},     {"mainLightingButton", nullptr},
    {"mainLineOutAttribsButton", nullptr},  {"mainMaterialsButton", nullptr},
    {"mainPaletteButton", nullptr},         {"mainPowerwallButton", nullptr},
    {"mainCliButton", nullptr},             {"mainCommandButton", nullptr},
    {"mainPreferencesButton", nullptr},     {"mainHelpButton", nullptr},
    {"mainReleaseNotesButton", nullptr},    {"mainCopyrightButton", nullptr},
    {"mainCreditsButton", nullptr},         {"mainAsliceAttribsButton", nullptr},
    {"mainEraseAttribsButton", nullptr},    {"mainIselectAttribsButton", nullptr},
    {"mainMatselAttribsButton", nullptr},   {"mainOsliceAttribsButton", nullptr},
    {"mainReflectPAttribsButton", nullptr}, {"mainSegmentAttribsButton", nullptr},
    {"mainBlockAttribsButton", nullptr},    {"mainBndAttribsButton", nullptr},
    {"mainIsoAttribsButton", nullptr},      {"mainCurveAttribsButton", nullptr},
    {"mainSmatAttribsButton", nullptr},     {"mainLabelAttribsButton", nullptr},
    {"mainMeshAttribsButton", nullptr},     {"mainPickAttribsButton", nullptr},
    {"mainPcAttribsButton", nullptr},       {"mainReflineAttribsButton", nullptr},
    {"mainSurfAttribsButton", nullptr},     {"mainVecAttribsButton", nullptr},
    {"output window", [] { call_window_function("outputShow"); }},
    {"movie tips", [] {
         if (Widget tips = XtNameToWidget(korvex_top_level, "*movieMovieTipsButton"))
             XtCallCallbacks(tips, XmNactivateCallback, nullptr);
     }},
    {"message window", [] { show_message(0, "A message that must be seen."); }},
    {"question", [] { ask_yes_no("Is this question in view?", nullptr); }},
};

void report(const std::string &line) {
    std::ofstream out(std::string(getenv("KVX_FAKE_DIR")) + "/hook", std::ios::app);
    out << line << "\n";
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

XtAppContext app_context = nullptr;

// Runs the event loop until done() holds or the time limit has passed.
template <typename F>
bool pump_until(F done, double seconds = 2) {
    double end = now() + seconds;
    for (;;) {
        XSync(XtDisplay(korvex_top_level), False);
        while (XtAppPending(app_context)) XtAppProcessEvent(app_context, XtIMAll);
        if (done()) return true;
        if (now() > end) return false;
        struct timespec nap = {0, 10000000};
        nanosleep(&nap, nullptr);
    }
}

// Serves the events until none waits once the server has answered all
// that was asked of it: what the last requests caused has been handled,
// and the layouts it set off as well (bounded, should an input stay
// readable).
void settle() {
    Display *d = XtDisplay(korvex_top_level);
    for (int round = 0; round < 100; ++round) {
        XSync(d, False);
        if (!XtAppPending(app_context)) return;
        while (XtAppPending(app_context)) XtAppProcessEvent(app_context, XtIMAll);
    }
}

using kvxlayout::viewable;

// Every popup shell under w, depth first.
void popup_shells(Widget w, std::vector<Widget> &out) {
    if (!XtIsWidget(w)) return;  // gadgets have no popups
    for (Cardinal i = 0; i < w->core.num_popups; ++i) {
        Widget p = w->core.popup_list[i];
        if (XtIsTopLevelShell(p)) out.push_back(p);
        popup_shells(p, out);
    }
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) popup_shells(children[i], out);
}

std::set<Widget> viewable_shells() {
    std::vector<Widget> all;
    popup_shells(korvex_top_level, all);
    std::set<Widget> up;
    for (Widget s : all)
        if (s != main_shell_widget() && viewable(s)) up.insert(s);
    return up;
}

void open_with(const Opener &o) {
    if (o.call) {
        o.call();
        return;
    }
    std::string path = std::string("*") + o.name;
    Widget button = XtNameToWidget(main_shell_widget(), path.c_str());
    if (!button) {
        report(std::string("no menu entry ") + o.name);
        return;
    }
    XmPushButtonCallbackStruct cb = {};
    cb.reason = XmCR_ACTIVATE;
    XtCallCallbacks(button, XmNactivateCallback, &cb);
}

void close_by_window_manager(Widget shell) {
    Display *d = XtDisplay(shell);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, XtWindow(shell), False, NoEventMask, &e);
}

// Opens the window on its own (what is up is closed first) and returns the
// shells that came up; reports a window that does not come up.
std::set<Widget> open_alone(const Opener &o) {
    for (Widget up : viewable_shells()) close_by_window_manager(up);
    pump_until([] { return viewable_shells().empty(); });
    std::set<Widget> before = viewable_shells();
    open_with(o);
    std::set<Widget> opened;
    pump_until([&] {
        opened.clear();
        for (Widget s : viewable_shells())
            if (!before.count(s)) opened.insert(s);
        return !opened.empty();
    });
    if (opened.empty()) report(std::string(o.name) + " opened no window");
    return opened;
}

void walk_windows(XtAppContext app) {
    app_context = app;
    int checked = 0;
    for (const Opener &o : openers) {
        for (Widget shell : open_alone(o)) {
            std::string window = std::string(XtName(shell)) + " (" + o.name + ")";
            kvxlayout::layout_faults(window, shell, shell, report);
            close_by_window_manager(shell);
            if (!pump_until([&] { return !viewable(shell); })) report(window + " stays up after a close");
            open_with(o);
            if (!pump_until([&] { return viewable(shell); })) report(window + " does not open again");
            close_by_window_manager(shell);
            pump_until([&] { return !viewable(shell); });
            ++checked;
        }
    }
    report("checked " + std::to_string(checked));
    exit_cleanup();
}

TEST(Shells, EveryWindowShowsAllItsControlsAndClosesAsItsDismiss) {
    FakeEngine fake("serve\n");
    write_file(fake.dir + "/MPEGTIPS", "Movie tips.\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, walk_windows), ExitedWithCode(0), "");
    Words hook = read_lines(fake.dir + "/hook");
    ASSERT_FALSE(hook.empty());
    EXPECT_EQ(hook.back().rfind("checked ", 0), 0u);
    hook.pop_back();
    EXPECT_EQ(hook, Words{});
}

// The outermost window holding w: the frame a window manager put around
// it, or w itself where none runs.
Window frame_of(Display *d, Window w) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
}

// Opens the help window from its menu entry (its default place would run
// past the right edge) and reports where its frame lies once it has
// settled: the same box twice in a row, 100 ms apart.
void help_window_frame(XtAppContext app) {
    app_context = app;
    open_with({"mainHelpButton", nullptr});
    Widget shell = nullptr;
    pump_until([&] {
        for (Widget s : viewable_shells())
            if (!std::strcmp(XtName(s), "helpShell")) shell = s;
        return shell != nullptr;
    }, 30);  // a window manager on a loaded machine may be slow to map it
    if (!shell) {
        report("no help window");
        exit_cleanup();
    }
    Display *d = XtDisplay(shell);
    std::string box, last;
    for (int i = 0; i < 50 && (box.empty() || box != last); ++i) {
        last = box;
        double until = now() + 0.1;
        pump_until([&] { return now() > until; });
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(d, frame_of(d, XtWindow(shell)), &root, &x, &y, &width, &height, &border, &depth);
        box = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width + 2 * border) + " " +
              std::to_string(height + 2 * border);
    }
    report("screen " + std::to_string(WidthOfScreen(XtScreen(shell))) + " " +
           std::to_string(HeightOfScreen(XtScreen(shell))));
    report("frame " + box);
    exit_cleanup();
}

// A window whose place would take it past the screen's edge is moved in
// as it opens, frame and all (run under twm too, by help_window_twm.sh).
TEST(Shells, HelpWindowOpensWhollyOnTheScreen) {
    FakeEngine fake("serve\n");
    // A placed main window: twm would otherwise wait for a click to place it.
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {"-geometry", "+5+5"}, help_window_frame),
                ExitedWithCode(0), "");
    Words hook = read_lines(fake.dir + "/hook");
    ASSERT_EQ(hook.size(), 2u) << ::testing::PrintToString(hook);
    ASSERT_EQ(hook[0], "screen 1280 1024");
    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(hook[1].c_str(), "frame %d %d %d %d", &x, &y, &width, &height), 4) << hook[1];
    EXPECT_GT(width, 300) << hook[1];
    EXPECT_GE(x, 0) << hook[1];
    EXPECT_GE(y, 0) << hook[1];
    EXPECT_LE(x + width, 1280) << hook[1];
    EXPECT_LE(y + height, 1024) << hook[1];
}

// ---- windows as pictures ----

using kvxlayout::Box;
using kvxlayout::box_in;
using kvxlayout::colours_in;
using kvxlayout::grab_window;
using kvxlayout::Picture;

// The window's picture once `drawn` holds for it: the server may be slow
// to draw a window just shown or scrolled (five seconds at most, then the
// last picture taken).
Picture picture_when(Widget w, const std::function<bool(const Picture &)> &drawn) {
    Picture p;
    pump_until([&] {
        p = grab_window(XtDisplay(w), XtWindow(w));
        return !p.empty() && drawn(p);
    }, 5);
    return p;
}

Widget shell_named(const char *name) {
    for (Widget s : viewable_shells())
        if (!std::strcmp(XtName(s), name)) return s;
    return nullptr;
}

// The credits window shows its list of eight lines (four of them empty):
// the picture of its list has four lines of text.
void credits_lines(XtAppContext app) {
    app_context = app;
    open_alone({"mainCreditsButton", nullptr});
    Widget shell = shell_named("creditsShell");
    Widget list = shell ? XtNameToWidget(shell, "*creditsListLabel") : nullptr;
    if (!list) {
        report("no credits window");
        exit_cleanup();
        return;
    }
    kvxlayout::layout_faults("credits", shell, shell, report);
    Box box = box_in(shell, list);
    Picture picture = picture_when(shell, [&](const Picture &p) { return kvxlayout::dark_bands_in(p, box) >= 4; });
    report("lines " + std::to_string(kvxlayout::dark_bands_in(picture, box)));
    exit_cleanup();
}

TEST(Shells, CreditsShowTheirWholeList) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, credits_lines), ExitedWithCode(0), "");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), Words{"lines 4"});
}

void press(Widget button) {
    XmPushButtonCallbackStruct cb = {};
    cb.reason = XmCR_ACTIVATE;
    XtCallCallbacks(button, XmNactivateCallback, &cb);
}

// A managed push button of the tree whose name ends in `suffix`.
Widget button_ending(Widget w, const std::string &suffix) {
    std::string name = XtName(w);
    if (XmIsPushButton(w) && XtIsManaged(w) && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return w;
    if (!XtIsComposite(w)) return nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (Widget found = button_ending(children[i], suffix)) return found;
    return nullptr;
}

// Moves a scrolled window's scroll bars, as the user would, until w lies in
// its view (where it can).
void scroll_into_view(Widget scrolled, Widget clip, Widget w) {
    for (const char *name : {"VertScrollBar", "HorScrollBar"}) {
        Widget bar = XtNameToWidget(scrolled, name);
        if (!bar || !XtIsManaged(bar)) continue;
        bool vertical = name[0] == 'V';
        Box view = box_in(scrolled, clip), box = box_in(scrolled, w);
        int low = vertical ? box.y - view.y : box.x - view.x;
        int high = low + (vertical ? box.height - view.height : box.width - view.width);
        int value = 0, size = 0, increment = 0, page = 0, minimum = 0, maximum = 0;
        XmScrollBarGetValues(bar, &value, &size, &increment, &page);
        XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, nullptr);
        int to = value + (high > 0 ? high : low < 0 ? low : 0);
        to = std::max(minimum, std::min(to, maximum - size));
        if (to != value) XmScrollBarSetValues(bar, to, size, increment, page, True);
    }
}

// Every window that has a Post button is posted into the notepad: its
// controls lie inside its entry, and its Unpost button, scrolled into the
// notepad's view, is drawn in a picture of the main window.
void post_every_window(XtAppContext app) {
    app_context = app;
    Widget main = main_shell_widget();
    Widget scrolled = XtNameToWidget(main, "*mainNotepadScrolledWindow");
    Widget clip = XtNameToWidget(scrolled, "ClipWindow");
    int posted = 0;
    for (const Opener &o : openers) {
        for (Widget shell : open_alone(o)) {
            Widget post = button_ending(shell, "PostButton");
            if (!post) continue;
            std::string name = XtName(post);
            std::string window = name.substr(0, name.size() - 10) + " (" + o.name + ")";
            press(post);
            Widget unpost = nullptr;
            pump_until([&] { return (unpost = XtNameToWidget(main, ("*" + name).c_str())) != nullptr; });
            if (!unpost) {
                report(window + " is not in the notepad");
                continue;
            }
            Widget entry = unpost;
            while (XtParent(entry) && XtParent(entry) != main_notepad_form()) entry = XtParent(entry);
            kvxlayout::layout_faults(window + " posted", entry, entry, report);
            settle();
            scroll_into_view(scrolled, clip, unpost);
            settle();
            // The part of the button in the notepad's view (its lowest rows
            // may stay under the view's edge at the end of the scroll).
            Box button = box_in(main, unpost), view = box_in(main, clip);
            int top = std::max(button.y, view.y), bottom = std::min(button.y + button.height, view.y + view.height);
            int left = std::max(button.x, view.x), right = std::min(button.x + button.width, view.x + view.width);
            Box seen{left, top, right - left, bottom - top};
            Picture picture = picture_when(main, [&](const Picture &p) { return colours_in(p, seen) >= 3; });
            if (picture.empty())
                report(window + ": no picture of the main window");
            else if (seen.width < button.width || 2 * seen.height < button.height)
                report(window + " Unpost is out of the notepad's view at " + button.text());
            else if (colours_in(picture, seen) < 3)
                report(window + " Unpost is not drawn at " + button.text());
            if (widget_label(unpost) != "Unpost") report(window + " Post button reads " + widget_label(unpost));
            // Back in its own shell (the entry's widgets go when the hook
            // returns to the event loop: this runs inside a callback).
            press(unpost);
            settle();
            ++posted;
        }
    }
    report("posted " + std::to_string(posted));
    exit_cleanup();
}

TEST(Shells, PostedWindowsShowTheirControlsInTheNotepad) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, post_every_window), ExitedWithCode(0), "");
    Words hook = read_lines(fake.dir + "/hook");
    ASSERT_FALSE(hook.empty());
    int posted = 0;
    EXPECT_EQ(std::sscanf(hook.back().c_str(), "posted %d", &posted), 1) << hook.back();
    EXPECT_GE(posted, 20) << "every plot and operator window has a Post button";
    hook.pop_back();
    EXPECT_EQ(hook, Words{});
}

// One start of a save-and-start-again cycle: every window comes up (from
// the settings, or opened as the user opens it: opening one that is up
// only raises it) and stays up; each shell's size and place (as the
// settings keep them) are reported, the palette editor's controls are
// checked and its picture taken; then the settings are saved.
void sizes_then_save(XtAppContext app) {
    app_context = app;
    pump_until([] { return false; }, 0.3);
    auto geometries = [] {
        std::set<std::string> out;
        for (Widget shell : viewable_shells()) {
            char geometry[80] = "";
            int visible = 0;
            get_window_geometry(shell, geometry, &visible);
            out.insert(std::string(XtName(shell)) + " " + geometry);
        }
        return out;
    };
    for (const Opener &o : openers) {
        if (std::strcmp(o.name, "question") != 0) open_with(o);
        settle();
    }
    // Every window up, and no size or place changed for half a second.
    std::set<std::string> sizes;
    double changed = now();
    pump_until([&] {
        std::set<std::string> seen = geometries();
        if (seen != sizes) {
            sizes = seen;
            changed = now();
        }
        return now() - changed > 0.5;
    }, 10);
    for (const std::string &line : sizes) report(line);
    if (Widget palette = shell_named("paletteShell")) {
        XRaiseWindow(XtDisplay(palette), XtWindow(palette));
        pump_until([] { return false; }, 0.1);
        kvxlayout::layout_faults("palette", palette, palette, report);
        Picture picture = grab_window(XtDisplay(palette), XtWindow(palette));
        report("palette picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
    }
    save_settings(1);
    exit_cleanup();
}

// A size and place read from the settings are those the window gets:
// started three times, saving each time, every window keeps the size and
// place it first had, and none comes up below its minimum (the palette
// editor opens at 300x560).  Run under twm too (sizes_twm.sh), whose
// frames put the windows lower than the frames' places.
TEST(Shells, WindowsKeepTheirSizesAndPlacesThroughSaveAndRestart) {
    FakeEngine fake("serve\n");
    write_file(fake.dir + "/MPEGTIPS", "Movie tips.\n");
    std::vector<Words> runs;
    for (int run = 0; run < 3; ++run) {
        std::remove((fake.dir + "/hook").c_str());
        EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, sizes_then_save), ExitedWithCode(0), "");
        runs.push_back(read_lines(fake.dir + "/hook"));
    }
    const Words &first = runs[0];
    ASSERT_GT(first.size(), 20u) << ::testing::PrintToString(first);
    auto has = [&](const std::string &start) {
        return std::count_if(first.begin(), first.end(), [&](const std::string &line) {
                   return line.compare(0, start.size(), start) == 0;
               }) == 1;
    };
    EXPECT_TRUE(has("paletteShell 300x560+")) << ::testing::PrintToString(first);
    EXPECT_TRUE(has("palette picture 300x560")) << ::testing::PrintToString(first);
    EXPECT_TRUE(has("lightShell 446x298+")) << ::testing::PrintToString(first);
    EXPECT_EQ(runs[1], first) << "after one save and start";
    EXPECT_EQ(runs[2], first) << "after two saves and starts";
}

// A file name of 245 characters opened at start-up and then listed with a
// second file: the main window's file list keeps to the window, its arrows
// in view and drawn, and the rest of the long name scrolls into view.  (A
// simulation daemon that another program runs on this host is let go
// first: its list would replace the files.)
std::string long_name() { return "run_" + std::string(236, 'x') + ".brek"; }

void long_file_name(XtAppContext app) {
    app_context = app;
    sim_window_reset();
    Widget main = main_shell_widget();
    Widget list = main_selected_files_list();
    pump_until([] { return false; }, 0.2);
    kvxlayout::layout_faults("main", main, XtNameToWidget(main, "*mainFilesFrame"), report);
    std::string home = std::getenv("HOME");
    selection_list().clear();
    fileAddSelected(home, {long_name(), "short.brek"});
    fileApply();
    for (Widget up : viewable_shells()) close_by_window_manager(up);
    pump_until([] { return viewable_shells().empty(); });
    XmListSelectPos(list, 1, True);
    pump_until([] { return false; }, 0.2);
    kvxlayout::layout_faults("main", main, XtNameToWidget(main, "*mainFilesFrame"), report);
    Widget arrows = XtNameToWidget(XtParent(list), "VertScrollBar");
    Widget sideways = XtNameToWidget(XtParent(list), "HorScrollBar");
    Box bar = arrows ? box_in(main, arrows) : Box{};
    Picture picture = picture_when(main, [&](const Picture &p) { return colours_in(p, bar) >= 3; });
    if (!arrows || !XtIsManaged(arrows))
        report("the file list has no arrows");
    else if (!bar.inside({0, 0, picture.width, picture.height}))
        report("the file list's arrows are out of the window at " + bar.text());
    else if (colours_in(picture, bar) < 3)
        report("the file list's arrows are not drawn");
    if (!sideways || !XtIsManaged(sideways)) report("the rest of the long name cannot be scrolled into view");
    exit_cleanup();
}

TEST(Shells, LongFileNameKeepsTheFileListInTheMainWindow) {
    FakeEngine fake("serve\n");
    std::string quad = read_file(std::string(KVX_SAMPLES) + "/quad.brek");
    write_file(fake.dir + "/" + long_name(), quad);
    write_file(fake.dir + "/short.brek", quad);
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {"-i", fake.dir + "/" + long_name()}, long_file_name),
                ExitedWithCode(0), "");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), Words{});
}

// The main window in each of its layouts as a user gets them: at start;
// with a second window, whose copied plots wait for Draw (Draw stands out);
// flipped to the horizontal layout; and flipped back.  In each, every
// control is in view inside the shell, and Hide/Show, Delete and Draw are
// 80 wide and 30 high.  Run under twm too (main_layouts_twm.sh).
void main_window_layouts(XtAppContext app) {
    app_context = app;
    Widget main = main_shell_widget();
    auto check = [&](const std::string &layout) {
        pump_until([] { return false; }, 0.3);
        kvxlayout::layout_faults(layout, main, main, report);
        for (const char *name : {"mainHidePlotButton", "mainDeletePlotButton", "mainDrawButton"}) {
            Widget b = XtNameToWidget(main, (std::string("*") + name).c_str());
            Dimension width = 0, height = 0;
            if (b) XtVaGetValues(b, XmNwidth, &width, XmNheight, &height, nullptr);
            if (width != 80 || height != 30)
                report(layout + " " + name + " is " + std::to_string(width) + "x" + std::to_string(height));
        }
    };
    check("at start");
    add_plot(-1, PLOT_PC, "p");
    open_with({"mainAddButton", nullptr});
    Pixel background = 0, armed = 1;
    XtVaGetValues(XtNameToWidget(main, "*mainDrawButton"), XmNbackground, &background, XmNarmColor, &armed, nullptr);
    if (active_window != 2 || background != armed) report("no second window whose plots wait for Draw");
    check("with two windows");
    open_with({"mainFlipMainWindowButton", nullptr});
    if (main_settings.layout != 1) report("not flipped");
    check("flipped");
    open_with({"mainFlipMainWindowButton", nullptr});
    check("flipped back");
    exit_cleanup();
}

TEST(Shells, EveryMainWindowLayoutShowsEveryControl) {
    FakeEngine fake("serve\n");
    // A placed main window: twm would otherwise wait for a click to place it.
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {"-geometry", "1280x1024+5+5"}, main_window_layouts),
                ExitedWithCode(0), "");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), Words{});
}

// The message window cannot be made smaller than its controls need: at its
// least size Dismiss is still in view.
void message_window_least_size(XtAppContext app) {
    app_context = app;
    show_message(0, "A message that must be seen.");
    Widget shell = nullptr;
    pump_until([&] { return (shell = shell_named("errorShell")) != nullptr; });
    if (!shell) {
        report("no message window");
        exit_cleanup();
        return;
    }
    XSizeHints hints = {};
    long supplied = 0;
    if (!XGetWMNormalHints(XtDisplay(shell), XtWindow(shell), &hints, &supplied) || !(hints.flags & PMinSize)) {
        report("the message window has no least size");
        exit_cleanup();
        return;
    }
    XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(hints.min_width), XmNheight,
                  static_cast<Dimension>(hints.min_height), nullptr);
    pump_until([] { return false; }, 0.2);
    kvxlayout::layout_faults("message window", shell, shell, report);
    exit_cleanup();
}

TEST(Shells, MessageWindowKeepsDismissInViewAtItsLeastSize) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, message_window_least_size), ExitedWithCode(0),
                "");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), Words{});
}

}  // namespace
