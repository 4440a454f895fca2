/*
 * db_hxf.h -- the HXF driver (driver id 2): Brek files kept in the HXF
 * format, every object stored as an HJ group (brek/hj_group.h).
 *
 * The driver's file record.  A DBfile of this driver has type DB_HXF,
 * pathok 0 (the public call frame switches directories for slashed names)
 * and, as driver_data, the open HXFfile; db_hxf_file() gives it back.  The
 * HXF file keeps the current directory; the DBfile's table of contents
 * describes that directory and is dropped on every change.
 *
 * Slots.  db_hxf_SetSlots fills every slot the driver serves: the file,
 * directory and table-of-contents operations (db_hxf_file.cpp), the plain
 * variables, attributes and components (db_hxf_var.cpp), the generic object
 * and raw variable writes (db_hxf_generic.cpp), then calls
 * db_hxf_SetObjectSlots for the typed object readers (slots 27..42) and
 * writers (50..67).
 *
 * Every operation reports through db_ReportError under its own name and may
 * unwind (brek/brek_internal.h).
 */
#ifndef BREK_DB_HXF_H
#define BREK_DB_HXF_H

#include "brek/brek_internal.h"
#include "brek/hj_group.h"

#include <string>

/* Create targets of DBCreate for this driver. */
enum {
    DB_HXF_TARGET_HOST = 0,   /* the host's own standard */
    DB_HXF_TARGET_S2A4 = 10,  /* big-endian IEEE, 2-byte alignment */
    DB_HXF_TARGET_S2A2 = 11,  /* big-endian IEEE, doubles on 8 */
    DB_HXF_TARGET_S2A3 = 12,  /* the same with the third alignment table */
    DB_HXF_TARGET_S2A1 = 13,  /* big-endian IEEE, doubles on 4 */
    DB_HXF_TARGET_S6A6 = 14   /* 8-byte words for every type */
};

/* The open HXF file of a DBfile of this driver (NULL for another driver's). */
HXFfile *db_hxf_file(const DBfile *dbfile);

/* Files (the open and create entries of the driver tables). */
DBfile *db_hxf_open(const char *name, int mode);
DBfile *db_hxf_create(const char *name, int mode, int target, const char *info);
DBfile *db_hxf_SetSlots(DBfile *dbfile);
/* Fills the typed object reader (27..42) and writer (50..67) slots. */
void db_hxf_SetObjectSlots(DBfileOps *ops);
int db_hxf_Close(DBfile *dbfile);
int db_hxf_ForceSingle(int flag);

/* Directories and the table of contents. */
int db_hxf_GetDir(DBfile *dbfile, char *path);
/* The current directory however long; 0, or -1 with the report of
 * db_hxf_GetDir. */
int db_hxf_CurrentDir(DBfile *dbfile, std::string &path);
int db_hxf_SetDir(DBfile *dbfile, const char *path);
int db_hxf_MkDir(DBfile *dbfile, const char *name);
int db_hxf_Filters(DBfile *dbfile, FILE *stream);
int db_hxf_NewToc(DBfile *dbfile);
int db_hxf_InqVarType(DBfile *dbfile, const char *name);
/* The names in directory dir ("." the current one) of entry type `type`
 * (NULL: all), sorted, NULL after the last; *count their number.  The
 * names belong to the HXF file's symbol table; release the array with
 * XC_free.  NULL when there are none. */
char **db_hxf_ls(HXFfile *file, const char *dir, const char *type, int *count);
/* The object type name of the group entry `name`, read from "%s.type" and
 * then "%s->type"; false when neither reads (no report). */
bool db_hxf_read_objtype(HXFfile *file, const char *name, std::string &type);

/* Plain variables, attributes and components. */
int db_hxf_getvarinfo(HXFfile *file, const char *name, std::string &type, long *count,
                      long *size);
int db_hxf_InqVarExists(DBfile *dbfile, const char *name);
void *db_hxf_GetComponent(DBfile *dbfile, const char *obj, const char *comp);
int db_hxf_GetComponentType(DBfile *dbfile, const char *obj, const char *comp);
void *db_hxf_GetAtt(DBfile *dbfile, const char *var, const char *att);
int db_hxf_ReadAtt(DBfile *dbfile, const char *var, const char *att, void *results);
int db_hxf_ReadVar(DBfile *dbfile, const char *name, void *result);
int db_hxf_ReadVarSlice(DBfile *dbfile, const char *name, const int *offset, const int *length,
                        const int *stride, int ndims, void *result);
int db_hxf_GetComponentNames(DBfile *dbfile, const char *obj, char ***comp_names,
                             char ***comp_values);
void *db_hxf_GetVar(DBfile *dbfile, const char *name);
int db_hxf_GetVarByteLength(DBfile *dbfile, const char *name);
int db_hxf_GetVarLength(DBfile *dbfile, const char *name);
int db_hxf_GetVarDims(DBfile *dbfile, const char *name, int maxdims, int *dims);
int db_hxf_GetVarType(DBfile *dbfile, const char *name);
int db_hxf_InqMeshname(DBfile *dbfile, const char *var, char *meshname);
int db_hxf_InqMeshtype(DBfile *dbfile, const char *mesh);

/* Generic objects and raw variables. */
enum {
    DB_HXF_WRITE_DIMS_MAX = 7,   /* dimensions of db_hxf_Write */
    DB_HXF_SLICE_DIMS_MAX = 7    /* dimensions passed on by db_hxf_ReadVarSlice */
};
DBobject *db_hxf_GetObject(DBfile *dbfile, const char *name);
int db_hxf_WriteObject(DBfile *dbfile, DBobject *obj, int flag);
int db_hxf_WriteComponent(DBfile *dbfile, DBobject *obj, const char *comp, const char *prefix,
                          const char *datatype, const void *var, int nd, const int *count);
int db_hxf_Write(DBfile *dbfile, const char *name, const void *var, const int *dims, int ndims,
                 int datatype);
int db_hxf_WriteSlice(DBfile *dbfile, const char *name, const void *values, int datatype,
                      const int *offset, const int *length, const int *stride, const int *dims,
                      int ndims);
/* Releases an object record without a public call (NULL: nothing). */
void db_hxf_FreeObject(DBobject *obj);
/* The variable name D/P_C of a component: the current directory D, a '/'
 * (not doubled in the root), the prefix P and '_' when a prefix is given,
 * and the component C. */
std::string db_hxf_VarName(HXFfile *file, const char *prefix, const char *comp);
/* `name` when the file has no entry of that name, else the first of name_1,
 * name_2, ... that is free: an object's arrays never replace another's
 * (readers follow the names stored in the object). */
std::string db_hxf_FreeVarName(HXFfile *file, const std::string &name);

/* Runs f with reports suspended and an error inside f caught here: for
 * lookups whose failure is an answer, not an error. */
template <class F>
void db_hxf_Quietly(F &&f)
{
    DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
    struct Resume {
        ~Resume() { DBSetErrorLevel(DB_REPORT_RESUME, nullptr); }
    } resume;
    db_WithCatchPoint(f);
}

/* Object readers (slots 27..42).  Each returns a new record owned by the
 * caller, or NULL after a report; every array is checked against the count
 * that describes it before the record is handed out. */
DBcompoundarray *db_hxf_GetCompoundarray(DBfile *dbfile, const char *name);
DBcurve *db_hxf_GetCurve(DBfile *dbfile, const char *name);
DBmaterial *db_hxf_GetMaterial(DBfile *dbfile, const char *name);
DBmatspecies *db_hxf_GetMatspecies(DBfile *dbfile, const char *name);
DBmultimesh *db_hxf_GetMultimesh(DBfile *dbfile, const char *name);
DBmultivar *db_hxf_GetMultivar(DBfile *dbfile, const char *name);
DBmultimat *db_hxf_GetMultimat(DBfile *dbfile, const char *name);
DBmultimatspecies *db_hxf_GetMultimatspecies(DBfile *dbfile, const char *name);
DBpointmesh *db_hxf_GetPointmesh(DBfile *dbfile, const char *name);
DBmeshvar *db_hxf_GetPointvar(DBfile *dbfile, const char *name);
DBquadmesh *db_hxf_GetQuadmesh(DBfile *dbfile, const char *name);
DBquadvar *db_hxf_GetQuadvar(DBfile *dbfile, const char *name);
DBucdmesh *db_hxf_GetUcdmesh(DBfile *dbfile, const char *name);
DBucdvar *db_hxf_GetUcdvar(DBfile *dbfile, const char *name);
DBfacelist *db_hxf_GetFacelist(DBfile *dbfile, const char *name);
DBzonelist *db_hxf_GetZonelist(DBfile *dbfile, const char *name);
/* The type name and component count of a stored object; 0, or the
 * reporter's value. */
int db_hxf_getobjinfo(HXFfile *file, const char *name, std::string &type, int *count);
/* Splits the shape groups of the mesh's zone list at its ghost-zone
 * boundaries (min_index, max_index + 1); 0, or -1 for a node list that
 * does not hold what the groups claim. */
int db_hxf_SplitShapes(DBucdmesh *mesh);

/* Object writers (slots 50..67): the arguments of the public DBPut
 * function of the same kind; 0, or -1 after a report. */
int db_hxf_PutCompoundarray(DBfile *dbfile, const char *name, const char *const *elemnames,
                            const int *elemlengths, int nelems, const void *values, int nvalues,
                            int datatype, DBoptlist *optlist);
int db_hxf_PutCurve(DBfile *dbfile, const char *name, const void *xvals, const void *yvals,
                    int datatype, int npts, DBoptlist *optlist);
int db_hxf_PutFacelist(DBfile *dbfile, const char *name, int nfaces, int ndims,
                       const int *nodelist, int lnodelist, int origin, const int *zoneno,
                       const int *shapesize, const int *shapecnt, int nshapes, const int *types,
                       const int *typelist, int ntypes);
int db_hxf_PutMaterial(DBfile *dbfile, const char *name, const char *meshname, int nmat,
                       const int *matnos, const int *matlist, const int *dims, int ndims,
                       const int *mix_next, const int *mix_mat, const int *mix_zone,
                       const void *mix_vf, int mixlen, int datatype, DBoptlist *optlist);
int db_hxf_PutMatspecies(DBfile *dbfile, const char *name, const char *matname, int nmat,
                         const int *nmatspec, const int *speclist, const int *dims, int ndims,
                         int nspecies_mf, const void *species_mf, const int *mix_speclist,
                         int mixlen, int datatype, DBoptlist *optlist);
int db_hxf_PutMultimesh(DBfile *dbfile, const char *name, int nmesh,
                        const char *const *meshnames, const int *meshtypes, DBoptlist *optlist);
int db_hxf_PutMultivar(DBfile *dbfile, const char *name, int nvar, const char *const *varnames,
                       const int *vartypes, DBoptlist *optlist);
int db_hxf_PutMultimat(DBfile *dbfile, const char *name, int nmats,
                       const char *const *matnames, DBoptlist *optlist);
int db_hxf_PutMultimatspecies(DBfile *dbfile, const char *name, int nspec,
                              const char *const *specnames, DBoptlist *optlist);
int db_hxf_PutPointmesh(DBfile *dbfile, const char *name, int ndims, const void *const *coords,
                        int nels, int datatype, DBoptlist *optlist);
int db_hxf_PutPointvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                       const void *const *vars, int nels, int datatype, DBoptlist *optlist);
int db_hxf_PutQuadmesh(DBfile *dbfile, const char *name, const char *const *coordnames,
                       const void *const *coords, const int *dims, int ndims, int datatype,
                       int coordtype, DBoptlist *optlist);
int db_hxf_PutQuadvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                      const char *const *varnames, const void *const *vars, const int *dims,
                      int ndims, const void *const *mixvars, int mixlen, int datatype,
                      int centering, DBoptlist *optlist);
int db_hxf_PutUcdmesh(DBfile *dbfile, const char *name, int ndims,
                      const char *const *coordnames, const void *const *coords, int nnodes,
                      int nzones, const char *zonelist_name, const char *facelist_name,
                      int datatype, DBoptlist *optlist);
int db_hxf_PutUcdsubmesh(DBfile *dbfile, const char *name, const char *parentmesh, int nzones,
                         const char *zonelist_name, const char *facelist_name,
                         DBoptlist *optlist);
int db_hxf_PutUcdvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                     const char *const *varnames, const void *const *vars, int nels,
                     const void *const *mixvars, int mixlen, int datatype, int centering,
                     DBoptlist *optlist);
int db_hxf_PutZonelist(DBfile *dbfile, const char *name, int nzones, int ndims,
                       const int *nodelist, int lnodelist, int origin, const int *shapesize,
                       const int *shapecnt, int nshapes);
int db_hxf_PutZonelist2(DBfile *dbfile, const char *name, int nzones, int ndims,
                        const int *nodelist, int lnodelist, int origin, int lo_offset,
                        int hi_offset, const int *shapetype, const int *shapesize,
                        const int *shapecnt, int nshapes, DBoptlist *optlist);

#endif /* BREK_DB_HXF_H */
