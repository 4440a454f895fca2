#!/bin/sh
# Sizes and places through saves and starts under a real window manager:
# twm puts each window in a frame whose title lies above the window, and a
# place saved from the settings must put the window back where it was, not
# a title's height lower at every start.
# Usage: sizes_twm.sh SHELLS_TEST_PROGRAM
set -u
program=$1
name=sizes_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

start_twm
cd "$dir" || fail "no scratch directory"
timeout 300 "$program" --gtest_filter='Shells.WindowsKeepTheirSizesAndPlacesThroughSaveAndRestart' \
    > "$dir/korvex.log" 2>&1 || fail "the windows' sizes or places change through saves and starts"
grep -q "\[  PASSED  \] 1 test" "$dir/korvex.log" || fail "the test did not run"
echo "sizes and places kept under twm"
exit 0
