// The engine output reader and the message table: output is cut into
// lines and prompts and each line that is a whole message line of an entry
// (common/link_lines.h) is handed to that entry's handler; the others are
// text for the output window.
#ifndef KVX_GUI_READER_H
#define KVX_GUI_READER_H

#include <cstddef>

#include "gui/shell/plot_list.h"

typedef void (*KorvexHandler)(char *message);

struct KorvexSymbol {
    int length;          // characters compared
    const char *prefix;
    KorvexHandler handler;
    int mode;            // 0: one line; 1: up to the engine's next prompt
};

constexpr int MAX_KORVEX_SYMBOLS = 256;
constexpr int ENGINE_READ_SIZE = 999;  // bytes per read
constexpr int ENGINE_OUTPUT_BUFFER = 2048;

extern KorvexSymbol KorvexSymbolTable[MAX_KORVEX_SYMBOLS];
extern int nSymbols;
extern int engine_idle;
extern int first_prompt_seen;
extern int graphics_driver;  // -1 unknown, 3 GLR, 4 X11, 7 software, 9 Open GL
extern int window_modes[ENGINE_WINDOWS];
extern int picked_zones[ENGINE_WINDOWS];

void init_symbol_table();
// One read from engine_output_socket, then dispatch.  Returns the bytes
// read, 0 at the end of the stream, -1 on error.
long read_engine_output();
// The dispatch of one read's bytes, without reading (tests, fuzzing).
void engine_output_received(const char *bytes, std::size_t n);
// Forgets buffered and pending output and the reader's state.
void reset_engine_output();
int is_prompt(const char *text);
int get_picked_zone(int window);
int window_in_slicepick(int window);
void set_graphics_driver(const char *message);
int split_message_lines(int max, char *text, char **result);
void log_engine_line(char *message);
// Unconsumed output beyond this many bytes without a line end or a prompt
// is handed to the output window as it stands, so the buffer stays bounded.
constexpr std::size_t ENGINE_OUTPUT_LIMIT = 1u << 20;

#endif
