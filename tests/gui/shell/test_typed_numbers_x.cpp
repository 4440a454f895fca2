// Numbers the user types into the front end's fields reach the engine, and
// come back into the fields, as the same float: the reference line's end
// points and the preferences' volume fraction; the orthogonal slice's
// coordinate as the same double.  They are typed into their widgets by name
// in the whole front end, with the fake engine recording what it receives
// and the real engine cutting and drawing with them.
#include <gtest/gtest.h>

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/query.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

// A namespace of its own: the test programs are built in units of several
// test files.
namespace typed_numbers {

using ::testing::ExitedWithCode;

// Typed, then as the engine must get it where the window writes "%g" (the
// reference line), where it writes "%f" (the volume fraction) and where it
// keeps the coordinate typed ("%g", the slice): "%g" made 1e+06 and
// 1.23457e+08 of the first two, "%f" 0.000012 of the third, and a float
// 1000002.3125 of the fourth's slice.
struct Typed {
    const char *typed, *as_g, *as_f, *as_slice;
};
const Typed CASES[] = {{"1000002.5", "1000002.5", "1000002.500000", "1000002.5"},
                       {"123456789", "123456792", "123456792.000000", "123456789"},
                       {"0.0000123", "1.23e-05", "1.23e-05", "1.23e-05"},
                       {"1000002.3", "1000002.31", "1000002.312500", "1000002.3"}};

Widget named(const char *name) { return XtNameToWidget(korvex_top_level, (std::string("*") + name).c_str()); }

// Fails the run with the exit status when the widget is missing.
Widget need(const char *name, int status) {
    Widget w = named(name);
    if (!w) {
        std::fprintf(stderr, "no widget %s\n", name);
        std::_Exit(status);
    }
    return w;
}

// As the user types: the text changes (its value-changed callbacks run),
// then Return when `enter`.
void type(const char *name, const std::string &text, bool enter) {
    Widget w = need(name, 20);
    XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
    if (enter) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

std::string text_of(const char *name) {
    char *t = XmTextFieldGetString(need(name, 21));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void press(const char *name) { XtCallCallbacks(need(name, 22), XmNactivateCallback, nullptr); }
void set_toggle(const char *name) { XmToggleButtonSetState(need(name, 23), True, True); }

// The fields show what was sent; a field that does not is reported with
// its text, and the run fails.
void expect_field(const char *name, const std::string &want, int status) {
    std::string shown = text_of(name);
    if (shown != want) {
        std::fprintf(stderr, "%s shows \"%s\", not \"%s\"\n", name, shown.c_str(), want.c_str());
        std::_Exit(status);
    }
}

// A reference line the engine reported (as a drag makes one) and a
// pseudocolour plot of "p" in window 1, so that Apply has plots to set.
void make_plots() {
    char report[] = "addplot refl 1 rl1 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0";
    reflAddplotMessage(report);
    const std::string dir = getenv("HOME");
    append_open_file(dir.c_str(), "mesh.brek");
    window_table[1].current_file = open_file_count() - 1;
    if (!add_plot(window_table[1].current_file, PLOT_PC, "p")) std::_Exit(24);
    wait_engine_idle();
}

// Each case typed into the three windows and applied.
void type_every_case(XtAppContext) {
    wait_engine_idle();
    make_plots();
    reflShow();
    osliceShow();
    set_toggle("osliceYAxisToggleButton");
    set_toggle("osliceCoordinateToggleButton");
    preferencesShow();
    int status = 30;
    for (const Typed &c : CASES) {
        // A line along y = the number, from x = 0 to x = 1.
        type("reflAbsoluteFromText", std::string("0 ") + c.typed, false);
        type("reflAbsoluteToText", std::string("1, ") + c.typed, false);
        for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->selected = p->type == PLOT_REFL;
        press("reflApplyButton");
        wait_engine_idle();
        expect_field("reflAbsoluteFromText", std::string("0 ") + c.as_g, status++);
        expect_field("reflAbsoluteToText", std::string("1 ") + c.as_g, status++);

        type("osliceCoordinateText", c.typed, true);
        for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->selected = p->type == PLOT_PC;
        press("osliceApplyButton");
        answer_yes_no(1);  // asked once, while the plot has no slice yet
        wait_engine_idle();
        expect_field("osliceCoordinateText", c.as_slice, status++);

        type("preferencesMIRVFText", c.typed, true);
        expect_field("preferencesMIRVFText", c.as_f, status++);
        press("preferencesApplyButton");
        wait_engine_idle();
    }
    exit_cleanup();
}

bool has_line_with(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.rfind("line ", 0) == 0 && l.find(text) != std::string::npos) return true;
    return false;
}

TEST(TypedNumbers, ReachTheEngineAsTheSameFloat) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, type_every_case), ExitedWithCode(0), "^$");
    const std::vector<std::string> received = fake.received();
    std::string all;
    for (const std::string &l : received) all += l + "\n";
    for (const Typed &c : CASES) {
        const float typed = std::strtof(c.typed, nullptr);
        EXPECT_EQ(std::strtof(c.as_g, nullptr), typed) << c.as_g;
        EXPECT_EQ(std::strtof(c.as_f, nullptr), typed) << c.as_f;
        EXPECT_EQ(std::strtod(c.as_slice, nullptr), std::strtod(c.typed, nullptr)) << c.as_slice;
        const std::string g = c.as_g, f = c.as_f;
        EXPECT_TRUE(has_line_with(received, "refl name=\"rl1\" x1=0 y1=" + g + " x2=1 y2=" + g + " ix1=-1"))
            << c.typed << "\n" << all;
        EXPECT_TRUE(has_line_with(received, "oslice(\"p\", yy = " + std::string(c.as_slice) + ")"))
            << c.typed << "\n" << all;
        EXPECT_TRUE(has_line_with(received, " vf=" + f)) << c.typed << "\n" << all;
    }
}

// ---- with the real engine ----

// A file far from the origin, where "%g" loses the position: the 3-D mesh
// "m3" (x 0..1, y 1000000..1000005, z 0..1) with "p" = y at its nodes and
// the 2-D mesh "m2" (x 0..2, the same y) with "q" = y at its nodes.
void write_far_file(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "far from the origin", DB_HXF);
    ASSERT_NE(f, nullptr);
    float x[3] = {0, 1, 2}, y[6], z[2] = {0, 1};
    for (int j = 0; j < 6; ++j) y[j] = 1000000.0f + static_cast<float>(j);
    const void *c3[3] = {x, y, z};
    int d3[3] = {2, 6, 2};
    std::vector<float> p;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 2; ++i) p.push_back(y[j]);
    ASSERT_EQ(DBPutQuadmesh(f, "m3", nullptr, c3, d3, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "p", "m3", p.data(), d3, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    const void *c2[2] = {x, y};
    int d2[2] = {3, 6};
    std::vector<float> q;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 3; ++i) q.push_back(y[j]);
    ASSERT_EQ(DBPutQuadmesh(f, "m2", nullptr, c2, d2, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "q", "m2", q.data(), d2, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    DBClose(f);
}

// The far file opened in the engine and in window 1's file.
void open_far_file() {
    const std::string dir = getenv("HOME");
    send_command(("open \"" + dir + "/far.brek\"\n").c_str());
    wait_engine_idle();
    clear_open_files();
    append_open_file(dir.c_str(), "far.brek");
    window_table[1].current_file = 0;
}

// Fails the run when the front end showed an error.
void expect_no_error(int status) {
    for (const std::string &c : gui_calls())
        if (c.rfind("show_message 0 ", 0) == 0) {
            std::fprintf(stderr, "%s\n", c.c_str());
            std::_Exit(status);
        }
}

class RealEngineNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        home = make_temp_dir();
        write_far_file(home + "/far.brek");
    }
    void TearDown() override { remove_tree(home); }
    std::string home;
};

// The slice's plane typed into the window is where the engine cuts: the
// slice of p = y holds that y alone (with "%g" it cut the mesh's face at
// y = 1000000, where p - 1000000 is 0).
TEST_F(RealEngineNumbers, TheSliceCutsAtTheTypedCoordinate) {
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, [](XtAppContext) {
        wait_engine_idle();
        open_far_file();
        if (!add_plot(0, PLOT_PC, "p")) std::_Exit(3);
        draw_window(1, 0, 0, 0);
        wait_engine_idle();
        osliceShow();
        set_toggle("osliceYAxisToggleButton");
        set_toggle("osliceCoordinateToggleButton");
        int status = 10;
        for (const char *typed : {"1000002.5", "1000004.75"}) {
            gui_calls().clear();
            type("osliceCoordinateText", typed, true);
            for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->selected = 1;
            press("osliceApplyButton");
            answer_yes_no(1);  // asked once, while the plot has no slice yet
            wait_engine_idle();
            expect_no_error(status++);
            const PlotRecord *plot = window_table[1].plots;
            if (!plot || !plot->defvar) std::_Exit(status);
            // minmax writes six digits: the slice's distance from the
            // mesh's face is what tells the plane.
            gui_output_text().clear();
            send_command((std::string("defvar far ") + plot->defvar + " - 1000000\nminmax far\n").c_str());
            wait_engine_idle();
            const std::string out = gui_output_text();
            const std::string above = typed + 6;  // "1000002.5" less 1000000: "2.5"
            if (out.find("Min = " + above + " ") == std::string::npos ||
                out.find("Max = " + above + " ") == std::string::npos) {
                std::fprintf(stderr, "typed %s, the engine said [%s]\n", typed, out.c_str());
                std::_Exit(status + 1);
            }
            status += 2;
        }
        exit_cleanup();
    }),
                ExitedWithCode(0), "^$");
}

// A reference line along y typed into the window is the line the engine
// takes and reports back ("%g" made both ends y = 1e+06: "The reference
// line has no length").
TEST_F(RealEngineNumbers, TheReferenceLineIsTheTypedLine) {
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, [](XtAppContext) {
        wait_engine_idle();
        open_far_file();
        if (!add_plot(0, PLOT_PC, "q")) std::_Exit(3);
        draw_window(1, 0, 0, 0);
        wait_engine_idle();
        send_command("dist var=q outwin=0\nrefl x1=0.5 y1=1000000.5 x2=1.5 y2=1000001.5 name=rl1\nplot refl\n");
        wait_engine_idle();
        PlotRecord *line = nullptr;
        for (PlotRecord *p = window_table[1].plots; p; p = p->next)
            if (p->type == PLOT_REFL) line = p;
        if (!line) std::_Exit(4);
        for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->selected = p == line;
        reflShow();
        gui_calls().clear();
        type("reflAbsoluteFromText", "1 1000002.25", false);
        type("reflAbsoluteToText", "1 1000004.75", false);
        press("reflApplyButton");
        wait_engine_idle();
        expect_no_error(5);
        // The engine's own report of the line, which the front end takes
        // into the plot's record.
        send_command("replot refl1\n");
        wait_engine_idle();
        expect_no_error(6);
        const ReflAttributes &r = *static_cast<ReflAttributes *>(line->attributes);
        if (r.x1 != 1 || r.y1 != 1000002.25f || r.x2 != 1 || r.y2 != 1000004.75f) {
            std::fprintf(stderr, "the engine has the line (%.9g, %.9g) (%.9g, %.9g)\n", r.x1, r.y1, r.x2, r.y2);
            std::_Exit(7);
        }
        exit_cleanup();
    }),
                ExitedWithCode(0), "^$");
}

}  // namespace typed_numbers
