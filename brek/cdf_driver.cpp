// Driver 0: Brek files of the older layout (legacy.cpp) through the
// operation slots of a DBfile.  Read only.  The file's dirid is always the
// legacy layer's current directory.
//
// Every record an object reader hands out has been checked against what
// arrived: arrays hold the elements their counts give, node numbers lie
// inside the mesh, material numbers and mixed-zone indexes inside their
// lists.  A record that fails is not handed out.

#include "brek/db_drivers.h"
#include "brek/legacy.h"
#include "brek/reader_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves files of the older layout by turning slot calls into lg_ calls on a small integer index
// kept in driver_data. Opening a file installs the slots and builds the first table of contents; a
// directory change moves the legacy directory, dirid and that table together. Object readers list
// the components they want in a Requests, let the legacy layer fill a zeroed record, and compare
// the counts in it with the bytes delivered before giving the record up. Value arrays often need a
// second read, because their number and type are known only after the first. Failed allocations
// throw, and the owning pointers release what was being built.
enum { TOC_DIRS_MAX = 100, MAX_VALUES = 10 };

int legacy_index(DBfile *dbfile)
{
    // The index is stored in the pointer itself, not pointed to. Index 0 is valid and makes
    // driver_data null, so a null there does not mean that no file is open.
    return static_cast<int>(reinterpret_cast<intptr_t>(dbfile->driver_data));
}

[[noreturn]] void out_of_memory()
{
    // Thrown rather than returned, so it passes up through the Owned records and buffers of the
    // readers, which release what they hold on the way.
    throw std::bad_alloc();
}

// A null text becomes an empty string, and failure throws, so callers can store the result without
// testing it.
char *copy_text(const char *text)
{
    char *p = save_string(text ? text : "");
    if (!p)
        out_of_memory();
    return p;
}

// ---------------------------------------------------------------------------
// Files and directories

int db_cdf_Close(DBfile *dbfile)
{
    // Closing a null file counts as success.
    if (!dbfile)
        return 0;
    // The index has to be taken from driver_data before that field is cleared and the DBfile is
    // freed; after this function the caller's pointer is dead.
    lg_close(legacy_index(dbfile));
    dbfile->driver_data = nullptr;
    db_FreeFile(dbfile);
    return 0;
}

int db_cdf_Filters(DBfile *, FILE *stream)
{
    fprintf(stream, "NetCDF Device Driver\n");
    return 0;
}

char **names_array(const std::vector<std::string> &names)
{
    // An empty list is stored as a null pointer, which goes with a count of 0 in the table of
    // contents.
    if (names.empty())
        return nullptr;
    char **list = static_cast<char **>(calloc(names.size(), sizeof(char *)));
    if (!list)
        out_of_memory();
    for (size_t i = 0; i < names.size(); i++)
        list[i] = copy_text(names[i].c_str());
    return list;
}

// Rebuilds the table in two steps: names are first sorted into one vector per kind, then each
// vector is copied into the toc together with its count. Objects and variables are taken by id
// from 0 up.
int db_cdf_NewToc(DBfile *dbfile)
{
    int index = legacy_index(dbfile);
    // The old table goes before the new one is made, so pointers into it that were kept from
    // before this call are no longer valid.
    db_FreeToc(dbfile);
    DBtoc *toc = db_AllocToc();
    if (!toc)
        return -1;
    dbfile->toc = toc;
    int ndims, nvars, nobjs, ndirs;
    lg_counts(index, &ndims, &nvars, &nobjs, &ndirs);
    std::vector<std::string> qmesh, qvar, ucdmesh, ucdvar, multimesh, multivar, mat, matspecies,
        curve, ptmesh, ptvar, array, obj, var, dir;
    for (int id = 0; id < nobjs; id++) {
        const char *name = nullptr;
        int type, ncomps;
        // An object whose details cannot be had is left out, so the lists together may hold fewer
        // names than nobjs.
        if (lg_obj_info(index, id, &name, &type, &ncomps) != 0)
            continue;
        // Room for 127 characters and the terminator; snprintf cuts a longer name to fit instead
        // of writing past the end.
        char buf[128];
        snprintf(buf, sizeof buf, "%s", name ? name : "");
        switch (type) {
        // Three type codes share one list: a quad mesh may be recorded by its coordinate kind or
        // by the general code.
        case DB_COLLINEAR: case DB_NONCOLLINEAR: case DB_QUADMESH: qmesh.push_back(buf); break;
        case DB_QUADVAR: qvar.push_back(buf); break;
        case DB_UCDMESH: ucdmesh.push_back(buf); break;
        case DB_UCDVAR: ucdvar.push_back(buf); break;
        case DB_MULTIMESH: multimesh.push_back(buf); break;
        case DB_MULTIVAR: multivar.push_back(buf); break;
        case DB_MATERIAL: mat.push_back(buf); break;
        case DB_MATSPECIES: matspecies.push_back(buf); break;
        case DB_CURVE: curve.push_back(buf); break;
        case DB_POINTMESH: ptmesh.push_back(buf); break;
        case DB_POINTVAR: ptvar.push_back(buf); break;
        case DB_COMPOUNDARRAY: array.push_back(buf); break;
        // Types with no list of their own are gathered under obj, so they still show up in the
        // table.
        default: obj.push_back(buf); break;
        }
    }
    int cwd = lg_get_cwd(index);
    for (int id = 0; id < nvars; id++)
        if (const char *n = lg_var_name(index, cwd, id))
            var.push_back(n);
    int ids[TOC_DIRS_MAX], n = 0;
    lg_dir_children(index, cwd, &n, ids, TOC_DIRS_MAX);
    for (int i = 0; i < n; i++)
        if (const char *name = lg_dir_name(index, ids[i]))
            dir.push_back(name);
    // Sets the array and its count from the same vector, so the two cannot disagree.
    auto fill = [](char **&names, int &count, const std::vector<std::string> &v) {
        names = names_array(v);
        count = static_cast<int>(v.size());
    };
    fill(toc->qmesh_names, toc->nqmesh, qmesh);
    fill(toc->qvar_names, toc->nqvar, qvar);
    fill(toc->ucdmesh_names, toc->nucdmesh, ucdmesh);
    fill(toc->ucdvar_names, toc->nucdvar, ucdvar);
    fill(toc->multimesh_names, toc->nmultimesh, multimesh);
    fill(toc->multivar_names, toc->nmultivar, multivar);
    fill(toc->mat_names, toc->nmat, mat);
    fill(toc->matspecies_names, toc->nmatspecies, matspecies);
    fill(toc->curve_names, toc->ncurve, curve);
    fill(toc->ptmesh_names, toc->nptmesh, ptmesh);
    fill(toc->ptvar_names, toc->nptvar, ptvar);
    fill(toc->array_names, toc->narrays, array);
    fill(toc->obj_names, toc->nobj, obj);
    fill(toc->var_names, toc->nvar, var);
    fill(toc->dir_names, toc->ndir, dir);
    return 0;
}

// Builds the path backwards, putting each directory's name in front while climbing to the root.
// For b inside a, text goes from "b/" to "a/b/" to "/a/b/", and the last slash is then cut to give
// "/a/b". The buffer must hold DB_PATH_MAX bytes.
int db_cdf_GetDir(DBfile *dbfile, char *path)
{
    int index = legacy_index(dbfile);
    std::string text;
    int dir = lg_get_cwd(index);
    int ndims, nvars, nobjs, ndirs;
    lg_counts(index, &ndims, &nvars, &nobjs, &ndirs);
    // Parents that loop never end the walk by themselves: it is bounded by
    // the number of directories there can be.
    for (int steps = 0; steps <= 4096; steps++) {
        // Directory 0 is the root. The leading slash is added only here, so a walk that stops
        // early for want of a name or parent gives a path without one.
        if (dir == 0) {
            text = "/" + text;
            break;
        }
        const char *name = lg_dir_name(index, dir);
        if (!name)
            break;
        text = std::string(name) + "/" + text;
        dir = lg_dir_parent(index, dir);
        if (dir < 0)
            break;
    }
    // The size test keeps the root's own "/" from being trimmed to nothing.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    snprintf(path, DB_PATH_MAX, "%s", text.c_str());
    return 0;
}

// Follows the path one piece at a time, moving the legacy directory as it goes. If a piece fails,
// the whole change is undone, so dirid and the table of contents still describe the old directory.
int db_cdf_SetDir(DBfile *dbfile, const char *path)
{
    int index = legacy_index(dbfile);
    // dirid equals the legacy directory on entry, which makes it the place to return to on
    // failure.
    int saved = dbfile->dirid;
    bool ok = true;
    std::string p = path;
    // A single space is accepted as another way to name the root.
    if (p == "/" || p == " ") {
        ok = lg_set_cwd(index, 0) == 0;
    } else {
        // An absolute path is the same walk started from the root; the empty piece before its
        // first slash is skipped below.
        if (p[0] == '/')
            ok = lg_set_cwd(index, 0) == 0;
        size_t at = 0;
        // The last piece sets at to size + 1, which ends the loop. For "a/b", of size 3, at goes
        // 0, 2, 4: "a" is taken from 0, "b" from 2, and 4 stops it.
        while (ok && at <= p.size()) {
            size_t slash = p.find('/', at);
            std::string piece = p.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            at = slash == std::string::npos ? p.size() + 1 : slash + 1;
            if (piece.empty() || piece == ".")
                continue;
            int cwd = lg_get_cwd(index);
            // Going up from the root is an error, not a stay at the root; -1 makes the test below
            // fail.
            int next = piece == ".." ? (cwd == 0 ? -1 : lg_dir_parent(index, cwd))
                                     : lg_dir_by_name(index, cwd, piece.c_str());
            ok = next >= 0 && lg_set_cwd(index, next) == 0;
        }
    }
    if (!ok) {
        // Earlier pieces may already have moved the legacy directory, so it is put back to match
        // the unchanged dirid.
        lg_set_cwd(index, saved);
        return db_ReportError(nullptr, DBE_NOTDIR, "db_cdf_SetDir");
    }
    dbfile->dirid = lg_get_cwd(index);
    // The table lists the current directory only, so it must be rebuilt after a move. Its result
    // is returned: a failure here is reported although the directory has already changed.
    return DBNewToc(dbfile);
}

int db_cdf_SetDirID(DBfile *dbfile, int id)
{
    if (lg_set_cwd(legacy_index(dbfile), id) != 0)
        return db_ReportError(nullptr, DBE_NOTDIR, "db_cdf_SetDirID");
    // Set only once the legacy layer has accepted the id, which keeps the two in step.
    dbfile->dirid = id;
    return DBNewToc(dbfile);
}

// ---------------------------------------------------------------------------
// Variables and attributes

int var_or_report(DBfile *dbfile, const char *name, const char *fname)
{
    int id = lg_var_id(legacy_index(dbfile), name);
    if (id < 0)
        db_ReportError("ncvarid", DBE_CALLFAIL, fname);
    // The id is returned even when negative; the report has been made by then, so callers only
    // test the sign and leave.
    return id;
}

int db_cdf_InqVarExists(DBfile *dbfile, const char *name)
{
    // A missing variable is an answer here, not an error, so nothing is reported.
    return lg_var_id(legacy_index(dbfile), name) >= 0;
}

int db_cdf_GetVarType(DBfile *dbfile, const char *name)
{
    int id = var_or_report(dbfile, name, "db_cdf_GetVarType");
    if (id < 0)
        return -1;
    int type, ndims, natts;
    lg_var_info(legacy_index(dbfile), id, nullptr, &type, &ndims, nullptr, &natts);
    return type;
}

int db_cdf_GetVarLength(DBfile *dbfile, const char *name)
{
    int id = var_or_report(dbfile, name, "db_cdf_GetVarLength");
    if (id < 0)
        return -1;
    int nels, elsize;
    lg_var_size(legacy_index(dbfile), id, &nels, &elsize);
    // Counts elements, not bytes; db_cdf_GetVarByteLength gives the size in bytes.
    return nels;
}

int db_cdf_GetVarByteLength(DBfile *dbfile, const char *name)
{
    int id = var_or_report(dbfile, name, "db_cdf_GetVarByteLength");
    if (id < 0)
        return -1;
    int nels, elsize;
    long bytes = lg_var_size(legacy_index(dbfile), id, &nels, &elsize);
    // The result is an int, so a variable of, say, 3,000,000,000 bytes gives -1 instead of a
    // wrapped number, and db_cdf_GetVar then refuses it.
    return bytes > INT32_MAX ? -1 : static_cast<int>(bytes);
}

// Reads the whole variable at once. No size is passed, so result must have room for all of it;
// db_cdf_GetVar gets that size from DBGetVarByteLength.
int db_cdf_ReadVar(DBfile *dbfile, const char *name, void *result)
{
    static const char fname[] = "db_cdf_ReadVar";
    int index = legacy_index(dbfile);
    int id = var_or_report(dbfile, name, fname);
    if (id < 0)
        return -1;
    int type, ndims, natts, dimids[LG_MAX_DIMS];
    lg_var_info(index, id, nullptr, &type, &ndims, dimids, &natts);
    // Starting at 0 on each axis and counting the full length of each dimension selects every
    // element. With ndims of 0 the loop does not run and neither array is consulted for an axis.
    int start[LG_MAX_DIMS] = {0}, count[LG_MAX_DIMS];
    for (int k = 0; k < ndims; k++)
        lg_dim_info(index, dimids[k], nullptr, &count[k]);
    if (VarGet(index, id, start, count, result) != 0)
        return db_ReportError("ncvarget", DBE_CALLFAIL, fname);
    return 0;
}

int db_cdf_ReadVar1(DBfile *, const char *, int, void *)
{
    // Refuses whatever the arguments are; reading a single element is not offered by this driver.
    return db_ReportError("mismatched parameters to `ncvarget1'", DBE_NOTIMP, "db_cdf_ReadVar1");
}

void *db_cdf_GetVar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetVar";
    // Size and read both go through the public calls, so the checks and slot lookup of those calls
    // apply here too.
    int size = DBGetVarByteLength(dbfile, name);
    // Missing, empty and too large for an int all end here, and all are reported as not found.
    if (size <= 0) {
        db_ReportError(name, DBE_NOTFOUND, fname);
        return nullptr;
    }
    // One zero byte more than the data, so that a text variable ends in a terminator. The memory
    // comes from calloc and passes to the caller, who releases it with free.
    std::unique_ptr<void, decltype(&free)> buf(calloc(static_cast<size_t>(size) + 1, 1), free);
    if (!buf)
        out_of_memory();
    if (DBReadVar(dbfile, name, buf.get()) < 0) {
        db_ReportError("DBReadVar", DBE_CALLFAIL, fname);
        return nullptr;
    }
    return buf.release();
}

void *db_cdf_GetAtt(DBfile *dbfile, const char *var, const char *att)
{
    static const char fname[] = "db_cdf_GetAtt";
    int index = legacy_index(dbfile);
    int id = var_or_report(dbfile, var, fname);
    if (id < 0)
        return nullptr;
    int type = 0, count = 0;
    if (lg_att_info(index, id, att, &type, &count) != 0) {
        db_ReportError("ncattget", DBE_CALLFAIL, fname);
        return nullptr;
    }
    // An element may take a different size in the file than in memory, so the larger is used: 4
    // bytes in one and 8 in the other gives 8.
    int size = std::max(lg_type_file_size(index, type), db_DatatypeSize(type));
    // Allocates one zeroed element beyond the data, which also terminates text. Three elements of
    // 4 bytes get 16 bytes; a count or size of 0 is raised to 1, so the request is never for
    // nothing.
    std::unique_ptr<void, decltype(&free)> buf(
        calloc(static_cast<size_t>(std::max(count, 1)) + 1, static_cast<size_t>(std::max(size, 1))),
        free);
    if (!buf)
        out_of_memory();
    if (lg_read_att(index, id, att, buf.get()) != 0) {
        db_ReportError("ncattget", DBE_CALLFAIL, fname);
        return nullptr;
    }
    return buf.release();
}

// Copies into the caller's buffer without knowing its size; the caller must have made it large
// enough for the attribute.
int db_cdf_ReadAtt(DBfile *dbfile, const char *var, const char *att, void *results)
{
    static const char fname[] = "db_cdf_ReadAtt";
    int id = var_or_report(dbfile, var, fname);
    if (id < 0)
        return -1;
    if (lg_read_att(legacy_index(dbfile), id, att, results) != 0)
        return db_ReportError("ncattget", DBE_CALLFAIL, fname);
    return 0;
}

// ---------------------------------------------------------------------------
// Object readers

const char *const value_names[MAX_VALUES] = {"value[0]", "value[1]", "value[2]", "value[3]",
                                             "value[4]", "value[5]", "value[6]", "value[7]",
                                             "value[8]", "value[9]"};
// Entry i belongs with entry i of value_names. Both tables end at MAX_VALUES, the limit that
// read_values enforces before indexing them.
const char *const mixed_names[MAX_VALUES] = {
    "mixed_value[0]", "mixed_value[1]", "mixed_value[2]", "mixed_value[3]", "mixed_value[4]",
    "mixed_value[5]", "mixed_value[6]", "mixed_value[7]", "mixed_value[8]", "mixed_value[9]"};
const char *const coord_names[3] = {"coord[0]", "coord[1]", "coord[2]"};
const char *const label_names[3] = {"label[0]", "label[1]", "label[2]"};
const char *const units_names[3] = {"units[0]", "units[1]", "units[2]"};

// The object id of a name, or -1 after the report.
int object_or_report(DBfile *dbfile, const char *name, const char *fname)
{
    int id = lg_obj_id(legacy_index(dbfile), name);
    if (id < 0)
        db_ReportError("ncobjid", DBE_CALLFAIL, fname);
    return id;
}

// What arrived for one request entry of a list (entries are added in order).
struct Requests {
    // Each entry keeps the address of its destination, and bytes and narrowed find entries by that
    // address. The fields must therefore stay where they are from the request until the last
    // check.
    HJ_request_list list;
    Requests() { HJ_request_clear(&list); }
    // Asks for a component to be written straight into the field. The field's own size is passed
    // as the room there is, so an int[3] gives 12 bytes and a plain int gives 4.
    template <class F>
    void in(const char *name, F &field, int type = DB_INTEGER)
    {
        HJ_request_add(&list, name, &field, type, 1, static_cast<long>(sizeof(field)));
    }
    // Asks for a component to arrive in new memory whose address is put in the pointer field. The
    // record holding that field then owns the array, and later checks must name the pointer's
    // address, not the array's.
    template <class P>
    void fresh(const char *name, P *&field, int type = DB_INTEGER)
    {
        HJ_request_add(&list, name, &field, type, 0, static_cast<long>(sizeof(field)));
    }
    // Bytes delivered to the entry whose destination is dest; 0 when none.
    long bytes(const void *dest) const
    {
        for (int i = 0; i < list.count; i++)
            if (list.entries[i].dest == dest)
                return list.entries[i].nbytes;
        return 0;
    }
    // The largest change single precision made to the numbers of the
    // entries whose destinations are the fields given.
    double narrowed(void *const *fields, int n) const
    {
        double most = 0;
        // Entries are matched by the address of the field, as in bytes, so fields must be the very
        // array given to the requests.
        for (int i = 0; i < list.count; i++)
            for (int k = 0; k < n; k++)
                if (list.entries[i].dest == &fields[k])
                    most = std::max(most, list.entries[i].narrowed);
        return most;
    }
    // Only read_sublist looks at this result. The other readers ignore it and judge by what was
    // delivered, because a component that did not arrive shows up as too few bytes.
    int read(DBfile *dbfile, int id) { return lg_read_object(legacy_index(dbfile), id, &list); }
};

// Whether an array delivered for dest holds n elements of `size` bytes.
bool holds(const Requests &r, const void *dest, const void *array, long n, long size)
{
    // Nothing is needed for a count of 0, so a null array passes. Negative counts pass as well, so
    // callers must refuse those themselves.
    if (n <= 0)
        return true;
    // For 10 elements of 4 bytes at least 40 must have come; more than that is accepted.
    return array && r.bytes(dest) >= n * size;
}

void bad_record(const char *fname)
{
    db_ReportError("lg_read_object", DBE_CALLFAIL, fname);
}

// The release function travels with the pointer, so every early return or throw frees the record
// by its own kind's function.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T *)>;

// A new zero-filled record of an object reader, released unless handed out.
template <class T>
Owned<T> make_record(T *(*alloc)(), void (*release)(T *))
{
    Owned<T> r(alloc(), release);
    if (!r)
        out_of_memory();
    return r;
}

// The requests every mesh and variable record begins with: its first word
// (block_no or meshid), the cycle, both times and the data type.
void head_requests(Requests &r, const char *first, int &first_field, int &cycle, float &time,
                   double &dtime, int &datatype)
{
    r.in(first, first_field);
    r.in("cycle", cycle);
    r.in("time", time, DB_FLOAT);
    r.in("dtime", dtime, DB_DOUBLE);
    r.in("datatype", datatype);
}

void axis_requests(Requests &r, void **coords, char **labels, char **units)
{
    // All three axes are asked for, because ndims arrives in the same read and is not known yet.
    // Axes the object lacks keep the null of the zeroed record.
    for (int k = 0; k < 3; k++) {
        r.fresh(coord_names[k], coords[k], DB_FLOAT);
        r.fresh(label_names[k], labels[k], DB_CHAR);
        r.fresh(units_names[k], units[k], DB_CHAR);
    }
}

// Values (and mixed values) of a variable object: a second read.
bool read_values(DBfile *dbfile, int id, void **&vals, int nvals, void **&mixvals, int mixlen,
                 int type, long nels, const char *fname)
{
    // No values to read is a success; vals stays null.
    if (nvals < 1)
        return true;
    // The name tables have MAX_VALUES entries, so a larger count would index past their end.
    if (nvals > MAX_VALUES) {
        bad_record(fname);
        return false;
    }
    // Stored through the reference into the caller's record at once, so the record's release
    // covers it if a later step fails. The zeroed pointers mark values that have not arrived.
    vals = static_cast<void **>(calloc(static_cast<size_t>(nvals), sizeof(void *)));
    if (!vals)
        out_of_memory();
    if (mixlen > 0) {
        mixvals = static_cast<void **>(calloc(static_cast<size_t>(nvals), sizeof(void *)));
        if (!mixvals)
            out_of_memory();
    }
    Requests r;
    for (int i = 0; i < nvals; i++) {
        r.fresh(value_names[i], vals[i], type);
        if (mixlen > 0)
            r.fresh(mixed_names[i], mixvals[i], type);
    }
    r.read(dbfile, id);
    // Sizes the elements for the length check; a type of DB_NOTYPE is measured as a float.
    long size = db_DatatypeSize(type == DB_NOTYPE ? DB_FLOAT : type);
    for (int i = 0; i < nvals; i++) {
        // Each array must hold its elements, of the type the record says.
        int got = 0;
        // Finds the type in which this value was actually delivered; the address of the slot in
        // vals identifies its entry.
        for (int e = 0; e < r.list.count; e++)
            if (r.list.entries[e].dest == &vals[i])
                got = r.list.entries[e].got_type;
        // Both length and type count: 100 elements of an 8-byte type need 800 bytes, delivered as
        // that type. The type is not compared when nels is 0, and mixed values are checked for
        // length alone.
        if (!holds(r, &vals[i], vals[i], nels, size) || (nels > 0 && got != type) ||
            (mixlen > 0 && !holds(r, &mixvals[i], mixvals[i], mixlen, size))) {
            bad_record(fname);
            return false;
        }
    }
    return true;
}

// A quad or point variable's value type: its datatype, or, for 0, the type
// of the variable holding its data.
int value_type(DBfile *dbfile, int datatype, const char *name)
{
    if (datatype != 0)
        return datatype;
    // For a variable named p the data is looked for under p_data.
    std::string data = std::string(name) + "_data";
    int t = -1;
    // Looking the name up first avoids the error report that db_cdf_GetVarType makes for a missing
    // variable; here its absence just leads to DB_FLOAT.
    if (lg_var_id(legacy_index(dbfile), data.c_str()) >= 0)
        t = db_cdf_GetVarType(dbfile, data.c_str());
    return t > 0 ? t : DB_FLOAT;
}

bool zonelist_sound(const DBzonelist *z, int nnodes, const Requests &r)
{
    // The order matters. Counts are proved non-negative, then the arrays are proved long enough,
    // and only then do the last two calls walk them. The 4 is the size in bytes of one int
    // element.
    return z->nzones >= 0 && z->nshapes >= 0 && z->lnodelist >= 0 &&
           holds(r, &z->shapecnt, z->shapecnt, z->nshapes, 4) &&
           holds(r, &z->shapesize, z->shapesize, z->nshapes, 4) &&
           holds(r, &z->nodelist, z->nodelist, z->lnodelist, 4) &&
           db_ShapesFit(z->shapecnt, z->shapesize, z->nshapes, z->lnodelist) &&
           db_NodesInside(z->nodelist, z->lnodelist, z->origin, nnodes);
}

bool facelist_sound(const DBfacelist *f, int nnodes, const Requests &r)
{
    // As for zones, the counts and lengths are settled before the arrays are walked. types and
    // zoneno are optional: null passes, but if present they must cover every face.
    return f->nfaces >= 0 && f->nshapes >= 0 && f->lnodelist >= 0 && f->ntypes >= 0 &&
           holds(r, &f->shapecnt, f->shapecnt, f->nshapes, 4) &&
           holds(r, &f->shapesize, f->shapesize, f->nshapes, 4) &&
           holds(r, &f->nodelist, f->nodelist, f->lnodelist, 4) &&
           holds(r, &f->typelist, f->typelist, f->ntypes, 4) &&
           (!f->types || holds(r, &f->types, f->types, f->nfaces, 4)) &&
           (!f->zoneno || holds(r, &f->zoneno, f->zoneno, f->nfaces, 4)) &&
           db_ShapesFit(f->shapecnt, f->shapesize, f->nshapes, f->lnodelist) &&
           db_NodesInside(f->nodelist, f->lnodelist, f->origin, nnodes);
}

// Reads everything in one go, then checks lengths before contents, since the loops over matlist
// and mix_next index arrays that must first be known to be full size.
DBmaterial *db_cdf_GetMaterial(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetMaterial";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBmaterial> m = make_record(DBAllocMaterial, DBFreeMaterial);
    Requests r;
    r.in("ndims", m->ndims);
    r.in("dims", m->dims);
    r.in("major_order", m->major_order);
    r.in("origin", m->origin);
    r.in("nmat", m->nmat);
    r.in("mixlen", m->mixlen);
    r.in("datatype", m->datatype);
    r.fresh("matnos", m->matnos);
    r.fresh("matlist", m->matlist);
    r.fresh("mix_mat", m->mix_mat);
    r.fresh("mix_next", m->mix_next);
    r.fresh("mix_zone", m->mix_zone);
    r.fresh("mix_vf", m->mix_vf, DB_FLOAT);
    r.read(dbfile, id);
    // ndims is tested before dims is used with it; a bad value gives -1, which fails the zones
    // test below. The product is the number of entries matlist must have.
    long zones = m->ndims >= 1 && m->ndims <= 3 ? db_CountProduct(m->dims, m->ndims) : -1;
    // Each test relies on those before it. In the loop that follows, a negative matlist entry -k
    // points to entry k of the mixed lists, counted from 1: with mixlen 5, -5 passes and -6 is
    // refused.
    bool ok = zones >= 0 && m->nmat >= 0 && m->mixlen >= 0 &&
              holds(r, &m->matnos, m->matnos, m->nmat, 4) &&
              holds(r, &m->matlist, m->matlist, zones, 4) &&
              holds(r, &m->mix_mat, m->mix_mat, m->mixlen, 4) &&
              holds(r, &m->mix_next, m->mix_next, m->mixlen, 4) &&
              holds(r, &m->mix_zone, m->mix_zone, m->mixlen, 4) &&
              holds(r, &m->mix_vf, m->mix_vf, m->mixlen, 4);
    // Mixed-zone indexes must name entries of the mixed lists.
    for (long z = 0; ok && z < zones; z++)
        if (m->matlist[z] < 0 && -m->matlist[z] > m->mixlen)
            ok = false;
    // Links also count from 1, and 0 is accepted: with mixlen 5 the values 0 to 5 pass.
    for (int i = 0; ok && i < m->mixlen; i++)
        if (m->mix_next[i] < 0 || m->mix_next[i] > m->mixlen)
            ok = false;
    if (!ok) {
        bad_record(fname);
        return nullptr;
    }
    // Left until after the checks, because it works from dims and ndims.
    db_SetStrides(m->stride, m->dims, m->ndims, m->major_order);
    m->id = id;
    m->name = copy_text(name);
    // The volume fractions were asked for as floats, so the record says float whatever type the
    // file gave.
    m->datatype = DB_FLOAT;
    return m.release();
}

DBmatspecies *db_cdf_GetMatspecies(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetMatspecies";
    int id = lg_obj_id(legacy_index(dbfile), name);
    // Unlike the other object readers, this one returns null for an unknown name without a report.
    if (id < 0)
        return nullptr;
    Owned<DBmatspecies> m = make_record(DBAllocMatspecies, DBFreeMatspecies);
    Requests r;
    r.in("ndims", m->ndims);
    r.in("dims", m->dims);
    r.in("major_order", m->major_order);
    r.in("datatype", m->datatype);
    r.in("nmat", m->nmat);
    r.in("mixlen", m->mixlen);
    r.in("nspecies_mf", m->nspecies_mf);
    r.fresh("matname", m->matname, DB_CHAR);
    r.fresh("nmatspec", m->nmatspec);
    r.fresh("speclist", m->speclist);
    r.fresh("mix_speclist", m->mix_speclist, DB_FLOAT);
    r.read(dbfile, id);
    // The element type must be settled before species_mf can be requested, hence the second read.
    m->datatype = value_type(dbfile, m->datatype, name);
    Requests second;
    second.fresh("species_mf", m->species_mf, m->datatype);
    second.read(dbfile, id);
    long zones = m->ndims >= 1 && m->ndims <= 3 ? db_CountProduct(m->dims, m->ndims) : -1;
    int size = db_DatatypeSize(m->datatype);
    // species_mf is looked up in second, not r, because delivered bytes are recorded in the list
    // that made the request.
    if (zones < 0 || size <= 0 || !holds(r, &m->nmatspec, m->nmatspec, m->nmat, 4) ||
        !holds(r, &m->speclist, m->speclist, zones, 4) ||
        !holds(r, &m->mix_speclist, m->mix_speclist, m->mixlen, 4) ||
        !holds(second, &m->species_mf, m->species_mf, m->nspecies_mf, size)) {
        bad_record(fname);
        return nullptr;
    }
    db_SetStrides(m->stride, m->dims, m->ndims, m->major_order);
    m->id = id;
    m->name = copy_text(name);
    return m.release();
}

DBpointmesh *db_cdf_GetPointmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetPointmesh";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBpointmesh> m = make_record(DBAllocPointmesh, DBFreePointmesh);
    Requests r;
    head_requests(r, "block_no", m->block_no, m->cycle, m->time, m->dtime, m->datatype);
    r.in("ndims", m->ndims);
    r.in("nels", m->nels);
    r.in("origin", m->origin);
    r.in("min_extents", m->min_extents, DB_FLOAT);
    r.in("max_extents", m->max_extents, DB_FLOAT);
    axis_requests(r, m->coords, m->labels, m->units);
    r.read(dbfile, id);
    bool ok = m->ndims >= 0 && m->ndims <= 3 && m->nels >= 0;
    // Only the axes in use must be complete, each with nels floats. With ndims of 0 there are none
    // to check.
    for (int k = 0; ok && k < m->ndims; k++)
        ok = holds(r, &m->coords[k], m->coords[k], m->nels, 4);
    if (!ok) {
        bad_record(fname);
        return nullptr;
    }
    m->id = id;
    m->name = copy_text(name);
    m->datatype = DB_FLOAT;
    return m.release();
}

DBmeshvar *db_cdf_GetPointvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetPointvar";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBmeshvar> v = make_record(DBAllocMeshvar, DBFreeMeshvar);
    Requests r;
    head_requests(r, "meshid", v->meshid, v->cycle, v->time, v->dtime, v->datatype);
    r.in("ndims", v->ndims);
    r.in("nels", v->nels);
    r.in("nvals", v->nvals);
    r.in("origin", v->origin);
    r.fresh("label", v->label, DB_CHAR);
    r.fresh("units", v->units, DB_CHAR);
    r.read(dbfile, id);
    if (v->nels < 0 || v->nvals < 0) {
        bad_record(fname);
        return nullptr;
    }
    // Point variables have no mixed values. read_values needs something to refer to, and with a
    // mixed length of 0 it leaves this null.
    void **none = nullptr;
    // read_values has already made the report, so there is nothing to add on failure.
    if (!read_values(dbfile, id, v->vals, v->nvals, none, 0, DB_FLOAT, v->nels, fname))
        return nullptr;
    v->id = id;
    v->name = copy_text(name);
    // The values were requested as floats, so a missing type or a double is corrected to describe
    // what the arrays hold.
    if (v->datatype == 0 || v->datatype == DB_DOUBLE)
        v->datatype = DB_FLOAT;
    return v.release();
}

DBquadmesh *db_cdf_GetQuadmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetQuadmesh";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBquadmesh> m = make_record(DBAllocQuadmesh, DBFreeQuadmesh);
    Requests r;
    head_requests(r, "block_no", m->block_no, m->cycle, m->time, m->dtime, m->datatype);
    r.in("coord_sys", m->coord_sys);
    r.in("coordtype", m->coordtype);
    r.in("facetype", m->facetype);
    r.in("planar", m->planar);
    r.in("ndims", m->ndims);
    r.in("nspace", m->nspace);
    r.in("nnodes", m->nnodes);
    r.in("major_order", m->major_order);
    r.in("origin", m->origin);
    r.in("dims", m->dims);
    r.in("min_index", m->min_index);
    r.in("max_index", m->max_index);
    r.in("min_extents", m->min_extents, DB_FLOAT);
    r.in("max_extents", m->max_extents, DB_FLOAT);
    axis_requests(r, m->coords, m->labels, m->units);
    r.read(dbfile, id);
    bool ok = m->ndims >= 1 && m->ndims <= 3;
    // dims is multiplied out only for a valid ndims; otherwise -1 stands for no usable count.
    long nodes = ok ? db_CountProduct(m->dims, m->ndims) : -1;
    ok = ok && nodes >= 0;
    for (int k = 0; ok && k < m->ndims; k++) {
        // A collinear mesh stores one coordinate per line of the axis, other meshes one per node.
        // For dims 3 by 4, collinear axes need 3 and 4 floats, others 12 each.
        long n = m->coordtype == DB_COLLINEAR ? m->dims[k] : nodes;
        // The index range must also lie inside the axis: for a dims entry of 4, max_index may be
        // at most 3.
        ok = holds(r, &m->coords[k], m->coords[k], n, 4) && m->min_index[k] >= 0 &&
             m->max_index[k] < m->dims[k];
    }
    if (!ok) {
        bad_record(fname);
        return nullptr;
    }
    m->id = id;
    m->name = copy_text(name);
    m->datatype = DB_FLOAT;
    // Takes only the axes in use, and needs r, which still holds the figures recorded during the
    // read.
    m->narrowed = r.narrowed(m->coords, m->ndims);
    db_SetQuadmeshStrides(m.get());
    return m.release();
}

DBquadvar *db_cdf_GetQuadvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetQuadvar";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBquadvar> v = make_record(DBAllocQuadvar, DBFreeQuadvar);
    Requests r;
    head_requests(r, "meshid", v->meshid, v->cycle, v->time, v->dtime, v->datatype);
    r.in("ndims", v->ndims);
    r.in("major_order", v->major_order);
    r.in("nels", v->nels);
    r.in("nvals", v->nvals);
    r.in("origin", v->origin);
    r.in("mixlen", v->mixlen);
    r.in("use_specmf", v->use_specmf);
    r.in("min_index", v->min_index);
    r.in("max_index", v->max_index);
    r.in("dims", v->dims);
    r.in("align", v->align, DB_FLOAT);
    // The first read brings the counts and type that decide what read_values asks for in the
    // second.
    r.read(dbfile, id);
    v->datatype = value_type(dbfile, v->datatype, name);
    // Everything later steps depend on is checked here: the counts size the arrays, ndims bounds
    // the strides, and a type without a size could not be measured.
    if (v->nels < 0 || v->nvals < 0 || v->mixlen < 0 || v->ndims < 0 || v->ndims > 3 ||
        db_DatatypeSize(v->datatype) <= 0) {
        bad_record(fname);
        return nullptr;
    }
    if (!read_values(dbfile, id, v->vals, v->nvals, v->mixvals, v->mixlen, v->datatype, v->nels,
                     fname))
        return nullptr;
    v->id = id;
    v->name = copy_text(name);
    db_SetStrides(v->stride, v->dims, v->ndims, v->major_order);
    return v.release();
}

// Reads one list of an unstructured mesh: ask fills in the requests, and sound, if given, checks
// the result against the mesh's node count. Here a failed read is itself an error, unlike in the
// mesh and variable readers.
template <class L>
L *read_sublist(DBfile *dbfile, int id, L *(*alloc)(), void (*release)(L *),
                void (*ask)(Requests &, L *), bool (*sound)(const L *, int, const Requests &),
                int nnodes, const char *fname)
{
    Owned<L> l = make_record(alloc, release);
    Requests r;
    ask(r, l.get());
    if (r.read(dbfile, id) != 0 || (sound && !sound(l.get(), nnodes, r))) {
        bad_record(fname);
        return nullptr;
    }
    return l.release();
}

bool edgelist_sound(const DBedgelist *e, int nnodes, const Requests &r)
{
    // Both arrays must hold nedges ints before their node numbers are compared with the mesh.
    if (e->nedges < 0 || !holds(r, &e->edge_beg, e->edge_beg, e->nedges, 4) ||
        !holds(r, &e->edge_end, e->edge_end, e->nedges, 4))
        return false;
    return db_NodesInside(e->edge_beg, e->nedges, e->origin, nnodes) &&
           db_NodesInside(e->edge_end, e->nedges, e->origin, nnodes);
}

DBucdmesh *db_cdf_GetUcdmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetUcdmesh";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBucdmesh> m = make_record(DBAllocUcdmesh, DBFreeUcdmesh);
    // -1 means the mesh has no such list, and it stays that way if the component does not arrive.
    // Ids from 0 up name another object to read.
    int facelist = -1, zonelist = -1, edgelist = -1;
    Requests r;
    head_requests(r, "block_no", m->block_no, m->cycle, m->time, m->dtime, m->datatype);
    r.in("coord_sys", m->coord_sys);
    r.in("ndims", m->ndims);
    r.in("nnodes", m->nnodes);
    r.in("origin", m->origin);
    r.in("min_extents", m->min_extents, DB_FLOAT);
    r.in("max_extents", m->max_extents, DB_FLOAT);
    r.in("facelist", facelist);
    r.in("zonelist", zonelist);
    r.in("edgelist", edgelist);
    axis_requests(r, m->coords, m->labels, m->units);
    r.read(dbfile, id);
    // nnodes is settled before any list is read, because it is the bound their node numbers are
    // checked against.
    bool ok = m->ndims >= 0 && m->ndims <= 3 && m->nnodes >= 0;
    for (int k = 0; ok && k < m->ndims; k++)
        ok = holds(r, &m->coords[k], m->coords[k], m->nnodes, 4);
    if (!ok) {
        bad_record(fname);
        return nullptr;
    }
    m->id = id;
    m->name = copy_text(name);
    m->datatype = DB_FLOAT;
    m->narrowed = r.narrowed(m->coords, m->ndims);
    if (facelist >= 0) {
        // The list type is written out because it cannot be deduced from a lambda; once it is
        // fixed, the lambda converts to the function pointer that read_sublist takes.
        m->faces = read_sublist<DBfacelist>(
            dbfile, facelist, DBAllocFacelist, DBFreeFacelist,
            [](Requests &q, DBfacelist *f) {
                q.in("ndims", f->ndims);
                q.in("nfaces", f->nfaces);
                q.in("lnodelist", f->lnodelist);
                q.in("nshapes", f->nshapes);
                q.in("ntypes", f->ntypes);
                q.in("origin", f->origin);
                q.fresh("nodelist", f->nodelist);
                q.fresh("shapesize", f->shapesize);
                q.fresh("shapecnt", f->shapecnt);
                q.fresh("typelist", f->typelist);
                q.fresh("types", f->types);
                q.fresh("zoneno", f->zoneno);
            },
            facelist_sound, m->nnodes, fname);
        // A list that the mesh names but that cannot be read fails the whole mesh; returning
        // releases m with whatever was already attached. read_sublist has made the report.
        if (!m->faces)
            return nullptr;
    }
    if (zonelist >= 0) {
        m->zones = read_sublist<DBzonelist>(
            dbfile, zonelist, DBAllocZonelist, DBFreeZonelist,
            [](Requests &q, DBzonelist *z) {
                q.in("ndims", z->ndims);
                q.in("nzones", z->nzones);
                q.in("nshapes", z->nshapes);
                q.in("lnodelist", z->lnodelist);
                q.in("origin", z->origin);
                q.fresh("nodelist", z->nodelist);
                q.fresh("shapesize", z->shapesize);
                q.fresh("shapecnt", z->shapecnt);
            },
            zonelist_sound, m->nnodes, fname);
        if (!m->zones)
            return nullptr;
        // The range is not requested from the file but set to cover the whole list: 8 zones give 0
        // to 7, and an empty list gives a last index of -1.
        m->zones->min_index = 0;
        m->zones->max_index = m->zones->nzones - 1;
    }
    if (edgelist >= 0) {
        m->edges = read_sublist<DBedgelist>(
            dbfile, edgelist, DBAllocEdgelist, DBFreeEdgelist,
            [](Requests &q, DBedgelist *e) {
                q.in("ndims", e->ndims);
                q.in("nedges", e->nedges);
                q.in("origin", e->origin);
                q.fresh("edge_beg", e->edge_beg);
                q.fresh("edge_end", e->edge_end);
            },
            edgelist_sound, m->nnodes, fname);
        // Same rule as for faces and zones: a named list that fails takes the mesh with it.
        if (!m->edges)
            return nullptr;
    }
    return m.release();
}

DBucdvar *db_cdf_GetUcdvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetUcdvar";
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    Owned<DBucdvar> v = make_record(DBAllocUcdvar, DBFreeUcdvar);
    Requests r;
    head_requests(r, "meshid", v->meshid, v->cycle, v->time, v->dtime, v->datatype);
    r.in("centering", v->centering);
    r.in("ndims", v->ndims);
    r.in("nels", v->nels);
    r.in("nvals", v->nvals);
    r.in("origin", v->origin);
    r.in("mixlen", v->mixlen);
    r.in("use_specmf", v->use_specmf);
    r.fresh("label", v->label, DB_CHAR);
    r.fresh("units", v->units, DB_CHAR);
    r.read(dbfile, id);
    // Negative counts are stopped here because holds would let them pass.
    if (v->nels < 0 || v->nvals < 0 || v->mixlen < 0) {
        bad_record(fname);
        return nullptr;
    }
    // Values are asked for as floats whatever datatype the object states, which is why datatype is
    // set to DB_FLOAT below.
    if (!read_values(dbfile, id, v->vals, v->nvals, v->mixvals, v->mixlen, DB_FLOAT, v->nels,
                     fname))
        return nullptr;
    v->id = id;
    v->name = copy_text(name);
    v->datatype = DB_FLOAT;
    return v.release();
}

DBmultimesh *db_cdf_GetMultimesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_cdf_GetMultimesh";
    int index = legacy_index(dbfile);
    int id = object_or_report(dbfile, name, fname);
    if (id < 0)
        return nullptr;
    int type = 0, ncomps = 0;
    lg_obj_info(index, id, nullptr, &type, &ncomps);
    // An object of another type gives null without a report.
    if (type != DB_MULTIMESH)
        return nullptr;
    Owned<DBmultimesh> m(DBAllocMultimesh(1), DBFreeMultimesh);
    if (!m)
        out_of_memory();
    // The allocator made arrays for one block. They are freed here because the requests below put
    // new arrays in the same fields, and the old ones would be lost.
    free(m->meshids);
    free(m->meshtypes);
    free(m->dirids);
    db_FreeNames(m->meshnames, 1);
    // Cleared so that a failure before or during the read does not free the old arrays a second
    // time.
    m->meshids = m->meshtypes = m->dirids = nullptr;
    m->meshnames = nullptr;
    char *text = nullptr;
    Requests r;
    r.in("nblocks", m->nblocks);
    r.fresh("meshids", m->meshids);
    r.fresh("meshtypes", m->meshtypes);
    r.fresh("meshdirs", m->dirids);
    r.fresh("meshnames", text, DB_CHAR);
    r.read(dbfile, id);
    // Taken over only after the read, which is what sets text. From here each return frees it; the
    // names in the record are separate copies.
    std::unique_ptr<char, decltype(&free)> owned_text(text, free);
    int n = m->nblocks;
    if (n < 0 || !holds(r, &m->meshids, m->meshids, n, 4) ||
        !holds(r, &m->meshtypes, m->meshtypes, n, 4) || !holds(r, &m->dirids, m->dirids, n, 4)) {
        // The count cannot be relied on at this point, so it is zeroed before the record's release
        // runs, as no names exist for it to match.
        m->nblocks = 0;
        bad_record(fname);
        return nullptr;
    }
    int named = 0;
    if (text && n > 0) {
        m->meshnames = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
        if (!m->meshnames)
            out_of_memory();
        // The first character of the text is the separator for the rest: ";a;b" gives a and b. An
        // empty text puts p on the terminator, so the loop does not start.
        char sep = text[0];
        const char *p = sep ? text + 1 : text + strlen(text);
        // Stops at n names, the size of meshnames; any further text is ignored.
        while (*p && named < n) {
            const char *e = strchr(p, sep);
            size_t len = e ? static_cast<size_t>(e - p) : strlen(p);
            // Empty pieces are neither stored nor counted, so ";a;;b" gives two names, not three.
            if (len > 0) {
                m->meshnames[named] = db_strndup(p, static_cast<int>(len));
                named++;
            }
            // Steps over the separator too, except after the last piece, where p must land on the
            // terminator.
            p += len + (e ? 1 : 0);
        }
    }
    // Every block is read by its name: an object that does not name each
    // of its blocks (a name text missing, stored as another type, or
    // short) cannot be read.
    if (named < n) {
        std::string detail = "meshnames of " + std::string(name) + ": " + std::to_string(named) +
                             " names for " + std::to_string(n) + " blocks";
        db_ReportFault(detail.c_str(), fname);
        return nullptr;
    }
    return m.release();
}

void *db_cdf_GetComponent(DBfile *dbfile, const char *obj, const char *comp)
{
    int id = object_or_report(dbfile, obj, "db_cdf_GetComponent");
    if (id < 0)
        return nullptr;
    void *value = nullptr;
    Requests r;
    r.fresh(comp, value, DB_NOTYPE);
    r.read(dbfile, id);
    // Null when the component did not arrive, with no report of its own. Otherwise the new memory
    // now belongs to the caller.
    return value;
}

int db_cdf_InqMeshname(DBfile *dbfile, const char *var, char *meshname)
{
    int index = legacy_index(dbfile);
    int id = object_or_report(dbfile, var, "db_cdf_GetComponent");
    // The result is 0 whether or not a mesh is found, and meshname is written only when one is. A
    // caller that needs to tell the difference must set the buffer beforehand.
    if (id < 0)
        return 0;
    // The mesh's id is one int, read in place: a component stored in fewer
    // bytes names no mesh.
    int meshid = 0;
    Requests r;
    r.in("meshid", meshid);
    r.read(dbfile, id);
    if (r.bytes(&meshid) == static_cast<long>(sizeof meshid))
        if (const char *n = lg_obj_name(index, lg_get_cwd(index), meshid))
            snprintf(meshname, DB_PATH_MAX, "%s", n);
    return 0;
}

int db_cdf_InqMeshtype(DBfile *dbfile, const char *mesh)
{
    int index = legacy_index(dbfile);
    int id = object_or_report(dbfile, mesh, "db_cdf_InqMeshtype");
    if (id < 0)
        return -1;
    int type = 0, ncomps = 0;
    lg_obj_info(index, id, nullptr, &type, &ncomps);
    // Types other than the general quad mesh code are already the answer. For that code the
    // coordinate kind is read from the object, and -1 comes back if it has none.
    if (type != DB_QUADMESH)
        return type;
    int coordtype = -1;
    Requests r;
    r.in("coordtype", coordtype);
    r.read(dbfile, id);
    return coordtype;
}

// Slots not set here, such as read_var_slice and get_var_dims, keep the zero from calloc in
// db_cdf_Open, so the public calls find them empty. An operation added to this driver must be
// entered here to be reachable.
void db_cdf_SetSlots(DBfile *dbfile)
{
    DBfileOps &o = dbfile->ops;
    o.close = db_cdf_Close;
    o.inq_var_exists = db_cdf_InqVarExists;
    o.new_toc = db_cdf_NewToc;
    o.get_component = db_cdf_GetComponent;
    o.get_att = db_cdf_GetAtt;
    o.get_dir = db_cdf_GetDir;
    o.set_dir = db_cdf_SetDir;
    o.set_dir_id = db_cdf_SetDirID;
    o.read_att = db_cdf_ReadAtt;
    o.read_var = db_cdf_ReadVar;
    o.read_var1 = db_cdf_ReadVar1;
    o.describe = db_cdf_Filters;
    o.get_material = db_cdf_GetMaterial;
    o.get_matspecies = db_cdf_GetMatspecies;
    o.get_multimesh = db_cdf_GetMultimesh;
    o.get_pointmesh = db_cdf_GetPointmesh;
    o.get_pointvar = db_cdf_GetPointvar;
    o.get_quadmesh = db_cdf_GetQuadmesh;
    o.get_quadvar = db_cdf_GetQuadvar;
    o.get_ucdmesh = db_cdf_GetUcdmesh;
    o.get_ucdvar = db_cdf_GetUcdvar;
    o.get_var = db_cdf_GetVar;
    o.get_var_byte_length = db_cdf_GetVarByteLength;
    o.get_var_length = db_cdf_GetVarLength;
    o.get_var_type = db_cdf_GetVarType;
    o.inq_meshname = db_cdf_InqMeshname;
    o.inq_meshtype = db_cdf_InqMeshtype;
}

}  // namespace

// Opens the file and hands over a DBfile with slots set and the table of contents built, or null
// with nothing left open. The second argument is ignored.
DBfile *db_cdf_Open(const char *name, int)
{
    static const char fname[] = "db_cdf_Open";
    if (!db_PathReadable(name, fname))
        return nullptr;
    int index = lg_open(name);
    if (index < 0) {
        db_ReportError(nullptr, DBE_NOFILE, fname);
        return nullptr;
    }
    // Undoes a half-finished open on every early return or throw: frees the DBfile if there is
    // one, then closes the legacy file.
    struct Owner {
        int index;
        DBfile *file = nullptr;
        ~Owner()
        {
            if (file)
                db_FreeFile(file);
            if (index >= 0)
                lg_close(index);
        }
    } owner{index};
    // Zeroed memory matters here: unset slots stay null, and dirid starts at 0, the root
    // directory.
    owner.file = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    if (!owner.file)
        out_of_memory();
    owner.file->name = copy_text(name);
    owner.file->type = DB_NETCDF;
    owner.file->driver_data = reinterpret_cast<void *>(static_cast<intptr_t>(index));
    db_cdf_SetSlots(owner.file);
    // Must come after driver_data and the slots are set, since building the table uses both.
    if (DBNewToc(owner.file) < 0)
        return nullptr;
    DBfile *file = owner.file;
    // Both fields are cleared so that the destructor leaves the file and index alone; from here
    // the caller owns them and ends them through the close slot.
    owner.file = nullptr;
    owner.index = -1;
    return file;
}

int db_cdf_ForceSingle(int flag)
{
    // Takes no file, so the setting is not tied to one DBfile; the legacy layer's result is
    // returned unchanged.
    return lg_set_force_single(flag);
}
