/*
 * Collects directories, dimensions, variables, attributes and objects in plain vectors, then turns
 * them into C records and writes those through the HXF API. The adding methods only append and
 * check nothing, so a test can build an inconsistent file or change the vectors before write().
 * Directory ids count from 1 over the whole file, since 0 stands for the root; dimension, variable
 * and object ids count from 0 within their directory, so such an id means something only together
 * with its directory. write() is const and derives the header counts, attribute ids and
 * component-name texts.
 */
#include "legacy_writer.h"

#include "brek/brek.h"
#include "hxf/hxf.h"

#include <cstring>

namespace {

// Must stay in step with type_name(): buffers are sized here and declared there. DB_INTEGER and
// DB_FLOAT take the default of 4.
int elsize(int type)
{
    switch (type) {
    case DB_SHORT: return 2;
    case DB_LONG: return 8;
    case DB_DOUBLE: return 8;
    case DB_CHAR: return 1;
    default: return 4;
    }
}

const char *type_name(int type)
{
    switch (type) {
    case DB_INTEGER: return "int";
    case DB_SHORT: return "short";
    case DB_LONG: return "long";
    case DB_FLOAT: return "float";
    case DB_DOUBLE: return "double";
    default: return "char";
    }
}

// Strings in records come from the XC_ calls, like the records themselves, because whole records
// are handed to HX_rel_data() in the end.
char *text(const std::string &s)
{
    return XC_save_string(s.c_str(), "legacy writer");
}

int *ints(const std::vector<int> &v)
{
    // No elements gives a null pointer, so a variable without dimensions or an object without
    // components has a count of 0 beside a null array.
    if (v.empty())
        return nullptr;
    int *p = static_cast<int *>(XC_alloc(static_cast<long>(v.size()), sizeof(int), "legacy writer"));
    memcpy(p, v.data(), v.size() * sizeof(int));
    return p;
}

template <class T>
T *record()
{
    return static_cast<T *>(XC_alloc(1, sizeof(T), "legacy writer"));
}

// The memory layouts the reader expects.
struct DirRec { int id, parent; char *name; };
// Members must agree in order and type with the strings given to HX_defstr() in write(), as the
// library receives only an address and a type name. DirRec stays fixed even when a test replaces
// dirent_decl.
struct DimRec { int id, dir, size; char *name; };
struct AttRec { int id, dir, var, type, count, unused; char *valvar, *name; };
struct VarRec { int id, dir, type, nels, elsize, ndims; int *dimids; char *datavar, *name; };
// The arrays values, kinds and dirs run in parallel: index i of each describes component i, whose
// name is the i-th in compnames.
struct ObjRec { int id, dir, type, ncomps; int *values, *kinds, *dirs; char *compnames, *name; };

// Takes over the records in entries: they are released here with the pointer array, so the caller
// must not use them afterwards.
bool write_table(HXFfile *f, const char *var, const char *type, std::vector<void *> &entries)
{
    // An empty table leaves no variable in the file and still counts as success; the header then
    // holds 0 for it.
    if (entries.empty())
        return true;
    void **arr = static_cast<void **>(XC_alloc(static_cast<long>(entries.size()), sizeof(void *),
                                               "legacy writer"));
    for (size_t i = 0; i < entries.size(); i++)
        arr[i] = entries[i];
    std::string t = std::string(type) + " **";
    // The variable's type is for instance "dirent **", so the library is given the address of arr,
    // not arr itself. The result is kept first because the release below happens on failure too.
    bool ok = HX_write(f, var, t.c_str(), &arr) != 0;
    HX_rel_data(f, t.c_str(), &arr, 1);
    return ok;
}

// The buffer must hold at least n elements of the given type; its own size is not compared with n.
bool write_data(HXFfile *f, const std::string &name, int type, const std::vector<char> &data,
                long n)
{
    // A variable without data has an empty name, and skipping it must not turn the whole write
    // into a failure.
    if (name.empty() || n <= 0)
        return true;
    // The length is part of the declaration: the three floats of xs in directory 1 become
    // "/_d1_xs[3]".
    std::string decl = name + "[" + std::to_string(n) + "]";
    return HX_write(f, decl.c_str(), type_name(type), const_cast<char *>(data.data())) != 0;
}

}  // namespace

// The parent is stored unchecked, so it may name a directory added later, or even form a cycle.
int LegacyWriter::dir(const std::string &name, int parent)
{
    int id = static_cast<int>(dirs.size()) + 1;
    dirs.push_back({id, parent, name});
    return id;
}

int LegacyWriter::dim(int d, const std::string &name, int size)
{
    int id = 0;
    // Each comparison adds 0 or 1, so the id is the number of dimensions this directory already
    // has. In the sample, xs_n gets 0 and qdims_n gets 1 in directory a.
    for (const Dim &x : dims)
        id += x.dir == d;
    dims.push_back({id, d, size, name});
    return id;
}

// nels is taken as given and not compared with the product of the dimensions. Null data makes an
// entry without a data variable.
int LegacyWriter::var(int d, const std::string &name, int type, const std::vector<int> &dimids,
                      const void *data, int nels)
{
    int id = 0;
    for (const Var &x : vars)
        id += x.dir == d;
    Var v{id, d, type, nels, elsize(type), dimids, "", name, {}, -1};
    if (data) {
        // The directory id in the name keeps variables of the same name in two directories apart.
        v.datavar = "/_d" + std::to_string(d) + "_" + name;
        const char *p = static_cast<const char *>(data);
        v.data.assign(p, p + static_cast<long>(nels) * elsize(type));
    }
    vars.push_back(v);
    return id;
}

// Adds a dimension of its own, named after the variable with "_n", and returns the id of the
// variable, not of the dimension.
int LegacyWriter::var_ints(int d, const std::string &name, const std::vector<int> &v)
{
    int dm = dim(d, name + "_n", static_cast<int>(v.size()));
    return var(d, name, DB_INTEGER, {dm}, v.data(), static_cast<int>(v.size()));
}

int LegacyWriter::var_floats(int d, const std::string &name, const std::vector<float> &v)
{
    int dm = dim(d, name + "_n", static_cast<int>(v.size()));
    return var(d, name, DB_FLOAT, {dm}, v.data(), static_cast<int>(v.size()));
}

int LegacyWriter::var_doubles(int d, const std::string &name, const std::vector<double> &v)
{
    int dm = dim(d, name + "_n", static_cast<int>(v.size()));
    return var(d, name, DB_DOUBLE, {dm}, v.data(), static_cast<int>(v.size()));
}

// The length is that of the text without a closing null: ";m1;m2" is stored as six characters.
int LegacyWriter::var_text(int d, const std::string &name, const std::string &t)
{
    int dm = dim(d, name + "_n", static_cast<int>(t.size()));
    return var(d, name, DB_CHAR, {dm}, t.data(), static_cast<int>(t.size()));
}

// v is a variable id within directory d, and both go into the value's name: "scale" on variable 16
// of the root becomes "/_a0_16_scale". Unlike in var(), data must point to count elements.
void LegacyWriter::att(int d, int v, const std::string &name, int type, const void *data,
                       int count)
{
    Att a{d, v, type, count, "/_a" + std::to_string(d) + "_" + std::to_string(v) + "_" + name,
          name, {}};
    const char *p = static_cast<const char *>(data);
    a.data.assign(p, p + static_cast<long>(count) * elsize(type));
    atts.push_back(a);
}

// The empty names text and the -1 tell write() to derive the component names and their count from
// comps.
int LegacyWriter::obj(int d, const std::string &name, int type, const std::vector<Comp> &comps)
{
    int id = 0;
    for (const Obj &x : objs)
        id += x.dir == d;
    objs.push_back({id, d, type, comps, "", name, -1});
    return id;
}

bool LegacyWriter::write(const std::string &path) const
{
    HXFfile *f = HX_open(path.c_str(), "w");
    if (!f)
        return false;
    bool ok = true;
    if (write_whatami) {
        // The closing null is stored as well, so the default text of 12 characters is written with
        // length 13.
        std::vector<char> w(whatami.begin(), whatami.end());
        w.push_back('\0');
        ok = ok && write_data(f, "_whatami", DB_CHAR, w, static_cast<long>(w.size()));
    }
    // This order, with attributes before variables, is shared by header_override, skip_table, t,
    // vars_ and types; a change in one needs the same change in the others.
    int counts[5] = {static_cast<int>(dirs.size()), static_cast<int>(dims.size()),
                     static_cast<int>(atts.size()), static_cast<int>(vars.size()),
                     static_cast<int>(objs.size())};
    int header[8] = {0, 0, 0};
    // The first three words stay 0. An override of 0 is a real value; only a negative one means
    // the true count. The plain sample gives 0, 0, 0, 2, 26, 1, 26, 10.
    for (int k = 0; k < 5; k++)
        header[3 + k] = header_override[k] >= 0 ? header_override[k] : counts[k];
    if (write_header) {
        std::vector<char> h(reinterpret_cast<char *>(header), reinterpret_cast<char *>(header + 8));
        ok = ok && write_data(f, "_brek_header", DB_INTEGER, h, 8);
    }
    std::vector<const char *> decl;
    for (const std::string &s : dirent_decl)
        decl.push_back(s.c_str());
    // The entry types have to be defined before write_table() names them, and the chain stops at
    // the first failure.
    ok = ok && HX_defstr_list(f, "dirent", decl.data(), static_cast<int>(decl.size())) &&
         HX_defstr(f, "diment", "int id", "int dir", "int size", "char *name", HX_LAST) &&
         HX_defstr(f, "attent", "int id", "int dir", "int var", "int type", "int count",
                   "int unused", "char *valvar", "char *name", HX_LAST) &&
         HX_defstr(f, "varent", "int id", "int dir", "int type", "int nels", "int elsize",
                   "int ndims", "int *dimids", "char *datavar", "char *name", HX_LAST) &&
         HX_defstr(f, "objent", "int id", "int dir", "int type", "int ncomps", "int *values",
                   "int *kinds", "int *dirs", "char *compnames", "char *name", HX_LAST);

    std::vector<void *> t[5];
    for (const Dir &d : dirs) {
        auto *r = record<DirRec>();
        *r = {d.id, d.parent, text(d.name)};
        t[0].push_back(r);
    }
    for (const Dim &d : dims) {
        auto *r = record<DimRec>();
        *r = {d.id, d.dir, d.size, text(d.name)};
        t[1].push_back(r);
    }
    // Attributes are numbered over the whole file in the order they were added, not per directory.
    int attid = 0;
    for (const Att &a : atts) {
        auto *r = record<AttRec>();
        *r = {attid++, a.dir, a.var, a.type, a.count, 0, text(a.valvar), text(a.name)};
        t[2].push_back(r);
        ok = ok && write_data(f, a.valvar, a.type, a.data, a.count);
    }
    for (const Var &v : vars) {
        auto *r = record<VarRec>();
        *r = {v.id, v.dir, v.type, v.nels, v.elsize, static_cast<int>(v.dimids.size()),
              ints(v.dimids), v.datavar.empty() ? nullptr : text(v.datavar), text(v.name)};
        t[3].push_back(r);
        // The record keeps nels while the data variable gets this length, which lets a test make
        // the two disagree.
        long n = v.stored >= 0 ? v.stored : v.nels;
        std::vector<char> data = v.data;
        // The copy is cut or filled with zero bytes to the length written, so a changed count
        // cannot read past the data. Ten doubles with stored = 20 give 160 bytes, the last 80 of
        // them zero. The size follows v.elsize, so stored_type must not be wider than that.
        data.resize(static_cast<size_t>(n * v.elsize));
        ok = ok && write_data(f, v.datavar, v.stored_type ? v.stored_type : v.type, data, n);
    }
    for (const Obj &o : objs) {
        std::vector<int> values, kinds, ds;
        std::string names = o.names;
        for (const Comp &c : o.comps) {
            values.push_back(c.value);
            kinds.push_back(c.kind);
            ds.push_back(c.dir);
            // Tests o.names, not names, which is no longer empty after the first component. Two
            // components give a text such as ";ndims;nzones".
            if (o.names.empty())
                names += ";" + c.name;
        }
        auto *r = record<ObjRec>();
        *r = {o.id, o.dir, o.type, o.ncomps >= 0 ? o.ncomps : static_cast<int>(o.comps.size()),
              ints(values), ints(kinds), ints(ds), text(names), text(o.name)};
        t[4].push_back(r);
    }
    const char *vars_[5] = {"_brek_dirents", "_brek_diments", "_brek_attents", "_brek_varents",
                            "_brek_objents"};
    const char *types[5] = {"dirent", "diment", "attent", "varent", "objent"};
    for (int k = 0; k < 5; k++) {
        // A skipped table still has its records built and its data written, and the header still
        // counts it. Its records are released one by one here because write_table() never sees
        // them.
        if (skip_table[k]) {
            for (void *e : t[k]) {
                std::string ty = std::string(types[k]) + " *";
                HX_rel_data(f, ty.c_str(), &e, 1);
            }
            continue;
        }
        ok = ok && write_table(f, vars_[k], types[k], t[k]);
    }
    // The close comes first in the condition so that the file is closed even after an earlier
    // failure.
    return HX_close(f) != 0 && ok;
}

// A directory a (id 1) in the root holding b (id 2): two quad meshes, a
// material and a face list in a; a UCD mesh with its zone list, variables
// and a multi-block mesh in the root.
LegacyWriter legacy_sample()
{
    using LW = LegacyWriter;
    LW w;
    int a = w.dir("a", 0);
    w.dir("b", a);
    int xs = w.var_floats(a, "xs", {0, 1, 2});
    int dims = w.var_ints(a, "qdims", {3, 3, 1});
    std::vector<LW::Comp> quad = {LW::integer("ndims", 2), LW::variable("dims", a, dims),
                                  LW::variable("coord[0]", a, xs), LW::variable("coord[1]", a, xs),
                                  LW::integer("coordtype", DB_COLLINEAR), LW::integer("major_order", 1),
                                  LW::integer("max_index", 2)};
    // q1 and q2 share their components and differ only in the recorded type, so a reader can be
    // checked for taking the mesh type of q2 from coordtype.
    w.obj(a, "q1", DB_COLLINEAR, quad);
    w.obj(a, "q2", DB_QUADMESH, quad);
    int matdims = w.var_ints(a, "mdims", {4});
    // The -1 at index 2 leads to the first mix entry: material 1 with 0.25, whose next is 2, then
    // material 2 with 0.75, whose next is 0 and ends the chain.
    int matlist = w.var_ints(a, "mlist", {1, 2, -1, 2});
    int matnos = w.var_ints(a, "mnos", {1, 2});
    int mixmat = w.var_ints(a, "mixmat", {1, 2});
    int mixnext = w.var_ints(a, "mixnext", {2, 0});
    int mixzone = w.var_ints(a, "mixzone", {2, 2});
    int mixvf = w.var_doubles(a, "mixvf", {0.25, 0.75});
    w.obj(a, "mat", DB_MATERIAL,
          {LW::integer("ndims", 1), LW::variable("dims", a, matdims), LW::integer("nmat", 2),
           LW::variable("matnos", a, matnos), LW::variable("matlist", a, matlist),
           LW::integer("mixlen", 2), LW::integer("datatype", DB_DOUBLE),
           LW::variable("mix_mat", a, mixmat), LW::variable("mix_next", a, mixnext),
           LW::variable("mix_zone", a, mixzone), LW::variable("mix_vf", a, mixvf)});
    w.obj(a, "faces", DB_FACELIST, {LW::integer("nfaces", 0)});

    // Root: a UCD mesh of 4 nodes and 1 zone.
    int x = w.var_floats(0, "x", {0, 1, 1, 0}), y = w.var_floats(0, "y", {0, 0, 1, 1});
    int nodes = w.var_ints(0, "zl_nodes", {0, 1, 2, 3});
    int one = w.var_ints(0, "one", {1}), four = w.var_ints(0, "four", {4});
    (void)one;
    // As the first object of the root it gets id 0, which the mesh stores as a plain integer
    // because a component has no kind for object ids.
    int zl = w.obj(0, "zl", DB_ZONELIST,
                   {LW::integer("ndims", 2), LW::integer("nzones", 1), LW::integer("nshapes", 1),
                    LW::variable("shapecnt", 0, w.var_ints(0, "zl_cnt", {1})),
                    LW::variable("shapesize", 0, four), LW::variable("nodelist", 0, nodes),
                    LW::integer("lnodelist", 4), LW::integer("origin", 0)});
    // The extents of the unit square, as the writers of such files stored
    // them: the window's extents come from here.
    int lo = w.var_floats(0, "mesh_lo", {0, 0}), hi = w.var_floats(0, "mesh_hi", {1, 1});
    // Has to stay the second object of the root: uv and uvmix refer to it by the literal meshid 1.
    w.obj(0, "mesh", DB_UCDMESH,
          {LW::integer("ndims", 2), LW::integer("nnodes", 4), LW::variable("coord[0]", 0, x),
           LW::variable("coord[1]", 0, y), LW::integer("zonelist", zl), LW::integer("cycle", 7),
           LW::integer("datatype", DB_FLOAT), LW::variable("min_extents", 0, lo),
           LW::variable("max_extents", 0, hi)});
    // One component array is double and the other float on purpose of conversion checks: both must
    // come out in the variable's single datatype.
    int v0 = w.var_doubles(0, "v0", {1, 2, 3, 4}), v1 = w.var_floats(0, "v1", {5, 6, 7, 8});
    int m0 = w.var_floats(0, "m0", {1, 2, 3, 4, 5}), m1 = w.var_floats(0, "m1", {6, 7, 8, 9, 10});
    // Names mixed arrays although mixlen is 0, whereas uvmix has the same arrays with mixlen 5.
    w.obj(0, "uv", DB_UCDVAR,
          {LW::integer("meshid", 1), LW::integer("nels", 4), LW::integer("nvals", 2),
           LW::integer("centering", DB_NODECENT), LW::variable("value[0]", 0, v0),
           LW::variable("value[1]", 0, v1), LW::integer("mixlen", 0),
           LW::variable("mixed_value[0]", 0, m0), LW::variable("mixed_value[1]", 0, m1)});
    w.obj(0, "uvmix", DB_UCDVAR,
          {LW::integer("meshid", 1), LW::integer("nels", 4), LW::integer("nvals", 2),
           LW::variable("value[0]", 0, v0), LW::variable("value[1]", 0, v1),
           LW::integer("mixlen", 5), LW::variable("mixed_value[0]", 0, m0),
           LW::variable("mixed_value[1]", 0, m1)});
    w.obj(0, "pv", DB_POINTVAR,
          {LW::integer("nels", 4), LW::integer("nvals", 3), LW::variable("value[0]", 0, v0),
           LW::variable("value[1]", 0, v1), LW::variable("value[2]", 0, x)});
    int ids = w.var_ints(0, "mm_ids", {1, 2}), types = w.var_ints(0, "mm_types", {510, 510});
    int mdirs = w.var_ints(0, "mm_dirs", {0, 0});
    int mnames = w.var_text(0, "mm_names", ";m1;m2");
    w.obj(0, "multi", DB_MULTIMESH,
          {LW::integer("nblocks", 2), LW::variable("meshids", 0, ids),
           LW::variable("meshtypes", 0, types), LW::variable("meshdirs", 0, mdirs),
           LW::variable("meshnames", 0, mnames)});
    int tens = w.var_doubles(0, "ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    double scale = 2.5;
    w.att(0, tens, "scale", DB_DOUBLE, &scale, 1);
    return w;
}

LegacyWriter legacy_sample_unnamed_blocks()
{
    LegacyWriter w = legacy_sample();
    for (auto &v : w.vars)
        if (v.name == "mm_names") {
            // stored_type stays 0, so the data variable becomes an int too, and write() cuts the
            // six characters to the four bytes ";m1;".
            v.type = DB_INTEGER;
            v.elsize = 4;
            v.nels = 1;
        }
    return w;
}
