// String utilities shared by both programs: copies, prefixes, lines,
// padding, sorting and the column layout of name lists.

#include "brek/brek_internal.h"
#include "common/user_text.h"
#include "hxf/hxf.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A null text gives null, and so does a failed malloc, without a report; a caller that must tell
// them apart has to test text itself. The copy is the caller's to free.
char *save_string(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *s = static_cast<char *>(malloc(n));
    if (s)
        memcpy(s, text, n);
    return s;
}

int string_length(const char *text)
{
    return text ? static_cast<int>(strlen(text)) : 0;
}

namespace {

// At most n characters of text in a zero-filled block of n + 1 bytes.
char *prefix_copy(const char *text, int n, bool *out_of_memory)
{
    *out_of_memory = false;
    // Nothing to copy is told apart from exhausted memory: both return null, but only the latter
    // sets the flag.
    if (!text || n <= 0)
        return nullptr;
    // The zero fill both terminates and pads: "abc" with n 5 gives 6 bytes, the last three zero.
    char *s = static_cast<char *>(calloc(static_cast<size_t>(n) + 1, 1));
    if (!s) {
        *out_of_memory = true;
        return nullptr;
    }
    for (int i = 0; i < n && text[i]; i++)
        s[i] = text[i];
    return s;
}

}  // namespace

// Reports only a failed allocation; a null text or n below 1 gives null silently.
char *db_strndup(const char *text, int n)
{
    bool oom;
    char *s = prefix_copy(text, n, &oom);
    if (oom)
        db_ReportError(nullptr, DBE_NOMEM, "strndup");
    return s;
}

// The silent form: the flag is dropped, so null may mean either case.
char *copy_prefix(const char *text, int n)
{
    bool oom;
    return prefix_copy(text, n, &oom);
}

// Differs from copy_prefix in two ways: n of 0 gives an empty string, not null, and the block
// comes from XC_alloc, not calloc.
char *copy_prefix_tagged(const char *text, int n)
{
    if (!text || n < 0)
        return nullptr;
    char *s = static_cast<char *>(XC_alloc(static_cast<long>(n) + 1, 1, nullptr));
    if (!s)
        return nullptr;
    int i = 0;
    for (; i < n && text[i]; i++)
        s[i] = text[i];
    // Clears from the end of the copied text through the terminator, n - i + 1 bytes, so nothing
    // depends on how XC_alloc fills a block.
    memset(s + i, 0, static_cast<size_t>(n - i) + 1);
    return s;
}

char *get_text_line(char *buf, int capacity, FILE *stream)
{
    if (capacity < 1)
        return nullptr;
    int c = getc(stream);
    if (c == EOF)
        return nullptr;
    // Reading one character ahead separates the end of the stream, which gives null, from an empty
    // line, which gives "".
    ungetc(c, stream);
    int n = 0;
    // A line longer than capacity - 1 comes back in pieces, the next call going on where this one
    // stopped.
    while (n < capacity - 1) {
        c = getc(stream);
        // The terminator is consumed but not stored; 0x1F ends a line just as a newline does.
        if (c == EOF || c == '\n' || c == 0x1F)
            break;
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return buf;
}

int ends_with_suffix(const char *text, const char *suffix)
{
    if (!text || !suffix)
        return 0;
    size_t lt = strlen(text), ls = strlen(suffix);
    // Keeps lt - ls below from wrapping around. An empty suffix matches every text.
    if (ls > lt)
        return 0;
    return memcmp(text + lt - ls, suffix, ls) == 0 ? 1 : 0;
}

char *pad_to_width(const char *text, int width)
{
    if (width < 1)
        return nullptr;
    size_t w = static_cast<size_t>(width);
    char *s = static_cast<char *>(malloc(w + 1));
    if (!s)
        return nullptr;
    // strnlen bounds the copy at the width: with width 4, "abcdef" becomes "abcd" and "ab" gets
    // two blanks.
    size_t n = text ? strnlen(text, w) : 0;
    if (n)
        memcpy(s, text, n);
    memset(s + n, ' ', w - n);
    s[w] = '\0';
    return s;
}

char *leading_word(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = 0;
    // Takes at most 256 characters. The cast to unsigned char is needed because isprint is
    // undefined for negative values other than EOF.
    while (n < 256) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        if (c == '\0' || c == ' ' || !isprint(c))
            break;
        n++;
    }
    char *s = static_cast<char *>(malloc(n + 1));
    if (!s)
        return nullptr;
    memcpy(s, text, n);
    s[n] = '\0';
    return s;
}

namespace {

// Shell's method with halving gaps; ascending byte order.
template <class T>
void shell_sort(T *strs, int count)
{
    // For 5 strings the gaps are 2, then 1. The last pass at gap 1 is a plain insertion sort,
    // which guarantees the order. Equal strings may change places.
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < count; i++)
            for (int j = i - gap; j >= 0 && strcmp(strs[j], strs[j + gap]) > 0; j -= gap) {
                T t = strs[j];
                strs[j] = strs[j + gap];
                strs[j + gap] = t;
            }
}

// The column layout; false when no column fits (nothing printed).
bool layout_columns(FILE *out, const char *const *strs, int count, int order, int margin,
                    int gap, int line_width)
{
    // Works on a copy of the pointers, so the caller's order stays. Nulls become "" before the
    // sort, since strcmp cannot take them.
    std::vector<const char *> sorted(strs, strs + count);
    for (const char *&s : sorted)
        if (!s)
            s = "";
    shell_sort(sorted.data(), count);

    // Names come from files: they are printed as a terminal may be given
    // them, and a column is as wide as the most characters shown.
    std::vector<std::string> shown(sorted.size());
    std::vector<int> chars(sorted.size());
    int width = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        size_t n = 0;
        shown[i] = user_text_shown(sorted[i], strlen(sorted[i]), static_cast<size_t>(-1), &n);
        chars[i] = static_cast<int>(std::min<size_t>(n, INT_MAX / 2));
        width = std::max(width, chars[i]);
    }
    // Guards the division below; a negative gap can bring the sum to 0.
    if (width + gap <= 0)
        return false;
    // With width 8, gap 2, margin 4 and a line of 80, 76 / 10 gives 7 columns.
    int columns = (line_width - margin) / (width + gap);
    if (columns <= 0)
        return false;
    int rows = (count + columns - 1) / columns;
    for (int r = 0; r < rows; r++) {
        fprintf(out, "%*s", margin, " ");
        for (int c = 0; c < columns; c++) {
            // Order 99 runs down the columns, others along the rows: 5 names in 2 columns make 3
            // rows, the first holding 0 and 3, or else 0 and 1.
            int i = order == 99 ? r + c * rows : r * columns + c;
            if (i >= count)
                break;
            // Pads by characters shown, not bytes, so multi-byte text keeps its columns aligned.
            fprintf(out, "%s%*s%*s", shown[i].c_str(), width - chars[i], "", gap, " ");
        }
        fputc('\n', out);
    }
    return true;
}

}  // namespace

// Swaps the pointers in place; every entry must be non-null.
void sort_strings(char **strs, int count)
{
    shell_sort(strs, count);
}

void print_columns(FILE *out, const char *const *strs, int count, int order, int margin,
                   int gap, int line_width)
{
    if (count <= 0 || margin < 0 || margin > line_width)
        return;
    layout_columns(out, strs, count, order, margin, gap, line_width);
}

// Unlike print_columns, reports bad arguments and returns -1 when no column fits.
int _DBstrprint(FILE *out, const char *const *strs, int count, int order, int margin,
                int gap, int line_width)
{
    if (count <= 0)
        return db_ReportError("nstrs", DBE_BADARGS, "_DBstrprint");
    if (margin < 0 || margin > line_width)
        return db_ReportError("left margin", DBE_BADARGS, "_DBstrprint");
    return layout_columns(out, strs, count, order, margin, gap, line_width) ? 0 : -1;
}
