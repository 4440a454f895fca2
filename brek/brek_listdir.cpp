// The directory listing: chosen categories of a directory's table of
// contents, printed in sorted columns or collected into a list.

#include "brek/brek_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the listing. The two member pointers let a single loop read any names array and its
// count from a DBtoc, so a new category needs a row here, not new code.
struct ListCategory {
    const char *header;           // printed with the count
    char **DBtoc::*names;
    int DBtoc::*count;
    // Several rows may share a letter: 'm' chooses quad, UCD and Point meshes together.
    char letter;                  // option letter that chooses it
    bool by_default;              // listed when no letter is given
};

// Row order is output order. The default flag belongs to the row, not to the letter: with no
// letters the multi-block meshes and vars are listed, while -M adds multi-block materials and
// species. A new letter must also go into the strchr string in db_hxf_ListDir2, or it is rejected
// there.
const ListCategory categories[] = {
    {"%7d curves:\n", &DBtoc::curve_names, &DBtoc::ncurve, 'c', false},
    {"%7d miscellaneous vars:\n", &DBtoc::var_names, &DBtoc::nvar, 'x', false},
    {"%7d material vars:\n", &DBtoc::mat_names, &DBtoc::nmat, 'r', false},
    {"%7d material species vars:\n", &DBtoc::matspecies_names, &DBtoc::nmatspecies, 's', false},
    {"%7d compound arrays:\n", &DBtoc::array_names, &DBtoc::narrays, 'A', false},
    {"%7d directories:\n", &DBtoc::dir_names, &DBtoc::ndir, 'd', true},
    {"%7d multi-block meshes:\n", &DBtoc::multimesh_names, &DBtoc::nmultimesh, 'M', true},
    {"%7d quad meshes:\n", &DBtoc::qmesh_names, &DBtoc::nqmesh, 'm', true},
    {"%7d UCD meshes:\n", &DBtoc::ucdmesh_names, &DBtoc::nucdmesh, 'm', true},
    {"%7d Point meshes:\n", &DBtoc::ptmesh_names, &DBtoc::nptmesh, 'm', true},
    {"%7d multi-block vars:\n", &DBtoc::multivar_names, &DBtoc::nmultivar, 'M', true},
    {"%7d multi-block materials:\n", &DBtoc::multimat_names, &DBtoc::nmultimat, 'M', false},
    {"%7d multi-block material species:\n", &DBtoc::multimatspecies_names,
     &DBtoc::nmultimatspecies, 'M', false},
    {"%7d quad vars:\n", &DBtoc::qvar_names, &DBtoc::nqvar, 'v', true},
    {"%7d UCD vars:\n", &DBtoc::ucdvar_names, &DBtoc::nucdvar, 'v', true},
    {"%7d Point vars:\n", &DBtoc::ptvar_names, &DBtoc::nptvar, 'v', true},
    {"%7d miscellaneous objects:\n", &DBtoc::obj_names, &DBtoc::nobj, 'v', true},
};
constexpr int NCATEGORIES = sizeof(categories) / sizeof(categories[0]);

enum { LIST_LETTERS_MAX = 255 };

}  // namespace

int db_hxf_ListDir2(DBfile *dbfile, char **args, int nargs, int collect, char **names,
                    int *count)
{
    static const char fname[] = "db_hxf_ListDir2";
    std::string letters;
    std::vector<const char *> dirs;
    for (int i = 0; i < nargs; i++) {
        if (!args[i])
            continue;
        // Option letters of all arguments are pooled, wherever they stand: "-dm", "mydir", "-v"
        // gives the letters "dmv" and one directory. A lone "-" adds no letter, so the defaults
        // still apply.
        if (args[i][0] == '-')
            letters.append(args[i] + 1);
        else
            dirs.push_back(args[i]);
    }
    if (letters.size() > LIST_LETTERS_MAX)
        letters.resize(LIST_LETTERS_MAX);
    if (dirs.empty())
        dirs.push_back(".");

    bool chosen[NCATEGORIES];
    for (int c = 0; c < NCATEGORIES; c++)
        chosen[c] = letters.empty() && categories[c].by_default;
    for (char l : letters) {
        // Letters are checked before any directory is visited, so a bad one ends the call with
        // nothing listed.
        if (!strchr("cxrsAdMmva", l))
            return db_ReportError("invalid list option", DBE_BADARGS, fname);
        for (int c = 0; c < NCATEGORIES; c++)
            if (l == 'a' || l == categories[c].letter)
                chosen[c] = true;
    }

    int result = 0;
    for (const char *dir : dirs) {
        std::string cwd;
        // A directory that can't be entered makes the final result -1, but the remaining ones are
        // still listed.
        if (db_CurrentDir(dbfile, cwd) < 0 || DBSetDir(dbfile, dir) < 0) {
            result = -1;
            continue;
        }
        if (DBtoc *toc = DBGetToc(dbfile)) {
            for (int c = 0; c < NCATEGORIES; c++) {
                int n = toc->*categories[c].count;
                char **list = toc->*categories[c].names;
                if (!chosen[c] || n <= 0 || !list)
                    continue;
                if (collect) {
                    for (int i = 0; i < n; i++)
                        names[(*count)++] = save_string(list[i]);
                } else {
                    printf(categories[c].header, n);
                    _DBstrprint(stdout, list, n, 99, 10, 5, 80);
                    printf("\n");
                }
            }
        }
        // Going back after each directory lets the next relative path start from the same place as
        // the first.
        DBSetDir(dbfile, cwd.c_str());
    }
    return result;
}
