/*
 * Gives the extern debug switches their one storage, zeroed before main.
 */
#include "engine/shell/debug.h"

DebugFlagSet DebugFlags = {};
