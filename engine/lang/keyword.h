// Keyword ids: one integer id space shared by command records, option
// keywords, plot kinds, window modes and argument-type conversions, and
// KeywordTab, which names most of them for debug prints.
#ifndef KVX_ENGINE_KEYWORD_H
#define KVX_ENGINE_KEYWORD_H

struct Keyword {
    const char *name;  // none in the closing entry
    int id;
};

// Name and id pairs, in their fixed order, ending with {nullptr, 0}.  An
// id may have two names (the first is the one keyword_name gives); many
// ids have none.
extern const Keyword KeywordTab[];
constexpr int KEYWORD_COUNT = 237;  // pairs before the closing entry

// Longest keyword name, terminator included: the size of keyword_name's
// buffer.
constexpr int KEYWORD_NAME_MAX = 16;

// Copies the first name of id into buffer (at least KEYWORD_NAME_MAX
// bytes) and returns 0; an id without a name leaves buffer empty and gives
// -1.
int keyword_name(int id, char *buffer);

// The ids that command records carry and the executor dispatches on.
enum KeywordId {
    KW_ALL = 4,           // "all" in a species list
    KW_BLOCK = 18,
    KW_BND = 21,
    KW_CLOSE = 33,
    KW_DEFVAR = 52,
    KW_FOUTPUT = 73,
    KW_ISO = 93,
    KW_LABEL = 101,
    KW_MATERIALS = 122,
    KW_MATSPECIES = 124,
    KW_MESH = 126,
    KW_OPEN = 140,
    KW_PC = 147,
    KW_PICK = 152,
    KW_PRINTWIN = 162,
    KW_PRINTWIN_OPTIONS = 163,  // printwin with options: settings only
    KW_RECT = 168,
    KW_RESET = 175,
    KW_RIBBON = 177,
    KW_SAVEWIN = 187,
    KW_SAVEWIN_OPTIONS = 188,   // savewin with options: settings only
    KW_CD = 198,
    KW_LS = 199,
    KW_SIMCLOSE = 201,
    KW_SIMCONT = 202,
    KW_SIMOPEN = 203,
    KW_SIMPAUSE = 204,
    KW_SMAT = 207,
    KW_STREAM = 221,
    KW_SURF = 222,
    KW_TOPOL = 262,
    KW_VEC = 271,
};

#endif
