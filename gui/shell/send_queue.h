// The command send queue: command lines wait here and go to the engine
// one line per prompt.
#ifndef KVX_GUI_SEND_QUEUE_H
#define KVX_GUI_SEND_QUEUE_H

#include <cstddef>
#include <cstdio>
#include <vector>

struct CommandQueue {
    int write_index;
    int read_index;
    int size;   // a power of two: 16384 at first, times 4 when it fills
    int mask;   // size - 1
    std::vector<char> data;
};

constexpr int COMMAND_QUEUE_INITIAL = 16384;
extern CommandQueue command_queue;

void send_command(const char *text);
void send_quit();
void redirect_commands(FILE *stream, int back_to_engine);
void wait_engine_idle();
void queue_command_text(CommandQueue *q, const char *text);
void grow_command_queue(CommandQueue *q);
void send_next_command_line(CommandQueue *q);
// Forgets queued text and the partial line (tests).
void reset_command_queue();
// Writes all of n bytes, retrying short writes and interrupted calls.
// Returns 0, or -1 with errno.
int write_fully(int fd, const char *bytes, std::size_t n);

#endif
