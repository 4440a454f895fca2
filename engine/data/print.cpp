// Debug printouts of multi-block records, their blocks and the Brek
// records in them.  Records print as information lines; the connectivity
// lists of ucd meshes print on standard output.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/data/mwd.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"

namespace {

// Text for a %s field: printf shows none as "(null)".
const char *str(const char *s) { return s ? s : "(null)"; }

// Clamps a dimension count to 0..3 so that loops over per-axis arrays such as dims and stride stay
// within their first three entries, whatever ndims a damaged or half-filled record holds. For
// example, 5 gives 3 and -1 gives 0, which prints no axis at all.
int axes(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }

// Values as "%g  " in runs of run values, each run one information line
// ending in "\n".
void info_runs(const float *v, long n, long run)
{
    // Missing values print nothing, so callers can pass an array pointer without testing it. The
    // heading they printed before the call still appears.
    if (!v)
        return;
    // A run below 1 puts all values on one line. It also keeps the outer loop moving, because a
    // step of 0 would never reach n.
    if (run < 1)
        run = n;
    // With n = 7 and run = 3 this sends three lines, holding values 0-2, 3-5 and 6. With n = 0 it
    // sends none.
    for (long start = 0; start < n; start += run) {
        std::string line;
        for (long i = start; i < n && i < start + run; i++)
            line += mwd_format("%g  ", v[i]);
        // Each run is gathered in full before it is sent, so one row of the mesh is one message
        // rather than one message per value.
        line += "\n";
        InfoMsg(line.c_str());
    }
}

// Values as "%g  " with an extra "\n" after every value whose index is a
// multiple of every, as one information line.
void info_every(const float *v, long n, long every)
{
    // As in info_runs, a null array prints nothing. The value of every must not be 0, since it is
    // used as a divisor below.
    if (!v)
        return;
    std::string line;
    for (long i = 0; i < n; i++) {
        line += mwd_format("%g  ", v[i]);
        // Index 0 is a multiple too, so the first value stands alone. With n = 14 and every = 6
        // the breaks come after indices 0, 6 and 12, giving rows of 1, 6, 6 and 1 values.
        if (i % every == 0)
            line += "\n";
    }
    // The whole array goes out as one message with embedded line breaks. With n = 0 that message
    // is still sent, with empty text.
    InfoMsg(line.c_str());
}

// Turns a zone type code into a word for the zone list printout. An unknown code gives an empty
// string rather than null, so the result can go straight to a %s field.
const char *shape_name(int type)
{
    switch (type) {
    case DB_ZONETYPE_BEAM: return "beam";
    case DB_ZONETYPE_POLYGON: return "polygon";
    case DB_ZONETYPE_TRIANGLE: return "triangle";
    case DB_ZONETYPE_QUAD: return "quad";
    case DB_ZONETYPE_POLYHEDRON: return "polyhedron";
    case DB_ZONETYPE_TET: return "tet";
    case DB_ZONETYPE_PYRAMID: return "pyramid";
    case DB_ZONETYPE_PRISM: return "prism";
    case DB_ZONETYPE_HEX: return "hex";
    default: return "";
    }
}

// A block: its mesh, the number of variables and each variable.
template <typename Block, typename Mesh, typename Var>
void print_block(const Block *b, const char *kind, void (*print_mesh)(const Mesh *),
                 void (*print_var)(const Var *))
{
    // The block pointer is tested here, once for quad and ucd blocks alike; kind supplies the name
    // used in the message and the heading.
    if (!b) {
        mwd_error("%s is empty.", kind);
        return;
    }
    mwd_info("Print of %s\n\n", kind);
    // The mesh may be null: both mesh printers passed in report that themselves and return, after
    // which the variables are still printed.
    print_mesh(b->mesh);
    mwd_info("nvars = %d\n", b->nvars);
    // vars must hold at least nvars entries, as the array itself is not tested. A single null
    // entry is fine, because the variable printers check for it.
    for (int v = 0; v < b->nvars; v++)
        print_var(b->vars[v]);
}

// The lines that quad and ucd variables print alike, up to the origin.
template <typename Var>
void print_var_head(const Var *v, const char *kind)
{
    // Var only needs to have the fields named here, which lets one template serve both record
    // types. The caller must have ruled out a null v, and goes on with the fields that differ
    // between the two.
    mwd_info("\n\nPrint of %s\n", kind);
    mwd_info("id          = %d\n", v->id);
    mwd_info("name        = %s\n", str(v->name));
    mwd_info("units       = %s\n", str(v->units));
    mwd_info("label       = %s\n", str(v->label));
    mwd_info("cycle       = %d\n", v->cycle);
    mwd_info("time        = %f\n", v->time);
    mwd_info("meshid      = %d\n", v->meshid);
    mwd_info("datatype    = %d\n", v->datatype);
    mwd_info("nels        = %d\n", v->nels);
    mwd_info("nvals       = %d\n", v->nvals);
    mwd_info("origin      = %d\n", v->origin);
}

// A negative limit stands for "print it all" and becomes a number larger than usual list lengths.
// A limit of 0 is kept, so a non-empty list then shows only its ellipsis line.
long list_limit(int limit) { return limit < 0 ? 99999999L : limit; }

// Entries of a long list, at most limit of them, and the ellipsis line
// when the list was cut.
void print_list(const char *format, const int *a, long n, long limit)
{
    // The format must take two int arguments, the index first and then the entry. A null list
    // prints nothing, not even the ellipsis.
    if (!a)
        return;
    long i = 0;
    for (; i < n && i < limit; i++)
        std::printf(format, static_cast<int>(i), a[i]);
    // With n = 5 and limit = 3, entries 0 to 2 are followed by the ellipsis. With n equal to limit
    // the list is complete and no ellipsis appears.
    if (n > limit)
        std::printf("\t. . . . \n");
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole records and blocks

void MWD_Print(const MWD *mwd)
{
    // Prints the record's own fields and then descends: each block goes to QMWD_Print or
    // UMWD_Print, which print its mesh and then its variables.
    if (!mwd) {
        ErrorMsg("MWD is empty.");
        return;
    }
    InfoMsg("Print of MWD\n\n");
    mwd_info("name   = %s\n", str(mwd->name));
    mwd_info("nspace = %d\n", mwd->nspace);
    mwd_info("cycle  = %d\n", mwd->cycle);
    mwd_info("time   = %-12.5e\n", mwd->time);
    for (int e = 0; e < 3; e++) {
        mwd_info("min_extents[%d] = %-12.5e\n", e, mwd->min_extents[e]);
        mwd_info("max_extents[%d] = %-12.5e\n", e, mwd->max_extents[e]);
    }
    mwd_info("\nnqmesh = %d\n\n", mwd->nqmesh);
    for (int b = 0; b < mwd->nqmesh; b++) {
        mwd_info("QMD Block %d\n", b);
        // A null block pointer does not stop the printout. It is reported as empty and the loop
        // goes on to the next block.
        QMWD_Print(mwd->qmd[b]);
    }
    mwd_info("\nnumesh = %d\n", mwd->numesh);
    for (int b = 0; b < mwd->numesh; b++) {
        mwd_info("UMD Block %d\n", b);
        UMWD_Print(mwd->umd[b]);
    }
}

// The template arguments are deduced from the two printer functions, so their parameter types must
// match the mesh and vars members of the block.
void QMWD_Print(const QMD *qmd) { print_block(qmd, "QMWD", DBQM_Print, DBQV_Print); }

void UMWD_Print(const UMD *umd) { print_block(umd, "UMWD", DBUM_Print, DBUV_Print); }

// ---------------------------------------------------------------------------
// Quad records

void DBQV_Print(const DBquadvar *v)
{
    if (!v) {
        ErrorMsg("DBQV is empty.");
        return;
    }
    print_var_head(v, "DBQV");
    mwd_info("major_order = %d\n", v->major_order);
    mwd_info("mixlen      = %d\n", v->mixlen);
    mwd_info("use_specmf  = %d\n", v->use_specmf);
    mwd_info("ndims       = %d\n", v->ndims);
    // The clamped count matters here, because five per-axis arrays are read with this index.
    for (int i = 0; i < axes(v->ndims); i++) {
        mwd_info("dims[%d]        = %d\n", i, v->dims[i]);
        mwd_info("stride[%d]      = %d\n", i, v->stride[i]);
        mwd_info("min_index[%d]   = %d\n", i, v->min_index[i]);
        mwd_info("max_index[%d]   = %d\n", i, v->max_index[i]);
        mwd_info("align[%d]       = %f\n", i, v->align[i]);
    }
    for (int c = 0; c < v->nvals; c++) {
        mwd_info("\n\nComponent %d\n", c + 1);
        // Breaking after dims[0] values puts one row along the first axis on each line, so a 4 x 3
        // variable gives three lines of four. Values are read as float whatever datatype says.
        // With other dimension counts only the component heading appears.
        if ((v->ndims == 2 || v->ndims == 3) && v->vals)
            info_runs(static_cast<const float *>(v->vals[c]), v->nels, v->dims[0]);
        // Mixed values are optional, for the variable as a whole and per component, so the length,
        // the table and the entry are each tested before use.
        if (v->mixlen > 0 && v->mixvals && v->mixvals[c]) {
            InfoMsg("\nMixvals \n");
            std::string line;
            const float *m = static_cast<const float *>(v->mixvals[c]);
            for (int i = 0; i < v->mixlen; i++)
                line += mwd_format("%g  ", m[i]);
            line += "\n";
            InfoMsg(line.c_str());
        }
    }
}

void DBQM_Print(const DBquadmesh *m)
{
    if (!m) {
        ErrorMsg("DBQM empty.");
        return;
    }
    InfoMsg("\n\nPrint of DBQM\n");
    mwd_info("id          = %d\n", m->id);
    mwd_info("block_no    = %d\n", m->block_no);
    mwd_info("name        = %s\n", str(m->name));
    mwd_info("cycle       = %d\n", m->cycle);
    mwd_info("time        = %-12.5e\n", m->time);
    mwd_info("coord_sys   = %d\n", m->coord_sys);
    mwd_info("major_order = %d\n", m->major_order);
    mwd_info("coordtype   = %d\n", m->coordtype);
    mwd_info("facetype    = %d\n", m->facetype);
    mwd_info("planar      = %d\n", m->planar);
    mwd_info("datatype    = %d\n", m->datatype);
    mwd_info("nspace      = %d\n", m->nspace);
    mwd_info("nnodes      = %d\n", m->nnodes);
    mwd_info("origin      = %d\n", m->origin);
    mwd_info("ndims       = %d\n", m->ndims);
    int nd = axes(m->ndims);
    for (int i = 0; i < nd; i++) {
        mwd_info("dims[%d]        = %d\n", i, m->dims[i]);
        mwd_info("stride[%d]      = %d\n", i, m->stride[i]);
        mwd_info("min_extents[%d] = %-12.5e\n", i, m->min_extents[i]);
        mwd_info("max_extents[%d] = %-12.5e\n", i, m->max_extents[i]);
        mwd_info("min_index[%d]   = %d\n", i, m->min_index[i]);
        mwd_info("max_index[%d]   = %d\n", i, m->max_index[i]);
        mwd_info("labels[%d]      = %s\n", i, str(m->labels[i]));
        mwd_info("units[%d]       = %s\n", i, str(m->units[i]));
    }
    // A collinear mesh keeps one short array per axis with dims[i] values. The run equals the
    // length, so each axis prints on a single line.
    if (m->coordtype == DB_COLLINEAR) {
        for (int i = 0; i < nd; i++) {
            mwd_info("\nCoordinate number %d\n", i + 1);
            info_runs(static_cast<const float *>(m->coords[i]), m->dims[i], m->dims[i]);
        }
    } else if (m->coordtype == DB_NONCOLLINEAR && (nd == 2 || nd == 3)) {
        // A mesh can lie in a space with more dimensions than it has itself. A 2-D mesh with
        // nspace 3 has a third coordinate array, which a loop over ndims alone would leave out.
        int ncoords = std::max(nd, axes(m->nspace));
        for (int i = 0; i < ncoords; i++) {
            if (!m->coords[i])
                continue;
            mwd_info("\nCoordinate number %d\n", i + 1);
            // Here every node has its own coordinate, so each array holds nnodes values and is
            // broken into rows of dims[0].
            info_runs(static_cast<const float *>(m->coords[i]), m->nnodes, m->dims[0]);
        }
    }
}

// ---------------------------------------------------------------------------
// Ucd records

void DBUM_Print(const DBucdmesh *m)
{
    if (!m) {
        ErrorMsg("DBUM empty.");
        return;
    }
    InfoMsg("\n Print of DBUM \n");
    mwd_info("id         %d\n", m->id);
    mwd_info("block_no   %d\n", m->block_no);
    mwd_info("name       %s\n", str(m->name));
    mwd_info("cycle      %d\n", m->cycle);
    mwd_info("time       %-12.5e\n", m->time);
    mwd_info("coord_sys  %d\n", m->coord_sys);
    mwd_info("datatype   %d\n", m->datatype);
    mwd_info("ndims      %d\n", m->ndims);
    mwd_info("nnodes     %d\n", m->nnodes);
    mwd_info("origin     %d\n", m->origin);
    int nd = axes(m->ndims);
    for (int i = 0; i < nd; i++) {
        mwd_info("units[%d]       = %s\n", i, str(m->units[i]));
        mwd_info("labels[%d]      = %s\n", i, str(m->labels[i]));
        mwd_info("min_extents[%d] = %-12.5e\n", i, m->min_extents[i]);
        mwd_info("max_extents[%d] = %-12.5e\n", i, m->max_extents[i]);
    }
    InfoMsg("\n Coordinates\n");
    for (int i = 0; i < nd; i++) {
        if (!m->coords[i])
            continue;
        mwd_info("\n    Dimension number %d\n", i);
        // Node coordinates of a ucd mesh have no row structure, so they are simply wrapped at
        // every sixth index.
        info_every(static_cast<const float *>(m->coords[i]), m->nnodes, 6);
    }
    // The text above goes out through the message functions, while the lists below use printf.
    // Flushing first pushes out anything still buffered on standard output before the lists start.
    std::fflush(stdout);
    // The limit of -1 asks for the lists in full. Each list is optional and is skipped when the
    // mesh has none.
    if (m->faces)
        FL_Print(m->faces, -1);
    if (m->zones)
        ZL_Print(m->zones, -1);
    if (m->edges)
        EL_Print(m->edges, -1);
}

void DBUV_Print(const DBucdvar *v)
{
    if (!v) {
        InfoMsg("DBUV empty\n");
        return;
    }
    print_var_head(v, "DBUV");
    mwd_info("ndims       = %d\n", v->ndims);
    mwd_info("centering   = %d\n", v->centering);
    for (int c = 0; c < v->nvals; c++) {
        mwd_info("\n\nComponent %d\n", c + 1);
        if (v->vals)
            info_every(static_cast<const float *>(v->vals[c]), v->nels, 10);
    }
}

void EL_Print(const DBedgelist *el, int limit)
{
    if (!el)
        return;
    long lim = list_limit(limit);
    std::printf("\nEdgelist:\n");
    std::printf("\tndims     = %d\n", el->ndims);
    std::printf("\tnedges    = %d\n", el->nedges);
    std::printf("\torigin    = %d\n", el->origin);
    // Both ends of an edge print together, so both arrays must be present. The limit counts edges,
    // not lines: a limit of 2 prints four lines.
    if (el->edge_beg && el->edge_end) {
        long i = 0;
        for (; i < el->nedges && i < lim; i++) {
            std::printf("\tedge_beg[%d]= %d\n", static_cast<int>(i), el->edge_beg[i]);
            std::printf("\tedge_end[%d]  = %d\n", static_cast<int>(i), el->edge_end[i]);
        }
        if (el->nedges > lim)
            std::printf("\t. . . . \n");
    }
    std::fflush(stdout);
}

void FL_Print(const DBfacelist *fl, int limit)
{
    if (!fl)
        return;
    // The limit shortens only the two long lists, nodelist and zoneno. Shapes and types print
    // without regard to it.
    long lim = list_limit(limit);
    std::printf("\nFacelist:\n");
    std::printf("\tndims     = %d\n", fl->ndims);
    std::printf("\tnfaces    = %d\n", fl->nfaces);
    std::printf("\tlnodelist = %d\n", fl->lnodelist);
    std::printf("\torigin    = %d\n", fl->origin);
    print_list("\tnodelist[%d] = %d\n", fl->nodelist, fl->lnodelist, lim);
    std::printf("\tnshapes   = %d\n", fl->nshapes);
    if (fl->shapecnt && fl->shapesize)
        for (int g = 0; g < fl->nshapes; g++) {
            std::printf("\tshapecnt[%d]= %d\n", g, fl->shapecnt[g]);
            std::printf("\tshapesize[%d]  = %d\n", g, fl->shapesize[g]);
        }
    std::printf("\tntypes = %d\n", fl->ntypes);
    if (fl->typelist && fl->types)
        for (int t = 0; t < fl->ntypes && t < fl->nfaces; t++) {
            std::printf("\ttypelist[%d] = %d\n", t, fl->typelist[t]);
            std::printf("\ttypes[%d]    = %d\n", t, fl->types[t]);
        }
    print_list("\tzoneno[%d] = %d\n", fl->zoneno, fl->nfaces, lim);
    std::fflush(stdout);
}

void ZL_Print(const DBzonelist *zl, int limit)
{
    if (!zl)
        return;
    long lim = list_limit(limit);
    std::printf("\nZonelist:\n");
    std::printf("\tndims     = %d\n", zl->ndims);
    std::printf("\tnzones    = %d\n", zl->nzones);
    std::printf("\tnshapes   = %d\n", zl->nshapes);
    std::printf("\tlnodelist = %d\n", zl->lnodelist);
    std::printf("\torigin    = %d\n", zl->origin);
    // shapecnt and shapesize are needed for the group lines, while shapetype may be missing and
    // then prints as an empty name.
    if (zl->shapecnt && zl->shapesize)
        for (int g = 0; g < zl->nshapes; g++) {
            std::printf("\tshapecnt[%d]   = %d\n", g, zl->shapecnt[g]);
            std::printf("\tshapetype[%d]  = %s\n", g,
                        zl->shapetype ? shape_name(zl->shapetype[g]) : "");
            std::printf("\tshapesize[%d]  = %d\n", g, zl->shapesize[g]);
        }
    print_list("\tnodelist[%d] = %d\n", zl->nodelist, zl->lnodelist, lim);
    std::fflush(stdout);
}
