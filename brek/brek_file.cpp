// The open-file record: its release, its table of contents, file ids and
// the directory switch for slashed object names.

#include "brek/brek_internal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Every slot is a function pointer; the table has one per operation.
static_assert(sizeof(DBfileOps) == DB_NSLOTS * sizeof(void (*)()),
              "DBfileOps holds exactly the driver operation slots");
static_assert(offsetof(DBfileOps, put_zonelist2) == (DB_NSLOTS - 1) * sizeof(void (*)()),
              "put_zonelist2 is the last slot");

unsigned char db_FileIdTable[DB_MAX_FILES];

namespace {
int next_fileid_position = 0;  // where the next search for a free id starts
}

int db_FreeFile(DBfile *dbfile)
{
    if (!dbfile)
        return 0;
    db_FreeToc(dbfile);
    free(dbfile->name);
    free(dbfile);
    return 0;
}

DBtoc *db_AllocToc(void)
{
    DBtoc *toc = static_cast<DBtoc *>(calloc(1, sizeof(DBtoc)));
    if (!toc)
        db_ReportError(nullptr, DBE_NOMEM, "db_AllocToc");
    return toc;
}

int db_FreeToc(DBfile *dbfile)
{
    if (!dbfile)
        return db_ReportError(nullptr, DBE_NOFILE, "db_FreeToc");
    DBtoc *toc = dbfile->toc;
    if (!toc)
        return 0;
    db_FreeNames(toc->curve_names, toc->ncurve);
    db_FreeNames(toc->multimesh_names, toc->nmultimesh);
    db_FreeNames(toc->multivar_names, toc->nmultivar);
    db_FreeNames(toc->multimat_names, toc->nmultimat);
    db_FreeNames(toc->multimatspecies_names, toc->nmultimatspecies);
    db_FreeNames(toc->qmesh_names, toc->nqmesh);
    db_FreeNames(toc->qvar_names, toc->nqvar);
    db_FreeNames(toc->ucdmesh_names, toc->nucdmesh);
    db_FreeNames(toc->ucdvar_names, toc->nucdvar);
    db_FreeNames(toc->ptmesh_names, toc->nptmesh);
    db_FreeNames(toc->ptvar_names, toc->nptvar);
    db_FreeNames(toc->mat_names, toc->nmat);
    db_FreeNames(toc->matspecies_names, toc->nmatspecies);
    db_FreeNames(toc->var_names, toc->nvar);
    db_FreeNames(toc->obj_names, toc->nobj);
    db_FreeNames(toc->dir_names, toc->ndir);
    db_FreeNames(toc->array_names, toc->narrays);
    free(toc);
    dbfile->toc = nullptr;
    return 0;
}

int db_NextFileId(int mark)
{
    for (int i = 0; i < DB_MAX_FILES; i++) {
        int id = (next_fileid_position + i) % DB_MAX_FILES;
        if (!db_FileIdTable[id]) {
            db_FileIdTable[id] = static_cast<unsigned char>(mark | 1);
            next_fileid_position = (id + 1) % DB_MAX_FILES;
            return id;
        }
    }
    return -1;
}

void db_ReleaseFileId(int fileid)
{
    if (fileid >= 0 && fileid < DB_MAX_FILES)
        db_FileIdTable[fileid] = 0;
}

// ---------------------------------------------------------------------------
// Directory switch

struct db_SavedDir {
    int dirid = 0;
    std::string path;   // the directory to change back to
    bool has_path = false;
};

void db_DropSavedDir(db_SavedDir *saved)
{
    delete saved;
}

db_SavedDir *context_switch(DBfile *dbfile, const char *name, const char **leaf)
{
    auto saved = std::make_unique<db_SavedDir>();
    *leaf = name;
    const char *slash = strrchr(name, '/');
    if (!slash)
        return saved.release();

    std::string cwd;
    if (db_CurrentDir(dbfile, cwd) < 0)
        return nullptr;

    if (slash[1] == '\0') {
        db_ReportError(name, DBE_NOTFOUND, "context_switch");
        return nullptr;
    }
    *leaf = slash + 1;
    std::string dir = slash == name ? std::string("/") : std::string(name, slash);
    // Only a switch that moves needs its way back: a driver without
    // directories (the live one) is never asked to change back by id, and
    // the table of contents of a directory never left stays.
    if (dir == cwd)
        return saved.release();
    saved->dirid = dbfile->dirid;
    saved->path = cwd;
    saved->has_path = true;
    if (DBSetDir(dbfile, dir.c_str()) < 0)
        return nullptr;
    return saved.release();
}

int context_restore(DBfile *dbfile, db_SavedDir *saved)
{
    std::unique_ptr<db_SavedDir> owned(saved);
    if (!dbfile || !saved || !saved->has_path)
        return 0;
    if (dbfile->ops.set_dir_id)
        DBSetDirID(dbfile, saved->dirid);
    else
        DBSetDir(dbfile, saved->path.c_str());
    return 0;
}
