// The selection commands: materials, matspecies, blocks and groups set the
// database selection of the active window (taken up when plots are next
// added or replotted); mir sets the engine-wide options of the material
// interface algorithms.
#ifndef KVX_ENGINE_HANDLE_SELECT_H
#define KVX_ENGINE_HANDLE_SELECT_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Material interface options.
extern int MirAlgorithm;   // 0 new (at start), 1 old
extern int MirSubdiv;      // 1 to 3, 1 at start
extern int MirIterations;  // 0 to 1000, 0 at start
extern float MirVF;        // 0.501 at start

// Most numbers one materials or matspecies list holds.
constexpr int SELECT_LIST_MAX = 2048;

PtCell *handle_materials(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_matspecies(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_blocks(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_groups(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_mir(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif
