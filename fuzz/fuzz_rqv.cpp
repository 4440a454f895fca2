// Decodes mutated RQV records: the first byte chooses the decoder (the
// reply, the value, the typed value array, the table of contents and every
// object record), the rest is the XDR data.  Whatever arrives must end in a
// record whose counts hold, or in a refusal: never an overrun, a wild
// allocation or a crash.  A value array is taken only in a type a reader
// knows (0 int, 1 float, 2 double, 3 char).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "brek/rqv.h"

namespace {

template <class T>
void decode_object(bool (*decode)(XDR *, void *), void (*release)(T *), XDR *x)
{
    T *record = nullptr;
    if (decode(x, &record))
        release(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<char> bytes(data + 1, data + size);
    XDR x;
    xdrmem_create(&x, bytes.data(), static_cast<u_int>(bytes.size()), XDR_DECODE);
    switch (data[0] % 16) {
    case 0: { rqv_reply r = {0, 0}; xdr_rqv_reply(&x, &r); break; }
    case 1: { rqv_var v = {}; rqv_decode_var(&x, &v); break; }
    case 2: {
        rqv_values v;
        if (xdr_rqv_values(&x, &v)) {
            if (v.type < 0 || v.type > 3)
                abort();
            free(v.values);
        }
        break;
    }
    case 3: { rqv_toc *t = nullptr; if (rqv_decode_toc(&x, &t)) rqv_free_toc(t); break; }
    case 4: decode_object<DBquadmesh>(rqv_decode_quadmesh, DBFreeQuadmesh, &x); break;
    case 5: decode_object<DBquadvar>(rqv_decode_quadvar, DBFreeQuadvar, &x); break;
    case 6: decode_object<DBucdmesh>(rqv_decode_ucdmesh, DBFreeUcdmesh, &x); break;
    case 7: decode_object<DBucdvar>(rqv_decode_ucdvar, DBFreeUcdvar, &x); break;
    case 8: decode_object<DBmaterial>(rqv_decode_material, DBFreeMaterial, &x); break;
    case 9: decode_object<DBfacelist>(rqv_decode_facelist, DBFreeFacelist, &x); break;
    case 10: decode_object<DBzonelist>(rqv_decode_zonelist, DBFreeZonelist, &x); break;
    case 11: decode_object<DBmultimesh>(rqv_decode_multimesh, DBFreeMultimesh, &x); break;
    case 12: decode_object<DBmultivar>(rqv_decode_multivar, DBFreeMultivar, &x); break;
    case 13: decode_object<DBmultimat>(rqv_decode_multimat, DBFreeMultimat, &x); break;
    case 14:
        decode_object<DBmultimatspecies>(rqv_decode_multimatspecies, DBFreeMultimatspecies, &x);
        break;
    default: { rqv_request r = {0, 0, 0, {0}}; xdr_rqv_request(&x, &r); break; }
    }
    xdr_destroy(&x);
    return 0;
}
