// defvar_numpy_tool SAMPLES OUT CASE...: each CASE is "file|expression|
// input,input..."; the expression is defined as a variable of display
// slot 0 on the sample file and fetched through MWD_Get, and so is each
// input.  Every block's components go to OUT as case<k>_r_<block>_<comp>.npy
// (result) and case<k>_i<n>_<block>_<comp>.npy (input n); blocks are
// counted over quad, ucd and point blocks in that order, quad arrays have
// the shape of their dimensions (slowest first).  A case whose fetch fails
// writes case<k>_failed.npy instead.  defvar_vs_numpy.py recomputes every
// result with numpy from the inputs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/commands/handle_defvar.h"
#include "engine/data/expr.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "tests/data/npy_write.h"
#include "engine/data/mwd_file.h"
#include "engine/program/layers.h"

namespace {

std::string out;

void write_mwd(const std::string &prefix, const MWD *m)
{
    int block = 0;
    for (int b = 0; b < m->nqmesh; b++, block++) {
        const DBquadvar *v = m->qmd[b]->vars[0];
        std::vector<int> shape;
        for (int d = v->ndims - 1; d >= 0; d--)
            shape.push_back(v->dims[d]);
        for (int c = 0; c < v->nvals; c++)
            npy_write(out + "/" + prefix + "_" + std::to_string(block) + "_" + std::to_string(c) + ".npy",
                      v->vals[c], "<f4", shape);
    }
    auto flat = [&](auto *v) {
        for (int c = 0; c < v->nvals; c++)
            npy_write(out + "/" + prefix + "_" + std::to_string(block) + "_" + std::to_string(c) + ".npy",
                      v->vals[c], "<f4", {v->nels});
    };
    for (int b = 0; b < m->numesh; b++, block++)
        flat(m->umd[b]->vars[0]);
    for (int b = 0; b < m->npmesh; b++, block++)
        flat(m->pmd[b]->vars[0]);
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc < 3) {
        std::fprintf(stderr, "usage: defvar_numpy_tool SAMPLES OUT CASE...\n");
        return 2;
    }
    DBForceSingle(1);   // as the engine reads every file
    std::string samples = argv[1];
    out = argv[2];
    for (int k = 3; k < argc; k++) {
        std::vector<std::string> f = split(argv[k], '|');
        if (f.size() != 3) {
            std::fprintf(stderr, "bad case %s\n", argv[k]);
            return 2;
        }
        std::string path = samples + "/" + f[0];
        DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        if (!db) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        SetTimeState(0, db, 5, path.c_str());
        defvar_clear_all();
        std::string tag = "case" + std::to_string(k - 3);
        MWD *m = nullptr;
        const char *name[] = {"t"};
        if (defvar_replay(0, "t", f[1].c_str()) != 0 || MWD_Get(db, name, 1, &m) != 0) {
            int zero = 0;
            npy_write(out + "/" + tag + "_failed.npy", &zero, "<i4", {1});
        } else {
            write_mwd(tag + "_r", m);
            MWD_Free(m);
        }
        std::vector<std::string> inputs = f[2].empty() ? std::vector<std::string>{} : split(f[2], ',');
        for (size_t i = 0; i < inputs.size(); i++) {
            const char *in[] = {inputs[i].c_str()};
            if (MWD_Get(db, in, 1, &m) != 0) {
                std::fprintf(stderr, "cannot read %s\n", inputs[i].c_str());
                return 1;
            }
            write_mwd(tag + "_i" + std::to_string(i), m);
            MWD_Free(m);
        }
        SetTimeState(0, nullptr, 5, "");
        mvdb_close_all();
        DBClose(db);
    }
    defvar_clear_all();
    return 0;
}
