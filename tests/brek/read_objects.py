#!/usr/bin/python3
"""Checks the stored layout of every kind of Brek object without the
library: runs objects_sample (given as argument) in a scratch directory and
reads objects.brek with the independent HXF reader of the HXF tests.  For
every object it finds the "Group *" entry, its type name, its components in
order with their literal values, and for every component that names a
variable the entry with its type and item count; name lists are compared
byte by byte.  Prints "N passed, N failed"."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hxf"))
import read_hxf  # noqa: E402
from read_hxf import Hxf, check  # noqa: E402
from read_brek import read_group  # noqa: E402


def I(v):
    return ("int", v)


def S(v):
    return ("str", v)


def V(name, typ, count, data=None):
    """A variable written for the object: its name, HXF type, items and,
    for texts, its bytes."""
    return ("var", name, typ, count, data)


def R(name, typ, count):
    """A reference to a variable written elsewhere."""
    return ("ref", name, typ, count)


QUAD_LITERALS = [("facetype", I(100)), ("major_order", I(0)), ("cycle", I(0)),
                 ("coord_sys", I(124)), ("planar", I(140)), ("origin", I(0))]

OBJECTS = {
    "/qm": ("quadmesh-rect", [
        ("coord0", V("/qm_coord0", "float", 3)), ("coord1", V("/qm_coord1", "float", 2)),
        ("min_extents", V("/qm_min_extents", "float", 2)),
        ("max_extents", V("/qm_max_extents", "float", 2)),
        ("ndims", I(2)), ("coordtype", I(130)), ("datatype", I(19)), ("nspace", I(2)),
        ("nnodes", I(6))] + QUAD_LITERALS + [
        ("dims", R("/qm_dims", "integer", 2)), ("min_index", R("/qm_min_index", "integer", 2)),
        ("max_index", R("/qm_max_index_n", "integer", 2)),
        ("baseindex", R("/qm_baseindex", "integer", 2)),
        ("time", R("/time", "float", 1)), ("label0", S("x"))]),
    "/mm": ("multiblockmesh", [
        ("nblocks", I(2)), ("ngroups", I(0)), ("blockorigin", I(1)), ("grouporigin", I(1)),
        ("meshtypes", V("/mm_meshtypes", "integer", 2)),
        ("meshnames", V("/mm_meshnames", "char", 5, b";a;b;")), ("cycle", I(0))]),
    "/ca": ("compoundarray", [
        ("elemnames", V("/ca_elemnames", "char", 5, b";a;b\0")),
        ("elemlengths", V("/ca_elemlengths", "integer", 2)), ("nelems", I(2)),
        ("values", V("/ca_values", "float", 2)), ("nvalues", I(2)), ("datatype", I(19))]),
    "/d/cm": ("quadmesh-curv", [
        ("coord0", V("/d/cm_coord0", "double", 6)), ("coord1", V("/d/cm_coord1", "double", 6)),
        ("min_extents", V("/d/cm_min_extents", "double", 2)),
        ("max_extents", V("/d/cm_max_extents", "double", 2)),
        ("ndims", I(2)), ("coordtype", I(131)), ("datatype", I(20)), ("nspace", I(2)),
        ("nnodes", I(6))] + QUAD_LITERALS + [
        ("dims", R("/d/cm_dims", "integer", 2)), ("min_index", R("/d/cm_min_index", "integer", 2)),
        ("max_index", R("/d/cm_max_index_n", "integer", 2)),
        ("baseindex", R("/d/cm_baseindex", "integer", 2))]),
    "/d/qv": ("quadvar", [
        ("meshid", S("cm")), ("align", R("/d/cm_align_nodal", "float", 2)),
        ("dims", V("/d/qv_dims", "integer", 2)), ("max_index", V("/d/qv_maxindex", "integer", 2)),
        ("value0", V("/d/qa_data", "double", 6)), ("value1", V("/d/qb_data", "double", 6)),
        ("mixed_value0", V("/d/qa_mix", "double", 2)), ("mixed_value1", V("/d/qb_mix", "double", 2)),
        ("ndims", I(2)), ("nvals", I(2)), ("nels", I(6)), ("origin", I(0)), ("datatype", I(20)),
        ("mixlen", I(2)), ("major_order", I(0)), ("cycle", I(0)),
        ("min_index", R("/d/cm_min_index", "integer", 2)), ("use_specmf", I(-1000))]),
    "/d/pm": ("pointmesh", [
        ("coord0", V("/d/pm_coord0", "float", 3)),
        ("min_extents", V("/d/pm_min_extents", "float", 1)),
        ("max_extents", V("/d/pm_max_extents", "float", 1)),
        ("ndims", I(1)), ("nspace", I(1)), ("nels", I(3)), ("cycle", I(0)), ("origin", I(0)),
        ("min_index", I(0)), ("max_index", I(2)), ("datatype", I(19))]),
    "/d/pv": ("pointvar", [
        ("meshid", S("pm")), ("_data", V("/d/pv__data", "float", 3)),
        ("nvals", I(1)), ("nels", I(3)), ("ndims", I(1)), ("datatype", I(19)), ("nspace", I(1)),
        ("origin", I(0)), ("cycle", I(0)), ("min_index", I(0)), ("max_index", I(2))]),
    "/d/p2": ("pointvar", [
        ("meshid", S("pm")), ("0_data", V("/d/p2_0_data", "float", 3)),
        ("1_data", V("/d/p2_1_data", "float", 3)),
        ("nvals", I(2)), ("nels", I(3)), ("ndims", I(1)), ("datatype", I(19)), ("nspace", I(1)),
        ("origin", I(0)), ("cycle", I(0)), ("min_index", I(0)), ("max_index", I(2))]),
    "/d/zl": ("zonelist", [
        ("ndims", I(2)), ("nzones", I(2)), ("nshapes", I(1)), ("lnodelist", I(6)),
        ("origin", I(0)), ("lo_offset", I(0)), ("hi_offset", I(0)),
        ("nodelist", V("/d/zl_nodelist", "integer", 6)),
        ("shapecnt", V("/d/zl_shapecnt", "integer", 1)),
        ("shapesize", V("/d/zl_shapesize", "integer", 1)),
        ("shapetype", V("/d/zl_shapetype", "integer", 1))]),
    "/d/fl": ("facelist", [
        ("ndims", I(2)), ("nfaces", I(2)), ("nshapes", I(1)), ("ntypes", I(0)),
        ("lnodelist", I(4)), ("origin", I(0)), ("nodelist", V("/d/fl_nodelist", "integer", 4))]),
    "/d/um": ("ucdmesh", [
        ("coord0", V("/d/um_coord0", "float", 5)), ("coord1", V("/d/um_coord1", "float", 5)),
        ("min_extents", V("/d/um_min_extents", "float", 2)),
        ("max_extents", V("/d/um_max_extents", "float", 2)),
        ("facelist", S("fl")), ("zonelist", S("zl")), ("ndims", I(2)), ("nnodes", I(5)),
        ("nzones", I(2)), ("facetype", I(100)), ("cycle", I(0)), ("coord_sys", I(124)),
        ("planar", I(124)), ("origin", I(0)), ("datatype", I(19))]),
    "/d/uv": ("ucdvar", [
        ("meshid", S("um")), ("value0", V("/d/uv_data", "float", 2)),
        ("ndims", I(2)), ("nvals", I(1)), ("nels", I(2)), ("centering", I(111)), ("origin", I(0)),
        ("mixlen", I(0)), ("datatype", I(19)), ("cycle", I(0)), ("use_specmf", I(-1000))]),
    "/d/mat": ("material", [
        ("meshid", S("um")), ("ndims", I(1)), ("nmat", I(2)), ("mixlen", I(2)), ("origin", I(0)),
        ("major_order", I(0)), ("datatype", I(19)), ("dims", V("/d/mat_dims", "integer", 1)),
        ("matlist", V("/d/mat_matlist", "integer", 2)),
        ("matnos", V("/d/mat_matnos", "integer", 2)),
        ("mix_vf", V("/d/mat_mix_vf", "float", 2)),
        ("mix_next", V("/d/mat_mix_next", "integer", 2)),
        ("mix_mat", V("/d/mat_mix_mat", "integer", 2))]),
    "/d/spec": ("matspecies", [
        ("matname", S("mat")), ("ndims", I(1)), ("nmat", I(2)), ("nspecies_mf", I(2)),
        ("mixlen", I(2)), ("datatype", I(19)), ("major_order", I(0)),
        ("dims", V("/d/spec_dims", "integer", 1)),
        ("speclist", V("/d/spec_speclist", "integer", 2)),
        ("nmatspec", V("/d/spec_nmatspec", "integer", 2)),
        ("species_mf", V("/d/spec_species_mf", "float", 2)),
        ("mix_speclist", V("/d/spec_mix_speclist", "integer", 2))]),
    "/d/cv": ("curve", [
        ("xvals", V("/d/cv_xvals", "float", 3)), ("yvals", V("/d/cv_yvals", "float", 3)),
        ("npts", I(3)), ("datatype", I(19))]),
    "/d/mv": ("multiblockvar", [
        ("nvars", I(2)), ("ngroups", I(0)), ("blockorigin", I(1)), ("grouporigin", I(1)),
        ("vartypes", V("/d/mv_vartypes", "integer", 2)),
        ("varnames", V("/d/mv_varnames", "char", 5, b";a;b;")), ("cycle", I(0))]),
    "/d/mmat": ("multiblockmat", [
        ("nmats", I(2)), ("ngroups", I(0)), ("blockorigin", I(1)), ("grouporigin", I(1)),
        ("matnames", V("/d/mmat_matnames", "char", 5, b";a;b;")), ("cycle", I(0))]),
    "/d/mspec": ("multimatspecies", [
        ("nspec", I(2)), ("ngroups", I(0)), ("blockorigin", I(1)), ("grouporigin", I(1)),
        ("specnames", V("/d/mspec_specnames", "char", 5, b";a;b;")), ("cycle", I(0))]),
}

# Variables a mesh shares with its variables, and the directories' times.
SHARED = [("/qm_zonedims", "integer", 2), ("/qm_max_index_z", "integer", 2),
          ("/qm_align_zonal", "float", 2), ("/qm_align_nodal", "float", 2),
          ("/d/um_align_zonal", "float", 2), ("/d/um_align_nodal", "float", 2),
          ("/cycle", "integer", 1), ("/d/cycle", "integer", 1)]


def literal(kind, value):
    return "'<i>%d'" % value if kind == "int" else "'<s>%s'" % value


def check_entry(f, name, typ, count, data=None, what=""):
    e = f.entries.get(name)
    check(e is not None, what + " entry %s exists" % name)
    if e is None:
        return
    check(e["type"] == typ and e["number"] == count,
          what + " %s is %s x %d: %s" % (name, typ, count, e))
    if data is not None:
        got = f.data[e["addr"]:e["addr"] + e["number"]]
        check(got == data, what + " %s holds %r: %r" % (name, data, got))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.argv[1], tmp], check=True)
        f = Hxf(os.path.join(tmp, "objects.brek"))
    for path, (kind, comps) in OBJECTS.items():
        e = f.entries.get(path)
        check(e is not None and e["type"] == "Group *", "%s is a group: %s" % (path, e))
        if e is None:
            continue
        name, typ, n, names, values = read_group(f, e, "<")
        check(name == path.rsplit("/", 1)[1] and typ == kind,
              "%s name and type %s %s" % (path, name, typ))
        check(n == len(comps) and names == [c[0] for c in comps],
              "%s components %s" % (path, names))
        for (comp, want), value in zip(comps, values):
            what = "%s.%s" % (path, comp)
            if want[0] in ("int", "str"):
                check(value == literal(*want), what + " = %s" % value)
            else:
                check(value == want[1], what + " names %s" % value)
                check_entry(f, want[1], want[2], want[3], want[4] if want[0] == "var" else None,
                            what)
    for name, typ, count in SHARED:
        check_entry(f, name, typ, count, what="shared")
    # No name with a doubled '/'.
    doubled = [n for n in f.entries if "//" in n]
    check(not doubled, "names with a doubled '/': %s" % doubled)
    # Curvilinear coordinates and quad values keep their two dimensions.
    for name in ("/d/cm_coord0", "/d/qa_data"):
        e = f.entries.get(name)
        check(e is not None and len(e["dims"]) == 2, "%s has two dimensions: %s" % (name, e))
    print("%d passed, %d failed" % (read_hxf.passed, read_hxf.failed))
    sys.exit(1 if read_hxf.failed else 0)


if __name__ == "__main__":
    main()
