// Block readers: one quad, ucd or point block read from named file objects
// (its mesh, its variables and, when the window's selection or the caller
// needs them, its material and material species).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"

namespace {

// While nonzero, a block whose variables carry mixed-zone values is read
// with its material.
int read_mix_mat = 0;

void free_object(DBquadmesh *m) { DBFreeQuadmesh(m); }
void free_object(DBucdmesh *m) { DBFreeUcdmesh(m); }
void free_object(DBpointmesh *m) { DBFreePointmesh(m); }
void free_object(DBquadvar *v) { DBFreeQuadvar(v); }
void free_object(DBucdvar *v) { DBFreeUcdvar(v); }
void free_object(DBmeshvar *v) { DBFreeMeshvar(v); }

template <typename Var>
bool has_mixed_values(const Var *v)
{
    if constexpr (mwd_has_mixvals<Var>)
        return v->mixlen > 0 && v->mixvals;
    return false;
}

// The fault of a face or zone list whose groups a reader walks: each of
// nshapes groups has a count and a node count, and the node list holds
// what they cover.  NULL when there is none.
const char *shape_groups_fault(int nshapes, const int *shapecnt, const int *shapesize,
                               const int *nodelist)
{
    if (nshapes <= 0)
        return nullptr;
    if (!shapecnt)
        return "no shapecnt";
    if (!shapesize)
        return "no shapesize";
    for (int s = 0; s < nshapes; s++)
        if (shapecnt[s] > 0 && shapesize[s] > 0 && !nodelist)
            return "no nodelist";
    return nullptr;
}

// The plots draw meshes of 2 or 3 dimensions: a mesh of any other number
// has no second coordinate to read.
std::string dims_fault(int ndims)
{
    if (ndims == 2 || ndims == 3)
        return std::string();
    return "it has " + std::to_string(ndims) + " dimension" + (ndims == 1 ? "" : "s") + ", not 2 or 3";
}

// "a x b x c" of the first n entries.
std::string extent_text(const int *dims, int n)
{
    std::string text;
    for (int d = 0; d < n; d++)
        text += (d ? " x " : "") + std::to_string(dims[d]);
    return text;
}

// The plots walk a quad mesh's real nodes, min_index to max_index on each
// axis, through its coordinate arrays of dims nodes.  They choose their
// drawing by nspace, and read as many axes as it says: a mesh whose
// nspace is not its ndims would have them read axes it does not have.
std::string quad_mesh_fault(const DBquadmesh *m)
{
    std::string fault = dims_fault(m->ndims);
    if (!fault.empty())
        return fault;
    if (m->nspace != m->ndims)
        return "it has " + std::to_string(m->ndims) + " dimensions but says its space has " +
               std::to_string(m->nspace);
    for (int d = 0; d < m->ndims; d++) {
        if (!m->coords[d])
            return "it has no coordinates along axis " + std::to_string(d);
        if (m->dims[d] < 1 || m->min_index[d] < 0 || m->min_index[d] > m->max_index[d] ||
            m->max_index[d] >= m->dims[d])
            return "its real nodes " + std::to_string(m->min_index[d]) + " to " +
                   std::to_string(m->max_index[d]) + " along axis " + std::to_string(d) +
                   " do not lie within its " + std::to_string(m->dims[d]) + " nodes";
    }
    return std::string();
}

// A quad variable holds one value per node of its mesh on each axis where
// it is node-centred (align 0), and one per zone, or one per node with the
// last layer unused, where it is zone-centred; its own real range lies
// within its values.
std::string quad_var_fault(const DBquadvar *v, const DBquadmesh *m, const std::string &mesh)
{
    if (v->ndims != m->ndims)
        return "it has " + std::to_string(v->ndims) + " dimensions, its mesh " + mesh + " " +
               std::to_string(m->ndims);
    if (v->nels != mwd_product(v->dims, v->ndims))
        return "it holds " + std::to_string(v->nels) + " values for its " +
               extent_text(v->dims, v->ndims);
    bool fits = true;
    for (int d = 0; d < v->ndims; d++) {
        int nodes = m->dims[d];
        fits = fits && (v->dims[d] == nodes || (v->align[d] != 0.0f && v->dims[d] == nodes - 1));
    }
    if (!fits) {
        int zones[3], zonal = 0;
        for (int d = 0; d < m->ndims; d++) {
            zones[d] = m->dims[d] - 1;
            zonal += v->align[d] != 0.0f;
        }
        std::string values = "its " + extent_text(v->dims, v->ndims);
        std::string nodes = extent_text(m->dims, m->ndims);
        if (zonal == 0)
            return values + " node values do not fit the " + nodes + " nodes of its mesh " + mesh;
        if (zonal == v->ndims)
            return values + " zone values fit neither the " + extent_text(zones, m->ndims) +
                   " zones nor the " + nodes + " nodes of its mesh " + mesh;
        return values + " values do not fit the " + nodes + " nodes of its mesh " + mesh +
               " on the axes where they lie at the nodes, or its zones on the others";
    }
    for (int d = 0; d < v->ndims; d++)
        if (v->min_index[d] < 0 || v->min_index[d] > v->max_index[d] || v->max_index[d] >= v->dims[d])
            return "its real values " + std::to_string(v->min_index[d]) + " to " +
                   std::to_string(v->max_index[d]) + " along axis " + std::to_string(d) +
                   " do not lie within the " + std::to_string(v->dims[d]) + " it has";
    return std::string();
}

// Every variable holds at least one component, each an array of its
// values: the arithmetic and the plots read the first.
template <typename Var>
std::string values_fault(const Var *v)
{
    if (v->nvals < 1 || !v->vals)
        return "it holds no values (" + std::to_string(v->nvals) + " components)";
    for (int c = 0; c < v->nvals; c++)
        if (!v->vals[c] && v->nels > 0)
            return "its component " + std::to_string(c) + " holds no values";
    // Mixed zones read their values from the mixed entries of each
    // component.
    if constexpr (mwd_has_mixvals<Var>)
        for (int c = 0; c < v->nvals && v->mixlen > 0; c++)
            if (!v->mixvals || !v->mixvals[c])
                return "it has " + std::to_string(v->mixlen) + " mixed entries but its component " +
                       std::to_string(c) + " holds no mixed values";
    return std::string();
}

// ": " and why the object just read was refused for what it holds, or "".
std::string refusal()
{
    const char *why = mvdb_fault();
    return *why ? std::string(": ") + why : std::string();
}

// What the block kinds do differently.
struct QuadKind {
    using Block = QMD;
    using Mesh = DBquadmesh;
    using Var = DBquadvar;
    static constexpr const char *who = "QMD_Get";
    static constexpr int var_type = DB_QUADVAR;
    static constexpr bool materials = true;
    static bool is_mesh(int t) { return t == DB_COLLINEAR || t == DB_NONCOLLINEAR || t == DB_QUADMESH; }
    static Mesh *read_mesh(DBfile *db, const char *n, int *st) { return mvdb_GetQuadmesh(db, n, st); }
    static Var *read_var(DBfile *db, const char *n, int *st) { return mvdb_GetQuadvar(db, n, st); }
    static Block *make() { return QMD_New(); }
    static std::string mesh_fault(const Mesh *m) { return quad_mesh_fault(m); }
    static std::string var_fault(const Var *v, const Mesh *m, const std::string &mesh)
    {
        return quad_var_fault(v, m, mesh);
    }
    static void fit_mesh(Mesh *m)
    {
        if (m->major_order == 1)
            QM_SwapMajorOrder(m);
        // Writers that store the ends of a falling axis as they come leave
        // its extents the wrong way round.
        if (m->coordtype == DB_COLLINEAR)
            for (int a = 0; a < 3; a++)
                if (m->min_extents[a] > m->max_extents[a])
                    std::swap(m->min_extents[a], m->max_extents[a]);
    }
    // A variable's real index box lies within the mesh's: zones end one
    // before the mesh's last real node.
    static void fit_var(Var *v, const Mesh *m)
    {
        if (v->major_order == 1)
            QV_SwapMajorOrder(v);
        for (int j = 0; j < v->ndims && j < 3; j++) {
            if (v->min_index[j] < m->min_index[j])
                v->min_index[j] = m->min_index[j];
            int hi = v->align[j] != 0.0f ? m->max_index[j] - 1 : m->max_index[j];
            if (v->max_index[j] > hi)
                v->max_index[j] = hi;
        }
    }
};

struct UcdKind {
    using Block = UMD;
    using Mesh = DBucdmesh;
    using Var = DBucdvar;
    static constexpr const char *who = "UMD_Get";
    static constexpr int var_type = DB_UCDVAR;
    static constexpr bool materials = true;
    static bool is_mesh(int t) { return t == DB_UCDMESH; }
    static Mesh *read_mesh(DBfile *db, const char *n, int *st) { return mvdb_GetUcdmesh(db, n, st); }
    static Var *read_var(DBfile *db, const char *n, int *st) { return mvdb_GetUcdvar(db, n, st); }
    static Block *make() { return UMD_New(); }
    // Stored extents span every node; a mesh with ghost zones is framed
    // by the nodes of its real zones, as a quad mesh by its real range.
    static void fit_mesh(Mesh *m)
    {
        UM_ZeroOrigin(m);
        if (UM_HasGhostZones(m->zones))
            UM_CalcExtents(m);
    }
    static void fit_var(Var *, const Mesh *) {}
    // Why the plots could not draw the mesh or walk its face or zone
    // list, or "".
    static std::string mesh_fault(const Mesh *m)
    {
        std::string fault = dims_fault(m->ndims);
        if (!fault.empty())
            return fault;
        // A 2-D face list is stored without its groups; a 3-D one is walked
        // by them.
        const DBfacelist *f = m->faces;
        if (f && m->ndims == 3)
            if (const char *why = shape_groups_fault(f->nshapes, f->shapecnt, f->shapesize, f->nodelist))
                return std::string("its face list has ") + why;
        if (const DBzonelist *z = m->zones)
            if (const char *why = shape_groups_fault(z->nshapes, z->shapecnt, z->shapesize, z->nodelist))
                return std::string("its zone list has ") + why;
        return std::string();
    }
    // A variable is read at the nodes or at the zones: any other centring
    // would be taken one way here and the other way there.  It holds a
    // value for each node, or for each zone (or each real zone) of its
    // mesh's zone list.
    static std::string var_fault(const Var *v, const Mesh *m, const std::string &mesh)
    {
        if (v->centering != DB_NODECENT && v->centering != DB_ZONECENT)
            return "its centering " + std::to_string(v->centering) + " is neither " +
                   std::to_string(DB_NODECENT) + " (nodes) nor " + std::to_string(DB_ZONECENT) +
                   " (zones)";
        std::string values = "its " + std::to_string(v->nels) + (v->nels == 1 ? " value" : " values");
        if (v->centering == DB_NODECENT && v->nels != m->nnodes)
            return values + (v->nels == 1 ? " does" : " do") + " not fit the " + std::to_string(m->nnodes) +
                   " nodes of its mesh " + mesh;
        const DBzonelist *z = m->zones;
        long real = z ? static_cast<long>(z->max_index) - z->min_index + 1 : 0;
        if (v->centering == DB_ZONECENT && z && v->nels != z->nzones && v->nels != real)
            return values + (v->nels == 1 ? " fits" : " fit") + " neither the " + std::to_string(z->nzones) +
                   " zones nor the " + std::to_string(real) + " real zones of its mesh " + mesh;
        return std::string();
    }
};

struct PointKind {
    using Block = PMD;
    using Mesh = DBpointmesh;
    using Var = DBmeshvar;
    static constexpr const char *who = "PMD_Get";
    static constexpr int var_type = DB_POINTVAR;
    static constexpr bool materials = false;
    static bool is_mesh(int t) { return t == DB_POINTMESH; }
    static Mesh *read_mesh(DBfile *db, const char *n, int *st) { return mvdb_GetPointmesh(db, n, st); }
    static Var *read_var(DBfile *db, const char *n, int *st) { return mvdb_GetPointvar(db, n, st); }
    static Block *make() { return PMD_New(); }
    // Stored extents span every point; a mesh with ghost points is framed
    // by its real ones.
    static void fit_mesh(Mesh *m)
    {
        if (!PM_HasGhostPoints(m))
            return;
        PMD p = {m, nullptr, 0};
        PM_CalcExtents(&p);
    }
    static void fit_var(Var *, const Mesh *) {}
    static std::string mesh_fault(const Mesh *m)
    {
        if (m->lo_offset < 0 || m->hi_offset < 0 || static_cast<long>(m->lo_offset) + m->hi_offset > m->nels)
            return "its " + std::to_string(m->lo_offset) + " and " + std::to_string(m->hi_offset) +
                   " ghost points at either end do not fit its " + std::to_string(m->nels) + " points";
        return dims_fault(m->ndims);
    }
    static std::string var_fault(const Var *, const Mesh *, const std::string &) { return std::string(); }
};

// The parts of a block being read; whatever is still held when the read
// fails is freed.
template <typename Kind>
struct Parts {
    typename Kind::Mesh *mesh = nullptr;
    std::vector<typename Kind::Var *> vars;
    DBmaterial *mat = nullptr;
    DBmatspecies *spec = nullptr;

    Parts() = default;
    Parts(const Parts &) = delete;
    Parts &operator=(const Parts &) = delete;
    ~Parts()
    {
        free_object(mesh);
        for (auto *v : vars)
            free_object(v);
        DBFreeMaterial(mat);
        DBFreeMatspecies(spec);
    }

    // The block's memory is had before the parts go to it.
    typename Kind::Block *release()
    {
        std::unique_ptr<typename Kind::Var *, void (*)(void *)> list(
            vars.empty() ? nullptr : mwd_new_array<typename Kind::Var *>(vars.size()), std::free);
        typename Kind::Block *b = Kind::make();
        b->mesh = mesh;
        b->nvars = static_cast<int>(vars.size());
        b->vars = list.release();
        for (size_t i = 0; i < vars.size(); i++)
            b->vars[i] = vars[i];
        if constexpr (Kind::materials) {
            b->mat = mat;
            b->matspecies = spec;
        }
        mesh = nullptr;
        vars.clear();
        mat = nullptr;
        spec = nullptr;
        return b;
    }
};

// The window's selection asks for materials when it selects only some of
// them, and for species when any material carries a species selection.
struct Selection {
    bool some_materials = false;
    bool species = false;
    Selection()
    {
        if (const DisplayDBState *sel = MWD_WindowState(MWD_ActiveWindow())) {
            some_materials = !sel->allmats;
            species = !sel->specmats.empty();
        }
    }
};

template <typename Kind>
typename Kind::Block *get_block(DBfile *db, const char *const *names, int count, const int *types)
{
    const char *who = Kind::who;
    if (count <= 0 || !names || !types)
        return nullptr;
    std::string mesh, material, species;
    std::vector<const char *> varnames;
    for (int i = 0; i < count; i++) {
        if (names[i] && Kind::is_mesh(types[i])) {
            mesh = names[i];
        } else if (names[i] && types[i] == Kind::var_type) {
            varnames.push_back(names[i]);
        } else if (names[i] && Kind::materials && types[i] == DB_MATERIAL) {
            material = names[i];
        } else if (names[i] && Kind::materials && types[i] == DB_MATSPECIES) {
            species = names[i];
        } else {
            mwd_error("(%s) Invalid variable %s.", who, names[i] ? names[i] : "");
            return nullptr;
        }
    }

    // A species belongs to the material it names.
    if (!species.empty() && material.empty()) {
        std::string buf;
        if (const char *m = SpeciesMatname(db, species.c_str(), buf))
            material = m;
    }
    if (mesh.empty())
        for (const char *v : varnames)
            if (InqMeshname(db, v, mesh) == 0)
                break;
    if (mesh.empty() && !material.empty())
        InqMeshname(db, material.c_str(), mesh);
    if (mesh.empty()) {
        mwd_error("(%s) No mesh to read.", who);
        return nullptr;
    }

    Parts<Kind> parts;
    int status;
    parts.mesh = Kind::read_mesh(db, mesh.c_str(), &status);
    if (!parts.mesh) {
        mwd_error("(%s) Could not read mesh %s%s.", who, mesh.c_str(), refusal().c_str());
        return nullptr;
    }
    std::string fault = Kind::mesh_fault(parts.mesh);
    if (!fault.empty()) {
        mwd_error("(%s) Could not read mesh %s: %s.", who, mesh.c_str(), fault.c_str());
        return nullptr;
    }
    Kind::fit_mesh(parts.mesh);

    bool mixed = false;
    parts.vars.reserve(varnames.size());
    for (const char *name : varnames) {
        typename Kind::Var *v = Kind::read_var(db, name, &status);
        if (!v) {
            mwd_error("(%s) Couldn't get variable %s%s", who, name, refusal().c_str());
            return nullptr;
        }
        parts.vars.push_back(v);
        fault = values_fault(v);
        if (fault.empty())
            fault = Kind::var_fault(v, parts.mesh, mesh);
        if (!fault.empty()) {
            mwd_error("(%s) Couldn't get variable %s: %s.", who, name, fault.c_str());
            return nullptr;
        }
        mixed = mixed || has_mixed_values(v);
        Kind::fit_var(v, parts.mesh);
    }

    if constexpr (Kind::materials) {
        Selection sel;
        if (material.empty() &&
            (sel.some_materials || defvar_needs_mats() || sel.species || (read_mix_mat && mixed)))
            mvdb_FindMaterial(db, mesh.c_str(), material);
        if (species.empty() && sel.species && !material.empty())
            mvdb_FindMatspecies(db, material.c_str(), species);
        if (!species.empty() && material.empty()) {
            mwd_error("(%s) Could not read material species %s", who, species.c_str());
            return nullptr;
        }
        if (!material.empty()) {
            parts.mat = mvdb_GetMaterial(db, material.c_str(), &status);
            if (!parts.mat) {
                mwd_error("(%s) Could not read material %s%s", who, material.c_str(), refusal().c_str());
                return nullptr;
            }
            MAT_ZeroOrigin(parts.mat);
        }
        if (!species.empty()) {
            parts.spec = mvdb_GetMatspecies(db, species.c_str(), &status);
            if (!parts.spec) {
                mwd_error("(%s) Could not read material species %s%s", who, species.c_str(),
                          refusal().c_str());
                return nullptr;
            }
        }
    }
    return parts.release();
}

}  // namespace

QMD *QMD_Get(DBfile *db, const char *const *names, int count, const int *types)
{
    return get_block<QuadKind>(db, names, count, types);
}

UMD *UMD_Get(DBfile *db, const char *const *names, int count, const int *types)
{
    return get_block<UcdKind>(db, names, count, types);
}

PMD *PMD_Get(DBfile *db, const char *const *names, int count, const int *types)
{
    return get_block<PointKind>(db, names, count, types);
}

int MWD_SetReadMixMat(int flag)
{
    read_mix_mat = flag;
    return read_mix_mat;
}

int mwd_read_mix_mat(void) { return read_mix_mat; }
