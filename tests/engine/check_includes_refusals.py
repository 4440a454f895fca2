#!/usr/bin/env python3
"""scripts/check-engine-includes on small engines of its own: an include
against the order fails the check unless engine/README.md lists it, however
the include is written; a folder missing from the order fails too, and so
does the engine or the front end including the data library's private
header, a listing that no longer reaches upward, a lower folder's library
calling a function that only a higher folder's library defines, a listing
from a sealed folder, more listings than the README allows, and a header,
another source of the engine or a source of common/ longer than it
allows."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(sys.argv[1], 'scripts', 'check-engine-includes')
# The check loaded once: each case calls its main() as the program does;
# a few cases run it as a program too, for its status and output there.
_loader = importlib.machinery.SourceFileLoader('check_engine_includes', CHECK)
checker = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(checker)

README = '''# engine

    order: low mid high

{listed}
'''


# Each folder's library built once for every case that uses it: the
# sources compiled in one run of the compiler, each library archived once.
OBJECTS = tempfile.TemporaryDirectory()
compiled, archived = {}, {}


def compile_all(libraries_of_cases):
    """Compiles every distinct source of the cases' libraries."""
    todo = {}
    for libraries in libraries_of_cases:
        for sources in libraries.values():
            for text in sources.values():
                if text not in compiled and text not in todo:
                    todo[text] = os.path.join(OBJECTS.name, 's%d.cpp' % (len(compiled) + len(todo)))
    for text, src in todo.items():
        with open(src, 'w') as f:
            f.write(text)
    if todo:
        subprocess.run(['g++', '-c'] + list(todo.values()), cwd=OBJECTS.name, check=True)
    for text, src in todo.items():
        compiled[text] = src[:-len('.cpp')] + '.o'


def archive(folder, sources):
    """lib<folder>.a of the sources, its members named after them."""
    key = (folder, tuple(sorted(sources.items())))
    if key not in archived:
        compile_all([{folder: sources}])
        out = os.path.join(OBJECTS.name, 'lib%d' % len(archived))
        os.makedirs(out)
        objects = []
        for name, text in sorted(sources.items()):
            objects.append(os.path.join(out, name + '.o'))
            shutil.copyfile(compiled[text], objects[-1])
        archived[key] = os.path.join(out, 'lib%s.a' % folder)
        subprocess.run(['ar', 'rcs', archived[key]] + objects, check=True)
    return archived[key]


def build_libraries(root, libraries):
    """Each folder's library as build/engine/<folder>/lib<folder>.a."""
    build = os.path.join(root, 'build')
    for folder, sources in libraries.items():
        out = os.path.join(build, 'engine', folder)
        os.makedirs(out, exist_ok=True)
        shutil.copyfile(archive(folder, sources), os.path.join(out, 'lib%s.a' % folder))
    return build


def check_in_process(args):
    """The check run as the program runs it, here: its status and output."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        try:
            status = checker.main(['check-engine-includes'] + args)
        except SystemExit as e:
            status = e.code if isinstance(e.code, int) else 1
    return status, out.getvalue()


def run(files, listed='', libraries=None, process=False):
    """The check on a small engine of the files: its status and output;
    in a process of its own where process is set."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'engine'))
        with open(os.path.join(root, 'engine', 'README.md'), 'w') as f:
            f.write(README.format(listed=listed))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        args = [root]
        if libraries is not None:
            args += ['--build', build_libraries(root, libraries)]
        if not process:
            return check_in_process(args)
        r = subprocess.run([sys.executable, CHECK] + args, capture_output=True, text=True)
        return r.returncode, r.stdout


DOWN = {'engine/high/h.cpp': '#include "engine/mid/m.h"\n#include "engine/low/l.h"\n',
        'engine/mid/m.h': '#include "engine/low/l.h"\n', 'engine/low/l.h': '\n'}
UP = dict(DOWN, **{'engine/low/l.cpp': '#include <vector>\n  #  include "engine/high/h.h"\n'})

# Sources of the folders' libraries: the low folder's l.cpp calls high's
# function, which no include shows.
CALLS_UP = {'low': {'l.cpp': 'void high_fn();\nvoid low_fn() { high_fn(); }\n'},
            'mid': {'m.cpp': 'void low_fn();\nvoid mid_fn() { low_fn(); }\n'},
            'high': {'h.cpp': 'void high_fn() {}\n'}}
CALLS_DOWN = dict(CALLS_UP, low={'l.cpp': 'void low_fn() {}\n'})
LIB_FILES = dict(DOWN, **{'engine/low/l.cpp': '\n', 'engine/mid/m.cpp': '\n', 'engine/high/h.cpp': '\n'})

cases = [
    # (what, files, listed, status, text the output holds[, libraries])
    ('downward includes pass', DOWN, '', 0, ''),
    ('an upward include fails', UP, '', 1, 'engine/low/l.cpp: includes from engine/high, above engine/low'),
    ('a listed upward include passes', UP, '    upward: engine/low/l.cpp -> high  why', 0, ''),
    ('a listing of another file does not', UP, '    upward: engine/low/x.cpp -> high  why', 1, 'l.cpp'),
    ('without the libraries, a listing of a file that includes nothing above is only noted',
     dict(DOWN, **{'engine/low/l.cpp': '\n'}), '    upward: engine/low/l.cpp -> high  why', 0, 'note: engine/README.md lists'),
    ('a commented include is no include', dict(DOWN, **{'engine/low/c.cpp': '// #include "engine/high/h.h"\n'}), '', 0, ''),
    ('a folder outside the order fails', dict(DOWN, **{'engine/other/o.cpp': '\n'}), '', 1, 'missing from the order'),
    ('the front end including the data library\'s private header fails',
     dict(DOWN, **{'gui/shell/b.cpp': '#include "brek/brek.h"\n#include "brek/brek_internal.h"\n'}), '', 1,
     'gui/shell/b.cpp: includes the data library\'s private header'),
    ('the front end including its public header passes', dict(DOWN, **{'gui/shell/b.cpp': '#include "brek/brek.h"\n'}), '', 0, ''),
    ('an include of a folder outside the order fails', dict(DOWN, **{'engine/low/n.h': '#include "engine/nowhere/n.h"\n'}), '', 1, 'which the order lacks'),
    ('a relative upward include fails', dict(DOWN, **{'engine/low/r.cpp': '#include "../high/h.h"\n'}), '', 1,
     'engine/low/r.cpp: includes from engine/high, above engine/low'),
    ('an upward include in angle brackets fails', dict(DOWN, **{'engine/low/a.cpp': '#include <engine/high/h.h>\n'}), '', 1,
     'engine/low/a.cpp: includes from engine/high, above engine/low'),
    ('an upward include from a .hpp header fails', dict(DOWN, **{'engine/low/p.hpp': '#include "engine/high/h.h"\n'}), '', 1,
     'engine/low/p.hpp: includes from engine/high, above engine/low'),
    ('a relative include of the private header fails',
     dict(DOWN, **{'gui/shell/b.cpp': '#include "../../brek/brek_internal.h"\n'}), '', 1, 'private header'),
    ('a listing of a file that is gone fails', DOWN, '    upward: engine/low/gone.cpp -> high  why', 1, 'no longer reaches upward'),
    ('a call up that no include shows fails', LIB_FILES, '', 1,
     'engine/low/l.cpp: calls into engine/high, above engine/low: high_fn()', CALLS_UP),
    ('a listed call up passes', LIB_FILES, '    upward: engine/low/l.cpp -> high  why', 0, '', CALLS_UP),
    ('calls down pass', LIB_FILES, '', 0, '', CALLS_DOWN),
    ('with the libraries read, a listing that reaches nothing fails', LIB_FILES,
     '    upward: engine/low/l.cpp -> high  why', 1, 'no longer reaches upward', CALLS_DOWN),
    ('a folder without its library fails', LIB_FILES, '', 1, 'no library of engine/mid',
     {'low': CALLS_DOWN['low'], 'high': CALLS_DOWN['high']}),
    ('a listing from a sealed folder fails, though the include is real', UP,
     '    sealed: low\n    upward: engine/low/l.cpp -> high  why', 1, 'engine/low is sealed'),
    ('a listing from a folder that is not sealed passes', dict(DOWN, **{'engine/mid/u.cpp': '#include "engine/high/h.h"\n'}),
     '    sealed: low\n    upward: engine/mid/u.cpp -> high  why', 0, ''),
    ('more listings than allowed fail', dict(UP, **{'engine/mid/u.cpp': '#include "engine/high/h.h"\n'}),
     '    upward at most: 1\n    upward: engine/low/l.cpp -> high  why\n    upward: engine/mid/u.cpp -> high  why', 1,
     'lists 2 upward reaches, more than the 1 it allows'),
    ('as many listings as allowed pass', UP, '    upward at most: 1\n    upward: engine/low/l.cpp -> high  why', 0, ''),
    ('a header at the limit passes', dict(DOWN, **{'engine/low/big.h': 'x\n' * 3}), '    header lines at most: 3', 0, ''),
    ('a header past the limit fails', dict(DOWN, **{'engine/low/big.h': 'x\n' * 4}), '    header lines at most: 3', 1,
     'engine/low/big.h: 4 lines, more than the 3 a header of the engine may have'),
    ('a .hpp header past the limit fails', dict(DOWN, **{'engine/mid/big.hpp': 'x\n' * 4}), '    header lines at most: 3', 1,
     'engine/mid/big.hpp: 4 lines'),
    ('a last line without its newline counts', dict(DOWN, **{'engine/low/big.h': 'x\n' * 3 + 'x'}),
     '    header lines at most: 3', 1, 'engine/low/big.h: 4 lines'),
    ('a long source file is no header', dict(DOWN, **{'engine/low/big.cpp': 'x\n' * 4}), '    header lines at most: 3', 0, ''),
    ('without a limit any header passes', dict(DOWN, **{'engine/low/big.h': 'x\n' * 500}), '', 0, ''),
    ('a source at the limit passes', dict(DOWN, **{'engine/low/big.cpp': 'x\n' * 3}), '    source lines at most: 3', 0, ''),
    ('a source past the limit fails', dict(DOWN, **{'engine/mid/big.cpp': 'x\n' * 3 + 'x'}),
     '    source lines at most: 3', 1, 'engine/mid/big.cpp: 4 lines, more than the 3 a source of the engine may have'),
    ('a header is held to the header limit alone', dict(DOWN, **{'engine/low/big.h': 'x\n' * 4}),
     '    header lines at most: 5\n    source lines at most: 3', 0, ''),
    ('a source of common/ past its limit fails', dict(DOWN, **{'common/sub/big.cpp': 'x\n' * 4}),
     '    common source lines at most: 3', 1,
     'common/sub/big.cpp: 4 lines, more than the 3 a source of the common library may have'),
    ('a header of common/ past its limit fails', dict(DOWN, **{'common/big.h': 'x\n' * 4}),
     '    common source lines at most: 3', 1, 'common/big.h: 4 lines'),
    ('the limit of common/ is not the engine\'s', dict(DOWN, **{'engine/low/big.cpp': 'x\n' * 4, 'common/small.cpp': 'x\n'}),
     '    common source lines at most: 3', 0, ''),
    ('the engine\'s limit is not that of common/', dict(DOWN, **{'common/big.cpp': 'x\n' * 4}),
     '    source lines at most: 3', 0, ''),
]
compile_all([c[5] for c in cases if len(c) > 5])
failed = 0
for what, files, listed, status, text, *libraries in cases:
    got, out = run(files, listed, libraries[0] if libraries else None)
    if got != status or text not in out:
        print('FAIL %s: status %d, output:\n%s' % (what, got, out))
        failed += 1
# As a program: a pass, a refusal of an include and one of a call.
for what, files, listed, status, text, *libraries in (cases[0], cases[1], cases[15]):
    got, out = run(files, listed, libraries[0] if libraries else None, process=True)
    if got != status or text not in out:
        print('FAIL %s (as a program): status %d, output:\n%s' % (what, got, out))
        failed += 1
sys.exit(1 if failed else 0)
