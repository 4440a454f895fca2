// Writes the sample files that read_hxf.py walks without the library:
//   host.hxf  this machine's standard, with directories, groups, casts and
//             an entry of three blocks;
//   be.hxf    big-endian IEEE with 4-byte longs and pointers.
// Values follow formulas the reader recomputes.  Usage: hxf_sample DIR [N],
// N items per array (1000; small files seed the fuzz corpus).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hxf/hxf.h"

namespace {

// Member order and types must match the "Group" definition given to HX_defstr in write_common,
// since the library walks this memory by that description.
struct Group {
    char *name;
    char *type;
    char **comp_names;
    char **hxf_names;
    int ncomponents;
};

// Both the array and its strings come from the library's allocator, so the library can find their
// lengths when writing and HX_rel_data can free them.
char **texts(int n, const char *const *list) {
    auto **v = static_cast<char **>(XC_alloc(n, sizeof(char *), "sample:texts"));
    for (int i = 0; i < n; i++) v[i] = XC_save_string(list[i], "sample:text");
    return v;
}

// Turns the library's int result into a bool, so calls can be chained with && and stop at the
// first failure with its message printed.
bool check(int ok, const char *what) {
    if (!ok) std::fprintf(stderr, "hxf_sample: %s: %s", what, HX_err);
    return ok != 0;
}

// Must stay between 10 and 1000 and be a multiple of 10: the arrays in write_common hold 1000
// items, and "i" is shaped 10 by n/10.
int n = 1000;  /* items of every array; 1000 unless asked otherwise */

bool write_common(HXFfile *f) {
    static double d[1000];
    static float x[1000];
    static int i4[1000];
    static long l[1000];
    static short s[1000];
    for (int k = 0; k < n; k++) {
        // Quarters and eighths are exact in binary, so main can compare with !=. For k = 999, d is
        // 246.75, x is 124.875, i4 is 499000, l is -6993 and s is 499; the longs also fit 4 bytes.
        d[k] = k * 0.25 - 3.0;
        x[k] = static_cast<float>(k) / 8.0f;
        i4[k] = k * 1000 - 500000;
        l[k] = -k * 7L;
        s[k] = static_cast<short>(k - 500);
    }
    std::string k = "[" + std::to_string(n) + "]";
    bool ok = check(HX_write(f, ("d" + k).c_str(), "double", d), "d") &&
              check(HX_write(f, ("x" + k).c_str(), "float", x), "x") &&
              check(HX_write(f, ("i[10," + std::to_string(n / 10) + "]").c_str(), "int", i4), "i") &&
              check(HX_write(f, ("l" + k).c_str(), "long", l), "l") && check(HX_write(f, ("s" + k).c_str(), "short", s), "s");
    if (!ok) return false;
    if (!check(HX_defstr(f, "Group", "char    *name", "char    *type", "char    **comp_names",
                         "char    **hxf_names", "integer ncomponents", HX_LAST) != nullptr,
               "Group"))
        return false;
    const char *names[] = {"coord0", "coord1"}, *values[] = {"/mesh_coord0", "'<i>2'"};
    auto *g = static_cast<Group *>(XC_alloc(1, sizeof(Group), "sample:group"));
    g->name = XC_save_string("mesh", "sample");
    g->type = XC_save_string("quadmesh-rect", "sample");
    g->comp_names = texts(2, names);
    g->hxf_names = texts(2, values);
    g->ncomponents = 2;
    // The type is "Group *", so the call takes the address of the pointer. The result is kept so
    // that the group is released whether or not the write worked.
    bool written = check(HX_write(f, "mesh", "Group *", &g), "mesh");
    HX_rel_data(f, "Group *", &g, 1);
    return written;
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    // Rounds down to a multiple of 10 within the limits: 257 becomes 250, 5000 becomes 1000, and 5
    // or text that is no number becomes 10.
    if (argc > 2) n = std::max(10, std::min(1000, std::atoi(argv[2])) / 10 * 10);
    HXFfile *f = HX_open((dir + "/host.hxf").c_str(), "w");
    if (!check(f != nullptr, "create host.hxf")) return 1;
    if (!check(HX_mkdir(f, "/"), "root") || !check(HX_mkdir(f, "sub"), "sub") || !check(HX_cd(f, "sub"), "cd") ||
        !write_common(f) || !check(HX_cd(f, "/"), "cd /"))
        return 1;
    // Minimum and maximum index of each dimension: 10 rows of 5. Three definitions under one name
    // reserve 3 * 50 = 150 doubles, the size of v below.
    long rows[] = {0, 9, 0, 4};
    for (int b = 0; b < 3; b++)
        if (!check(HX_defent_alt(f, "blocks", "double", 2, rows) != nullptr, "blocks")) return 1;
    double v[150];
    for (int k = 0; k < 150; k++) v[k] = k;
    if (!check(HX_write(f, "blocks", "double", v), "blocks data")) return 1;
    // The cast says that the member "type" names what "def" really points to.
    if (!check(HX_defstr(f, "tagged", "char *type", "char *def", HX_LAST) != nullptr, "tagged") ||
        !check(HX_cast(f, "tagged", "def", "type"), "cast"))
        return 1;
    if (!check(HX_close(f), "close host.hxf")) return 1;

    // Set before the HX_open that creates be.hxf, and after host.hxf is closed, so only the second
    // file is written in the foreign layout.
    HX_target(&HX_STD_S2, &HX_ALIGN_A4);
    f = HX_open((dir + "/be.hxf").c_str(), "w");
    if (!check(f != nullptr, "create be.hxf") || !write_common(f) || !check(HX_close(f), "close be.hxf")) return 1;

    // Both files read back through the library with the same values.
    for (const char *name : {"/host.hxf", "/be.hxf"}) {
        f = HX_open((dir + name).c_str(), "r");
        if (!check(f != nullptr, name)) return 1;
        // The result is ignored on purpose of the loop's two cases: host.hxf keeps its arrays in
        // /sub, while be.hxf has no directories and keeps them at the top.
        HX_cd(f, "/sub");
        double d[1000];
        long l[1000];
        if (!check(HX_read(f, "d", d) == n && HX_read(f, "l", l) == n, name)) return 1;
        for (int k = 0; k < n; k++)
            if (d[k] != k * 0.25 - 3.0 || l[k] != -k * 7L) {
                std::fprintf(stderr, "hxf_sample: %s: value %d differs\n", name, k);
                return 1;
            }
        HX_close(f);
    }
    return 0;
}
