/*
 * Gives the HXF tests scratch directories, whole-file byte access, trimmed error texts and a
 * ready-made attribute table. write_units_table ties the attribute helpers together: it defines
 * the record types in the file, builds the records, installs them in a hash table, writes that
 * table and releases it. The records come from the library's allocator because HX_write needs
 * their lengths and HX_rel_data frees them.
 */
#include "hxf_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace hxftest {

TempDir::TempDir() {
    char tmpl[] = "/tmp/kvx_hxf_XXXXXX";
    // mkdtemp fills in the X's in place and returns null on failure; /tmp itself is then used,
    // which the destructor must not remove.
    char *d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor. Setting
    // KVX_KEEP_TMP to any value leaves the files for inspection.
    if (dir_ != "/tmp" && !std::getenv("KVX_KEEP_TMP")) std::filesystem::remove_all(dir_, ec);
}

std::vector<unsigned char> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty vector.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string err() {
    std::string e = HX_err;
    // The head is 7 characters long. Messages without it, such as those of HX_get_attribute, pass
    // through unchanged.
    if (e.rfind("ERROR: ", 0) == 0) e = e.substr(7);
    while (!e.empty() && e.back() == '\n') e.pop_back();
    return e;
}

// Without "free" the element has the four-member layout of older files. Members must be listed in
// the order the C structures hold them.
void define_attribute_types(HXFfile *f, bool with_free) {
    if (with_free)
        ASSERT_NE(HX_defstr(f, "hashel", "char *name", "char *type", "char *def", "integer free", "hashel *next",
                            HX_LAST),
                  nullptr);
    else
        ASSERT_NE(HX_defstr(f, "hashel", "char *name", "char *type", "char *def", "hashel *next", HX_LAST), nullptr);
    ASSERT_EQ(HX_cast(f, "hashel", "def", "type"), 1);
    ASSERT_NE(HX_defstr(f, "HASHTAB", "integer size", "integer nelements", "integer docp", "hashel **table", HX_LAST),
              nullptr);
    ASSERT_NE(HX_defstr(f, "attribute", "char *name", "char *type", "char **data", "integer size", "integer indx",
                        HX_LAST),
              nullptr);
    ASSERT_NE(HX_defstr(f, "attribute_value", "char *name", "integer index", "attribute_value *next", HX_LAST),
              nullptr);
}

Attribute *units_attribute() {
    auto *a = static_cast<Attribute *>(XC_alloc(1, sizeof(Attribute), "t"));
    a->name = XC_save_string("units", "t");
    a->type = XC_save_string("char *", "t");
    a->data = static_cast<char **>(XC_alloc(1, sizeof(char *), "t"));
    a->data[0] = XC_save_string("cm", "t");
    a->size = 1;
    a->indx = 1;
    return a;
}

AttributeValue *units_value() {
    auto *v = static_cast<AttributeValue *>(XC_alloc(1, sizeof(AttributeValue), "t"));
    // The next pointer is not set, so the end of the list relies on XC_alloc returning zeroed
    // memory.
    v->name = XC_save_string("units", "t");
    v->index = 0;
    return v;
}

void write_units_table(HXFfile *f) {
    define_attribute_types(f, true);
    HASHTAB *tab = XC_make_hash_table(3, 0);
    // One table holds both kinds of record: the attribute under its own name, the value list under
    // the variable's path. The type string tells them apart.
    XC_install("units", units_attribute(), XC_save_string("attribute *", "t"), tab);
    XC_install("/v", units_value(), XC_save_string("attribute_value *", "t"), tab);
    ASSERT_TRUE(HX_write(f, "!hxf_att_tab!", "HASHTAB *", &tab)) << HX_err;
    HX_rel_data(f, "HASHTAB *", &tab, 1);
}

}  // namespace hxftest
