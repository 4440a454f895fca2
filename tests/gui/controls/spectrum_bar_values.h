// What a spectrum bar holds, as the tests compare it: its control points
// and its sampled colours, copied out of the bar's malloc'd arrays.
#ifndef KVX_TESTS_GUI_SPECTRUM_BAR_VALUES_H
#define KVX_TESTS_GUI_SPECTRUM_BAR_VALUES_H

#include <cstdlib>
#include <vector>

#include "gui/controls/color_tables.h"
#include "gui/controls/spectrum_bar.h"

// The points in the bar's order; selected, if given, takes the selected
// point's index.
inline std::vector<ColorControlPoint> spectrum_bar_points(Widget bar, int *selected = nullptr) {
    ColorControlPoint *p = nullptr;
    int n = 0, s = 0;
    XmSpectrumBarGetValues(bar, &s, &p, &n);
    std::vector<ColorControlPoint> out(p, p + n);
    std::free(p);
    if (selected) *selected = s;
    return out;
}

// n sampled colours as 3n bytes; empty when the bar gives none.
inline std::vector<unsigned char> spectrum_bar_colors(Widget bar, int n) {
    unsigned char *c = XmSpectrumBarGetColors(bar, n);
    std::vector<unsigned char> out;
    if (c) out.assign(c, c + 3 * n);
    std::free(c);
    return out;
}

#endif
