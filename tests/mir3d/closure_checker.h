// The closure checker (check_closure.py) as one python process that serves
// every check of a test program: starting python and scipy once per file
// took far longer than the checks themselves.
#ifndef KVX_TESTS_MIR3D_CLOSURE_CHECKER_H
#define KVX_TESTS_MIR3D_CLOSURE_CHECKER_H

#include <string>

// 0 and "parts N volume V" when the ASCII STL file stl is closed (the
// cleaned surface is written to clean unless it is empty), or 1 and the
// fault.  The checker starts at the first call and ends with the program.
int check_closure(const std::string &stl, const std::string &clean, std::string *text);

#endif
