// Surface drawing and arrow glyphs, and the vector and surface drivers
// that use them.  Everything goes into the structure that is open.
#ifndef KVX_ENGINE_PLOTS_SURF_DRAW_H
#define KVX_ENGINE_PLOTS_SURF_DRAW_H

#include <vector>

#include "brek/brek.h"
#include "engine/plots/plot.h"

// Arrows sent per disjoint polyline (2-D: three segments each; 3-D: the
// shafts), and 3-D arrows per set of head triangles.
constexpr int ARROW_BATCH = 300;
constexpr int ARROW_HEAD_BATCH = 60;
// Points of one ucd wireframe loop buffer, and the fill above which it is
// sent before the next zone.
constexpr int SURF_LOOP_BUFFER = 256;
constexpr int SURF_LOOP_SEND = 248;

// 3-float vector products.
void vec_cross(const float *a, const float *b, float *out);
void vec_add(const float *a, const float *b, float *out);
void vec_negate(float *a);

// New arrays (free them) of 3 floats per node; 0 outside the real range.
float *surf_normals_rect(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                         int imax, int jmin, int jmax);
float *surf_normals_curv(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                         int imax, int jmin, int jmax);
float *surf_normals_ucd(const float *x, const float *y, const float *z, int nnodes,
                        const DBzonelist *zones);
// Fan triangles of the real zone groups (3 node numbers each) and one
// vertex record per node: x, y, z then the 3 normal floats, or the colour
// index as a float.  Returns the triangle count.
int surf_ucd_trimesh(const float *x, const float *y, const float *z, int nnodes,
                     const DBzonelist *zones, const float *normals, const int *colors,
                     std::vector<int> *triangles, std::vector<float> *records);

// color_mode below 0 colours by height between zmin and zmax; otherwise
// the surface is lit with vertex normals.
int surf_shaded_rect(const float *x, const float *y, int nx, int ny, int imin, int imax, int jmin,
                     int jmax, const float *z, float zmin, float zmax, int color_mode);
int surf_shaded_curv(const float *x, const float *y, int nx, int ny, int imin, int imax, int jmin,
                     int jmax, const float *z, float zmin, float zmax, int color_mode);
int surf_shaded_ucd(const float *x, const float *y, const float *z, int nnodes,
                    const DBzonelist *zones, float zmin, float zmax, int color_mode);
int surf_wire_rect(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                   int imax, int jmin, int jmax, int hidden, int color);
int surf_wire_curv(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                   int imax, int jmin, int jmax, int hidden, int color);
int surf_wire_ucd(const float *x, const float *y, const float *z, const int *shapecnt,
                  const int *shapesize, int nshapes, int first_zone, int last_zone,
                  const int *nodelist, int hidden, int color, const int *shapetype = nullptr);

// angle in degrees; head size a fraction of the arrow length; fixed
// length 0 for none; factor 0 draws the magnitude itself.
int draw_arrows2(const float *x, const float *y, const float *u, const float *v, int count,
                 float angle, float head, float fixed, float factor);
int draw_arrows3(const float *x, const float *y, const float *z, const float *u, const float *v,
                 const float *w, int count, float angle, float head, float fixed, float factor);

// The vector plot's position pickers: arrays of positions and components,
// one entry per arrow.
struct VecPoints {
    std::vector<float> x, y, z, u, v, w;
    int count() const { return static_cast<int>(x.size()); }
};
// The step through count entries for wanted arrows: at least 1.
int vec_step(double count, double wanted);
int vec_points_quad2(const QMD *q, int wanted, VecPoints *out);
int vec_points_ucd2(const UMD *u, int wanted, VecPoints *out);
int vec_points_point2(const PMD *p, int wanted, VecPoints *out);
int vec_points_quad3(const QMD *q, int wanted, VecPoints *out);
int vec_points_ucd3(const UMD *u, int wanted, VecPoints *out);

int PlotVector2(PlotData *pd);
int PlotVector3(PlotData *pd);
int Surface(PlotData *pd);
int PO_PlotBlock2(PlotData *pd);
int PO_PlotBlock3(int slot, PlotData *pd);
int PO_PlotBlockSliced3(int slot, PlotData *pd);

#endif
