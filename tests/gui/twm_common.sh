# Shared by the front end's window-manager scripts (sourced, after `name`
# is set): runs the script again under a private Xvfb, makes a scratch
# directory removed at exit, and starts twm in it.  Every wait has a limit.
if [ -z "${KVX_TWM_INSIDE:-}" ]; then
    KVX_TWM_INSIDE=1 exec "$KVX_SOURCE_DIR/scripts/with-xvfb" sh "$0" "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-$name.XXXXXX")
twm_pid=""
korvex_pid=""
cleanup() {
    [ -n "$korvex_pid" ] && kill "$korvex_pid" 2>/dev/null
    [ -n "$twm_pid" ] && kill "$twm_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "$name: $*" >&2
    cat "$dir/korvex.log" >&2 2>/dev/null
    exit 1
}
. "$KVX_SOURCE_DIR/tests/support/wait_for.sh"
# twm holds the root's substructure redirect before it makes its own
# windows, so the first child of the root says it is ready for ours.
root_has_children() {
    xwininfo -root -children | grep -q '^ *[1-9][0-9]* child'
}
start_twm() {
    HOME=$dir twm > "$dir/twm.log" 2>&1 &
    twm_pid=$!
    wait_for 60 root_has_children || fail "twm made no window within 60 s"
}
# run_test_with_twm SECONDS FILTER FAILURE: starts twm and runs the one test
# FILTER of the test program "$program" in the scratch directory, failing
# with FAILURE when it fails or runs longer (twm asking for a click to
# place a window holds the server), and when it did not run at all.
run_test_with_twm() {
    start_twm
    cd "$dir" || fail "no scratch directory"
    timeout "$1" "$program" --gtest_filter="$2" > "$dir/korvex.log" 2>&1 || fail "$3"
    grep -q "\[  PASSED  \] 1 test" "$dir/korvex.log" || fail "the test did not run"
}
