// The object records a simulation sends, written field by field from the
// Brek records in the order the decoders of rqv_records.cpp read them.
// Arrays go out with the lengths their record's counts give; a record
// whose counts its arrays cannot hold, or a name too long for its field,
// is refused before anything is written.

#include "brek/rqv_sim.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool put_int(XDR *x, int v)
{
    return xdr_int(x, &v);
}

bool put_float(XDR *x, float v)
{
    return xdr_float(x, &v);
}

// Three ints go out with no count before them, since xdr_vector writes a fixed length. The copy in
// c is there because xdr_vector takes a non-const pointer and the record stays const.
bool put_ints3(XDR *x, const int *v)
{
    int c[3] = {v[0], v[1], v[2]};
    return xdr_vector(x, reinterpret_cast<char *>(c), 3, sizeof(int),
                      reinterpret_cast<xdrproc_t>(xdr_int));
}

bool put_floats3(XDR *x, const float *v)
{
    float c[3] = {v[0], v[1], v[2]};
    return xdr_vector(x, reinterpret_cast<char *>(c), 3, sizeof(float),
                      reinterpret_cast<xdrproc_t>(xdr_float));
}

// A char[256] text; an absent text goes as the empty one.
bool put_text(XDR *x, const char *text)
{
    // Zeroed, so a null text goes out as an empty string. The length test leaves room for the
    // terminator: 255 characters fit the 256-byte field, while 256 are refused before strcpy could
    // run past its end.
    char field[RQV_TEXT] = {0};
    if (text) {
        if (strlen(text) >= RQV_TEXT)
            return false;
        strcpy(field, text);
    }
    return xdr_rqv_text(x, field);
}

// int<> of n entries; an absent array holds none.
bool put_ints(XDR *x, const int *p, int n)
{
    // A null array passes with n of 0 and goes out as a bare count. A negative n has to stop here,
    // since the cast below would turn -1 into 4294967295 entries.
    if (n < 0 || (n > 0 && !p))
        return false;
    u_int count = static_cast<u_int>(n);
    if (!xdr_u_int(x, &count))
        return false;
    for (int i = 0; i < n; i++)
        if (!put_int(x, p[i]))
            return false;
    return true;
}

// float<> of n entries taken from float or double values.
bool put_floats(XDR *x, const void *p, int n, int datatype)
{
    // The data type is checked before the count is written, so the loop can take whatever is not
    // DB_FLOAT for double. An empty array needs a valid type too, which is why callers with
    // nothing to send pass DB_FLOAT.
    if (n < 0 || (n > 0 && !p) || (datatype != DB_FLOAT && datatype != DB_DOUBLE))
        return false;
    u_int count = static_cast<u_int>(n);
    if (!xdr_u_int(x, &count))
        return false;
    for (int i = 0; i < n; i++) {
        float v = datatype == DB_FLOAT ? static_cast<const float *>(p)[i]
                                       : static_cast<float>(static_cast<const double *>(p)[i]);
        if (!put_float(x, v))
            return false;
    }
    return true;
}

// rqv_values: the type word of the Brek data type, then the array in it.
bool put_values(XDR *x, const void *p, int n, int datatype)
{
    int type;
    // Picks the word sent ahead of the array and refuses other types, even for an empty array.
    // Three DB_DOUBLE values go out as word 2, count 3 and three 8-byte doubles, 32 bytes in all.
    switch (datatype) {
    case DB_INTEGER: type = 0; break;
    case DB_FLOAT: type = 1; break;
    case DB_DOUBLE: type = 2; break;
    case DB_CHAR: type = 3; break;
    default: return false;
    }
    if (n < 0 || (n > 0 && !p))
        return false;
    enum_t t = type;
    u_int count = static_cast<u_int>(n);
    if (!xdr_enum(x, &t) || !xdr_u_int(x, &count))
        return false;
    for (int i = 0; i < n; i++) {
        bool ok;
        // Entries keep their own type here, where put_floats narrows doubles. A char goes through
        // xdr_char, which spends a whole 4-byte XDR unit on it.
        switch (type) {
        case 0: ok = put_int(x, static_cast<const int *>(p)[i]); break;
        case 1: ok = put_float(x, static_cast<const float *>(p)[i]); break;
        case 2: {
            double d = static_cast<const double *>(p)[i];
            ok = xdr_double(x, &d);
            break;
        }
        default: {
            char c = static_cast<const char *>(p)[i];
            ok = xdr_char(x, &c);
        }
        }
        if (!ok)
            return false;
    }
    return true;
}

// char<> of n 64-character fields, each name padded with blanks; an absent
// name is an empty field.  A name longer than a field, or one holding a
// blank, would not come back as sent.
bool put_fields(XDR *x, char *const *names, int n)
{
    if (n < 0 || (n > 0 && !names))
        return false;
    // The block is built in full first, so a bad name is found before the count of this array goes
    // out. It starts as blanks and each name overwrites the head of its field: with 64-character
    // fields, "rho" and "p" give 128 characters, rho at 0 and p at 64.
    std::vector<char> fields(static_cast<size_t>(n) * RQV_FIELD, ' ');
    for (int i = 0; i < n; i++) {
        const char *name = names[i] ? names[i] : "";
        size_t len = strlen(name);
        // A name of exactly RQV_FIELD characters is allowed: it fills its field, with neither a
        // blank nor a terminator after it.
        if (len > RQV_FIELD || memchr(name, ' ', len))
            return false;
        memcpy(&fields[static_cast<size_t>(i) * RQV_FIELD], name, len);
    }
    u_int count = static_cast<u_int>(fields.size());
    if (!xdr_u_int(x, &count))
        return false;
    // Characters go one by one through xdr_char, the same filter char_array hands to
    // rqv_read_array. xdr_opaque would pack the bytes, and the two sides would no longer agree.
    for (char &c : fields)
        if (!xdr_char(x, &c))
            return false;
    return true;
}

long product(const int *dims, int ndims)
{
    // Gives -1 for a dimension count outside 1 to 3, so dims is not read past its three entries.
    // Callers take a negative result as a refusal.
    return ndims >= 1 && ndims <= 3 ? db_CountProduct(dims, ndims) : -1;
}

// The coordinate array k of a quad mesh, or an empty one beyond ndims.
bool put_quad_coords(XDR *x, const DBquadmesh *m, int k)
{
    // The decoder reads three arrays whatever ndims is, so an axis that does not exist still needs
    // its type word and a zero count.
    if (k >= m->ndims)
        return put_values(x, nullptr, 0, DB_FLOAT);
    // A collinear mesh has one coordinate per index along the axis, other meshes one per node.
    // With dims {4, 3}, axis 0 sends 4 values when collinear and 12 when not. The limit is tested
    // on the long, before n is cut to int.
    long n = m->coordtype == DB_COLLINEAR ? m->dims[k] : product(m->dims, m->ndims);
    if (n < 0 || n > RQV_ARRAY_MAX)
        return false;
    return put_values(x, m->coords[k], static_cast<int>(n), m->datatype);
}

}  // namespace

bool rqv_encode_toc(XDR *x, const void *record)
{
    const rqv_toc *t = static_cast<const rqv_toc *>(record);
    return put_int(x, t->n) && put_fields(x, t->names, t->n) && put_ints(x, t->types, t->n);
}

bool rqv_encode_var(XDR *x, const void *record)
{
    // xdr_rqv_var serves both directions, as the XDR handle decides, so it takes a writable
    // record. The copy keeps the caller's one const.
    rqv_var v = *static_cast<const rqv_var *>(record);
    return xdr_rqv_var(x, &v);
}

bool rqv_encode_quadmesh(XDR *x, const void *record)
{
    const DBquadmesh *m = static_cast<const DBquadmesh *>(record);
    // Checked first because put_quad_coords goes by ndims, long before the field itself is sent
    // near the end of the record.
    if (m->ndims < 1 || m->ndims > 3)
        return false;
    bool ok = put_int(x, m->id) && put_int(x, m->block_no) && put_text(x, m->name) &&
              put_int(x, m->cycle) && put_float(x, m->time) && put_int(x, m->coord_sys) &&
              put_int(x, m->major_order) && put_ints3(x, m->stride) &&
              put_int(x, m->coordtype) && put_int(x, m->facetype) && put_int(x, m->planar);
    for (int k = 0; ok && k < 3; k++)
        ok = put_quad_coords(x, m, k);
    ok = ok && put_int(x, m->datatype) && put_floats3(x, m->min_extents) &&
         put_floats3(x, m->max_extents);
    // Labels precede units in this record, while rqv_encode_ucdmesh has them the other way round.
    // Nothing on the wire names a field, so swapping the loops would exchange the texts unnoticed.
    for (int k = 0; ok && k < 3; k++)
        ok = put_text(x, m->labels[k]);
    for (int k = 0; ok && k < 3; k++)
        ok = put_text(x, m->units[k]);
    return ok && put_int(x, m->ndims) && put_int(x, m->nspace) && put_int(x, m->nnodes) &&
           put_ints3(x, m->dims) && put_int(x, m->origin) && put_ints3(x, m->min_index) &&
           put_ints3(x, m->max_index);
}

bool rqv_encode_quadvar(XDR *x, const void *record)
{
    const DBquadvar *v = static_cast<const DBquadvar *>(record);
    // Just the first component, vals[0], is sent, so there has to be one. Its length is nels,
    // which the decoder requires to equal the product of dims.
    if (v->nvals < 1 || !v->vals)
        return false;
    return put_int(x, v->id) && put_text(x, v->name) && put_text(x, v->units) &&
           put_text(x, v->label) && put_int(x, v->cycle) && put_float(x, v->time) &&
           put_int(x, v->meshid) && put_values(x, v->vals[0], v->nels, v->datatype) &&
           put_int(x, v->datatype) && put_int(x, v->nels) && put_int(x, v->ndims) &&
           put_ints3(x, v->dims) && put_int(x, v->major_order) && put_ints3(x, v->stride) &&
           put_ints3(x, v->min_index) && put_ints3(x, v->max_index) && put_int(x, v->origin) &&
           put_floats3(x, v->align);
}

bool rqv_encode_ucdmesh(XDR *x, const void *record)
{
    const DBucdmesh *m = static_cast<const DBucdmesh *>(record);
    if (m->ndims < 1 || m->ndims > 3)
        return false;
    bool ok = put_int(x, m->id) && put_int(x, m->block_no) && put_text(x, m->name) &&
              put_int(x, m->cycle) && put_float(x, m->time) && put_int(x, m->coord_sys);
    for (int k = 0; ok && k < 3; k++)
        ok = put_text(x, m->units[k]);
    for (int k = 0; ok && k < 3; k++)
        ok = put_text(x, m->labels[k]);
    for (int k = 0; ok && k < 3; k++)
        ok = k < m->ndims ? put_floats(x, m->coords[k], m->nnodes, m->datatype)
                          : put_floats(x, nullptr, 0, DB_FLOAT);
    // The coordinates went out as floats.
    return ok && put_int(x, DB_FLOAT) && put_floats3(x, m->min_extents) &&
           put_floats3(x, m->max_extents) && put_int(x, m->ndims) && put_int(x, m->nnodes) &&
           put_int(x, m->origin);
}

bool rqv_encode_ucdvar(XDR *x, const void *record)
{
    const DBucdvar *v = static_cast<const DBucdvar *>(record);
    if (v->nvals < 1 || !v->vals)
        return false;
    // The values leave as floats whatever v->datatype says, so the type word sent after them is
    // DB_FLOAT and not the record's own.
    return put_int(x, v->id) && put_text(x, v->name) && put_int(x, v->cycle) &&
           put_text(x, v->units) && put_text(x, v->label) && put_float(x, v->time) &&
           put_int(x, v->meshid) && put_floats(x, v->vals[0], v->nels, v->datatype) &&
           put_int(x, DB_FLOAT) && put_int(x, v->nels) && put_int(x, v->ndims) &&
           put_int(x, v->origin) && put_int(x, v->centering);
}

bool rqv_encode_material(XDR *x, const void *record)
{
    const DBmaterial *m = static_cast<const DBmaterial *>(record);
    // No field of the record gives the length of matlist, so it is worked out here: ndims 2 with
    // dims {4, 3} sends 12 entries. A result of -1 ends the encoding before the first field.
    long zones = product(m->dims, m->ndims);
    if (zones < 0 || zones > RQV_ARRAY_MAX)
        return false;
    // The stride of a material travels as three floats, unlike the int stride of the quad records,
    // and rqv_decode_material casts it back. Magnitudes up to 16777216 come through exactly.
    float stride[3] = {static_cast<float>(m->stride[0]), static_cast<float>(m->stride[1]),
                       static_cast<float>(m->stride[2])};
    return put_int(x, m->id) && put_text(x, m->name) && put_int(x, m->ndims) &&
           put_int(x, m->origin) && put_ints3(x, m->dims) && put_int(x, m->major_order) &&
           put_floats3(x, stride) && put_int(x, m->nmat) && put_ints(x, m->matnos, m->nmat) &&
           put_ints(x, m->matlist, static_cast<int>(zones)) && put_int(x, m->mixlen) &&
           put_int(x, m->datatype) && put_values(x, m->mix_vf, m->mixlen, m->datatype) &&
           put_ints(x, m->mix_next, m->mixlen) && put_ints(x, m->mix_mat, m->mixlen) &&
           put_ints(x, m->mix_zone, m->mixlen);
}

bool rqv_encode_facelist(XDR *x, const void *record)
{
    const DBfacelist *f = static_cast<const DBfacelist *>(record);
    // types and zoneno are optional: when null they go with length 0, since put_ints would refuse
    // a null array of nfaces entries. The other arrays must be present when their counts are above
    // zero.
    return put_int(x, f->ndims) && put_int(x, f->nfaces) && put_int(x, f->origin) &&
           put_ints(x, f->nodelist, f->lnodelist) && put_int(x, f->lnodelist) &&
           put_int(x, f->nshapes) && put_ints(x, f->shapecnt, f->nshapes) &&
           put_ints(x, f->shapesize, f->nshapes) && put_int(x, f->ntypes) &&
           put_ints(x, f->typelist, f->ntypes) && put_ints(x, f->types, f->types ? f->nfaces : 0) &&
           put_ints(x, f->zoneno, f->zoneno ? f->nfaces : 0);
}

bool rqv_encode_zonelist(XDR *x, const void *record)
{
    const DBzonelist *z = static_cast<const DBzonelist *>(record);
    return put_int(x, z->ndims) && put_int(x, z->nzones) && put_int(x, z->nshapes) &&
           put_ints(x, z->shapecnt, z->nshapes) && put_ints(x, z->shapesize, z->nshapes) &&
           put_ints(x, z->nodelist, z->lnodelist) && put_int(x, z->lnodelist) &&
           put_int(x, z->origin);
}

bool rqv_encode_multimesh(XDR *x, const void *record)
{
    const DBmultimesh *m = static_cast<const DBmultimesh *>(record);
    // The three arrays run in parallel by block. A null name passes put_fields, but the decoder
    // refuses a multi-block record that has a nameless block.
    return put_int(x, m->id) && put_int(x, m->nblocks) && put_ints(x, m->meshids, m->nblocks) &&
           put_fields(x, m->meshnames, m->nblocks) && put_ints(x, m->meshtypes, m->nblocks);
}

bool rqv_encode_multivar(XDR *x, const void *record)
{
    const DBmultivar *m = static_cast<const DBmultivar *>(record);
    return put_int(x, m->id) && put_int(x, m->nvars) && put_fields(x, m->varnames, m->nvars) &&
           put_ints(x, m->vartypes, m->nvars);
}

bool rqv_encode_multimat(XDR *x, const void *record)
{
    const DBmultimat *m = static_cast<const DBmultimat *>(record);
    return put_int(x, m->id) && put_int(x, m->nmats) && put_fields(x, m->matnames, m->nmats);
}

bool rqv_encode_multimatspecies(XDR *x, const void *record)
{
    const DBmultimatspecies *m = static_cast<const DBmultimatspecies *>(record);
    return put_int(x, m->id) && put_int(x, m->nspec) && put_fields(x, m->specnames, m->nspec);
}

bool rqv_encode_registration(XDR *x, const char *user, const char *simulation,
                             const rqv_sim_objects *objects)
{
    // Used when objects is null: its zero count lets the null arrays through put_fields and
    // put_ints, so the message keeps its full layout with three empty arrays.
    static const rqv_sim_objects none = {0, nullptr, nullptr, nullptr, 0, 0};
    const rqv_sim_objects *o = objects ? objects : &none;
    enum_t tag = 2;
    return put_int(x, 2) && xdr_enum(x, &tag) && put_text(x, user) && put_text(x, simulation) &&
           put_int(x, o->n) && put_fields(x, o->names, o->n) &&
           put_fields(x, o->second_names, o->n) && put_ints(x, o->codes, o->n) &&
           put_int(x, o->word1) && put_int(x, o->word2);
}
