/* XC tagged memory, strings and the null-safe stream wrappers. */
#include "hxf/hxf.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>

// Hands out memory blocks that carry an XC_header just in front of the address the caller sees,
// holding tag, magic, reference count and length. Allocation and reallocation size the request,
// get raw memory through the hook, register the address in the live set and then update the shared
// statistics. Freeing, measuring and reference counting first look the address up in that set. The
// string helpers build on these blocks, while tokenizing and formatted output go through static
// buffers, so those calls must not overlap.
int XC_zero_fill = 1;
void *(*XC_alloc_hook)(size_t) = std::malloc;
long XC_refused = 0;
void (*XC_free_hook)(void *) = std::free;

namespace {

XC_memstats g_stats;

/* Live blocks.  A pointer is an XC block only when it is found here, so a
 * foreign pointer is never read in front of its start.  The addresses are
 * kept disguised, so that leak checkers still see which blocks nothing
 * refers to; the set itself lives to the end of the process, so that blocks
 * released by destructors at exit are still recognised. */
constexpr uintptr_t kDisguise = 0x5A5A5A5A5A5A5A5AULL;

struct Live {
    std::unordered_set<uintptr_t> set;
    void insert(const void *p) { set.insert(reinterpret_cast<uintptr_t>(p) ^ kDisguise); }
    void erase(const void *p) { set.erase(reinterpret_cast<uintptr_t>(p) ^ kDisguise); }
    bool count(const void *p) const { return set.count(reinterpret_cast<uintptr_t>(p) ^ kDisguise) != 0; }
};

Live &live() {
    static Live *s = new Live;
    return *s;
}

inline XC_header *header_of(const void *p) {
    return reinterpret_cast<XC_header *>(const_cast<char *>(static_cast<const char *>(p))) - 1;
}

// The set is consulted before the header is touched; the magic check then rejects a registered
// block whose header has been overwritten.
XC_header *valid(const void *p) {
    if (!p || !live().count(p)) return nullptr;
    XC_header *h = header_of(p);
    return h->magic == XC_MAGIC ? h : nullptr;
}

// Must follow a change to allocated or released. Allocating 100 bytes and shrinking them to 40
// leaves in_use at 40 and peak at 100.
void note_in_use() {
    g_stats.in_use = g_stats.allocated - g_stats.released;
    if (g_stats.in_use > g_stats.peak) g_stats.peak = g_stats.in_use;
}

/* count x size in 64 bits; -1 when refused. */
long request(long count, long size) {
    // Zero is refused along with negative values, so a granted request has at least one byte.
    if (count <= 0 || size <= 0) return -1;
    unsigned long n;
    if (__builtin_mul_overflow(static_cast<unsigned long>(count), static_cast<unsigned long>(size), &n))
        return -1;
    if (n > static_cast<unsigned long>(XC_MAX_REQUEST)) return -1;
    return static_cast<long>(n);
}

char g_token[4096];
char g_format[4096];

}  // namespace

// XC_refused counts failures of the hook here, not requests that request() turned down earlier.
void *XC_raw_alloc(long nbytes) {
    if (nbytes <= 0) return nullptr;
    void *p = XC_alloc_hook(static_cast<size_t>(nbytes));
    if (!p) XC_refused++;
    return p;
}

/* A new block's entry among the live blocks; false, the block freed, when
 * the set cannot take it. */
static bool made_live(XC_header *h, void *p) {
    try {
        live().insert(p);
        return true;
    } catch (const std::bad_alloc &) {
        XC_raw_free(h);
        XC_refused++;
        return false;
    }
}

void XC_raw_free(void *p) {
    if (p) XC_free_hook(p);
}

void *XC_alloc(long count, long size, const char *tag) {
    long n = request(count, size);
    if (n < 0) return nullptr;
    auto *h = static_cast<XC_header *>(XC_raw_alloc(n + static_cast<long>(sizeof(XC_header))));
    if (!h) return nullptr;
    std::memset(h, 0, sizeof *h);
    h->tag = tag;
    h->magic = XC_MAGIC;
    h->refs = 1;
    h->flag = 0;
    h->length = static_cast<int>(n);
    void *p = h + 1;
    if (XC_zero_fill) std::memset(p, 0, static_cast<size_t>(n));
    // Statistics change only after registration succeeds, so a block that was given back is never
    // counted.
    if (!made_live(h, p)) return nullptr;
    g_stats.allocated += n;
    g_stats.nallocs++;
    g_stats.nblocks++;
    note_in_use();
    return p;
}

// The block moves even when it shrinks, so other pointers to it go stale on success. Unlike the
// standard realloc, a null block yields null rather than a new allocation.
void *XC_realloc(void *block, long count, long size) {
    XC_header *old = valid(block);
    if (!old) return nullptr;
    long n = request(count, size);
    if (n < 0) return nullptr;
    long oldn = old->length;
    auto *h = static_cast<XC_header *>(XC_raw_alloc(n + static_cast<long>(sizeof(XC_header))));
    if (!h) return nullptr;  /* the old block stays valid */
    // Copying the header along with the data carries tag, magic and reference count over; only the
    // length needs correcting.
    std::memcpy(h, old, sizeof(XC_header) + static_cast<size_t>(std::min(oldn, n)));
    h->length = static_cast<int>(n);
    void *p = h + 1;
    if (n > oldn && XC_zero_fill) std::memset(static_cast<char *>(p) + oldn, 0, static_cast<size_t>(n - oldn));
    if (!made_live(h, p)) return nullptr;  /* the old block stays valid */
    live().erase(block);
    XC_raw_free(old);
    g_stats.allocated += n - oldn;
    note_in_use();
    return p;
}

// Returns 0 only for a non-null pointer that is not a valid live block. Null, permanent blocks and
// blocks with references left all give 1 without releasing memory.
int XC_free(void *block) {
    if (!block) return 1;
    XC_header *h = valid(block);
    if (!h) return 0;
    if (h->refs == XC_PERMANENT) return 1;
    h->refs--;
    if (h->refs > 0) return 1;
    long n = h->length;
    g_stats.released += n;
    note_in_use();
    // The address leaves the set before the memory goes back, because the allocator may hand the
    // same address out again.
    live().erase(block);
    if (XC_zero_fill)
        std::memset(h, 0, sizeof(XC_header) + static_cast<size_t>(n));
    else
        std::memset(h, 0, sizeof(XC_header));
    XC_raw_free(h);
    g_stats.nblocks--;
    return 1;
}

long XC_length(const void *block) {
    XC_header *h = valid(block);
    if (!h || h->length < 0) return -1;
    return h->length;
}

// Reaching zero here releases nothing; memory is given back only by XC_free. Permanent blocks keep
// their count whatever delta is.
int XC_change_refs(void *block, int delta) {
    XC_header *h = valid(block);
    if (!h) return -1;
    if (h->refs != XC_PERMANENT) h->refs = static_cast<short>(h->refs + delta);
    return h->refs;
}

int XC_ref_count(const void *block) {
    XC_header *h = valid(block);
    return h ? h->refs : -1;
}

void XC_mem_stats(XC_memstats *out) {
    if (out) *out = g_stats;
}

/* ---- strings ---- */

char *XC_save_string(const char *text, const char *tag) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    // The extra byte beyond the terminator gives place_token room when one token fills the string:
    // "abc" becomes an empty rest, a terminator and "abc" with its own, 5 bytes in all.
    auto *s = static_cast<char *>(XC_alloc(static_cast<long>(n) + 2, 1, tag));
    if (!s) return nullptr;
    std::memcpy(s, text, n + 1);
    return s;
}

char *XC_strrev(char *text) {
    if (!text) return nullptr;
    std::reverse(text, text + std::strlen(text));
    return text;
}

/* Lays out remainder then token in s: s holds the rest, the token lives
 * just behind the rest's terminator. */
static char *place_token(char *s, const char *tok, size_t toklen, const char *rest) {
    // The token is saved in g_token first because moving the rest to the front may overwrite it.
    // Tokens longer than 4095 characters are cut. With "ab cd" split at the space, s becomes "cd",
    // and "ab" follows its terminator.
    if (toklen > sizeof g_token - 1) toklen = sizeof g_token - 1;
    std::memcpy(g_token, tok, toklen);
    g_token[toklen] = '\0';
    size_t rlen = rest ? std::strlen(rest) : 0;
    if (rest) std::memmove(s, rest, rlen);
    s[rlen] = '\0';
    char *out = s + rlen + 1;
    std::memcpy(out, g_token, toklen + 1);
    return out;
}

// The returned token lies inside s, so it must be used or copied before s is split again or freed.
// Only the one delimiter after the token is dropped; further ones stay in the rest and are skipped
// by the next call.
char *XC_firsttok(char *s, const char *delims) {
    if (!s || !*s) return nullptr;
    size_t skip = std::strspn(s, delims);
    if (s[skip] == '\0') return nullptr;
    char *t = s + skip;
    size_t len = std::strcspn(t, delims);
    return place_token(s, t, len, t[len] != '\0' ? t + len + 1 : nullptr);
}

/* Span variant used by XC_lasttok: no leading delimiters are skipped. */
static char *span_tok(char *s, const char *delims) {
    if (!s || !*s) return nullptr;
    if (std::strchr(delims, *s)) {
        std::memmove(s, s + 1, std::strlen(s));
        return XC_firsttok(s, delims);
    }
    size_t len = std::strcspn(s, delims);
    return place_token(s, s, len, s[len] != '\0' ? s + len + 1 : nullptr);
}

// Works on the reversed text so that the last token comes first: "usr/lib" turns into "bil/rsu",
// which splits into rest "rsu" and token "bil". Reversing s again stops at the rest's terminator,
// so the token needs its own reversal, giving "usr" and "lib".
char *XC_lasttok(char *s, const char *delims) {
    if (!s || !*s) return nullptr;
    XC_strrev(s);
    char *tok = span_tok(s, delims);
    XC_strrev(s);
    if (tok) XC_strrev(tok);
    return tok;
}

int XC_stoi(const char *text) { return text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0; }

long XC_stol(const char *text) { return text ? std::strtol(text, nullptr, 10) : 0; }

static int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Larger than any base XC_strtol accepts, so a non-digit ends the number.
    return 99;
}

long XC_strtol(const char *text, char **end, int base) {
    // Set before any check, so a failed parse reports that nothing was consumed.
    if (end) *end = const_cast<char *>(text);
    if (!text || base > 32 || base < 0 || base == 1) return 0;
    const char *p = text;
    int sign = 1;
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
        while (std::isspace(static_cast<unsigned char>(*p))) p++;
        if (*p == '+' || *p == '-') {
            if (*p == '-') sign = -1;
            p++;
        }
    }
    if (base == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
            base = 16;
        else if (p[0] == '0')
            base = 8;
        else
            base = 10;
    }
    if (!std::isalnum(static_cast<unsigned char>(*p)) || digit_value(*p) >= base) return 0;
    // The prefix is skipped only when a hex digit follows; "0xg" therefore reads as 0 with end at
    // the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    unsigned long v = 0;
    while (std::isalnum(static_cast<unsigned char>(*p)) && digit_value(*p) < base) {
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit_value(*p));
        p++;
    }
    if (end) *end = const_cast<char *>(p);
    return sign < 0 ? -static_cast<long>(v) : static_cast<long>(v);
}

// Shell sort, in place: for 5 strings the gaps are 2 and 1. Only pointers move, equal strings may
// change order, and entries below n must not be null.
void XC_string_sort(char **list, int n) {
    if (!list) return;
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++)
            for (int j = i - gap; j >= 0 && std::strcmp(list[j], list[j + gap]) > 0; j -= gap)
                std::swap(list[j], list[j + gap]);
}

int XC_regx_match(const char *s, const char *p) {
    if (!p) return 1;
    if (!s) return 0;
    while (*p) {
        if (*p == '*') {
            while (*p == '*') p++;
            char c = *p;
            if (c == '\0') return 1;
            // Each place where the next pattern character occurs is tried in turn. For "*b"
            // against "abcb", the first b fails because text remains, and the second matches.
            for (const char *t = s; *t; t++)
                if (*t == c && XC_regx_match(t, p)) return 1;
            return 0;
        }
        if (*p == '?') {
            if (!*s) return 0;
            s++;
            p++;
            continue;
        }
        if (*p == '\\') {
            p++;
            // A backslash makes the next character literal; as the last pattern character it
            // matches only the end of the text.
            if (!*p) return *s == '\0';
        }
        if (*s != *p) return 0;
        s++;
        p++;
        if (*s && !*p) return 0;
        // When the text runs out, only a star may still follow: "ab" matches "ab*" but not "abc".
        if (!*s && *p && *p != '*') return 0;
    }
    return *s == '\0';
}

// The caller owns the returned string and releases it with XC_free.
char *XC_date(void) {
    std::time_t t = std::time(nullptr);
    char buf[64];
    std::tm tmv;
    localtime_r(&t, &tmv);
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv);
    return XC_save_string(buf, "char*:XC_DATE:time");
}

/* ---- stream wrappers ---- */

int XC_fclose(FILE *stream) { return stream ? std::fclose(stream) : -1; }

int XC_fseek(FILE *stream, long offset, int whence) {
    return stream ? std::fseek(stream, offset, whence) : -1;
}

int XC_fprintf(FILE *stream, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(g_format, sizeof g_format, format, ap);
    va_end(ap);
    if (n < 0) return n;
    // vsnprintf reports the full length even when it truncates, so 5000 formatted characters are
    // clamped to the 4095 that g_format holds. The result is what HX_io_write returns, not the
    // formatted length.
    size_t len = std::min(static_cast<size_t>(n), sizeof g_format - 1);
    return static_cast<int>(HX_io_write(g_format, 1, len, stream));
}
