// Contour plots: the level values shared with the legend, contour lines of
// 2-D data by marching squares (quad blocks) and zone segments (ucd
// blocks), and contour surfaces of 3-D data.
#ifndef KVX_ENGINE_PLOTS_PLOT_ISO_H
#define KVX_ENGINE_PLOTS_PLOT_ISO_H

#include "engine/plots/plot.h"

// The levels of an iso record over the data range dmin..dmax with the
// user limits umin, umax (OPTION_UNSET when not set) and log_flag (1 log
// scale).  *levels (calloc'ed, the caller frees) and *count are set when
// there are levels; a record asking for none leaves them untouched.
// Always 1.
int CalcContourLevels(const IsoOptions *options, float dmin, float dmax, float umin, float umax,
                      float **levels, int *count, int log_flag);

// The points of one marching-squares batch: 512 points are 256 segments.
constexpr int CONTOUR_BATCH_POINTS = 512;

int Contour2D(PlotData *pd);
// Shared by both contour plots: the number of variables of the first quad
// (else ucd) block; and the data range stored into the options for the
// legend, with the log scale refused (with refusal) when the effective
// minimum is not positive.
int contour_nvars(const MWD *d);
bool contour_range(PlotData *pd, IsoOptions *o, const char *refusal);
int Contour(PlotData *pd);

// Marching squares over the index box first_i..last_i, first_j..last_j of
// a node variable whose rows hold row values; rectilinear 1 takes axis
// coordinates x[i], y[j], 0 node coordinates at row * j + i.
void iso_lines_quad2(int rectilinear, const float *levels, int nlevels, const float *values,
                     int row, int first_i, int last_i, int first_j, int last_j, const float *x,
                     const float *y);

// 3-D blocks; colours come from the active window's iso options.
int contour_rect3(const float *x, const float *y, const float *z, int nx, int ny, int nz,
                  const float *values, const float *levels, int nlevels, float tolerance);
int contour_curv3(const float *x, const float *y, const float *z, int nx, int ny, int nz,
                  const float *values, const float *levels, int nlevels);
int contour_ucd3(const float *x, const float *y, const float *z, int nnodes, const int *nodelist,
                 int nshapes, const int *shapecnt, const int *shapesize, const int *shapetype,
                 int min_index, int max_index, int nzones, const int *face_nodelist,
                 int face_nshapes, const int *face_shapecnt, const int *face_shapesize,
                 const float *values, const float *levels, int nlevels, float tolerance);

#endif
