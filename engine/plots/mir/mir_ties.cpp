// Faces inside a zone where two materials meet exactly: the levels of the
// materials that hold a face tie at its three corners, and the two
// tetrahedra on either side of it go to different ones of them.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/plots/mir/mir_tets.h"
#include "engine/plots/mir/mir3d.h"

bool mir_point_ties(const float *levels, int nuse, const float *fraction)
{
    int best = -1, ties = 0;
    for (int m = 0; m < nuse; m++) {
        if (fraction[m] == 0) continue;
        if (best < 0 || levels[m] > levels[best]) {
            best = m;
            ties = 0;
        } else if (levels[m] == levels[best]) {
            ties++;
        }
    }
    return ties > 0;
}

void MirZoneTies::reserve(int nuse, int tets)
{
    const size_t n = static_cast<size_t>(nuse > 0 ? nuse : 1), faces = static_cast<size_t>(4) * tets;
    pos_.reserve(3 * faces);
    lev_.reserve(faces * n);
    inside_.reserve(faces);
    across_at_.reserve(faces);
    across_.reserve(faces * n);
    at_.reserve(faces);
    rec_.reserve(faces);
    flags_.reserve(faces * n);
    top_.reserve(n);
    open_.reserve(faces);
}

void MirZoneTies::reset(int nuse)
{
    nuse_ = nuse;
    count_ = 0;
    pos_.clear();
    lev_.clear();
    inside_.clear();
    across_at_.clear();
    across_.clear();
    at_.clear();
    rec_.clear();
    flags_.clear();
}

void MirZoneTies::collect(const TetCorner corner[4], const MirFaceRecord *const face[4],
                          const float *const across[4])
{
    for (int c = 0; c < 4; c++) {
        pos_.insert(pos_.end(), {corner[c].x, corner[c].y, corner[c].z});
        lev_.insert(lev_.end(), corner[c].levels, corner[c].levels + nuse_);
    }
    for (int u = 0; u < 4; u++) {
        inside_.push_back(face[u]->kind == 0);
        if (face[u]->kind == 1 && across[u]) {
            across_at_.push_back(static_cast<int>(across_.size() / (nuse_ ? nuse_ : 1)));
            across_.insert(across_.end(), across[u], across[u] + nuse_);
        } else {
            across_at_.push_back(-1);
        }
    }
    count_++;
}

void MirZoneTies::resolve(const float *fraction)
{
    at_.assign(static_cast<size_t>(4) * count_, -1);
    auto level = [&](int t, int c) { return &lev_[(static_cast<size_t>(t) * 4 + c) * nuse_]; };
    // The materials holding a face with their levels tied at its three
    // corners (top[m] set per material index): false when fewer than two.
    std::vector<unsigned char> &top = top_;
    auto tied = [&](int t, int u) {
        top.assign(static_cast<size_t>(nuse_), 1);
        for (int k = 0; k < 3; k++) {
            const float *l = level(t, MIR_TET_FACE[u][k]);
            float most = 0;
            bool any = false;
            for (int m = 0; m < nuse_; m++)
                if (fraction[m] != 0 && (!any || l[m] > most)) most = l[m], any = true;
            for (int m = 0; m < nuse_; m++)
                if (fraction[m] == 0 || l[m] != most) top[m] = 0;
        }
        int n = 0;
        for (int m = 0; m < nuse_; m++) n += top[m];
        return n >= 2;
    };
    // The material next to the face on the side of a corner with levels l:
    // of the tied ones, the highest at it, the first of equals (as the
    // carving keeps a piece for the earlier material where a later one only
    // ties it).
    auto winner_at = [&](const float *l) {
        int w = -1;
        for (int m = 0; m < nuse_; m++)
            if (top[m] && (w < 0 || l[m] > l[w])) w = m;
        return w;
    };
    auto winner = [&](int t, int c) { return winner_at(level(t, c)); };
    auto mark = [&](int t, int u, int own, int other) {
        at_[static_cast<size_t>(t) * 4 + u] = static_cast<int>(rec_.size());
        rec_.push_back({1, other, nullptr});
        for (int m = 0; m < nuse_; m++) flags_.push_back(m == own);
    };
    // The faces inside the zone met once so far (their corners sorted,
    // each key once), with their first tetrahedron and face.
    open_.clear();
    for (int t = 0; t < count_; t++)
        for (int u = 0; u < 4; u++) {
            const int a = across_at_[static_cast<size_t>(t) * 4 + u];
            if (a >= 0) {
                if (!tied(t, u)) continue;
                const int w0 = winner(t, MIR_TET_OPPOSITE[u]);
                const int w1 = winner_at(&across_[static_cast<size_t>(a) * nuse_]);
                if (w0 != w1) mark(t, u, w0, w1);
                continue;
            }
            if (!inside_[static_cast<size_t>(t) * 4 + u]) continue;
            std::array<std::array<float, 3>, 3> c;
            for (int k = 0; k < 3; k++) {
                const size_t corner = static_cast<size_t>(t) * 4 + MIR_TET_FACE[u][k];
                std::memcpy(c[k].data(), &pos_[corner * 3], 3 * sizeof(float));
            }
            std::sort(c.begin(), c.end());
            OpenFace face;
            for (int k = 0; k < 3; k++) std::copy(c[k].begin(), c[k].end(), face.key.begin() + 3 * k);
            face.t = t;
            face.u = u;
            size_t found = 0;
            while (found < open_.size() && (open_[found].key < face.key || face.key < open_[found].key)) found++;
            if (found == open_.size()) {
                open_.push_back(face);
                continue;
            }
            const int t0 = open_[found].t, u0 = open_[found].u;
            open_[found] = open_.back();
            open_.pop_back();
            if (!tied(t0, u0)) continue;
            const int w0 = winner(t0, MIR_TET_OPPOSITE[u0]);
            const int w1 = winner(t, MIR_TET_OPPOSITE[u]);
            if (w0 == w1) continue;
            // The first tetrahedron emits both sides, as on a face between
            // zones where its material is absent across.
            mark(t0, u0, w0, w1);
        }
    for (size_t r = 0; r < rec_.size(); r++) rec_[r].absent = &flags_[r * nuse_];
}

const MirFaceRecord *MirZoneTies::record(int k, int u) const
{
    if (k < 0 || k >= count_ || at_.empty()) return nullptr;
    const int r = at_[static_cast<size_t>(k) * 4 + u];
    return r < 0 ? nullptr : &rec_[r];
}
