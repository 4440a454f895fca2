// The engine's allocation policy (startup.h) and its path for an
// allocation that finds no memory (memory_policy.h).
#include "engine/program/memory_policy.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include "brek/value_memory.h"
#include "common/safe_file.h"
#include "engine/data/mwd_cache.h"
#include "engine/lang/eval.h"
#include "engine/operators/slice.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/program/startup.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "ruv/ruv.h"

namespace {

std::atomic<bool> installed{false};
pthread_t engine_thread;
// The engine's process: a child forked from it (the drawing library's
// probe) is not the engine, whatever thread it runs.
pid_t engine_process = 0;
// The thread releasing the keeps, 0 for none.
std::atomic<pid_t> releasing{0};
std::atomic<bool> ending{false};
// The heap grows by no more than a request needs (TIGHT_PAD_BYTES), as
// long as the room left is less than its usual pad.
std::atomic<bool> tight{false};
std::atomic<std::size_t> hook_bytes{0};
// A request of the engine's thread failed while a command ran: the room is
// judged once the statement has unwound.  The engine's thread alone.
bool failed_in_command = false;
std::terminate_handler terminate_before = nullptr;

bool on_engine_thread() { return installed.load(std::memory_order_acquire) && pthread_equal(pthread_self(), engine_thread); }

// Whether this request comes from a child forked from the engine, which
// must neither fail its command nor end the engine's run.
bool in_forked_child() { return installed.load(std::memory_order_acquire) && getpid() != engine_process; }

// The heap's free top given back to the system; its bytes.
std::size_t trim_heap()
{
    char *const top = static_cast<char *>(sbrk(0));
    malloc_trim(0);
    char *const now = static_cast<char *>(sbrk(0));
    return now < top ? static_cast<std::size_t>(top - now) : 0;
}

// The keeps, emptied, as ReleaseKeeps says; none of these takes memory.
std::size_t release_all(bool engine)
{
    if (engine) {
        const std::size_t data = MWD_CacheRelease();
        const std::size_t lists = ReleaseSliceLists();
        // The off-screen drawing's pictures, contexts and threads, opened
        // again at the next picture (none while a drawing runs).
        const std::size_t drawing = ruv_release_offscreen();
        // The plots' blocks, the GL arrays and the heap's top last, with
        // what the others gave back to it.
        return data + lists + drawing + mir_release_kept_blocks();
    }
    const std::size_t data = MWD_CacheRelease();
    const std::size_t blocks = db_DropSpareValues();
    return data + blocks + trim_heap();
}

// Whether bytes of address space could still be had: mapped and given
// back.
bool room_for(std::size_t bytes)
{
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, bytes);
    return true;
}

bool room_to_go_on() { return room_for(MEMORY_ROOM_BYTES); }

// The heap made to grow by no more than it needs; false when it already
// was.  Its usual pad asks for HEAP_PAD_BYTES beyond any request that
// grows it, which a limit on the address space may no longer leave.
bool tighten_heap()
{
    bool was = false;
    if (!tight.compare_exchange_strong(was, true))
        return false;
    mallopt(M_TOP_PAD, static_cast<int>(TIGHT_PAD_BYTES));
    return true;
}

// What the release of this call found: done by this thread (bytes), by
// another one that this thread waited for, or entered again from within
// this thread's own release.
enum class Release { Done, Waited, Reentered };

Release guarded_release(std::size_t *bytes)
{
    *bytes = 0;
    const pid_t self = gettid();
    pid_t nobody = 0;
    if (!releasing.compare_exchange_strong(nobody, self, std::memory_order_acq_rel)) {
        if (nobody == self)
            return Release::Reentered;
        while (releasing.load(std::memory_order_acquire) != 0)
            sched_yield();
        return Release::Waited;
    }
    *bytes = release_all(on_engine_thread());
    releasing.store(0, std::memory_order_release);
    return Release::Done;
}

// operator new found no memory: it tries again after the release, and
// throws when the request is one the engine cannot give.
void on_new_failure()
{
    if (OnNoMemory() == NoMemory::Fail)
        throw std::bad_alloc();
}

// An exception nobody caught: a std::bad_alloc is memory exhausted where
// no statement could fail for it (the drawing library, a callback).
void on_terminate()
{
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            MemoryExhausted();
        } catch (...) {
        }
    }
    if (terminate_before)
        terminate_before();
    std::abort();
}

// The drawing library's figure as the environment sets it
// (KVX_DRAWING_LIBRARY_ENV), else the build's measure.
void set_drawing_library_bytes()
{
    const char *text = std::getenv(KVX_DRAWING_LIBRARY_ENV);
    if (!text)
        return;
    long mb = 0;
    bool whole = *text != '\0';
    for (const char *c = text; whole && *c; c++) {
        whole = *c >= '0' && *c <= '9' && mb <= (KVX_DRAWING_LIBRARY_MAX_MB - (*c - '0')) / 10;
        mb = mb * 10 + (*c - '0');
    }
    if (whole) {
        ruv_set_drawing_library_bytes(std::size_t(mb) << 20);
        return;
    }
    ErrorMsgf("%s=\"%s\" is not a whole number of megabytes from 0 to %ld: the drawing library is taken to "
              "need the %zu MB measured when Korvex was built.",
              KVX_DRAWING_LIBRARY_ENV, text, KVX_DRAWING_LIBRARY_MAX_MB,
              ruv_drawing_library_measured_bytes() >> 20);
}

}  // namespace

void InstallNoMemoryPath()
{
    engine_thread = pthread_self();
    engine_process = getpid();
    if (const char *hook = std::getenv(KVX_FAIL_ALLOCATION_ENV))
        hook_bytes.store(std::strtoull(hook, nullptr, 10), std::memory_order_relaxed);
    installed.store(true, std::memory_order_release);
    db_SetReleaseKeeps(ReleaseKeeps);
    db_SetRefusedRequests(RefusedRequests);
    ruv_set_drawing_room(RoomToDraw);
    set_drawing_library_bytes();
    std::set_new_handler(on_new_failure);
    std::terminate_handler before = std::set_terminate(on_terminate);
    if (before != on_terminate)
        terminate_before = before;
}

std::size_t ReleaseKeeps()
{
    std::size_t bytes = 0;
    guarded_release(&bytes);
    return bytes;
}

NoMemory OnNoMemory()
{
    // Before the start-up installs it, a request that finds no memory
    // fails as the C library fails it.
    if (!installed.load(std::memory_order_acquire))
        return NoMemory::Fail;
    if (in_forked_child())
        _exit(FATAL_EXIT_STATUS);
    std::size_t bytes = 0;
    switch (guarded_release(&bytes)) {
    case Release::Reentered:
        // The release itself found no memory: nothing more can be given.
        MemoryExhausted();
    case Release::Waited:
        return NoMemory::Retry;
    case Release::Done:
        break;
    }
    if (bytes > 0 || tighten_heap())
        return NoMemory::Retry;
    // The drawing library takes none as a crash: it is never handed one.
    if (on_engine_thread() && !ruv_in_drawing_library()) {
        // The command fails and gives back what it holds as it unwinds:
        // what is left can be judged only then.
        if (pt_calls_running() > 0) {
            failed_in_command = true;
            CountRefusedRequest();
            return NoMemory::Fail;
        }
        if (room_to_go_on()) {
            CountRefusedRequest();
            return NoMemory::Fail;
        }
    }
    MemoryExhausted();
}

void JudgeRoomAfterStatement()
{
    if (failed_in_command) {
        failed_in_command = false;
        // Freed memory the heap still holds, and keeps filled again while
        // the command unwound, count as room.
        if (!room_to_go_on()) {
            ReleaseKeeps();
            if (!room_to_go_on())
                MemoryExhausted();
        }
    }
    // With the room back, the heap grows by its usual pad again.
    if (tight.load(std::memory_order_acquire) && room_for(MEMORY_ROOM_BYTES + HEAP_PAD_BYTES)) {
        mallopt(M_TOP_PAD, static_cast<int>(HEAP_PAD_BYTES));
        tight.store(false, std::memory_order_release);
    }
}

void MemoryExhausted()
{
    if (ending.exchange(true)) {
        // Memory ran out again while the engine ends: its message is out.
        safe_drop_unfinished();
        _exit(FATAL_EXIT_STATUS);
    }
    // Inside the drawing library the engine ends at once: the exit
    // handlers would run the library's own ends beneath its unfinished
    // call.
    if (on_engine_thread() && !ruv_in_drawing_library())
        FatalMsg(MEMORY_FATAL);
    FatalMsgNow(MEMORY_FATAL);
}

bool RoomToDraw(std::size_t bytes)
{
    if (room_for(bytes))
        return true;
    ReleaseKeeps();
    return room_for(bytes);
}

void BoundSpareBlocks()
{
    std::size_t bytes = 0;
    db_KeptValues(nullptr, &bytes);
    if (bytes > SPARE_BLOCK_BYTES)
        db_DropSpareValues();
}

bool HookFailsAllocation(std::size_t n)
{
    std::size_t bytes = hook_bytes.load(std::memory_order_relaxed);
    return bytes != 0 && n == bytes && hook_bytes.compare_exchange_strong(bytes, 0);
}

void SetLargeBlockPolicy()
{
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(LARGE_BLOCK_BYTES));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(HEAP_TRIM_BYTES));
    mallopt(M_TOP_PAD, static_cast<int>(HEAP_PAD_BYTES));
    mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    InstallNoMemoryPath();
    // A block the STL driver cannot map for a solid it takes from here,
    // which gives back the keeps and tries again.
    ruv_set_large_memory(db_ValueMemory, std::free);
}
