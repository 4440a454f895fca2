// XC tagged memory, strings and hash tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hxf/hxf.h"

namespace {

// Checks the XC layer from the bottom up: tagged memory blocks, then the string helpers, then the
// hash table. A block's header lies directly before its data and holds the reference count that
// decides whether XC_free really releases it. Saved strings, the date text and dumped name lists
// are such blocks too, so the tests give them back with XC_free. The tokenizers instead work on
// the caller's buffer and change it.
TEST(XcMem, RefusesEmptyNegativeAndOversizedRequests) {
    EXPECT_EQ(XC_alloc(0, 8, "t"), nullptr);
    EXPECT_EQ(XC_alloc(-1, 4, "t"), nullptr);
    // The product of count and size is limited to 268435455 bytes, so this request is one byte too
    // large, and the one for big below just fits.
    EXPECT_EQ(XC_alloc(1, 268435456, "t"), nullptr);
    // a product that overflows 64 bits is refused too
    EXPECT_EQ(XC_alloc(1L << 40, 1L << 40, "t"), nullptr);
    void *big = XC_alloc(1, 268435455, "t");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(XC_length(big), 268435455);
    EXPECT_EQ(XC_free(big), 1);
}

TEST(XcMem, HeaderCarriesTagMagicCountAndLength) {
    void *p = XC_alloc(3, 8, "TEST:p");
    ASSERT_NE(p, nullptr);
    // Stepping back one XC_header from the data pointer reaches the header.
    const XC_header *h = static_cast<const XC_header *>(p) - 1;
    EXPECT_STREQ(h->tag, "TEST:p");
    EXPECT_EQ(h->magic, 0xF1E2D3C4u);
    EXPECT_EQ(h->refs, 1);
    EXPECT_EQ(h->flag, 0);
    // The length covers the data alone, 3 * 8 = 24 bytes, without the header.
    EXPECT_EQ(XC_length(p), 24);
    for (int i = 0; i < 24; i++) EXPECT_EQ(static_cast<char *>(p)[i], 0);  // zero fill
    XC_free(p);
}

TEST(XcMem, ResizeKeepsContentsTagAndClearsTheGrownPart) {
    auto *p = static_cast<char *>(XC_alloc(4, 1, "TEST:r"));
    std::memcpy(p, "abcd", 4);
    // The second reference has to survive the resize, which is why q is freed twice at the end.
    XC_change_refs(p, 1);
    auto *q = static_cast<char *>(XC_realloc(p, 8, 1));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(XC_length(q), 8);
    // memcmp is used because a string comparison would stop at the first zero and miss the rest of
    // the grown part.
    EXPECT_EQ(std::memcmp(q, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(XC_ref_count(q), 2);
    EXPECT_STREQ((static_cast<XC_header *>(static_cast<void *>(q)) - 1)->tag, "TEST:r");
    // Unlike std::realloc, a null pointer does not lead to a new block.
    EXPECT_EQ(XC_realloc(nullptr, 2, 2), nullptr);
    XC_free(q);
    XC_free(q);
}

TEST(XcMem, ReferenceCountsDelayRelease) {
    XC_memstats before, after;
    // Counts are compared with a snapshot, so blocks still held from elsewhere do not disturb the
    // test.
    XC_mem_stats(&before);
    void *b = XC_alloc(2, 4, "t");
    EXPECT_EQ(XC_change_refs(b, 1), 2);
    // The result 1 means the call was accepted, not that the memory is gone: the count only drops
    // from 2 to 1.
    EXPECT_EQ(XC_free(b), 1);
    EXPECT_EQ(XC_ref_count(b), 1);  // still valid
    EXPECT_EQ(XC_free(b), 1);
    XC_mem_stats(&after);
    EXPECT_EQ(after.nblocks, before.nblocks);
    EXPECT_EQ(after.in_use, before.in_use);
    // This is a running total, which a release does not lower.
    EXPECT_EQ(after.nallocs, before.nallocs + 1);
}

TEST(XcMem, PermanentBlocksStay) {
    void *b = XC_alloc(1, 4, "t");
    // A new block has one reference, so adding 32766 reaches 32767. From there the count sticks:
    // neither a negative change nor XC_free lowers it.
    XC_change_refs(b, 32767 - 1);
    EXPECT_EQ(XC_ref_count(b), 32767);
    EXPECT_EQ(XC_change_refs(b, -5), 32767);
    EXPECT_EQ(XC_free(b), 1);
    EXPECT_EQ(XC_ref_count(b), 32767);
    (static_cast<XC_header *>(b) - 1)->refs = 1;  // let the test release it after all
    XC_free(b);
}

TEST(XcMem, ForeignPointersAreLeftAlone) {
    void *m = std::malloc(16);
    // A block from malloc has no XC header. The calls report failure and leave it untouched, so
    // std::free can still take it.
    EXPECT_EQ(XC_free(m), 0);
    EXPECT_EQ(XC_length(m), -1);
    EXPECT_EQ(XC_ref_count(m), -1);
    EXPECT_EQ(XC_change_refs(m, 1), -1);
    std::free(m);
    // Freeing null counts as success, whereas a foreign pointer gives 0.
    EXPECT_EQ(XC_free(nullptr), 1);
    EXPECT_EQ(XC_length(nullptr), -1);
    EXPECT_EQ(XC_raw_alloc(0), nullptr);
    XC_raw_free(nullptr);
}

TEST(XcStrings, SaveString) {
    EXPECT_EQ(XC_save_string(nullptr, "t"), nullptr);
    char *s = XC_save_string("abc", "t");
    EXPECT_STREQ(s, "abc");
    // The block is two bytes longer than the text: 3 + 2 = 5.
    EXPECT_EQ(XC_length(s), 5);
    XC_free(s);
}

TEST(XcStrings, FirstTokenLeavesTheRestInPlace) {
    char buf[16] = "  a b";
    // Leading delimiters are skipped and the remainder is moved to the start of the buffer, so
    // repeated calls with the same buffer walk through the tokens until null comes back.
    char *t = XC_firsttok(buf, " ");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "a");
    EXPECT_STREQ(buf, "b");
    t = XC_firsttok(buf, " ");
    EXPECT_STREQ(t, "b");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(XC_firsttok(buf, " "), nullptr);

    char abc[8] = "abc";
    EXPECT_STREQ(XC_firsttok(abc, " "), "abc");
    EXPECT_STREQ(abc, "");
    char blanks[8] = "   ";
    // Text made up of delimiters alone has no token, which gives null and not an empty string.
    EXPECT_EQ(XC_firsttok(blanks, " "), nullptr);
}

TEST(XcStrings, LastToken) {
    char buf[16] = "a/b/c";
    // The token is cut off together with the delimiter before it, leaving a/b.
    char *t = XC_lasttok(buf, "/");
    EXPECT_STREQ(t, "c");
    EXPECT_STREQ(buf, "a/b");
}

TEST(XcStrings, Strtol) {
    // The last field is the number of characters consumed. Base 0 goes by the prefix, so 0x1F is
    // 31 and 017 is 15. With no digits, or with an unusable base such as 40, the value is 0 and
    // the end stays at the start of the text.
    struct Case {
        const char *text;
        int base;
        long value;
        long end;
    } cases[] = {
        {"0x1F", 0, 31, 4}, {"-12z", 10, -12, 3}, {"017", 0, 15, 3}, {"12", 40, 0, 0},
        {"  +7", 10, 7, 4}, {"z", 10, 0, 0},      {"ff", 16, 255, 2}, {"0", 0, 0, 1},
    };
    for (const Case &c : cases) {
        char *end = nullptr;
        EXPECT_EQ(XC_strtol(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
    EXPECT_EQ(XC_stoi(nullptr), 0);
    EXPECT_EQ(XC_stol("123"), 123);
}

TEST(XcStrings, WildcardMatch) {
    // The pattern has to cover the whole text, so abc does not match abcd. A star may stand for
    // nothing, a question mark needs exactly one character, and a backslash makes the next
    // character literal.
    struct Case {
        const char *text, *pattern;
        int match;
    } cases[] = {
        {"abc", "a*c", 1},   {"abc", "a?c", 1},  {"ab", "a?c", 0},   {"a*b", "a\\*b", 1},
        {"anything", "*", 1}, {"", "*", 1},      {"abc", "abc", 1},  {"abcd", "abc", 0},
        {"ab", "abc", 0},     {"mesh1", "*mesh*", 1}, {"coords", "*mesh*", 0}, {"/a/b", "/a/*", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(XC_regx_match(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
    // A null pattern accepts any text, as in the unfiltered hash dump further down, but a null
    // text matches nothing.
    EXPECT_EQ(XC_regx_match("x", nullptr), 1);
    EXPECT_EQ(XC_regx_match(nullptr, "*"), 0);
}

TEST(XcStrings, SortAndReverse) {
    const char *in[] = {"pear", "apple", "fig", "banana", "apple"};
    std::vector<char *> v;
    for (const char *s : in) v.push_back(const_cast<char *>(s));
    // The sort may only reorder the pointers, because they lead to string literals that must not
    // be written to.
    XC_string_sort(v.data(), static_cast<int>(v.size()));
    std::vector<std::string> got(v.begin(), v.end());
    EXPECT_EQ(got, (std::vector<std::string>{"apple", "apple", "banana", "fig", "pear"}));
    char r[] = "abc";
    EXPECT_STREQ(XC_strrev(r), "cba");
}

TEST(XcStrings, DateIsTheStandardTwentyFourCharacterText) {
    char *d = XC_date();
    ASSERT_NE(d, nullptr);
    // The layout is that of ctime without its newline: a blank after the weekday and a colon after
    // the hour.
    EXPECT_EQ(std::strlen(d), 24u);
    EXPECT_EQ(d[3], ' ');
    EXPECT_EQ(d[13], ':');
    EXPECT_STREQ((reinterpret_cast<XC_header *>(d) - 1)->tag, "char*:XC_DATE:time");
    XC_free(d);
}

TEST(XcHash, HashIsTwiceXorSignedByte) {
    // h = 2h ^ c over signed bytes, absolute value, modulo size
    auto ref = [](const char *s, int size) {
        // The doubling is done unsigned, since overflow of a signed value would be undefined; the
        // long string of a's below makes the value wrap.
        int32_t h = 0;
        for (; *s; s++) h = static_cast<int32_t>(static_cast<uint32_t>(h) * 2u) ^ static_cast<signed char>(*s);
        // Subtracting from unsigned zero also gives the right magnitude for the smallest 32-bit
        // integer, which has no positive counterpart.
        uint32_t a = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
        return static_cast<int>(a % static_cast<uint32_t>(size));
    };
    for (const char *s : {"", "a", "mesh", "/dir/var_name", "\xe9t\xe9", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_EQ(XC_hash(s, 521), ref(s, 521)) << s;
    EXPECT_EQ(XC_hash("", 521), 0);
    // Worked out: 97 * 2 = 194, and 194 ^ 98 = 160, which is below 521 and stays 160.
    EXPECT_EQ(XC_hash("ab", 521), (('a' * 2) ^ 'b') % 521);
    // a byte above 127 counts negative: "\xff" hashes as -1 -> 1
    EXPECT_EQ(XC_hash("\xff", 521), 1);
}

TEST(XcHash, InstallLookupRemoveDump) {
    HASHTAB *t = XC_make_hash_table(521, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(XC_hash_dump(t, nullptr, 1), nullptr);  // empty gives null
    char *one = XC_save_string("one", "t");
    XC_install("mesh1", one, "char *", t);
    // Installing a known name replaces its definition and type in the same entry, so the element
    // count stays at 1.
    XC_install("mesh1", XC_save_string("two", "t"), "text", t);
    XC_free(one);  // an update does not release the definition it replaces
    EXPECT_EQ(t->nelements, 1);
    EXPECT_STREQ(static_cast<char *>(XC_lookup_def("mesh1", t)), "two");
    EXPECT_STREQ(XC_lookup("mesh1", t)->type, "text");
    XC_hash_install("coords", XC_save_string("c", "t"), "char *", t);
    XC_install("mymesh", nullptr, "x", t);
    XC_install("\xe9", nullptr, "x", t);
    XC_install("\xe8", nullptr, "x", t);
    // Names that differ only in a byte above 127 must remain separate keys.
    EXPECT_NE(XC_lookup("\xe9", t), XC_lookup("\xe8", t));
    // The list holds the matching names in order and ends with a null pointer; XC_free is called
    // on the array alone, not on each name.
    char **names = XC_hash_dump_sorted(t, "*mesh*");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "mesh1");
    EXPECT_STREQ(names[1], "mymesh");
    EXPECT_EQ(names[2], nullptr);
    XC_free(names);
    EXPECT_EQ(XC_hash_rem("absent", t), 0);
    // The five are mesh1, coords, mymesh and the two single-byte names; the failed removal changed
    // nothing.
    EXPECT_EQ(t->nelements, 5);
    EXPECT_EQ(XC_hash_rem("coords", t), 1);
    EXPECT_EQ(XC_lookup("coords", t), nullptr);
    EXPECT_EQ(t->nelements, 4);
    EXPECT_EQ(XC_lookup("x", nullptr), nullptr);
    XC_rl_hash_table(t);
}

TEST(XcHash, LaterInsertionsComeFirstInABucket) {
    // A single bucket forces both names into one chain, which makes their order visible.
    HASHTAB *t = XC_make_hash_table(1, 0);
    XC_install("first", nullptr, "x", t);
    XC_install("second", nullptr, "x", t);
    EXPECT_STREQ(t->table[0]->name, "second");
    EXPECT_STREQ(t->table[0]->next->name, "first");
    // With 0 as last argument the dump follows the chain, not the alphabet, so second comes before
    // first.
    char **all = XC_hash_dump(t, nullptr, 0);
    EXPECT_STREQ(all[0], "second");
    XC_free(all);
    XC_rl_hash_table(t);
}

}  // namespace
