// Division of one sub-zone among its materials: polygons in the unit square
// carved material by material, mapped onto the sub-zone, measured and drawn.
#include <cmath>
#include <cstring>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_normal.h"
#include "engine/plots/mir/mir_poly.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

// Splits a unit square among materials by comparing their interpolated levels, then maps the
// pieces onto a sub-zone, sums their areas and optionally draws them. The partition_subzone calls
// drive this in a fixed order: partition inserts one material at a time, mapping replaces unit
// coordinates with real ones, and only then do measuring and drawing make sense. Everything works
// on one static list, with a second static list as the build area during an insertion, so each
// call overwrites the previous result and calls must not overlap. Materials are identified by
// their local index throughout; the mats table turns that into a number only when drawing.
long mir_capacity_skips = 0;
// Goes up once for each partition, whether or not the sub-zone is drawn.
long mir_subzone_count = 0;

namespace {

// Two lists: the partition of the sub-zone and the one being built.
PolygonList g_list, g_scratch;

// Kept between calls: a polygon too degenerate to give a normal is drawn with the one computed
// before it.
float g_normal[3] = {0, 0, 1};

// In double so that the corners of the unit square give their levels
// exactly (equal levels must stay equal there).
float blend(float l0, float l1, float l2, float l3, float u, float v)
{
    // The corners are ordered 0 = (0,0), 1 = (1,0), 2 = (0,1), 3 = (1,1), so a runs along the
    // bottom edge, b along the top, and v blends between them.
    const double a = l0 + static_cast<double>(u) * (static_cast<double>(l1) - l0);
    const double b = l2 + static_cast<double>(u) * (static_cast<double>(l3) - l2);
    return static_cast<float>(a + v * (b - a));
}

// Returns false and leaves the polygon unchanged when it is full; callers gather these results to
// abandon the whole cut.
bool append_vertex(MaterialPolygon *p, float x, float y, float level)
{
    if (p->n >= MIR_POLY_VERTS) return false;
    p->x[p->n] = x;
    p->y[p->n] = y;
    p->level[p->n] = level;
    p->n++;
    return true;
}

// Hands out the next slot of the list itself, so the pointer stays usable while further pieces are
// added behind it. The slot may hold an old polygon, of which only n and material are reset here.
MaterialPolygon *new_polygon(PolygonList *list, int material)
{
    if (list->count >= MIR_POLY_COUNT) return nullptr;
    MaterialPolygon *p = &list->poly[list->count++];
    p->n = 0;
    p->material = material;
    return p;
}

bool append_polygon(PolygonList *list, const MaterialPolygon *p)
{
    if (list->count >= MIR_POLY_COUNT) return false;
    list->poly[list->count++] = *p;
    return true;
}

}  // namespace

void reset_polygon_list(PolygonList *list)
{
    list->count = 0;
    for (MaterialPolygon &p : list->poly) p.n = 0;
}

void release_polygon_list(PolygonList *) {}

// The crossing rule of the tetrahedra, on a polygon edge.
float edge_crossing2(float a0, float a1, float b0, float b1)
{
    return edge_crossing(a0, a1, b0, b1);
}

// Cuts one polygon in two materials. m and o have the same vertices but carry the levels of their
// own material. Walking round from start, which must be a vertex where m wins, all of m's vertices
// go into a single piece A, while each run of o's vertices opens a new piece B. On lack of room,
// out gets its former count back and false is returned, so the caller can append the uncut polygon
// instead.
bool mergepolygons(PolygonList *out, const int *cls, int start, const MaterialPolygon *m,
                   const MaterialPolygon *o)
{
    const int before = out->count;
    const int n = m->n;
    bool ok = true;
    MaterialPolygon *a = new_polygon(out, m->material);
    if (!a) return false;
    ok &= append_vertex(a, m->x[start], m->y[start], m->level[start]);
    int b = -1;  // index of piece B in out
    bool in_a = true;
    for (int k = 0; k < n && ok; k++) {
        const int i = (start + k) % n, j = (i + 1) % n;
        if (cls[i] == cls[j]) {
            // The last edge leads back to start, which A already holds as its first vertex, so its
            // end is not appended again.
            if (k < n - 1) {
                if (in_a)
                    ok &= append_vertex(a, m->x[j], m->y[j], m->level[j]);
                else
                    ok &= append_vertex(&out->poly[b], o->x[j], o->y[j], o->level[j]);
            }
            continue;
        }
        // t is the fraction of the way from vertex i to j at which the two levels meet. With m
        // levels 1, 1 and o levels 0, 2, they meet halfway, at t = 0.5 and level 1.
        float t = edge_crossing2(m->level[i], m->level[j], o->level[i], o->level[j]);
        if (t < 0) {
            ErrorMsgf("(mergepolygons) Internal Error in material interface algorithm: "
                      "Intersection was detected but not found!  T=%.6f",
                      static_cast<double>(t));
            // A negative t means no crossing was found although the classes differ; the midpoint
            // is used so that both pieces still close.
            t = 0.5f;
        }
        const float xx = m->x[i] + t * (m->x[j] - m->x[i]);
        const float xy = m->y[i] + t * (m->y[j] - m->y[i]);
        // The levels agree at the crossing, so m's value serves for the vertex in both pieces.
        const float xl = m->level[i] + t * (m->level[j] - m->level[i]);
        if (in_a) {
            // At t = 0 the crossing is vertex i itself, which A already has, and at t = 1 it is
            // vertex j, which is appended separately. The two tests avoid doubled vertices.
            if (t > 0) ok &= append_vertex(a, xx, xy, xl);
            // A former B with fewer than three vertices has no area; its slot is given back before
            // the next piece is opened. A sits in front of every B, so it is never the one
            // removed.
            if (b >= 0 && out->poly[b].n < 3 && b == out->count - 1) out->count--;
            MaterialPolygon *pb = new_polygon(out, o->material);
            if (!pb) {
                ok = false;
                break;
            }
            b = static_cast<int>(pb - out->poly);
            if (t < 1) ok &= append_vertex(pb, xx, xy, xl);
            if (k < n - 1) ok &= append_vertex(pb, o->x[j], o->y[j], o->level[j]);
            in_a = false;
        } else {
            if (t > 0) ok &= append_vertex(&out->poly[b], xx, xy, xl);
            if (t < 1) ok &= append_vertex(a, xx, xy, xl);
            if (k < n - 1) ok &= append_vertex(a, m->x[j], m->y[j], m->level[j]);
            in_a = true;
        }
    }
    if (!ok) {
        out->count = before;
        return false;
    }
    // The same clean-up for the last B, which no later piece would trigger.
    if (b >= 0 && out->poly[b].n < 3 && b == out->count - 1) out->count--;
    return true;
}

// Lets material s compete with the current partition. Levels are evaluated at the polygons' unit
// coordinates, so this must run before the list is mapped. The result is built in g_scratch and
// copied back only on success.
void insert_material_polygons(PolygonList *list, int s, float l0, float l1, float l2, float l3)
{
    // The first material takes the whole square whatever its level. Corner 3 comes before corner 2
    // so that the vertices run round the square instead of crossing it.
    if (list->count == 0) {
        MaterialPolygon *p = new_polygon(list, s);
        append_vertex(p, 0, 0, l0);
        append_vertex(p, 1, 0, l1);
        append_vertex(p, 1, 1, l3);
        append_vertex(p, 0, 1, l2);
        return;
    }
    PolygonList *out = &g_scratch;
    out->count = 0;
    for (int k = 0; k < list->count; k++) {
        const MaterialPolygon &p = list->poly[k];
        MaterialPolygon q;
        q.n = p.n;
        q.material = s;
        // Ranges of the old and new levels over the vertices, used to settle the plain cases
        // without a cut.
        float omin = p.level[0], omax = p.level[0], nmin = 0, nmax = 0;
        for (int i = 0; i < p.n; i++) {
            q.x[i] = p.x[i];
            q.y[i] = p.y[i];
            q.level[i] = blend(l0, l1, l2, l3, p.x[i], p.y[i]);
            if (i == 0) nmin = nmax = q.level[0];
            omin = std::fmin(omin, p.level[i]);
            omax = std::fmax(omax, p.level[i]);
            nmin = std::fmin(nmin, q.level[i]);
            nmax = std::fmax(nmax, q.level[i]);
        }
        bool kept;
        // Ties go to the material already there, so with equal levels everywhere the earlier
        // inserted one keeps the polygon.
        if (omin >= nmax) {
            kept = append_polygon(out, &p);
        } else if (omax <= nmin) {
            // q has the same outline but the levels of s, which is what later materials will be
            // compared with.
            kept = append_polygon(out, &q);
        } else {
            int cls[MIR_POLY_VERTS];
            int nnew = 0, nold = 0, first_new = -1, first_old = -1;
            for (int i = 0; i < p.n; i++) {
                // Overlapping ranges need not mean a cut: with old levels 1 and 3 against new
                // levels 0 and 2, the old material wins at both vertices. mergepolygons then
                // copies the polygon whole.
                cls[i] = p.level[i] < q.level[i];
                if (cls[i]) {
                    if (first_new < 0) first_new = i;
                    nnew++;
                } else {
                    if (first_old < 0) first_old = i;
                    nold++;
                }
            }
            // The material winning more vertices becomes the connected piece A and the other is
            // split off as B pieces. For a square with old level 1 and new levels 0, 2, 2, 0 it is
            // two against two, so the old one is A: it keeps the half x < 0.5 and s gets the rest,
            // four vertices each.
            if (nnew > nold) {
                for (int i = 0; i < p.n; i++) cls[i] = !cls[i];
                kept = mergepolygons(out, cls, first_new, &q, &p);
            } else {
                kept = mergepolygons(out, cls, first_old, &p, &q);
            }
            if (!kept) {
                // Too many vertices or pieces: the polygon stays whole.
                mir_capacity_skips++;
                kept = append_polygon(out, &p);
            }
        }
        if (!kept) {
            // The list is full: this material is not carved into the
            // sub-zone at all, so that the earlier partition stays whole.
            mir_capacity_skips++;
            return;
        }
    }
    // Only the used part of the array is copied; slots beyond count keep stale data.
    list->count = out->count;
    std::memcpy(list->poly, out->poly, sizeof(MaterialPolygon) * out->count);
}

namespace {

// Names the side of the unit square an edge lies on: 0 bottom, 1 right, 2 top, 3 left, or -1 for
// an edge inside. Both ends must be near the side, so an edge from (0,0) to (1,1) gives -1. The
// thresholds allow for rounding in the crossings.
int side_of(float u0, float v0, float u1, float v1)
{
    if (v0 < 0.001f && v1 < 0.001f) return 0;
    if (u0 > 0.999f && u1 > 0.999f) return 1;
    if (v0 > 0.999f && v1 > 0.999f) return 2;
    if (u0 < 0.001f && u1 < 0.001f) return 3;
    return -1;
}

// Replaces unit coordinates by real ones in place, so it may run only once per partition. It also
// sets side and near, which the line drawing relies on. A null pz leaves z untouched.
void map_polygons(PolygonList *list, const float px[4], const float py[4], const float *pz)
{
    float span = 0;
    for (int c = 1; c < 4; c++) {
        span = std::fmax(span, std::fabs(px[c] - px[0]));
        span = std::fmax(span, std::fabs(py[c] - py[0]));
        if (pz) span = std::fmax(span, std::fabs(pz[c] - pz[0]));
    }
    // The tolerance for matching vertices scales with the sub-zone, taken as the largest
    // coordinate offset from corner 0.
    list->near = static_cast<float>(MIR_NEAR_PART * span);
    for (int k = 0; k < list->count; k++) {
        MaterialPolygon &p = list->poly[k];
        // Vertex 0 is overwritten in the first pass of the loop below, so its unit position is
        // saved behind the last vertex for the side test of the closing edge.
        p.x[p.n] = p.x[0];
        p.y[p.n] = p.y[0];
        for (int i = 0; i < p.n; i++) {
            const float u = p.x[i], v = p.y[i];
            // Must come before x and y of vertex i are replaced; vertex i + 1 is still in unit
            // coordinates at this point.
            p.side[i] = side_of(u, v, p.x[i + 1], p.y[i + 1]);
            const float ax = px[0] + u * (px[1] - px[0]), bx = px[2] + u * (px[3] - px[2]);
            const float ay = py[0] + u * (py[1] - py[0]), by = py[2] + u * (py[3] - py[2]);
            p.x[i] = ax + v * (bx - ax);
            p.y[i] = ay + v * (by - ay);
            if (pz) {
                const float az = pz[0] + u * (pz[1] - pz[0]), bz = pz[2] + u * (pz[3] - pz[2]);
                p.z[i] = az + v * (bz - az);
            }
        }
    }
}

}  // namespace

void map_polygons2(PolygonList *list, const float px[4], const float py[4])
{
    map_polygons(list, px, py, nullptr);
}

void map_polygons3(PolygonList *list, const float px[4], const float py[4], const float pz[4])
{
    map_polygons(list, px, py, pz);
}

// Sums a fan of triangles from vertex 0. Each enters with its absolute value, so the direction of
// the outline does not matter; the unit square gives 0.5 + 0.5 = 1, and fewer than three vertices
// give 0.
float polygon_area2(int n, const float *x, const float *y)
{
    float area = 0;
    for (int k = 1; k + 1 < n; k++)
        area += 0.5f * std::fabs((x[k] - x[0]) * (y[k + 1] - y[0]) -
                                 (y[k] - y[0]) * (x[k + 1] - x[0]));
    return area;
}

float polygon_area3(int n, const float *x, const float *y, const float *z)
{
    float area = 0;
    for (int k = 1; k + 1 < n; k++) {
        const float a[3] = {x[k] - x[0], y[k] - y[0], z[k] - z[0]};
        const float b[3] = {x[k + 1] - x[0], y[k + 1] - y[0], z[k + 1] - z[0]};
        area += mir_triangle_area(a, b);
    }
    return area;
}

// Adds to area without clearing it, so the caller sets the starting values and can accumulate over
// many sub-zones. The index is the local material index, not the number in mats.
void add_polygon_areas2(const PolygonList *list, float *area)
{
    for (int k = 0; k < list->count; k++) {
        const MaterialPolygon &p = list->poly[k];
        area[p.material] += polygon_area2(p.n, p.x, p.y);
    }
}

// Uses z, so the list must have been mapped with map_polygons3.
void add_polygon_areas3(const PolygonList *list, float *area)
{
    for (int k = 0; k < list->count; k++) {
        const MaterialPolygon &p = list->poly[k];
        area[p.material] += polygon_area3(p.n, p.x, p.y, p.z);
    }
}

namespace {

// Another polygon of the same material has the edge from vertex k of p.
bool edge_shared(const PolygonList *list, int self, int k, bool three)
{
    const float within = list->near;
    auto near = [within](float a, float b) { return std::fabs(a - b) < within; };
    const MaterialPolygon &p = list->poly[self];
    for (int o = 0; o < list->count; o++) {
        const MaterialPolygon &q = list->poly[o];
        if (o == self || q.material != p.material) continue;
        for (int e = 0; e < q.n; e++) {
            auto same = [&](int a, int b) {
                return near(p.x[a], q.x[b]) && near(p.y[a], q.y[b]) &&
                       (!three || near(p.z[a], q.z[b]));
            };
            // Neighbouring pieces may list their common edge in either direction, so both are
            // tried. The k + 1 and e + 1 reach the closing vertex, which draw_lines must have set
            // for every polygon.
            if ((same(k, e) && same(k + 1, e + 1)) || (same(k, e + 1) && same(k + 1, e)))
                return true;
        }
    }
    return false;
}

void draw_lines(PolygonList *list, const int *mats, const int *colors, int ncolors,
                int per_material, const SideFlags *flags, bool three, const float *at)
{
    static const float kNone[3] = {0, 0, 0};
    if (!at) at = kNone;
    // Mapping left unit coordinates in the closing slot. All polygons are closed before the first
    // edge is drawn, since edge_shared looks at the whole list.
    for (int k = 0; k < list->count; k++) {
        MaterialPolygon &p = list->poly[k];
        p.x[p.n] = p.x[0];
        p.y[p.n] = p.y[0];
        if (three) p.z[p.n] = p.z[0];
    }
    const bool collect = !three && bnd_print && bnd_collecting;
    for (int k = 0; k < list->count; k++) {
        MaterialPolygon &p = list->poly[k];
        const int number = mats[p.material];
        // A material whose number is 0 still takes its part of the sub-zone and its area, but is
        // not drawn.
        if (number == 0) continue;
        if (per_material)
            PSetLineColorIndex(GetDefaultColorIndex(MaterialColorItem(number), colors, ncolors, -1));
        for (int e = 0; e < p.n; e++) {
            const int side = p.side[e];
            if (side >= 0 && side <= 3) {
                // Edges on the sub-zone's border are drawn only where flags has an entry of 0 for
                // this material; without flags only the inner interfaces appear.
                const int *f = flags ? flags->side[side] : nullptr;
                if (!f || f[p.material] != 0) continue;
            }
            // An edge between two pieces of one material is no interface, so neither piece draws
            // it. Between different materials, both draw it, each in its own colour if
            // per_material is set.
            if (edge_shared(list, k, e, three)) continue;
            const float ex[2] = {p.x[e] + at[0], p.x[e + 1] + at[0]};
            const float ey[2] = {p.y[e] + at[1], p.y[e + 1] + at[1]};
            if (three) {
                const float ez[2] = {p.z[e] + at[2], p.z[e + 1] + at[2]};
                PPolyline3(2, ex, ey, ez);
            } else {
                PPolyline(2, ex, ey);
                if (collect) {
                    set_bnd_material(number);
                    add_bnd_segments(ex, ey, 2);
                }
            }
        }
    }
}

}  // namespace

// flags affects outlines only; filled polygons ignore it. at is an optional offset added to the
// drawn positions, while the list keeps its own.
void draw_polygons2(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags, const float *at)
{
    if (!fill) {
        draw_lines(list, mats, colors, ncolors, per_material, flags, false, at);
        return;
    }
    for (int k = 0; k < list->count; k++) {
        const MaterialPolygon &p = list->poly[k];
        const int number = mats[p.material];
        if (number == 0) continue;
        if (per_material)
            PSetInteriorColorIndex(GetDefaultColorIndex(MaterialColorItem(number), colors, ncolors, -1));
        if (!at) {
            PFillArea(p.n, p.x, p.y);
            continue;
        }
        float x[MIR_POLY_VERTS + 1], y[MIR_POLY_VERTS + 1];
        for (int i = 0; i < p.n; i++) {
            x[i] = p.x[i] + at[0];
            y[i] = p.y[i] + at[1];
        }
        PFillArea(p.n, x, y);
    }
}

// Puts the fallback normal back to +z, so that a degenerate polygon drawn first does not take over
// one from earlier drawing.
void mir_reset_normals()
{
    g_normal[0] = 0;
    g_normal[1] = 0;
    g_normal[2] = 1;
}

void draw_polygons3(PolygonList *list, const int *mats, const int *colors, int ncolors,
                    int per_material, int fill, const SideFlags *flags, const float *at)
{
    if (!fill) {
        draw_lines(list, mats, colors, ncolors, per_material, flags, true, at);
        return;
    }
    static const float kNone[3] = {0, 0, 0};
    if (!at) at = kNone;
    for (int k = 0; k < list->count; k++) {
        const MaterialPolygon &p = list->poly[k];
        const int number = mats[p.material];
        if (number == 0) continue;
        if (per_material) SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(number), colors, ncolors, -1);
        // The first three vertices set the normal for the whole polygon.
        const float a[3] = {p.x[1] - p.x[0], p.y[1] - p.y[0], p.z[1] - p.z[0]};
        const float b[3] = {p.x[2] - p.x[0], p.y[2] - p.y[0], p.z[2] - p.z[0]};
        mir_unit_normal(a, b, g_normal);  // (the last one stays where there is none)
        float verts[3 * (MIR_POLY_VERTS + 1)];
        for (int i = 0; i < p.n; i++) {
            verts[3 * i] = p.x[i] + at[0];
            verts[3 * i + 1] = p.y[i] + at[1];
            verts[3 * i + 2] = p.z[i] + at[2];
        }
        // This is the index of the last vertex, not a count: 3 for a quadrilateral.
        const int end = p.n - 1;
        PFillAreaSetWData3(2, 0, 0, g_normal, 1, &end, verts);
    }
}

namespace {

// Materials are inserted in index order, which decides ties in favour of the lower index. Those
// with presence 0 are left out; if none is present the list stays empty and nothing is measured or
// drawn.
void partition(int nmat, const float *const levels[4], const float *presence)
{
    mir_subzone_count++;
    reset_polygon_list(&g_list);
    for (int s = 0; s < nmat; s++)
        if (presence[s] != 0)
            insert_material_polygons(&g_list, s, levels[0][s], levels[1][s], levels[2][s],
                                     levels[3][s]);
}

}  // namespace

// Areas are added even when draw is 0, so the same call serves for measuring alone.
void partition_subzone2(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float *const levels[4],
                        int per_material, int fill, const SideFlags *flags,
                        const float *presence, float *area, int draw, const float *at)
{
    partition(nmat, levels, presence);
    map_polygons2(&g_list, px, py);
    add_polygon_areas2(&g_list, area);
    if (draw) draw_polygons2(&g_list, mats, colors, ncolors, per_material, fill, flags, at);
    release_polygon_list(&g_list);
}

void partition_subzone3(int nmat, const int *mats, const int *colors, int ncolors,
                        const float px[4], const float py[4], const float pz[4],
                        const float *const levels[4], int per_material, int fill,
                        const SideFlags *flags, const float *presence, float *area, int draw,
                        const float *at)
{
    partition(nmat, levels, presence);
    map_polygons3(&g_list, px, py, pz);
    add_polygon_areas3(&g_list, area);
    if (draw) draw_polygons3(&g_list, mats, colors, ncolors, per_material, fill, flags, at);
    release_polygon_list(&g_list);
}

// Gives the list of the latest partition, in mapped coordinates. The next partition_subzone call
// overwrites it, so copy what must last.
const PolygonList *mir_last_polygons() { return &g_list; }

float mir_correct_fraction(float f)
{
    const double d = f;
    return static_cast<float>(d + ((1.3097 * d * d * d - 1.965 * d * d) + 0.5138 * d + 0.0691));
}
