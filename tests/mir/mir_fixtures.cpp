/*
 * Builds small meshes and matching material arrays by counting point samples. The samplers call a
 * material function at many points, tally turns one zone's counts into fractions, and
 * make_material packs the fractions into matlist and the mix chains. Zone order ties the steps
 * together: quads are numbered i + j * n, and a square q that is cut holds triangles 2q and 2q +
 * 1. sample_ucd finds its zones through the two locate methods, so these must keep to the
 * numbering make_ucd lays down.
 */
#include "mir_fixtures.h"

#include <cmath>
#include <map>

// Zones (1, 1) and (1, 0.25)(2, 0.75) give matlist 1, -1, mix_mat 1, 2 and mix_next 2, 0. A lone
// pair with a fraction below 1 still gets a chain, of one entry.
MatArrays make_material(const std::vector<std::vector<std::pair<int, float>>> &zones)
{
    MatArrays m;
    for (const auto &z : zones) {
        if (z.empty()) {
            m.matlist.push_back(0);
        } else if (z.size() == 1 && z[0].second >= 1) {
            m.matlist.push_back(z[0].first);
        } else {
            m.matlist.push_back(-(m.mixlen() + 1));
            for (size_t k = 0; k < z.size(); k++) {
                m.mix_mat.push_back(z[k].first);
                m.mix_vf.push_back(z[k].second);
                // The push to mix_mat has already raised mixlen(), so mixlen() + 1 is the 1-based
                // slot of the entry that follows.
                m.mix_next.push_back(k + 1 < z.size() ? m.mixlen() + 1 : 0);
            }
        }
    }
    return m;
}

int disc_material(double x, double y)
{
    const double dx = x - 0.47, dy = y - 0.53;
    return dx * dx + dy * dy < 0.3 * 0.3 ? 1 : 2;
}

int sectors_material(double x, double y)
{
    const double a = std::atan2(y - 0.5, x - 0.45);
    return a < -1.0 ? 1 : a < 1.5 ? 2 : 3;
}

Grid make_grid(int n, float shear)
{
    Grid g;
    g.n = n;
    g.shear = shear;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            g.x.push_back(float(i) / n + shear * float(j) / n);
            g.y.push_back(float(j) / n);
        }
    for (int i = 0; i <= n; i++) {
        g.ax.push_back(float(i) / n);
        g.ay.push_back(float(i) / n);
    }
    return g;
}

int Grid::locate(double px, double py) const
{
    // A bare cast would turn -0.5 into 0 and accept points just outside; floor gives -1. The shear
    // is taken off x before the column is found.
    const int j = static_cast<int>(std::floor(py * n));
    const int i = static_cast<int>(std::floor((px - shear * py) * n));
    if (i < 0 || j < 0 || i >= n || j >= n) return -1;
    return i + j * n;
}

namespace {

std::vector<std::pair<int, float>> tally(const std::map<int, int> &hits, int total)
{
    std::vector<std::pair<int, float>> z;
    for (const auto &h : hits) z.push_back({h.first, float(h.second) / total});
    if (z.size() == 1) z[0].second = 1;
    return z;
}

}  // namespace

MatArrays sample_quads(const Grid &g, const std::function<int(double, double)> &mat, int s)
{
    std::vector<std::vector<std::pair<int, float>>> zones;
    for (int j = 0; j < g.n; j++)
        for (int i = 0; i < g.n; i++) {
            std::map<int, int> hits;
            for (int b = 0; b < s; b++)
                for (int a = 0; a < s; a++) {
                    const double v = (j + (b + 0.5) / s) / g.n;
                    const double u = (i + (a + 0.5) / s) / g.n + g.shear * v;
                    hits[mat(u, v)]++;
                }
            zones.push_back(tally(hits, s * s));
        }
    // make_material numbers zones in the order given: i fastest.
    return make_material(zones);
}

Ucd make_ucd(const Grid &g, bool triangles)
{
    Ucd u;
    u.triangles = triangles;
    const int n = g.n, row = n + 1;
    // Shearing keeps areas, so this holds for any shear.
    const double h2 = 1.0 / (double(n) * n);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = i + j * row, b = a + 1, c = a + row + 1, d = a + row;
            if (triangles) {
                for (int v : {a, b, c, a, c, d}) u.nodelist.push_back(v);
                u.area.push_back(h2 / 2);
                u.area.push_back(h2 / 2);
            } else {
                for (int v : {a, b, c, d}) u.nodelist.push_back(v);
                u.area.push_back(h2);
            }
        }
    u.nzones = static_cast<int>(u.area.size());
    u.shapecnt = {u.nzones};
    u.shapesize = {triangles ? 3 : 4};
    return u;
}

int Ucd::locate(const Grid &g, double px, double py) const
{
    const int q = g.locate(px, py);
    if (q < 0 || !triangles) return q;
    const int i = q % g.n, j = q / g.n;
    const double fx = (px - g.shear * py) * g.n - i, fy = py * g.n - j;
    // Points on the diagonal go to the first triangle. With n 2 and shear 0, (0.6, 0.9) is in quad
    // 3 with fx 0.2 and fy 0.8, hence triangle 7.
    return 2 * q + (fy > fx ? 1 : 0);
}

MatArrays sample_ucd(const Grid &g, const Ucd &u, const std::function<int(double, double)> &mat,
                     int s)
{
    std::vector<std::map<int, int>> hits(u.nzones);
    // Counted per zone because the diagonal samples make the halves unequal: with n 2, s 4 and
    // shear 0 a square's triangles get 10 and 6. A zone without samples ends up unfilled.
    std::vector<int> total(u.nzones, 0);
    for (int j = 0; j < g.n * s; j++)
        for (int i = 0; i < g.n * s; i++) {
            const double py = (j + 0.5) / (g.n * s), px = (i + 0.5) / (g.n * s) + g.shear * py;
            const int z = u.locate(g, px, py);
            hits[z][mat(px, py)]++;
            total[z]++;
        }
    std::vector<std::vector<std::pair<int, float>>> zones;
    for (int z = 0; z < u.nzones; z++) zones.push_back(tally(hits[z], total[z]));
    return make_material(zones);
}
