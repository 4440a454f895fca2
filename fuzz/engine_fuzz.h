// Set-up shared by the fuzz targets of the engine shell.
#ifndef KVX_FUZZ_ENGINE_FUZZ_H
#define KVX_FUZZ_ENGINE_FUZZ_H

#include <fcntl.h>
#include <unistd.h>

#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "engine/shell/messages.h"

// Standard input ends at once; what the engine prints and its error
// reports go nowhere.
inline void fuzz_quiet_engine() {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
    SetMsgOutput("error", 0);
}

// An input stack with nothing on it and a lexer with no look-ahead.
inline void fuzz_empty_input() {
    input_init(nullptr);
    while (input_next_char() >= 0) {
    }
    lex_reset();
}

#endif
