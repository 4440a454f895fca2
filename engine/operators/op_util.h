// Small helpers shared by the mesh operators.
#ifndef KVX_ENGINE_OPERATORS_OP_UTIL_H
#define KVX_ENGINE_OPERATORS_OP_UTIL_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/shell/messages.h"

// A malloc'ed copy of the vector (one element's room when it is empty),
// for the Brek records that take their arrays over.
template <typename T>
T *dup_array(const std::vector<T> &v)
{
    T *p = static_cast<T *>(std::malloc(sizeof(T) * (v.empty() ? 1 : v.size())));
    if (!p)
        throw std::bad_alloc();
    if (!v.empty())
        std::memcpy(p, v.data(), sizeof(T) * v.size());
    return p;
}

// A Brek record from its allocator, owned until it is handed over: freed
// by release when the code that fills it throws.  std::bad_alloc when the
// allocator gave none.
template <typename T>
std::unique_ptr<T, void (*)(T *)> owned_record(T *record, void (*release)(T *))
{
    if (!record)
        throw std::bad_alloc();
    return std::unique_ptr<T, void (*)(T *)>(record, release);
}

// Components of the first variable: of the first quad block's, else of the
// first ucd block's; 0 without variables.
inline int first_var_components(const MWD *mwd)
{
    if (mwd->nqmesh > 0 && mwd->qmd[0]->nvars > 0)
        return mwd->qmd[0]->vars[0]->nvals;
    if (mwd->numesh > 0 && mwd->umd[0]->nvars > 0)
        return mwd->umd[0]->vars[0]->nvals;
    return 0;
}

// Saves the range of variable 0 over all blocks for the plots: of its
// values for one component, of its magnitude for more.
inline void save_var_range(MWD *mwd, int components)
{
    if (components == 1)
        MWD_VarRange(mwd, 0, 0, &mwd->data_min, &mwd->data_max);
    else if (components > 1)
        MWD_VarMagRange(mwd, 0, &mwd->data_min, &mwd->data_max);
    else
        return;
    mwd->range_set = 1;
}

#endif
