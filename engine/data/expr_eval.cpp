// Expression evaluation: a tree becomes an integer, a float or multi-block
// data.  Database variables and nested defvars are fetched, constants and
// data combined, vector-calculus and mesh operators applied, and every
// failure is reported once and passed up to the root.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_points.h"

// These two bracket the evaluation of one tree. proc_exptree pairs them through its Level object,
// and exptree_eval_depth() is read after the second call to tell whether the outermost tree has
// ended.
int expr_eval_enter(const ExpNode *tree);
void expr_eval_leave(void);

namespace {

// No value and no failure: status is 0 and kind is EVAL_NONE. A missing operand evaluates to this,
// and arith and mathfn pass it on without a message.
EvalResult none() { return EvalResult{0, 0.0f, nullptr, EVAL_NONE, 0}; }
// Status 1 is the ordinary failure. Status -2 is kept apart on its way up, so a node that rewrites
// a status has to preserve it.
EvalResult failure(int status = 1) { return EvalResult{0, 0.0f, nullptr, EVAL_NONE, status}; }
// A null record is allowed here: the kind is then EVAL_DATA with nothing behind it, so consumers
// test the kind and the pointer separately.
EvalResult data(MWD *m) { return EvalResult{0, 0.0f, m, EVAL_DATA, 0}; }

// Clearing the pointer makes a second call harmless. Nodes rely on that: they release an operand
// after an operation that may already have emptied its slot.
void release(EvalResult &r)
{
    if (r.mwd)
        MWD_Free(r.mwd);
    r.mwd = nullptr;
}

// Releases an operand when a failed allocation unwinds the node that holds
// it; on every other way out the node has released it or handed it on.
class ReleasedIfUnwound {
  public:
    // The count of exceptions in flight is stored, not a plain yes or no, so a guard built while
    // another exception is already unwinding still recognises a new one.
    explicit ReleasedIfUnwound(EvalResult &r) : r_(r), before_(std::uncaught_exceptions()) {}
    ~ReleasedIfUnwound()
    {
        // The record can't be freed unconditionally: after "return A;" the local A still holds the
        // pointer that the caller has just received.
        if (std::uncaught_exceptions() > before_)
            release(r_);
    }
    ReleasedIfUnwound(const ReleasedIfUnwound &) = delete;
    ReleasedIfUnwound &operator=(const ReleasedIfUnwound &) = delete;

  private:
    // Held by reference, so the guard sees what the operand holds at the end, including a pointer
    // cleared or assigned after the guard was built. It must be declared after its operand.
    EvalResult &r_;
    int before_;
};

// An index past the end gives null, so a node with too few leaves or children reads as one with
// absent arguments.
const ExpLeaf *L(const ExpNode *n, int i) { return i < n->nleaves ? n->leaves[i] : nullptr; }
const ExpNode *C(const ExpNode *n, int i) { return i < n->nchildren ? n->children[i] : nullptr; }

// A leaf that does not hold a tree gives null, which proc_exptree turns into none(): an absent
// argument is no value, not a failure.
const ExpNode *tree_of(const ExpLeaf *leaf)
{
    return leaf && leaf->id == LEAF_TREE && leaf->type == EXPR_LEAF_NODE ? static_cast<const ExpNode *>(leaf->value.ptr)
                                                                         : nullptr;
}

EvalResult eval_leaf(const ExpLeaf *leaf) { return proc_exptree(tree_of(leaf)); }

const int *ints_of(const ExpLeaf *l) { return leaf_ints(l); }
const float *floats_of(const ExpLeaf *l) { return leaf_floats(l); }

// Two-operand arithmetic on evaluated operands.
EvalResult arith(int op, EvalResult &A, EvalResult &B)
{
    EvalResult r = none();
    MWD *out = nullptr;
    int rc = 0;
    if (A.kind == EVAL_NONE || B.kind == EVAL_NONE)
        return none();
    if (A.kind == EVAL_INT && B.kind == EVAL_INT) {
        r.kind = EVAL_INT;
        int_arithop_int(op, A.ival, B.ival, &r.ival);
    } else if (A.kind == EVAL_INT && B.kind == EVAL_FLOAT) {
        r.kind = EVAL_FLOAT;
        // The float is passed first whichever side it stood on, and the order argument restores
        // the sides: 1 means the integer was on the left. For 2 / 0.5 the call gets 0.5, 2 and 1,
        // and divides 2 by 0.5.
        float_arithop_int(op, B.fval, A.ival, 1, &r.fval);
    } else if (A.kind == EVAL_FLOAT && B.kind == EVAL_INT) {
        r.kind = EVAL_FLOAT;
        float_arithop_int(op, A.fval, B.ival, 2, &r.fval);
    } else if (A.kind == EVAL_FLOAT && B.kind == EVAL_FLOAT) {
        r.kind = EVAL_FLOAT;
        float_arithop_float(op, A.fval, B.fval, &r.fval);
    } else if (A.kind == EVAL_DATA || B.kind == EVAL_DATA) {
        // The operands are this node's own temporaries: when the shapes
        // allow, the result is computed into the data operand's arrays
        // instead of new ones.
        bool both = A.kind == EVAL_DATA && B.kind == EVAL_DATA;
        // With one data operand, D is that one and K the scalar, whichever side they came from.
        // With two, D and K are not used for the calculation, since both calls then take A.mwd and
        // B.mwd.
        EvalResult &D = A.kind == EVAL_DATA ? A : B;
        EvalResult &K = A.kind == EVAL_DATA ? B : A;
        const void *value = K.kind == EVAL_INT ? static_cast<const void *>(&K.ival) : &K.fval;
        int type = K.kind == EVAL_INT ? EVT_INT : EVT_FLOAT;
        // Remembers the side of the scalar, which D and K have lost. For a data value of 5 and the
        // scalar 3, EXPR_DATA_LEFT makes a subtraction 5 - 3 = 2, while the scalar's own type
        // makes it 3 - 5 = -2.
        int left = A.kind == EVAL_DATA ? EXPR_DATA_LEFT : type;
        // A kept value array of the operand written into is only read: the
        // result goes into a new array beside it (ops_arith.cpp), so that
        // a definition of a kept field never copies it first.
        int in_place = both ? MWD_arithop_MWD_inplace(op, A.mwd, B.mwd)
                            : MWD_arithop_const_inplace(op, D.mwd, value, type, left);
        // 1 means the result is already in the operand's record, a negative value is a failure,
        // and anything else means that a new record has to be made below.
        if (in_place == 1) {
            r = data(D.mwd);
            // The record now belongs to the result. Without this the calling node, which releases
            // both operands afterwards, would free the value it is about to return.
            D.mwd = nullptr;
        } else if (in_place < 0) {
            rc = -1;
        } else {
            rc = both ? mwd_arithop_mwd(op, A.mwd, B.mwd, &out) : mwd_arithop_const(op, D.mwd, value, type, left, &out);
            // When an operand has no record, the call succeeds and leaves out null, so the result
            // is data without a record.
            r = data(out);
        }
    } else {
        ErrorMsg("(proc_exptree) Invalid arithmetic op");
        return failure();
    }
    if (rc != 0) {
        release(r);
        return failure();
    }
    return r;
}

// A math function of an evaluated operand.
EvalResult mathfn(int op, EvalResult &A)
{
    if (A.kind == EVAL_INT || A.kind == EVAL_FLOAT) {
        // The result is a float for an integer operand too. constant_mathfn has already reported
        // the codes it knows, so no message is added here.
        EvalResult r = none();
        r.kind = EVAL_FLOAT;
        int rc = A.kind == EVAL_INT ? constant_mathfn(op, &A.ival, EVT_INT, &r.fval, EVT_FLOAT)
                                    : constant_mathfn(op, &A.fval, EVT_FLOAT, &r.fval, EVT_FLOAT);
        if (rc == 53 || rc == -1)
            return failure();
        return r;
    }
    if (A.kind == EVAL_DATA) {
        MWD *out = nullptr;
        if (mwd_mathfn(op, A.mwd, &out) != 0)
            return failure();
        return data(out);
    }
    return none();
}

bool ok(const EvalResult &r) { return r.status == 0; }

// A failed node: both operand slots released, the message (if any) said.
EvalResult fail_both(EvalResult &A, EvalResult &B, const char *message = nullptr)
{
    if (message)
        ErrorMsg(message);
    release(A);
    release(B);
    return failure();
}

// Declared early because proc_exptree and eval_node call each other: one handles entry, exit and
// clean-up around a tree, the other chooses the work by node type.
EvalResult eval_node(const ExpNode *n);

// The values of the defined variables met so far in the evaluation under
// way (from its outermost tree to its end): a definition that several
// terms reach, directly or through other definitions, is evaluated once,
// and every use gets a copy of its value.  The value depends on the
// definition (its tree, which is the window's or the global one) and on
// whether materials are read.
struct KeptValue {
    // Compared by address, so an entry has a meaning only as long as this tree stays allocated.
    const ExpNode *tree;
    int needs_mats;
    // The list owns this record. Users get copies, and forget_kept_values frees it.
    EvalResult value;
};
// Filled by defvar_eval while an evaluation is under way and emptied by proc_exptree when the
// depth is back at 0, or by defvar_forget_values.
std::vector<KeptValue> kept_values;
// Counts definitions whose tree was really evaluated; values taken from kept_values or from the
// data cache do not raise it.
long defvar_trees_evaluated = 0;

// An evaluation whose value the data cache may keep; one that ends
// without its value is forgotten.
class CacheEvaluation {
  public:
    // Opens an evaluation in the cache. The mark obtained here is handed back once, either by
    // keep() or by the destructor. The name is stored as a pointer and must outlive the object.
    CacheEvaluation(const char *name, int mats) : name_(name), mats_(mats), mark_(mwd_cache_begin_defvar()) {}
    ~CacheEvaluation()
    {
        // Reached after a scalar result, a failure or an exception: the mark is closed with a null
        // value.
        if (!done_)
            mwd_cache_keep_defvar(mark_, name_, mats_, nullptr);
    }
    CacheEvaluation(const CacheEvaluation &) = delete;
    CacheEvaluation &operator=(const CacheEvaluation &) = delete;
    MWD *keep(MWD *value)
    {
        // Set before the call, so that an exception thrown by the store does not make the
        // destructor hand back the same mark a second time.
        done_ = true;
        return mwd_cache_keep_defvar(mark_, name_, mats_, value);
    }

  private:
    const char *name_;
    int mats_;
    long mark_;
    bool done_ = false;
};

// The definitions being evaluated now, the outermost first.
std::vector<const ExpNode *> defs_evaluated;

// The records must be released first, because clearing the vector drops the pointers without
// freeing what they point to.
void forget_kept_values()
{
    for (KeptValue &k : kept_values)
        release(k.value);
    kept_values.clear();
}

// A copy of a kept value; false when there is none (or it cannot be
// copied).
bool kept_value(const ExpNode *tree, int needs_mats, EvalResult *out)
{
    for (const KeptValue &k : kept_values) {
        if (k.tree != tree || k.needs_mats != needs_mats)
            continue;
        *out = k.value;
        // Scalars have no record, so the plain copy of the structure is enough. Failures and empty
        // data also end here, which lets a definition that failed once give its status again
        // without a second evaluation and message.
        if (!k.value.mwd)
            return true;
        // A real copy is needed because nodes write into their operands, as arith and the
        // coordinate operators do; a shared record would change the kept value. If copying fails,
        // the caller overwrites *out with a value found or computed anew.
        out->mwd = MWD_Copy(k.value.mwd);
        return out->mwd != nullptr;
    }
    return false;
}

// Stores a copy of r, whatever its status, and leaves r with the caller.
void keep_value(const ExpNode *tree, int needs_mats, const EvalResult &r)
{
    // Room is made before the record is copied: if this allocation throws, no copy exists yet that
    // could leak, and the push_back below needs no new memory. The capacity grows from 0 to 1,
    // then 3, then 7 or more.
    if (kept_values.size() == kept_values.capacity())
        kept_values.reserve(2 * kept_values.size() + 1);
    EvalResult copy = r;
    // Without a copy nothing is kept, and the next use of the definition looks elsewhere or
    // evaluates it again.
    if (r.mwd && !(copy.mwd = MWD_Copy(r.mwd)))
        return;
    kept_values.push_back(KeptValue{tree, needs_mats, copy});
}

}  // namespace

// ---------------------------------------------------------------------------
// Mesh-operator nodes: the operators apply them (expr_set_operators).

namespace {
// Frees the record before failing, because a mesh operator owns its operand and eval_node has
// already cleared its own pointer.
MWD *no_meshop(int, MWD *mwd, const ExpLeaf *)
{
    ErrorMsg("(mwd_meshop) -- No mesh operators are available.");
    MWD_Free(mwd);
    return nullptr;
}
// Unlike no_meshop it leaves the record alone: after a failed call the RESRAD node still owns its
// operand and releases it.
int no_resrad(MWD *, float)
{
    ErrorMsg("(mwd_ifn_const) -- No mesh operators are available.");
    return -1;
}
ExprOperators operators = {no_meshop, no_resrad};
}  // namespace

// A null table, or a null entry in one, brings back the failing default. The pointers are copied,
// so the caller's table need not stay alive.
void expr_set_operators(const ExprOperators *ops)
{
    operators.meshop = ops && ops->meshop ? ops->meshop : no_meshop;
    operators.resrad = ops && ops->resrad ? ops->resrad : no_resrad;
}


// Runs eval_node between entry and exit and hands the caller a result it owns. A null tree gives
// none() without changing the depth.
EvalResult proc_exptree(const ExpNode *tree)
{
    if (!tree)
        return none();
    // Left also when a failed allocation unwinds the evaluation.
    struct Level {
        explicit Level(const ExpNode *t) { expr_eval_enter(t); }
        ~Level()
        {
            // The depth must drop before it is tested: after an inner tree it is still above 0 and
            // the kept values stay, after the outermost it is 0 and they go.
            expr_eval_leave();
            if (exptree_eval_depth() == 0)
                forget_kept_values();
        }
    };
    // Declared outside the block so that the result outlives Level. Dropping the kept values does
    // not touch it, since kept_value hands out copies.
    EvalResult r;
    {
        Level level(tree);
        r = eval_node(tree);
    }
    // A failed result leaves here without a record and with kind EVAL_NONE. That is why nodes may
    // return failure after a failed operand without releasing it.
    if (r.status != 0) {
        release(r);
        r.kind = EVAL_NONE;
    }
    return r;
}

// The difference between two readings tells how many definitions were evaluated in between.
long defvar_evaluations(void) { return defvar_trees_evaluated; }

void defvar_forget_values(void) { forget_kept_values(); }

namespace {

EvalResult eval_node(const ExpNode *n)
{
    int t = n->type;
    switch (t) {
    case EXP_VAR: {
        const ExpLeaf *leaf = L(n, 0);
        const char *name = leaf && leaf->type == EXPR_LEAF_STRING ? static_cast<const char *>(leaf->value.ptr) : "";
        // A defined variable takes precedence over a database variable of the same name.
        if (defvar_exists(name)) {
            // The depth is tested where a definition is entered, before recursing further. A depth
            // equal to the limit still passes; the next one fails.
            if (exptree_eval_depth() > EXPR_EVAL_DEPTH_MAX) {
                mwd_error("Defined variable: %s is nested too deeply: more than %d definitions, operators "
                          "and calls inside one another.",
                          name, EXPR_EVAL_DEPTH_MAX);
                return failure();
            }
            EvalResult r = defvar_eval(name);
            // Of the failure codes -2 is kept and the others become 1, the two values that the
            // arithmetic nodes tell apart.
            return r.status == 0 ? r : failure(r.status == -2 ? -2 : 1);
        }
        // "file:path" names go to the fetch unchanged: the multi-file layer
        // resolves them beside the window's database, like every other
        // reader of such names.
        const char *names[1] = {name};
        MWD *m = mwd_fetch(names, 1);
        if (!m)
            return failure();
        return data(m);
    }
    case EXP_FLOAT: {
        EvalResult r = none();
        r.kind = EVAL_FLOAT;
        // A node without its leaf counts as 0, as in the integer case below.
        r.fval = L(n, 0) ? floats_of(L(n, 0))[0] : 0;
        return r;
    }
    case EXP_INT: {
        EvalResult r = none();
        r.kind = EVAL_INT;
        r.ival = L(n, 0) ? ints_of(L(n, 0))[0] : 0;
        return r;
    }
    case EXP_ADD: case EXP_SUB: case EXP_MUL: case EXP_DIV: case EXP_POW: {
        EvalResult A = proc_exptree(C(n, 0));
        const ReleasedIfUnwound held_a(A);
        // A left operand that failed with another status ends the node at once. After -2 the right
        // operand is still evaluated, because its result decides which status goes up.
        if (A.status != 0 && A.status != -2)
            return failure();
        EvalResult B = proc_exptree(C(n, 1));
        const ReleasedIfUnwound held_b(B);
        if (!ok(A) || !ok(B)) {
            int st = A.status == -2 || B.status == -2 ? -2 : 1;
            release(A);
            release(B);
            // The status -2 goes up only if neither side failed with 1. Left -2 and right 0 give
            // -2; left -2 and right 1 give 1.
            return failure(st == -2 && A.status != 1 && B.status != 1 ? -2 : 1);
        }
        EvalResult r = arith(t, A, B);
        // If arith computed in place, the slot of the operand it used is already null and its
        // release does nothing; the other operand is freed here.
        release(A);
        release(B);
        return r;
    }
    case EXP_PLUS: case EXP_PAREN:
        return proc_exptree(C(n, 0));
    case EXP_MINUS: {
        EvalResult A = proc_exptree(C(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        if (A.kind == EVAL_INT)
            A.ival = -A.ival;
        else if (A.kind == EVAL_FLOAT)
            A.fval = -A.fval;
        else if (A.kind == EVAL_DATA) {
            // Data is negated as 0 - data. The float type in the left-hand argument puts the zero
            // on the left, so a value of 5 becomes 0 - 5 = -5, in a new record.
            float zero = 0;
            MWD *out = nullptr;
            int rc = mwd_arithop_const(EXP_SUB, A.mwd, &zero, EVT_FLOAT, EVT_FLOAT, &out);
            release(A);
            if (rc != 0)
                return failure();
            return data(out);
        }
        return A;
    }
    case EXP_ABS: case EXP_SQRT: case EXP_LN: case EXP_LOG:
    case EXP_COS: case EXP_SIN: case EXP_TAN: case EXP_ACOS: case EXP_ASIN: case EXP_ATAN: {
        // Functions and operators hold their arguments in leaves, whereas the arithmetic and sign
        // nodes above hold them as children.
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        EvalResult r = mathfn(t, A);
        release(A);
        return r;
    }
    case EXP_INSEL: case EXP_OSLICE: case EXP_ASLICE: case EXP_REFLECT: case EXP_MATSEL: case EXP_GSLICE:
    case EXP_SPECMF: case EXP_SPECMF_TRUE: case EXP_SPECMF_FALSE: case EXP_MATVF: case EXP_SEGMENT:
    case EXP_ADDVF: {
        EvalResult A = eval_leaf(L(n, 0));
        if (!ok(A))
            return failure(A.status == -2 ? -2 : 1);
        // A scalar, or data without a record, gives no value here rather than a failure, and no
        // message.
        if (A.kind != EVAL_DATA || !A.mwd) {
            release(A);
            return none();
        }
        // The operator takes the operand, whatever happens.
        MWD *operand = A.mwd;
        // Cleared before the call, since the operator owns the record from then on and this node
        // must not free it again.
        A.mwd = nullptr;
        MWD *m = mwd_meshop(t, operand, L(n, 1));
        if (!m)
            return failure();
        return data(m);
    }
    case EXP_REMAP: case EXP_MAKEREG: case EXP_FUNCALL:
        // Not implemented operators give no data; the fetch reports that.
        return data(nullptr);
    case EXP_COMPOSITE: {
        int status = 0;
        MWD *m = mwd_composite(n->leaves, n->nleaves, &status);
        if (status != 0)
            return failure();
        return data(m);
    }
    case EXP_RESRAD: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        // The second argument is evaluated only after the first has succeeded; otherwise none()
        // stands in for it and the test below fails on A.
        EvalResult B = ok(A) ? eval_leaf(L(n, 1)) : none();
        const ReleasedIfUnwound held_b(B);
        if (!ok(A) || !ok(B))
            return fail_both(A, B);
        if (A.kind != EVAL_DATA)
            return fail_both(A, B, "(RESRAD) : First argument not a variable");
        if (!A.mwd) {
            release(B);
            return none();
        }
        if (B.kind != EVAL_INT && B.kind != EVAL_FLOAT)
            return fail_both(A, B, "(RESRAD) : Second argument not a scalar");
        MWD *out = nullptr;
        // The pointer and the type tag must come from the same field, since the callee reads the
        // value according to the tag.
        int rc = B.kind == EVAL_INT ? mwd_ifn_const(EXP_RESRAD, A.mwd, &B.ival, EVT_INT, &out)
                                    : mwd_ifn_const(EXP_RESRAD, A.mwd, &B.fval, EVT_FLOAT, &out);
        if (rc != 0)
            return fail_both(A, B);
        // A is not released because out points to the same record. On the failure path above A
        // still owns it, and fail_both frees it.
        return data(out);   // the operand's own record, changed in place
    }
    case EXP_GRAD: case EXP_DIVERGENCE: case EXP_CURL: case EXP_POTEN: case EXP_MAG: case EXP_DOT: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        // For the one-operand operators B stays none(), so mwd_dataop receives a null second
        // record. EXP_DOT alone fills it.
        EvalResult B = none();
        const ReleasedIfUnwound held_b(B);
        if (t == EXP_DOT) {
            B = eval_leaf(L(n, 1));
            if (!ok(B)) {
                release(A);
                return failure(B.status);
            }
        }
        MWD *out = nullptr;
        // The kinds are not tested here: a scalar has no record, and mwd_dataop answers a missing
        // record with success and no output, so the node yields data without a record.
        int rc = mwd_dataop(t, A.mwd, B.mwd, &out);
        release(A);
        release(B);
        if (rc != 0)
            return failure();
        return data(out);
    }
    case EXP_COORD0: case EXP_COORD1: case EXP_COORD2: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        if (A.kind != EVAL_DATA) {
            ErrorMsg("(COORD) : Argument may not be a scalar");
            // Nothing needs releasing, since an operand of another kind holds no record.
            return failure();
        }
        // The axis comes from the node type, so the three types must keep consecutive values:
        // EXP_COORD2 gives axis 2. The operand itself is changed and then returned.
        if (A.mwd && MWD_Coord(A.mwd, t - EXP_COORD0) != 0) {
            release(A);
            return failure();
        }
        return A;
    }
    case EXP_DISPCOORD: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        EvalResult B = ok(A) ? eval_leaf(L(n, 1)) : none();
        const ReleasedIfUnwound held_b(B);
        if (!ok(A) || !ok(B))
            return fail_both(A, B);
        const char *bad = A.kind != EVAL_DATA ? "(DISPCOORD) : First argument may not be a scalar"
                        : B.kind != EVAL_DATA ? "(DISPCOORD) : Second argument may not be a scalar" : nullptr;
        // The call is made only when both kinds are right. If the call itself fails, bad is null
        // and fail_both adds no message.
        if (bad || MWD_DispCoord(A.mwd, B.mwd) != 0)
            return fail_both(A, B, bad);
        // The first operand's record becomes the result, so only the second one is freed.
        release(B);
        return A;
    }
    case EXP_POINT2UCD: case EXP_COMP: case EXP_CONST_NODAL: case EXP_CONST_ZONAL: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        if (A.kind != EVAL_DATA) {
            ErrorMsg(t == EXP_POINT2UCD ? "(POINT2UCD) : Argument may not be a scalar"
                     : t == EXP_COMP    ? "(COMP) : Argument may not be a scalar"
                                        : "(CONST) : First argument must be a mesh");
            return failure();
        }
        int rc = 0;
        const ExpLeaf *p = L(n, 1);
        // Data without a record passes through unchanged, before any of the operations below would
        // use the pointer.
        if (!A.mwd)
            return A;
        // Each of these works on the operand's own record, which is then returned. A missing
        // second leaf means component 0 for EXP_COMP, but is a failure for the two constant
        // operators, which have no values without it.
        if (t == EXP_POINT2UCD)
            rc = MWD_PMD_to_UMD(A.mwd);
        else if (t == EXP_COMP)
            rc = MWD_Comp(A.mwd, p ? ints_of(p)[0] : 0);
        else
            rc = p ? MWD_Const(A.mwd, t == EXP_CONST_ZONAL ? 1 : 0, floats_of(p), p->len) : 1;
        if (rc != 0) {
            release(A);
            return failure();
        }
        return A;
    }
    case EXP_NEWPOINTMESH: {
        EvalResult A = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A))
            return failure(A.status);
        if (A.kind != EVAL_DATA) {
            ErrorMsg("(NEWPOINTMESH) : argument must be a mesh");
            return failure();
        }
        // The new mesh is a record of its own, so the operand is freed after the call. Without an
        // operand record the result is data with a null record.
        MWD *m = A.mwd ? MWD_NewPointMesh(A.mwd) : nullptr;
        release(A);
        return data(m);
    }
    case EXP_NEWPOINTVAR: {
        EvalResult R = eval_leaf(L(n, 0));
        const ReleasedIfUnwound held_r(R);
        if (!ok(R))
            return failure(R.status);
        if (R.kind != EVAL_DATA) {
            ErrorMsg("(NEWPOINTVAR) : first argument must be a mesh");
            return failure();
        }
        EvalResult A = eval_leaf(L(n, 1));
        const ReleasedIfUnwound held_a(A);
        if (!ok(A) || A.kind != EVAL_DATA) {
            // A failed argument has reported its own error; the message here is for one that
            // evaluated but is not data.
            if (ok(A))
                ErrorMsg("(NEWPOINTVAR) : second argument must be a variable");
            release(R);
            release(A);
            return failure();
        }
        if (R.mwd && A.mwd)
            MWD_CreatePointVar(R.mwd, A.mwd);
        release(A);
        // The mesh from the first argument, with whatever the call above added to it, is the
        // node's value.
        return R;
    }
    default:
        // Plot operations (reflectp, clipp, symmetry) and unknown types are
        // no data expressions.
        return failure();
    }
}

}  // namespace

// Looks for the value in three places, cheapest first: the values kept for this evaluation, the
// data cache, then the definition's tree. The self-reference test comes before all of them, and
// the materials flag is settled before the first lookup because it is part of both keys. The
// caller owns the result.
EvalResult defvar_eval(const char *name)
{
    // A null or unknown name gives no value with status 0, so callers that must tell this from a
    // scalar test the kind.
    const ExpNode *tree = name ? defvar_lookup(name) : nullptr;
    if (!tree)
        return none();
    // A definition reached again inside its own evaluation would recurse
    // for ever; a long chain of distinct ones is no cycle.
    if (std::find(defs_evaluated.begin(), defs_evaluated.end(), tree) != defs_evaluated.end()) {
        // With a defined as b + 1 and b as a * 2, evaluating a puts a and then b on the stack; the
        // next request for a finds it there and stops.
        mwd_error("Defined variable: %s refers to itself.", name);
        return failure();
    }
    // The destructor takes the tree off the stack on early returns and exceptions too. A leftover
    // entry would make the next use of the definition look like a reference to itself.
    struct Evaluating {
        explicit Evaluating(const ExpNode *t) { defs_evaluated.push_back(t); }
        ~Evaluating() { defs_evaluated.pop_back(); }
    } evaluating(tree);
    // True only in the call that raised the flag. Definitions nested inside it find the flag
    // already up and leave it so.
    bool set_here = false;
    // The flag a value asks for is put back however the evaluation ends.
    struct NeedsMats {
        // A reference, because the value that matters is the one at the end of the call, after the
        // code below may have set it.
        const bool &set_here;
        ~NeedsMats()
        {
            // The flag is lowered by the call that raised it, or by a call made outside an
            // evaluation, whoever raised it.
            if (set_here || exptree_eval_depth() == 0)
                defvar_set_needs_mats(0);
        }
    } needs_mats{set_here};
    if (!defvar_needs_mats()) {
        // Materials are needed if the tree contains one of these two node types, or, below, if the
        // active window does not show all materials.
        bool needs = exptree_has_type(tree, EXP_MATSEL) || exptree_has_type(tree, EXP_MATVF);
        if (!needs) {
            const DisplayDBState *sel = MWD_WindowState(MWD_ActiveWindow());
            needs = sel && !sel->allmats;
        }
        if (needs) {
            defvar_set_needs_mats(1);
            set_here = true;
        }
    }
    // Read after the flag may have been raised, so that values computed with and without materials
    // are never taken for one another.
    int mats = defvar_needs_mats();
    EvalResult r = none();
    // The guard is bound to r before r has a value and covers whichever record the branches below
    // put there.
    const ReleasedIfUnwound held(r);
    if (!kept_value(tree, mats, &r)) {
        // A value kept from an earlier evaluation with the same text, file
        // and selections is taken as it is.
        if (MWD *kept = mwd_cache_find_defvar(name, mats)) {
            // The record from the cache becomes this call's own result, and the evaluation counter
            // stays as it was.
            r = data(kept);
        } else {
            defvar_trees_evaluated++;
            // Must exist before the tree is evaluated: definitions met inside open their own
            // evaluations after this one and close them before it.
            CacheEvaluation evaluation(name, mats);
            r = proc_exptree(tree);
            // Scalars and failures are not offered to the cache; the destructor of evaluation then
            // closes the mark with a null value.
            if (r.status == 0 && r.kind == EVAL_DATA) {
                // The store takes the value, whatever happens.
                MWD *value = r.mwd;
                // Cleared before the store is called, so that an exception there does not make the
                // guard on r free a record it no longer owns.
                r.mwd = nullptr;
                // The store decides which record comes back, so the old pointer must not be used
                // after this call.
                r.mwd = evaluation.keep(value);
            }
        }
        // Inside an evaluation the value may be asked for again.
        if (exptree_eval_depth() > 0)
            keep_value(tree, mats, r);
    }
    return r;
}

// Evaluates the leaves in order and returns an array of count results; the caller releases the
// records and frees the array. Null with status 0 means an empty list, null with status -1 a
// failed leaf.
EvalResult *exptree_eval_list(ExpLeaf *const *leaves, int count, int *status)
{
    *status = 0;
    if (!leaves || count <= 0)
        return nullptr;
    EvalResult *out = mwd_new_array<EvalResult>(count);
    for (int i = 0; i < count; i++) {
        out[i] = proc_exptree(tree_of(leaves[i]));
        if (out[i].status != 0) {
            // Releases the results before the failed one; that one has no record and the later
            // ones were not evaluated. If leaf 2 of 4 fails, results 0 and 1 are freed.
            for (int k = 0; k < i; k++)
                release(out[k]);
            std::free(out);
            *status = -1;
            return nullptr;
        }
    }
    return out;
}

// Returns a record the caller owns, or null. A defined variable is evaluated; other names are
// checked against the database and then read together.
MWD *mwd_fetch(const char *const *names, int count)
{
    if (!names || count <= 0 || !names[0] || !*names[0])
        return nullptr;
    DBfile *db = MWD_WindowDB(MWD_ActiveWindow());
    // Only the first name is tested. If it is a defined variable, the remaining names play no
    // part.
    if (defvar_exists(names[0])) {
        EvalResult r = defvar_eval(names[0]);
        if (r.status != 0)
            return nullptr;
        // A definition may well be a scalar, but a fetch has to deliver a record, so that case is
        // an error here.
        if (r.kind != EVAL_DATA || !r.mwd) {
            mwd_error("DEFVAR variable: %s does not evaluate to a mesh variable", names[0]);
            release(r);
            return nullptr;
        }
        // Covers the naming steps below: if one of them throws, the record is freed. On the normal
        // way out the caller gets it.
        const ReleasedIfUnwound held(r);
        // The name is an allocated C string, so it is given back with std::free, on an exception
        // as well.
        const std::unique_ptr<char, void (*)(void *)> base(defvar_basename(names[0]), std::free);
        if (base && *base)
            MWD_SetName(r.mwd, base.get());
        return r.mwd;
    }
    // The names are all classified before anything is read, so one invalid name ends the fetch
    // without a partial result.
    int nvars = 0, nmeshes = 0;
    for (int i = 0; i < count; i++) {
        int status = 0;
        int type = InqMeshtype(db, names[i], &status);
        switch (type) {
        case 0:
            mwd_error("(mwd_fetch) -- Invalid variable: '%s'", names[i]);
            return nullptr;
        case DB_COLLINEAR: case DB_NONCOLLINEAR: case DB_QUADMESH: case DB_UCDMESH: case DB_MULTIMESH:
        case DB_POINTMESH:
            nmeshes++;
            break;
        case DB_QUADVAR: case DB_UCDVAR: case DB_MULTIVAR: case DB_MULTIMAT: case DB_MULTIMATSPECIES:
        case DB_MATERIAL: case DB_MATSPECIES: case DB_POINTVAR:
            nvars++;
            break;
        default:
            mwd_error("(mwd_fetch) -- Unknown variable type: '%s'", names[i]);
            return nullptr;
        }
    }
    if (nmeshes == 0 && nvars == 0)
        return nullptr;
    MWD *m = nullptr;
    int rc = MWD_Read(db, names, count, &m);
    // An empty selection has its own code and message; for other failures nothing is added here.
    if (rc == -2) {
        ErrorMsg("(mwd_fetch) No data blocks selected.\n");
        return nullptr;
    }
    if (rc != 0)
        return nullptr;
    if (nvars > 1) {
        // Owns the record during the merge, so that an exception there frees it; release() then
        // gives it up without freeing. A mesh and one variable make nvars 1 and skip this step,
        // two variables make 2 and are merged.
        MwdOwner merging(m);
        MWD_MergeComponents(m);
        merging.release();
    }
    return m;
}

namespace {
// A new record filled by fill(record), or none after a failure.
template <typename Fill>
int new_record(MWD **out, Fill fill)
{
    // The owner frees the new record if fill fails or throws. *out is written only on success, so
    // the callers' null stays in place otherwise.
    MwdOwner r(MWD_New());
    if (fill(r.get()) != 0)
        return -1;
    *out = r.release();
    return 0;
}
}  // namespace

int mwd_arithop_mwd(int op, MWD *a, MWD *b, MWD **out)
{
    *out = nullptr;
    // A missing record is no error: the result is success with a null *out. The record functions
    // below follow the same rule, and eval_node turns it into data without a record.
    if (!a || !b)
        return 0;
    if (op != EXP_ADD && op != EXP_SUB && op != EXP_MUL && op != EXP_DIV && op != EXP_POW) {
        ErrorMsg("(mwd_arithop_mwd) -- Unknown arithmetic operator.\n");
        return -1;
    }
    return new_record(out, [&](MWD *r) { return MWD_arithop_MWD(op, r, a, b); });
}

int mwd_arithop_const(int op, MWD *mwd, const void *value, int value_type, int left_type, MWD **out)
{
    *out = nullptr;
    if (!mwd)
        return 0;
    if (op != EXP_ADD && op != EXP_SUB && op != EXP_MUL && op != EXP_DIV && op != EXP_POW) {
        ErrorMsg("(mwd_arithop_const) -- Unknown arithmetic operator.\n");
        return -1;
    }
    if (value_type != EVT_INT && value_type != EVT_FLOAT) {
        ErrorMsg("(mwd_arithop_const) -- Unknown arithmetic data type.\n");
        return -1;
    }
    // This argument carries both the side and the type: EXPR_DATA_LEFT when the data comes first,
    // otherwise the type of the constant on the left.
    if (left_type != EVT_INT && left_type != EVT_FLOAT && left_type != EXPR_DATA_LEFT) {
        ErrorMsg("(mwd_arithop_const) -- Unknown left-hand data type.\n");
        return -1;
    }
    return new_record(out, [&](MWD *r) { return MWD_arithop_const(op, r, mwd, value, value_type, left_type); });
}

int mwd_mathfn(int op, MWD *mwd, MWD **out)
{
    *out = nullptr;
    if (!mwd)
        return 0;
    // The test relies on the order of the node types: the functions must stay within the two runs
    // from EXP_ABS to EXP_LOG and from EXP_COS to EXP_ATAN.
    if (!((op >= EXP_ABS && op <= EXP_LOG) || (op >= EXP_COS && op <= EXP_ATAN))) {
        ErrorMsg("(mwd_mathfn) -- Unknown math function.\n");
        return -1;
    }
    return new_record(out, [&](MWD *r) { return MWD_mathfn(op, r, mwd); });
}

int mwd_dataop(int op, MWD *a, MWD *b, MWD **out)
{
    *out = nullptr;
    // The second record is required for EXP_DOT alone; the other operators work on the first.
    if (!a || (op == EXP_DOT && !b))
        return 0;
    if (op < EXP_GRAD || op > EXP_DOT) {
        ErrorMsg("(mwd_dataop) -- Unknown data transformation.\n");
        return -1;
    }
    return new_record(out, [&](MWD *r) { return MWD_dataop(op, r, a, b); });
}

// Makes no new record, unlike the functions above: on success *out is the very record passed in,
// so it must be freed once. On failure *out is null and the caller still owns its record.
int mwd_ifn_const(int op, MWD *mwd, const void *value, int value_type, MWD **out)
{
    *out = nullptr;
    if (!mwd)
        return 0;
    if (op != EXP_RESRAD) {
        ErrorMsg("(mwd_ifn_const) -- Unknown intrinsic function.\n");
        return -1;
    }
    if (value_type != EVT_INT && value_type != EVT_FLOAT) {
        ErrorMsg("(mwd_ifn_const) -- Unknown intrinsic function argument type.\n");
        return -1;
    }
    float radius = 0;
    // The operator takes a float, so an integer argument such as 3 is passed on as 3.0.
    convert_array(value, 1, value_type, &radius, EVT_FLOAT);
    if (operators.resrad(mwd, radius) != 0)
        return -1;
    *out = mwd;
    return 0;
}

// Joins several scalar variables into one record. The leaves are evaluated, each must hold
// single-valued variables, each must match the first block by block, and then they are merged.
MWD *mwd_composite(ExpLeaf *const *leaves, int count, int *status)
{
    *status = 0;
    int st = 0;
    EvalResult *r = exptree_eval_list(leaves, count, &st);
    // An empty list also comes back as null, so it counts as a failure here although
    // exptree_eval_list gives it status 0.
    if (!r) {
        *status = -1;
        return nullptr;
    }
    // Common way out for failures once the results exist: it names the offending term, frees all
    // results and the array, and returns a null record. An index of -1 leaves out the message.
    auto fail = [&](int code, int leaf_index) {
        if (leaf_index >= 0) {
            char *term = exptree_leaf_string(leaves[leaf_index]);
            exptree_eval_error(term ? term : "", code);
            std::free(term);
        }
        for (int i = 0; i < count; i++)
            release(r[i]);
        std::free(r);
        *status = -1;
        return static_cast<MWD *>(nullptr);
    };
    // True when every variable in every block has one component. Empty block slots are skipped,
    // and a variable with nvals of 3 makes the term fail.
    auto single = [](const MWD *m) {
        for (int b = 0; b < m->nqmesh; b++)
            for (int v = 0; m->qmd[b] && v < m->qmd[b]->nvars; v++)
                if (m->qmd[b]->vars[v]->nvals != 1) return false;
        for (int b = 0; b < m->numesh; b++)
            for (int v = 0; m->umd[b] && v < m->umd[b]->nvars; v++)
                if (m->umd[b]->vars[v]->nvals != 1) return false;
        for (int b = 0; b < m->npmesh; b++)
            for (int v = 0; m->pmd[b] && v < m->pmd[b]->nvars; v++)
                if (m->pmd[b]->vars[v]->nvals != 1) return false;
        return true;
    };
    for (int i = 0; i < count; i++)
        if (r[i].kind != EVAL_DATA || !r[i].mwd || !single(r[i].mwd))
            return fail(54, i);
    MWD *first = r[0].mwd;
    for (int i = 1; i < count; i++) {
        MWD *m = r[i].mwd;
        // The block counts are compared first, because the loops below use the counts of m to
        // index the arrays of first.
        bool conform = m->nqmesh == first->nqmesh && m->numesh == first->numesh && m->npmesh == first->npmesh;
        // The flag in the loop condition ends the comparison at the first difference and keeps the
        // later loops from running.
        for (int b = 0; conform && b < m->nqmesh; b++)
            conform = QMD_Equiv(first->qmd[b], m->qmd[b]) == 0;
        for (int b = 0; conform && b < m->numesh; b++)
            conform = UMD_Equiv(first->umd[b], m->umd[b]) == 0;
        for (int b = 0; conform && b < m->npmesh; b++)
            conform = PMD_Equiv(first->pmd[b], m->pmd[b]) == 0;
        if (!conform)
            return fail(51, i);
        // Runs after the whole record has been found to match, and for the blocks in qmd alone.
        for (int b = 0; b < m->nqmesh; b++)
            if (QMD_AlignVars(first->qmd[b], m->qmd[b]) != 0)
                return fail(51, i);
    }
    std::vector<MWD *> all(count);
    for (int i = 0; i < count; i++)
        all[i] = r[i].mwd;
    int ms = 0;
    MWD *merged = MWD_Merge(all.data(), count, &ms);
    if (ms != 0 || !merged) {
        // A failed merge cannot be blamed on one term, so the message quotes the whole expression,
        // and -1 keeps fail from adding another.
        exptree_eval_error(exptree_eval_text() ? exptree_eval_text() : "", 51);
        return fail(51, -1);
    }
    // The first input's block arrays and blocks now belong to the merged
    // record: only its own record is released.
    first->nqmesh = first->numesh = first->npmesh = 0;
    // With counts and arrays cleared, the release of r[0] below cannot reach the blocks that the
    // merged record uses. The other inputs are released with their contents.
    first->qmd = nullptr;
    first->umd = nullptr;
    first->pmd = nullptr;
    for (int i = 0; i < count; i++)
        release(r[i]);
    std::free(r);
    MWD_CalcExtents(merged);
    return merged;
}

// ---------------------------------------------------------------------------
// Scalar arithmetic.

int float_arithop_float(int op, float a, float b, float *out)
{
    // The array routine is used with lengths of 1, so scalars follow the same rules as data.
    int code = array_arithop(op, out, &a, 1, &b, 1, EVT_FLOAT);
    // For codes 1 and 4 the message quotes the right operand, the divisor or exponent. Other codes
    // are returned without a message.
    if (code == 1)
        exptree_eval_error(mwd_format("%g", b).c_str(), 1);
    else if (code == 4)
        exptree_eval_error(mwd_format("%g", b).c_str(), 4);
    return code;
}

int int_arithop_int(int op, int a, int b, int *out)
{
    *out = 0;
    switch (op) {
    case EXP_ADD: *out = a + b; return 0;
    case EXP_SUB: *out = a - b; return 0;
    case EXP_MUL: *out = a * b; return 0;
    // Both operands are integers, so the quotient is cut toward zero: 7 / 2 gives 3 and -7 / 2
    // gives -3. Zero is caught first, since dividing by it is undefined.
    case EXP_DIV:
        if (b == 0) {
            exptree_eval_error("0", 1);
            return 1;
        }
        *out = a / b;
        return 0;
    case EXP_POW: {
        // The power is computed in float and cut back to an integer, so 2 to the power -1 is 0.5
        // and becomes 0.
        float fa = static_cast<float>(a), fb = static_cast<float>(b), r = 0;
        int code = vec_pow(&r, &fa, 1, &fb, 1);
        // The array routine's code 2 is turned into 4, the code the float functions also report
        // for a power.
        if (code == 2) {
            exptree_eval_error(mwd_format("%d", b).c_str(), 4);
            return 4;
        }
        *out = static_cast<int>(r);
        return 0;
    }
    default:
        return 53;
    }
}

int float_arithop_int(int op, float f, int i, int order, float *out)
{
    *out = 0;
    if (order != 1 && order != 2) {
        ErrorMsg("(float_arithop_int) Invalid operand data type");
        return 51;
    }
    if (op != EXP_ADD && op != EXP_SUB && op != EXP_MUL && op != EXP_DIV && op != EXP_POW) {
        ErrorMsg("(float_arithop_int) Invalid arithmetic operator");
        return 6;
    }
    float fi = static_cast<float>(i);
    // Puts the operands back on their sides: with f = 0.5, i = 2 and order 1, a is 2 and b is 0.5;
    // with order 2 they are swapped.
    float a = order == 2 ? f : fi, b = order == 2 ? fi : f;
    int code = array_arithop(op, out, &a, 1, &b, 1, EVT_FLOAT);
    if (code == 1 || code == 4)
        exptree_eval_error(order == 2 ? mwd_format("%d", i).c_str() : mwd_format("%g", f).c_str(), code);
    return code;
}

int constant_mathfn(int op, const void *value, int value_type, void *out, int out_type)
{
    auto known = [](int t) { return t == EVT_INT || t == EVT_FLOAT || t == EVT_SHORT || t == EVT_LONG || t == EVT_DOUBLE; };
    if (!known(value_type)) {
        ErrorMsg("(constant_mathfn) Invalid constant data type");
        return -1;
    }
    if (!known(out_type)) {
        ErrorMsg("(constant_mathfn) Invalid result data type");
        return -1;
    }
    // The function is computed in float whatever the two types are, so a double or long value is
    // held to float precision here.
    float x = 0, r = 0;
    if (convert_array(value, 1, value_type, &x, EVT_FLOAT) != 0)
        return -1;
    int code = array_mathfn(op, &r, &x, 1, EVT_FLOAT);
    if (code != 0)
        exptree_eval_error(mwd_format("%g", x).c_str(), code);
    // With this code *out is left unwritten. For other codes the result is still converted and
    // stored, and the code returned.
    if (code == 53)
        return 53;
    if (convert_array(&r, 1, EVT_FLOAT, out, out_type) != 0)
        return -1;
    return code;
}

MWD *mwd_meshop(int type, MWD *mwd, const ExpLeaf *leaf)
{
    if (!mwd || !leaf)
        return nullptr;
    // The operator owns the record from here on. It returns the resulting record, or null, which
    // eval_node turns into a failed node.
    return operators.meshop(type, mwd, leaf);
}
