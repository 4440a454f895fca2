// Stand-ins for layers that are not built yet; see standins.h.
#include "engine/standins.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_lang.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/startup.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"



int standin_pending_redraws() { return PendingDisplayUpdates(); }

