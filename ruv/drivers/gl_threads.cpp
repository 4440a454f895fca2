/*
 * The rendering threads that fit (gl_threads.h).
 */
#include "ruv/drivers/gl_threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/signals_held.h"

namespace {

const char LP_NUM_THREADS[] = "LP_NUM_THREADS";

/* The most threads ever tried at once. */
constexpr int MOST_TRIED = 2 * (GL_MAX_THREAD_COUNT * GL_THREADS_PER_COUNT + GL_THREADS_BESIDES);

/* The user's setting, as found before this file first changed it. */
struct UserSetting {
    bool set = false;
    std::string text;
    int count = 0;  /* what the renderer makes of it, or of its absence */
};

/* A count as the renderer reads it: digits, nothing else. */
bool parse_count(const char *text, int *count)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 0)
        return false;
    *count = static_cast<int>(std::min<long>(n, GL_MAX_THREAD_COUNT));
    return true;
}

const UserSetting &user_setting()
{
    static const UserSetting user = [] {
        UserSetting u;
        const char *text = std::getenv(LP_NUM_THREADS);
        u.set = text != nullptr;
        if (text)
            u.text = text;
        if (!parse_count(text, &u.count)) {
            /* The renderer's default: one per processor, none on one. */
            const long processors = sysconf(_SC_NPROCESSORS_ONLN);
            u.count = processors > 1 ? static_cast<int>(std::min<long>(processors, GL_MAX_THREAD_COUNT)) : 0;
        }
        return u;
    }();
    return user;
}

/* Where the tried threads wait until they are let go. */
struct Gate {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t open_cond = PTHREAD_COND_INITIALIZER;
    bool open = false;
};

void *wait_at_gate(void *arg)
{
    Gate *gate = static_cast<Gate *>(arg);
    pthread_mutex_lock(&gate->mutex);
    while (!gate->open)
        pthread_cond_wait(&gate->open_cond, &gate->mutex);
    pthread_mutex_unlock(&gate->mutex);
    return nullptr;
}

}  // namespace

int gl_threads_that_start(int at_most, std::size_t start_bytes)
{
    at_most = std::max(0, std::min(at_most, MOST_TRIED));
    /* The renderer's own start, held while its threads are tried. */
    void *room = nullptr;
    if (start_bytes > 0) {
        room = mmap(nullptr, start_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                    0);
        if (room == MAP_FAILED)
            return 0;
    }
    /* Signals stay with the program's own threads while these live. */
    const SignalsHeld held;
    Gate gate;
    pthread_t threads[MOST_TRIED];
    int started = 0;
    while (started < at_most && pthread_create(&threads[started], nullptr, wait_at_gate, &gate) == 0)
        started++;
    pthread_mutex_lock(&gate.mutex);
    gate.open = true;
    pthread_cond_broadcast(&gate.open_cond);
    pthread_mutex_unlock(&gate.mutex);
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], nullptr);
    if (room)
        munmap(room, start_bytes);
    return started;
}

int gl_fit_render_threads(std::size_t start_bytes)
{
    const UserSetting &user = user_setting();
    if (user.count == 0)
        return 0;
    const int needed = user.count * GL_THREADS_PER_COUNT + GL_THREADS_BESIDES;
    // Twice as many must start, so that the threads' stacks take at most
    // half the room the renderer's start leaves, the rest staying for the
    // data drawn.
    const int started = gl_threads_that_start(2 * needed, start_bytes) / 2;
    if (started >= needed) {
        if (user.set)
            setenv(LP_NUM_THREADS, user.text.c_str(), 1);
        else
            unsetenv(LP_NUM_THREADS);
        return user.count;
    }
    const int fit = std::max(0, (started - GL_THREADS_BESIDES) / GL_THREADS_PER_COUNT);
    char text[16];
    std::snprintf(text, sizeof text, "%d", fit);
    setenv(LP_NUM_THREADS, text, 1);
    return fit;
}

namespace {

void *do_nothing(void *)
{
    return nullptr;
}

}  // namespace

void gl_give_back_thread_stacks(void)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    /* Beyond what the C library keeps, by a page. */
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (pthread_attr_setstacksize(&attr, GL_KEPT_STACK_BYTES + page) == 0) {
        const SignalsHeld held;
        pthread_t thread;
        if (pthread_create(&thread, &attr, do_nothing, nullptr) == 0)
            pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
}
