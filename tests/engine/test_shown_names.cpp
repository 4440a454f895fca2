// Text that files bring (names, titles, a file's information, labels) and
// file names, typed at or read by korvexx -nowin: escape sequences, C1
// bytes, bytes of no UTF-8 character and line feeds are printed as '?',
// one for each control character or stray byte, so that a file can neither
// drive the terminal nor forge a line the front end reads; UTF-8 letters
// pass, and listings keep their columns, counted in characters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "common/link_lines.h"
#include "engine_test_util.h"
#include "tests/brek_readers/legacy_writer.h"

namespace {

// Each hostile text of the tests and what the engine shows of it.
struct Hostile {
    const char *raw, *shown;
};
// A screen cleared, a window retitled, a C1 CSI, stray bytes, a forged
// line, a tab, and letters that pass.
const Hostile INFO = {"\x1b[2J\x1b]0;owned\x07info\x9b" "31m\xff\xfe\nactivate 3 forged\t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
                      "?[2J?]0;owned?info?31m???activate 3 forged?\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"};
const Hostile FILE_NAME = {"f\x1b[2J\nactivate.brek", "f?[2J?activate.brek"};
const Hostile LABEL = {"lab\x1b]2;x\x1b\\el\xc2\x9b", "lab?]2;x?\\el?"};
const Hostile BLOCK = {"nosuch\x1b[8m\nactivate", "nosuch?[8m?activate"};
// The same names as script text (the language's \e and \n).
const char FILE_NAME_TYPED[] = "f\\e[2J\\nactivate.brek";

const char DONE[] = "echo done\n";

kvxtest::RunResult run(const kvxtest::TempDir &dir, const std::string &script, bool front_end = false) {
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), script + DONE);
    // Texts are read as UTF-8 (the user's locale) whatever this test's
    // environment says.
    o.env["LC_ALL"] = "C.UTF-8";
    if (front_end) o.args.push_back(KVX_FRONT_END_MODE_OPTION);
    o.timeout_seconds = 120;
    return kvxtest::run_engine(o);
}

// Strict UTF-8: the code points, or false at a byte that begins none.
bool decode(const std::string &text, std::vector<unsigned long> &out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        unsigned long c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += len;
    }
    return true;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Whether the line is the engine's own "activate N".
bool own_activate_line(const std::string &line) {
    int window = -1;
    char rest = 0;
    return std::sscanf((line + "\n").c_str(), LINK_ACTIVATE "%c", &window, &rest) == 1 && window >= 0;
}

// What the engine printed is UTF-8 whose only control characters are its
// own line feeds and tabs, and no line of it is one that the hostile texts
// forged (each hides an "activate" line).
void expect_clean(const std::string &printed) {
    std::vector<unsigned long> chars;
    ASSERT_TRUE(decode(printed, chars)) << printed;
    for (unsigned long c : chars) {
        if (c != '\n' && c != '\t') {
            EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "U+" << c << " in " << printed;
        }
    }
    for (const std::string &line : lines_of(printed)) {
        if (line.compare(0, std::strlen(KVX_FE_ACTIVATE_PREFIX), KVX_FE_ACTIVATE_PREFIX) == 0) {
            EXPECT_TRUE(own_activate_line(line)) << line;
        }
    }
}

void expect_went_on(const kvxtest::RunResult &r) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;
    expect_clean(r.out);
    expect_clean(r.err);
}

// "mesh": 4 x 4 nodes at 0, 1, 2, 3 on each axis; "v", its zone values
// 0 .. 8 with the hostile label; "mm", a multi-block mesh of "mesh" and a
// block that is not there.
void write_file(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, INFO.raw, DB_HXF);
    ASSERT_NE(f, nullptr);
    static const float c[4] = {0, 1, 2, 3};
    const void *coords[2] = {c, c};
    int dims[2] = {4, 4}, zdims[2] = {3, 3};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    float v[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    DBoptlist *opts = DBMakeOptlist(1);
    DBAddOption(opts, OPT_LABEL, const_cast<char *>(LABEL.raw));
    ASSERT_EQ(DBPutQuadvar1(f, "v", "mesh", v, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, opts), 0);
    DBFreeOptlist(opts);
    const char *meshes[2] = {"mesh", BLOCK.raw};
    int types[2] = {DB_QUADMESH, DB_QUADMESH};
    ASSERT_EQ(DBPutMultimesh(f, "mm", 2, meshes, types, nullptr), 0);
    DBClose(f);
}

// The hostile file under the hostile name.
std::string write_named_file(const kvxtest::TempDir &dir) {
    write_file(dir.file("info.brek"));
    std::filesystem::rename(dir.file("info.brek"), dir.file(FILE_NAME.raw));
    return dir.file(FILE_NAME.raw);
}

// ------------------------------------------------------------------ tests

// open's information line, inq, a pick's report, an error that quotes a
// block's name and the data library's report of a file it cannot open.
TEST(ShownNames, OpenInqPickAndErrorsShowFileTexts) {
    kvxtest::TempDir dir;
    write_named_file(dir);
    const std::string open = std::string("open \"") + FILE_NAME_TYPED + "\"\n";
    kvxtest::RunResult r = run(dir, open + "inq\npick var=v\npickpt 1 0.5 0.5\nmesh var=mm\nplot mesh\n");
    expect_went_on(r);
    EXPECT_NE(r.out.find(std::string("\tCurrent DB is: ") + FILE_NAME.shown + "\n\t'" + INFO.shown + "'\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string("Current Status:\n\tDatabase = ") + FILE_NAME.shown + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string("A: ") + LABEL.shown + " from " + FILE_NAME.shown + " at ("), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(BLOCK.shown), std::string::npos) << r.err;
    // The file moved over its hostile name is read again, and said so with
    // the name shown.
    write_file(dir.file("copy.brek"));
    r = run(dir, open + "minmax v\nsh \"cp copy.brek n.brek && mv n.brek f*activate.brek\"\nminmax v\n");
    expect_went_on(r);
    EXPECT_NE(r.out.find(std::string("File ") + FILE_NAME.shown + " changed on disk: read again\n"), std::string::npos)
        << r.out;
    // The data library's own report names the file it could not open.
    r = run(dir, "open \"no\\e[2J\\nactivate such.brek\"\n");
    expect_went_on(r);
    EXPECT_NE(r.err.find("DBOpen: File not found or invalid permissions: no?[2J?activate such.brek\n"),
              std::string::npos)
        << r.err;
}

// Curve titles in the menu and the listing: one column of 25 characters
// shown, whatever bytes or letters the title holds; a name given a line
// feed by the user is listed on its line.
TEST(ShownNames, CurveMenuAndListingKeepTheirColumns) {
    kvxtest::TempDir dir;
    const std::vector<Hostile> titles = {
        {"plain", "plain"},
        {"\x1b[2Jclear", "?[2Jclear"},
        {"\x1b]0;owned\x07title", "?]0;owned?title"},
        {"c1\x9b" "31m and \xc2\x9b", "c1?31m and ?"},
        {"bad\xff\xfe\xc0\xaf", "bad????"},
        {"carriage\rreturn", "carriage?return"},
        {"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d "
         "of thirty or more letters",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d "
         "of thirty or mor"},
    };
    std::string file;
    for (const Hostile &t : titles) file += std::string("# ") + t.raw + "\n0 0\n1 1\n";
    dir.write("hostile.ult", file);
    kvxtest::RunResult r =
        run(dir, "read hostile.ult\nmenu\ncur 1 2 3 4 5 6 7 8\nclabel A \"x\\nactivate 3\"\nlst\n");
    expect_went_on(r);
    // A menu line: "%2d", a blank, three blanks for the label, a blank, the
    // name's column of 25 characters, a blank and the point count "%4d"; a
    // listing line the same without the number.
    std::vector<std::string> menu, listing;
    for (const std::string &line : lines_of(std::regex_replace(r.out, std::regex("[0-9]+-> "), ""))) {
        std::vector<std::string> chars;
        for (size_t i = 0; i < line.size(); ++i)
            if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
                chars.emplace_back(1, line[i]);
            else if (!chars.empty())
                chars.back() += line[i];
        const bool numbered = chars.size() > 2 && std::isdigit(static_cast<unsigned char>(line[1]));
        const size_t at = numbered ? 7 : 5;
        std::string count;
        for (size_t k = at + 25; k < at + 30 && k < chars.size(); ++k) count += chars[k];
        if (count != "    2") continue;
        std::string name;
        for (size_t k = at; k < at + 25; ++k) name += chars[k];
        (numbered ? menu : listing).push_back(name);
    }
    ASSERT_EQ(menu.size(), titles.size()) << r.out;
    ASSERT_EQ(listing.size(), titles.size()) << r.out;
    for (size_t k = 0; k < titles.size(); ++k) {
        std::string want = titles[k].shown;
        std::vector<unsigned long> chars;
        decode(want, chars);
        want.append(25 - chars.size(), ' ');
        EXPECT_EQ(menu[k], want) << k;
        EXPECT_EQ(listing[k], k == 0 ? std::string("x?activate 3") + std::string(13, ' ') : want) << k;
    }
}

// The data library's listing and its current directory show the file's
// names (its sample objects and these); a column is as wide as the most
// characters shown.
TEST(ShownNames, ListingAndDirectoryShowObjectNames) {
    kvxtest::TempDir dir;
    LegacyWriter w = legacy_sample();
    const int d = w.dir("d\x1b[2J", 0);
    w.var_ints(d, "inner", {1});
    w.var_ints(0, "v\x1b]0;t\x07", {1, 2});
    w.var_ints(0, "x\nactivate", {1});
    w.var_ints(0, "\xc3\xa9\xe6\x97\xa5", {3});
    ASSERT_TRUE(w.write(dir.file("names.brek")));
    kvxtest::RunResult r = run(dir, "open names.brek\nls \"-dx\"\ncd \"d\\e[2J\"\npwd\n");
    expect_went_on(r);
    EXPECT_EQ(r.err, "");
    // Sorted by their bytes after a margin of 10, each in a cell as wide
    // as the most characters shown, and a gap of 5: "a" and "d?[2J" in 5;
    // among the variables "x?activate" is the widest.
    EXPECT_NE(r.out.find("      2 directories:\n" + std::string(10, ' ') + "a" + std::string(4 + 5, ' ') + "d?[2J" +
                         std::string(5, ' ') + "\n"),
              std::string::npos)
        << r.out;
    for (const char *cell : {"v?]0;t?" "        ", "x?activate" "     ", "\xc3\xa9\xe6\x97\xa5" "             "})
        EXPECT_NE(r.out.find(cell), std::string::npos) << cell << " in\n" << r.out;
    EXPECT_NE(r.out.find("/d?[2J\n"), std::string::npos) << r.out;
}

// In front-end mode the lines the front end reads carry the names shown:
// the data file's in a line-out's "addplot curve", the line's own in
// "addplot refl"; a line feed in either starts no line.
TEST(ShownNames, FrontEndLinesCarryNamesShown) {
    kvxtest::TempDir dir;
    write_named_file(dir);
    const std::string open = std::string("open \"") + FILE_NAME_TYPED + "\"\n";
    kvxtest::RunResult r = run(
        dir, open + "dist var=v outwin=0\nrefl x1=0.5 y1=0.5 x2=2.5 y2=0.5 name=\"r\\e[2J\\nactivate\"\nplot refl\n",
        true);
    expect_went_on(r);
    EXPECT_EQ(r.err, "");
    bool refl = false, curve = false;
    for (const std::string &line : lines_of(r.out)) {
        if (line.rfind("addplot refl 1 r?[2J?activate ", 0) == 0) refl = true;
        if (line.rfind("addplot curve 2 A ", 0) == 0) {
            curve = true;
            EXPECT_EQ(line.substr(line.size() - std::strlen(FILE_NAME.shown)), FILE_NAME.shown) << line;
        }
    }
    EXPECT_TRUE(refl) << r.out;
    EXPECT_TRUE(curve) << r.out;
}

}  // namespace
