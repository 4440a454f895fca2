/*
 * expr.h -- defined variables: expression trees built per statement, the
 * table of definitions, their evaluation into numbers or multi-block data,
 * the arithmetic and vector-calculus operators on variables and blocks, the
 * material selection of 2-D data, and the named data fetch (MWD_Get).
 *
 * Map of this header:
 *   1. records: ExpLeaf, ExpNode, EvalResult; node types and leaf ids
 *   2. expression trees: pools, builders, copy, free, print, texts
 *   3. the defvar table
 *   4. variable arithmetic (kernels, array layer, quad/ucd/point variables)
 *   5. difference operators
 *   6. multi-block arithmetic, coordinate, component and constant operators
 *   7. material selection and volume fractions
 *   8. evaluation, mesh-operator nodes, data fetch, MWD_Get
 *
 * Lifetime.  Trees are built in two fixed pools (100 nodes, 100 leaves)
 * that the statement runner empties before each statement
 * (expr_pools_reset); a tree that must outlive its statement is deep-copied
 * with exptree_copy and released with exptree_free.  Data records follow
 * the conventions of mwd.h.
 */
#ifndef KVX_ENGINE_DATA_EXPR_H
#define KVX_ENGINE_DATA_EXPR_H

#include "engine/data/mwd.h"

/* ---------------------------------------------------------------------- */
/* 1. Records                                                              */
/* ---------------------------------------------------------------------- */

constexpr int EXPR_POOL_SIZE = 100;    /* nodes, and leaves, per statement */
constexpr int EXPR_MAX_LEAVES = 100;   /* leaves of one node */
constexpr int EXPR_MAX_CHILDREN = 2;
constexpr int EXPR_MAX_MATERIALS = 2048;

/* Value types of a leaf. */
enum {
    EXPR_LEAF_INT = 1,
    EXPR_LEAF_FLOAT = 2,
    EXPR_LEAF_STRING = 3,
    EXPR_LEAF_STRINGS = 6,
    EXPR_LEAF_NODE = 7,
};

/* Leaf ids: what a leaf means. */
enum {
    LEAF_NAME = 50, LEAF_MATLIST = 51,
    LEAF_IX = 52, LEAF_IY = 53, LEAF_IZ = 54,
    LEAF_XX = 55, LEAF_YY = 56, LEAF_ZZ = 57,
    LEAF_PX = 58, LEAF_PY = 59, LEAF_PZ = 60,
    LEAF_FLOATS = 61, LEAF_VALUES = 62, LEAF_STRINGLIST = 63, LEAF_REFLECT = 64,
    LEAF_TREE = 65, LEAF_COMPONENT = 67, LEAF_CLIP_PLANE = 68, LEAF_CLIP_DIST = 69,
    LEAF_SYMMETRY = 70, LEAF_MATSPEC = 71, LEAF_BLOCK = 72, LEAF_GROUP = 73,
    LEAF_RANGES = 74,
};

/* Node types. */
enum {
    EXP_VAR = 1, EXP_FLOAT = 2, EXP_ADD = 3, EXP_SUB = 4, EXP_MUL = 5, EXP_DIV = 6,
    EXP_PLUS = 7, EXP_MINUS = 8, EXP_POW = 9, EXP_ABS = 10, EXP_SQRT = 11, EXP_LN = 12,
    EXP_LOG = 13, EXP_INSEL = 14, EXP_OSLICE = 15, EXP_ASLICE = 16, EXP_REFLECT = 17,
    EXP_REMAP = 18, EXP_MATSEL = 19, EXP_MAKEREG = 20, EXP_PAREN = 21, EXP_FUNCALL = 23,
    EXP_INT = 25, EXP_COMPOSITE = 26, EXP_RESRAD = 27, EXP_REFLECTP = 28, EXP_CLIPP = 29,
    EXP_GRAD = 30, EXP_DIVERGENCE = 31, EXP_CURL = 32, EXP_POTEN = 33, EXP_MAG = 34,
    EXP_DOT = 35, EXP_GSLICE = 36, EXP_SYMMETRY = 37, EXP_COORD0 = 38, EXP_COORD1 = 39,
    EXP_COORD2 = 40, EXP_DISPCOORD = 41, EXP_POINT2UCD = 42, EXP_SPECMF = 43,
    EXP_SPECMF_TRUE = 44, EXP_SPECMF_FALSE = 45, EXP_MATVF = 46, EXP_SEGMENT = 47,
    EXP_COS = 48, EXP_SIN = 49, EXP_TAN = 50, EXP_ACOS = 51, EXP_ASIN = 52, EXP_ATAN = 53,
    EXP_ADDVF = 54, EXP_COMP = 55, EXP_CONST_NODAL = 56, EXP_CONST_ZONAL = 57,
    EXP_NEWPOINTMESH = 58, EXP_NEWPOINTVAR = 59,
};

struct ExpNode;

/* One operand or parameter of a node; laid out like a command argument. */
typedef struct ExpLeaf {
    int id;        /* LEAF_* */
    int type;      /* EXPR_LEAF_* */
    int len;       /* number of values */
    int nbytes;    /* size of the value */
    int owned;     /* 1: value.ptr is the leaf's own storage */
    union {
        int i;           /* one integer in place */
        float f;         /* one float in place */
        void *ptr;       /* owned: int[len], float[len], char*, char*[len], ExpNode* */
    } value;
    double *typed;   /* a float leaf's numbers as the user typed them (len, owned); none */
} ExpLeaf;

/* A leaf's values as ints or floats, owned or in place. */
inline const int *leaf_ints(const ExpLeaf *l)
{
    return l->owned ? static_cast<const int *>(l->value.ptr) : &l->value.i;
}
inline const float *leaf_floats(const ExpLeaf *l)
{
    return l->owned ? static_cast<const float *>(l->value.ptr) : &l->value.f;
}

/* Value k of a float leaf as the user typed it where it keeps that, else the float. */
inline double leaf_double(const ExpLeaf *l, int k) { return l->typed ? l->typed[k] : leaf_floats(l)[k]; }

typedef struct ExpNode {
    int type;
    char name[32];                      /* a generic function's name; no builder sets it */
    int nleaves;
    ExpLeaf *leaves[EXPR_MAX_LEAVES];
    int nchildren;
    struct ExpNode *children[EXPR_MAX_CHILDREN];
} ExpNode;

/* Kinds of an evaluated value. */
enum { EVAL_NONE = 0, EVAL_INT = 1, EVAL_FLOAT = 2, EVAL_DATA = 8 };

typedef struct EvalResult {
    int ival;
    float fval;
    MWD *mwd;      /* kind EVAL_DATA; owned by the holder; may be none */
    int kind;
    int status;    /* 0, 1 failure, -2 no data block selected */
} EvalResult;

/* ---------------------------------------------------------------------- */
/* 2. Expression trees                                                     */
/* ---------------------------------------------------------------------- */

/* Empties both pools (owned leaf values freed) and clears the error flag. */
void expr_pools_reset(void);

/* Builders.  Operand references: leaf k is ~k (-1, -2, ...), node k is
 * k + 1; 0 is no operand.  Each builder returns a reference, or 0 when its
 * pool is full (reported once per statement as "Too many terms."). */
int exptree_new_node(int type, int a, int b);
int exptree_new_nary(int type, const int *refs, int count);
int exptree_last_node(void);              /* reference of the node built last; 0 none */
ExpNode *exptree_node(int ref);           /* the pool node of a reference; none */
ExpLeaf *exptree_leaf(int ref);
int exptree_int_leaf(int id, int value);
int exptree_int_array_leaf(int id, const int *values, int len);
int exptree_string_leaf(int id, const char *text);
int exptree_float_leaf(int id, float value);
int exptree_float_array_leaf(int id, const float *values, int len);
/* A float leaf of numbers typed (one in place), the doubles kept beside (typed). */
int exptree_typed_leaf(int id, const double *values, int len);
int exptree_node_leaf(int id, int node_ref);
int exptree_parse_failed(void);
/* Code 101 reports "Too many terms." once per statement and returns 0
 * (no operand); any other code returns -1 silently. */
int exptree_parse_error(int code);
/* Nodes and leaves in use in the pools (tests). */
int exptree_pool_nodes(void);
int exptree_pool_leaves(void);

/* Deep copy of src into the caller's node dst; exptree_free frees a copy
 * and the node itself. */
void exptree_copy(const ExpNode *src, ExpNode *dst);
ExpNode *exptree_dup(const ExpNode *src);     /* a new deep copy; none for none */
void exptree_free(ExpNode *node);

/* Source form: exptree_print writes each fragment as one information line
 * and a closing "\n" line; exptree_source gives the fragments joined. */
void exptree_print(const ExpNode *node);
std::string exptree_source(const ExpNode *node);
/* New texts (free) naming the tree (mode 0 short, mode 1 legend label) or
 * a leaf (none for ids without a text). */
char *exptree_describe(const ExpNode *node, const char *fallback, int mode);
char *exptree_leaf_string(const ExpLeaf *leaf);
int exptree_opname(int type, char *out);      /* out: at least 8 bytes */
int exptree_has_type(const ExpNode *node, int type);
int exptree_varnames(const ExpNode *node, char **list, int *count, int max);
int exptree_matlist(const ExpNode *node, int **list, int *count);

/* Evaluation errors: 0 after the report, -1 when nothing was written. */
int exptree_eval_error(const char *term, int code);
/* The evaluation context: the expression text and the depth. */
const char *exptree_eval_text(void);
int exptree_eval_depth(void);
/* Evaluations one inside the other at most: the operators and calls of a
 * definition and of the definitions it names, which walks through them
 * (evaluation, listing, printing) follow no deeper.  A definition
 * reached deeper is refused with a message that says so. */
constexpr int EXPR_EVAL_DEPTH_MAX = 1024;

/* ---------------------------------------------------------------------- */
/* 3. The defvar table                                                     */
/* ---------------------------------------------------------------------- */

constexpr int DEFVAR_MAX = 150;
constexpr const char *DEFVAR_FILE_VAR = "_korvex_defvars";
constexpr int DEFVAR_TEXT_MAX = 1 << 20;   /* longest stored text read */

typedef struct DefvarEntry {
    int window;          /* display slot, or -1 for every window */
    char *name;
    ExpNode *expr;
} DefvarEntry;

int defvar_define(int window_plus_1, const char *name, ExpNode *tree);
void defvar_list(void);
int defvar_print(const char *name);
int defvar_exists(const char *name);
char *defvar_describe(const char *name, int mode);
char *defvar_basename(const char *name);
char *defvar_label(const char *name);
int defvar_needs_mats(void);
void defvar_set_needs_mats(int flag);
int defvar_has_type(const char *name, int type);
int defvar_varnames(const char *name, char **list, int *count, int max);
int defvar_matlist(const char *name, int **list, int *count);
void defvar_clear_window(int window);
void defvar_copy_window(int from, int to);
int defvar_read_file(int window, DBfile *file);
/* The stored text's definitions ("name type expression;" each), replayed
 * for the display slot. */
void defvar_replay_text(int window, const char *stored);
/* Window lookup (current window, else global): the tree, or none. */
const ExpNode *defvar_lookup(const char *name);
/* The table (tests): entries in use and entry i. */
int defvar_count(void);
const DefvarEntry *defvar_entry(int i);
void defvar_clear_all(void);
/* Counts every definition made, changed or removed: whatever was worked
 * out from defined variables (a pick's data, a line-out's) is stale once
 * the count moved past the one it was worked out under. */
long defvar_generation(void);
/* What replays one stored definition for window (display slot plus 1):
 * the defvar command installs it (defvar_replay).  Without it stored
 * definitions are left unread. */
typedef int (*DefvarReplayer)(int window_plus_1, const char *name, const char *expression);
void defvar_set_replayer(DefvarReplayer replay);

/* ---------------------------------------------------------------------- */
/* 4. Variable arithmetic                                                  */
/* ---------------------------------------------------------------------- */

/* Evaluation data types. */
enum { EVT_INT = 1, EVT_FLOAT = 2, EVT_DOUBLE = 4, EVT_SHORT = 9, EVT_LONG = 10 };
/* Where the data stand in data-and-constant arithmetic: on the left. */
constexpr int EXPR_DATA_LEFT = 8;

int convert_array(const void *src, int n, int src_type, void *dst, int dst_type);
/* Kernels: 0, 1 bad counts, 2 a bad element (set to 0; the rest computed). */
int vec_add(float *out, const float *a, int na, const float *b, int nb);
int vec_sub(float *out, const float *a, int na, const float *b, int nb);
int vec_mul(float *out, const float *a, int na, const float *b, int nb);
int vec_div(float *out, const float *a, int na, const float *b, int nb);
int vec_pow(float *out, const float *a, int na, const float *b, int nb);
int array_arithop(int op, float *out, const float *a, int na, const float *b, int nb, int type);
int array_mathfn(int op, float *out, const float *in, int n, int type);
int array_magdot(int op, float *out, void *const *a, void *const *b, int ncomp, int n);

/* out may be a itself when a has as many components as the result: the
 * values are then computed in place. */
int DBQV_arithop_DBQV(int op, DBquadvar *out, DBquadvar *a, DBquadvar *b);
int DBUV_arithop_DBUV(int op, DBucdvar *out, DBucdvar *a, DBucdvar *b);
int DBPV_arithop_DBPV(int op, DBmeshvar *out, DBmeshvar *a, DBmeshvar *b);
int DBQV_arithop_const(int op, DBquadvar *out, DBquadvar *a, const void *value, int value_type,
                       int left_type);
int DBUV_arithop_const(int op, DBucdvar *out, DBucdvar *a, const void *value, int value_type,
                       int left_type);
int DBPV_arithop_const(int op, DBmeshvar *out, DBmeshvar *a, const void *value, int value_type,
                       int left_type);
int DBQV_mathfn(int op, DBquadvar *out, DBquadvar *a);
int DBUV_mathfn(int op, DBucdvar *out, DBucdvar *a);
int DBPV_mathfn(int op, DBmeshvar *out, DBmeshvar *a);

/* ---------------------------------------------------------------------- */
/* 5. Difference operators                                                 */
/* ---------------------------------------------------------------------- */

int DBQV_dataop(int op, DBquadvar *out, DBquadvar *a, DBquadvar *b, DBquadmesh *mesh);
int DBUV_dataop(int op, DBucdvar *out, DBucdvar *a, DBucdvar *b, DBucdmesh *mesh);
/* Gradient component axis of component c of a node-centred variable, one
 * value per zone into out; returns the number of zones whose shape has no
 * gradient here (pyramids, prisms, 2-D quads and others). */
int DBUV_gradient(const DBucdmesh *mesh, const DBucdvar *var, float *out, int axis, int c);

/* ---------------------------------------------------------------------- */
/* 6. Multi-block arithmetic and whole-record operators                    */
/* ---------------------------------------------------------------------- */

int MWD_arithop_MWD(int op, MWD *result, MWD *a, MWD *b);
/* The same results computed into a's own arrays when every variable pair
 * matches in components and values (a temporary operand of the evaluator):
 * 1 done, 0 not possible (nothing changed), -1 failed (a is to be freed). */
int MWD_arithop_MWD_inplace(int op, MWD *a, MWD *b);
int MWD_arithop_const_inplace(int op, MWD *a, const void *value, int value_type, int left_type);
int MWD_arithop_const(int op, MWD *result, MWD *a, const void *value, int value_type,
                      int left_type);
int MWD_mathfn(int op, MWD *result, MWD *a);
int MWD_dataop(int op, MWD *result, MWD *a, MWD *b);
int QMD_Equiv(const QMD *a, const QMD *b);
int UMD_Equiv(const UMD *a, const UMD *b);
int PMD_Equiv(const PMD *a, const PMD *b);
int QMD_AlignVars(QMD *a, QMD *b);
MWD *MWD_Merge(MWD **mwds, int count, int *status);

/* A new record with its own copies of every block, mesh, material and
 * variable of src; none for none or when a copy fails. */
MWD *MWD_Copy(const MWD *src);

int MWD_Coord(MWD *mwd, int axis);
int MWD_DispCoord(MWD *mwd, MWD *vmwd);
int MWD_MeshesConform(const MWD *a, const MWD *b);
int MWD_Comp(MWD *mwd, int index);
int MWD_Const(MWD *mwd, int zonal, const float *values, int count);

/* ---------------------------------------------------------------------- */
/* 7. Material selection and volume fractions                              */
/* ---------------------------------------------------------------------- */

// The material-interface settings (the mir command; shown by show mir).
extern int MirAlgorithm;   // 0 new (at start), 1 old
extern int MirSubdiv;      // 1 to 3, 1 at start
extern int MirIterations;  // 0 to 1000, 0 at start
extern float MirVF;        // iso-surface volume fraction, 0.501 at start

int CheckMatsel(int window);
// The material numbers the window selects that none of the data's
// materials holds, named once after each materials command.
void MWD_TellAbsentMaterials(const MWD *mwd, int window);
// The 2-D selection; the 3-D one and the choice between them are the
// operators' (engine/operators/matsel3d.h).  Variables of which no
// selected zone holds a value leave no block: the data then has none.
int MWD_Matsel(MWD *mwd, const int *mats, int count, int polygons);
void MWD_DropBlocks(MWD *mwd);
int Q_Matsel_2D(QMD *qmd, const int *mats, int count, float zone_fill, const float *node_fills);
int QV_MatselZonal(DBquadvar *var, const DBmaterial *mat, const int *mats, int count, float fill);
int QV_MatselNodal(DBquadvar *var, const DBmaterial *mat, const int *mats, int count,
                   const float *fills);
int QV_ZonalRange(const DBquadvar *var, const DBmaterial *mat, const int *mats, int count,
                  float *min_out, float *max_out);
int QV_NodalRange(const DBquadvar *var, const DBmaterial *mat, const int *mats, int count,
                  float *mins, float *maxs);
int UV_Matsel2D(UMD *umd, const int *mats, int count, float zone_fill, const float *node_fills);
int MixHasMat(const int *mats, int count, const int *mix_mat, const int *mix_next, int start,
              int mixlen);
// Every block's material numbers each zone of its mesh: 0, or -1 after
// "(who) -- Length of material data ... is inconsistent with number of
// zones ...".
int MWD_CheckMatLength(const MWD *mwd, const char *who);
int MWD_MatVF(MWD *mwd, const int *list, int count);
int QMD_MatVF(QMD *qmd, const int *list, int count);
int UMD_MatVF(UMD *umd, const int *list, int count);
int MatListHas(int material, const int *list, int count);
int MatVF_Fill(const DBmaterial *mat, const int *list, int count, int nzones, float *values);

/* ---------------------------------------------------------------------- */
/* 8. Evaluation and fetch                                                 */
/* ---------------------------------------------------------------------- */

EvalResult proc_exptree(const ExpNode *tree);
/* Within one evaluation each defined variable's tree is evaluated once;
 * later uses get copies of its value. */
EvalResult defvar_eval(const char *name);
/* Defined variables' trees evaluated so far (tests). */
long defvar_evaluations(void);
/* Drops the values kept for the evaluation under way (the table changed). */
void defvar_forget_values(void);
EvalResult *exptree_eval_list(ExpLeaf *const *leaves, int count, int *status);
MWD *mwd_fetch(const char *const *names, int count);
int mwd_arithop_mwd(int op, MWD *a, MWD *b, MWD **out);
int mwd_arithop_const(int op, MWD *mwd, const void *value, int value_type, int left_type,
                      MWD **out);
int mwd_mathfn(int op, MWD *mwd, MWD **out);
int mwd_dataop(int op, MWD *a, MWD *b, MWD **out);
int mwd_ifn_const(int op, MWD *mwd, const void *value, int value_type, MWD **out);
typedef struct OrthoSliceRequest {   /* the request of an orthogonal slice */
    int kind;            /* 0 by index, 1 by coordinate, 2 by percentage */
    int axis;            /* 0 x, 1 y, 2 z */
    int block, group;    /* index slices only; -1 none */
    int range;           /* 0 a single index, 1 beg..end by skip */
    int index, beg, end, skip;
    double coord;        /* as the user gave them */
    double percent;
} OrthoSliceRequest;
/* What expressions apply of the operators, which the program installs
   (expr_set_operators): `meshop` applies a mesh-operator node (slices,
   reflect, index selection, segment, the material and species operators)
   to the data it takes over, giving the data changed in place or new data,
   or none after the message with the data freed; `resrad` is the resrad
   function on the data in place, 0 or -1 after the message. */
typedef struct ExprOperators {
    MWD *(*meshop)(int type, MWD *mwd, const ExpLeaf *leaf);
    int (*resrad)(MWD *mwd, float radius);
} ExprOperators;
void expr_set_operators(const ExprOperators *ops);
MWD *mwd_meshop(int type, MWD *mwd, const ExpLeaf *leaf);
MWD *mwd_composite(ExpLeaf *const *leaves, int count, int *status);
int float_arithop_float(int op, float a, float b, float *out);
int int_arithop_int(int op, int a, int b, int *out);
int float_arithop_int(int op, float f, int i, int order, float *out);
int constant_mathfn(int op, const void *value, int value_type, void *out, int out_type);

constexpr int MWD_GET_MAX_NAMES = 30;
int MWD_Get(DBfile *db, const char *const *names, int count, MWD **mwd_out);
int MWD_AppendVars(MWD *dst, MWD *src);

#endif
