#!/bin/sh
# Without -nowin and without a display: "Cannot open display." and status 1.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvx-nodisplay.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
out=$(echo 'echo "still running"' | env -u DISPLAY HOME="$dir" VEZODURIVA="$dir" timeout 30 "$KORVEXX" 2>&1)
status=$?
if [ $status -ne 1 ]; then echo "status $status, output: $out" >&2; exit 1; fi
case "$out" in
*"Cannot open display."*) ;;
*) echo "no message: $out" >&2; exit 1 ;;
esac
case "$out" in
*"still running"*) echo "ran the input: $out" >&2; exit 1 ;;
esac
exit 0
