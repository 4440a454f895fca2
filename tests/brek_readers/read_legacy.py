#!/usr/bin/python3
"""Reads the older-layout sample file without the library: "_whatami",
"_brek_header" and the five tables of entry records behind their pointers,
with the data variables they name compared with numpy.  Uses the
independent HXF reader of the HXF tests for the file structure.  Prints
"N passed, N failed"."""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hxf"))
import read_hxf  # noqa: E402
from read_hxf import Hxf, chart_entry, check, tag_at  # noqa: E402

TABLES = [("_brek_dirents", "dirent", ["int id", "int parent", "char *name"]),
          ("_brek_diments", "diment", ["int id", "int dir", "int size", "char *name"]),
          ("_brek_attents", "attent", ["int id", "int dir", "int var", "int type", "int count",
                                       "int unused", "char *valvar", "char *name"]),
          ("_brek_varents", "varent", ["int id", "int dir", "int type", "int nels", "int elsize",
                                       "int ndims", "int *dimids", "char *datavar", "char *name"]),
          ("_brek_objents", "objent", ["int id", "int dir", "int type", "int ncomps", "int *values",
                                       "int *kinds", "int *dirs", "char *compnames", "char *name"])]


def entry(f, name):
    return f.entries.get(name) or f.entries.get("/" + name)


def read_records(f, var, members):
    """The records of one table: a tag for the pointer array, then for each
    record its tag, its bytes, and the tag and data of each pointer member
    that is present."""
    e = entry(f, var)
    items, typ, addr, flag, pos = tag_at(f, e["addr"])
    records = []
    for _ in range(items):
        one, typ, addr, flag, pos = tag_at(f, pos)
        start, offset, rec = pos, 0, {}
        layout = []
        for m in members:
            is_ptr = "*" in m
            size = f.ptr if is_ptr else 4
            offset = (offset + size - 1) // size * size
            layout.append((m.split()[-1].lstrip("*"), m.split()[0], is_ptr, offset))
            offset += size
        size = (offset + 7) // 8 * 8
        pos = start + size
        for name, base, is_ptr, off in layout:
            if not is_ptr:
                rec[name] = struct.unpack_from("<i", f.data, start + off)[0]
                continue
            marker = int.from_bytes(f.data[start + off:start + off + f.ptr], "little")
            if not marker:
                rec[name] = None
                continue
            n, typ, addr, flag, pos = tag_at(f, pos)
            if base == "char":
                rec[name] = f.data[pos:pos + n].split(b"\0")[0].decode()
                pos += n
            else:
                rec[name] = list(struct.unpack_from("<%di" % n, f.data, pos))
                pos += 4 * n
        records.append(rec)
    return items, records


def main():
    sample = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sample, tmp], check=True)
        f = Hxf(os.path.join(tmp, "sample.brek"))
    what = entry(f, "_whatami")
    check(what is not None and what["type"] == "char", "_whatami %s" % what)
    if what:
        check(f.data[what["addr"]:what["addr"] + what["number"]] == b"brek-hxf-2.1\0", "_whatami bytes")
    header = entry(f, "_brek_header")
    check(header is not None and header["number"] == 8, "_brek_header %s" % header)
    counts = struct.unpack_from("<8i", f.data, header["addr"])
    tables = {}
    for k, (var, typ, members) in enumerate(TABLES):
        c = chart_entry(f, typ)
        check(c is not None and c[2] == members, "%s members %s" % (typ, c))
        e = entry(f, var)
        check(e is not None and e["type"] == typ + " **" and e["number"] == 1, "%s %s" % (var, e))
        items, recs = read_records(f, var, members)
        check(items == counts[3 + k], "%s holds the %d records the header counts (%d)" % (var, counts[3 + k], items))
        tables[typ] = recs
    dirs = [(d["id"], d["parent"], d["name"]) for d in tables["dirent"]]
    check(dirs == [(1, 0, "a"), (2, 1, "b")], "directories %s" % dirs)
    dims = {(d["dir"], d["id"]): d["size"] for d in tables["diment"]}
    for v in tables["varent"]:
        check(len(v["dimids"] or []) == v["ndims"], "%s dimids" % v["name"])
        size = int(np.prod([dims[(v["dir"], i)] for i in v["dimids"] or []]))
        check(size == v["nels"], "%s dimensions multiply to nels" % v["name"])
        data = entry(f, v["datavar"]) if v["datavar"] else None
        check(data is not None and data["number"] == v["nels"], "%s data %s" % (v["name"], data))
    ten = next(v for v in tables["varent"] if v["name"] == "ten")
    t = entry(f, ten["datavar"])
    values = np.frombuffer(f.data, dtype="<f8", count=10, offset=t["addr"])
    check(np.array_equal(values, np.arange(10.0)), "ten values %s" % values)
    for o in tables["objent"]:
        names = o["compnames"][1:].split(o["compnames"][0]) if o["compnames"] else []
        check(len(names) == o["ncomps"] == len(o["values"] or []) == len(o["kinds"] or []),
              "%s components %s" % (o["name"], names))
    att = tables["attent"][0]
    a = entry(f, att["valvar"])
    check(att["name"] == "scale" and a is not None and
          np.frombuffer(f.data, "<f8", 1, a["addr"])[0] == 2.5, "attribute %s" % att)
    print("%d passed, %d failed" % (read_hxf.passed, read_hxf.failed))
    sys.exit(1 if read_hxf.failed else 0)


if __name__ == "__main__":
    main()
