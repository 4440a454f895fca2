// The table of defined variables: one name, the window it belongs to (or
// every window) and a private copy of its expression tree per entry, and
// the replay of the definitions a data file stores.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"

namespace {

DefvarEntry table[DEFVAR_MAX];
int nentries = 0;
int needs_mats = 0;
long generation = 0;

void free_entry(DefvarEntry *e)
{
    ++generation;
    // Values kept under this tree's address must not be taken for those
    // of a later tree at the same address.
    defvar_forget_values();
    // Nor are values kept that this definition gave.
    mwd_cache_forget_defvar(e->name);
    std::free(e->name);
    exptree_free(e->expr);
    e->name = nullptr;
    e->expr = nullptr;
}

// Window lookup: the last entry of the active window, else the last global
// one; -1 when there is none.
int window_lookup(const char *name)
{
    if (!name)
        return -1;
    int win = MWD_ActiveWindow();
    int global = -1;
    for (int i = nentries - 1; i >= 0; i--) {
        if (std::strcmp(table[i].name, name) != 0)
            continue;
        if (table[i].window == win)
            return i;
        if (table[i].window == -1 && global < 0)
            global = i;
    }
    return global;
}

int plain_lookup(const char *name)
{
    if (!name)
        return -1;
    for (int i = nentries - 1; i >= 0; i--)
        if (std::strcmp(table[i].name, name) == 0)
            return i;
    return -1;
}

}  // namespace

int defvar_define(int window_plus_1, const char *name, ExpNode *tree)
{
    if (!name || !tree)
        return -1;
    int window = window_plus_1 == 0 ? -1 : window_plus_1 - 1;
    // The entry's name and tree are copied before anything changes, so that
    // a definition that runs out of memory leaves the table as it was.  The
    // tree may be the entry's own.
    auto copies = [&] {
        std::unique_ptr<char, void (*)(void *)> text(mwd_strdup(name), std::free);
        ExpNode *copy = exptree_dup(tree);
        return std::make_pair(text.release(), copy);
    };
    for (int i = nentries - 1; i >= 0; i--) {
        if (table[i].window == window && std::strcmp(table[i].name, name) == 0) {
            const auto made = copies();
            free_entry(&table[i]);
            table[i].name = made.first;
            table[i].expr = made.second;
            return 0;
        }
    }
    if (nentries >= DEFVAR_MAX) {
        ErrorMsg("(defvar) -- No space for additional defined vars. Reuse old var.");
        return -1;
    }
    const auto made = copies();
    // A new definition may hide another of the same name.
    mwd_cache_forget_defvar(name);
    ++generation;
    table[nentries].window = window;
    table[nentries].name = made.first;
    table[nentries].expr = made.second;
    nentries++;
    return 0;
}

void defvar_list(void)
{
    for (int i = 0; i < nentries; i++)
        if (table[i].window == -1)
            mwd_info("\t%s\n", table[i].name);
}

int defvar_print(const char *name)
{
    int i = plain_lookup(name);
    if (i < 0) {
        mwd_error("Defined variable: %s was not found.", name ? name : "");
        return -1;
    }
    exptree_print(table[i].expr);
    return 0;
}

int defvar_exists(const char *name) { return window_lookup(name) >= 0 ? 1 : 0; }

const ExpNode *defvar_lookup(const char *name)
{
    int i = window_lookup(name);
    return i >= 0 ? table[i].expr : nullptr;
}

char *defvar_describe(const char *name, int mode)
{
    if (!name)
        return mwd_strdup("unknown");
    int i = window_lookup(name);
    if (i >= 0) {
        if (mode == 1) {
            char *d = exptree_describe(table[i].expr, name, 1);
            if (d && *d)
                return d;
            std::free(d);
            return mwd_strdup(name);
        }
        char *d = exptree_describe(table[i].expr, "unknown", 0);
        if (d)
            return d;
    }
    return mwd_strdup(name);
}

char *defvar_basename(const char *name) { return defvar_describe(name, 0); }
char *defvar_label(const char *name) { return defvar_describe(name, 1); }
int defvar_needs_mats(void) { return needs_mats; }
void defvar_set_needs_mats(int flag) { needs_mats = flag; }

int defvar_has_type(const char *name, int type)
{
    int i = plain_lookup(name);
    return i >= 0 ? exptree_has_type(table[i].expr, type) : 0;
}

int defvar_varnames(const char *name, char **list, int *count, int max)
{
    int i = plain_lookup(name);
    if (i < 0) {
        mwd_error("Cannot find defined variable: %s", name ? name : "");
        return -1;
    }
    return exptree_varnames(table[i].expr, list, count, max);
}

int defvar_matlist(const char *name, int **list, int *count)
{
    *list = nullptr;
    *count = 0;
    if (!defvar_has_type(name, EXP_MATSEL))
        return 0;
    for (int i = 0; i < nentries; i++)
        if (std::strcmp(table[i].name, name) == 0) {
            exptree_matlist(table[i].expr, list, count);
            break;
        }
    return 1;
}

void defvar_clear_window(int window)
{
    int kept = 0;
    for (int i = 0; i < nentries; i++) {
        if (table[i].window == window)
            free_entry(&table[i]);
        else
            table[kept++] = table[i];
    }
    for (int i = kept; i < nentries; i++)
        table[i] = DefvarEntry{0, nullptr, nullptr};
    nentries = kept;
}

void defvar_copy_window(int from, int to)
{
    int n = nentries;
    for (int i = 0; i < n; i++) {
        if (table[i].window != from)
            continue;
        if (nentries >= DEFVAR_MAX) {
            ErrorMsg("(defvar) -- No space for additional defined vars.");
            continue;
        }
        table[nentries].window = to;
        table[nentries].name = mwd_strdup(table[i].name);
        table[nentries].expr = exptree_dup(table[i].expr);
        nentries++;
        ++generation;
    }
}

int defvar_count(void) { return nentries; }
long defvar_generation(void) { return generation; }
const DefvarEntry *defvar_entry(int i) { return i >= 0 && i < nentries ? &table[i] : nullptr; }

void defvar_clear_all(void)
{
    for (int i = 0; i < nentries; i++)
        free_entry(&table[i]);
    nentries = 0;
    needs_mats = 0;
}

namespace {

// Cuts text at any of the delimiters, skipping empty pieces (strtok's
// rule, without its hidden state).
bool next_piece(const std::string &text, size_t &pos, const char *delims, std::string &out,
                bool needs_end = false)
{
    while (pos < text.size() && std::strchr(delims, text[pos]))
        pos++;
    if (pos >= text.size())
        return false;
    size_t end = pos;
    while (end < text.size() && !std::strchr(delims, text[end]))
        end++;
    if (needs_end && end >= text.size())
        return false;   // a last definition without its ';' is not replayed
    out = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    return true;
}

}  // namespace

namespace {
DefvarReplayer replayer = nullptr;
}  // namespace

void defvar_set_replayer(DefvarReplayer replay) { replayer = replay; }

void defvar_replay_text(int window, const char *stored)
{
    if (!replayer)
        return;
    // Compact: leading white space and white space after ';' go, runs of
    // white space shrink to their first character.
    std::string text;
    bool prev_white = true, prev_semi = false;
    for (const char *p = stored; *p; p++) {
        bool white = std::isspace(static_cast<unsigned char>(*p)) != 0;
        if (!white || (!prev_white && !prev_semi))
            text += *p;
        prev_white = white;
        prev_semi = *p == ';';
    }
    size_t pos = 0;
    std::string name, type, expr;
    while (next_piece(text, pos, " ", name) && next_piece(text, pos, " ", type) &&
           next_piece(text, pos, ";", expr, true))
        replayer(window + 1, name.c_str(), expr.c_str());
}

int defvar_read_file(int window, DBfile *file)
{
    defvar_clear_window(window);
    if (!file)
        return -1;
    std::string text;
    if (!ReadKnownText(file, DEFVAR_FILE_VAR, "defvar", DEFVAR_TEXT_MAX, text))
        return -1;
    defvar_replay_text(window, text.c_str());
    return 0;
}
