// Opens mutated files of the older Brek layout with driver 0 and reads
// everything they offer: the table of contents of every directory down to a
// few levels, each listed object through the typed reader of its kind,
// components, attributes and plain variables; and, through the legacy layer
// itself, every directory, dimension, variable (whole and one element) and
// object of every directory.  A damaged file must end in an error, never in
// a crash, a hang or an overrun.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek_internal.h"
#include "fuzz/fuzz_input.h"
#include "brek/legacy.h"

namespace {

// Work limits for one input. DEPTH 3 covers the root and three levels below it, since a directory
// reached with depth 0 is still read but not descended from. VALUE_BYTES_MAX, 1 MiB, caps a single
// variable's value in both passes.
enum { DEPTH = 3, VALUE_BYTES_MAX = 1 << 20, DIRS_MAX = 64 };

// Takes the names into strings of their own, so the caller's loops do not lean on the table of
// contents while later calls read and change directory through the same file. A null list gives an
// empty result and null entries are skipped, so the result can be shorter than n.
std::vector<std::string> copy_names(char **list, int n)
{
    std::vector<std::string> v;
    for (int i = 0; list && i < n; i++)
        if (list[i])
            v.push_back(list[i]);
    return v;
}

// Works on the file's current directory and calls itself for each subdirectory. All names are
// copied before the first object is read.
void read_driver_directory(DBfile *f, int depth)
{
    DBtoc *toc = DBGetToc(f);
    if (!toc)
        return;
    auto q = copy_names(toc->qmesh_names, toc->nqmesh), qv = copy_names(toc->qvar_names, toc->nqvar),
         um = copy_names(toc->ucdmesh_names, toc->nucdmesh),
         uv = copy_names(toc->ucdvar_names, toc->nucdvar), mat = copy_names(toc->mat_names, toc->nmat),
         ms = copy_names(toc->matspecies_names, toc->nmatspecies),
         mm = copy_names(toc->multimesh_names, toc->nmultimesh),
         pm = copy_names(toc->ptmesh_names, toc->nptmesh), pv = copy_names(toc->ptvar_names, toc->nptvar),
         obj = copy_names(toc->obj_names, toc->nobj), vars = copy_names(toc->var_names, toc->nvar),
         dirs = copy_names(toc->dir_names, toc->ndir);
    char mesh[DB_PATH_MAX];
    for (auto &n : q) { DBFreeQuadmesh(DBGetQuadmesh(f, n.c_str())); DBInqMeshtype(f, n.c_str()); }
    for (auto &n : qv) { DBFreeQuadvar(DBGetQuadvar(f, n.c_str())); DBInqMeshname(f, n.c_str(), mesh); }
    for (auto &n : um) DBFreeUcdmesh(DBGetUcdmesh(f, n.c_str()));
    for (auto &n : uv) { DBFreeUcdvar(DBGetUcdvar(f, n.c_str())); DBInqMeshname(f, n.c_str(), mesh); }
    for (auto &n : mat) DBFreeMaterial(DBGetMaterial(f, n.c_str()));
    for (auto &n : ms) DBFreeMatspecies(DBGetMatspecies(f, n.c_str()));
    for (auto &n : mm) DBFreeMultimesh(DBGetMultimesh(f, n.c_str()));
    for (auto &n : pm) DBFreePointmesh(DBGetPointmesh(f, n.c_str()));
    for (auto &n : pv) DBFreeMeshvar(DBGetPointvar(f, n.c_str()));
    for (auto &n : obj) {
        free(DBGetComponent(f, n.c_str(), "nodelist"));
        DBInqMeshtype(f, n.c_str());
    }
    for (auto &n : vars) {
        DBGetVarType(f, n.c_str());
        // The length the file claims is checked before the value is fetched: zero, negative or
        // over 1 MiB means no read. The attribute is asked for either way.
        int bytes = DBGetVarByteLength(f, n.c_str());
        if (bytes > 0 && bytes <= VALUE_BYTES_MAX)
            free(DBGetVar(f, n.c_str()));
        free(DBGetAtt(f, n.c_str(), "units"));
    }
    if (depth <= 0)
        return;
    // Only a directory that was really entered is read and left again. The step back to ".."
    // matters because the next name in dirs is relative to this directory.
    for (auto &d : dirs)
        if (DBSetDir(f, d.c_str()) == 0) {
            read_driver_directory(f, depth - 1);
            DBSetDir(f, "..");
        }
}

void read_layer(int index)
{
    int ids[DIRS_MAX + 1], n = 0;
    // Directory 0 takes the first slot and its children follow from slot 1, so five children make
    // n 6.
    ids[0] = 0;
    int more = 0;
    lg_dir_children(index, 0, &more, ids + 1, DIRS_MAX);
    n = 1 + more;
    for (int k = 0; k < n; k++) {
        // The calls below name no directory, only the index, so they depend on this one being
        // current.
        if (lg_set_cwd(index, ids[k]) != 0)
            continue;
        lg_dir_parent(index, ids[k]);
        lg_dir_name(index, ids[k]);
        int ndims, nvars, nobjs, ndirs;
        lg_counts(index, &ndims, &nvars, &nobjs, &ndirs);
        for (int d = 0; d < ndims; d++) {
            int size;
            lg_dim_info(index, d, nullptr, &size);
        }
        for (int v = 0; v < nvars; v++) {
            int type, nd, natts, dimids[LG_MAX_DIMS], nels, elsize;
            if (lg_var_info(index, v, nullptr, &type, &nd, dimids, &natts) != 0)
                continue;
            long bytes = lg_var_size(index, v, &nels, &elsize);
            if (bytes <= 0 || bytes > VALUE_BYTES_MAX)
                continue;
            std::vector<char> buf(static_cast<size_t>(bytes) + 16);
            // A start of zeros with the full dimension sizes as counts asks for the whole
            // variable: sizes 3 and 4 give start 0,0 and count 3,4, twelve elements. The single
            // read then fetches element 0,0 into the same buffer.
            int start[LG_MAX_DIMS] = {0}, count[LG_MAX_DIMS], zero[LG_MAX_DIMS] = {0};
            for (int k2 = 0; k2 < nd; k2++)
                lg_dim_info(index, dimids[k2], nullptr, &count[k2]);
            VarGet(index, v, start, count, buf.data());
            lg_read_one(index, v, zero, buf.data());
        }
        for (int o = 0; o < nobjs; o++) {
            char text[LG_NAMES_MAX + 1];
            int values[LG_MAX_COMPS], kinds[LG_MAX_COMPS], dirs[LG_MAX_COMPS];
            lg_obj_components(index, o, text, values, kinds, dirs);
            int ndims_v = 0, dims[3] = {0, 0, 0};
            // Both pointers start null, so freeing them is harmless when the object lacks the
            // component.
            void *coord = nullptr, *stored = nullptr;
            HJ_request_list req;
            HJ_request_clear(&req);
            HJ_REQUEST_FIELD(&req, "ndims", ndims_v, DB_INTEGER);
            HJ_REQUEST_FIELD(&req, "dims", dims, DB_INTEGER);
            HJ_REQUEST_NEW(&req, "coord[0]", coord, DB_FLOAT);
            HJ_REQUEST_NEW(&req, "nodelist", stored, DB_NOTYPE);
            lg_read_object(index, o, &req);
            free(coord);
            free(stored);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once per process, so each input overwrites the same file.
    static const std::string path = fuzz_input_path("fuzz_legacy", ".brek");
    if (!fuzz_write_input(path, data, size))
        return 0;
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    // The input's length picks the setting: 7 bytes turn it on, 8 turn it off.
    DBForceSingle(size % 2);
    if (DBfile *f = DBOpen(path.c_str(), DB_NETCDF, DB_READ)) {
        read_driver_directory(f, DEPTH);
        DBClose(f);
    }
    // The layer gets the file even when the driver refused it.
    int index = lg_open(path.c_str());
    if (index >= 0) {
        read_layer(index);
        lg_close(index);
    }
    // The next input reuses this path, so the cache is cleared between files.
    HJ_ClearCache();
    unlink(path.c_str());
    return 0;
}
