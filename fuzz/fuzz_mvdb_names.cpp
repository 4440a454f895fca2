// Member names of multi-block objects, as a data file may hold them, read
// through the whole fetch.  Each input line is a member name (lines that
// would leave the fuzzer's directory, absolute or with "..", are dropped);
// the first byte also picks the window's block selection.  The harness
// writes a root file whose multi-block mesh and variable name those
// members, beside member files holding quad, ucd and point blocks, a
// nested multi-block object, a damaged file and a directory, then reads
// the objects, looks up every name and makes the names absolute as seen
// from each of them.  Every answer must be a result or a message.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "engine/program/layers.h"

namespace {

constexpr size_t kMaxNames = 16;
constexpr size_t kMaxNameLength = 512;

[[noreturn]] void fail(const char *what, const std::string &name)
{
    std::fprintf(stderr, "fuzz_mvdb_names: %s: %s\n", what, name.c_str());
    std::abort();
}

void put_blocks(DBfile *f)
{
    float x[3] = {0, 1, 2}, y[3] = {0, 1, 2}, v[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 3}, zdims[2] = {2, 2}, matlist[4] = {1, 1, 1, 1}, matno = 1;
    DBMkDir(f, "q");
    DBSetDir(f, "q");
    DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr);
    DBPutQuadvar1(f, "var", "mesh", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    DBPutMaterial(f, "mat", "mesh", 1, &matno, matlist, zdims, 2, nullptr, nullptr, nullptr,
                  nullptr, 0, DB_FLOAT, nullptr);
    DBSetDir(f, "/");
    DBMkDir(f, "u");
    DBSetDir(f, "u");
    int nodes[4] = {0, 1, 4, 3}, size = 4, count = 1;
    DBPutZonelist(f, "zl", 1, 2, nodes, 4, 0, &size, &count, 1);
    DBPutUcdmesh(f, "mesh", 2, nullptr, coords, 3, 1, "zl", nullptr, DB_FLOAT, nullptr);
    DBPutUcdvar1(f, "var", "mesh", v, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    DBSetDir(f, "/");
    DBMkDir(f, "p");
    DBSetDir(f, "p");
    DBPutPointmesh(f, "mesh", 2, coords, 3, DB_FLOAT, nullptr);
    DBPutPointvar1(f, "var", "mesh", v, 3, DB_FLOAT, nullptr);
    DBSetDir(f, "/");
}

// The member files, written once: a.brek (blocks q, u, p), sub/c.brek
// (the same blocks and a multi-block mesh of relative members), junk.brek
// (no Brek file) and the directory d.brek.
struct Files {
    std::string dir;
    Files()
    {
        InstallLayers();
        char pattern[] = "/tmp/kvx_fuzz_mvdb_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        mkdir((dir + "/sub").c_str(), 0700);
        mkdir((dir + "/d.brek").c_str(), 0700);
        DBForceSingle(1);
        SetMsgOutput("error", 0);
        SetMsgOutput("warn", 0);
        DBfile *a = DBCreate((dir + "/a.brek").c_str(), DB_CLOBBER, 0, "fuzz", DB_HXF);
        put_blocks(a);
        DBClose(a);
        DBfile *c = DBCreate((dir + "/sub/c.brek").c_str(), DB_CLOBBER, 0, "fuzz", DB_HXF);
        put_blocks(c);
        const char *members[3] = {"/q/mesh", "c.brek:/u/mesh", "../a.brek:/p/mesh"};
        int types[3] = {DB_QUADMESH, DB_UCDMESH, DB_POINTMESH};
        DBPutMultimesh(c, "mm", 3, members, types, nullptr);
        DBClose(c);
        FILE *junk = std::fopen((dir + "/junk.brek").c_str(), "w");
        std::fputs("this is no Brek file\n", junk);
        std::fclose(junk);
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Files &files()
{
    static Files f;
    return f;
}

// The names the input gives, without those that leave the directory.
std::vector<std::string> names_of(const uint8_t *data, size_t size)
{
    std::vector<std::string> names;
    std::string line;
    for (size_t i = 1; i <= size && names.size() < kMaxNames; i++) {
        if (i == size || data[i] == '\n') {
            if (!line.empty() && line[0] != '/' && line.find("..") == std::string::npos &&
                line.size() <= kMaxNameLength)
                names.push_back(line);
            line.clear();
        } else if (data[i] != '\0') {
            line += static_cast<char>(data[i]);
        }
    }
    return names;
}

void select_blocks(uint8_t how)
{
    ResetDBBlocks(0);
    ResetDBGroups(0);
    ResetDBMatspecies(0);
    int some[2] = {1, 3}, one = 1;
    switch (how % 4) {
    case 1: SetDBNoBlocks(0); SetDBBlocks(0, some, 2, 0); break;
    case 2: SetDBNoBlocks(0); break;
    case 3: SetDBNoMats(0); SetDBMats(0, &one, 1, 0); break;
    default: break;
    }
}

void check_name(DBfile *db, const std::string &name)
{
    std::string path, file, out;
    if (split_mvdb_name(name.c_str(), path, file) == 0 && is_mvdb_name(name.c_str()) == 0) {
        if (path.empty() || path[0] != '/' || file.empty())
            fail("split", name);
        if (name.compare(0, file.size(), file) != 0 || name[file.size()] != ':')
            fail("file part", name);
    }
    int status;
    InqMeshtype(db, name.c_str(), &status);
    InqMeshname(db, name.c_str(), out);
    SpeciesMatname(db, name.c_str(), out);
    mvdb_FindMaterial(db, name.c_str(), out);
    MWD_SetReadMixMat(1);
    const char *one[1] = {name.c_str()};
    MWD *mwd = nullptr;
    if (MWD_Read(db, one, 1, &mwd) == 0)
        MWD_Free(mwd);
    MWD_SetReadMixMat(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Files &f = files();
    std::vector<std::string> names = names_of(data, size);
    if (names.empty())
        return 0;
    std::vector<const char *> members;
    for (const std::string &n : names)
        members.push_back(n.c_str());
    int count = static_cast<int>(members.size());
    std::string root = f.dir + "/root.brek";
    DBfile *db = DBCreate(root.c_str(), DB_CLOBBER, 0, "fuzz", DB_HXF);
    if (!db)
        std::abort();
    std::vector<int> meshtypes(members.size(), DB_QUADMESH), vartypes(members.size(), DB_QUADVAR);
    DBPutMultimesh(db, "mm", count, members.data(), meshtypes.data(), nullptr);
    DBPutMultivar(db, "mv", count, members.data(), vartypes.data(), nullptr);
    DBPutMultimat(db, "mt", count, members.data(), nullptr);
    DBClose(db);
    db = DBOpen(root.c_str(), DB_UNKNOWN, DB_READ);
    if (!db)
        std::abort();
    SetTimeState(0, db, 5, root.c_str());
    select_blocks(data[0]);

    const std::vector<std::vector<const char *>> reads = {
        {"mm"}, {"mv"}, {"mm", "mv", "mt"}, {"mt"}, {"sub/c.brek:/mm"}};
    for (const auto &r : reads) {
        MWD *mwd = nullptr;
        int rc = MWD_Read(db, r.data(), static_cast<int>(r.size()), &mwd);
        if ((rc == 0) != (mwd != nullptr) || (rc != 0 && rc != -1 && rc != -2))
            fail("result", r[0]);
        MWD_Free(mwd);
    }
    for (const std::string &n : names)
        check_name(db, n);
    for (const std::string &objfile : names) {
        std::vector<char *> copies;
        for (const std::string &n : names)
            copies.push_back(strdup(n.c_str()));
        prefix_mvdb_names(copies.data(), count, objfile.c_str());
        for (char *c : copies)
            std::free(c);
    }

    SetTimeState(0, nullptr, 5, "");
    mvdb_close_all();
    DBClose(db);
    return 0;
}
