#!/bin/sh
# display_range.sh X_TEST_PROGRAM: every X server the tests start keeps to
# the displays KVX_TEST_DISPLAYS names, as `make test` would with it set:
# scripts/with-xvfb (the run's own server and each display test's), the
# scripts that start servers of their own (tests/ruv_x/own_server.sh,
# tests/viewer/with_twm.sh), a display another server holds is passed
# over, one that comes free is waited for, and a value of another form is
# refused.  A stand-in Xvfb on PATH records the display of every server
# started, whether it came up or not, and runs the real one.
set -u
program=$1
src=$KVX_SOURCE_DIR
with_xvfb=$src/scripts/with-xvfb
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-display-range.XXXXXX")
holder=""
waiter=""
cleanup() {
    touch "$dir/release"
    [ -n "$holder" ] && wait "$holder" 2>/dev/null
    [ -n "$waiter" ] && wait "$waiter" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
. "$KVX_SOURCE_DIR/tests/support/wait_for.sh"

real_xvfb=$(command -v Xvfb) || fail "Xvfb is not installed"
mkdir "$dir/bin"
cat >"$dir/bin/Xvfb" <<EOF
#!/bin/sh
echo "\${1:-none}" >>"$dir/servers"
exec "$real_xvfb" "\$@"
EOF
chmod +x "$dir/bin/Xvfb"
PATH="$dir/bin:$PATH"
export PATH

# Whether display N is free as far as this host shows: no socket, no lock,
# no abstract socket of that number.
free_display() {
    [ ! -e "/tmp/.X11-unix/X$1" ] && [ ! -e "/tmp/.X$1-lock" ] &&
        ! grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix
}
# Three free displays in a row, away from the low numbers that servers
# without a range take.
first=""
try=0
while [ -z "$first" ] && [ $try -lt 50 ]; do
    n=$((500 + ($$ * 7 + try * 97) % 3000))
    if free_display "$n" && free_display $((n + 1)) && free_display $((n + 2)); then first=$n; fi
    try=$((try + 1))
done
[ -n "$first" ] || fail "found no three free displays in a row"
second=$((first + 1))
third=$((first + 2))
KVX_TEST_DISPLAYS=":$first-:$third"
export KVX_TEST_DISPLAYS
OUT=$dir/seen
export OUT

# A test program of its own server: says which display it had and that a
# server answered there.
cat >"$dir/fake_test" <<'EOF'
#!/bin/sh
xdpyinfo >/dev/null 2>&1 && echo "$DISPLAY" >>"$OUT"
EOF
chmod +x "$dir/fake_test"

# As `make test`: the run's server, and under it a display test of the
# suite on its own server (scripts/with-xvfb is its emulator), which says
# which display it had, then the scripts that start servers of their own.
# The run holds the first display of the range, so each of them takes the
# second.
"$with_xvfb" sh -c '
    echo "$DISPLAY" >"$OUT.run"
    "$1" sh -c "echo \"\$DISPLAY\" >\"\$OUT.test\" && exec \"\$0\" --gtest_brief=1" "$2" >"$3/suite.out" 2>&1 ||
        exit 3
    sh "$4/tests/ruv_x/own_server.sh" "$3/fake_test" "Any.*" -screen 0 640x480x24 || exit 4
    sh "$4/tests/viewer/with_twm.sh" "$3/fake_test" "Any.*" -screen 0 640x480x24 || exit 5
' sh "$with_xvfb" "$program" "$dir" "$src" 2>"$dir/run.err"
status=$?
[ "$status" -eq 3 ] && { cat "$dir/suite.out" >&2; fail "the display test failed on a server of the range"; }
[ "$status" -eq 0 ] || fail "the run ended with status $status"
[ "$(cat "$dir/seen.run")" = ":$first" ] || fail "the run had $(cat "$dir/seen.run"), not the first display :$first"
[ "$(cat "$dir/seen.test")" = ":$second" ] || fail "a test had $(cat "$dir/seen.test"), not :$second"
[ "$(cat "$dir/seen")" = ":$second
:$second" ] || fail "own_server.sh and with_twm.sh had $(tr '\n' ' ' <"$dir/seen"), not :$second twice"

# A range of one display that a server holds: the next start waits, says
# so, and takes the display once it is free.
KVX_TEST_DISPLAYS=":$third" "$with_xvfb" sh -c 'echo "$DISPLAY" >"$OUT.held"; while [ ! -e "$1/release" ]; do sleep 0.1; done' \
    sh "$dir" 2>"$dir/holder.err" &
holder=$!
wait_for 60 test -s "$dir/seen.held" || fail "the holding server did not start"
KVX_TEST_DISPLAYS=":$third" "$with_xvfb" sh -c 'echo "$DISPLAY" >"$OUT.waited"' 2>"$dir/waiter.err" &
waiter=$!
wait_for 120 grep -q "every display of KVX_TEST_DISPLAYS=:$third is taken; waiting for one" "$dir/waiter.err" ||
    fail "a start whose range was taken did not say it waits"
[ ! -e "$dir/seen.waited" ] || fail "a start whose range was taken ran its command on $(cat "$dir/seen.waited")"
touch "$dir/release"
wait "$holder" || fail "the holding run failed"
holder=""
wait "$waiter" || fail "the waiting run failed"
waiter=""
[ "$(cat "$dir/seen.waited")" = ":$third" ] || fail "the waiting run had $(cat "$dir/seen.waited"), not :$third"

# Every server started, those that found their display taken included,
# asked for a display of the range.
[ -s "$dir/servers" ] || fail "no server was started through PATH"
while read -r asked; do
    case $asked in
        ":$first" | ":$second" | ":$third") ;;
        *) fail "a server was started on $asked, outside :$first-:$third" ;;
    esac
done <"$dir/servers"

# Values of another form are refused, naming the setting; nothing runs.
for bad in "5-9" ":9-:5" ":a" ":1-" "::1" ":1-:99999" ":1:2"; do
    status=0
    KVX_TEST_DISPLAYS=$bad "$with_xvfb" sh -c 'echo ran >"$OUT.bad"' 2>"$dir/bad.err" || status=$?
    [ "$status" -eq 2 ] || fail "KVX_TEST_DISPLAYS=$bad: status $status, not 2"
    grep -q "KVX_TEST_DISPLAYS=$bad is not a range of displays" "$dir/bad.err" || fail "KVX_TEST_DISPLAYS=$bad: $(cat "$dir/bad.err")"
    [ ! -e "$dir/seen.bad" ] || fail "KVX_TEST_DISPLAYS=$bad ran the command"
done
echo "display range: passed"
