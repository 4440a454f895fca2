// The help and apropos commands.
#include "engine/commands/help.h"

#include <cctype>
#include <cstring>

#include "engine/commands/handle_frame.h"

// Prints the help texts of commands and topics and searches them for a word. Symbol help comes
// from the shared table SymTab and is expanded by help_text, while the topic texts here are
// printed as they stand; both end up in print_wrapped. A lookup that finds no exact name falls
// back to the apropos search. In each topic the text up to the first newline is a title, which the
// overview lists by itself, so it should stay short. HELP_TOPIC_COUNT must match the entries,
// since a spare one would have a null name that the lookups compare.
const HelpTopic HelpTopics[HELP_TOPIC_COUNT] = {
    {"curve-commands",
     "Commands which operate on 1-dimensional data.\n"
     "Curves are named by their labels: A, B, ... Z, AA, AB and so on.  A curve command "
     "returns a curve, as a rule its last curve argument or the curve it made, so curve "
     "commands nest: a command in parentheses stands for its result, as in "
     "sin (span 0 6.28).  Where a command takes curves, a range such as a:z names the "
     "existing curves between the two labels, both included.  See also the topics "
     "curve-arithmetic, curve-scientific, curve-trigonometry, curve-calculus, "
     "curve-fitting, curve-display, curve-menu, curve-io and curve-misc."},
    {"curve-arithmetic",
     "Curve arithmetic commands.\n"
     "These make new curves from the points the curves share in x: +, -, *, /, average, "
     "dif, div, prod, quot, ratio.  These change curves in place: divx, divy, dx, dy, "
     "mx, my, recip, recipx."},
    {"curve-scientific",
     "Curve scientific functions.\n"
     "Each applies a function to the y values of curves, or with the x forms to their "
     "x values, in place: abs, absx, exp, expx, jn, jnx, ln, lnx, log10, log10x, pow, "
     "powa, powax, powr, powrx, powx, sqr, sqrt, sqrtx, sqrx, yn, ynx."},
    {"curve-trigonometry",
     "Curve trigonometry commands.\n"
     "Each applies a trigonometric or hyperbolic function to the y values of curves, "
     "or with the x forms to their x values, in place: acos, acosx, asin, asinx, atan, "
     "atanx, cos, cosx, cosh, coshx, sin, sinx, sinh, sinhx, tan, tanx, tanh, tanhx."},
    {"curve-calculus",
     "Curve calculus and algebra commands.\n"
     "der and derivative differentiate curves, int and integrate integrate a curve over "
     "an x range, fft and ifft transform between a curve and its spectrum."},
    {"curve-fitting",
     "Curve fitting commands.\n"
     "fit fits a polynomial to a curve, fit_curve fits a curve by a combination of "
     "other curves, and smo, smooth and smooth5 smooth curves."},
    {"curve-display",
     "Curve display commands.\n"
     "autoplot, color, curve, data_id, dom, domain, lnstyle, lnwidth, ran, range and "
     "time set how curves are drawn and which part of them is shown."},
    {"curve-menu",
     "Curve list/menu commands.\n"
     "cur and select pick curves from the menu, del, expunge and kill remove curves, "
     "lst, m and menu list them."},
    {"curve-io",
     "Curve I/O commands.\n"
     "read reads the curves of a text file; write saves curves into one."},
    {"curve-misc",
     "Miscellaneous curve commands.\n"
     "append, copy, disp, display, dos, dupx, getx, gety, p, random, rev, sort, span, "
     "stats, sum and unix."},
};

namespace {

// This goes through help_text like any other help string, so %s becomes the symbol's name on the
// first line.
constexpr const char *NO_DOCUMENTATION = "%s\nNo documentation.\n";

// A printf format with six %s, each filled with the name the command was invoked under. Adding or
// removing one means changing the arguments in help_overview too.
constexpr const char *OVERVIEW =
    "This is Korvex, an interactive graphics post-processor.  Consult the Korvex\n"
    "User's Manual for full documentation.  In the meantime, here are some of the\n"
    "commands available...\n\n"
    "To see the documentation string for a Korvex command or function type\n"
    "   %s FUNCTION\n\n"
    "For documentation on how to use the %s command, type\n"
    "   %s %s\n\n"
    "For help on one of the following topics type\n"
    "   %s TOPIC\n\n"
    "To display all documentation, type\n"
    "   %s all\n\n";

// Newlines count as blanks, so print_wrapped drops them when it skips to the next word. The
// terminating null does not, which is what ends those skips.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void underline(const char *name) {
    // Two wider than the name, because headings print the name after a space: sin gets five signs.
    std::string row(std::strlen(name) + 2, '=');
    std::printf("%s\n", row.c_str());
}

void print_symbol(const SymTabEntry &e) {
    // The label has no newline, so the first line of the help follows on the same line. An entry
    // without help expands to an empty string, which print_wrapped reports as undocumented.
    std::fputs(help_kind_label(e.disc), stdout);
    print_wrapped(stdout, HELP_INDENT, HELP_WIDTH, help_text(&e).c_str());
}

void print_topic(const HelpTopic &t) {
    std::fputs("Topic: ", stdout);
    print_wrapped(stdout, HELP_INDENT, HELP_WIDTH, t.text);
}

// Prints every symbol and topic whose name or text holds the word; whether
// there was one.
bool apropos(const char *what) {
    bool any = false;
    for (int i = 0; i < NSyms; ++i) {
        SymTabEntry &e = SymTab[i];
        // Missing help is searched as an empty string, so such an entry can still be found by its
        // name.
        if (!contains_nocase(e.help ? e.help : "", what) && !contains_nocase(e.name, what)) continue;
        // The filler is stored in the symbol table itself and stays there, so later help calls
        // print it as well.
        if (!e.help) e.help = NO_DOCUMENTATION;
        std::fputs("\n", stdout);
        print_symbol(e);
        any = true;
    }
    for (const HelpTopic &t : HelpTopics) {
        if (!contains_nocase(t.text, what) && !contains_nocase(t.name, what)) continue;
        std::fputs("\n", stdout);
        print_topic(t);
        any = true;
    }
    if (!any) std::fputs("Nothing appropriate.\n", stdout);
    return any;
}

void help_overview(const char *invoked_as) {
    std::printf(OVERVIEW, invoked_as, invoked_as, invoked_as, invoked_as, invoked_as, invoked_as);
    std::fputs("\nThese topics are available...\n", stdout);
    for (const HelpTopic &t : HelpTopics) {
        // Only the title line is listed; a text without a newline is shown whole.
        const char *nl = std::strchr(t.text, '\n');
        std::string first = nl ? std::string(t.text, nl) : std::string(t.text);
        std::printf("%20s:  %s\n", t.name, first.c_str());
    }
}

void help_all() {
    std::fputs("Korvex command, function, operator, and topic documentation\n\n", stdout);
    for (int i = 0; i < NSyms; ++i) {
        const SymTabEntry &e = SymTab[i];
        if (i > 0) std::fputs("\n", stdout);
        // Neighbouring entries with the same name share one heading. The test for i == 0 comes
        // first so that the entry before the table is not read.
        if (i == 0 || std::strcmp(e.name, SymTab[i - 1].name) != 0) {
            std::printf(" %s\n", e.name);
            underline(e.name);
        }
        print_symbol(e);
    }
    for (const HelpTopic &t : HelpTopics) {
        std::printf("\n %s\n", t.name);
        underline(t.name);
        print_topic(t);
    }
}

void help_word(const char *word) {
    std::printf(" %s \n", word);
    underline(word);
    bool found = false;
    for (int i = 0; i < NSyms; ++i) {
        // Names must match exactly, case included, and every symbol with that name is printed, as
        // is a topic of the same name.
        if (std::strcmp(SymTab[i].name, word) != 0) continue;
        // A blank line parts this entry from a neighbour of the same name just printed.
        if (i > 0 && std::strcmp(SymTab[i - 1].name, word) == 0) std::fputs("\n", stdout);
        print_symbol(SymTab[i]);
        found = true;
    }
    for (const HelpTopic &t : HelpTopics) {
        if (std::strcmp(t.name, word) != 0) continue;
        print_topic(t);
        found = true;
    }
    if (found) return;
    std::fputs("No appropriate key words.\n", stdout);
    std::printf("Checking for `%s' in documentation strings...\n", word);
    // The fallback ignores case and accepts the word anywhere in a name or text.
    apropos(word);
}

}  // namespace

// Prints the first line of the text whole and without indent, since it follows a label, and then
// fills the rest into indented lines. Null or empty text gives a fixed message.
void print_wrapped(FILE *out, int indent, int width, const char *text) {
    if (!text || !*text) {
        std::fputs("No documentation.\n", out);
        return;
    }
    const char *p = text;
    size_t first = std::strcspn(p, "\n");
    std::fwrite(p, 1, first, out);
    std::fputc('\n', out);
    p += first;
    while (is_blank(*p)) ++p;
    // At least one column is kept, so every pass of the loop moves forward even when the indent is
    // as large as the width.
    int span = width - indent > 0 ? width - indent : 1;
    std::string blanks(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    while (*p) {
        std::fputs(blanks.c_str(), out);
        int n = 0;
        int last_blank = -1;
        bool stopped = false;
        // Looks for the end of one piece. With a span of 10, "one two three" runs to n = 10 with
        // its last blank at 7, so "one two" is printed; "three" then stops at the end of the text.
        // Leading blanks were skipped, so a piece is never empty.
        for (; n < span; ++n) {
            if (p[n] == '\0' || p[n] == '\n') {
                stopped = true;
                break;
            }
            if (is_blank(p[n])) last_blank = n;
        }
        // A piece that fills the line ends before its last blank; a word
        // longer than the line is cut.
        int piece = stopped || last_blank < 0 ? n : last_blank;
        // Tabs become single spaces, so each character takes up one column as it was counted.
        for (int i = 0; i < piece; ++i) std::fputc(p[i] == '\t' ? ' ' : p[i], out);
        std::fputc('\n', out);
        p += piece;
        while (is_blank(*p)) ++p;
    }
}

int contains_nocase(const char *text, const char *key) {
    if (!text || !key) return 0;
    // Tries the key at each position of the text: SIN is found in asin at the second letter. An
    // empty key matches any text that is not empty.
    for (const char *start = text; *start; ++start) {
        const char *t = start;
        const char *k = key;
        // The casts keep characters above 127 from reaching tolower as negative numbers, which it
        // does not accept.
        while (*k && *t && std::tolower(static_cast<unsigned char>(*k)) == std::tolower(static_cast<unsigned char>(*t))) {
            ++k;
            ++t;
        }
        if (!*k) return 1;
        // The text ran out before the key did. Later starts leave even less text, so the search
        // can end here.
        if (!*t) return 0;
    }
    return 0;
}

const char *help_kind_label(int kind) {
    switch (kind) {
    case SYM_COMMAND: return "Command: ";
    case SYM_FUNCTION: return "Function: ";
    case SYM_OPERATOR: return "Operator: ";
    default: return "";
    }
}

// Expands %s to the symbol's name and %% to a percent sign, so "50%% of %s" for sin gives "50% of
// sin". Any other percent sign is copied as it is, because the text is not used as a printf
// format. A null entry or null help gives an empty string.
std::string help_text(const SymTabEntry *entry) {
    std::string out;
    if (!entry || !entry->help) return out;
    const char *name = entry->name ? entry->name : "";
    for (const char *p = entry->help; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            // Steps over the second character of the pair; the loop steps over the first.
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

PtCell *handle_help(const char *invoked_as, SymTabEntry *, int n_named, int n_pos, PtCell **args) {
    if (n_pos == 0) {
        help_overview(invoked_as);
        return nullptr;
    }
    const char *first = arg_text(handle_positional(n_named, args, 0));
    // The word all is special only when it stands alone; among other words it is looked up like
    // any name.
    if (n_pos == 1 && std::strcmp(first, "all") == 0) {
        help_all();
        return nullptr;
    }
    for (int i = 0; i < n_pos; ++i) {
        if (i > 0) std::fputs("\n", stdout);
        help_word(arg_text(handle_positional(n_named, args, i)));
    }
    return nullptr;
}

PtCell *handle_apropos(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    // Only the first argument is searched for, and whether anything was found is not passed on.
    apropos(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}
