#!/bin/sh
# Windows the engine makes show themselves on a busy machine: under twm set
# up as users set it up (random placement, no server grabs, windows moved
# whole, program positions used), with a busy loop on every core for the
# whole run, a window added from the main window shows its toolbar and
# background and then its plot, and the window a line-out opens shows its
# curve, as the screen is read back.  The loops are this test's own and end
# with it.
# Usage: new_window_busy_twm.sh FRONT_END_TEST_PROGRAM
set -u
program=$1
name=new_window_busy_twm
. "$KVX_SOURCE_DIR/tests/gui/twm_common.sh"

# A loop a core.  Each also ends by itself once this script is gone (a
# test killed at its time limit runs no trap), looking for it every few
# hundred thousand turns.
loops=""
stop_loops() {
    for pid in $loops; do kill "$pid" 2>/dev/null; done
    loops=""
}
trap 'stop_loops; cleanup' EXIT
cores=$(nproc 2>/dev/null || echo 2)
i=0
while [ "$i" -lt "$cores" ]; do
    sh -c 'n=0; while :; do n=$((n + 1)); if [ $n -ge 300000 ]; then n=0; kill -0 "$1" 2>/dev/null || exit 0; fi; done' \
        busy $$ &
    loops="$loops $!"
    i=$((i + 1))
done

printf 'RandomPlacement\nNoGrabServer\nOpaqueMove\nUsePPosition "on"\n' > "$dir/.twmrc"
start_twm
cd "$dir" || fail "no scratch directory"
filter='RealEngine.AnAddedWindowShowsItsToolbarAndBackgroundAndThenItsPlot'
filter="$filter:RealEngine.ALineOutWindowTheEngineMakesShowsItsToolbarAndCurve"
timeout 480 "$program" --gtest_filter="$filter" > "$dir/korvex.log" 2>&1 ||
    fail "an engine window did not show itself under twm on a busy machine"
grep -q "\[  PASSED  \] 2 tests" "$dir/korvex.log" || fail "the tests did not run"
echo "the engine's new windows show themselves under twm on a busy machine"
exit 0
