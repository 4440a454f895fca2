// Traced streams and ribbons as elements of the open structure.
#include <cmath>
#include <vector>

#include "engine/plots/stream.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

// Thins traced lines and passes them to the drawing calls, streams as polylines and ribbons as
// triangle meshes. Stream points gather in a fixed-size piece buffer; when it is full or the
// stream ends, the piece is thinned in place and sent. A ribbon is a set of lines side by side,
// and neighbouring lines are copied, thinned and stitched into a strip of triangles. Input points
// lie one after another, stream by stream or line by line, so a running index must advance by the
// counts in order.
float PointLineDistance2(const float a[2], const float c[2], const float p[2])
{
    float dx = c[0] - a[0], dy = c[1] - a[1];
    float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return 1e10f;
    float cross = (a[0] - p[0]) * (c[1] - p[1]) - (a[1] - p[1]) * (c[0] - p[0]);
    return std::fabs(cross) / len;
}

// The cross product of the vectors from p to a and c is twice the area of their triangle, and
// dividing by the base gives the height over the endless line. If a and c coincide there is no
// line, and the huge result keeps thin from taking p for a point on it.
float PointLineDistance3(const float a[3], const float c[3], const float p[3])
{
    float d[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len == 0) return 1e10f;
    float u[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
    float v[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / len;
}

namespace {

// Thinning in place over 2 or 3 coordinate arrays.
void thin(int *count, float *const *c, int dims, int *indices, float tol)
{
    const int n = *count;
    if (n <= 2) return;
    auto point = [&](int i, float *p) {
        for (int a = 0; a < dims; a++) p[a] = c[a][i];
    };
    // Before a write kept is at most i - 1, so the write lands in slot i or earlier and the raw
    // points from i + 1 on stay intact for later turns.
    int kept = 0;  // slot of the last kept point
    for (int i = 1; i <= n - 2; i++) {
        // In 2-D the third coordinates are neither set nor read.
        float last[3] = {0, 0, 0}, cur[3] = {0, 0, 0}, next[3] = {0, 0, 0};
        point(kept, last);
        point(i, cur);
        point(i + 1, next);
        bool same = true;
        for (int a = 0; a < dims; a++) same = same && cur[a] == last[a];
        float d = dims == 2 ? PointLineDistance2(last, next, cur) : PointLineDistance3(last, next, cur);
        // With (0,0), (1,0.05), (2,0) and tol 0.1 the middle point is 0.05 off the line and is
        // dropped. Repeats need their own test: three equal points give the huge distance, and a
        // tol of 0 drops nothing by distance.
        if (same || d < tol) continue;
        kept++;
        for (int a = 0; a < dims; a++) c[a][kept] = cur[a];
        if (indices) indices[kept] = indices[i];
    }
    // The end point is copied without a test, so a thinned line still reaches its true end.
    kept++;
    for (int a = 0; a < dims; a++) c[a][kept] = c[a][n - 1];
    if (indices) indices[kept] = indices[n - 1];
    *count = kept + 1;
}

// The piece buffers of one stream drawing.
struct Pieces {
    int dims;
    bool coloured;
    float tol;
    // In 2-D c[2] stays empty, and send passes null for it.
    std::vector<float> c[3];
    std::vector<int> idx;
    int fill = 0;
    Pieces(int d, bool col, float t) : dims(d), coloured(col), tol(t)
    {
        for (int a = 0; a < d; a++) c[a].resize(STREAM_PIECE);
        idx.resize(STREAM_PIECE);
    }
    // There is no bounds check here: the caller must send as soon as fill reaches STREAM_PIECE.
    void add(const float *p, int colour)
    {
        for (int a = 0; a < dims; a++) c[a][fill] = p[a];
        idx[fill] = colour;
        fill++;
    }
    void send()
    {
        float *arrays[3] = {c[0].data(), c[1].data(), dims == 3 ? c[2].data() : nullptr};
        int count = fill;
        thin(&count, arrays, dims, coloured ? idx.data() : nullptr, tol);
        // The set calls get the index of the last point instead of a count: 5 points left after
        // thinning give 4.
        int end = count - 1;
        if (dims == 2)
            PPolylineSetWData(coloured ? 1 : 0, 1, 1, &end, arrays[0], arrays[1],
                              coloured ? idx.data() : nullptr);
        else if (coloured)
            PPolylineSetWData3(1, 1, 1, &end, arrays[0], arrays[1], arrays[2], idx.data());
        else
            PPolyline3(count, arrays[0], arrays[1], arrays[2]);
        fill = 0;
    }
};

void draw_streams(int dims, const float *const *xyz, const int *colors, const int *counts,
                  int nstreams, float tol)
{
    Pieces pc(dims, colors != nullptr, tol);
    // Runs on across streams and is never reset, since the points of all streams share the same
    // arrays.
    long at = 0;
    for (int s = 0; s < nstreams; s++) {
        for (int g = 0; g < counts[s]; g++, at++) {
            float p[3];
            for (int a = 0; a < dims; a++) p[a] = xyz[a][at];
            pc.add(p, colors ? colors[at] : 0);
            // Sending empties the buffer, so the last point has to go in again or a gap would
            // show. With room for 4 points, 0 to 3 go out and the next piece begins with 3.
            if (pc.fill == STREAM_PIECE) {
                pc.send();
                pc.add(p, colors ? colors[at] : 0);  // the next piece starts here
            }
        }
        if (pc.fill > 0) pc.send();
    }
}

}  // namespace

void ThinPolyline2(int *count, float *x, float *y, int *indices, float tol)
{
    float *c[3] = {x, y, nullptr};
    thin(count, c, 2, indices, tol);
}

void ThinPolyline3(int *count, float *x, float *y, float *z, int *indices, float tol)
{
    float *c[3] = {x, y, z};
    thin(count, c, 3, indices, tol);
}

void plotstream(const float *x, const float *y, const int *colors, const int *counts,
                int nstreams, float tol)
{
    if (nstreams <= 0) {
        ErrorMsg("(plotstream) -- No data to plot!");
        return;
    }
    const float *xyz[3] = {x, y, nullptr};
    draw_streams(2, xyz, colors, counts, nstreams, tol);
}

void plotstream3(const float *x, const float *y, const float *z, const int *colors,
                 const int *counts, int nstreams, float tol)
{
    if (nstreams <= 0) {
        ErrorMsg("(plotstream3) -- No data to plot!");
        return;
    }
    const float *xyz[3] = {x, y, z};
    draw_streams(3, xyz, colors, counts, nstreams, tol);
}

// Joins lines of m and n points by m + n - 2 triangles. Each step takes one new point from either
// line and spans it with the newest point of both, so the lines may differ in length. Two single
// points make no triangle. Colours are used only when both lines have them.
void RibbonStrip(const float *x1, const float *y1, const float *z1, const int *c1, int m,
                 const float *x2, const float *y2, const float *z2, const int *c2, int n)
{
    if (m <= 0 || n <= 0 || m + n - 2 == 0) return;
    const bool coloured = c1 && c2;
    // A record is x, y, z, then the colour if there is one, then the normal, which is why normals
    // are reached from the end as rec - 3.
    const int rec = coloured ? 7 : 6, ntri = m + n - 2, nvert = m + n;
    std::vector<float> v(size_t(nvert) * rec, 0.0f);
    std::vector<int> tri(size_t(ntri) * 3);
    int used = 0;
    auto take = [&](const float *x, const float *y, const float *z, const int *c, int k) {
        float *r = &v[size_t(used) * rec];
        r[0] = x[k];
        r[1] = y[k];
        r[2] = z[k];
        if (coloured) r[3] = float(c[k]);
        return used++;
    };
    int g = take(x1, y1, z1, c1, 0), f = take(x2, y2, z2, c2, 0), l = 1, k = 1;
    for (int t = 0; t < ntri; t++) {
        // The line with more points left advances, which spreads the triangles evenly and never
        // runs past an end. For m = 3, n = 2 the order is first, second, first, giving triangles 0
        // 1 2, 2 1 3 and 2 3 4.
        const bool first = m - l > n - k;  // ties go to the second line
        int nv = first ? take(x1, y1, z1, c1, l++) : take(x2, y2, z2, c2, k++);
        int *T = &tri[size_t(t) * 3];
        T[0] = g;
        T[1] = f;
        T[2] = nv;
        const float *Vg = &v[size_t(g) * rec], *Vf = &v[size_t(f) * rec], *Vn = &v[size_t(nv) * rec];
        float a[3] = {Vg[0] - Vf[0], Vg[1] - Vf[1], Vg[2] - Vf[2]};
        float b[3] = {Vn[0] - Vf[0], Vn[1] - Vf[1], Vn[2] - Vf[2]};
        float nn[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        float len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
        // Scaled to length 1 so that large triangles do not outweigh small ones in the vertex
        // sums; a triangle without area adds zero.
        if (len > 0)
            for (float &q : nn) q /= len;
        for (int w : {g, f, nv})
            for (int q = 0; q < 3; q++) v[size_t(w) * rec + rec - 3 + q] += nn[q];
        if (first) g = nv;
        else f = nv;
    }
    for (int w = 0; w < nvert; w++) {
        float *nn = &v[size_t(w) * rec + rec - 3];
        float len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
        if (len > 0)
            for (int q = 0; q < 3; q++) nn[q] /= len;
    }
    PTriMeshWData3(0, coloured ? 3 : 2, ntri, nvert, 0, tri.data(), nullptr, v.data());
}

void plotribbon3(const float *x, const float *y, const float *z, const int *colors,
                 const int *counts, int nribbons, int numpoints, float tol)
{
    if (nribbons <= 0) {
        ErrorMsg("(plotribbon3) -- No data to plot!");
        return;
    }
    if (numpoints < 2) return;
    // Line buffers as long as the longest line.
    int longest = 0;
    // counts holds numpoints entries per ribbon, one for each of its lines.
    for (long q = 0; q < long(nribbons) * numpoints; q++)
        longest = counts[q] > longest ? counts[q] : longest;
    struct Buf {
        std::vector<float> x, y, z;
        std::vector<int> c;
        int n = 0;
    } b[2];
    for (Buf &bf : b) {
        bf.x.resize(longest);
        bf.y.resize(longest);
        bf.z.resize(longest);
        bf.c.resize(longest);
    }
    long at = 0;
    for (int r = 0; r < nribbons; r++) {
        const int *cnt = counts + long(r) * numpoints;
        std::vector<long> start(numpoints);
        for (int l = 0; l < numpoints; l++) {
            start[l] = at;
            at += cnt[l];
        }
        // Works on a copy because thinning overwrites its input, and an inner line is loaded
        // twice, once for the strip on either side. Both loads thin alike, so the strips share the
        // same points along that line.
        auto load = [&](Buf &bf, int l) {
            bf.n = cnt[l];
            for (int k = 0; k < bf.n; k++) {
                bf.x[k] = x[start[l] + k];
                bf.y[k] = y[start[l] + k];
                bf.z[k] = z[start[l] + k];
                bf.c[k] = colors ? colors[start[l] + k] : 0;
            }
            ThinPolyline3(&bf.n, bf.x.data(), bf.y.data(), bf.z.data(),
                          colors ? bf.c.data() : nullptr, tol);
        };
        auto strip = [&](const Buf &p, const Buf &q) {
            RibbonStrip(p.x.data(), p.y.data(), p.z.data(), colors ? p.c.data() : nullptr, p.n,
                        q.x.data(), q.y.data(), q.z.data(), colors ? q.c.data() : nullptr, q.n);
        };
        for (int k = 0; k + 1 < numpoints; k++) {
            load(b[0], k);
            load(b[1], k + 1);
            strip(b[0], b[1]);
        }
        // After the loop b[1] still holds the last line. Four lines give strips 0-1, 1-2, 2-3 and
        // 3-0; with two lines the closing strip would only repeat the first.
        if (numpoints > 2) {
            load(b[0], 0);
            strip(b[1], b[0]);  // the last line back to the first
        }
    }
}
