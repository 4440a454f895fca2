// Picks of 2-D zones under a world point and of the 3-D zone nearest to
// the surface point under the cursor, with their reports, letters and the
// zone they record for the segment operator.
#include "engine/curves/pick.h"
#include "engine/curves/mixed_zones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_locate.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/slice.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/segcache.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

MWD *pick_data[MAX_DISPLAYS];
// The stamp of the window's data when its pick data was read: data read
// under another is not the data the window shows now.
WindowDataStamp pick_stamp[MAX_DISPLAYS];
// The pick data cut by the window's slice: the quad blocks' copies, then
// the ucd blocks', as 2-D polygons whose zoneno names the zone cut.
std::vector<UMD *> pick_copies[MAX_DISPLAYS];
char pick_letter = 'A';
std::string pick_text;

// What every report of one pick shares.
struct PickContext {
    int window;
    char letter;
    std::string label, file;
    int color;
    // The world point a 2-D window's point (0, 0) stands for (a far
    // slice's origin), in the report's coordinates: positions are printed
    // with the digits that tell them apart from it.
    double origin[3] = {0, 0, 0};
    // The world point a 2-D pick was given (2-D data): what its report
    // shows.
    bool given = false;
    double point[2] = {0, 0};
};

// Picks of typed points under way (TypedPickPoint).
int typed_picks = 0;

// A position's coordinate: "%f" where that reads back as the number it
// is, else the fewest digits that do.
std::string position(const PickContext &c, const double *pos, int k) { return world_number(pos[k], c.origin[k]); }

// A 2-D pick's world point: a typed one as the double typed, a clicked
// one as any position.
std::string picked_point(const PickContext &c, const double *pos, int k) {
    return c.given && typed_picks > 0 ? exact_number(c.point[k]) : position(c, pos, k);
}

template <typename... A>
void add(const char *format, A... args) {
    pick_text += str_printf(format, args...);
}

void header(const PickContext &c, int block_no, int group_no, const double *pos, int dims) {
    // The label and the file's name come from outside: shown as a terminal
    // may be given them.
    add("%c: %s from %s ", c.letter, ShownText(c.label.c_str()).c_str(), ShownText(c.file.c_str()).c_str());
    if (block_no != -1) add("in block number %d ", block_no);
    if (group_no != -1) add("in group number %d ", group_no);
    if (dims == 2)
        add("at (%s,%s)", picked_point(c, pos, 0).c_str(), picked_point(c, pos, 1).c_str());
    else
        add("at (%s,%s,%s)", position(c, pos, 0).c_str(), position(c, pos, 1).c_str(), position(c, pos, 2).c_str());
}

double species_mf(const DBmatspecies *s, int k) {
    if (!s->species_mf || k < 0 || k >= s->nspecies_mf) return 0;
    return s->datatype == DB_DOUBLE ? static_cast<const double *>(s->species_mf)[k]
                                    : static_cast<const float *>(s->species_mf)[k];
}

// Whether a material's (or species') list of dims holds the element.  The
// query refuses a material shorter than its mesh's zones; a zone beyond
// the list is reported without its material all the same.
bool within(const void *list, const int *dims, int ndims, long element) {
    if (!list || element < 0 || ndims < 1) return false;
    long length = 1;
    for (int a = 0; a < ndims && a < 3; ++a) length *= std::max(dims[a], 0);
    return element < length;
}
bool lists(const DBmaterial *m, long element) { return within(m->matlist, m->dims, m->ndims, element); }

void material_text(const DBmaterial *m, const DBmatspecies *s, long element) {
    if (!lists(m, element)) {
        add("\n");
        return;
    }
    int mat = m->matlist[element];
    if (mat < 0) {
        add("\n");
        for (int k : mix_chain(m, -mat - 1)) add("   material %d, vf = %g\n", m->mix_mat[k], mix_vf(m, k));
        return;
    }
    int position = -1;
    for (int p = 0; p < m->nmat; ++p)
        if (m->matnos[p] == mat) position = p;
    if (s && within(s->speclist, s->dims, s->ndims, element) && s->speclist[element] > 0 && position >= 0 &&
        position < s->nmat) {
        add(" = %d (", mat);
        for (int k = 1; k <= s->nmatspec[position]; ++k) add(" %d(%.4f) ", k, species_mf(s, s->speclist[element] + k - 2));
        add(")\n");
        return;
    }
    add(" = %d\n", mat);
}

void mixed_values_text(const DBmaterial *m, void *const *mixvals, int mixlen, long element) {
    if (!m || !mixvals || !mixvals[0] || mixlen <= 0 || !lists(m, element) || m->matlist[element] >= 0) return;
    const float *mv = static_cast<const float *>(mixvals[0]);
    for (int k : mix_chain(m, -m->matlist[element] - 1))
        if (k < mixlen) add("   material %d, value = %g\n", m->mix_mat[k], static_cast<double>(mv[k]));
}

// (i, j, k) 1-based zone indices; k is 0 for 2-D meshes.
void quad_text(const PickContext &c, const QMD *q, const double *pos, int i, int j, int k) {
    const DBquadmesh *m = q->mesh;
    const int dims = m->nspace == 2 ? 2 : 3;
    header(c, m->block_no, m->group_no, pos, dims);
    const int *b = m->base_index;
    auto indices = [&](int a, int bb, int cc) {
        return dims == 2 ? str_printf("(%d,%d)", a + b[0], bb + b[1]) : str_printf("(%d,%d,%d)", a + b[0], bb + b[1], cc + b[2]);
    };
    const int kk = dims == 2 ? 0 : k - 1;
    const DBquadvar *var = q->nvars > 0 ? q->vars[0] : nullptr;
    if (var) {
        bool any_node = false, any_half = false;
        for (int a = 0; a < var->ndims; ++a) any_node |= var->align[a] == 0.0f, any_half |= var->align[a] == 0.5f;
        const float *vals = static_cast<const float *>(var->vals[0]);
        const int *st = var->stride;
        if (!any_node || any_half) {
            long e = static_cast<long>(i - 1) * st[0] + static_cast<long>(j - 1) * st[1] + (dims == 3 ? static_cast<long>(kk) * st[2] : 0);
            add(" %s = %g\n", indices(i - 1, j - 1, kk).c_str(), static_cast<double>(vals[e]));
            if (q->mat) mixed_values_text(q->mat, var->mixvals, var->mixlen, e);
            return;
        }
        add(":\n");
        const int corners[4][2] = {{i - 1, j - 1}, {i, j - 1}, {i, j}, {i - 1, j}};
        for (int layer = 0; layer < (dims == 2 ? 1 : 2); ++layer)
            for (const auto &cn : corners) {
                int kl = kk + layer;
                long e = static_cast<long>(cn[0]) * st[0] + static_cast<long>(cn[1]) * st[1] + (dims == 3 ? static_cast<long>(kl) * st[2] : 0);
                add("%s = %g\n", indices(cn[0], cn[1], kl).c_str(), static_cast<double>(vals[e]));
            }
        return;
    }
    if (q->mat) {
        add(" %s", indices(i - 1, j - 1, kk).c_str());
        const int *ms = q->mat->stride;
        long e = static_cast<long>(i - 1) * ms[0] + static_cast<long>(j - 1) * ms[1] + (dims == 3 ? static_cast<long>(kk) * ms[2] : 0);
        material_text(q->mat, q->matspecies, e);
        return;
    }
    add(" = %s\n", indices(i - 1, j - 1, kk).c_str());
}

// The nodes of zone ordinal of a zone list (a polyhedron's distinct ones);
// empty when there is none.
std::vector<int> zone_nodes(const DBzonelist *zl, int ordinal) {
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        if (ordinal < g.first_zone || ordinal >= g.first_zone + g.count) continue;
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int n;
        for (long zone = g.first_zone; zones.next(&nodes, &n); ++zone)
            if (zone == ordinal) return std::vector<int>(nodes, nodes + n);
    }
    return {};
}

void ucd_text(const PickContext &c, const UMD *u, const double *pos, int ordinal, const int *global_nodes, int origin) {
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = m->zones;
    header(c, m->block_no, m->group_no, pos, m->ndims == 2 ? 2 : 3);
    std::vector<int> nodes = zone_nodes(zl, ordinal);
    const DBucdvar *var = u->nvars > 0 ? u->vars[0] : nullptr;
    if (var) {
        const float *vals = static_cast<const float *>(var->vals[0]);
        if (var->centering == DB_ZONECENT) {
            add(" = %g\n", ordinal < var->nels ? static_cast<double>(vals[ordinal]) : 0.0);
            if (u->mat) mixed_values_text(u->mat, var->mixvals, var->mixlen, ordinal);
        } else {
            add("\n");
            for (int n : nodes) add("node %d = %g\n", origin + n, n < var->nels ? static_cast<double>(vals[n]) : 0.0);
        }
    } else if (u->mat) {
        material_text(u->mat, nullptr, ordinal);
    } else {
        add("\n");
    }
    add("zone = %d, nodes = ", origin + ordinal);
    for (int n : nodes) add("%d ", origin + n);
    add("\n");
    if (zl->gzoneno) add("global-zone = %d\n", zl->gzoneno[ordinal]);
    if (global_nodes) {
        add("global-nodes = ");
        for (int n : nodes) add("%d ", global_nodes[n]);
        add("\n");
    }
}

// The pick letter into the window's pick plot, and at once on its
// workstation.  p: a 3-D pick's point, or a 2-D pick's world point.
void draw_letter(int window, char letter, int color, const double *p, bool three) {
    const char text[2] = {letter, '\0'};
    PlotNode *plot = FindPlot(window, PLOT_PICK, 1);
    int view = 1;
    if (three)
        GetViewIndex2(window, &view);
    else
        GetViewIndex(window, &view);
    if (!plot) {
        plot = NewPlot(window, PLOT_PICK);
        if (!plot) return;
        LinkPlotGeometry(window, plot);
        POpenStruct(plot->geometry);
        PSetViewIndex(view);
        PSetAnnotCharHeight(0.02);
        PSetTextFont(-2);
        PSetAnnotTextAlign(2, 3);
        PCloseStruct();
    }
    // A letter goes where the window shows the point (from its display
    // origin), and into the pick plot from the plot's own origin.
    double o[3];
    GetDisplayOrigin(window, o);
    double shown[3], at[3];
    for (int a = 0; a < 3; ++a) {
        const double w = three || a < 2 ? p[a] : 0;
        shown[a] = w - (three || a < 2 ? o[a] : 0);
        at[a] = w - (three || a < 2 ? plot->origin[a] : 0);
    }
    if (DisplayHasWorkstation(window)) {
        if (three)
            PImmediateAnnotText3(window + 1, view, shown[0], shown[1], shown[2], text, color, 0.02, 2, 3);
        else
            PImmediateAnnotText(window + 1, view, shown[0], shown[1], text, color, 0.02, 2, 3);
    }
    POpenStruct(plot->geometry);
    PSetElementPointer(1 << 30);
    PSetTextColorIndex(color);
    if (three)
        PAnnotText3(at[0], at[1], at[2], 0, 0, 0, text);
    else
        PAnnotText(at[0], at[1], 0, 0, text);
    PCloseStruct();
    PostDisplayToPowerwall(window, 0);  // (only while the wall is open)
}

void write_report() {
    if (GetInfoOutput()) {
        std::fputs(pick_text.c_str(), stdout);
        std::fflush(stdout);
    }
}

bool context(int window, PickContext *c) {
    PickOptions *o = CopyPickOptions(window);
    if (!o) return false;
    c->window = window;
    c->letter = pick_letter;
    c->color = o->color;
    std::free(o);
    char *label = MWD_GetVarLabel(pick_data[window], 0);
    c->label = label ? label : "";
    std::free(label);
    const char *path = GetWindowDBPath(window);
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    c->file = slash ? slash + 1 : (path ? path : "");
    return true;
}

const float *coord(const void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

bool pick_quad_2d(const PickContext &c, const QMD *q, double x, double y) {
    const DBquadmesh *m = q->mesh;
    if (!m || m->ndims != 2) return false;
    int i = -1, j = -1, k = 0;
    if (m->coordtype == DB_COLLINEAR) {
        // The locator answers min_index or max_index + 1 for a point before
        // or beyond the real nodes: only zone numbers between them name a
        // real zone, never a ghost one.
        QM_LocateRect(m, x, y, 0, &i, &j, &k);
        for (int a = 0; a < 2; ++a) {
            const int n = a == 0 ? i : j;
            if (n <= std::max(m->min_index[a], 0) || n > std::min(m->max_index[a], m->dims[a] - 1)) return false;
        }
    } else {
        QM_LocateCurv(m, x, y, &i, &j);
    }
    if (!(i > 0 && i < m->dims[0] && j > 0 && j < m->dims[1])) return false;
    const double pos[3] = {x + c.origin[0], y + c.origin[1], 0};
    quad_text(c, q, pos, i, j, 0);
    return true;
}

bool pick_ucd_2d(const PickContext &c, const UMD *u, double x, double y) {
    const DBucdmesh *m = u->mesh;
    if (!m || m->ndims != 2 || !m->zones) return false;
    int zone = -1;
    UM_LocateZone2(m, x, y, &zone);
    if (zone < 0) return false;
    const int origin = m->faces ? m->faces->origin : m->zones ? m->zones->origin : m->origin;
    const double pos[3] = {x + c.origin[0], y + c.origin[1], 0};
    ucd_text(c, u, pos, zone, m->gnodeno, origin);
    return true;
}

// Sliced copies name a ucd zone by its zone number where the zone list
// has them: the reports take the zone's ordinal.  -1 when none matches.
int zone_ordinal(const DBzonelist *zl, int zone) {
    if (!zl->zoneno) return zone >= 0 && zone < zl->nzones ? zone : -1;
    for (int k = 0; k < zl->nzones; ++k)
        if (zl->zoneno[k] == zone) return k;
    return -1;
}

// A 2-D pick in a slice of 3-D data: the polygon of the block's copy under
// the point names the zone it was cut from.
bool pick_sliced(const PickContext &c, const MWD *d, int b, const UMD *copy, double x, double y,
                 const double *to_world) {
    if (!copy || !copy->mesh || !copy->mesh->zones || !copy->mesh->zones->zoneno) return false;
    int polygon = -1;
    UM_LocateZone2(copy->mesh, x, y, &polygon);
    if (polygon < 0 || polygon >= copy->mesh->zones->nzones) return false;
    const int zone = copy->mesh->zones->zoneno[polygon];
    double pos[3];
    SliceTransformPoint(x, y, to_world, pos);
    if (b < d->nqmesh) {
        const QMD *q = d->qmd[b];
        const int *dm = q->mesh->dims;
        const int plane = (dm[0] - 1) * (dm[1] - 1);
        if (plane <= 0) return false;
        quad_text(c, q, pos, zone % plane % (dm[0] - 1) + 1, zone % plane / (dm[0] - 1) + 1, zone / plane + 1);
        return true;
    }
    const UMD *u = d->umd[b - d->nqmesh];
    const DBzonelist *zl = u->mesh->zones;
    if (!zl) return false;
    const int ordinal = zone_ordinal(zl, zone);
    if (ordinal < 0) return false;
    ucd_text(c, u, pos, ordinal, nullptr, u->mesh->zones->origin);
    return true;
}

// The copies are cut by the slice in double precision, as its plot was:
// the same polygons, wherever the plane lies.
void make_sliced_copies(int window) {
    const MWD *d = pick_data[window];
    if (!d || d->nspace != 3) return;
    SliceTransformExact e;
    if (GetWindowSliceExact(window, &e) != 0) return;
    const double *to_plane = e.to_plane, *plane = e.plane;
    const int dims = GetDisplayRank(window) == 3 ? 3 : 2;
    pick_copies[window] = SliceBlocks(d, dims, to_plane, plane);
}

void advance_letter() { pick_letter = NextPickLetter(pick_letter); }

// A 2-D pick at the world point (wx, wy): located in the pick data's own
// coordinates, those from its 2-D origin (a far slice's: the 2-D data's
// own, or the window's slice's for the copies cut from 3-D data), worked
// out in double.
int query_2d(int window, double wx, double wy) {
    MWD *d = pick_data[window];
    if (!d || (d->nspace == 3 && pick_copies[window].empty())) return 0;
    PickContext c;
    if (!context(window, &c)) return 0;
    const double p[3] = {wx, wy, 0};
    draw_letter(window, c.letter, c.color, p, false);
    pick_text.clear();
    bool found = false;
    SliceTransformExact e;
    GetWindowSliceExact(window, &e);
    double origin[2] = {0, 0};
    if (d->nspace == 3 ? e.origin2d_set != 0 : d->origin_set != 0)
        for (int a = 0; a < 2; ++a) origin[a] = d->nspace == 3 ? e.origin2d[a] : d->origin[a];
    const double x = wx - origin[0], y = wy - origin[1];
    // The origin in the report's coordinates: the 2-D ones, or along the
    // slice's axes in space.
    for (int k = 0; k < 3; ++k)
        c.origin[k] = d->nspace == 3 ? origin[0] * e.to_world[k] + origin[1] * e.to_world[4 + k] : k < 2 ? origin[k] : 0;
    c.given = d->nspace == 2;
    c.point[0] = wx, c.point[1] = wy;
    if (d->nspace == 3) {
        const std::vector<UMD *> &copies = pick_copies[window];
        for (size_t b = 0; b < copies.size() && !found; ++b)
            found = pick_sliced(c, d, static_cast<int>(b), copies[b], x, y, e.to_world);
    } else {
        for (int b = 0; b < d->nqmesh && !found; ++b) found = d->qmd[b] && pick_quad_2d(c, d->qmd[b], x, y);
        for (int b = 0; b < d->numesh && !found; ++b) found = d->umd[b] && pick_ucd_2d(c, d->umd[b], x, y);
    }
    if (!found && d->nspace == 2) {
        const double w[2] = {x + c.origin[0], y + c.origin[1]};
        add("%c: (%s, %s) is not in a zone.\n", c.letter, picked_point(c, w, 0).c_str(), picked_point(c, w, 1).c_str());
    } else if (!found) {
        double w[3];
        SliceTransformPoint(x, y, e.to_world, w);
        add("%c: (%s, %s, %s) is not in a zone.\n", c.letter, position(c, w, 0).c_str(), position(c, w, 1).c_str(),
            position(c, w, 2).c_str());
    }
    write_report();
    advance_letter();
    return 0;
}

double dist2(double ax, double ay, double az, double bx, double by, double bz) {
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz);
}

// The nearest real zone of a quad block to (x, y, z): its linear number
// and squared distance; nothing when the block has no real zone.
void nearest_quad(const DBquadmesh *m, double x, double y, double z, int *zone, double *best) {
    const int nx = m->dims[0], ny = m->dims[1], nz = m->dims[2];
    if (nx < 2 || ny < 2 || nz < 2) return;
    // The real nodes lo[a]..hi[a] of each axis bound its real zones.
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(m->min_index[a], 0), hi[a] = std::min(m->max_index[a], m->dims[a] - 1);
        if (hi[a] <= lo[a]) return;
    }
    const float *X = coord(m->coords, 0), *Y = coord(m->coords, 1), *Z = coord(m->coords, 2);
    if (m->coordtype == DB_COLLINEAR) {
        // The first real cell whose far node lies beyond v, along the way
        // the axis runs; the last real cell when there is none.
        auto cell = [](const float *c, int first, int last, double v) {
            const bool falls = c[last] < c[first];
            for (int i = first; i <= last - 2; ++i)
                if (falls ? v > c[i + 1] : v < c[i + 1]) return i;
            return last - 1;
        };
        int i = cell(X, lo[0], hi[0], x), j = cell(Y, lo[1], hi[1], y), k = cell(Z, lo[2], hi[2], z);
        double d = dist2(x, y, z, (X[i] + X[i + 1]) / 2.0, (Y[j] + Y[j + 1]) / 2.0, (Z[k] + Z[k + 1]) / 2.0);
        *zone = i + (nx - 1) * (j + (ny - 1) * k);
        *best = d;
        return;
    }
    double bd = DBL_MAX;
    int bz = 0;
    for (int k = lo[2]; k < hi[2]; ++k)
        for (int j = lo[1]; j < hi[1]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i) {
                double cx = 0, cy = 0, cz = 0;
                for (int c = 0; c < 8; ++c) {
                    long n = (i + (c & 1)) + static_cast<long>(nx) * ((j + (c >> 1 & 1)) + static_cast<long>(ny) * (k + (c >> 2)));
                    cx += X[n], cy += Y[n], cz += Z[n];
                }
                double d = dist2(x, y, z, cx / 8, cy / 8, cz / 8);
                if (d < bd) bd = d, bz = i + (nx - 1) * (j + (ny - 1) * k);
            }
    *zone = bz;
    *best = bd;
}

void nearest_ucd(const DBucdmesh *m, double x, double y, double z, int *zone, double *best) {
    const DBzonelist *zl = m->zones;
    if (!zl || m->ndims != 3) return;
    const float *X = coord(m->coords, 0), *Y = coord(m->coords, 1), *Z = coord(m->coords, 2);
    double bd = DBL_MAX;
    int bz = -1;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        if (g.first_zone < zl->min_index || g.first_zone > zl->max_index) continue;
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int size;
        for (long ordinal = g.first_zone; zones.next(&nodes, &size); ++ordinal) {
            if (size <= 0) continue;
            double cx = 0, cy = 0, cz = 0;
            for (int c = 0; c < size; ++c) {
                int n = nodes[c];
                cx += X[n], cy += Y[n], cz += Z[n];
            }
            double d = dist2(x, y, z, cx / size, cy / size, cz / size);
            if (d < bd) bd = d, bz = static_cast<int>(ordinal);
        }
    }
    if (bz >= 0) *zone = bz, *best = bd;
}

int pick_nearest_3d(int window, double x, double y, double z) {
    MWD *d = pick_data[window];
    if (!d) return -1;
    if (d->npmesh > 0) {
        ErrorMsg("Pick failed.  You cannot do 3D pick on a point mesh.");
        return -1;
    }
    double best = FLT_MAX;
    int zone = -1, block = -1;
    const QMD *bq = nullptr;
    const UMD *bu = nullptr;
    for (int b = 0; b < d->nqmesh; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        int z0 = -1;
        double d0 = DBL_MAX;
        nearest_quad(m, x, y, z, &z0, &d0);
        if (z0 >= 0 && std::sqrt(d0) <= best) best = std::sqrt(d0), zone = z0, block = m->block_no, bq = d->qmd[b], bu = nullptr;
    }
    for (int b = 0; b < d->numesh; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        int z0 = -1;
        double d0 = DBL_MAX;
        nearest_ucd(m, x, y, z, &z0, &d0);
        if (z0 >= 0 && std::sqrt(d0) <= best) best = std::sqrt(d0), zone = z0, block = m->block_no, bu = d->umd[b], bq = nullptr;
    }
    if (zone < 0) return -1;
    PickContext c;
    if (!context(window, &c)) return -1;
    const double p[3] = {x, y, z};
    draw_letter(window, c.letter, c.color, p, true);
    RecordPickedZone(window, zone, block);
    pick_text.clear();
    if (bq) {
        const int *dm = bq->mesh->dims;
        const int plane = (dm[0] - 1) * (dm[1] - 1);
        quad_text(c, bq, p, zone % plane % (dm[0] - 1) + 1, zone % plane / (dm[0] - 1) + 1, zone / plane + 1);
    } else if (bu) {
        // The zone is the ordinal in the zone list: the report shows it so.
        ucd_text(c, bu, p, zone, nullptr, bu->mesh->origin);
    }
    write_report();
    advance_letter();
    return zone;
}

// Whether (px, py) lies inside the polygon, by the quadrants its vertices
// pass through around the point; a vertex or edge through the point
// counts as inside.
bool point_in_polygon(double px, double py, int n, const double *xs, const double *ys) {
    if (n < 3 || !xs || !ys) return false;
    auto quadrant = [](double x, double y) {
        if (x > 0 && y >= 0) return 0;
        if ((x < 0 && y > 0) || (x == 0 && y > 0)) return 1;
        if (x < 0 && y <= 0) return 2;
        return 3;
    };
    double x0 = xs[n - 1] - px, y0 = ys[n - 1] - py;
    if (x0 == 0 && y0 == 0) return true;
    int q0 = quadrant(x0, y0), sum = 0;
    for (int v = 0; v < n; ++v) {
        const double x1 = xs[v] - px, y1 = ys[v] - py;
        if (x1 == 0 && y1 == 0) return true;
        const int q1 = quadrant(x1, y1);
        int delta = q1 - q0;
        if (delta == 3) {
            delta = -1;
        } else if (delta == -3) {
            delta = 1;
        } else if (delta == 2 || delta == -2) {
            if (y1 == y0) return true;
            const double xi = x0 - y0 * (x1 - x0) / (y1 - y0);
            if (xi == 0) return true;
            if (xi > 0) delta = -delta;
        }
        sum += delta;
        x0 = x1, y0 = y1, q0 = q1;
    }
    return sum == 4 || sum == -4;
}

// A pick in slice-pick mode: the polygon of the sliced copies under the
// cursor, found on the screen through the window's 3-D view.
int query_sliced(int window, float sx, float sy) {
    MWD *d = pick_data[window];
    if (!d) return -1;
    int first = 0, last = 0;
    if (d->nqmesh > 0) {
        last = d->nqmesh;
    } else if (d->numesh > 0) {
        first = d->nqmesh, last = d->nqmesh + d->numesh;
    } else {
        ErrorMsg(d->npmesh > 0 ? "Pick failed.  You can not do 3D pick on a point mesh."
                               : "(Do3dQuery_Sliced) -- Unknown mesh type.  Pick failed.");
        return -1;
    }
    int err = 0, update = 0, xy = 0, back = 0, front = 0;
    float orient[16], mapping[16], clip[6], m[16];
    PInquireViewRep3(window + 1, 2, 0, &err, &update, orient, mapping, clip, &xy, &back, &front);
    PComposeMatrix3(mapping, orient, &err, m);
    const std::vector<UMD *> &copies = pick_copies[window];
    // The view draws the window's coordinates, those from its display
    // origin.
    double o[3];
    GetDisplayOrigin(window, o);
    int zone = -1, block = -1;
    for (int b = first; b < last && b < static_cast<int>(copies.size()) && zone < 0; ++b) {
        const UMD *c = copies[static_cast<size_t>(b)];
        if (!c || !c->mesh || !c->mesh->zones || !c->mesh->zones->zoneno) continue;
        const DBucdmesh *cm = c->mesh;
        std::vector<double> px(static_cast<size_t>(cm->nnodes)), py(px.size());
        for (int n = 0; n < cm->nnodes; ++n) {
            float x, y, z;
            int e = 0;
            PTransformPoint3(static_cast<float>(coord(cm->coords, 0)[n] - o[0]),
                             static_cast<float>(coord(cm->coords, 1)[n] - o[1]),
                             static_cast<float>(coord(cm->coords, 2)[n] - o[2]), m, &e, &x, &y, &z);
            px[static_cast<size_t>(n)] = x, py[static_cast<size_t>(n)] = y;
        }
        const DBzonelist *zl = cm->zones;
        std::vector<double> xs, ys;
        ZoneWalk walk(zl);
        for (ZoneGroup g; zone < 0 && walk.next(&g);)
            for (int k = 0; !g.polyhedral && k < g.count && zone < 0; ++k) {
                const int size = g.size, polygon = static_cast<int>(g.first_zone) + k;
                if (polygon >= zl->nzones) break;
                const int *nodes = g.zone_nodes(zl->nodelist, k);
                xs.clear(), ys.clear();
                for (int v = 0; v < size; ++v) {
                    const int n = nodes[v];
                    if (n < 0 || n >= cm->nnodes) break;
                    xs.push_back(px[static_cast<size_t>(n)]), ys.push_back(py[static_cast<size_t>(n)]);
                }
                if (static_cast<int>(xs.size()) == size &&
                    point_in_polygon(sx, sy, size, xs.data(), ys.data()))
                    zone = zl->zoneno[polygon], block = b;
            }
    }
    if (zone < 0) {
        ErrorMsg("(Do3dQuery_Sliced) -- Zone not found.");
        return -1;
    }
    const int block_no = block < d->nqmesh ? d->qmd[block]->mesh->block_no : d->umd[block - d->nqmesh]->mesh->block_no;
    RecordPickedZone(window, zone, block_no);
    PickContext c;
    if (!context(window, &c)) return -1;
    c.letter = ' ';
    pick_text.clear();
    if (block < d->nqmesh) {
        // The copy index is the block: block numbers need not tell blocks apart.
        const DBquadmesh *qm = d->qmd[block]->mesh;
        const int *dm = qm->dims, plane = (dm[0] - 1) * (dm[1] - 1);
        const int i = zone % plane % (dm[0] - 1), j = zone % plane / (dm[0] - 1), k = zone / plane;
        const float *X = coord(qm->coords, 0), *Y = coord(qm->coords, 1), *Z = coord(qm->coords, 2);
        double pos[3];
        if (qm->coordtype == DB_COLLINEAR) {
            pos[0] = (X[i] + X[i + 1]) / 2.0, pos[1] = (Y[j] + Y[j + 1]) / 2.0, pos[2] = (Z[k] + Z[k + 1]) / 2.0;
        } else {
            const long n = i + static_cast<long>(dm[0]) * (j + static_cast<long>(dm[1]) * k);
            pos[0] = (X[n] + X[n + 1]) / 2.0, pos[1] = (Y[n] + Y[n + dm[0]]) / 2.0;
            pos[2] = (Z[n] + Z[n + static_cast<long>(dm[0]) * dm[1]]) / 2.0;
        }
        quad_text(c, d->qmd[block], pos, i + 1, j + 1, k + 1);
    } else {
        const UMD *u = d->umd[block - d->nqmesh];
        const DBzonelist *zl = u->mesh->zones;
        const int ordinal = zl ? zone_ordinal(zl, zone) : -1;
        if (ordinal < 0) return -1;
        double pos[3] = {0, 0, 0};
        std::vector<int> nodes = zone_nodes(zl, ordinal);
        for (int n : nodes)
            for (int a = 0; a < 3; ++a) pos[a] += coord(u->mesh->coords, a)[n] / static_cast<double>(nodes.size());
        ucd_text(c, u, pos, ordinal, nullptr, u->mesh->origin);
    }
    write_report();
    return zone;
}

}  // namespace

TypedPickPoint::TypedPickPoint() { ++typed_picks; }
TypedPickPoint::~TypedPickPoint() { --typed_picks; }

char NextPickLetter(char c) {
    if (c == 'Z') return 'a';
    if (c == 'z') return 'A';
    return static_cast<char>(c + 1);
}

void ResetPickLetter() { pick_letter = 'A'; }

const std::string &LastPickText() { return pick_text; }

void FreePickData(int window) {
    if (window < 0 || window >= MAX_DISPLAYS) return;
    for (UMD *u : pick_copies[window]) UMD_Free(u);
    pick_copies[window].clear();
    MWD_Free(pick_data[window]);
    pick_data[window] = nullptr;
    pick_stamp[window] = WindowDataStamp();
}

void DeletePickPlots(int window) { DeletePlotsOfType(window, PLOT_PICK); }

void RecordPickedZone(int window, int zone, int block) {
    if (block < 0) block = -1;
    SetSegmentPickZone(window, zone);
    SetSegmentPickBlock(window, block);
    if (GetWinidGiven()) {
        std::printf("Picked Zone: %d %d\n", window, zone);
        std::fflush(stdout);
    }
    if (block == -1)
        log_write(str_printf("pickzone %d %d\n", window + 1, zone).c_str());
    else
        log_write(str_printf("pickzone %d %d %d\n", window + 1, zone, block).c_str());
}

int Query(int window) {
    if (window < 0 || window >= MAX_DISPLAYS) return 0;
    DBfile *db = GetWindowDB(window);
    if (!db) {
        ErrorMsg("(Query) -- Cannot pick until a database is opened.");
        return 0;
    }
    PickOptions *o = CopyPickOptions(window);
    std::string var = o ? o->var : "";
    std::free(o);
    if (var.empty()) {
        ErrorMsg("(Query) -- No variable has been chosen.  Please use the pick command to choose a variable "
                 "before querying.");
        return 0;
    }
    float plane[4] = {0, 0, 0, 0}, to_plane[16], to_world[16];
    GetSliceTransform(window, plane, to_plane, to_world);
    const char *names[1] = {var.c_str()};
    MWD *d = nullptr;
    MwdSources sources;
    int status;
    {
        // The flag is the reader's for every read: it goes back however
        // the read ends, a read that runs out of memory included.
        struct MixMatRead {
            MixMatRead() { MWD_SetReadMixMat(1); }
            ~MixMatRead() { MWD_SetReadMixMat(0); }
        } mix_mat;
        status = MWD_Get(db, names, 1, &d);
    }
    if (status == -1 || !d) return 0;
    if (status == -2) {
        ErrorMsg("(Query) -- No data blocks selected in mesh.");
        return 0;
    }
    if (MWD_CheckMatLength(d, "Query") != 0) {
        MWD_Free(d);
        return 0;
    }
    // 2-D data far from 0 for its size is searched from an origin near
    // it, the typed point moved there in double.
    if (d->nspace == 2) {
        MWD_CalcExtents(d);
        MWD_PlaceNearOrigin(d);
    }
    FreePickData(window);
    pick_data[window] = d;
    GetWindowDataStamp(window, sources.record(), &pick_stamp[window]);
    if (d->nspace == 3 && plane[0] == 0 && plane[1] == 0 && plane[2] == 0 && plane[3] == 0) return 1;
    make_sliced_copies(window);
    return 0;
}

int Do3dQuery(int window, double wx, double wy, float sx, float sy, void *) {
    if (window < 0 || window >= MAX_DISPLAYS) return -1;
    double x = wx, y = wy, z = 0;
    const bool three = GetDisplayRank(window) == 3;
    if (three) {
        int view = 1;
        GetViewIndex(window, &view);
        double depth = 1.0;
        PGetZBufferValue(window + 1, sx, sy, &depth);
        if (depth == 1.0 || depth == 0.0) {
            ErrorMsg("(Do3dQuery) - The picked point doesn't contain a surface.");
            return -1;
        }
        int error = 0;
        PMapDeviceToWorld3(window + 1, view, sx, sy, depth, &error, &x, &y, &z);
        if (error == 1) {
            ErrorMsg("(Do3dQuery) - Internal error, couldn't determine the depth at the picked point.");
            return -1;
        }
        // The window's coordinates are those from its display origin.
        double o[3];
        GetDisplayOrigin(window, o);
        x += o[0], y += o[1], z += o[2];
    }
    if (pick_data[window] && !WindowDataCurrent(window, pick_stamp[window])) FreePickData(window);
    if (!pick_data[window]) Query(window);
    MWD *d = pick_data[window];
    if (!d) return 0;
    if (d->nspace == 2 || !three) return query_2d(window, x, y);
    if (GetDisplay2dMode(window) == MODE_SLICEPICK) return query_sliced(window, sx, sy);
    return pick_nearest_3d(window, x, y, z);
}
