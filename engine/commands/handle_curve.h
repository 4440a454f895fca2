// Handlers of the curve commands (registered by sym_init_curve).  Each
// follows the SymHandler convention of engine/lang/symtab.h and returns a
// curve cell, or none after a report or when it has no curve to return.
#ifndef KVX_ENGINE_HANDLE_CURVE_H
#define KVX_ENGINE_HANDLE_CURVE_H

#include <vector>

#include "engine/lang/symtab.h"

#define KVX_CURVE_HANDLER(name) \
    PtCell *name(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)

// Curves a command takes: at most this many, from one gathering.
constexpr int CURVE_GATHER_LIMIT = 1000;
// Curves of one argument of the in-place families.
constexpr int CURVE_INPLACE_ROOM = 256;

// The cell of a curve of the curve table: its index, and its label as text.
PtCell *curve_cell(int index);

// The curves named by the positional arguments from first on, in order.
// At most limit - 1; the count, or 0 with the reason set when a range
// cannot be read or is too large.
int collect_curve_args(int n_named, int n_pos, PtCell **args, int first, int *list, int limit,
                       const char **reason);
// collect_curve_args with its two reports; true when at least `least`
// curves were gathered.
bool gather_curves(const char *invoked_as, int n_named, int n_pos, PtCell **args, int first, int least,
                   std::vector<int> &list);

// The options of the active window's curve plots (lc= ls= lt= legend= label=).
KVX_CURVE_HANDLER(handle_curve);

// Line-out and pick commands.
KVX_CURVE_HANDLER(handle_dist);
KVX_CURVE_HANDLER(handle_ref);
KVX_CURVE_HANDLER(handle_refl);
KVX_CURVE_HANDLER(handle_rect);
KVX_CURVE_HANDLER(handle_distline);
KVX_CURVE_HANDLER(handle_rectline);
KVX_CURVE_HANDLER(handle_pickpt);
KVX_CURVE_HANDLER(handle_pickzone);

// Table, listing and display commands.
KVX_CURVE_HANDLER(handle_curve_autoplot);
KVX_CURVE_HANDLER(handle_curve_data_id);
KVX_CURVE_HANDLER(handle_curve_p);
KVX_CURVE_HANDLER(handle_curve_color);
KVX_CURVE_HANDLER(handle_curve_lnstyle);
KVX_CURVE_HANDLER(handle_curve_lnwidth);
KVX_CURVE_HANDLER(handle_curve_marker);
KVX_CURVE_HANDLER(handle_curve_clegend);
KVX_CURVE_HANDLER(handle_curve_clabel);
KVX_CURVE_HANDLER(handle_curve_copy);
KVX_CURVE_HANDLER(handle_curve_del);
KVX_CURVE_HANDLER(handle_curve_lst);
KVX_CURVE_HANDLER(handle_curve_menu);
KVX_CURVE_HANDLER(handle_curve_select);
KVX_CURVE_HANDLER(handle_curve_expunge);
KVX_CURVE_HANDLER(handle_curve_domain);
KVX_CURVE_HANDLER(handle_curve_range);
KVX_CURVE_HANDLER(handle_curve_display);
KVX_CURVE_HANDLER(handle_curve_getx);
KVX_CURVE_HANDLER(handle_curve_gety);
KVX_CURVE_HANDLER(handle_curve_unix);
KVX_CURVE_HANDLER(handle_curve_read);
KVX_CURVE_HANDLER(handle_curve_save);

// Arithmetic.
KVX_CURVE_HANDLER(handle_curve_t001);
KVX_CURVE_HANDLER(handle_curve_t002);
KVX_CURVE_HANDLER(handle_curve_t003);
KVX_CURVE_HANDLER(handle_curve_t004);
KVX_CURVE_HANDLER(handle_curve_t005);
KVX_CURVE_HANDLER(handle_curve_t006);
KVX_CURVE_HANDLER(handle_curve_t007);
KVX_CURVE_HANDLER(handle_curve_append);
KVX_CURVE_HANDLER(handle_curve_mean);

// Transforms.
KVX_CURVE_HANDLER(handle_curve_deriv);
KVX_CURVE_HANDLER(handle_curve_integ);
KVX_CURVE_HANDLER(handle_curve_fft);
KVX_CURVE_HANDLER(handle_curve_ifft);
KVX_CURVE_HANDLER(handle_curve_fit);
KVX_CURVE_HANDLER(handle_curve_fitc);
KVX_CURVE_HANDLER(handle_curve_smooth);
KVX_CURVE_HANDLER(handle_curve_smooth5);
KVX_CURVE_HANDLER(handle_curve_smo);
KVX_CURVE_HANDLER(handle_curve_sort);
KVX_CURVE_HANDLER(handle_curve_rev);
KVX_CURVE_HANDLER(handle_curve_dupx);
KVX_CURVE_HANDLER(handle_curve_span);
KVX_CURVE_HANDLER(handle_curve_stats);

#endif
