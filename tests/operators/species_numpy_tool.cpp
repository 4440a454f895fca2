// species_numpy_tool SAMPLES OUT < cases: reads the species object spec2d of
// the sample database and runs specmf on it for each case line
// (TAG m_begin m_end m_step s_begin s_end s_step FLAG), writing
// OUT/TAG.npy (the new variable, shape (ny, nx) of zones), OUT/TAG.name
// (its name) and OUT/TAG.err (the messages).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/operators/meshops.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/curves/lineout.h"
#include "engine/program/layers.h"
#include "tests/data/npy_write.h"

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 3)
        return 2;
    std::string samples = argv[1], out = argv[2];
    DBForceSingle(1);
    std::string path = samples + "/quad.brek";
    DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    if (!db)
        return 1;
    SetTimeState(0, db, 5, path.c_str());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string tag;
        int mat[3], spec[3], flag;
        if (!(in >> tag >> mat[0] >> mat[1] >> mat[2] >> spec[0] >> spec[1] >> spec[2] >> flag))
            continue;
        const char *names[] = {"spec2d"};
        MWD *mwd = nullptr;
        if (MWD_Read(db, names, 1, &mwd) != 0 || mwd->nqmesh != 1)
            return 1;
        std::string err = out + "/" + tag + ".err";
        std::fflush(stderr);
        int saved = dup(2), fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int result = MWD_SpecMF(mwd, mat, spec, flag);
        std::fflush(stderr);
        dup2(saved, 2);
        close(fd);
        close(saved);
        if (result == 0) {
            const DBquadvar *v = mwd->qmd[0]->vars[0];
            npy_write(out + "/" + tag + ".npy", v->vals[0], "<f4", {v->dims[1], v->dims[0]});
            std::ofstream(out + "/" + tag + ".name") << v->name;
        }
        MWD_Free(mwd);
    }
    SetTimeState(0, nullptr, 5, "");
    DBClose(db);
    return 0;
}
