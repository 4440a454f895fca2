// Material surfaces collected per material and zone: vertices of one
// material and category merged across neighbouring zones (with the mean
// normal and the zone-corner weights), drawn as smooth triangles.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/plots/mir.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

namespace {

template <class T> T *grow_vertex(SurfaceList<T> *l)
{
    if (l->capacity == 0) {
        l->items = static_cast<T *>(plots_alloc(sizeof(T) * 9));
        std::memset(l->items, 0, sizeof(T) * 9);
        l->capacity = 9;
    } else if (l->count == l->capacity) {
        l->capacity = 6 * l->count;
        l->items = static_cast<T *>(plots_realloc(l->items, sizeof(T) * l->capacity));
    }
    return &l->items[l->count++];
}

SurfaceTriangle *grow_triangle(SurfaceList<SurfaceTriangle> *l)
{
    if (l->capacity == 0) {
        l->items = static_cast<SurfaceTriangle *>(plots_alloc(sizeof(SurfaceTriangle) * 9));
        std::memset(l->items, 0, sizeof(SurfaceTriangle) * 9);
        l->capacity = 9;
    } else if (l->count + 2 >= l->capacity) {
        l->capacity *= 6;
        l->items = static_cast<SurfaceTriangle *>(
            plots_realloc(l->items, sizeof(SurfaceTriangle) * l->capacity));
    }
    return &l->items[l->count++];
}

template <class T> SurfaceList<T> **new_rows(int nmat, int nzones)
{
    auto **rows = static_cast<SurfaceList<T> **>(plots_alloc(sizeof(void *) * (nmat ? nmat : 1)));
    for (int m = 0; m < nmat; m++) {
        rows[m] = static_cast<SurfaceList<T> *>(
            plots_alloc(sizeof(SurfaceList<T>) * (nzones ? nzones : 1)));
        std::memset(rows[m], 0, sizeof(SurfaceList<T>) * (nzones ? nzones : 1));
    }
    return rows;
}

template <class T> void free_rows(SurfaceList<T> **rows, int nmat, int nzones)
{
    if (!rows) return;
    for (int m = 0; m < nmat; m++) {
        for (int z = 0; z < nzones; z++) std::free(rows[m][z].items);
        std::free(rows[m]);
    }
    std::free(rows);
}

}  // namespace

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones)
{
    s->nmat = nmat;
    s->nzones = nzones;
    s->mats = static_cast<int *>(plots_alloc(sizeof(int) * (nmat ? nmat : 1)));
    if (nmat) std::memcpy(s->mats, mats, sizeof(int) * nmat);
    s->verts = new_rows<SurfaceVertex>(nmat, nzones);
    s->tris = new_rows<SurfaceTriangle>(nmat, nzones);
}

void free_material_surface(MaterialSurface *s)
{
    free_rows(s->verts, s->nmat, s->nzones);
    free_rows(s->tris, s->nmat, s->nzones);
    std::free(s->mats);
    s->verts = nullptr;
    s->tris = nullptr;
    s->mats = nullptr;
}

void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table)
{
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (len2 == 0) return;
    const float len = std::sqrt(len2);
    for (float &c : n) c /= len;

    const float *p[3] = {p1, p2, p3};
    const float *w[3] = {w1, w2, w3};
    int szone[3] = {-1, -1, -1}, sindex[3] = {-1, -1, -1};
    auto match = [](const SurfaceVertex &v, const float *q) {
        return std::fabs(q[0] - v.x) < 1e-6f && std::fabs(q[1] - v.y) < 1e-6f &&
               std::fabs(q[2] - v.z) < 1e-6f;
    };
    for (int k = 0; k < nneigh; k++) {
        const int nz = neigh[k];
        if (nz < 0 || nz >= s->nzones) continue;
        SurfaceList<SurfaceVertex> &l = s->verts[mat][nz];
        for (int i = 0; i < l.count; i++) {
            SurfaceVertex &v = l.items[i];
            if (v.category != category) continue;
            int hit = -1;
            for (int q = 0; q < 3 && hit < 0; q++)
                if (match(v, p[q])) hit = q;
            if (hit < 0 || sindex[hit] >= 0) continue;
            const float dot = static_cast<float>(n[0] * v.nx + n[1] * v.ny + n[2] * v.nz);
            if (!(dot > 0.25f)) continue;
            szone[hit] = nz;
            sindex[hit] = i;
            if (shared || nz != zone) v.boundary = 1;
            float m[3] = {n[0] + v.uses * v.nx, n[1] + v.uses * v.ny, n[2] + v.uses * v.nz};
            const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            if (ml != 0)
                for (float &c : m) c /= ml;
            v.nx = m[0];
            v.ny = m[1];
            v.nz = m[2];
        }
    }
    for (int q = 0; q < 3; q++) {
        if (sindex[q] >= 0) continue;
        SurfaceList<SurfaceVertex> &l = s->verts[mat][zone];
        SurfaceVertex *v = grow_vertex(&l);
        v->category = category;
        v->uses = 0;
        v->boundary = 0;
        for (int i = 0; i < 8; i++)
            v->weights[i] = w[q][0] * table->w[0][i] + w[q][1] * table->w[1][i] +
                            w[q][2] * table->w[2][i] + w[q][3] * table->w[3][i];
        v->x = p[q][0];
        v->y = p[q][1];
        v->z = p[q][2];
        v->nx = n[0];
        v->ny = n[1];
        v->nz = n[2];
        szone[q] = zone;
        sindex[q] = l.count - 1;
    }
    SurfaceTriangle *t = grow_triangle(&s->tris[mat][zone]);
    t->other = other;
    for (int q = 0; q < 3; q++) {
        t->zone[q] = szone[q];
        t->index[q] = sindex[q];
        s->verts[mat][szone[q]].items[sindex[q]].uses++;
    }
}

void drawmaterialsurface(const MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                         int filled)
{
    constexpr int BATCH = 250;
    PSetInteriorShadingMethod(2);
    static int ends[BATCH];
    for (int b = 0; b < BATCH; b++) ends[b] = 3 * b + 2;
    static float buf[BATCH * 18];
    for (int m = 0; m < s->nmat; m++) {
        if (color_flag) SetMaterialAttrs(GetActiveDisplay(), s->mats[m] - 1, colors, ncolors, -1);
        int count = 0;
        for (int z = 0; z < s->nzones; z++) {
            const SurfaceList<SurfaceTriangle> &l = s->tris[m][z];
            for (int t = 0; t < l.count; t++) {
                const SurfaceTriangle &tr = l.items[t];
                const SurfaceVertex *v[3];
                for (int q = 0; q < 3; q++) v[q] = &s->verts[m][tr.zone[q]].items[tr.index[q]];
                if (v[0]->category != v[1]->category || v[0]->category != v[2]->category)
                    FatalMsg("drawmaterialsurface: categories don't match!");
                if (filled && tr.other >= 0 && tr.other < s->nmat && s->mats[tr.other] != 0 &&
                    s->mats[tr.other] != s->mats[m])
                    continue;
                float *o = buf + 18 * count;
                for (int q = 0; q < 3; q++) {
                    const float d[6] = {v[q]->x, v[q]->y, v[q]->z, v[q]->nx, v[q]->ny, v[q]->nz};
                    std::memcpy(o + 6 * q, d, sizeof d);
                }
                if (++count == BATCH) {
                    PFillAreaSetWData3(0, 2, 0, nullptr, BATCH, ends, buf);
                    count = 0;
                }
            }
        }
        if (count) PFillAreaSetWData3(0, 2, 0, nullptr, count, ends, buf);
    }
}
