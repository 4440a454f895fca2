#!/bin/sh
# Iconifying the main window under twm iconifies the other windows that
# are up (WM_STATE read back with xprop) and sends "winicon all"; mapping
# it again restores them and sends "windeicon all".  Every wait has a limit.
# Usage: iconify_twm.sh FAKE_ENGINE
set -u
fake=$1
name=iconify_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

state_of() { xprop -name "$1" WM_STATE 2>/dev/null | grep -q "window state: $2"; }
received() { grep -qx "line $1" "$dir/received"; }

printf 'serve\n' > "$dir/script"
# The output window comes up at start-up.
printf 'output.visible       true\n' > "$dir/.korvexconfig"
start_twm

KVX_FAKE_DIR=$dir HOME=$dir "$KORVEX" -x "$fake" -geometry 640x480+5+5 > "$dir/korvex.log" 2>&1 &
korvex_pid=$!

wait_for 30 state_of "Korvex 4.1.1" Normal || fail "the main window never reached the normal state"
wait_for 30 state_of "Output" Normal || fail "the output window never came up"
main=$(xdotool search --name "^Korvex 4.1.1\$" | head -n 1)
[ -n "$main" ] || fail "no main window"

xdotool windowminimize "$main"
wait_for 30 received "winicon all" || fail "no \"winicon all\" after iconifying the main window"
wait_for 30 state_of "Output" Iconic || fail "the output window was not iconified with the main window"

xdotool windowmap "$main"
wait_for 30 received "windeicon all" || fail "no \"windeicon all\" after mapping the main window again"
wait_for 30 state_of "Output" Normal || fail "the output window did not come back"
echo "iconified and restored"
exit 0
