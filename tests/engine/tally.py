"""The tally of a test script: every check passes or is told, and the
closing line counts them ("N passed, N failed")."""
import sys

_passed = 0
_failed = 0


def check(ok, what):
    global _passed, _failed
    if ok:
        _passed += 1
    else:
        _failed += 1
        print("FAIL:", what, flush=True)


def finish():
    print(f"{_passed} passed, {_failed} failed")
    sys.exit(1 if _failed else 0)
