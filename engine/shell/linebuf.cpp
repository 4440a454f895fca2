// Line reading over a descriptor with a growing buffer of our own.
#include "engine/shell/linebuf.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Turns the byte stream of read(2) into lines and single bytes. Each reader takes from buf at
// start, moves start past what it took, and calls fill when the buffered bytes do not suffice.
// Taken bytes are not erased at once: fill resets a used-up buffer and compact cuts off a large
// used part. Once at_end is set it holds until the buffer is closed or attached anew, but bytes
// still buffered are handed out first.
constexpr size_t READ_CHUNK = 4096;

// Reads once more into the buffer; false at end of input or on an error,
// which both end the input for good.
bool fill(LineBuffer &lb) {
    if (lb.at_end) return false;
    // linebuf_getc never calls compact, so this reset keeps buf from growing without end when
    // input is read byte by byte.
    if (lb.start > 0 && lb.start == lb.buf.size()) {
        lb.buf.clear();
        lb.start = 0;
    }
    char chunk[READ_CHUNK];
    for (;;) {
        ssize_t n = ::read(lb.fd, chunk, sizeof chunk);
        if (n > 0) {
            lb.buf.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by someone else: wait for it.
            struct pollfd p = {lb.fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        lb.at_end = true;
        return false;
    }
}

void compact(LineBuffer &lb) {
    // Fewer bytes are moved than were taken, which keeps the copying cheap. With 10000 bytes
    // buffered, a start of 5000 leaves buf alone and 5001 moves the other 4999 down.
    if (lb.start > READ_CHUNK && lb.start * 2 > lb.buf.size()) {
        lb.buf.erase(0, lb.start);
        lb.start = 0;
    }
}

}  // namespace

void linebuf_attach(LineBuffer &lb, int fd, bool owns) {
    linebuf_close(lb);
    lb.fd = fd;
    lb.owns_fd = owns;
}

void linebuf_close(LineBuffer &lb) {
    if (lb.owns_fd && lb.fd >= 0) ::close(lb.fd);
    lb.fd = -1;
    lb.owns_fd = false;
    lb.buf.clear();
    lb.start = 0;
    lb.at_end = false;
}

bool linebuf_read_line(LineBuffer &lb, std::string &line) {
    size_t scanned = 0;  // unconsumed bytes already searched for a newline
    for (;;) {
        const char *from = lb.buf.data() + lb.start + scanned;
        size_t left = lb.buf.size() - lb.start - scanned;
        if (const void *nl = std::memchr(from, '\n', left)) {
            size_t end = static_cast<size_t>(static_cast<const char *>(nl) - lb.buf.data()) + 1;
            line.append(lb.buf, lb.start, end - lb.start);
            lb.start = end;
            compact(lb);
            return true;
        }
        // Counted from start, so it stays right when fill resets a used-up buffer; without it a
        // long line would be searched from its beginning after every chunk.
        scanned = lb.buf.size() - lb.start;
        if (!fill(lb)) break;
    }
    if (lb.start == lb.buf.size()) return false;
    line.append(lb.buf, lb.start, std::string::npos);
    lb.start = lb.buf.size();
    return true;
}

LineRead linebuf_read_line_max(LineBuffer &lb, std::string &line, size_t max, std::string &tail) {
    size_t kept = 0;       // bytes of the line appended so far
    bool dropping = false;
    tail.clear();
    for (;;) {
        const char *from = lb.buf.data() + lb.start;
        size_t left = lb.buf.size() - lb.start;
        const void *nl = std::memchr(from, '\n', left);
        size_t take = nl ? static_cast<size_t>(static_cast<const char *>(nl) - from) + 1 : left;
        if (!dropping && kept + take > max) {
            dropping = true;
            // Takes back only what this call appended; text the caller already had in line stays.
            // With max 5, "abcdef\n" needs 7 bytes, is dropped, and leaves "f\n" in tail.
            line.erase(line.size() - kept);
        }
        if (dropping) {
            tail.append(from, take);
            if (tail.size() > 2) tail.erase(0, tail.size() - 2);
        } else {
            line.append(from, take);
            kept += take;
        }
        lb.start += take;
        if (nl) break;
        if (!fill(lb)) {
            if (!dropping && kept == 0) return LineRead::End;
            break;
        }
    }
    compact(lb);
    return dropping ? LineRead::TooLong : LineRead::Whole;
}

int linebuf_getc(LineBuffer &lb) {
    if (lb.start == lb.buf.size() && !fill(lb)) return -1;
    // The cast makes byte 0xFF come out as 255, not as the -1 that means end of input.
    return static_cast<unsigned char>(lb.buf[lb.start++]);
}

bool linebuf_eof(const LineBuffer &lb) { return lb.at_end && lb.start == lb.buf.size(); }

bool linebuf_line_ready(const LineBuffer &lb) {
    if (lb.at_end) return true;
    return std::memchr(lb.buf.data() + lb.start, '\n', lb.buf.size() - lb.start) != nullptr;
}
