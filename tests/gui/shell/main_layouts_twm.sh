#!/bin/sh
# The main window's layouts under a real window manager: at start, with a
# second window, flipped and flipped back, every control lies in view
# inside the window, whose size twm grants.
# Usage: main_layouts_twm.sh SHELLS_TEST_PROGRAM
set -u
program=$1
name=main_layouts_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

run_test_with_twm 120 'Shells.EveryMainWindowLayoutShowsEveryControl' \
    "a layout of the main window hides a control"
echo "every main window layout shows every control under twm"
exit 0
