// The option parser of korvex's command line.
#ifndef KVX_GUI_GETARG_H
#define KVX_GUI_GETARG_H

// Takes one option out of (*argc, argv).  The pattern is the option's
// name for a flag, or name ":" type with type s (string, result is a
// malloc'd copy of the value's first word, char **), i (int *), f (float *),
// d (double *) or c (char *).  Returns 1 found, 0 absent (result
// untouched), -1 bad pattern, -2 value missing, -3 value does not
// convert (nothing removed on error).  Entry 0 is never looked at.
int getarg(void *result, int *argc, char **argv, const char *spec, int remove);
int getarg_remove(void *result, int *argc, char **argv, const char *spec);
int getarg_keep(void *result, int *argc, char **argv, const char *spec);
void remove_argument(int *argc, char **argv, int index);

#endif
