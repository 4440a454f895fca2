// The attribute windows against the fake engine: an announced curve
// becomes a plot without a command, and applied attributes reach the
// engine one line per prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/plotwin/attr_windows.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Words = std::vector<std::string>;
using ::testing::ExitedWithCode;

const Words engine_args = {"korvexx", "-v", "-Korvex_version", "4.1.1"};

// Ends the child with a code that names the failed check.
void require(bool ok, int code) {
    if (!ok) std::_Exit(code);
}

TEST(AttrWindowsEngine, AnnouncedCurveAndAppliedAttributesReachTheEngine) {
    FakeEngine fake("say addplot curve 1 A red dash 2 1 0 0 (unknown)\\n\nserve\n");
    EXPECT_EXIT(serve_front_end(
                    fake, fake_engine_path(), 1, nullptr, engine_args,
                    [] {
                        // The engine's output is read up to its first prompt.
                        reset_link_state();
                        first_prompt_seen = 0;
                        init_free_table();
                        reset_window_table();
                        reset_main_settings();
                        main_settings.apply_operators = 0;
                        attr_windows_reset();
                    },
                    [] {
                        PlotRecord *curve = window_table[1].plots;
                        require(curve != nullptr, 3);
                        require(curve->type == PLOT_CURVE, 6);
                        require(curve->flags == PLOT_DRAWN, 7);
                        require(!std::strcmp(curve_label(curve), "A"), 4);
                        // Selecting the curve shows its record; then a new colour.
                        refresh_attribute_windows();
                        curve_current().lc = 7;
                        curveApply();
                        window_table[1].current_file = 0;
                        PlotRecord *block = add_plot(0, PLOT_BLOCK, "d");
                        block->flags |= PLOT_DRAWN;
                        blockplot_current().type = 2;
                        blockplotApply();
                        // A plane typed whole: a 29-character origin.
                        std::strcpy(aslice_current().origin, "0.123456789 1.0000001 -4e-7");
                        asliceApply();
                        require(answer_yes_no(1) == 1, 5);
                        send_quit();
                    }),
                ExitedWithCode(0), "");
    Words received = fake.received();
    // The save, print and animation windows' options and the lighting
    // window's lights at the first prompt, then the windows' lines.
    Words expected = window_startup_lines();
    Words lines = {
        "line color A 7;lnstyle A dash;lnwidth A 2;marker A on;clegend A off;",
        "line redraw",
        "line p",
        "line block var=\"d\",lc=off,ls=solid,lt=1,legend=on,type=wireframe,ptsize=0.050000,"
        "separate=true,pop=off;",
        "line replot block1;",
        "line redraw",
        // The new operator changes the variable of line-outs and
        // of reference lines.
        "line curve lc=off ls=solid lt=1 legend=off label=on;defvar \"d010\" "
        "aslice(\"d\",0.123456789 1.0000001 -4e-7,1. 0. 0.,0. 0. 1.,2);",
        "line dist var=d010 outwin=-1 legend=off repline=off repplot=on logical=off lc=off ls=solid "
        "lt=1",
        "line defvar \"d010\" aslice(\"d\",0.123456789 1.0000001 -4e-7,1. 0. 0.,0. 0. 1.,2);",
        "line rect var=d010",
        "line defvar \"a010\" aslice(\"d\",0.123456789 1.0000001 -4e-7,1. 0. 0.,0. 0. 1.,2);",
        "line block var=a010,lc=off,ls=solid,lt=1,legend=on,type=wireframe,ptsize=0.050000,"
        "separate=true,pop=off;",
        "line replot block1;",
        "line redraw",
        "line quit"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(received, expected);
}

}  // namespace
