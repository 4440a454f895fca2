// The lexer: tokens from the characters of the input stack.
#include "engine/lang/lex.h"

#include <cstdio>
#include <cstring>

#include "engine/shell/debug.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"

namespace {

// Cuts input characters into tokens and keeps them in a small window, so that the parser can look
// ahead before it consumes. Tokens are read on demand: lex_token fills the window up to the slot
// asked for, and the other look-ahead calls go through it. Consuming moves the remaining tokens
// down to slot 0, and joining merges neighbours inside the window. The window is one shared state
// for all callers, so a reference or text pointer taken from it must be used before the next
// consume, join or reset.
LexToken slots[LEX_SLOTS];
int filled = 0;   // slots 0..filled-1 hold tokens

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_join(int type) { return type == '/' || type == '-' || type == '.' || type == '$'; }
bool is_plain_name(const LexToken &t) { return t.type == TOK_SYM && !(t.flags & LEX_QUOTED); }

// Starts after the opening quote, which read_token has already taken. A string left open at the
// end of input is reported but still gives a token with the text read so far.
void read_string(LexToken &t) {
    t.type = TOK_SYM;
    t.flags |= LEX_QUOTED;
    bool cut = false;   // an escaped \0 ends the text; the rest is still read
    auto add = [&](int ch) {
        if (cut) return;
        if (ch == 0)
            cut = true;
        else
            t.text += static_cast<char>(ch);
    };
    for (;;) {
        int c = input_next_char();
        if (c < 0) {
            ErrorMsgf("warning: end-of-file inside string constant");
            return;
        }
        if (c == '"') return;
        if (c == '\n') {
            ErrorMsgf("warning: line-feed character in string constant");
            add(c);
            continue;
        }
        if (c != '\\') {
            add(c);
            continue;
        }
        int e = input_next_char();
        switch (e) {
        // The input ended right after a backslash: the backslash is kept as text, and the test
        // below the switch reports the end and leaves.
        case -1: add('\\'); break;
        case '"': case '\'': case '\\': add(e); break;
        case '0': add(0); break;
        case 'b': add(8); break;
        case 'd': add(127); break;
        case 'e': add(27); break;
        case 'f': add(12); break;
        case 'v': add(11); break;
        case 'n': add('\n'); break;
        case 'r': add('\r'); break;
        case 't': add('\t'); break;
        // An unknown escape keeps both characters, so \q stays a backslash and a q.
        default: add('\\'); add(e); break;
        }
        if (e < 0) {
            ErrorMsgf("warning: end-of-file inside string constant");
            return;
        }
    }
}

// A number, or the punctuation '.' when a '.' has no digit with it.  The
// text is the number as it is read (every exponent letter an 'e', a
// missing exponent a 0); the characters typed are kept beside it.
void read_number(LexToken &t, int c) {
    bool digits = false;
    // Adds one character to both forms and moves on to the next; they differ only where written is
    // not the character read, as for 1.5D3, whose text is 1.5e3.
    auto take = [&](char written) {
        t.text += written;
        t.typed += static_cast<char>(c);
        c = input_next_char();
    };
    auto take_digits = [&]() {
        while (is_digit(c)) {
            take(static_cast<char>(c));
            digits = true;
        }
    };
    if (c == '.') {
        take('.');
        take_digits();
    } else {
        take_digits();
        if (c == '.') {
            take('.');
            take_digits();
        }
    }
    if (!digits) {
        t.type = '.';
        t.typed.clear();
        input_unget_char(c);
        return;
    }
    t.type = TOK_NUM;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        take('e');
        if (c == '+' || c == '-') take(static_cast<char>(c));
        // The token stays a number after the report: 2e+ gets the text 2e+0, while typed remains
        // 2e+.
        if (!is_digit(c)) {
            ErrorMsgf("malformed numeric constant: no digits in exponent");
            t.text += '0';
        }
        while (is_digit(c)) take(static_cast<char>(c));
    }
    input_unget_char(c);
}

LexToken read_token() {
    LexToken t;
    int c;
    for (;;) {
        c = input_next_char();
        if (c == ' ' || c == '\t') {
            ++t.blanks;
        } else if (c == '#') {
            while (c >= 0 && c != '\n') c = input_next_char();
            // The comment goes together with its newline, so a line holding only a comment makes
            // no empty statement. Blanks before it do not count as directly before the token.
            t.blanks = 0;
        } else {
            break;
        }
    }
    if (c < 0) {
        t.type = TOK_EOS;
    } else if (c == '"') {
        read_string(t);
    } else if (is_digit(c) || c == '.') {
        read_number(t, c);
    } else if (c == ';') {
        t.type = TOK_EOS;
        t.text = ";";
        // A ';' with blanks after it, or at the end of a line, ends one statement.
        do c = input_next_char(); while (c == ' ' || c == '\t');
        // Taking the newline here keeps "a;" at a line's end from giving a second, empty
        // statement. The text stays ";", which the parser tests to defer redraws.
        if (c != '\n') input_unget_char(c);
    } else if (c == '\n' || c == '\f') {
        t.type = TOK_EOS;
        t.text = static_cast<char>(c);
    } else if (lex_is_punct(c)) {
        t.type = c;
        t.text = static_cast<char>(c);
    } else {
        t.type = TOK_SYM;
        while (c >= 0 && c != ' ' && c != '\t' && !lex_is_punct(c)) {
            t.text += static_cast<char>(c);
            c = input_next_char();
        }
        input_unget_char(c);
    }
    if (DebugFlags.lex) {
        std::fputs("Token: ", stdout);
        if (t.type == TOK_SYM)
            std::fputs("TOK_SYM", stdout);
        else if (t.type == TOK_NUM)
            std::fputs("TOK_NUM", stdout);
        else if (t.type == TOK_EOS)
            std::fputs("TOK_EOS", stdout);
        else if (t.type >= 128)
            std::printf("TOK_%03d", t.type);
        else
            std::fputs("       ", stdout);
        std::printf(" %s\n", t.text.c_str());
    }
    return t;
}

// Needs k to be at most filled, or the count would go negative; lex_consume fills the window first
// to ensure it.
void drop(int k) {
    for (int i = k; i < filled; ++i) slots[i - k] = std::move(slots[i]);
    filled -= k;
}

}  // namespace

bool lex_is_punct(int c) {
    // strchr also matches the terminating zero, so c > 0 is needed to keep 0, as well as the
    // end-of-input value, from counting as punctuation.
    return c > 0 && c < 128 && c != '"' && std::strchr("(){}[]!@#$%^&*-=+|<>,./?:;\n\f", c) != nullptr;
}

int lex_token(int n) {
    if (n < 0 || n >= LEX_SLOTS) FatalMsg("(lex_token) -- look-ahead beyond the token window");
    while (filled <= n) slots[filled++] = read_token();
    return slots[n].type;
}

const LexToken &lex_slot(int n) {
    lex_token(n);
    return slots[n];
}

const char *lex_text(int n) { return lex_slot(n).text.c_str(); }

void lex_consume(int n) {
    while (n > 0) {
        // Works in steps of at most one window: n = 7 drops 5 tokens, then 2.
        int k = n < LEX_SLOTS ? n : LEX_SLOTS;
        lex_token(k - 1);
        drop(k);
        n -= k;
    }
}

int lex_skip(int type) {
    for (;;) {
        int t = lex_token(0);
        // Tested before consuming, so the end of statement stays in slot 0 even when it is the
        // type asked for; skip_statement in the parser therefore consumes it separately.
        if (t == TOK_EOS) return t;
        lex_consume(1);
        if (t == type) return t;
    }
}

int lex_join_symbol(int n) {
    lex_token(n);
    if (!is_plain_name(slots[n]) && !is_join(slots[n].type)) return 0;
    slots[n].type = TOK_SYM;
    while (n + 1 < LEX_SLOTS) {
        const LexToken &next = lex_slot(n + 1);
        bool joins = is_plain_name(next) || next.type == TOK_NUM || is_join(next.type);
        if (next.blanks != 0 || !joins) break;
        // A path is the text as typed: "3d" stays "3d", not the number 3e0.
        slots[n].text += next.type == TOK_NUM ? next.typed : next.text;
        // Closes the gap left by the merged token. The freed place is refilled on the next pass,
        // so a path may have more pieces than the window has slots.
        for (int i = n + 2; i < filled; ++i) slots[i - 1] = std::move(slots[i]);
        --filled;
    }
    return 1;
}

void lex_reset() {
    for (LexToken &t : slots) t = LexToken();
    filled = 0;
}
