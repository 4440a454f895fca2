/*
 * The rendering threads of Mesa's software renderer (llvmpipe), which
 * drivers 7, 8 (off-screen Mesa) and 9 (GLX on a software server) draw
 * with.  Each renderer reads LP_NUM_THREADS once, when it starts in the
 * process, and then starts two threads per count and one of its own; the
 * default count is the number of processors.  A renderer that could not
 * start them all (a limit on the address space, such as `ulimit -v`, where
 * each thread's stack counts, or on the number of processes) waits for
 * ever at its first end of frame for the threads it lacks.
 *
 * So before a renderer starts, this process tries twice the threads it
 * would start, with the renderer's own start still to be made room for,
 * so that the threads take at most half the room left for the data: when
 * not all of them can be had, LP_NUM_THREADS is set to as many as half
 * of those that could (0 draws on the calling thread, which needs none).  A count the user
 * set is the one tried; a renderer that finds all its threads gets the
 * user's setting as it was.
 */
#ifndef KVX_RUV_DRIVERS_GL_THREADS_H
#define KVX_RUV_DRIVERS_GL_THREADS_H

#include <cstddef>

/* What the renderers start besides their threads, in bytes of address
 * space: off-screen Mesa once its library is loaded (a context and a first
 * frame), and GLX before it loads its driver (the driver, a context and a
 * first frame). */
constexpr std::size_t GL_OFFSCREEN_START_BYTES = std::size_t(128) << 20;
constexpr std::size_t GL_GLX_START_BYTES = std::size_t(320) << 20;

/* Threads a renderer starts per count, and those it starts besides (its
 * own, and one to spare). */
constexpr int GL_THREADS_PER_COUNT = 2;
constexpr int GL_THREADS_BESIDES = 2;
/* Counts beyond this are tried as this many. */
constexpr int GL_MAX_THREAD_COUNT = 32;

/* Sets LP_NUM_THREADS, as above, for the renderer about to start, which
 * needs start_bytes besides its threads.  Returns the count the renderer
 * will use. */
int gl_fit_render_threads(std::size_t start_bytes);

/* The threads of default attributes this process can start now while
 * holding start_bytes more of address space, up to at most (tried one by
 * one, and all ended before it returns; at most twice the largest count's
 * are tried). */
int gl_threads_that_start(int at_most, std::size_t start_bytes);

/* The stacks of threads that ended, which the C library keeps for threads
 * to come (up to GL_KEPT_STACK_BYTES), given back to the system: a thread
 * of a larger stack is started and joined, whose own stack the library
 * cannot keep and which makes it let go of the others.  Nothing happens
 * when that thread cannot start.  Takes no memory of the heap beyond the
 * thread's own record. */
constexpr std::size_t GL_KEPT_STACK_BYTES = std::size_t(40) << 20;
void gl_give_back_thread_stacks(void);

#endif
