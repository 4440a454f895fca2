// Writes objects.brek in DIR for read_objects.py, which checks the stored
// layout without the library: one object of every kind, some in the root
// directory and some in /d.  Usage: objects_sample DIR
#include <cstdio>
#include <string>

#include "brek/brek.h"

namespace {

bool ok = true;

// Notes a failure and lets the run go on, so one run can name several failed calls; main turns the
// flag into its exit status.
void must(int rc, const char *what)
{
    if (rc != 0) {
        fprintf(stderr, "objects_sample: %s failed\n", what);
        ok = false;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: objects_sample DIR\n");
        return 2;
    }
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    std::string path = std::string(argv[1]) + "/objects.brek";
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "objects", DB_HXF);
    if (!f)
        return 1;

    // Root directory: a rectilinear mesh, a multi-block mesh, a compound array.
    float x[3] = {0, 1, 2}, y[2] = {0, 1};
    // A collinear mesh takes one array per axis: 3 x values and 2 y values describe the 3 x 2
    // nodes.
    const void *rect[2] = {x, y};
    int dims[2] = {3, 2};
    float time = 0.5f;
    DBoptlist *opts = DBMakeOptlist(4);
    DBAddOption(opts, OPT_TIME, &time);
    DBAddOption(opts, OPT_XLABEL, const_cast<char *>("x"));
    must(DBPutQuadmesh(f, "qm", nullptr, rect, dims, 2, DB_FLOAT, DB_COLLINEAR, opts), "qm");
    const char *ab[2] = {"a", "b"};
    int types[2] = {DB_QUADMESH, DB_QUADMESH};
    must(DBPutMultimesh(f, "mm", 2, ab, types, nullptr), "mm");
    int lengths[2] = {1, 1};
    must(DBPutCompoundarray(f, "ca", ab, lengths, 2, x, 2, DB_FLOAT, nullptr), "ca");

    must(DBMkDir(f, "d"), "mkdir");
    // From here on objects land in /d, so the mesh and list names they pass need no path.
    must(DBSetDir(f, "d"), "cd");
    // A non-collinear mesh needs both coordinates for each of its 3 x 2 = 6 nodes, first index
    // fastest: entry 4 = 1 * 3 + 1 is the node at (1, 1).
    double cx[6] = {0, 1, 2, 0, 1, 2}, cy[6] = {0, 0, 0, 1, 1, 1};
    const void *curv[2] = {cx, cy};
    must(DBPutQuadmesh(f, "cm", nullptr, curv, dims, 2, DB_DOUBLE, DB_NONCOLLINEAR, nullptr), "cm");
    const char *vnames[2] = {"qa", "qb"};
    const void *vals[2] = {cx, cy};
    double mix[2] = {0.5, 0.5};
    const void *mixvals[2] = {mix, mix};
    must(DBPutQuadvar(f, "qv", "cm", 2, vnames, vals, dims, 2, mixvals, 2, DB_DOUBLE, DB_NODECENT,
                      nullptr),
         "qv");

    float px[3] = {0, 1, 2};
    const void *pc[1] = {px};
    must(DBPutPointmesh(f, "pm", 1, pc, 3, DB_FLOAT, nullptr), "pm");
    must(DBPutPointvar1(f, "pv", "pm", px, 3, DB_FLOAT, nullptr), "pv");
    const void *two[2] = {px, px};
    must(DBPutPointvar(f, "p2", "pm", 2, two, 3, DB_FLOAT, nullptr), "p2");

    // Two triangles, 0 1 4 and 1 2 4, given as one shape entry: 2 zones of 3 nodes use the 6
    // numbers. Node 3 of the mesh um belongs to no zone.
    int nodes[6] = {0, 1, 4, 1, 2, 4};
    int tri[1] = {DB_ZONETYPE_TRIANGLE}, three[1] = {3}, cnt[1] = {2};
    must(DBPutZonelist2(f, "zl", 2, 2, nodes, 6, 0, 0, 0, tri, three, cnt, 1, nullptr), "zl");
    // Two edges of 2 nodes each make 4 numbers; cnt serves again as the count of 2.
    int edges[4] = {0, 1, 1, 2}, two_sizes[1] = {2};
    must(DBPutFacelist(f, "fl", 2, 2, edges, 4, 0, nullptr, two_sizes, cnt, 1, nullptr, nullptr,
                       0),
         "fl");
    float ux[5] = {0, 1, 2, 0, 1}, uy[5] = {0, 0, 0, 1, 1};
    const void *ucoords[2] = {ux, uy};
    must(DBPutUcdmesh(f, "um", 2, nullptr, ucoords, 5, 2, "zl", "fl", DB_FLOAT, nullptr), "um");
    float zv[2] = {1, 2};
    must(DBPutUcdvar1(f, "uv", "um", zv, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), "uv");

    // Zone 0 holds material 1 alone. The -1 sends zone 1 to entry 1 of the mix arrays, counted
    // from 1: material 1 at 0.5, then mix_next 2 leads to material 2 at 0.5, where 0 ends the
    // chain.
    int matnos[2] = {1, 2}, matlist[2] = {1, -1}, zd[1] = {2};
    int mix_next[2] = {2, 0}, mix_mat[2] = {1, 2};
    float mix_vf[2] = {0.5f, 0.5f};
    must(DBPutMaterial(f, "mat", "um", 2, matnos, matlist, zd, 1, mix_next, mix_mat, nullptr,
                       mix_vf, 2, DB_FLOAT, nullptr),
         "mat");
    // One species per material, so mf has one mass fraction for each; speclist follows matlist,
    // with -1 for the mixed zone.
    int nmatspec[2] = {1, 1}, speclist[2] = {1, -1}, mix_spec[2] = {1, 2};
    float mf[2] = {1, 1};
    must(DBPutMatspecies(f, "spec", "mat", 2, nmatspec, speclist, zd, 1, 2, mf, mix_spec, 2,
                         DB_FLOAT, nullptr),
         "spec");
    must(DBPutCurve(f, "cv", x, x, DB_FLOAT, 3, nullptr), "cv");
    must(DBPutMultivar(f, "mv", 2, ab, types, nullptr), "mv");
    must(DBPutMultimat(f, "mmat", 2, ab, nullptr), "mmat");
    must(DBPutMultimatspecies(f, "mspec", 2, ab, nullptr), "mspec");
    DBFreeOptlist(opts);
    must(DBClose(f), "close");
    return ok ? 0 : 1;
}
