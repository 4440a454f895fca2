// Reference lines (plots drawn in a data window), reference plots (the
// distance curves that follow them in an output window), the per-window
// cache of line-out data, and the choice of the output window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/link_lines.h"
#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/curves/lineout.h"
#include "engine/data/expr.h"
#include "engine/operators/matsel3d.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_locate.h"
#include "engine/operators/meshops.h"
#include "engine/plots/annot.h"
#include "engine/lang/parse.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// The number of data sets kept for each window. The slots are used as a ring: once they are full,
// storing another data set replaces the oldest entry.
constexpr int CACHE_SLOTS = 16;
// Put in place of the name of a line that could not be drawn or had no variable to follow, so that
// later lookups by its old name no longer find it.
constexpr const char *DEAD_NAME = "\b\b\b";
constexpr const char *NO_VARIABLE =
    "You must select a plot so Korvex will know which variable to use for the distance operation.";

// One cached data set: the variable it was read for, the material and
// species selection it was made with and the stamp of the data read.
struct CacheEntry {
    // Owned by the cache. Callers of GetDistData borrow this pointer and must not free it.
    MWD *data = nullptr;
    std::string name, selection;
    WindowDataStamp stamp{};
};
struct LineoutCache {
    // Counts the data sets stored since the cache was last emptied, not the slots in use, so it
    // can pass CACHE_SLOTS. Readers limit it with std::min before using it as a bound.
    int count = 0;
    CacheEntry slots[CACHE_SLOTS];
};

LineoutCache caches[MAX_DISPLAYS];
// Windows whose curves changed and that still wait to be redrawn by UpdateRefWindows.
bool marks[MAX_DISPLAYS];
int name_counter = 1;
// Counts the lines that were given an automatic colour. It runs across the windows, so lines drawn
// in different windows also take successive colours.
int color_counter = 0;
int inform = 1;
// Set while existing lines are drawn again. PlotReferenceLine then leaves the curves alone if the
// data they came from is still current.
int replotting = 0;

// The field must have room for NAME_LEN characters. Longer text is cut to NAME_LEN - 1 characters
// and always terminated, and null gives an empty name.
void copy_name(char *field, const char *text) {
    std::snprintf(field, NAME_LEN, "%s", text ? text : "");
}

// Gives the part after the last slash: "/run/a/plot.dat" becomes "plot.dat", and a path without a
// slash comes back whole.
std::string base_name(const char *path) {
    if (!path) return "";
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The window's material and species selection as text, the part of the
// cache key that tells data sets of one variable apart.
std::string selection_key(int window) {
    std::string key;
    int count = 0;
    const DisplayDBState *db = GetDisplayDBState(window);
    if (!db) return key;
    // Materials 1 and 3 give " 1 3", and all materials give "all". Numbers are added in stored
    // order, so the same set in another order makes another key, which costs a second read but
    // never mixes up data.
    key = db->allmats ? "all" : "";
    if (!db->allmats)
        for (int m : db->mats) key += " " + std::to_string(m);
    (void)count;
    // Each material with a species choice adds its own part: material 2 with all species adds
    // "|2:all", with species 1 and 4 it adds "|2: 1 4". The size checks allow allspecies and
    // speclists to be shorter than specmats.
    for (size_t i = 0; i < db->specmats.size(); ++i) {
        key += "|" + std::to_string(db->specmats[i]) + ":";
        if (i < db->allspecies.size() && db->allspecies[i]) key += "all";
        if (i < db->speclists.size())
            for (int s : db->speclists[i]) key += " " + std::to_string(s);
    }
    return key;
}

// Tells whether another slot holds the same data pointer. Replacing one entry must not free data
// that another entry still hands out.
bool shared_elsewhere(const LineoutCache &c, int slot) {
    for (int k = 0; k < CACHE_SLOTS; ++k)
        if (k != slot && c.slots[k].data == c.slots[slot].data) return true;
    return false;
}

// A hit needs both the same variable and the same selection text. Staleness is not tested here, so
// drop_stale_dist_data has to run first.
MWD *find_dist_data(int window, const char *variable, const std::string &key) {
    const LineoutCache &c = caches[window];
    for (int k = 0; k < std::min(c.count, CACHE_SLOTS); ++k)
        if (c.slots[k].data && c.slots[k].name == variable && c.slots[k].selection == key) return c.slots[k].data;
    return nullptr;
}

// Takes ownership of data. The entry it overwrites may be one that a caller still has a pointer
// to, so borrowed pointers should not be kept across further GetDistData calls.
void store_dist_data(int window, MWD *data, const char *variable, const std::string &key, unsigned long sources) {
    LineoutCache &c = caches[window];
    // With 16 slots, the first data set goes to slot 0 and the seventeenth, stored when count is
    // 16, goes to slot 0 again.
    int slot = c.count % CACHE_SLOTS;
    CacheEntry &e = c.slots[slot];
    if (e.data && !shared_elsewhere(c, slot)) MWD_Free(e.data);
    e.data = data;
    e.name = variable;
    e.selection = key;
    GetWindowDataStamp(window, sources, &e.stamp);
    ++c.count;
}

// The stamp of a data set GetDistData gave; none for another.
WindowDataStamp dist_data_stamp(int window, const MWD *data) {
    const LineoutCache &c = caches[window];
    for (int k = 0; k < std::min(c.count, CACHE_SLOTS); ++k)
        if (c.slots[k].data == data) return c.slots[k].stamp;
    return WindowDataStamp();
}

// Data sets whose stamp no longer holds are not the data the window
// shows: a definition changed, a file the data came from changed on disk.
void drop_stale_dist_data(int window) {
    const LineoutCache &c = caches[window];
    for (int k = 0; k < std::min(c.count, CACHE_SLOTS); ++k)
        if (c.slots[k].data && !WindowDataCurrent(window, c.slots[k].stamp)) {
            // One stale entry empties the whole cache of the window, entries that are still
            // current included. Every data pointer obtained earlier for this window is invalid
            // after that.
            FreeRefCache(window);
            return;
        }
}

// The first refl plot of that name, in slots 0..25 and list order.
PlotNode *find_ref_line(const char *name, int *window) {
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        if (!DisplayExists(slot)) continue;
        for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
            if (p->type == PLOT_REFL && std::strcmp(p->options.refl.name, name) == 0) {
                *window = slot;
                return p;
            }
        }
    }
    return nullptr;
}

int reference_line_data(int window, const RefLineAtts &atts, MWD **data);

// A reference line's ends in coordinates from origin (a far slice's data
// has its coordinates from its own, the line's drawing from the plot's),
// worked out in double.
struct PlaneEnds {
    double x1, y1, x2, y2;
};
// The origin is subtracted before anything is narrowed to float. Floats near 1e8 are 8 apart, so
// ends at 1e8 and 1e8 + 3 would fall together, while from an origin of 1e8 they become 0 and 3.
PlaneEnds plane_ends(const RefLineAtts &a, const double *o) {
    return {a.x1 - o[0], a.y1 - o[1], a.x2 - o[0], a.y2 - o[1]};
}

// The world point a line-out's data has its coordinates from.
void data_origin(const MWD *d, double o[2]) {
    o[0] = d && d->origin_set ? d->origin[0] : 0;
    o[1] = d && d->origin_set ? d->origin[1] : 0;
}

// The end nodes of a line over a curvilinear mesh whose end points lie
// outside it: of the zones the line crosses, the first corners nearest to
// each end point.
bool closest_intersecting_nodes(const DBquadmesh *m, const PlaneEnds &a, int *i1, int *j1, int *i2, int *j2) {
    const float *X = static_cast<const float *>(m->coords[0]), *Y = static_cast<const float *>(m->coords[1]);
    const int nx = m->dims[0];
    // The side of the line, measured from its first end.
    const double A = a.y2 - a.y1, B = -(a.x2 - a.x1);
    // A negative distance means that no zone has been found yet. Both are set at the first crossed
    // zone, so testing best1 alone at the end is enough.
    double best1 = -1, best2 = -1;
    for (int j = m->min_index[1]; j < m->max_index[1]; ++j)
        for (int i = m->min_index[0]; i < m->max_index[0]; ++i) {
            const int n[4] = {i + j * nx, i + 1 + j * nx, i + 1 + (j + 1) * nx, i + (j + 1) * nx};
            int above = 0;
            for (int c : n) above += A * (X[c] - a.x1) + B * (Y[c] - a.y1) >= 0 ? 1 : 0;
            // Corners on both sides mean that the line passes through the zone; 0 or 4 on the same
            // side mean it does not. The test uses the endless line through the two ends, not just
            // the stretch between them.
            if (above == 0 || above == 4) continue;
            // Only the lower-index corner of the zone is measured. The strict comparison below
            // keeps the first of equally near zones in row order.
            const double d1 = std::hypot(X[n[0]] - a.x1, Y[n[0]] - a.y1), d2 = std::hypot(X[n[0]] - a.x2, Y[n[0]] - a.y2);
            if (best1 < 0 || d1 < best1) best1 = d1, *i1 = i, *j1 = j;
            if (best2 < 0 || d2 < best2) best2 = d2, *i2 = i, *j2 = j;
        }
    if (best1 >= 0) return true;
    ErrorMsg("(Reference Line) -- No zones were intersected by the reference line, so logical mode could not "
             "proceed any further.  Please check to make sure that when drawing a reference line, the endpoints "
             "are contained in the mesh, or the line intersects the mesh in at least one point.");
    return false;
}

// The index line of a logical reference line, in the open structure,
// drawn from the world point drawn_from; the attributes receive the
// ordered and clamped end nodes and points.
int logical_ref_line(int window, RefLineAtts *atts, const double *drawn_from) {
    MWD *data = nullptr;
    // This fills data only on success, and a result of 0 also guarantees at least one quad block,
    // which is what makes qmd[0] usable below. The message for a failure has already been given.
    if (reference_line_data(window, *atts, &data) != 0) return -1;
    double from[2];
    data_origin(data, from);
    const DBquadmesh *m = data->qmd[0]->mesh;
    const DBquadvar *var = data->qmd[0]->vars[0];
    const int o = m->origin;
    int i1, j1, i2, j2;
    // Four indices of -1 mean that the nodes are still to be found from the end points. Any other
    // values are taken as node numbers counted from the mesh's own origin.
    if (atts->ix1 == -1 && atts->iy1 == -1 && atts->ix2 == -1 && atts->iy2 == -1) {
        int k = 0;
        // The mesh coordinates are relative to the data's origin, so the ends have to be moved
        // there before they are located.
        const PlaneEnds e = plane_ends(*atts, from);
        if (m->coordtype == DB_COLLINEAR) {
            QM_LocateRect(m, e.x1, e.y1, 0, &i1, &j1, &k);
            QM_LocateRect(m, e.x2, e.y2, 0, &i2, &j2, &k);
            // The located indices are brought down by one to the zero-based indices that the
            // coordinate arrays use. The nodes from closest_intersecting_nodes are zero-based
            // already and skip this step.
            --i1, --j1, --i2, --j2;
        } else {
            QM_LocateCurv(m, e.x1, e.y1, &i1, &j1);
            QM_LocateCurv(m, e.x2, e.y2, &i2, &j2);
            // If either end is outside the mesh, both are chosen again from the crossed zones,
            // including an end that was located.
            if (i1 < 0 || i2 < 0) {
                if (!closest_intersecting_nodes(m, e, &i1, &j1, &i2, &j2)) return -1;
            } else {
                --i1, --j1, --i2, --j2;
            }
        }
    } else {
        i1 = atts->ix1 - o, j1 = atts->iy1 - o, i2 = atts->ix2 - o, j2 = atts->iy2 - o;
    }
    // The two directions are ordered separately, so the loops below can count upwards. This can
    // pair the i of one end with the j of the other.
    if (i1 > i2) std::swap(i1, i2);
    if (j1 > j2) std::swap(j1, j2);
    // A zone-centred variable runs along the zone centres: one index fewer.
    const int shift = var->align[0] != 0.0f ? 1 : 0;
    // With a highest node index of 10, a zone-centred variable stops at 9, because a zone's centre
    // is worked out from nodes i and i + 1.
    auto clampi = [&](int v, int axis) { return std::clamp(v, m->min_index[axis], m->max_index[axis] - shift); };
    i1 = clampi(i1, 0), i2 = clampi(i2, 0), j1 = clampi(j1, 1), j2 = clampi(j2, 1);
    // A logical line has to follow a single index, so the direction with the smaller span is
    // dropped. Ends (3, 6) and (9, 4) are ordered to i 3..9 and j 4..6; 6 is not less than 2, so
    // j2 becomes 4 and the line runs along j = 4. Equal spans also keep the i direction.
    if (i1 != i2 && j1 != j2) {
        if (std::abs(i2 - i1) < std::abs(j2 - j1))
            i2 = i1;
        else
            j2 = j1;
    }
    // The settled nodes go back into the attributes in the mesh's own numbering. The next drawing
    // then takes them as given, and Reference hands them to LogicalCurve.
    atts->ix1 = i1 + o, atts->iy1 = j1 + o, atts->ix2 = i2 + o, atts->iy2 = j2 + o;
    const float *X = static_cast<const float *>(m->coords[0]), *Y = static_cast<const float *>(m->coords[1]);
    // Gives the position of an index pair in the data's coordinates: a node for node-centred
    // variables, or the mean of the zone's corners for zone-centred ones. On a collinear mesh each
    // axis has its own one-dimensional array.
    auto point = [&](int i, int j, float *x, float *y) {
        if (m->coordtype == DB_COLLINEAR) {
            if (shift) {
                *x = (X[i] + X[i + 1]) / 2, *y = (Y[j] + Y[j + 1]) / 2;
            } else {
                *x = X[i], *y = Y[j];
            }
            return;
        }
        const int nx = m->dims[0];
        if (shift) {
            const int n[4] = {i + j * nx, i + 1 + j * nx, i + (j + 1) * nx, i + 1 + (j + 1) * nx};
            *x = (X[n[0]] + X[n[1]] + X[n[2]] + X[n[3]]) / 4, *y = (Y[n[0]] + Y[n[1]] + Y[n[2]] + Y[n[3]]) / 4;
        } else {
            *x = X[i + j * nx], *y = Y[i + j * nx];
        }
    };
    std::vector<float> xs, ys;
    // Grid lines of a collinear mesh are straight, so two points are enough. On a curvilinear mesh
    // every node along the line is needed to follow its bends.
    if (m->coordtype == DB_COLLINEAR) {
        xs.resize(2), ys.resize(2);
        point(i1, j1, &xs[0], &ys[0]);
        point(i2, j2, &xs[1], &ys[1]);
    } else if (i1 == i2) {
        for (int j = j1; j <= j2; ++j) xs.push_back(0), ys.push_back(0), point(i1, j, &xs.back(), &ys.back());
    } else {
        for (int i = i1; i <= i2; ++i) xs.push_back(0), ys.push_back(0), point(i, j1, &xs.back(), &ys.back());
    }
    // When both ends settle on one node, the point is repeated, since a polyline needs two points.
    if (xs.size() < 2) xs.push_back(xs[0]), ys.push_back(ys[0]);
    // The attributes hold world coordinates, so the data's origin is added back here.
    atts->x1 = xs.front() + from[0], atts->y1 = ys.front() + from[1];
    atts->x2 = xs.back() + from[0], atts->y2 = ys.back() + from[1];
    // The points are relative to the data's origin but the structure is drawn from the plot's. The
    // difference of the two origins is taken first, in double, so two large, nearly equal origins
    // leave only their small offset.
    if (from[0] != drawn_from[0] || from[1] != drawn_from[1])
        for (size_t k = 0; k < xs.size(); ++k) {
            xs[k] = static_cast<float>(xs[k] + (from[0] - drawn_from[0]));
            ys[k] = static_cast<float>(ys[k] + (from[1] - drawn_from[1]));
        }
    PPolyline(static_cast<int>(xs.size()), xs.data(), ys.data());
    return 0;
}

// The data of a logical line: the window's line-out variable in logical
// mode, with the reference line's messages.
int reference_line_data(int window, const RefLineAtts &, MWD **data) {
    // The variable is the one in the window's ref plot options. Without such options an empty name
    // is passed, and GetDistData reports that no variable was chosen.
    const RefOptions *ref = static_cast<const RefOptions *>(GetPlotOptions(window, PLOT_REF));
    int code = GetDistData(window, ref ? ref->var : "", data, 1, nullptr);
    switch (code) {
    case 0:
        // A data set found in the cache is returned without the check for logical mode, so the
        // presence of a quad block is tested here too.
        if ((*data)->nqmesh > 0) return 0;
        [[fallthrough]];
    case 4:
    case 5:
        ErrorMsg("(Reference Line) -- Logical line-out can be performed only on scalar variables defined on "
                 "quadmeshes.  Check to make sure that you are not attempting this on a variable defined on an "
                 "unstructured mesh.");
        return -1;
    case 1: ErrorMsg("(Reference Line) -- Cannot plot until a database is opened."); return -1;
    case 2: return -1;
    case 3:
        ErrorMsg("(Reference Line) -- Reference line plots must be performed on 2D variables.  Check to make sure "
                 "that the current plot is not a 3D plot, and then check to make sure that the currently selected "
                 "lineout variable is a scalar variable defined on a 2d quad mesh.");
        return -1;
    default:
        ErrorMsg("(Reference Line) - Logical mode encountered an error.  Please contact your nearest Korvex "
                 "developer.");
        return -1;
    }
}

// Recomputes every ref plot following the line; true when one did.
bool refresh_ref_plots(const char *name) {
    int active = GetActiveDisplay();
    bool found = false;
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        if (!DisplayExists(slot)) continue;
        // Reference takes curve options and sets legend data for the active display, so the window
        // of the plot has to be active while its curve is worked out.
        winset(slot);
        for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
            if (p->type != PLOT_REF || std::strcmp(p->options.ref.rl, name) != 0) continue;
            // When several ref plots follow the same line with the same variable, only the last in
            // the list is kept. With two plots of "p" along rl1, the first is renamed "---" and
            // the second is recomputed.
            bool later = false;
            for (PlotNode *q = p->next; q; q = q->next)
                later = later || (q->type == PLOT_REF && std::strcmp(q->options.ref.rl, p->options.ref.rl) == 0 &&
                                  std::strcmp(q->options.ref.var, p->options.ref.var) == 0);
            if (later) {
                copy_name(p->options.ref.rl, "---");
                continue;
            }
            found = true;
            marks[slot] = true;
            PlotReferenceCurve(slot, p);
        }
    }
    if (DisplayExists(active)) winset(active);
    return found;
}

}  // namespace

// ------------------------------------------------------------ the cache

void InitRefCache() {
    // The entries are reset without freeing their data, so this suits start-up only. A filled
    // cache has to be emptied with FreeRefCache.
    for (int w = 0; w < MAX_DISPLAYS; ++w) {
        caches[w] = LineoutCache();
        marks[w] = false;
    }
}

void FreeRefCache(int window) {
    if (window < 0 || window >= MAX_DISPLAYS) return;
    LineoutCache &c = caches[window];
    for (int k = 0; k < CACHE_SLOTS; ++k) {
        MWD *d = c.slots[k].data;
        if (!d) continue;
        // All slots with this pointer are cleared before the data is freed, so a data set held in
        // two slots is freed once. Slots before k have been dealt with already.
        for (int j = k; j < CACHE_SLOTS; ++j)
            if (c.slots[j].data == d) c.slots[j] = CacheEntry();
        MWD_Free(d);
    }
    c.count = 0;
}

// Returns 0 with data borrowed from the cache, or a code the callers turn into messages: 1 no
// database, 2 no variable or a failed read, 3 not two-dimensional, 4 not a scalar on a quad or
// unstructured mesh, 5 logical mode without a quad mesh, 6 no blocks selected, and -1 when a
// selection could not be applied. On failure data stays null.
int GetDistData(int window, const char *variable, MWD **data, int logical, const PlotNode *) {
    *data = nullptr;
    DBfile *db = GetWindowDB(window);
    if (!db) return 1;
    if (!variable || !*variable) {
        ErrorMsg(NO_VARIABLE);
        return 2;
    }
    const std::string key = selection_key(window);
    drop_stale_dist_data(window);
    if (MWD *hit = find_dist_data(window, variable, key)) {
        *data = hit;
        return 0;
    }
    int active = GetActiveDisplay();
    // The window is made active for the read, and the former one is restored before the status is
    // looked at, so no error return leaves the wrong window active.
    ActivateDisplay(window);
    MWD *d = nullptr;
    const char *names[1] = {variable};
    MwdSources sources;
    int status = MWD_Get(db, names, 1, &d);
    ActivateDisplay(active);
    if (status == -1) return 2;
    if (status == -2) {
        ErrorMsg("(GetDistData) No blocks selected in mesh.\n");
        return 6;
    }
    if (!d) return 2;
    // Until store_dist_data takes it over, the data belongs to this function, so each rejection
    // from here on has to free it.
    auto fail = [&](int code) {
        MWD_Free(d);
        return code;
    };
    if (d->nspace != 2) return fail(3);
    // A material is read with the data where the selection needs one.
    if (MWD_CheckMatLength(d, "GetDistData") != 0) return fail(2);
    const DisplayDBState *sel = GetDisplayDBState(window);
    if (sel && SpeciesSelectionApplies(sel->allmats, sel->mats.data(), static_cast<int>(sel->mats.size()),
                                       sel->specmats.data(), static_cast<int>(sel->specmats.size()))) {
        const size_t n = sel->specmats.size();
        // The lists start as null with a count of 0, so a material without a stored species list
        // still has a valid entry.
        std::vector<const int *> lists(n, nullptr);
        std::vector<int> counts(n, 0), all(n, 0);
        for (size_t i = 0; i < n && i < sel->speclists.size(); ++i) {
            lists[i] = sel->speclists[i].data();
            counts[i] = static_cast<int>(sel->speclists[i].size());
        }
        for (size_t i = 0; i < n && i < sel->allspecies.size(); ++i) all[i] = sel->allspecies[i];
        if (MWD_WindowMatspecsel(d, sel->specmats.data(), static_cast<int>(n), lists.data(), counts.data(),
                                 all.data()) == -1)
            return fail(-1);
    }
    if (sel && !sel->allmats && !sel->mats.empty()) {
        if (MWD_MatselNew(d, sel->mats.data(), static_cast<int>(sel->mats.size()), 0) != 0) return fail(-1);
    }
    if (d->nqmesh <= 0 && d->numesh <= 0) return fail(4);
    if (logical && d->numesh > 0 && d->nqmesh <= 0) return fail(5);
    if (d->npmesh > 0) return fail(4);
    // Each block must carry exactly one variable with one component, because a curve shows one
    // value for each position along the line.
    for (int b = 0; b < d->nqmesh; ++b) {
        const QMD *q = d->qmd[b];
        if (!q || q->nvars != 1 || !q->vars[0] || q->vars[0]->nvals != 1) return fail(4);
    }
    if (!logical)
        for (int b = 0; b < d->numesh; ++b) {
            const UMD *u = d->umd[b];
            if (!u || u->nvars != 1 || !u->vars[0] || u->vars[0]->nvals != 1) return fail(4);
        }
    // Data far from 0 for its size is sampled from an origin near it, as
    // plots and picks place it: the line's ends move there in double.
    MWD_CalcExtents(d);
    MWD_PlaceNearOrigin(d);
    // Stored only after selection and placement, so a later hit gets data that is ready for
    // sampling and has its final origin.
    store_dist_data(window, d, variable, key, sources.record());
    *data = d;
    return 0;
}

// -------------------------------------------------------- reference lines

void NextRefLineName(char *buffer, int size) { std::snprintf(buffer, static_cast<size_t>(size), "rl%d", name_counter++); }

// Returns the position among the refl plots only, counted from 1: in a list of contour, rl1, mesh,
// rl2, the line rl2 gives 2. LineoutFromDrag uses it in "replot refl2". The outputs may be null
// and are written only on a match.
int FindRefLine(int window, const char *name, int *lc, int *ls, float *lt) {
    if (!DisplayExists(window) || !name) return -1;
    int ordinal = 0;
    for (PlotNode *p = GetPlotList(window); p; p = p->next) {
        if (p->type != PLOT_REFL) continue;
        ++ordinal;
        if (std::strcmp(p->options.refl.name, name) == 0) {
            if (lc) *lc = p->options.refl.color;
            if (ls) *ls = p->options.refl.style;
            if (lt) *lt = p->options.refl.thick;
            return ordinal;
        }
    }
    return -1;
}

void SetRefLineInform(int flag) { inform = flag ? 1 : 0; }
void SetRefLineReplotting(int flag) { replotting = flag ? 1 : 0; }
int GetRefLineReplotting() { return replotting; }

void PrintAddplotRefl(const RefLineAtts *a, int replot) {
    if (!GetFrontEndMode() || !inform || !a) return;
    int window = GetActiveDisplay();
    const DistOptions *dist = static_cast<const DistOptions *>(GetPlotOptions(window, PLOT_DIST));
    double o[2];
    // The world origin of the window lets world_number write each end with regard to the offset it
    // is drawn from.
    GetWorldOrigin2d(window, o);
    // The line's name is never written raw into a line the front end reads.
    std::printf(LINK_ADDPLOT_REFL, window + 1, ShownText(a->name).c_str(), world_number(a->x1, o[0]).c_str(),
                world_number(a->y1, o[1]).c_str(), world_number(a->x2, o[0]).c_str(), world_number(a->y2, o[1]).c_str(),
                a->ix1, a->iy1, a->ix2, a->iy2,
                ColorIndexName(a->color), LineStyleName(a->style), static_cast<int>(a->thick),
                dist ? dist->repline : 0, a->logical, a->legend, replot ? 1 : 0);
    // Flushed at once so that the front end does not wait for the line in a full output buffer.
    std::fflush(stdout);
}

void UpdateRefWindows() {
    int active = GetActiveDisplay();
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        if (!marks[slot] || !DisplayExists(slot)) continue;
        ActivateDisplay(slot);
        Annotate(slot);
        AnnotateInfo(slot);
        // Deferred redrawing is turned off for this one update, and the former setting is put back
        // afterwards.
        int defer = SetDeferRedraw(0);
        UpdateDisplay(slot);
        SetDeferRedraw(defer);
        ActivateDisplay(active);
    }
    // Every mark is cleared, also for windows that no longer exist, so a new window in the same
    // slot does not inherit a pending redraw.
    for (bool &m : marks) m = false;
}

// Draws the line into its own structure, then brings the curves up to date: they are kept,
// recomputed where ref plots already follow the line, or started with a new ref plot in the output
// window.
int PlotReferenceLine(int window, PlotNode *plot) {
    if (GetDisplayRank(window) == 3) {
        ErrorMsg("(Reference Line) -- 3D reference line's are not currently supported.  Please contact a Korvex "
                 "developer if this is really what you want to do.\n");
        return -1;
    }
    RefLineAtts &a = plot->options.refl;
    // The line is drawn from the window's display origin as it is now.
    plot->origin_kind = PLOT_ORIGIN_WINDOW;
    GetDisplayOrigin(window, plot->origin);
    LinkPlotGeometry(window, plot);
    POpenStruct(plot->geometry);
    int view = 1;
    GetViewIndex(window, &view);
    PSetViewIndex(view);
    // The chosen colour is stored, so drawing the line again keeps it. The first line gets index
    // 2, the line after USER_COLORS of them gets 2 again.
    if (a.color == -1) a.color = color_counter++ % USER_COLORS + 2;
    PSetLineColorIndex(a.color);
    PSetLineStyle(a.style);
    PSetLineWidth(a.thick);
    int status = 0;
    if (a.logical) {
        status = logical_ref_line(window, &a, plot->origin);
    } else {
        const PlaneEnds e = plane_ends(a, plot->origin);
        float x[2] = {static_cast<float>(e.x1), static_cast<float>(e.x2)};
        float y[2] = {static_cast<float>(e.y1), static_cast<float>(e.y2)};
        PPolyline(2, x, y);
    }
    // Closed before the status is tested, so a logical line that failed does not leave the
    // structure open.
    PCloseStruct();
    if (status != 0) {
        copy_name(a.name, DEAD_NAME);
        return -1;
    }
    // Drawn again along the same line, the line keeps its curves while they
    // were worked out from the data the window shows now.
    if (replotting && WindowDataCurrent(window, plot->data_stamp)) return 0;
    const DistOptions *dist = static_cast<const DistOptions *>(GetPlotOptions(window, PLOT_DIST));
    // If some ref plot already follows this line, refreshing it is enough, and no output window
    // has to be chosen.
    if (dist && dist->repplot && refresh_ref_plots(a.name)) return 0;
    RefOptions *ref = static_cast<RefOptions *>(GetPlotOptions(window, PLOT_REF));
    if (!ref || !ref->var[0]) {
        ErrorMsg(NO_VARIABLE);
        copy_name(a.name, DEAD_NAME);
        return -1;
    }
    // A separate copy is needed because the output window can be this same window. copy_name would
    // then read and write one buffer, which snprintf does not allow.
    std::string variable = ref->var;
    DistOptions *own = static_cast<DistOptions *>(GetPlotOptions(window, PLOT_DIST));
    if (!own || CalcNewWindow(own, window) != 0) return -1;
    // CalcNewWindow leaves the output window active on success, and Plot below works in the active
    // window.
    int out = GetActiveDisplay();
    RefOptions *out_ref = static_cast<RefOptions *>(GetPlotOptions(out, PLOT_REF));
    // The ref options of the output window tell the new plot which line and which variable to
    // follow, so they must be set before Plot is called.
    copy_name(out_ref->rl, a.name);
    copy_name(out_ref->var, variable.c_str());
    int made = Plot(KW_REF);
    // The source window is made active again whether or not the curve was made. A failed curve
    // does not undo the line.
    ActivateDisplay(window);
    if (made == 0) marks[out] = true;
    return 0;
}

int PlotReferenceCurve(int window, PlotNode *plot) {
    // Curves share no extents with other kinds of plot, so one plot of another type in the window
    // is enough to refuse.
    for (PlotNode *p = GetPlotList(window); p; p = p->next) {
        if (p->type != PLOT_REF && p->type != PLOT_CURVE) {
            ErrorMsg("You have drawn a curve into a window  which contains plots other than curves.  Curve extents "
                     "are completely unrelated to the extents of other plot types, so please check to see if this is "
                     "really what you want to do.  If you you do indeed wish to see curves in this window, then "
                     "contact a Korvex developer to remove this error.\n");
            return -1;
        }
    }
    // The plot's status holds the number of its curve. Passing it in lets Reference refill that
    // curve, and storing the result keeps the link for the next refresh.
    int curve = Reference(plot->options.ref.rl, plot->options.ref.var, plot->status, plot);
    if (curve < 0) return -1;
    plot->status = curve;
    PlotNode *curves = FindOrMakeCurvePlot(window, 0);
    if (curves) draw_window_curves(window, curves);
    return 0;
}

// Samples the variable along the named line and puts the result in a curve, either the given one
// if it still exists or a new one. Returns the curve number, or -1 after a failure.
int Reference(const char *rl, const char *var, int curve, PlotNode *plot) {
    int slot = 0;
    PlotNode *line = find_ref_line(rl, &slot);
    if (!line) {
        ErrorMsgf("(Reference) -- Unknown reference line '%s'", rl);
        return -1;
    }
    const RefLineAtts atts = line->options.refl;
    MWD *data = nullptr;
    const int code = GetDistData(slot, var, &data, atts.logical, plot);
    switch (code) {
    case 0: break;
    case 1: ErrorMsg("(Reference) -- Cannot plot until a database is opened."); return -1;
    case 2:
    // Nothing is added for these codes; for a missing variable or an empty block selection
    // GetDistData has given its own message.
    case 6: return -1;
    case 3:
        ErrorMsg("(Reference) -- Reference plots must be performed on 2D variables.  Check to make sure that the "
                 "current plot is not a 3D plot, and then check to make sure that the currently selected lineout "
                 "variable is a scalar variable defined on a 2d quad or ucd mesh.");
        return -1;
    case 4:
        ErrorMsg("(Reference) -- Variable must be a scalar on a quad or ucd mesh.  Check to make sure that the "
                 "currently selected lineout variable is indeed a 2D variable defined on a quad or ucd mesh.  The "
                 "most common mistake with this error is accidently highlighting the mesh, rather than the variable "
                 "defined on the mesh.");
        return -1;
    case 5:
        ErrorMsg("(Reference) -- Logical line-out can be performed only on scalar variables defined on quadmeshes.  "
                 "Check to make sure that you are not attempting this on a variable defined on an unstructured mesh.");
        return -1;
    default:
        ErrorMsg("(Reference) -- Generic error obtaining lineout data.  Please notify your nearest Korvex developer.");
        return -1;
    }
    LineSamples samples;
    if (atts.logical) {
        // These are the nodes that logical_ref_line ordered, clamped and put on one index line, so
        // a logical line has to be drawn before its curve can be computed.
        if (LogicalCurve(data, atts.ix1, atts.iy1, atts.ix2, atts.iy2, &samples) != 0) return -1;
    } else {
        // The line in its data's own coordinates, in double: ends that
        // differ make a line of that length wherever the data lies.
        double from[2];
        data_origin(data, from);
        const PlaneEnds e = plane_ends(atts, from);
        if (e.x1 == e.x2 && e.y1 == e.y2) {
            ErrorMsg("(Reference) -- The reference line has no length.");
            return -1;
        }
        const double p1[2] = {e.x1, e.y1}, p2[2] = {e.x2, e.y2};
        build_reference_curve(data, p1, p2, &samples);
    }
    if (samples.s.empty()) {
        ErrorMsg("(Reference) -- No zones were intersected by the reference line.");
        return -1;
    }
    // The samples are put in order along the line before they become a curve, since they are
    // gathered while going through the mesh.
    sort_samples(&samples);
    const int n = static_cast<int>(samples.s.size());
    bool fresh = !curve_exists(curve);
    if (!fresh) {
        curve = recreate_curve(curve, n, samples.s.data(), samples.v.data(), var, 1);
    } else {
        curve = create_curve(n, samples.s.data(), samples.v.data(), var, 1, 0);
        if (curve < 0) return -1;
        const auto *o = static_cast<const CurveOptions *>(GetPlotOptions(GetActiveDisplay(), PLOT_CURVE));
        // Only a new curve gets its looks from the options. A colour of -1 there means that the
        // curve takes the colour of its line.
        if (o) {
            set_curve_color(curve, o->color != -1 ? o->color : atts.color);
            set_curve_width(curve, static_cast<int>(o->thick));
            set_curve_style(curve, o->style);
        }
    }
    if (curve < 0) return -1;
    // The stamp is kept on the line, not on the curve. PlotReferenceLine compares it on a replot
    // to decide whether the curves can stay.
    line->data_stamp = dist_data_stamp(slot, data);
    SetLegendDBInfo(GetActiveDisplay(), data->cycle, data->time, data->dtime);
    set_curve_source(curve, base_name(GetWindowDBPath(slot)).c_str(), data->time, data->cycle);
    // Announced only when new, and after its source and attributes have been set.
    if (fresh) announce_curve(curve, 1);
    return curve;
}

// ------------------------------------------------------- output window

namespace {

// Whether the window holds no plot but curves (or none at all).
bool holds_only_curves(int slot) {
    for (const PlotNode *p = GetPlotList(slot); p; p = p->next)
        if (p->type != PLOT_REF && p->type != PLOT_CURVE) return false;
    return true;
}

}  // namespace

// Settles options->outwin and leaves that window active on success; callers that need the former
// window must restore it. A second call for the same source finds the window already chosen and
// keeps it, as long as it still takes curves.
int CalcNewWindow(DistOptions *options, int source) {
    if (GetLineoutNewWindow()) {
        // The window chosen before is the line-out window only while curves
        // can go into it: one that now holds other plots, or the window the
        // line is drawn in, is chosen again.
        const int before = GetLineoutWindow();
        if (before != -1 && (before == source || !DisplayExists(before) || !holds_only_curves(before)))
            SetLineoutWindow(-1);
        if (GetLineoutWindow() == -1) {
            int chosen = -1;
            // The lowest existing window without plots is preferred over opening a new one. The
            // source is left out, so the curve does not land beside the line.
            for (int s = 0; s < MAX_WINDOWS && chosen < 0; ++s)
                if (s != source && DisplayExists(s) && !DisplayHasPlots(s)) chosen = s;
            if (chosen < 0) {
                int free_slot = GetFreeDisplay();
                if (free_slot < 0 || free_slot >= MAX_WINDOWS) {
                    ErrorMsg("You have specified that Korvex should open a new window when doing a lineout for the "
                             "first time, but you already have 16 windows open.  You must delete a window for this "
                             "operation to work.");
                    return -1;
                }
                int status = winnew(free_slot);
                if (status == 0) status = ActivateDisplay(free_slot);
                if (status != 0) {
                    ErrorMsg("(CalcNewWindow) -- Internal error");
                    return status;
                }
                chosen = free_slot;
            }
            SetLineoutWindow(chosen);
        }
        // In new-window mode the remembered line-out window replaces whatever outwin held before.
        options->outwin = GetLineoutWindow();
    }
    // A user's first line-out finds neither a window named nor the new-window
    // setting on: tell what to set, it is no fault of the program.
    if (options->outwin < 0 || options->outwin >= MAX_WINDOWS) {
        ErrorMsg("(CalcNewWindow) -- No output window is set for line-outs.  Name one with \"dist outwin=WINNUM\", "
                 "or have the first line-out open a new window with \"dist outwin=0\".");
        return -1;
    }
    if (!DisplayExists(options->outwin)) {
        ErrorMsgf("(CalcNewWindow) -- The line-out output window %d does not exist.  Open it (winnew, winnum), "
                  "or name another with \"dist outwin=WINNUM\".",
                  options->outwin + 1);
        return -1;
    }
    int status = ActivateDisplay(options->outwin);
    if (status != 0) {
        ErrorMsg("(CalcNewWindow) -- Internal error");
        return status;
    }
    return 0;
}

// Turns two points picked or typed in window ws, which counts from 1, into refl commands and runs
// them. The commands lead to PlotReferenceLine, which draws the line and its curve.
void LineoutFromDrag(int ws, const double p1[2], const double p2[2], int flip_test, int new_line) {
    const int slot = ws - 1;
    if (!DisplayExists(slot)) {
        ErrorMsgf("(Reference Line) -- Illegal input display: window %d does not exist.", ws);
        return;
    }
    double a[2] = {p1[0], p1[1]}, b[2] = {p2[0], p2[1]};
    // In a flipped view the horizontal direction shows y, so a drag to (2, 5) on the screen means
    // the data point (5, 2).
    if (flip_test && GetViewFlipXY(slot) == 1) {
        std::swap(a[0], a[1]);
        std::swap(b[0], b[1]);
    }
    // All four at -1 tell logical_ref_line to look for the nodes itself.
    int ix1 = -1, iy1 = -1, ix2 = -1, iy2 = -1;
    // The points are then node numbers rather than positions, and their fractions are cut off: 7.9
    // gives 7.
    if (!new_line) {
        ix1 = static_cast<int>(a[0]), iy1 = static_cast<int>(a[1]);
        ix2 = static_cast<int>(b[0]), iy2 = static_cast<int>(b[1]);
    }
    const int previous = GetActiveDisplay();
    // Notification is off while windows are switched back and forth. Each return below has to turn
    // it on again.
    SetActivateNotify(0);
    const RefOptions *ref = static_cast<const RefOptions *>(GetPlotOptions(slot, PLOT_REF));
    DistOptions *dist = static_cast<DistOptions *>(GetPlotOptions(slot, PLOT_DIST));
    const RefLineAtts *refl = static_cast<const RefLineAtts *>(GetPlotOptions(slot, PLOT_REFL));
    if (!ref || !ref->var[0]) {
        ErrorMsg(NO_VARIABLE);
        SetActivateNotify(1);
        return;
    }
    // This is a check before any command is run, so a missing output window is reported before a
    // line is drawn. The former window is then restored, and PlotReferenceLine chooses the output
    // window again itself.
    int chosen = CalcNewWindow(dist, slot);
    ActivateDisplay(previous);
    if (chosen != 0) {  // told why
        SetActivateNotify(1);
        return;
    }
    if (!DisplayExists(dist->outwin)) {
        ErrorMsg("(Reference Line) -- Illegal output display.  You might need to create a new window, or reset the "
                 "output window to a different number.");
        SetActivateNotify(1);
        return;
    }
    auto on_off = [](int v) { return v ? "on" : "off"; };
    auto colour = [](int c) { return c == -1 ? std::string("off") : std::to_string(c); };
    // The end points read back as the points given: a dragged one as the
    // float the window has it as, a typed one as the double it was typed
    // (a typed number that is also a float keeps every digit too: the
    // fewest that give the float back may not give its double, and a line
    // through a grid corner would then pass beside it).
    double o[2];
    GetWorldOrigin2d(slot, o);
    // With an origin of 0, a dragged 0.5 passes the float test and is written by world_number. The
    // double 0.1 does not survive the trip through float, so exact_number writes it in full.
    auto end = [flip_test](double v, double origin) {
        return flip_test && static_cast<float>(v - origin) + origin == v ? world_number(v, origin) : exact_number(v);
    };
    const std::string x1 = end(a[0], o[0]), y1 = end(a[1], o[1]), x2 = end(b[0], o[0]), y2 = end(b[1], o[1]);
    int lc = 0, ls = 0;
    float lt = 0;
    // With repline on, the line named in the refl options is moved instead of adding another, and
    // it keeps its own colour, style and thickness. If it no longer exists, the result is -1 and a
    // new line is made.
    int ordinal = dist->repline ? FindRefLine(slot, refl->name, &lc, &ls, &lt) : -1;
    std::string command;
    if (ordinal > 0) {
        command = str_printf("winset %d;refl x1=%s y1=%s x2=%s y2=%s ix1=%d iy1=%d ix2=%d iy2=%d lc=%s ls=%s lt=%s "
                             "logical=%s legend=%s;replot refl%d\n",
                             ws, x1.c_str(), y1.c_str(), x2.c_str(), y2.c_str(), ix1, iy1, ix2, iy2,
                             colour(lc).c_str(), LineStyleName(ls), command_number(lt).c_str(),
                             on_off(dist->logical), on_off(refl->legend), ordinal);
        RunCommandString(command.c_str());
        RunCommandString(str_printf("winset %d\n", previous + 1).c_str());
    } else {
        char name[NAME_LEN];
        NextRefLineName(name, sizeof name);
        command = str_printf("winset %d;refl x1=%s y1=%s x2=%s y2=%s ix1=%d iy1=%d ix2=%d iy2=%d name=%s lc=%s ls=%s "
                             "lt=%s logical=%s legend=%s;plot refl\n",
                             ws, x1.c_str(), y1.c_str(), x2.c_str(), y2.c_str(), ix1, iy1, ix2, iy2, name,
                             colour(dist->color).c_str(), LineStyleName(dist->style),
                             command_number(dist->thick).c_str(), on_off(dist->logical), on_off(dist->legend));
        RunCommandString(command.c_str());
        if (ws != previous + 1) RunCommandString(str_printf("winset %d\n", previous + 1).c_str());
    }
    SetActivateNotify(1);
    // The commands only marked the windows whose curves changed. They are redrawn here, once,
    // after notification is on again.
    UpdateRefWindows();
}
