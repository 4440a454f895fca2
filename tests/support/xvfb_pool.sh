#!/bin/sh
# The display tests' pool of X servers (scripts/xvfb-pool.sh): a command
# under scripts/with-xvfb with KVX_XVFB_POOL set gets a server as new,
# whatever the command before it left on its server; its server does not
# reset while it runs, even once its own clients have all gone (as a
# private server started with -noreset); a server that a client of an
# ended command still holds is never handed to the next; the command's
# status is its own; and the pool's servers end once nobody takes them.
# Usage: xvfb_pool.sh HOLDER (the built kvx_xvfb_hold)
set -u
holder=$1
with_xvfb="$KVX_SOURCE_DIR/scripts/with-xvfb"
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-xvfb-pool.XXXXXX")
left=""
cleanup() {
    [ -n "$left" ] && kill "$left" 2>/dev/null
    # The pool's servers end on their own (below); a failed run stops them.
    for pidfile in "$dir"/pool/*/pid; do
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
. "$KVX_SOURCE_DIR/tests/support/wait_for.sh"

mkdir "$dir/pool"
cp "$holder" "$dir/pool/kvx_xvfb_hold" || fail "no holder"
KVX_XVFB_POOL="$dir/pool"
KVX_XVFB_POOL_IDLE=1
export KVX_XVFB_POOL KVX_XVFB_POOL_IDLE
unset KVX_TEST_DISPLAYS

# The command's status is its own, and its server keeps what it set while
# it runs.
status=0
"$with_xvfb" sh -c '
    xprop -root -f KVX_POOL_TEST 8s -set KVX_POOL_TEST first || exit 1
    xprop -root KVX_POOL_TEST | grep -q "\"first\"" || exit 2
    echo "$DISPLAY" >"$0/first.display"
    exit 7' "$dir" || status=$?
[ "$status" -eq 7 ] || fail "with-xvfb ended with $status, its command with 7 (1, 2: the mark did not hold)"
[ -s "$dir/pool/0/pid" ] || fail "the command did not run on a server of the pool"

# The next command is given the same server, as new.
"$with_xvfb" sh -c '
    if xprop -root KVX_POOL_TEST 2>/dev/null | grep -q "\""; then exit 3; fi
    echo "$DISPLAY" >"$0/second.display"' "$dir" || fail "the next command found the mark of the one before"
[ "$(cat "$dir/second.display")" = "$(cat "$dir/first.display")" ] ||
    fail "the server was not used again: $(cat "$dir/first.display"), then $(cat "$dir/second.display")"

# A command that leaves a client of its own connected: the next one gets a
# server that client cannot reach.
"$with_xvfb" sh -c '
    xprop -root -f KVX_POOL_TEST 8s -set KVX_POOL_TEST third || exit 1
    xev -root -event property >/dev/null 2>&1 </dev/null &
    echo $! >"$0/left"' "$dir" || fail "the third command failed"
left=$(cat "$dir/left")
"$with_xvfb" sh -c '
    if xprop -root KVX_POOL_TEST 2>/dev/null | grep -q "\""; then exit 3; fi' "$dir" ||
    fail "a command was given the server that a client of the command before still held"
kill "$left" 2>/dev/null
left=""

# Once nobody takes them, the pool's servers end.
gone() {
    for pidfile in "$dir"/pool/*/pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && return 1
    done
    return 0
}
wait_for 60 gone || fail "the pool's servers did not end once idle"
echo "pooled servers are as new for each command and end once idle"
