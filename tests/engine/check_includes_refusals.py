#!/usr/bin/env python3
"""scripts/check-engine-includes on small engines of its own: an include
against the order fails the check unless engine/README.md lists it, and a
folder missing from the order fails too, and so does the engine or the front end
including the data library's private header."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(sys.argv[1], 'scripts', 'check-engine-includes')

README = '''# engine

    order: low mid high

{listed}
'''


def run(files, listed=''):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'engine'))
        with open(os.path.join(root, 'engine', 'README.md'), 'w') as f:
            f.write(README.format(listed=listed))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout


DOWN = {'engine/high/h.cpp': '#include "engine/mid/m.h"\n#include "engine/low/l.h"\n',
        'engine/mid/m.h': '#include "engine/low/l.h"\n', 'engine/low/l.h': '\n'}
UP = dict(DOWN, **{'engine/low/l.cpp': '#include <vector>\n  #  include "engine/high/h.h"\n'})

cases = [
    # (what, files, listed, status, text the output holds)
    ('downward includes pass', DOWN, '', 0, ''),
    ('an upward include fails', UP, '', 1, 'engine/low/l.cpp: includes from engine/high, above engine/low'),
    ('a listed upward include passes', UP, '    upward: engine/low/l.cpp -> high  why', 0, ''),
    ('a listing of another file does not', UP, '    upward: engine/low/x.cpp -> high  why', 1, 'l.cpp'),
    ('a listing that no longer runs upward is noted', DOWN, '    upward: engine/low/l.cpp -> high  why', 0, 'no longer runs upward'),
    ('a commented include is no include', dict(DOWN, **{'engine/low/c.cpp': '// #include "engine/high/h.h"\n'}), '', 0, ''),
    ('a folder outside the order fails', dict(DOWN, **{'engine/other/o.cpp': '\n'}), '', 1, 'missing from the order'),
    ('the front end including the data library\'s private header fails',
     dict(DOWN, **{'gui/shell/b.cpp': '#include "brek/brek.h"\n#include "brek/brek_internal.h"\n'}), '', 1,
     'gui/shell/b.cpp: includes the data library\'s private header'),
    ('the front end including its public header passes', dict(DOWN, **{'gui/shell/b.cpp': '#include "brek/brek.h"\n'}), '', 0, ''),
    ('an include of a folder outside the order fails', dict(DOWN, **{'engine/low/n.h': '#include "engine/nowhere/n.h"\n'}), '', 1, 'which the order lacks'),
]
failed = 0
for what, files, listed, status, text in cases:
    got, out = run(files, listed)
    if got != status or text not in out:
        print('FAIL %s: status %d, output:\n%s' % (what, got, out))
        failed += 1
sys.exit(1 if failed else 0)
