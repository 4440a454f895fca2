// The registration groups of the commands, which the program hands the
// symbol table at its start (InstallLayers); the table runs them on its
// first use, after its own syntax symbols.
#ifndef KVX_ENGINE_REGISTRY_H
#define KVX_ENGINE_REGISTRY_H

void sym_init_arithmetic();   // the defvar operators and functions
void sym_init_korvex();       // engine commands and plot operators, colour names
void sym_init_curve();        // curve commands

#endif
