// Object writers: each tests its arguments in a fixed order, hands them
// unchanged to the file's put slot and drops the table of contents, so
// that the new object is listed next time; and the one-component
// shorthands of the point, quad and UCD variable writers.

#include "brek/brek_internal.h"

namespace {

// Drops the file's table of contents on every way out of a slot call,
// whatever the slot did: a writer that failed part-way may have written.
struct TocDrop {
    // Borrowed from the caller. put_call builds the guard only after file_ok has accepted the
    // file, so the destructor never runs for a refused one.
    DBfile *dbfile;
    // Runs once the slot's return value has been evaluated, so dropping the contents cannot alter
    // the result handed back.
    ~TocDrop() { db_FreeToc(dbfile); }
};

// An array given with its count: absent only when the count is 0.
bool paired(DBCallFrame &frame, const void *array, int count, const char *detail)
{
    // A null array passes with count 0 and fails with count 2; a non-null array passes with
    // whatever count. The sign of the count is not judged here, so the writers test the count
    // itself first and call this afterwards.
    return frame.arg_ok(array != nullptr || count == 0, detail);
}

// The public call of a writer on (file, name, ...): file check, directory
// switch, name test, the writer's own tests, slot check, slot call.
template <class Tests, class Slot, class... A>
int put_call(const char *fname, DBfile *dbfile, const char *name, const char *name_detail,
             Tests tests, Slot DBfileOps::*slot, A... args)
{
    // The lambda gives -1 for each refused test and otherwise the slot's own result. The writer's
    // arguments are pointers and integers captured as they came, so arrays stay the caller's and
    // are not copied on the way to the slot.
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        // Must come first: the directory switch and the slot lookup below both work through
        // dbfile.
        if (!frame.file_ok(dbfile))
            return -1;
        // The leaf, not the full name, is what the name test judges and what the driver receives,
        // so the switch has to precede both.
        const char *leaf = frame.switch_dir(dbfile, name);
        // The || chain stops at the first refusal, so later tests do not run on arguments already
        // found bad. The slot check stands last: a driver that lacks this writer is noticed only
        // for a call whose arguments all passed.
        if (!frame.name_ok(leaf, name_detail) || !tests(frame) ||
            !frame.slot_ok(dbfile, dbfile->ops.*slot))
            return -1;
        // Built after the last test, so a call refused above leaves the table of contents as it
        // was; only a call that reaches the slot drops it.
        TocDrop drop{dbfile};
        // The slot is a member pointer into the driver's table, and args follow the file and the
        // leaf in the order the public writer listed them. That list must therefore match the
        // slot's parameter order.
        return (dbfile->ops.*slot)(dbfile, leaf, args...);
    });
}

// A shorthand: the slashed-name switch, then body(leaf) as a nested call.
template <class Body>
int shorthand_call(const char *fname, DBfile *dbfile, const char *name, Body body)
{
    // No argument is tested here. The nested full writer makes all the tests, so a shorthand and
    // its full form accept the same arguments.
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        // A null file skips the switch and goes on with the name as given; the file_ok of the
        // nested writer is then the one to judge it.
        const char *leaf = dbfile ? frame.switch_dir(dbfile, name) : name;
        // The nested writer runs its own directory switch on the leaf, inside the directory this
        // call has already entered.
        int result = body(leaf);
        // The contents are dropped here whatever the nested call did, even when it refused its
        // arguments. The test is needed because a null file gets this far.
        if (dbfile)
            db_FreeToc(dbfile);
        return result;
    });
}

}  // namespace

// The values pointer is required even when nvalues is 0, unlike the arrays tested with paired.
// elemlengths, datatype and optlist go to the driver untested.
int DBPutCompoundarray(DBfile *dbfile, const char *name, const char *const *elemnames,
                       const int *elemlengths, int nelems, const void *values, int nvalues,
                       int datatype, DBoptlist *optlist)
{
    // The trailing arguments are the slot's parameters after file and name. A new argument has to
    // be added to this list, to the slot's type and to the public signature together.
    return put_call(
        "DBPutCompoundarray", dbfile, name, "array name",
        [&](DBCallFrame &f) {
            return f.arg_ok(elemnames != nullptr, "element names") &&
                   f.arg_ok(nelems > 0, "number of elements") &&
                   f.arg_ok(values != nullptr, "values pointer") &&
                   f.arg_ok(nvalues >= 0, "number of values");
        },
        &DBfileOps::put_compoundarray, elemnames, elemlengths, nelems, values, nvalues, datatype,
        optlist);
}

// Only the point count is tested, and 0 points are refused. Both value arrays, the data type and
// the options are left to the driver.
int DBPutCurve(DBfile *dbfile, const char *name, const void *xvals, const void *yvals,
               int datatype, int npts, DBoptlist *optlist)
{
    // The slot takes datatype before npts, as the public function does; both are integers, so
    // swapping them would compile without a complaint.
    return put_call(
        "DBPutCurve", dbfile, name, "curve name",
        [&](DBCallFrame &f) { return f.arg_ok(npts > 0, "number of values"); },
        &DBfileOps::put_curve, xvals, yvals, datatype, npts, optlist);
}

// An empty face list is legal: nfaces, lnodelist, nshapes and ntypes may all be 0, and nodelist,
// shapesize and shapecnt may then be null. zoneno, types and typelist are passed on untested,
// whatever ntypes is.
int DBPutFacelist(DBfile *dbfile, const char *name, int nfaces, int ndims, const int *nodelist,
                  int lnodelist, int origin, const int *zoneno, const int *shapesize,
                  const int *shapecnt, int nshapes, const int *types, const int *typelist,
                  int ntypes)
{
    return put_call(
        "DBPutFacelist", dbfile, name, "facelist name",
        [&](DBCallFrame &f) {
            // Each count is tested for its sign before the array paired with it. With lnodelist 12
            // and a null nodelist the call stops at "nodelist"; with lnodelist -1 it stops at
            // "lnodelist" and never looks at the array.
            return f.arg_ok(nfaces >= 0, "nfaces") && f.arg_ok(ndims >= 0, "ndims") &&
                   f.arg_ok(lnodelist >= 0, "lnodelist") &&
                   paired(f, nodelist, lnodelist, "nodelist") &&
                   f.arg_ok(origin == 0 || origin == 1, "origin") &&
                   f.arg_ok(nshapes >= 0, "nshapes") &&
                   paired(f, shapesize, nshapes, "shapesize") &&
                   paired(f, shapecnt, nshapes, "shapecnt") && f.arg_ok(ntypes >= 0, "ntypes");
        },
        &DBfileOps::put_facelist, nfaces, ndims, nodelist, lnodelist, origin, zoneno, shapesize,
        shapecnt, nshapes, types, typelist, ntypes);
}

// matlist and dims are always required, while the mix arrays are needed only when mixlen is above
// 0. With mixlen 0 all of them may be null; with mixlen 5 and only mix_vf null the call stops at
// "mix_vf". mix_zone is passed on without a test, so a null there is the driver's to handle.
int DBPutMaterial(DBfile *dbfile, const char *name, const char *meshname, int nmat,
                  const int *matnos, const int *matlist, const int *dims, int ndims,
                  const int *mix_next, const int *mix_mat, const int *mix_zone,
                  const void *mix_vf, int mixlen, int datatype, DBoptlist *optlist)
{
    return put_call(
        "DBPutMaterial", dbfile, name, "material name",
        [&](DBCallFrame &f) {
            // The mesh is referred to by name only; nothing here looks up whether such a mesh
            // exists in the file.
            return f.name_ok(meshname, "mesh name") && f.arg_ok(nmat >= 0, "nmat") &&
                   paired(f, matnos, nmat, "matnos") && f.arg_ok(ndims > 0, "ndims") &&
                   f.arg_ok(dims != nullptr, "dims") && f.arg_ok(matlist != nullptr, "matlist") &&
                   f.arg_ok(mixlen >= 0, "mixlen") && paired(f, mix_next, mixlen, "mix_next") &&
                   paired(f, mix_mat, mixlen, "mix_mat") && paired(f, mix_vf, mixlen, "mix_vf");
        },
        &DBfileOps::put_material, meshname, nmat, matnos, matlist, dims, ndims, mix_next, mix_mat,
        mix_zone, mix_vf, mixlen, datatype, optlist);
}

// nmatspec is required even when nmat is 0, whereas DBPutMaterial lets matnos be null in that
// case. ndims is held to 1 to 3 here, while DBPutMaterial sets no upper limit.
int DBPutMatspecies(DBfile *dbfile, const char *name, const char *matname, int nmat,
                    const int *nmatspec, const int *speclist, const int *dims, int ndims,
                    int nspecies_mf, const void *species_mf, const int *mix_speclist, int mixlen,
                    int datatype, DBoptlist *optlist)
{
    return put_call(
        "DBPutMatspecies", dbfile, name, "matspecies name",
        [&](DBCallFrame &f) {
            // species_mf and mix_speclist follow separate counts: nspecies_mf 0 excuses the first
            // and mixlen 0 the second, so a species set without mixed zones may still carry mass
            // fractions.
            return f.name_ok(matname, "material name") && f.arg_ok(nmat >= 0, "nmat") &&
                   f.arg_ok(nmatspec != nullptr, "nmatspec") &&
                   f.arg_ok(speclist != nullptr, "speclist") &&
                   f.arg_ok(ndims >= 1 && ndims <= 3, "ndims") &&
                   f.arg_ok(dims != nullptr, "dims") &&
                   f.arg_ok(nspecies_mf >= 0, "nspecies_mf") &&
                   paired(f, species_mf, nspecies_mf, "species_mf") &&
                   f.arg_ok(mixlen >= 0, "mixlen") &&
                   paired(f, mix_speclist, mixlen, "mix_speclist");
        },
        &DBfileOps::put_matspecies, matname, nmat, nmatspec, speclist, dims, ndims, nspecies_mf,
        species_mf, mix_speclist, mixlen, datatype, optlist);
}

// A multimesh of 0 blocks with null arrays is accepted. With 1 block or more both arrays are
// required, but their entries are not looked at, so a null block name reaches the driver.
int DBPutMultimesh(DBfile *dbfile, const char *name, int nmesh, const char *const *meshnames,
                   const int *meshtypes, DBoptlist *optlist)
{
    return put_call(
        "DBPutMultimesh", dbfile, name, "multimesh name",
        [&](DBCallFrame &f) {
            return f.arg_ok(nmesh >= 0, "nmesh") && paired(f, meshnames, nmesh, "mesh names") &&
                   paired(f, meshtypes, nmesh, "mesh types");
        },
        &DBfileOps::put_multimesh, nmesh, meshnames, meshtypes, optlist);
}

// Follows the same rules as DBPutMultimesh, with the variable count governing both arrays.
int DBPutMultivar(DBfile *dbfile, const char *name, int nvar, const char *const *varnames,
                  const int *vartypes, DBoptlist *optlist)
{
    return put_call(
        "DBPutMultivar", dbfile, name, "multivar name",
        [&](DBCallFrame &f) {
            return f.arg_ok(nvar >= 0, "nvar") && paired(f, varnames, nvar, "varnames") &&
                   paired(f, vartypes, nvar, "vartypes");
        },
        &DBfileOps::put_multivar, nvar, varnames, vartypes, optlist);
}

// Has no type array, so the names are the only array the count governs.
int DBPutMultimat(DBfile *dbfile, const char *name, int nmats, const char *const *matnames,
                  DBoptlist *optlist)
{
    return put_call(
        "DBPutMultimat", dbfile, name, "multimat name",
        [&](DBCallFrame &f) {
            return f.arg_ok(nmats >= 0, "nmats") && paired(f, matnames, nmats, "material-names");
        },
        &DBfileOps::put_multimat, nmats, matnames, optlist);
}

// Tests the count and names as DBPutMultimat does; an empty set is accepted.
int DBPutMultimatspecies(DBfile *dbfile, const char *name, int nspec,
                         const char *const *specnames, DBoptlist *optlist)
{
    return put_call(
        "DBPutMultimatspecies", dbfile, name, "multimatspecies name",
        [&](DBCallFrame &f) {
            return f.arg_ok(nspec >= 0, "nspec") && paired(f, specnames, nspec, "species-names");
        },
        &DBfileOps::put_multimatspecies, nspec, specnames, optlist);
}

// At least one point is needed. coords is an array of pointers, one per dimension; only the outer
// array is tested, not the ndims pointers in it.
int DBPutPointmesh(DBfile *dbfile, const char *name, int ndims, const void *const *coords,
                   int nels, int datatype, DBoptlist *optlist)
{
    return put_call(
        "DBPutPointmesh", dbfile, name, "pointmesh name",
        [&](DBCallFrame &f) {
            return f.arg_ok(ndims >= 1 && ndims <= 3, "ndims") &&
                   f.arg_ok(coords != nullptr, "coords") && f.arg_ok(nels > 0, "nels");
        },
        &DBfileOps::put_pointmesh, ndims, coords, nels, datatype, optlist);
}

// nvars has no upper limit here, while the quad and UCD variable writers stop at 3. DBPutPointvar1
// comes through here with nvars 1.
int DBPutPointvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                  const void *const *vars, int nels, int datatype, DBoptlist *optlist)
{
    return put_call(
        "DBPutPointvar", dbfile, name, "pointvar name",
        [&](DBCallFrame &f) {
            return f.name_ok(meshname, "pointmesh name") && f.arg_ok(nvars > 0, "nvars") &&
                   f.arg_ok(vars != nullptr, "vars") && f.arg_ok(nels > 0, "nels");
        },
        &DBfileOps::put_pointvar, meshname, nvars, vars, nels, datatype, optlist);
}

// Narrows the data type to the two floating-point ids, which the other writers in this file do not
// do. coordnames and coords are passed on untested, and ndims has no upper limit at this level.
int DBPutQuadmesh(DBfile *dbfile, const char *name, const char *const *coordnames,
                  const void *const *coords, const int *dims, int ndims, int datatype,
                  int coordtype, DBoptlist *optlist)
{
    return put_call(
        "DBPutQuadmesh", dbfile, name, "quadmesh name",
        [&](DBCallFrame &f) {
            return f.arg_ok(ndims > 0, "ndims") && f.arg_ok(dims != nullptr, "dims") &&
                   f.arg_ok(datatype == DB_FLOAT || datatype == DB_DOUBLE,
                            "datatype must be DB_FLOAT or DB_DOUBLE") &&
                   f.arg_ok(coordtype == DB_COLLINEAR || coordtype == DB_NONCOLLINEAR,
                            "coordtype must be DB_COLLINEAR or DB_NONCOLLINEAR");
        },
        &DBfileOps::put_quadmesh, coordnames, coords, dims, ndims, datatype, coordtype, optlist);
}

// Since nvars is tested to be 1 to 3 first, the paired tests on varnames and vars amount to plain
// non-null tests.
int DBPutQuadvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                 const char *const *varnames, const void *const *vars, const int *dims, int ndims,
                 const void *const *mixvars, int mixlen, int datatype, int centering,
                 DBoptlist *optlist)
{
    return put_call(
        "DBPutQuadvar", dbfile, name, "quadvar name",
        [&](DBCallFrame &f) {
            // mixlen counts values within a component, not entries of mixvars; pairing the two
            // only means that mixvars may be null when there are no mixed values.
            return f.name_ok(meshname, "quadmesh name") &&
                   f.arg_ok(nvars >= 1 && nvars <= 3, "nvars") &&
                   paired(f, varnames, nvars, "varname") && paired(f, vars, nvars, "vars") &&
                   f.arg_ok(ndims > 0, "ndims") && f.arg_ok(dims != nullptr, "dims") &&
                   f.arg_ok(mixlen >= 0, "mixlen") && paired(f, mixvars, mixlen, "mixvars");
        },
        &DBfileOps::put_quadvar, meshname, nvars, varnames, vars, dims, ndims, mixvars, mixlen,
        datatype, centering, optlist);
}

// A mesh of 0 nodes and 0 zones passes, but coords must be non-null even then. The zone list and
// face list names are not tested, so a null name for either goes through to the driver.
int DBPutUcdmesh(DBfile *dbfile, const char *name, int ndims, const char *const *coordnames,
                 const void *const *coords, int nnodes, int nzones, const char *zonelist_name,
                 const char *facelist_name, int datatype, DBoptlist *optlist)
{
    return put_call(
        "DBPutUcdmesh", dbfile, name, "UCDmesh name",
        [&](DBCallFrame &f) {
            return f.arg_ok(ndims > 0, "ndims") && f.arg_ok(coords != nullptr, "coords") &&
                   f.arg_ok(nnodes >= 0, "nnodes") && f.arg_ok(nzones >= 0, "nzones");
        },
        &DBfileOps::put_ucdmesh, ndims, coordnames, coords, nnodes, nzones, zonelist_name,
        facelist_name, datatype, optlist);
}

// Carries no coordinates or node count; it names a parent mesh instead, and that name must pass
// the name test.
int DBPutUcdsubmesh(DBfile *dbfile, const char *name, const char *parentmesh, int nzones,
                    const char *zonelist_name, const char *facelist_name, DBoptlist *optlist)
{
    return put_call(
        "DBPutUcdmesh", dbfile, name, "mesh name",
        [&](DBCallFrame &f) {
            return f.name_ok(parentmesh, "parent mesh name") && f.arg_ok(nzones >= 0, "nzones");
        },
        &DBfileOps::put_ucdsubmesh, parentmesh, nzones, zonelist_name, facelist_name, optlist);
}

// At least one element is required. As in DBPutQuadvar, the range 1 to 3 on nvars comes before the
// paired tests, so both component arrays have to be present.
int DBPutUcdvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                const char *const *varnames, const void *const *vars, int nels,
                const void *const *mixvars, int mixlen, int datatype, int centering,
                DBoptlist *optlist)
{
    return put_call(
        "DBPutUcdvar", dbfile, name, "UCDvar name",
        [&](DBCallFrame &f) {
            return f.name_ok(meshname, "UCDmesh name") &&
                   f.arg_ok(nvars >= 1 && nvars <= 3, "nvars") &&
                   paired(f, varnames, nvars, "varnames") && paired(f, vars, nvars, "vars") &&
                   f.arg_ok(nels > 0, "nels") && f.arg_ok(mixlen >= 0, "mixlen");
        },
        &DBfileOps::put_ucdvar, meshname, nvars, varnames, vars, nels, mixvars, mixlen, datatype,
        centering, optlist);
}

namespace {

// The tests DBPutZonelist and DBPutZonelist2 share, up to the origin.
bool zonelist_head_ok(DBCallFrame &f, int nzones, int ndims, const int *nodelist, int lnodelist,
                      int origin)
{
    // The node list may not be empty here, though DBPutFacelist allows it: nzones 0 with lnodelist
    // 0 is refused at "lnodelist". That is why nodelist gets a plain non-null test and not paired.
    return f.arg_ok(nzones >= 0, "nzones") && f.arg_ok(ndims >= 0, "ndims") &&
           f.arg_ok(lnodelist > 0, "lnodelist") && f.arg_ok(nodelist != nullptr, "nodelist") &&
           f.arg_ok(origin == 0 || origin == 1, "origin");
}

}  // namespace

int DBPutZonelist(DBfile *dbfile, const char *name, int nzones, int ndims, const int *nodelist,
                  int lnodelist, int origin, const int *shapesize, const int *shapecnt,
                  int nshapes)
{
    return put_call(
        "DBPutZonelist", dbfile, name, "zonelist name",
        [&](DBCallFrame &f) {
            // The shared head runs before the shape tests, so for the same bad node list this
            // writer and DBPutZonelist2 report the same detail.
            return zonelist_head_ok(f, nzones, ndims, nodelist, lnodelist, origin) &&
                   f.arg_ok(nshapes >= 0, "nshapes") &&
                   paired(f, shapesize, nshapes, "shape size") &&
                   paired(f, shapecnt, nshapes, "shape count");
        },
        &DBfileOps::put_zonelist, nzones, ndims, nodelist, lnodelist, origin, shapesize, shapecnt,
        nshapes);
}

// Adds the two offsets, shape types and options to what DBPutZonelist takes. Each offset must be 0
// or more, and they are not compared with nzones or with each other.
int DBPutZonelist2(DBfile *dbfile, const char *name, int nzones, int ndims, const int *nodelist,
                   int lnodelist, int origin, int lo_offset, int hi_offset,
                   const int *shapetype, const int *shapesize, const int *shapecnt, int nshapes,
                   DBoptlist *optlist)
{
    return put_call(
        "DBPutZonelist2", dbfile, name, "zonelist name",
        [&](DBCallFrame &f) {
            // shapetype is required as soon as nshapes is above 0, just like the sizes and counts;
            // with nshapes 0 all three may be null.
            return zonelist_head_ok(f, nzones, ndims, nodelist, lnodelist, origin) &&
                   f.arg_ok(lo_offset >= 0, "lo_offset") && f.arg_ok(hi_offset >= 0, "hi_offset") &&
                   f.arg_ok(nshapes >= 0, "nshapes") &&
                   paired(f, shapetype, nshapes, "shape type") &&
                   paired(f, shapesize, nshapes, "shape size") &&
                   paired(f, shapecnt, nshapes, "shape count");
        },
        &DBfileOps::put_zonelist2, nzones, ndims, nodelist, lnodelist, origin, lo_offset,
        hi_offset, shapetype, shapesize, shapecnt, nshapes, optlist);
}

// ---------------------------------------------------------------------------
// One-component shorthands

int DBPutPointvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                   int nels, int datatype, DBoptlist *optlist)
{
    return shorthand_call("DBPutPointvar1", dbfile, name, [&](const char *leaf) {
        // The array lives in the lambda and is valid for the nested call only. The nested test
        // sees this array, which is never null, and not var itself.
        const void *vars[1] = {var};
        return DBPutPointvar(dbfile, leaf, meshname, 1, vars, nels, datatype, optlist);
    });
}

int DBPutQuadvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                  const int *dims, int ndims, const void *mixvar, int mixlen, int datatype,
                  int centering, DBoptlist *optlist)
{
    return shorthand_call("DBPutQuadvar1", dbfile, name, [&](const char *leaf) {
        // The single component takes the variable's own leaf name, so it carries no directory
        // part.
        const char *varnames[1] = {leaf};
        // Wrapping mixvar makes mixvars non-null even when mixvar is null, so the nested pairing
        // with mixlen is met in either case.
        const void *vars[1] = {var}, *mixvars[1] = {mixvar};
        return DBPutQuadvar(dbfile, leaf, meshname, 1, varnames, vars, dims, ndims, mixvars,
                            mixlen, datatype, centering, optlist);
    });
}

int DBPutUcdvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                 int nels, const void *mixvar, int mixlen, int datatype, int centering,
                 DBoptlist *optlist)
{
    return shorthand_call("DBPutUcdvar1", dbfile, name, [&](const char *leaf) {
        // Names the one component after the variable, as DBPutQuadvar1 does.
        const char *varnames[1] = {leaf};
        // Both one-entry arrays have to outlive the nested call, so they are declared beside it
        // and not inside an expression.
        const void *vars[1] = {var}, *mixvars[1] = {mixvar};
        return DBPutUcdvar(dbfile, leaf, meshname, 1, varnames, vars, nels, mixvars, mixlen,
                           datatype, centering, optlist);
    });
}
