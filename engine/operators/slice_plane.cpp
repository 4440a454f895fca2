// Where the nodes of a block lie against the plane: the on-plane
// tolerance from the block's size, the plane's value at the nodes of a
// structured block (row by row, rectilinear rows by bisection) and the
// sign and on-plane state of each node of a ucd block.
#include "engine/operators/slice_internal.h"

#include <algorithm>

using namespace slice_internal;

namespace {

// Widens the box lo..hi to hold p.
inline void widen(double *lo, double *hi, const double *p)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = p[c] < lo[c] ? p[c] : lo[c];
        hi[c] = p[c] > hi[c] ? p[c] : hi[c];
    }
}

}  // namespace

namespace slice_internal {

// Nodes nearer the plane than this fraction of their block's size lie on
// it: a few times what the rounding of float coordinates (and of a plane
// given in floats) moves a node of a block at the origin off a plane
// through it, and the same fraction wherever the block lies and whatever
// its units.  A node on the plane counts on its positive side, and the
// points of the edges it ends lie on it exactly.
constexpr double ON_PLANE = 0x1p-20;

// The tolerance of a block whose nodes span the box lo..hi, in the units of
// the plane's values (which carry the length of its normal).
double on_plane_tolerance(const double *plane, const double *lo, const double *hi)
{
    double diag = 0;
    for (int c = 0; c < 3; c++)
        if (hi[c] > lo[c])
            diag += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    const double normal = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    const double tol = ON_PLANE * normal * std::sqrt(diag);
    return std::isfinite(tol) ? tol : 0.0;
}

PlaneField::PlaneField(const Structured &s, const double *plane, double tol) : s_(s), d_(plane[3]), tol_(tol)
{
    for (int c = 0; c < 3; c++)
        plane_[c] = plane[c];
    if (!s.rect)
        return;
    const int n[3] = {s.nx, s.ny, s.nz};
    for (int c = 0; c < 3; c++) {
        prod_[c].resize(n[c]);
        for (int i = 0; i < n[c]; i++)
            prod_[c][i] = plane[c] * static_cast<double>(s.x[c][i]);
    }
    // Whether the plane can hold a zone's face along an axis: its
    // values at two neighbouring nodes along it differ by no more than
    // twice the tolerance (and the rounding of their sums).
    for (int c = 0; c < 3; c++)
        for (int i = 1; i < n[c] && !level_[c]; i++)
            level_[c] = std::fabs(prod_[c][i] - prod_[c][i - 1]) <= 4 * tol;
    bool up = true, down = true;
    for (int i = 1; i < s.nx; i++) {
        up = up && prod_[0][i] >= prod_[0][i - 1];
        down = down && prod_[0][i] <= prod_[0][i - 1];
    }
    monotone_ = up || down;
}

void PlaneField::layer(int k, const int *lo, const int *hi, LayerSigns &out) const
{
    int hint = (lo[0] + hi[0]) / 2;
    for (int j = lo[1]; j <= hi[1]; j++) {
        unsigned char *row = out.sign.get() + static_cast<long>(j) * s_.nx;
        RowSign &r = out.rows[j];
        if (monotone_) {
            r.on = ROW_ON_UNKNOWN;
            const bool first = positive(lo[0], j, k), last = positive(hi[0], j, k);
            r.s_lo = first;
            r.s_hi = last;
            if (first == last) {
                r.a = hi[0] + 1;
                r.b = lo[0] - 1;
                continue;
            }
            // sign(below) = first, sign(above) = last.  The change lies
            // near the last row's, so the bracket gallops out from there
            // before it is halved.
            int below = lo[0], above = hi[0];
            const int h = std::min(std::max(hint, lo[0]), hi[0] - 1);
            if (positive(h, j, k) == first) {
                below = h;
                for (int step = 1; below + step < above; step *= 2) {
                    if (positive(below + step, j, k) != first) {
                        above = below + step;
                        break;
                    }
                    below += step;
                }
            } else {
                above = h;
                for (int step = 1; above - step > below; step *= 2) {
                    if (positive(above - step, j, k) == first) {
                        below = above - step;
                        break;
                    }
                    above -= step;
                }
            }
            while (above - below > 1) {
                const int mid = below + (above - below) / 2;
                (positive(mid, j, k) == first ? below : above) = mid;
            }
            r.a = below;
            r.b = above;
            hint = below;
            row[below] = first;
            row[above] = last;
            continue;
        }
        const long base = (static_cast<long>(k) * s_.ny + j) * s_.nx;
        int a = -1, b = -1;
        for (int i = lo[0]; i <= hi[0]; i++) {
            row[i] = s_.rect ? positive(i, j, k) : positive(base + i);
            if (i > lo[0] && row[i] != row[i - 1]) {
                if (a < 0)
                    a = i - 1;
                b = i;
            }
        }
        // Nodes on the plane at the row's ends, and anywhere in a row
        // on a side of the range.
        r.on = static_cast<unsigned char>((value(lo[0], j, k) == 0 ? ROW_ON_FIRST | ROW_ON_ANY : 0) |
                                          (value(hi[0], j, k) == 0 ? ROW_ON_LAST | ROW_ON_ANY : 0));
        if (!r.on && (j == lo[1] || j == hi[1] || k == lo[2] || k == hi[2]))
            for (int i = lo[0] + 1; i < hi[0] && !r.on; i++)
                r.on = value(i, j, k) == 0 ? ROW_ON_ANY : 0;
        r.s_lo = row[lo[0]];
        r.s_hi = row[hi[0]];
        r.a = a < 0 ? hi[0] + 1 : a;
        r.b = a < 0 ? lo[0] - 1 : b;
    }
}

// Where node (i, j, k) of a structured block lies.
void structured_node(const Structured &s, int i, int j, int k, double *p)
{
    if (s.rect) {
        p[0] = s.x[0][i];
        p[1] = s.x[1][j];
        p[2] = s.x[2][k];
        return;
    }
    const long n = i + static_cast<long>(s.nx) * (j + static_cast<long>(s.ny) * k);
    for (int c = 0; c < 3; c++)
        p[c] = s.x[c][n];
}

// The size of a structured block, for its on-plane tolerance: the box of
// its axes, or of some sixty nodes along each of the twelve edges of a
// curvilinear block's index range, their ends included (a measure of its
// size that costs no pass over every node).
void structured_box(const Structured &s, double *lo, double *hi)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = HUGE_VAL;
        hi[c] = -HUGE_VAL;
    }
    const int n[3] = {s.nx, s.ny, s.nz};
    if (s.rect) {
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < n[c]; k++) {
                const double v = s.x[c][k];
                lo[c] = v < lo[c] ? v : lo[c];
                hi[c] = v > hi[c] ? v : hi[c];
            }
        return;
    }
    for (int a = 0; a < 3; a++) {
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const int step = n[a] > 64 ? n[a] / 64 : 1;
        for (int e = 0; e < 4 && n[a] > 0; e++)
            for (int t = 0;; t = std::min(t + step, n[a] - 1)) {
                int ijk[3];
                ijk[a] = t;
                ijk[u] = e & 1 ? n[u] - 1 : 0;
                ijk[v] = e & 2 ? n[v] - 1 : 0;
                double p[3];
                structured_node(s, ijk[0], ijk[1], ijk[2], p);
                widen(lo, hi, p);
                if (t == n[a] - 1)
                    break;
            }
    }
}

// The size of a ucd block, for its on-plane tolerance: the box of some
// five hundred of its nodes, evenly spread through the list, the last
// included.
void ucd_box(const UcdPos &up, int nnodes, double *lo, double *hi)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = HUGE_VAL;
        hi[c] = -HUGE_VAL;
    }
    const int step = nnodes > 512 ? nnodes / 512 : 1;
    for (int n = 0; n < nnodes; n += step) {
        double p[3];
        ucd_pos(&up, n, p);
        widen(lo, hi, p);
    }
    if (nnodes > 0) {
        double p[3];
        ucd_pos(&up, nnodes - 1, p);
        widen(lo, hi, p);
    }
}

void ucd_node_states(const UcdPos &up, int nnodes, const double *plane, double tol, std::vector<NodeState> &state)
{
    state.resize(nnodes);
    const float *x = up.x[0], *y = up.x[1], *z = up.x[2];
    for (int n = 0; n < nnodes; n++) {
        const double f = plane[0] * (x ? x[n] : 0.0) + plane[1] * (y ? y[n] : 0.0) + plane[2] * (z ? z[n] : 0.0) +
                         plane[3];
        const unsigned above = f >= -tol, below = f <= tol;
        state[n] = static_cast<NodeState>(above * NODE_SIGN | (above & below) * NODE_ON);
    }
}

}  // namespace slice_internal
