#!/usr/bin/python3
"""Reads the Brek files of brek_sample without the library: the stored
structure "Group" with its member declarations, an object as a "Group *"
entry with its name, type and components, the information text, a plain
array compared with numpy, and a directory.  Uses the independent HXF reader
of the HXF tests for the file structure.  Prints "N passed, N failed"."""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hxf"))
import read_hxf  # noqa: E402
from read_hxf import Hxf, chart_entry, check, tag_at  # noqa: E402

GROUP_MEMBERS = ["char    *name", "char    *type", "char    **comp_names",
                 "char    **hxf_names", "integer ncomponents"]


def text_at(f, pos):
    items, typ, addr, flag, pos = tag_at(f, pos)
    return f.data[pos:pos + items].split(b"\0")[0].decode(), pos + items


def read_group(f, entry, endian):
    """The entry: a tag, the structure, then the tag and data of each pointer
    member in order; the two lists hold a tag per text."""
    items, typ, addr, flag, pos = tag_at(f, entry["addr"])
    ncomp = struct.unpack_from(endian + "i", f.data, pos + 4 * f.ptr)[0]
    pos += chart_entry(f, "Group")[1]
    name, pos = text_at(f, pos)
    kind, pos = text_at(f, pos)
    lists = []
    for _ in range(2):
        items, typ, addr, flag, pos = tag_at(f, pos)
        texts = []
        for _ in range(items):
            t, pos = text_at(f, pos)
            texts.append(t)
        lists.append(texts)
    return name, kind, ncomp, lists[0], lists[1]


def check_file(path, big):
    label = os.path.basename(path)
    f = Hxf(path)
    endian = ">" if big else "<"
    group = chart_entry(f, "Group")
    check(group is not None and group[2] == GROUP_MEMBERS, label + " Group members %s" % (group,))
    thing = f.entries.get("/thing")
    check(thing is not None and thing["type"] == "Group *", label + " /thing entry %s" % thing)
    if thing:
        name, kind, n, comps, values = read_group(f, thing, endian)
        check((name, kind, n) == ("thing", "unknown", 3), label + " group %s" % [name, kind, n])
        check(comps == ["count", "label", "data"], label + " components %s" % comps)
        check(values == ["'<i>42'", "'<s>a label'", "/thing_data"], label + " values %s" % values)
    data = f.entries.get("/thing_data")
    check(data is not None and data["type"] == "integer" and data["number"] == 4,
          label + " /thing_data %s" % data)
    info = f.entries.get("/_fileinfo")
    check(info is not None and info["type"] == "char" and info["number"] == 4, label + " info %s" % info)
    if info:
        check(f.data[info["addr"]:info["addr"] + 4] == b"abc\0", label + " info bytes")
    a = f.entries.get("/a")
    check(a is not None and a["type"] == "double" and a["number"] == 12, label + " /a %s" % a)
    if a:
        values = np.frombuffer(f.data, dtype=endian + "f8", count=12, offset=a["addr"])
        check(np.array_equal(values, np.arange(12) + 0.5), label + " /a values %s" % values)
    d1 = f.entries.get("/d1/")
    check(d1 is not None and d1["type"] == "Directory", label + " /d1/ %s" % d1)
    check(f.ptr == (4 if big else 8), label + " pointer bytes %d" % f.ptr)


def main():
    sample = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sample, tmp], check=True)
        check_file(os.path.join(tmp, "host.brek"), False)
        check_file(os.path.join(tmp, "be.brek"), True)
    print("%d passed, %d failed" % (read_hxf.passed, read_hxf.failed))
    sys.exit(1 if read_hxf.failed else 0)


if __name__ == "__main__":
    main()
