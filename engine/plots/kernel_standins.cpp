// Stand-ins for what the plot drawing uses of layers built elsewhere: the
// species selection.
// Each goes when its layer lands; nothing else in engine/plots depends on
// how they are done.
#include "engine/plots/plot.h"

// ---------------------------------------------- selections

// No species selection yet: the data keep every species.
int MWD_Matspecsel(MWD *, const int *, int, int **, const int *) { return 0; }
