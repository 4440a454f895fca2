// The material selection of the new algorithm: in 3-D the material
// interfaces' surfaces as ucd blocks, and pieces it shares with the old
// algorithm's (engine/operators/matsel_old.h): the polygon form of a
// zone's surface triangles, and the headers and checks of the surface
// blocks they make.
#ifndef KVX_ENGINE_OPERATORS_MATSEL3D_H
#define KVX_ENGINE_OPERATORS_MATSEL3D_H

#include <vector>

#include "brek/brek.h"

struct MWD;

// The selection of the materials mats of the data: 3-D data become the
// surfaces of the selected materials (triangles, or polygons when polygons
// is set), other data the 2-D selection (MWD_Matsel).  0, or -1 after its
// message.
int MWD_MatselNew(MWD *mwd, const int *mats, int count, int polygons);
int MWD_Matsel3D(MWD *mwd, const int *mats, int count, int polygons);

// Triangles (three node numbers each) with one category each, merged in
// order into polygons: a triangle of the polygon's category that shares an
// edge with it, run the other way, adds its third node between the edge's
// ends; spikes (a, b, a) are removed.  No size limit.
std::vector<std::vector<int>> merge_surface_triangles(const std::vector<int> &tris,
                                                      const std::vector<int> &cats);

// A copy of text (none for none); exits only when memory runs out.
char *matsel_strdup(const char *text);
[[noreturn]] void matsel_out_of_memory();

// A new single-precision 3-D ucd mesh with the header of src (id, block,
// name, cycle, times, coordinate system, units, labels) and nothing else.
template <class Mesh>
DBucdmesh *surface_mesh_header(const Mesh *src)
{
    DBucdmesh *m = DBAllocUcdmesh();
    if (!m) matsel_out_of_memory();
    m->id = src->id;
    m->block_no = src->block_no;
    m->name = matsel_strdup(src->name);
    m->cycle = src->cycle;
    m->time = src->time;
    m->dtime = src->dtime;
    m->coord_sys = src->coord_sys;
    for (int a = 0; a < 3; a++) {
        m->units[a] = matsel_strdup(src->units[a]);
        m->labels[a] = matsel_strdup(src->labels[a]);
    }
    m->datatype = DB_FLOAT;
    m->ndims = 3;
    return m;
}

// A new ucd variable with the header of src (id, texts, cycle, times, mesh
// id, component count, dimensions), single precision, no values.
template <class Var>
DBucdvar *surface_var_header(const Var *src)
{
    DBucdvar *v = DBAllocUcdvar();
    if (!v) matsel_out_of_memory();
    v->id = src->id;
    v->name = matsel_strdup(src->name);
    v->cycle = src->cycle;
    v->units = matsel_strdup(src->units);
    v->label = matsel_strdup(src->label);
    v->time = src->time;
    v->dtime = src->dtime;
    v->meshid = src->meshid;
    v->datatype = DB_FLOAT;
    v->nvals = src->nvals;
    v->ndims = src->ndims;
    return v;
}

// Shape groups that fit their node list (counts, length, node numbers
// below nnodes); for a zone list also at most nzones zones.
bool ucd_zonelist_fits(const DBzonelist *zl, int nnodes);
bool ucd_facelist_fits(const DBfacelist *fl, int nnodes);


#endif
