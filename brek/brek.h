/*
 * brek.h -- the Brek data library: open files through drivers and filters,
 * read and write meshes, variables, materials, species, multi-block objects,
 * curves and generic objects as plain records owned by the caller.
 *
 * Map of this header:
 *   1. error numbers and reporting levels
 *   2. data type ids, object type ids, zone shapes, centerings, driver ids,
 *      open and create modes, writer option ids, limits
 *   3. records: the table of contents DBtoc, the generic object DBobject,
 *      the option list DBoptlist, the seventeen object records
 *   4. the open file DBfile with its 67 driver operation slots (DBfileOps)
 *   5. functions, in the order a caller meets them: errors, files, filters,
 *      directories and contents, generic objects and raw variables, readers,
 *      writers, option lists, allocators and release operations, type names,
 *      external faces, inquiries, string utilities
 *
 * Conventions.  Every record, array and text handed out is allocated from the
 * general heap (malloc) and belongs to the caller; texts given to the library
 * are copied.  Functions that return a status give -1 on failure, those that
 * return a record or a value reference give NULL; DBInqVarExists gives 0 and
 * DBGetComponentType gives DB_NOTYPE.  Failures are reported by the level set
 * with DBSetErrorLevel; DBErrorText and DBErrorFunc tell the last one.
 * The library keeps process-wide state and is used from one thread only.
 *
 * Library internals shared by the drivers (the reporter, the public call
 * frame, file ids, filters, directory switching, the listing) are declared
 * in brek/brek_internal.h.
 */
#ifndef BREK_BREK_H
#define BREK_BREK_H

#include <stdio.h>

/* ---------------------------------------------------------------------- */
/* 1. Errors and reporting levels                                          */
/* ---------------------------------------------------------------------- */

/* Error numbers; db_ErrorMessage/DBErrorText give their texts. */
enum {
    DBE_NOERROR = 0,     /* "No error" */
    DBE_BADFTYPE = 1,    /* "Bad file format type" */
    DBE_NOTIMP = 2,      /* "Not implemented" */
    DBE_NOFILE = 3,      /* "File not found or invalid permissions" */
    DBE_RESERVED = 4,    /* "<<Reserved>>" */
    DBE_INTERNAL = 5,    /* "Internal error" */
    DBE_NOMEM = 6,       /* "Not enough memory" */
    DBE_BADARGS = 7,     /* "Invalid argument" */
    DBE_CALLFAIL = 8,    /* "Low-level function call failed" */
    DBE_NOTFOUND = 9,    /* "Object not found" */
    DBE_STELKSTATE = 10, /* "Stelk database state error" */
    DBE_MSERVER = 11,    /* "Too many server connections" */
    DBE_PROTO = 12,      /* "Protocol error" */
    DBE_NOTDIR = 13,     /* "Not a directory" */
    DBE_MAXOPEN = 14,    /* "Too many open files" */
    DBE_NOFILTERS = 15,  /* "Requested filter(s) not found" */
    DBE_FEWFILTERS = 16, /* "Too many filters registered" */
    DBE_FEXIST = 17,     /* "File already exists" */
    DBE_FILEISDIR = 18,  /* "Specified file is actually a directory" */
    DBE_FILENOREAD = 19, /* "File lacks read permission" */
    DBE_SYSTEMERR = 20,  /* "System level error occured" */
    DBE_FILENOWRITE = 21,/* "File lacks write permission" */
    DBE_INVALIDNAME = 22,/* "Invalid variable name - only alphanumeric and `_'" */
    DBE_NERRORS = 23
};

/* Reporting levels and requests of DBSetErrorLevel. */
enum {
    DB_REPORT_TOP = 0,     /* unwind to the outermost public call, which reports once */
    DB_REPORT_NONE = 1,    /* unwind silently; the call returns its failure value */
    DB_REPORT_ALL = 2,     /* print every report at once, no unwinding */
    DB_REPORT_ABORT = 3,   /* print, then abort the process (also any unknown level) */
    DB_REPORT_SUSPEND = 4, /* request: suspend reporting (nests) */
    DB_REPORT_RESUME = 5   /* request: end one suspension */
};

/* Replaces the printed report when set; receives the detail (may be NULL). */
typedef void (*DBErrFunc)(const char *detail);

/* ---------------------------------------------------------------------- */
/* 2. Ids and constants                                                    */
/* ---------------------------------------------------------------------- */

/* Data type ids (element type of a record's arrays). DB_LONG is the host's
 * C long. */
enum {
    DB_INTEGER = 16,
    DB_SHORT = 17,
    DB_LONG = 18,
    DB_FLOAT = 19,
    DB_DOUBLE = 20,
    DB_CHAR = 21,
    DB_NOTYPE = 25         /* "type as stored" request; DBGetComponentType's failure */
};

/* Object type ids.  130 and 131 are also the coordtype of a quad mesh. */
enum {
    DB_COLLINEAR = 130,        /* "quadmesh-rect": one coordinate array per axis */
    DB_NONCOLLINEAR = 131,     /* "quadmesh-curv": a coordinate per node */
    DB_QUADMESH = 500,
    DB_QUADVAR = 501,
    DB_UCDMESH = 510,
    DB_UCDVAR = 511,
    DB_MULTIMESH = 520,        /* "multiblockmesh" (also read as "multimesh") */
    DB_MULTIVAR = 521,         /* "multiblockvar" (also "multivar") */
    DB_MULTIMAT = 522,         /* "multiblockmat" (also "multimat") */
    DB_MULTIMATSPECIES = 523,
    DB_MATERIAL = 530,
    DB_MATSPECIES = 531,
    DB_FACELIST = 550,
    DB_ZONELIST = 551,
    DB_EDGELIST = 552,
    DB_CURVE = 560,
    DB_POINTMESH = 570,
    DB_POINTVAR = 571,
    DB_COMPOUNDARRAY = 580,
    DB_DIRECTORY = 600,        /* DBInqVarType of a directory (HXF driver) */
    DB_VARIABLE = 610,         /* DBInqVarType of a plain variable (HXF driver) */
    DB_UNKNOWN_OBJECT = 700    /* "unknown": any other object type name */
};

/* Zone shape codes of a DBzonelist's shapetype. */
enum {
    DB_ZONETYPE_BEAM = 10,
    DB_ZONETYPE_POLYGON = 20,
    DB_ZONETYPE_TRIANGLE = 23,
    DB_ZONETYPE_QUAD = 24,
    DB_ZONETYPE_POLYHEDRON = 30,
    DB_ZONETYPE_TET = 34,
    DB_ZONETYPE_PYRAMID = 35,
    DB_ZONETYPE_PRISM = 36,
    DB_ZONETYPE_HEX = 38
};

/* Centering of a variable. */
enum {
    DB_NODECENT = 110,
    DB_ZONECENT = 111,
    DB_FACECENT = 112      /* accepted by the writers only */
};

/* Driver ids of DBOpen and DBCreate (0..DB_NDRIVERS-1). */
enum {
    DB_NETCDF = 0,         /* the older NetCDF-model layout */
    DB_HXF = 2,
    DB_STELK = 3,
    DB_RQV = 4,            /* a live simulation */
    DB_UNKNOWN = 5,        /* probe every file driver in turn */
    DB_DEBUG = 6,
    DB_NDRIVERS = 10
};

/* Open modes of DBOpen; create modes of DBCreate. */
enum {
    DB_READ = 1,
    DB_APPEND = 2,
    DB_CLOBBER = 0,        /* any value but DB_NOCLOBBER lets the driver replace */
    DB_NOCLOBBER = 1
};

/* Writer option ids of a DBoptlist; the value reference points at the type
 * given.  Texts and arrays are used during the call and not copied. */
enum {
    OPT_COORD_SYS = 262,   /* int */
    OPT_CYCLE = 263,       /* int */
    OPT_FACETYPE = 264,    /* int */
    OPT_HI_OFFSET = 265,   /* quad: int per dimension; ucd, point: int */
    OPT_LO_OFFSET = 266,   /* as OPT_HI_OFFSET */
    OPT_LABEL = 267,       /* text */
    OPT_XLABEL = 268,      /* text */
    OPT_YLABEL = 269,      /* text */
    OPT_ZLABEL = 270,      /* text */
    OPT_MAJOR_ORDER = 271, /* int */
    OPT_NSPACE = 272,      /* int */
    OPT_ORIGIN = 273,      /* int */
    OPT_PLANAR = 274,      /* int */
    OPT_TIME = 275,        /* float */
    OPT_UNITS = 276,       /* text */
    OPT_XUNITS = 277,      /* text */
    OPT_YUNITS = 278,      /* text */
    OPT_ZUNITS = 279,      /* text */
    OPT_DTIME = 280,       /* double */
    OPT_USE_SPECMF = 281,  /* int */
    OPT_XVARNAME = 282,    /* text */
    OPT_YVARNAME = 283,    /* text */
    OPT_ASCII_LABELS = 285,/* int */
    OPT_MATNOS = 286,      /* int array */
    OPT_NMATNOS = 287,     /* int */
    OPT_MATNAME = 288,     /* text */
    OPT_NMAT = 289,        /* int */
    OPT_NMATSPEC = 290,    /* int array */
    OPT_BASEINDEX = 291,   /* int per dimension */
    OPT_GZONENO = 292,     /* int array */
    OPT_GNODENO = 293,     /* int array */
    OPT_BLOCKORIGIN = 294, /* int */
    OPT_GROUP_NO = 295,    /* int */
    OPT_GROUPORIGIN = 296, /* int */
    OPT_NGROUPS = 297      /* int */
};

/* Limits. */
enum {
    DB_MAX_FILES = 256,    /* simultaneously open files (file ids 0..255) */
    DB_MAX_FILTERS = 32,   /* registered filters */
    DB_NSLOTS = 67,        /* driver operation slots of a DBfile */
    DB_PATH_MAX = 256      /* buffer a caller gives DBGetDir and DBInqMeshname */
};

/* ---------------------------------------------------------------------- */
/* 3. Records                                                              */
/* ---------------------------------------------------------------------- */

/* Table of contents of a file's current directory: seventeen lists of names
 * with their counts.  Owned by the DBfile; valid until the next directory
 * change or write. */
typedef struct DBtoc {
    char **curve_names;           int ncurve;
    char **multimesh_names;       int nmultimesh;
    char **multivar_names;        int nmultivar;
    char **multimat_names;        int nmultimat;
    char **multimatspecies_names; int nmultimatspecies;
    char **qmesh_names;           int nqmesh;
    char **qvar_names;            int nqvar;
    char **ucdmesh_names;         int nucdmesh;
    char **ucdvar_names;          int nucdvar;
    char **ptmesh_names;          int nptmesh;
    char **ptvar_names;           int nptvar;
    char **mat_names;             int nmat;
    char **matspecies_names;      int nmatspecies;
    char **var_names;             int nvar;     /* plain variables */
    char **obj_names;             int nobj;     /* other objects */
    char **dir_names;             int ndir;     /* subdirectories */
    char **array_names;           int narrays;  /* compound arrays */
} DBtoc;

/* A generic object: a name, an object type name and named components whose
 * values are variable names or quoted literals ('<i>..', '<f>..', '<d>..',
 * '<s>..'). */
typedef struct DBobject {
    char *name;
    char *type;          /* object type name, e.g. "quadmesh-rect", "ucdvar" */
    char **comp_names;   /* maxcomps entries, the first ncomponents in use */
    char **hxf_names;    /* component values, parallel to comp_names */
    int ncomponents;
    int maxcomps;        /* capacity fixed at creation */
} DBobject;

/* Option list of the writers: (option id, value reference) pairs.  The list
 * never copies nor frees a value. */
typedef struct DBoptlist {
    int *options;        /* maxopts ids, in the order added */
    void **values;       /* maxopts value references */
    int nopts;           /* pairs in use */
    int maxopts;         /* capacity fixed at creation */
} DBoptlist;

/* Object records.  Arrays "of datatype" hold elements of the record's
 * datatype (DB_FLOAT when the library is forced to single precision).
 * origin is the number of the first index (0 or 1) in index lists;
 * block_no and group_no are -1 when not set. */

typedef struct DBquadmesh {
    int id;
    int block_no;
    int group_no;
    char *name;
    int cycle;
    int coord_sys;
    int major_order;     /* 0: first index fastest; else last index fastest */
    int stride[3];
    int coordtype;       /* DB_COLLINEAR or DB_NONCOLLINEAR */
    int facetype;
    int planar;
    void *coords[3];     /* of datatype: dims[i] values (collinear) or nnodes */
    int datatype;        /* DB_FLOAT or DB_DOUBLE */
    float time;
    double dtime;
    float min_extents[3];  /* floats whatever the file holds */
    float max_extents[3];
    char *labels[3];     /* axis labels */
    char *units[3];      /* axis units */
    int ndims;
    int nspace;
    int nnodes;
    int dims[3];         /* nodes per dimension */
    int origin;
    int min_index[3];    /* first real node per dimension */
    int max_index[3];    /* last real node per dimension */
    int base_index[3];   /* index number of the first node per dimension */
    /* The block's logical start: 0 after DBGetQuadmesh; index selection
     * sets it to the first node it kept on each axis (index_offset is the
     * same triple). */
    union {
        int start_index[3];
        int index_offset[3];
    };
    int size_index[3];   /* dims after DBGetQuadmesh */
    /* The largest change of a coordinate when double data were read into
     * floats; 0 when none changed (or the data were read as stored). */
    double narrowed;
    /* Filled by the reader's user, who may read a narrowed mesh again as
     * stored: the smallest zone edge of the stored coordinates (0: not
     * measured), the zones that have an area (a volume in 3-D) there and
     * none in floats, and the zones measured. */
    double stored_edge;
    int collapsed_zones;
    int measured_zones;
} DBquadmesh;

typedef struct DBquadvar {
    int id;
    char *name;
    char *units;
    char *label;
    int cycle;
    int meshid;
    void **vals;         /* nvals arrays of nels values of datatype */
    int datatype;
    int nels;            /* values per component */
    int nvals;           /* components */
    int ndims;
    int dims[3];
    int major_order;
    int stride[3];
    int min_index[3];
    int max_index[3];
    int origin;
    float time;
    double dtime;
    float align[3];      /* per dimension: 0.0 node-centred, 0.5 zone-centred */
    void **mixvals;      /* nvals arrays of mixlen values of mixed zones */
    int mixlen;
    int use_specmf;      /* species mass-fraction flag */
    int ascii_labels;    /* values are character codes shown as labels */
} DBquadvar;

typedef struct DBzonelist {
    int ndims;
    int nzones;
    int nshapes;         /* shape groups */
    int *shapecnt;       /* nshapes: zones per group */
    int *shapesize;      /* nshapes: nodes per zone */
    int *shapetype;      /* nshapes: DB_ZONETYPE_* */
    int *nodelist;       /* lnodelist node numbers, zone after zone */
    int lnodelist;
    int origin;
    int min_index;       /* first real zone */
    int max_index;       /* last real zone */
    int *zoneno;         /* nzones zone numbers */
    int *gzoneno;        /* nzones global zone numbers */
} DBzonelist;

typedef struct DBfacelist {
    int ndims;
    int nfaces;
    int origin;
    int *nodelist;       /* lnodelist node numbers, face after face */
    int lnodelist;
    int nshapes;
    int *shapecnt;       /* nshapes: faces per group */
    int *shapesize;      /* nshapes: nodes per face */
    int ntypes;
    int *typelist;       /* ntypes */
    int *types;          /* nfaces */
    int *nodeno;
    int *zoneno;         /* nfaces: zone each face belongs to */
} DBfacelist;

typedef struct DBedgelist {
    int ndims;
    int nedges;
    int *edge_beg;       /* nedges: first node of each edge */
    int *edge_end;       /* nedges: second node */
    int origin;
} DBedgelist;

typedef struct DBucdmesh {
    int id;
    int block_no;
    int group_no;
    char *name;
    int cycle;
    int coord_sys;
    char *units[3];
    char *labels[3];
    void *coords[3];     /* of datatype, nnodes values each */
    int datatype;        /* DB_FLOAT or DB_DOUBLE */
    float time;
    double dtime;
    float min_extents[3];  /* floats whatever the file holds */
    float max_extents[3];
    int ndims;
    int nnodes;
    int origin;
    DBfacelist *faces;   /* owned */
    DBzonelist *zones;   /* owned */
    DBedgelist *edges;   /* owned */
    int *gnodeno;        /* nnodes global node numbers */
    int *node_data;      /* nnodes numbers set by the engine's operators */
    /* The largest change of a coordinate when double data were read into
     * floats; 0 when none changed (or the data were read as stored). */
    double narrowed;
    /* As in DBquadmesh: the narrowed mesh measured on its stored
     * coordinates by the reader's user. */
    double stored_edge;
    int collapsed_zones;
    int measured_zones;
} DBucdmesh;

typedef struct DBucdvar {
    int id;
    char *name;
    int cycle;
    char *units;
    char *label;
    float time;
    double dtime;
    int meshid;
    void **vals;         /* nvals arrays of nels values of datatype */
    int datatype;
    int nels;
    int nvals;
    int ndims;
    int origin;
    int centering;       /* DB_NODECENT or DB_ZONECENT */
    void **mixvals;      /* nvals arrays of mixlen values */
    int mixlen;
    int use_specmf;
} DBucdvar;

typedef struct DBpointmesh {
    int id;
    int block_no;
    int group_no;
    char *name;
    char *title;         /* set by the engine's point blocks; no reader fills it */
    int cycle;
    char *units[3];
    char *labels[3];
    void *coords[3];     /* of datatype, nels values each */
    float time;
    double dtime;
    float min_extents[3];  /* floats whatever the file holds */
    float max_extents[3];
    int datatype;
    int ndims;
    int nels;            /* number of points */
    int origin;
    int lo_offset;       /* ghost points before the first real one */
    int hi_offset;       /* ghost points after the last real one; the file
                            holds the real range as min_index = lo_offset,
                            max_index = nels - hi_offset - 1; both 0 (every
                            point real) when it holds none */
} DBpointmesh;

/* Variable on a point mesh.  The fields after `dtime` are kept by the
 * engine's point blocks; no reader fills them. */
typedef struct DBmeshvar {
    int id;
    char *name;
    char *units;
    char *label;
    int cycle;
    int meshid;
    void **vals;         /* nvals arrays of nels values of datatype */
    int datatype;
    int nels;
    int nvals;
    int ndims;
    int origin;
    float time;
    double dtime;
    int nspace;
    int centering;
    int dims[3];
    int major_order;
    int stride[3];
    int min_index[3];
    int max_index[3];
    int ascii_labels;
} DBmeshvar;

typedef struct DBmaterial {
    int id;
    char *name;
    int ndims;
    int origin;
    int dims[3];
    int major_order;
    int stride[3];
    int nmat;
    int *matnos;         /* nmat material numbers */
    int *matlist;        /* per zone: material number, or -(mix index + 1) */
    int mixlen;
    int datatype;        /* type of mix_vf */
    void *mix_vf;        /* mixlen volume fractions */
    int *mix_next;       /* mixlen: next entry + 1, 0 ends a chain */
    int *mix_mat;        /* mixlen: material of each entry */
    int *mix_zone;       /* mixlen: zone of each entry */
} DBmaterial;

typedef struct DBmatspecies {
    int id;
    char *name;
    char *matname;       /* the material's name */
    int nmat;
    int *nmatspec;       /* nmat: species per material */
    int ndims;
    int dims[3];
    int major_order;
    int stride[3];
    int nspecies_mf;
    void *species_mf;    /* nspecies_mf mass fractions of datatype */
    int *speclist;       /* per zone */
    int mixlen;
    int *mix_speclist;   /* mixlen */
    int datatype;        /* type of species_mf */
} DBmatspecies;

typedef struct DBmultimesh {
    int id;
    int nblocks;
    int ngroups;
    int *meshids;
    char **meshnames;    /* nblocks */
    int *meshtypes;      /* object type ids */
    int *dirids;
    int blockorigin;     /* 1 by default */
    int grouporigin;     /* 1 by default */
} DBmultimesh;

typedef struct DBmultivar {
    int id;
    int nvars;
    int ngroups;
    char **varnames;     /* nvars */
    int *vartypes;
    int blockorigin;
    int grouporigin;
} DBmultivar;

typedef struct DBmultimat {
    int id;
    int nmats;
    int ngroups;
    char **matnames;     /* nmats */
    int blockorigin;
    int grouporigin;
} DBmultimat;

typedef struct DBmultimatspecies {
    int id;
    int nspec;
    int ngroups;
    char **specnames;    /* nspec */
    int blockorigin;
    int grouporigin;
} DBmultimatspecies;

typedef struct DBcompoundarray {
    int id;
    char *name;
    char **elemnames;    /* nelems */
    int *elemlengths;    /* nelems */
    int nelems;
    void *values;        /* nvalues of datatype, the elements one after another */
    int nvalues;
    int datatype;
} DBcompoundarray;

typedef struct DBcurve {
    int id;
    int datatype;
    char *title;         /* stored as the component "label" */
    char *xvarname;      /* variables holding the values, when stored apart */
    char *yvarname;
    char *xlabel;
    char *ylabel;
    char *xunits;
    char *yunits;
    void *x;             /* npts of datatype */
    void *y;
    int npts;
} DBcurve;

/* ---------------------------------------------------------------------- */
/* 4. The open file and its driver operation slots                         */
/* ---------------------------------------------------------------------- */

typedef struct DBfile DBfile;

/* One slot per driver operation, numbered 1..67 in declaration order.  The
 * arguments and result of a slot are those of the public function named
 * beside it; an empty slot makes that function report DBE_NOTIMP.  A
 * driver fills the slots when it opens or creates a file; a filter replaces
 * single slots of one file and keeps the old ones to call through. */
typedef struct DBfileOps {
    int (*close)(DBfile *);                                            /*  1 DBClose */
    int (*inq_var_exists)(DBfile *, const char *name);                 /*  2 DBInqVarExists */
    int (*pause)(DBfile *);                                            /*  3 DBPause */
    int (*continue_run)(DBfile *);                                     /*  4 DBContinue */
    int (*new_toc)(DBfile *);                                          /*  5 DBNewToc */
    int (*inq_var_type)(DBfile *, const char *name);                   /*  6 DBInqVarType */
    int (*uninstall)(DBfile *);                                        /*  7 DBUninstall */
    DBobject *(*get_object)(DBfile *, const char *name);               /*  8 DBGetObject */
    int (*change_object)(DBfile *, DBobject *, int flag);              /*  9 DBChangeObject (flag 1) */
    int (*write_object)(DBfile *, DBobject *, int flag);               /* 10 DBWriteObject (flag 2 or 0) */
    void *(*get_component)(DBfile *, const char *obj, const char *comp);   /* 11 DBGetComponent */
    int (*get_component_type)(DBfile *, const char *obj, const char *comp);/* 12 DBGetComponentType */
    int (*write_component)(DBfile *, DBobject *, const char *comp, const char *prefix,
                           const char *datatype, const void *var, int nd,
                           const int *count);                          /* 13 DBWriteComponent */
    int (*write)(DBfile *, const char *name, const void *var, const int *dims, int ndims,
                 int datatype);                                        /* 14 DBWrite */
    int (*write_slice)(DBfile *, const char *name, const void *values, int datatype,
                       const int *offset, const int *length, const int *stride,
                       const int *dims, int ndims);                    /* 15 DBWriteSlice */
    void *(*get_att)(DBfile *, const char *var, const char *att);      /* 16 DBGetAtt */
    int (*get_dir)(DBfile *, char *path);                              /* 17 DBGetDir */
    int (*mk_dir)(DBfile *, const char *name);                         /* 18 DBMkDir */
    int (*set_dir)(DBfile *, const char *path);                        /* 19 DBSetDir */
    int (*set_dir_id)(DBfile *, int id);                               /* 20 DBSetDirID */
    int (*read_att)(DBfile *, const char *var, const char *att, void *results); /* 21 DBReadAtt */
    int (*read_var)(DBfile *, const char *name, void *result);         /* 22 DBReadVar */
    int (*read_var1)(DBfile *, const char *name, int offset, void *result); /* 23 DBReadVar1 */
    int (*describe)(DBfile *, FILE *stream);                           /* 24 DBFilters */
    int (*read_var_slice)(DBfile *, const char *name, const int *offset, const int *length,
                          const int *stride, int ndims, void *result); /* 25 DBReadVarSlice */
    int (*get_component_names)(DBfile *, const char *obj, char ***comp_names,
                               char ***comp_values);                   /* 26 DBGetComponentNames */
    DBcompoundarray *(*get_compoundarray)(DBfile *, const char *name); /* 27 */
    DBcurve *(*get_curve)(DBfile *, const char *name);                 /* 28 */
    DBmaterial *(*get_material)(DBfile *, const char *name);           /* 29 */
    DBmatspecies *(*get_matspecies)(DBfile *, const char *name);       /* 30 */
    DBmultimesh *(*get_multimesh)(DBfile *, const char *name);         /* 31 */
    DBmultivar *(*get_multivar)(DBfile *, const char *name);           /* 32 */
    DBmultimat *(*get_multimat)(DBfile *, const char *name);           /* 33 */
    DBmultimatspecies *(*get_multimatspecies)(DBfile *, const char *name); /* 34 */
    DBpointmesh *(*get_pointmesh)(DBfile *, const char *name);         /* 35 */
    DBmeshvar *(*get_pointvar)(DBfile *, const char *name);            /* 36 */
    DBquadmesh *(*get_quadmesh)(DBfile *, const char *name);           /* 37 */
    DBquadvar *(*get_quadvar)(DBfile *, const char *name);             /* 38 */
    DBucdmesh *(*get_ucdmesh)(DBfile *, const char *name);             /* 39 */
    DBucdvar *(*get_ucdvar)(DBfile *, const char *name);               /* 40 */
    DBfacelist *(*get_facelist)(DBfile *, const char *name);           /* 41 */
    DBzonelist *(*get_zonelist)(DBfile *, const char *name);           /* 42 */
    void *(*get_var)(DBfile *, const char *name);                      /* 43 DBGetVar */
    int (*get_var_byte_length)(DBfile *, const char *name);            /* 44 */
    int (*get_var_length)(DBfile *, const char *name);                 /* 45 */
    int (*get_var_dims)(DBfile *, const char *name, int maxdims, int *dims); /* 46 */
    int (*get_var_type)(DBfile *, const char *name);                   /* 47 */
    int (*inq_meshname)(DBfile *, const char *var, char *meshname);    /* 48 */
    int (*inq_meshtype)(DBfile *, const char *mesh);                   /* 49 */
    int (*put_compoundarray)(DBfile *, const char *name, const char *const *elemnames,
                             const int *elemlengths, int nelems, const void *values,
                             int nvalues, int datatype, DBoptlist *); /* 50 */
    int (*put_curve)(DBfile *, const char *name, const void *xvals, const void *yvals,
                     int datatype, int npts, DBoptlist *);             /* 51 */
    int (*put_facelist)(DBfile *, const char *name, int nfaces, int ndims,
                        const int *nodelist, int lnodelist, int origin, const int *zoneno,
                        const int *shapesize, const int *shapecnt, int nshapes,
                        const int *types, const int *typelist, int ntypes); /* 52 */
    int (*put_material)(DBfile *, const char *name, const char *meshname, int nmat,
                        const int *matnos, const int *matlist, const int *dims, int ndims,
                        const int *mix_next, const int *mix_mat, const int *mix_zone,
                        const void *mix_vf, int mixlen, int datatype, DBoptlist *); /* 53 */
    int (*put_matspecies)(DBfile *, const char *name, const char *matname, int nmat,
                          const int *nmatspec, const int *speclist, const int *dims,
                          int ndims, int nspecies_mf, const void *species_mf,
                          const int *mix_speclist, int mixlen, int datatype,
                          DBoptlist *);                                /* 54 */
    int (*put_multimesh)(DBfile *, const char *name, int nmesh,
                         const char *const *meshnames, const int *meshtypes,
                         DBoptlist *);                                 /* 55 */
    int (*put_multivar)(DBfile *, const char *name, int nvar, const char *const *varnames,
                        const int *vartypes, DBoptlist *);             /* 56 */
    int (*put_multimat)(DBfile *, const char *name, int nmats,
                        const char *const *matnames, DBoptlist *);     /* 57 */
    int (*put_multimatspecies)(DBfile *, const char *name, int nspec,
                               const char *const *specnames, DBoptlist *); /* 58 */
    int (*put_pointmesh)(DBfile *, const char *name, int ndims, const void *const *coords,
                         int nels, int datatype, DBoptlist *);         /* 59 */
    int (*put_pointvar)(DBfile *, const char *name, const char *meshname, int nvars,
                        const void *const *vars, int nels, int datatype, DBoptlist *); /* 60 */
    int (*put_quadmesh)(DBfile *, const char *name, const char *const *coordnames,
                        const void *const *coords, const int *dims, int ndims,
                        int datatype, int coordtype, DBoptlist *);     /* 61 */
    int (*put_quadvar)(DBfile *, const char *name, const char *meshname, int nvars,
                       const char *const *varnames, const void *const *vars,
                       const int *dims, int ndims, const void *const *mixvars, int mixlen,
                       int datatype, int centering, DBoptlist *);      /* 62 */
    int (*put_ucdmesh)(DBfile *, const char *name, int ndims, const char *const *coordnames,
                       const void *const *coords, int nnodes, int nzones,
                       const char *zonelist_name, const char *facelist_name,
                       int datatype, DBoptlist *);                     /* 63 */
    int (*put_ucdsubmesh)(DBfile *, const char *name, const char *parentmesh, int nzones,
                          const char *zonelist_name, const char *facelist_name,
                          DBoptlist *);                                /* 64 */
    int (*put_ucdvar)(DBfile *, const char *name, const char *meshname, int nvars,
                      const char *const *varnames, const void *const *vars, int nels,
                      const void *const *mixvars, int mixlen, int datatype, int centering,
                      DBoptlist *);                                    /* 65 */
    int (*put_zonelist)(DBfile *, const char *name, int nzones, int ndims,
                        const int *nodelist, int lnodelist, int origin,
                        const int *shapesize, const int *shapecnt, int nshapes); /* 66 */
    int (*put_zonelist2)(DBfile *, const char *name, int nzones, int ndims,
                         const int *nodelist, int lnodelist, int origin, int lo_offset,
                         int hi_offset, const int *shapetype, const int *shapesize,
                         const int *shapecnt, int nshapes, DBoptlist *); /* 67 */
} DBfileOps;

/* An open file.  Made zero-filled by a driver's open or create, released by
 * its close slot through db_FreeFile. */
struct DBfile {
    char *name;          /* as opened or created; owned */
    int type;            /* driver id: DB_NETCDF, DB_HXF, DB_STELK, DB_RQV, DB_DEBUG */
    DBtoc *toc;          /* current directory's contents; NULL until built, dropped when stale */
    int dirid;           /* current directory id, for drivers that change directory by id */
    int fileid;          /* 0..255, taken at open or create */
    int pathok;          /* 0: the public call resolves slashed names; else the driver does */
    DBfileOps ops;       /* the driver operation slots */
    void *driver_data;   /* the driver's state for this file */
};

/* A filter's init and open operations: (file, the filter's name). */
typedef int (*DBFilterFunc)(DBfile *, const char *filter_name);

/* ---------------------------------------------------------------------- */
/* 5. Functions                                                            */
/* ---------------------------------------------------------------------- */

/* Errors. */
extern int DBApiTraceFd;   /* > 0: every public call writes its name and "\n" there */
void DBSetErrorLevel(int level, DBErrFunc callback);
const char *DBErrorText(void);
const char *DBErrorFunc(void);
/* Why the last public call refused what an object holds: which component
 * is wrong and how (an index and its bound, counts that disagree), as
 * "nodelist of zl: entry 3 is node 999, ...".  Empty when that call failed
 * otherwise (a missing object, an unreadable file) or did not fail. */
const char *DBErrorFault(void);
int db_LastError(void);    /* the number of the last error, for callers that print it */

/* Files. */
DBfile *DBOpen(const char *name, int driver, int mode);
DBfile *DBCreate(const char *name, int mode, int target, const char *info, int driver);
int DBClose(DBfile *dbfile);
int DBInqFile(const char *name);
int DBPause(DBfile *dbfile);
int DBContinue(DBfile *dbfile);
/* The connection slot of a live simulation's file (driver 4) while its
 * connection is open, else -1: an exchange that failed other than by the
 * simulation's refusal has closed it, and the file reads nothing more. */
int db_rqv_SlotId(DBfile *dbfile);
int DBInqVarExists(DBfile *dbfile, const char *name);
int DBForceSingle(int flag);

/* Filters. */
int DBFilterRegistration(const char *name, DBFilterFunc init, DBFilterFunc open);
int DBUninstall(DBfile *dbfile);
int DBFilters(DBfile *dbfile, FILE *stream);
/* The qulex filter's open operation (register it under "qulex"). */
int f_qulex_open(DBfile *file, const char *filter_name);

/* Directories and contents. */
DBtoc *DBGetToc(DBfile *dbfile);
int DBNewToc(DBfile *dbfile);
int DBGetDir(DBfile *dbfile, char *path);            /* path: DB_PATH_MAX chars */
int DBSetDir(DBfile *dbfile, const char *path);
int DBSetDirID(DBfile *dbfile, int id);
int DBMkDir(DBfile *dbfile, const char *name);
int DBListDir(DBfile *dbfile, char **args, int nargs);
int DBInqVarType(DBfile *dbfile, const char *name);
void *DBGetAtt(DBfile *dbfile, const char *var, const char *att);
/* The value as stored, in new memory (free it), followed by a zero byte
 * whatever its type: a text taken from it ends within what was stored. */
void *DBGetComponent(DBfile *dbfile, const char *obj, const char *comp);
int DBGetComponentType(DBfile *dbfile, const char *obj, const char *comp);
int DBGetComponentNames(DBfile *dbfile, const char *obj, char ***comp_names,
                        char ***comp_values);
int DBInqCompoundarray(DBfile *dbfile, const char *name, char ***elemnames,
                       int **elemlengths, int *nelems, int *nvalues, int *datatype);

/* Generic objects and raw variables. */
DBobject *DBMakeObject(const char *name, int type, int maxcomps);
int DBFreeObject(DBobject *obj);
int DBClearObject(DBobject *obj);
int DBAddVarComponent(DBobject *obj, const char *comp, const char *varname);
int DBAddIntComponent(DBobject *obj, const char *comp, int value);
int DBAddFltComponent(DBobject *obj, const char *comp, float value);
int DBAddDblComponent(DBobject *obj, const char *comp, double value);
int DBAddStrComponent(DBobject *obj, const char *comp, const char *value);
DBobject *DBGetObject(DBfile *dbfile, const char *name);
int DBWriteObject(DBfile *dbfile, DBobject *obj, int flag);
int DBChangeObject(DBfile *dbfile, DBobject *obj);
int DBWriteComponent(DBfile *dbfile, DBobject *obj, const char *comp, const char *prefix,
                     const char *datatype, const void *var, int nd, const int *count);
int DBWrite(DBfile *dbfile, const char *name, const void *var, const int *dims, int ndims,
            int datatype);
int DBWriteSlice(DBfile *dbfile, const char *name, const void *values, int datatype,
                 const int *offset, const int *length, const int *stride, const int *dims,
                 int ndims);
int DBReadAtt(DBfile *dbfile, const char *var, const char *att, void *results);

/* Readers: a new record owned by the caller, or NULL. */
DBcompoundarray *DBGetCompoundarray(DBfile *dbfile, const char *name);
DBcurve *DBGetCurve(DBfile *dbfile, const char *name);
DBmaterial *DBGetMaterial(DBfile *dbfile, const char *name);
DBmatspecies *DBGetMatspecies(DBfile *dbfile, const char *name);
DBmultimesh *DBGetMultimesh(DBfile *dbfile, const char *name);
DBmultivar *DBGetMultivar(DBfile *dbfile, const char *name);
DBmultimat *DBGetMultimat(DBfile *dbfile, const char *name);
DBmultimatspecies *DBGetMultimatspecies(DBfile *dbfile, const char *name);
DBpointmesh *DBGetPointmesh(DBfile *dbfile, const char *name);
DBmeshvar *DBGetPointvar(DBfile *dbfile, const char *name);
DBquadmesh *DBGetQuadmesh(DBfile *dbfile, const char *name);
DBquadvar *DBGetQuadvar(DBfile *dbfile, const char *name);
DBucdmesh *DBGetUcdmesh(DBfile *dbfile, const char *name);
DBucdvar *DBGetUcdvar(DBfile *dbfile, const char *name);
DBfacelist *DBGetFacelist(DBfile *dbfile, const char *name);
DBzonelist *DBGetZonelist(DBfile *dbfile, const char *name);
int DBGetQuadvar1(DBfile *dbfile, const char *name, void *data, int *dims, int *ndims,
                  void *mixdata, int *mixlen, int *datatype, int *centering);

/* Plain variables and mesh inquiries. */
void *DBGetVar(DBfile *dbfile, const char *name);
int DBReadVar(DBfile *dbfile, const char *name, void *result);
int DBReadVar1(DBfile *dbfile, const char *name, int offset, void *result);
int DBReadVarSlice(DBfile *dbfile, const char *name, const int *offset, const int *length,
                   const int *stride, int ndims, void *result);
int DBGetVarByteLength(DBfile *dbfile, const char *name);
int DBGetVarLength(DBfile *dbfile, const char *name);
int DBGetVarDims(DBfile *dbfile, const char *name, int maxdims, int *dims);
int DBGetVarType(DBfile *dbfile, const char *name);
int DBInqMeshname(DBfile *dbfile, const char *var, char *meshname);
int DBInqMeshtype(DBfile *dbfile, const char *mesh);

/* Writers: 0, or -1.  Each drops the file's table of contents. */
int DBPutCompoundarray(DBfile *dbfile, const char *name, const char *const *elemnames,
                       const int *elemlengths, int nelems, const void *values, int nvalues,
                       int datatype, DBoptlist *optlist);
int DBPutCurve(DBfile *dbfile, const char *name, const void *xvals, const void *yvals,
               int datatype, int npts, DBoptlist *optlist);
int DBPutFacelist(DBfile *dbfile, const char *name, int nfaces, int ndims,
                  const int *nodelist, int lnodelist, int origin, const int *zoneno,
                  const int *shapesize, const int *shapecnt, int nshapes, const int *types,
                  const int *typelist, int ntypes);
int DBPutMaterial(DBfile *dbfile, const char *name, const char *meshname, int nmat,
                  const int *matnos, const int *matlist, const int *dims, int ndims,
                  const int *mix_next, const int *mix_mat, const int *mix_zone,
                  const void *mix_vf, int mixlen, int datatype, DBoptlist *optlist);
int DBPutMatspecies(DBfile *dbfile, const char *name, const char *matname, int nmat,
                    const int *nmatspec, const int *speclist, const int *dims, int ndims,
                    int nspecies_mf, const void *species_mf, const int *mix_speclist,
                    int mixlen, int datatype, DBoptlist *optlist);
int DBPutMultimesh(DBfile *dbfile, const char *name, int nmesh,
                   const char *const *meshnames, const int *meshtypes, DBoptlist *optlist);
int DBPutMultivar(DBfile *dbfile, const char *name, int nvar, const char *const *varnames,
                  const int *vartypes, DBoptlist *optlist);
int DBPutMultimat(DBfile *dbfile, const char *name, int nmats, const char *const *matnames,
                  DBoptlist *optlist);
int DBPutMultimatspecies(DBfile *dbfile, const char *name, int nspec,
                         const char *const *specnames, DBoptlist *optlist);
int DBPutPointmesh(DBfile *dbfile, const char *name, int ndims, const void *const *coords,
                   int nels, int datatype, DBoptlist *optlist);
int DBPutPointvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                  const void *const *vars, int nels, int datatype, DBoptlist *optlist);
int DBPutPointvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                   int nels, int datatype, DBoptlist *optlist);
int DBPutQuadmesh(DBfile *dbfile, const char *name, const char *const *coordnames,
                  const void *const *coords, const int *dims, int ndims, int datatype,
                  int coordtype, DBoptlist *optlist);
int DBPutQuadvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                 const char *const *varnames, const void *const *vars, const int *dims,
                 int ndims, const void *const *mixvars, int mixlen, int datatype,
                 int centering, DBoptlist *optlist);
int DBPutQuadvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                  const int *dims, int ndims, const void *mixvar, int mixlen, int datatype,
                  int centering, DBoptlist *optlist);
int DBPutUcdmesh(DBfile *dbfile, const char *name, int ndims, const char *const *coordnames,
                 const void *const *coords, int nnodes, int nzones, const char *zonelist_name,
                 const char *facelist_name, int datatype, DBoptlist *optlist);
int DBPutUcdsubmesh(DBfile *dbfile, const char *name, const char *parentmesh, int nzones,
                    const char *zonelist_name, const char *facelist_name,
                    DBoptlist *optlist);
int DBPutUcdvar(DBfile *dbfile, const char *name, const char *meshname, int nvars,
                const char *const *varnames, const void *const *vars, int nels,
                const void *const *mixvars, int mixlen, int datatype, int centering,
                DBoptlist *optlist);
int DBPutUcdvar1(DBfile *dbfile, const char *name, const char *meshname, const void *var,
                 int nels, const void *mixvar, int mixlen, int datatype, int centering,
                 DBoptlist *optlist);
int DBPutZonelist(DBfile *dbfile, const char *name, int nzones, int ndims,
                  const int *nodelist, int lnodelist, int origin, const int *shapesize,
                  const int *shapecnt, int nshapes);
int DBPutZonelist2(DBfile *dbfile, const char *name, int nzones, int ndims,
                   const int *nodelist, int lnodelist, int origin, int lo_offset,
                   int hi_offset, const int *shapetype, const int *shapesize,
                   const int *shapecnt, int nshapes, DBoptlist *optlist);

/* Option lists. */
DBoptlist *DBMakeOptlist(int maxopts);
int DBFreeOptlist(DBoptlist *optlist);
int DBClearOptlist(DBoptlist *optlist);
int DBAddOption(DBoptlist *optlist, int option, void *value);

/* Allocators (every field 0 or NULL but the defaults named) and release
 * operations (free the record and everything it owns; NULL is a no-op). */
DBquadmesh *DBAllocQuadmesh(void);              /* block_no, group_no -1 */
DBquadvar *DBAllocQuadvar(void);
DBucdmesh *DBAllocUcdmesh(void);                /* block_no, group_no -1 */
DBucdvar *DBAllocUcdvar(void);
DBpointmesh *DBAllocPointmesh(void);            /* block_no, group_no -1 */
DBmeshvar *DBAllocMeshvar(void);
DBzonelist *DBAllocZonelist(void);
DBfacelist *DBAllocFacelist(void);
DBedgelist *DBAllocEdgelist(void);
DBmaterial *DBAllocMaterial(void);
DBmatspecies *DBAllocMatspecies(void);
/* The multi-block allocators set blockorigin and grouporigin to 1 and, for
 * n > 0, make their arrays of n zero entries; the caller sets the count. */
DBmultimesh *DBAllocMultimesh(int n);
DBmultivar *DBAllocMultivar(int n);
DBmultimat *DBAllocMultimat(int n);
DBmultimatspecies *DBAllocMultimatspecies(int n);
DBcompoundarray *DBAllocCompoundarray(void);
DBcurve *DBAllocCurve(void);

void DBFreeQuadmesh(DBquadmesh *);
void DBFreeQuadvar(DBquadvar *);
void DBFreeUcdmesh(DBucdmesh *);                /* with its face, zone and edge lists */
void DBFreeUcdvar(DBucdvar *);
void DBFreePointmesh(DBpointmesh *);
void DBFreeMeshvar(DBmeshvar *);
void DBFreeZonelist(DBzonelist *);
void DBFreeFacelist(DBfacelist *);
void DBFreeEdgelist(DBedgelist *);
void DBFreeMaterial(DBmaterial *);
void DBFreeMatspecies(DBmatspecies *);
void DBFreeMultimesh(DBmultimesh *);
void DBFreeMultivar(DBmultivar *);
void DBFreeMultimat(DBmultimat *);
void DBFreeMultimatspecies(DBmultimatspecies *);
void DBFreeCompoundarray(DBcompoundarray *);
void DBFreeCurve(DBcurve *);

/* Zero every field in place, releasing nothing. */
void DBResetQuadvar(DBquadvar *);
void DBResetUcdvar(DBucdvar *);

/* Object type names. */
int DBGetObjtypeTag(const char *type_name);     /* id, DB_UNKNOWN_OBJECT, or -1 */
const char *DBGetObjtypeName(int type);         /* constant text; "unknown" */

/* External faces of a zone list: a new face list with every face that no
 * other zone shares (with a non-zero bnd_method and a material list, faces
 * between zones of different materials as well).  The first form derives
 * each group's shape from its node count. */
DBfacelist *DBMakeExternalFacelist(const int *nodelist, int nnodes, int origin,
                                   const int *shapesize, const int *shapecnt, int nshapes,
                                   const int *matlist, int bnd_method);
DBfacelist *DBMakeExternalFacelist2(const int *nodelist, int nnodes, int lo_offset,
                                    int hi_offset, int origin, const int *shapetype,
                                    const int *shapesize, const int *shapecnt, int nshapes,
                                    const int *matlist, int bnd_method);

/* String utilities (shared by both programs).  New strings come from the
 * general heap and are released with free(). */
char *save_string(const char *text);            /* NULL for NULL */
int string_length(const char *text);            /* 0 for NULL */
/* At most n characters in an (n + 1)-byte zero-filled block; NULL for NULL
 * text or n <= 0.  Reports DBE_NOMEM under "strndup". */
char *db_strndup(const char *text, int n);
char *copy_prefix(const char *text, int n);     /* as db_strndup, silent */
char *copy_prefix_tagged(const char *text, int n); /* the same in XC tagged memory */
/* One line (ended by newline, 0x1F or end of file) of at most capacity - 1
 * characters; NULL at end of file. */
char *get_text_line(char *buf, int capacity, FILE *stream);
int ends_with_suffix(const char *text, const char *suffix);
char *pad_to_width(const char *text, int width);
char *leading_word(const char *text);
void sort_strings(char **strs, int count);
/* Sorted names in columns; order 99 runs the list down the columns. */
void print_columns(FILE *out, const char *const *strs, int count, int order, int margin,
                   int gap, int line_width);

#endif /* BREK_BREK_H */
