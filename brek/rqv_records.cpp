// The object records a simulation sends, decoded field by field into the
// Brek records; every count is checked against the arrays that arrived.

#include "brek/reader_checks.h"
#include "brek/rqv.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Holds a record together with its free function, so an early return gives up whatever was filled
// in so far. On success the decoder calls release() and the caller becomes the owner.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T *)>;

bool i32(XDR *x, int &v)
{
    return xdr_int(x, &v);
}

bool f32(XDR *x, float &v)
{
    return xdr_float(x, &v);
}

bool ints3(XDR *x, int *v)
{
    return xdr_vector(x, reinterpret_cast<char *>(v), 3, sizeof(int),
                      reinterpret_cast<xdrproc_t>(xdr_int));
}

bool floats3(XDR *x, float *v)
{
    return xdr_vector(x, reinterpret_cast<char *>(v), 3, sizeof(float),
                      reinterpret_cast<xdrproc_t>(xdr_float));
}

// int<>: a new array (malloc) and its count.
bool int_array(XDR *x, int *&p, u_int &n)
{
    // p takes whatever rqv_read_array left in raw, on failure too, and null if it left nothing.
    // From then on the array is the caller's to free.
    void *raw = nullptr;
    bool ok = rqv_read_array(x, &raw, &n, RQV_ARRAY_MAX, sizeof(int),
                             reinterpret_cast<xdrproc_t>(xdr_int));
    p = static_cast<int *>(raw);
    return ok;
}

// float<>.
bool float_array(XDR *x, float *&p, u_int &n)
{
    void *raw = nullptr;
    bool ok = rqv_read_array(x, &raw, &n, RQV_ARRAY_MAX, sizeof(float),
                             reinterpret_cast<xdrproc_t>(xdr_float));
    p = static_cast<float *>(raw);
    return ok;
}

// char<>: names in 64-character fields.
bool char_array(XDR *x, char *&p, u_int &n)
{
    void *raw = nullptr;
    // The limit is in characters: RQV_NAMES_MAX names of RQV_FIELD each. n comes back in
    // characters too, so callers compare it with a count times RQV_FIELD.
    bool ok = rqv_read_array(x, &raw, &n, static_cast<u_int>(RQV_NAMES_MAX) * RQV_FIELD,
                             sizeof(char), reinterpret_cast<xdrproc_t>(xdr_char));
    p = static_cast<char *>(raw);
    return ok;
}

// A char[256] text as a new string (NULL for none).
bool text(XDR *x, char *&out)
{
    char buf[RQV_TEXT];
    if (!xdr_rqv_text(x, buf))
        return false;
    out = save_string(buf);
    return out != nullptr;
}

bool values(XDR *x, void *&out, u_int &n)
{
    rqv_values v;
    if (!xdr_rqv_values(x, &v))
        return false;
    // Ownership of the array passes to the caller. On failure out and n stay as they were, which
    // is why callers start them at null and 0.
    out = v.values;
    n = v.count;
    return true;
}

bool holds(u_int have, long need)
{
    // Extra entries are accepted: holds(5, 3) is true. A need of zero or less is met by anything,
    // so callers must refuse negative counts themselves.
    return need <= 0 || static_cast<long>(have) >= need;
}

// The record holds nothing after the object: an answer that leaves bytes
// unread is another answer than the one asked for (one of another kind, or
// one the simulation sent twice that arrived in the place of this one).
bool ends(XDR *x)
{
    // Tries to read one more byte and takes failure as the end of the record. A success consumes
    // that byte, so this belongs after the last field.
    char c;
    return !XDR_GETBYTES(x, &c, 1);
}

// Refuses a record read whole for what it holds: the link stays in step.
bool refuse(const char *component, const std::string &why)
{
    // Leaves the component and the reason in the shared rqv_refused. A plain false elsewhere does
    // not touch it, so callers come here after ends() has succeeded.
    rqv_refused.component = component;
    rqv_refused.why = why;
    return false;
}

// Names of n 64-character fields; absent for empty fields.
bool field_names(const char *fields, u_int chars, int n, char **&names)
{
    // Negative n is tested first because holds would accept it. The product is taken in long
    // rather than int: three names need 192 characters.
    if (n < 0 || !holds(chars, static_cast<long>(n) * RQV_FIELD))
        return false;
    // calloc of zero entries may return null, which would look like running out of memory, so at
    // least one slot is asked for.
    names = static_cast<char **>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(char *)));
    if (!names)
        return false;
    for (int i = 0; i < n; i++)
        names[i] = rqv_field_name(fields + static_cast<size_t>(i) * RQV_FIELD);
    return true;
}

// Frees the arrays received for a record when it is given up.
struct Scratch {
    // A decoder parks an array here while it may still fail, and sets the slot to null once the
    // record owns the array. Otherwise it would be freed twice, here and with the record.
    void *p[8] = {};
    ~Scratch()
    {
        for (void *q : p)
            free(q);
    }
};

}  // namespace

void rqv_free_toc(rqv_toc *toc)
{
    if (!toc)
        return;
    db_FreeNames(toc->names, toc->n);
    free(toc->types);
    delete toc;
}

bool rqv_decode_toc(XDR *x, void *record)
{
    auto toc = std::unique_ptr<rqv_toc, void (*)(rqv_toc *)>(new rqv_toc, rqv_free_toc);
    int n = 0;
    char *fields = nullptr;
    u_int nchars = 0, ntypes = 0;
    int *types = nullptr;
    Scratch s;
    if (!i32(x, n) || !char_array(x, fields, nchars))
        return free(fields), false;
    s.p[0] = fields;
    if (!int_array(x, types, ntypes))
        return false;
    toc->types = types;
    if (n < 0 || !holds(ntypes, n) || !field_names(fields, nchars, n, toc->names))
        return false;
    toc->n = n;
    if (!ends(x))
        return false;
    *static_cast<rqv_toc **>(record) = toc.release();
    return true;
}

bool rqv_decode_var(XDR *x, void *record)
{
    // record is the rqv_var itself here, not a pointer to fill in, so a false result can leave it
    // partly written and the caller must not use it.
    return xdr_rqv_var(x, static_cast<rqv_var *>(record)) && ends(x);
}

bool rqv_decode_quadmesh(XDR *x, void *record)
{
    Owned<DBquadmesh> m(DBAllocQuadmesh(), DBFreeQuadmesh);
    if (!m)
        return false;
    // Coordinates are kept out of the record until ndims arrives near the end and tells how many
    // axes count. Until then the Scratch owns them.
    void *coords[3] = {};
    u_int n[3] = {0, 0, 0};
    Scratch s;
    int word;
    bool ok = i32(x, m->id) && i32(x, m->block_no) && text(x, m->name) && i32(x, m->cycle) &&
              f32(x, m->time) && i32(x, m->coord_sys) && i32(x, m->major_order) &&
              ints3(x, m->stride) && i32(x, m->coordtype) && i32(x, m->facetype) &&
              i32(x, m->planar);
    for (int k = 0; ok && k < 3; k++) {
        ok = values(x, coords[k], n[k]);
        s.p[k] = coords[k];
    }
    // The type word is read into word to keep the stream in place and is not used further; the
    // record is marked DB_FLOAT below.
    ok = ok && i32(x, word) && floats3(x, m->min_extents) && floats3(x, m->max_extents);
    for (int k = 0; ok && k < 3; k++)
        ok = text(x, m->labels[k]);
    for (int k = 0; ok && k < 3; k++)
        ok = text(x, m->units[k]);
    ok = ok && i32(x, m->ndims) && i32(x, m->nspace) && i32(x, m->nnodes) && ints3(x, m->dims) &&
         i32(x, m->origin) && ints3(x, m->min_index) && ints3(x, m->max_index);
    // A mesh of no known dimension has no coordinates a reader could use.
    if (!ok || m->ndims < 1 || m->ndims > 3)
        return false;
    m->datatype = DB_FLOAT;
    long nodes = db_CountProduct(m->dims, m->ndims);
    if (nodes < 0)
        return false;
    // Checks an axis, then hands its array to the mesh. With dims {4, 3} a collinear mesh needs 4
    // and 3 values, another one 12 per axis, and max_index may reach {3, 2}. If axis 1 fails,
    // array 0 already belongs to the mesh and the rest to the Scratch, which also drops arrays
    // beyond ndims.
    for (int k = 0; k < m->ndims; k++) {
        long need = m->coordtype == DB_COLLINEAR ? m->dims[k] : nodes;
        if (!holds(n[k], need) || m->min_index[k] < 0 || m->max_index[k] >= m->dims[k])
            return false;
        m->coords[k] = coords[k];
        s.p[k] = nullptr;
    }
    if (!ends(x))
        return false;
    *static_cast<DBquadmesh **>(record) = m.release();
    return true;
}

bool rqv_decode_quadvar(XDR *x, void *record)
{
    Owned<DBquadvar> v(DBAllocQuadvar(), DBFreeQuadvar);
    if (!v)
        return false;
    void *vals = nullptr;
    u_int n = 0;
    Scratch s;
    int word;
    bool ok = i32(x, v->id) && text(x, v->name) && text(x, v->units) && text(x, v->label) &&
              i32(x, v->cycle) && f32(x, v->time) && i32(x, v->meshid) && values(x, vals, n);
    s.p[0] = vals;
    ok = ok && i32(x, word) && i32(x, v->nels) && i32(x, v->ndims) && ints3(x, v->dims) &&
         i32(x, v->major_order) && ints3(x, v->stride) && ints3(x, v->min_index) &&
         ints3(x, v->max_index) && i32(x, v->origin) && floats3(x, v->align);
    // nels must equal the product of dims exactly, while the array that arrived may be longer than
    // nels. ndims is tested before db_CountProduct, so the product stays within the three dims.
    if (!ok || v->nels < 0 || !holds(n, v->nels) || v->ndims < 1 || v->ndims > 3 ||
        db_CountProduct(v->dims, v->ndims) != v->nels)
        return false;
    for (int k = 0; k < v->ndims; k++)
        if (v->min_index[k] < 0 || v->max_index[k] >= v->dims[k])
            return false;
    // One component is sent, so vals gets a single slot. If this allocation fails the Scratch
    // still owns the values; after the hand-over its slot must be null.
    v->vals = static_cast<void **>(calloc(1, sizeof(void *)));
    if (!v->vals)
        return false;
    v->vals[0] = vals;
    s.p[0] = nullptr;
    v->nvals = 1;
    v->datatype = DB_FLOAT;
    if (!ends(x))
        return false;
    *static_cast<DBquadvar **>(record) = v.release();
    return true;
}

bool rqv_decode_ucdmesh(XDR *x, void *record)
{
    Owned<DBucdmesh> m(DBAllocUcdmesh(), DBFreeUcdmesh);
    if (!m)
        return false;
    float *coords[3] = {};
    u_int n[3] = {0, 0, 0};
    Scratch s;
    bool ok = i32(x, m->id) && i32(x, m->block_no) && text(x, m->name) && i32(x, m->cycle) &&
              f32(x, m->time) && i32(x, m->coord_sys);
    // The record carries one time, so dtime is set from it. This runs even after a failed read, in
    // which case the mesh is given up further down.
    m->dtime = m->time;
    for (int k = 0; ok && k < 3; k++)
        ok = text(x, m->units[k]);
    for (int k = 0; ok && k < 3; k++)
        ok = text(x, m->labels[k]);
    for (int k = 0; ok && k < 3; k++) {
        ok = float_array(x, coords[k], n[k]);
        s.p[k] = coords[k];
    }
    ok = ok && i32(x, m->datatype) && floats3(x, m->min_extents) && floats3(x, m->max_extents) &&
         i32(x, m->ndims) && i32(x, m->nnodes) && i32(x, m->origin);
    if (!ok || m->nnodes < 0 || m->ndims < 1 || m->ndims > 3)
        return false;
    for (int k = 0; k < m->ndims; k++) {
        // A ucd mesh has no collinear form, so an axis in use needs the full nnodes entries.
        if (!holds(n[k], m->nnodes))
            return false;
        m->coords[k] = coords[k];
        s.p[k] = nullptr;
    }
    if (!ends(x))
        return false;
    *static_cast<DBucdmesh **>(record) = m.release();
    return true;
}

bool rqv_decode_ucdvar(XDR *x, void *record)
{
    Owned<DBucdvar> v(DBAllocUcdvar(), DBFreeUcdvar);
    if (!v)
        return false;
    float *vals = nullptr;
    u_int n = 0;
    Scratch s;
    bool ok = i32(x, v->id) && text(x, v->name) && i32(x, v->cycle) && text(x, v->units) &&
              text(x, v->label) && f32(x, v->time) && i32(x, v->meshid) &&
              float_array(x, vals, n);
    s.p[0] = vals;
    v->dtime = v->time;
    ok = ok && i32(x, v->datatype) && i32(x, v->nels) && i32(x, v->ndims) && i32(x, v->origin) &&
         i32(x, v->centering);
    // The array may be longer than nels but not shorter. The negative test stands by itself
    // because holds would let such a count through.
    if (!ok || v->nels < 0 || !holds(n, v->nels))
        return false;
    v->vals = static_cast<void **>(calloc(1, sizeof(void *)));
    if (!v->vals)
        return false;
    v->vals[0] = vals;
    s.p[0] = nullptr;
    v->nvals = 1;
    if (!ends(x))
        return false;
    *static_cast<DBucdvar **>(record) = v.release();
    return true;
}

bool rqv_decode_material(XDR *x, void *record)
{
    Owned<DBmaterial> m(DBAllocMaterial(), DBFreeMaterial);
    if (!m)
        return false;
    float stride[3];
    u_int nmatnos = 0, nlist = 0, nnext = 0, nmat = 0, nzone = 0, nvf = 0;
    int word;
    // Arrays are read straight into the material, which owns them at once, so no Scratch is
    // needed. Their lengths are compared after the last field has arrived.
    bool ok = i32(x, m->id) && text(x, m->name) && i32(x, m->ndims) && i32(x, m->origin) &&
              ints3(x, m->dims) && i32(x, m->major_order) && floats3(x, stride) &&
              i32(x, m->nmat) && int_array(x, m->matnos, nmatnos) &&
              int_array(x, m->matlist, nlist) && i32(x, m->mixlen) && i32(x, word) &&
              values(x, m->mix_vf, nvf) && int_array(x, m->mix_next, nnext) &&
              int_array(x, m->mix_mat, nmat) && int_array(x, m->mix_zone, nzone);
    if (!ok)
        return false;
    // The test is a negated less-than so that a NaN, which compares false, is refused too; casting
    // one to int is undefined. A stride of 2.9 becomes 2 and -2.9 becomes -2.
    for (int k = 0; k < 3; k++) {
        // Cut toward zero; a stride no int can hold is no stride.
        if (!(std::fabs(stride[k]) < 2147483648.0f))
            return false;
        m->stride[k] = static_cast<int>(stride[k]);
    }
    m->datatype = DB_FLOAT;
    long zones = m->ndims >= 1 && m->ndims <= 3 ? db_CountProduct(m->dims, m->ndims) : -1;
    // A bad ndims gives zones of -1, which has to be caught by itself because holds lets negative
    // needs through. The four mix arrays are each held to mixlen.
    if (zones < 0 || m->nmat < 0 || m->mixlen < 0 || !holds(nmatnos, m->nmat) ||
        !holds(nlist, zones) || !holds(nvf, m->mixlen) || !holds(nnext, m->mixlen) ||
        !holds(nmat, m->mixlen) || !holds(nzone, m->mixlen))
        return false;
    // A negative entry points into the mix arrays, counting from 1: with mixlen 3, -3 passes and
    // -4 is refused. It is widened to long before the sign is turned, as the lowest int has no
    // positive int.
    for (long z = 0; z < zones; z++)
        if (m->matlist[z] < 0 && -static_cast<long>(m->matlist[z]) > m->mixlen)
            return false;
    // Values from 0 to mixlen are allowed, both ends included: with mixlen 3, an entry of 3 is
    // accepted and 4 is refused.
    for (int i = 0; i < m->mixlen; i++)
        if (m->mix_next[i] < 0 || m->mix_next[i] > m->mixlen)
            return false;
    if (!ends(x))
        return false;
    *static_cast<DBmaterial **>(record) = m.release();
    return true;
}

bool rqv_decode_facelist(XDR *x, void *record)
{
    Owned<DBfacelist> f(DBAllocFacelist(), DBFreeFacelist);
    if (!f)
        return false;
    u_int nn = 0, ncnt = 0, nsize = 0, ntl = 0, nt = 0, nz = 0;
    bool ok = i32(x, f->ndims) && i32(x, f->nfaces) && i32(x, f->origin) &&
              int_array(x, f->nodelist, nn) && i32(x, f->lnodelist) && i32(x, f->nshapes) &&
              int_array(x, f->shapecnt, ncnt) && int_array(x, f->shapesize, nsize) &&
              i32(x, f->ntypes) && int_array(x, f->typelist, ntl) && int_array(x, f->types, nt) &&
              int_array(x, f->zoneno, nz);
    if (!ok || f->nfaces < 0 || f->lnodelist < 0 || f->nshapes < 0 || f->ntypes < 0 ||
        !holds(nn, f->lnodelist) || !holds(ncnt, f->nshapes) || !holds(nsize, f->nshapes) ||
        !holds(ntl, f->ntypes) || (f->types && !holds(nt, f->nfaces)) ||
        (f->zoneno && !holds(nz, f->nfaces)))
        return false;
    std::string why;
    if (!ends(x))
        return false;
    // The shapes are looked at after ends(), so refuse applies to a record read whole. A face list
    // with no groups is not held to nfaces, whereas the zone list below has no such exception.
    if (!db_ShapesFit(f->shapecnt, f->shapesize, f->nshapes, f->lnodelist, &why) ||
        (f->nshapes > 0 && !db_ShapeCountsAddUp(f->shapecnt, f->nshapes, f->nfaces, "nfaces", &why)))
        return refuse("shapecnt", why);
    *static_cast<DBfacelist **>(record) = f.release();
    return true;
}

bool rqv_decode_zonelist(XDR *x, void *record)
{
    Owned<DBzonelist> z(DBAllocZonelist(), DBFreeZonelist);
    if (!z)
        return false;
    u_int ncnt = 0, nsize = 0, nn = 0;
    bool ok = i32(x, z->ndims) && i32(x, z->nzones) && i32(x, z->nshapes) &&
              int_array(x, z->shapecnt, ncnt) && int_array(x, z->shapesize, nsize) &&
              int_array(x, z->nodelist, nn) && i32(x, z->lnodelist) && i32(x, z->origin);
    if (!ok || z->nzones < 0 || z->nshapes < 0 || z->lnodelist < 0 ||
        !holds(ncnt, z->nshapes) || !holds(nsize, z->nshapes) || !holds(nn, z->lnodelist))
        return false;
    std::string why;
    if (!ends(x))
        return false;
    // The walkers of a list go by its groups: they must hold its zones.
    if (!db_ShapesFit(z->shapecnt, z->shapesize, z->nshapes, z->lnodelist, &why) ||
        !db_ShapeCountsAddUp(z->shapecnt, z->nshapes, z->nzones, "nzones", &why))
        return refuse("shapecnt", why);
    // The record carries no range of real zones: every zone is real.
    z->min_index = 0;
    // The range is inclusive, so 5 zones give 0 to 4, and an empty list gives a max_index of -1, a
    // range with nothing in it.
    z->max_index = z->nzones - 1;
    *static_cast<DBzonelist **>(record) = z.release();
    return true;
}

namespace {

// The common head of the multi-block records: id, count, and the arrays
// the kind sends, each checked to hold count entries.
struct MultiWire {
    // The pointers start at null, so the destructor can run after a read that failed at any point.
    // It also runs on success, since the decoders copy what they need into the record. Copying a
    // MultiWire would free the arrays twice.
    int id = 0, n = 0;
    int *ids = nullptr, *types = nullptr;
    char *fields = nullptr;
    u_int nids = 0, ntypes = 0, nchars = 0;
    ~MultiWire()
    {
        free(ids);
        free(types);
        free(fields);
    }
};

// Every block of a multi-block object is read by its name: a record with
// an empty name field (no name for that block) is refused.
template <class M>
bool every_block_named(const M &m, int n, char **M::*names, const char *component)
{
    // Blocks are counted from 0 in the message: if the second of three has no name, it says block
    // 1. names is a pointer to member, so one loop serves records whose name arrays are called
    // differently.
    for (int i = 0; i < n; i++)
        if (!(m.*names)[i])
            return refuse(component, "block " + std::to_string(i) + " has no name");
    return true;
}

}  // namespace

bool rqv_decode_multimesh(XDR *x, void *record)
{
    MultiWire w;
    // n has to pass its limits before DBAllocMultimesh takes it as a size and the loop indexes by
    // it. With n of 2 the record needs 2 ids, 2 types and 128 characters.
    if (!i32(x, w.id) || !i32(x, w.n) || !int_array(x, w.ids, w.nids) ||
        !char_array(x, w.fields, w.nchars) || !int_array(x, w.types, w.ntypes) || w.n < 0 ||
        w.n > RQV_NAMES_MAX || !holds(w.nids, w.n) || !holds(w.ntypes, w.n) ||
        !holds(w.nchars, static_cast<long>(w.n) * RQV_FIELD))
        return false;
    Owned<DBmultimesh> m(DBAllocMultimesh(w.n), DBFreeMultimesh);
    if (!m)
        return false;
    m->id = w.id;
    m->nblocks = w.n;
    for (int i = 0; i < w.n; i++) {
        m->meshids[i] = w.ids[i];
        m->meshtypes[i] = w.types[i];
        m->meshnames[i] = rqv_field_name(w.fields + static_cast<size_t>(i) * RQV_FIELD);
        m->dirids[i] = 0;
    }
    if (!ends(x))
        return false;
    if (!every_block_named(*m, w.n, &DBmultimesh::meshnames, "meshnames"))
        return false;
    *static_cast<DBmultimesh **>(record) = m.release();
    return true;
}

bool rqv_decode_multivar(XDR *x, void *record)
{
    MultiWire w;
    // This record has no ids, and its names come before its types, as rqv_encode_multivar sends
    // them.
    if (!i32(x, w.id) || !i32(x, w.n) || !char_array(x, w.fields, w.nchars) ||
        !int_array(x, w.types, w.ntypes) || w.n < 0 || w.n > RQV_NAMES_MAX ||
        !holds(w.ntypes, w.n) || !holds(w.nchars, static_cast<long>(w.n) * RQV_FIELD))
        return false;
    Owned<DBmultivar> m(DBAllocMultivar(w.n), DBFreeMultivar);
    if (!m)
        return false;
    m->id = w.id;
    m->nvars = w.n;
    for (int i = 0; i < w.n; i++) {
        m->vartypes[i] = w.types[i];
        m->varnames[i] = rqv_field_name(w.fields + static_cast<size_t>(i) * RQV_FIELD);
    }
    if (!ends(x))
        return false;
    if (!every_block_named(*m, w.n, &DBmultivar::varnames, "varnames"))
        return false;
    *static_cast<DBmultivar **>(record) = m.release();
    return true;
}

namespace {

// The name-only multi-block records: id, count, 64-character names.
template <class M>
bool decode_named_blocks(XDR *x, void *record, M *(*alloc)(int), void (*release)(M *),
                         int M::*count, char **M::*names, const char *component)
{
    // Both record types call their id the same, so it is set directly; the count and the names
    // differ and come in as pointers to members. w.n is within its limits before alloc sees it.
    MultiWire w;
    if (!i32(x, w.id) || !i32(x, w.n) || !char_array(x, w.fields, w.nchars) || w.n < 0 ||
        w.n > RQV_NAMES_MAX || !holds(w.nchars, static_cast<long>(w.n) * RQV_FIELD))
        return false;
    Owned<M> m(alloc(w.n), release);
    if (!m)
        return false;
    m->id = w.id;
    (*m).*count = w.n;
    for (int i = 0; i < w.n; i++)
        ((*m).*names)[i] = rqv_field_name(w.fields + static_cast<size_t>(i) * RQV_FIELD);
    if (!ends(x))
        return false;
    if (!every_block_named(*m, w.n, names, component))
        return false;
    *static_cast<M **>(record) = m.release();
    return true;
}

}  // namespace

bool rqv_decode_multimat(XDR *x, void *record)
{
    // The last argument is the component a refusal reports when a block has no name.
    return decode_named_blocks<DBmultimat>(x, record, DBAllocMultimat, DBFreeMultimat,
                                           &DBmultimat::nmats, &DBmultimat::matnames, "matnames");
}

bool rqv_decode_multimatspecies(XDR *x, void *record)
{
    return decode_named_blocks<DBmultimatspecies>(x, record, DBAllocMultimatspecies,
                                                  DBFreeMultimatspecies, &DBmultimatspecies::nspec,
                                                  &DBmultimatspecies::specnames, "specnames");
}
