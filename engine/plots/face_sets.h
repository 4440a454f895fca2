// Faces with flat normals gathered into fill-area sets of bounded size,
// for the block emitters.
#ifndef KVX_PLOTS_FACE_SETS_H
#define KVX_PLOTS_FACE_SETS_H

#include <cmath>
#include <vector>

#include "ruv/ruv.h"

// Faces with flat normals collected into fill-area sets.
struct FaceSets {
    int limit;
    std::vector<float> facets, vertices;
    std::vector<int> ends;
    explicit FaceSets(int limit_) : limit(limit_) {}
    int nvertices() const { return static_cast<int>(vertices.size() / 3); }
    // Adds a face; its normal is the normalised (b - a) x (c - a) of its
    // last three vertices, (1, 0, 0) when that is zero or it has fewer.
    void add(int n, const float *px, const float *py, const float *pz)
    {
        float nrm[3] = {1, 0, 0};
        if (n >= 3) {
            const int a = n - 3, b = n - 2, c = n - 1;
            const float u[3] = {px[b] - px[a], py[b] - py[a], pz[b] - pz[a]};
            const float w[3] = {px[c] - px[a], py[c] - py[a], pz[c] - pz[a]};
            float q[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                          u[0] * w[1] - u[1] * w[0]};
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            if (len != 0 && std::isfinite(len))
                for (int k = 0; k < 3; k++) nrm[k] = q[k] / len;
        }
        for (int k = 0; k < n; k++) vertices.insert(vertices.end(), {px[k], py[k], pz[k]});
        facets.insert(facets.end(), nrm, nrm + 3);
        ends.push_back(nvertices() - 1);
    }
    // Sends the set when another face of up to `next` vertices would not fit.
    void make_room(int next)
    {
        if (nvertices() + next > limit) send();
    }
    void send()
    {
        if (ends.empty()) return;
        PFillAreaSetWData3(RUV_DATA_NORMAL, RUV_DATA_NONE, 0, facets.data(),
                           static_cast<int>(ends.size()), ends.data(), vertices.data());
        facets.clear();
        vertices.clear();
        ends.clear();
    }
};

#endif
