// Point location: the zone of a rectilinear or 2-D curvilinear quad mesh,
// or of a 2-D ucd mesh, that holds a point.
#include <algorithm>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_locate.h"
#include "engine/data/mwd_util.h"

void QM_LocateRect(const DBquadmesh *mesh, double x, double y, double z, int *i, int *j, int *k)
{
    int out[3] = {1, 1, 1};
    const double p[3] = {x, y, z};
    if (mesh && mesh->nspace >= 1 && mesh->nspace <= 3) {
        for (int d = 0; d < mesh->nspace; d++) {
            const float *c = static_cast<const float *>(mesh->coords[d]);
            int lo = mesh->min_index[d], hi = mesh->max_index[d];
            if (hi < lo || !c) {
                out[d] = lo;
                continue;
            }
            lo = std::max(lo, 0);
            hi = std::min(hi, mesh->dims[d] - 1);
            // A falling axis is searched from its high end: the point
            // lies between nodes n-1 and n in both cases, and a point on a
            // node belongs to the zone on the node's low-coordinate side.
            int n = lo;
            if (hi > lo && c[hi] < c[lo])
                while (n <= hi && !(c[n] < p[d]))
                    n++;
            else
                while (n <= hi && c[n] < p[d])
                    n++;
            out[d] = n;
        }
    }
    if (i)
        *i = out[0];
    if (j)
        *j = out[1];
    if (k)
        *k = out[2];
}

bool QM_AxisFalls(const DBquadmesh *mesh, int axis)
{
    if (!mesh || mesh->coordtype != DB_COLLINEAR || axis < 0 || axis > 2 || !mesh->coords[axis])
        return false;
    const float *c = static_cast<const float *>(mesh->coords[axis]);
    const int lo = std::max(mesh->min_index[axis], 0), hi = std::min(mesh->max_index[axis], mesh->dims[axis] - 1);
    return hi > lo && c[hi] < c[lo];
}

namespace {

// The boundary crossings of the node block for a line whose side of node
// `at` (j * nx + i) the flag tells.
template <typename Flag>
void boundary_crossings(Flag side_of, int imin, int imax, int jmin, int jmax, int nx, int *zi, int *zj, int *side,
                        int *count)
{
    int n = 0;
    auto flag = [&](int i, int j) { return side_of(static_cast<long>(j) * nx + i); };
    auto add = [&](int i, int j, int s) {
        zi[n] = i;
        zj[n] = j;
        side[n] = s;
        n++;
    };
    for (int i = imin; i < imax; i++)
        if (flag(i, jmin) != flag(i + 1, jmin))
            add(i, jmin, 4);
    for (int i = imin; i < imax; i++)
        if (flag(i, jmax) != flag(i + 1, jmax))
            add(i, jmax - 1, 2);
    for (int j = jmin; j < jmax; j++)
        if (flag(imin, j) != flag(imin, j + 1))
            add(imin, j, 1);
    for (int j = jmin; j < jmax; j++)
        if (flag(imax, j) != flag(imax, j + 1))
            add(imax - 1, j, 3);
    if (count)
        *count = n;
}

}  // namespace

void QM_BoundaryCrossings(const float *x, const float *y, int imin, int imax, int jmin,
                          int jmax, int nx, const LineCoeffs *line, int *zi, int *zj,
                          int *side, int *count)
{
    boundary_crossings([&](long at) { return line->c + line->a * x[at] + line->b * y[at] >= 0; }, imin, imax, jmin,
                       jmax, nx, zi, zj, side, count);
}

void QM_DropCrossing(int i, int j, int *zi, int *zj, int *side, int *count)
{
    int n = *count;
    if (n < 2) {
        *count = 0;
        return;
    }
    zi[0] = zi[n - 1];
    zj[0] = zj[n - 1];
    side[0] = side[n - 1];
    for (int s = 0; s <= n - 2; s++)
        if (zi[s] == i && zj[s] == j) {
            zi[s] = zi[n - 2];
            zj[s] = zj[n - 2];
            side[s] = side[n - 2];
            break;
        }
    *count = n - 2;
}

namespace {

// The walk of a vertical line through a 2-D curvilinear mesh.
struct CurvWalk {
    const float *x, *y;
    int nx;
    double px, py;

    float cx(int i, int j) const { return x[static_cast<long>(j) * nx + i]; }
    float cy(int i, int j) const { return y[static_cast<long>(j) * nx + i]; }

    // Corner c (0..3) of zone (i, j): (i, j), (i, j+1), (i+1, j+1), (i+1, j).
    static void corner(int i, int j, int c, int *ci, int *cj)
    {
        static const int di[4] = {0, 0, 1, 1}, dj[4] = {0, 1, 1, 0};
        *ci = i + di[c];
        *cj = j + dj[c];
    }

    // Whether the line crosses side s (1..4) of zone (i, j) above the point.
    bool above(int i, int j, int s) const
    {
        int ai, aj, bi, bj;
        corner(i, j, s - 1, &ai, &aj);
        corner(i, j, s % 4, &bi, &bj);
        const double xa = cx(ai, aj), xb = cx(bi, bj), ya = cy(ai, aj), yb = cy(bi, bj);
        const double t = (px - xa) / (xb - xa);
        const double yc = ya + t * (yb - ya);
        return yc - py > 0;
    }

    int corner_code(int i, int j) const
    {
        return (cx(i, j) >= px ? 8 : 0) + (cx(i, j + 1) >= px ? 4 : 0) +
               (cx(i + 1, j + 1) >= px ? 2 : 0) + (cx(i + 1, j) >= px ? 1 : 0);
    }
};

// The two sides through which a zone of a corner code can be left; 0 for
// the codes that keep their direction (5, 10) or cannot occur (0, 15).
const int EXIT_SIDES[16][2] = {
    {0, 0}, {3, 4}, {2, 3}, {2, 4}, {1, 2}, {0, 0}, {1, 3}, {1, 4},
    {1, 4}, {1, 3}, {0, 0}, {1, 2}, {2, 4}, {2, 3}, {3, 4}, {0, 0},
};

int opposite(int side) { return (side + 1) % 4 + 1; }

}  // namespace

void QM_LocateCurv(const DBquadmesh *mesh, double x, double y, int *i_out, int *j_out)
{
    *i_out = *j_out = -1;
    if (!mesh || mesh->ndims != 2 || !mesh->coords[0] || !mesh->coords[1])
        return;
    int nx = mesh->dims[0], ny = mesh->dims[1];
    int imin = std::max(mesh->min_index[0], 0), imax = std::min(mesh->max_index[0], nx - 1);
    int jmin = std::max(mesh->min_index[1], 0), jmax = std::min(mesh->max_index[1], ny - 1);
    if (imax <= imin || jmax <= jmin)
        return;
    std::size_t room = 2 * static_cast<std::size_t>(nx + ny);
    std::vector<int> zi(room), zj(room), side(room);
    int count = 0;
    CurvWalk w{static_cast<const float *>(mesh->coords[0]),
               static_cast<const float *>(mesh->coords[1]), nx, x, y};
    // The line x = px, on the side of each node as it lies in double.
    boundary_crossings([&](long at) { return w.x[at] - x >= 0; }, imin, imax, jmin, jmax, nx, zi.data(), zj.data(),
                       side.data(), &count);
    auto real = [&](int i, int j) { return i >= imin && i <= imax - 1 && j >= jmin && j <= jmax - 1; };
    // A walk visits each zone at most once along the line; the bound only
    // guards against meshes folded onto themselves.
    long max_steps = static_cast<long>(imax - imin) * (jmax - jmin) + 1;
    while (count > 0) {
        int i = zi[0], j = zj[0], entry = side[0];
        if (real(i, j)) {
            bool prev = w.above(i, j, entry);
            for (long step = 0; step < max_steps && real(i, j); step++) {
                int code = w.corner_code(i, j);
                int exit;
                if (code == 5 || code == 10) {
                    exit = opposite(entry);
                } else {
                    const int *sides = EXIT_SIDES[code];
                    if (!sides[0])
                        break;
                    exit = sides[0] != entry ? sides[0] : sides[1];
                }
                bool now = w.above(i, j, exit);
                if (now != prev) {
                    *i_out = i + 1;
                    *j_out = j + 1;
                    return;
                }
                prev = now;
                static const int di[5] = {0, -1, 0, 1, 0}, dj[5] = {0, 0, 1, 0, -1};
                i += di[exit];
                j += dj[exit];
                entry = opposite(exit);
            }
        }
        i = std::min(std::max(i, imin), imax - 1);
        j = std::min(std::max(j, jmin), jmax - 1);
        QM_DropCrossing(i, j, zi.data(), zj.data(), side.data(), &count);
    }
}

void UM_LocateZone2(const DBucdmesh *mesh, double x, double y, int *zone)
{
    *zone = -1;
    if (!mesh || !mesh->zones || !mesh->coords[0] || !mesh->coords[1])
        return;
    const float *cx = static_cast<const float *>(mesh->coords[0]);
    const float *cy = static_cast<const float *>(mesh->coords[1]);
    const DBzonelist *zl = mesh->zones;
    int nnodes = mesh->nnodes;
    int found = -1;
    // Ray casting upwards: the point is inside a zone when the vertical
    // line through it crosses the zone's boundary an odd number of times
    // above it.  A node exactly on the line counts as lying on its left.
    // An edge's crossing is worked out from its ends in one order, the
    // same for both zones that share it (and for blocks that meet there):
    // a point on an edge or a node lies in exactly one of the zones around
    // it.
    mwd_for_each_zone(zl->nodelist, zl->lnodelist, zl->shapecnt, zl->shapesize, zl->shapetype,
                      zl->nshapes,
                      [&](int z, const int *nodes, int size) {
                          if (found >= 0 || z < zl->min_index || z > zl->max_index || size < 1)
                              return;
                          int above = 0;
                          for (int e = 0; e < size; e++) {
                              int a = nodes[e], b = nodes[(e + 1) % size];
                              if (a < 0 || a >= nnodes || b < 0 || b >= nnodes)
                                  return;
                              bool fa = cx[a] - x > 0, fb = cx[b] - x > 0;
                              if (fa == fb)
                                  continue;
                              if (cx[b] < cx[a] || (cx[b] == cx[a] && cy[b] < cy[a]))
                                  std::swap(a, b);
                              const double yc = cy[a] + (static_cast<double>(cy[b]) - cy[a]) * (x - cx[a]) /
                                                            (static_cast<double>(cx[b]) - cx[a]);
                              if (yc - y > 0)
                                  above++;
                          }
                          if (above % 2 == 1)
                              found = z;
                      });
    *zone = found;
}
