// The installation directory (VEZODURIVA) of a program started without
// that variable: the directory above the program's own bin/, where the
// build tree and an installation keep the same layout.
#ifndef KVX_COMMON_INSTALL_DIR_H
#define KVX_COMMON_INSTALL_DIR_H

#include <string>

// The directory that holds the running program, or empty.
std::string kvx_own_program_dir();

// The directory above the one that holds the running program, when it
// holds an installation (its aliases/ directory); else empty.
std::string kvx_own_install_dir();

// Sets VEZODURIVA to kvx_own_install_dir() when the variable is not set
// and that directory exists, so that the program and every program it
// starts read the installation they belong to.  A set variable is kept.
void kvx_default_install_dir();

#endif
