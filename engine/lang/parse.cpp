// The parser and the statement runner.
#include "engine/lang/parse.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/shell/debug.h"
#include "engine/shell/input.h"
#include "engine/lang/eval.h"
#include "engine/lang/lex.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/lang/syntax.h"

namespace {

int failed = 0;     // an error was reported in the statement being parsed
int depth = 0;      // nesting of the expression being parsed
int built = 0;      // levels of calls in the tree the last rule returned
int deferred = 0;   // statements run with redraws deferred since the last batch redraw
const StatementHooks *hooks = nullptr;

void trace(const char *rule) {
    if (DebugFlags.parse) std::fputs(rule, stdout);
}

// Only the first error of a statement is reported: the rest of it is
// skipped, so later complaints would only echo the first.
template <typename... Args>
void report(const char *format, Args... args) {
    if (!failed) ErrorMsgf(format, args...);
    failed = 1;
}

void report(const char *text) {
    if (!failed) ErrorMsg(text);
    failed = 1;
}

// Drops the rest of the statement and its end.
void skip_statement() {
    lex_skip(TOK_EOS);
    lex_consume(1);
}

// The entry of an internal symbol the grammar builds calls of.
SymTabEntry *internal(const char *name, int kind) {
    sym_init();
    SymTabEntry *e = sym_lookup(name, kind);
    if (!e) FatalMsg("(parse) -- an internal symbol of the grammar is missing.");
    return e;
}

// The operands are the call's whatever happens (freed when memory runs out).
PtCell *binary(const char *name, int kind, const char *op, PtCell *a, PtCell *b) {
    SymTabEntry *e = pt_holding(a, [&] { return pt_holding(b, [&] { return internal(name, kind); }); });
    PtCell *second = pt_holding(a, [&] { return pt_new_cons(b, nullptr); });
    return pt_new_call(e, op, pt_new_cons(a, second));
}

// A call over operands whose deepest tree has `inner` levels of calls.
// Whatever walks the tree later (evaluation, copy, release, the builders
// of expressions) goes one level down per call, so the tree never grows
// deeper than the nesting limit: a long chain of operators such as
// a+b+c+... is as deep as it is long.  None after the report.
PtCell *level_up(PtCell *call, int inner) {
    if (inner + 1 > PT_MAX_NESTING) {
        report("expression nested too deeply: more than %d operators and calls inside one another",
               PT_MAX_NESTING);
        built = 0;
        return pt_freetree(call);
    }
    built = inner + 1;
    return call;
}

// The rest of "name(" or "(name": arguments and the closing parenthesis.
PtCell *parse_call_rest(SymTabEntry *entry, const std::string &name) {
    PtCell *call = pt_new_call(entry, name.c_str(), pt_parse_arglist(entry));
    if (!failed && lex_token(0) == ')') {
        lex_consume(1);
        return level_up(call, built);
    }
    report("right paren expected at end of function `%s' arg list", entry->name);
    lex_skip(')');
    pt_freetree(call);
    return nullptr;
}

PtCell *parse_parenthesised(int flags) {
    lex_consume(1);
    if (lex_token(0) == ')') {
        lex_consume(1);
        report("empty parenthesised expression `()'");
        return nullptr;
    }
    PtCell *inner = pt_parse_expression(flags);
    if (!inner) {
        report("expression expected after `('");
        return nullptr;
    }
    if (!failed && lex_token(0) == ')') {
        lex_consume(1);
        return inner;
    }
    report("right paren expected at end of parenthesised expression");
    lex_skip(')');
    pt_freetree(inner);
    return nullptr;
}

PtCell *parse_braces(int flags) {
    lex_consume(1);
    SymTabEntry *e = (flags & ARG_EXPR) ? internal("Compv", SYM_COMMAND) : internal("List", SYM_COMMAND);
    PtCell *list = pt_new_call(e, "{", pt_parse_arglist(e));
    if (!failed && lex_token(0) == '}') {
        lex_consume(1);
        return level_up(list, built);
    }
    // The user's own token, quoted as typed (a line's end included).
    const char *next = lex_text(0);
    report(("expected `}' near end of list (next token is `" + std::string(next ? next : "") + "')").c_str());
    lex_skip('}');
    return list;
}

// One level of left-associative operators (a+b-c is (a+b)-c), read only in
// expression arguments.
struct BinaryLevel {
    PtCell *(*operand)(int flags);    // the next level of the grammar
    struct {
        char op;                      // the operator character
        const char *symbol;           // the operator symbol it calls
    } ops[2];
    const char *missing;              // report for a missing right operand ("%c": the operator)
};

PtCell *parse_left_associative(const BinaryLevel &level, int flags) {
    PtCell *left = level.operand(flags);
    if (!left || !(flags & ARG_EXPR)) return left;
    for (;;) {
        int left_levels = built;
        int t = lex_token(0);
        int which = t == level.ops[0].op ? 0 : t == level.ops[1].op ? 1 : -1;
        if (which < 0) return left;
        lex_consume(1);
        PtCell *right = pt_holding(left, [&] { return level.operand(flags); });
        if (!right) {
            report(level.missing, t);
            return pt_freetree(left);
        }
        const char op[2] = {level.ops[which].op, 0};
        left = level_up(binary(level.ops[which].symbol, SYM_OPERATOR, op, left, right),
                        left_levels > built ? left_levels : built);
        if (!left) return nullptr;
    }
}

// first and the operands that follow it, each after the separator, as a
// chain of at most max parts; none after a report when an operand is
// missing or there are too many ("%d" in too_many: max).
PtCell *parse_separated(PtCell *first, int separator, PtCell *(*operand)(int), int flags, const char *missing,
                        int max, const char *too_many) {
    PtCell *chain = pt_new_cons(first, nullptr);
    PtCell *last = chain;
    int count = 1;
    int deepest = built;
    while (lex_token(0) == separator) {
        lex_consume(1);
        PtCell *next = pt_holding(chain, [&] { return operand(flags); });
        if (!next) {
            report(missing);
            return pt_freetree(chain);
        }
        if (++count > max) {
            report(too_many, max);
            pt_freetree(next);
            return pt_freetree(chain);
        }
        if (built > deepest) deepest = built;
        last->cdr = pt_holding(chain, [&] { return pt_new_cons(next, nullptr); });
        last = last->cdr;
    }
    built = deepest;
    return chain;
}

}  // namespace

PtCell *pt_parse_lone_expression(int flags) {
    failed = 0;
    depth = 0;
    PtCell *tree = pt_parse_expression(flags);
    return failed ? pt_freetree(tree) : tree;
}

PtCell *pt_parse_toplevel() {
    trace("parsing toplevel\n");
    sym_init();
    failed = 0;
    depth = 0;
    int t = lex_token(0);
    if (t == TOK_EOS) {
        lex_consume(1);
        return nullptr;
    }
    SymTabEntry *e = (t == TOK_SYM || t < 256) ? sym_lookup(lex_text(0), SYM_COMMAND) : nullptr;
    if (!e) {
        ErrorMsg("invalid statement");
        skip_statement();
        pt_set_defer_redraw(0);
        return nullptr;
    }
    std::string name = lex_text(0);
    lex_consume(1);
    PtCell *call = pt_new_call(e, name.c_str(), pt_parse_arglist(e));
    if (failed) {
        // A statement with a bad argument runs nothing.
        skip_statement();
        pt_set_defer_redraw(0);
        return pt_freetree(call);
    }
    if (lex_token(0) == TOK_EOS) {
        pt_set_defer_redraw(std::strcmp(lex_text(0), ";") == 0 ? 1 : 0);
        lex_consume(1);
        return call;
    }
    ErrorMsgf("end of statement expected.  Symbol %d found instead.", lex_token(0));
    // The end is consumed too: left behind, it would read as an empty
    // statement of the next input line.  A statement refused for its
    // syntax runs nothing: what was read of it may mean something else
    // than was typed (foutput rootname=ro/run would write ro0000.ps).
    skip_statement();
    pt_set_defer_redraw(0);
    return pt_freetree(call);
}

namespace {
// An entry that takes no named arguments, whose first positional is a
// symbol and whose second an expression, reads NAME=EXPRESSION as those
// two (the defvar form).
bool assigns_first(const SymTabEntry *entry) {
    return entry->named.empty() && !entry->open && entry->n_pos >= 2 && entry->pos[0].type == ARGTYPE_SYMBOL &&
           (entry->pos[1].flags & ARG_EXPR) != 0;
}
}  // namespace

PtCell *pt_parse_arglist(SymTabEntry *entry) {
    trace("parsing arglist\n");
    PtCell *head = nullptr;
    PtCell **tail = &head;
    int position = 0;
    int deepest = 0;
    // The arguments read so far are freed when memory runs out.
    try {
        while (!failed) {
            PtCell *arg;
            if (position == 0 && assigns_first(entry) && lex_token(0) == TOK_SYM && lex_token(1) == '=') {
                // NAME=EXPRESSION: the name and the expression it defines.
                arg = pt_new_sym(lex_text(0));
                lex_consume(2);
                ++position;
                *tail = pt_new_cons(arg, nullptr);
                tail = &(*tail)->cdr;
                continue;
            }
            if (lex_token(0) == TOK_SYM && lex_token(1) == '=') {
                std::string name = lex_text(0);
                lex_consume(2);
                int flags = 0;
                for (const NamedArgDesc &d : entry->named)
                    if (d.name == name) flags = d.flags;
                if (name.size() > static_cast<size_t>(PT_MAX_ARGNAME))
                    report("named arg `%.*s...' of function `%s' is longer than %d characters", PT_MAX_ARGNAME,
                           name.c_str(), entry->name, PT_MAX_ARGNAME);
                PtCell *value = pt_parse_expression(flags);
                if (!value) report("named arg `%s' of function `%s' is malformed", name.c_str(), entry->name);
                PtCell *key = pt_holding(value, [&] { return pt_new_sym(name.c_str()); });
                arg = level_up(binary("Assign", SYM_OPERATOR, "=", key, value), value ? built : 0);
                if (!arg) break;
            } else {
                int flags = position < entry->n_pos ? entry->pos[position].flags : 0;
                arg = pt_parse_expression(flags);
                if (!arg) break;
                ++position;
            }
            if (built > deepest) deepest = built;
            *tail = pt_new_cons(arg, nullptr);
            tail = &(*tail)->cdr;
            if (lex_token(0) == ',') lex_consume(1);
        }
    } catch (...) {
        pt_freetree(head);
        throw;
    }
    built = deepest;
    return head;
}

PtCell *pt_parse_expression(int flags) {
    trace("parsing expression\n");
    if (depth >= PT_MAX_NESTING) {
        report("expression nested too deeply (limit of %d levels)", PT_MAX_NESTING);
        return nullptr;
    }
    ++depth;
    PtCell *e = pt_parse_colon(flags);
    --depth;
    return e;
}

PtCell *pt_parse_colon(int flags) {
    trace("parsing colon\n");
    PtCell *first = pt_parse_sum(flags);
    if (!first || lex_token(0) != ':') return first;
    PtCell *parts = parse_separated(first, ':', pt_parse_sum, flags, "sub expression (sum) expected after `:'",
                                    PT_MAX_COLON_PARTS, "too many parts in a `:' range (limit of %d)");
    return parts ? level_up(pt_new_call(internal("List", SYM_COMMAND), nullptr, parts), built) : nullptr;
}

PtCell *pt_parse_sum(int flags) {
    trace("parsing sum\n");
    static const BinaryLevel sum = {pt_parse_product, {{'+', "Add"}, {'-', "Subtract"}},
                                    "sub expression (product) exptected after `+'"};
    return parse_left_associative(sum, flags);
}

PtCell *pt_parse_product(int flags) {
    trace("parsing product\n");
    static const BinaryLevel product = {pt_parse_exponential, {{'*', "Multiply"}, {'/', "Divide"}},
                                        "sub expression (exponential) expected after `%c'"};
    return parse_left_associative(product, flags);
}

PtCell *pt_parse_exponential(int flags) {
    trace("parsing exponential\n");
    PtCell *first = pt_parse_signed(flags);
    if (!first || !(flags & ARG_EXPR) || lex_token(0) != '^') return first;
    PtCell *operands = parse_separated(first, '^', pt_parse_signed, flags, "sub expression (signed) expected after `^'",
                                       2, "non-associative `^' operator -- use parentheses");
    return operands ? level_up(pt_new_call(internal("Power", SYM_OPERATOR), "^", operands), built) : nullptr;
}

PtCell *pt_parse_signed(int flags) {
    trace("parsing signed\n");
    int t = lex_token(0);
    if (t != '+' && t != '-') return pt_parse_term(flags);
    lex_consume(1);
    PtCell *term = pt_parse_term(flags);
    if (!term) {
        report("sub expression (term) expected after `%c'", t);
        return nullptr;
    }
    if (t == '+') return term;
    return level_up(pt_new_call(internal("Negative", SYM_COMMAND), "-", pt_new_cons(term, nullptr)), built);
}

PtCell *pt_parse_term(int flags) {
    trace("parsing term\n");
    built = 0;
    if ((flags & ARG_WORD) && lex_join_symbol(0)) {
        PtCell *word = pt_new_sym(lex_text(0));
        lex_consume(1);
        return word;
    }
    int t = lex_token(0);
    if (t == '(') {
        SymTabEntry *e = lex_token(1) == TOK_SYM ? sym_lookup(lex_text(1), SYM_COMMAND) : nullptr;
        if (!e) return parse_parenthesised(flags);
        std::string name = lex_text(1);
        lex_consume(2);
        return parse_call_rest(e, name);
    }
    if (t == TOK_SYM && lex_token(1) == '(') {
        if (SymTabEntry *e = sym_lookup(lex_text(0), SYM_FUNCTION)) {
            std::string name = lex_text(0);
            lex_consume(2);
            return parse_call_rest(e, name);
        }
    }
    if (t == TOK_NUM || t == TOK_SYM) {
        PtCell *c = t == TOK_NUM ? pt_new_num(lex_text(0)) : pt_new_sym(lex_text(0));
        lex_consume(1);
        return c;
    }
    if (t == '{') return parse_braces(flags);
    return nullptr;
}

namespace {
// Statements being run, the outermost counted first.
int statement_depth = 0;
}  // namespace

PtCell *run_statement(int toplevel) {
    // A live link that broke during a command is told of and closed when
    // the outermost statement ends, once no caller holds its file.
    struct Outermost {
        Outermost() { input_statement_begins(statement_depth++ == 0); }
        ~Outermost() {
            input_statement_ends();
            if (--statement_depth == 0 && hooks && hooks->outermost_end) hooks->outermost_end();
        }
    } outermost;
    sym_init();
    expr_pools_reset();
    MsgCommandScope messages;
    PtCell *tree = pt_parse_toplevel();
    if (DebugFlags.parse) {
        std::fputs("Parse tree: ", stdout);
        pt_print(tree);
        std::fputs("\n", stdout);
    }
    if (!toplevel) pt_set_defer_redraw(1);
    PtCell *result = nullptr;
    if (tree) {
        result = pt_eval(tree);
        if (DebugFlags.parse) {
            std::fputs("After eval(): ", stdout);
            pt_print(result);
            std::fputs("\n", stdout);
        }
    }
    if (hooks && hooks->after) hooks->after(result);
    if (result && result->type != CURVE_NODE) {
        std::fputs("statement returned: ", stdout);
        pt_print(result);
        std::fputs("\n", stdout);
    }
    int defer = hooks && hooks->defer_redraw && hooks->defer_redraw() ? 1 : 0;
    if (toplevel && deferred > 0 && !defer) {
        if (hooks && hooks->update_pending) hooks->update_pending();
        deferred = 0;
    } else {
        deferred += defer;
    }
    pt_freetree(tree);
    return result;
}

int pt_deferred_statements() { return deferred; }

void pt_set_statement_hooks(const StatementHooks *h) { hooks = h; }

int pt_set_defer_redraw(int flag) { return hooks && hooks->set_defer_redraw ? hooks->set_defer_redraw(flag) : 0; }
