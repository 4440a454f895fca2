/*
 * The solid of an STL frame.  Readers of STL want each face once (the
 * screen drivers post faces of closed surfaces once per side for
 * lighting), neighbouring facets wound alike, closed surfaces wound
 * outward, and open ones wound the way most of their facets were posted.
 * Closed surfaces that touch (the blocks of a mesh, the materials of a
 * block) make one solid: a face that two of them share, each wound its own
 * way out, lies inside it, as does, where they tile their common wall
 * differently, a face of one whose middle lies on a face of the other; an
 * edge that facets on one side cut where the facet on the other side does
 * not is cut alike.
 *
 * Every step takes time in proportion to the facets of the frame: edges
 * and faces are found by sorting their corners' vertex ids into buckets,
 * corners and cells by open-addressed tables of indexes.  The arrays are
 * kept from one frame to the next.  This file runs the stages, each in a
 * file of its own (stl_builder.h names them), and holds their memory.
 */
#include "ruv/drivers/stl_solid.h"

#include <stdlib.h>
#include <sys/mman.h>

#include <utility>

#include "ruv/drivers/stl_builder.h"

namespace stl_build {

std::size_t Builder::bytes() const
{
    return bytes_of(vertex_pos) + bytes_of(distinct) + bytes_of(vertex_of) + bytes_of(clustered) +
           bytes_of(by_cell) + corner_index.bytes() + cell_index.bytes() + bytes_of(id_of) + bytes_of(weld_cell) +
           bytes_of(weld_first) + bytes_of(weld_last) + bytes_of(weld_next) + bytes_of(weld_pos) +
           bytes_of(text_bytes) + bytes_of(text_start) + bytes_of(text_id) + bytes_of(live) +
           bytes_of(face_key) + bytes_of(order) + bytes_of(face_of) +
           bytes_of(face_facet) + entries.bytes() + bytes_of(entry_link) + bytes_of(face_first) +
           bytes_of(by_source) + bytes_of(source_start) + bytes_of(net) + bytes_of(closed_in) +
           bytes_of(open_in) + result.bytes() + src.bytes() + next.bytes() + edges.bytes() + bytes_of(seen) +
           bytes_of(drop) + bytes_of(piece) + bytes_of(queue) + bytes_of(sheet) + bytes_of(odd_uses) +
           bytes_of(plane_of) + bytes_of(open_length) + bytes_of(placed_order) + bytes_of(placed_cell) +
           bytes_of(cell_start) + bytes_of(cell_vertex) + bytes_of(cell_fill) + bytes_of(cell_stamp) +
           bytes_of(cell_at) + bytes_of(placed);
}

}  // namespace stl_build

namespace {

const std::size_t HUGE_PAGE = std::size_t(2) << 20;

stl_build::Builder builder;

}  // namespace

void *stl_large_alloc(std::size_t bytes)
{
    if (bytes >= HUGE_PAGE) {
        const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void *p = nullptr;
        if (posix_memalign(&p, HUGE_PAGE, rounded) != 0)
            return nullptr;
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    return malloc(bytes > 0 ? bytes : 1);
}

void stl_large_free(void *p)
{
    free(p);
}

void stl_build_solid(StlArray<StlFacet> &facets, StlArray<StlWritten> &written)
{
    written.clear();
    if (facets.empty())
        return;
    stl_build::Builder &b = builder;
    b.pending = &facets;
    b.weld();
    b.vertex_ids();
    stl_build::Solid &s = b.result;
    b.frame_faces(s);
    b.drop_touching_walls(s);
    b.mend_t_junctions(s);
    b.orient(s);
    written.resize(s.size());
    for (std::size_t i = 0; i < s.size(); i++)
        written[i] = {s.facet[i], s.flip[i] != 0};
    b.pending = nullptr;
}

std::size_t stl_solid_kept(void)
{
    return builder.bytes();
}

void stl_release_solid(void)
{
    stl_build::Builder none;
    std::swap(builder, none);
}
