// One argument of a command record (engine/commands/cmdrec.h) as the
// windows' option parsers read it: the plot options, the legend and axes,
// the display-file settings.  The command handlers fill it; the parsers
// take it as the handler converted it.
#ifndef KVX_ENGINE_WINDOWS_OPTION_ARG_H
#define KVX_ENGINE_WINDOWS_OPTION_ARG_H

enum CmdValueType {
    CMD_INT = 1,
    CMD_FLOAT = 2,
    CMD_STRING = 3,       // value.text
    CMD_EXPR = 5,         // value.node: the root of a defvar expression
    CMD_STRING_LIST = 6,  // value.texts: len malloc'ed texts
    CMD_EXPR_COPY = 7,    // value.node: a copied expression the consumer keeps
    CMD_DOUBLE = 8,       // value.d: a coordinate the user gave, kept double
};

union CmdValue {
    int i;              // CMD_INT with len 1
    float f;            // CMD_FLOAT with len 1
    double d;           // CMD_DOUBLE with len 1
    int *ints;          // CMD_INT with len > 1
    float *floats;      // CMD_FLOAT with len > 1
    const char *text;   // CMD_STRING
    char **texts;       // CMD_STRING_LIST
    struct ExpNode *node;
};

struct CmdArg {
    int option;   // keyword id of the option, or the command's own id
    int type;     // CmdValueType
    int len;      // number of values
    int nbytes;   // size of the values in bytes
    int owned;    // 1 when the value was allocated for this record
    CmdValue value;
};

#endif
