/*
 * engine/data: plot data read from Brek files into MWD records, the
 * defined variables and their expressions.  It reads through brek and
 * reports through engine/shell; its expressions apply the operators of
 * engine/operators.
 *
 * mwd.h -- the engine's in-memory multi-block data: one MWD per plot, pick,
 * lineout or evaluated expression, holding every selected block of one mesh
 * (QMD quad blocks, UMD ucd blocks, PMD point blocks) with the variables,
 * materials and species read or computed on each.
 *
 * This header holds the constants and records (sections 1-3); what works
 * on them is declared by concern beside it:
 *   mwd_arrays.h   plain 1-3 D arrays of 4-byte values
 *   mwd_quad.h     quad meshes and variables, quad re-centring
 *   mwd_ucd.h      ucd meshes and variables
 *   mwd_locate.h   point location in quad and ucd meshes
 *   mwd_checks.h   centering and size checks, plot centring, ghost layers
 *   mwd_points.h   point blocks and their conversion to triangles
 *   mwd_matfrac.h  material volume fractions, zone-to-node averages
 *   mwd_file.h     the file side: multi-file names and cache, object
 *                  readers and classification, block readers, the fetch
 *   mwd_util.h     allocation, text copies, the zone walk, message builders
 *
 * Conventions.  Records, arrays and texts come from malloc and are released
 * with free (Brek records with their DBFree* function); a block owns every
 * Brek record it points to, an MWD owns its blocks.  Value and coordinate
 * arrays are single-precision floats (the engine sets Brek to deliver
 * them); quad arrays are stored first index fastest (major_order 0).
 * Index lists of ucd connectivity are 0-origin once a block is read.
 * Errors go through ErrorMsg and return the documented failure value;
 * memory that runs out throws std::bad_alloc, which fails the command
 * (engine/program/memory_policy.h).  Single-threaded.
 */
#ifndef KVX_ENGINE_DATA_MWD_H
#define KVX_ENGINE_DATA_MWD_H

#include <memory>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/window_db.h"

/* ---------------------------------------------------------------------- */
/* 1. Constants                                                         */
/* ---------------------------------------------------------------------- */

/* Centering codes (a DBucdvar's centering; the argument of MWD_Center).
 * A quad variable tells its centering per axis by align: 0.0 node-centred,
 * any other value (0.5 as written here) zone-centred. */
constexpr int MWD_NODECENT = DB_NODECENT;  /* 110 */
constexpr int MWD_ZONECENT = DB_ZONECENT;  /* 111 */
constexpr float MWD_ZONE_ALIGN = 0.5f;

/* Range bounds that mean "no value seen": the largest float and its
 * negative. */
constexpr float MWD_HUGE = 3.4028235e38f;

/* Data kinds returned by MWD_CheckTypes (object type ids). */
constexpr int MWD_KIND_QUAD = DB_QUADMESH;       /* 500 */
constexpr int MWD_KIND_UCD = DB_UCDMESH;         /* 510 */
constexpr int MWD_KIND_MULTI = DB_MULTIMESH;     /* 520 */
constexpr int MWD_KIND_POINT = DB_POINTMESH;     /* 570 */

/* ---------------------------------------------------------------------- */
/* 2. Records                                                           */
/* ---------------------------------------------------------------------- */

/* The three block records share their leading fields (mesh, variables,
 * count), so that code which only moves variables treats them alike. */

typedef struct QMD {          /* one quad block */
    DBquadmesh *mesh;
    DBquadvar **vars;         /* nvars variables; owned */
    int nvars;
    DBmaterial *mat;          /* or none */
    DBmatspecies *matspecies; /* or none; present only with mat */
} QMD;

typedef struct UMD {          /* one ucd block */
    DBucdmesh *mesh;
    DBucdvar **vars;
    int nvars;
    DBmaterial *mat;
    DBmatspecies *matspecies;
} UMD;

typedef struct PMD {          /* one point block: no material */
    DBpointmesh *mesh;
    DBmeshvar **vars;
    int nvars;
} PMD;

/* All selected blocks of one mesh.  Within one MWD variable number n means
 * the same variable in every block: all blocks carry the same number of
 * variables in the same order.  A kind of block is present when its count
 * is positive; the kinds may be mixed.  Blocks are in the order read. */
typedef struct MWD {
    int nqmesh;               /* quad blocks */
    QMD **qmd;                /* nqmesh entries; owned */
    int numesh;               /* ucd blocks */
    UMD **umd;
    int npmesh;               /* point blocks */
    PMD **pmd;
    float min_extents[3];     /* union of the blocks' mesh extents */
    float max_extents[3];
    /* Extents of the whole region that the segment operator cut the data
     * from: x min, x max, y min, y max, z min, z max; valid when
     * full_extents_set is 1.  The plot dispatcher reads them. */
    float full_extents[6];
    int full_extents_set;
    float data_min;           /* a variable range saved by the slice */
    float data_max;           /* operators for the contour plots */
    int range_set;            /* nonzero when data_min/data_max hold one */
    int nspace;               /* spatial dimension of the data (2 or 3) */
    int ndims;                /* nspace, or 2 for a 3-D mesh cut by a slice */
    int nblocks;              /* blocks of the multi-block object read (0: single) */
    int ngroups;              /* block groups of that object */
    int blockorigin;          /* user number of the first block (1 by default) */
    int grouporigin;          /* user number of the first group (1 by default) */
    int cycle;
    float time;
    double dtime;
    char *name;               /* mesh, variable or multi-block name; owned */
    /* The world coordinates of the 2-D point (0, 0) of data that an
     * orthogonal slice flattened far from 0: its 2-D coordinates are those
     * from this point, in the slice's axis order, small numbers that
     * floats keep.  Set (origin2d_set 1) only for such data; otherwise the
     * coordinates are the world's. */
    double origin2d[2];
    int origin2d_set;
} MWD;

/* The line a*x + b*y + c = 0; a point is on its positive side when
 * c + a*x + b*y >= 0. */
typedef struct LineCoeffs {
    float a, b, c;
} LineCoeffs;

/* Files opened for "file:path" names, kept open until evicted; the slot
 * that was filled first is evicted first, a hit does not reorder.  A file
 * found in the cache is checked as the window's own file is when opened
 * again: when another file was put in its place or it was written since
 * (its version differs), its slot takes it opened anew.  The
 * multi-block fetch reads its blocks grouped by member file, so that each
 * file opens once per fetch however many files there are; the slots serve
 * blocks whose members lie in several files. */
constexpr int MVDB_CACHE_SLOTS = 16;
constexpr int MVDB_NAME_MAX = 4095;      /* longest full name, terminator included */
typedef struct MvdbCache {
    int count;                           /* files held, 0..MVDB_CACHE_SLOTS */
    int last;                            /* slot filled most recently */
    std::string names[MVDB_CACHE_SLOTS]; /* file part of each cached name */
    DBfile *files[MVDB_CACHE_SLOTS];
    FileVersion versions[MVDB_CACHE_SLOTS]; /* of each file when opened */
    long opens;                          /* files opened into the cache so far */
} MvdbCache;

/* ---------------------------------------------------------------------- */
/* 3. Multi-block records                                               */
/* ---------------------------------------------------------------------- */

/* A zeroed MWD with blockorigin and grouporigin 1. */
MWD *MWD_New(void);
/* Frees every block, the block arrays, the name and the record; none is a
 * no-op. */
void MWD_Free(MWD *mwd);
/* An MWD freed with MWD_Free when it goes, unless released. */
struct MwdFreer {
    void operator()(MWD *mwd) const { MWD_Free(mwd); }
};
using MwdOwner = std::unique_ptr<MWD, MwdFreer>;
QMD *QMD_New(void);
UMD *UMD_New(void);
PMD *PMD_New(void);
/* Free a block with everything it owns; none is a no-op. */
void QMD_Free(QMD *qmd);
void UMD_Free(UMD *umd);
void PMD_Free(PMD *pmd);

/* Copy every field of the block record (the pointers, not what they point
 * to) when both are given. */
void QMD_Copy(QMD *dst, const QMD *src);
void UMD_Copy(UMD *dst, const UMD *src);
void PMD_Copy(PMD *dst, const PMD *src);

/* Give dst its own copies of src's material and species: 0, or -1 (src
 * none, dst none with a message, a failed copy). */
int QMD_CopyMatSpecies(QMD *dst, const QMD *src);
int UMD_CopyMatSpecies(UMD *dst, const UMD *src);
/* Deep copies into caller-allocated records: 0, -1 for no sink. */
int DBCopyMat(DBmaterial *dst, const DBmaterial *src);
/* matmixlen: the mixlen of the species' material (the length of the new
 * mix_speclist). */
int DBCopySpecies(DBmatspecies *dst, const DBmatspecies *src, int matmixlen);

/* Copies the block counts and block-array pointers (the blocks are then
 * shared: free only one of the two records), extents, nspace, ndims,
 * cycle, time, dtime, origins (block, group and 2-D) and a new copy of the
 * name.  nblocks, ngroups and the data range are not copied. */
void MWD_CopyHeader(MWD *dst, const MWD *src);

/* Smallest and largest value of component comp of variable n over all
 * blocks (quad variables over their real index box only); MWD_HUGE and
 * -MWD_HUGE when no block has a value. */
void MWD_VarRange(const MWD *mwd, int n, int comp, float *min_out, float *max_out);
/* The same for the magnitude: of the variable's ndims components, or of
 * the components it has when it has fewer (a scalar on a 3-D mesh gives
 * the range of its absolute value).  0 with a range; -1 when no block has
 * a value, with MWD_HUGE and -MWD_HUGE as MWD_VarRange gives them. */
int MWD_VarMagRange(const MWD *mwd, int n, float *min_out, float *max_out);
/* A new text (free it): the label, else the name, of variable n of the
 * first quad, else ucd, else point block; without variables the material's
 * or the mesh's name.  None when there is nothing to name. */
char *MWD_GetVarLabel(const MWD *mwd, int n);
/* min_extents/max_extents = the union of the block meshes' extents (all
 * three entries); unchanged without blocks. */
void MWD_CalcExtents(MWD *mwd);
/* Moves the first two coordinates of every block of a 2-D MWD by shift,
 * each worked out in double and rounded to float once, with the extents;
 * origin2d moves back by as much, so that it still names the world point
 * of the coordinates' (0, 0).  Kept arrays are not written: a block takes
 * a new array in their place.  Nothing for another MWD. */
void MWD_Shift2d(MWD *mwd, const double shift[2]);

/* Joins the variables of every block into its first variable (value
 * arrays concatenated, nvars 1).  Result 0. */
int MWD_MergeComponents(MWD *mwd);
/* Renames the data: every variable, or the mesh (and material) of a block
 * without variables. */
void MWD_SetName(MWD *mwd, const char *text);

/* Debug printouts through InfoMsg. */
void MWD_Print(const MWD *mwd);
void QMWD_Print(const QMD *qmd);
void UMWD_Print(const UMD *umd);

/* Helpers for the file side: turn 1-origin index lists into 0-origin ones
 * once.  UM_ZeroOrigin shifts the node lists (and face zone numbers) of a
 * face list or zone list whose origin is 1 and sets that origin to 0;
 * MAT_ZeroOrigin does the same for a material's mix_zone. */
void UM_ZeroOrigin(DBucdmesh *mesh);
void MAT_ZeroOrigin(DBmaterial *mat);

#endif
