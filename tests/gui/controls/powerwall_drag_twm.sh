#!/bin/sh
# The powerwall window's drag and drop under a real window manager: the
# test program drags window 3's token onto tile 2 with xdotool (button 2)
# on a private Xvfb running twm.
# Usage: powerwall_drag_twm.sh POWERWALL_TEST_PROGRAM
set -u
program=$1
name=powerwall_drag_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

start_twm
cd "$dir" || fail "no scratch directory"
"$program" --gtest_filter='Powerwall.DragOfATokenOntoATile' > "$dir/korvex.log" 2>&1 || fail "the drag failed"
grep -q "1 test, listed below" "$dir/korvex.log" && fail "the drag was skipped"
echo "token dragged onto its tile under twm"
exit 0
