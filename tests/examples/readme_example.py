"""What the checks of the README's examples share: the build command the
README gives for an example program, run against the build tree, the
engine run as a user runs it, pictures read back with ImageMagick, and a
list of failures that lets a check go on past the first."""
import os
import re
import shlex
import subprocess

import numpy as np

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED: " + what, flush=True)
    return ok


def readme_command(source, program):
    """The words of the README's one build command, in its section
    "Writing your own data", for examples/PROGRAM.cpp."""
    with open(os.path.join(source, "README.md")) as f:
        text = f.read()
    section = text.split("## Writing your own data", 1)[1].split("\n## ", 1)[0]
    lines = [l.strip() for l in section.splitlines()
             if l.startswith("    g++ ") and "examples/%s.cpp" % program in l.split()]
    if len(lines) != 1:
        raise SystemExit("the README's section has %d build commands for %s" % (len(lines), program))
    return shlex.split(lines[0])


def build_and_run(source, build, work, program, extra):
    """Builds examples/PROGRAM.cpp with the README's command against the
    build tree BUILD, EXTRA flags added (the sanitizer build's), and runs
    it with WORK, where it writes its files; True when both went well."""
    words = readme_command(source, program)
    words = [w.replace("build/", build + "/", 1) if w.startswith("build/") else w for w in words]
    out = os.path.join(work, program)
    words[words.index("-o") + 1] = out
    words += shlex.split(extra)
    r = subprocess.run(words, cwd=source, capture_output=True, text=True, timeout=600)
    if not check(r.returncode == 0, "the README's build command: %s\n%s" % (" ".join(words), r.stderr)):
        return False
    r = subprocess.run([out, work], capture_output=True, text=True, timeout=60)
    return check(r.returncode == 0 and r.stderr == "", "%s: %s%s" % (program, r.stdout, r.stderr))


def picture(path):
    """The picture as an array of rows of RGB: a binary PPM as it is, any
    other read by ImageMagick, which writes it as a PPM that gives its
    size."""
    with open(path, "rb") as f:
        data = f.read()
    if not re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE).stdout
    head = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if head is None:
        raise SystemExit("ImageMagick gave no PPM picture of %s" % path)
    w, h = int(head.group(1)), int(head.group(2))
    return np.frombuffer(data, dtype=np.uint8, count=w * h * 3, offset=head.end()).reshape(h, w, 3)


def engine(korvexx, work, args, script=None, stdin=None):
    """korvexx -nowin with ARGS in WORK, SCRIPT on its standard input (or
    the descriptor STDIN).  Its drawing library draws in its own thread:
    the same pixels, without a thread started for each core."""
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "VEZODURIVA": os.path.dirname(os.path.dirname(korvexx)),
           "LP_NUM_THREADS": "0"}
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("MESA_SHADER_CACHE")})
    return subprocess.run([korvexx, "-nowin"] + args, input=script, stdin=stdin, cwd=work, env=env,
                          capture_output=True, text=True, timeout=300)


def draw(korvexx, source, work, script, names):
    """Runs the engine on examples/SCRIPT in WORK; the pictures it saved
    under NAMES, read back, or None when it failed or one is missing.  The
    engine's input stays open, as a terminal's does, so that only the
    script's own `end` ends it."""
    terminal, keep = os.pipe()
    try:
        r = engine(korvexx, work, [os.path.join(source, "examples", script)], stdin=terminal)
    except subprocess.TimeoutExpired:
        check(False, "%s did not end the engine" % script)
        return None
    finally:
        os.close(terminal)
        os.close(keep)
    check(r.returncode == 0 and r.stderr == "", "%s: %d %s" % (script, r.returncode, r.stderr))
    for name in names:
        if not check(os.path.isfile(os.path.join(work, name)), name + " was not written"):
            return None
    return [picture(os.path.join(work, name)) for name in names]
