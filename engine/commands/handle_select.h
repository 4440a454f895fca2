// The selection commands: materials, matspecies, blocks and groups set the
// database selection of the active window (taken up when plots are next
// added or replotted); mir sets the engine-wide options of the material
// interface algorithms.
#ifndef KVX_ENGINE_HANDLE_SELECT_H
#define KVX_ENGINE_HANDLE_SELECT_H

#include "engine/data/expr.h"
#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"


// Most numbers one materials or matspecies list holds.
constexpr int SELECT_LIST_MAX = 2048;
// Most numbers one blocks or groups list holds: a range reaching the
// largest int would otherwise be expanded for minutes, four bytes a block.
constexpr int BLOCK_LIST_MAX = 1000000;

PtCell *handle_materials(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_matspecies(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_blocks(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_groups(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_mir(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif
