// Writes .npy files (numpy's array format) of 4-byte elements for the
// scripts that check results with numpy.
#ifndef KVX_TESTS_DATA_NPY_WRITE_H
#define KVX_TESTS_DATA_NPY_WRITE_H

#include <string>
#include <vector>

// The array of 4-byte elements of numpy type descr ("<f4", "<i4") and the
// shape given (last axis fastest) into the file path; exits on failure.
void npy_write(const std::string &path, const void *data, const char *descr,
               const std::vector<int> &shape);

#endif
