/* HXF: the self-describing portable binary file library.
 *
 * Layers, bottom up:
 *   XC   tagged memory, strings, hash tables (every record handed out is an
 *        XC block and is released with XC_free);
 *   HXF  files: a magic line, a block describing the writer's machine, the
 *        data region, and at its end a structure chart, a symbol table and
 *        the extras.  Data are converted between the file's machine standard
 *        and the host's on every transfer that needs it.
 *
 * Failures are results: 0 or null, with one message in HX_err of the form
 * "ERROR: <UPPER-CASE TEXT> - <OPERATION>\n".  Nothing is thrown across this
 * interface.  The library is single-threaded.
 */
#ifndef KVX_HXF_H
#define KVX_HXF_H

#include <cstddef>
#include <cstdio>

/* ------------------------------------------------------------------------
 * XC tagged memory
 * ---------------------------------------------------------------------- */

#define XC_MAGIC 0xF1E2D3C4u          /* marks a live XC block */
#define XC_PERMANENT 32767            /* reference count of a block never released */
#define XC_MAX_REQUEST 0x0FFFFFFFL    /* largest request in bytes */

/* The header in front of every XC block's bytes. */
struct XC_header {
    const char *tag;        /* requester's text, not copied (may be null) */
    unsigned int magic;     /* XC_MAGIC */
    short refs;             /* reference count, XC_PERMANENT for permanent blocks */
    unsigned short flag;    /* always 0 here */
    int length;             /* byte length of the caller's part */
    int pad_[3];            /* keeps the caller's part 16-byte aligned */
};

/* Running totals of the allocator. */
struct XC_memstats {
    long allocated;  /* bytes ever allocated */
    long released;   /* bytes ever released */
    long in_use;     /* allocated - released */
    long peak;       /* largest in_use seen */
    long nallocs;    /* number of allocations */
    long nblocks;    /* blocks in use */
};

extern int XC_zero_fill;                       /* 1: new, grown and released storage is cleared */
extern void *(*XC_alloc_hook)(size_t nbytes);  /* default malloc */
extern long XC_refused;                        /* requests the hook answered with none, so far */
extern void (*XC_free_hook)(void *p);          /* default free */

void *XC_alloc(long count, long size, const char *tag);
void *XC_realloc(void *block, long count, long size);
int XC_free(void *block);
long XC_length(const void *block);
int XC_change_refs(void *block, int delta);
int XC_ref_count(const void *block);
void *XC_raw_alloc(long nbytes);
void XC_raw_free(void *p);
void XC_mem_stats(XC_memstats *out);

/* Strings (all results allocated through XC unless noted) */
char *XC_save_string(const char *text, const char *tag);
char *XC_strrev(char *text);                              /* in place */
char *XC_firsttok(char *text, const char *delims);        /* destructive */
char *XC_lasttok(char *text, const char *delims);         /* destructive */
int XC_stoi(const char *text);
long XC_stol(const char *text);
long XC_strtol(const char *text, char **end, int base);
void XC_string_sort(char **list, int n);
int XC_regx_match(const char *text, const char *pattern); /* '*', '?', '\\' */
char *XC_date(void);                                      /* "Thu Dec 12 17:20:00 2024" */

/* Null-safe stream wrappers installed behind HX_io_close/seek/print. */
int XC_fclose(FILE *stream);
int XC_fseek(FILE *stream, long offset, int whence);
int XC_fprintf(FILE *stream, const char *format, ...);

/* ------------------------------------------------------------------------
 * XC hash tables
 * ---------------------------------------------------------------------- */

/* One element; also the in-file layout of a stored attribute table:
 * "char *name", "char *type", "char *def", "integer free", "hashel *next". */
struct hashel {
    char *name;        /* key, owned by the element */
    const char *type;  /* what def is ("syment *", "defstr *", ...), not copied */
    void *def;         /* definition, released with the element */
    int free;          /* unused, kept for the stored layout */
    hashel *next;      /* next element of the bucket */
};

struct HASHTAB {
    int size;          /* number of buckets */
    int nelements;     /* number of elements */
    int docp;          /* creation flag, not interpreted */
    hashel **table;    /* size bucket chains */
};

HASHTAB *XC_make_hash_table(int size, int flag);
int XC_hash(const char *name, int size);
hashel *XC_lookup(const char *name, const HASHTAB *tab);
void *XC_lookup_def(const char *name, const HASHTAB *tab);
hashel *XC_install(const char *name, void *def, const char *type, HASHTAB *tab);
hashel *XC_hash_install(const char *name, void *def, const char *type, HASHTAB *tab);
int XC_hash_rem(const char *name, HASHTAB *tab);
void XC_rl_hash_table(HASHTAB *tab);
/* Names (the table's own strings) matching pattern, null-terminated; the
 * caller releases only the array.  Null for an empty table. */
char **XC_hash_dump(const HASHTAB *tab, const char *pattern, int sort);
char **XC_hash_dump_sorted(const HASHTAB *tab, const char *pattern);

/* ------------------------------------------------------------------------
 * HXF records
 * ---------------------------------------------------------------------- */

struct dimension_descriptor {
    long index_min;
    long index_max;                  /* index_min + number - 1 */
    long number;                     /* items along this dimension */
    dimension_descriptor *next;
};
typedef dimension_descriptor dimdes;

/* One contiguous piece of an entry's items in the file. */
struct symblock {
    long number;     /* items in this block */
    long diskaddr;   /* file offset (below 0: a bit address, -8 x byte - bit) */
};

/* Where a path expression stands inside pointed-to data (0 in the table). */
struct symindir {
    long addr;        /* address of the pointer data */
    long n_ind_type;  /* pointer levels still to follow */
    long arr_offs;    /* offset into the pointed-to array */
};

/* Symbol-table entry. */
struct syment {
    char *type;            /* type text of the stored data, "double", "char *" */
    dimdes *dimensions;    /* null for a scalar */
    long number;           /* total number of items */
    symindir indirection;
    symblock *blocks;      /* XC array; count = XC_length / sizeof(symblock) */
};

/* One member of a structure, parsed from its declaration text. */
struct memdes {
    char *member;       /* declaration, "double *x[3]" */
    long member_offs;   /* byte offset in the structure, -1 until laid out */
    char *cast_memb;    /* sibling "char *" member naming this member's type, or null */
    long cast_offs;     /* its byte offset, -1 when none */
    char *type;         /* "double *" */
    char *base_type;    /* "double" */
    char *name;         /* "x" */
    dimdes *dimensions; /* null without brackets */
    long number;        /* product of the dimension counts (1 without) */
    memdes *next;
};
typedef memdes member_descriptor;

/* Type definition, one per chart. */
struct defstr {
    char *type;          /* type name */
    long size_bits;      /* non-zero only for bit-sized types */
    long size;           /* bytes */
    int alignment;       /* bytes */
    int n_indirects;     /* number of pointer members */
    int convert;         /* 1 convert between file and memory, 0 copy, -1 host-only copy */
    int onescmp;         /* ones-complement integers */
    int unsgned;         /* set for bit-sized types */
    int order_flag;      /* 1 most significant byte first, 2 least first, -1 none */
    int *order;          /* floats: byte-order table (1-based), else null */
    long *format;        /* floats: the eight format numbers, else null */
    memdes *members;     /* null for primitive types */
};

/* A machine's data standard.  Orders: 1 most significant byte first, 2 least.
 * Float formats: total bits, exponent bits, mantissa bits, sign bit, exponent
 * start, mantissa start, leading bit stored (1) or implied (0), bias; bit
 * positions count from 0 at the most significant bit. */
struct format_standard {
    int ptr_bytes;
    int short_bytes;
    int short_order;
    int int_bytes;
    int int_order;
    int long_bytes;
    int long_order;
    int float_bytes;
    long *float_format;
    int *float_order;
    int double_bytes;
    long *double_format;
    int *double_order;
};

/* Alignments in bytes; struct_alignment 0 means no extra structure alignment. */
struct format_alignment {
    int char_alignment;
    int ptr_alignment;
    int short_alignment;
    int int_alignment;
    int long_alignment;
    int float_alignment;
    int double_alignment;
    int struct_alignment;
};

/* One open file. */
struct HXFfile {
    FILE *stream;
    char *name;                 /* as given */
    char *type;                 /* kind text, null for real files */
    HASHTAB *symtab;            /* full name -> syment ("syment *"), 521 buckets */
    HASHTAB *chart;             /* types as stored in the file ("defstr *") */
    HASHTAB *host_chart;        /* the same types as laid out in memory here */
    HASHTAB *attrtab;           /* attribute table or null */
    long maximum_size;
    char *previous_file;
    int mode;                   /* HX_APPEND, HX_READ, HX_CREATE (0 while built) */
    int default_offset;         /* lowest index when none is written */
    format_standard *std;       /* file standard */
    format_standard *host_std;
    format_alignment *align;    /* file alignment */
    format_alignment *host_align;
    char *current_prefix;       /* current directory ending in '/', null for "/" */
    int flushed;                /* 1 after a flush, 0 after any data write */
    int virtual_internal;       /* always 0 */
    int system_version;
    int major_order;            /* HX_ROW_MAJOR or HX_COLUMN_MAJOR */
    char *date;                 /* creation date text */
    long headaddr;              /* offset of the header-address record */
    long symtaddr;              /* symbol table address */
    long chrtaddr;              /* end of data while writing; chart start after a flush */
};

enum { HX_APPEND = 2, HX_READ = 3, HX_CREATE = 4 };
enum { HX_ROW_MAJOR = 101, HX_COLUMN_MAJOR = 102 };

/* Predefined machine descriptions; the HOST rows are this machine
 * (LP64 little-endian IEEE). */
extern format_standard HX_STD_S1, HX_STD_S2, HX_STD_S3, HX_STD_S4, HX_STD_S5,
    HX_STD_S6, HX_STD_HOST;
extern format_alignment HX_ALIGN_A1, HX_ALIGN_A2, HX_ALIGN_A3, HX_ALIGN_A4,
    HX_ALIGN_A5, HX_ALIGN_A6, HX_ALIGN_A7, HX_ALIGN_HOST;

/* Record makers and releasers (all XC blocks). */
HXFfile *_HX_MK_HXF(const char *name);
void _HX_RL_HXF(HXFfile *file);
syment *_HX_MK_SYMENT(const char *type, long number, long addr, symindir *indirection,
                      dimdes *dims);
syment *HX_COPY_SYMENT(const syment *ep);
void _HX_RL_SYMENT(syment *ep);           /* type text and blocks */
void _HX_RL_SYMENT_D(syment *ep);         /* and the dimension list */
defstr *_HX_MK_DEFSTR(const char *type, memdes *members, long size, int align,
                      int order_flag, int convert, int *order, long *format);
void _HX_RL_DEFSTR(defstr *dp);
memdes *_HX_MK_DESCRIPTOR(const char *declaration, int default_offset);
memdes *HX_COPY_MEMBERS(const memdes *list);
void _HX_RL_MEMBERS(memdes *list);
dimdes *_HX_MK_DIMENSIONS(long index_min, long number);
dimdes *HX_COPY_DIMS(const dimdes *list);
void _HX_RL_DIMENSIONS(dimdes *list);
format_standard *_HX_MK_STANDARD(void);
format_standard *_HX_COPY_STANDARD(const format_standard *std);
void _HX_RL_STANDARD(format_standard *std);
format_alignment *_HX_MK_ALIGNMENT(const char *text);
format_alignment *_HX_COPY_ALIGNMENT(const format_alignment *align);
void _HX_RL_ALIGNMENT(format_alignment *align);
int _HX_COMPARE_STD(const format_standard *a, const format_standard *b,
                    const format_alignment *aa, const format_alignment *ab);

/* Number of blocks of an entry. */
long HX_n_blocks(const syment *ep);

/* Converts n items of intype (in ichart, standard istd) to outtype (in
 * ochart, standard ostd), advancing both cursors and offsets; 1, or 0 with
 * the message in HX_err. */
int HX_convert(char **out, char **in, const char *intype, const char *outtype, long n,
               format_standard *istd, format_standard *ostd, format_standard *hstd, long *inoffs,
               long *outoffs, HASHTAB *ichart, HASHTAB *ochart, int boffs, int error);

/* ------------------------------------------------------------------------
 * HXF API
 * ---------------------------------------------------------------------- */

extern char HX_err[4096];     /* last failure, cleared by every public operation */

/* Every byte of every file passes through these. */
extern FILE *(*HX_io_open)(const char *name, const char *mode);
extern int (*HX_io_close)(FILE *stream);
extern int (*HX_io_flush)(FILE *stream);
extern int (*HX_io_print)(FILE *stream, const char *format, ...);
extern size_t (*HX_io_read)(void *ptr, size_t size, size_t count, FILE *stream);
extern int (*HX_io_seek)(FILE *stream, long offset, int whence);
extern int (*HX_io_setbuf)(FILE *stream, char *buf, int mode, size_t size);
extern long (*HX_io_tell)(FILE *stream);
extern size_t (*HX_io_write)(const void *ptr, size_t size, size_t count, FILE *stream);
extern long HX_buffer_size;   /* -1: leave stream buffering alone */

/* End marker of HX_defstr's member list. */
extern char *HX_LAST;

/* Files.  Modes: "r" read, "a" append (creates a missing file), "w" create. */
HXFfile *HX_open(const char *name, const char *mode);
HXFfile *HX_create(const char *name);
/* Machine standard and alignment of the next create; (null, null) for the host. */
int HX_target(format_standard *std, format_alignment *align);
int HX_flush(HXFfile *file);
int HX_close(HXFfile *file);

/* Types */
defstr *HX_defstr(HXFfile *file, const char *name, ...);   /* declarations..., HX_LAST */
defstr *HX_defstr_list(HXFfile *file, const char *name, const char *const *members, int n);
defstr *HX_defncv(HXFfile *file, const char *name, long bytespitem, int align);
defstr *HX_typedef(HXFfile *file, const char *oname, const char *tname);
int HX_cast(HXFfile *file, const char *type, const char *member, const char *controller);
defstr *HX_inquire_type(HXFfile *file, const char *type);       /* file chart */
defstr *HX_inquire_host_type(HXFfile *file, const char *type);  /* host chart */

/* Entries.  Names may be path expressions: members (a.b, p->b), indexes and
 * hyperslabs (a[1:3,0], a(2:8:3)), dereferences (*p) and casts ((float) v).
 * Index triples are (start, stop, step) per dimension, stop inclusive.
 * Reads fill the caller's memory with as many items as the name selects (an
 * entry's number); pointers in it receive new XC storage (HX_rel_data).
 * A write to an existing entry keeps its file type and item count; one whose
 * data hang behind pointers is written anew at the end of the data. */
/* The symbol table's own entry (not to be released); fullname, when given,
 * receives the absolute name and must hold 4096 bytes. */
syment *HX_inquire_entry(HXFfile *file, const char *name, int absolute, char *fullname);
/* Reserves minmax (minimum, maximum) pairs of space, or adds a block to an
 * existing entry; the symbol table's own entry. */
syment *HX_defent_alt(HXFfile *file, const char *name, const char *type, int nd,
                      const long *minmax);
int HX_write(HXFfile *file, const char *name, const char *type, void *data);
int HX_write_as(HXFfile *file, const char *name, const char *intype, const char *outtype,
                void *data);
int HX_write_alt(HXFfile *file, const char *name, const char *type, void *data, int nd,
                 const long *triples);
int HX_write_as_alt(HXFfile *file, const char *name, const char *intype,
                    const char *outtype, void *data, int nd, const long *triples);
long HX_read(HXFfile *file, const char *name, void *data);
long HX_read_as(HXFfile *file, const char *name, const char *type, void *data);
long HX_read_alt(HXFfile *file, const char *name, void *data, const long *triples);
long HX_read_as_alt(HXFfile *file, const char *name, const char *type, void *data,
                    const long *triples);

/* Releases what n items of memory type type at data point to (as a read
 * allocated it), depth first; data itself stays the caller's.  A failed
 * read has freed what it allocated and emptied the pointers it had filled;
 * this is harmless on what it leaves. */
void HX_rel_data(HXFfile *file, const char *type, void *data, long n);

/* Directories */
int HX_mkdir(HXFfile *file, const char *name);
int HX_cd(HXFfile *file, const char *name);
char *HX_pwd(HXFfile *file);                 /* a module-wide buffer */
/* Sorted names (subdirectories with a trailing '/'), null-terminated; the
 * array is the caller's (XC_free), the names the library's. */
char **HX_ls(HXFfile *file, const char *path, const char *type, int *num);

/* Attributes: the value of attribute at of variable vr, or null. */
void *HX_get_attribute(HXFfile *file, const char *vr, const char *at);

#endif
