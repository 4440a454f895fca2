// The HXF driver's writer options: the family states with their defaults,
// the option list applied to a family, and the preparation step of each
// writer family with the variables that the objects of a directory share.

#include "brek/db_hxf_opts.h"

#include <climits>
#include <cstring>

// There is one state per family for the whole program. A preparation step resets its family's
// state, applies the option list and then fills in derived values and names, so what was prepared
// for one object lasts only until that family is next reset.
QuadOptionState db_hxf_quad_opts;
UcdOptionState db_hxf_ucd_opts;
MultiOptionState db_hxf_multi_opts;
PointOptionState db_hxf_point_opts;
CurveOptionState db_hxf_curve_opts;
MaterialOptionState db_hxf_material_opts;
ZonelistOptionState db_hxf_zonelist_opts;

namespace {

// Option values arrive as untyped pointers, so the option id alone decides what is read through
// them. The handlers never see a null value, because db_ProcessOptlist skips those.
int int_value(const void *value)
{
    return *static_cast<const int *>(value);
}

const char *text_value(const void *value)
{
    return static_cast<const char *>(value);
}

// n ints of an array option, at most three.
void copy_ints(int *to, const void *value, int n)
{
    const int *from = static_cast<const int *>(value);
    // The second bound protects the three-element arrays of the state should n be larger.
    for (int i = 0; i < n && i < 3; i++)
        to[i] = from[i];
}

// The options every family with time and cycle shares; false for another id.
bool time_option(DBTimeOptions &t, int id, const void *value)
{
    switch (id) {
    case OPT_CYCLE: t.cycle = int_value(value); return true;
    // The time is read as a float but the time step as a double, so the caller must pass pointers
    // to just these types. The set flags make write_time store only what was given; the cycle has
    // no flag.
    case OPT_TIME: t.time = *static_cast<const float *>(value); t.time_set = true; return true;
    case OPT_DTIME: t.dtime = *static_cast<const double *>(value); t.dtime_set = true; return true;
    default: return false;
    }
}

// Labels and units of a variable and its axes; false for another id.
bool text_option(DBTextOptions &t, int id, const void *value, bool with_z)
{
    switch (id) {
    case OPT_LABEL: t.label = text_value(value); return true;
    case OPT_UNITS: t.units = text_value(value); return true;
    case OPT_XLABEL: t.axis_label[0] = text_value(value); return true;
    case OPT_YLABEL: t.axis_label[1] = text_value(value); return true;
    case OPT_XUNITS: t.axis_units[0] = text_value(value); return true;
    case OPT_YUNITS: t.axis_units[1] = text_value(value); return true;
    case OPT_ZLABEL: if (with_z) t.axis_label[2] = text_value(value); return with_z;
    case OPT_ZUNITS: if (with_z) t.axis_units[2] = text_value(value); return with_z;
    default: return false;
    }
}

// Reads the offsets and base index with q.ndims elements, so db_hxf_InitQuadState has to run
// before the list is applied.
void quad_option(int id, const void *value, bool &base_given_here)
{
    QuadOptionState &q = db_hxf_quad_opts;
    // Each helper returns true once it has taken the option, which ends the handling here. Ids
    // unknown to both go on to the switch below.
    if (time_option(q.time, id, value) || text_option(q.text, id, value, true))
        return;
    switch (id) {
    case OPT_COORD_SYS: q.coord_sys = int_value(value); break;
    case OPT_FACETYPE: q.facetype = int_value(value); break;
    case OPT_HI_OFFSET: copy_ints(q.hi_offset, value, q.ndims); break;
    case OPT_LO_OFFSET: copy_ints(q.lo_offset, value, q.ndims); break;
    case OPT_MAJOR_ORDER: q.major_order = int_value(value); break;
    case OPT_NSPACE: q.nspace = int_value(value); break;
    case OPT_ORIGIN:
        q.origin = int_value(value);
        // An explicit base index wins over the origin in either order within a list. With base
        // index {2, 3} first and origin 1 after it, the base stays {2, 3}; with the origin first,
        // {1, 1} is set and then overwritten. A later list with only an origin does replace the
        // base index.
        if (!base_given_here)
            for (int i = 0; i < q.ndims && i < 3; i++)
                q.base_index[i] = q.origin;
        break;
    case OPT_PLANAR: q.planar = int_value(value); break;
    case OPT_USE_SPECMF: q.use_specmf = int_value(value); break;
    case OPT_ASCII_LABELS: q.ascii_labels = int_value(value); break;
    case OPT_BASEINDEX:
        copy_ints(q.base_index, value, q.ndims);
        // The state's flag lasts until the next reset, while base_given_here lasts for one list.
        // Only the latter decides whether an origin may still change the base index.
        q.base_index_given = base_given_here = true;
        break;
    case OPT_GROUP_NO: q.group_no = int_value(value); break;
    default: break;
    }
}

// Offsets are single ints here, whereas quad_option reads one int per dimension for the same ids.
void ucd_option(int id, const void *value)
{
    UcdOptionState &u = db_hxf_ucd_opts;
    if (time_option(u.time, id, value) || text_option(u.text, id, value, true))
        return;
    switch (id) {
    case OPT_COORD_SYS: u.coord_sys = int_value(value); break;
    case OPT_FACETYPE: u.facetype = int_value(value); break;
    // The flag lets an offset given as 0 be told from one that was not given.
    case OPT_HI_OFFSET: u.hi_offset = int_value(value); u.hi_offset_given = true; break;
    case OPT_LO_OFFSET: u.lo_offset = int_value(value); u.lo_offset_given = true; break;
    case OPT_ORIGIN: u.origin = int_value(value); break;
    case OPT_PLANAR: u.planar = int_value(value); break;
    case OPT_USE_SPECMF: u.use_specmf = int_value(value); break;
    // Only the pointer is kept, so the caller's array must stay valid until the object has been
    // written.
    case OPT_GNODENO: u.gnodeno = static_cast<const int *>(value); break;
    case OPT_GROUP_NO: u.group_no = int_value(value); break;
    default: break;
    }
}

// Takes the time options but not the labels and units, which fall through to the default case and
// are ignored. The material arrays are kept as pointers into the caller's memory.
void multi_option(int id, const void *value)
{
    MultiOptionState &m = db_hxf_multi_opts;
    if (time_option(m.time, id, value))
        return;
    switch (id) {
    case OPT_MATNOS: m.matnos = static_cast<const int *>(value); break;
    case OPT_NMATNOS: m.nmatnos = int_value(value); break;
    case OPT_MATNAME: m.matname = text_value(value); break;
    case OPT_NMAT: m.nmat = int_value(value); break;
    case OPT_NMATSPEC: m.nmatspec = static_cast<const int *>(value); break;
    case OPT_BLOCKORIGIN: m.blockorigin = int_value(value); break;
    case OPT_GROUPORIGIN: m.grouporigin = int_value(value); break;
    case OPT_NGROUPS: m.ngroups = int_value(value); break;
    default: break;
    }
}

// As in ucd_option, an offset is one int, since points are numbered along a single range.
void point_option(int id, const void *value)
{
    PointOptionState &p = db_hxf_point_opts;
    if (time_option(p.time, id, value) || text_option(p.text, id, value, true))
        return;
    switch (id) {
    case OPT_HI_OFFSET: p.hi_offset = int_value(value); break;
    case OPT_LO_OFFSET: p.lo_offset = int_value(value); break;
    case OPT_NSPACE: p.nspace = int_value(value); break;
    case OPT_ORIGIN: p.origin = int_value(value); break;
    case OPT_GROUP_NO: p.group_no = int_value(value); break;
    default: break;
    }
}

// Curves have no time or cycle, so those ids are ignored here, and db_hxf_PrepCurve accordingly
// writes no time variables.
void curve_option(int id, const void *value)
{
    CurveOptionState &c = db_hxf_curve_opts;
    switch (id) {
    case OPT_LABEL: c.label = text_value(value); break;
    case OPT_XLABEL: c.xlabel = text_value(value); break;
    case OPT_YLABEL: c.ylabel = text_value(value); break;
    case OPT_XUNITS: c.xunits = text_value(value); break;
    case OPT_YUNITS: c.yunits = text_value(value); break;
    case OPT_XVARNAME: c.xvarname = text_value(value); break;
    case OPT_YVARNAME: c.yvarname = text_value(value); break;
    default: break;
    }
}

// Materials and species share one state but set separate major orders, so a list for one leaves
// the other's order alone.
void material_option(int id, const void *value)
{
    MaterialOptionState &m = db_hxf_material_opts;
    if (id == OPT_MAJOR_ORDER)
        m.mat_major_order = int_value(value);
    else if (id == OPT_ORIGIN)
        m.mat_origin = int_value(value);
}

void species_option(int id, const void *value)
{
    if (id == OPT_MAJOR_ORDER)
        db_hxf_material_opts.spec_major_order = int_value(value);
}

void zonelist_option(int id, const void *value)
{
    if (id == OPT_GZONENO)
        db_hxf_zonelist_opts.gzoneno = static_cast<const int *>(value);
}

// Writes n values of the HXF type `type` as the shared variable `name`.
// An existing entry is written over in place, which is sound only for as
// many values as it holds.
bool write_shared(HXFfile *file, const std::string &name, const char *type, const void *data,
                  int n, const char *fname)
{
    const syment *old = HJ_inquire_entry(file, name.c_str());
    // A mismatch is refused before anything is written. If a directory holds 3 values under this
    // name and a mesh now brings 2, the call fails and the stored values stay.
    if (old && old->number != n) {
        db_ReportError(name.c_str(), DBE_CALLFAIL, fname);
        return false;
    }
    // The values go out as one dimension of n elements. The cast is there because the library call
    // takes a pointer to non-const data.
    if (!HJ_write_dims(file, name.c_str(), type, const_cast<void *>(data), 1, &n)) {
        db_ReportError("HJ_write_dims", DBE_CALLFAIL, fname);
        return false;
    }
    return true;
}

// No mesh name is passed, so these names belong to the directory and all objects in it share them,
// unlike those built by mesh_names.
void time_names(HXFfile *file, DBTimeOptions &t)
{
    t.time_name = db_hxf_VarName(file, nullptr, "time");
    t.dtime_name = db_hxf_VarName(file, nullptr, "dtime");
    t.cycle_name = db_hxf_VarName(file, nullptr, "cycle");
}

// Whether the directory already holds the shared variable `name` with the
// one value `value` of the HXF type `type`: 1 the same, 0 another (or one
// of another type or count), -1 none.
int stored_scalar(HXFfile *file, const std::string &name, const char *type, const void *value,
                  size_t size)
{
    const syment *ep = HJ_inquire_entry(file, name.c_str());
    if (!ep)
        return -1;
    double held = 0;  // room for the largest scalar, a double
    // The order of these tests matters: type, count and size are checked before the read, so
    // HJ_read puts no more than one value of the expected type into held.
    if (!ep->type || strcmp(ep->type, type) != 0 || ep->number != 1 || size > sizeof held ||
        HJ_read(file, name.c_str(), &held) != 1)
        return 0;
    // Compares bytes, not numbers, so 0.0 and -0.0 count as different values.
    return memcmp(&held, value, size) == 0 ? 1 : 0;
}

// One of the directory's time variables: written when the directory has
// none; referred to when it holds the same value; otherwise left as it is
// and `literal` set, so that the object keeps its own value.
bool write_time_var(HXFfile *file, const std::string &name, const char *type, const void *value,
                    size_t size, bool &literal, const char *fname)
{
    literal = false;
    // Keeping a differing value counts as success, because earlier objects in the directory may
    // refer to it. If the directory holds time 1.0 and this object has 2.0, 1.0 stays and literal
    // is set.
    switch (stored_scalar(file, name, type, value, size)) {
    case 1: return true;
    case 0: literal = true; return true;
    default: return write_shared(file, name, type, value, 1, fname);
    }
}

// D/time and D/dtime when set, which the object refers to unless the
// directory holds other values, and D/cycle unless `with_cycle` is false.
bool write_time(HXFfile *file, DBTimeOptions &t, const char *fname, bool with_cycle = true)
{
    // The first failure ends the chain and later variables are not written. Time and dtime never
    // replace a stored value, but the cycle goes straight to write_shared and overwrites the one
    // there.
    return (!t.time_set || write_time_var(file, t.time_name, "float", &t.time, sizeof t.time,
                                          t.time_literal, fname)) &&
           (!t.dtime_set || write_time_var(file, t.dtime_name, "double", &t.dtime,
                                           sizeof t.dtime, t.dtime_literal, fname)) &&
           (!with_cycle || write_shared(file, t.cycle_name, "integer", &t.cycle, 1, fname));
}

// D/M_align_zonal (0.5 each) and D/M_align_nodal (0 each).
bool write_align(HXFfile *file, const DBMeshNames &names, int ndims, const char *fname)
{
    // The arrays hold three values, so ndims must be 1 to 3. Both preparation steps that call this
    // make sure of it.
    const float zonal[3] = {0.5f, 0.5f, 0.5f}, nodal[3] = {0, 0, 0};
    return write_shared(file, names.align_zonal, "float", zonal, ndims, fname) &&
           write_shared(file, names.align_nodal, "float", nodal, ndims, fname);
}

}  // namespace

// ---------------------------------------------------------------------------
// Resets

void db_hxf_InitQuadState(int ndims)
{
    // Assigning a fresh state clears everything, including names and flags, so nothing carries
    // over from the previous mesh. It must therefore come before the options and names are set.
    // nspace starts as ndims and OPT_NSPACE may change it.
    db_hxf_quad_opts = QuadOptionState();
    db_hxf_quad_opts.ndims = ndims;
    db_hxf_quad_opts.nspace = ndims;
}

// ndims is taken as given and may lie outside 1 to 3, as db_hxf_PrepUcd allows that for variables.
void db_hxf_InitUcdState(int ndims, int nnodes, int nzones)
{
    db_hxf_ucd_opts = UcdOptionState();
    db_hxf_ucd_opts.ndims = ndims;
    db_hxf_ucd_opts.nnodes = nnodes;
    db_hxf_ucd_opts.nzones = nzones;
}

// Only nspace is set here; the element count and index limits follow in db_hxf_PrepPointmesh once
// the offsets are known.
void db_hxf_InitPointState(int nspace)
{
    db_hxf_point_opts = PointOptionState();
    db_hxf_point_opts.nspace = nspace;
}

void db_hxf_InitMultiState(void)
{
    db_hxf_multi_opts = MultiOptionState();
}

void db_hxf_InitCurveState(void)
{
    db_hxf_curve_opts = CurveOptionState();
}

void db_hxf_InitZonelistState(void)
{
    db_hxf_zonelist_opts = ZonelistOptionState();
}

// ---------------------------------------------------------------------------
// Option lists

int db_ProcessOptlist(int objtype, const DBoptlist *optlist)
{
    // An absent or empty list is a success and leaves the state as it is, even for an object type
    // that would be refused below.
    if (!optlist || optlist->nopts <= 0 || !optlist->options || !optlist->values)
        return 0;
    // Applying a list changes only the options it names and resets nothing, so several lists add
    // up and the last value for an id counts. Quad objects stay outside this pointer because their
    // handler needs an extra argument.
    void (*apply)(int, const void *) = nullptr;
    bool quad = false;
    switch (objtype) {
    case DB_QUADMESH:
    case DB_QUADVAR: quad = true; break;
    case DB_UCDMESH:
    case DB_UCDVAR: apply = ucd_option; break;
    case DB_MULTIMESH: apply = multi_option; break;
    case DB_POINTMESH:
    case DB_POINTVAR: apply = point_option; break;
    case DB_CURVE: apply = curve_option; break;
    case DB_MATERIAL: apply = material_option; break;
    case DB_MATSPECIES: apply = species_option; break;
    case DB_ZONELIST: apply = zonelist_option; break;
    default: return db_ReportError(nullptr, DBE_NOTIMP, "db_ProcessOptlist");
    }
    bool base_given_here = false;  // a base index option seen in this list
    // Both bounds hold, so a count beyond the list's capacity can't lead past the end of its
    // arrays.
    for (int i = 0; i < optlist->nopts && i < optlist->maxopts; i++) {
        const void *value = optlist->values[i];
        // A null value leaves the option at its present setting. The handlers rely on this, as
        // they read through the pointer unchecked.
        if (!value)
            continue;
        if (quad)
            quad_option(optlist->options[i], value, base_given_here);
        else
            apply(optlist->options[i], value);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Names

namespace {

// Only builds names and writes nothing. The preparation steps use them both to write the variables
// and to find out whether a mesh has already stored them.
void mesh_names(HXFfile *file, const char *mesh, DBMeshNames &n)
{
    n.dims = db_hxf_VarName(file, mesh, "dims");
    n.zonedims = db_hxf_VarName(file, mesh, "zonedims");
    n.max_index_n = db_hxf_VarName(file, mesh, "max_index_n");
    n.max_index_z = db_hxf_VarName(file, mesh, "max_index_z");
    n.min_index = db_hxf_VarName(file, mesh, "min_index");
    n.baseindex = db_hxf_VarName(file, mesh, "baseindex");
    n.align_zonal = db_hxf_VarName(file, mesh, "align_zonal");
    n.align_nodal = db_hxf_VarName(file, mesh, "align_nodal");
}

}  // namespace

// Has to follow the reset and not precede it, since db_hxf_InitQuadState replaces the names along
// with the rest of the state.
void db_hxf_QuadNames(HXFfile *file, const char *mesh)
{
    mesh_names(file, mesh, db_hxf_quad_opts.names);
    time_names(file, db_hxf_quad_opts.time);
}

void db_hxf_UcdNames(HXFfile *file, const char *mesh)
{
    mesh_names(file, mesh, db_hxf_ucd_opts.names);
    time_names(file, db_hxf_ucd_opts.time);
}

// ---------------------------------------------------------------------------
// Preparation steps

int db_hxf_LastIndex(long n, int offset, int back)
{
    // For 10 nodes and a high offset of 1, the last real node is 10 - 1 - 1 = 8. With back 2 the
    // same call gives the last real zone, 7, because 10 nodes bound only 9 zones.
    const long last = n - static_cast<long>(offset) - back;
    // A negative offset can push the result past the int range, so it is clamped instead of
    // wrapping in the cast.
    return static_cast<int>(last < INT_MIN ? INT_MIN : last > INT_MAX ? INT_MAX : last);
}

// Fills the quad state for a mesh or for a variable on one, then writes the shared variables. All
// argument checks come before the first write, so refused arguments leave the file untouched. The
// result is 0, or negative on failure.
int db_hxf_PrepQuad(DBfile *dbfile, const char *mesh, const DBoptlist *optlist, const int *dims,
                    int ndims, bool for_mesh)
{
    static const char fname[] = "db_hxf_PrepQuad";
    HXFfile *file = db_hxf_file(dbfile);
    if (ndims < 1 || ndims > 3)
        return db_ReportError("ndims", DBE_BADARGS, fname);
    // The reset must come first: the options overwrite its defaults, and copying the array options
    // depends on ndims.
    db_hxf_InitQuadState(ndims);
    if (db_ProcessOptlist(DB_QUADMESH, optlist) < 0)
        return -1;
    QuadOptionState &q = db_hxf_quad_opts;
    db_hxf_QuadNames(file, mesh);

    // The counts and index limits are the mesh's whatever is already stored.
    long nnodes = 1, nzones = 1;
    for (int i = 0; i < ndims; i++) {
        if (dims[i] < 0)
            return db_ReportError("dims", DBE_BADARGS, fname);
        q.dims[i] = dims[i];
        // A dimension of n nodes has n - 1 zones. An empty dimension gets 0 zones instead of -1.
        q.zonedims[i] = dims[i] > 0 ? dims[i] - 1 : 0;
        q.min_index[i] = q.lo_offset[i];
        // With 5 nodes, low offset 1 and high offset 1, the lowest index is 1, the last node 3 and
        // the last zone 2.
        q.max_index_n[i] = db_hxf_LastIndex(dims[i], q.hi_offset[i], 1);
        q.max_index_z[i] = db_hxf_LastIndex(dims[i], q.hi_offset[i], 2);
        nnodes *= dims[i];
        nzones *= q.zonedims[i];
        // Testing after each factor keeps the running product within int range before the next
        // multiplication. The zone count needs no test of its own, since no dimension has more
        // zones than nodes.
        if (nnodes > INT_MAX)
            return db_ReportError("dims", DBE_BADARGS, fname);
    }
    q.nnodes = static_cast<int>(nnodes);
    q.nzones = static_cast<int>(nzones);
    // The mesh's extents are taken over its real nodes: the ghost offsets
    // must leave at least one in each dimension.
    for (int i = 0; for_mesh && i < ndims; i++) {
        // Only a mesh is checked, not a variable. With 5 nodes and low offset 1, a high offset of
        // 4 gives a last node of 0, below the first, and fails; a high offset of -1 gives 5, past
        // the end, and fails too.
        if (q.min_index[i] < 0 || q.min_index[i] >= dims[i])
            return db_ReportError("lo_offset", DBE_BADARGS, fname);
        if (q.max_index_n[i] < q.min_index[i] || q.max_index_n[i] >= dims[i])
            return db_ReportError("hi_offset", DBE_BADARGS, fname);
    }

    // A variable of a stored mesh writes only the times it refers to.
    if (!for_mesh && HJ_inquire_entry(file, q.names.dims.c_str()))
        return write_time(file, q.time, fname, false) ? 0 : -1;
    const DBMeshNames &n = q.names;
    // A variable whose mesh is not stored yet gets this far and writes the whole set. The mesh
    // then writes over it in place, which write_shared allows only if the number of dimensions is
    // the same.
    bool ok = write_shared(file, n.dims, "integer", q.dims, ndims, fname) &&
              write_shared(file, n.zonedims, "integer", q.zonedims, ndims, fname) &&
              write_shared(file, n.max_index_n, "integer", q.max_index_n, ndims, fname) &&
              write_shared(file, n.max_index_z, "integer", q.max_index_z, ndims, fname) &&
              write_shared(file, n.min_index, "integer", q.min_index, ndims, fname) &&
              write_shared(file, n.baseindex, "integer", q.base_index, ndims, fname) &&
              write_align(file, n, ndims, fname) && write_time(file, q.time, fname);
    return ok ? 0 : -1;
}

// Works like db_hxf_PrepQuad, but the counts are only kept in the state and the shared variables
// are just alignment and times. An unknown number of dimensions is refused for a mesh and accepted
// for a variable.
int db_hxf_PrepUcd(DBfile *dbfile, const char *mesh, const DBoptlist *optlist, int ndims,
                   int nnodes, int nzones, bool for_mesh)
{
    static const char fname[] = "db_hxf_PrepUcd";
    HXFfile *file = db_hxf_file(dbfile);
    bool dims_known = ndims >= 1 && ndims <= 3;
    if (for_mesh && !dims_known)
        return db_ReportError("ndims", DBE_BADARGS, fname);
    db_hxf_InitUcdState(ndims, nnodes, nzones);
    if (db_ProcessOptlist(DB_UCDMESH, optlist) < 0)
        return -1;
    UcdOptionState &u = db_hxf_ucd_opts;
    db_hxf_UcdNames(file, mesh);
    // The zonal alignment serves as the sign that the mesh's variables are stored, because it is
    // the first one this step writes. The variable then leaves the cycle alone.
    if (!for_mesh && HJ_inquire_entry(file, u.names.align_zonal.c_str()))
        return write_time(file, u.time, fname, false) ? 0 : -1;
    // A variable written before any mesh of known dimensions writes no
    // alignment; its mesh will.
    bool ok = (!dims_known || write_align(file, u.names, ndims, fname)) &&
              write_time(file, u.time, fname);
    return ok ? 0 : -1;
}

// Points have no shared mesh variables, so only the times are written. The index limits stay in
// the state for the writer to use.
int db_hxf_PrepPointmesh(DBfile *dbfile, const DBoptlist *optlist, int nspace, int nels)
{
    HXFfile *file = db_hxf_file(dbfile);
    db_hxf_InitPointState(nspace);
    if (db_ProcessOptlist(DB_POINTMESH, optlist) < 0)
        return -1;
    PointOptionState &p = db_hxf_point_opts;
    p.nels = nels;
    // These follow the option list because they depend on its offsets: 10 points with low offset 1
    // and high offset 2 give the indices 1 to 7.
    p.min_index = p.lo_offset;
    p.max_index = db_hxf_LastIndex(nels, p.hi_offset, 1);
    time_names(file, p.time);
    return write_time(file, p.time, "db_hxf_PrepPointmesh") ? 0 : -1;
}

// The time names are set after the reset, which would clear them, and before write_time, which
// needs them.
int db_hxf_PrepMulti(DBfile *dbfile, const DBoptlist *optlist)
{
    HXFfile *file = db_hxf_file(dbfile);
    db_hxf_InitMultiState();
    if (db_ProcessOptlist(DB_MULTIMESH, optlist) < 0)
        return -1;
    time_names(file, db_hxf_multi_opts.time);
    return write_time(file, db_hxf_multi_opts.time, "db_hxf_PrepMulti") ? 0 : -1;
}

// Needs no file, since a curve shares no variables with its directory; the result is that of the
// option list.
int db_hxf_PrepCurve(const DBoptlist *optlist)
{
    db_hxf_InitCurveState();
    return db_ProcessOptlist(DB_CURVE, optlist);
}

// Writes nothing, so the file argument is left unnamed. The reset keeps a global zone number array
// of an earlier zonelist from being used for this one.
int db_hxf_PrepZonelist(DBfile *, const DBoptlist *optlist)
{
    db_hxf_InitZonelistState();
    return db_ProcessOptlist(DB_ZONELIST, optlist);
}
