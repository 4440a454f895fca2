// Multi-block arithmetic: two records, a record and a constant, functions
// and vector-calculus operators, block by block, each result block with its
// own copy of the first operand's mesh, materials and species; the
// conformity tests of blocks; the merge of single-component records; and
// the coordinate, component, constant and displacement operators.
#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"

namespace {

// What differs between the three block kinds.
struct QuadKind {
    using Block = QMD;
    using Var = DBquadvar;
    // The copy helpers below return 0 for success and nonzero for failure, which is what
    // start_block and copy_block test. The templates reach the block kinds through this set of
    // static names, so a new kind has to supply all of them.
    static QMD *new_block() { return QMD_New(); }
    static void copy(QMD *d, const QMD *s) { QMD_Copy(d, s); }
    static int copy_mesh(QMD *d, const QMD *s)
    {
        // The pointer is cleared before the source is tested, so a block whose source has no mesh
        // ends with a null mesh and counts as copied.
        d->mesh = nullptr;
        if (!s->mesh)
            return 0;
        d->mesh = mwd_checked(DBAllocQuadmesh());
        return DBCopyQuadMesh(d->mesh, s->mesh);
    }
    static int copy_mats(QMD *d, const QMD *s)
    {
        d->mat = nullptr;
        d->matspecies = nullptr;
        // Species are copied only along with materials: a source whose mat is null gives a block
        // with neither, even if its matspecies is set.
        return s->mat ? QMD_CopyMatSpecies(d, s) : 0;
    }
    static DBquadvar *alloc() { return mwd_checked(DBAllocQuadvar()); }
    static int copy_var(DBquadvar *d, const DBquadvar *s) { return QV_Copy(d, s); }
    static void free_var(DBquadvar *v) { mwd_free_quadvar(v); }
};

// Gives the templates the same set of names as QuadKind, so they compile for UCD blocks with no
// branch on the kind.
struct UcdKind {
    using Block = UMD;
    using Var = DBucdvar;
    static UMD *new_block() { return UMD_New(); }
    static void copy(UMD *d, const UMD *s) { UMD_Copy(d, s); }
    static int copy_mesh(UMD *d, const UMD *s)
    {
        d->mesh = nullptr;
        if (!s->mesh)
            return 0;
        d->mesh = mwd_checked(DBAllocUcdmesh());
        return UM_Copy(d->mesh, s->mesh);
    }
    static int copy_mats(UMD *d, const UMD *s)
    {
        d->mat = nullptr;
        d->matspecies = nullptr;
        return s->mat ? UMD_CopyMatSpecies(d, s) : 0;
    }
    static DBucdvar *alloc() { return mwd_checked(DBAllocUcdvar()); }
    static int copy_var(DBucdvar *d, const DBucdvar *s) { return UV_Copy(d, s); }
    static void free_var(DBucdvar *v) { mwd_free_ucdvar(v); }
};

struct PointKind {
    using Block = PMD;
    using Var = DBmeshvar;
    static PMD *new_block() { return PMD_New(); }
    static void copy(PMD *d, const PMD *s) { PMD_Copy(d, s); }
    static int copy_mesh(PMD *d, const PMD *s)
    {
        d->mesh = nullptr;
        if (!s->mesh)
            return 0;
        d->mesh = mwd_checked(DBAllocPointmesh());
        return DBCopyPointMesh(d->mesh, s->mesh);
    }
    // Point blocks get no material or species copy here; reporting success lets start_block run
    // the same steps for the three kinds.
    static int copy_mats(PMD *, const PMD *) { return 0; }
    static DBmeshvar *alloc() { return mwd_checked(DBAllocMeshvar()); }
    static int copy_var(DBmeshvar *d, const DBmeshvar *s) { return DBCopyPointVar(d, s); }
    static void free_var(DBmeshvar *v) { mwd_free_meshvar(v); }
};

// A new block for the result: the operand's record, then its own mesh,
// material and species copies and a new variable array.  -1 when a copy
// failed (the block is still returned for freeing).
template <typename K>
int start_block(typename K::Block *out, const typename K::Block *a)
{
    // The record copy has to come first, because the lines after it replace the pointers it may
    // have brought over from a. Clearing them in the other order would leave out holding a's
    // arrays, and freeing out would then reach into the operand.
    K::copy(out, a);
    out->vars = nullptr;
    out->mesh = nullptr;   // until the block's own copy is made
    int n = a->nvars;
    // The count stays 0 until the array exists, so a block given back after a failed material or
    // mesh copy claims no variables. The real count waits in n.
    out->nvars = 0;
    if (K::copy_mats(out, a) != 0)
        return -1;
    if (K::copy_mesh(out, a) != 0)
        return -1;
    // At least one slot is requested, so a block with no variables still asks for an array of
    // nonzero length while nvars stays 0.
    out->vars = mwd_new_array<typename K::Var *>(n > 0 ? n : 1);
    out->nvars = n;
    for (int v = 0; v < n; v++)
        out->vars[v] = K::alloc();
    return 0;
}

// Runs fn(result var, var index) over every variable; -1 when one failed.
template <typename K, typename Fn>
int block_op(typename K::Block *out, const typename K::Block *a, Fn fn)
{
    if (!a || !out)
        return 0;
    if (start_block<K>(out, a) != 0)
        return -1;
    int result = 0;
    // A failure is remembered but does not end the loop, so fn still runs on the later variables.
    // The variables it receives are freshly allocated by start_block and carry none of the
    // operand's values; fn has to fill them.
    for (int v = 0; v < a->nvars; v++)
        if (fn(out->vars[v], v) != 0)
            result = -1;
    return result;
}

// The result record's blocks of one kind, one per block of a; stops at the
// first block that fails.  op(out block, a block, index).
template <typename K, typename Fn>
int record_op(typename K::Block **&dst, int &ndst, typename K::Block *const *src, int nsrc, Fn op)
{
    dst = nullptr;
    ndst = 0;
    if (nsrc <= 0 || !src)
        return 0;
    dst = mwd_new_array<typename K::Block *>(nsrc);
    // The count is set before the blocks are built, so when op fails part way the record already
    // covers the blocks made so far, including the failed one.
    ndst = nsrc;
    for (int b = 0; b < nsrc; b++) {
        // A null source block is skipped without closing the gap, so index b means the same block
        // in the result and in the source. The callers' lambdas use that index to find the second
        // operand's block.
        if (!src[b])
            continue;
        dst[b] = K::new_block();
        if (op(dst[b], src[b], b) != 0)
            return -1;
    }
    return 0;
}

// Begins a result with the header of a and no blocks. Since the counts of all three kinds are
// zeroed here, a failure among the quad blocks leaves the UCD and point parts empty rather than
// showing a's counts.
void start_record(MWD *result, const MWD *a)
{
    MWD_CopyHeader(result, a);
    result->nqmesh = result->numesh = result->npmesh = 0;
    result->qmd = nullptr;
    result->umd = nullptr;
    result->pmd = nullptr;
}

// Applies per-kind block operations to every block of a.
template <typename FQ, typename FU, typename FP>
int each_kind(MWD *result, MWD *a, FQ fq, FU fu, FP fp)
{
    start_record(result, a);
    // The kinds run in the order quad, UCD, point, and the first failure ends the run, so the
    // later kinds keep the empty state set by start_record.
    if (record_op<QuadKind>(result->qmd, result->nqmesh, a->qmd, a->nqmesh, fq) != 0)
        return -1;
    if (record_op<UcdKind>(result->umd, result->numesh, a->umd, a->numesh, fu) != 0)
        return -1;
    if (record_op<PointKind>(result->pmd, result->npmesh, a->pmd, a->npmesh, fp) != 0)
        return -1;
    return 0;
}

// A block of its own with copies of everything a holds.
template <typename K>
int copy_block(typename K::Block *out, const typename K::Block *a)
{
    if (start_block<K>(out, a) != 0)
        return -1;
    // A null variable in the source is passed over, and the result keeps the newly allocated one
    // in that place. Unlike block_op, this loop stops at the first failed copy.
    for (int v = 0; v < a->nvars; v++)
        if (a->vars[v] && K::copy_var(out->vars[v], a->vars[v]) != 0)
            return -1;
    return 0;
}

}  // namespace

// Makes a separate record by running copy_block over the blocks of the three kinds. Returns null
// for a null source or when a copy fails; otherwise the caller owns the result.
MWD *MWD_Copy(const MWD *src)
{
    if (!src)
        return nullptr;
    // The cast is needed because each_kind takes a non-const record. The lambdas pass the blocks
    // on to copy_block, which takes its source as const, so src is only read.
    MWD *a = const_cast<MWD *>(src);
    // The owner object holds the new record until release(), so the early return on failure hands
    // nothing to the caller.
    MwdOwner made(MWD_New());
    MWD *out = made.get();
    int rc = each_kind(
        out, a, [](QMD *o, QMD *x, int) { return copy_block<QuadKind>(o, x); },
        [](UMD *o, UMD *x, int) { return copy_block<UcdKind>(o, x); },
        [](PMD *o, PMD *x, int) { return copy_block<PointKind>(o, x); });
    if (rc != 0)
        return nullptr;
    made.release();
    // What the header copy leaves out.
    for (int k = 0; k < 6; k++)
        out->full_extents[k] = src->full_extents[k];
    out->full_extents_set = src->full_extents_set;
    out->data_min = src->data_min;
    out->data_max = src->data_max;
    out->range_set = src->range_set;
    out->nblocks = src->nblocks;
    out->ngroups = src->ngroups;
    return out;
}

// Returns 0 when the blocks match and -1 when they do not. Two null blocks match, one null block
// does not; record_op later skips the slots where both are null. The variable counts are compared
// before the loop, which indexes both arrays by a's count.
int QMD_Equiv(const QMD *a, const QMD *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return -1;
    if (DBEquivQuadMesh(a->mesh, b->mesh, 0) != 0)
        return -1;
    if (a->nvars != b->nvars) {
        ErrorMsg("Operands do not have the same number of quad variables");
        return -1;
    }
    for (int v = 0; v < a->nvars; v++)
        if (DBEquivQuadVar(a->vars[v], b->vars[v], 0) != 0)
            return -1;
    return 0;
}

// Follows the same rules as QMD_Equiv, but the variable comparison is also given a's mesh. The
// meshes have already been found equivalent by then, so one of them serves for both operands.
int UMD_Equiv(const UMD *a, const UMD *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return -1;
    if (DBEquivUcdMesh(a->mesh, b->mesh) != 0)
        return -1;
    if (a->nvars != b->nvars) {
        ErrorMsg("Operands do not have the same number of UCD variables");
        return -1;
    }
    for (int v = 0; v < a->nvars; v++)
        if (DBEquivUcdVar(a->vars[v], b->vars[v], a->mesh) != 0)
            return -1;
    return 0;
}

// Null blocks, mesh, variable count and variables are tested in the same order as in QMD_Equiv,
// with the same 0 and -1 results.
int PMD_Equiv(const PMD *a, const PMD *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return -1;
    if (DBEquivPointMesh(a->mesh, b->mesh) != 0)
        return -1;
    if (a->nvars != b->nvars) {
        ErrorMsg("Operands do not have the same number of point variables");
        return -1;
    }
    for (int v = 0; v < a->nvars; v++)
        if (DBEquivPointVar(a->vars[v], b->vars[v]) != 0)
            return -1;
    return 0;
}

// Lines up the variables pairwise as far as the shorter list goes. It is handed the operands' own
// variables, not copies, and the shifts that come back are not kept. A missing block counts as
// nothing to do and returns 0.
int QMD_AlignVars(QMD *a, QMD *b)
{
    if (!a || !b)
        return 0;
    for (int v = 0; v < a->nvars && v < b->nvars; v++) {
        float shifts[6];
        if (DBAlignQuadVar(a->vars[v], b->vars[v], shifts) != 0)
            return -1;
    }
    return 0;
}

// Combines a and b into result, taking the mesh and header from a. A null argument returns 0 and
// leaves result alone.
int MWD_arithop_MWD(int op, MWD *result, MWD *a, MWD *b)
{
    if (!result || !a || !b)
        return 0;
    // The counts must agree before the loops below, which index b's block arrays with a's counts.
    if (a->nqmesh != b->nqmesh || a->numesh != b->numesh) {
        ErrorMsg("Cannot perform MWD arithmetic operation. Non-conformable operands");
        return -1;
    }
    if (a->npmesh != b->npmesh) {
        ErrorMsg("Cannot perform MWD arithmetic operation. Non-conformable operation.");
        return -1;
    }
    // All blocks of the three kinds are compared before each_kind starts, so operands that do not
    // conform are refused before result is written at all.
    for (int i = 0; i < a->nqmesh; i++)
        if (QMD_Equiv(a->qmd[i], b->qmd[i]) != 0)
            return -1;
    for (int i = 0; i < a->numesh; i++)
        if (UMD_Equiv(a->umd[i], b->umd[i]) != 0)
            return -1;
    for (int i = 0; i < a->npmesh; i++)
        if (PMD_Equiv(a->pmd[i], b->pmd[i]) != 0)
            return -1;
    int r = each_kind(
        result, a,
        [&](QMD *o, QMD *x, int i) {
            // y is non-null here: record_op calls this only for a non-null x, and QMD_Equiv has
            // refused pairs with just one null block. It has also required equal variable counts,
            // so y->vars[v] stays in range.
            QMD *y = b->qmd[i];
            // Alignment has to precede block_op, which reads the variables' values. If it fails,
            // the new result block has no copies made into it yet.
            if (QMD_AlignVars(x, y) != 0)
                return -1;
            return block_op<QuadKind>(o, x, [&](DBquadvar *ov, int v) { return DBQV_arithop_DBQV(op, ov, x->vars[v], y->vars[v]); });
        },
        [&](UMD *o, UMD *x, int i) {
            UMD *y = b->umd[i];
            // This kind spells out its loop instead of using block_op because each pair is aligned
            // just before it is combined. It also stops at the first failing variable, where
            // block_op would go on to the next.
            if (start_block<UcdKind>(o, x) != 0)
                return -1;
            for (int v = 0; v < x->nvars; v++) {
                if (DBUV_align(x->vars[v], y->vars[v], x->mesh) != 0)
                    return -1;
                if (DBUV_arithop_DBUV(op, o->vars[v], x->vars[v], y->vars[v]) != 0)
                    return -1;
            }
            return 0;
        },
        [&](PMD *o, PMD *x, int i) {
            PMD *y = b->pmd[i];
            return block_op<PointKind>(o, x, [&](DBmeshvar *ov, int v) { return DBPV_arithop_DBPV(op, ov, x->vars[v], y->vars[v]); });
        });
    // The extents are recomputed whatever r is. The operands are included because the alignment
    // calls were given their own variables to work on.
    MWD_CalcExtents(result);
    MWD_CalcExtents(a);
    MWD_CalcExtents(b);
    return r;
}

int MWD_arithop_const(int op, MWD *result, MWD *a, const void *value, int value_type, int left_type)
{
    if (!result || !a)
        return 0;
    // value is an untyped pointer read according to value_type, so an unknown type is refused
    // here, before result is touched.
    if (value_type != EVT_INT && value_type != EVT_FLOAT) {
        ErrorMsg("(MWD_arithop_const) Unknown operand data type");
        return -1;
    }
    int r = each_kind(
        result, a,
        [&](QMD *o, QMD *x, int) {
            return block_op<QuadKind>(o, x, [&](DBquadvar *ov, int v) {
                return DBQV_arithop_const(op, ov, x->vars[v], value, value_type, left_type);
            });
        },
        [&](UMD *o, UMD *x, int) {
            // left_type is tested per UCD block, so records without such blocks never meet this
            // check. When it does fail, the quad blocks of result have already been computed.
            if (left_type != 1 && left_type != 2 && left_type != EXPR_DATA_LEFT) {
                ErrorMsg("(UMWD_arithop_const) Invalid operand data type");
                return -1;
            }
            return block_op<UcdKind>(o, x, [&](DBucdvar *ov, int v) {
                return DBUV_arithop_const(op, ov, x->vars[v], value, value_type, left_type);
            });
        },
        [&](PMD *o, PMD *x, int) {
            return block_op<PointKind>(o, x, [&](DBmeshvar *ov, int v) {
                return DBPV_arithop_const(op, ov, x->vars[v], value, value_type, left_type);
            });
        });
    MWD_CalcExtents(result);
    MWD_CalcExtents(a);
    return r;
}

// Each result variable is computed from the variable with the same index in a. A null argument
// returns 0 with result untouched.
int MWD_mathfn(int op, MWD *result, MWD *a)
{
    if (!result || !a)
        return 0;
    return each_kind(
        result, a,
        [&](QMD *o, QMD *x, int) { return block_op<QuadKind>(o, x, [&](DBquadvar *ov, int v) { return DBQV_mathfn(op, ov, x->vars[v]); }); },
        [&](UMD *o, UMD *x, int) { return block_op<UcdKind>(o, x, [&](DBucdvar *ov, int v) { return DBUV_mathfn(op, ov, x->vars[v]); }); },
        [&](PMD *o, PMD *x, int) { return block_op<PointKind>(o, x, [&](DBmeshvar *ov, int v) { return DBPV_mathfn(op, ov, x->vars[v]); }); });
}

// Applies a data operator to each variable of a. The second operand may be null, and then the
// per-variable functions receive a null second variable. A null result or a returns 0.
int MWD_dataop(int op, MWD *result, MWD *a, MWD *b)
{
    if (!result || !a)
        return 0;
    // The test looks at the point block count of the whole record, so a single point block refuses
    // a derivative even when quad or UCD blocks are present. start_record still leaves result with
    // a header and no blocks.
    if (a->npmesh > 0 && op != EXP_MAG && op != EXP_DOT) {
        // Point blocks have no derivatives; mag and dot need none.
        start_record(result, a);
        ErrorMsg("(MWD_dataop) -- Point data have no derivatives.");
        return -1;
    }
    int r = each_kind(
        result, a,
        [&](QMD *o, QMD *x, int i) {
            // Nothing has compared the two records here, so both the block and the variable index
            // are checked against b. With three quad blocks in a and two in b, block 2 gets a null
            // y and thus null second variables.
            QMD *y = b && i < b->nqmesh ? b->qmd[i] : nullptr;
            return block_op<QuadKind>(o, x, [&](DBquadvar *ov, int v) {
                DBquadvar *bv = y && v < y->nvars ? y->vars[v] : nullptr;
                // The mesh passed is the result block's own copy, which start_block makes before
                // block_op calls this function.
                return DBQV_dataop(op, ov, x->vars[v], bv, o->mesh);
            });
        },
        [&](UMD *o, UMD *x, int i) {
            UMD *y = b && i < b->numesh ? b->umd[i] : nullptr;
            return block_op<UcdKind>(o, x, [&](DBucdvar *ov, int v) {
                DBucdvar *bv = y && v < y->nvars ? y->vars[v] : nullptr;
                return DBUV_dataop(op, ov, x->vars[v], bv, o->mesh);
            });
        },
        [&](PMD *o, PMD *x, int i) {
            PMD *y = b && i < b->npmesh ? b->pmd[i] : nullptr;
            return block_op<PointKind>(o, x, [&](DBmeshvar *ov, int v) {
                DBmeshvar *av = x->vars[v];
                DBmeshvar *bv = y && v < y->nvars ? y->vars[v] : nullptr;
                // A dot product needs a second value for each component of the first. With
                // av->nvals of 3, a second variable of 2 components fails, while one of 4 passes
                // and the count given to array_magdot is still 3.
                if (op == EXP_DOT && (!bv || bv->nvals < av->nvals))
                    return -1;
                // The header copy comes first because the lines after it replace parts of it:
                // whatever the component count and type of av, the result is one float component
                // with av->nels values in a new array.
                PV_CopyHeader(ov, av);
                ov->datatype = DB_FLOAT;
                ov->nvals = 1;
                ov->vals = mwd_float_arrays(1, av->nels);
                char name[8];
                exptree_opname(op, name);
                // The result is named after the operator with the operand in parentheses; an
                // operand without a name gives empty parentheses.
                ov->name = mwd_strdup(mwd_format("%s(%s)", name, av->name ? av->name : "").c_str());
                return array_magdot(op, static_cast<float *>(ov->vals[0]), av->vals, bv ? bv->vals : nullptr,
                                    av->nvals, av->nels);
            });
        });
    // Extents are computed only for a complete result, unlike the arithmetic functions above,
    // which do it in either case.
    if (r == 0)
        MWD_CalcExtents(result);
    return r;
}

namespace {

// Pairs of variables that an in-place operation can combine: float values
// of one count, components alike, and quad variables of one layout.
bool same_shape(const DBquadvar *a, const DBquadvar *b)
{
    // Equal element counts alone are not enough. A 4 by 3 grid has 12 values whether its strides
    // are 1 and 4 or 3 and 1, yet value 1 lies at a different grid point in each, so dims, align
    // and stride must agree too.
    if (a->nels != b->nels || a->nvals != b->nvals || a->ndims != b->ndims || a->datatype != DB_FLOAT ||
        b->datatype != DB_FLOAT)
        return false;
    for (int d = 0; d < 3; d++)
        if (a->dims[d] != b->dims[d] || a->align[d] != b->align[d] || a->stride[d] != b->stride[d])
            return false;
    return true;
}
bool same_shape(const DBucdvar *a, const DBucdvar *b)
{
    // Centering is compared as well, since node values and zone values can happen to have the same
    // count.
    return a->nels == b->nels && a->nvals == b->nvals && a->centering == b->centering && a->datatype == DB_FLOAT &&
           b->datatype == DB_FLOAT;
}
bool same_shape(const DBmeshvar *a, const DBmeshvar *b)
{
    return a->nels == b->nels && a->nvals == b->nvals && a->datatype == DB_FLOAT && b->datatype == DB_FLOAT;
}

// The caller must have compared the block counts first, because n is used for both arrays. Two
// null blocks in the same slot do not match here, although the Equiv functions accept them; an n
// of 0 matches.
template <typename Block>
bool blocks_match(Block *const *a, Block *const *b, int n)
{
    for (int i = 0; i < n; i++) {
        if (!a[i] || !b[i] || a[i]->nvars != b[i]->nvars)
            return false;
        for (int v = 0; v < a[i]->nvars; v++)
            if (!same_shape(a[i]->vars[v], b[i]->vars[v]))
                return false;
    }
    return true;
}

// fn(var, index) over every variable of every block; -1 when one failed.
template <typename Fn>
int each_var(MWD *a, Fn fn)
{
    // Or-ing in -1 sets all bits, so one failure keeps r at -1 while the remaining variables are
    // still visited. Null blocks are skipped by the loop condition.
    int r = 0;
    for (int i = 0; i < a->nqmesh; i++)
        for (int v = 0; a->qmd[i] && v < a->qmd[i]->nvars; v++)
            r |= fn(a->qmd[i]->vars[v], 'q', i, v) != 0 ? -1 : 0;
    for (int i = 0; i < a->numesh; i++)
        for (int v = 0; a->umd[i] && v < a->umd[i]->nvars; v++)
            r |= fn(a->umd[i]->vars[v], 'u', i, v) != 0 ? -1 : 0;
    for (int i = 0; i < a->npmesh; i++)
        for (int v = 0; a->pmd[i] && v < a->pmd[i]->nvars; v++)
            r |= fn(a->pmd[i]->vars[v], 'p', i, v) != 0 ? -1 : 0;
    return r;
}

}  // namespace

// Writes the result over a's own values. Returns 1 when done, -1 on failure, and 0 when the
// records do not suit this method, in which case a is unchanged and the caller can build a
// separate result instead. Note that 0 means success in MWD_arithop_MWD.
int MWD_arithop_MWD_inplace(int op, MWD *a, MWD *b)
{
    // The order of these tests matters: blocks_match reads both block arrays with a's counts, so
    // the counts have to be found equal first.
    if (!a || !b || a == b || a->nqmesh != b->nqmesh || a->numesh != b->numesh || a->npmesh != b->npmesh ||
        !blocks_match(a->qmd, b->qmd, a->nqmesh) || !blocks_match(a->umd, b->umd, a->numesh) ||
        !blocks_match(a->pmd, b->pmd, a->npmesh))
        return 0;
    // blocks_match has looked only at the variables' layout, not at the meshes. These tests run
    // before the first value is overwritten, so a mismatch returns -1 with a's values as they
    // were.
    for (int i = 0; i < a->nqmesh; i++)
        if (QMD_Equiv(a->qmd[i], b->qmd[i]) != 0)
            return -1;
    for (int i = 0; i < a->numesh; i++)
        if (UMD_Equiv(a->umd[i], b->umd[i]) != 0)
            return -1;
    for (int i = 0; i < a->npmesh; i++)
        if (PMD_Equiv(a->pmd[i], b->pmd[i]) != 0)
            return -1;
    int r = each_var(a, [&](auto *var, char kind, int i, int v) {
        using Var = std::remove_pointer_t<decltype(var)>;
        // The lambda is instantiated once for each variable type, and if constexpr drops the other
        // branches, whose pointer types could not be assigned to other. The indexes are valid for
        // b because blocks_match has required equal counts.
        Var *other;
        if constexpr (std::is_same<Var, DBquadvar>::value)
            other = b->qmd[i]->vars[v];
        else if constexpr (std::is_same<Var, DBucdvar>::value)
            other = b->umd[i]->vars[v];
        else
            other = b->pmd[i]->vars[v];
        (void)kind;
        // var is passed both as destination and as first operand. There is no alignment step as in
        // MWD_arithop_MWD; same_shape has already demanded equal layout for quad variables and
        // equal centering for UCD ones.
        if constexpr (std::is_same<Var, DBquadvar>::value)
            return DBQV_arithop_DBQV(op, var, var, other);
        else if constexpr (std::is_same<Var, DBucdvar>::value)
            return DBUV_arithop_DBUV(op, var, var, other);
        else
            return DBPV_arithop_DBPV(op, var, var, other);
    });
    MWD_CalcExtents(a);
    // A result of -1 from this point does not mean a is unchanged: each_var goes on after a
    // failure, so other variables may already hold new values.
    return r == 0 ? 1 : -1;
}

// Uses the same codes as MWD_arithop_MWD_inplace: 1 done, 0 not applicable with a unchanged, -1
// failed. An unsupported value type gives 0 without a message; MWD_arithop_const is the one that
// reports it.
int MWD_arithop_const_inplace(int op, MWD *a, const void *value, int value_type, int left_type)
{
    if (!a || (value_type != EVT_INT && value_type != EVT_FLOAT))
        return 0;
    bool all_float = true;
    // This first pass only reads. One variable that is not float rules out the whole record, which
    // has to be known before the second pass starts overwriting values.
    each_var(a, [&](auto *var, char, int, int) {
        all_float = all_float && var->datatype == DB_FLOAT;
        return 0;
    });
    if (!all_float || (a->numesh > 0 && left_type != 1 && left_type != 2 && left_type != EXPR_DATA_LEFT))
        return 0;
    int r = each_var(a, [&](auto *var, char, int, int) {
        using Var = std::remove_pointer_t<decltype(var)>;
        if constexpr (std::is_same<Var, DBquadvar>::value)
            return DBQV_arithop_const(op, var, var, value, value_type, left_type);
        else if constexpr (std::is_same<Var, DBucdvar>::value)
            return DBUV_arithop_const(op, var, var, value, value_type, left_type);
        else
            return DBPV_arithop_const(op, var, var, value, value_type, left_type);
    });
    MWD_CalcExtents(a);
    return r == 0 ? 1 : -1;
}

// Joins the variables of several records, block by block, into a record that starts from the
// header of mwds[0], then hands it to MWD_MergeComponents. The status is -1 with a null return
// when there is no first record, otherwise 0.
MWD *MWD_Merge(MWD **mwds, int count, int *status)
{
    if (count <= 0 || !mwds || !mwds[0]) {
        *status = -1;
        return nullptr;
    }
    MWD *out = MWD_New();
    MWD_CopyHeader(out, mwds[0]);
    auto merge = [&](auto **blocks, int nblocks, auto get_other, auto copy_var, auto alloc) {
        for (int b = 0; b < nblocks; b++) {
            auto *blk = blocks[b];
            if (!blk)
                continue;
            // The slots are counted first so the array can be allocated once. Three records with
            // one variable each in this block give a total of 3, and n reaches 3 after the copies.
            int total = blk->nvars;
            for (int m = 1; m < count; m++) {
                auto *ob = get_other(mwds[m], b);
                total += ob ? ob->nvars : 0;
            }
            using VarPtr = std::remove_reference_t<decltype(blk->vars[0])>;
            VarPtr *vars = mwd_new_array<VarPtr>(total > 0 ? total : 1);
            int n = 0;
            // Variables already in the block move over by pointer, while those of the later
            // records are copied, so those records keep their own. The order is by record, then by
            // variable within the record.
            for (int v = 0; v < blk->nvars; v++)
                vars[n++] = blk->vars[v];
            for (int m = 1; m < count; m++) {
                auto *ob = get_other(mwds[m], b);
                for (int v = 0; ob && v < ob->nvars; v++) {
                    VarPtr nv = alloc();
                    copy_var(nv, ob->vars[v]);
                    vars[n++] = nv;
                }
            }
            // Only the old pointer array is freed. The variables it pointed to now belong to the
            // new array, so this has to follow the loop that moved them.
            std::free(blk->vars);
            blk->vars = vars;
            blk->nvars = n;
        }
    };
    // The block getter returns null past the end of a record, so one with fewer blocks adds
    // nothing there. Blocks beyond those of the first record are not visited.
    merge(out->qmd, out->nqmesh, [](MWD *m, int b) { return b < m->nqmesh ? m->qmd[b] : nullptr; },
          [](DBquadvar *d, DBquadvar *s) { QV_Copy(d, s); }, [] { return mwd_checked(DBAllocQuadvar()); });
    merge(out->umd, out->numesh, [](MWD *m, int b) { return b < m->numesh ? m->umd[b] : nullptr; },
          [](DBucdvar *d, DBucdvar *s) { UV_Copy(d, s); }, [] { return mwd_checked(DBAllocUcdvar()); });
    merge(out->pmd, out->npmesh, [](MWD *m, int b) { return b < m->npmesh ? m->pmd[b] : nullptr; },
          [](DBmeshvar *d, DBmeshvar *s) { DBCopyPointVar(d, s); }, [] { return mwd_checked(DBAllocMeshvar()); });
    MWD_MergeComponents(out);
    *status = 0;
    return out;
}

// ---------------------------------------------------------------------------
// Coordinate, component, constant and displacement operators.

int MWD_Coord(MWD *mwd, int axis)
{
    // A missing record returns 1, and otherwise the first nonzero code from a block is passed on.
    // Blocks handled before that failure have already been processed; null blocks are skipped.
    if (!mwd)
        return 1;
    for (int b = 0; b < mwd->nqmesh; b++)
        if (mwd->qmd[b])
            if (int r = QMD_CoordVar(mwd->qmd[b], axis))
                return r;
    for (int b = 0; b < mwd->numesh; b++)
        if (mwd->umd[b])
            if (int r = UMD_CoordVar(mwd->umd[b], axis))
                return r;
    for (int b = 0; b < mwd->npmesh; b++)
        if (mwd->pmd[b])
            if (int r = PM_Coord(mwd->pmd[b], axis))
                return r;
    return 0;
}

// Returns 0 when the meshes agree, 1 when a record is missing or the block counts differ, and 2
// when a block is missing or its mesh differs. Unlike the Equiv functions, it refuses a slot that
// is null in both records, and MWD_DispCoord relies on that to use the blocks without testing
// them.
int MWD_MeshesConform(const MWD *a, const MWD *b)
{
    if (!a || !b || a->nqmesh != b->nqmesh || a->numesh != b->numesh || a->npmesh != b->npmesh)
        return 1;
    for (int i = 0; i < a->nqmesh; i++)
        if (!a->qmd[i] || !b->qmd[i] || QM_Compare(a->qmd[i]->mesh, b->qmd[i]->mesh) != 0)
            return 2;
    for (int i = 0; i < a->numesh; i++)
        if (!a->umd[i] || !b->umd[i] || UM_Compare(a->umd[i]->mesh, b->umd[i]->mesh) != 0)
            return 2;
    for (int i = 0; i < a->npmesh; i++)
        if (!a->pmd[i] || !b->pmd[i] || PM_Conform(a->pmd[i], b->pmd[i]) != 0)
            return 2;
    return 0;
}

// Displaces the mesh of mwd in place by the values in vmwd, block by block. Returns 0 on success;
// failures found by the checks come back as 1 before any block is changed.
int MWD_DispCoord(MWD *mwd, MWD *vmwd)
{
    // The dimension is taken from the first block of the first kind that has a mesh there, trying
    // quad, UCD and point in turn. It stays -1 when none is found, which the test below reports.
    int a = -1;
    if (mwd && mwd->nqmesh > 0 && mwd->qmd[0] && mwd->qmd[0]->mesh)
        a = mwd->qmd[0]->mesh->nspace;
    else if (mwd && mwd->numesh > 0 && mwd->umd[0] && mwd->umd[0]->mesh)
        a = mwd->umd[0]->mesh->ndims;
    else if (mwd && mwd->npmesh > 0 && mwd->pmd[0] && mwd->pmd[0]->mesh)
        a = mwd->pmd[0]->mesh->ndims;
    if (a < 0) {
        ErrorMsg("(DISPCOORD) - First argument invalid");
        return 1;
    }
    int b = -1;
    if (vmwd && vmwd->nqmesh > 0 && vmwd->qmd[0] && vmwd->qmd[0]->nvars > 0)
        b = vmwd->qmd[0]->vars[0]->nvals;
    else if (vmwd && vmwd->numesh > 0 && vmwd->umd[0] && vmwd->umd[0]->nvars > 0)
        b = vmwd->umd[0]->vars[0]->nvals;
    else if (vmwd && vmwd->npmesh > 0 && vmwd->pmd[0] && vmwd->pmd[0]->nvars > 0)
        b = vmwd->pmd[0]->vars[0]->nvals;
    if (b < 0) {
        ErrorMsg("(DISPCOORD) - Second argument invalid");
        return 1;
    }
    // The vector needs one component for each mesh dimension: a 3-dimensional mesh with a
    // 2-component variable stops here. Only the first blocks were measured for this.
    if (a != b) {
        ErrorMsg("(DISPCOORD) - The number of components in the second argument did\n"
                 "not match the dimensionality of the mesh in the first.");
        return 1;
    }
    if (MWD_MeshesConform(mwd, vmwd) != 0) {
        ErrorMsg("(DISPCOORD) - The meshes are not conforming.");
        return 1;
    }
    // r is part of all three loop conditions, so a failure in one kind also keeps the later kinds
    // from starting.
    int r = 0;
    for (int i = 0; r == 0 && i < mwd->nqmesh; i++)
        r = QMD_DispCoord(mwd->qmd[i], vmwd->qmd[i]);
    for (int i = 0; r == 0 && i < mwd->numesh; i++)
        r = UMD_DispCoord(mwd->umd[i], vmwd->umd[i]);
    for (int i = 0; r == 0 && i < mwd->npmesh; i++)
        r = PM_DispCoord(mwd->pmd[i], vmwd->pmd[i]);
    // Runs after a failure too, since earlier blocks may already have been displaced.
    MWD_CalcExtents(mwd);
    return r;
}

namespace {
// Reduces a block in place to one component of its first variable. Returns 1 for a null block, a
// block with no first variable, or an index outside 0 to nvals - 1; these tests come before
// anything is freed.
template <typename Block, typename Var>
int keep_component(Block *blk, int index, void (*free_var)(Var *))
{
    if (!blk || blk->nvars < 1 || !blk->vars[0])
        return 1;
    Var *v = blk->vars[0];
    if (index < 0 || index >= v->nvals)
        return 1;
    for (int i = 1; i < blk->nvars; i++)
        free_var(blk->vars[i]);
    blk->nvars = 1;
    // The kept pointer is saved and moved to slot 0 only after the others are released. For index
    // 2 of 3, components 0 and 1 are released and slot 0 takes the third array; slot 2 still holds
    // the same pointer but falls outside the new count.
    void *kept = v->vals[index];
    for (int c = 0; c < v->nvals; c++)
        if (c != index)
            mwd_release_values(v->vals[c]);
    v->vals[0] = kept;
    // The condition is resolved at compile time because a variable type without mixvals could not
    // compile this branch. Mixed values go through the same steps so that they stay paired with
    // the kept component.
    if constexpr (mwd_has_mixvals<Var>) {
        if (v->mixlen > 0 && v->mixvals) {
            void *km = v->mixvals[index];
            for (int c = 0; c < v->nvals; c++)
                if (c != index)
                    mwd_release_values(v->mixvals[c]);
            v->mixvals[0] = km;
        }
    }
    // Set last, because both release loops above need the old component count.
    v->nvals = 1;
    return 0;
}
}  // namespace

// Keeps the given component in every block. A null block counts as an error here, where MWD_Coord
// skips it, and blocks before the failing one have already been reduced.
int MWD_Comp(MWD *mwd, int index)
{
    if (!mwd)
        return 1;
    for (int b = 0; b < mwd->nqmesh; b++)
        if (keep_component(mwd->qmd[b], index, mwd_free_quadvar))
            return 1;
    for (int b = 0; b < mwd->numesh; b++)
        if (keep_component(mwd->umd[b], index, mwd_free_ucdvar))
            return 1;
    for (int b = 0; b < mwd->npmesh; b++)
        if (keep_component(mwd->pmd[b], index, mwd_free_meshvar))
            return 1;
    return 0;
}

// Passes the same values and count to each non-null block and returns the first nonzero code. The
// zonal choice goes to quad and UCD blocks only; the point call takes no such argument.
int MWD_Const(MWD *mwd, int zonal, const float *values, int count)
{
    if (!mwd)
        return 1;
    for (int b = 0; b < mwd->nqmesh; b++)
        if (mwd->qmd[b])
            if (int r = QM_CreateConst(mwd->qmd[b], zonal, values, count))
                return r;
    for (int b = 0; b < mwd->numesh; b++)
        if (mwd->umd[b])
            if (int r = UM_CreateConst(mwd->umd[b], zonal, values, count))
                return r;
    for (int b = 0; b < mwd->npmesh; b++)
        if (mwd->pmd[b])
            if (int r = PM_CreateConst(mwd->pmd[b], values, count))
                return r;
    return 0;
}
