// Allocators set their defaults; release operations free everything a
// fully populated record owns (the sanitizer build reports any leak).

#include "fake_driver.h"

#include <cstdlib>
#include <cstring>

namespace {

// Exercises the record allocators and their release calls from both ends. A fresh record is
// compared byte for byte with a zero-filled reference that has its defaults applied, and a record
// filled by the small builders below is handed to its own release call. The release tests hold few
// assertions, so an owned part must be added to the builders or the filled records before a leak
// of it can show. Reset is checked separately, on records living on the stack.
class ObjectsTest : public BrekTest {};

// Records own their strings, so a literal goes through save_string before it is stored; a release
// that frees a literal would be undefined behaviour.
char *str(const char *s)
{
    return save_string(s);
}

// Elements start zeroed, which also gives null entries when T is a pointer type. T defaults to
// int, so arr(4) is four ints while floats need arr<float>(4). The block belongs to whichever
// record it is stored in.
template <class T = int>
T *arr(int n)
{
    return static_cast<T *>(calloc(n, sizeof(T)));
}

// Makes n + 1 allocations, the outer array and one string per entry, so the record's count must be
// set to n for release to reach each string.
char **names(int n)
{
    char **a = arr<char *>(n);
    for (int i = 0; i < n; i++)
        a[i] = str("name");
    return a;
}

// Gives one separately allocated float array per component: values(2, 4) is an outer array of two
// pointers plus two arrays of four floats. The record's nvals must equal n.
void **values(int n, int len)
{
    void **a = arr<void *>(n);
    for (int i = 0; i < n; i++)
        a[i] = arr<float>(len);
    return a;
}

// The record equals a zero-filled one with `defaults` applied.
template <class T, class Defaults>
void expect_zero_but(const T *rec, Defaults defaults)
{
    // A fatal assertion leaves only this helper, not the calling test, which goes on to its
    // release calls; those accept null.
    ASSERT_NE(rec, nullptr);
    T ref;
    // Filling by memset also zeroes the padding, which the memcmp below compares along with the
    // fields.
    memset(&ref, 0, sizeof ref);
    defaults(ref);
    EXPECT_EQ(memcmp(rec, &ref, sizeof(T)), 0);
}

// Passes a lambda that changes nothing, for records whose defaults are all zero.
template <class T>
void expect_zero(const T *rec)
{
    expect_zero_but(rec, [](T &) {});
}

// Sets only pointer members, each with its own allocation, so every one of them must be freed
// separately. Also used as a nested part of the ucd mesh.
DBzonelist *full_zonelist()
{
    DBzonelist *z = DBAllocZonelist();
    z->shapecnt = arr(1);
    z->shapesize = arr(1);
    z->shapetype = arr(1);
    z->nodelist = arr(8);
    z->zoneno = arr(1);
    z->gzoneno = arr(1);
    return z;
}

DBfacelist *full_facelist()
{
    DBfacelist *f = DBAllocFacelist();
    f->shapecnt = arr(1);
    f->shapesize = arr(1);
    f->nodelist = arr(4);
    f->types = arr(1);
    f->typelist = arr(1);
    f->nodeno = arr(4);
    f->zoneno = arr(1);
    return f;
}

DBedgelist *full_edgelist()
{
    DBedgelist *e = DBAllocEdgelist();
    e->edge_beg = arr(2);
    e->edge_end = arr(2);
    return e;
}

}  // namespace

TEST_F(ObjectsTest, AllocatorDefaults)
{
    // Generic, because the three mesh types are unrelated structs that merely share these two
    // field names.
    auto minus_one = [](auto &m) { m.block_no = m.group_no = -1; };
    DBquadmesh *qm = DBAllocQuadmesh();
    expect_zero_but(qm, minus_one);
    DBucdmesh *um = DBAllocUcdmesh();
    expect_zero_but(um, minus_one);
    DBpointmesh *pm = DBAllocPointmesh();
    expect_zero_but(pm, minus_one);
    DBquadvar *qv = DBAllocQuadvar();
    expect_zero(qv);
    DBucdvar *uv = DBAllocUcdvar();
    expect_zero(uv);
    DBmeshvar *mv = DBAllocMeshvar();
    expect_zero(mv);
    DBzonelist *zl = DBAllocZonelist();
    expect_zero(zl);
    DBfacelist *fl = DBAllocFacelist();
    expect_zero(fl);
    DBedgelist *el = DBAllocEdgelist();
    expect_zero(el);
    DBmaterial *mat = DBAllocMaterial();
    expect_zero(mat);
    DBmatspecies *ms = DBAllocMatspecies();
    expect_zero(ms);
    DBcompoundarray *ca = DBAllocCompoundarray();
    expect_zero(ca);
    DBcurve *cv = DBAllocCurve();
    expect_zero(cv);
    // Releases wait until all comparisons are done; a mismatch is not fatal, so they still run and
    // add no leak to the failure.
    DBFreeQuadmesh(qm);
    DBFreeUcdmesh(um);
    DBFreePointmesh(pm);
    DBFreeQuadvar(qv);
    DBFreeUcdvar(uv);
    DBFreeMeshvar(mv);
    DBFreeZonelist(zl);
    DBFreeFacelist(fl);
    DBFreeEdgelist(el);
    DBFreeMaterial(mat);
    DBFreeMatspecies(ms);
    DBFreeCompoundarray(ca);
    DBFreeCurve(cv);
}

TEST_F(ObjectsTest, MultiBlockAllocators)
{
    auto origins = [](auto &m) { m.blockorigin = m.grouporigin = 1; };
    DBmultimesh *mm = DBAllocMultimesh(0);
    // With a count of 0 the whole record must match the reference, so its array pointers stay
    // null.
    expect_zero_but(mm, origins);
    DBFreeMultimesh(mm);
    DBmultivar *mv = DBAllocMultivar(0);
    expect_zero_but(mv, origins);
    DBFreeMultivar(mv);
    // A negative count gives the same record as zero.
    DBmultimat *mt = DBAllocMultimat(-2);
    expect_zero_but(mt, origins);
    DBFreeMultimat(mt);
    DBmultimatspecies *ms = DBAllocMultimatspecies(0);
    expect_zero_but(ms, origins);
    DBFreeMultimatspecies(ms);

    mm = DBAllocMultimesh(3);
    ASSERT_NE(mm, nullptr);
    // The allocator sizes the arrays for three blocks but leaves nblocks at 0; the caller sets the
    // count once it fills them.
    EXPECT_EQ(mm->nblocks, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(mm->meshids[i], 0);
        EXPECT_EQ(mm->meshnames[i], nullptr);
        EXPECT_EQ(mm->meshtypes[i], 0);
        EXPECT_EQ(mm->dirids[i], 0);
    }
    // Raised by hand so that release walks all three names. Slot 1 stays null, to show that a gap
    // in the middle is tolerated.
    mm->nblocks = 3;
    mm->meshnames[0] = str("block0");
    mm->meshnames[2] = str("block2");
    DBFreeMultimesh(mm);

    mv = DBAllocMultivar(2);
    ASSERT_NE(mv->varnames, nullptr);
    ASSERT_NE(mv->vartypes, nullptr);
    mv->nvars = 2;
    // Here the gap is the first entry, so the walk must not stop at a null name.
    mv->varnames[1] = str("v");
    DBFreeMultivar(mv);
    mt = DBAllocMultimat(2);
    mt->nmats = 2;
    mt->matnames[0] = str("m");
    DBFreeMultimat(mt);
    ms = DBAllocMultimatspecies(1);
    ms->nspec = 1;
    ms->specnames[0] = str("s");
    DBFreeMultimatspecies(ms);
}

TEST_F(ObjectsTest, AllocatorsAreTracedPublicCalls)
{
    // The expected trace holds the two allocators in call order and no line for either release.
    EXPECT_EQ(traced([] {
                  DBFreeCurve(DBAllocCurve());
                  DBFreeMultimesh(DBAllocMultimesh(2));
              }),
              "DBAllocCurve\nDBAllocMultimesh\n");
}

// Every kind fully populated, then released.
TEST_F(ObjectsTest, ReleaseFreesEveryKindFullyPopulated)
{
    DBquadmesh *qm = DBAllocQuadmesh();
    qm->name = str("qm");
    for (int i = 0; i < 3; i++) {
        qm->coords[i] = arr<float>(4);
        qm->labels[i] = str("l");
        qm->units[i] = str("u");
    }
    DBFreeQuadmesh(qm);

    DBquadvar *qv = DBAllocQuadvar();
    qv->name = str("qv");
    qv->units = str("u");
    qv->label = str("l");
    // One count covers both vals and mixvals, so the two outer arrays need the same number of
    // entries.
    qv->nvals = 2;
    qv->vals = values(2, 4);
    qv->mixvals = values(2, 3);
    DBFreeQuadvar(qv);

    DBucdmesh *um = DBAllocUcdmesh();
    um->name = str("um");
    for (int i = 0; i < 3; i++) {
        um->coords[i] = arr<float>(8);
        um->labels[i] = str("l");
        um->units[i] = str("u");
    }
    // The mesh takes ownership of these three lists. Releasing them separately as well would free
    // them twice.
    um->faces = full_facelist();
    um->zones = full_zonelist();
    um->edges = full_edgelist();
    um->gnodeno = arr(8);
    um->node_data = arr(8);
    DBFreeUcdmesh(um);

    DBucdvar *uv = DBAllocUcdvar();
    uv->name = str("uv");
    uv->units = str("u");
    uv->label = str("l");
    uv->nvals = 3;
    uv->vals = values(3, 8);
    uv->mixvals = values(3, 2);
    DBFreeUcdvar(uv);

    DBpointmesh *pm = DBAllocPointmesh();
    pm->name = str("pm");
    pm->title = str("t");
    for (int i = 0; i < 3; i++) {
        pm->coords[i] = arr<float>(5);
        pm->labels[i] = str("l");
        pm->units[i] = str("u");
    }
    DBFreePointmesh(pm);

    DBmeshvar *mv = DBAllocMeshvar();
    mv->name = str("mv");
    mv->units = str("u");
    mv->label = str("l");
    mv->nvals = 2;
    mv->vals = values(2, 5);
    DBFreeMeshvar(mv);

    DBFreeZonelist(full_zonelist());
    DBFreeFacelist(full_facelist());
    DBFreeEdgelist(full_edgelist());

    DBmaterial *mat = DBAllocMaterial();
    mat->name = str("mat");
    mat->matnos = arr(2);
    mat->matlist = arr(4);
    mat->mix_vf = arr<float>(2);
    mat->mix_next = arr(2);
    mat->mix_mat = arr(2);
    mat->mix_zone = arr(2);
    DBFreeMaterial(mat);

    DBmatspecies *ms = DBAllocMatspecies();
    ms->name = str("ms");
    ms->matname = str("mat");
    ms->nmatspec = arr(2);
    ms->species_mf = arr<float>(3);
    ms->speclist = arr(4);
    ms->mix_speclist = arr(2);
    DBFreeMatspecies(ms);

    // The name array already comes from the allocator here, so only its entries are filled in.
    DBmultimesh *mm = DBAllocMultimesh(2);
    mm->nblocks = 2;
    mm->meshnames[0] = str("a");
    mm->meshnames[1] = str("b");
    DBFreeMultimesh(mm);

    DBmultivar *mvar = DBAllocMultivar(2);
    mvar->nvars = 2;
    mvar->varnames[0] = str("a");
    mvar->varnames[1] = str("b");
    DBFreeMultivar(mvar);

    DBmultimat *mmat = DBAllocMultimat(1);
    mmat->nmats = 1;
    mmat->matnames[0] = str("a");
    DBFreeMultimat(mmat);

    DBmultimatspecies *mspec = DBAllocMultimatspecies(1);
    mspec->nspec = 1;
    mspec->specnames[0] = str("a");
    DBFreeMultimatspecies(mspec);

    DBcompoundarray *ca = DBAllocCompoundarray();
    ca->name = str("ca");
    // Release needs this count to free the two element names, not just the array holding them.
    ca->nelems = 2;
    ca->elemnames = names(2);
    ca->elemlengths = arr(2);
    ca->values = arr<double>(5);
    DBFreeCompoundarray(ca);

    DBcurve *cv = DBAllocCurve();
    cv->title = str("t");
    cv->xvarname = str("x");
    cv->yvarname = str("y");
    cv->xlabel = str("xl");
    cv->ylabel = str("yl");
    cv->xunits = str("xu");
    cv->yunits = str("yu");
    cv->x = arr<float>(3);
    cv->y = arr<float>(3);
    DBFreeCurve(cv);
}

TEST_F(ObjectsTest, ReleaseSkipsAbsentParts)
{
    // nvals is 2 but mixvals stays null, so the count alone must not make release walk an array.
    DBquadvar *qv = DBAllocQuadvar();
    qv->nvals = 2;
    qv->vals = values(2, 4);
    DBFreeQuadvar(qv);

    DBmultimesh *mm = DBAllocMultimesh(0);
    // A count of 4 with a null meshnames, while meshids does exist.
    mm->nblocks = 4;
    mm->meshids = arr(4);
    DBFreeMultimesh(mm);

    DBucdvar *uv = DBAllocUcdvar();
    uv->nvals = 2;
    // The outer array exists but its first entry is null; the second must still be freed.
    uv->vals = arr<void *>(2);
    uv->vals[1] = arr<float>(1);
    DBFreeUcdvar(uv);

    DBFreeQuadmesh(nullptr);
    DBFreeQuadvar(nullptr);
    DBFreeUcdmesh(nullptr);
    DBFreeUcdvar(nullptr);
    DBFreePointmesh(nullptr);
    DBFreeMeshvar(nullptr);
    DBFreeZonelist(nullptr);
    DBFreeFacelist(nullptr);
    DBFreeEdgelist(nullptr);
    DBFreeMaterial(nullptr);
    DBFreeMatspecies(nullptr);
    DBFreeMultimesh(nullptr);
    DBFreeMultivar(nullptr);
    DBFreeMultimat(nullptr);
    DBFreeMultimatspecies(nullptr);
    DBFreeCompoundarray(nullptr);
    DBFreeCurve(nullptr);
}

TEST_F(ObjectsTest, ResetZeroesWithoutReleasing)
{
    // The vals array and its data live on the stack, so a reset that tried to free them would be
    // an invalid free.
    float data[4];
    void *vals[1] = {data};
    DBquadvar qv;
    // A non-zero pattern makes any byte the reset misses show up in the comparison, padding
    // included.
    memset(&qv, 0x5a, sizeof qv);
    qv.vals = vals;
    DBResetQuadvar(&qv);
    expect_zero(&qv);
    DBucdvar uv;
    // The pointers in this record keep the pattern and lead nowhere valid, so the reset must not
    // follow them.
    memset(&uv, 0x5a, sizeof uv);
    DBResetUcdvar(&uv);
    expect_zero(&uv);
}
