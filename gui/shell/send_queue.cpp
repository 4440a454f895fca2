// The command send queue: every command text goes through send_command;
// the engine is written one line per prompt.
#include "common/link_lines.h"
#include "gui/shell/send_queue.h"

#include "gui/shell/engine_link.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/reader.h"
#include "gui/shell/text_windows.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Command text passes through a ring buffer: send_command appends it at write_index, and
// send_next_command_line takes bytes from read_index, gathers them in line and writes one whole
// line to the engine's socket. Sending a line clears engine_idle, so later text stays queued until
// send_next_command_line is called again or send_command finds engine_idle set. Equal indices mean
// an empty ring. redirect_commands diverts the text to a stream instead, past both the queue and
// the command log.
CommandQueue command_queue = {0, 0, 0, 0, {}};

namespace {

// The line being assembled; it survives between calls while incomplete.
std::string line;
// Set while the bytes of a line longer than the engine reads are dropped,
// up to its newline; counts the line's characters for the message.
bool refusing = false;
std::size_t refused_length = 0;

// While false, send_command prints to redirect_file, or drops the text when that is null.
bool to_engine = true;
FILE *redirect_file = nullptr;

void refuse_line(std::size_t length) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "A command line of %zu characters was not sent: the engine reads lines of at most %zu "
                  "characters.\n",
                  length, KVX_INPUT_LIMIT - 1);
    show_message(0, text);
}

}  // namespace

int write_fully(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking descriptor with no room: wait without a timeout until it takes
                // bytes again, so the caller blocks meanwhile.
                pollfd p = {fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return -1;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

void queue_command_text(CommandQueue *q, const char *text) {
    if (q->data.empty()) {
        q->size = COMMAND_QUEUE_INITIAL;
        q->mask = q->size - 1;
        q->read_index = q->write_index = 0;
        q->data.assign(static_cast<std::size_t>(q->size), '\0');
    }
    for (const char *c = text; *c; ++c) {
        q->data[static_cast<std::size_t>(q->write_index)] = *c;
        q->write_index = (q->write_index + 1) & q->mask;
        // A full ring would look empty, as both have equal indices, so it grows at once: the first
        // ring does so on storing its 16384th unread byte.
        if (q->write_index == q->read_index) grow_command_queue(q);
    }
}

// Copies the ring with its oldest byte at index 0. It must be full, since write_index becomes the
// old size. The factor 4 keeps size a power of two, which the masking needs.
void grow_command_queue(CommandQueue *q) {
    std::vector<char> bigger(static_cast<std::size_t>(q->size) * 4, '\0');
    for (int i = 0; i < q->size; ++i)
        bigger[static_cast<std::size_t>(i)] = q->data[static_cast<std::size_t>((q->read_index + i) & q->mask)];
    q->read_index = 0;
    q->write_index = q->size;
    q->size *= 4;
    q->mask = q->size - 1;
    q->data.swap(bigger);
}

// Sends at most one line. Refused lines are reported and skipped, and text without a newline yet
// stays in line for the next call.
void send_next_command_line(CommandQueue *q) {
    while (q->read_index != q->write_index) {
        char c = q->data[static_cast<std::size_t>(q->read_index)];
        q->read_index = (q->read_index + 1) & q->mask;
        if (c != '\n') {
            if (refusing) {
                ++refused_length;
            } else if (line.size() + 2 > KVX_INPUT_LIMIT) {
                // With its newline the line would not fit the engine's
                // input: drop it whole rather than send it cut.
                refusing = true;
                // The 1 counts the character in hand, which is dropped too.
                refused_length = line.size() + 1;
                line.clear();
            } else {
                line += c;
            }
            continue;
        }
        if (refusing) {
            refusing = false;
            refuse_line(refused_length);
            continue;
        }
        line += '\n';
        engine_idle = 0;
        show_busy_indicator(1);
        write_fully(engine_input_socket, line.data(), line.size());
        line.clear();
        return;
    }
}

void send_command(const char *text) {
    if (!text) return;
    if (!to_engine) {
        if (redirect_file) std::fprintf(redirect_file, "%s", text);
        return;
    }
    command_log_append(text);
    queue_command_text(&command_queue, text);
    if (engine_idle) send_next_command_line(&command_queue);
}

void send_quit() {
    send_command(KVX_QUIT_LINE);
    quit_sent = 1;
}

void redirect_commands(FILE *stream, int back_to_engine) {
    to_engine = back_to_engine != 0;
    redirect_file = to_engine ? nullptr : stream;
}

// With an Xt context, events are dispatched during the wait, so callbacks run inside this call;
// without one, the engine's output is read directly. It can return with the engine still busy,
// when poll fails or read_engine_output returns 0 or less.
void wait_engine_idle() {
    XtAppContext app = engine_link_app();
    while (!engine_idle) {
        if (app) {
            XtAppProcessEvent(app, XtIMAll);
            continue;
        }
        pollfd p = {engine_output_socket, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && read_engine_output() <= 0) return;
    }
}

void reset_command_queue() {
    command_queue = {0, 0, 0, 0, {}};
    line.clear();
    refusing = false;
    refused_length = 0;
    to_engine = true;
    redirect_file = nullptr;
}
