/*
 * The RuvDraw widget's work functions: one active entry per widget, its
 * other entries waiting by priority, and one toolkit work procedure that
 * calls the active entries in turn, one per call, so that several windows
 * animate together.
 */
#include "ruv/ruvdraw.h"

#include <X11/Intrinsic.h>

#include <cstdio>
#include <cstdlib>

namespace {

RuvDrawWorkEntry active[RUV_MAX_WORK];
RuvDrawWorkEntry waiting[RUV_MAX_WORK];
int active_count = 0;
int waiting_count = 0;
int cursor = 0;              /* cyclic index into the active list */
XtAppContext app_context = nullptr;

/* More entries than the lists hold: the toolkit's error ends the program. */
[[noreturn]] void too_many()
{
    char message[80];
    std::snprintf(message, sizeof message, "RuvDraw: %s\n", "Too many work functions");
    XtError(message);
    /* XtError's handler does not come back; one that does is not allowed to
     * let the lists overflow. */
    std::_Exit(1);
}

int find_active(Widget w)
{
    for (int i = 0; i < active_count; i++)
        if (active[i].widget == w)
            return i;
    return -1;
}

int find_waiting(Widget w, RuvDrawWorkFn f)
{
    for (int i = 0; i < waiting_count; i++)
        if (waiting[i].widget == w && waiting[i].function == f)
            return i;
    return -1;
}

/* The waiting entry of w with the smallest priority (the first of equals),
 * among those below limit; -1 when none. */
int best_waiting(Widget w, long limit)
{
    int best = -1;
    for (int i = 0; i < waiting_count; i++)
        if (waiting[i].widget == w && waiting[i].priority < limit &&
            (best < 0 || waiting[i].priority < waiting[best].priority))
            best = i;
    return best;
}

void remove_at(RuvDrawWorkEntry *list, int *count, int i)
{
    for (int k = i; k + 1 < *count; k++)
        list[k] = list[k + 1];
    (*count)--;
}

Boolean scheduler(XtPointer)
{
    return ruvdraw_run_work() ? True : False;
}

const long NO_LIMIT = 0x7fffffffL + 1L;

}  // namespace

void RuvDrawSetAppContext(struct _XtAppStruct *app)
{
    app_context = app;
}

void RuvDrawAddWorkFunction(Widget w, RuvDrawWorkFn f, int priority)
{
    bool was_empty = active_count == 0;
    int a = find_active(w);
    if (a < 0) {
        if (active_count >= RUV_MAX_WORK)
            too_many();
        active[active_count++] = {w, f, priority, 1};
    } else if (active[a].function == f) {
        int b = best_waiting(w, priority);
        if (b < 0) {
            active[a].priority = priority;
            active[a].first = 1;
        } else {
            active[a] = waiting[b];
            waiting[b] = {w, f, priority, 1};
        }
    } else {
        int slot = find_waiting(w, f);
        if (slot < 0) {
            if (waiting_count >= RUV_MAX_WORK)
                too_many();
            slot = waiting_count++;
        }
        if (active[a].priority < priority) {
            waiting[slot] = {w, f, priority, 1};
        } else {
            waiting[slot] = active[a];
            active[a] = {w, f, priority, 1};
        }
    }
    if (was_empty && app_context)
        XtAppAddWorkProc(app_context, scheduler, nullptr);
}

void RuvDrawRemoveWorkFunction(Widget w, RuvDrawWorkFn f)
{
    int a = find_active(w);
    if (a >= 0 && active[a].function == f) {
        int b = best_waiting(w, NO_LIMIT);
        if (b >= 0) {
            active[a] = waiting[b];
            remove_at(waiting, &waiting_count, b);
        } else {
            remove_at(active, &active_count, a);
        }
    } else {
        int i = find_waiting(w, f);
        if (i >= 0)
            remove_at(waiting, &waiting_count, i);
    }
    if (cursor >= active_count)
        cursor = 0;
}

void ruvdraw_remove_widget_work(Widget w)
{
    for (int i = active_count - 1; i >= 0; i--)
        if (active[i].widget == w)
            remove_at(active, &active_count, i);
    for (int i = waiting_count - 1; i >= 0; i--)
        if (waiting[i].widget == w)
            remove_at(waiting, &waiting_count, i);
    if (cursor >= active_count)
        cursor = 0;
}

int ruvdraw_run_work(void)
{
    if (active_count == 0)
        return 1;
    if (cursor >= active_count)
        cursor = 0;
    RuvDrawWorkEntry e = active[cursor];
    active[cursor].first = 0;
    if (e.function(e.widget, e.first))
        RuvDrawRemoveWorkFunction(e.widget, e.function);
    if (active_count == 0) {
        cursor = 0;
        return 1;
    }
    cursor = (cursor + 1) % active_count;
    return 0;
}

int ruvdraw_work_lists(const RuvDrawWorkEntry **a, int *ac, const RuvDrawWorkEntry **w, int *wc)
{
    *a = active;
    *ac = active_count;
    *w = waiting;
    *wc = waiting_count;
    return active_count;
}

void ruvdraw_work_reset(void)
{
    active_count = waiting_count = cursor = 0;
    app_context = nullptr;
}
