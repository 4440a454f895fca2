// Curve text files.
#include "engine/curves/curvefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <strings.h>

#include "common/safe_file.h"
#include "engine/curves/curves.h"
#include "engine/shell/messages.h"

namespace {

const char NUMBER_START[] = "0123456789+-.";
const char NUMBER_BODY[] = "0123456789.eE+-";

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The words a written point that is not finite spells ("inf", "-nan",
// ...), as strtod reads them back; the longer first.
const char *const NOT_FINITE[] = {"infinity", "inf", "nan"};

// Skips one number as data lines spell it; none when there is none.
const char *skip_number(const char *p) {
    const char *word = *p == '+' || *p == '-' ? p + 1 : p;
    for (const char *w : NOT_FINITE) {
        const size_t n = std::strlen(w);
        if (strncasecmp(word, w, n) != 0) continue;
        return word + n;
    }
    if (!*p || !std::strchr(NUMBER_START, *p)) return nullptr;
    ++p;
    while (*p && std::strchr(NUMBER_BODY, *p)) ++p;
    return p;
}

// The header's name, or none when the line is no header.
bool header_name(const char *line, std::string *name) {
    while (blank(*line)) ++line;
    if (*line != '#') return false;
    ++line;
    while (blank(*line)) ++line;
    std::string s(line);
    while (!s.empty() && blank(s.back())) s.pop_back();
    if (s.size() > static_cast<size_t>(CURVE_FILE_NAME_MAX)) s.resize(CURVE_FILE_NAME_MAX);
    *name = s;
    return true;
}

// Skips a number as data lines spell it, or as a write cut short inside
// it leaves it: a sign alone, or the first letters of a word that is not
// finite ("in", "-na"); none when there is none.
const char *skip_cut_number(const char *p) {
    const char *word = *p == '+' || *p == '-' ? p + 1 : p;
    std::size_t longest = 0;
    for (const char *w : NOT_FINITE) {
        std::size_t k = 0;
        while (word[k] && w[k] && std::tolower(static_cast<unsigned char>(word[k])) == w[k]) ++k;
        longest = std::max(longest, k);
    }
    if (longest > 0) return word + longest;
    if (const char *end = skip_number(p)) return end;
    return word != p ? word : nullptr;
}

// Where a header begins that follows a data line cut short on the same
// line (a write cut inside a line, then a header added after it): the '#'
// after one number or two as data lines spell them or as a cut leaves
// them, with no blank before it; within a curve's data lines, also after
// one number and blanks (a write cut between x and y).  None for any
// other line: "1 2 # note", two numbers and a blank, is no data line and
// no header, as the writer never leaves a blank after y.
const char *glued_header(const char *line, bool in_curve) {
    const char *hash = std::strchr(line, '#');
    if (!hash || hash == line) return nullptr;
    const std::string head(line, hash);
    const char *p = head.c_str();
    while (blank(*p)) ++p;
    p = skip_cut_number(p);
    if (!p) return nullptr;
    if (!*p) return hash;
    if (!blank(*p)) return nullptr;
    while (blank(*p)) ++p;
    if (!*p) return in_curve ? hash : nullptr;
    p = skip_cut_number(p);
    return p && !*p ? hash : nullptr;
}

}  // namespace

int curve_data_line(const char *line, double *x, double *y) {
    const char *p = line;
    while (blank(*p)) ++p;
    const char *first = p;
    p = skip_number(p);
    if (!p || !blank(*p)) return 0;
    while (blank(*p)) ++p;
    const char *second = p;
    p = skip_number(p);
    if (!p) return 0;
    while (blank(*p)) ++p;
    if (*p) return 0;
    char *end = nullptr;
    *x = std::strtod(first, &end);
    *y = std::strtod(end && end < second ? end : second, nullptr);
    return 1;
}

namespace {

// Reads the next line (a piece of a longer one); false at the end.  *last
// when it is the last line of the file and lacks its newline.
bool next_line(std::FILE *f, char *line, int size, bool *last) {
    *last = false;
    if (!std::fgets(line, size, f)) return false;
    if (std::strchr(line, '\n')) return true;
    int c = std::getc(f);
    if (c != EOF) {
        std::ungetc(c, f);
        return true;
    }
    *last = true;
    return true;
}

// A last line without its newline: a line the user wrote so, or one that
// a write which noted nothing (a copy of the file, another user's append)
// cut short.  It is read as written, and said to be so.
void report_unended(const char *path, const char *command, const std::string *curve) {
    std::string text = "arg-1 `" + ShownText(path) + "' of function `" + command +
                       "' ends in an unfinished line (no newline ends it), read as written: ";
    // A title is the file's text: shown as a terminal may be given it.
    text += curve ? "curve \"" + ShownText(curve->c_str()) + "\" may be cut short" : std::string("it may be cut short");
    WarningMsg(text.c_str());
}

// A data line cut short with a header glued to it: the cut line is read
// as written, and the next curve starts at the '#'; said so.
void report_glued(const char *path, const char *command, const std::string *curve, const char *header) {
    std::string next;
    header_name(header, &next);
    std::string text = "arg-1 `" + ShownText(path) + "' of function `" + command +
                       "' holds a line cut short with a header glued to its end, read as two: ";
    if (curve) text += "curve \"" + ShownText(curve->c_str()) + "\" may be cut short, and ";
    text += "curve \"" + ShownText(next.c_str()) + "\" starts at its '#'";
    WarningMsg(text.c_str());
}

// The header part of a line whose header was glued to a cut data line:
// the line from its '#' on, in its place.
void keep_header(char *line, const char *hash) { std::memmove(line, hash, std::strlen(hash) + 1); }

}  // namespace

int read_curve_stream(std::FILE *f, const char *path, const char *command, bool tell_unended) {
    char line[CURVE_FILE_LINE];
    int made = 0;
    bool last = false;
    std::string previous;        // the curve whose lines the current line follows
    bool after_curve = false;
    bool have = next_line(f, line, sizeof line, &last);
    while (have) {
        std::string name;
        if (!header_name(line, &name)) {
            // The line right after a curve's data lines is the one that
            // ended them.
            if (const char *hash = glued_header(line, after_curve)) {
                report_glued(path, command, after_curve ? &previous : nullptr, hash);
                keep_header(line, hash);
                after_curve = false;
                continue;
            }
            if (last && tell_unended) report_unended(path, command, after_curve ? &previous : nullptr);
            after_curve = false;
            have = !last && next_line(f, line, sizeof line, &last);
            continue;
        }
        if (last) {  // a header with nothing after it
            if (tell_unended) report_unended(path, command, nullptr);
            break;
        }
        long mark = std::ftell(f);
        int count = 0;
        double x, y;
        bool ended = false;     // the file ends with the curve's last line
        bool glued_point = false;  // the line that ends the curve is cut, a header glued to it after a point
        while ((have = next_line(f, line, sizeof line, &last))) {
            if (curve_data_line(line, &x, &y)) {
                ++count;
                if (last) {
                    ended = true;
                    break;
                }
                continue;
            }
            if (const char *hash = glued_header(line, true)) {
                const std::string cut(line, static_cast<std::size_t>(hash - line));
                glued_point = curve_data_line(cut.c_str(), &x, &y) != 0;
                count += glued_point;
            }
            break;
        }
        if (mark < 0 || std::fseek(f, mark, SEEK_SET) != 0) {
            ErrorMsgf("arg-1 `%s' of function `%s' is not a random access file", path, command);
            return -1;
        }
        std::vector<double> xs, ys;
        xs.reserve(static_cast<size_t>(count));
        ys.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count && std::fgets(line, sizeof line, f); ++i) {
            const char *hash = glued_point && i == count - 1 ? glued_header(line, true) : nullptr;
            const bool point = hash ? curve_data_line(std::string(line, static_cast<std::size_t>(hash - line)).c_str(),
                                                      &x, &y) != 0
                                    : curve_data_line(line, &x, &y) != 0;
            if (!point) break;
            xs.push_back(x);
            ys.push_back(y);
        }
        if (!xs.empty()) {
            if (create_menu_curve(static_cast<int>(xs.size()), xs.data(), ys.data(), name.c_str()) < 0) return -1;
            ++made;
        }
        if (ended) {
            if (tell_unended) report_unended(path, command, &name);
            break;
        }
        previous = name;
        after_curve = true;
        // The line that ended the curve is read next; a glued one that
        // held a point was read already, and its header is read next.
        if (const char *hash = glued_point ? glued_header(line, true) : nullptr) {
            report_glued(path, command, &previous, hash);
            keep_header(line, hash);
            after_curve = false;
            have = true;
            continue;
        }
        have = next_line(f, line, sizeof line, &last);
    }
    return made;
}

namespace {

// A stream over the file open as fd that leaves stretches of it out, each
// replaced by a newline where the bytes before it do not end their line
// (so that the line after it is a line of its own), or, for a stretch
// left half moved, by the lines that were to take its place.  It can be
// positioned as the file itself.
struct Piece {
    off_t at;       // its first byte in the file ...
    off_t length;   // ... and its length; 0 with newline set: one newline
    bool newline;
    std::string bytes;  // its bytes themselves, in place of the file's (at unused)
};

struct Pieced {
    int fd;
    std::vector<Piece> pieces;
    off_t total = 0;
    off_t at = 0;
};

// How many bytes a piece gives.
off_t piece_length(const Piece &piece) {
    return piece.newline ? 1 : piece.at < 0 ? static_cast<off_t>(piece.bytes.size()) : piece.length;
}

ssize_t pieced_read(void *cookie, char *buffer, size_t size) {
    Pieced *p = static_cast<Pieced *>(cookie);
    size_t got = 0;
    off_t start = 0;
    for (const Piece &piece : p->pieces) {
        const off_t length = piece_length(piece);
        const off_t end = start + length;
        if (got < size && p->at >= start && p->at < end) {
            const off_t within = p->at - start;
            const size_t n = static_cast<size_t>(std::min<off_t>(length - within, static_cast<off_t>(size - got)));
            if (piece.newline) {
                buffer[got] = '\n';
            } else if (piece.at < 0) {
                std::memcpy(buffer + got, piece.bytes.data() + within, n);
            } else {
                ssize_t r = ::pread(p->fd, buffer + got, n, piece.at + within);
                if (r <= 0) return got > 0 ? static_cast<ssize_t>(got) : r;
                if (static_cast<size_t>(r) < n) {
                    got += static_cast<size_t>(r);
                    p->at += r;
                    return static_cast<ssize_t>(got);
                }
            }
            got += n;
            p->at += static_cast<off_t>(n);
        }
        start = end;
    }
    return static_cast<ssize_t>(got);
}

int pieced_seek(void *cookie, off64_t *offset, int whence) {
    Pieced *p = static_cast<Pieced *>(cookie);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? p->at : p->total;
    off_t to = base + static_cast<off_t>(*offset);
    if (to < 0) return -1;
    p->at = to;
    *offset = to;
    return 0;
}

int pieced_close(void *cookie) {
    delete static_cast<Pieced *>(cookie);
    return 0;
}

// The first size bytes of the file open as fd, less the stretches left out
// (a stretch left half moved: read as the move would have left it).
std::FILE *open_without(int fd, off_t size, const std::vector<SafeUnfinished> &out) {
    Pieced *p = new Pieced{fd, {}};
    off_t at = 0;
    for (const SafeUnfinished &u : out) {
        if (u.from > at) p->pieces.push_back({at, u.from - at, false, {}});
        char before = '\n';
        if (u.closing)
            p->pieces.push_back({-1, 0, false, u.instead});
        else if (u.from > 0 && ::pread(fd, &before, 1, u.from - 1) == 1 && before != '\n' && u.from + u.length < size)
            p->pieces.push_back({0, 0, true, {}});
        at = std::max(at, u.from + u.length);
    }
    if (size > at) p->pieces.push_back({at, size - at, false, {}});
    for (const Piece &piece : p->pieces) p->total += piece_length(piece);
    cookie_io_functions_t io = {pieced_read, nullptr, pieced_seek, pieced_close};
    std::FILE *f = ::fopencookie(p, "r", io);
    if (!f) delete p;
    return f;
}

// Tells that the file holds the bytes of a write that has not finished (a
// killed one, or one going on now), at its end or before lines added
// since, naming them by their lines and bytes and the curves whose header
// lines they hold whole; those bytes are left out.
void report_unfinished(const char *path, const char *command, int fd, const SafeUnfinished &u) {
    std::vector<std::string> names;
    // The bytes of a stretch an earlier version left half moved: no name
    // is read from them.
    Pieced *p = u.closing ? nullptr : new Pieced{fd, {{u.from, u.length, false, {}}}, u.length};
    cookie_io_functions_t io = {pieced_read, nullptr, pieced_seek, pieced_close};
    if (!p) {
    } else if (std::FILE *part = ::fopencookie(p, "r", io)) {
        char line[CURVE_FILE_LINE];
        bool last = false, start = true;
        std::string name;
        while (next_line(part, line, sizeof line, &last) && !last) {
            if (start && header_name(line, &name)) names.push_back(name);
            start = std::strchr(line, '\n') != nullptr;
        }
        std::fclose(part);
    } else {
        delete p;
    }
    std::string curves;
    for (size_t i = 0; i < names.size(); ++i)
        curves += (i == 0 ? names.size() == 1 ? ": curve \"" : ": curves \"" : ", \"") + ShownText(names[i].c_str()) +
                  "\"";
    const std::string lines = u.first_line == u.last_line ? "line " + std::to_string(u.first_line)
                                                          : "lines " + std::to_string(u.first_line) + " to " +
                                                                std::to_string(u.last_line);
    std::string text = "arg-1 `" + ShownText(path) + "' of function `" + command + "' ";
    if (u.closing)
        text += "holds " + std::to_string(u.length - static_cast<off_t>(u.instead.size())) + " bytes, from byte " +
                std::to_string(u.from) + " on, that an interrupted write left unfinished and that an interrupted "
                "repair of an earlier version was taking out of it; it is read as that repair would have left it, the "
                "lines after them in their place";
    else if (u.last)
        text += "ends in a write that has not finished (" + std::to_string(u.length) + " bytes, " + lines + curves +
                "), which is left out";
    else
        text += "holds " + std::to_string(u.length) + " bytes, " + lines + " (from byte " + std::to_string(u.from) +
                " on), that an interrupted write left unfinished" +
                (curves.empty() ? "" : " (" + curves.substr(2) + ")") +
                ", with lines added after them; those bytes are left out";
    WarningMsg(text.c_str());
}

}  // namespace

namespace {
// A text file holds no NUL byte; a binary one almost always does within
// its first block.  A stream that cannot go back (a pipe) is left unread.
bool looks_binary(std::FILE *f) {
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    char block[CURVE_FILE_LINE];
    size_t n = std::fread(block, 1, sizeof block, f);
    std::fseek(f, 0, SEEK_SET);
    return std::memchr(block, '\0', n) != nullptr;
}
}  // namespace

int read_curve_file(const char *path, const char *command) {
    // A lease another program holds while it cuts back the file's end is
    // waited for, said within seconds, as a writer waits.
    const int fd = safe_open_read(path, O_RDONLY | O_CLOEXEC);
    std::FILE *f = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (!f && fd >= 0) ::close(fd);
    if (!f) {
        ErrorMsgf("arg-1 `%s' of function `%s' cannot be opened for reading", path, command);
        return -1;
    }
    if (looks_binary(f)) {
        std::fclose(f);
        ErrorMsgf("arg-1 `%s' of function `%s' is not a curve text file", path, command);
        return -1;
    }
    // What appends that have not finished noted as their own is left out,
    // each stretch told; the lines after them are read.
    // A last line without its newline is told, unless it is what lies
    // before an unfinished write at the file's end.
    struct stat st;
    std::FILE *whole = nullptr;
    bool tell_unended = true;
    if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<SafeUnfinished> out = safe_unfinished_appends(path, fileno(f), st.st_size);
        if (!out.empty()) {
            if (std::FILE *part = open_without(fileno(f), st.st_size, out)) {
                for (const SafeUnfinished &u : out) report_unfinished(path, command, fileno(f), u);
                tell_unended = !out.back().last;
                whole = f;
                f = part;
            }
        }
    }
    int made = read_curve_stream(f, path, command, tell_unended);
    std::fclose(f);
    if (whole) std::fclose(whole);
    if (made == 0) {
        std::string text = "arg-1 `" + ShownText(path) + "' of function `" + command + "' holds no curves";
        WarningMsg(text.c_str());
    }
    return made;
}

namespace {
// Whether an errno is one that writing meets (a full disk, the file-size
// limit, a quota, the device), as making a new file may.
bool write_error(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO; }

void report_unwritten(const char *path, const char *command, int error) {
    ErrorMsgf("arg-1 `%s' of function `%s' could not be written (%s); the file is left as it was", path, command,
              std::strerror(error ? error : EIO));
}
}  // namespace

bool open_curve_file(SafeFile *file, const char *path, const char *command) {
    if (safe_open(file, path, 0666, SAFE_APPEND) == 0 && safe_stream(file)) return true;
    int error = errno;
    safe_abandon(file);
    if (error == ENOMEM) {
        report_unwritten(path, command, error);
        throw std::bad_alloc();
    }
    if (write_error(error))
        report_unwritten(path, command, error);
    else
        ErrorMsgf("arg-1 `%s' of function `%s' cannot be opened for writing: %s", path, command, std::strerror(error));
    return false;
}

namespace {
// A point's line: each value in the fewest digits that read back as the
// same double (what "%.17g" would keep, without the digits it need not).
std::size_t point_line(char *line, std::size_t size, double x, double y) {
    char *end = line + size;
    char *p = std::to_chars(line, end, x).ptr;
    *p++ = ' ';
    p = std::to_chars(p, end, y).ptr;
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}
}  // namespace

// The curves go to the end of the file itself, all of them in one write;
// an append that fails is cut off again, so a full disk leaves the file as
// it was.  The record is held in memory until then: memory that cannot be
// had stops it at once, and the save fails as a statement that runs out
// of memory does.
int write_curve_file(SafeFile *file, const char *path, const char *command, const int *indexes, int n) {
    std::FILE *f = safe_stream(file);
    // Two numbers, a blank and a newline: the longest a double takes is 24
    // characters ("-2.2250738585072014e-308").  The room for the longest
    // lines the curves may take is had at once, so that where it cannot
    // be had the save fails while the engine still has memory to go on.
    constexpr std::size_t LINE_MOST = 24 + 1 + 24 + 1;
    char line[64];
    std::size_t most = 0;
    for (int k = 0; k < n; ++k) {
        const Curve &c = dataset[indexes[k]];
        const std::size_t name = c.name && *c.name ? std::strlen(c.name) : std::strlen("curve");
        most += 2 + name + 1 + static_cast<std::size_t>(std::max(c.npts, 0)) * LINE_MOST + 1;
    }
    if (f && safe_reserve(file, most) != 0) f = nullptr;
    for (int k = 0; f && k < n && !std::ferror(f); ++k) {
        const Curve &c = dataset[indexes[k]];
        std::fputs("# ", f);
        std::fputs(c.name && *c.name ? c.name : "curve", f);  // as counted above
        std::fputc('\n', f);
        for (int i = 0; i < c.npts; ++i) {
            ::fwrite_unlocked(line, 1, point_line(line, sizeof line, c.xp[i], c.yp[i]), f);
            if (::ferror_unlocked(f)) break;
        }
        std::fputc('\n', f);
    }
    if (safe_commit(file) != 0) {
        const int error = errno;
        report_unwritten(path, command, error);
        if (error == ENOMEM) throw std::bad_alloc();
        return -1;
    }
    return 0;
}
