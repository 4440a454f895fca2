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

}  // namespace hxftest
