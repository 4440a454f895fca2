// Reading back what the plot routines emitted into a structure.
#ifndef KVX_TESTS_PLOTS_DRAW_ELEMENTS_H
#define KVX_TESTS_PLOTS_DRAW_ELEMENTS_H

#include <functional>
#include <vector>

#include "ruv/ruv.h"

namespace elements {

// A scratch structure, open while fill runs; its elements after.
std::vector<RuvElement *> record(const std::function<void()> &fill);
std::vector<int> types(const std::vector<RuvElement *> &els);
int count(const std::vector<RuvElement *> &els, int type);
template <typename T> T *data(RuvElement *e) { return static_cast<T *>(ruv_element_data(e)); }
int int_value(RuvElement *e);
// The elements of a structure by id.
std::vector<RuvElement *> of(int id);

// The polylines among els as lists of points (x, y, z; z is 0 for dims 2).
template <typename Point> std::vector<std::vector<Point>> polylines(const std::vector<RuvElement *> &els, int dims)
{
    std::vector<std::vector<Point>> lines;
    for (RuvElement *e : els) {
        int n = 0;
        const float *c = nullptr;
        if (e->type == RUV_EL_POLYLINE3) {
            auto *p = data<RuvPointsData>(e);
            n = p->n, c = p->coords;
        } else if (e->type == RUV_EL_POLYLINE_SET_DATA || e->type == RUV_EL_POLYLINE_SET_DATA3) {
            auto *p = data<RuvPolylineSetData>(e);
            n = p->ends[p->lines - 1] + 1, c = p->coords;
        } else {
            continue;
        }
        lines.emplace_back();
        for (int k = 0; k < n; ++k)
            lines.back().push_back({c[k], c[n + k], dims == 3 ? c[2 * n + k] : 0.0f});
    }
    return lines;
}

}  // namespace elements

#endif
