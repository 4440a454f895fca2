// The slice tool of 3-D windows in slice pick mode: every plot of the
// window is drawn from an arbitrary slice of its variable through one
// plane, which the user drags through a box around the plots.  Each plot
// gets a defined variable "a<N>" holding the slice; leaving the mode gives
// the plots their own variables back.
#ifndef KVX_ENGINE_WINDOWS_SLICETOOL_H
#define KVX_ENGINE_WINDOWS_SLICETOOL_H

#include <string>

// The plane's limits as fractions of the box along the slice axis.
constexpr float SLICE_PLANE_MIN = 0.0001f, SLICE_PLANE_MAX = 0.9999f;
// The first number of the slice variables' names.
constexpr int SLICE_NAME_FIRST = 100;

void Enter3dPickMode(int slot);
void SetSliceToolPlane(int slot, float fraction);
void MoveSliceToolPlane(int slot, float delta);
// Slices every plot through the plane and draws the tool, with a pick
// marker numbered `pick` at (x, y) when pick is above 0.  -1 when a plot
// cannot be sliced, else 0.
int ApplySliceTool(int slot, int pick, float x, float y);
void RestoreSliceVarNames(int slot);
void DrawSliceToolBox(int slot);
void ShowFrameRoot(int slot);
void ComputeSliceToolBox(int slot);

// The tool's state, for the views and the tests: the axis (1..3 for x..z,
// negative when the view looks along the negative axis), the plane's
// position (fraction of the box), and the box (xmin ymin zmin xmax ymax
// zmax) and the plane's coordinate on each axis as last computed.
int GetSliceToolAxis(int slot);
float GetSliceToolPosition(int slot);
void GetSliceToolBox(float box[6]);
void GetSliceToolPlaneCoords(float coords[3]);
// The plane's label: its world coordinate on its axis, as the slice made
// there is written, in angle brackets ("<4000000.887653>").
std::string SliceToolLabel(int slot);
// Starts the slice names from `first` again (the tests' fresh start).
void ResetSliceNameCounter(int first);

#endif
