// The curve table: entries, labels, the colour cycle and ordering by x.
#include "engine/curves/curves.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/link_lines.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/display.h"

// An entry is in use exactly while its npts is above zero. The searches, loops and checks here go
// by that alone, so npts has to be set together with the arrays and cleared together with them.
Curve dataset[CURVE_LIMIT];
// Nothing in this file reads or resets this counter, and init_curves leaves it as it is.
int data_id = 1;

namespace {

// CurveLabels[0] is "NoName", the text of mark -1; label m is CurveLabels[m + 1].
std::vector<std::string> CurveLabels;
// label_marks[m] is 1 while a curve holds label m and 0 when the label is free. next_mark sets it
// and free_curve takes it back.
int label_marks[CURVE_LIMIT];
// Where find_free_curve starts looking. It moves past each entry handed out, so a freed entry is
// not reused at once while later ones are free.
int free_cursor = 0;
int color_counter = 0;

// A shorter label sorts first; equal lengths compare case-insensitively.
int label_compare(const char *a, const char *b) {
    // Length decides first, so "Z" comes before "AA", which plain alphabetical order would
    // reverse.
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return la < lb ? -1 : 1;
    for (size_t i = 0; i < la; ++i) {
        // tolower is undefined for negative values, so a char that may be signed goes through
        // unsigned char first.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// Counts in letters: A to Z, then AA, AB and so on, until there are CURVE_LIMIT labels. The
// finished list has to be ordered by label_compare, since label_index searches it by halving and
// the position found is the mark itself.
void build_labels() {
    CurveLabels.assign(1, "NoName");
    std::vector<int> digits(1, 0);
    std::vector<std::string> labels;
    for (int n = 0; n < CURVE_LIMIT; ++n) {
        std::string label;
        for (int d : digits) label += static_cast<char>('A' + d);
        labels.push_back(label);
        size_t i = digits.size();
        for (;;) {
            // The carry ran off the left end, so the label grows by one letter: after "Z" the
            // digits become {0, 0}, which is "AA".
            if (i == 0) {
                digits.assign(digits.size() + 1, 0);
                break;
            }
            // Steps the last letter and carries leftwards: after "AZ" the last digit reaches 26
            // and goes back to 0, then the first becomes 1, giving "BA".
            if (++digits[--i] < 26) break;
            digits[i] = 0;
        }
    }
    std::sort(labels.begin(), labels.end(),
              [](const std::string &a, const std::string &b) { return label_compare(a.c_str(), b.c_str()) < 0; });
    CurveLabels.insert(CurveLabels.end(), labels.begin(), labels.end());
}

// Label index of the text, or -1.
int label_index(const char *text) {
    if (!text || !*text) return -1;
    if (CurveLabels.empty()) build_labels();
    // lo and hi are marks, not positions in CurveLabels, hence the + 1 below. It keeps "NoName"
    // out of the search, so that text cannot match through entry 0.
    int lo = 0, hi = CURVE_LIMIT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = label_compare(text, CurveLabels[static_cast<size_t>(mid) + 1].c_str());
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// A copy of the text; std::bad_alloc when memory runs out.
char *dup_text(const char *text) {
    // A null text becomes an empty string, so the result can be freed like any other copy.
    char *copy = strdup(text ? text : "");
    if (!copy) throw std::bad_alloc();
    return copy;
}

// A copy of n values (one value's room for none), or none when memory
// runs out.
double *copy_array(const double *values, int n) {
    // Room for at least one value is asked for because malloc(0) may return null, which the caller
    // would take for a lack of memory.
    double *a = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(std::max(n, 1))));
    if (a && n > 0) std::memcpy(a, values, sizeof(double) * static_cast<size_t>(n));
    return a;
}

// What an entry takes, made before the entry is touched, so that a
// command that runs out of memory leaves the table as it was: its name
// (none when name_wanted is false) and its arrays, copied or taken over.
// When memory runs out it throws std::bad_alloc holding nothing: the
// copies, the name and arrays handed over are freed.
struct EntryParts {
    char *name = nullptr;
    double *x = nullptr, *y = nullptr;
};

// With copy zero the entry takes over x and y themselves, so they must come from malloc. They are
// then freed here even when it is only the name that could not be copied.
EntryParts make_parts(bool name_wanted, const char *name, int npts, double *x, double *y, int copy) {
    EntryParts p;
    bool ok = true;
    if (name_wanted) ok = (p.name = strdup(name ? name : "")) != nullptr;
    if (copy) {
        // Once one step fails, the && skips the later copies. Their pointers stay null, and free
        // ignores null in the clean-up below.
        ok = ok && (p.x = copy_array(x, npts)) != nullptr;
        ok = ok && (p.y = copy_array(y, npts)) != nullptr;
    } else {
        p.x = x;
        p.y = y;
    }
    if (!ok) {
        std::free(p.name);
        std::free(p.x);
        std::free(p.y);
        throw std::bad_alloc();
    }
    return p;
}

bool in_use(int index) { return index >= 0 && index < CURVE_LIMIT && dataset[index].npts > 0; }

// The checks every creator makes before it takes an entry.
int reserve_entry(int npts, double *x, double *y, int copy) {
    // The count is tested first, so a request without points neither moves free_cursor nor reports
    // a full table.
    int index = npts > 0 ? find_free_curve() : -1;
    if (npts <= 0) ErrorMsg("a curve with no points cannot be made");
    // A caller that hands its arrays over (copy zero) has given them up even on failure, so they
    // are freed here. With copy set they remain the caller's.
    if (index < 0 && !copy) {
        std::free(x);
        std::free(y);
    }
    return index;
}

// Setting npts is what turns a reserved entry into one in use, so this comes last in the creators,
// after the other fields are filled. It overwrites xp and yp without freeing them.
void set_points(Curve &c, int npts, const EntryParts &p) {
    c.npts = npts;
    c.xp = p.x;
    c.yp = p.y;
    curve_extents(c.xp, c.yp, npts, &c.xmin, &c.xmax, &c.ymin, &c.ymax);
}

}  // namespace

void init_curves() {
    // Curves are released through free_curve before the entries are reset, because the reset would
    // lose their pointers.
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (dataset[i].npts > 0) free_curve(i);
    for (Curve &c : dataset) c = Curve();
    if (CurveLabels.empty()) build_labels();  // the labels never change
    std::fill(std::begin(label_marks), std::end(label_marks), 0);
    free_cursor = 0;
    color_counter = 0;
}

int find_free_curve() {
    for (int n = 0; n < CURVE_LIMIT; ++n) {
        // The search wraps round, so each entry is tried once from free_cursor on. The entry
        // returned still counts as free until set_points gives it a point count.
        int i = (free_cursor + n) % CURVE_LIMIT;
        if (dataset[i].npts == 0) {
            free_cursor = (i + 1) % CURVE_LIMIT;
            return i;
        }
    }
    ErrorMsgf("too many curves (limit %d)", CURVE_LIMIT);
    return -1;
}

// Takes the lowest free label, unlike find_free_curve, so a label given back is the next one used
// if no lower one is free. A curve's mark and its index in dataset therefore drift apart.
int next_mark() {
    for (int m = 0; m < CURVE_LIMIT; ++m) {
        if (label_marks[m] == 0) {
            label_marks[m] = 1;
            return m;
        }
    }
    FatalMsg("curve labels ran out before the curve entries");
}

// Runs from 2 to CURVE_COLOR_CYCLE + 1 and starts again, so colours 0 and 1 are never handed out
// here.
int next_curve_color() { return (color_counter++ % CURVE_COLOR_CYCLE) + 2; }

int create_curve(int npts, double *x, double *y, const char *name, int copy, int announce) {
    int index = reserve_entry(npts, x, y, copy);
    if (index < 0) return -1;
    // Everything that can throw for lack of memory in building the parts happens before the entry
    // is touched and before a label is taken, so a failure leaves neither half used.
    const EntryParts parts = make_parts(true, name, npts, x, y, copy);
    Curve &c = dataset[index];
    c = Curve();
    c.mark = next_mark();
    c.name = parts.name;
    c.window = GetActiveDisplay();
    c.width = 1;
    c.style = 1;
    c.color = -1;
    // The active window's curve options replace the defaults set above. Without options, the
    // colour stays -1 and is picked from the cycle below, as it is when the options themselves
    // hold -1.
    if (const auto *o = static_cast<const CurveOptions *>(GetPlotOptions(c.window, PLOT_CURVE))) {
        c.color = o->color;
        c.width = static_cast<int>(o->thick);
        c.style = o->style;
        c.marker = o->label;
        c.legend = o->legend;
    }
    if (c.color == -1) c.color = next_curve_color();
    set_points(c, npts, parts);
    if (announce) announce_curve(index, 0);
    return index;
}

int create_menu_curve(int npts, const double *x, const double *y, const char *name) {
    int index = reserve_entry(npts, nullptr, nullptr, 1);
    if (index < 0) return -1;
    // The const_cast only fits the shared signature: with copy set, make_parts reads the arrays
    // and neither keeps nor frees them.
    const EntryParts parts = make_parts(true, name, npts, const_cast<double *>(x), const_cast<double *>(y), 1);
    Curve &c = dataset[index];
    c = Curve();
    // Mark -1 means the curve takes no label, so find_curve cannot reach it and
    // delete_window_curves passes over it.
    c.mark = -1;
    c.name = parts.name;
    c.color = next_curve_color();
    c.width = 1;
    c.style = 1;
    c.window = GetActiveDisplay();
    set_points(c, npts, parts);
    return index;
}

int copy_curve(int index) {
    if (!in_use(index)) return -1;
    int n = find_free_curve();
    if (n < 0) return -1;
    // The source is in use and the new entry was free, so the two differ, and resetting c cannot
    // disturb s.
    const Curve &s = dataset[index];
    const EntryParts parts = make_parts(true, s.name, s.npts, s.xp, s.yp, 1);
    Curve &c = dataset[n];
    c = Curve();
    c.mark = next_mark();
    c.name = parts.name;
    // The copy gets its own label and colour and plain width and style in the active window. Only
    // the name, points, marker and legend come from the source.
    c.color = next_curve_color();
    c.width = 1;
    c.style = 1;
    c.window = GetActiveDisplay();
    c.marker = s.marker;
    c.legend = s.legend;
    set_points(c, s.npts, parts);
    return n;
}

int recreate_curve(int index, int npts, double *x, double *y, const char *, int copy) {
    if (!in_use(index) || npts <= 0) {
        if (npts <= 0) ErrorMsg("a curve with no points cannot be made");
        if (!copy) {
            std::free(x);
            std::free(y);
        }
        return -1;
    }
    // New arrays are copied before the old ones are freed, so with copy set the input may be the
    // curve's own points. Label, name, colour and source file are kept.
    const EntryParts parts = make_parts(false, nullptr, npts, x, y, copy);
    Curve &c = dataset[index];
    std::free(c.xp);
    std::free(c.yp);
    set_points(c, npts, parts);
    return index;
}

void free_curve(int index) {
    if (index < 0 || index >= CURVE_LIMIT) return;
    Curve &c = dataset[index];
    std::free(c.xp);
    std::free(c.yp);
    std::free(c.name);
    std::free(c.file);
    // Gives the label back for next_mark to reuse. A curve with mark -1 holds none, so the range
    // test skips it.
    if (c.mark >= 0 && c.mark < CURVE_LIMIT && label_marks[c.mark] > 0) --label_marks[c.mark];
    c = Curve();
}

void delete_window_curves(int window) {
    for (int i = 0; i < CURVE_LIMIT; ++i) {
        const Curve &c = dataset[i];
        // A negative window stands for all windows. Curves without a label survive either way.
        if (c.npts > 0 && c.mark >= 0 && (window < 0 || c.window == window)) free_curve(i);
    }
}

void remove_marked_curves(int window) {
    for (int i = 0; i < CURVE_LIMIT; ++i) {
        const Curve &c = dataset[i];
        // Unlike delete_window_curves this does not look at the mark, so a curve without a label
        // goes too if it has the removal colour.
        if (c.npts > 0 && c.color == CURVE_COLOR_REMOVE && (window < 0 || c.window == window)) free_curve(i);
    }
}

int set_curve_shown(const char *label, int flag) {
    int index = find_curve(label);
    if (index < 0 || (flag != 0 && flag != 1)) return -1;
    // Hiding overwrites the colour, so a curve shown again takes the next one from the cycle and
    // not the one it had.
    dataset[index].color = flag ? next_curve_color() : CURVE_COLOR_HIDDEN;
    return 0;
}

namespace {
// Shared body of the colour, style and width setters: stores the value unchecked and returns the
// one it replaced, or -1 for an entry not in use.
int set_field(int index, int Curve::*field, int value) {
    if (!in_use(index)) return -1;
    int previous = dataset[index].*field;
    dataset[index].*field = value;
    return previous;
}
}  // namespace

int set_curve_color(int index, int color) { return set_field(index, &Curve::color, color); }
int set_curve_style(int index, int style) { return set_field(index, &Curve::style, style); }
int set_curve_width(int index, int width) { return set_field(index, &Curve::width, width); }
int get_curve_color(int index) { return in_use(index) ? dataset[index].color : -1; }

int set_curve_source(int index, const char *file, float time, int cycle) {
    if (!in_use(index)) return -1;
    Curve &c = dataset[index];
    // The copy is made before the old name is freed, so a failure keeps the old source and file
    // may even be c.file itself. A null file clears the name.
    char *copy = file ? dup_text(file) : nullptr;
    if (file && !copy) throw std::bad_alloc();
    std::free(c.file);
    c.file = copy;
    c.time = time;
    c.cycle = cycle;
    return 0;
}

int announce_curve(int index, int lineout) {
    if (!in_use(index)) return -1;
    // Without a front end there is nobody to tell, so this counts as success and prints nothing.
    if (!GetFrontEndMode()) return 0;
    const Curve &c = dataset[index];
    // Held in a string of its own because ColorIndexName may return a static buffer that its next
    // call overwrites.
    std::string colour = ColorIndexName(c.color);
    // The file's name is never written raw into a line the front end reads.
    std::printf(LINK_ADDPLOT_CURVE, c.window + 1, curve_mark_text(c.mark), colour.c_str(),
                LineStyleName(c.style), c.width, c.marker, c.legend, lineout == 1 ? 1 : 0,
                c.file ? ShownText(c.file).c_str() : "(unknown)");
    // Flushed at once, as output to a pipe is usually buffered and the front end would otherwise
    // see the line late.
    std::fflush(stdout);
    return 0;
}

int curve_label_used(const char *text) {
    int m = label_index(text);
    return m < 0 ? 0 : label_marks[m];
}

// Tells only whether the text is one of the labels, in either case of letters; curve_label_used
// tells whether a curve holds it.
int is_curve_label(const char *text) { return label_index(text) >= 0 ? 1 : 0; }

int find_curve(const char *text) {
    int m = label_index(text);
    if (m < 0) return -1;
    // A mark says nothing about the place in the table, so the entries are scanned for it.
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (dataset[i].npts > 0 && dataset[i].mark == m) return i;
    return -1;
}

int curve_exists(int index) { return in_use(index) ? 1 : 0; }

const char *curve_label(int index) {
    // A curve without a label gives null here, while curve_mark_text would give "NoName" for the
    // same mark.
    if (!in_use(index) || dataset[index].mark < 0) return nullptr;
    return curve_mark_text(dataset[index].mark);
}

const char *curve_mark_text(int mark) {
    if (CurveLabels.empty()) build_labels();
    // Marks out of range read as -1 and so give "NoName"; mark 0 gives CurveLabels[1], which is
    // "A".
    if (mark < -1 || mark >= CURVE_LIMIT) mark = -1;
    return CurveLabels[static_cast<size_t>(mark + 1)].c_str();
}

void value_range(const double *values, int n, double *min, double *max) {
    // The range starts from the first value, so that values lying wholly
    // beyond the sentinels keep their own ends; only a curve without
    // values (or with none but NaN, which is passed over) gets the
    // sentinels.
    double lo = CURVE_HUGE, hi = -CURVE_HUGE;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        if (std::isnan(v)) continue;
        // The first value that is not NaN sets both ends: for NaN, 3, 1 the range is 3 to 3 and
        // then 1 to 3.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    *min = lo;
    *max = hi;
}

void curve_extents(const double *x, const double *y, int n, double *xmin, double *xmax, double *ymin,
                   double *ymax) {
    // No points give a range of zeros and not the sentinels value_range would leave.
    if (n <= 0) {
        *xmin = *xmax = *ymin = *ymax = 0;
        return;
    }
    value_range(x, n, xmin, xmax);
    value_range(y, n, ymin, ymax);
}

void sort_curve_by_x(int index) {
    if (!in_use(index)) return;
    Curve &c = dataset[index];
    // The points move as pairs; equal x keep no particular order.
    std::vector<std::pair<double, double>> p(static_cast<size_t>(c.npts));
    for (int i = 0; i < c.npts; ++i) p[static_cast<size_t>(i)] = {c.xp[i], c.yp[i]};
    // The sort is stable, so points of equal x stay in the order they had. The extents need no
    // update, since the same values are only rearranged.
    std::stable_sort(p.begin(), p.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int i = 0; i < c.npts; ++i) {
        c.xp[i] = p[static_cast<size_t>(i)].first;
        c.yp[i] = p[static_cast<size_t>(i)].second;
    }
}

void sort_curve_if_unsorted(const double *x, int n, int index) {
    for (int i = 0; i + 1 < n; ++i) {
        // Equal neighbours do not count as unsorted. The x tested is the caller's, while the sort
        // works on the curve's own arrays.
        if (x[i] > x[i + 1]) {
            sort_curve_by_x(index);
            return;
        }
    }
}

const char *ColorIndexName(int color) {
    static const char *const BASIC[] = {"black", "white",   "red",    "green",  "blue", "cyan",
                                        "magenta", "yellow", "orange", "violet", "grey"};
    // Shared by all calls, so a number returned from here lasts only until the next call that
    // formats one; the fixed names last for good.
    static char number[16];
    if (color == -1) return "off";
    if (color >= 0 && color <= 10) return BASIC[color];
    std::snprintf(number, sizeof number, "%d", color);
    return number;
}

const char *LineStyleName(int style) {
    switch (style) {
    case 1: return "solid";
    case 2: return "dash";
    case 3: return "dot";
    case 4: return "dotdash";
    default: return "stlyenotfound";
    }
}
