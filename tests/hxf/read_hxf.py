#!/usr/bin/python3
"""An independent reader of HXF files, written from the format alone.

Runs the sample writer given as argument in a scratch directory, then walks
the files it made: the magic line, the format block and bias line, the
header-address record and its reserved bytes, the structure chart, the symbol
table and the extras; finds the entries with their types, dimensions and
addresses; and compares their raw bytes with numpy (">f8" for the big-endian
file).  Prints "N passed, N failed".
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

SEP, END = b"\x01", b"\x02"
passed = failed = 0


def check(cond, what):
    global passed, failed
    if cond:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what)


class Hxf:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        d = self.data
        nl = d.index(b"\n")
        self.magic = d[:nl]
        pos = nl + 1
        n = struct.unpack_from("b", d, pos)[0]
        block = struct.unpack_from("%db" % n, d, pos)
        self.fmt = block
        self.ptr, self.short, self.int, self.long, fb, db = block[1:7]
        self.orders = block[7:10]
        self.float_order = block[10:10 + fb]
        self.double_order = block[10 + fb:10 + fb + db]
        k = 10 + fb + db
        self.float_format = block[k:k + 7]
        self.double_format = block[k + 7:k + 14]
        self.fb, self.db = fb, db
        pos += n
        end = d.index(b"\n", pos)
        biases = d[pos:end].split(SEP)
        self.float_bias, self.double_bias = int(biases[0]), int(biases[1])
        self.headaddr = end + 1
        end = d.index(b"\n", self.headaddr)
        rec = d[self.headaddr:end].split(SEP)
        self.chart_addr, self.symt_addr = int(rec[0]), int(rec[1])
        self.reserved = d[end + 1:self.headaddr + 128]
        self.read_chart()
        self.read_symtab_and_extras()

    def read_chart(self):
        d, pos = self.data, self.chart_addr
        self.chart = []
        while not d[pos:].startswith(END + b"\n"):
            end = d.index(b"\n", pos)
            fields = d[pos:end].split(SEP)
            self.chart.append((fields[0].decode(), int(fields[1]), [f.decode() for f in fields[2:-1]]))
            pos = end + 1
        self.chart_end = pos + 2

    def read_symtab_and_extras(self):
        d, pos = self.data, self.symt_addr
        self.entries = {}
        while d[pos:pos + 1] != b"\n":
            end = d.index(b"\n", pos)
            f = d[pos:end].split(SEP)
            dims = [(int(f[i]), int(f[i + 1])) for i in range(4, len(f) - 1, 2)]
            self.entries[f[0].decode()] = {"type": f[1].decode(), "number": int(f[2]), "addr": int(f[3]), "dims": dims}
            pos = end + 1
        pos += 1
        self.extras = {}
        self.extras_order = []
        while True:
            if d[pos:pos + 1] == b"\n":
                self.tail = d[pos:]
                break
            colon = d.index(b":", pos)
            key = d[pos:colon].decode()
            self.extras_order.append(key)
            if key in ("Casts", "Primitive-Types", "Blocks"):
                # the first item (or the end mark) follows the colon; a line
                # feed there is what some writers put first
                pos = colon + 1
                if d[pos:pos + 1] == b"\n":
                    pos += 1
                lines = []
                while not d[pos:].startswith(END):
                    end = d.index(b"\n", pos)
                    lines.append(d[pos:end])
                    pos = end + 1
                pos += 2
                self.extras[key] = lines
            else:
                end = d.index(b"\n", colon)
                self.extras[key] = d[colon + 1:end]
                pos = end + 1


def chart_entry(f, name):
    return next((c for c in f.chart if c[0] == name), None)


def tag_at(f, addr):
    end = f.data.index(b"\n", addr)
    fields = f.data[addr:end].split(SEP)
    return int(fields[0]), fields[1].decode(), int(fields[2]), int(fields[3]), end + 1


def walk_group(f, entry, endian, name):
    """The group entry: a tag, the structure, then a tag and the data of
    each pointer member in order."""
    items, typ, addr, flag, pos = tag_at(f, entry["addr"])
    check((items, typ, addr, flag) == (1, "Group", entry["addr"], 1), name + " group tag")
    size = chart_entry(f, "Group")[1]
    # the pointer slots hold presence markers, the count an integer
    ncomp = struct.unpack_from(endian + "i", f.data, pos + 4 * f.ptr)[0]
    check(ncomp == 2, name + " ncomponents %d" % ncomp)
    pos += size
    texts = []
    for _ in range(2):  # name, type
        items, typ, addr, flag, pos = tag_at(f, pos)
        texts.append(f.data[pos:pos + items].split(b"\0")[0].decode())
        pos += items
    check(texts == ["mesh", "quadmesh-rect"], name + " group texts %s" % texts)
    for expect in (["coord0", "coord1"], ["/mesh_coord0", "'<i>2'"]):
        items, typ, addr, flag, pos = tag_at(f, pos)
        check(items == 2 and typ.replace(" ", "") == "char*", name + " list tag %s" % typ)
        got = []
        for _ in range(items):
            n, typ, addr, flag, pos = tag_at(f, pos)
            got.append(f.data[pos:pos + n].split(b"\0")[0].decode())
            pos += n
        check(got == expect, name + " list %s" % got)


def check_file(f, name, big, prefix):
    e = ">" if big else "<"
    check(f.magic == b"!<<HXF:II>>!", name + " magic")
    check(f.fmt[0] == 24 + f.fb + f.db == 36, name + " format block length")
    want = (4, 2, 4, 4) if big else (8, 2, 4, 8)
    check((f.ptr, f.short, f.int, f.long) == want, name + " sizes %s" % ((f.ptr, f.short, f.int, f.long),))
    order = 1 if big else 2
    check(f.orders == (order,) * 3, name + " orders")
    check(f.float_order == ((1, 2, 3, 4) if big else (4, 3, 2, 1)), name + " float order")
    check(f.double_order == (tuple(range(1, 9)) if big else tuple(range(8, 0, -1))), name + " double order")
    check(f.float_format == (32, 8, 23, 0, 1, 9, 0) and f.float_bias == 127, name + " float format")
    check(f.double_format == (64, 11, 52, 0, 1, 12, 0) and f.double_bias == 1023, name + " double format")
    check(set(f.reserved) == {0} and len(f.reserved) > 100, name + " reserved header bytes")
    check(f.chart_addr >= f.headaddr + 128 and f.symt_addr == f.chart_end, name + " addresses")
    for prim, size in (("*", f.ptr), ("char", 1), ("short", 2), ("int", 4), ("integer", 4), ("long", f.long),
                       ("float", 4), ("double", 8)):
        c = chart_entry(f, prim)
        check(c is not None and c[1] == size and c[2] == [], name + " chart " + prim)
    g = chart_entry(f, "Group")
    check(g is not None and g[2] == ["char    *name", "char    *type", "char    **comp_names",
                                     "char    **hxf_names", "integer ncomponents"], name + " chart Group")
    check(g is not None and g[1] == (4 * 4 + 4 if big else 40), name + " Group size %s" % (g and g[1]))
    check(f.extras_order[:4] == ["Offset", "Alignment", "Struct-Alignment", "Version"], name + " extras order")
    align = f.extras["Alignment"]
    check(list(align) == ([1, 2, 2, 2, 2, 2, 2] if big else [1, 8, 2, 4, 8, 4, 8]), name + " raw alignment bytes")
    check(f.extras["Version"].startswith(b"14|"), name + " version")
    check(f.extras["Major-Order"] == b"101", name + " major order")
    check(f.tail == b"\n\n", name + " two line feeds end the file")
    prims = [line.split(SEP) for line in f.extras["Primitive-Types"]]
    dbl = next(p for p in prims if p[0] == b"double")
    check(dbl[4] == b"ORDER" and dbl[13] == b"FLOAT" and dbl[14:22] == [b"64", b"11", b"52", b"0", b"1", b"12",
                                                                         b"0", b"1023"], name + " double primitive")

    ents = f.entries
    for var, typ, count, dtype in (("d", "double", 1000, "f8"), ("x", "float", 1000, "f4"), ("l", "long", 1000, None),
                                   ("s", "short", 1000, "i2"), ("i", "int", 1000, "i4")):
        ent = ents.get(prefix + var)
        check(ent is not None and ent["type"] == typ and ent["number"] == count, name + " entry " + var)
        if ent is None:
            continue
        if dtype is None:
            dtype = "i4" if big else "i8"
        arr = np.frombuffer(f.data, dtype=e + dtype, count=count, offset=ent["addr"])
        k = np.arange(count)
        expect = {"d": k * 0.25 - 3.0, "x": k / 8.0, "l": -7 * k, "s": k - 500, "i": k * 1000 - 500000}[var]
        check(np.array_equal(arr, expect), name + " values of " + var)
    check(ents[prefix + "i"]["dims"] == [(0, 10), (0, 100)], name + " dims of i")
    check(ents[prefix + "d"]["dims"] == [(0, 1000)], name + " dims of d")
    check(ents[prefix + "mesh"]["type"] == "Group *", name + " group type")
    walk_group(f, ents[prefix + "mesh"], e, name)


def main():
    sample = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sample, tmp], check=True)
        host = Hxf(os.path.join(tmp, "host.hxf"))
        be = Hxf(os.path.join(tmp, "be.hxf"))
    check_file(host, "host", False, "/sub/")
    check_file(be, "be", True, "")
    # the big-endian doubles are what numpy makes of the values
    ent = be.entries["d"]
    raw = be.data[ent["addr"]:ent["addr"] + 8000]
    check(raw == (np.arange(1000) * 0.25 - 3.0).astype(">f8").tobytes(), "be raw doubles equal numpy >f8")

    # directories and the three-block entry of the host file
    ents = host.entries
    check(ents["/"]["type"] == "Directory" and ents["/sub/"]["type"] == "Directory", "directory entries")
    check(host.extras["Has-Directories"] == b"1", "has directories")
    blk = ents["/blocks"]
    check(blk["number"] == 50 and blk["dims"] == [(0, 10), (0, 5)], "first block share %s" % blk)
    lines = [line for line in host.extras["Blocks"] if line.startswith(b"/blocks")]
    check(len(lines) == 1, "blocks line")
    nums = lines[0].split(SEP)[1].split()
    check(int(nums[0]) == 3, "three blocks")
    pairs = [(int(nums[i]), int(nums[i + 1])) for i in range(1, 7, 2)]
    check([p[1] for p in pairs] == [50, 50, 50] and pairs[0][0] == blk["addr"], "block list %s" % pairs)
    values = np.concatenate([np.frombuffer(host.data, "<f8", 50, a) for a, _ in pairs])
    check(np.array_equal(values, np.arange(150.0)), "blocks data")
    casts = [line.split(SEP) for line in host.extras["Casts"]]
    check([b"tagged", b"def", b"type", b""] in casts, "casts %s" % casts)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
