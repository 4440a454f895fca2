// A program that closes its Brek file from the destructor of one of its own
// statics, made before the library's and so destroyed after them: the file
// is closed, opened again and read there.  Fails (exit status 1, or the
// sanitizers' report in their build) when the library's state has gone
// before the program's last use of it.  Usage: close_at_exit DIR
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "brek/brek.h"

namespace {

const int N = 5;

// A long directory and variable name: the group cache then keeps them
// on the heap.
const char *const DIR = "/a_directory_with_a_long_name";
const char *const VAR = "/a_directory_with_a_long_name/a_variable_with_a_long_name";

bool check_var(DBfile *db)
{
    DBquadvar *v = DBGetQuadvar(db, VAR);
    bool ok = v && v->nels == N * N && v->datatype == DB_FLOAT;
    for (int i = 0; ok && i < N * N; i++)
        ok = static_cast<float *>(v->vals[0])[i] == 0.25f * i;
    if (v)
        DBFreeQuadvar(v);
    return ok;
}

struct ClosedAtExit {
    DBfile *db = nullptr;
    std::string path;
    ~ClosedAtExit()
    {
        if (!db)
            return;
        bool ok = DBClose(db) == 0;
        DBfile *again = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        ok = ok && again && check_var(again);
        if (again)
            ok = DBClose(again) == 0 && ok;
        std::remove(path.c_str());
        if (!ok) {
            std::fprintf(stderr, "reading at exit failed\n");
            _exit(1);
        }
    }
} closed_at_exit;

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_at_exit DIR\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/close_at_exit.brek";
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "close at exit", DB_HXF);
    if (!f)
        return 1;
    std::vector<float> x(N), v(N * N);
    for (int i = 0; i < N; i++)
        x[i] = static_cast<float>(i);
    for (int i = 0; i < N * N; i++)
        v[i] = 0.25f * i;
    const void *coords[2] = {x.data(), x.data()};
    const char *names[2] = {"x", "y"};
    int dims[2] = {N, N};
    if (DBMkDir(f, DIR) != 0 || DBSetDir(f, DIR) != 0 ||
        DBPutQuadmesh(f, "mesh", names, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr) != 0 ||
        DBPutQuadvar1(f, "a_variable_with_a_long_name", "mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT,
                      DB_NODECENT, nullptr) != 0 ||
        DBClose(f) != 0)
        return 1;
    DBfile *db = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
    if (!db || !check_var(db))
        return 1;
    closed_at_exit.db = db;
    closed_at_exit.path = path;
    return 0;
}
