// The whole way from a data file to a picture: a windowless engine opens a
// mutated Brek file as the window's database, then for each object of its
// root directory (and of the directories below it) and each defined
// variable it runs minmax and every kind of plot, one at a time.  Whatever
// the file holds must end in a message, never in a crash, a hang or an
// overrun.  Names and paths go into the commands through the one quoting
// function; a name it refuses is passed over.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "common/quote.h"
#include "engine/lang/parse.h"
#include "engine/data/expr.h"
#include "engine/program/mainloop.h"
#include "engine/program/startup.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine_fuzz.h"
#include "fuzz_input.h"

namespace {

// Every kind of plot the plot command takes with a variable.
const char *const PLOTS[] = {"mesh", "pc",    "iso",   "surf",  "vec",    "label",
                             "bnd",  "smat",  "block", "topol", "stream", "ribbon"};
// Bounds on the work of one input.
constexpr size_t NAMES_MAX = 24;
constexpr size_t DIRS_MAX = 4;
constexpr int DEFVARS_MAX = 4;

// The engine starts in a directory of its own, where it keeps its log; the
// fuzzer's own files stay where it was started.
void start_engine()
{
    std::error_code failed;
    std::filesystem::path start = std::filesystem::current_path(failed);
    if (failed)
        abort();
    fuzz_start_engine("open_draw");
    if (chdir(start.c_str()) != 0)
        abort();
}

// A statement of a command and a quoted name; false when the name cannot
// be quoted.
bool run_with_name(const std::string &command, const std::string &name, const std::string &after = "")
{
    std::string line = command;
    if (kvx_quote_name(name, line) != 0)
        return false;
    RunCommandString((line + after).c_str());
    return true;
}

void add_names(std::vector<std::string> &out, char **names, int count)
{
    for (int i = 0; names && i < count && out.size() < NAMES_MAX; i++)
        if (names[i])
            out.push_back(names[i]);
}

// The objects of the window database's current directory that minmax and
// the plots take, and its subdirectories.
void contents(std::vector<std::string> &names, std::vector<std::string> &dirs)
{
    DBfile *db = GetWindowDB(GetActiveDisplay());
    DBtoc *toc = db ? DBGetToc(db) : nullptr;
    if (!toc)
        return;
    add_names(names, toc->qmesh_names, toc->nqmesh);
    add_names(names, toc->qvar_names, toc->nqvar);
    add_names(names, toc->ucdmesh_names, toc->nucdmesh);
    add_names(names, toc->ucdvar_names, toc->nucdvar);
    add_names(names, toc->ptmesh_names, toc->nptmesh);
    add_names(names, toc->ptvar_names, toc->nptvar);
    add_names(names, toc->mat_names, toc->nmat);
    add_names(names, toc->matspecies_names, toc->nmatspecies);
    add_names(names, toc->multimesh_names, toc->nmultimesh);
    add_names(names, toc->multivar_names, toc->nmultivar);
    add_names(names, toc->multimat_names, toc->nmultimat);
    add_names(names, toc->multimatspecies_names, toc->nmultimatspecies);
    for (int i = 0; toc->dir_names && i < toc->ndir && dirs.size() < DIRS_MAX; i++)
        if (toc->dir_names[i])
            dirs.push_back(toc->dir_names[i]);
}

void draw_each(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        if (!run_with_name("minmax ", name))
            continue;
        for (const char *plot : PLOTS) {
            if (run_with_name(std::string(plot) + " var=", name)) {
                RunCommandString((std::string("plot ") + plot).c_str());
                RunCommandString("clear");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        start_engine();
        ready = true;
    }
    // A name of its own for each input: the open of a path the window
    // already shows keeps the file it read when the time stamp is the same.
    static unsigned long serial = 0;
    std::string path = fuzz_work_dir() + "/input" + std::to_string(serial++) + ".brek";
    if (!fuzz_write_input(path, data, size))
        return 0;
    if (run_with_name("open ", path) && GetWindowDB(GetActiveDisplay())) {
        std::vector<std::string> names, dirs;
        contents(names, dirs);
        // The definitions stored in the file, replayed by the open.
        for (int i = 0, taken = 0; i < defvar_count() && taken < DEFVARS_MAX; i++)
            if (const DefvarEntry *e = defvar_entry(i); e && e->name)
                names.push_back(e->name), taken++;
        draw_each(names);
        for (const std::string &dir : dirs) {
            if (!run_with_name("cd ", dir))
                continue;
            std::vector<std::string> inner, ignored;
            contents(inner, ignored);
            draw_each(inner);
            RunCommandString("cd \"/\"");
        }
    }
    // The window lets go of the file before it goes; asked for again, it
    // finds none.
    RunCommandString("close");
    unlink(path.c_str());
    return 0;
}
