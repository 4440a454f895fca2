#!/bin/sh
# The main window under a real window manager: korvex with the fake engine
# and -geometry 640x480+5+5 on a private Xvfb running twm shows a window
# titled "Korvex 4.1.1" at 371x556+5+5.  Every wait has a time limit.
# Usage: main_window_twm.sh FAKE_ENGINE
set -u
fake=$1
name=main_window_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

printf 'serve\n' > "$dir/script"
start_twm

KVX_FAKE_DIR=$dir HOME=$dir "$KORVEX" -x "$fake" -geometry 640x480+5+5 > "$dir/korvex.log" 2>&1 &
korvex_pid=$!

viewable() {
    xwininfo -name "Korvex 4.1.1" > "$dir/info" 2>/dev/null &&
        grep -q "Map State: IsViewable" "$dir/info"
}
wait_for 60 viewable || fail "no viewable window titled \"Korvex 4.1.1\" within 60 s"

# The window manager may still be placing the window when it is first seen.
geometry_is() {
    xwininfo -name "Korvex 4.1.1" > "$dir/info" 2>/dev/null &&
        [ "$(sed -n 's/^ *-geometry *//p' "$dir/info")" = "$1" ]
}
if ! wait_for 30 geometry_is 371x556+5+5; then
    width=$(sed -n 's/^ *Width: *//p' "$dir/info")
    height=$(sed -n 's/^ *Height: *//p' "$dir/info")
    geometry=$(sed -n 's/^ *-geometry *//p' "$dir/info")
    fail "window ${width}x${height}, geometry $geometry, not 371x556+5+5"
fi

# The engine got the main shell's window id and its prompt was answered.
wait_for 30 grep -qx -- "-winid" "$dir/argv.0" || fail "no -winid in the engine's arguments"
winid=$(sed -n '/^-winid$/{n;p}' "$dir/argv.0")
xwininfo -id "$winid" | grep -q '"Korvex 4.1.1"' || fail "-winid $winid is not the main window"
echo "main window at 371x556+5+5"
exit 0
