// Command history with csh-like references for lines typed on standard
// input, and a second small name/value table.
#ifndef KVX_ENGINE_HISTORY_H
#define KVX_ENGINE_HISTORY_H

#include <string>

constexpr int HISTORY_SIZE = 50;     // entries kept in the ring
constexpr int HISTORY_LIST_DEFAULT = 20;
constexpr int ALIAS2_SIZE = 50;      // pairs of the second name/value table

struct HistoryEntry {
    int number = 0;      // command number the line was stored with
    std::string text;    // the line without its trailing newline
    bool used = false;   // the slot holds a line
};

// Only the first call acts: the history character becomes c (when c is
// printable, else '!') and the ring is emptied.
void history_init(int c);
void history_clear();
int history_char();

// Stores a copy of the line (one trailing newline dropped) with its number;
// 0, or -1 for no line.
int history_add(const char *line, int number);
// The lookups copy an entry's text into out and give 0, or -1 after
// printing their not-found line on standard output.
int history_last(std::string &out);
int history_by_number(std::string &out, int n);
int history_by_prefix(std::string &out, const std::string &prefix);
// Copies line to out with every reference replaced; the number of
// references replaced, or -1 (out empty) when one cannot be resolved or
// the result would be longer than KVX_INPUT_LIMIT.
int history_expand(const std::string &line, std::string &out);
// The last n entries, oldest first; 0 means 20.
void history_list(int n);

// The second name/value table.
void alias2_init();
int alias2_set(const char *name, const char *value);
int alias2_get(const char *name, std::string &value);
int alias2_remove(const char *name);
int alias2_exists(const char *name);
void alias2_print(const char *name);
int alias2_find(const char *name);

#endif
