// Opens mutated Stelk families with driver 3 and reads everything they
// offer: the table of contents of the top, of every state (the first few)
// and of each of its subdirectories, every mesh, the material and its
// components, every variable listed, the named values and mesh names.
//
// Input: one control byte, then the bytes of the family.  An even control
// byte keeps the family in one file; an odd one cuts it into members of
// 64 * (byte / 2) + 16 bytes, the last member holding the rest.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek_internal.h"
#include "fuzz/fuzz_input.h"
#include "brek/stelk.h"

namespace {

enum { STATES_VISITED = 4, MEMBERS_MAX = 200 };

std::vector<std::string> copy_names(char **list, int n)
{
    std::vector<std::string> v;
    for (int i = 0; list && i < n; i++)
        if (list[i])
            v.push_back(list[i]);
    return v;
}

void read_directory(DBfile *f)
{
    DBtoc *toc = DBGetToc(f);
    if (!toc)
        return;
    std::vector<std::string> meshes = copy_names(toc->ucdmesh_names, toc->nucdmesh);
    std::vector<std::string> vars = copy_names(toc->ucdvar_names, toc->nucdvar);
    std::vector<std::string> mats = copy_names(toc->mat_names, toc->nmat);
    for (const char *m : {"hs_mesh", "hex_mesh", "shell_mesh", "beam_mesh"})
        if (!meshes.empty())
            meshes.push_back(m);
    for (const std::string &m : meshes)
        DBFreeUcdmesh(DBGetUcdmesh(f, m.c_str()));
    for (const std::string &m : mats) {
        DBFreeMaterial(DBGetMaterial(f, m.c_str()));
        free(DBGetComponent(f, m.c_str(), "nmat"));
        free(DBGetComponent(f, m.c_str(), "matnos"));
    }
    char mesh[DB_PATH_MAX];
    for (const std::string &v : vars) {
        DBFreeUcdvar(DBGetUcdvar(f, v.c_str()));
        DBInqMeshname(f, v.c_str(), mesh);
        DBInqMeshtype(f, v.c_str());
    }
    for (const char *n : {"time", "cycle", "noreg", "_fileinfo", "_korvexinfo"}) {
        DBGetVarLength(f, n);
        free(DBGetVar(f, n));
    }
    DBInqMeshname(f, "mat1", mesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string base = fuzz_input_path("fuzz_stelk", ".plt");
    unsigned control = data[0];
    data++;
    size--;
    size_t piece = (control & 1) ? 64 * (control / 2) + 16 : size + 1;
    std::vector<std::string> written;
    for (size_t at = 0, i = 0; (at < size || i == 0) && i < MEMBERS_MAX; i++) {
        std::string name;
        stel_member_name(base, static_cast<int>(i), name);
        size_t n = i + 1 == MEMBERS_MAX ? size - at : std::min(piece, size - at);
        if (!fuzz_write_input(name, data + at, n))
            break;
        written.push_back(name);
        at += n;
    }

    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    if (DBfile *f = DBOpen(base.c_str(), DB_STELK, DB_READ)) {
        read_directory(f);
        DBtoc *toc = DBGetToc(f);
        std::vector<std::string> states = toc ? copy_names(toc->dir_names, toc->ndir)
                                              : std::vector<std::string>();
        if (states.size() > STATES_VISITED)
            states.resize(STATES_VISITED);
        for (const std::string &s : states) {
            if (DBSetDir(f, ("/" + s).c_str()) != 0)
                continue;
            read_directory(f);
            DBtoc *st = DBGetToc(f);
            std::vector<std::string> subs = st ? copy_names(st->dir_names, st->ndir)
                                               : std::vector<std::string>();
            for (const std::string &d : subs)
                if (DBSetDir(f, ("/" + s + "/" + d).c_str()) == 0)
                    read_directory(f);
        }
        DBClose(f);
    }
    for (const std::string &name : written)
        unlink(name.c_str());
    return 0;
}
