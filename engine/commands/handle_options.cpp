// The plot option commands, reset and show.
//
// Each option command is one table of its named arguments, in the order
// their record arguments are appended; how an argument is checked and
// encoded is its Enc.  Lists the record points into are held by the
// handler until the record has run.
#include "engine/plots/kernels.h"
#include "engine/commands/handle_options.h"
#include "engine/plots/stream.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_defvar.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/keyword.h"
#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/shell/debug.h"
#include "engine/shell/messages.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"

// Turns the named arguments of a plot option command into one command record and runs it; reset
// and show are handled here too. handle_plot_option finds the command's table by entry name and
// walks its rows in order, passing each argument that was given to an OptionBuilder. The builder
// checks and encodes the argument, then appends it, skips it or abandons the command. The record
// runs only after the last row, so an abandoned command sends nothing. Lists and the plot
// operation are held by pointer, so the builder has to live until that run is over.
int BndOutputFlag = 0;

namespace {

// Longest list an option takes.
constexpr int OPTION_LIST_MAX = 2048;

// Codes the option setters read.
constexpr int SURFCOL_BY_Z = 100;
constexpr int COLOR_OFF = 102;
// Stored for pop when arg_pop_option yields no operation, so the record still carries an explicit
// off.
constexpr int KW_OFF = 242;
// What reset and show act on when they are given no argument.
constexpr int KW_RESET_ALL = 4;
// Stands in for the list when node or zone is given as all.
constexpr int KW_NODE_ALL = 123456;

// Each value selects a case in OptionBuilder::add, which also settles what a bad argument does: a
// bad scale or skew abandons the command, while a bad base is reported and left out.
enum Enc {
    E_INT,         // the converted integer (booleans, keywords, colour indexes)
    E_FLOAT,       // the number in single precision
    E_STRING,      // the argument's text
    E_COLORS,      // number/colour pairs: count first, then the values
    E_POP,         // a plot operation chain, or off
    E_LIMIT,       // a number, or off (123456)
    E_SCALE,       // linear 0 or log 1
    E_SCALE_SKEW,  // linear 0, log 1 or skew 2
    E_SKEW,        // a number greater than zero
    E_FLOATS,      // a list of numbers
    E_NLEVELS,     // a number of levels, at most as many as a list holds
    E_NLABELS,     // an integer, or all (0)
    E_BASE,        // a logarithm base in (1, 3]
    E_INDEXES,     // an integer list, or all
    E_SURFCOL,     // z, off or a colour index other than 0 and 1
    E_WIRECOL,     // a colour index; off is 102
    E_VF,          // obsolete: only a warning
    E_PRINT,       // bnd's boundary output switch, set at once
};

// One named argument of a command. option is the code written to the record; the vf and print rows
// have 0 there because they append nothing. max is read only for E_INT and E_FLOAT, so setting it
// on a row of another kind has no effect.
struct OptionRow {
    const char *keyword;
    int option;
    Enc enc;
    int max = 0;   // E_INT, E_FLOAT: the largest value taken (0: any)
};

// The shared options.
constexpr OptionRow LEGEND{"legend", 104, E_INT};
constexpr OptionRow LC{"lc", 103, E_INT};
constexpr OptionRow LS{"ls", 115, E_INT};
constexpr OptionRow LT{"lt", 116, E_FLOAT};
constexpr OptionRow VAR{"var", 270, E_STRING};
constexpr OptionRow SHADEVAR{"shadevar", 195, E_STRING};
constexpr OptionRow ERR{"err", 65, E_FLOAT};
constexpr OptionRow PTSIZE{"ptsize", 205, E_FLOAT};
constexpr OptionRow TYPE{"type", 265, E_INT};
constexpr OptionRow COLORS{"colors", 36, E_COLORS};
constexpr OptionRow POP{"pop", 158, E_POP};
constexpr OptionRow MIN{"min", 241, E_LIMIT};
constexpr OptionRow MAX{"max", 240, E_LIMIT};
constexpr OptionRow DENSITY{"density", 54, E_FLOAT, STREAM_DENSITY_MAX};
constexpr OptionRow METHOD{"method", 127, E_INT};
constexpr OptionRow STEP{"step", 218, E_FLOAT};
constexpr OptionRow MAXSTEPS{"maxsteps", 125, E_INT, STREAM_MAXSTEPS_MAX};
constexpr OptionRow TC{"tc", 224, E_INT};

// name is compared with the symbol table entry and id becomes the record's command code. The order
// of rows is the order of the record's arguments, whatever order the user typed them in.
struct OptionCommand {
    const char *name;
    int id;
    std::vector<OptionRow> rows;
};

// Built on the first call and shared from then on. The same keyword can be encoded differently by
// command, so check the row before reusing a shared one: type is an integer for block but text for
// label, and min accepts off for iso but is a plain E_FLOAT for vec.
const std::vector<OptionCommand> &option_commands() {
    static const std::vector<OptionCommand> table = {
        {"block", KW_BLOCK, {TYPE, LEGEND, LC, LS, LT, PTSIZE, {"separate", 190, E_INT}, VAR, COLORS, POP}},
        {"bnd", KW_BND, {{"vf", 0, E_VF}, LEGEND, LC, LS, LT, VAR, {"print", 0, E_PRINT}, COLORS, POP}},
        {"iso",
         KW_ISO,
         {MIN, MAX, {"scale", 189, E_SCALE}, LEGEND, LC, LS, LT, {"nlevels", 133, E_NLEVELS}, VAR, ERR,
          {"pct", 148, E_FLOATS}, {"level", 105, E_FLOATS}, COLORS, POP}},
        {"label",
         KW_LABEL,
         {VAR, {"type", 265, E_STRING}, {"string", 220, E_STRING}, TC, {"xoffset", 295, E_FLOAT},
          {"yoffset", 303, E_FLOAT}, {"hjust", 87, E_INT}, {"vjust", 277, E_INT}, {"tht", 225, E_FLOAT}, LEGEND,
          {"nlabels", 132, E_NLABELS}, {"base", 16, E_BASE}, {"node", 134, E_INDEXES}, {"zone", 306, E_INDEXES},
          POP}},
        {"mesh", KW_MESH, {{"opaque", 139, E_INT}, LEGEND, LC, LS, LT, ERR, VAR, PTSIZE, POP}},
        {"pc",
         KW_PC,
         {MIN, MAX, {"scale", 189, E_SCALE_SKEW}, {"skew", 206, E_SKEW}, LEGEND, TYPE, VAR, PTSIZE,
          {"lit", 106, E_INT}, POP}},
        {"pick", KW_PICK, {TC, VAR}},
        {"ribbon", KW_RIBBON, {LEGEND, DENSITY, METHOD, {"numpoints", 136, E_INT, RIBBON_NUMPOINTS_MAX}, STEP, MAXSTEPS, ERR, VAR, POP}},
        {"smat", KW_SMAT, {{"vf", 0, E_VF}, LEGEND, {"clean", 30, E_INT}, TYPE, VAR, COLORS, POP}},
        {"stream", KW_STREAM, {LEGEND, LC, LS, LT, DENSITY, METHOD, STEP, MAXSTEPS, ERR, VAR, SHADEVAR, POP}},
        {"surf",
         KW_SURF,
         {VAR, TYPE, {"surfcol", 223, E_SURFCOL}, {"wirecol", 293, E_WIRECOL}, MIN, MAX, {"scale", 189, E_SCALE},
          LEGEND, POP}},
        {"topol", KW_TOPOL, {LEGEND, LC, LS, LT, VAR, SHADEVAR, POP}},
        {"vec",
         KW_VEC,
         {LEGEND, LC, LS, LT, {"size", 205, E_FLOAT}, {"headsize", 83, E_FLOAT}, {"numvec", 138, E_INT},
          {"min", 241, E_FLOAT}, {"max", 240, E_FLOAT}, VAR, POP}},
    };
    return table;
}

// With no text given, any symbol matches. A null cell gives false, so callers need no check of
// their own.
bool is_sym(const PtCell *c, const char *text = nullptr) {
    return c && c->type == SYM_NODE && (!text || std::strcmp(c->text, text) == 0);
}
bool is_num(const PtCell *c) { return c && c->type == NUM_NODE; }
// The magnitude is tested so that a later cast to int stays in range. 7 passes; 2.5 fails the
// floor test and 3e9 fails the range test.
bool is_whole(const PtCell *c) { return is_num(c) && std::fabs(c->value) <= 2147483647.0 && c->value == std::floor(c->value); }

// One option command being built: the record, the lists it points into,
// and the plot operation it may carry.
class OptionBuilder {
public:
    // invoked_as is kept as a pointer for the messages, so it has to stay valid as long as the
    // builder does.
    OptionBuilder(const char *invoked_as, int id) : invoked_(invoked_as) { cmd_init(&rec_, id, CMD_OPTION); }
    ~OptionBuilder() {
        // A record that was abandoned or not run leaves its operation here.
        if (pop_) exptree_free(pop_);
    }
    // A copy would free the same operation a second time, and its record would point into the
    // lists of the builder it was copied from.
    OptionBuilder(const OptionBuilder &) = delete;
    OptionBuilder &operator=(const OptionBuilder &) = delete;

    // Appends the argument's record argument; false abandons the command.
    bool add(const OptionRow &row, PtCell *cell);
    // Clearing pop_ hands the operation over: the destructor then leaves it alone. Under bypass
    // pop_ stays set and the destructor frees it.
    void run() {
        ExecCmd(&rec_);
        // The setter keeps the operation; a bypassed record kept nothing.
        if (!DebugFlags.bypass) pop_ = nullptr;
    }

private:
    // Reports the bad argument and returns false, so that a case in add can report and abandon in
    // one return statement. The offending word is quoted only for a symbol, whose text can be read
    // directly.
    bool invalid(const char *keyword, const PtCell *cell) {
        if (is_sym(cell))
            ErrorMsgf("named argument `%s' of function `%s' is invalid: `%s'", keyword, invoked_, cell->text);
        else
            ErrorMsgf("named argument `%s' of function `%s' is invalid", keyword, invoked_);
        return false;
    }
    // A single value is stored in the record itself, while a longer list is stored as a pointer.
    // values must therefore stay in place until ExecCmd returns, which is why callers pass storage
    // from int_lists_.
    void add_ints(int option, const int *values, int count) {
        if (count == 1) {
            cmd_add_int(&rec_, option, values[0]);
            return;
        }
        // Appends a placeholder 0 and then turns it into a list. Three values give len 3 and
        // nbytes three times the size of an int.
        CmdArg *a = cmd_add_int(&rec_, option, 0);
        if (!a) return;
        a->len = count;
        a->nbytes = count * static_cast<int>(sizeof(int));
        a->value.ints = const_cast<int *>(values);
    }
    // The float counterpart of add_ints, with the same lifetime rule; its callers use
    // float_lists_.
    void add_floats(int option, const float *values, int count) {
        if (count == 1) {
            cmd_add_float(&rec_, option, values[0]);
            return;
        }
        CmdArg *a = cmd_add_float(&rec_, option, 0);
        if (!a) return;
        a->len = count;
        a->nbytes = count * static_cast<int>(sizeof(float));
        a->value.floats = const_cast<float *>(values);
    }
    // The list gets its full size here and must not be resized once the record points into it. The
    // returned reference itself holds only until the next call, which may move the outer vector.
    std::vector<int> &new_ints(size_t n) {
        int_lists_.emplace_back(n);
        return int_lists_.back();
    }

    const char *invoked_;
    CmdRecord rec_;
    ExpNode *pop_ = nullptr;
    // Moving an inner vector keeps its data, so the record's pointers stay
    // valid while more lists are added.
    std::vector<std::vector<int>> int_lists_;
    std::vector<std::vector<float>> float_lists_;
};

// Returns true both when the argument was appended and when it was merely skipped; false tells the
// handler to drop the whole record. The bound is compared before any conversion to integer: with a
// max of 10, 10.5 would truncate to 10, but here it is passed on as 11. Values at or below max are
// passed as 0.
bool OptionBuilder::add(const OptionRow &row, PtCell *cell) {
    // A value beyond its bound refuses the whole command.
    if (row.max && (row.enc == E_INT || row.enc == E_FLOAT) &&
        !handle_count_within(invoked_, row.keyword,
                             arg_num(cell) <= row.max ? 0 : row.max + 1LL, row.max))
        return false;
    switch (row.enc) {
    case E_INT: cmd_add_int(&rec_, row.option, arg_int(cell)); return true;
    case E_FLOAT: cmd_add_float(&rec_, row.option, static_cast<float>(arg_num(cell))); return true;
    case E_STRING: cmd_add_string(&rec_, row.option, arg_text(cell)); return true;
    case E_COLORS: {
        // One slot more than the longest list, because the count goes in front. Two pairs read as
        // four values give n = 4, v[0] = 4 and a record list of five integers.
        std::vector<int> &v = new_ints(OPTION_LIST_MAX + 1);
        int n = arg_int_list(cell, v.data() + 1, OPTION_LIST_MAX);
        if (n == 0) return true;  // skipped
        v[0] = n;
        add_ints(row.option, v.data(), n + 1);
        return true;
    }
    case E_POP: {
        // A null node is recorded as off. Otherwise the builder owns the node from here until run
        // hands it over.
        ExpNode *node = arg_pop_option(cell);
        if (node) {
            if (pop_) exptree_free(pop_);
            pop_ = node;
            CmdArg *a = cmd_add_int(&rec_, row.option, 0);
            // The integer argument is only a carrier: its type, size and value are replaced so
            // that it refers to the expression node.
            if (a) {
                a->type = CMD_EXPR_COPY;
                a->nbytes = static_cast<int>(sizeof(ExpNode));
                a->value.node = node;
            }
        } else {
            cmd_add_int(&rec_, row.option, KW_OFF);
        }
        // A failed parse does not abandon the command here; the record is marked instead and still
        // goes to ExecCmd.
        if (exptree_parse_failed()) rec_.error_mark = 1;
        return true;
    }
    case E_LIMIT:
        if (is_num(cell)) {
            cmd_add_float(&rec_, row.option, static_cast<float>(cell->value));
            return true;
        }
        if (is_sym(cell, "off")) {
            cmd_add_float(&rec_, row.option, OPTION_LIMIT_OFF);
            return true;
        }
        return invalid(row.keyword, cell);
    case E_SCALE:
    case E_SCALE_SKEW: {
        // -1 marks a word that is not known. skew is tried only for E_SCALE_SKEW, so pc accepts it
        // while iso and surf refuse it as invalid.
        int scale = is_sym(cell, "linear") ? 0 : is_sym(cell, "log") ? 1 : -1;
        if (row.enc == E_SCALE_SKEW && is_sym(cell, "skew")) scale = 2;
        if (scale < 0) return invalid(row.keyword, cell);
        cmd_add_int(&rec_, row.option, scale);
        return true;
    }
    case E_SKEW:
        // Written as a negated test so that a NaN is refused along with zero and negative numbers.
        if (!(arg_num(cell) > 0)) {
            ErrorMsg("Skew factor must be a real number greater than zero.");
            return false;
        }
        cmd_add_float(&rec_, row.option, static_cast<float>(arg_num(cell)));
        return true;
    case E_FLOATS: {
        float_lists_.emplace_back(OPTION_LIST_MAX);
        std::vector<float> &v = float_lists_.back();
        int n = arg_float_list(cell, v.data(), OPTION_LIST_MAX);
        // An empty result abandons the command, unlike colors, where it only skips the argument.
        if (n == 0) return false;
        add_floats(row.option, v.data(), n);
        return true;
    }
    case E_NLEVELS:
        // Each level is a pass over every zone of the plot.
        if (!handle_count_within(invoked_, row.keyword, arg_int(cell), OPTION_LIST_MAX)) return false;
        cmd_add_int(&rec_, row.option, arg_int(cell));
        return true;
    case E_NLABELS:
        if (is_sym(cell, "all")) {
            // 0 is the code for all, so an explicit 0 gives the same record as the word.
            cmd_add_int(&rec_, row.option, 0);
            return true;
        }
        if (!is_whole(cell)) {
            ErrorMsgf("invalid value for named arg `%s' of function `%s': %s", row.keyword, invoked_, arg_text(cell));
            return false;
        }
        cmd_add_int(&rec_, row.option, static_cast<int>(cell->value));
        return true;
    case E_BASE: {
        // The range is tested after narrowing to float, on the very value that is stored. 1 is
        // refused and 3 is accepted; a refused base leaves the other arguments in force.
        float base = static_cast<float>(arg_num(cell));
        if (!(base > 1.0f && base <= 3.0f)) {
            ErrorMsgf("%s logorithm base should be in (1,3]", invoked_);
            return true;  // skipped
        }
        cmd_add_float(&rec_, row.option, base);
        return true;
    }
    case E_INDEXES: {
        if (is_sym(cell, "all")) {
            cmd_add_int(&rec_, row.option, KW_NODE_ALL);
            return true;
        }
        if (is_sym(cell)) return invalid(row.keyword, cell);
        bool ints = is_whole(cell);
        if (cell && pt_is_list(cell)) {
            ints = true;
            // Every element has to be a whole number, so (1 2.5) is refused. An empty list passes
            // this loop and is caught below, when n is still 0.
            for (PtCell *a = pt_call_args(cell); a; a = a->cdr) ints = ints && is_whole(a->car);
        }
        if (!ints) {
            ErrorMsgf("named argument `%s' of function `%s' is invalid", row.keyword, invoked_);
            return false;
        }
        std::vector<int> &v = new_ints(OPTION_LIST_MAX);
        int n = 0;
        if (pt_is_list(cell)) {
            // Entries past OPTION_LIST_MAX are left out. The casts rely on the whole-number check
            // above.
            for (PtCell *a = pt_call_args(cell); a && n < OPTION_LIST_MAX; a = a->cdr)
                v[n++] = static_cast<int>(a->car->value);
        } else {
            v[n++] = static_cast<int>(cell->value);
        }
        if (n == 0) {
            ErrorMsg("You must supply a list of integer values.");
            return false;
        }
        add_ints(row.option, v.data(), n);
        return true;
    }
    case E_SURFCOL: {
        // Stays -1 unless one of the branches recognises the value. A number such as 40 matches
        // none of them, so it ends in the invalid message. z and off are tested before the colour
        // names, so they cannot be taken for colours.
        int index = -1;
        if (is_sym(cell, "z")) {
            index = SURFCOL_BY_Z;
        } else if (is_sym(cell, "off")) {
            index = COLOR_OFF;
        } else if (is_whole(cell) && cell->value >= 0 && cell->value <= 31) {
            index = static_cast<int>(cell->value);
        } else if (is_sym(cell)) {
            index = ColorNameToIndex(GetActiveDisplay(), cell->text);
        }
        if (index < 0) {
            ErrorMsgf("named arg `%s' of `%s' is invalid: `%s'", row.keyword, invoked_, arg_text(cell));
            return false;
        }
        // Colours 0 and 1 are refused with a message but only skipped, so the rest of the command
        // still runs.
        if (index == 0) {
            ErrorMsg("background color is not allowed for surface color.");
            return true;
        }
        if (index == 1) {
            ErrorMsg("foreground color is not allowed for surface color.");
            return true;
        }
        cmd_add_int(&rec_, row.option, index);
        return true;
    }
    case E_WIRECOL: {
        // -1 is how off arrives here, and it is translated to the code the setter reads.
        int index = arg_int(cell);
        cmd_add_int(&rec_, row.option, index == -1 ? COLOR_OFF : index);
        return true;
    }
    case E_VF: {
        std::string text = std::string(invoked_) + ": The `vf' option to the " + invoked_ +
                           " command is obsolete.  See the `mir' command instead.";
        WarningMsg(text.c_str());
        return true;
    }
    // Takes effect at once and appends nothing, so it does not depend on the record being run.
    case E_PRINT:
        // The command's switch and the boundary drawing's flag are one setting.
        BndOutputFlag = bnd_print = arg_int(cell) ? 1 : 0;
        return true;
    }
    return true;
}

// Compares the entry's own name rather than the name the command was invoked by. A null entry
// gives a null result.
const OptionCommand *find_command(const SymTabEntry *entry) {
    for (const OptionCommand &c : option_commands())
        if (entry && std::strcmp(entry->name, c.name) == 0) return &c;
    return nullptr;
}

}  // namespace

PtCell *handle_plot_option(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const OptionCommand *command = find_command(entry);
    if (!command) {
        ErrorMsgf("(%s) -- Internal error: not a plot option command.", invoked_as);
        return nullptr;
    }
    OptionBuilder builder(invoked_as, command->id);
    for (const OptionRow &row : command->rows) {
        PtCell *cell = sym_named_arg(entry, args, row.keyword);
        // An argument that was not given adds nothing to the record. On false, the builder's
        // destructor frees any operation already taken.
        if (cell && !builder.add(row, cell)) return nullptr;
    }
    builder.run();
    return nullptr;
}

PtCell *handle_reset(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *what = handle_positional(n_named, args, 0);
    CmdRecord rec;
    cmd_init(&rec, KW_RESET, CMD_OPTION);
    // The thing to reset is passed as the option code, and the value 0 is only a filler.
    cmd_add_int(&rec, what ? arg_int(what) : KW_RESET_ALL, 0);
    ExecCmd(&rec);
    return nullptr;
}

PtCell *handle_show(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *what = handle_positional(n_named, args, 0);
    Show(what ? arg_int(what) : KW_RESET_ALL);
    return nullptr;
}
