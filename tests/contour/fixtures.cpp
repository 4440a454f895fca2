/*
 * Builds one-block meshes in memory, runs a contour plot on them and hands back what it drew as
 * plain copies. A block is filled by quad_block or ucd_block, and can be extended by add_faces or
 * add_blocks before it is drawn. The calls have an order: elems_begin opens structure 1, draw_plot
 * draws into it, and elems_end, called from draw_plot, closes it, copies its elements and resets
 * Ruv. A second drawing therefore needs its own elems_begin.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/ruv/recording_driver.h"

namespace {

// The copy is heap memory that becomes part of a block. An empty vector still asks for one float,
// since malloc(0) may return null.
float *copy_floats(const std::vector<float> &v)
{
    float *p = static_cast<float *>(std::malloc(sizeof(float) * (v.empty() ? 1 : v.size())));
    std::copy(v.begin(), v.end(), p);
    return p;
}
int *copy_ints(const std::vector<int> &v)
{
    int *p = static_cast<int *>(std::malloc(sizeof(int) * (v.empty() ? 1 : v.size())));
    std::copy(v.begin(), v.end(), p);
    return p;
}
int *one_int(int v) { return copy_ints({v}); }

// Takes the smallest and largest value of each axis, which works for axis and for node coordinates
// alike. Axes from ndims up, and empty ones, get 0 for both.
void extents(const std::vector<float> *c, int ndims, float *min, float *max)
{
    for (int a = 0; a < 3; ++a) {
        min[a] = max[a] = 0;
        if (a < ndims && !c[a].empty()) {
            min[a] = *std::min_element(c[a].begin(), c[a].end());
            max[a] = *std::max_element(c[a].begin(), c[a].end());
        }
    }
}

}  // namespace

void elems_begin()
{
    rec::open_ruv();
    POpenStruct(1);
}

// Walks the structure in its stored order, so a test can tell which colour precedes which lines.
// An element type without a case below is kept too, with only its type set.
std::vector<Elem> elems_end()
{
    PCloseStruct();
    std::vector<Elem> out;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        Elem d{e->type, 0, 0, {}, 0, 0, {}, {}};
        void *data = ruv_element_data(e);
        switch (e->type) {
        case RUV_EL_LINE_COLOR:
        case RUV_EL_LINE_STYLE:
        case RUV_EL_INTERIOR_STYLE:
        case RUV_EL_INTERIOR_SHADING:
            d.value = static_cast<RuvIntData *>(data)->value;
            break;
        case RUV_EL_DISJOINT_POLYLINE:
        case RUV_EL_DISJOINT_POLYLINE3: {
            int dims = e->type == RUV_EL_DISJOINT_POLYLINE ? 2 : 3;
            const RuvDisjointData *p = static_cast<const RuvDisjointData *>(data);
            // A segment has two end points, so 3 segments in 2-D give 6 points and 12 floats.
            d.points = 2 * p->segments;
            d.coords.assign(p->coords, p->coords + dims * d.points);
            break;
        }
        case RUV_EL_TRI_MESH_DATA3: {
            const RuvTriMeshData *t = static_cast<const RuvTriMeshData *>(data);
            d.ntris = t->triangles, d.nverts = t->vertices;
            d.tris.assign(t->corners, t->corners + 3 * t->triangles);
            d.verts.assign(t->vertex_data, t->vertex_data + 6 * t->vertices);
            break;
        }
        default:
            break;
        }
        out.push_back(d);
    }
    // Only after the loop: the data pointers read above belong to the store, while out holds its
    // own copies.
    ruv_reset();
    return out;
}

// Keeps the elements in the order they were drawn.
std::vector<Elem> of_type(const std::vector<Elem> &all, int type)
{
    std::vector<Elem> out;
    for (const Elem &e : all)
        if (e.type == type)
            out.push_back(e);
    return out;
}

// Fills mesh and variable by hand, with one float value per node. coordtype is only stored; the
// caller has to pass coordinate vectors of the matching length.
MWD *quad_block(int coordtype, const int *dims, int ndims, const std::vector<float> &x,
                const std::vector<float> &y, const std::vector<float> &z,
                const std::vector<float> &values)
{
    MWD *d = MWD_New();
    d->nspace = d->ndims = ndims;
    d->nqmesh = 1;
    // A heap array even for one pointer, because add_blocks grows it with realloc.
    d->qmd = static_cast<QMD **>(std::calloc(1, sizeof(QMD *)));
    QMD *q = d->qmd[0] = QMD_New();
    DBquadmesh *m = q->mesh = DBAllocQuadmesh();
    m->coordtype = coordtype;
    m->datatype = DB_FLOAT;
    m->ndims = m->nspace = ndims;
    const std::vector<float> *c[3] = {&x, &y, &z};
    int nnodes = 1;
    for (int a = 0; a < 3; ++a) {
        // Axes beyond ndims count as one node, which leaves the product unchanged: a 4 by 3 block
        // has dims 4, 3, 1 and 12 nodes.
        m->dims[a] = a < ndims ? dims[a] : 1;
        m->min_index[a] = 0;
        m->max_index[a] = m->dims[a] - 1;
        nnodes *= m->dims[a];
        if (a < ndims)
            m->coords[a] = copy_floats(*c[a]);
    }
    m->nnodes = nnodes;
    std::vector<float> cs[3] = {x, y, z};
    extents(cs, ndims, m->min_extents, m->max_extents);
    // With a single block, the extents of the whole are those of its mesh.
    std::memcpy(d->min_extents, m->min_extents, sizeof d->min_extents);
    std::memcpy(d->max_extents, m->max_extents, sizeof d->max_extents);
    q->nvars = 1;
    q->vars = static_cast<DBquadvar **>(std::calloc(1, sizeof(DBquadvar *)));
    DBquadvar *v = q->vars[0] = DBAllocQuadvar();
    v->datatype = DB_FLOAT;
    v->nvals = 1;
    v->nels = static_cast<int>(values.size());
    v->ndims = ndims;
    for (int a = 0; a < 3; ++a) {
        // The first axis varies fastest. Each stride builds on the one before, so the loop must
        // run upwards: dims 31, 23, 1 give strides 1, 31, 713.
        v->stride[a] = m->stride[a] = a == 0 ? 1 : m->dims[a - 1] * m->stride[a - 1];
        v->dims[a] = m->dims[a];
        v->min_index[a] = m->min_index[a];
        v->max_index[a] = m->max_index[a];
    }
    v->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    v->vals[0] = copy_floats(values);
    return d;
}

// Builds an unstructured block with one value per node, in the order of x and y. nodelist holds
// shapesize node numbers per zone, counted from 0.
MWD *ucd_block(int ndims, const std::vector<float> &x, const std::vector<float> &y,
               const std::vector<float> &z, int shapesize, int shapetype,
               const std::vector<int> &nodelist, const std::vector<float> &values)
{
    MWD *d = MWD_New();
    d->nspace = d->ndims = ndims;
    d->numesh = 1;
    d->umd = static_cast<UMD **>(std::calloc(1, sizeof(UMD *)));
    UMD *u = d->umd[0] = UMD_New();
    DBucdmesh *m = u->mesh = DBAllocUcdmesh();
    m->datatype = DB_FLOAT;
    m->ndims = ndims;
    m->nnodes = static_cast<int>(x.size());
    const std::vector<float> *c[3] = {&x, &y, &z};
    for (int a = 0; a < ndims; ++a)
        m->coords[a] = copy_floats(*c[a]);
    std::vector<float> cs[3] = {x, y, z};
    extents(cs, ndims, m->min_extents, m->max_extents);
    std::memcpy(d->min_extents, m->min_extents, sizeof d->min_extents);
    std::memcpy(d->max_extents, m->max_extents, sizeof d->max_extents);
    DBzonelist *zl = m->zones = DBAllocZonelist();
    // Six node numbers of shapesize 3 make two zones.
    int nzones = static_cast<int>(nodelist.size()) / shapesize;
    zl->ndims = ndims;
    zl->nzones = nzones;
    zl->nshapes = 1;
    // The shape arrays have one entry per group, hence a single int each.
    zl->shapecnt = one_int(nzones);
    zl->shapesize = one_int(shapesize);
    zl->shapetype = one_int(shapetype);
    zl->nodelist = copy_ints(nodelist);
    zl->lnodelist = static_cast<int>(nodelist.size());
    zl->min_index = 0;
    zl->max_index = nzones - 1;
    u->nvars = 1;
    u->vars = static_cast<DBucdvar **>(std::calloc(1, sizeof(DBucdvar *)));
    DBucdvar *v = u->vars[0] = DBAllocUcdvar();
    v->datatype = DB_FLOAT;
    v->nvals = 1;
    v->nels = static_cast<int>(values.size());
    v->centering = DB_NODECENT;
    v->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    v->vals[0] = copy_floats(values);
    return d;
}

// d must already hold a ucd block, as the list is attached to the mesh of umd[0]. Eight node
// numbers with facesize 4 make two faces.
void add_faces(MWD *d, int facesize, const std::vector<int> &nodelist)
{
    DBfacelist *f = d->umd[0]->mesh->faces = DBAllocFacelist();
    f->ndims = d->nspace;
    f->nfaces = static_cast<int>(nodelist.size()) / facesize;
    f->nshapes = 1;
    f->shapecnt = one_int(f->nfaces);
    f->shapesize = one_int(facesize);
    f->nodelist = copy_ints(nodelist);
    f->lnodelist = static_cast<int>(nodelist.size());
}

// Moves the block pointers and copies no mesh. The extents of into stay as they were.
void add_blocks(MWD *into, MWD *more)
{
    auto grow = [](auto **&arr, int &n, auto **extra, int &m) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(*arr)>>;
        // A kind of block that into lacks starts from a null array, which realloc treats as a new
        // allocation.
        arr = static_cast<T **>(std::realloc(arr, sizeof(T *) * (n + m)));
        for (int i = 0; i < m; ++i)
            arr[n + i] = extra[i];
        n += m;
        // n and m are references to the block counts. Zeroing the donor's count keeps
        // MWD_Free(more) from freeing blocks that into now owns.
        m = 0;
    };
    grow(into->qmd, into->nqmesh, more->qmd, more->nqmesh);
    grow(into->umd, into->numesh, more->umd, more->numesh);
    MWD_Free(more);
}

IsoOptions default_iso()
{
    // The braces zero the fields not set below, among them scale and nlevels.
    IsoOptions o{};
    o.color = -1;
    o.style = 1;
    o.thick = 1;
    o.min = o.max = OPTION_UNSET;
    return o;
}

// The elements are collected whatever the plot returns, so a test can check that a refused plot
// drew nothing. o stays with the caller, and what the plot stores in it, such as the data range,
// can be read afterwards.
int draw_plot(int (*plot)(PlotData *), MWD *d, IsoOptions *o, std::vector<Elem> *out)
{
    PlotData pd{};
    pd.type = PLOT_ISO;
    pd.data = d;
    pd.atts = o;
    int r = plot(&pd);
    *out = elems_end();
    MWD_Free(d);
    return r;
}
