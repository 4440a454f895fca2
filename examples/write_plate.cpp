// write_plate [DIR]
//
// Writes what a simulation of a heated plate would leave for Korvex, into
// DIR (the current directory by default):
//
//   plate.brek     a Brek file: the 2-D rectilinear mesh "mesh" of 8 x 4
//                  zones over [0, 2] x [0, 1], the zone variable
//                  "temperature" and the material "mat" (1 steel on the
//                  left, 2 copper on the right, the middle column of zones
//                  mixed), at cycle 10, time 0.5;
//   plate.curve    the temperature along the bottom row of zones, as a
//                  curve file (the engine's `read` command loads curves
//                  from such text files).
//
// It uses the Brek library's public header alone (brek/brek.h) and links
// the build's Brek and HXF libraries.  examples/plate.kvx draws both.

#include "brek/brek.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int NX = 9, NY = 5;              // nodes
const int ZX = NX - 1, ZY = NY - 1;    // zones

// A Brek call that failed: its message, and the program ends.
void check(int status, const char *what)
{
    if (status != 0) {
        std::fprintf(stderr, "write_plate: %s: %s\n", what, DBErrorText());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    const std::string path = dir + "/plate.brek";
    // An HXF file in this machine's own data layout (target 0), replacing
    // one of the same name.
    DBfile *file = DBCreate(path.c_str(), DB_CLOBBER, 0, "A heated plate", DB_HXF);
    if (!file) {
        std::fprintf(stderr, "write_plate: cannot create %s: %s\n", path.c_str(), DBErrorText());
        return 1;
    }

    // Cycle and time go with every object as options.
    int cycle = 10;
    float time = 0.5f;
    DBoptlist *options = DBMakeOptlist(2);
    DBAddOption(options, OPT_CYCLE, &cycle);
    DBAddOption(options, OPT_TIME, &time);

    // The mesh: one coordinate array per axis.
    float x[NX], y[NY];
    for (int i = 0; i < NX; i++)
        x[i] = 2.0f * i / ZX;
    for (int j = 0; j < NY; j++)
        y[j] = 1.0f * j / ZY;
    const void *coords[2] = {x, y};
    int dims[2] = {NX, NY};
    check(DBPutQuadmesh(file, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, options),
          "mesh");

    // A zone variable: one value per zone, x running fastest.
    float temperature[ZX * ZY];
    for (int j = 0; j < ZY; j++)
        for (int i = 0; i < ZX; i++) {
            const float cx = (x[i] + x[i + 1]) / 2, cy = (y[j] + y[j + 1]) / 2;
            const float r2 = (cx - 0.6f) * (cx - 0.6f) + cy * cy;
            temperature[i + ZX * j] = 300.0f + 100.0f * std::exp(-r2);
        }
    int zdims[2] = {ZX, ZY};
    check(DBPutQuadvar1(file, "temperature", "mesh", temperature, zdims, 2, nullptr, 0, DB_FLOAT,
                        DB_ZONECENT, options),
          "temperature");

    // The material: each zone's material number, or for a mixed zone
    // -(k + 1), k the first of its entries in the mix arrays; an entry
    // names its material and volume fraction, and the next entry of its
    // zone (counted from 1, 0 for the last).
    int matnos[2] = {1, 2};
    int matlist[ZX * ZY];
    int mix_mat[2 * ZY], mix_next[2 * ZY], mix_zone[2 * ZY];
    float mix_vf[2 * ZY];
    int mixlen = 0;
    for (int j = 0; j < ZY; j++)
        for (int i = 0; i < ZX; i++) {
            const int z = i + ZX * j;
            if (i != ZX / 2) {
                matlist[z] = i < ZX / 2 ? 1 : 2;
                continue;
            }
            matlist[z] = -(mixlen + 1);
            for (int m = 0; m < 2; m++, mixlen++) {
                mix_mat[mixlen] = matnos[m];
                mix_vf[mixlen] = m == 0 ? 0.75f : 0.25f;
                mix_next[mixlen] = m == 0 ? mixlen + 2 : 0;
                mix_zone[mixlen] = z;
            }
        }
    check(DBPutMaterial(file, "mat", "mesh", 2, matnos, matlist, zdims, 2, mix_next, mix_mat,
                        mix_zone, mix_vf, mixlen, DB_FLOAT, options),
          "mat");

    DBFreeOptlist(options);
    check(DBClose(file), "close");

    // The curve: a header line with its name, then one "x y" line per point.
    const std::string curve = dir + "/plate.curve";
    std::FILE *out = std::fopen(curve.c_str(), "w");
    if (!out) {
        std::perror(curve.c_str());
        return 1;
    }
    std::fprintf(out, "# bottom temperature\n");
    for (int i = 0; i < ZX; i++)
        std::fprintf(out, "%g %g\n", (x[i] + x[i + 1]) / 2, temperature[i]);
    if (std::fclose(out) != 0) {
        std::perror(curve.c_str());
        return 1;
    }
    std::printf("wrote %s and %s\n", path.c_str(), curve.c_str());
    return 0;
}
