// The named data fetch: the data of a plot's names, each a defined
// variable (evaluated) or an object of the database (read), as one MWD
// whose blocks carry the file variables first and then the defined ones in
// the order given.
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/window_db.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_file.h"

namespace {

template <typename Block>
void append_block_vars(Block *dst, Block *src)
{
    if (!dst || !src)
        return;
    if (dst->nvars > 0) {
        using VarPtr = std::remove_reference_t<decltype(dst->vars[0])>;
        VarPtr *vars = mwd_new_array<VarPtr>(dst->nvars + src->nvars);
        int n = 0;
        for (int i = 0; i < dst->nvars; i++)
            vars[n++] = dst->vars[i];
        for (int i = 0; i < src->nvars; i++)
            vars[n++] = src->vars[i];
        std::free(dst->vars);
        std::free(src->vars);
        dst->vars = vars;
        dst->nvars = n;
    } else {
        std::free(dst->vars);
        dst->vars = src->vars;
        dst->nvars = src->nvars;
    }
    src->vars = nullptr;
    src->nvars = 0;
}

// A defined variable's data, or none after the message; *status -2 when
// nothing is selected.
MWD *eval_defvar(const char *name, int *status)
{
    EvalResult r = defvar_eval(name);
    *status = 0;
    if (r.status != 0) {
        *status = r.status == -2 ? -2 : -1;
        return nullptr;
    }
    if (r.kind != EVAL_DATA || !r.mwd) {
        // A result without data is a failure too, never an empty success.
        mwd_error("(MWD_Get) Defvar variable %s does not evaluate to a mesh variable.", name);
        if (r.mwd)
            MWD_Free(r.mwd);
        *status = -1;
        return nullptr;
    }
    return r.mwd;
}

}  // namespace

int MWD_AppendVars(MWD *dst, MWD *src)
{
    if (!dst || !src || dst == src || dst->nqmesh != src->nqmesh || dst->numesh != src->numesh ||
        dst->npmesh != src->npmesh)
        return -1;
    for (int b = 0; b < dst->nqmesh; b++)
        append_block_vars(dst->qmd[b], src->qmd[b]);
    for (int b = 0; b < dst->numesh; b++)
        append_block_vars(dst->umd[b], src->umd[b]);
    for (int b = 0; b < dst->npmesh; b++)
        append_block_vars(dst->pmd[b], src->pmd[b]);
    return 0;
}

int MWD_Get(DBfile *db, const char *const *names, int count, MWD **mwd_out)
{
    *mwd_out = nullptr;
    if (!names || count <= 0) {
        ErrorMsg("(MWD_Get) No mesh or variable names supplied.");
        return -1;
    }
    std::vector<const char *> defvars, files;
    for (int i = 0; i < count; i++)
        (defvar_exists(names[i]) ? defvars : files).push_back(names[i]);
    if (defvars.size() > static_cast<size_t>(MWD_GET_MAX_NAMES) ||
        files.size() > static_cast<size_t>(MWD_GET_MAX_NAMES)) {
        mwd_error("(MWD_Get) At most %d defined and %d file names may be given.", MWD_GET_MAX_NAMES,
                  MWD_GET_MAX_NAMES);
        return -1;
    }
    MWD_LiveReadStarts(db);
    // What is fetched is freed however the fetch ends, unless handed out.
    MwdOwner mwd;
    size_t next = 0;
    if (files.empty()) {
        int status;
        mwd.reset(eval_defvar(defvars[0], &status));
        if (!mwd)
            return status;
        const std::unique_ptr<char, void (*)(void *)> label(defvar_label(defvars[0]), std::free);
        if (label && *label)
            MWD_SetName(mwd.get(), label.get());
        next = 1;
    } else {
        MWD *read = nullptr;
        int rc = MWD_Read(db, files.data(), static_cast<int>(files.size()), &read);
        mwd.reset(read);
        if (rc != 0)
            return rc;
    }
    for (; next < defvars.size(); next++) {
        int status;
        MwdOwner d(eval_defvar(defvars[next], &status));
        if (!d)
            return -1;
        const std::unique_ptr<char, void (*)(void *)> base(defvar_basename(defvars[next]), std::free);
        if (base && *base)
            MWD_SetName(d.get(), base.get());
        if (MWD_AppendVars(mwd.get(), d.get()) != 0) {
            ErrorMsg("(MWD_Get) Given names are not of compatible.\n");
            return -1;
        }
    }
    *mwd_out = mwd.release();
    return 0;
}
