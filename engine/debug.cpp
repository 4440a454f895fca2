/*
 * Holds the single definition of DebugFlags, initialized from an empty list.
 */
#include "engine/debug.h"

DebugFlagSet DebugFlags = {};
