// Plane slices against VTK's vtkPlaneCutter in the same run, the two taken
// in turn (bench/peer.h): a 256^3 rectilinear block (unit axes: VTK's image
// data, cut by its flying-edges plane cutter), a 128^3 curvilinear block
// (sheared: a structured grid) and a ucd block of 10^6 hexahedra (an
// unstructured grid), each carrying a float distance field that the cut
// interpolates.  The cut is left in space (dimension 3) as VTK's is.  VTK
// cuts the last two through a sphere tree that it builds on its first cut
// of a grid and keeps for later cuts of the unchanged grid: "ours/peer" is
// against those later cuts, "ours/tree_built" against cuts that build the
// tree each time, as the first cut of a grid does (ours keeps nothing from
// one cut to the next).  VTK gives triangles where ours gives polygons
// ("peer_cells" beside "polygons"), and on the ucd block it leaves the
// points of neighbouring triangles unmerged, where ours shares them.  VTK's
// SMP backend is sequential.  Below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/hex_block.h"
#include "bench/iso_field.h"
#include "bench/peer.h"
#include "engine/operators/slice.h"
#include "engine/data/mwd_quad.h"

namespace {

constexpr int PEER_REPEATS = 3;
const float kOrigin[3] = {0.45f, 0.5f, 0.55f};   // fractions of the extent
const float kNormal[3] = {1.0f, 0.6f, 0.3f};

float *floats(const std::vector<float> &v)
{
    float *p = static_cast<float *>(std::malloc(sizeof(float) * v.size()));
    std::memcpy(p, v.data(), sizeof(float) * v.size());
    return p;
}

DBquadvar *field_var(int n, const std::vector<float> &v)
{
    DBquadvar *var = DBAllocQuadvar();
    var->name = save_string("d");
    var->datatype = DB_FLOAT;
    var->ndims = 3;
    var->nvals = 1;
    var->nels = static_cast<int>(v.size());
    for (int d = 0; d < 3; d++) {
        var->dims[d] = n;
        var->max_index[d] = n - 1;
    }
    QV_SetStrides(var);
    var->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    var->vals[0] = floats(v);
    return var;
}

// A rectilinear (unit spacing) or sheared curvilinear block of n^3 nodes.
QMD *quad_block(int n, bool curvilinear)
{
    DBquadmesh *m = DBAllocQuadmesh();
    m->name = save_string("mesh");
    m->ndims = m->nspace = 3;
    m->datatype = DB_FLOAT;
    m->coordtype = curvilinear ? DB_NONCOLLINEAR : DB_COLLINEAR;
    for (int d = 0; d < 3; d++) {
        m->dims[d] = n;
        m->max_index[d] = n - 1;
    }
    m->nnodes = n * n * n;
    if (curvilinear) {
        std::vector<float> x, y, z;
        for (int k = 0; k < n; k++)
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    x.push_back(i + 0.25f * j);
                    y.push_back(j + 0.1f * k);
                    z.push_back(float(k));
                }
        m->coords[0] = floats(x);
        m->coords[1] = floats(y);
        m->coords[2] = floats(z);
    } else {
        std::vector<float> axis(n);
        for (int i = 0; i < n; i++)
            axis[i] = float(i);
        for (int d = 0; d < 3; d++)
            m->coords[d] = floats(axis);
    }
    QM_SetStrides(m);
    QM_CalcExtents(m);
    QMD *q = QMD_New();
    q->mesh = m;
    q->nvars = 1;
    q->vars = static_cast<DBquadvar **>(std::calloc(1, sizeof(DBquadvar *)));
    q->vars[0] = field_var(n, iso_distance_field(n, n / 3.0));
    return q;
}

// The same sheared nodes as hexahedra of a ucd block.
UMD *ucd_block(int n)
{
    QMD *q = quad_block(n, true);
    DBucdmesh *m = DBAllocUcdmesh();
    m->name = save_string("ucd");
    m->ndims = 3;
    m->datatype = DB_FLOAT;
    m->nnodes = q->mesh->nnodes;
    for (int d = 0; d < 3; d++) {
        m->coords[d] = q->mesh->coords[d];
        q->mesh->coords[d] = nullptr;
        m->min_extents[d] = q->mesh->min_extents[d];
        m->max_extents[d] = q->mesh->max_extents[d];
    }
    DBzonelist *zl = hex_zone_list(n);
    m->zones = zl;
    UMD *u = UMD_New();
    u->mesh = m;
    u->nvars = 1;
    u->vars = static_cast<DBucdvar **>(std::calloc(1, sizeof(DBucdvar *)));
    DBucdvar *v = DBAllocUcdvar();
    v->name = save_string("d");
    v->datatype = DB_FLOAT;
    v->centering = DB_NODECENT;
    v->nvals = 1;
    v->nels = m->nnodes;
    v->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    v->vals[0] = q->vars[0]->vals[0];
    q->vars[0]->vals[0] = nullptr;
    u->vars[0] = v;
    QMD_Free(q);
    return u;
}

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The peer's "triangles" line: the cells of its cut, or -1.
double peer_cells(const std::string &output)
{
    const size_t at = output.rfind("triangles ");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 10);
}

// Ours against the peer cutting with its tree kept and, when tree, against
// a second peer building its tree in every run, the three taken in turn.
template <class Block, class Slice>
void slice_vs(benchmark::State &state, const char *kind, int n, Block *block, const float *lo, const float *hi,
              Slice slice, bool tree)
{
    float origin[3], points[9], up[3] = {0, 0, 1};
    for (int d = 0; d < 3; d++)
        origin[d] = lo[d] + kOrigin[d] * (hi[d] - lo[d]);
    CalcSlicePoints(origin, kNormal, up, 3, lo, hi, points);
    std::vector<std::string> args = {kind, std::to_string(n)};
    for (int d = 0; d < 3; d++)
        args.push_back(num(origin[d]));
    for (int d = 0; d < 3; d++)
        args.push_back(num(kNormal[d]));
    args.push_back(std::to_string(PEER_REPEATS));
    KvxPythonPeer kept("slice_vtk.py", args);
    std::unique_ptr<KvxPythonPeer> built;
    if (tree) {
        args.push_back("built");
        built = std::make_unique<KvxPythonPeer>("slice_vtk.py", args);
    }
    for (KvxPythonPeer *p : {&kept, built.get()})
        if (p && !p->ready()) {
            state.SkipWithError(p->error().c_str());
            return;
        }
    UMD *last = nullptr;
    // The previous cut is freed inside the timing, as VTK's filter frees
    // its previous output when it runs again.
    auto ours = [&] {
        UMD_Free(last);
        last = slice(block, points);
    };
    ours();
    KvxPairs pairs, built_pairs;
    const bool ok = kvx_run_pairs(state, {&pairs, tree ? &built_pairs : &pairs}, [&] {
        const double t = kvx_seconds_of(ours);
        for (KvxPythonPeer *p : {&kept, built.get()}) {
            if (!p) continue;
            const double peer = p->run();
            if (peer < 0) {
                state.SkipWithError(p->error().c_str());
                return false;
            }
            (p == &kept ? pairs : built_pairs).add(t, peer);
        }
        return true;
    });
    const int polys = last && last->mesh && last->mesh->zones ? last->mesh->zones->nzones : 0;
    UMD_Free(last);
    for (KvxPythonPeer *p : {&kept, built.get()})
        if (p && !p->finish() && ok) {
            state.SkipWithError(p->error().c_str());
            return;
        }
    if (!ok) return;
    state.counters["polygons"] = polys;
    state.counters["peer_cells"] = peer_cells(kept.output());
    kvx_report_pairs(state, pairs, PageCache::None, "vtkPlaneCutter");
    if (tree) kvx_report_pairs(state, built_pairs, PageCache::None, "vtkPlaneCutter", "ours/tree_built");
}

void BM_SliceRect256VsPlaneCutter(benchmark::State &state)
{
    QMD *q = quad_block(256, false);
    slice_vs(state, "rect", 256, q, q->mesh->min_extents, q->mesh->max_extents,
             [](QMD *b, const float *p) { return ArbSliceRect(b, 3, p); }, false);
    QMD_Free(q);
}
BENCHMARK(BM_SliceRect256VsPlaneCutter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SliceCurv128VsPlaneCutter(benchmark::State &state)
{
    QMD *q = quad_block(128, true);
    slice_vs(state, "curv", 128, q, q->mesh->min_extents, q->mesh->max_extents,
             [](QMD *b, const float *p) { return ArbSliceCurv(b, 3, p); }, true);
    QMD_Free(q);
}
BENCHMARK(BM_SliceCurv128VsPlaneCutter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SliceUcdMillionHexesVsPlaneCutter(benchmark::State &state)
{
    UMD *u = ucd_block(101);
    slice_vs(state, "ucd", 101, u, u->mesh->min_extents, u->mesh->max_extents,
             [](UMD *b, const float *p) { return ArbSliceUcd(b, 3, p); }, true);
    UMD_Free(u);
}
BENCHMARK(BM_SliceUcdMillionHexesVsPlaneCutter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
