// The keys of the data kept between plots (mwd_cache.h): a read's is its
// file, folder, names and the selections that decide what it holds; a
// defined variable's value's is its definition written out exactly with
// those it names, the window's file, folder and every selection.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache_keys.h"
#include "engine/data/mwd_cache_stamps.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"

namespace mwd_cache_internal {
namespace {

void put(std::string &k, const void *p, std::size_t n) { k.append(static_cast<const char *>(p), n); }
void put_int(std::string &k, long v) { put(k, &v, sizeof v); }
void put_text(std::string &k, const char *s)
{
    const std::string t = s ? s : "";
    put_int(k, static_cast<long>(t.size()));
    k += t;
}
void put_ints(std::string &k, const std::vector<int> &v)
{
    put_int(k, static_cast<long>(v.size()));
    if (!v.empty())
        put(k, v.data(), sizeof(int) * v.size());
}

// The file of db as the key and the stamps know it; false for data that
// is never kept (live simulations, a file that cannot be examined).  The
// window's own handle is stamped with the version of the file it reads
// (TimeState::version), not with what its name stands for by now.
bool file_key(DBfile *db, std::string &k, FileStamp *stamp)
{
    if (!db || db->type == DB_RQV || !db->name)
        return false;
    const int window = MWD_ActiveWindow();
    const TimeState *ts = nullptr;
    if (const DisplayDBState *st = MWD_WindowState(window))
        if (st->current && st->current->handle == db)
            ts = st->current;
    if (ts && ts->kind == TS_KIND_LIVE)
        return false;
    if (ts && ts->kind == TS_KIND_FILE && ts->version != FileVersion()) {
        stamp->path = db->name;
        stamp->version = ts->version;
    } else if (!stamp_of(db->name, stamp)) {
        return false;
    }
    char dir[DB_PATH_MAX + 1] = "";
    if (!db->ops.get_dir || DBGetDir(db, dir) != 0)
        dir[0] = '\0';
    dir[DB_PATH_MAX] = '\0';
    put_int(k, reinterpret_cast<long>(db));
    put_text(k, db->name);
    put_text(k, dir);
    return true;
}

// The window's selections that decide what a read holds.
void read_selection_key(std::string &k)
{
    // The lists count only where not everything is selected: the windows
    // fill them in when they take a snapshot of everything.
    const DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow());
    put_int(k, st ? st->allmats : 1);
    put_int(k, st ? !st->specmats.empty() : 0);
    put_int(k, st ? st->allblocks : 1);
    put_ints(k, st && !st->allblocks ? st->blocks : std::vector<int>());
    put_int(k, st ? st->allgroups : 1);
    put_ints(k, st && !st->allgroups ? st->groups : std::vector<int>());
    put_int(k, defvar_needs_mats());
    put_int(k, mwd_read_mix_mat());
}

// Every selection of the window, for the values of definitions.
void full_selection_key(std::string &k)
{
    const DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow());
    if (!st) {
        put_int(k, -1);
        return;
    }
    const std::vector<int> none;
    put_int(k, st->allmats);
    put_ints(k, st->allmats ? none : st->mats);
    put_ints(k, st->specmats);
    for (const std::vector<int> &l : st->speclists)
        put_ints(k, l);
    put_ints(k, st->allspecies);
    put_int(k, st->allblocks);
    put_ints(k, st->allblocks ? none : st->blocks);
    put_int(k, st->allgroups);
    put_ints(k, st->allgroups ? none : st->groups);
    put_int(k, st->centering);
}

}  // namespace

bool read_key(DBfile *db, const char *const *names, int count, std::string &k, FileStamp *stamp)
{
    k = "R";
    if (!file_key(db, k, stamp))
        return false;
    put_int(k, count);
    for (int i = 0; i < count; i++)
        put_text(k, names[i]);
    read_selection_key(k);
    return true;
}

namespace {

// Operators whose value depends on more than their operands and the
// window's file and selections: the segment's seed is the zone picked last,
// a cut plane given by angles turns from the one cut before.
bool depends_on_history(int type) { return type == EXP_SEGMENT || type == EXP_GSLICE; }

// A tree written out exactly, leaf values by their bits; the names of the
// variables it reads gathered.  *pure is cleared by an operator whose value
// cannot be kept.
void put_tree(std::string &k, const ExpNode *n, std::vector<std::string> &vars, int depth, bool *pure)
{
    if (!n || depth > 64) {
        put_int(k, -1);
        return;
    }
    if (depends_on_history(n->type))
        *pure = false;
    put_int(k, n->type);
    put(k, n->name, sizeof n->name);
    put_int(k, n->nleaves);
    for (int i = 0; i < n->nleaves && i < EXPR_MAX_LEAVES; i++) {
        const ExpLeaf *l = n->leaves[i];
        if (!l) {
            put_int(k, -1);
            continue;
        }
        put_int(k, l->id);
        put_int(k, l->type);
        put_int(k, l->len);
        switch (l->type) {
        case EXPR_LEAF_INT:
            put(k, l->owned ? l->value.ptr : &l->value.i, sizeof(int) * (l->owned ? std::max(l->len, 0) : 1));
            break;
        case EXPR_LEAF_FLOAT:
            put(k, l->owned ? l->value.ptr : &l->value.f, sizeof(float) * (l->owned ? std::max(l->len, 0) : 1));
            break;
        case EXPR_LEAF_STRING:
            put_text(k, static_cast<const char *>(l->value.ptr));
            if (n->type == EXP_VAR && l->value.ptr)
                vars.push_back(static_cast<const char *>(l->value.ptr));
            break;
        case EXPR_LEAF_STRINGS: {
            char *const *list = static_cast<char *const *>(l->value.ptr);
            for (int s = 0; list && s < l->len; s++)
                put_text(k, list[s]);
            break;
        }
        case EXPR_LEAF_NODE:
            put_tree(k, static_cast<const ExpNode *>(l->value.ptr), vars, depth + 1, pure);
            break;
        default:
            break;
        }
    }
    put_int(k, n->nchildren);
    for (int c = 0; c < n->nchildren && c < EXPR_MAX_CHILDREN; c++)
        put_tree(k, n->children[c], vars, depth + 1, pure);
}

}  // namespace

// The key of a definition's value: its text and those of the definitions
// it names (as they stand for the active window), the window's file,
// folder and selections, and whether materials are read; false for a value
// that is not kept.
bool value_key(const char *name, int needs_mats, std::string &k, DefvarNames &defvars, FileStamp *stamp)
{
    k = "V";
    DBfile *db = MWD_WindowDB(MWD_ActiveWindow());
    if (!file_key(db, k, stamp))
        return false;
    full_selection_key(k);
    put_int(k, needs_mats);
    std::vector<std::string> todo = {name};
    while (!todo.empty()) {
        const std::string d = todo.back();
        todo.pop_back();
        if (!defvars.insert(d).second)
            continue;
        const ExpNode *tree = defvar_lookup(d.c_str());
        if (!tree)
            return false;
        put_text(k, d.c_str());
        std::vector<std::string> vars;
        bool pure = true;
        put_tree(k, tree, vars, 0, &pure);
        if (!pure)
            return false;
        for (const std::string &v : vars)
            if (defvar_exists(v.c_str()))
                todo.push_back(v);
    }
    return true;
}

}  // namespace mwd_cache_internal
