// Line reading over a file descriptor with a buffer of our own.  Standard
// input is read this way so that the main loop can tell whether a whole
// line is already waiting: select() on the descriptor cannot see bytes that
// a stdio buffer has taken in, so two lines arriving together would leave
// the second one unread until more input came.
#ifndef KVX_ENGINE_LINEBUF_H
#define KVX_ENGINE_LINEBUF_H

#include <cstddef>
#include <string>

struct LineBuffer {
    int fd = -1;           // descriptor read with read(2)
    bool owns_fd = false;  // close fd when the buffer is closed
    std::string buf;       // bytes read ahead of the reader
    size_t start = 0;      // first byte of buf not yet handed out
    bool at_end = false;   // read(2) gave end of input or an error
};

// A buffer over fd; with owns set, linebuf_close closes the descriptor.
void linebuf_attach(LineBuffer &lb, int fd, bool owns);
void linebuf_close(LineBuffer &lb);

// Appends the next line, newline included when there is one, to line.
// Blocks until a newline or the end of input.  Returns false when nothing
// was left to read.  Lines have no length limit.
bool linebuf_read_line(LineBuffer &lb, std::string &line);

// How a bounded line read ended.
enum class LineRead {
    End,      // nothing was left to read
    Whole,    // the line was appended
    TooLong,  // the line was longer than allowed: read to its end and dropped
};

// As linebuf_read_line, but a line of more than max bytes (newline
// included) is consumed without being kept, so that no line, however long,
// holds more than max bytes in memory.  For a dropped line, tail receives
// its last two bytes at most (enough to tell whether it is continued).
LineRead linebuf_read_line_max(LineBuffer &lb, std::string &line, size_t max, std::string &tail);

// The next byte (0-255), or -1 at the end of input.
int linebuf_getc(LineBuffer &lb);

// True when nothing is buffered and the end of input has been seen.
bool linebuf_eof(const LineBuffer &lb);

// True when a read of one line would not wait: a whole line is buffered or
// the end of input has been reached.
bool linebuf_line_ready(const LineBuffer &lb);

#endif
