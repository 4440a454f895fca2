// The lexer: cuts the characters of the input stack into tokens, with a
// window of up to five look-ahead tokens for the parser.
//
// Token types: TOK_SYM (a name, word or quoted string), TOK_NUM (a numeric
// constant), TOK_EOS (end of statement: ';', newline, form feed or the end
// of input), and for every punctuation character its own character code.
#ifndef KVX_ENGINE_LEX_H
#define KVX_ENGINE_LEX_H

#include <string>

enum {
    TOK_SYM = 256,
    TOK_NUM = 257,
    TOK_EOS = 258,
};

constexpr int LEX_SLOTS = 5;          // look-ahead window
constexpr int LEX_QUOTED = 1;         // flags bit: the token was a "string"

struct LexToken {
    int type = 0;        // TOK_* or a punctuation character
    int blanks = 0;      // blanks and tabs read directly before the token
    int flags = 0;       // LEX_QUOTED
    std::string text;    // the token's text (empty at the end of input)
    std::string typed;   // a number's characters as typed ("3d" for the text 3e0)
};

// Fills look-ahead slots 0..n (n at most 4) and returns the type of slot n.
int lex_token(int n);
// Fills slot n and returns its text, valid until the slots move.
const char *lex_text(int n);
// Fills slot n and returns the whole slot, valid until the slots move.
const LexToken &lex_slot(int n);
// Drops the first n tokens, reading any that were not yet looked at.
void lex_consume(int n);
// Error recovery: drops tokens up to and including the first of that type,
// but never an end of statement; returns the type last seen.
int lex_skip(int type);
// When slot n is an unquoted name or one of / - . $, makes it one name
// together with every directly following (no blanks) unquoted name, number
// or / - . $ token, so that paths arrive whole, as typed (a number joins
// with the characters typed, not its text).  1 when slot n became a name,
// 0 when it could not start one.
int lex_join_symbol(int n);
// Forgets every look-ahead token.
void lex_reset();

// True for a character that is a token of its own.
bool lex_is_punct(int c);

#endif
