// Stand-ins for what the plot drawing uses of layers built elsewhere: the
// old material selection and the species selection.
// Each goes when its layer lands; nothing else in engine/plots depends on
// how they are done.
#include "engine/plots/plot.h"

// ---------------------------------------------- selections

// No old material-interface algorithm nor species selection yet: the new
// algorithm serves, and the data keep every species.
int MWD_MatselOld(MWD *, const int *, int, int) { return 0; }
int MWD_Matspecsel(MWD *, const int *, int, int **, const int *) { return 0; }
int GetMirOld() { return 0; }
