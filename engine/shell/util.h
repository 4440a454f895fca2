// Small utilities shared by the engine's subsystems.
#ifndef KVX_ENGINE_UTIL_H
#define KVX_ENGINE_UTIL_H

#include <string>
#include <vector>

// a + r * (b - a), r in [0, 1) with 30 random bits from two rand() calls.
double rand_range(double a, double b);

// The names matching pattern in directory (none: the pattern alone), each
// as "directory/name", in sorted order.  The count, or -1 when nothing
// matches.  Done in process, with no shell and no temporary file.
int list_directory(const char *directory, const char *pattern, std::vector<std::string> &names);

int byte_copy(const void *source, void *destination, int length);
// A malloc'ed copy of size bytes (free it with free); none for size <= 0.
void *byte_dup(const void *source, int size);

// 1, 2, 3, ... on successive calls: identifiers of graphics structures.
int new_struct_id();

float abs_float(float x);
// Index of the smallest or largest value; the first wins ties; 0 for n <= 1.
int float_min_index(const float *values, int n);
int float_max_index(const float *values, int n);
// Smallest and largest of n values; 0, or -1 for no array or n < 1.
int minmax_int(const int *values, int n, int *min, int *max);
int minmax_float(const float *values, int n, float *min, float *max);
int minmax_double(const double *values, int n, double *min, double *max);
// First index of key, or -1.
int int_index(const int *values, int key, int n);

// printf into a string of whatever length the text needs.
std::string str_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A number for a command line the engine makes itself, read back as the
// same float: "%f" where that keeps the value, "%.9g" where it does not
// (numbers "%f" prints as 0, or rounds to another float).
std::string command_number(double value);
// A world coordinate a user reads and may type back, whose coordinate in
// the window (or slice) it lies in is value - origin: "%f" ("%g" when
// general) where the text read back is the same float there, else the
// fewest significant digits that do.  A value at the origin itself reads
// back to the double's own precision.  Origin 0 is command_number's rule.
std::string world_number(double value, double origin, bool general = false);
// A number the user gave, read back as the same double: "%f" ("%g" when
// general) where that keeps it, else the fewest significant digits that do.
std::string exact_number(double value, bool general = false);

// A file name with a leading "~" (to the first '/') read as a shell reads
// it: "~" alone is the home folder (HOME, else the user's own), "~user"
// that user's.  The name is left as it is when there is no such folder.
std::string expand_home(const char *path);

int file_readable(const char *path);
int file_exists(const char *path);
// What a name that exists but is no regular file names ("a FIFO", "a
// directory", ...), after links; none for a regular file or a name that
// is not there.  Data files are read by seeking; a FIFO would block them.
const char *not_regular_file(const char *path);

#endif
