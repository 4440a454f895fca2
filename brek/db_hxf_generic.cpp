// The HXF driver's generic objects and raw variables: reading an object
// whole, storing an object as a group, writing one component array beside
// its object, and whole and sliced array writes.

#include "brek/db_hxf.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Memory from malloc and its relatives must go back through free, while the default deleter of
// unique_ptr would call delete on it.
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using heap_text = std::unique_ptr<char, FreeDeleter>;

// The type text of a data type id (reported by db_GetDatatypeString).
heap_text type_text(int datatype)
{
    return heap_text(db_GetDatatypeString(datatype));
}

}  // namespace

// Releases the name arrays by maxcomps, the count they were allocated for, rather than by
// ncomponents. db_hxf_GetObject also ends here when a copy fails halfway, so an object may arrive
// with some of its names still null. A null object is accepted and ignored.
void db_hxf_FreeObject(DBobject *obj)
{
    if (!obj)
        return;
    db_FreeNames(obj->comp_names, obj->maxcomps);
    db_FreeNames(obj->hxf_names, obj->maxcomps);
    free(obj->name);
    free(obj->type);
    free(obj);
}

// Installs this driver's object readers and writers in the table. Slots not assigned here keep the
// value they had before the call.
void db_hxf_SetObjectSlots(DBfileOps *ops)
{
    ops->get_compoundarray = db_hxf_GetCompoundarray;
    ops->get_curve = db_hxf_GetCurve;
    ops->get_material = db_hxf_GetMaterial;
    ops->get_matspecies = db_hxf_GetMatspecies;
    ops->get_multimesh = db_hxf_GetMultimesh;
    ops->get_multivar = db_hxf_GetMultivar;
    ops->get_multimat = db_hxf_GetMultimat;
    ops->get_multimatspecies = db_hxf_GetMultimatspecies;
    ops->get_pointmesh = db_hxf_GetPointmesh;
    ops->get_pointvar = db_hxf_GetPointvar;
    ops->get_quadmesh = db_hxf_GetQuadmesh;
    ops->get_quadvar = db_hxf_GetQuadvar;
    ops->get_ucdmesh = db_hxf_GetUcdmesh;
    ops->get_ucdvar = db_hxf_GetUcdvar;
    ops->get_facelist = db_hxf_GetFacelist;
    ops->get_zonelist = db_hxf_GetZonelist;

    ops->put_compoundarray = db_hxf_PutCompoundarray;
    ops->put_curve = db_hxf_PutCurve;
    ops->put_facelist = db_hxf_PutFacelist;
    ops->put_material = db_hxf_PutMaterial;
    ops->put_matspecies = db_hxf_PutMatspecies;
    ops->put_multimesh = db_hxf_PutMultimesh;
    ops->put_multivar = db_hxf_PutMultivar;
    ops->put_multimat = db_hxf_PutMultimat;
    ops->put_multimatspecies = db_hxf_PutMultimatspecies;
    ops->put_pointmesh = db_hxf_PutPointmesh;
    ops->put_pointvar = db_hxf_PutPointvar;
    ops->put_quadmesh = db_hxf_PutQuadmesh;
    ops->put_quadvar = db_hxf_PutQuadvar;
    ops->put_ucdmesh = db_hxf_PutUcdmesh;
    ops->put_ucdsubmesh = db_hxf_PutUcdsubmesh;
    ops->put_ucdvar = db_hxf_PutUcdvar;
    ops->put_zonelist = db_hxf_PutZonelist;
    ops->put_zonelist2 = db_hxf_PutZonelist2;
}

// Builds an absolute name in the current directory, or in the root when there is none. In "/run",
// prefix "mesh" and comp "dims" give "/run/mesh_dims"; a null prefix gives "/run/dims", and a null
// comp gives "/run/mesh".
std::string db_hxf_VarName(HXFfile *file, const char *prefix, const char *comp)
{
    std::string name = HX_pwd(file) ? HX_pwd(file) : "/";
    // The root already ends in a slash, so adding another would give "//dims".
    if (name.empty() || name.back() != '/')
        name += '/';
    if (prefix) {
        name += prefix;
        if (comp)
            name += '_';
    }
    if (comp)
        name += comp;
    return name;
}

// Returns the name itself when no entry has it, else the first free numbered one: with "/a" and
// "/a_1" taken, the result is "/a_2". Nothing is reserved, so the caller has to write the variable
// before asking for another name.
std::string db_hxf_FreeVarName(HXFfile *file, const std::string &name)
{
    if (!HJ_inquire_entry(file, name.c_str()))
        return name;
    for (unsigned long n = 1;; n++) {
        std::string candidate = name + "_" + std::to_string(n);
        if (!HJ_inquire_entry(file, candidate.c_str()))
            return candidate;
    }
}

// The result is a deep copy that the caller owns and releases with db_hxf_FreeObject. Null is
// returned only after a report: not found, or out of memory.
DBobject *db_hxf_GetObject(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetObject";
    Group *g = nullptr;
    if (!HJ_read_group(db_hxf_file(dbfile), name, &g)) {
        db_ReportError(db_DetailOf(name), DBE_NOTFOUND, fname);
        return nullptr;
    }
    // The group is released on every way out, which is why each text below is copied and not
    // borrowed.
    std::unique_ptr<Group, int (*)(Group *)> group(g, HJ_rel_group);
    int n = g->ncomponents;
    DBobject *obj = static_cast<DBobject *>(calloc(1, sizeof(DBobject)));
    if (obj) {
        // Set before anything below can fail, because db_hxf_FreeObject relies on it to release a
        // partial object.
        obj->maxcomps = n;
        obj->name = save_string(g->name ? g->name : name);
        obj->type = save_string(g->type ? g->type : "");
        // Zeroed arrays leave a null in each entry the loop does not reach, so a partial object
        // can be told from a filled one.
        obj->comp_names = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
        obj->hxf_names = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
        bool ok = obj->name && obj->type && obj->comp_names && obj->hxf_names;
        for (int i = 0; ok && i < n; i++) {
            obj->comp_names[i] = save_string(g->comp_names[i] ? g->comp_names[i] : "");
            obj->hxf_names[i] = save_string(g->hxf_names[i] ? g->hxf_names[i] : "");
            ok = obj->comp_names[i] && obj->hxf_names[i];
        }
        obj->ncomponents = n;
        if (ok)
            return obj;
        db_hxf_FreeObject(obj);
    }
    db_ReportError(nullptr, DBE_NOMEM, fname);
    return nullptr;
}

// Stores the object's component lists as a group. A null object or file gives -1 with no report
// from here. Only a flag of exactly 1 turns on the last argument of HJ_put_group.
int db_hxf_WriteObject(DBfile *dbfile, DBobject *obj, int flag)
{
    HXFfile *file = db_hxf_file(dbfile);
    if (!obj || !file)
        return -1;
    // Stays 0 when the group cannot be made either, so both failures give the same report.
    int written = 0;
    if (Group *g = HJ_make_group(obj->name, obj->type, obj->comp_names, obj->hxf_names,
                                 obj->ncomponents)) {
        written = HJ_put_group(file, g, flag == 1);
        HJ_rel_group(g);
    }
    if (!written)
        return db_ReportError("HJ_put_group", DBE_CALLFAIL, "db_hxf_WriteObject");
    return 0;
}

// Writes the array under a free name and records that name in obj under comp. The object thus
// finds its data even when a suffix was added, for example "/mesh_dims_1" for comp "dims".
int db_hxf_WriteComponent(DBfile *dbfile, DBobject *obj, const char *comp, const char *prefix,
                          const char *datatype, const void *var, int nd, const int *count)
{
    static const char fname[] = "db_hxf_WriteComponent";
    HXFfile *file = db_hxf_file(dbfile);
    std::string name = db_hxf_FreeVarName(file, db_hxf_VarName(file, prefix, comp));
    // A component is recorded only for data that is in the file.
    if (!HJ_write_dims(file, name.c_str(), datatype, const_cast<void *>(var), nd, count))
        return db_ReportError("HJ_write_dims", DBE_CALLFAIL, fname);
    return DBAddVarComponent(obj, comp, name.c_str());
}

int db_hxf_Write(DBfile *dbfile, const char *name, const void *var, const int *dims, int ndims,
                 int datatype)
{
    static const char fname[] = "db_hxf_Write";
    heap_text type = type_text(datatype);
    if (!type)
        return -1;
    // Checked before the loop, since triples has room for this many dimensions and no more.
    if (ndims > DB_HXF_WRITE_DIMS_MAX)
        return db_ReportError("ndims", DBE_BADARGS, fname);
    long triples[3 * DB_HXF_WRITE_DIMS_MAX];
    // Each dimension becomes first index, last index and step: a size of 10 gives 0, 9, 1.
    for (int i = 0; i < ndims; i++) {
        triples[3 * i] = 0;
        triples[3 * i + 1] = static_cast<long>(dims[i]) - 1;
        triples[3 * i + 2] = 1;
    }
    if (!HJ_write_alt(db_hxf_file(dbfile), name, type.get(), const_cast<void *>(var), ndims,
                      triples))
        return db_ReportError("HJ_write_alt", DBE_CALLFAIL, fname);
    return 0;
}

// Writes part of an array whose full size is dims. The first call for a name defines the whole
// variable; later calls must give the same dims and fill in further parts.
int db_hxf_WriteSlice(DBfile *dbfile, const char *name, const void *values, int datatype,
                      const int *offset, const int *length, const int *stride, const int *dims,
                      int ndims)
{
    static const char fname[] = "db_hxf_WriteSlice";
    enum { SLICE_DIMS_MAX = 3 };
    HXFfile *file = db_hxf_file(dbfile);
    heap_text type = type_text(datatype);
    if (!type)
        return db_ReportError("db_GetDatatypeString", DBE_CALLFAIL, fname);
    if (ndims < 1 || ndims > SLICE_DIMS_MAX)
        return db_ReportError("ndims", DBE_BADARGS, fname);

    if (const syment *ep = HJ_inquire_entry(file, name)) {
        const dimdes *d = ep->dimensions;
        for (int i = 0; i < ndims; i++, d = d->next) {
            // The list ended early: the stored variable has fewer dimensions than the caller gave.
            if (!d)
                return db_ReportError("ndims", DBE_BADARGS, fname);
            if (d->index_min != 0)
                return db_ReportError("index_min!=0", DBE_BADARGS, fname);
            if (d->number != dims[i])
                return db_ReportError("dims", DBE_BADARGS, fname);
        }
    } else {
        // Pairs of first and last index, without a step: dims 4 and 5 give 0, 3, 0, 4.
        long minmax[2 * SLICE_DIMS_MAX];
        for (int i = 0; i < ndims; i++) {
            minmax[2 * i] = 0;
            minmax[2 * i + 1] = static_cast<long>(dims[i]) - 1;
        }
        if (!HX_defent_alt(file, hj_full_name(file, name), type.get(), ndims, minmax))
            return db_ReportError("HX_defent_alt", DBE_CALLFAIL, fname);
    }

    long triples[3 * SLICE_DIMS_MAX];
    for (int i = 0; i < ndims; i++) {
        if (offset[i] < 0 || offset[i] >= dims[i])
            return db_ReportError("offset", DBE_BADARGS, fname);
        if (length[i] <= 0 || length[i] > dims[i])
            return db_ReportError("length", DBE_BADARGS, fname);
        // Both values can pass the tests above and still run over the end together: with 10
        // elements, offset 7 and length 4 reach 11.
        if (static_cast<long>(offset[i]) + length[i] > dims[i])
            return db_ReportError("offset+length", DBE_BADARGS, fname);
        // The length counts indexes spanned, not values written: offset 2, length 5 and stride 2
        // give 2, 6, 2, which selects indexes 2, 4 and 6.
        triples[3 * i] = offset[i];
        triples[3 * i + 1] = static_cast<long>(offset[i]) + length[i] - 1;
        triples[3 * i + 2] = stride[i];
    }
    if (!HJ_write_alt(file, name, type.get(), const_cast<void *>(values), ndims, triples))
        return db_ReportError("HJ_write_alt", DBE_CALLFAIL, fname);
    return 0;
}
