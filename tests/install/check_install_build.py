#!/usr/bin/python3
"""`make install` builds what the installation holds and nothing more: the
top-level Makefile's install target builds named targets only, and what
those targets need takes in the engine, the front end and the colour
tables but no test, fuzz target, example or benchmark.  Both are read from
make's dry runs (make -n), which build nothing.

usage: check_install_build.py SOURCE_DIR BUILD_DIR
"""
import re
import subprocess
import sys

# The build directories whose targets the installation needs, and those
# whose targets it must not wait for.
NEEDED = ("engine/korvexx", "gui/korvex", "share/kvx_colortables")
FOREIGN = ("tests/", "fuzz/", "examples/", "bench/")


def dry_run(args):
    r = subprocess.run(["make", "-n"] + args, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("make -n %s failed:\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def main(source, build):
    failures = []
    with open(build + "/CMakeCache.txt") as f:
        generator = next((line.split("=", 1)[1].strip() for line in f if line.startswith("CMAKE_GENERATOR:")), "")
    # The install target's own commands (deps and configure are printed,
    # not run).
    text = dry_run(["-C", source, "install", "BUILD=" + build, "PREFIX=/nonexistent/korvex", "JOBS=1"])
    builds = [line for line in text.splitlines() if line.startswith("cmake --build")]
    if len(builds) != 1 or "--target" not in builds[0].split():
        print("FAILED: make install builds the whole tree: %s" % builds)
        return 1
    words = builds[0].split()
    targets = []
    for w in words[words.index("--target") + 1:]:
        if w.startswith("-"):
            break
        targets.append(w)
    if generator != "Unix Makefiles":
        print("the build tree's generator is %r: only the install target's command was checked" % generator)
        return 0

    # Every target those need, by the directory of its build.make.
    text = dry_run(["-C", build] + targets)
    made = set(re.findall(r"([\w./+-]*)/CMakeFiles/([\w.+-]+)\.dir/build\.make", text))
    names = sorted(d + "/" + t if d else t for d, t in made)
    for need in NEEDED:
        if need not in names:
            failures.append("%s is not built for the installation" % need)
    for name in names:
        if name.startswith(FOREIGN):
            failures.append("installing builds %s" % name)
    for f in failures:
        print("FAILED: " + f)
    print("targets built for the installation: " + " ".join(names))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
