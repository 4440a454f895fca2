// The engine's layers wired together.  A lower folder reaches what lies
// above it only through what is installed here: the symbol table gets the
// commands' registration groups, expressions the mesh operators, stored
// definitions their replayer, the windows the plots' drawing and the
// curves' line-outs and picks, the statements the statement loop's hooks.
// The program calls it first of all, before a file is opened or a line is
// read; in-process tests and fuzz targets call the same.
#ifndef KVX_ENGINE_PROGRAM_LAYERS_H
#define KVX_ENGINE_PROGRAM_LAYERS_H

void InstallLayers();

#endif
