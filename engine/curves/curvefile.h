// Curve text files: "# name" header lines, each followed by "x y" lines.
#ifndef KVX_ENGINE_CURVEFILE_H
#define KVX_ENGINE_CURVEFILE_H

#include <cstdio>

#include "common/safe_file.h"

constexpr int CURVE_FILE_LINE = 4096;      // longer lines are read in pieces
constexpr int CURVE_FILE_NAME_MAX = 64;    // header names are cut to this

// The curves of an open file become menu curves.  command names the
// reader in messages.  A last line that lacks its newline is read as any
// other, and said to be unfinished (it may be cut short) when
// tell_unended is set.  The number of curves made, or -1 after a report
// (curves read before it stay).
int read_curve_stream(std::FILE *f, const char *path, const char *command, bool tell_unended = true);
// Opens and reads a file; -1 after a report.  The bytes that appends
// which have not finished (killed ones, or one going on) noted as their
// own are left out, each stretch with a warning naming its lines, bytes
// and curves, and every line after them is read.  Where no note tells of
// them, the bytes are read as written: a last line without its newline
// is said to be unfinished, and a line cut short with a header after it
// is read as two, said so.  A lease another program holds on the file
// while it cuts back its end is waited for as a writer waits, said
// within seconds.
int read_curve_file(const char *path, const char *command);
// Opens a file for appending curves, made when missing and held until the
// curves are written (other writers wait); false after a report.  Throws
// std::bad_alloc, after a report that names the file, when the memory to
// open it cannot be had.
bool open_curve_file(SafeFile *file, const char *path, const char *command);
// Appends the curves (table indexes) to the file open_curve_file opened,
// in one write, each value with the digits it needs to read back as the
// same double, and closes it; -1 after a report, the file then left as it
// was.  Where the memory to hold the curves' lines cannot be had, it
// stops at once, leaves the file as it was and, after a report that names
// the file, throws std::bad_alloc, as a statement that runs out of memory
// does.  A file dropped instead (safe_abandon) is left as it was too.
int write_curve_file(SafeFile *file, const char *path, const char *command, const int *indexes, int n);

// 1 when the line is a data line, with its two numbers.
int curve_data_line(const char *line, double *x, double *y);

#endif
