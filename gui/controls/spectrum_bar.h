// XmSpectrumBar: a Motif primitive that shows a colour table as a strip of
// colours with one marker per colour control point beside it.  Button 1
// selects and drags a marker, button 2 jumps the selected marker to the
// pointer, a press beside the markers pages the selected point (repeating
// while held), keys step and page it; changes are reported through
// callback lists modelled on the scroll bar's.  The point model and the
// sampling of colours are in spectrum_points.h.
#ifndef KVX_GUI_SPECTRUM_BAR_H
#define KVX_GUI_SPECTRUM_BAR_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "gui/controls/color_tables.h"

// Resources beyond Motif's names (value, minimum, maximum, orientation,
// processingDirection, increment, pageIncrement, initialDelay, repeatDelay
// and the six callback lists keep Motif's).
#define XmNcontrolOrientation "controlOrientation"
#define XmCControlOrientation "ControlOrientation"
#define XmRControlOrientation "ControlOrientation"
#define XmNcolorFunction "colorFunction"
#define XmCColorFunction "ColorFunction"
#define XmRColorFunction "ColorFunction"
#define XmNsmoothing "smoothing"
#define XmCSmoothing "Smoothing"
#define XmRSmoothing "Smoothing"
#define XmNequalspacing "equalspacing"
#define XmCEqualSpacing "EqualSpacing"
#define XmREqualSpacing "EqualSpacing"

// The pixel of a colour (components 0 .. 1); the default packs 0x00RRGGBB.
typedef Pixel (*XmSpectrumBarColorFunction)(float red, float green, float blue);

// Call data of every callback list.
struct XmSpectrumBarCallbackStruct {
    int reason;    // XmCR_VALUE_CHANGED, XmCR_INCREMENT, ... XmCR_DRAG
    XEvent *event; // null when no event caused the call
    int value;     // as the value resource reads
    int pixel;     // the event's coordinate along the bar (0 without one)
    int index;     // a point's index in the bar's order
    float position, red, green, blue;  // that point
};

extern "C" {
extern WidgetClass xmSpectrumBarWidgetClass;
}

// An unmanaged spectrum bar.
Widget XmCreateSpectrumBar(Widget parent, const char *name, ArgList args, Cardinal count);
bool XmIsSpectrumBar(Widget w);

// n > 1 points in the given order; the point at index selected becomes the
// selected one.  Redraws; no callbacks.
void XmSpectrumBarSetControlPoints(Widget w, int selected, int n, const ColorControlPoint *points, int equal,
                                   int smooth);
void XmSpectrumBarSetSelectedColor(Widget w, float red, float green, float blue);
void XmSpectrumBarSetDrawProperties(Widget w, int equal, int smooth);
// The points in the bar's order, allocated with malloc (the caller frees
// them), their count and the selected point's index.
void XmSpectrumBarGetValues(Widget w, int *selected, ColorControlPoint **points, int *count);
// A point of that colour beside the selected one, made the selected one.
void XmSpectrumBarAddControlPoint(Widget w, float red, float green, float blue, int notify);
// Removes the selected point while three or more remain.
void XmSpectrumBarRemoveControlPoint(Widget w, int notify);
// n >= 2 sampled colours as 3n RGB bytes allocated with malloc (the caller
// frees them), or null.
unsigned char *XmSpectrumBarGetColors(Widget w, int n);
// Shows n colours given as RGB bytes instead of the control points, until
// the next control-point function.
void XmSpectrumBarSetColors(Widget w, const unsigned char *bytes, int n);

// The bar's layout, for the front end's own checks: the marker size, the
// marker area and the strip, in the widget's coordinates.
struct SpectrumBarRect {
    int x, y, width, height;
};
struct SpectrumBarLayout {
    int markerWidth, markerHeight;
    SpectrumBarRect area, strip;
};
bool spectrum_bar_layout(Widget w, SpectrumBarLayout *layout);

#endif
