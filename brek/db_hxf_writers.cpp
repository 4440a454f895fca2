// The HXF driver's object writers: every kind of Brek object stored as a
// group whose small values are literal components and whose arrays are
// variables beside it (D/N_c for object N in directory D), with the
// component lists that the readers expect.

#include "brek/db_hxf_opts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Capacities of the writers' objects.  The multi-block species object has
// room for one more than the other multi-block objects: with its time,
// dtime, material name and species counts it holds eleven components.
enum {
    CAP_QUADMESH = 42,
    CAP_QUADVAR = 25,
    CAP_UCDMESH = 27,
    CAP_UCDSUBMESH = 25,
    CAP_UCDVAR = 25,
    CAP_POINTMESH = 26,
    CAP_POINTVAR = 20,
    CAP_MATERIAL = 25,
    CAP_MATSPECIES = 25,
    // The limit is exact for a multi-block material: nmats, ngroups, blockorigin, grouporigin,
    // matnames, cycle, time, dtime, nmatnos and matnos make ten. A component added to multi_head,
    // multi_names or multi_time takes a place in each multi-block object, so both this value and
    // CAP_MULTIMATSPECIES have to grow with it.
    CAP_MULTI = 10,
    CAP_MULTIMATSPECIES = 11,
    CAP_CURVE = 15,
    CAP_COMPOUNDARRAY = 25,
    CAP_FACELIST = 15,
    CAP_ZONELIST = 15
};

// The index is appended in decimal with nothing between, so "coord" and 2 give "coord2".
std::string indexed(const char *prefix, int i)
{
    return prefix + std::to_string(i);
}

// The HXF type text of a data type id; empty after the report.
std::string type_text(int datatype)
{
    // The text comes from the heap and belongs to the caller; the unique_ptr releases it with free
    // once it has been copied into the string. Writers test the result with empty() before make,
    // so an unknown type stops them before an object exists.
    std::unique_ptr<char, void (*)(void *)> t(db_GetDatatypeString(datatype), free);
    return t ? std::string(t.get()) : std::string();
}

// One object under construction: made, filled component by component in
// the order of the caller's table, stored and released.  Every adding
// operation gives false after its report.
class ObjectWriter {
public:
    // The HXF handle is looked up once here and reused by claim and own. fname is kept as a bare
    // pointer for later error reports, so it has to outlive the writer object; the callers pass
    // string literals.
    ObjectWriter(DBfile *dbfile, const char *fname)
        : dbfile_(dbfile), file_(db_hxf_file(dbfile)), fname_(fname)
    {
    }
    // Releases the object on each way out of a Put function, stored or not. When the function
    // returns before make, obj_ is still null here and is passed on as null.
    ~ObjectWriter() { db_hxf_FreeObject(obj_); }
    // A copy would hold the same obj_ and the two destructors would release it twice.
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    HXFfile *file() const { return file_; }
    DBfile *dbfile() const { return dbfile_; }

    // Whether the object's name is free in the directory, checked before
    // anything is written: a refused object leaves the file as it was.
    // Refused as the store itself would refuse it.
    bool claim(const char *name)
    {
        // A null name is let through here without a lookup. The test comes first so that
        // HJ_inquire_entry is not handed a null pointer.
        if (!name || !HJ_inquire_entry(file_, name))
            return true;
        db_ReportError("HJ_put_group", DBE_CALLFAIL, "db_hxf_WriteObject");
        return false;
    }

    bool make(const char *name, int type, int capacity)
    {
        // The pointer is kept, not a copy, because array and array_nd need the object's name to
        // form the names of their variables. make must therefore come before them, and also before
        // the other adding calls, which all hand over obj_.
        name_ = name;
        obj_ = DBMakeObject(name, type, capacity);
        return obj_ != nullptr;
    }
    // The library's 0 for success is turned into true, so that the writers can chain components
    // with && and stop at the first failure. The order of such a chain is also the order in which
    // components enter the object.
    bool integer(const char *comp, int value) { return DBAddIntComponent(obj_, comp, value) == 0; }
    // A text literal, only when given.
    bool text(const char *comp, const char *value)
    {
        // Null counts as success and leaves the component out, so an optional text needs no test
        // in the caller. An empty but non-null text is still added.
        return !value || DBAddStrComponent(obj_, comp, value) == 0;
    }
    // The name of a variable stored elsewhere.
    bool ref(const char *comp, const std::string &var)
    {
        // Nothing is written to the file for the array itself: the component merely holds the
        // name, which must belong to a variable stored before or elsewhere. Text in single quotes
        // passes through here too, as a literal; time() depends on that.
        return DBAddVarComponent(obj_, comp, var.c_str()) == 0;
    }
    // An array written now as D/N_comp (nothing for no values).
    bool array(const char *comp, const std::string &type, const void *data, long count)
    {
        // A count of zero or less succeeds without adding the component, so a reader finds it
        // missing rather than empty. It also means that data is not looked at then and may be
        // null.
        if (count <= 0)
            return true;
        int n = static_cast<int>(count);
        // One call does both halves of the work: it writes the variable and adds the component
        // that names it. The data is in the file from here on, even if a later component fails and
        // the group is never stored.
        return DBWriteComponent(dbfile_, obj_, comp, name_, type.c_str(), data, 1, &n) == 0;
    }
    // Like array but with the shape kept, and without the shortcut for zero values: the counts go
    // to DBWriteComponent as they are.
    bool array_nd(const char *comp, const std::string &type, const void *data, int nd,
                  const int *count)
    {
        return DBWriteComponent(dbfile_, obj_, comp, name_, type.c_str(), data, nd, count) == 0;
    }
    // An array written now under a name of the writer's choosing (or the
    // first free one after it).
    bool own(const char *comp, const std::string &wanted, const std::string &type,
             const void *data, int nd, const int *dims)
    {
        // Unlike array, which skips an empty array, this treats missing data as an error, reported
        // under the component's name.
        if (!data)
            return fail(DBE_BADARGS, comp);
        // The name obtained may differ from the wanted one when that is taken, so both the write
        // and the reference below have to use var. Using wanted in the reference would point the
        // component at somebody else's array.
        std::string var = db_hxf_FreeVarName(file_, wanted);
        if (!HJ_write_dims(file_, var.c_str(), type.c_str(), const_cast<void *>(data), nd, dims))
            return fail(DBE_CALLFAIL, "HJ_write_dims");
        // The array was written through the HJ layer directly, which adds an entry to the
        // directory, so a table of contents held for the file no longer matches it and is dropped.
        db_FreeToc(dbfile_);
        return ref(comp, var);
    }
    // "time" and "dtime", each when set: a reference to D/time (D/dtime),
    // or the object's own value as a literal where the directory holds
    // another.
    bool time(const DBTimeOptions &t)
    {
        // Nine significant digits are enough to get the same float back from the text. A time of
        // 0.5 becomes '<f>0.5' with the quotes included, and these quotes are what sets a literal
        // apart from a variable name when it goes through ref.
        char buf[64];
        if (t.time_set) {
            if (t.time_literal)
                snprintf(buf, sizeof buf, "'<f>%.9g'", static_cast<double>(t.time));
            if (!ref("time", t.time_literal ? std::string(buf) : t.time_name))
                return false;
        }
        // The two are independent: dtime may be set without time, and either may be a literal
        // while the other is a reference. With neither set the object gets no component and the
        // result is still true.
        if (t.dtime_set)
            return t.dtime_literal ? DBAddDblComponent(obj_, "dtime", t.dtime) == 0
                                   : ref("dtime", t.dtime_name);
        return true;
    }
    // "label0".."label2" and "units0".."units2", each when given.
    bool axis_texts(const DBTextOptions &t)
    {
        // Three axes are tried whatever the mesh's dimension, since an axis without a text is null
        // and text() skips it. Labels go in before units, so a mesh with both on two axes gets
        // label0, label1, units0, units1.
        for (int i = 0; i < 3; i++)
            if (!text(indexed("label", i).c_str(), t.axis_label[i]))
                return false;
        for (int i = 0; i < 3; i++)
            if (!text(indexed("units", i).c_str(), t.axis_units[i]))
                return false;
        return true;
    }
    // Gives 0 or -1 instead of a bool because finish passes it on as the result of the Put
    // function. The object stays owned by this class and is released by the destructor.
    int store() { return DBWriteObject(dbfile_, obj_, 0) == 0 ? 0 : -1; }
    // Always false, which serves both kinds of caller: a chain of && ends with it, and a Put
    // function writes "return w.fail(...), -1", where the comma drops the false and returns -1.
    bool fail(int errorno, const char *detail)
    {
        db_ReportError(detail, errorno, fname_);
        return false;
    }

private:
    DBfile *dbfile_;
    HXFfile *file_;
    const char *fname_;
    // Borrowed from the caller of the Put function and null until make, so array and array_nd have
    // no name to build on before that.
    const char *name_ = nullptr;
    DBobject *obj_ = nullptr;
};

// The last step of each Put function. When a component failed, the group is not stored, but arrays
// already written stay in the file with no group pointing to them; this is why the writers check
// as much as they can before the first write.
int finish(ObjectWriter &w, bool ok)
{
    return ok ? w.store() : -1;
}

// An int component of a stored object of the current directory; fallback
// when the object or the component is missing.  No report.
int stored_int(DBfile *dbfile, const char *obj, const char *comp, int fallback)
{
    // The value is read into a separate v and taken over only if the read succeeded and the stored
    // type is int. A failed read, or a component of another type, thus cannot disturb the
    // fallback.
    int value = fallback;
    db_hxf_Quietly([&] {
        int v = 0;
        HJ_request_list req;
        HJ_request_clear(&req);
        HJ_REQUEST_FIELD(&req, comp, v, DB_INTEGER);
        if (HJ_get_group(db_hxf_file(dbfile), obj, &req, nullptr) == 0 &&
            req.entries[0].got_type == DB_INTEGER)
            value = v;
    });
    return value;
}

// A name list of the multi-block objects: ';', then each name and ';'.
bool name_list(const char *const *names, int n, std::string &list)
{
    // The names "a" and "b" give ";a;b;", and no names give ";" alone. On a false result the list
    // holds just the names before the bad one and must not be stored.
    list = ";";
    for (int i = 0; i < n; i++) {
        // An empty name would leave two separators side by side, and a name could then no longer
        // be matched to its block by position.
        if (!names[i] || !names[i][0])
            return false;
        list += names[i];
        list += ';';
    }
    return true;
}

// The values of one variable component per given array: "value0" ... as
// D/V_data (V the component's name) and, with mixed values, "mixed_value0"
// ... as D/V_mix.
bool value_components(ObjectWriter &w, int nvars, const char *const *varnames,
                      const void *const *vars, const void *const *mixvars, int mixlen,
                      const std::string &type, int nd, const int *dims)
{
    // The variable is named after the component of the value, not after the object: a first name
    // "u" makes component value0 refer to u_data. If that is taken, own moves to the first free
    // name after it. Names are checked here as each is reached, and the loop for mixed values
    // below relies on this.
    for (int i = 0; i < nvars; i++) {
        if (!varnames[i] || !varnames[i][0])
            return w.fail(DBE_BADARGS, "varnames");
        std::string var = db_hxf_VarName(w.file(), varnames[i], "data");
        if (!w.own(indexed("value", i).c_str(), var, type, vars[i], nd, dims))
            return false;
    }
    // Runs after all the plain values, so two variables give value0, value1, mixed_value0,
    // mixed_value1 in that order. Without mixvars or with a mixlen of zero nothing is added.
    for (int i = 0; mixvars && mixlen > 0 && i < nvars; i++) {
        // A null entry means that this variable has no mixed values, which is not an error here.
        // The index is not closed up: with the first entry null and the second given, the object
        // has mixed_value1 and no mixed_value0.
        if (!mixvars[i])
            continue;
        std::string var = db_hxf_VarName(w.file(), varnames[i], "mix");
        // Mixed values form a plain list of mixlen entries, whatever the shape of the variable
        // itself, hence the rank of 1 in place of nd.
        if (!w.own(indexed("mixed_value", i).c_str(), var, type, mixvars[i], 1, &mixlen))
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Quad meshes and variables

int db_hxf_PutQuadmesh(DBfile *dbfile, const char *name, const char *const *,
                       const void *const *coords, const int *dims, int ndims, int datatype,
                       int coordtype, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutQuadmesh");
    // Comes before the preparation as well, because that step can put shared variables into the
    // directory, and a refused name must leave the file untouched.
    if (!w.claim(name))
        return -1;
    // Checked before anything is written.
    for (int i = 0; i < (coords ? ndims : 1); i++)
        if (!coords || !coords[i])
            return w.fail(DBE_BADARGS, "coords"), -1;
    // Fills db_hxf_quad_opts from the option list and the dimensions. The values and variable
    // names read through q below come from this call, so it has to succeed first.
    if (db_hxf_PrepQuad(dbfile, name, optlist, dims, ndims, true) < 0)
        return -1;
    // A reference to state shared by the quad writers, not a copy: it holds this mesh's values
    // only until the next preparation overwrites them.
    const QuadOptionState &q = db_hxf_quad_opts;
    std::string type = type_text(datatype);
    // The kind of coordinates doubles as the object's type, so a collinear and a non-collinear
    // mesh are stored as different object types. The same number is also stored below as the
    // component coordtype.
    if (type.empty() || !w.make(name, coordtype, CAP_QUADMESH))
        return -1;

    bool ok = true;
    // Collinear axes are one-dimensional lists, otherwise each coordinate has a value per node.
    // For dims of 3 and 4, the collinear form writes 3 and then 4 values, and the other form
    // writes two arrays of 3 by 4, twelve values each.
    for (int i = 0; ok && i < ndims; i++) {
        if (coordtype == DB_COLLINEAR)
            ok = w.array(indexed("coord", i).c_str(), type, coords[i], dims[i]);
        else
            ok = w.array_nd(indexed("coord", i).c_str(), type, coords[i], ndims, dims);
    }
    // The buffers are double for room and alignment, but the extents are written below with the
    // coordinates' own type. For float coordinates the helper therefore has to fill them as
    // floats, three of which take 12 of the 24 bytes.
    double min_ext[3] = {0, 0, 0}, max_ext[3] = {0, 0, 0};
    ok = ok && _DBQMCalcExtents(coords, datatype, q.min_index, q.max_index_n, dims, ndims,
                                coordtype, min_ext, max_ext) == 0;
    // The components dims, min_index, max_index and baseindex are not written here but refer to
    // variables whose names the preparation left in q.names. A negative group_no means none was
    // given, and the component is then left out.
    ok = ok && w.array("min_extents", type, min_ext, ndims) &&
         w.array("max_extents", type, max_ext, ndims) && w.integer("ndims", ndims) &&
         w.integer("coordtype", coordtype) && w.integer("datatype", datatype) &&
         w.integer("nspace", q.nspace) && w.integer("nnodes", q.nnodes) &&
         w.integer("facetype", q.facetype) && w.integer("major_order", q.major_order) &&
         w.integer("cycle", q.time.cycle) && w.integer("coord_sys", q.coord_sys) &&
         w.integer("planar", q.planar) && w.integer("origin", q.origin) &&
         (q.group_no < 0 || w.integer("group_no", q.group_no)) &&
         w.ref("dims", q.names.dims) && w.ref("min_index", q.names.min_index) &&
         w.ref("max_index", q.names.max_index_n) && w.ref("baseindex", q.names.baseindex) &&
         w.time(q.time) && w.axis_texts(q.text);
    return finish(w, ok);
}

int db_hxf_PutQuadvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                      const char *const *varnames, const void *const *vars, const int *dims,
                      int ndims, const void *const *mixvars, int mixlen, int datatype,
                      int centering, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutQuadvar");
    if (!w.claim(name))
        return -1;
    // The values are compared one by one, so a number that lies between the constants is refused
    // too.
    if (centering != DB_NODECENT && centering != DB_ZONECENT && centering != DB_FACECENT)
        return w.fail(DBE_BADARGS, "centering"), -1;
    // The product is the number of values in each array, for example 12 for dims of 3 and 4. A
    // negative result marks unusable dimensions and is refused before the preparation touches the
    // file.
    long nels = db_CountProduct(dims, ndims);
    if (nels < 0)
        return w.fail(DBE_BADARGS, "dims"), -1;
    // Prepares with the mesh's name, not the variable's, and with false in the last place where
    // the mesh writer passes true.
    if (db_hxf_PrepQuad(dbfile, meshname, optlist, dims, ndims, false) < 0)
        return -1;
    const QuadOptionState &q = db_hxf_quad_opts;
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_QUADVAR, CAP_QUADVAR))
        return -1;
    int max_index[3];
    // The last index follows from the variable's own dims and the high offset of each axis, so it
    // is computed here and stored with the variable, while min_index below is a reference to a
    // shared one.
    for (int i = 0; i < ndims; i++)
        max_index[i] = db_hxf_LastIndex(dims[i], q.hi_offset[i], 1);
    HXFfile *file = w.file();
    // Face centering shares the zonal alignment, as only node centering is told apart. dims and
    // max_index are written through own, which finds another name if the usual one is taken.
    // ascii_labels is stored only when it is not zero, so a missing component stands for zero.
    bool ok = w.text("meshid", meshname) &&
              w.ref("align", centering == DB_NODECENT ? q.names.align_nodal : q.names.align_zonal) &&
              w.own("dims", db_hxf_VarName(file, name, "dims"), "integer", dims, 1, &ndims) &&
              w.own("max_index", db_hxf_VarName(file, name, "maxindex"), "integer", max_index, 1,
                    &ndims) &&
              value_components(w, nvars, varnames, vars, mixvars, mixlen, type, ndims, dims) &&
              w.integer("ndims", ndims) && w.integer("nvals", nvars) &&
              w.integer("nels", static_cast<int>(nels)) && w.integer("origin", q.origin) &&
              w.integer("datatype", datatype) && w.integer("mixlen", mixlen) &&
              w.integer("major_order", q.major_order) && w.integer("cycle", q.time.cycle) &&
              w.time(q.time) && w.ref("min_index", q.names.min_index) &&
              w.integer("use_specmf", q.use_specmf) &&
              (q.ascii_labels == 0 || w.integer("ascii_labels", q.ascii_labels)) &&
              w.text("label", q.text.label) && w.text("units", q.text.units);
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// UCD meshes and variables

namespace {

// The components after the coordinates and extents that a UCD mesh and a
// submesh share.
bool ucd_mesh_tail(ObjectWriter &w, const char *zonelist_name, const char *facelist_name,
                   int ndims, int nnodes, int nzones, int datatype)
{
    // Reads the shared UCD options, so db_hxf_PrepUcd must have run for the same mesh just before.
    // Null list names are allowed and leave out facelist or zonelist.
    const UcdOptionState &u = db_hxf_ucd_opts;
    return w.text("facelist", facelist_name) && w.text("zonelist", zonelist_name) &&
           w.integer("ndims", ndims) && w.integer("nnodes", nnodes) &&
           w.integer("nzones", nzones) && w.integer("facetype", u.facetype) &&
           w.integer("cycle", u.time.cycle) && w.integer("coord_sys", u.coord_sys) &&
           w.integer("planar", u.planar) && w.integer("origin", u.origin) &&
           w.integer("datatype", datatype);
}

}  // namespace

int db_hxf_PutUcdmesh(DBfile *dbfile, const char *name, int ndims, const char *const *,
                      const void *const *coords, int nnodes, int nzones,
                      const char *zonelist_name, const char *facelist_name, int datatype,
                      DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutUcdmesh");
    if (!w.claim(name))
        return -1;
    // Checked before anything is written.
    for (int i = 0; nnodes > 0 && i < ndims && i < 3; i++)
        if (!coords[i])
            return w.fail(DBE_BADARGS, "coords"), -1;
    // Sets up db_hxf_ucd_opts for this mesh. Its ndims, nnodes and nzones may be read again by a
    // later db_hxf_PutUcdvar, which takes them from the same shared state.
    if (db_hxf_PrepUcd(dbfile, name, optlist, ndims, nnodes, nzones, true) < 0)
        return -1;
    const UcdOptionState &u = db_hxf_ucd_opts;
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_UCDMESH, CAP_UCDMESH))
        return -1;
    bool ok = true;
    // With no nodes, array adds no coordinate components at all, which is why the check above lets
    // null coordinates pass in that case.
    for (int i = 0; ok && i < ndims; i++)
        ok = w.array(indexed("coord", i).c_str(), type, coords[i], nnodes);
    double min_ext[3] = {0, 0, 0}, max_ext[3] = {0, 0, 0};
    db_CalcCoordExtents(coords, datatype, ndims, nnodes, min_ext, max_ext);
    // The extents go out in the coordinates' type, as for quad meshes. Global node numbers come
    // from the options and are taken to have one entry per node; without them the component is
    // left out.
    ok = ok && w.array("min_extents", type, min_ext, ndims) &&
         w.array("max_extents", type, max_ext, ndims) &&
         ucd_mesh_tail(w, zonelist_name, facelist_name, ndims, nnodes, nzones, datatype) &&
         (!u.gnodeno || w.array("gnodeno", "integer", u.gnodeno, nnodes)) &&
         (u.group_no < 0 || w.integer("group_no", u.group_no)) && w.time(u.time) &&
         w.axis_texts(u.text);
    return finish(w, ok);
}

namespace {

// The submesh's component `comp` refers to the parent's array: by the
// relative name "<parent>_<comp>" where the parent's record names that
// variable of the current directory, else by the name the record holds.
bool parent_ref(ObjectWriter &w, const char *parent, const char *comp)
{
    std::string stored;  // the last of that name wins, as on reading
    // Errors are silenced because a component that cannot be found is an accepted case here,
    // settled by the test after this block. The value is copied into stored before the two name
    // lists are released.
    db_hxf_Quietly([&] {
        char **names = nullptr, **values = nullptr;
        int n = db_hxf_GetComponentNames(w.dbfile(), parent, &names, &values);
        for (int i = 0; i < n; i++)
            if (strcmp(names[i], comp) == 0)
                stored = values[i];
        db_FreeNames(names, n);
        db_FreeNames(values, n);
    });
    // The relative name is used when the record has no such component, when it holds a quoted
    // literal rather than a name, or when it names the usual variable. For a parent "mesh" and
    // "coord0" that gives "mesh_coord0". Another stored name, such as one that own or a user
    // chose, is taken over unchanged.
    bool usual = stored.empty() || stored[0] == '\'' ||
                 stored == db_hxf_VarName(w.file(), parent, comp);
    return w.ref(comp, usual ? std::string(parent) + "_" + comp : stored);
}

}  // namespace

int db_hxf_PutUcdsubmesh(DBfile *dbfile, const char *name, const char *parentmesh, int nzones,
                         const char *zonelist_name, const char *facelist_name,
                         DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutUcdsubmesh");
    if (!w.claim(name))
        return -1;
    int parent[3];  // ndims, nnodes, datatype
    const char *const comps[3] = {"ndims", "nnodes", "datatype"};
    // Unlike stored_int this is not silenced and has no fallback: a submesh cannot be described
    // without these three values of its parent, so a missing one ends the call before anything is
    // written.
    for (int i = 0; i < 3; i++) {
        std::unique_ptr<void, void (*)(void *)> v(DBGetComponent(dbfile, parentmesh, comps[i]),
                                                 free);
        if (!v)
            return -1;
        // The mesh writers store these three through integer(), which is why the value is read as
        // an int. It has to be copied out here, since the buffer is released at the end of each
        // pass.
        parent[i] = *static_cast<int *>(v.get());
    }
    int ndims = parent[0], nnodes = parent[1], datatype = parent[2];
    // The node count is the parent's and the zone count the submesh's own. No type text is needed
    // because this writer stores no arrays, just references and literals.
    if (db_hxf_PrepUcd(dbfile, name, optlist, ndims, nnodes, nzones, true) < 0 ||
        !w.make(name, DB_UCDMESH, CAP_UCDSUBMESH))
        return -1;
    const UcdOptionState &u = db_hxf_ucd_opts;
    // The parent's arrays by the names its record holds: they need not be
    // the parent's name and the component's.
    bool ok = true;
    for (int i = 0; ok && i < ndims; i++)
        ok = parent_ref(w, parentmesh, indexed("coord", i).c_str());
    // The extents are references as well, so they describe the whole parent mesh and not just the
    // part that the submesh's zones cover.
    ok = ok && parent_ref(w, parentmesh, "min_extents") &&
         parent_ref(w, parentmesh, "max_extents") &&
         ucd_mesh_tail(w, zonelist_name, facelist_name, ndims, nnodes, nzones, datatype) &&
         w.time(u.time) && w.axis_texts(u.text);
    return finish(w, ok);
}

int db_hxf_PutUcdvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                     const char *const *varnames, const void *const *vars, int nels,
                     const void *const *mixvars, int mixlen, int datatype, int centering,
                     DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutUcdvar");
    if (!w.claim(name))
        return -1;
    // A range test, so it depends on the centering constants staying in order, with DB_NODECENT
    // lowest and DB_FACECENT highest among those accepted.
    if (centering < DB_NODECENT || centering > DB_FACECENT)
        return w.fail(DBE_BADARGS, "centering"), -1;
    // The dimensions of the variable's own mesh when it is stored already.
    const UcdOptionState &u = db_hxf_ucd_opts;
    // At this point u still holds what the previous UCD preparation left, and its ndims serves if
    // the mesh cannot be read from the current directory. The preparation below then updates the
    // same state, and the components are taken from it afterwards.
    int ndims = stored_int(dbfile, meshname, "ndims", u.ndims);
    if (db_hxf_PrepUcd(dbfile, meshname, optlist, ndims, u.nnodes, u.nzones, false) < 0)
        return -1;
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_UCDVAR, CAP_UCDVAR))
        return -1;
    // The offsets count zones, so they are stored for zone-centered values alone, and then just
    // when the options gave them.
    bool zonal = centering == DB_ZONECENT;
    // UCD values have no grid shape: each array is a plain list of nels entries, so the rank is 1
    // and nels serves as the single dimension.
    bool ok = w.text("meshid", meshname) &&
              value_components(w, nvars, varnames, vars, mixvars, mixlen, type, 1, &nels) &&
              w.integer("ndims", u.ndims) && w.integer("nvals", nvars) &&
              w.integer("nels", nels) && w.integer("centering", centering) &&
              w.integer("origin", u.origin) && w.integer("mixlen", mixlen) &&
              w.integer("datatype", datatype) && w.time(u.time) &&
              (!zonal || !u.hi_offset_given || w.integer("hi_offset", u.hi_offset)) &&
              (!zonal || !u.lo_offset_given || w.integer("lo_offset", u.lo_offset)) &&
              w.integer("cycle", u.time.cycle) && w.integer("use_specmf", u.use_specmf) &&
              w.text("label", u.text.label) && w.text("units", u.text.units);
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// Point meshes and variables

int db_hxf_PutPointmesh(DBfile *dbfile, const char *name, int ndims, const void *const *coords,
                        int nels, int datatype, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutPointmesh");
    if (!w.claim(name))
        return -1;
    // Checked before anything is written.
    if (datatype != DB_FLOAT && datatype != DB_DOUBLE)
        return w.fail(DBE_NOTIMP, "type not supported"), -1;
    // Has to come before the loop over coords and before the extents, whose buffers have three
    // places.
    if (ndims < 1 || ndims > 3)
        return w.fail(DBE_BADARGS, "ndims"), -1;
    for (int i = 0; i < ndims; i++)
        if (!coords[i])
            return w.fail(DBE_BADARGS, "coords"), -1;
    if (db_hxf_PrepPointmesh(dbfile, optlist, ndims, nels) < 0)
        return -1;
    const PointOptionState &p = db_hxf_point_opts;
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_POINTMESH, CAP_POINTMESH))
        return -1;
    bool ok = true;
    // Extents are float even when the coordinates are double, and are stored as "float" below, so
    // a reader must not go by datatype for them. A double of 16777217 becomes 16777216 here, the
    // nearest float.
    float min_ext[3] = {0, 0, 0}, max_ext[3] = {0, 0, 0};
    for (int i = 0; ok && i < ndims; i++) {
        ok = w.array(indexed("coord", i).c_str(), type, coords[i], nels);
        // The coordinates are scanned with the function for their own type. Double results go
        // through lo and hi first, as they cannot be stored directly in the float buffers. The
        // type check at the top ensures that the else branch sees doubles.
        if (datatype == DB_FLOAT) {
            ok = ok && _DBarrminmax(static_cast<const float *>(coords[i]), nels, &min_ext[i],
                                    &max_ext[i]) == 0;
        } else {
            double lo = 0, hi = 0;
            ok = ok && _DBdarrminmax(static_cast<const double *>(coords[i]), nels, &lo, &hi) == 0;
            min_ext[i] = static_cast<float>(lo);
            max_ext[i] = static_cast<float>(hi);
        }
    }
    ok = ok && w.array("min_extents", "float", min_ext, ndims) &&
         w.array("max_extents", "float", max_ext, ndims) && w.integer("ndims", ndims) &&
         w.integer("nspace", p.nspace) && w.integer("nels", nels) &&
         w.integer("cycle", p.time.cycle) && w.integer("origin", p.origin) &&
         w.integer("min_index", p.min_index) && w.integer("max_index", p.max_index) &&
         w.integer("datatype", datatype) && (p.group_no < 0 || w.integer("group_no", p.group_no)) &&
         w.time(p.time) && w.axis_texts(p.text);
    return finish(w, ok);
}

int db_hxf_PutPointvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                       const void *const *vars, int nels, int datatype, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutPointvar");
    if (!w.claim(name))
        return -1;
    // Takes nspace from the stored mesh, or from the last point preparation if the mesh is not
    // found. It is read before the preparation below, which may replace the shared value.
    int nspace = stored_int(dbfile, meshname, "nspace", db_hxf_point_opts.nspace);
    if (db_hxf_PrepPointmesh(dbfile, optlist, nspace, nels) < 0)
        return -1;
    const PointOptionState &p = db_hxf_point_opts;
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_POINTVAR, CAP_POINTVAR))
        return -1;
    bool ok = w.text("meshid", meshname);
    for (int i = 0; ok && i < nvars; i++) {
        // The object's name and "_" go in front of this text. For a variable "p" a single array
        // becomes "p__data" with two underscores, while two arrays become "p_0_data" and
        // "p_1_data".
        std::string comp = nvars == 1 ? "_data" : std::to_string(i) + "_data";
        if (!vars[i])
            return w.fail(DBE_BADARGS, "vars"), -1;
        ok = w.array(comp.c_str(), type, vars[i], nels);
    }
    // ndims is 1 whatever the mesh's dimension, because the values are a plain list over the
    // points; the dimension of the space is kept in nspace.
    ok = ok && w.time(p.time) && w.integer("nvals", nvars) && w.integer("nels", nels) &&
         w.integer("ndims", 1) && w.integer("datatype", datatype) &&
         w.integer("nspace", p.nspace) && w.integer("origin", p.origin) &&
         w.integer("cycle", p.time.cycle) && w.integer("min_index", p.min_index) &&
         w.integer("max_index", p.max_index) && w.text("label", p.text.label) &&
         w.text("units", p.text.units);
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// Materials and species

int db_hxf_PutMaterial(DBfile *dbfile, const char *name, const char *meshname, int nmat,
                       const int *matnos, const int *matlist, const int *dims, int ndims,
                       const int *mix_next, const int *mix_mat, const int *mix_zone,
                       const void *mix_vf, int mixlen, int datatype, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMaterial");
    if (!w.claim(name))
        return -1;
    if (ndims > 3)
        return w.fail(DBE_BADARGS, "ndims"), -1;
    long nzones = db_CountProduct(dims, ndims);
    if (nzones < 0)
        return w.fail(DBE_BADARGS, "dims"), -1;
    if (db_ProcessOptlist(DB_MATERIAL, optlist) < 0)
        return -1;
    const MaterialOptionState &m = db_hxf_material_opts;
    // The type is needed for the volume fractions alone. Without mixed zones datatype is not
    // looked up, so a caller may leave it unset; "float" merely keeps the text from being empty,
    // and no array is written with it. The component datatype stores the number as it was passed.
    std::string type = mixlen > 0 ? type_text(datatype) : std::string("float");
    if (type.empty() || !w.make(name, DB_MATERIAL, CAP_MATERIAL))
        return -1;
    // matlist has one entry per zone and is written flat: dims of 4 and 3 give 12 values, whose
    // arrangement a reader recovers from dims and major_order.
    bool ok = w.text("meshid", meshname) && w.integer("ndims", ndims) &&
              w.integer("nmat", nmat) && w.integer("mixlen", mixlen) &&
              w.integer("origin", m.mat_origin) && w.integer("major_order", m.mat_major_order) &&
              w.integer("datatype", datatype) && w.array("dims", "integer", dims, ndims) &&
              w.array("matlist", "integer", matlist, nzones) &&
              w.array("matnos", "integer", matnos, nmat);
    // The mix arrays run in parallel, with mixlen entries each. mix_zone is optional and left out
    // when null, while the other three are required once mixlen is positive.
    if (ok && mixlen > 0)
        ok = w.array("mix_vf", type, mix_vf, mixlen) &&
             w.array("mix_next", "integer", mix_next, mixlen) &&
             w.array("mix_mat", "integer", mix_mat, mixlen) &&
             (!mix_zone || w.array("mix_zone", "integer", mix_zone, mixlen));
    return finish(w, ok);
}

int db_hxf_PutMatspecies(DBfile *dbfile, const char *name, const char *matname, int nmat,
                         const int *nmatspec, const int *speclist, const int *dims, int ndims,
                         int nspecies_mf, const void *species_mf, const int *mix_speclist,
                         int mixlen, int datatype, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMatspecies");
    if (!w.claim(name))
        return -1;
    long nzones = db_CountProduct(dims, ndims);
    if (nzones < 0)
        return w.fail(DBE_BADARGS, "dims"), -1;
    if (db_ProcessOptlist(DB_MATSPECIES, optlist) < 0)
        return -1;
    // As for materials, the type matters just for the mass fractions. When there are none, array
    // skips species_mf and the "float" here is not used.
    std::string type = nspecies_mf > 0 ? type_text(datatype) : std::string("float");
    if (type.empty() || !w.make(name, DB_MATSPECIES, CAP_MATSPECIES))
        return -1;
    // speclist has an entry per zone and nmatspec one per material. The major order comes from the
    // options shared with materials, but from the species' own field, so setting it for one does
    // not set it for the other.
    bool ok = w.text("matname", matname) && w.integer("ndims", ndims) &&
              w.integer("nmat", nmat) && w.integer("nspecies_mf", nspecies_mf) &&
              w.integer("mixlen", mixlen) && w.integer("datatype", datatype) &&
              w.integer("major_order", db_hxf_material_opts.spec_major_order) &&
              w.array("dims", "integer", dims, ndims) &&
              w.array("speclist", "integer", speclist, nzones) &&
              w.array("nmatspec", "integer", nmatspec, nmat) &&
              w.array("species_mf", type, species_mf, nspecies_mf) &&
              (mixlen <= 0 || w.array("mix_speclist", "integer", mix_speclist, mixlen));
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// Multi-block objects

namespace {

// The count and the origins that every multi-block object begins with,
// after a check of the names it lists.
bool multi_head(ObjectWriter &w, const char *count_comp, int n, const char *const *names,
                const char *detail)
{
    const MultiOptionState &m = db_hxf_multi_opts;
    std::string list;
    // Names are checked before the first component so that a bad one is reported while no array
    // has been written yet. The list built here is thrown away; multi_names builds it again. With
    // n of zero, names is not read and may be null.
    if (n > 0 && !name_list(names, n, list))
        return w.fail(DBE_BADARGS, detail);
    return w.integer(count_comp, n) && w.integer("ngroups", m.ngroups) &&
           w.integer("blockorigin", m.blockorigin) && w.integer("grouporigin", m.grouporigin);
}

bool multi_names(ObjectWriter &w, const char *list_comp, const char *const *names, int n)
{
    std::string list;
    // The result is ignored because multi_head has already refused bad names, so multi_names must
    // come after it in the chain. For "a" and "b" five characters are stored. For no names the
    // list would be ";", but nothing is written.
    name_list(names, n, list);
    // Stored without a closing zero byte.
    return n <= 0 || w.array(list_comp, "char", list.c_str(), static_cast<long>(list.size()));
}

bool multi_time(ObjectWriter &w)
{
    const MultiOptionState &m = db_hxf_multi_opts;
    return w.integer("cycle", m.time.cycle) && w.time(m.time);
}

}  // namespace

int db_hxf_PutMultimesh(DBfile *dbfile, const char *name, int nmesh,
                        const char *const *meshnames, const int *meshtypes, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMultimesh");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepMulti(dbfile, optlist) < 0 || !w.make(name, DB_MULTIMESH, CAP_MULTI))
        return -1;
    // The && chain fixes the order: multi_head checks the names first, then the types and names
    // are written as arrays. The types are one per block and run parallel to the names.
    bool ok = multi_head(w, "nblocks", nmesh, meshnames, "mesh names") &&
              w.array("meshtypes", "integer", meshtypes, nmesh) &&
              multi_names(w, "meshnames", meshnames, nmesh) && multi_time(w);
    return finish(w, ok);
}

int db_hxf_PutMultivar(DBfile *dbfile, const char *name, int nvar, const char *const *varnames,
                       const int *vartypes, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMultivar");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepMulti(dbfile, optlist) < 0 || !w.make(name, DB_MULTIVAR, CAP_MULTI))
        return -1;
    bool ok = multi_head(w, "nvars", nvar, varnames, "varnames") &&
              w.array("vartypes", "integer", vartypes, nvar) &&
              multi_names(w, "varnames", varnames, nvar) && multi_time(w);
    return finish(w, ok);
}

int db_hxf_PutMultimat(DBfile *dbfile, const char *name, int nmats,
                       const char *const *matnames, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMultimat");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepMulti(dbfile, optlist) < 0 || !w.make(name, DB_MULTIMAT, CAP_MULTI))
        return -1;
    const MultiOptionState &m = db_hxf_multi_opts;
    bool ok = multi_head(w, "nmats", nmats, matnames, "material-names") &&
              multi_names(w, "matnames", matnames, nmats) && multi_time(w);
    // The material numbers come from the options and have a count of their own, which need not
    // equal nmats, the number of blocks. They are stored together with that count or not at all.
    if (ok && m.matnos && m.nmatnos > 0)
        ok = w.integer("nmatnos", m.nmatnos) && w.array("matnos", "integer", m.matnos, m.nmatnos);
    return finish(w, ok);
}

int db_hxf_PutMultimatspecies(DBfile *dbfile, const char *name, int nspec,
                              const char *const *specnames, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutMultimatspecies");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepMulti(dbfile, optlist) < 0 ||
        !w.make(name, DB_MULTIMATSPECIES, CAP_MULTIMATSPECIES))
        return -1;
    const MultiOptionState &m = db_hxf_multi_opts;
    bool ok = multi_head(w, "nspec", nspec, specnames, "species-names") &&
              multi_names(w, "specnames", specnames, nspec) && multi_time(w) &&
              w.text("matname", m.matname);
    // nmat tells how many entries nmatspec has, so the two are stored together or left out
    // together. The array is the one given with the options and must still exist at this point.
    if (ok && m.nmat > 0 && m.nmatspec)
        ok = w.integer("nmat", m.nmat) && w.array("nmatspec", "integer", m.nmatspec, m.nmat);
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// Curves and compound arrays

int db_hxf_PutCurve(DBfile *dbfile, const char *name, const void *xvals, const void *yvals,
                    int datatype, int npts, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutCurve");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepCurve(optlist) < 0)
        return -1;
    // Each axis needs exactly one source: values passed in, or the name of a stored variable given
    // as an option. Both together and neither are errors, each with its own message from the
    // table.
    const CurveOptionState &c = db_hxf_curve_opts;
    // Both axes are checked before anything is written.
    const struct {
        const char *comp, *varname;
        const void *vals;
        const char *missing, *both;
    } axes[2] = {
        {"xvals", c.xvarname, xvals, "xvals", "xvals argument specified with xvarname option"},
        {"yvals", c.yvarname, yvals, "yvals", "yvals argument specified with yvarname option"},
    };
    for (const auto &a : axes) {
        if (a.varname && a.vals)
            return w.fail(DBE_BADARGS, a.both), -1;
        if (!a.varname && !a.vals)
            return w.fail(DBE_BADARGS, a.missing), -1;
    }
    // Required even when both axes are given by name and no array is written, since an unknown
    // datatype would otherwise end up in the stored record.
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_CURVE, CAP_CURVE))
        return -1;
    bool ok = true;
    // A named axis becomes a reference to the existing variable; its length is not compared with
    // npts. For an axis given by values, npts values are written as an array of the object.
    for (const auto &a : axes)
        ok = ok && (a.varname ? w.ref(a.comp, a.varname) : w.array(a.comp, type, a.vals, npts));
    // The variable names are stored a second time as plain text, so a reader can tell an axis
    // taken from a named variable from one written with the curve.
    ok = ok && w.integer("npts", npts) && w.integer("datatype", datatype) &&
         w.text("label", c.label) && w.text("xvarname", c.xvarname) &&
         w.text("xlabel", c.xlabel) && w.text("xunits", c.xunits) &&
         w.text("yvarname", c.yvarname) && w.text("ylabel", c.ylabel) &&
         w.text("yunits", c.yunits);
    return finish(w, ok);
}

int db_hxf_PutCompoundarray(DBfile *dbfile, const char *name, const char *const *elemnames,
                            const int *elemlengths, int nelems, const void *values, int nvalues,
                            int datatype, DBoptlist *)
{
    ObjectWriter w(dbfile, "db_hxf_PutCompoundarray");
    if (!w.claim(name))
        return -1;
    // ';' before each name, stored with its closing zero byte.
    std::string list;
    // The names "a" and "bc" give ";a;bc", with no separator at the end, unlike the lists of the
    // multi-block objects. An empty name is accepted here; just a null one is refused.
    for (int i = 0; i < nelems; i++) {
        if (!elemnames[i])
            return w.fail(DBE_BADARGS, "element names"), -1;
        list += ';';
        list += elemnames[i];
    }
    std::string type = type_text(datatype);
    if (type.empty() || !w.make(name, DB_COMPOUNDARRAY, CAP_COMPOUNDARRAY))
        return -1;
    // The added 1 takes in the zero byte that c_str guarantees, so ";a;bc" is stored as six
    // characters. The count is therefore never zero and elemnames is present even without
    // elements.
    bool ok = w.array("elemnames", "char", list.c_str(), static_cast<long>(list.size()) + 1) &&
              w.array("elemlengths", "integer", elemlengths, nelems) &&
              w.integer("nelems", nelems) && w.array("values", type, values, nvalues) &&
              w.integer("nvalues", nvalues) && w.integer("datatype", datatype);
    return finish(w, ok);
}

// ---------------------------------------------------------------------------
// Face and zone lists

int db_hxf_PutFacelist(DBfile *dbfile, const char *name, int nfaces, int ndims,
                       const int *nodelist, int lnodelist, int origin, const int *zoneno,
                       const int *shapesize, const int *shapecnt, int nshapes, const int *types,
                       const int *typelist, int ntypes)
{
    ObjectWriter w(dbfile, "db_hxf_PutFacelist");
    if (!w.claim(name))
        return -1;
    // There are no options to prepare and no element type to look up, since the arrays of a face
    // list are all integers.
    if (!w.make(name, DB_FACELIST, CAP_FACELIST))
        return -1;
    bool ok = w.integer("ndims", ndims) && w.integer("nfaces", nfaces) &&
              w.integer("nshapes", nshapes) && w.integer("ntypes", ntypes) &&
              w.integer("lnodelist", lnodelist) && w.integer("origin", origin) &&
              w.array("nodelist", "integer", nodelist, lnodelist);
    // Shapes are stored for three dimensions alone; nshapes above is stored in either case, so a
    // reader must not take it as a sign that the two arrays exist.
    if (ok && ndims == 3)
        ok = w.array("shapecnt", "integer", shapecnt, nshapes) &&
             w.array("shapesize", "integer", shapesize, nshapes);
    // The two arrays differ in length: typelist has one entry per type and types one per face.
    // Each is optional even when ntypes is positive.
    if (ok && ntypes > 0)
        ok = (!typelist || w.array("typelist", "integer", typelist, ntypes)) &&
             (!types || w.array("types", "integer", types, nfaces));
    ok = ok && (!zoneno || w.array("zoneno", "integer", zoneno, nfaces));
    return finish(w, ok);
}

namespace {

// Takes ndims before nzones, the reverse of the public functions. Both are ints, so swapped
// arguments would compile and store the wrong counts.
bool zonelist_head(ObjectWriter &w, int ndims, int nzones, int nshapes, int lnodelist,
                   int origin)
{
    return w.integer("ndims", ndims) && w.integer("nzones", nzones) &&
           w.integer("nshapes", nshapes) && w.integer("lnodelist", lnodelist) &&
           w.integer("origin", origin);
}

// Takes shapecnt before shapesize, while both public functions have shapesize first. The pointer
// types are the same, so the compiler does not notice an exchange.
bool zonelist_arrays(ObjectWriter &w, const int *nodelist, int lnodelist, const int *shapecnt,
                     const int *shapesize, int nshapes)
{
    return w.array("nodelist", "integer", nodelist, lnodelist) &&
           w.array("shapecnt", "integer", shapecnt, nshapes) &&
           w.array("shapesize", "integer", shapesize, nshapes);
}

}  // namespace

int db_hxf_PutZonelist(DBfile *dbfile, const char *name, int nzones, int ndims,
                       const int *nodelist, int lnodelist, int origin, const int *shapesize,
                       const int *shapecnt, int nshapes)
{
    ObjectWriter w(dbfile, "db_hxf_PutZonelist");
    if (!w.claim(name))
        return -1;
    if (!w.make(name, DB_ZONELIST, CAP_ZONELIST))
        return -1;
    // Both zone list writers build on the same two helpers, so a change to one of these alters the
    // stored form of each.
    bool ok = zonelist_head(w, ndims, nzones, nshapes, lnodelist, origin) &&
              zonelist_arrays(w, nodelist, lnodelist, shapecnt, shapesize, nshapes);
    return finish(w, ok);
}

int db_hxf_PutZonelist2(DBfile *dbfile, const char *name, int nzones, int ndims,
                        const int *nodelist, int lnodelist, int origin, int lo_offset,
                        int hi_offset, const int *shapetype, const int *shapesize,
                        const int *shapecnt, int nshapes, DBoptlist *optlist)
{
    ObjectWriter w(dbfile, "db_hxf_PutZonelist2");
    if (!w.claim(name))
        return -1;
    if (db_hxf_PrepZonelist(dbfile, optlist) < 0 || !w.make(name, DB_ZONELIST, CAP_ZONELIST))
        return -1;
    const ZonelistOptionState &z = db_hxf_zonelist_opts;
    // The offsets are stored even when they are zero, in contrast to the UCD variable, which
    // stores them just when given. shapetype runs parallel to shapecnt and shapesize, one entry
    // per shape. Global zone numbers come from the options, one per zone, and are left out when
    // not given.
    bool ok = zonelist_head(w, ndims, nzones, nshapes, lnodelist, origin) &&
              w.integer("lo_offset", lo_offset) && w.integer("hi_offset", hi_offset) &&
              zonelist_arrays(w, nodelist, lnodelist, shapecnt, shapesize, nshapes) &&
              w.array("shapetype", "integer", shapetype, nshapes) &&
              (!z.gzoneno || w.array("gzoneno", "integer", z.gzoneno, nzones));
    return finish(w, ok);
}
