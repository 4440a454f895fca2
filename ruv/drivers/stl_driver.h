/*
 * The parts of the STL driver (stl.cpp, its controls and the elements that
 * set its state): the facets that surface elements post into the frame
 * (stl_post.cpp) and the text of the solid they make (stl_text.cpp).
 */
#ifndef KVX_RUV_DRIVERS_STL_DRIVER_H
#define KVX_RUV_DRIVERS_STL_DRIVER_H

#include <cstdint>
#include <cstdio>

#include "ruv/drivers/stl_solid.h"
#include "ruv/ruv.h"

namespace stl_driver {

/* The facets of the frame, transformed. */
extern StlFrame frame;
/* Whether a file is open for the frame: elements post nothing without. */
extern bool posting;
/* The current global transform, and the world point of coordinates (0, 0,
 * 0) that every vertex is moved by. */
extern float global[16];
extern double origin[3];
/* Facets posted by one run of surface elements, with nothing else between
 * them, come from one surface (a block's skin, a material of a block);
 * every other element, and every structure's start and end, begins a new
 * run. */
extern int source_now;
/* How far apart two computations of a corner the elements now solve may
 * lie (a part of the smallest zone edge of their block), or 0. */
extern float solved_reach;

/* The global transform changed: facets after it make another picture. */
void transform_changed();
/* The frame's posting starts afresh, its element scratch given back when
 * it grew large. */
void posting_done();

/* The surface elements. */
void el_fill_area3(RuvTraversalContext *, void *data);
void el_fill_area_data3(RuvTraversalContext *, void *);
void el_fill_area_set3(RuvTraversalContext *, void *data);
void el_fill_area_set_data3(RuvTraversalContext *, void *data);
void el_tri_mesh3(RuvTraversalContext *, void *data);
void el_quad_mesh3(RuvTraversalContext *, void *data);
void el_rect_mesh3(RuvTraversalContext *, void *data);

/* The unit normal n, or 0 where it has no length, packed as the file
 * shows it (stl_pack_unit). */
void pack_normal(StlVec n, uint32_t packed[3]);
/* Writes the facets of the solid built of the frame to fp. */
void write_solid(FILE *fp, const StlSolid &solid);
/* Bytes the text keeps between files, and giving them back. */
std::size_t text_bytes();
void release_text();

}  // namespace stl_driver

#endif
