/*
 * Helper threads of the STL driver: work that splits into independent
 * parts (the text of runs of facets, the passes of the weld, the sources
 * of a frame) runs on the caller's thread and a few helpers.  What each
 * part makes is the same whichever thread makes it, so that the file never
 * depends on how many helpers there are.
 */
#ifndef KVX_RUV_DRIVERS_STL_THREADS_H
#define KVX_RUV_DRIVERS_STL_THREADS_H

#include <functional>

/* How many helpers may run beside the caller: one fewer than the
 * processors this process may run on, at most three, unless set. */
int stl_helpers(void);
/* Sets that count (-1: from the machine again). */
void stl_set_helpers(int helpers);

/* Runs part(k, worker) for every k in [0, parts), each once and begun in
 * ascending order, on the caller (worker 0) and up to stl_helpers()
 * threads (workers 1, 2 ...; the caller alone when none can start), and
 * returns once every part is done.  A part that throws stops the parts not
 * yet begun; the first exception is thrown again here. */
void stl_run_parts(int parts, const std::function<void(int, int)> &part);

#endif
