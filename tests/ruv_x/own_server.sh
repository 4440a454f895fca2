#!/bin/sh
# own_server.sh TEST_BINARY FILTER XVFB_ARGUMENTS...: runs the tests of the
# filter on an X server of their own started with the arguments (a server
# without GLX, a screen of a depth Ruv cannot draw on).  KVX_OWN_SERVER
# tells those tests they are on it.  The server keeps to the displays of
# KVX_TEST_DISPLAYS when that is set (scripts/xvfb-start.sh).
set -u
bin=$1
filter=$2
shift 2
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-xvfb-own.XXXXXX")
trap 'rm -rf "$dir"' EXIT
kvx_xvfb_who=own_server
. "$(dirname "$0")/../../scripts/xvfb-start.sh"
kvx_start_xvfb "$dir" -nolisten tcp "$@" || exit 1
pid=$xvfb_pid
# A hang guard only, inside the test runner's own limit of 600 s, so that
# the server is still stopped.
DISPLAY=":$num" KVX_OWN_SERVER=1 timeout 480 "$bin" --gtest_filter="$filter"
status=$?
# Xvfb can sit on a SIGTERM that arrives just before it goes to sleep
# until its next timer, minutes later: it is asked again each second, and
# killed if still there after half a minute.
kill "$pid" 2>/dev/null
( i=0
  while [ $i -lt 30 ]; do sleep 1; kill "$pid" || exit 0; i=$((i + 1)); done
  kill -KILL "$pid" ) >/dev/null 2>&1 &
killer=$!
wait "$pid" 2>/dev/null
kill "$killer" 2>/dev/null
wait "$killer" 2>/dev/null
exit $status
