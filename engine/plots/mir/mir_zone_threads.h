// Zones of a surface worked in order with helper threads: the helpers
// take the zones in batches and hold their triangles in logs
// (mir_log_triangles); the engine's thread adds each batch's triangles to
// the surface in the order of the zones, and itself works the zones a
// helper left, so that the surface is the same triangle for triangle
// whatever the threads.  And a block's zones looked over in pieces, one
// per thread.
#ifndef KVX_PLOTS_MIR_ZONE_THREADS_H
#define KVX_PLOTS_MIR_ZONE_THREADS_H

#include <exception>
#include <functional>

struct MaterialSurface;

class MirZoneWork {
public:
    virtual ~MirZoneWork() = default;
    // A helper's view of the block (allocates nothing once made), and its
    // end.
    virtual void *open_helper() = 0;
    virtual void close_helper(void *helper) = 0;
    // Zone k (0 .. count - 1) on a helper, its triangles to the thread's
    // log: 0, -1 after an overflow, or 1 for a zone left to the engine's
    // thread before anything of it was done.
    virtual int helper_zone(void *helper, long k) = 0;
    // Zone k on the engine's thread, its triangles to the surface: a zone
    // a helper left, or one beyond a batch's room.
    virtual void engine_zone(long k) = 0;
    // Zone k, worked by a helper, gave -1 (on the engine's thread).
    virtual void overflowed(long k) { (void)k; }
};

// Zones 0 .. count - 1 of s worked with up to `helpers` threads in batches
// of `batch` zones; false when no helper started, and then nothing was
// done.
bool mir_run_zone_threads(MaterialSurface *s, MirZoneWork &work, long count, long batch, int helpers);

// The pieces 0 .. pieces - 1 of some work, piece(p) called for each, piece
// 0 on the engine's thread and the others on threads of their own (on
// the engine's thread after it when a thread cannot start); returns when
// all are done.  An exception a piece throws (the first by piece) is
// thrown again on the engine's thread once all are done.
void mir_in_pieces(int pieces, const std::function<void(int)> &piece);
// The bounds of piece p of n items in `pieces` pieces, each beginning at a
// multiple of align (but the first).
inline long mir_piece_begin(long n, int pieces, int p, long align)
{
    if (p >= pieces) return n;
    const long at = n / pieces * p / align * align;
    return p == 0 ? 0 : at;
}

#endif
