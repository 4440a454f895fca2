// Preview renderer arithmetic (see m3d_math.h).
#include "gui/controls/m3d_math.h"

#include <algorithm>
#include <cmath>

// Supplies the vector and matrix arithmetic of a preview renderer as functions that keep no state
// and return their results by value. The small vector functions are the base: normalize, cross and
// dot build the axes from which the look-at and placement matrices are made. Those, the
// projection, the viewport and the trackball rotation are matrices meant to be chained with
// m3d_mat_mul and applied to points or directions. Bad input gives a fallback value, not an error.
M3dVector m3d_vector(float x, float y, float z) { return {x, y, z, 0.0f}; }
M3dVector m3d_scale(M3dVector v, float s) { return {v.x * s, v.y * s, v.z * s, v.w}; }
float m3d_length(M3dVector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

M3dVector m3d_normalize(M3dVector v) {
    float l = m3d_length(v);
    // A zero vector comes back unchanged, which avoids 0 / 0.
    return l == 0.0f ? v : M3dVector{v.x / l, v.y / l, v.z / l, v.w};
}

M3dVector m3d_negate(M3dVector v) { return {-v.x, -v.y, -v.z, v.w}; }
float m3d_dot(M3dVector a, M3dVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
M3dVector m3d_sub(M3dVector a, M3dVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
M3dVector m3d_cross(M3dVector a, M3dVector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

M3dVector m3d_transform_point(const M3dMatrix &t, M3dVector p) {
    const float *m = t.m;
    // The point is taken to have a fourth component of 1; p.w is not read here, only passed on.
    float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    return {(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w, (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w,
            (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]) / w, p.w};
}

M3dVector m3d_transform_direction(const M3dMatrix &t, M3dVector d) {
    const float *m = t.m;
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z, d.w};
}

M3dMatrix m3d_zero() { return M3dMatrix{}; }

M3dMatrix m3d_identity() {
    M3dMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

M3dMatrix m3d_mat_mul(const M3dMatrix &a, const M3dMatrix &b) {
    M3dMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

// LU decomposition by Crout's method with implicit row weighting and
// partial pivoting, then one solve per column of the identity.
M3dMatrix m3d_mat_invert(const M3dMatrix &in) {
    double a[4][4], weight[4];
    int index[4];
    for (int i = 0; i < 4; ++i) {
        double big = 0.0;
        for (int j = 0; j < 4; ++j) {
            a[i][j] = in.m[4 * i + j];
            big = std::max(big, std::fabs(a[i][j]));
        }
        // A row of zeros has no usable pivot, and 1 / big would divide by zero.
        if (big == 0.0) return m3d_identity();
        weight[i] = 1.0 / big;
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = a[i][j];
            for (int k = 0; k < i; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < 4; ++i) {
            double s = a[i][j];
            for (int k = 0; k < j; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
            // Scaling by the row's weight keeps large rows from winning by size alone: 10 in a row
            // whose largest entry is 1000 loses to 1 in a row whose largest is 1.
            if (weight[i] * std::fabs(s) >= big) {
                big = weight[i] * std::fabs(s);
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < 4; ++k) std::swap(a[imax][k], a[j][k]);
            // Row j now stands at imax, so its weight goes there; weight[j] is not read again.
            weight[imax] = weight[j];
        }
        index[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = 1e-20;
        for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
    }
    M3dMatrix r{};
    for (int c = 0; c < 4; ++c) {
        double b[4] = {0, 0, 0, 0};
        b[c] = 1.0;
        // Row of the first nonzero value; sums over the zeros before it are skipped.
        int first = -1;
        for (int i = 0; i < 4; ++i) {
            int ip = index[i];
            // Repeats the row swaps of the decomposition on the right-hand side, in the same
            // order.
            double s = b[ip];
            b[ip] = b[i];
            if (first >= 0)
                for (int k = first; k < i; ++k) s -= a[i][k] * b[k];
            else if (s != 0.0)
                first = i;
            b[i] = s;
        }
        // Runs upwards because each unknown needs those below it.
        for (int i = 3; i >= 0; --i) {
            double s = b[i];
            for (int k = i + 1; k < 4; ++k) s -= a[i][k] * b[k];
            b[i] = s / a[i][i];
        }
        for (int i = 0; i < 4; ++i) r.m[4 * i + c] = static_cast<float>(b[i]);
    }
    return r;
}

namespace {

// The identity with its first three rows' 3 x 3 part set to the vectors.
M3dMatrix with_rows(M3dVector a, M3dVector b, M3dVector c) {
    M3dMatrix r = m3d_identity();
    const M3dVector rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        r.m[4 * i] = rows[i].x;
        r.m[4 * i + 1] = rows[i].y;
        r.m[4 * i + 2] = rows[i].z;
    }
    return r;
}

}  // namespace

M3dMatrix m3d_look_at(M3dVector eye, M3dVector centre, M3dVector up) {
    M3dVector f = m3d_normalize(m3d_sub(centre, eye));
    // The camera looks along -z, so its z axis points away from the centre. An up vector parallel
    // to the view leaves x and y zero.
    M3dVector z = m3d_negate(f);
    M3dVector x = m3d_normalize(m3d_cross(up, z));
    M3dVector y = m3d_normalize(m3d_cross(z, x));
    M3dMatrix r = with_rows(x, y, z);
    const M3dVector rows[3] = {x, y, z};
    // This column moves the eye to the origin.
    for (int i = 0; i < 3; ++i) r.m[4 * i + 3] = -m3d_dot(rows[i], eye);
    return r;
}

M3dMatrix m3d_perspective(float near_plane, float far_plane, float fov) {
    M3dMatrix r{};
    // After division by w' = -z * sin(fov / 2), x and y are scaled by 1 / (-z * tan(fov / 2)); fov
    // is in radians.
    r.m[0] = r.m[5] = std::cos(fov / 2.0f);
    r.m[10] = std::sin(fov / 2.0f) / (1.0f - near_plane / far_plane);
    r.m[11] = -near_plane * r.m[10];
    r.m[14] = -std::sin(fov / 2.0f);
    return r;
}

M3dMatrix m3d_place(M3dVector position, M3dVector target, M3dVector up) {
    M3dVector f = m3d_normalize(m3d_sub(target, position));
    M3dVector x = m3d_normalize(m3d_cross(up, f));
    M3dVector y = m3d_normalize(m3d_cross(f, x));
    // The inverse turns the axis rows into columns, so local +z points at the target. The position
    // is filled in afterwards, as it must not be inverted.
    M3dMatrix r = m3d_mat_invert(with_rows(x, y, f));
    r.m[3] = position.x;
    r.m[7] = position.y;
    r.m[11] = position.z;
    return r;
}

M3dMatrix m3d_viewport(int width, int height) {
    M3dMatrix r = m3d_identity();
    // For 200 x 100 the scale is 50, so x from -1 to 1 lands on 50 to 150 and y on 100 to 0.
    float s = static_cast<float>(std::min(width, height)) / 2.0f;
    r.m[0] = s;
    r.m[5] = -s;
    r.m[3] = static_cast<float>(width) / 2.0f;
    r.m[7] = static_cast<float>(height) / 2.0f;
    return r;
}

M3dMatrix m3d_trackball(float x0, float y0, float x1, float y1) {
    if (x0 == x1 && y0 == y1) return m3d_identity();
    // Height of the virtual surface: 1 in the middle, about 0.128 at distance 1.
    auto lift = [](float x, float y) { return 0.512f / (3.5f * (x * x + y * y) + 0.512f); };
    M3dVector p1 = m3d_vector(x0, y0, lift(x0, y0)), p2 = m3d_vector(x1, y1, lift(x1, y1));
    M3dVector a = m3d_normalize(m3d_cross(p2, p1));
    // At most 1 / 1.6 = 0.625, so asin stays in range and one step turns by about 77 degrees at
    // most.
    float t = std::min(1.0f, std::max(-1.0f, m3d_length(m3d_sub(p2, p1)))) / 1.6f;
    float phi = 2.0f * std::asin(t);
    M3dVector q = m3d_scale(a, std::sin(phi / 2.0f));
    float w = std::cos(phi / 2.0f);
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + w * w);
    float x = q.x / n, y = q.y / n, z = q.z / n;
    w /= n;
    M3dMatrix r = m3d_identity();
    // The axis is p2 x p1 and this is the transposed form of the rotation, so together they turn
    // p1 towards p2.
    const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                           2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                           2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[4 * i + j] = rows[3 * i + j];
    return r;
}
