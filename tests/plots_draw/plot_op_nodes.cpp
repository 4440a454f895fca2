/*
 * Builds operator expression nodes on the heap and frees them again. Each (id, values) pair
 * becomes one leaf, stored as an int, a float or a copied float array depending on its id and
 * number of values. The owned flag set while building tells free_plot_op which leaves carry an
 * array to delete.
 */
#include "tests/plots_draw/plot_op_nodes.h"

#include <cstdlib>

ExpNode *make_plot_op(int type, const OpLeaves &leaves)
{
    ExpNode *node = new ExpNode{};
    node->type = type;
    for (const auto &l : leaves) {
        ExpLeaf *leaf = new ExpLeaf{};
        leaf->id = l.first;
        // Boundary and octant codes are ints; the rest floats.
        bool code = l.first == LEAF_REFLECT || l.first == LEAF_SYMMETRY;
        leaf->type = code ? EXPR_LEAF_INT : EXPR_LEAF_FLOAT;
        leaf->len = static_cast<int>(l.second.size());
        if (leaf->len == 1 && code)
            leaf->value.i = static_cast<int>(l.second[0]);
        else if (leaf->len == 1)
            leaf->value.f = l.second[0];
        else if (leaf->len > 1) {
            // The clip triplet {5, 0, 0} comes here: len 3, copied, owned 1.
            float *v = new float[leaf->len];
            for (int k = 0; k < leaf->len; ++k)
                v[k] = l.second[k];
            leaf->value.ptr = v;
            leaf->owned = 1;
        }
        node->leaves[node->nleaves++] = leaf;
    }
    return node;
}

void free_plot_op(ExpNode *node)
{
    if (!node)
        return;
    for (int i = 0; i < node->nleaves; ++i) {
        if (node->leaves[i]->owned)
            delete[] static_cast<float *>(node->leaves[i]->value.ptr);
        delete node->leaves[i];
    }
    delete node;
}
