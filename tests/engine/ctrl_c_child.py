#!/usr/bin/python3
"""Ctrl-C and Ctrl-\\ typed while korvexx waits for a program it started.

The engine runs on a terminal of its own (a pty whose foreground process
group it leads, as a shell would start it), and the keys go through the
terminal as a user's would: to the engine and to the program alike.  For
the shell command (sh), the curve unix and printwin's print command, the
program must find both signals at their defaults and be ended by the key,
and the engine must ignore them while it waits and go on to its next
statement.  Once no program runs, Ctrl-C ends the engine as before.
"""
import os
import pty
import select
import signal
import tempfile
import time

from kept_settings import kept_settings
from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
PYTHON = os.environ.get("KVX_PYTHON", "/usr/bin/python3")

# The program the engine starts: it notes what it found at its start and
# which key then ended it.  Python turns a SIGINT found at its default into
# KeyboardInterrupt and leaves an ignored one ignored.
CHILD = r'''
import os, signal, sys, time
report = sys.argv[1]
found_int = "default" if signal.getsignal(signal.SIGINT) is signal.default_int_handler else "not default"
found_quit = "default" if signal.getsignal(signal.SIGQUIT) == signal.SIG_DFL else "not default"
def note(text):
    with open(report, "a") as f:
        f.write(text + "\n")
def on_quit(sig, frame):
    note("ended by SIGQUIT")
    os._exit(3)
signal.signal(signal.SIGQUIT, on_quit)
note(f"started {os.getpid()} SIGINT {found_int} SIGQUIT {found_quit}")
try:
    while True:
        time.sleep(1)
except KeyboardInterrupt:
    note("ended by SIGINT")
    os._exit(2)
'''

# A guard against a hung engine, not a deadline.
GUARD = 120


def signal_bits(pid, field):
    """The set of signal numbers of a /proc status mask (SigIgn, SigCgt)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                mask = int(line.split()[1], 16)
                return {n for n in range(1, 65) if mask & (1 << (n - 1))}
    return set()


class Terminal:
    """korvexx -nowin on a pty, its output gathered as it comes."""

    def __init__(self, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # The keys must reach the engine whatever this test was
                # started to ignore (nohup, a background job).
                for sig in (signal.SIGINT, signal.SIGQUIT):
                    signal.signal(sig, signal.SIG_DFL)
                os.chdir(cwd)
                os.execve(KORVEXX, [KORVEXX, "-nowin"], env)
            finally:
                os._exit(127)
        self.out = b""
        self.status = None

    def read_until(self, test):
        """Reads output until test() holds; False when the guard passes first."""
        end = time.monotonic() + GUARD
        while not test():
            if self.status is not None or time.monotonic() > end:
                return False
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    self.reap()
            else:
                self.reap(os.WNOHANG)
        return True

    def reap(self, flags=0):
        if self.status is None:
            pid, status = os.waitpid(self.pid, flags)
            if pid == self.pid:
                self.status = status

    def type(self, text):
        os.write(self.fd, text.encode())


def report_lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


with tempfile.TemporaryDirectory() as d:
    child = os.path.join(d, "child.py")
    with open(child, "w") as f:
        f.write(CHILD)
    os.mkdir(os.path.join(d, "bin"))
    lpr = os.path.join(d, "bin", "lpr")
    with open(lpr, "w") as f:
        f.write(f'#!/bin/sh\nexec {PYTHON} {child} "$KVX_REPORT"\n')
    os.chmod(lpr, 0o755)
    env = {"PATH": os.path.join(d, "bin") + ":/usr/bin:/bin", "HOME": d, "VEZODURIVA": os.environ["KVX_BINARY_DIR"],
           "TERM": "dumb"}
    env.update(kept_settings())

    # The way of starting the program, and the key that ends it.
    CASES = []
    for key, name in (("\x03", "SIGINT"), ("\x1c", "SIGQUIT")):
        CASES += [
            ("sh", f'sh "exec {PYTHON} {child} report.sh.{name}"', "report.sh." + name, key, name),
            ("unix", f'unix "exec {PYTHON} {child} report.unix.{name}"', "report.unix." + name, key, name),
            ("printwin", f'setenv "KVX_REPORT=report.print.{name}"\nprintwin command="lpr -P" printer=lp\nprintwin',
             "report.print." + name, key, name),
        ]

    term = Terminal(d, env)
    check(term.read_until(lambda: b"1-> " in term.out), f"the engine's first prompt: {term.out[-300:]!r}")
    for n, (way, statement, report, key, name) in enumerate(CASES):
        what = f"{way} ended by {name}"
        path = os.path.join(d, report)
        term.type(statement + "\n")
        started = term.read_until(lambda: report_lines(path))
        check(started, f"{what}: the program started ({term.out[-300:]!r})")
        if not started:
            break
        first = report_lines(path)[0].split()
        check(first[2:] == ["SIGINT", "default", "SIGQUIT", "default"],
              f"{what}: the program found {' '.join(first[2:])}")
        # The program has started, so the engine waits for it now.
        ignored = signal_bits(term.pid, "SigIgn")
        check({signal.SIGINT, signal.SIGQUIT} <= ignored, f"{what}: the engine ignores {sorted(ignored)}")
        term.type(key)
        ended = term.read_until(lambda: len(report_lines(path)) > 1)
        check(ended and report_lines(path)[1] == "ended by " + name, f"{what}: {report_lines(path)}")
        # The engine goes on to its next statement, its own signals as before.
        marker = f"after {n}"
        term.type(f'echo "{marker}"\n')
        check(term.read_until(lambda: (marker + "\r\n").encode() in term.out),
              f"{what}: the engine went on ({term.out[-300:]!r}, status {term.status})")
        if term.status is not None:
            break
        check(signal.SIGINT in signal_bits(term.pid, "SigCgt") and
              not {signal.SIGINT, signal.SIGQUIT} & signal_bits(term.pid, "SigIgn"),
              f"{what}: the engine's own signals are back")

    # At the prompt Ctrl-C still ends the engine, by that signal.
    if term.status is None:
        term.type("\x03")
        term.read_until(lambda: False)
        term.reap()
        check(os.WIFSIGNALED(term.status) and os.WTERMSIG(term.status) == signal.SIGINT,
              f"Ctrl-C at the prompt: status {term.status}")
    else:
        check(False, f"the engine ended early: status {term.status}")
    os.close(term.fd)

finish()
