// Makers of operator expression nodes for the stand-in of the expression
// layer (kernel_standins.cpp); the tests of the plot operators use them.
#ifndef KVX_ENGINE_PLOTS_KERNEL_STANDINS_H
#define KVX_ENGINE_PLOTS_KERNEL_STANDINS_H

#include <utility>
#include <vector>

struct ExpNode;

// A node of the type with leaves (option code, values).
ExpNode *standin_plot_op(int type, const std::vector<std::pair<int, std::vector<float>>> &leaves);
void standin_free_plot_op(ExpNode *node);

#endif
