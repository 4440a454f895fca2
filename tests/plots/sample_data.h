// Reading the sample database for the kernel tests.
#ifndef KVX_TESTS_PLOTS_SAMPLE_DATA_H
#define KVX_TESTS_PLOTS_SAMPLE_DATA_H

#include <string>
#include <vector>

#include "brek/brek.h"

// The sample file name, in the build's sample database.
std::string sample_path(const char *file);

// Floats of n values of a Brek datatype (DB_FLOAT or DB_DOUBLE).
std::vector<float> as_floats(const void *values, int datatype, long n);

#endif
