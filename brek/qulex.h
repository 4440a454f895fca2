/*
 * qulex.h -- the qulex filter (qulex.cpp): a fixed tree of virtual
 * directories over the flat UCD variables of a qulex file, with the table
 * of the variables each directory shows and the kernels that compute the
 * derived ones.
 *
 * Virtual directory ids: 0 /, 1 /node, 2 /brick, 3 /shell, 4 /brick/hydro,
 * 5 /brick/stress, 6 /shell/lower, 7 /shell/middle, 8 /shell/upper,
 * 9 /shell/other, 10 /other.
 */
#ifndef BREK_QULEX_H
#define BREK_QULEX_H

#include "brek/brek_internal.h"

#include <string>
#include <vector>

enum { Q_NONE, Q_MAGNITUDE, Q_TWOJ, Q_BRICK, Q_SHELL, Q_RESULTANT };

struct qulex_row {
    std::string name;
    int dir;                  /* virtual directory id */
    std::string requirement;  /* stored UCD variables, ':' between names */
    int kernel;               /* Q_NONE: the row shows one stored variable */
    int argument;
};

/* The 130 rows, in table order. */
const std::vector<qulex_row> &f_qulex_VarTable();

/* 1 when the row (name, dir) has its requirements among the underlying UCD
 * variables of the file id (the alternative text and the row index then
 * set); 0 when not met or no such row; -1 after the report of a missing
 * table of contents. */
int satisfied(int fileid, const char *name, int dir, std::string *alternative, int *row);

/* Kernels: out[i] from the inputs in[k][i], i < n. */
void f_qulex_magnitude(float *out, float **in, int n, int arg);
void f_qulex_twoj(float *out, float **in, int n, int arg);
void f_qulex_brick_stress(float *out, float **in, int n, int arg);
/* Changes its first three inputs (to deviatoric stresses). */
void f_qulex_shell_stress(float *out, float **in, int n, int arg);
void f_qulex_shell_resultant(float *out, float **in, int n, int arg);

#endif /* BREK_QULEX_H */
