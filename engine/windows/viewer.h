// The engine's viewer windows on the X display: one square top-level shell
// per screen slot 0..15 with a toolbar, a RuvDraw drawing widget and a
// popup menu; the screen layouts they are placed in; the toolbar; and the
// gestures of the drawing widget turned into command lines.
//
// Menu choices, toolbar buttons and logged gestures never change state
// themselves: they make a command line and run it like typed input, so that
// the log file replays what was done with the mouse.
#ifndef KVX_ENGINE_WINDOWS_VIEWER_H
#define KVX_ENGINE_WINDOWS_VIEWER_H

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------- display

// Takes -winid and -geometry out of the arguments, opens the display as
// "korvex"/"Korvex" and makes the application shell.  Without a display:
// "Cannot open display." and exit status 1.
Widget OpenDisplay(int *argc, char **argv);
Display *GetViewerDisplay();     // none before OpenDisplay

// Serves the window events queued now from inside a running command (a
// rotation of many steps), so that its windows are repainted, mapped and
// resized while it runs.  The user's input to the windows (keys, buttons,
// pointer motion) and the window manager's messages are held back, since
// their handlers run commands or delete windows; ReleaseHeldViewerEvents,
// at the command's end, puts them back at the head of the queue in their
// order.
void ServeViewerEventsInCommand();
void ReleaseHeldViewerEvents();
// The two around a command's steps.
struct ViewerEventsInCommand {
    ViewerEventsInCommand() = default;
    ~ViewerEventsInCommand() { ReleaseHeldViewerEvents(); }
    ViewerEventsInCommand(const ViewerEventsInCommand &) = delete;
    ViewerEventsInCommand &operator=(const ViewerEventsInCommand &) = delete;
    void serve() { ServeViewerEventsInCommand(); }
};

// --------------------------------------------------------------- layouts

struct ViewerCell {
    int x, y, width, height;
};
struct ViewerArea {
    int x, y, width, height;
};
// Window-manager frame thickness.
struct Decorations {
    int top, bottom, left, right;
};
constexpr int VIEWER_LAYOUTS = 6;

// The square at the right edge of the geometry area that windows are laid
// out in (no -winid): with -geometry the smaller side, else 0.8 of it.
ViewerArea UsableSquare(const ViewerArea &area, bool geometry_given);
// With -winid: the geometry area less the front end's window (its size,
// framed), to its right when it is narrower than tall, else below it; the
// whole area when that window has no size.  May be empty or negative.
ViewerArea UsableBeside(const ViewerArea &area, int front_width, int front_height, const Decorations &deco);
// The side below which no viewer window is made, however small the area
// it is laid out in: a window of no size (or of a negative one, which the
// toolkit reads as a huge one) cannot draw.
constexpr int VIEWER_MIN_SIDE = 64;
// The six layouts: 1 cell, 2x2, 3x3, 4x4, 1x2 and 2x4 square cells, each
// at least VIEWER_MIN_SIDE.
void LayoutCells(const ViewerArea &usable, const Decorations &deco, std::vector<ViewerCell> layouts[VIEWER_LAYOUTS]);
// The cell of the layout for `winnum n`, or -1.
int LayoutForCount(int n);
// Where a window goes when every cell of the layout is taken: `steps` times
// 32 pixels right of and below `start`, as large as `size` but smaller where
// its frame would leave the usable area; past the place where it would be
// less than half that large, the cascade starts again from its first step.
ViewerCell CascadeCell(const ViewerCell &start, const ViewerCell &size, int steps, const ViewerArea &usable,
                       const Decorations &deco);

void ComputeWindowLayouts();
const std::vector<ViewerCell> &GetLayoutCells(int layout);
Decorations GetDecorations();
// The frame thickness used while the window manager has given no answer.
constexpr Decorations DEFAULT_DECORATIONS = {22, 7, 6, 7};
// Longest wait for the window manager's answer to the probe (seconds); an
// answer that comes later still gives the decorations of the windows laid
// out after it.
constexpr double WM_PROBE_TIMEOUT = 2.0;
// Longest wait for a new viewer window to be mapped (seconds).
constexpr double VIEWER_MAP_TIMEOUT = 5.0;

// --------------------------------------------------------- viewer windows

void CreateViewerWindow(int slot, XVisualInfo *visual, Colormap colormap);
// Waits, at most VIEWER_MAP_TIMEOUT, until the slot's window has been
// mapped (at once when it has been), serving the events that come
// meanwhile as a command serves them.  A window manager maps a new window
// once it has read its properties and framed it; deleted before that, as
// the next line of a script can delete it, the window left twm framing a
// window that was gone, without its name and position, and waiting for
// someone to place it by hand while it held the server: every program on
// the display stopped.  windel calls it before it takes the window down.
void AwaitViewerWindowMapped(int slot);
// Frees the slot's window; with `destroy` its widgets go too, those of a
// window not mapped yet (a window manager slower than the wait above) once
// the window manager has mapped it, taking no input meanwhile.
void DestroyViewerWindow(int slot, int destroy);
void IconifyViewerWindow(int slot, int iconify);
void PlaceViewerWindow(int slot, int map);
void SetViewerWindowGeometry(int slot, int x, int y, int width, int height);
void GetViewerWindowGeometry(int slot, int *x, int *y, int *width, int *height);
void SetDisplayDimensionResource(int slot, int dimension);
void SetDisplaySpinModeResource(int slot, int mode);
void SetViewerEventMode(int slot, int mode);
void SetDisplayStereoWindow(int slot, int on);
void RelayoutViewerWindows(int cells, int layout);
void UpdateDeleteResponse();
void winicon(int slot);
void windeicon(int slot);
// 0: the window takes the whole screen (its geometry remembered once);
// 1: the remembered geometry comes back.
void GrowDisplay(int slot, int shrink);
int GetViewerWindowState(int slot);   // 0 none, 1 mapped, 2 iconified
Widget GetViewerShell(int slot);
Widget GetViewerDrawWidget(int slot);
Widget GetViewerPopupMenu(int slot);
// The driver's name as the start-up line prints it.
const char *DriverName(int type);

// The command line of a window's menu entry: `body` alone when the window
// is the active one, else wrapped in winsets to it and back (1-based).
std::string WindowCommand(const std::string &body, int slot, int active);
// How menu and toolbar commands run; RunCommandString unless a test puts
// its recorder here.
extern void (*viewer_run_command)(const char *line);
void RunViewerCommand(const std::string &line);   // activation notify off around it

// Mode handler shared by the popup's toggles and the toolbar's buttons:
// data 0 zoom, 1 navigate, 2 line-out, 3 pick, 4 slice pick.
void ViewerModeChosen(int slot, int data);

// ----------------------------------------------------------------- toolbar

void CreateToolbar(int slot, Widget form);
void ShowToolbarMode(int slot, int mode);   // 0 zoom .. 4 slice pick, 5 none
void SetToolbarLockIndicator(int slot);
void UpdateActiveIndicators();
void ToggleToolbar(int slot);
void RemoveToolbar(int slot);
Widget GetToolbarForm(int slot);

// ---------------------------------------------------------------- gestures

struct RuvDrawCallbackData;
void ViewerLocatorCB(Widget, XtPointer, XtPointer call);
void ViewerLineCB(Widget, XtPointer, XtPointer call);
void ViewerRectCB(Widget, XtPointer, XtPointer call);
void ViewerZoom3CB(Widget, XtPointer, XtPointer call);
void ViewerPan3CB(Widget, XtPointer, XtPointer call);
void ViewerRot3CB(Widget, XtPointer, XtPointer call);
void ViewerSpacemouse3CB(Widget, XtPointer, XtPointer call);
void ViewerZoom2CB(Widget, XtPointer, XtPointer call);
void ViewerPan2CB(Widget, XtPointer, XtPointer call);
void ViewerCreateCB(Widget, XtPointer, XtPointer call);
// Every press begins a gesture (event handler of the drawing widget).
void ViewerPressEH(Widget, XtPointer, XEvent *event, Boolean *);

// Gesture kinds.
enum { GESTURE_ZOOM3 = 100, GESTURE_PAN3 = 101, GESTURE_ROT3 = 102, GESTURE_ZOOM2 = 103, GESTURE_PAN2 = 104,
       GESTURE_SPACEMOUSE = 105 };

// A number as the generated commands write it: "%f" unless that loses the
// value, then "%.9g".
std::string GestureNumber(double value);
// The pickpt line of a pick at the world point (x, y) (the data's axes).
std::string PickptLine(int ws, double x, double y);
std::string WinzoomLine(int ws, double xmin, double ymin, double xmax, double ymax);

void WindowToWorld(int slot, float x, float y, float *wx, float *wy);
// A pick at the world point (wx, wy) of a 2-D window, in the window's axes
// when log is set (a gesture: exchanged when flipxy is on), else in the
// data's; (x, y) the position in the window.  A typed point stays the
// double it was typed.
int PickPoint(int ws, double wx, double wy, float x, float y, int log, void *result);
// The world point of a window's point (x, y) in the window's axes.
void WindowPointToWorld(int slot, float x, float y, double *wx, double *wy);
void ZoomWindowRect(int ws, const float c1[2], const float c2[2], int log, int zoom_out);
void ZoomPan2d(int ws, int kind, const float data[3]);
void ViewTransform3d(int ws, int kind, const float matrix[16]);

// The 2-D window a zoom-out rectangle gives (pure arithmetic): the present
// window w = {x0, x1, y0, y1}, the rectangle r = {xmin, ymin, xmax, ymax}.
void ZoomOutWindow(const float w[4], const float r[4], float out[4]);
// Pan (104, data dx, dy) or zoom (103, data factor) of a 2-D window
// {xmin, xmax, ymin, ymax} whose viewport spans Dx x Dy display units.
void ZoomPanWindow(int kind, const float data[3], float dx_extent, float dy_extent, float window[4]);
// Clips a segment to the rectangle {x0, x1, y0, y1}; false when nothing of
// it is inside (the two points then equal).
bool ClipSegmentToViewport(float p1[2], float p2[2], const float vp[4]);

#endif
