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
 * corners and cells by open-addressed tables of indexes.  Facets name
 * their corners by number, so that a position is held once however many
 * facets meet there.  The arrays are kept from one frame to the
 * next, unless the frame is large: then each goes back once its stage is
 * done with it.  This file runs the stages, each in a file of its own
 * (stl_builder.h names them), and holds their memory.
 */
#include "ruv/drivers/stl_solid.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "ruv/drivers/huge_map.h"
#include "ruv/drivers/stl_builder.h"
#include "ruv/ruv.h"

namespace stl_build {

std::size_t Builder::bytes() const
{
    return bytes_of(vertex_pos) + bytes_of(grid) + bytes_of(grid_scratch) + cell_index.bytes() +
           bytes_of(near_pairs) + bytes_of(solved_grid) + bytes_of(solved_scratch) + bytes_of(solved_near) + bytes_of(edge_cap) + bytes_of(cluster) + bytes_of(cluster_next) + bytes_of(id_of) +
           bytes_of(vertex_solved) +
           bytes_of(order) + bytes_of(sort_count) + bytes_of(face_of) + bytes_of(face_facet) + bytes_of(face_last) + entries.bytes() +
           bytes_of(source_start) + bytes_of(source_group) + bytes_of(open_pool) + bytes_of(net) + bytes_of(closed_in) + bytes_of(open_in) + result.bytes() +
           next.bytes() + Walker::bytes() + bytes_of(plane_of) + bytes_of(open_length) +
           bytes_of(placed_order) + bytes_of(placed_cell) + bytes_of(cell_start) + bytes_of(cell_vertex) +
           bytes_of(cell_fill) + bytes_of(cell_stamp) + bytes_of(cell_at) + bytes_of(placed) + helpers_bytes();
}

std::size_t Builder::helpers_bytes() const
{
    std::size_t n = helpers.capacity() * sizeof(Walker);
    for (const Walker &w : helpers)
        n += w.bytes();
    return n;
}

}  // namespace stl_build

namespace {

stl_build::Builder builder;

/* The program's allocator of large blocks, when it lends one: taken when
 * no block of the driver's own can be mapped, since it gives back what the
 * program keeps and tries again. */
RuvLargeAlloc lent_alloc = nullptr;
RuvLargeRelease lent_release = nullptr;
/* The blocks it lent, each given back through the release it came with;
 * the helper threads ask for blocks too, one at a time. */
std::vector<std::pair<void *, RuvLargeRelease>> lent_blocks;
std::mutex lending;

}  // namespace

void ruv_set_large_memory(RuvLargeAlloc alloc, RuvLargeRelease release)
{
    lent_alloc = alloc && release ? alloc : nullptr;
    lent_release = alloc && release ? release : nullptr;
}

/* Blocks of the driver's own leave the process as soon as they are given
 * back, so that each stage's arrays are gone when the next one maps its
 * own: built in the program's heap, the arrays a stage let go stayed there
 * beside those of the next (a save of 3 million facets took 14 MB more at
 * its peak, and kept 56 MB after). */
void *stl_large_alloc(std::size_t bytes)
{
    if (bytes < RUV_HUGE_PAGE)
        return malloc(bytes > 0 ? bytes : 1);
    if (void *p = ruv_map_huge(bytes))
        return p;
    if (!lent_alloc)
        return nullptr;
    std::lock_guard<std::mutex> hold(lending);
    void *p = lent_alloc(bytes);
    if (p) {
        try {
            lent_blocks.push_back({p, lent_release});
        } catch (const std::bad_alloc &) {
            lent_release(p);
            return nullptr;
        }
    }
    return p;
}

void stl_large_free(void *p, std::size_t bytes)
{
    if (!p)
        return;
    if (bytes < RUV_HUGE_PAGE) {
        free(p);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lending);
        auto lent = std::find_if(lent_blocks.begin(), lent_blocks.end(), [p](const auto &b) { return b.first == p; });
        if (lent != lent_blocks.end()) {
            const RuvLargeRelease release = lent->second;
            lent_blocks.erase(lent);
            release(p);
            return;
        }
    }
    ruv_unmap_huge(p, bytes);
}

StlSolid stl_build_solid(StlFrame &frame)
{
    stl_build::Builder &b = builder;
    stl_build::Solid &s = b.result;
    s.clear();
    frame.added.clear();
    if (frame.facet.empty())
        return {nullptr, nullptr, 0};
    b.frame = &frame;
    b.lean = stl_large_frame(frame.facet.size());
    b.oriented = b.mended = b.closed_whole = false;
    b.weld();
    b.vertex_ids();
    /* From here on the frame's points are no longer named. */
    stl_build::done(frame.point, b.lean);
    frame.point.clear();
    stl_build::done(frame.solved, b.lean);
    frame.solved.clear();
    b.frame_faces(s);
    b.drop_touching_walls(s);
    /* Which closed piece each facet came from is told by now: where each
     * came from one, each is wound outward already. */
    b.all_closed = !s.closed.empty() && std::find(s.closed.begin(), s.closed.end(), -1) == s.closed.end();
    s.closed.clear();
    stl_build::done(s.closed, b.lean);
    b.mend_t_junctions(s);
    b.orient(s);
    std::swap(frame.point, b.vertex_pos);
    b.frame = nullptr;
    return {s.facet.empty() ? nullptr : s.facet.data(), s.flip.data(), s.size()};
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
