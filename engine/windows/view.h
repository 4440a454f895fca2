// A window's view: orientation, mapping, clipping, the curve, 2-D and 3-D
// windows, zoom and rotation, the palette and lights it draws with, and
// the operations on them.  Angles are degrees at the interface.
#ifndef KVX_ENGINE_WINDOWS_VIEW_H
#define KVX_ENGINE_WINDOWS_VIEW_H

#include "engine/windows/lights.h"

struct PlotNode;

constexpr int PALETTE_SIZE = 256;
// Degrees to radians, as the views have always converted them.
constexpr double DEG_TO_RAD = 0.017453292;

struct ViewState {
    int workstation;
    int viewindex1, viewindex2, viewindex3;
    int stereo, navigate;
    float vrp[3], vpn[3], vup[3];            // orientation
    float window[4];                         // mapping window
    float viewport[6];                       // projection viewport
    int projection;                          // 0 parallel, 1 perspective
    float prp[3];
    float view_plane, back_plane, front_plane;
    float eye_offset;
    float clip[6];
    int clip_flags[3];                       // xy, back, front
    int domain_mode, range_mode;             // curve block
    float domain[2], range[2];
    double limits_origin[2];                 // world origin domain and range are from (window axes)
    int window2d_mode, fullframe;            // 2-D block
    float window2d[4];
    double window2d_origin[2];               // world origin window2d is from (data axes)
    // The display origin: the world point, in the data's axes, that the
    // window's coordinates (its 2-D window, its 3-D extents and camera) are
    // measured from (origin_set 0: the world's 0).  Chosen from the
    // window's plots (ChooseDisplayOrigin); origin_three: chosen for a
    // window of 3-D plots.
    double origin[3];
    int origin_set, origin_three;
    float zoom, panx, pany, latitude, longitude;   // 3-D block
    int center_set;
    float center[3];
    float mapping_matrix[16];                // row by row
    float rotation_matrix[16];
    int window3d_mode;
    float window3d[6];
    float extents[6];                        // union of the plots' extents
    int extents_valid;
    int flipxy, triad;
    float aspect;
    int surface_view;
    LightSource lights[MAX_LIGHTS];
    int reflectance;
    float palette[3][PALETTE_SIZE];
    MaterialArea areas[MATERIAL_AREAS];
    int perspective;
    float dscale;
    int autoscale_view, autoscale_data;
    int view_lock;
};

// What ApplyView last built for a view index (0..3) of a slot.
struct ViewRep {
    int set;
    int stereo;
    float orientation[16], mapping[16], mapping_right[16];
    float clip[6];
};

// Views.
void InitViewState(int slot);
void RefreshView(int slot);
int CopyViewState(int from, int to);
int ApplyView(int slot);
int ApplyScreenView(int slot);
const ViewRep *GetAppliedViewRep(int slot, int view);   // none for a bad slot or view
int GetViewIndex(int slot, int *index);
int GetViewIndex2(int slot, int *index);
int GetViewIndex3(int slot, int *index);
int GetView2dWindow(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetView2dViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetSlotViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int SetSlotViewport(int slot, float xmin, float xmax, float ymin, float ymax);
void GetDefaultViewport(float *xmin, float *xmax, float *ymin, float *ymax);
int GetViewFullFrame(int slot);
int GetViewTriad(int slot);
int GetViewNavigate(int slot);
int GetViewPerspective(int slot);
float GetViewDscale(int slot);
int GetViewFlipXY(int slot);
// The world coordinates of a 2-D window's point (0, 0), its display
// origin: in the data's axes, and in the window's (exchanged when flipxy
// is on).  Every 2-D number the window shows or takes is its own
// coordinate plus these.  1 while the window has such an origin, else 0
// (the origin 0).
int GetWorldOrigin2d(int slot, double origin[2]);
int GetWindowAxesOrigin(int slot, double origin[2]);
// The display origin, all three axes (the third 0 in a 2-D window).
int GetDisplayOrigin(int slot, double origin[3]);
// The display origin: chosen while the window draws its plots with its
// extents gathered anew (after a clear or a reset, or for its first plot),
// or when it turns to 3-D plots (three: it shows some, or is about to):
// the data origin of the first plot of data in its list (of the first
// 3-D one in a window of 3-D plots), none when that plot's data lay near 0
// (PLOT_ORIGIN_DATA).  It then stays while plots come and go, so that
// they stay as they were drawn.  When it moves, the extents gathered follow it and the window's
// plots are shifted anew (ReshiftPlots).  Called before a plot's drawing
// too, so that the plot's data moves to it before the plot is drawn.
void ChooseDisplayOrigin(int slot, bool three);
// How far the window shows a plot from the coordinates of its structure:
// its origin less the display origin, worked out in double.
void GetPlotShift(int slot, const PlotNode *node, double shift[3]);
void ResetDataExtents(int slot);
int ComputeDataExtents(int slot);
int UpdateWindowExtents(int slot);
int ResetViewCurve(int slot);
int ResetView2d(int slot);
int ResetView3d(int slot);
int ResetView(int slot);
int ResetWindowPort(int slot);
int ResetViewport(int slot);
int ResetViewDomain(int slot);
int ResetViewRange(int slot);
// Limits are kept as floats: each of the pairs (min, max) must lie within
// a float's range and, when min < max, stay apart once converted.  0, or
// -1 after a message that names op.
int CheckFloatLimits(const char *op, const double *limits, int pairs);
int domain(int slot, int mode, double min, double max);
int range(int slot, int mode, double min, double max);
int SetViewWindow2d(int slot, int mode, float xmin, float xmax, float ymin, float ymax);
int SetViewWindow3d(int slot, int mode, const float box[6]);
int viewport(int slot, float xmin, float xmax, float ymin, float ymax);
int SetViewFullFrame(int slot, int flag);
int SetViewFlipXY(int slot, int flag);
int SetViewTriad(int slot, int value);
int SetViewNavigate(int slot, int value);
int SetViewPerspective(int slot, int flag, float dscale);
int SetViewStereo(int slot, int flag);
int SetViewLongitude(int slot, float degrees);
int SetViewLatitude(int slot, float degrees);
int SetViewZoomFactor3d(int slot, float zoom);
int SetViewPan(int slot, float fx, float fy);
int PanView(int slot, float fx, float fy);
int ZoomView3d(int slot, float factor);
int RotateView(int slot, double degrees, char axis);
int SetViewMatrix(int slot, const float m[16], int which);
int SetViewCenter3d(int slot, int flag, const float point[3]);
// A view change is refused when the view would no longer map back to the
// world (pictures, labels and picks need it): "(OP) -- WHAT would make the
// view singular; nothing done.", the view kept.
void RefuseSingularView(const char *op, const char *what);
// Applies rotate after the 3-D view's rotation and map after its mapping
// (either may be null); false, and the view unchanged, when the view would
// be singular.  The caller applies and draws it.
bool ComposeView3d(int slot, const float rotate[16], const float map[16]);
// Whether a 2-D or curve window {xmin, xmax, ymin, ymax} gives the slot a
// view that maps back to the world.
bool View2dWindowInvertible(int slot, const float window[4]);
void SetViewIndexOffset(float offset);
float GetViewIndexOffset();
int SetAutoscale(int which, int on);
int SetAutoscaleFlag(int which, int value);
int GetAutoscaleFlag(int which);
void UpdateWindowEventMode(int slot);
// 6 without valid extents; else by rank and window mode (1 navigate,
// 2 pick, 3 line-out, 4 zoom, 5 slice pick, 0 3-D navigation).
int GetDisplayEventMode(int slot);
float GetDepthCueStart();
float GetDepthCueEnd();
float GetDepthCueFade();
void SetDepthCueStart(float value);
void SetDepthCueEnd(float value);
void SetDepthCueFade(float value);
int CopyView(int from, int to);
void PropagateLockedView(int slot);
void SyncLockedView(int slot);
int SetViewLock(int slot, int flag);
void ShowViewInfo();

#endif
