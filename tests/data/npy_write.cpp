/*
 * Composes the header dictionary first, because its length is written ahead of it, then writes the
 * fixed prefix, the header and the raw elements in one pass.
 */
#include "tests/data/npy_write.h"

#include <cstdio>
#include <cstdlib>

void npy_write(const std::string &path, const void *data, const char *descr,
               const std::vector<int> &shape)
{
    std::string dict = std::string("{'descr': '") + descr + "', 'fortran_order': False, 'shape': (";
    long count = 1;
    for (int s : shape) {
        dict += std::to_string(s) + ", ";
        count *= s;
    }
    dict += "), }";
    size_t total = 10 + dict.size() + 1;
    // Spaces bring prefix, dictionary and newline to a multiple of 64: for "<f4" and shape {3, 4}
    // total is 72, so 56 spaces make 128.
    dict.append((64 - total % 64) % 64, ' ');
    dict += "\n";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    unsigned short len = static_cast<unsigned short>(dict.size());
    std::fwrite("\x93NUMPY\x01\x00", 1, 8, f);
    std::fwrite(&len, 2, 1, f);
    std::fwrite(dict.data(), 1, dict.size(), f);
    std::fwrite(data, 4, count, f);
    std::fclose(f);
}
