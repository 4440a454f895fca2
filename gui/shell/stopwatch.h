// The main window's stopwatch dial (its busy indicator).
#ifndef KVX_GUI_STOPWATCH_H
#define KVX_GUI_STOPWATCH_H

#include <X11/Intrinsic.h>

// Once, after the drawing area exists: colours, graphics context (kept in
// the area's userData) and the expose callback.
void init_mainStopWatchDrawRoutines(Widget w);
// Expose: the dial at rest.
void stopwatchExposeCB(Widget w, XtPointer client, XtPointer call);
// Progress x (0..100) as draw_stopwatch(x / 10, last digit of x).
void draw_stopwatch(double a, double b);
void draw_stopwatch_hands(double a, double b);

#endif
