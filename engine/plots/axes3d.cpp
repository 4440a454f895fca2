// The 3-D axis box of a window: box edges, ticks, labels, titles and grid
// lines in world coordinates in the plots' view, so that the box turns,
// pans and zooms with the plots.  Labels and titles are annotation text
// that stays screen-aligned; which edge carries them and how many fit is
// decided for each drawing, by the view being drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/plots/annot.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

struct Box {
    int tickloc = 1, grid = 0, ticks = 0, labels = 0;   // masks: 1 x, 2 y, 4 z
    std::string label[3], units[3];
    double lo[3], hi[3], d[3];   // world coordinates
    double origin[3];            // the world point drawn at the window's 0
};
Box box;

constexpr double ANNOT_HEIGHT_3D = 0.011;   // labels and titles, display fractions

// The mask of a 3-D axis-set option code; -1 for a code naming no set.
int axis_mask(int code)
{
    switch (code) {
    case 105: return 1;
    case 106: return 2;
    case 111: return 4;
    case 107: return 3;
    case 113: return 5;
    case 104: return 6;
    case 112: return 7;
    case 108: return 0;
    default: return -1;
    }
}

void line3(const double a[3], const double b[3])
{
    const double *o = box.origin;
    float x[2] = {static_cast<float>(a[0] - o[0]), static_cast<float>(b[0] - o[0])};
    float y[2] = {static_cast<float>(a[1] - o[1]), static_cast<float>(b[1] - o[1])};
    float z[2] = {static_cast<float>(a[2] - o[2]), static_cast<float>(b[2] - o[2])};
    PPolyline3(2, x, y, z);
}

// The axis a side points its ticks along, and the remaining axis.
void side_axes(int axis, int side, int *p, int *q)
{
    static const int POINT[3][2] = {{1, 2}, {0, 2}, {1, 0}};
    *p = POINT[axis][side];
    *q = 3 - axis - *p;
}

void ticks(int axis, double start, double step, double length, int side)
{
    int p, q;
    side_axes(axis, side, &p, &q);
    double a0, a1;
    if (box.tickloc == 2)
        a0 = 0, a1 = -length;
    else if (box.tickloc == 3)
        a0 = -length, a1 = length;
    else
        a0 = 0, a1 = length;
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        for (int upper = 0; upper < 2; ++upper) {
            double base = upper ? box.hi[p] : box.lo[p];
            double s = upper ? -1 : 1;
            for (int qi = 0; qi < 2; ++qi) {
                double u[3], w[3];
                u[axis] = w[axis] = v;
                u[q] = w[q] = qi ? box.hi[q] : box.lo[q];
                u[p] = base + s * a0;
                w[p] = base + s * a1;
                line3(u, w);
            }
        }
    });
}

void grid(int axis, double start, double step, int side)
{
    int p, q;
    side_axes(axis, side, &p, &q);
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        for (int upper = 0; upper < 2; ++upper) {
            double u[3], w[3];
            u[axis] = w[axis] = v;
            u[p] = w[p] = upper ? box.hi[p] : box.lo[p];
            u[q] = box.lo[q];
            w[q] = box.hi[q];
            line3(u, w);
        }
    });
}

// The connecting marks of an axis's labels (tick location not inside), on
// the edges the labels may go to.
void label_marks(int axis, double start, double step, double length)
{
    if (box.tickloc == 1 || axis == 2)
        return;
    const double l = length;
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        for (int zi = 0; zi < 2; ++zi) {
            double z = zi ? box.hi[2] : box.lo[2];
            double a[3], b[3];
            if (axis == 0)
                a[0] = b[0] = v, a[1] = box.lo[1] - l, b[1] = box.lo[1];
            else
                a[1] = b[1] = v, a[0] = box.lo[0] - l, b[0] = box.lo[0];
            a[2] = b[2] = z;
            line3(a, b);
        }
    });
}

void edges(int axis)
{
    int p = (axis + 1) % 3, q = (axis + 2) % 3;
    for (int qi = 0; qi < 2; ++qi)
        for (int pi = 0; pi < 2; ++pi) {
            double a[3], b[3];
            a[axis] = box.lo[axis], b[axis] = box.hi[axis];
            a[p] = b[p] = pi ? box.hi[p] : box.lo[p];
            a[q] = b[q] = qi ? box.hi[q] : box.lo[q];
            line3(a, b);
        }
}

// ------------------------------------------------------------- placing

// Distances on the display, in character heights: from an edge to its
// labels, kept free between two texts, and the shortest on-screen axis
// that still gets labels.
constexpr double EDGE_GAP = 0.8;
constexpr double TEXT_PAD = 0.3;
constexpr double END_ON = 1.5;
// Outward steps a title may take to clear other texts.
constexpr int TITLE_TRIES = 6;

struct P2 {
    double x, y;
};

// The display place of world point w, drawn from origin o.
bool project(const float m[16], const double o[3], const double w[3], P2 *out)
{
    const double x = w[0] - o[0], y = w[1] - o[1], z = w[2] - o[2];
    double q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    if (q[3] == 0)
        return false;
    out->x = q[0] / q[3], out->y = q[1] / q[3];
    return std::isfinite(out->x) && std::isfinite(out->y);
}

struct Rect {
    double x0, y0, x1, y1;
    bool meets(const Rect &o, double pad) const
    {
        return x0 < o.x1 + pad && o.x0 < x1 + pad && y0 < o.y1 + pad && o.y0 < y1 + pad;
    }
};

// A text of width w and height h whose box lies beyond the point `at`
// along the unit direction n, `gap` away from it.
struct Placement {
    P2 centre;
    Rect rect;
};
Placement place_beyond(P2 at, P2 n, double gap, double w, double h)
{
    double reach = std::fabs(n.x) * w / 2 + std::fabs(n.y) * h / 2;
    P2 c{at.x + n.x * (gap + reach), at.y + n.y * (gap + reach)};
    return {c, Rect{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2}};
}

// One layout in progress: the texts placed so far and where they may go.
struct Layout {
    const BoxLabels &b;
    const float *m;          // world to display
    double advance;          // character advance, in heights
    Rect visible;            // the part of the display that is drawn
    std::vector<Rect> taken;
    std::vector<PlacedText> out;

    // A text fits where it is drawn whole and meets no text placed.
    bool fits(const Rect &r) const
    {
        if (r.x0 < visible.x0 || r.x1 > visible.x1 || r.y0 < visible.y0 || r.y1 > visible.y1)
            return false;
        for (const Rect &t : taken)
            if (r.meets(t, TEXT_PAD * b.height))
                return false;
        return true;
    }
};

// One of the four box edges along an axis, as the display shows it.
struct Edge {
    double fixed[3];     // the edge's point at the axis's lower limit
    P2 a, b;             // its ends on the display
    P2 out;              // unit normal on the display, away from the box centre
    double outward;      // how far the edge lies out along `out`
};

// The labels one edge would keep: every k-th from the first, k the
// smallest that lets no two meet, less those that do not fit.
struct EdgeChoice {
    std::vector<size_t> kept;
    std::vector<Placement> places;
};

EdgeChoice choose_labels(const Layout &L, int axis, const Edge &e)
{
    const BoxAxisLabels &l = L.b.axis[axis];
    const double h = L.b.height, gap = EDGE_GAP * h, pad = TEXT_PAD * h;
    const size_t n = std::min(l.values.size(), l.texts.size());
    std::vector<Placement> all(n);
    std::vector<bool> ok(n, false);
    for (size_t i = 0; i < n; ++i) {
        double w[3] = {e.fixed[0], e.fixed[1], e.fixed[2]};
        w[axis] = l.values[i];
        P2 at;
        if (l.texts[i].empty() || !project(L.m, L.b.origin, w, &at))
            continue;
        all[i] = place_beyond(at, e.out, gap, static_cast<double>(l.texts[i].size()) * L.advance * h, h);
        ok[i] = true;
    }
    for (size_t k = 1; k <= n; ++k) {
        EdgeChoice c;
        bool apart = true;
        const Rect *last = nullptr;
        for (size_t i = 0; i < n && apart; i += k) {
            if (!ok[i])
                continue;
            if (last && last->meets(all[i].rect, pad))
                apart = false;
            last = &all[i].rect;
            if (L.fits(all[i].rect))
                c.kept.push_back(i), c.places.push_back(all[i]);
        }
        if (apart)
            return c;
    }
    return EdgeChoice();
}

void add_text(Layout &L, int axis, bool title, const double world[3], P2 anchor, const Placement &p,
              const std::string &text)
{
    PlacedText t;
    t.axis = axis, t.title = title;
    for (int i = 0; i < 3; ++i)
        t.world[i] = world[i];
    t.dx = p.centre.x - anchor.x, t.dy = p.centre.y - anchor.y;
    t.x0 = p.rect.x0, t.y0 = p.rect.y0, t.x1 = p.rect.x1, t.y1 = p.rect.y1;
    t.text = text;
    L.out.push_back(t);
    L.taken.push_back(p.rect);
}

// The title beyond the labels at the middle of the edge, moved further
// out while it does not fit; none when it cannot.
void place_title(Layout &L, int axis, const Edge &e, const EdgeChoice &labels)
{
    const std::string &title = L.b.axis[axis].title;
    if (title.empty())
        return;
    const double h = L.b.height, gap = EDGE_GAP * h;
    double mid[3] = {e.fixed[0], e.fixed[1], e.fixed[2]};
    mid[axis] = (L.b.lo[axis] + L.b.hi[axis]) / 2;
    P2 at;
    if (!project(L.m, L.b.origin, mid, &at))
        return;
    // The labels reach this far out from the edge's line.
    double reach = 0;
    for (const Placement &p : labels.places) {
        double far = std::fabs(e.out.x) * (p.rect.x1 - p.rect.x0) + std::fabs(e.out.y) * (p.rect.y1 - p.rect.y0);
        double base = (p.centre.x - e.a.x) * e.out.x + (p.centre.y - e.a.y) * e.out.y - far / 2;
        reach = std::max(reach, base + far);
    }
    double w = static_cast<double>(title.size()) * L.advance * h;
    for (int t = 0; t < TITLE_TRIES; ++t) {
        Placement p = place_beyond(at, e.out, std::max(reach, gap) + gap + t * h, w, h);
        if (L.fits(p.rect)) {
            add_text(L, axis, true, mid, at, p, title);
            return;
        }
    }
}

}  // namespace

void BoxLabelsFill(BoxLabels *b, int axis, const char *label, const char *units)
{
    const double lo = b->lo[axis], hi = b->hi[axis];
    TickSteps t = NiceTicks3(lo, hi);
    LabelFmt fmt = LabelFormat(hi, t.label_start, t.label);
    BoxAxisLabels &l = b->axis[axis];
    l.values.clear(), l.texts.clear();
    ForEachTick(t.label_start, t.label, hi, [&](double v) {
        l.values.push_back(v);
        l.texts.push_back(AxisLabelText(fmt, v, hi - lo));
    });
    l.title = AxisTitle(label, units, static_cast<int>(fmt.exponent), fmt.used);
    b->on[axis] = true;
}

std::vector<PlacedText> BoxLabelsLayout(const BoxLabels &b, const float m[16], double advance,
                                        const double visible[4])
{
    Layout L{b, m, advance, Rect{visible[0], visible[1], visible[2], visible[3]}, {}, {}};
    const double h = b.height;
    double mid[3];
    for (int i = 0; i < 3; ++i)
        mid[i] = (b.lo[i] + b.hi[i]) / 2;
    P2 centre;
    if (!(h > 0) || !(advance > 0) || !project(m, b.origin, mid, &centre))
        return L.out;
    for (int axis = 0; axis < 3; ++axis) {
        if (!b.on[axis])
            continue;
        const int p = (axis + 1) % 3, q = (axis + 2) % 3;
        std::vector<Edge> edges;
        for (int corner = 0; corner < 4; ++corner) {
            Edge e;
            e.fixed[axis] = b.lo[axis];
            e.fixed[p] = corner & 1 ? b.hi[p] : b.lo[p];
            e.fixed[q] = corner & 2 ? b.hi[q] : b.lo[q];
            double end[3] = {e.fixed[0], e.fixed[1], e.fixed[2]};
            end[axis] = b.hi[axis];
            if (!project(m, b.origin, e.fixed, &e.a) || !project(m, b.origin, end, &e.b))
                continue;
            double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len = std::hypot(dx, dy);
            if (!(len >= END_ON * h))
                continue;
            e.out = {-dy / len, dx / len};
            double along = (e.a.x + e.b.x) / 2 - centre.x, up = (e.a.y + e.b.y) / 2 - centre.y;
            e.outward = along * e.out.x + up * e.out.y;
            // An edge through the centre's place has no outside: below,
            // else to the left.
            if (e.outward < 0 || (e.outward == 0 && (e.out.y > 0 || (e.out.y == 0 && e.out.x > 0))))
                e.out = {-e.out.x, -e.out.y}, e.outward = -e.outward;
            edges.push_back(e);
        }
        if (edges.empty())
            continue;
        // Outermost first; of edges equally far out, the lower, then the
        // one further left.
        std::stable_sort(edges.begin(), edges.end(), [h](const Edge &x, const Edge &y) {
            if (std::fabs(x.outward - y.outward) > 1e-3 * h)
                return x.outward > y.outward;
            double xy = x.a.y + x.b.y, yy = y.a.y + y.b.y;
            if (std::fabs(xy - yy) > 1e-3 * h)
                return xy < yy;
            return x.a.x + x.b.x < y.a.x + y.b.x;
        });
        // Of the two outermost edges, the one that keeps more labels.
        size_t pick = 0;
        EdgeChoice chosen = choose_labels(L, axis, edges[0]);
        if (edges.size() > 1) {
            EdgeChoice other = choose_labels(L, axis, edges[1]);
            if (other.kept.size() > chosen.kept.size())
                chosen = other, pick = 1;
        }
        const Edge &e = edges[pick];
        for (size_t j = 0; j < chosen.kept.size(); ++j) {
            double w[3] = {e.fixed[0], e.fixed[1], e.fixed[2]};
            w[axis] = b.axis[axis].values[chosen.kept[j]];
            P2 at;
            project(m, b.origin, w, &at);
            add_text(L, axis, false, w, at, chosen.places[j], b.axis[axis].texts[chosen.kept[j]]);
        }
        place_title(L, axis, e, chosen);
    }
    return L.out;
}

namespace {

void box_labels_free(void *p) { delete static_cast<BoxLabels *>(p); }

// The element of the box's labels: laid out for the view being drawn and
// handed to the driver as one annotation text set, centred on each place.
int box_labels_draw(void *p, float *orientation, float *mapping, float *clip, int, int, RuvTraversalContext *ctx,
                    RuvElementTable *table)
{
    const BoxLabels *b = static_cast<const BoxLabels *>(p);
    if (!b || !table)
        return 0;
    float global[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m[16], world_to_display[16];
    double advance = 1.25;
    if (ctx && ctx->tsl) {
        const RuvTraversalState *s = tsl_current(ctx->tsl);
        std::memcpy(global, s->global_transform, sizeof global);
        advance = static_cast<double>(s->text.expansion) + s->text.spacing;
    }
    int err = 0;
    PComposeMatrix3(orientation, global, &err, m);
    PComposeMatrix3(mapping, m, &err, world_to_display);
    const double visible[4] = {clip[0], clip[2], clip[1], clip[3]};
    std::vector<PlacedText> texts = BoxLabelsLayout(*b, world_to_display, advance, visible);
    auto call = [&](int type, void *data) {
        if (table->fn[type])
            table->fn[type](ctx, data);
    };
    RuvFloatData height{static_cast<float>(b->height)};
    RuvFloat2Data up{0.0f, 1.0f};
    RuvInt2Data align{2, 3};
    call(RUV_EL_ANNOT_HEIGHT, &height);
    call(RUV_EL_ANNOT_UP, &up);
    call(RUV_EL_ANNOT_ALIGN, &align);
    if (texts.empty())
        return 0;
    std::vector<float> refs;
    std::string strings;
    for (const PlacedText &t : texts) {
        const float r[6] = {static_cast<float>(t.world[0] - b->origin[0]),
                            static_cast<float>(t.world[1] - b->origin[1]),
                            static_cast<float>(t.world[2] - b->origin[2]), static_cast<float>(t.dx),
                            static_cast<float>(t.dy), 0.0f};
        refs.insert(refs.end(), r, r + 6);
        strings.append(t.text.c_str(), t.text.size() + 1);
    }
    RuvAnnotTextSetData set{static_cast<int>(texts.size()), static_cast<int>(strings.size()), refs.data(),
                            &strings[0]};
    call(RUV_EL_ANNOT_TEXT_SET3, &set);
    return 0;
}

}  // namespace

void DrawVBOX(int slot)
{
    DisplayState *ds = GetDisplayState(slot);
    if (!ds)
        return;
    PSetAnnotCharHeight(ANNOT_HEIGHT_3D);
    PSetTextColorIndex(1);
    const AxesAtts &a = ds->annot.legend[LEGEND_AXES].axes;
    box.tickloc = a.tickloc3d == 100 ? 2 : a.tickloc3d == 102 ? 3 : 1;
    int m;
    if ((m = axis_mask(a.gridax3d)) >= 0)
        box.grid = m;
    if ((m = axis_mask(a.tickax3d)) >= 0)
        box.ticks = m;
    if ((m = axis_mask(a.axlab3d)) >= 0)
        box.labels = m;
    for (int i = 0; i < 3; ++i)
        box.label[i] = a.labels[i], box.units[i] = a.labels[3 + i];
    SetAnnotTextStyle(1);

    if (!MappingWindowHasArea(slot, "DrawVBOX"))
        return;
    const ViewState &view = ds->view;
    const float *lim = view.window3d_mode == 1 || view.window3d_mode == 2 ? view.window3d : view.extents;
    // The window's coordinates are those from its display origin; the box
    // is labelled with the world's and drawn from the origin.
    GetDisplayOrigin(slot, box.origin);
    for (int i = 0; i < 3; ++i) {
        box.lo[i] = lim[2 * i] + box.origin[i], box.hi[i] = lim[2 * i + 1] + box.origin[i];
        box.d[i] = static_cast<double>(lim[2 * i + 1]) - lim[2 * i];
    }
    PSetZBufferMode(1);
    PSetViewIndex(GetWindowViewindex1(slot));
    for (int i = 0; i < 3; ++i)
        if (box.d[i] != 0)
            edges(i);
    double major = 0.02 * (box.d[0] + box.d[1] + box.d[2]) / 3, minor = major / 2;
    // Freed unless the element takes it (memory may run out on the way).
    std::unique_ptr<BoxLabels> held(new BoxLabels());
    BoxLabels *placed = held.get();
    placed->height = ANNOT_HEIGHT_3D;
    for (int i = 0; i < 3; ++i)
        placed->lo[i] = box.lo[i], placed->hi[i] = box.hi[i], placed->on[i] = false,
        placed->origin[i] = box.origin[i];
    for (int i = 0; i < 3; ++i) {
        if (box.d[i] == 0)
            continue;
        TickSteps t = NiceTicks3(box.lo[i], box.hi[i]);
        int bit = 1 << i;
        if (box.ticks & bit)
            for (int side = 0; side < 2; ++side) {
                ticks(i, t.major_start, t.major, major, side);
                ticks(i, t.minor_start, t.minor, minor, side);
            }
        if (box.labels & bit) {
            label_marks(i, t.label_start, t.label, major);
            BoxLabelsFill(placed, i, box.label[i].c_str(), box.units[i].c_str());
        }
        if (box.grid & bit)
            for (int side = 0; side < 2; ++side)
                grid(i, t.major_start, t.major, side);
    }
    if (placed->on[0] || placed->on[1] || placed->on[2])
        PUserDefined(box_labels_draw, box_labels_free, held.release());
}
