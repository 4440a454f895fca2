// Stand-ins for layers that are not built yet; see standins.h.
#include "engine/standins.h"

#include <cstring>
#include <vector>

#include "engine/input.h"
#include "engine/lex.h"
#include "engine/messages.h"
#include "engine/startup.h"

// Opening files (brek/ replaces this when it defines it).
int DBForceSingle(int) { return 0; }

// qulex filter (the Brek qulex filter replaces this).
int f_qulex_open(DBfile *, const char *) { return -1; }

// The RuvDraw widget (its module replaces this).
void RuvDrawSetAppContext(struct _XtAppStruct *) {}

// Viewer windows, views and plot lists (engine/windows replaces these).
namespace {
int windows_enabled = 1;
}
int WindowsEnabled() { return windows_enabled; }
void DisableWindows() { windows_enabled = 0; }
// No toolkit yet: the engine runs as without windows.
struct _WidgetRec *OpenDisplay(int *, char **) { return nullptr; }
void InitDisplays() {}
int DFtCreate(const char *, const char *, const char *, int, int) { return 0; }
int Open(const char *) {
    ErrorMsg("(Open) -- Cannot open requested DB.");
    return -1;
}
void AnimReset() {}
void SendAllPlotsToDisplayFiles() {}
void CloseAllDisplays() {}
void CloseAllDisplayFiles() {}
void FreeAllTimeStates() {}
void ColorFreeAll() {}

// Curves, lineouts and picks (engine/curves replaces these).
void init_curves() {}
void InitRefCache() {}

// Aliases of the command handlers (the alias module replaces this): no word
// aliases exist yet.
void expand_line_aliases(std::string &, std::size_t) {}

// Link to the front end (the engine's link module replaces this).
void ConnectToGUI(const char *host, const char *port) {
    std::printf("Unable to connect to GUI at \"%s\" at port %s.\n", host, port);
    Terminate(255);
}

// Parser, evaluator and command handlers (the command-language core
// replaces these).
PtCell *run_statement(int) {
    if (lex_token(0) == TOK_EOS) {
        lex_consume(1);
        return nullptr;
    }
    std::string command = lex_text(0);
    lex_consume(1);
    if (command == "source") lex_join_symbol(0);
    std::vector<std::string> args;
    while (lex_token(0) != TOK_EOS) {
        args.emplace_back(lex_text(0));
        lex_consume(1);
    }
    lex_consume(1);
    if (command == "end" || command == "quit" || command == "end_of_stdin") {
        CleanExit(0);
    } else if (command == "echo") {
        std::string line;
        for (const std::string &a : args) line += (line.empty() ? "" : " ") + a;
        InfoMsg(line.c_str());
    } else if (command == "source" && !args.empty()) {
        input_push_string("\n");
        input_source_file(args[0].c_str(), std::strstr(args[0].c_str(), "korvex.") ? 0 : 1);
    }
    return nullptr;
}

PtCell *pt_freetree(PtCell *) { return nullptr; }
