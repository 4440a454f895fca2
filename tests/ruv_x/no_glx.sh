#!/bin/sh
# no_glx.sh TEST_BINARY: runs the refusal tests of driver 9 on a server of
# their own started without the GLX extension.
set -u
bin=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-noglx.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/fd"
Xvfb -displayfd 3 -nolisten tcp -extension GLX -screen 0 640x480x24 \
     3>"$dir/fd" >"$dir/log" 2>&1 &
pid=$!
num=""
if read -r num < "$dir/fd"; then :; fi
if [ -z "$num" ]; then
    echo "no_glx: Xvfb did not start" >&2
    cat "$dir/log" >&2
    kill "$pid" 2>/dev/null
    exit 1
fi
DISPLAY=":$num" KVX_EXPECT_NO_GLX=1 timeout 120 "$bin" --gtest_filter='NoGlx.*'
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
