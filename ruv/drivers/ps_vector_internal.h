/*
 * What the two halves of the vector PostScript driver share: the output
 * buffer, the colour table, the device transform and the state set-up
 * (ps_vector.cpp), and the element functions (ps_vector_prims.cpp).
 *
 * Device space: after each page's set-up one unit is 9/1024 point and the
 * square 0..65536 in x and y is the 8-inch square of the picture; a
 * point goes to whole device units through the composite matrix.
 */
#ifndef KVX_RUV_DRIVERS_PS_VECTOR_INTERNAL_H
#define KVX_RUV_DRIVERS_PS_VECTOR_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "ruv/ruv.h"

enum { PS_DEVICE_UNITS = 65536 };

/* Appends to the output buffer, which goes out in full-buffer writes to
 * the file of the slot that owns it. */
void ps_out(const char *bytes, std::size_t n);
void ps_outs(const char *text);
void ps_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The driver's colour table, one for all its workstations: floats 0..1
 * and the packed colour of each entry (ruv_pack_color). */
struct PsColorTable {
    int count;
    float red[RUV_COLORS], green[RUV_COLORS], blue[RUV_COLORS];
    uint32_t packed[RUV_COLORS];
};
extern PsColorTable ps_color_table;

/* "r g b C" of colour index, and the context's colour cache := index.  An
 * index outside the table draws in the foreground. */
void ps_color(RuvTraversalContext *ctx, int index);
/* The same, only when index differs from the colour cache. */
void ps_color_cached(RuvTraversalContext *ctx, int index);
void ps_line_width(float scale);   /* "N setlinewidth", N = scale x 81.92 */
void ps_dash(int line_type);       /* the dash of line types 1..4 */

extern float ps_global[16];        /* the driver's current global transform */
extern float ps_composite[16];     /* global x orientation x mapping x device scale */
extern int ps_current_ws;          /* whose views the transform set-up looks up */

/* composite := G x O x V x diag(65536, 65536, 1, 1), and the clip path of
 * the limits x min, x max, y min, y max (normalised, 0..1). */
void ps_set_transform(const float G[16], const float O[16], const float V[16],
                      const float clip[4]);
/* The current state's global transform, view, line colour, width and dash. */
void ps_emit_state(RuvTraversalContext *ctx);

/* Whole device units of a point through the composite (x M0 + y M4 + z M8
 * + M12, likewise for y), truncated toward zero. */
void ps_device(double x, double y, double z, int *X, int *Y);

/* The control slots (ps_vector.cpp) and the element table with the
 * structure execution (ps_vector_prims.cpp). */
extern RuvControlTable ps_controls;
extern RuvElementTable ps_elements;
void ps_fill_controls(void);
int ps_execute_structure(RuvTraversalContext *ctx, RuvElement *first);

#endif
