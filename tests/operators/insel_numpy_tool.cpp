// insel_numpy_tool SAMPLES OUT < cases: reads data of the sample database
// and cuts it with IndexSelect, writing for insel_vs_numpy.py, as .npy
// files into OUT, the arrays as read and as cut.  Each input line is one
// case: TAG FILE NAMES(comma-separated) b0 b1 b2 e0 e1 e2 s0 s1 s2 BLOCK
// GROUP.  Per case and block n it writes TAG_raw_n_* and, after the cut,
// TAG_n_*: coordinates (x, y, z), each variable (v0, v1 ...), matlist,
// and TAG_raw_n_info (dims, base_index, origin, coordtype, block_no,
// group_no); TAG_result holds the result, the block count and the
// extents; the messages go to OUT/TAG.err.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/operators/meshops.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "engine/program/layers.h"
#include "tests/data/npy_write.h"

namespace {

std::string samples, out;

std::vector<int> shape(int ndims, const int *dims)
{
    std::vector<int> s;
    for (int d = ndims - 1; d >= 0; d--)
        s.push_back(dims[d]);
    return s;
}

void write_block(const std::string &prefix, const QMD *q)
{
    const DBquadmesh *m = q->mesh;
    const char *axis[3] = {"x", "y", "z"};
    for (int c = 0; c < m->nspace; c++) {
        std::vector<int> s = m->coordtype == DB_COLLINEAR ? std::vector<int>{m->dims[c]} : shape(m->ndims, m->dims);
        npy_write(prefix + axis[c] + ".npy", m->coords[c], "<f4", s);
    }
    for (int v = 0; v < q->nvars; v++)
        npy_write(prefix + "v" + std::to_string(v) + ".npy", q->vars[v]->vals[0], "<f4",
                  shape(q->vars[v]->ndims, q->vars[v]->dims));
    if (q->mat)
        npy_write(prefix + "matlist.npy", q->mat->matlist, "<i4", shape(q->mat->ndims, q->mat->dims));
    std::vector<int> info = {m->dims[0], m->dims[1], m->dims[2], m->base_index[0], m->base_index[1],
                             m->base_index[2], m->origin, m->coordtype == DB_COLLINEAR, m->block_no, m->group_no};
    npy_write(prefix + "info.npy", info.data(), "<i4", {static_cast<int>(info.size())});
    float e[6] = {m->min_extents[0], m->min_extents[1], m->min_extents[2],
                  m->max_extents[0], m->max_extents[1], m->max_extents[2]};
    npy_write(prefix + "extents.npy", e, "<f4", {6});
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 3)
        return 2;
    samples = argv[1];
    out = argv[2];
    DBForceSingle(1);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string tag, file, list;
        int sel[9], block, group;
        if (!(in >> tag >> file >> list))
            continue;
        for (int &v : sel)
            in >> v;
        in >> block >> group;
        std::vector<std::string> names;
        std::stringstream ls(list);
        for (std::string n; std::getline(ls, n, ',');)
            names.push_back(n);
        std::vector<const char *> cnames;
        for (const std::string &n : names)
            cnames.push_back(n.c_str());
        std::string path = samples + "/" + file;
        DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        if (!db)
            return 1;
        SetTimeState(0, db, 5, path.c_str());
        MWD *mwd = nullptr;
        if (MWD_Read(db, cnames.data(), static_cast<int>(cnames.size()), &mwd) != 0)
            return 1;
        for (int b = 0; b < mwd->nqmesh; b++)
            write_block(out + "/" + tag + "_raw_" + std::to_string(b) + "_", mwd->qmd[b]);
        std::string err = out + "/" + tag + ".err";
        std::fflush(stderr);
        int saved = dup(2), fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int result = IndexSelect(mwd, 0, sel, block, group);
        std::fflush(stderr);
        dup2(saved, 2);
        close(fd);
        close(saved);
        for (int b = 0; result == 0 && b < mwd->nqmesh; b++)
            write_block(out + "/" + tag + "_" + std::to_string(b) + "_", mwd->qmd[b]);
        float r[8] = {float(result), float(mwd->nqmesh), mwd->min_extents[0], mwd->min_extents[1],
                      mwd->min_extents[2], mwd->max_extents[0], mwd->max_extents[1], mwd->max_extents[2]};
        npy_write(out + "/" + tag + "_result.npy", r, "<f4", {8});
        MWD_Free(mwd);
        SetTimeState(0, nullptr, 5, "");
        DBClose(db);
    }
    return 0;
}
