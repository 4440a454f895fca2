#!/bin/sh
# The help window under a real window manager: opened from its menu entry
# at its default place, which would run past the right edge of the
# 1280x1024 screen, it is moved in so that twm's whole frame lies on the
# screen (the test program reads the frame back), where it opens without
# twm asking for a place.
# Usage: help_window_twm.sh SHELLS_TEST_PROGRAM
set -u
program=$1
name=help_window_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

start_twm
cd "$dir" || fail "no scratch directory"
# twm asks for a click to place a window without a user-given place, and
# holds the server meanwhile: the time limit turns that into a failure.
timeout 120 "$program" --gtest_filter='Shells.HelpWindowOpensWhollyOnTheScreen' > "$dir/korvex.log" 2>&1 ||
    fail "the help window's frame is not wholly on the screen"
grep -q "\[  PASSED  \] 1 test" "$dir/korvex.log" || fail "the test did not run"
echo "help window's frame on the screen under twm"
exit 0
