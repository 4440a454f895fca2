// Operator expression nodes as the pop option carries them, for the tests
// of the plot operators: int leaves for boundary and octant codes, float
// leaves for planes, displacements and clip triplets.
#ifndef KVX_TESTS_PLOTS_DRAW_PLOT_OP_NODES_H
#define KVX_TESTS_PLOTS_DRAW_PLOT_OP_NODES_H

#include <utility>
#include <vector>

#include "engine/data/expr.h"

using OpLeaves = std::vector<std::pair<int, std::vector<float>>>;

// A node of the type with leaves (leaf id, values); free it with
// free_plot_op.
ExpNode *make_plot_op(int type, const OpLeaves &leaves);
void free_plot_op(ExpNode *node);

#endif
