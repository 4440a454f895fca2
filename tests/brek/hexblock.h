// A block of nx x ny x nz hexahedral zones with consistently oriented
// node lists (nodes numbered i fastest, then j, then k).
#pragma once

#include <vector>

struct HexBlock {
    int nx, ny, nz;
    std::vector<int> nodelist;

    HexBlock(int nx_, int ny_, int nz_) : nx(nx_), ny(ny_), nz(nz_)
    {
        nodelist.reserve(static_cast<size_t>(nx) * ny * nz * 8);
        for (int k = 0; k < nz; k++)
            for (int j = 0; j < ny; j++)
                for (int i = 0; i < nx; i++) {
                    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
                    for (const auto &c : corner)
                        nodelist.push_back(node(i + c[0], j + c[1], k + c[2]));
                }
    }
    int node(int i, int j, int k) const { return i + (nx + 1) * (j + (ny + 1) * k); }
    int nnodes() const { return (nx + 1) * (ny + 1) * (nz + 1); }
    int nzones() const { return nx * ny * nz; }
};
