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

run_test_with_twm 300 'Shells.WindowsKeepTheirSizesAndPlacesThroughSaveAndRestart' \
    "the windows' sizes or places change through saves and starts"
echo "sizes and places kept under twm"
exit 0
