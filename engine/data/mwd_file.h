// The file side of the multi-block data: multi-file names and their cache,
// the known plain variables, object readers, object classification, block
// readers, the multi-block fetch and the window's block selection.
#ifndef KVX_ENGINE_DATA_MWD_FILE_H
#define KVX_ENGINE_DATA_MWD_FILE_H

#include <string>

#include "engine/data/mwd.h"

/* Names of the form "file:path" (a ':' that is not the first character,
 * followed by at least one character). */
int is_mvdb_name(const char *name);                          /* 0 yes, -1 no */
int mvdb_file_part(const char *name, std::string &out);      /* 0, or -1 */
/* path: the part after the first ':' (with a leading '/'), or the whole
 * plain name; file: the part before it, empty for a plain name.  -1 when
 * nothing follows the ':'. */
int split_mvdb_name(const char *name, std::string &path, std::string &file);
/* The open file of a "file:path" name, whose file part is taken beside the
 * active window's database when relative; only a regular file that holds
 * something is opened.  Status -1 plain name, 0 opened, 1 cached, -3 cannot
 * be opened (-2 is treated alike). */
DBfile *open_mvdb(const char *name, int *status);
/* Puts an opened file in the cache, with its version when it was opened
 * (zero: unknown, and it is opened again when next asked for). */
int add_mvdb(const char *fullname, const char *file, DBfile *handle, const FileVersion &version = FileVersion());
/* The engine's one cache of files opened for "file:path" names. */
MvdbCache *mvdb_cache(void);
/* Closes every cached file and empties the cache (at exit; tests). */
void mvdb_close_all(void);

/* Says once for each mesh of a file (the first time it is read) when the
 * floats its double coordinates were read into moved a node by more than a
 * thousandth of its smallest zone edge: how far from 0 it lies for its
 * zone size, and how to keep its digits. */
void mwd_warn_narrowed(const DBfile *db, const MWD *mwd);
/* Measures a mesh just read from path of file (db's or a member file) whose
 * coordinates the floats moved, on the file's own coordinates, unless the
 * mesh was told of already: the mesh is read again as stored, and its
 * smallest zone edge and the zones the floats leave with no area are kept
 * in the mesh record for the word above. */
void mwd_measure_narrowed(const DBfile *db, DBfile *file, const char *path, DBquadmesh *m);
void mwd_measure_narrowed(const DBfile *db, DBfile *file, const char *path, DBucdmesh *m);

/* Mesh of a variable, material or species, named as seen from the root
 * file: 0 found, 1 bad name, no mesh named or a name at Brek's length
 * limit, 2 cannot open. */
int InqMeshname(DBfile *db, const char *varname, std::string &meshname);
/* Object type id, or 0 with status 1 bad name, 2 cannot open, 3 none. */
int InqMeshtype(DBfile *db, const char *name, int *status);

/* Plain variables that the engine knows by name ("_fileinfo", "cycle",
 * "time", "dtime", the stored definitions): read only once their type and
 * count are known to fit.  Each gives true with the value; false quietly
 * when the directory has no such variable (as far as the driver tells by
 * DBGetVarLength), or false after one message, headed by the caller's
 * name, when the variable is of another type or count, or too long. */
constexpr int KNOWN_TEXT_MAX = 65536;   /* longest "_fileinfo" read, in characters */
/* A single integer or floating value, finite and within lo..hi. */
bool ReadKnownNumber(DBfile *db, const char *name, const char *caller, double lo, double hi,
                     double *out);
/* A character variable of at most max characters (up to its first NUL). */
bool ReadKnownText(DBfile *db, const char *name, const char *caller, int max, std::string &out);

/* Object readers: a new record, or none with status 1 bad name, 2 cannot
 * open or read, 3 mesh not read.  Member names of multi-block objects come
 * back absolute; quad arrays come back first index fastest. */
DBmultimesh *mvdb_GetMultimesh(DBfile *db, const char *name, int *status);
DBmultivar *mvdb_GetMultivar(DBfile *db, const char *name, int *status);
DBmultimat *mvdb_GetMultimat(DBfile *db, const char *name, int *status);
DBmultimatspecies *mvdb_GetMultimatspecies(DBfile *db, const char *name, int *status);
DBquadmesh *mvdb_GetQuadmesh(DBfile *db, const char *name, int *status);
DBucdmesh *mvdb_GetUcdmesh(DBfile *db, const char *name, int *status);
DBpointmesh *mvdb_GetPointmesh(DBfile *db, const char *name, int *status);
DBquadvar *mvdb_GetQuadvar(DBfile *db, const char *name, int *status);
DBucdvar *mvdb_GetUcdvar(DBfile *db, const char *name, int *status);
DBmeshvar *mvdb_GetPointvar(DBfile *db, const char *name, int *status);
DBmaterial *mvdb_GetMaterial(DBfile *db, const char *name, int *status);
DBmatspecies *mvdb_GetMatspecies(DBfile *db, const char *name, int *status);
/* Why the last of these readers found the object's contents wrong (which
 * component, the index and its bound, the counts that disagree), as the
 * data library tells it; "" when it failed otherwise or succeeded. */
const char *mvdb_fault(void);

/* Full name of the first material (species) in the directory of the named
 * object: 0, or -1. */
int mvdb_FindMaterial(DBfile *db, const char *meshname, std::string &out);
int mvdb_FindMatspecies(DBfile *db, const char *matname, std::string &out);
int mvdb_dirname(const char *path, std::string &out);
/* Member names made absolute relative to objfile, the file part of the
 * object's own name. */
void prefix_mvdb_names(char **names, int count, const char *objfile);
/* Arrays stored last index fastest become first index fastest. */
void transpose_mvdb_arrays(void **arrays, int narrays, const int *dims, int ndims,
                           int *stride, int *major_order, int datatype);

/* Type id of each name into types; the kind of the data (MWD_KIND_*), or
 * -1 after a message. */
int MWD_CheckTypes(DBfile *db, const char *const *names, int count, int *types);
/* One block from the named mesh, variables, material and species; none
 * after a message. */
QMD *QMD_Get(DBfile *db, const char *const *names, int count, const int *types);
UMD *UMD_Get(DBfile *db, const char *const *names, int count, const int *types);
PMD *PMD_Get(DBfile *db, const char *const *names, int count, const int *types);
/* While nonzero, a block whose variables have mixed values is read with
 * its material.  Returns the flag. */
int MWD_SetReadMixMat(int flag);
/* The species name with its last path element replaced by the species'
 * material name (into buf); none when the species names no material. */
const char *SpeciesMatname(DBfile *db, const char *species, std::string &buf);

/* Named objects into a new MWD: 0, -1 on error, -2 no selected block. */
int MWD_Read(DBfile *db, const char *const *names, int count, MWD **mwd_out);
int MBMD_Get(DBfile *db, const char *const *names, int count, const int *types,
             MWD **mwd_out);
/* The window's selected block indices: mode 0 every block (range
 * [0, maxindex]), mode 2 the new list (count 0, with a warning, when the
 * window selects no block); 0, or -1 when there is no block. */
int GetBlocks(int window, int maxindex, int *mode, int *range, int *count, int **list);
void SetDBOrigins(int window, int blockorigin, int grouporigin);
int DBGroupSelected(int window, int group);

#endif
