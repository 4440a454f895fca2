// Label plots: texts next to the nodes or zones of mesh blocks (their
// numbers, a variable's values, or the user's string at one chosen node or
// zone), and the culling that thins the labels of a 2-D block to about the
// number of screen cells wanted at every redraw.
#ifndef KVX_ENGINE_PLOTS_LABELS_H
#define KVX_ENGINE_PLOTS_LABELS_H

#include "brek/brek.h"
#include "engine/windows/options.h"
#include "ruv/ruv.h"

// The labels of one block kept for culling.  Made zeroed by the entry
// routine, owned by the user-defined element that draws it, freed by
// relabel_free.
struct RelabelSet {
    int ndims;                       // set by the first RelabelAddLabels
    float xmin, xmax, ymin, ymax, zmin, zmax;   // the block's extents
    int nlabels;                     // labels held
    float *positions;                // 2 * ndims floats per label
    int text_bytes;
    char *texts;                     // NUL-terminated texts back to back
    int halign, valign;              // annotation alignment codes
    float height;                    // character height
    int style, path;
    int color;                       // text colour index
    int cells;                       // cells requested
    double base;                     // log base of the cell size
};

// Batch limits: structured and ucd blocks hand labels on before a batch
// passes these; point meshes after each batch of 256 labels or 1264 bytes.
constexpr int LABEL_BATCH_BYTES = 5000;
constexpr int LABEL_BATCH_FLOATS = 6000;
constexpr int LABEL_POINT_BATCH = 256;
constexpr int LABEL_POINT_BYTES = 1264;

// Alignment codes of the hjust and vjust options: l 1, c 2, r 3 (else 1);
// t 1, c 3, b 5 (else 5).
int label_halign(int hjust_keyword);
int label_valign(int vjust_keyword);

// The text of one label from a variable's value: "%g", or with ascii the
// character of that code (below 32 a blank, above 126 "~").
void format_label_value(float value, int ascii, char *out, int size);

// Entry routines: 0, or -1 after their message; 0 for a block without
// nodes.  var may be none (the labels then show numbers).
int label_quad_nodes(const DBquadmesh *m, const DBquadvar *var, int halign, int valign, int path,
                     int style, const LabelOptions *o);
int label_quad_zones(const DBquadmesh *m, const DBquadvar *var, int halign, int valign, int path,
                     int style, const LabelOptions *o);
int label_ucd_nodes(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                    int style, const LabelOptions *o);
int label_ucd_zones(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                    int style, const LabelOptions *o);
int plot_node_label_rect(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o);
int plot_node_label_curv(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o);
int plot_zone_label_rect(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o);
int plot_zone_label_curv(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o);
int plot_node_label_ucd(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                        int style, const LabelOptions *o);
int plot_zone_label_ucd(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                        int style, const LabelOptions *o);
// Points of a point mesh; count numbers given (0: every point).
int plot_node_label_pm(const DBpointmesh *m, const DBmeshvar *var, int halign, int valign,
                       float height, int path, int color, int style, float xoffset,
                       float yoffset, int count, const char *string, const int *numbers);

// With a set, appends the labels to it (-1 when their ndims differs from
// the set's); without, appends an annotation text set element at once
// (2-D for ndims 2, else 3-D).
int RelabelAddLabels(RelabelSet *set, int ndims, int count, const float *positions,
                     int text_bytes, const char *texts);
void relabel_free(void *set);
// The draw function of the culling element.
int label_cull_draw(void *set, float *orientation, float *mapping, float *clip_limits, int width,
                    int height, RuvTraversalContext *ctx, RuvElementTable *table);

#endif
