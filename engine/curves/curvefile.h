// Curve text files: "# name" header lines, each followed by "x y" lines.
#ifndef KVX_ENGINE_CURVEFILE_H
#define KVX_ENGINE_CURVEFILE_H

#include <cstdio>

constexpr int CURVE_FILE_LINE = 4096;      // longer lines are read in pieces
constexpr int CURVE_FILE_NAME_MAX = 64;    // header names are cut to this

// The curves of an open file become menu curves.  command names the
// reader in messages.  The number of curves made, or -1 after a report
// (curves read before it stay).
int read_curve_stream(std::FILE *f, const char *path, const char *command);
// Opens and reads a file; -1 after a report.
int read_curve_file(const char *path, const char *command);
// Appends the curves (table indexes) to the file; -1 after a report.
int write_curve_file(const char *path, const char *command, const int *indexes, int n);

// 1 when the line is a data line, with its two numbers.
int curve_data_line(const char *line, double *x, double *y);

#endif
