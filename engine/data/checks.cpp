// Checks that a block's variables, material and species fit its mesh, the
// re-centring of whole records, and the centring of quad blocks for plots
// (zonal data widened by a ghost layer and put on the dual mesh's nodes).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_checks.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"

namespace {
// Blocks are tested in two ways: QMD_CheckDims stops at the first index range, dims or stride that
// disagrees in one quad block, while MWD_CheckSizes goes through a whole record and gathers
// failing block numbers in the shared bad_blocks list. Other passes list material numbers used but
// not declared, and switch variables between nodes and zones in place. QMD_PlotCenter fills
// existing ghost layers, pads the mesh, moves it to its zone centres, then pads variables,
// material and species to match. That order matters, since each step relies on the dims left by
// the one before. Axis counts are clamped to 0 to 3 before they index three-entry arrays.
int axes(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }
}  // namespace

// ---------------------------------------------------------------------------
// Dimensions of a quad block

int QMD_CheckDims(const QMD *qmd)
{
    // A block with no mesh has nothing to be compared with and passes.
    if (!qmd || !qmd->mesh)
        return 0;
    const DBquadmesh *m = qmd->mesh;
    int nd = axes(m->ndims);
    // Real nodes per axis, counted inclusively: indices 1 to 5 make 5.
    int real[3] = {0, 0, 0};
    for (int d = 0; d < nd; d++)
        real[d] = m->max_index[d] - m->min_index[d] + 1;
    for (int v = 0; v < qmd->nvars; v++) {
        const DBquadvar *var = qmd->vars[v];
        if (!var)
            continue;
        if (var->ndims != m->ndims) {
            mwd_error("Quad variable's dimensions (ndims=%d) not consistent with its mesh's "
                      "dimensions (ndims = %d)",
                      var->ndims, m->ndims);
            return -1;
        }
        for (int d = 0; d < nd; d++) {
            // A zone range is one shorter than the node range, so its last index sits one lower.
            // With 5 real nodes, a nodal variable from 1 to 5 gives 1 + 5 = 5 + 1, and a zonal one
            // from 1 to 4 gives 1 + 5 = 4 + 2. The test compares lengths, so a range that is
            // shifted but equally long still passes.
            int c = var->align[d] != 0.0f ? 2 : 1;
            if (var->min_index[d] + real[d] != var->max_index[d] + c) {
                ErrorMsg(c == 2 ? "Quad variable's dimensions not consistent with its mesh's "
                                  "dimensions. (zone-centered indexing invalidates the variable)"
                                : "Quad variable's dimensions not consistent with its mesh's "
                                  "dimensions. (node-centered indexing invalidates the variable)");
                return -1;
            }
        }
    }
    // Species are compared with the material's dims further down, so a block without a material
    // ends here and its species go unexamined.
    const DBmaterial *mat = qmd->mat;
    if (!mat)
        return 0;
    if (mat->ndims != m->ndims) {
        mwd_error("Quad variable's material dimensions (ndims = %d) not consistent with its mesh's "
                  "dimensions (ndims = %d)",
                  mat->ndims, m->ndims);
        return -1;
    }
    // Zonal variables and the material must share dims and strides, so that one zone index finds
    // the same zone in both. Axis 0 alone decides here whether a variable counts as zonal.
    for (int v = 0; v < qmd->nvars; v++) {
        const DBquadvar *var = qmd->vars[v];
        if (!var || var->align[0] == 0.0f)
            continue;
        for (int d = 0; d < nd; d++) {
            if (var->dims[d] != mat->dims[d]) {
                ErrorMsg("Material's dimensions not consistent with its mesh's dimensions");
                return -1;
            }
            if (var->stride[d] != mat->stride[d]) {
                ErrorMsg("Material's strides not consistent with its mesh's strides");
                return -1;
            }
        }
    }
    const DBmatspecies *sp = qmd->matspecies;
    if (!sp)
        return 0;
    if (sp->ndims != m->ndims) {
        mwd_error("Species' dimensions (ndims = %d) not consistent with its material's dimensions "
                  "(ndims = %d)",
                  sp->ndims, m->ndims);
        return -1;
    }
    for (int d = 0; d < nd; d++)
        if (sp->dims[d] != mat->dims[d]) {
            mwd_error("Species' dimensions (%d) for dimension %d not consistent with its "
                      "material's dimensions (%d)",
                      sp->dims[d], d, mat->dims[d]);
            return -1;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// Sizes of every block

namespace {

// The numbers of the blocks that failed a check since the list was last
// emptied; only the first failure of numbered blocks is told in full.
std::vector<int> bad_blocks;

// Records a failed check of a block and tells it when it is the first.
void block_failed(int block_no, const std::string &message)
{
    // Block number -1 stands for an unnumbered block: its failures are told every time and never
    // enter the list. For numbered blocks the emptiness test has to come before the push, or no
    // failure would count as the first.
    bool tell = block_no == -1 || bad_blocks.empty();
    if (block_no != -1)
        bad_blocks.push_back(block_no);
    if (tell)
        ErrorMsg(message.c_str());
}

// The numbered text is a format that must take exactly one integer, the block number; the single
// text is used as it stands.
std::string prefix(int block_no, const char *single, const char *numbered)
{
    return block_no == -1 ? std::string(single) : mwd_format(numbered, block_no);
}

// Quad material or species dims against the mesh's node dims.
bool zone_dims_fit(const DBquadmesh *m, const int *dims)
{
    // A material or species has one entry per zone, one fewer than the nodes on each axis: a mesh
    // of 5 by 4 nodes needs 4 by 3.
    for (int d = 0; d < axes(m->ndims); d++)
        if (m->dims[d] != dims[d] + 1)
            return false;
    return true;
}

// A mesh that is not 2-D gets the three-axis text, so dims must have three readable entries
// whatever the mesh's ndims.
std::string zone_dims_message(const DBquadmesh *m, const int *dims, const std::string &pre,
                              const char *what)
{
    if (m->ndims == 2)
        return mwd_format("%s The %s has dimensions (%d,%d) while its mesh has dimensions "
                          "(%d,%d).\n",
                          pre.c_str(), what, dims[0], dims[1], m->dims[0], m->dims[1]);
    return mwd_format("%s Invalid %s. The %s has dimensions (%d,%d,%d) while its mesh has "
                      "dimensions (%d,%d,%d).\n",
                      pre.c_str(), what, what, dims[0], dims[1], dims[2], m->dims[0], m->dims[1],
                      m->dims[2]);
}

// Failures do not end the check: each variable, the material and the species are tested in turn,
// and one bad part makes the result false. A missing block or mesh counts as good.
bool check_quad(const QMD *q)
{
    if (!q || !q->mesh)
        return true;
    const DBquadmesh *m = q->mesh;
    int no = m->block_no;
    bool ok = true;
    for (int v = 0; v < q->nvars; v++) {
        const DBquadvar *var = q->vars[v];
        if (var && var->ndims != m->ndims) {
            block_failed(no, mwd_format("%s The quadvar has %d dimensions while its mesh has %d "
                                        "dimensions.\n",
                                        prefix(no, "Invalid quadvar.", "Invalid quadvar for block %d.").c_str(),
                                        var->ndims, m->ndims));
            ok = false;
        }
    }
    if (q->mat && !zone_dims_fit(m, q->mat->dims)) {
        std::string pre = prefix(no, "Invalid material. ", "Invalid material for block %d. ");
        block_failed(no, zone_dims_message(m, q->mat->dims, pre, "material"));
        ok = false;
    }
    if (q->matspecies && !zone_dims_fit(m, q->matspecies->dims)) {
        std::string pre = prefix(no, "Invalid species. ", "Invalid species for block %d. ");
        block_failed(no, zone_dims_message(m, q->matspecies->dims, pre, "species"));
        ok = false;
    }
    return ok;
}

// Any centring other than DB_NODECENT is checked as zonal. Surplus node values are accepted, but
// zonal counts must match exactly, and without a zone list neither zonal variables nor species can
// be checked.
bool check_ucd(const UMD *u)
{
    if (!u || !u->mesh)
        return true;
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = m->zones;
    int no = m->block_no;
    bool ok = true;
    for (int v = 0; v < u->nvars; v++) {
        const DBucdvar *var = u->vars[v];
        if (!var)
            continue;
        std::string pre = prefix(no, "Invalid ucdvar.", "Invalid ucdvar for block %d.");
        if (var->centering == DB_NODECENT) {
            // Fewer values than nodes would be read past their end.
            if (var->nels < m->nnodes) {
                block_failed(no, mwd_format("%s The node-centered ucdvar has %d elements while "
                                            "its mesh has %d nodes.",
                                            pre.c_str(), var->nels, m->nnodes));
                ok = false;
            }
            continue;
        }
        if (!zl)
            continue;
        // Zonal data may cover all zones or just the real ones. With 12 zones and real indices 2
        // to 9, counts of 12 and 8 both fit and 10 does not.
        int nreal = zl->max_index - zl->min_index + 1;
        if (var->nels != zl->nzones && var->nels != nreal) {
            block_failed(no, mwd_format("%s The zone-centered ucdvar has %d elements while its "
                                        "mesh has %d zones and %d real zones.",
                                        pre.c_str(), var->nels, zl->nzones, nreal));
            ok = false;
        }
    }
    if (u->matspecies && zl) {
        const DBmatspecies *sp = u->matspecies;
        // Species dims are multiplied out, because a ucd mesh numbers its zones in one run while
        // the species may be stored with several axes.
        long n = mwd_product(sp->dims, axes(sp->ndims));
        if (n != zl->nzones) {
            std::string pre = prefix(no, "Invalid material species.",
                                     "Invalid material species for block %d.");
            block_failed(no, mwd_format("%s The material species has %ld elements while its mesh "
                                        "has %d zones.\n",
                                        pre.c_str(), n, zl->nzones));
            ok = false;
        }
    }
    return ok;
}

// Point variables need exactly one value per point; fewer or more both fail.
bool check_point(const PMD *p)
{
    if (!p || !p->mesh)
        return true;
    int no = p->mesh->block_no;
    bool ok = true;
    for (int v = 0; v < p->nvars; v++) {
        const DBmeshvar *var = p->vars[v];
        if (var && var->nels != p->mesh->nels) {
            std::string pre = prefix(no, "Invalid pointvar.", "Invalid pointvar for block %d.");
            block_failed(no, mwd_format("%s The pointvar has %d elements while its mesh has %d "
                                        "points.",
                                        pre.c_str(), var->nels, p->mesh->nels));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// Returns 0 when every block fits and -1 otherwise; a null record passes. The failure list is
// emptied on entry, so the first numbered failure of each call is told in full again.
int MWD_CheckSizes(const MWD *mwd)
{
    bad_blocks.clear();
    if (!mwd)
        return 0;
    // The check stands to the left of && so that it still runs after an earlier block has failed.
    // Swapped round, the first failure would hide all later ones from the list.
    bool ok = true;
    for (int b = 0; b < mwd->nqmesh; b++)
        ok = check_quad(mwd->qmd[b]) && ok;
    for (int b = 0; b < mwd->numesh; b++)
        ok = check_ucd(mwd->umd[b]) && ok;
    for (int b = 0; b < mwd->npmesh; b++)
        ok = check_point(mwd->pmd[b]) && ok;
    // A single entry has already been told in full by block_failed. With more, the list is printed
    // in checking order (quad, ucd, then point blocks) and includes the one already told.
    if (bad_blocks.size() > 1) {
        std::string list;
        for (int no : bad_blocks)
            list += mwd_format("%d ", no);
        mwd_error("Other blocks have size problems as well.  The list of blocks with errors "
                  "is:\n%s",
                  list.c_str());
        bad_blocks.clear();
    }
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Material numbers a material does not list

namespace {

// The numbers of the zones of mat (their own, or those of their mixed
// chains) that the sorted list does not hold, gathered in the sorted set
// out.  A run of zones of one number is looked up once.
struct Unlisted {
    const DBmaterial *mat;
    const std::vector<int> &listed;
    std::vector<int> &out;
    int last = -1;  // the number of the zone before, when its own

    // The binary search relies on listed being sorted. Inserting at the lower bound, and only when
    // the number is not already there, keeps out sorted and free of duplicates across all the
    // blocks that share it.
    void note(int number)
    {
        if (std::binary_search(listed.begin(), listed.end(), number))
            return;
        auto at = std::lower_bound(out.begin(), out.end(), number);
        if (at == out.end() || *at != number)
            out.insert(at, number);
    }
    void zone(long z)
    {
        // An entry of zero or more is the material number itself. A negative one leads to the
        // mixed arrays, with a position counted from one: -3 starts at index 2.
        const int e = mat->matlist[z];
        if (e >= 0) {
            if (e != last)
                note(e);
            last = e;
            return;
        }
        if (!mat->mix_mat || !mat->mix_next)
            return;
        // A chain is no longer than the mixed arrays, whatever its links say.
        long at = -static_cast<long>(e) - 1;
        // Links also count from one, so a link of 0 becomes -1 and ends the chain. The range test
        // keeps a bad link from reading outside the arrays, and the step limit ends a chain that
        // loops back on itself.
        for (int steps = 0; at >= 0 && at < mat->mixlen && steps < mat->mixlen; steps++) {
            note(mat->mix_mat[at]);
            at = static_cast<long>(mat->mix_next[at]) - 1;
        }
    }
};

// Zone numbers of the real zones of a quad block's material: the real box
// when the material covers the mesh's zones, else every entry.
template <typename Visit>
void quad_real_zones(const DBquadmesh *m, const DBmaterial *mat, Visit visit)
{
    // The linear numbers are only right for the box if the material has one entry per mesh zone on
    // every axis, which is why its shape is compared first.
    const int nd = axes(m->ndims);
    bool covers = mat->ndims == nd;
    for (int d = 0; covers && d < nd; d++)
        covers = mat->dims[d] == m->dims[d] - 1;
    if (!covers) {
        long n = mwd_product(mat->dims, axes(mat->ndims));
        for (long z = 0; z < n; z++)
            visit(z);
        return;
    }
    // Real nodes lo to hi enclose zones lo to hi - 1, hence the strict upper bounds: nodes 1 to 4
    // give zones 1, 2 and 3. Axes the mesh lacks keep the range 0 to 1 and run once. The first
    // axis varies fastest, so with 5 zones along it, zone (2,3) is 2 + 5 * 3 = 17.
    int lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, dims[3] = {1, 1, 1};
    for (int d = 0; d < nd; d++) {
        lo[d] = m->min_index[d];
        hi[d] = m->max_index[d];
        dims[d] = mat->dims[d];
    }
    for (int k = lo[2]; k < hi[2]; k++)
        for (int j = lo[1]; j < hi[1]; j++)
            for (int i = lo[0]; i < hi[0]; i++)
                visit(i + static_cast<long>(dims[0]) * (j + static_cast<long>(dims[1]) * k));
}

// A material without a number list gives an empty result, so every number found in its zones is
// then reported as unlisted.
std::vector<int> sorted_matnos(const DBmaterial *mat)
{
    std::vector<int> listed;
    if (mat->matnos && mat->nmat > 0)
        listed.assign(mat->matnos, mat->matnos + mat->nmat);
    std::sort(listed.begin(), listed.end());
    return listed;
}

}  // namespace

// Gathers the numbers from quad and ucd blocks into one sorted set; point blocks are not looked
// at. Blocks without a mesh or a material list are passed over.
std::vector<int> MWD_UnlistedMaterials(const MWD *mwd)
{
    std::vector<int> out;
    if (!mwd)
        return out;
    for (int b = 0; b < mwd->nqmesh; b++) {
        const QMD *q = mwd->qmd[b];
        const DBmaterial *mat = q ? q->mat : nullptr;
        if (!mat || !mat->matlist || !q->mesh)
            continue;
        const std::vector<int> listed = sorted_matnos(mat);
        // A fresh Unlisted is made for each block because its remembered last number is only valid
        // against that block's own list: a number listed in one block may be missing from the
        // next.
        Unlisted unlisted{mat, listed, out};
        quad_real_zones(q->mesh, mat, [&](long z) { unlisted.zone(z); });
    }
    for (int b = 0; b < mwd->numesh; b++) {
        const UMD *u = mwd->umd[b];
        const DBmaterial *mat = u ? u->mat : nullptr;
        if (!mat || !mat->matlist || !u->mesh || !u->mesh->zones)
            continue;
        const std::vector<int> listed = sorted_matnos(mat);
        const DBzonelist *zl = u->mesh->zones;
        // The real zone range is cut to the entries the material really has, at both ends. With
        // real zones 2 to 9 and 8 entries, the walk covers 2 to 7.
        const long end = std::min<long>(zl->max_index, static_cast<long>(mat->dims[0]) - 1);
        Unlisted unlisted{mat, listed, out};
        for (long z = std::max(zl->min_index, 0); z <= end; z++)
            unlisted.zone(z);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Re-centring of a record

int MWD_Center(MWD *mwd, int centering)
{
    if (!mwd) {
        ErrorMsg("(MWD_Center) Internal Error.  Bad Arguments.");
        return -1;
    }
    // Variables are converted in place, and one already centred as asked is left alone. If a
    // conversion fails, the blocks and variables handled before it stay converted. Point blocks
    // are not touched.
    for (int b = 0; b < mwd->nqmesh; b++) {
        QMD *q = mwd->qmd[b];
        if (!q)
            continue;
        for (int v = 0; v < q->nvars; v++) {
            DBquadvar *var = q->vars[v];
            if (!var)
                continue;
            int r = 0;
            // The alignment on axis 0 stands for the whole variable, so one whose axes differ is
            // treated by its first axis.
            if (centering == MWD_ZONECENT && var->align[0] == 0.0f)
                r = QV_NodeToZone(var, q->mesh);
            else if (centering == MWD_NODECENT && var->align[0] != 0.0f)
                r = QV_ZoneToNode(var, q->mesh);
            if (r == -1)
                return -1;
        }
    }
    for (int b = 0; b < mwd->numesh; b++) {
        UMD *u = mwd->umd[b];
        if (!u)
            continue;
        for (int v = 0; v < u->nvars; v++) {
            DBucdvar *var = u->vars[v];
            if (!var)
                continue;
            if (centering == MWD_ZONECENT && var->centering != MWD_ZONECENT) {
                if (UV_Center(var, u->mesh, MWD_ZONECENT) == -1)
                    return -1;
            } else if (centering == MWD_NODECENT && var->centering != MWD_NODECENT) {
                UV_ZoneToNode(var, u->mesh, MWD_NODECENT);
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Ghost layers

namespace {

// Copies the rows and columns next to the real range of a 2-D float array
// from the nearest real ones.
bool fill_ghosts_2d(float *a, const int *dims, const int *min, const int *max, int first_fastest)
{
    if (!a)
        return true;
    // Each copy is limited to the real range of the other axis and writes just the one layer
    // touching the real data. With real indices 2 to 7 of 10, entries 2 and 7 are the sources and
    // 1 and 8 the targets. A side with no spare layer is skipped, which keeps the target index
    // inside the array.
    int row_range[2] = {min[0], max[0]};
    int col_range[2] = {min[1], max[1]};
    if (min[1] > 0 &&
        CopyRowRun(a, a, min[1], min[1] - 1, row_range, min[0], dims, 2, first_fastest, DB_FLOAT))
        return false;
    if (max[1] < dims[1] - 1 &&
        CopyRowRun(a, a, max[1], max[1] + 1, row_range, min[0], dims, 2, first_fastest, DB_FLOAT))
        return false;
    if (min[0] > 0 && CopyColumnRun(a, a, min[0], min[0] - 1, col_range, min[1], dims, 2,
                                    first_fastest, DB_FLOAT))
        return false;
    if (max[0] < dims[0] - 1 && CopyColumnRun(a, a, max[0], max[0] + 1, col_range, min[1], dims,
                                              2, first_fastest, DB_FLOAT))
        return false;
    return true;
}

}  // namespace

// Other coordinate types return 0 untouched, even before the axis count is looked at. Collinear
// and non-collinear meshes must be 2-D, otherwise the result is -1, which QMD_PlotCenter takes as
// a reason to go on without padding.
int QM_FillGhostLayers(DBquadmesh *mesh)
{
    if (!mesh)
        return -1;
    if (mesh->coordtype != DB_COLLINEAR && mesh->coordtype != DB_NONCOLLINEAR)
        return 0;
    if (mesh->ndims != 2)
        return -1;
    if (mesh->coordtype == DB_COLLINEAR) {
        for (int d = 0; d < 2; d++) {
            float *c = static_cast<float *>(mesh->coords[d]);
            int lo = mesh->min_index[d], hi = mesh->max_index[d], n = mesh->dims[d];
            if (!c)
                continue;
            if (lo < 0 || hi > n - 1 || hi < lo)
                return -1;
            // Repeating the edge coordinate gives the neighbouring ghost zone no width. With real
            // nodes 1 to 3, coordinates 0 1 2 3 4 become 1 1 2 3 3.
            if (lo > 0)
                c[lo - 1] = c[lo];
            if (hi < n - 1)
                c[hi + 1] = c[hi];
        }
        return 0;
    }
    // A 2-D mesh may have no third coordinate array; fill_ghosts_2d takes a null array as done.
    for (int c = 0; c < 3; c++)
        if (!fill_ghosts_2d(static_cast<float *>(mesh->coords[c]), mesh->dims, mesh->min_index,
                            mesh->max_index, mesh->major_order == 0))
            return -1;
    return 0;
}

// Works on the variable's own dims and real range, which for zonal data differ from the mesh's.
// Values are written in place and read as floats, so the caller must first make sure the arrays
// belong to this variable.
int QV_FillGhostLayers(DBquadvar *var)
{
    if (!var || var->ndims != 2)
        return -1;
    for (int c = 0; c < var->nvals && var->vals; c++)
        if (!fill_ghosts_2d(static_cast<float *>(var->vals[c]), var->dims, var->min_index,
                            var->max_index, var->major_order == 0))
            return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Centring of a quad block for plots

namespace {

// Replaces *slot by its padded copy; false when padding fails.
bool widen(void **slot, const int *dims, int ndims, int datatype)
{
    // An absent array counts as widened, so callers need not test optional components.
    if (!*slot)
        return true;
    int err = 0;
    void *wide = PadGhostLayer(*slot, dims, ndims, datatype, &err);
    if (!wide)
        return false;
    // The old array is given up only once its copy exists, so a failed padding leaves the slot as
    // it was. The dims are not changed here: the caller adds 2 per axis after its last array is
    // done.
    mwd_release_values(*slot);
    *slot = wide;
    return true;
}

// Collinear coordinates are one array per axis, each padded by its own length; otherwise each
// array covers all the nodes and is padded on every axis.
bool widen_mesh(DBquadmesh *m)
{
    int nd = axes(m->ndims);
    if (m->coordtype == DB_COLLINEAR) {
        for (int d = 0; d < nd; d++)
            if (!widen(&m->coords[d], &m->dims[d], 1, DB_FLOAT)) {
                ErrorMsg("(QMD_PlotCenter) Error centering rectilinear mesh");
                return false;
            }
    } else {
        for (int c = 0; c < 3; c++)
            if (!widen(&m->coords[c], m->dims, nd, DB_FLOAT)) {
                ErrorMsg("(QMD_PlotCenter) Error centering curvlinear mesh");
                return false;
            }
    }
    // The dims may only grow after all arrays are padded, since each padding reads the old ones.
    // The start index stays and the end moves by 2, so the new layers fall inside the real range:
    // 5 nodes, 0 to 4, become 7, 0 to 6.
    for (int d = 0; d < nd; d++) {
        m->dims[d] += 2;
        m->max_index[d] += 2;
    }
    QM_UpdateSizes(m);
    return true;
}

// A zonal variable widened by a ghost layer: offset is the mesh's node
// count less the variable's dims before widening (2 for zone-sized
// storage; 1 for node-sized storage, whose last layer holds no zone and is
// dropped first), so that afterwards the variable has the dual mesh's dims.
bool widen_var(DBquadvar *v, int offset)
{
    int nd = axes(v->ndims);
    if (offset == 1) {
        // The upper bound is the last index kept: of 5 stored values, 0 to 3 stay and the unused
        // fifth goes. Dims and strides still describe the uncut arrays, so they must not change
        // until every component is cut.
        int min[3] = {0, 0, 0}, max[3], step[3] = {1, 1, 1}, od[3], os[3];
        for (int d = 0; d < nd; d++)
            max[d] = v->dims[d] - 2;
        for (int c = 0; c < v->nvals && v->vals; c++) {
            float *cut = float_subarray(static_cast<float *>(v->vals[c]), nd, v->dims, v->stride,
                                        min, max, step, od, os);
            if (!cut)
                return false;
            mwd_release_values(v->vals[c]);
            v->vals[c] = cut;
        }
        for (int d = 0; d < nd; d++)
            v->dims[d] -= 1;
    }
    for (int c = 0; c < v->nvals && v->vals; c++)
        if (!widen(&v->vals[c], v->dims, nd, DB_FLOAT))
            return false;
    // The values now lie at the nodes of the dual mesh, so the alignment turns nodal and the end
    // index takes in the two added layers.
    for (int d = 0; d < nd; d++) {
        v->dims[d] += 2;
        v->max_index[d] += 2;
        v->align[d] = 0.0f;
    }
    v->major_order = 0;
    QV_UpdateSizes(v);
    return true;
}

// True when storage reaches past the real range on either side. Zonal data kept in node-sized
// storage also qualifies: 5 entries with a last real index of 3 leave one over.
bool has_ghosts(const int *min, const int *max, const int *dims, int nd)
{
    for (int d = 0; d < axes(nd); d++)
        if (min[d] != 0 || dims[d] != max[d] + 1)
            return true;
    return false;
}

}  // namespace

// Returns 0 when nothing was needed or the padded centring is complete, 1 for a mesh of at most
// one axis, and 2 when the mesh was centred without padding. Negative results are -1 for a missing
// mesh or a centring other than nodal, -2 for mixed centring, -3 for failed padding and -4 for
// sizes that do not agree. The block is changed in place.
int QMD_PlotCenter(QMD *qmd, int centering)
{
    if (!qmd)
        return 0;
    if (centering != MWD_NODECENT)
        return -1;
    DBquadmesh *m = qmd->mesh;
    if (!m)
        return -1;
    int nd = axes(m->ndims);

    bool zonal = false, nodal = false, strided = false, ghosts = false;
    const DBquadvar *last = nullptr;
    for (int v = 0; v < qmd->nvars; v++) {
        const DBquadvar *var = qmd->vars[v];
        if (!var)
            continue;
        last = var;
        for (int d = 0; d < axes(var->ndims); d++)
            (var->align[d] != 0.0f ? zonal : nodal) = true;
        if (var->stride[0] != 1)
            strided = true;
        if (has_ghosts(var->min_index, var->max_index, var->dims, var->ndims))
            ghosts = true;
    }
    // One mesh cannot serve both centrings, whether they differ between variables or between the
    // axes of one variable. Purely nodal data already suits the plots and leaves the block as it
    // was.
    if (zonal && nodal)
        return -2;
    if (!zonal && last)
        return 0;

    // Padding is given dims but no strides, so it needs arrays whose neighbouring values are
    // adjacent in memory.
    bool contiguous = !strided && m->stride[0] == 1 && (!qmd->mat || qmd->mat->stride[0] == 1) &&
                      (!qmd->matspecies || qmd->matspecies->stride[0] == 1);
    ghosts = ghosts || has_ghosts(m->min_index, m->max_index, m->dims, m->ndims);
    // This compares with the mesh's original node counts and therefore has to come before
    // widen_mesh raises them.
    bool mat_fits = true;
    if (qmd->mat)
        for (int d = 0; d < nd; d++)
            if (qmd->mat->dims[d] != m->dims[d] - 1)
                mat_fits = false;
    bool widened = false;
    if (contiguous && mat_fits) {
        bool filled = true;
        if (ghosts) {
            // The ghost layers are filled in place: in arrays of the
            // block's own.
            mwd_own_quadmesh(m);
            for (int v = 0; v < qmd->nvars; v++)
                mwd_own_quadvar(qmd->vars[v]);
            // A failed fill is not an error: the block stays unpadded, the mesh is still centred
            // below, and the result is 2. Blocks with ghosts that are not 2-D go this way.
            filled = QM_FillGhostLayers(m) == 0;
            for (int v = 0; v < qmd->nvars && filled; v++)
                if (qmd->vars[v] && QV_FillGhostLayers(qmd->vars[v]) != 0)
                    filled = false;
        }
        if (filled) {
            if (!widen_mesh(m))
                return -3;
            widened = true;
        }
    }

    const int all_zones[3] = {MWD_ZONECENT, MWD_ZONECENT, MWD_ZONECENT};
    QM_Center(m, all_zones);

    if (widened && last) {
        // Measured after the mesh was padded and centred: 5 nodes become 7, then 6 dual nodes, so
        // 4 zone values give 2 and node-sized storage of 5 gives 1. The last variable's offset is
        // applied to all, so a block's variables must share one storage size.
        int offset = m->dims[0] - last->dims[0];
        for (int d = 0; d < axes(last->ndims); d++)
            if (m->dims[d] - last->dims[d] != offset)
                return -4;
        if (offset < 1 || offset > 2)
            return -4;
        for (int v = 0; v < qmd->nvars; v++)
            if (qmd->vars[v] && !widen_var(qmd->vars[v], offset)) {
                ErrorMsg("(QMD_PlotCenter) Error centering quad var");
                return -3;
            }
        if (DBmaterial *mat = qmd->mat) {
            int mnd = axes(mat->ndims);
            if (!widen(reinterpret_cast<void **>(&mat->matlist), mat->dims, mnd, DB_INTEGER)) {
                ErrorMsg("(QMD_PlotCenter) Error centering material data");
                return -3;
            }
            for (int d = 0; d < mnd; d++)
                mat->dims[d] += 2;
            calc_strides(mat->stride, mat->dims, mnd, 0);
            // The padding changes zone numbers, so the zone recorded for each mixed entry no
            // longer holds: in 4 by 3 zones the first is 0, but inside a 6 by 5 layout it is 1 + 6
            // * 1 = 7. The chains still work, since matlist entries point into the mixed arrays
            // and not at zones.
            mwd_release_values(mat->mix_zone);
            mat->mix_zone = nullptr;
        }
        if (DBmatspecies *sp = qmd->matspecies; sp && m->coordtype == DB_NONCOLLINEAR) {
            int snd = axes(sp->ndims);
            if (!widen(reinterpret_cast<void **>(&sp->speclist), sp->dims, snd, DB_INTEGER)) {
                ErrorMsg("(QMD_PlotCenter) Error centering species data");
                return -3;
            }
            for (int d = 0; d < snd; d++)
                sp->dims[d] += 2;
        }
    }
    // This test comes first, so a one-axis mesh returns 1 whether or not it was padded.
    if (nd <= 1)
        return 1;
    if (!contiguous || !widened)
        return 2;
    return 0;
}
