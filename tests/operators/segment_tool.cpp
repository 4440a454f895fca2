// segment_tool SAMPLES OUT: runs the segment operator on the ucd sample
// ucd3d (zones of mixed shapes) for every seed zone and 0 to 5 layers, in
// that order so that the window's kept region grows and is rebuilt, and
// writes for segment_vs_bfs.py, as .npy files into OUT: the zone list
// (nodelist, shapecnt, shapesize) and, per seed S and layer count L,
// regionS_L: the source zone of each region zone followed by -1 after each
// layer.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/operators/meshops.h"
#include "brek/brek.h"
#include "engine/curves/lineout.h"
#include "engine/windows/segcache.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/program/layers.h"
#include "ruv/ruv.h"
#include "tests/data/npy_write.h"

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 3)
        return 2;
    std::string samples = argv[1], out = argv[2];
    POpenPhigs(nullptr, 0, nullptr);
    InitDisplays();
    DBForceSingle(1);
    std::string path = samples + "/ucd.brek";
    DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    if (!db)
        return 1;
    SetTimeState(0, db, 5, path.c_str());
    SetSegmentBlock(0, -1);
    SetSegmentUseIndex(0, 0);
    const char *names[] = {"ucd3d_dist"};
    int nzones = 0;
    for (int seed = 0; nzones == 0 || seed < nzones; seed++) {
        for (int layers = 0; layers <= 5; layers++) {
            MWD *mwd = nullptr;
            if (MWD_Read(db, names, 1, &mwd) != 0 || mwd->numesh != 1)
                return 1;
            mwd->nspace = mwd->ndims = 3;
            const DBzonelist *zl = mwd->umd[0]->mesh->zones;
            if (nzones == 0) {
                nzones = zl->nzones;
                npy_write(out + "/nodelist.npy", zl->nodelist, "<i4", {zl->lnodelist});
                npy_write(out + "/shapecnt.npy", zl->shapecnt, "<i4", {zl->nshapes});
                npy_write(out + "/shapesize.npy", zl->shapesize, "<i4", {zl->nshapes});
                int range[2] = {zl->min_index, zl->max_index};
                npy_write(out + "/range.npy", range, "<i4", {2});
            }
            SetSegmentSeedZone(0, seed + mwd->umd[0]->mesh->origin);
            if (MWD_Segment(0, mwd, layers) != 0)
                return 1;
            const DBzonelist *r = mwd->umd[0]->mesh->zones;
            std::vector<int> list;
            for (int g = 0, z = 0; g < r->nshapes; g++) {
                for (int c = 0; c < r->shapecnt[g]; c++)
                    list.push_back(r->zoneno[z++]);
                if (g % 4 == 3)
                    list.push_back(-1);
            }
            npy_write(out + "/region" + std::to_string(seed) + "_" + std::to_string(layers) + ".npy",
                      list.data(), "<i4", {static_cast<int>(list.size())});
            MWD_Free(mwd);
        }
    }
    SetTimeState(0, nullptr, 5, "");
    DBClose(db);
    return 0;
}
