// Zones of a surface worked in order with helper threads, their triangles
// added by the engine's thread in the order of the zones.
#include "engine/plots/mir/mir_zone_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/signals_held.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"

namespace {

// The zones go in batches, in their order, to the helpers, which work
// them and hold their triangles; the engine's thread adds each batch's
// triangles to the surface in the order of the zones, and itself works the
// zones a helper left (and those beyond a batch's room).
class ZoneThreads {
public:
    // The batch count is rounded up: 100 zones in batches of 32 make 4, the last of 4 zones, and
    // each batch has room for 2048 triangles. batch must be at least 1.
    ZoneThreads(MaterialSurface *s, MirZoneWork &work, long count, long batch)
        : s_(s), work_(work), count_(count), batch_(batch), room_(64 * batch),
          nbatches_((count + batch_ - 1) / batch_)
    {
    }
    // stop_ is set under the lock so that a helper about to wait cannot miss it. The threads are
    // joined before their helpers are closed, since they may still be using them.
    ~ZoneThreads()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        free_.notify_all();
        for (std::thread &t : threads_) t.join();
        for (void *h : helpers_) work_.close_helper(h);
    }
    // Starts up to `helpers` threads; false when none started.
    bool start(int helpers)
    {
        // The slots form a ring: batch n uses slot n modulo their number, so 3 helpers have 8
        // slots and can work up to 8 batches ahead of the adding.
        slots_.resize(static_cast<size_t>(2 * helpers + 2));
        for (size_t i = 0; i < slots_.size(); i++) {
            Slot &sl = slots_[i];
            sl.batch = static_cast<long>(i);
            // (Left unset: the helpers write before anything reads.)
            sl.tri.reset(new MirTriangle[room_]);
            sl.near.reset(new MirTriangleLog::Near[batch_]);
            sl.tri_end.reset(new long[batch_]);
            sl.result.reset(new signed char[batch_]);
            sl.log.tri = sl.tri.get();
            sl.log.room = room_;
            sl.log.near = sl.near.get();
            sl.log.near_room = batch_;
        }
        helpers_.reserve(static_cast<size_t>(helpers));
        // All helpers and lists exist before the first thread starts, so the threads read both
        // vectors without the lock. Those whose thread fails to start are still closed by the
        // destructor.
        for (int k = 0; k < helpers; k++) {
            helpers_.push_back(work_.open_helper());
            lists_.emplace_back(new TetList);
        }
        const SignalsHeld held;
        for (int k = 0; k < helpers; k++) {
            try {
                threads_.emplace_back([this, k] { help(k); });
            } catch (const std::system_error &) {
                // Batches are not tied to particular threads, so those that did start take them
                // all.
                break;  // fewer helpers
            }
        }
        return !threads_.empty();
    }
    void run()
    {
        for (long n = 0; n < nbatches_; n++) {
            Slot &sl = slots_[static_cast<size_t>(n) % slots_.size()];
            {
                std::unique_lock<std::mutex> hold(lock_);
                // Taking the lock here also makes visible what the helper wrote to the slot before
                // it set ready.
                ready_.wait(hold, [&] { return sl.ready; });
            }
            const long first = n * batch_, end = std::min(count_, first + batch_);
            long from = 0;
            // Ends of 4, 4 and 9 give the three zones the triangles 0 to 3, none, and 4 to 8.
            for (long k = first; k < sl.done; k++) {
                const long to = sl.tri_end[static_cast<size_t>(k - first)];
                const int r = sl.result[static_cast<size_t>(k - first)];
                // A zone left by its helper logged nothing, so its range is empty; working it here
                // keeps its triangles in zone order.
                if (r == 1) {
                    work_.engine_zone(k);
                } else {
                    mir_add_logged_triangles(s_, sl.log, from, to);
                    if (r < 0) work_.overflowed(k);
                }
                from = to;
            }
            for (long k = sl.done; k < end; k++) work_.engine_zone(k);
            {
                // Both fields change under one lock, so the old ready is never taken for the next
                // batch's. With 8 slots, the slot of batch 2 passes to batch 10.
                std::lock_guard<std::mutex> hold(lock_);
                sl.ready = false;
                sl.batch = n + static_cast<long>(slots_.size());
            }
            // Helpers may be waiting for different batches, so all are woken and each tests its
            // own.
            free_.notify_all();
        }
    }

private:
    // A slot has one user at a time: the helper of its batch until ready is set, then the engine's
    // thread until it names the next batch. Its arrays therefore need no lock.
    struct Slot {
        long batch = -1;  // the batch it is for
        bool ready = false;
        long done = 0;  // the zones worked, from the batch's first on
        std::unique_ptr<MirTriangle[]> tri;
        std::unique_ptr<MirTriangleLog::Near[]> near;
        std::unique_ptr<long[]> tri_end;          // each zone's triangles end there
        std::unique_ptr<signed char[]> result;  // each zone's: 0, -1 after an overflow, 1 left
        MirTriangleLog log;
    };

    void help(int k)
    {
        mir_use_tet_list(lists_[static_cast<size_t>(k)].get());
        for (;;) {
            // Each batch goes to exactly one helper, in ascending order, so the batch run() waits
            // for is not held back by later ones.
            const long n = next_.fetch_add(1);
            if (n >= nbatches_) return;
            Slot &sl = slots_[static_cast<size_t>(n) % slots_.size()];
            {
                std::unique_lock<std::mutex> hold(lock_);
                free_.wait(hold, [&] { return stop_ || sl.batch == n; });
                // Reached when the destructor runs while batches remain, as after an exception in
                // run().
                if (stop_) return;
            }
            work(sl, n, helpers_[static_cast<size_t>(k)]);
            {
                std::lock_guard<std::mutex> hold(lock_);
                sl.ready = true;
            }
            ready_.notify_all();
        }
    }
    void work(Slot &sl, long n, void *helper)
    {
        sl.log.count = sl.log.nnear = 0;
        sl.log.full = false;
        mir_log_triangles(&sl.log);
        const long first = n * batch_, end = std::min(count_, first + batch_);
        long k = first;
        for (; k < end; k++) {
            const size_t at = static_cast<size_t>(k - first);
            // The log's state before the zone, restored if the log fills partway, so that no part
            // of a zone is kept: with 2040 of 2048 places used, a zone of 20 triangles is dropped
            // whole and falls to the engine's thread.
            const long count = sl.log.count, nnear = sl.log.nnear;
            const int r = work_.helper_zone(helper, k);
            if (sl.log.full) {
                sl.log.count = count;
                sl.log.nnear = nnear;
                break;
            }
            sl.result[at] = static_cast<signed char>(r);
            sl.tri_end[at] = sl.log.count;
        }
        mir_log_triangles(nullptr);
        // The number of the first zone not worked, counted over all zones, not within the batch.
        sl.done = k;
    }

    MaterialSurface *s_;
    MirZoneWork &work_;
    const long count_;
    const long batch_, room_;  // a batch's zones, and the room for its triangles
    const long nbatches_;
    std::vector<Slot> slots_;
    std::vector<void *> helpers_;
    std::vector<std::unique_ptr<TetList>> lists_;
    std::vector<std::thread> threads_;
    std::atomic<long> next_{0};
    std::mutex lock_;
    std::condition_variable ready_, free_;
    bool stop_ = false;
};

}  // namespace

// A batch size of 0 or less is taken as 1.
bool mir_run_zone_threads(MaterialSurface *s, MirZoneWork &work, long count, long batch, int helpers)
{
    if (helpers <= 0 || count <= 0) return false;
    ZoneThreads threads(s, work, count, batch > 0 ? batch : 1);
    if (!threads.start(helpers)) return false;
    threads.run();
    return true;
}

void mir_in_pieces(int pieces, const std::function<void(int)> &piece)
{
    // Each piece writes only its own element, so no lock is needed. There is at least one, because
    // piece 0 runs even when pieces is 0.
    std::vector<std::exception_ptr> failed(static_cast<size_t>(pieces > 0 ? pieces : 1));
    auto run = [&](int p) {
        try {
            piece(p);
        } catch (...) {
            failed[static_cast<size_t>(p)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // If the thread for piece 2 of 4 cannot start, this stays 2: piece 1 has its thread, and
    // pieces 2 and 3 run here after the join.
    int started = 1;
    {
        const SignalsHeld held;
        for (; started < pieces; started++) {
            try {
                threads.emplace_back(run, started);
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    run(0);
    // The threads refer to failed and piece, so they must end before anything is thrown from here.
    for (std::thread &t : threads) t.join();
    for (int p = started; p < pieces; p++) run(p);
    for (const std::exception_ptr &e : failed)
        if (e) std::rethrow_exception(e);
}
