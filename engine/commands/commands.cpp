// The engine's own commands: sym_init_korvex registers them as the third
// group of the symbol table.  Rows are kept in name order within each
// group; the first line of each help text is the command's synopsis.  The
// window, appearance, plot and data file groups are registered by
// handle_register.cpp, the defvar commands and plot operator functions by
// handle_defvar.cpp.
#include "engine/commands/registry.h"
#include "engine/lang/alias.h"
#include "engine/lang/argtype.h"
#include "engine/commands/handle_defvar.h"
#include "engine/commands/handle_lang.h"
#include "engine/commands/handle_register.h"
#include "engine/commands/help.h"
#include "engine/lang/symtab.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"

namespace {

// Fills the symbol table, which ties each command name to the handler that carries it out and to
// the arguments it takes. sym_init_korvex drives the work: it sets up the colour lookup, adds the
// language commands through register_language_commands and then calls the registration function of
// each other group. Handlers are just named here and run later, when a statement calls them. What
// the user may type is thus settled by the chained calls of a row, and what happens then by its
// handler.
constexpr int SYMBOL = ARGTYPE_SYMBOL;

// The language, control and system commands.
void register_language_commands() {
    // In a row, req and opt append a required or an optional positional argument, repeat(n) allows
    // n more of the one before it, and named adds a NAME=VALUE argument. Here opt and repeat(1)
    // admit zero, one or two words. Both must stay optional, because the number given chooses
    // between listing, printing and defining.
    sym_add("alias", handle_alias).opt(SYMBOL).repeat(1).named("command", ARGTYPE_BOOLEAN).named("type", SYMBOL).help(
        "%s [NAME EXPANSION] [command=BOOLEAN] [type=TYPE]\n"
        "With a name and an expansion, defines an alias.  A command alias (command=on, "
        "the default) is a new command: its expansion is run as a statement, with $* "
        "replaced by all arguments of the call ($*, joins them with commas), $1, $2, ... "
        "by one argument and $NAME by the value of NAME=VALUE.  A line alias "
        "(command=off) is replaced wherever its name stands as a word outside quotes in "
        "an input line.  With a name only, prints that alias; without one, lists the "
        "aliases of the type (user by default, all for every type).");
    sym_add("apropos", handle_apropos).req(SYMBOL).help(
        "%s WHAT\n"
        "Prints the documentation of every command, function, operator and help topic "
        "whose name or documentation contains WHAT, ignoring case.");
    sym_add("cat", handle_cat).req(SYMBOL, ARG_WORD).help(
        "%s FILENAME \n"
        "Prints the contents of a file.");
    // Shares its handler with sh, so a change to handle_sh changes both commands.
    sym_add("csh", handle_sh).req(SYMBOL, ARG_WORD).help(
        "%s COMMAND \n"
        "Runs COMMAND through the shell and waits for it to finish.");
    // The switches are all named arguments, so a call can set some and leave out the rest. cmd and
    // bypass concern records handed to ExecCmd; a handler that calls the window layer itself, as
    // handle_legend does, builds no record for them to act on. api is an integer because its value
    // selects the output stream.
    sym_add("debug", handle_debug)
        .named("lex", ARGTYPE_BOOLEAN)
        .named("alias", ARGTYPE_BOOLEAN)
        .named("parse", ARGTYPE_BOOLEAN)
        .named("handle", ARGTYPE_BOOLEAN)
        .named("cmd", ARGTYPE_BOOLEAN)
        .named("bypass", ARGTYPE_BOOLEAN)
        .named("label", ARGTYPE_BOOLEAN)
        .named("api", ARGTYPE_INTEGER)
        .help("%s lex=BOOLEAN alias=BOOLEAN parse=BOOLEAN handle=BOOLEAN\n"
              "Also cmd=BOOLEAN bypass=BOOLEAN label=BOOLEAN api=FD.  Debugging switches, "
              "all off at start: lex prints every token, parse the parse trees, handle the "
              "calls of command handlers, alias the alias expansions, cmd every command "
              "record, and bypass runs no command record.  label debugs the placement of "
              "label plots.  api=1 or api=2 writes the name of every data library call to "
              "standard output or standard error; api=0 stops it.");
    sym_add("defined", handle_defined).opt(SYMBOL).help(
        "%s [SYMBOL]\n"
        "Returns 1 when SYMBOL is a command, function, operator, alias or defined "
        "variable, and 0 otherwise.");
    sym_add("echo", handle_echo).opt(SYMBOL).help(
        "%s [\"echo string\"]\n"
        "Prints the string as one line.");
    sym_add("end", handle_end).help(
        "%s\n"
        "Ends Korvex: the display files are finished and the windows closed.");
    // The reader issues this name itself when input runs out, so the entry must exist even though
    // nobody needs to type it. It leads to the same handler as end and quit.
    sym_add("end_of_stdin", handle_end).help(
        "%s\n"
        "Ends Korvex.  This is the statement read when standard input has ended.");
    sym_add("error", handle_error).opt(SYMBOL).help(
        "%s [\"error string\"]\n"
        "Reports the string as an error (\"unspecified error\" without one).");
    // One optional name and 79 repeats allow up to 80 names in a call.
    sym_add("help", handle_help).opt(SYMBOL, ARG_WORD).repeat(79).help(
        "%s [SYMBOL ...]\n"
        "Prints the documentation of each command, function, operator or help topic "
        "named; a name that is none of these is looked for in the documentation. "
        "Without a name, prints an overview and the help topics; help all prints "
        "everything.");
    sym_add("history", handle_history).opt(ARGTYPE_INTEGER).help(
        "%s [N]\n"
        "Lists the last N commands typed (20 when N is not given, at most 50).  !! runs "
        "the last command again, !N command number N and !TEXT the last command "
        "beginning with TEXT.");
    // ARG_UNEVAL hands the bodies over unevaluated, so the handler can evaluate the chosen branch
    // alone; without it, the side effects of both branches would take place. The condition lacks
    // the flag and arrives as a value. By the rule in the help, 0.5 counts as false, since its
    // integer part is 0. The limit is again 80 arguments: 1 + 1 + 1 + 77.
    sym_add("if", handle_if).req(ARGTYPE_ANY).req(ARGTYPE_ANY, ARG_UNEVAL).opt(ARGTYPE_ANY, ARG_UNEVAL).repeat(77).help(
        "%s CONDITION IFBODY [ELSEBODY...]\n"
        "Evaluates IFBODY when CONDITION holds: it is not a number or a number whose "
        "integer part is not 0, and its text is not empty.  Otherwise evaluates each "
        "ELSEBODY in turn.  Returns the value of the last body evaluated.");
    sym_add("monitor", handle_monitor).help(
        "%s\n"
        "Turns the timing report of the plot and replace commands on or off.");
    sym_add("pause", handle_pause).help(
        "%s\n"
        "Waits until RETURN is pressed.");
    sym_add("progn", handle_progn).opt(ARGTYPE_ANY).repeat(79).help(
        "%s [EXPRESSIONS...]\n"
        "Evaluates each expression in order and returns the value of the last one.");
    sym_add("quit", handle_end).help(
        "%s\n"
        "Ends Korvex: the display files are finished and the windows closed.");
    // Takes a single argument, so name, equals sign and value have to arrive as one string.
    sym_add("setenv", handle_setenv).req(SYMBOL).help(
        "%s string \n"
        "Sets an environment variable; the string has the form NAME=VALUE.");
    sym_add("sh", handle_sh).req(SYMBOL, ARG_WORD).help(
        "%s COMMAND \n"
        "Runs COMMAND through the shell and waits for it to finish.");
    sym_add("source", handle_source).req(SYMBOL, ARG_WORD).help(
        "%s FILENAME\n"
        "Reads and runs the commands of a file.  A file that is not found is looked for "
        "in the aliases directory of the Korvex installation.");
    sym_add("unalias", handle_unalias).req(SYMBOL).help(
        "%s NAME\n"
        "Removes an alias.");
}

// A colour argument names a colour of the active window.
int active_color_index(const char *name, int *window) {
    *window = GetActiveDisplay();
    // The window is stored before the lookup, so the caller learns which window was searched even
    // if the name is unknown. The result of ColorNameToIndex is passed on unchanged.
    return ColorNameToIndex(*window, name);
}

}  // namespace

// Must run before any of these commands or a colour argument can be looked up. A new group of
// commands needs its own call here. The operators and functions of defvar expressions are
// registered by sym_init_arithmetic, which is not called from this function.
void sym_init_korvex() {
    // The colour names the commands' colour arguments are looked up in.
    ColorSymInit();
    // Cleared first, so a lookup that is not set below stays null.
    ArgLookups colors = {};
    colors.color_index = active_color_index;
    // The language layer gets a function pointer, not a window number. The active window is
    // therefore read at each lookup, and colour arguments follow the user from window to window.
    pt_set_arg_lookups(colors);
    register_language_commands();
    sym_init_window_commands();
    sym_init_appearance_commands();
    sym_init_plot_commands();
    sym_init_data_file_commands();
    sym_init_defvar_commands();
}
