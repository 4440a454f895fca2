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

}  // namespace elements

#endif
