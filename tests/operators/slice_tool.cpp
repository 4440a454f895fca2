// Slices a curvilinear block read from a file, for the comparison with
// VTK's cutter: slice_tool coords.bin ni nj nk ox oy oz nx ny nz out_points.bin
// out_polys.bin.  coords.bin holds float32 x, y, z arrays of ni*nj*nk nodes
// (i fastest).  Writes the cut points (float32 x y z each) and the polygons
// (int32 size followed by its point numbers).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/operators/slice.h"
#include "engine/data/mwd_quad.h"
#include "engine/program/layers.h"

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 13)
        return 2;
    int dims[3] = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    long n = static_cast<long>(dims[0]) * dims[1] * dims[2];
    DBquadmesh *m = DBAllocQuadmesh();
    m->ndims = m->nspace = 3;
    m->coordtype = DB_NONCOLLINEAR;
    m->datatype = DB_FLOAT;
    m->nnodes = static_cast<int>(n);
    FILE *in = std::fopen(argv[1], "rb");
    if (!in)
        return 2;
    for (int c = 0; c < 3; c++) {
        m->dims[c] = dims[c];
        m->max_index[c] = dims[c] - 1;
        float *x = static_cast<float *>(std::malloc(sizeof(float) * n));
        if (std::fread(x, sizeof(float), n, in) != static_cast<size_t>(n))
            return 2;
        m->coords[c] = x;
    }
    std::fclose(in);
    QM_SetStrides(m);
    QM_CalcExtents(m);
    QMD *q = QMD_New();
    q->mesh = m;
    MWD *mwd = MWD_New();
    mwd->nqmesh = 1;
    mwd->qmd = static_cast<QMD **>(std::calloc(1, sizeof(QMD *)));
    mwd->qmd[0] = q;
    mwd->nspace = mwd->ndims = 3;
    MWD_CalcExtents(mwd);
    float origin[3], normal[3], up[3] = {0, 0, 1}, points[9];
    for (int c = 0; c < 3; c++) {
        origin[c] = static_cast<float>(std::atof(argv[5 + c]));
        normal[c] = static_cast<float>(std::atof(argv[8 + c]));
    }
    if (CalcSlicePoints(origin, normal, up, 3, mwd->min_extents, mwd->max_extents, points) != 0 ||
        ArbitrarySlice(mwd, 3, points) != 0 || mwd->numesh != 1)
        return 1;
    const DBucdmesh *u = mwd->umd[0]->mesh;
    FILE *pts = std::fopen(argv[11], "wb");
    for (int p = 0; p < u->nnodes; p++)
        for (int c = 0; c < 3; c++)
            std::fwrite(static_cast<const float *>(u->coords[c]) + p, sizeof(float), 1, pts);
    std::fclose(pts);
    FILE *polys = std::fopen(argv[12], "wb");
    const DBzonelist *zl = u->zones;
    long off = 0;
    for (int g = 0; g < zl->nshapes; g++)
        for (int z = 0; z < zl->shapecnt[g]; z++, off += zl->shapesize[g]) {
            std::fwrite(&zl->shapesize[g], sizeof(int), 1, polys);
            std::fwrite(zl->nodelist + off, sizeof(int), zl->shapesize[g], polys);
        }
    std::fclose(polys);
    MWD_Free(mwd);
    return 0;
}
