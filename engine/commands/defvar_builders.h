// The builders of the defvar expression language's operators and functions
// (defined with the defvar command, registered by defvar_table.cpp).
#ifndef KVX_ENGINE_DEFVAR_BUILDERS_H
#define KVX_ENGINE_DEFVAR_BUILDERS_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// The defvar expression builders, one per operator and function; each
// returns an expression cell (or, for numbers it can fold, a number).
#define KVX_DEFVAR_BUILDERS(X)                                                                    \
    X(add) X(subtract) X(multiply) X(divide) X(power) X(negative) X(compv) X(abs) X(acos) X(addvf) \
    X(asin) X(aslice) X(atan) X(comp) X(const) X(coord0) X(coord1) X(coord2) X(cos) X(curl)       \
    X(dispcoord) X(div) X(dot) X(grad) X(gslice) X(insel) X(ln) X(log) X(mag) X(makereg)          \
    X(matsel) X(matvf) X(newpointmesh) X(newpointvar) X(oslice) X(point2ucd) X(poten) X(reflect)  \
    X(remap) X(resrad) X(segment) X(sin) X(specmf) X(sqrt) X(tan)

#define KVX_DECLARE_BUILDER(name)                                                                 \
    PtCell *handle_expr_##name(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, \
                               PtCell **args);
KVX_DEFVAR_BUILDERS(KVX_DECLARE_BUILDER)
#undef KVX_DECLARE_BUILDER

#endif
