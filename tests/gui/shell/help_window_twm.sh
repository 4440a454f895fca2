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

# twm asks for a click to place a window without a user-given place, and
# holds the server meanwhile: the time limit turns that into a failure.
run_test_with_twm 120 'Shells.HelpWindowOpensWhollyOnTheScreen' \
    "the help window's frame is not wholly on the screen"
echo "help window's frame on the screen under twm"
exit 0
