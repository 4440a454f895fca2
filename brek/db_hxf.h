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
/* Fills the typed object reader and writer slots; none of them yet. */
void db_hxf_SetObjectSlots(DBfileOps *ops);
int db_hxf_Close(DBfile *dbfile);
int db_hxf_ForceSingle(int flag);

/* Directories and the table of contents. */
int db_hxf_GetDir(DBfile *dbfile, char *path);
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
    DB_HXF_SLICE_DIMS_MAX = 7,   /* dimensions passed on by db_hxf_ReadVarSlice */
    DB_HXF_VARNAME_MAX = 255     /* characters of a component variable's name */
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
/* The variable name D/P_C of a component: the current directory D, a '/'
 * (not doubled in the root), the prefix P and '_' when a prefix is given,
 * and the component C. */
std::string db_hxf_VarName(HXFfile *file, const char *prefix, const char *comp);

#endif /* BREK_DB_HXF_H */
