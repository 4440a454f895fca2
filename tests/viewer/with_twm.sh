#!/bin/sh
# with_twm.sh TEST_BINARY FILTER XVFB_ARGUMENTS...: runs the tests of the
# filter on an X server of their own, started with the arguments, under the
# twm window manager.  The server keeps to the displays of KVX_TEST_DISPLAYS
# when that is set (scripts/xvfb-start.sh).
set -u
bin=$1
filter=$2
shift 2
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-twm.XXXXXX")
trap 'rm -rf "$dir"' EXIT
kvx_xvfb_who=with_twm
. "$(dirname "$0")/../../scripts/xvfb-start.sh"
kvx_start_xvfb "$dir" -nolisten tcp "$@" || exit 1
xvfb=$xvfb_pid
DISPLAY=":$num"
export DISPLAY
# An empty private configuration: twm's defaults, nothing from the home.
: > "$dir/twmrc"
twm=""
# Ends a child: SIGTERM, then SIGKILL if it is still there after 5 s.  twm
# can sit on a SIGTERM until its next X event, and once the tests are done
# there are none, so a plain kill and wait could hang the run.
stop() {
    kill "$1" 2>/dev/null
    ( sleep 5; kill -KILL "$1" ) >/dev/null 2>&1 &
    killer=$!
    wait "$1" 2>/dev/null
    kill "$killer" 2>/dev/null
    wait "$killer" 2>/dev/null
}
# Starts twm and waits until it frames a window: a small xlogo is mapped
# and watched until its parent is no longer the root.  A try that sees no
# frame within its bound (now and then twm frames nothing; a restart does)
# or whose twm or xlogo went is made again with both started afresh, six
# tries at most.
start_twm() {
    twm -f "$dir/twmrc" >>"$dir/twm.log" 2>&1 &
    twm=$!
    xlogo -geometry 10x10+0+0 >>"$dir/xlogo.log" 2>&1 &
    logo=$!
    i=0
    framed=1
    while [ $i -lt 50 ]; do
        if xwininfo -name xlogo -tree 2>/dev/null | grep -q 'Parent window id:' &&
           ! xwininfo -name xlogo -tree 2>/dev/null | grep -q 'Parent window id:.*(the root window)'; then
            framed=0
            break
        fi
        kill -0 "$twm" 2>/dev/null || break
        kill -0 "$logo" 2>/dev/null || break
        i=$((i + 1))
        sleep 0.1
    done
    kill "$logo" 2>/dev/null
    wait "$logo" 2>/dev/null
    return $framed
}
tries=1
until start_twm; do
    echo "with_twm: twm framed no window; starting it again" >&2
    cat "$dir/twm.log" "$dir/xlogo.log" >&2 2>/dev/null
    stop "$twm"
    tries=$((tries + 1))
    if [ $tries -gt 6 ]; then
        echo "with_twm: twm still frames no window" >&2
        kill "$xvfb" 2>/dev/null
        exit 1
    fi
done
sleep 0.2
# The tests of a window manager that answers late stop and continue it.
# The limit is a hang guard only, inside the test runner's own limit of
# 600 s, so that twm and the server are still stopped.
KVX_TWM_PID=$twm HOME="$dir" timeout 480 "$bin" --gtest_filter="$filter"
status=$?
stop "$twm"
stop "$xvfb"
exit $status
