"""Only the GL renderer reaches OpenGL, and only through its tables of
function pointers: no library of the engine or the front end, and neither
program, refers to a gl* function by name (the GLX and OSMesa interfaces
that make contexts and give the tables are allowed).

usage: check_no_gl_calls.py BUILD_DIR
"""
import glob
import os
import re
import subprocess
import sys

build = sys.argv[1]
files = [f for f in glob.glob(os.path.join(build, "**", "libkvx_*.a"), recursive=True)
         if os.sep + "tests" + os.sep not in f]
files += [f for f in (os.path.join(build, "bin", "korvexx"), os.path.join(build, "bin", "korvex"))
          if os.path.exists(f)]
GL_NAME = re.compile(r"^gl[A-Z]")
found = []
for f in sorted(files):
    args = ["nm", "--undefined-only"] + (["-D"] if not f.endswith(".a") else []) + [f]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                         universal_newlines=True).stdout
    for line in out.splitlines():
        name = line.split()[-1] if line.split() else ""
        name = name.split("@")[0]
        if GL_NAME.match(name) and not name.startswith("glX"):
            found.append("%s: %s" % (os.path.relpath(f, build), name))
if not files:
    print("FAIL: no libraries under", build)
    sys.exit(1)
for line in found:
    print("FAIL: calls GL by name:", line)
sys.exit(1 if found else 0)
