#!/bin/sh
# on_8bit_screen.sh COMMAND...: runs COMMAND on screen 1 of the X server of
# DISPLAY, the 8-bit PseudoColor screen that scripts/with-xvfb makes.
set -u
DISPLAY="${DISPLAY%.*}.1"
export DISPLAY
exec "$@"
