#include "hxf_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace hxftest {

TempDir::TempDir() {
    char tmpl[] = "/tmp/kvx_hxf_XXXXXX";
    char *d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (dir_ != "/tmp" && !std::getenv("KVX_KEEP_TMP")) std::filesystem::remove_all(dir_, ec);
}

std::vector<unsigned char> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string err() {
    std::string e = HX_err;
    if (e.rfind("ERROR: ", 0) == 0) e = e.substr(7);
    while (!e.empty() && e.back() == '\n') e.pop_back();
    return e;
}

}  // namespace hxftest
