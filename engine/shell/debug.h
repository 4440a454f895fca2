// Process-wide debug switches, all off at start; the debug command sets them.
#ifndef KVX_ENGINE_DEBUG_H
#define KVX_ENGINE_DEBUG_H

struct DebugFlagSet {
    int lex;     // print every token read
    int parse;   // parser traces and trees
    int cmd;     // print command records
    int bypass;  // do not execute command records
    int handle;  // handler call dumps
    int alias;   // trace alias expansion
    int label;   // the label plots' switch
    int api;     // the data library's trace descriptor (0 off)
};

extern DebugFlagSet DebugFlags;

#endif
