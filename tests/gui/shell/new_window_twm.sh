#!/bin/sh
# A window added from the main window under twm, set up as users set it up
# (random placement, no server grabs, windows moved whole): it shows its
# toolbar and background once it is up, and the plot drawn in it, as the
# screen is read back.
# Usage: new_window_twm.sh FRONT_END_TEST_PROGRAM
set -u
program=$1
name=new_window_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

printf 'RandomPlacement\nNoGrabServer\nOpaqueMove\n' > "$dir/.twmrc"
run_test_with_twm 300 'RealEngine.AnAddedWindowShowsItsToolbarAndBackgroundAndThenItsPlot' \
    "the added window did not show its toolbar, background or plot under twm"
echo "the added window shows itself under twm"
exit 0
