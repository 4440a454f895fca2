// Command history and the second name/value table.
#include "engine/shell/history.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/link_lines.h"

namespace {

// next_slot is the slot written next, so the newest entry lies just before it and, once the ring
// is full, the oldest lies in it.
HistoryEntry ring[HISTORY_SIZE];
int next_slot = 0;
long added = 0;          // lines ever added
int hist_char = '!';
bool hist_ready = false;

struct Alias2 {
    std::string name, value;
    bool used = false;
};
Alias2 alias2_table[ALIAS2_SIZE];
long alias2_added = 0;    // pairs ever added
bool alias2_ready = false;

bool is_stop(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void history_init(int c) {
    if (hist_ready) return;
    hist_ready = true;
    hist_char = (c >= 0x20 && c < 0x7f) ? c : '!';
    history_clear();
}

void history_clear() {
    for (HistoryEntry &e : ring) e = HistoryEntry();
    next_slot = 0;
    added = 0;
}

int history_char() { return hist_char; }

int history_add(const char *line, int number) {
    if (!line) return -1;
    // In a full ring this slot holds the oldest entry, which is overwritten: the 51st line takes
    // slot 0.
    HistoryEntry &e = ring[next_slot];
    e.number = number;
    e.text = line;
    if (!e.text.empty() && e.text.back() == '\n') e.text.pop_back();
    e.used = true;
    ++added;
    next_slot = (next_slot + 1) % HISTORY_SIZE;
    return 0;
}

int history_last(std::string &out) {
    if (added == 0) return -1;
    // Adding HISTORY_SIZE before taking the remainder keeps the index from going negative: with
    // next_slot 0 it gives 49.
    out = ring[(next_slot + HISTORY_SIZE - 1) % HISTORY_SIZE].text;
    return 0;
}

int history_by_number(std::string &out, int n) {
    if (n < 1) {
        std::fputs("Illegal event request\n", stdout);
        return -1;
    }
    // Goes in slot order, not by age, so it relies on numbers being distinct, as the rising
    // command counter makes them.
    for (const HistoryEntry &e : ring) {
        if (e.used && e.number == n) {
            out = e.text;
            return 0;
        }
    }
    if (added > 0) std::printf("%3d: Event not found.\n", n);
    return -1;
}

int history_by_prefix(std::string &out, const std::string &prefix) {
    // Steps back from the newest entry, so the latest match wins. An entry shorter than the prefix
    // does not match, and an empty prefix matches the newest entry.
    for (int i = 1; i <= HISTORY_SIZE; ++i) {
        const HistoryEntry &e = ring[(next_slot + HISTORY_SIZE - i) % HISTORY_SIZE];
        if (e.used && e.text.compare(0, prefix.size(), prefix) == 0) {
            out = e.text;
            return 0;
        }
    }
    std::printf("%s: Event not found.\n", prefix.c_str());
    return -1;
}

// Makes one pass, and inserted text is not scanned again. With "make" stored as number 7, "!7 -k"
// becomes "make -k" and the result is 1.
int history_expand(const std::string &line, std::string &out) {
    out.clear();
    const char hc = static_cast<char>(hist_char);
    const size_t n = line.size();
    char quote = 0;
    int replaced = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = line[i];
        char next = i + 1 < n ? line[i + 1] : '\0';
        // Tested before the quotes, so an escaped history character loses its backslash inside a
        // quoted string too.
        if (c == '\\' && next == hc) {
            out += hc;
            ++i;
            continue;
        }
        // Only the same kind of quote closes the string; until then references are copied as plain
        // text.
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != hc || next == '\0' || is_stop(next) || next == '=') {
            // A lone history character, or one before a blank or '=', is text.
            out += c;
            if (c == hc && next != '\0') {
                out += next;
                ++i;
            }
            continue;
        }
        std::string entry;
        int r;
        if (next == hc) {
            r = history_last(entry);
            i += 1;
        } else if (std::isdigit(static_cast<unsigned char>(next))) {
            size_t j = i + 1;
            long num = 0;
            while (j < n && std::isdigit(static_cast<unsigned char>(line[j]))) {
                // Digits past the bound are consumed but not added, so num stays at or below
                // 999999999 and fits the int cast below.
                if (num < 100000000L) num = num * 10 + (line[j] - '0');
                ++j;
            }
            r = history_by_number(entry, static_cast<int>(num));
            // The loop's own ++i then lands on j, the first character after the reference.
            i = j - 1;
        } else {
            size_t j = i + 1;
            while (j < n && !is_stop(line[j]) && line[j] != ';' && line[j] != hc) ++j;
            // The prefix ends before a blank, a ';' or another history character: "!ma;ls" looks
            // up "ma", and ";ls" is then copied as text.
            r = history_by_prefix(entry, line.substr(i + 1, j - i - 1));
            i = j - 1;
        }
        // Each reference may double the line; past the input limit the
        // line is refused like an unresolved reference.
        if (r < 0 || out.size() + entry.size() > KVX_INPUT_LIMIT) {
            out.clear();
            return -1;
        }
        out += entry;
        ++replaced;
    }
    // The check in the loop runs only at references, so ordinary text copied after the last one is
    // measured here.
    if (out.size() > KVX_INPUT_LIMIT) {
        out.clear();
        return -1;
    }
    return replaced;
}

void history_list(int n) {
    if (n < 0 || added == 0) return;
    if (n == 0) n = HISTORY_LIST_DEFAULT;
    // Both caps keep unused slots out of the listing: 80 asked for with 60 lines ever added
    // becomes 60, then 50.
    if (n > added) n = static_cast<int>(added);
    if (n > HISTORY_SIZE) n = HISTORY_SIZE;
    for (int i = n; i >= 1; --i) {
        const HistoryEntry &e = ring[(next_slot + HISTORY_SIZE - i) % HISTORY_SIZE];
        std::printf("\t%4d  %s\n", e.number, e.text.c_str());
    }
}

void alias2_init() {
    if (alias2_ready) return;
    alias2_ready = true;
    for (Alias2 &a : alias2_table) a = Alias2();
    alias2_added = 0;
}

int alias2_find(const char *name) {
    // alias2_added is not lowered by a removal, so this only skips the search while nothing has
    // ever been stored; it does not tell whether the table is empty now.
    if (!name || alias2_added == 0) return -1;
    for (int i = 0; i < ALIAS2_SIZE; ++i)
        if (alias2_table[i].used && alias2_table[i].name == name) return i;
    return -1;
}

int alias2_set(const char *name, const char *value) {
    if (!name || !value) return -1;
    // A known name is updated in place, so values can still be changed when the table is full.
    int i = alias2_find(name);
    if (i >= 0) {
        alias2_table[i].value = value;
        return 0;
    }
    for (Alias2 &a : alias2_table) {
        // Takes the first free slot, including one freed by alias2_remove, so alias2_print lists
        // pairs by slot and not by age.
        if (!a.used) {
            a.name = name;
            a.value = value;
            a.used = true;
            ++alias2_added;
            return 0;
        }
    }
    std::fputs("Insufficient space for new alias.\n", stdout);
    return -1;
}

int alias2_get(const char *name, std::string &value) {
    int i = alias2_find(name);
    if (i < 0) return -1;
    value = alias2_table[i].value;
    return 0;
}

int alias2_remove(const char *name) {
    int i = alias2_find(name);
    if (i < 0) return -1;
    alias2_table[i] = Alias2();
    return 0;
}

int alias2_exists(const char *name) { return alias2_find(name) >= 0; }

// An unknown name prints nothing; a null name lists the whole table.
void alias2_print(const char *name) {
    if (name) {
        int i = alias2_find(name);
        if (i >= 0) std::printf("%s\n", alias2_table[i].value.c_str());
        return;
    }
    for (const Alias2 &a : alias2_table)
        if (a.used) std::printf("%s\t%s\n", a.name.c_str(), a.value.c_str());
}
