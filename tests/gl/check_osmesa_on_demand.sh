#!/bin/sh
# check_osmesa_on_demand.sh PROGRAM...: none of the programs loads off-screen
# Mesa, and with it Mesa's shader compiler, when it starts; the off-screen
# driver opens the library when it first draws.
set -u
status=0
for p in "$@"; do
    found=$(ldd "$p" | grep -E 'libOSMesa|libLLVM')
    if [ -n "$found" ]; then
        echo "FAIL: $p loads at start: $found"
        status=1
    fi
done
exit $status
