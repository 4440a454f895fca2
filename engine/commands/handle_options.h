// The plot option commands (block, bnd, iso, label, mesh, pc, pick, ribbon,
// smat, stream, surf, topol, vec), reset and show.  Each option command
// turns its named arguments into one option record for the active window;
// an argument check either skips that argument (after its message) or
// abandons the whole command, which then changes nothing.
#ifndef KVX_ENGINE_HANDLE_OPTIONS_H
#define KVX_ENGINE_HANDLE_OPTIONS_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Two-dimensional boundary plots also append their polylines to the file
// bnd.output while this is on (bnd print=on); engine-wide, 0 at start.
extern int BndOutputFlag;

// A limit given as off: no limit, the extreme of the data is used.
constexpr float OPTION_LIMIT_OFF = 123456.0f;

PtCell *handle_plot_option(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_reset(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_show(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif
