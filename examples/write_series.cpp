// write_series [DIR]
//
// Writes the time series of a run for Korvex into DIR (the current
// directory by default): one Brek file per step, ts_1.brek to ts_12.brek,
// each holding the run at one time.  Files of one directory whose names
// differ only in their number form a family.
//
// Each file holds the 2-D curvilinear mesh "ring", a quarter of a ring
// between the radii 1 and 2 (NX nodes round it, NY across it), whose nodes
// are given one by one (non-collinear: an array per axis of NX x NY values,
// x running fastest); the node variable "wave", a wave running out from the
// centre, sin(4 r - 2 t); and the zone variable "zone", the number of each
// zone (i + (NX - 1) j).  Step n is at cycle n, time 0.1 n.
//
// It uses the Brek library's public header alone (brek/brek.h) and links
// the build's Brek and HXF libraries.  examples/series.kvx draws it.

#include "brek/brek.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int NX = 13, NY = 6;            // nodes round the ring and across it
const int ZX = NX - 1, ZY = NY - 1;   // zones
const int STEPS = 12;

// A Brek call that failed: its message, and the program ends.
void check(int status, const char *what)
{
    if (status != 0) {
        std::fprintf(stderr, "write_series: %s: %s\n", what, DBErrorText());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";

    // The mesh: node (i, j) at radius 1 + j / (NY - 1) and angle
    // 90 degrees x i / (NX - 1), stored at i + NX j.
    float x[NX * NY], y[NX * NY], r[NX * NY];
    for (int j = 0; j < NY; j++)
        for (int i = 0; i < NX; i++) {
            const int n = i + NX * j;
            const double radius = 1 + double(j) / (NY - 1), angle = 1.5707963 * i / (NX - 1);
            x[n] = static_cast<float>(radius * std::cos(angle));
            y[n] = static_cast<float>(radius * std::sin(angle));
            r[n] = static_cast<float>(radius);
        }
    float zone[ZX * ZY];
    for (int j = 0; j < ZY; j++)
        for (int i = 0; i < ZX; i++)
            zone[i + ZX * j] = static_cast<float>(i + ZX * j);

    for (int step = 1; step <= STEPS; step++) {
        const std::string path = dir + "/ts_" + std::to_string(step) + ".brek";
        DBfile *file = DBCreate(path.c_str(), DB_CLOBBER, 0, "A wave on a ring", DB_HXF);
        if (!file) {
            std::fprintf(stderr, "write_series: cannot create %s: %s\n", path.c_str(), DBErrorText());
            return 1;
        }
        // The step's cycle and time, on every object.
        int cycle = step;
        float time = 0.1f * step;
        DBoptlist *options = DBMakeOptlist(2);
        DBAddOption(options, OPT_CYCLE, &cycle);
        DBAddOption(options, OPT_TIME, &time);

        const void *coords[2] = {x, y};
        int dims[2] = {NX, NY};
        check(DBPutQuadmesh(file, "ring", nullptr, coords, dims, 2, DB_FLOAT, DB_NONCOLLINEAR, options), "ring");

        float wave[NX * NY];
        for (int n = 0; n < NX * NY; n++)
            wave[n] = static_cast<float>(std::sin(4 * r[n] - 2 * time));
        check(DBPutQuadvar1(file, "wave", "ring", wave, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, options),
              "wave");
        int zdims[2] = {ZX, ZY};
        check(DBPutQuadvar1(file, "zone", "ring", zone, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, options),
              "zone");

        DBFreeOptlist(options);
        check(DBClose(file), "close");
    }
    std::printf("wrote ts_1.brek to ts_%d.brek in %s\n", STEPS, dir.c_str());
    return 0;
}
