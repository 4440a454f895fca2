// Writes the Brek files that read_brek.py reads without the library:
//   host.brek  this machine's standard;
//   be.brek    target 11, big-endian IEEE with 4-byte pointers.
// Each holds the information text "abc", a generic object "thing" with an
// int, a text and an array component, a 3x4 double array "a" (a[i][j] =
// i * 4 + j + 0.5) and a directory d1.  Usage: brek_sample DIR
#include <cstdio>
#include <string>

#include "brek/brek.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: brek_sample DIR\n");
        return 2;
    }
    const struct {
        const char *name;
        int target;
    } files[] = {{"host.brek", 0}, {"be.brek", 11}};
    for (const auto &file : files) {
        std::string path = std::string(argv[1]) + "/" + file.name;
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, file.target, "abc", DB_HXF);
        if (!f)
            return 1;
        DBobject *obj = DBMakeObject("thing", DB_UNKNOWN_OBJECT, 3);
        DBAddIntComponent(obj, "count", 42);
        DBAddStrComponent(obj, "label", "a label");
        int data[4] = {1, 2, 3, 4}, count[1] = {4};
        DBWriteComponent(f, obj, "data", "thing", "integer", data, 1, count);
        int written = DBWriteObject(f, obj, 0);
        DBFreeObject(obj);
        double a[12];
        for (int i = 0; i < 12; i++)
            a[i] = i + 0.5;
        int dims[2] = {3, 4};
        if (written != 0 || DBWrite(f, "a", a, dims, 2, DB_DOUBLE) != 0 || DBMkDir(f, "d1") != 0 ||
            DBClose(f) != 0)
            return 1;
    }
    return 0;
}
