/*
 * hj_group.h -- the HJ group layer: Brek objects kept in HXF files as
 * variables of the HXF type "Group *", the reading of their components into
 * the records of the object readers, the one-group cache, and the wrappers
 * that make every variable name absolute before calling the HXF library.
 *
 * A stored object is one Group: its name, its object type name and a list of
 * (component name, component value) pairs.  A value is either the name of an
 * HXF variable (absolute, or relative to the directory current when it is
 * read) or a literal: a single quote, a three-character tag, the text and a
 * closing character, "'<i>42'", "'<f>2.5'", "'<d>...'", "'<s>text'".
 *
 * Memory.  Every part of a Group (record, arrays, texts) is XC tagged memory,
 * as the HXF writer and reader need; HJ_rel_group releases it.  What the
 * reading functions hand to Brek callers (values read into new memory, type
 * names) comes from the general heap (malloc) and is released with free().
 *
 * Errors go through db_ReportError and may unwind (brek_internal.h); the
 * layer holds its scratch memory and the HXF files it opens by RAII.
 * Single-threaded: the cache, the single-precision flag and the buffer of
 * hj_full_name are process-wide.
 */
#ifndef BREK_HJ_GROUP_H
#define BREK_HJ_GROUP_H

#include "hxf/hxf.h"

#include <cstdio>
#include <string>

/* The in-memory and, member by member, the stored form of an object. */
typedef struct Group {
    char *name;          /* the object's name */
    char *type;          /* object type name ("quadmesh-rect", ...) or any text */
    char **comp_names;   /* ncomponents component names */
    char **hxf_names;    /* ncomponents component values, same order */
    int ncomponents;
} Group;

/* The HXF type text of a stored object and the structure it points to. */
#define HJ_GROUP_TYPE "Group *"
#define HJ_GROUP_STRUCT "Group"

enum {
    HJ_MAX_REQUESTS = 80,  /* entries of one request list */
    HJ_LITERAL_MAX = 255,  /* characters of a literal after its opening quote */
    HJ_NAME_MAX = 256,     /* buffer of db_hxf_abs_name: names of up to 255 characters */
    HJ_VALUE_END = 1       /* zero bytes after the stored bytes of a text in new
                            * memory (and of any value a caller may take for
                            * one): a text taken from it ends within what was
                            * stored.  Number arrays get none, so that their
                            * blocks keep the sizes of the arrays computed
                            * from them. */
};

/* One component asked for by a reader. */
typedef struct HJ_request {
    const char *name;    /* component name (not copied) */
    void *dest;          /* where the value goes; NULL entries are skipped */
    int type;            /* requested data type 16..21, or DB_NOTYPE (25): as stored */
    char inplace;        /* 1: dest receives the value itself; 0: dest is a void*
                          * field that receives the address of new memory,
                          * HJ_VALUE_END zero bytes beyond a text (a value
                          * asked for or stored as DB_CHAR) */
    long capacity;       /* bytes at dest for an in-place value; a value that
                          * does not fit is not read */
    long nbytes;         /* set by HJ_get_group: bytes delivered (a text's
                          * closing zero byte not counted); 0 when not read */
    int got_type;        /* set by HJ_get_group: data type id of what was
                          * delivered; 0 when not read */
    char ended;          /* new memory ends in HJ_VALUE_END zero bytes whatever
                          * the value's type: for a caller that may take it
                          * for a text (HJ_GetComponent) */
    double narrowed;     /* set by HJ_get_group: the largest change of a number
                          * made a float because single precision is forced;
                          * 0 when none changed */
} HJ_request;

typedef struct HJ_request_list {
    HJ_request entries[HJ_MAX_REQUESTS];
    int count;           /* entries in use */
} HJ_request_list;

/* Empties the list. */
void HJ_request_clear(HJ_request_list *req);
/* Appends an entry; -1 when the list is full. */
int HJ_request_add(HJ_request_list *req, const char *name, void *dest, int type, int inplace,
                   long capacity);
/* An in-place entry for a record field: the capacity is the field's size. */
#define HJ_REQUEST_FIELD(req, name, field, type) \
    HJ_request_add((req), (name), &(field), (type), 1, (long)sizeof(field))
/* An entry whose value goes into new memory, its address into the pointer field. */
#define HJ_REQUEST_NEW(req, name, field, type) \
    HJ_request_add((req), (name), &(field), (type), 0, (long)sizeof(field))

/* ---------------------------------------------------------------------- */
/* Group records                                                           */
/* ---------------------------------------------------------------------- */

/* A new Group with copies of every text; NULL when n <= 0 or an argument is
 * absent (an absent entry of the arrays included). */
Group *HJ_make_group(const char *name, const char *type, char *const *comp_names,
                     char *const *hxf_names, int n);
/* 1 after releasing every part; 0 (nothing released) for NULL or a group
 * with ncomponents <= 0. */
int HJ_rel_group(Group *group);
/* 0; prints the group (stream NULL: standard output). */
int HJ_print_group(const Group *group, FILE *stream);
/* Writes the group under its name made absolute; with overwrite 0 an
 * existing entry of that name is left alone.  1 written, 0 not. */
int HJ_put_group(HXFfile *file, Group *group, int overwrite);
/* Non-zero when name is an entry of type "Group *" and was read into *group
 * (a checked, XC-built Group released with HJ_rel_group).  No report. */
int HJ_read_group(HXFfile *file, const char *name, Group **group);
/* Reads the components the request list asks for from the object objname
 * ("file:object" reads from another file, opened read-only for the call).
 * type_name, when given, receives a new copy of the group's type.  0, or -1. */
int HJ_get_group(HXFfile *file, const char *objname, HJ_request_list *req, char **type_name);
/* The number of components of the object objname (read as HJ_get_group
 * reads it, so that the next request is served by the cache); -1 with the
 * report when it cannot be read. */
int HJ_get_ncomponents(HXFfile *file, const char *objname);
/* 0; -1 when the cached group cannot be released. */
int HJ_ClearCache(void);
void HJ_InvalidateCache(void);
/* New memory holding one component's value as stored, or NULL; its
 * stored bytes (the count of them into *nbytes when given) are followed by
 * a zero byte, so that a text read from it ends within them. */
void *HJ_GetComponent(HXFfile *file, const char *objname, const char *compname);
void *HJ_GetComponentSized(HXFfile *file, const char *objname, const char *compname,
                           long *nbytes);
/* 16, 19, 20, 21 for literals, 610 for a variable name, 25 when unknown. */
int HJ_GetComponentType(HXFfile *file, const char *objname, const char *compname);
int HJ_ForceSingle(int flag);
int HJ_InqForceSingle(void);

/* ---------------------------------------------------------------------- */
/* Name-resolving wrappers over the HXF API                                */
/* ---------------------------------------------------------------------- */

long HJ_read(HXFfile *file, const char *name, void *data);
long HJ_read_alt(HXFfile *file, const char *name, void *data, const long *triples);
long HJ_read_as(HXFfile *file, const char *name, const char *type, void *data);
long HJ_read_as_alt(HXFfile *file, const char *name, const char *type, void *data,
                    const long *triples);
syment *HJ_inquire_entry(HXFfile *file, const char *name);
int HJ_write(HXFfile *file, const char *name, const char *type, void *data);
int HJ_write_alt(HXFfile *file, const char *name, const char *type, void *data, int ndims,
                 const long *triples);
enum { HJ_WRITE_DIMS_MAX = 5 };
/* One (0, dims[i] - 1, 1) triple per dimension; 0 for more than 5 dimensions. */
int HJ_write_dims(HXFfile *file, const char *name, const char *type, void *data, int ndims,
                  const int *dims);

/* ---------------------------------------------------------------------- */
/* Names and values                                                        */
/* ---------------------------------------------------------------------- */

/* 1 with name made absolute against cwd in out (size bytes); 0 when an
 * argument is absent or the result does not fit. */
int db_hxf_abs_name(HXFfile *file, const char *cwd, const char *name, char *out, size_t size);
/* name made absolute against the file's current directory; the text stays
 * valid until the next call of any HJ function. */
const char *hj_full_name(HXFfile *file, const char *name);
/* 0 with the object part (a '/' put in front when a file part is given) and
 * the file part (empty without ':'); -1 when the object part is empty. */
int hj_split_name(const char *objname, std::string &object, std::string &filepart);
/* Runs of '/' made one, "/.." segments resolved. */
std::string hj_normalize_path(const char *value);
/* What a read of one value delivered: its bytes (without a text's closing
 * zero byte) and their data type id. */
struct HJ_delivery {
    long nbytes = 0;
    int type = 0;
    double narrowed = 0;  /* the largest change of a number made a float */
};
/* Reads one component value into dest as the request entry says; non-zero
 * when read.  got, when given, receives what was delivered. */
int hj_read_value(HXFfile *file, const char *value, int type, int inplace, void *dest,
                  long capacity, HJ_delivery *got = nullptr, bool ended = false);
/* 21 for a value beginning with '<'; else the data type id of the variable
 * it names; -1 when there is none. */
int hj_value_type(HXFfile *file, const char *value);
int hj_var_type(HXFfile *file, const char *name);
/* The facts of the entry name: its type text, count (-1 for a pointered
 * type) and element size (of the base type for a pointered type) as the
 * host chart gives it.  0; -1 when name is not an entry; -2 when its type
 * is not in the host chart; -3 when it claims more items than the file has
 * bytes. */
int hj_entry_info(HXFfile *file, const char *name, std::string &type, long *count, long *size);
/* The same for a component value or a variable read into a caller's
 * memory: 0, or -1 also for a structure, which cannot be handed on as
 * bytes. */
int hj_value_info(HXFfile *file, const char *name, std::string &type, long *count, long *size);
/* The data type id of an HXF type text by its leading type name, or -1 (no
 * report). */
int hj_datatype_of(const char *type_text);
/* 1 when text is NULL or an XC block holding a terminating zero byte. */
int hj_xc_text_ok(const char *text);

#endif /* BREK_HJ_GROUP_H */
