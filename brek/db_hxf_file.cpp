// The HXF driver's files: open, create and close, the slots of its files,
// directories, and the table of contents of the current directory.

#include "brek/db_hxf.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The entry that marks a file of the older layout.
const char older_layout_marker[] = "_whatami";

// An HXF file that is closed again unless a DBfile takes it.
struct HxfHold {
    HXFfile *file = nullptr;
    // Closes the file on every early return of open and create. After release() the pointer is
    // NULL and nothing is closed.
    ~HxfHold()
    {
        if (file)
            HX_close(file);
    }
    // Hands the file over and empties the hold, so that exactly one owner closes it.
    HXFfile *release()
    {
        HXFfile *f = file;
        file = nullptr;
        return f;
    }
};

// A DBfile under construction, released unless handed out.
struct FileHold {
    DBfile *dbfile = nullptr;
    // Runs after release() as well, so db_FreeFile is then called with NULL.
    ~FileHold() { db_FreeFile(dbfile); }
    DBfile *release()
    {
        DBfile *f = dbfile;
        dbfile = nullptr;
        return f;
    }
};

// Turns a create target into a data standard and an alignment table, for example 10 into HX_STD_S2
// with HX_ALIGN_A4. Targets 10 to 13 share one standard and differ only in alignment. For an
// unknown target it returns false and leaves both outputs unset, so the caller must test the
// result first.
bool target_standard(int target, format_standard **std, format_alignment **align)
{
    switch (target) {
    // NULL is a valid answer here: db_hxf_create then skips HX_target.
    case DB_HXF_TARGET_HOST: *std = nullptr; *align = nullptr; return true;
    case DB_HXF_TARGET_S2A4: *std = &HX_STD_S2; *align = &HX_ALIGN_A4; return true;
    case DB_HXF_TARGET_S2A2: *std = &HX_STD_S2; *align = &HX_ALIGN_A2; return true;
    case DB_HXF_TARGET_S2A3: *std = &HX_STD_S2; *align = &HX_ALIGN_A3; return true;
    case DB_HXF_TARGET_S2A1: *std = &HX_STD_S2; *align = &HX_ALIGN_A1; return true;
    case DB_HXF_TARGET_S6A6: *std = &HX_STD_S6; *align = &HX_ALIGN_A6; return true;
    default: return false;
    }
}

// A zero-filled DBfile of this driver for the HXF file; the name is copied.
DBfile *new_file(const char *name, const char *fname)
{
    // If the name copy fails, the hold releases the half-made record on return.
    FileHold hold;
    hold.dbfile = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    if (!hold.dbfile || !(hold.dbfile->name = save_string(name))) {
        db_ReportError(db_DetailOf(name), DBE_NOMEM, fname);
        return nullptr;
    }
    // db_hxf_file tests this type, so it must be set before any operation asks for the HXF file.
    // driver_data is still NULL here; open and create fill it in.
    hold.dbfile->type = DB_HXF;
    db_hxf_SetSlots(hold.dbfile);
    return hold.release();
}

// Which list an object of type id `tag` goes to.
char **DBtoc::*list_of_object(int tag)
{
    // The result is a pointer to a member, not a list, so it can be worked out before any DBtoc
    // exists. make_toc later matches it against the rows of toc_lists.
    switch (tag) {
    // The three quad mesh types share one list.
    case DB_COLLINEAR:
    case DB_NONCOLLINEAR:
    case DB_QUADMESH: return &DBtoc::qmesh_names;
    case DB_QUADVAR: return &DBtoc::qvar_names;
    case DB_UCDMESH: return &DBtoc::ucdmesh_names;
    case DB_UCDVAR: return &DBtoc::ucdvar_names;
    case DB_MULTIMESH: return &DBtoc::multimesh_names;
    case DB_MULTIVAR: return &DBtoc::multivar_names;
    case DB_MULTIMAT: return &DBtoc::multimat_names;
    case DB_MULTIMATSPECIES: return &DBtoc::multimatspecies_names;
    case DB_MATERIAL: return &DBtoc::mat_names;
    case DB_MATSPECIES: return &DBtoc::matspecies_names;
    case DB_CURVE: return &DBtoc::curve_names;
    case DB_POINTMESH: return &DBtoc::ptmesh_names;
    case DB_POINTVAR: return &DBtoc::ptvar_names;
    case DB_COMPOUNDARRAY: return &DBtoc::array_names;
    // Types without a list of their own, DB_UNKNOWN_OBJECT among them, are still listed, under the
    // general objects.
    default: return &DBtoc::obj_names;
    }
}

// Every list of a DBtoc with its count.
const struct {
    // make_toc fills and frees lists only through this table. A list without a row here would lose
    // its entries silently.
    char **DBtoc::*names;
    int DBtoc::*count;
} toc_lists[] = {
    {&DBtoc::curve_names, &DBtoc::ncurve},
    {&DBtoc::multimesh_names, &DBtoc::nmultimesh},
    {&DBtoc::multivar_names, &DBtoc::nmultivar},
    {&DBtoc::multimat_names, &DBtoc::nmultimat},
    {&DBtoc::multimatspecies_names, &DBtoc::nmultimatspecies},
    {&DBtoc::qmesh_names, &DBtoc::nqmesh},
    {&DBtoc::qvar_names, &DBtoc::nqvar},
    {&DBtoc::ucdmesh_names, &DBtoc::nucdmesh},
    {&DBtoc::ucdvar_names, &DBtoc::nucdvar},
    {&DBtoc::ptmesh_names, &DBtoc::nptmesh},
    {&DBtoc::ptvar_names, &DBtoc::nptvar},
    {&DBtoc::mat_names, &DBtoc::nmat},
    {&DBtoc::matspecies_names, &DBtoc::nmatspecies},
    {&DBtoc::var_names, &DBtoc::nvar},
    {&DBtoc::obj_names, &DBtoc::nobj},
    {&DBtoc::dir_names, &DBtoc::ndir},
    {&DBtoc::array_names, &DBtoc::narrays},
};

// A new table whose every list holds exactly its names, or NULL when
// memory runs out (nothing is left half-built).
DBtoc *make_toc(const std::vector<std::pair<char **DBtoc::*, std::string>> &entries)
{
    // The deleter frees the names stored so far and then the table, which lets every failure below
    // simply return NULL.
    std::unique_ptr<DBtoc, void (*)(DBtoc *)> toc(db_AllocToc(), [](DBtoc *t) {
        if (!t)
            return;
        for (const auto &l : toc_lists)
            db_FreeNames(t->*l.names, t->*l.count);
        free(t);
    });
    if (!toc)
        return nullptr;
    for (const auto &l : toc_lists) {
        // A first pass counts the entries of this list, a second stores them. With three curves
        // and two variables, the curve row gets n = 3 and the variable row n = 2.
        int n = 0;
        for (const auto &e : entries)
            n += e.first == l.names;
        // An empty list keeps the state db_AllocToc gave it.
        if (n == 0)
            continue;
        char **names = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
        if (!names)
            return nullptr;
        // The array joins the table before it is filled, so the deleter can reach it if a later
        // copy fails.
        toc.get()->*l.names = names;
        for (const auto &e : entries) {
            if (e.first != l.names)
                continue;
            // The list's own count serves as the next free index, so names keep the order of the
            // entries.
            if (!(names[toc.get()->*l.count] = save_string(e.second.c_str())))
                return nullptr;
            // Raised only after the copy succeeded, so the count never covers a name that was not
            // stored.
            toc.get()->*l.count += 1;
        }
    }
    return toc.release();
}

}  // namespace

// Gives NULL for a NULL record or another driver's, whose driver_data is not an HXFfile and must
// not be cast to one.
HXFfile *db_hxf_file(const DBfile *dbfile)
{
    if (!dbfile || dbfile->type != DB_HXF)
        return nullptr;
    return static_cast<HXFfile *>(dbfile->driver_data);
}

DBfile *db_hxf_open(const char *name, int mode)
{
    static const char fname[] = "db_hxf_open";
    // Checked before HX_open so that a missing file and an unreadable one get different report
    // texts. Both carry DBE_NOFILE.
    if (access(name, F_OK) != 0) {
        db_ReportError(db_DetailOf(name), DBE_NOFILE, fname);
        return nullptr;
    }
    if (access(name, R_OK) != 0) {
        db_ReportError("not readable", DBE_NOFILE, fname);
        return nullptr;
    }
    // Only DB_READ and DB_APPEND have an HXF mode; any other value is reported as an internal
    // error.
    const char *hxf_mode = mode == DB_READ ? "r" : mode == DB_APPEND ? "a" : nullptr;
    if (!hxf_mode) {
        db_ReportError("mode", DBE_INTERNAL, fname);
        return nullptr;
    }
    HxfHold hxf;
    if (!(hxf.file = HX_open(name, hxf_mode))) {
        // A file the format could not open for want of memory is there.
        db_ReportError(nullptr, std::strstr(HX_err, "CAN'T ALLOCATE") ? DBE_NOMEM : DBE_NOFILE, fname);
        return nullptr;
    }
    // A file of the older layout is the NetCDF-model driver's.
    if (HX_inquire_entry(hxf.file, older_layout_marker, 1, nullptr))
        return nullptr;
    DBfile *dbfile = new_file(name, fname);
    if (!dbfile)
        return nullptr;
    // The DBfile takes over the file only once it is complete. Until then the hold closes it on
    // failure.
    dbfile->driver_data = hxf.release();
    // The group last read is known by its file's name: a file opened anew
    // under that name (one put in its place, or rewritten) may hold other
    // groups under the same names.
    HJ_InvalidateCache();
    return dbfile;
}

DBfile *db_hxf_create(const char *name, int, int target, const char *info)
{
    static const char fname[] = "db_hxf_create";
    format_standard *std;
    // The target is checked before anything is opened, so a bad one leaves the file system
    // untouched.
    format_alignment *align;
    if (!target_standard(target, &std, &align)) {
        db_ReportError("target", DBE_BADARGS, fname);
        return nullptr;
    }
    // Declared before the HXF hold and therefore destroyed after it: on a failure the file is
    // closed first and the record released second.
    FileHold hold;
    if (!(hold.dbfile = new_file(name, fname)))
        return nullptr;
    // HX_target takes no file, so the choice is made ahead of the HX_open that creates one.
    if (std)
        HX_target(std, align);
    HxfHold hxf;
    if (!(hxf.file = HX_open(name, "w"))) {
        db_ReportError(db_DetailOf(name), DBE_NOFILE, fname);
        return nullptr;
    }
    // The operations below reach the file through the DBfile, so driver_data is set while the hold
    // still owns the file.
    hold.dbfile->driver_data = hxf.file;
    HX_mkdir(hxf.file, "/");
    DBNewToc(hold.dbfile);
    if (info) {
        // The terminating zero is stored too: the text "run 7" is written as 6 characters.
        int dims[1] = {static_cast<int>(strlen(info)) + 1};
        HJ_write_dims(hxf.file, "_fileinfo", "char", const_cast<char *>(info), 1, dims);
    }
    // The DBfile already holds the pointer, so the returned value is dropped. This only stops the
    // hold from closing the file.
    hxf.release();
    return hold.release();
}

// Touches only pathok and the slots; type, name and driver_data are left to the caller. A slot not
// set here or by db_hxf_SetObjectSlots keeps its earlier value, which is NULL for a record from
// new_file.
DBfile *db_hxf_SetSlots(DBfile *dbfile)
{
    DBfileOps &ops = dbfile->ops;
    dbfile->pathok = 0;
    ops.close = db_hxf_Close;
    ops.inq_var_exists = db_hxf_InqVarExists;
    ops.new_toc = db_hxf_NewToc;
    ops.inq_var_type = db_hxf_InqVarType;
    ops.get_object = db_hxf_GetObject;
    // Changing and writing an object go through the same function.
    ops.change_object = db_hxf_WriteObject;
    ops.write_object = db_hxf_WriteObject;
    ops.get_component = db_hxf_GetComponent;
    ops.get_component_type = db_hxf_GetComponentType;
    ops.write_component = db_hxf_WriteComponent;
    ops.write = db_hxf_Write;
    ops.write_slice = db_hxf_WriteSlice;
    ops.get_att = db_hxf_GetAtt;
    ops.get_dir = db_hxf_GetDir;
    ops.mk_dir = db_hxf_MkDir;
    ops.set_dir = db_hxf_SetDir;
    ops.read_att = db_hxf_ReadAtt;
    ops.read_var = db_hxf_ReadVar;
    ops.describe = db_hxf_Filters;
    ops.read_var_slice = db_hxf_ReadVarSlice;
    ops.get_component_names = db_hxf_GetComponentNames;
    ops.get_var = db_hxf_GetVar;
    ops.get_var_byte_length = db_hxf_GetVarByteLength;
    ops.get_var_length = db_hxf_GetVarLength;
    ops.get_var_dims = db_hxf_GetVarDims;
    ops.get_var_type = db_hxf_GetVarType;
    ops.inq_meshname = db_hxf_InqMeshname;
    ops.inq_meshtype = db_hxf_InqMeshtype;
    db_hxf_SetObjectSlots(&ops);
    return dbfile;
}

// Releases the record even when HX_close fails, so the caller must not use the DBfile again
// whatever the result. NULL is accepted and gives 0.
int db_hxf_Close(DBfile *dbfile)
{
    if (!dbfile)
        return 0;
    HXFfile *file = db_hxf_file(dbfile);
    // With no open file there is nothing that can fail, so this counts as closed.
    int closed = file ? HX_close(file) : 1;
    // Cleared so that db_FreeFile does not see a pointer to a closed file.
    dbfile->driver_data = nullptr;
    HJ_InvalidateCache();
    db_FreeFile(dbfile);
    HJ_ClearCache();
    db_DropSpareValues();
    // Reported last, when everything has been released, because the report may unwind and skip
    // what follows.
    if (!closed)
        return db_ReportError("HX_close", DBE_CALLFAIL, "db_hxf_Close");
    return 0;
}

// Takes no DBfile: the flag goes to the HJ layer and is not tied to one open file.
int db_hxf_ForceSingle(int flag)
{
    return HJ_ForceSingle(flag);
}

// ---------------------------------------------------------------------------
// Directories

int db_hxf_GetDir(DBfile *dbfile, char *path)
{
    static const char fname[] = "db_hxf_GetDir";
    if (!path)
        return db_ReportError("result", DBE_BADARGS, fname);
    const char *cwd = HX_pwd(db_hxf_file(dbfile));
    // The caller finds an empty string if one of the checks below fails.
    path[0] = '\0';
    if (!cwd || !cwd[0])
        return db_ReportError("HX_pwd", DBE_CALLFAIL, fname);
    // The caller's buffer holds DB_PATH_MAX characters; a longer path would
    // be wrong if cut, so it is refused.
    size_t n = strlen(cwd);
    // The terminator needs a place too, so the longest path accepted has DB_PATH_MAX - 1
    // characters.
    if (n >= DB_PATH_MAX)
        return db_ReportError("path too long", DBE_BADARGS, fname);
    memcpy(path, cwd, n + 1);
    return 0;
}

// Has no length limit, unlike db_hxf_GetDir. On failure path is left empty.
int db_hxf_CurrentDir(DBfile *dbfile, std::string &path)
{
    const char *cwd = HX_pwd(db_hxf_file(dbfile));
    path = cwd ? cwd : "";
    if (path.empty())
        return db_ReportError("HX_pwd", DBE_CALLFAIL, "db_hxf_GetDir");
    return 0;
}

int db_hxf_SetDir(DBfile *dbfile, const char *path)
{
    if (!HX_cd(db_hxf_file(dbfile), path)) {
        std::string msg = HX_err;
        // The trailing newlines go so that the message fits on one line between the asterisks.
        while (!msg.empty() && msg.back() == '\n')
            msg.pop_back();
        std::string detail = std::string("\"") + path + "\" ***" + msg + "***";
        return db_ReportError(detail.c_str(), DBE_NOTDIR, "db_hxf_SetDir");
    }
    // Reached only after the change succeeded; a failed one leaves the cache and the table of
    // contents as they were. Both describe names seen from the old directory, so they are dropped
    // here.
    dbfile->dirid = 0;
    HJ_InvalidateCache();
    db_FreeToc(dbfile);
    return 0;
}

int db_hxf_MkDir(DBfile *dbfile, const char *name)
{
    if (!HX_mkdir(db_hxf_file(dbfile), name))
        return db_ReportError("HX_mkdir", DBE_CALLFAIL, "db_hxf_MkDir");
    return 0;
}

int db_hxf_Filters(DBfile *, FILE *stream)
{
    fprintf(stream, "HXF Device Driver\n");
    return 0;
}

char **db_hxf_ls(HXFfile *file, const char *dir, const char *type, int *count)
{
    *count = 0;
    // HX_ls is given NULL for the current directory, whether the caller passed "." or NULL.
    const char *path = !dir || strcmp(dir, ".") == 0 ? nullptr : dir;
    return HX_ls(file, path, type, count);
}

bool db_hxf_read_objtype(HXFfile *file, const char *name, std::string &type)
{
    // Only a single entry of a "Group" whose member "type" is one text is
    // read, so that the read fills exactly one pointer.
    const syment *ep = HJ_inquire_entry(file, name);
    if (!ep || ep->number != 1 || !ep->type ||
        (strcmp(ep->type, HJ_GROUP_STRUCT) != 0 && strcmp(ep->type, HJ_GROUP_TYPE) != 0))
        return false;
    // The file's own definition of the group type is checked, since it decides what a read of
    // "type" would store.
    const defstr *group = HX_inquire_host_type(file, HJ_GROUP_STRUCT);
    const memdes *m = group ? group->members : nullptr;
    while (m && strcmp(m->name, "type") != 0)
        m = m->next;
    // The member must be char with exactly one '*' and no dimensions. Unequal first and last '*'
    // mean at least two; the last test catches none.
    if (!m || strcmp(m->base_type, "char") != 0 || m->dimensions ||
        strchr(m->type, '*') != strrchr(m->type, '*') || !strchr(m->type, '*'))
        return false;
    for (const char *form : {"%s.type", "%s->type"}) {
        // The longer form adds 6 characters and the terminator, so 8 extra are enough:
        // "mesh->type" needs 11 of the 12 allotted.
        std::vector<char> expr(strlen(name) + 8);
        snprintf(expr.data(), expr.size(), form, name);
        char *text = nullptr;
        // A failed read or a text that does not pass the check is released before the other form
        // is tried.
        if (HJ_read(file, expr.data(), &text) <= 0 || !hj_xc_text_ok(text)) {
            HX_rel_data(file, "char *", &text, 1);
            continue;
        }
        // The text is copied so that it can be freed at once. An empty type still counts as read,
        // and callers must handle it.
        type = text ? text : "";
        XC_free(text);
        return true;
    }
    return false;
}

int db_hxf_NewToc(DBfile *dbfile)
{
    static const char fname[] = "db_hxf_NewToc";
    HXFfile *file = db_hxf_file(dbfile);
    // The old table goes first, so a failure further down does not leave it in place as if it were
    // current.
    db_FreeToc(dbfile);

    int n = 0;
    // Frees only the array; the names in it belong to the symbol table.
    std::unique_ptr<char *, void (*)(char **)> listing(db_hxf_ls(file, ".", nullptr, &n),
                                                       [](char **a) { XC_free(a); });
    std::vector<std::pair<char **DBtoc::*, std::string>> entries;
    for (int i = 0; i < n && listing; i++) {
        const char *entry = listing.get()[i];
        if (!entry)
            break;
        const syment *ep = HJ_inquire_entry(file, entry);
        if (!ep || !ep->type)
            continue;
        std::string name = entry;
        if (strncmp(ep->type, "Directory", 9) == 0) {
            // Directory entries may end in '/', which the table leaves out: "run/" is listed as
            // "run".
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            entries.emplace_back(&DBtoc::dir_names, name);
        } else if (strncmp(ep->type, "Group", 5) == 0) {
            std::string type;
            // One unreadable group fails the whole table, so no object goes missing from it
            // unnoticed.
            if (!db_hxf_read_objtype(file, entry, type))
                return db_ReportError("HJ_read", DBE_CALLFAIL, fname);
            int tag = type.empty() ? DB_UNKNOWN_OBJECT : DBGetObjtypeTag(type.c_str());
            entries.emplace_back(list_of_object(tag), name);
        } else {
            entries.emplace_back(&DBtoc::var_names, name);
        }
    }
    // The entries hold their own copies of the names, so the array can go before the table is
    // built.
    listing.reset();
    DBtoc *toc = make_toc(entries);
    if (!toc)
        return db_ReportError(nullptr, DBE_NOMEM, fname);
    dbfile->toc = toc;
    return 0;
}

// Gives -1 without a report of its own when the name is not found or its object type cannot be
// read.
int db_hxf_InqVarType(DBfile *dbfile, const char *name)
{
    HXFfile *file = db_hxf_file(dbfile);
    std::string entry = name;
    const syment *ep = HJ_inquire_entry(file, entry.c_str());
    if (!ep) {
        // A directory may be stored with a trailing '/', so "run" is looked up again as "run/".
        entry += '/';
        ep = HJ_inquire_entry(file, entry.c_str());
    }
    if (!ep || !ep->type)
        return -1;
    if (strncmp(ep->type, "Directory", 9) == 0)
        return DB_DIRECTORY;
    if (strncmp(ep->type, "Group", 5) != 0)
        return DB_VARIABLE;
    std::string type;
    // An empty type is a failure here, while db_hxf_NewToc lists such a group as an unknown
    // object.
    if (!db_hxf_read_objtype(file, entry.c_str(), type) || type.empty())
        return -1;
    int tag = DBGetObjtypeTag(type.c_str());
    // Both coordinate kinds are answered as DB_QUADMESH, in line with list_of_object, which puts
    // them in the same list.
    return tag == DB_COLLINEAR || tag == DB_NONCOLLINEAR ? DB_QUADMESH : tag;
}
