#!/bin/sh
# The main window's layouts under a real window manager: at start, with a
# second window, flipped and flipped back, every control lies in view
# inside the window, whose size twm grants.
# Usage: main_layouts_twm.sh SHELLS_TEST_PROGRAM
set -u
program=$1
name=main_layouts_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

start_twm
cd "$dir" || fail "no scratch directory"
timeout 120 "$program" --gtest_filter='Shells.EveryMainWindowLayoutShowsEveryControl' > "$dir/korvex.log" 2>&1 ||
    fail "a layout of the main window hides a control"
grep -q "\[  PASSED  \] 1 test" "$dir/korvex.log" || fail "the test did not run"
echo "every main window layout shows every control under twm"
exit 0
