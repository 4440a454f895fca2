/*
 * Builds sample paths below the build directory and narrows stored doubles to float; a datatype
 * other than DB_DOUBLE is read as float.
 */
#include "sample_data.h"

std::string sample_path(const char *file)
{
    return std::string(KVX_BINARY_DIR) + "/samples/" + file;
}

std::vector<float> as_floats(const void *values, int datatype, long n)
{
    std::vector<float> out(n);
    for (long i = 0; i < n; i++)
        out[i] = datatype == DB_DOUBLE ? static_cast<float>(static_cast<const double *>(values)[i])
                                       : static_cast<const float *>(values)[i];
    return out;
}
