// Shared helpers of the HXF tests.
#pragma once

#include <string>
#include <vector>

#include "hxf/hxf.h"

namespace hxftest {

// A fresh directory for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

std::vector<unsigned char> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes);
// The error text without its "ERROR: " head and line end.
std::string err();

// Records of a stored attribute table, laid out as this machine keeps them.
struct Attribute {
    char *name;
    char *type;
    char **data;
    int size;
    int indx;
};
struct AttributeValue {
    char *name;
    int index;
    AttributeValue *next;
};
// Defines hashel (with or without its "integer free"), HASHTAB and the two
// attribute records in the file.
void define_attribute_types(HXFfile *f, bool with_free);
// The attribute "units" with the one value "cm", and a variable's value
// list naming it.
Attribute *units_attribute();
AttributeValue *units_value();
// Writes a table giving the variable /v the attribute units.
void write_units_table(HXFfile *f);

}  // namespace hxftest
