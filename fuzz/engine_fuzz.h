// Set-up shared by the fuzz targets of the engine shell.
#ifndef KVX_FUZZ_ENGINE_FUZZ_H
#define KVX_FUZZ_ENGINE_FUZZ_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "engine/shell/messages.h"
#include "engine/program/layers.h"
#include "engine/program/startup.h"

// Standard input ends at once; what the engine prints and its error
// reports go nowhere.
inline void fuzz_quiet_engine() {
    // The layers wired as the program wires them: the symbol table's
    // commands (the grammar's own calls among them) and the hooks.
    InstallLayers();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
    SetMsgOutput("error", 0);
}

// An input stack with nothing on it and a lexer with no look-ahead.
inline void fuzz_empty_input() {
    input_init(nullptr);
    while (input_next_char() >= 0) {
    }
    lex_reset();
}

// The directory a fuzzed engine runs in, removed when the fuzzer ends.
inline std::string &fuzz_work_dir() {
    static std::string dir;
    return dir;
}

inline void fuzz_remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_work_dir(), ignored);
}

// Starts a windowless engine, quiet, in a fresh directory of its own below
// TMPDIR named after the target (its log goes there), with no start-up
// script of the user's.  The current directory is left there.
inline void fuzz_start_engine(const char *target) {
    const char *tmp = getenv("TMPDIR");
    std::string &dir = fuzz_work_dir();
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx_fuzz_" + target + "_XXXXXX";
    if (!mkdtemp(&dir[0]) || chdir(dir.c_str()) != 0) abort();
    atexit(fuzz_remove_work_dir);
    setenv("HOME", dir.c_str(), 1);
    fuzz_quiet_engine();
    static char name[] = "korvexx", nowin[] = "-nowin";
    static char *argv[] = {name, nowin, nullptr};
    int argc = 2;
    Initialize(&argc, argv);
    SetInfoOutput(0);
    SetMsgOutput("warn", 0);
    SetMsgOutput("error", 0);
}

#endif
