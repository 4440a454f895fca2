// The material boundary file: boundary segments collected per material
// while a 2-D material boundary plot draws, chained into polylines and
// appended to "bnd.output".
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/safe_file.h"
#include "engine/plots/kernels.h"
#include "engine/shell/messages.h"

int bnd_print = 0;
int bnd_collecting = 0;

namespace {

struct Pt {
    float x, y;
    bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
};

struct PtHash {
    size_t operator()(const Pt &p) const
    {
        // +0.0 and -0.0 compare equal: hash them alike.
        const float x = p.x == 0 ? 0.0f : p.x, y = p.y == 0 ? 0.0f : p.y;
        size_t hx = std::hash<float>()(x), hy = std::hash<float>()(y);
        return hx * 1000003u ^ hy;
    }
};

// Material number -> its points, stored in pairs (one pair per segment).
// Kept sorted by material, which is the order of the file; materials are
// held only when used, so a huge material number sizes nothing.
std::map<int, std::vector<Pt>> materials;
int current_material = 1;
bool dropped_reported = false;  // the current material's drop was reported

using Chain = std::vector<Pt>;

// Chains the segments of one material by exact matches of their ends.
std::vector<Chain> chain_segments(const std::vector<Pt> &pts)
{
    const int n = static_cast<int>(pts.size());
    std::vector<char> taken(n, 0);
    // Every point's stored positions in storage order, with a cursor past
    // the taken ones: the first free match is found without a search.
    std::unordered_map<Pt, std::pair<std::vector<int>, size_t>, PtHash> at;
    for (int i = 0; i < n; i++) at[pts[i]].first.push_back(i);
    auto first_free = [&](const Pt &p) {
        auto it = at.find(p);
        if (it == at.end()) return -1;
        auto &list = it->second;
        while (list.second < list.first.size() && taken[list.first[list.second]]) list.second++;
        return list.second < list.first.size() ? list.first[list.second] : -1;
    };
    auto extend = [&](Chain &c) {
        for (;;) {
            const int r = first_free(c.back());
            if (r < 0) return;
            taken[r] = taken[r ^ 1] = 1;
            c.push_back(pts[r ^ 1]);
        }
    };
    std::vector<Chain> chains;
    for (int p = 0; p < n; p += 2) {
        if (taken[p]) continue;
        taken[p] = taken[p + 1] = 1;
        Chain a = {pts[p], pts[p + 1]}, b = {pts[p + 1], pts[p]};
        extend(a);
        extend(b);
        Chain c(b.rbegin(), b.rend());
        c.insert(c.end(), a.begin() + 2, a.end());
        chains.push_back(std::move(c));
    }
    return chains;
}

double dist2(const Pt &a, const Pt &b)
{
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// One line a point, each value in the fewest digits that read back as the
// same float.  A stream that failed (its memory) takes no more.
void write_bnd_points(FILE *f, const Chain &c)
{
    char line[40];  // the longest float is 15 characters ("-1.17549435e-38")
    for (const Pt &p : c) {
        char *end = std::to_chars(line, line + sizeof line, p.x).ptr;
        *end++ = ' ';
        end = std::to_chars(end, line + sizeof line, p.y).ptr;
        *end++ = '\n';
        fwrite_unlocked(line, 1, static_cast<size_t>(end - line), f);
        if (ferror_unlocked(f)) return;
    }
}

// Joins one material's open chains to the nearest free chain ends and
// writes them; closed chains are written as they are.
void write_bnd_polylines(FILE *f, const std::vector<Chain> &chains)
{
    const int n = static_cast<int>(chains.size());
    if (n == 1) {
        write_bnd_points(f, chains[0]);
        return;
    }
    std::vector<char> used(n, 0);  // written, or absorbed into an earlier chain
    for (int i = 0; i < n; i++) {
        if (used[i]) continue;
        used[i] = 1;
        if (i != 0) fputs("# Disjoint Polyline\n", f);
        const Chain &ci = chains[i];
        if (ci.front() == ci.back()) {
            write_bnd_points(f, ci);
            continue;
        }
        Chain copy = ci;
        for (;;) {
            // Nearest end: chain i's own first point, or either end of a
            // chain not yet used; the earlier end wins a tie.
            int best = -1;
            bool best_first = true;
            double best_d = 0;
            for (int j = 0; j < n; j++) {
                if (j != i && used[j]) continue;
                for (int end = 0; end < 2; end++) {
                    if (j == i && end == 1) continue;
                    const Pt &e = end == 0 ? chains[j].front() : chains[j].back();
                    const double d = dist2(copy.back(), e);
                    if (best < 0 || d < best_d) {
                        best = j;
                        best_first = end == 0;
                        best_d = d;
                    }
                }
            }
            if (best < 0) break;
            if (best == i) {
                if (best_d != 0) copy.push_back(ci.front());
                break;
            }
            const Chain &cj = chains[best];
            if (best_first)
                copy.insert(copy.end(), cj.begin(), cj.end());
            else
                copy.insert(copy.end(), cj.rbegin(), cj.rend());
            used[best] = 1;
        }
        write_bnd_points(f, copy);
    }
}

}  // namespace

void set_bnd_material(int material)
{
    current_material = material;
    dropped_reported = false;
}

void add_bnd_segments(const float *x, const float *y, int count)
{
    if (current_material < 1) {
        if (dropped_reported) return;
        dropped_reported = true;
        ErrorMsgf("Material number %d has no boundary output; its segments are dropped",
                  current_material);
        return;
    }
    std::vector<Pt> &pts = materials[current_material];
    for (int k = 0; k + 1 < count; k += 2) {
        if (x[k] == x[k + 1] && y[k] == y[k + 1]) continue;  // zero length
        pts.push_back({x[k], y[k]});
        pts.push_back({x[k + 1], y[k + 1]});
    }
}

void write_bnd_output(const char *path)
{
    // Appended to the file itself, all in one write and noted beside it, as
    // curve files are: an append that fails is cut off again, and what a
    // killed one wrote is cut off by the next.  The collected segments are
    // this plot's alone: they go whether they were written or not, never
    // into the next plot's append.
    std::map<int, std::vector<Pt>> collected;
    collected.swap(materials);
    SafeFile file;
    FILE *f = safe_open(&file, path, 0666, SAFE_APPEND) == 0 ? safe_stream(&file) : nullptr;
    if (!f) {
        ErrorMsgf("(write_bnd_output) -- Unable to write \"%s\" (%s); it is left as it was.", path,
                  std::strerror(errno));
        return;
    }
    for (const auto &m : collected) {
        if (ferror(f)) break;
        fprintf(f, "# Material Number: %d\n", m.first);
        if (!m.second.empty()) write_bnd_polylines(f, chain_segments(m.second));
        fputs("\n", f);
    }
    if (safe_commit(&file) != 0)
        ErrorMsgf("(write_bnd_output) -- Unable to write \"%s\" (%s); it is left as it was.", path,
                  std::strerror(errno));
}

void reset_bnd_output()
{
    materials.clear();
    current_material = 1;
    dropped_reported = false;
}
