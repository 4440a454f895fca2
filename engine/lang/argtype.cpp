// Argument type checks and conversions.
#include "engine/lang/argtype.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/lang/syntax.h"

namespace {

// Empty until pt_set_arg_lookups fills it. Until then a color name or a curve is refused, because
// the checks take a missing lookup as "not found".
ArgLookups lookups = {};

// Ids are unique neither across tables nor within one: 168 is "rect" in SHOWS and "zoom" in
// WINMODES. An id therefore means something only together with the argument code that produced it.
struct Word {
    const char *word;
    int id;  // keyword id or small enumeration the word becomes
};

// Words of the keyword codes, with the ids they become.
const Word LINE_STYLES[] = {{"solid", 1}, {"dash", 2}, {"dot", 3}, {"dotdash", 4}};
const Word PC_TYPES[] = {{"natural", 131}, {"zone", 306}, {"zonesmooth", 307}, {"cell", 28}};
const Word PLOTS[] = {{"bnd", 21},     {"smat", 207},    {"iso", 93},     {"pc", 147},   {"mesh", 126},
                      {"vec", 271},    {"stream", 221},  {"ribbon", 177}, {"topol", 262}, {"surf", 222},
                      {"isowdata", 94}, {"wdata", 279},  {"point", 156},  {"label", 101}, {"refl", 171},
                      {"ref", 170},    {"block", 18}};
const Word STREAM_METHODS[] = {{"euler", 66}, {"eulera", 67}, {"rk2", 178},
                               {"rk4", 180},  {"rk2a", 179},  {"rk4a", 181}};
const Word SURFACE_TYPES[] = {{"shaded", 194}, {"wire", 292}, {"both", 23}};
const Word HJUSTS[] = {{"l", 239}, {"r", 246}, {"c", 236}};
const Word VJUSTS[] = {{"b", 233}, {"t", 247}, {"c", 236}};
const Word RESETS[] = {{"wp", 283},      {"win", 290},    {"ct", 45}, {"view", 274},
                       {"matcol", 121}, {"legend", 104}, {"vp", 275}};
const Word SHOWS[] = {{"pick", 152},     {"blocks", 19},    {"groups", 81},  {"curve", 47},
                      {"dist", 58},      {"materials", 122}, {"matspecies", 124}, {"legend", 104},
                      {"foutput", 73},   {"colordef", 35},  {"defct", 51},   {"lightsrc", 107},
                      {"rect", 168},     {"view", 274},     {"mir", 129}};
const Word REFLECTS[] = {{"none", 1}, {"ambient", 2}, {"diffuse", 3}, {"specular", 4}};
const Word SMAT_TYPES[] = {{"all", 0}, {"clean", 1}};
const Word WINMODES[] = {{"navigate", 278}, {"zoom", 168}, {"lineout", 170}, {"pick", 152}, {"slicepick", 153}};
const Word REFLECTPS[] = {{"xmin", 1}, {"xmax", 2}, {"ymin", 3}, {"ymax", 4}, {"zmin", 5}, {"zmax", 6}};
const Word FILL_TYPES[] = {{"filled", 71}, {"internal", 92}, {"wireframe", 294}};
// Despite the table's name it holds the words for false too. Matching is by strcmp, as in every
// table here, so "True" or "ON" is not found.
const Word TRUE_WORDS[] = {{"on", 1}, {"yes", 1}, {"y", 1}, {"t", 1}, {"true", 1},
                           {"off", 0}, {"no", 0}, {"n", 0}, {"f", 0}, {"false", 0}, {"nil", 0}};

constexpr const char *ROUNDED = "value was rounded to the nearest integer";
constexpr const char *TOO_LARGE = "magnitude is too large for an integer";
constexpr const char *NOT_INTEGER = "is not an integer";
constexpr const char *NOT_NUMBER = "is not a number";
constexpr const char *NOT_COLOR = "is not a color symbol";

// Both tests accept a null cell and answer false, so a check that begins with one of them may read
// the cell's members after a true answer.
bool is_symbol(const PtCell *c) { return c && c->type == SYM_NODE; }
bool is_number(const PtCell *c) { return c && c->type == NUM_NODE; }

// Callers that want only the verdict pass a null fragment, as the combined codes do when they try
// one table after another.
void set_fragment(const char **fragment, const char *text) {
    if (fragment) *fragment = text;
}

// The cell becomes the number id in place; its text stays.
void to_keyword(PtCell *c, int id) {
    // From here on the cell is a number and no longer passes is_symbol, so a keyword code can be
    // applied to a cell only once. value and ivalue are set together so that either can be read.
    c->type = NUM_NODE;
    c->ivalue = id;
    c->value = id;
}

template <size_t N>
const Word *find_word(const Word (&table)[N], const char *text) {
    for (const Word &w : table)
        if (std::strcmp(w.word, text) == 0) return &w;
    return nullptr;
}

// A keyword code: the cell must be a symbol of the table.  not_symbol is the
// fragment for a cell that is no symbol at all.
template <size_t N>
int keyword(PtCell *c, const Word (&table)[N], const char *refused, const char *not_symbol,
            const char **fragment) {
    // Numbers are refused here even when they equal an id of the table: the user has to write the
    // word.
    if (!is_symbol(c)) {
        set_fragment(fragment, not_symbol);
        return 0;
    }
    const Word *w = find_word(table, c->text);
    if (!w) {
        set_fragment(fragment, refused);
        return 0;
    }
    // The cell is changed only after a match. A refused cell is still the symbol it was, which
    // lets a caller try another table on it.
    to_keyword(c, w->id);
    return 1;
}

// For the codes that give the same fragment whether the cell is no symbol or a symbol the table
// lacks.
template <size_t N>
int keyword(PtCell *c, const Word (&table)[N], const char *refused, const char **fragment) {
    return keyword(c, table, refused, refused, fragment);
}

// Success may still set a fragment: with a result of 1 it is a notice about the conversion, with 0
// the reason for the refusal.
int check_integer(PtCell *c, const char **fragment) {
    if (!is_number(c)) {
        set_fragment(fragment, NOT_INTEGER);
        return 0;
    }
    // Tested before the conversion, since a double outside int's range has no defined int value.
    // The negated form refuses a NaN as well, for which every comparison is false. The range is
    // symmetric, so -2147483648 is refused too.
    if (!(std::fabs(c->value) <= 2147483647.0)) {
        set_fragment(fragment, TOO_LARGE);
        return 0;
    }
    int n = round_to_int(c->value);
    // The difference has to be taken before value is overwritten with the rounded number below.
    if (std::fabs(c->value - n) > ARGTYPE_ROUNDING_NOTICE) set_fragment(fragment, ROUNDED);
    c->ivalue = n;
    c->value = n;
    return 1;
}

int check_boolean(PtCell *c, const char **fragment) {
    if (is_number(c)) {
        // Numbers from -0.5 to 0.5 count as false, both ends included: 0.5 gives 0 and 0.6 gives
        // 1. The answer goes into ivalue, while value keeps the number as written.
        c->ivalue = (c->value < -0.5 || c->value > 0.5) ? 1 : 0;
        set_fragment(fragment, "was converted to a boolean value");
        return 1;
    }
    const Word *w = is_symbol(c) ? find_word(TRUE_WORDS, c->text) : nullptr;
    if (!w) {
        set_fragment(fragment, "is not a boolean value");
        return 0;
    }
    to_keyword(c, w->id);
    return 1;
}

int check_color(PtCell *c, bool allow_off, const char **fragment) {
    // Static because the caller gets a bare pointer into it after this function has returned. The
    // next undefined color name overwrites the text, so a fragment must be used or copied before
    // another color is checked.
    static std::string message;  // the one formatted fragment
    if (!is_symbol(c)) {
        set_fragment(fragment, NOT_COLOR);
        return 0;
    }
    // Tested ahead of the lookup, so "off" wins over a color of that name. Its -1 cannot collide
    // with a color, whose index is 0 or more.
    if (allow_off && std::strcmp(c->text, "off") == 0) {
        to_keyword(c, -1);
        return 1;
    }
    // The lookup reports the window it searched counting from 0; the message counts from 1.
    int window = 0;
    int index = lookups.color_index ? lookups.color_index(c->text, &window) : -1;
    if (index < 0) {
        message = std::string("is not a color symbol. The color name \"") + c->text +
                  "\" is not defined in window " + std::to_string(window + 1) + ".";
        set_fragment(fragment, message.c_str());
        return 0;
    }
    to_keyword(c, index);
    return 1;
}

// Letter i sets bit i when it is 'n' and leaves it clear when it is 'p': "ppp" gives 0, "pn" gives
// 2 and "npn" gives 1 + 4 = 5. A missing third letter counts as 'p', so "pn" and "pnp" give the
// same octant.
int check_octant(PtCell *c, const char **fragment) {
    // A cell that is no symbol gets length 0, which fails the length test, so its text is never
    // read.
    size_t n = is_symbol(c) ? std::strlen(c->text) : 0;
    int octant = 0;
    bool ok = n == 2 || n == 3;
    for (size_t i = 0; ok && i < n; ++i) {
        if (c->text[i] == 'n')
            octant |= 1 << i;
        else if (c->text[i] != 'p')
            ok = false;
    }
    if (!ok) {
        set_fragment(fragment, "is not a symmetry octant specifier");
        return 0;
    }
    to_keyword(c, octant);
    return 1;
}

// A cell that is already a curve is checked by its index and left alone, so this check can be
// repeated on a converted cell. Other cells are looked up by their text and turned into a curve
// cell.
int check_curve(PtCell *c, const char **fragment) {
    if (c && c->type == CURVE_NODE) {
        if (lookups.curve_exists && lookups.curve_exists(c->ivalue)) return 1;
        set_fragment(fragment, "is not a defined curve");
        return 0;
    }
    if (c && lookups.curve_label_used && lookups.curve_label_used(c->text)) {
        // Called on the strength of curve_label_used alone, so whoever installs that lookup has to
        // install find_curve with it.
        int index = lookups.find_curve(c->text);
        c->type = CURVE_NODE;
        c->ivalue = index;
        c->value = index;
        return 1;
    }
    set_fragment(fragment, "is not a 1-d curve");
    return 0;
}

// Checks every element of a list value with code; the first refusal's
// fragment (or, when all pass, the first notice) is passed on.
int check_elements(PtCell *list, int code, const char **fragment) {
    const char *notice = nullptr;
    // Elements are converted in place as the loop goes. After a refusal the ones before the
    // refused element stay converted.
    for (PtCell *a = pt_call_args(list); a; a = a->cdr) {
        const char *f = nullptr;
        if (!pt_assert_type(a->car, code, &f)) {
            set_fragment(fragment, f);
            return 0;
        }
        if (!notice) notice = f;
    }
    set_fragment(fragment, notice);
    return 1;
}

// Even positions, counted from 0, take a positive integer and odd ones a color. In a list of 3,
// red, 5, off the 3 and 5 stay numbers, red becomes its color index and off becomes -1.
int check_pairs(PtCell *list, const char **fragment) {
    const char *notice = nullptr;
    int i = 0;
    for (PtCell *a = pt_call_args(list); a; a = a->cdr, ++i) {
        const char *f = nullptr;
        if (!pt_assert_type(a->car, i % 2 == 0 ? ARGTYPE_POSITIVE_INTEGER : ARGTYPE_COLOR_INDEX, &f)) {
            set_fragment(fragment, f);
            return 0;
        }
        if (!notice) notice = f;
    }
    set_fragment(fragment, notice);
    return 1;
}

}  // namespace

// Checks the cell against code and, for many codes, converts it in place. The result is 1 for
// accepted and 0 for refused; the list codes come back here for each element. The fragment is
// cleared first, so after a 1 it is either null or a notice.
int pt_assert_type(PtCell *c, int code, const char **fragment) {
    set_fragment(fragment, nullptr);
    switch (code) {
    case ARGTYPE_ANY:
        return 1;
    case ARGTYPE_INTEGER:
        return check_integer(c, fragment);
    case ARGTYPE_SYMBOL:
        if (is_symbol(c)) return 1;
        set_fragment(fragment, "is not a symbol");
        return 0;
    case ARGTYPE_NUMBER:
        if (is_number(c)) return 1;
        set_fragment(fragment, NOT_NUMBER);
        return 0;
    case ARGTYPE_BOOLEAN:
        return check_boolean(c, fragment);
    case ARGTYPE_LINE_STYLE:
        return keyword(c, LINE_STYLES, "is not a line style", "is not a line style symbol", fragment);
    case ARGTYPE_COLOR:
        return check_color(c, false, fragment);
    case ARGTYPE_COLOR_OR_OFF:
        return check_color(c, true, fragment);
    case ARGTYPE_PC_TYPE:
        return keyword(c, PC_TYPES, "is not a pc type", "is not a pc type symbol", fragment);
    case ARGTYPE_PLOT:
        return keyword(c, PLOTS, "is not a plot symbol", fragment);
    case ARGTYPE_STREAM_METHOD:
        return keyword(c, STREAM_METHODS, "is not a stream method", fragment);
    case ARGTYPE_SURFACE_TYPE:
        return keyword(c, SURFACE_TYPES, "is not a surface type", fragment);
    case ARGTYPE_HJUST:
        return keyword(c, HJUSTS, "is not an hjust symbol", fragment);
    case ARGTYPE_VJUST:
        return keyword(c, VJUSTS, "is not a vjust symbol", fragment);
    case ARGTYPE_RESET:
        return keyword(c, RESETS, "is not a reset symbol", fragment);
    case ARGTYPE_PLOT_OR_RESET:
        // The first try leaves the cell a symbol when it fails, so the second can still match. The
        // two tables share no word and no id, so the resulting number alone tells a plot from a
        // reset.
        if (keyword(c, PLOTS, "", nullptr) || keyword(c, RESETS, "", nullptr)) return 1;
        set_fragment(fragment, "is not a plot or reset symbol");
        return 0;
    case ARGTYPE_SHOW:
        return keyword(c, SHOWS, "is not a show symbol", fragment);
    case ARGTYPE_PLOT_OR_SHOW:
        // PLOTS and SHOWS share no word and no id either; a new entry in one must keep clear of
        // the other.
        if (keyword(c, PLOTS, "", nullptr) || keyword(c, SHOWS, "", nullptr)) return 1;
        set_fragment(fragment, "is not a plot or show symbol");
        return 0;
    case ARGTYPE_REFLECT:
        return keyword(c, REFLECTS, "is not a reflect symbol", fragment);
    case ARGTYPE_SMAT_TYPE:
        return keyword(c, SMAT_TYPES, "is not a valid type for smat", fragment);
    case ARGTYPE_WINMODE:
        return keyword(c, WINMODES, "is not a win mode", fragment);
    case ARGTYPE_OCTANT:
        return check_octant(c, fragment);
    case ARGTYPE_LINE_THICKNESS:
        // Fractions pass unrounded: 2.5 is accepted and stays 2.5.
        if (is_number(c) && c->value >= 1 && c->value <= 4) return 1;
        set_fragment(fragment, "is not a valid line thickness");
        return 0;
    case ARGTYPE_REFLECTP:
        return keyword(c, REFLECTPS, "is not a reflectp symbol", fragment);
    case ARGTYPE_NUMBER_OR_LIST:
        if (pt_is_list(c)) return check_elements(c, ARGTYPE_NUMBER, fragment);
        if (is_number(c)) return 1;
        set_fragment(fragment, "is not a number or list of numbers");
        return 0;
    case ARGTYPE_INTEGER_OR_LIST:
        if (pt_is_list(c)) return check_elements(c, ARGTYPE_INTEGER, fragment);
        // Tested here although check_integer does so too, so that a cell that is neither number
        // nor list gets the fragment naming both forms.
        if (is_number(c)) return check_integer(c, fragment);
        set_fragment(fragment, "is not an integer or list of integers");
        return 0;
    case ARGTYPE_LIST_OF_LISTS:
        // An element may be a plain integer as well as a list of integers, so 1, (2, 3) passes. A
        // third level of nesting does not, since the inner lists take integers only.
        if (pt_is_list(c)) return check_elements(c, ARGTYPE_INTEGER_OR_LIST, fragment);
        set_fragment(fragment, "is not a list of lists");
        return 0;
    case ARGTYPE_DEFVAR:
        if (c && (c->type == EXPR_NODE || c->type == NUM_NODE || c->type == SYM_NODE)) return 1;
        set_fragment(fragment, "is not a defvar expression");
        return 0;
    case ARGTYPE_CURVE:
        return check_curve(c, fragment);
    case ARGTYPE_CURVES:
        if (pt_is_list(c)) {
            // All labels are tested before any cell is converted, so a refused list is left wholly
            // unchanged.
            for (PtCell *a = pt_call_args(c); a; a = a->cdr) {
                if (!a->car || !lookups.is_curve_label || !lookups.is_curve_label(a->car->text)) {
                    set_fragment(fragment, "is not a list of curves");
                    return 0;
                }
            }
            // The verdict is dropped on purpose of the loop above having accepted the labels: an
            // element check_curve cannot resolve stays as it is, and the list still passes.
            for (PtCell *a = pt_call_args(c); a; a = a->cdr) check_curve(a->car, nullptr);
            return 1;
        }
        if (check_curve(c, nullptr)) return 1;
        set_fragment(fragment, "is not a curve or list of curve names");
        return 0;
    case ARGTYPE_FILL_TYPE:
        return keyword(c, FILL_TYPES, "is not a fill type", "is not a plot fill type symbol", fragment);
    case ARGTYPE_POSITIVE_INTEGER:
        // Rounding comes before the range test: 0.6 becomes 1 and passes, while 0.4 becomes 0 and
        // is refused. The refusal replaces the rounding notice.
        if (!check_integer(c, fragment)) return 0;
        if (c->ivalue >= 1) return 1;
        set_fragment(fragment, "is not an integer greater than zero");
        return 0;
    case ARGTYPE_COLOR_INDEX: {
        // Kept apart so that a number too large for an integer does not leave its own reason
        // behind: it falls through to check_color and is refused as no color symbol.
        const char *f = nullptr;
        if (is_number(c) && check_integer(c, &f)) {
            set_fragment(fragment, f);
            // A written -1 is refused here, while the word "off" reaches check_color below and
            // becomes -1.
            if (c->ivalue >= 0 && c->ivalue <= 31) return 1;
            set_fragment(fragment, "is not a valid color index");
            return 0;
        }
        return check_color(c, true, fragment);
    }
    case ARGTYPE_COLOR_PAIRS:
        if (pt_is_list(c)) return check_pairs(c, fragment);
        set_fragment(fragment, "is not a list of integer>0/color");
        return 0;
    case ARGTYPE_NUMBER_OR_CENTER:
        if (is_number(c)) return 1;
        if (is_symbol(c) && std::strcmp(c->text, "center") == 0) {
            c->type = NUM_NODE;
            // Only value carries the marker for "center"; ivalue is not set, so readers of this
            // code's result must use value.
            c->value = ARGTYPE_CENTER_VALUE;
            return 1;
        }
        set_fragment(fragment, NOT_NUMBER);
        return 0;
    case ARGTYPE_CENTER_LIST:
        if (pt_is_list(c)) return check_elements(c, ARGTYPE_NUMBER_OR_CENTER, fragment);
        // Anything that is not a list passes unchecked and unchanged, so the caller has to deal
        // with such a cell itself.
        return 1;
    default:
        ErrorMsgf("internal error: unknown argument type ARGTYPE_%d", code);
        set_fragment(fragment, "has an unknown argument type");
        return 0;
    }
}

// Null members leave the installed lookup as it is, so different callers can each supply their own
// part. A lookup can be replaced this way but not removed.
void pt_set_arg_lookups(const ArgLookups &l) {
    if (l.color_index) lookups.color_index = l.color_index;
    if (l.curve_exists) lookups.curve_exists = l.curve_exists;
    if (l.curve_label_used) lookups.curve_label_used = l.curve_label_used;
    if (l.is_curve_label) lookups.is_curve_label = l.is_curve_label;
    if (l.find_curve) lookups.find_curve = l.find_curve;
}
