// Argument types: what an argument descriptor accepts, and the conversion
// every accepted argument gets before its handler runs (words become keyword
// ids, numbers are rounded to integers, colour names become indexes).
#ifndef KVX_ENGINE_ARGTYPE_H
#define KVX_ENGINE_ARGTYPE_H

#include "engine/lang/pt.h"

enum ArgType {
    ARGTYPE_ANY = 0,
    ARGTYPE_INTEGER = 1,
    ARGTYPE_SYMBOL = 2,
    ARGTYPE_NUMBER = 3,
    ARGTYPE_BOOLEAN = 4,
    ARGTYPE_LINE_STYLE = 5,
    ARGTYPE_COLOR = 6,
    ARGTYPE_COLOR_OR_OFF = 7,
    ARGTYPE_PC_TYPE = 8,
    ARGTYPE_PLOT = 9,
    ARGTYPE_STREAM_METHOD = 10,
    ARGTYPE_SURFACE_TYPE = 11,
    ARGTYPE_HJUST = 12,
    ARGTYPE_VJUST = 13,
    ARGTYPE_RESET = 14,
    ARGTYPE_PLOT_OR_RESET = 15,
    ARGTYPE_SHOW = 16,
    ARGTYPE_PLOT_OR_SHOW = 17,
    ARGTYPE_REFLECT = 18,
    ARGTYPE_SMAT_TYPE = 19,
    ARGTYPE_WINMODE = 20,
    ARGTYPE_OCTANT = 21,
    ARGTYPE_LINE_THICKNESS = 22,
    ARGTYPE_REFLECTP = 23,
    ARGTYPE_NUMBER_OR_LIST = 24,
    ARGTYPE_INTEGER_OR_LIST = 25,
    ARGTYPE_LIST_OF_LISTS = 26,
    ARGTYPE_DEFVAR = 27,
    ARGTYPE_CURVE = 28,
    ARGTYPE_CURVES = 29,
    ARGTYPE_FILL_TYPE = 30,
    ARGTYPE_POSITIVE_INTEGER = 31,
    ARGTYPE_COLOR_INDEX = 32,
    ARGTYPE_COLOR_PAIRS = 33,
    ARGTYPE_NUMBER_OR_CENTER = 34,
    ARGTYPE_CENTER_LIST = 35,
};
constexpr int ARGTYPE_LAST = ARGTYPE_CENTER_LIST;

// The number a "center" argument becomes (value only).
constexpr double ARGTYPE_CENTER_VALUE = -123456;
// An integer argument whose number moved by more than this is reported.
constexpr double ARGTYPE_ROUNDING_NOTICE = 0.001;

// 1 when the cell is acceptable for the code, after converting it in place;
// 0 when not.  fragment (when given) receives why it was refused ("is not a
// number"), or on acceptance a notice to report as a warning ("value was
// rounded to the nearest integer"), or none.  Fragments are static texts;
// the colour one is overwritten by the next colour refusal.  A missing cell
// passes code 0 only.
int pt_assert_type(PtCell *cell, int code, const char **fragment);

// What the checks look up in the layers above: the colour names of the
// active window, and the curves of the curve table (engine/curves).  The
// commands install them as they register (sym_init_korvex,
// sym_init_curve); a lookup not installed finds nothing.
struct ArgLookups {
    // The index of a colour name in the active window, or -1; *window is
    // set to the active window.
    int (*color_index)(const char *name, int *window);
    int (*curve_exists)(int index);
    int (*curve_label_used)(const char *text);  // a label of a curve in use
    int (*is_curve_label)(const char *text);    // text shaped as a curve label
    int (*find_curve)(const char *text);        // the index of a curve label in use
};
// Installs the lookups that are set in l (the others stay as they are).
void pt_set_arg_lookups(const ArgLookups &l);

#endif
