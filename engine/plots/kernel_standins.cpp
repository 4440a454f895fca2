// Stand-ins for what the plot drawing uses of layers built elsewhere: the
// defined variables' fetch and operator expression nodes, the material and
// species selection, the feature edges of polygon meshes, the legends and
// the reference lines and curves.
// Each goes when its layer lands; nothing else in engine/plots depends on
// how they are done.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/plots/kernel_standins.h"
#include "engine/plots/plot.h"
#include "engine/windows/plotmgr.h"
#include "ruv/ruv.h"

// ---------------------------------------------- fetch and selections

// Without defined variables a name is a file object.
int MWD_Get(DBfile *db, char **names, int count, MWD **out)
{
    return MWD_Read(db, names, count, out);
}

// No material or species selection yet: the data stay whole.
int MWD_MatselNew(MWD *, const int *, int, int) { return 0; }
int MWD_MatselOld(MWD *, const int *, int, int) { return 0; }
int MWD_Matspecsel(MWD *, const int *, int, int **, const int *) { return 0; }
int GetMirOld() { return 0; }

int defvar_varnames(const char *name, char **list, int *count, int max)
{
    return AddUniqueName(name, list, count, max);
}

// Legends.
void SetLegendDBInfo(int, int, double) {}

// Reference lines and curves come with the curves.
int PlotReferenceLine(int, PlotNode *) { return -1; }
int PlotReferenceCurve(int, PlotNode *) { return -1; }

// ---------------------------------------------- operator expressions

// The operator node as the plot operators see it.
struct ExpNode {
    int type;
    std::vector<int> options;
    std::vector<std::vector<float>> values;
};

int plot_op_type(const ExpNode *node) { return node ? node->type : -1; }
int plot_op_nleaves(const ExpNode *node) { return node ? static_cast<int>(node->options.size()) : 0; }

int plot_op_leaf(const ExpNode *node, int i, int *option, float values[3])
{
    if (!node || i < 0 || i >= plot_op_nleaves(node))
        return -1;
    *option = node->options[i];
    const std::vector<float> &v = node->values[i];
    int n = static_cast<int>(v.size() < 3 ? v.size() : 3);
    for (int k = 0; k < n; ++k)
        values[k] = v[k];
    return n;
}

ExpNode *standin_plot_op(int type, const std::vector<std::pair<int, std::vector<float>>> &leaves)
{
    ExpNode *node = new ExpNode;
    node->type = type;
    for (const auto &l : leaves) {
        node->options.push_back(l.first);
        node->values.push_back(l.second);
    }
    return node;
}

void standin_free_plot_op(ExpNode *node) { delete node; }

// ---------------------------------------------- feature lines

// Until the polygon-mesh feature edges land, a 3-D block's feature lines
// are its outline: the twelve box edges of a curvilinear block and every
// face outline of a ucd face list.
int feature_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                       const int *dims, float)
{
    for (int a = 0; a < 3; ++a) {
        int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int sb : {min[b], max[b]})
            for (int sc : {min[c], max[c]}) {
                std::vector<float> px, py, pz;
                int idx[3];
                idx[b] = sb, idx[c] = sc;
                for (int t = min[a]; t <= max[a]; ++t) {
                    idx[a] = t;
                    int n = idx[0] + dims[0] * (idx[1] + dims[1] * idx[2]);
                    px.push_back(x[n]), py.push_back(y[n]), pz.push_back(z[n]);
                }
                PPolyline3(static_cast<int>(px.size()), px.data(), py.data(), pz.data());
            }
    }
    return 0;
}

int feature_mesh_ucd3(const float *x, const float *y, const float *z, int, const int *shapecnt,
                      const int *shapesize, int nshapes, const int *nodelist, float)
{
    return plot_mesh_ucd3(x, y, z, shapecnt, shapesize, nshapes, nodelist);
}
