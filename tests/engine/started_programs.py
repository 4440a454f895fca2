#!/usr/bin/python3
"""The programs korvexx -nowin starts: sh, the curve command unix and
printwin's print command.

Each finds every signal as the engine found it at its own start: what the
engine ignores or catches for itself (SIGPIPE, SIGFPE, SIGTTIN, SIGTTOU,
SIGXFSZ, SIGTERM, SIGHUP, SIGINT) is at its default again, a signal the
engine was started to ignore (as nohup starts it) stays ignored, and no
signal is blocked, whatever the engine was started with.  They start
without a copy of the engine's memory: where the system refuses to copy a
process (as a system that does not overcommit memory refuses to copy a
large one), they start all the same.  A print command that cannot be
started is named with the reason, the print fails with its message, and
the engine goes on.

The programs are shells that use their own built-in commands alone, so
that they start no program of their own.
"""
import os
import platform
import signal
import struct
import ctypes
import subprocess
import tempfile

from kept_settings import kept_settings
from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
GUARD_SECONDS = 300  # a hang guard only

# What a program writes to the file named: its signal masks as its
# /proc status gives them (SigBlk, SigIgn), with built-in commands alone.
REPORT = "while read l; do case $l in SigBlk*|SigIgn*) echo $l;; esac; done < /proc/$$/status > {}"

STATEMENTS = (f'sh "{REPORT.format("sh.sig")}"\n'
              f'unix "{REPORT.format("unix.sig")}"\n'
              'printwin command="report -P" printer=x\nprintwin\n'
              'echo "went on"\n')
WAYS = ("sh", "unix", "print")


def masks(path):
    """The masks a program reported: {"SigBlk": set, "SigIgn": set} of
    signal numbers, or None."""
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except OSError:
        return None
    found = {}
    for line in lines:
        words = line.split()
        if len(words) == 2:
            bits = int(words[1], 16)
            found[words[0].rstrip(":")] = {n for n in range(1, 65) if bits & (1 << (n - 1))}
    return found if len(found) == 2 else None


# The system calls that copy a process (x86-64): fork, and clone without
# CLONE_VM; clone3, whose flags a filter cannot see, is refused as a
# kernel without it refuses it, so that the C library uses clone.
COPY_CALLS = {"x86_64": {"clone": 56, "fork": 57, "clone3": 435}}.get(platform.machine())
CLONE_VM = 0x100


def refuse_copies():
    """Makes every copy of this process and of the programs it runs fail
    with ENOMEM, as where memory is not overcommitted and a process is too
    large to be copied."""
    allow, nomem, nosys = 0x7FFF0000, 0x00050000 | 12, 0x00050000 | 38
    code = [
        (0x20, 0, 0, 0),                          # the call's number
        (0x15, 6, 0, COPY_CALLS["clone3"]),       # -> no such call
        (0x15, 4, 0, COPY_CALLS["fork"]),         # -> no memory
        (0x15, 0, 2, COPY_CALLS["clone"]),
        (0x20, 0, 0, 16),                         # clone's flags
        (0x45, 0, 1, CLONE_VM),                   # sharing the memory: allowed
        (0x06, 0, 0, allow),
        (0x06, 0, 0, nomem),
        (0x06, 0, 0, nosys),
    ]
    program = b"".join(struct.pack("HBBI", *c) for c in code)

    class Program(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_char_p)]

    libc = ctypes.CDLL(None, use_errno=True)
    prog = Program(len(code), program)
    if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, ctypes.byref(prog), 0, 0) != 0:
        os._exit(99)


def session_with_print_command(session):
    folder = os.path.join(session, "bin")
    os.mkdir(folder)
    with open(os.path.join(folder, "report"), "w") as f:
        f.write("#!/bin/sh\n" + REPORT.format("print.sig") + "\n")
    os.chmod(os.path.join(folder, "report"), 0o755)
    return folder + ":/usr/bin:/bin"


def run(session, statements, ignored=(), blocked=(), no_copies=False, path="/usr/bin:/bin"):
    """Runs the statements in an engine started with the signals ignored
    and blocked, and every other at its default; its status and errors."""
    with open(os.path.join(session, "script.kvx"), "w") as f:
        f.write("# started programs\n" + statements + "quit\n")

    def prepare():
        for sig in signal.valid_signals():
            if sig in (signal.SIGKILL, signal.SIGSTOP):
                continue
            try:
                signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
            except (OSError, ValueError):
                pass
        signal.pthread_sigmask(signal.SIG_SETMASK, set(blocked))
        if no_copies:
            refuse_copies()

    env = {"PATH": path, "HOME": session, "VEZODURIVA": os.environ["KVX_BINARY_DIR"]}
    env.update(kept_settings())
    r = subprocess.run([KORVEXX, "-nowin", "script.kvx"], cwd=session, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=GUARD_SECONDS, preexec_fn=prepare,
                       restore_signals=False)
    return r.returncode, r.stdout, r.stderr


def signals_as_found():
    # How the engine is started: the signals ignored, those blocked.
    starts = [
        ("every signal at its default", (), ()),
        ("as nohup starts it, SIGUSR1 ignored and SIGUSR2 blocked", (signal.SIGHUP, signal.SIGUSR1),
         (signal.SIGUSR2,)),
        ("with the signals the engine ignores ignored already", (signal.SIGPIPE, signal.SIGTTOU, signal.SIGINT), ()),
    ]
    for what, ignored, blocked in starts:
        with tempfile.TemporaryDirectory() as session:
            path = session_with_print_command(session)
            status, out, err = run(session, STATEMENTS, ignored, blocked, path=path)
            check(status == 0 and "went on" in out, f"{what}: the engine goes on ({status}, {err!r})")
            for way in WAYS:
                found = masks(os.path.join(session, way + ".sig"))
                check(found is not None, f"{what}: {way} starts and reports its signals")
                if found:
                    check(found["SigIgn"] == set(ignored),
                          f"{what}: {way} finds ignored {sorted(found['SigIgn'])}, not {sorted(ignored)}")
                    check(found["SigBlk"] == set(), f"{what}: {way} finds blocked {sorted(found['SigBlk'])}")


def started_without_a_copy():
    what = "where no process may be copied"
    if not COPY_CALLS:
        print(f"SKIP: {what}: the copies of a process are refused on x86-64 alone")
        return
    with tempfile.TemporaryDirectory() as session:
        path = session_with_print_command(session)
        status, out, err = run(session, STATEMENTS, no_copies=True, path=path)
        check(status == 0 and "went on" in out, f"{what}: the engine goes on ({status}, {err!r})")
        for way in WAYS:
            check(masks(os.path.join(session, way + ".sig")) is not None, f"{what}: {way} starts ({err!r})")


def a_print_command_that_is_not_there():
    with tempfile.TemporaryDirectory() as session:
        status, out, err = run(session, 'printwin command="no-such-printer-program -P" printer=x\nprintwin\n'
                               'echo "went on"\n')
        check(status == 0 and "went on" in out, f"no print command: the engine goes on ({status})")
        check(err == "no-such-printer-program: No such file or directory\nKorvex Error: Unable to print the image. "
              "Check the printer name, or see the Output window for more details.\n\n",
              f"no print command: it is named with the reason, and the print fails ({err!r})")
        check(not [n for n in os.listdir(session) if n.startswith("korvextmp")], "no print command: no print file is left")


signals_as_found()
started_without_a_copy()
a_print_command_that_is_not_there()
finish()
