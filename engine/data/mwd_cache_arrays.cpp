// The kept arrays of the data kept between plots (mwd_cache.h): each
// counts the records that hold it, and carries what was worked out from
// it; the records' free and own functions give back or copy kept arrays.
#include "engine/data/mwd_cache.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "brek/value_memory.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_release.h"

namespace mwd_cache_internal {

std::unordered_map<const void *, KeptArray> &kept_arrays = *new std::unordered_map<const void *, KeptArray>;
std::size_t kept_array_bytes = 0;
bool checking = false;

uint64_t sum_of(const void *p, std::size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    uint64_t h = 1469598103934665603ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        h = (h ^ w) * 1099511628211ULL;
    }
    for (; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ULL;
    return h;
}

// One more holder of p (kept from now on when it was not).
void hold(void *p)
{
    if (!p)
        return;
    const Changing inserting;
    KeptArray &k = kept_arrays[p];
    if (k.holders++ == 0) {
        k.bytes = malloc_usable_size(p);
        kept_array_bytes += k.bytes;
        if (checking) {
            k.sum = sum_of(p, k.bytes);
            k.summed = true;
        }
    }
}

namespace {

// One holder fewer; whether it was the last, p no longer kept then.
bool last_hold_gone(void *p)
{
    auto it = kept_arrays.find(p);
    if (it == kept_arrays.end() || --it->second.holders > 0)
        return false;
    KeptArray k = std::move(it->second);
    kept_arrays.erase(it);
    kept_array_bytes -= k.bytes;
    free_memos(k.memos);
    return true;
}

}  // namespace

// One holder fewer; the array is released with the last.
void let_go(void *p)
{
    if (last_hold_gone(p))
        db_ReleaseValues(p);
}

void unhold(void *p) { last_hold_gone(p); }

bool is_kept(const void *p) { return p && kept_arrays.count(p) != 0; }

KeptArray *kept_of(const void *p)
{
    auto it = p ? kept_arrays.find(p) : kept_arrays.end();
    return it == kept_arrays.end() ? nullptr : &it->second;
}

void free_facelist_record(DBfacelist *fl)
{
    Busy busy_here;
    detach(fl);
    DBFreeFacelist(fl);
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

bool MWD_CacheShared(const void *p)
{
    Busy busy_here;
    return is_kept(p);
}

void mwd_release_values(void *p)
{
    if (!p)
        return;
    Busy busy_here;
    if (is_kept(p))
        let_go(p);
    else
        db_ReleaseValues(p);
}

// A copy of a kept array.  An allocation that finds no memory meanwhile
// has every entry given back but those of the operations under way (the
// array itself stays: its caller holds it); one that still finds none
// fails the command (std::bad_alloc), the array as it was.
void *mwd_own(void *p)
{
    Busy busy_here;
    const KeptArray *k = kept_of(p);
    if (!k)
        return p;
    const std::size_t n = k->bytes;
    void *q = db_ValueMemory(n);
    if (!q)
        throw std::bad_alloc();
    std::memcpy(q, p, n);
    let_go(p);
    return q;
}

void *mwd_result_array(void *p)
{
    Busy busy_here;
    const KeptArray *k = kept_of(p);
    if (!k)
        return p;
    void *q = db_ValueMemory(k->bytes);
    if (!q)
        throw std::bad_alloc();
    return q;
}

void mwd_free_quadmesh(DBquadmesh *m) { detach(m); DBFreeQuadmesh(m); }
void mwd_free_quadvar(DBquadvar *v) { detach(v); DBFreeQuadvar(v); }
void mwd_free_ucdmesh(DBucdmesh *m) { detach(m); DBFreeUcdmesh(m); }
void mwd_free_ucdvar(DBucdvar *v) { detach(v); DBFreeUcdvar(v); }
void mwd_free_pointmesh(DBpointmesh *m) { detach(m); DBFreePointmesh(m); }
void mwd_free_meshvar(DBmeshvar *v) { detach(v); DBFreeMeshvar(v); }
void mwd_free_material(DBmaterial *m) { detach(m); DBFreeMaterial(m); }
void mwd_free_matspecies(DBmatspecies *s) { detach(s); DBFreeMatspecies(s); }
void mwd_free_zonelist(DBzonelist *zl) { detach(zl); DBFreeZonelist(zl); }
void mwd_free_facelist(DBfacelist *fl) { free_facelist_record(fl); }

void mwd_own_quadmesh(DBquadmesh *m) { own(m); }
void mwd_own_quadvar(DBquadvar *v) { own(v); }
void mwd_own_ucdmesh(DBucdmesh *m) { own(m); }
void mwd_own_ucdvar(DBucdvar *v) { own(v); }
void mwd_own_pointmesh(DBpointmesh *m) { own(m); }
void mwd_own_meshvar(DBmeshvar *v) { own(v); }
void mwd_own_material(DBmaterial *m) { own(m); }
void mwd_own_matspecies(DBmatspecies *s) { own(s); }

void QMD_Unshare(QMD *qmd) { block_arrays(qmd, [](void *&p) { p = mwd_own(p); }); }
void UMD_Unshare(UMD *umd) { block_arrays(umd, [](void *&p) { p = mwd_own(p); }); }
void PMD_Unshare(PMD *pmd) { block_arrays(pmd, [](void *&p) { p = mwd_own(p); }); }

void MWD_Unshare(MWD *mwd)
{
    Busy busy_here;
    if (mwd && !kept_arrays.empty())
        mwd_arrays(mwd, [](void *&p) { p = mwd_own(p); });
}

bool MWD_IsShared(const MWD *mwd)
{
    Busy busy_here;
    bool shared = false;
    if (mwd && !kept_arrays.empty())
        mwd_arrays(mwd, [&](void *&p) { shared = shared || is_kept(p); });
    return shared;
}
