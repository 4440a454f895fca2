/*
 * Helper threads of the STL driver (stl_threads.h).
 */
#include "ruv/drivers/stl_threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/signals_held.h"

namespace {

// Negative means no count was set, so stl_helpers works one out on each call.
int helpers_set = -1;

}  // namespace

int stl_helpers(void)
{
    if (helpers_set >= 0)
        return helpers_set;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query counts as one processor, which gives no helpers.
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(0, std::min(cpus - 1, 3));
}

void stl_set_helpers(int helpers)
{
    // A set count is not capped at three as the machine's is.
    helpers_set = helpers < 0 ? -1 : helpers;
}

void stl_run_parts(int parts, const std::function<void(int, int)> &part)
{
    if (parts <= 0)
        return;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex hold;
    auto work = [&](int worker) {
        // The shared counter hands each k to one thread; failed is tested first, so no new part is
        // taken after a throw.
        for (int k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < parts;) {
            try {
                part(k, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(hold);
                if (!first)
                    first = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    // The caller works too: 2 parts with 3 helpers allowed start 1 thread.
    const int helpers = std::min(stl_helpers(), parts - 1);
    if (helpers > 0) {
        const SignalsHeld held;
        try {
            // Threads started before a failure stay in the vector and still get joined.
            threads.reserve(static_cast<std::size_t>(helpers));
            for (int h = 0; h < helpers; h++)
                threads.emplace_back(work, h + 1);
        } catch (const std::system_error &) {
            /* fewer helpers */
        } catch (const std::bad_alloc &) {
        }
    }
    work(0);
    // Joined before returning, since work refers to this call's locals; first then needs no lock.
    for (std::thread &t : threads)
        t.join();
    if (first)
        std::rethrow_exception(first);
}
