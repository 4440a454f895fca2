// Reading file objects into an MWD: one block of quad, ucd or point data,
// or the blocks of a multi-block object that the active window selects.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/mvdb_internal.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "brek/brek.h"
#include "ruv/ruv.h"

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// What the first block of the first kind present tells about the data.
struct MeshStamp {
    bool found = false;
    int nspace = 0;
    int cycle = 0;
    float time = 0;
    double dtime = 0;
    const char *name = nullptr;

    template <typename Mesh>
    void take(const Mesh *m, int space)
    {
        found = true;
        nspace = space;
        cycle = m->cycle;
        time = m->time;
        dtime = m->dtime;
        name = m->name;
    }
    explicit MeshStamp(const MWD *mwd)
    {
        if (mwd->nqmesh > 0 && mwd->qmd[0]->mesh)
            take(mwd->qmd[0]->mesh, mwd->qmd[0]->mesh->nspace);
        else if (mwd->numesh > 0 && mwd->umd[0]->mesh)
            take(mwd->umd[0]->mesh, mwd->umd[0]->mesh->ndims);
        else if (mwd->npmesh > 0 && mwd->pmd[0]->mesh)
            take(mwd->pmd[0]->mesh, mwd->pmd[0]->mesh->ndims);
    }
};

// Blocks read so far, freed unless handed to an MWD.
template <typename Block>
struct BlockList {
    std::vector<Block *> blocks;
    void (*free_block)(Block *);

    std::vector<int> at;  // each block's place in the selection

    explicit BlockList(void (*f)(Block *)) : free_block(f) {}
    BlockList(const BlockList &) = delete;
    BlockList &operator=(const BlockList &) = delete;
    ~BlockList()
    {
        for (Block *b : blocks)
            free_block(b);
    }
    // b is the list's from the call on.
    void add(Block *b, int place)
    {
        try {
            at.push_back(place);
            blocks.push_back(b);
        } catch (...) {
            at.resize(blocks.size());
            free_block(b);
            throw;
        }
    }
    // Hands the blocks over as a new array in the order of their places
    // (none for no block).
    Block **release(int *count)
    {
        std::vector<size_t> order(blocks.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return at[l] < at[r]; });
        Block **array = blocks.empty() ? nullptr : mwd_new_array<Block *>(blocks.size());
        *count = static_cast<int>(blocks.size());
        for (size_t i = 0; i < blocks.size(); i++)
            array[i] = blocks[order[i]];
        blocks.clear();
        at.clear();
        return array;
    }
};

// The multi-block objects of one read, freed at the end.
struct MultiObjects {
    DBmultimesh *mesh = nullptr;
    std::vector<DBmultivar *> vars;
    DBmultimat *mat = nullptr;
    DBmultimatspecies *spec = nullptr;

    MultiObjects() = default;
    MultiObjects(const MultiObjects &) = delete;
    MultiObjects &operator=(const MultiObjects &) = delete;
    ~MultiObjects()
    {
        DBFreeMultimesh(mesh);
        for (DBmultivar *v : vars)
            DBFreeMultivar(v);
        DBFreeMultimat(mat);
        DBFreeMultimatspecies(spec);
    }
};

// The value of a numeric literal component of an object; false when the
// object has no such component of that type.
bool read_component(DBfile *file, const char *object, const char *comp, int type, double *out)
{
    const NoMemoryWatch watch;
    if (!file || DBGetComponentType(file, object, comp) != type) {
        watch.check();
        return false;
    }
    std::unique_ptr<void, FreeDeleter> value(DBGetComponent(file, object, comp));
    if (!value) {
        watch.check();
        return false;
    }
    if (type == DB_INTEGER)
        *out = *static_cast<int *>(value.get());
    else if (type == DB_FLOAT)
        *out = *static_cast<float *>(value.get());
    else
        *out = *static_cast<double *>(value.get());
    return true;
}

// Cycle and times of a multi-block read: the file's variables, raised to
// the components of the named object where it has larger ones.
void stamp_of_object(DBfile *db, const char *name, double *cycle, double *time, double *dtime)
{
    *cycle = *time = *dtime = 0;
    ReadKnownNumber(db, "cycle", "MBMD_Get", INT_MIN, INT_MAX, cycle);
    ReadKnownNumber(db, "time", "MBMD_Get", -FLT_MAX, FLT_MAX, time);
    ReadKnownNumber(db, "dtime", "MBMD_Get", -DBL_MAX, DBL_MAX, dtime);
    DBfile *file;
    std::string path, filepart;
    int status;
    if (!mvdb_file_for(db, name, file, path, filepart, &status) || !file)
        return;
    const struct {
        const char *comp;
        int type;
        double *value;
    } comps[] = {{"cycle", DB_INTEGER, cycle}, {"time", DB_FLOAT, time}, {"dtime", DB_DOUBLE, dtime}};
    for (const auto &c : comps) {
        double v;
        if (read_component(file, path.c_str(), c.comp, c.type, &v) && v > *c.value)
            *c.value = v;
    }
}

// The member names of block index, in the order the block readers take
// them: mesh, variables, material, species.
std::vector<const char *> block_members(const MultiObjects &obj, int index)
{
    std::vector<const char *> members;
    if (obj.mesh)
        members.push_back(obj.mesh->meshnames[index]);
    for (DBmultivar *mv : obj.vars)
        members.push_back(mv->varnames[index]);
    if (obj.mat)
        members.push_back(obj.mat->matnames[index]);
    if (obj.spec)
        members.push_back(obj.spec->specnames[index]);
    return members;
}

// The places first .. last of the selected blocks (block of place j: index
// j, or list[j] with a list) in the order they are read: grouped by the
// member files that hold them, so that each file is opened once per fetch
// however many files the blocks are dealt out over (the cache of member
// files holds MVDB_CACHE_SLOTS).  Within a group the selection's order is
// kept.
std::vector<int> read_order(const MultiObjects &obj, int first, int last, const int *list)
{
    std::vector<std::string> key;
    std::vector<int> order;
    for (int j = first; j <= last; j++) {
        std::string k, part;
        for (const char *m : block_members(obj, list ? list[j] : j)) {
            if (m && is_mvdb_name(m) == 0 && mvdb_file_part(m, part) == 0)
                k += part;
            k += '\n';  // never in a file name that the cache takes
        }
        key.push_back(k);
        order.push_back(j);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int l, int r) { return key[l - first] < key[r - first]; });
    return order;
}

// Whether ok(name, block count, block names) holds for every multi-block
// object of the read, the mesh first, then the variables, the material and
// the species; the walk stops at the first that fails.
template <typename Check>
bool every_multi_object(const MultiObjects &obj, const std::vector<const char *> &varnames,
                        const char *meshname, const char *matname, const char *specname, Check ok)
{
    if (obj.mesh && !ok(meshname, obj.mesh->nblocks, obj.mesh->meshnames))
        return false;
    for (size_t v = 0; v < obj.vars.size(); v++)
        if (!ok(varnames[v], obj.vars[v]->nvars, obj.vars[v]->varnames))
            return false;
    if (obj.mat && !ok(matname, obj.mat->nmats, obj.mat->matnames))
        return false;
    return !obj.spec || ok(specname, obj.spec->nspec, obj.spec->specnames);
}

// Whether every multi-block object lists `count` members; a message for
// the first one that does not.
bool member_counts_agree(const MultiObjects &obj, const std::vector<const char *> &varnames,
                         const char *meshname, const char *matname, const char *specname,
                         int count)
{
    auto agrees = [&](const char *name, int n, char *const *) {
        if (n == count)
            return true;
        mwd_error("(MBMD_Get) Multi-block object %s has %d blocks, not %d.", name, n, count);
        return false;
    };
    return every_multi_object(obj, varnames, meshname, matname, specname, agrees);
}

// ": " and why the multi-block object just read was refused for what it
// holds, or "".
std::string multi_refusal()
{
    const char *why = mvdb_fault();
    return *why ? std::string(": ") + why : std::string();
}

// Whether every multi-block object holds a name for each of its `count`
// blocks, which the block loop reads them by; a message naming the first
// one that does not.
bool member_names_present(const MultiObjects &obj, const std::vector<const char *> &varnames,
                          const char *meshname, const char *matname, const char *specname,
                          int count)
{
    auto named = [&](const char *object, int, char *const *names) {
        int n = 0;
        for (int i = 0; names && i < count; i++)
            n += names[i] != nullptr;
        if (n == count)
            return true;
        mwd_error("(MBMD_Get) Multi-block object %s names %d of its %d blocks.", object, n, count);
        return false;
    };
    return every_multi_object(obj, varnames, meshname, matname, specname, named);
}

}  // namespace

namespace {

int read_objects(DBfile *db, const char *const *names, int count, MWD **mwd_out);

}  // namespace

int MWD_Read(DBfile *db, const char *const *names, int count, MWD **mwd_out)
{
    if (mwd_out)
        *mwd_out = nullptr;
    if (!names || count <= 0 || !mwd_out) {
        ErrorMsg("(MWD_Read) No mesh or variable names supplied.");
        return -1;
    }
    // Data read before from the same file, folder and selections is taken
    // as kept; a fresh read is kept for the next time.
    if (mwd_cache_find_read(db, names, count, mwd_out) == 0)
        return 0;
    MWD *read = nullptr;
    int rc;
    try {
        rc = read_objects(db, names, count, &read);
        if (rc == 0)
            mwd_warn_narrowed(db, read);
    } catch (...) {
        // The read under way ends with nothing kept; a read made whole
        // before the failure (while its narrowed coordinates were told)
        // goes with it.
        if (read)
            MWD_Free(read);
        mwd_cache_keep_read(db, names, count, nullptr, mwd_out);
        throw;
    }
    // The store takes the read.
    mwd_cache_keep_read(db, names, count, rc == 0 ? read : nullptr, mwd_out);
    if (rc != 0 && read)
        MWD_Free(read);
    return rc;
}

namespace {

int read_objects(DBfile *db, const char *const *names, int count, MWD **mwd_out)
{
    std::vector<int> types(static_cast<size_t>(count));
    int kind = MWD_CheckTypes(db, names, count, types.data());
    if (kind == -1)
        return -1;
    if (kind == MWD_KIND_MULTI)
        return MBMD_Get(db, names, count, types.data(), mwd_out);
    if (kind != MWD_KIND_QUAD && kind != MWD_KIND_UCD && kind != MWD_KIND_POINT) {
        std::string list = names[0] ? names[0] : "";
        for (int i = 1; i < count; i++)
            list += std::string(", ") + (names[i] ? names[i] : "");
        mwd_error("(MWD_Read) Invalid names: %s", list.c_str());
        return -1;
    }

    MwdOwner reading(MWD_New());
    MWD *mwd = reading.get();
    // The block's list is made before the block is read, so that the
    // record holds the block as soon as there is one.
    if (kind == MWD_KIND_QUAD) {
        mwd->qmd = mwd_new_array<QMD *>(1);
        if ((mwd->qmd[0] = QMD_Get(db, names, count, types.data())))
            mwd->nqmesh = 1;
    } else if (kind == MWD_KIND_UCD) {
        mwd->umd = mwd_new_array<UMD *>(1);
        if ((mwd->umd[0] = UMD_Get(db, names, count, types.data())))
            mwd->numesh = 1;
    } else {
        mwd->pmd = mwd_new_array<PMD *>(1);
        if ((mwd->pmd[0] = PMD_Get(db, names, count, types.data())))
            mwd->npmesh = 1;
    }
    MeshStamp stamp(mwd);
    if (!stamp.found)
        return -1;
    MWD_CalcExtents(mwd);
    mwd->nspace = mwd->ndims = stamp.nspace;
    mwd->cycle = stamp.cycle;
    mwd->time = static_cast<double>(stamp.time) > stamp.dtime ? stamp.time
                                                               : static_cast<float>(stamp.dtime);
    mwd->dtime = stamp.dtime;
    mwd->name = mwd_strdup(stamp.name);
    *mwd_out = reading.release();
    return 0;
}

}  // namespace

int MBMD_Get(DBfile *db, const char *const *names, int count, const int *types, MWD **mwd_out)
{
    if (mwd_out)
        *mwd_out = nullptr;
    if (count <= 0 || !names || !types || !mwd_out)
        return -1;
    const char *meshname = nullptr, *matname = nullptr, *specname = nullptr;
    std::vector<const char *> varnames;
    for (int i = 0; i < count; i++) {
        switch (types[i]) {
        case DB_MULTIMESH: meshname = names[i]; break;
        case DB_MULTIVAR: varnames.push_back(names[i]); break;
        case DB_MULTIMAT: matname = names[i]; break;
        case DB_MULTIMATSPECIES: specname = names[i]; break;
        default:
            mwd_error("(MBMD_Get) Invalid variable %s.", names[i] ? names[i] : "");
            return -1;
        }
    }

    MultiObjects obj;
    int status;
    if (meshname && !(obj.mesh = mvdb_GetMultimesh(db, meshname, &status))) {
        mwd_error("(MBMD_Get) Could not read multi-block mesh %s%s.", meshname, multi_refusal().c_str());
        return -1;
    }
    for (const char *v : varnames) {
        DBmultivar *mv = mvdb_GetMultivar(db, v, &status);
        if (!mv) {
            mwd_error("(MBMD_Get) Could not read multi-block variable %s%s.", v, multi_refusal().c_str());
            return -1;
        }
        obj.vars.push_back(mv);
    }
    if (matname && !(obj.mat = mvdb_GetMultimat(db, matname, &status))) {
        mwd_error("(MBMD_Get) Could not read multi-block material %s%s.", matname, multi_refusal().c_str());
        return -1;
    }
    if (specname && !(obj.spec = mvdb_GetMultimatspecies(db, specname, &status))) {
        mwd_error("(MBMD_Get) Could not read multi-block species %s%s.", specname, multi_refusal().c_str());
        return -1;
    }

    // The object that describes the blocks.
    int nblocks, ngroups, blockorigin, grouporigin;
    if (obj.mesh) {
        nblocks = obj.mesh->nblocks;
        ngroups = obj.mesh->ngroups;
        blockorigin = obj.mesh->blockorigin;
        grouporigin = obj.mesh->grouporigin;
    } else if (!obj.vars.empty()) {
        nblocks = obj.vars[0]->nvars;
        ngroups = obj.vars[0]->ngroups;
        blockorigin = obj.vars[0]->blockorigin;
        grouporigin = obj.vars[0]->grouporigin;
    } else if (obj.mat) {
        nblocks = obj.mat->nmats;
        ngroups = obj.mat->ngroups;
        blockorigin = obj.mat->blockorigin;
        grouporigin = obj.mat->grouporigin;
    } else {
        nblocks = obj.spec->nspec;
        ngroups = obj.spec->ngroups;
        blockorigin = obj.spec->blockorigin;
        grouporigin = obj.spec->grouporigin;
    }
    if (!member_counts_agree(obj, varnames, meshname, matname, specname, nblocks) ||
        !member_names_present(obj, varnames, meshname, matname, specname, nblocks))
        return -1;
    // Block numbers are ints: the last block's, blockorigin + nblocks - 1,
    // must be one.
    if (nblocks > 0 && static_cast<long>(blockorigin) + nblocks - 1 > INT_MAX) {
        mwd_error("(MBMD_Get) The %d blocks of %s, numbered from %d, run past the largest block number, %d.",
                  nblocks, names[0] ? names[0] : "", blockorigin, INT_MAX);
        return -1;
    }
    int window = MWD_ActiveWindow();
    SetDBOrigins(window, blockorigin, grouporigin);

    int mode, range[2], nselected;
    int *list = nullptr;
    if (GetBlocks(window, nblocks > 0 ? nblocks - 1 : -1, &mode, range, &nselected, &list) != 0)
        return -1;
    std::unique_ptr<int, FreeDeleter> hold_list(list);
    if (nselected == 0)
        return -2;

    BlockList<QMD> quads(QMD_Free);
    BlockList<UMD> ucds(UMD_Free);
    BlockList<PMD> points(PMD_Free);
    bool dropped = false;
    for (int j : read_order(obj, range[0], range[1], mode == 2 ? list : nullptr)) {
        int index = mode == 2 ? list[j] : j;
        std::vector<const char *> members = block_members(obj, index);
        int n = static_cast<int>(members.size());
        std::vector<int> mtypes(members.size());
        int kind = MWD_CheckTypes(db, members.data(), n, mtypes.data());
        if (kind == MWD_KIND_MULTI) {
            mwd_error("(MBMD_Get) Multi-block object cannot be a part %s",
                      "of another mult-block object.");
            return -1;
        }
        // The block's number from the object when its mesh has none; blocks
        // of deselected groups are left out.
        auto keep = [&](auto &blocks, auto *block) {
            if (!block)
                return false;
            auto *mesh = block->mesh;
            if (mesh->block_no < 0)
                mesh->block_no = index + blockorigin;
            if (mesh->group_no >= 0 && !DBGroupSelected(window, mesh->group_no)) {
                blocks.free_block(block);
                dropped = true;
            } else {
                blocks.add(block, j);
            }
            return true;
        };
        bool read;
        if (kind == MWD_KIND_QUAD)
            read = keep(quads, QMD_Get(db, members.data(), n, mtypes.data()));
        else if (kind == MWD_KIND_UCD)
            read = keep(ucds, UMD_Get(db, members.data(), n, mtypes.data()));
        else if (kind == MWD_KIND_POINT)
            read = keep(points, PMD_Get(db, members.data(), n, mtypes.data()));
        else
            read = false;
        if (!read)
            return -1;
    }

    MwdOwner reading(MWD_New());
    MWD *mwd = reading.get();
    mwd->qmd = quads.release(&mwd->nqmesh);
    mwd->umd = ucds.release(&mwd->numesh);
    mwd->pmd = points.release(&mwd->npmesh);
    mwd->nblocks = nblocks;
    mwd->ngroups = ngroups;
    mwd->blockorigin = blockorigin;
    mwd->grouporigin = grouporigin;
    MWD_CalcExtents(mwd);

    double cycle, time, dtime;
    stamp_of_object(db, names[0], &cycle, &time, &dtime);
    MeshStamp stamp(mwd);
    if (!stamp.found) {
        if (dropped)
            return -2;
        ErrorMsg("(MBMD_Get) Internal error.");
        return -1;
    }
    mwd->nspace = mwd->ndims = stamp.nspace;
    mwd->cycle = static_cast<int>(cycle > stamp.cycle ? cycle : stamp.cycle);
    // The largest of the four times; of equal ones the later is taken.
    double best = time;
    for (double t : {dtime, static_cast<double>(stamp.time), stamp.dtime})
        if (t >= best)
            best = t;
    mwd->time = static_cast<float>(best);
    mwd->dtime = stamp.dtime > dtime ? stamp.dtime : dtime;
    mwd->name = mwd_strdup(names[0]);
    *mwd_out = reading.release();
    return 0;
}

int GetBlocks(int window, int maxindex, int *mode, int *range, int *count, int **list)
{
    *list = nullptr;
    if (maxindex < 0) {
        ErrorMsg("(GetBlocks) No data blocks.");
        return -1;
    }
    *mode = 0;
    range[0] = 0;
    range[1] = maxindex;
    *count = maxindex + 1;
    const DisplayDBState *sel = MWD_WindowState(window);
    if (!sel || sel->allblocks)
        return 0;
    const int origin = sel->blockorigin;

    *mode = 2;
    const std::vector<int> &selected = sel->blocks;
    const int nselected = static_cast<int>(selected.size());
    if (nselected <= 0) {
        // Nothing to draw, and the user is told why.
        WarningMsg("(GetBlocks) No data blocks are selected.");
        *count = 0;
        range[0] = 0;
        range[1] = -1;
        return 0;
    }
    int *kept = mwd_new_array<int>(static_cast<size_t>(nselected));
    int n = 0;
    for (int i = 0; i < nselected; i++) {
        const long index = static_cast<long>(selected[i]) - origin;
        if (index >= 0 && index <= maxindex)
            kept[n++] = static_cast<int>(index);
    }
    *list = kept;
    *count = n;
    range[0] = 0;
    range[1] = n - 1;
    return 0;
}

void SetDBOrigins(int window, int blockorigin, int grouporigin)
{
    if (DisplayDBState *st = MWD_WindowState(window)) {
        st->blockorigin = blockorigin;
        st->grouporigin = grouporigin;
    }
}

int DBGroupSelected(int window, int group)
{
    const DisplayDBState *st = MWD_WindowState(window);
    if (!st || st->allgroups)
        return 1;
    for (int g : st->groups)
        if (g == group)
            return 1;
    return 0;
}
