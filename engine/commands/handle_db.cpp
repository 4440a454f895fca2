// The data file and live-simulation commands.
#include "engine/commands/handle_db.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/keyword.h"
#include "engine/curves/lineout.h"
#include "engine/data/expr.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// The option words ls sends when none is given.
constexpr const char *LS_DEFAULT_OPTIONS = "-cdmMrsv";

// The input records whose one operand is the first positional argument,
// and the text they carry when it is not given (none: no operand).  A sim
// command without a name carries the empty name, which the executor hands
// on as no name: the active window's own link.
struct InputCommand {
    const char *name;
    int command;
    const char *fallback;
} const INPUT_COMMANDS[] = {
    {"open", KW_OPEN, ""},         {"close", KW_CLOSE, nullptr},      {"cd", KW_CD, "/"},
    {"simopen", KW_SIMOPEN, ""},   {"simclose", KW_SIMCLOSE, ""},     {"simcont", KW_SIMCONT, ""},
    {"simpause", KW_SIMPAUSE, ""},
};

}  // namespace

PtCell *handle_input(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    for (const InputCommand &c : INPUT_COMMANDS) {
        if (!entry || std::strcmp(entry->name, c.name) != 0) continue;
        CmdRecord rec;
        cmd_init(&rec, c.command, CMD_INPUT);
        PtCell *text = handle_positional(n_named, args, 0);
        if (c.fallback) cmd_add_string(&rec, c.command, text ? arg_text(text) : c.fallback);
        ExecCmd(&rec);
        return nullptr;
    }
    ErrorMsgf("(%s) -- Internal error: not an input command.", invoked_as);
    return nullptr;
}

// The record carries the path as its second operand; the listing is that
// of the current directory of the window's data file, which is where the
// path is taken from by the executor.
PtCell *handle_ls(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<const char *> options, paths;
    for (int i = 0; i < n_pos; ++i) {
        const char *word = arg_text(handle_positional(n_named, args, i));
        (word[0] == '-' ? options : paths).push_back(word);
    }
    if (options.empty()) options.push_back(LS_DEFAULT_OPTIONS);
    if (paths.size() > 1) {
        ErrorMsgf("too many paths for function `%s'", invoked_as);
        return nullptr;
    }
    if (paths.empty()) paths.push_back(".");
    std::vector<char *> option_texts(options.size()), path_texts(1);
    CmdRecord rec;
    cmd_init(&rec, KW_LS, CMD_INPUT);
    cmd_add_string_list(&rec, KW_LS, option_texts.data(), options.data(), static_cast<int>(options.size()));
    cmd_add_string_list(&rec, KW_LS, path_texts.data(), paths.data(), 1);
    ExecCmd(&rec);
    return nullptr;
}

// The openable data files of a directory, on one line of standard output.
PtCell *handle_listdb(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *dir = handle_positional(n_named, args, 0);
    std::vector<std::string> names;
    std::fflush(stdout);
    if (list_directory(dir ? arg_text(dir) : ".", "*", names) < 0) {
        std::printf("Cannot find any files.");
    } else {
        std::vector<char *> kept;
        for (const std::string &n : names) {
            char *copy = static_cast<char *>(std::malloc(n.size() + 1));
            if (!copy) {
                for (char *k : kept) std::free(k);
                throw std::bad_alloc();
            }
            std::memcpy(copy, n.c_str(), n.size() + 1);
            kept.push_back(copy);
        }
        int count = KeepOpenableFiles(kept.data(), static_cast<int>(kept.size()));
        // File names are shown as a terminal may be given them.
        for (int i = 0; i < count; ++i) {
            std::string shown;
            try {
                shown = ShownText(kept[static_cast<size_t>(i)]);
            } catch (...) {
                for (int j = i; j < count; ++j) std::free(kept[static_cast<size_t>(j)]);
                throw;
            }
            std::printf("\t%s", shown.c_str());
            std::free(kept[static_cast<size_t>(i)]);
        }
        if (count == 0) std::printf("No BREK files in the directory.");
    }
    std::printf("\n");
    std::fflush(stdout);
    return nullptr;
}

PtCell *handle_pwd(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    if (!GetWindowDBPath(slot)) {
        ErrorMsg("(pwd) -- Must first open data file.");
        return nullptr;
    }
    char path[DB_PATH_MAX + 1] = "";
    DBGetDir(GetWindowDB(slot), path);
    path[DB_PATH_MAX] = '\0';
    std::fflush(stdout);
    std::printf("%s\n", ShownText(path).c_str());
    std::fflush(stdout);
    return nullptr;
}

PtCell *handle_inq(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    ShowStatus();
    return nullptr;
}

PtCell *handle_minmax(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    minmax(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

void RedrawWindowsReadAgain() {
    CheckShownFiles();
    // The active window stays the one it was, however the drawing ends.
    struct PutBack {
        int slot;
        ~PutBack() {
            if (GetActiveDisplay() != slot) winset(slot);
        }
    } put_back{GetActiveDisplay()};
    bool drawn = false;
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        // Its own file read anew, or another file its plots drew from.
        const bool own = TakeWindowReadAgain(slot);
        if (!DisplayHasPlots(slot)) continue;
        const bool others = TakePlotSourcesChanged(slot);
        if ((!own && !others) || !DisplayExists(slot)) continue;
        winset(slot);
        if (CheckMatsel(slot) == -1) continue;
        // The header is taken anew from the data drawn: its cycle and time.
        ResetLegendDBInfo(slot);
        // A plot the new file cannot give is taken out, with its message.
        RedrawAllPlots(0);
        Annotate(slot);
        AnnotateInfo(slot);
        UpdateDisplay(slot);
        drawn = true;
    }
    if (drawn) UpdateRefWindows();
}

PtCell *handle_replace(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    // A file that cannot be opened leaves the window as Open left it.
    Open(arg_text(handle_positional(n_named, args, 0)));
    if (!GetWindowDBPath(slot) || CheckMatsel(slot) == -1) return nullptr;

    double start = CpuSeconds();
    PResetPrimitiveCounts();
    ResetLegendDBInfo(slot);
    if (RedrawAllPlots(0) == -1) return nullptr;
    Annotate(slot);
    AnnotateInfo(slot);
    double render_start = CpuSeconds();
    UpdateDisplay(slot);
    UpdateRefWindows();
    double render_end = CpuSeconds();

    if (GetMonitor()) {
        int lines = 0, polys = 0;
        PGetPrimitiveCounts(&lines, &polys);
        std::printf("\tGenerated: %d lines, %d polys.\n", lines, polys);
        std::printf("\tRendered plot in %8.3f seconds.\n", render_end - render_start);
        std::printf("\tTotal time for this plot: %8.3f seconds\n", render_end - start);
    }
    return nullptr;
}
