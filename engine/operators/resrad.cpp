// The resolution radius: each value of a variable on a uniform 2-D
// rectilinear mesh becomes a weighted mean of its neighbours, the weights
// being a Monte Carlo estimate of how a disc of the given radius spreads
// over the cells around a point placed uniformly in a cell.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/operators/meshops.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"

namespace {

constexpr int kReach = 8;                 // largest offset, cells
constexpr int kSide = 2 * kReach + 1;     // kernel side
constexpr int kBatches = 1999;
constexpr int kBatch = 200;
constexpr float kWeight = 2.5e-6f;        // one sample's weight

float kernel[kSide][kSide];
int batch_x[kBatch], batch_y[kBatch];

// Leading significant digits in which a and b agree: -1 equal, 0 when
// their product is not positive.
int matching_digits(float a, float b)
{
    if (a == b)
        return -1;
    if (!(a * b > 0))
        return 0;
    float lo = std::fabs(a) < std::fabs(b) ? std::fabs(a) : std::fabs(b);
    float hi = std::fabs(a) < std::fabs(b) ? std::fabs(b) : std::fabs(a);
    float d = static_cast<float>(1.0 - static_cast<double>(lo) / hi);
    if (d <= 0)
        return -1;
    return static_cast<int>(0.5 - std::log10(static_cast<double>(d)));
}

// dst[j][i] += w * src[row][i + kx] over the columns the offset reaches:
// columns left of the grid mirror about its low edge (clamped to the grid
// when the grid is narrower than the reach), columns right of it are left
// out.
void add_row(float *__restrict dst, const float *__restrict src, int nx, int kx, float w)
{
    int i = 0;
    for (; i < nx && i + kx < 0; i++) {
        int c = -(i + kx) - 1;
        dst[i] += w * src[c < nx ? c : nx - 1];
    }
    int end = nx - kx < nx ? nx - kx : nx;
    const float *__restrict s = src + kx;
    for (; i < end; i++)
        dst[i] += w * s[i];
}

// trunc(radius / d + 1), the cells a radius reaches along a spacing d,
// held to 0 .. kReach + 1: a radius far beyond the spacing (or a spacing
// near 0) would make a number no int holds.  NaN reaches nothing.
int reach_of(float radius, float d)
{
    const float k = radius / d + 1;
    if (k >= kReach + 1)
        return kReach + 1;
    if (!(k >= 0))
        return 0;
    return static_cast<int>(k);
}

}  // namespace

int CheckUniformSpacing(const float *x, int n, int digits)
{
    if (!x || n < 3)
        return 0;
    float first = x[1] - x[0];
    for (int k = 2; k < n; k++) {
        int md = matching_digits(x[k] - x[k - 1], first);
        if (md != -1 && md < digits)
            return -1;
    }
    return 0;
}

int ResRadConvolve(const float *src, float *dst, int nx, int ny, int mirror, float dx, float dy,
                   float radius)
{
    (void)mirror;
    std::memset(dst, 0, sizeof(float) * static_cast<std::size_t>(nx) * ny);
    std::memset(kernel, 0, sizeof kernel);
    int kx_reach = reach_of(radius, dx);
    int ky_reach = reach_of(radius, dy);
    if (ky_reach < 1)
        return 1;
    if (kx_reach < 1)
        return 2;
    if (ky_reach > kReach)
        return 3;
    if (kx_reach > kReach)
        return 4;

    float r2 = radius * radius;
    for (int b = 0; b < kBatches; b++) {
        for (int s = 0; s < kBatch; s++) {
            float u1 = static_cast<float>(rand_range(0, 1));
            float u2 = static_cast<float>(rand_range(0, 1));
            float u3 = static_cast<float>(rand_range(0, 1));
            float u4 = static_cast<float>(rand_range(0, 1));
            float rho = std::sqrt(u1 * r2);
            float theta = 6.283185308f * u2;
            int ix = static_cast<int>(static_cast<float>(u3 + 9 + rho * std::cos(theta) / dx)) - 9;
            int iy = static_cast<int>(static_cast<float>(u4 + 9 + rho * std::sin(theta) / dy)) - 9;
            batch_x[s] = ix < -kReach ? -kReach : ix > kReach ? kReach : ix;
            batch_y[s] = iy < -kReach ? -kReach : iy > kReach ? kReach : iy;
        }
        for (int s = 0; s < kBatch; s++)
            kernel[batch_y[s] + kReach][batch_x[s] + kReach] += kWeight;
    }
    for (int d = 1; d <= kReach; d++)
        for (int row = 0; row < kSide; row++) {
            float m = 0.5f * (kernel[row][kReach + d] + kernel[row][kReach - d]);
            kernel[row][kReach + d] = kernel[row][kReach - d] = m;
        }
    for (int d = 1; d <= kReach; d++)
        for (int col = 0; col < kSide; col++) {
            float m = 0.5f * (kernel[kReach + d][col] + kernel[kReach - d][col]);
            kernel[kReach + d][col] = kernel[kReach - d][col] = m;
        }

    // Row by row, so that the destination row and the source rows it
    // reads stay in cache; each value still adds its terms in the order
    // (ky, kx) rising.
    for (int j = 0; j < ny; j++) {
        float *out = dst + static_cast<long>(j) * nx;
        for (int ky = -ky_reach; ky <= ky_reach; ky++) {
            int row = j + ky;
            if (row >= ny)
                break;
            if (row < 0) {
                row = -row - 1;
                if (row > ny - 1)
                    row = ny - 1;
            }
            const float *in = src + static_cast<long>(row) * nx;
            for (int kx = -kx_reach; kx <= kx_reach; kx++) {
                float w = kernel[ky + kReach][kx + kReach];
                if (w != 0)
                    add_row(out, in, nx, kx, w);
            }
        }
    }
    return 0;
}

int QR_ResRad(QMD *qmd, float radius)
{
    DBquadmesh *m = qmd->mesh;
    if (m->ndims != 2 || m->coordtype != DB_COLLINEAR)
        FatalMsg("resrad: the block is not a 2-D rectilinear mesh");
    if (radius <= 0) {
        ErrorMsg("(RESRAD) : Invalid radius < 0.0");
        return -1;
    }
    if (m->dims[0] != m->max_index[0] + 1 || m->dims[1] != m->max_index[1] + 1) {
        ErrorMsg("(RESRAD) : Invalid index range");
        return -1;
    }
    const float *x = static_cast<const float *>(m->coords[0]);
    const float *y = static_cast<const float *>(m->coords[1]);
    if (CheckUniformSpacing(x, m->dims[0], 4) != 0 || CheckUniformSpacing(y, m->dims[1], 4) != 0) {
        ErrorMsg("(RESRAD) : Invalid coordinate spacing");
        return -1;
    }
    float dx = m->dims[0] > 1 ? x[1] - x[0] : 1.0f;
    float dy = m->dims[1] > 1 ? y[1] - y[0] : 1.0f;
    for (int v = 0; v < qmd->nvars; v++) {
        DBquadvar *var = qmd->vars[v];
        int nx = var->dims[0], ny = var->ndims > 1 ? var->dims[1] : 1;
        std::vector<void *> old;
        for (int c = 0; c < var->nvals; c++) {
            long count = static_cast<long>(nx) * ny;
            float *dst = static_cast<float *>(std::calloc(count > 0 ? count : 1, sizeof(float)));
            if (!dst)
                throw std::bad_alloc();
            int code = count > 0 && nx * ny <= var->nels
                           ? ResRadConvolve(static_cast<const float *>(var->vals[c]), dst, nx, ny, 1, dx,
                                            dy, radius)
                           : 0;
            if (code != 0) {
                switch (code) {
                case 1: ErrorMsgf("(RESRAD) : Invalid radius. radius<%f", dy); break;
                case 2: ErrorMsgf("(RESRAD) : Invalid radius. radius<%f", dx); break;
                case 3: ErrorMsgf("(RESRAD) : Invalid radius. radius>%f", 7 * dy); break;
                case 4: ErrorMsgf("(RESRAD) : Invalid radius. radius>%f", 7 * dx); break;
                default: ErrorMsg("(RESRAD) : Invalid radius."); break;
                }
                std::free(dst);
                for (std::size_t k = 0; k < old.size(); k++) {
                    mwd_release_values(var->vals[k]);
                    var->vals[k] = old[k];
                }
                return -1;
            }
            old.push_back(var->vals[c]);
            var->vals[c] = dst;
            var->nels = static_cast<int>(count);
        }
        for (void *p : old)
            mwd_release_values(p);
    }
    return 0;
}

int MWD_ResRad(MWD *mwd, float radius)
{
    if (radius <= 0) {
        ErrorMsg("(RESRAD) : Invalid radius<=0.0");
        return -1;
    }
    bool ok = mwd->numesh <= 0 && mwd->npmesh <= 0;
    for (int n = 0; ok && n < mwd->nqmesh; n++)
        ok = mwd->qmd[n]->mesh->coordtype == DB_COLLINEAR && mwd->qmd[n]->mesh->ndims == 2;
    if (!ok) {
        ErrorMsg("(RESRAD) : Mesh not 2D, rectilinear");
        return -1;
    }
    for (int n = 0; n < mwd->nqmesh; n++)
        if (QR_ResRad(mwd->qmd[n], radius) == -1)
            return -1;
    return 0;
}

int Resrad(MWD *mwd, float radius)
{
    return mwd ? MWD_ResRad(mwd, radius) : -1;
}
