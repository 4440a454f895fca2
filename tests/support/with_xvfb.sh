#!/bin/sh
# scripts/with-xvfb: the server it starts ends with the command, whatever
# the caller handed down and however the server takes its first SIGTERM,
# and the command's status is its own.
set -eu

with_xvfb="$KVX_SOURCE_DIR/scripts/with-xvfb"
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-with-xvfb.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The command looks at its server (the Xvfb child of with-xvfb, its
# parent) and ends with status 7.
cat >"$dir/look.sh" <<'EOF'
server=$(pgrep -P "$PPID" -x Xvfb)
echo "$server" >"$DIR/server"
grep '^SigBlk:' "/proc/$server/status" >"$DIR/blocked"
for fd in /proc/"$server"/fd/*; do readlink "$fd"; done >"$DIR/server_fds"
readlink /proc/self/fd/200 >"$DIR/pipe"
exit 7
EOF

# Started with SIGTERM and SIGINT blocked, SIGTERM and SIGHUP ignored and
# a pipe open on descriptor 200, as a careless caller may leave them.
status=0
DIR="$dir" perl -MPOSIX -e '
    sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM, SIGINT));
    $SIG{TERM} = $SIG{HUP} = "IGNORE";
    $^F = 255;
    pipe(my $r, my $w) or die "pipe: $!";
    POSIX::dup2(fileno($w), 200) or die "dup2: $!";
    exec @ARGV or die "exec: $!";' "$with_xvfb" sh "$dir/look.sh" || status=$?
[ "$status" -eq 7 ] || fail "with-xvfb ended with $status, its command with 7"
[ -s "$dir/server" ] || fail "no server found"
[ "$(tr -d ' \t' <"$dir/blocked")" = "SigBlk:0000000000000000" ] || fail "the server had signals blocked: $(cat "$dir/blocked")"
[ -s "$dir/pipe" ] || fail "the command did not see the pipe"
if grep -qxF "$(cat "$dir/pipe")" "$dir/server_fds"; then fail "the server held the caller's pipe"; fi
server=$(cat "$dir/server")
if [ -e "/proc/$server" ] && [ "$(cat "/proc/$server/comm" 2>/dev/null)" = Xvfb ] &&
    ! grep -q '^State:.*Z' "/proc/$server/status" 2>/dev/null; then
    fail "the server still runs"
fi

# A server that lets its first SIGTERM go by (a real one does when the
# signal comes just before it goes to sleep, and then sleeps until its
# next timer, minutes later) ends on the request repeated.
mkdir "$dir/bin"
cat >"$dir/bin/Xvfb" <<'EOF'
#!/bin/sh
terms=0
trap 'terms=$((terms + 1)); if [ "$terms" -ge 2 ]; then echo ended >"$DIR/ended"; exit 0; fi' TERM
echo 99 >&3
exec 3>&-
while :; do sleep 0.05; done
EOF
chmod +x "$dir/bin/Xvfb"
status=0
DIR="$dir" PATH="$dir/bin:$PATH" "$with_xvfb" sh -c 'exit 5' || status=$?
[ "$status" -eq 5 ] || fail "with-xvfb ended with $status, its command with 5"
[ -e "$dir/ended" ] || fail "the server that let its first SIGTERM go by did not end on the second"
echo "with-xvfb: passed"
