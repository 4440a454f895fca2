#!/usr/bin/python3
"""Counts that would keep korvexx busy without end are refused.

Rotation step counts, contour level counts, block and group selections,
the points of a curve that span makes and Bessel orders have bounds; each
refusal is one error naming the command, the argument and the limit, and the
engine goes on to the next statement.  A statement whose expression has
failed once says nothing more about it, and a material range that ends at
the largest int ends.  A chain of operators as long as a line may be is
refused.  What one statement fans out into through aliases and sourced
scripts is bounded by its depth, not by its size; a chain of definitions is
a cycle only when it comes back to itself.
"""
import os
import subprocess
import tempfile

from kept_settings import kept_settings
from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
SAMPLES = os.path.join(os.environ["KVX_BINARY_DIR"], "samples")
QUAD = os.path.join(SAMPLES, "quad.brek")



def run(statements, files=None):
    """Standard output and error of the statements, ended by a marker."""
    with tempfile.TemporaryDirectory() as d:
        for name, text in (files or {}).items():
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        r = subprocess.run([KORVEXX, "-nowin"], cwd=d, input=statements + "echo done\n", capture_output=True,
                           text=True, timeout=120,
                           env=dict({"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": os.environ["KVX_BINARY_DIR"]},
                                    **kept_settings()))
        return r.stdout, r.stderr


def errors(err):
    return [line for line in err.splitlines() if line.startswith("Korvex Error")]


# statement, the refusal (none: accepted without an error)
BOUNDS = [
    ("roty 1 2147483647", "(roty) -- COUNT must be at most 10000."),
    ("rotx 5 10001", "(rotx) -- COUNT must be at most 10000."),
    ("rotz 5 10000", None),
    ("iso nlevels=1000000000", "(iso) -- nlevels must be at most 2048."),
    ("iso nlevels=2049 legend=off", "(iso) -- nlevels must be at most 2048."),
    ("iso nlevels=2048", None),
    ("blocks 1:1000000000", "arguments for function `blocks' specify a range which contains too many values"
                            " (limit 1000000)"),
    ("blocks 5, 1:1000000", "arguments for function `blocks' specify a range which contains too many values"
                            " (limit 1000000)"),
    ("blocks 1:1000000", None),
    ("groups 0:2147483647", "arguments for function `groups' specify a range which contains too many values"
                            " (limit 1000000)"),
    ("span 0 1 2147483647", "(span) -- NPTS must be at most 10000000."),
    ("span 0 1 10000001", "(span) -- NPTS must be at most 10000000."),
    ("span 0 1 100", None),
    ("span 0 1 10\njn A 2147483647", "(jn) -- N must be at most 10000."),
    ("span 0 1 10\nyn A -10001", "(yn) -- N must be at most 10000."),
    ("span 0 1 10\njnx A 10001", "(jnx) -- N must be at most 10000."),
    ("span 20000 20010 10\nynx A -10000", None),
    ("span 0 1 10\njn A 10000", None),
]

for statement, refusal in BOUNDS:
    out, err = run(statement + "\n")
    got = errors(err)
    want = ["Korvex Error: " + refusal] if refusal else []
    check(got == want, f"{statement!r}: {got} (wanted {want})")
    check("done" in out, f"{statement!r}: the engine goes on")

# A refused level count leaves the contour options as they were.
out, err = run("iso nlevels=5\niso nlevels=3000\nshow iso\n")
check("NLEvs=\t5\n" in out, f"refused nlevels changed the options: {out[-200:]!r}")

# What one statement starts is bounded by its depth, never by its number:
# wide trees of aliases and of scripts (10,000 leaves each) run whole.
WIDE = [
    ("".join(f'alias {a} "{";".join([b] * 10)}"\n' for a, b in zip("abcd", "bcde")) + 'alias e "echo leaf"\na\n', {}),
    ("source w1.kvx\n", dict({f"w{i}.kvx": f"source w{i + 1}.kvx\n" * 10 for i in (1, 2, 3, 4)},
                             **{"w5.kvx": 'echo "leaf"\n'})),
]
for statements, files in WIDE:
    out, err = run(statements, files)
    check(errors(err) == [] and out.count("leaf\n") == 10000, f"{statements[:30]!r}: {errors(err)[:3]}")
    check("done" in out, f"{statements[:30]!r}: the engine goes on")
# A script of many aliases runs whole.
out, err = run('alias e "echo x"\nsource many.kvx\n', {"many.kvx": "e\n" * 10001})
check(errors(err) == [] and out.count("x\n") == 10001, f"a script of many aliases: {errors(err)[:3]}")

# A chain of definitions is no cycle: only one that comes back to itself is,
# and one deeper than the engine follows says so.
NEST = "abs(" * 12
chain = "".join(f"defvar g{i} g{i - 1}+1\n" for i in range(1, 34))
deep = "".join(f"defvar h{i} {NEST}h{i - 1}{')' * 12}\n" for i in range(1, 100))
out, err = run(f'open "{QUAD}"\ndefvar g0 rect2d_lin\n{chain}minmax g33\n'
               f'defvar p q+1\ndefvar q p+1\nminmax p\n'
               f'defvar h0 rect2d_lin\n{deep}minmax h99\n')
check("g33 -- Min = 34.575 (zone 0)   Max = 43.425 (zone 79)" in out, f"chain of 34: {out[-300:]!r}")
check(errors(err) == ["Korvex Error: Defined variable: p refers to itself.",
                      "Korvex Error: (minmax) -- Couldn't find requested variable.",
                      "Korvex Error: Defined variable: h20 is nested too deeply: more than 1024 definitions, "
                      "operators and calls inside one another.",
                      "Korvex Error: (minmax) -- Couldn't find requested variable."],
      f"cycle and deep chain: {errors(err)}")

# A radius far beyond the reach is as much too large as eight zone widths.
out, err = run(f'open "{QUAD}"\ndefvar r resrad(rect2d_lin, 1e30)\nminmax r\n')
check(errors(err)[:1] == ["Korvex Error: (RESRAD) : Invalid radius. radius>1.750000"], f"resrad: {errors(err)}")

# A curve's range is that of its values, also beyond 1e30.
out, err = run("span 1e31 1e32 3\nlst\n")
check("1e+31  1e+32    1e+31  1e+32" in out, f"span beyond 1e30: {out[-200:]!r}")

# A statement whose expression failed once writes nothing more (the line's
# alias expansion has a report of its own).
for what, expression in (("120 terms", "+".join(["rect2d_lin"] * 120)),
                         ("100 nested calls", "abs(" * 100 + "rect2d_lin" + ")" * 100)):
    out, err = run(f'open "{QUAD}"\ndefvar t {expression}\n')
    got = errors(err)
    check(got == ["Korvex Error: Expression parse error"] and "Too many terms" in err, f"defvar of {what}: {got[:3]}")

# A chain of operators is as deep as it is long: typed as long as a line may
# be, or stored in a file, it is refused before anything walks it, and the
# engine goes on.
DEEP = "Korvex Error: expression nested too deeply: more than 128 operators and calls inside one another"
LONG_CHAIN = os.path.join(os.environ["KVX_BINARY_DIR"], "hostile", "defvars_long_chain.brek")
for what, statements, want in (
        ("typed", f'open "{QUAD}"\ndefvar t {"+".join(["a"] * 450000)}\n', [DEEP]),
        ("stored", f'open "{LONG_CHAIN}"\nminmax ok\n',
         [DEEP, "Korvex Error: (defvar) -- Stored definition of `chain' refused: not an expression."])):
    out, err = run(statements)
    check(errors(err) == want, f"{what} chain: {errors(err)[:3]}")
    check("done" in out, f"{what} chain: the engine goes on")
check("ok -- Min = 1 (node 0)   Max = 23 (node 8)" in out, "stored chain: the next definition is kept")

# A material range ending at the largest int ends (and is one material).
out, err = run(f'open "{QUAD}"\ndefvar d matsel(rect2d_lin, 2147483647)\ndefvar d\n')
check(errors(err) == [], f"matsel up to the largest int: {errors(err)[:3]}")
check("done" in out, "matsel up to the largest int: the engine goes on")

# Beyond the largest int a material number is refused, not clamped (the
# statement's own follow-on report may come after it).
for selection in ("4294967296", "1:4294967296", "-4294967296"):
    out, err = run(f'open "{QUAD}"\ndefvar d matsel(rect2d_lin, {selection})\n')
    got = errors(err)
    check(got and got[0].startswith("Korvex Error: arg-2 `")
          and got[0].endswith("' of function `matsel' is too large for an integer"),
          f"matsel({selection}): {got[:3]}")
    check("done" in out, f"matsel({selection}): the engine goes on")

finish()
