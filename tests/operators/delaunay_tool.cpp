// Triangulates the points of a file for the scripted checks.
// Usage: delaunay_tool <points> <triangles>
//   points: pairs of little-endian doubles x, y; point i gets index i.
//   triangles: the triangles written as triples of 32-bit ints.
// Prints the status number and the message (if any) on standard output.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/data/delaunay.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: delaunay_tool <points> <triangles>\n");
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<double> xy;
    double pair[2];
    while (std::fread(pair, sizeof pair, 1, in) == 1) xy.insert(xy.end(), pair, pair + 2);
    std::fclose(in);

    DelaunayProblem *pb = delaunay_newProblem();
    for (size_t i = 0; i < xy.size() / 2; i++) delaunay_addSample(pb, (int)i, xy[2 * i], xy[2 * i + 1]);
    if (!delaunay_triangulate(pb)) {
        std::fprintf(stderr, "delaunay_tool: triangulation failed\n");
        return 1;
    }
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 2;
    }
    int abc[3];
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &abc[0], &abc[1], &abc[2]));) {
        int32_t t[3] = {abc[0], abc[1], abc[2]};
        std::fwrite(t, sizeof t, 1, out);
    }
    std::fclose(out);
    const char *msg = delaunay_message(pb);
    std::printf("%d %s\n", (int)delaunay_status(pb), msg ? msg : "");
    delaunay_freeProblem(pb);
    return 0;
}
