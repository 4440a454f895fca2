/*
 * legacy.h -- the reader of Brek files of the older layout: HXF files whose
 * directories, dimensions, attributes, variables and objects are five
 * tables of entry records stored as HXF variables ("_brek_dirents" ...),
 * with "_whatami" and "_brek_header" in front.  Read only.  The NetCDF-model
 * driver (cdf_driver.cpp) is its one user.
 *
 * Every operation names its file by the legacy index (0..31) that lg_open
 * gives.  Failures return -1 (NULL for name lookups) and leave their message
 * in lg_last_error(); nothing is reported to Brek here.
 *
 * What a file holds is checked before it is used: the stored structure
 * types must be laid out exactly as the records below, every table holds at
 * least the entries its header count gives, every entry's arrays hold the
 * elements its counts give, and a data or value variable must hold exactly
 * the elements its entry says before it is read into memory sized by them.
 * Data are read converted to this machine's types (a long is the host's).
 */
#ifndef BREK_LEGACY_H
#define BREK_LEGACY_H

#include "brek/hj_group.h"

enum {
    LG_MAX_FILES = 32,
    LG_MAX_COMPS = 50,      /* components of an object */
    LG_NAMES_MAX = 511,     /* characters of an object's component-name text */
    LG_MAX_DIMS = 10,       /* dimensions of a variable */
    LG_WHATAMI_MAX = 32,    /* bytes of "_whatami", terminator included */
    LG_HEADER_WORDS = 8
};

/* Entry records as they lie in memory after the HXF read. */
struct lg_dirent {
    int id;
    int parent;
    char *name;
};
struct lg_diment {
    int id;
    int dir;
    int size;
    char *name;
};
struct lg_attent {
    int id;
    int dir;
    int var;
    int type;
    int count;
    int unused;
    char *valvar;
    char *name;
};
struct lg_varent {
    int id;
    int dir;
    int type;
    int nels;
    int elsize;
    int ndims;
    int *dimids;
    char *datavar;
    char *name;
};
struct lg_objent {
    int id;
    int dir;
    int type;
    int ncomps;
    int *values;
    int *kinds;
    int *dirs;
    char *compnames;
    char *name;
};

/* Component kinds. */
enum { LG_KIND_DIM = 2, LG_KIND_VAR = 4, LG_KIND_INT = 6 };

int lg_open(const char *path);
int lg_close(int index);
int lg_get_cwd(int index);
int lg_set_cwd(int index, int dirid);
int lg_dir_parent(int index, int dirid);
const char *lg_dir_name(int index, int dirid);
int lg_dir_by_name(int index, int parent, const char *name);
/* At most `room` ids are stored; *count is the number stored. */
int lg_dir_children(int index, int dirid, int *count, int *ids, int room);
int lg_counts(int index, int *ndims, int *nvars, int *nobjs, int *ndirs);
int lg_dim_info(int index, int dimid, const char **name, int *size);
int lg_var_id(int index, const char *name);
const char *lg_var_name(int index, int dirid, int varid);
/* dimids, when given, has room for LG_MAX_DIMS ids. */
int lg_var_info(int index, int varid, const char **name, int *type, int *ndims, int *dimids,
                int *natts);
long lg_var_size(int index, int varid, int *nels, int *elsize);
int lg_read_one(int index, int varid, const int *indices, void *dest);
int VarGet(int index, int varid, const int *start, const int *count, void *dest);
int lg_att_info(int index, int varid, const char *name, int *type, int *count);
int lg_read_att(int index, int varid, const char *name, void *dest);
int lg_obj_id(int index, const char *name);
const char *lg_obj_name(int index, int dirid, int objid);
int lg_obj_info(int index, int objid, const char **name, int *type, int *ncomps);
/* values, kinds and dirs have room for LG_MAX_COMPS; text for
 * LG_NAMES_MAX + 1 characters. */
int lg_obj_components(int index, int objid, char *text, int *values, int *kinds, int *dirs);
int lg_read_object(int index, int objid, HJ_request_list *req);
int lg_set_force_single(int flag);
int lg_type_file_size(int index, int type);
const char *lg_last_error(void);
/* Host bytes of an element of data type 16..21; 0 for others. */
int lg_element_size(int type);

#endif /* BREK_LEGACY_H */
