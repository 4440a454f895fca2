// The input stack, the log file and the prompt.
#include "engine/shell/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/shell/history.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "common/link_lines.h"

InputSource *InputStack = nullptr;

const char *const INPUT_NUL_MESSAGE = "Input line holds a NUL character (input ignored).";

const char *const VEZODURIVA_UNSET_MESSAGE =
    "You should set the VEZODURIVA environmental variable.  It names the directory "
    "where Korvex is installed; ask your Korvex support contact where that is.";

namespace {

void (*alias_expander)(std::string &line, size_t capacity) = nullptr;
LineBuffer stdin_buffer;   // descriptor 0, read through our own buffer
int log_fd = -1;
std::string log_path;      // the log's name, for the message of a failed write
bool log_failed = false;   // a failed write to the log was told
std::string log_unopened;  // why the log could not be opened, until that is told
int command_counter = 1;
int prompt_newline = 0;

// The log a previous run left in place of the new one, kept open for
// reading (or -1) until a script that names the log has replayed that run.
int previous_log_fd = -1;

void close_previous_log() {
    if (previous_log_fd >= 0) ::close(previous_log_fd);
    previous_log_fd = -1;
}

// Sources on the stack; of them, those that commands started (with an
// origin), which lie above the first stack_floor sources.
size_t stack_size = 0;
size_t fanout_sources = 0;
size_t stack_floor = 0;
// A refusal stopped the fan-out under way.
bool fanout_stopped = false;

void push(InputSource *src) {
    if (src->origin) {
        if (fanout_sources == 0) stack_floor = stack_size;
        ++fanout_sources;
    }
    ++stack_size;
    src->next = InputStack;
    InputStack = src;
}

// The record of a character given back, made once: giving one back takes
// no memory (the lexer gives back at most one before reading it again).
InputSource given_back;
bool given_back_used = false;

// The source of the line input_push_string pushed last, while it is on
// the stack.
const InputSource *pushed_line = nullptr;

// Closes a file source's file and frees the record.
void free_source(InputSource *src) {
    if (src == &given_back) {
        given_back.origin.reset();
        given_back_used = false;
        return;
    }
    if (src == pushed_line) pushed_line = nullptr;
    if (src->kind == INPUT_FILE && src->file) {
        linebuf_close(*src->file);
        delete src->file;
    }
    // The previous run's log has been read: the deleted file is let go.
    if (src->replay) close_previous_log();
    delete src;
}

// Removes the top source.
void pop() {
    InputSource *top = InputStack;
    if (!top) return;
    InputStack = top->next;
    --stack_size;
    if (top->origin) --fanout_sources;
    free_source(top);
}

// Where each statement being read and run comes from, the innermost last:
// none until its first character is read.
struct StatementOrigin {
    bool known = false;
    std::shared_ptr<const InputOrigin> origin;
};
std::vector<StatementOrigin> statements;
// Where the character read last came from.
std::shared_ptr<const InputOrigin> last_origin;

const std::shared_ptr<const InputOrigin> &running_origin() {
    static const std::shared_ptr<const InputOrigin> none;
    return statements.empty() ? none : statements.back().origin;
}

void note_read(const std::shared_ptr<const InputOrigin> &origin) {
    if (last_origin != origin) last_origin = origin;
    if (!statements.empty() && !statements.back().known) {
        statements.back().known = true;
        statements.back().origin = origin;
    }
}

void push_text(const char *text, const std::shared_ptr<const InputOrigin> &origin) {
    if (!text || !*text) return;
    std::unique_ptr<InputSource> src(new InputSource);
    src->kind = INPUT_STRING;
    src->text = text;
    src->origin = origin;
    push(src.release());
}

// 0, or -1 when not every byte could be written.
int write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Opens the log for writing from its start.  A symbolic link, or anything
// that is not a regular file, is refused: logging then stays off.  An
// existing log is not cut in place but replaced by a new file, its old
// contents kept open for a script that names the log; read in place, such
// a script would read what the run writes of it, for ever.
// Why it could not be opened goes to *why.
int open_log(const char *name, std::string *why) {
    close_previous_log();
    const char *const not_regular = "it is not a regular file";
    int old = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old >= 0) {
        struct stat st;
        if (::fstat(old, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(old);
            *why = not_regular;
            return -1;
        }
        if (::unlink(name) == 0) {
            ::fcntl(old, F_SETFL, ::fcntl(old, F_GETFL) & ~O_NONBLOCK);
            previous_log_fd = old;
        } else {
            ::close(old);  // cut in place below: its old contents are gone
        }
    }
    int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        *why = known && !S_ISREG(st.st_mode) ? not_regular : std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// 1 when the file of st is the log this run writes.
bool is_log_file(const struct stat &st) {
    struct stat log;
    return log_fd >= 0 && ::fstat(log_fd, &log) == 0 && log.st_dev == st.st_dev && log.st_ino == st.st_ino;
}

// A new reading of the previous run's log from its start, or -1.
int open_previous_log() {
    if (previous_log_fd < 0) return -1;
    std::string self = "/proc/self/fd/" + std::to_string(previous_log_fd);
    int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = ::fcntl(previous_log_fd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
    }
    return fd;
}

bool ends_with_continuation(const std::string &s) {
    size_t n = s.size();
    return (n >= 1 && s[n - 1] == '\\') || (n >= 2 && s[n - 2] == '\\' && s[n - 1] == '\n');
}

// One physical line appended to out: from standard input the whole line
// with exactly one newline at its end ("\n" at end of input); from a file
// the line as it stands, newline included when there is one (nothing at
// end of file).  A carriage return before the newline, or at the end of
// the input, is dropped, so that files with CRLF line ends read as any
// other.  A line that would make out longer than the input limit is read
// to its end and dropped (TooLong): out then keeps only that line's last
// bytes, so the caller can still follow a continuation.
// The file whose line is being read and the number of the line's first
// physical line, for the messages that refuse it.
InputSource *reading_file = nullptr;
long reading_first_line = 0;

// A refused line's message; a line of a file names the file and the line.
void refuse_line(const char *message) {
    if (reading_file)
        ErrorMsgf("%s, line %ld: %s", reading_file->name.c_str(), reading_first_line, message);
    else
        ErrorMsg(message);
}

LineRead read_physical(LineBuffer *stream, std::string &out) {
    if (reading_file) ++reading_file->lines;
    size_t before = out.size();
    size_t room = KVX_INPUT_LIMIT > before ? KVX_INPUT_LIMIT - before : 0;
    std::string tail;
    LineRead r = linebuf_read_line_max(*stream, out, room, tail);
    if (r == LineRead::TooLong) out = tail;
    size_t n = out.size();
    if (r != LineRead::End) {
        if (n >= 2 && out[n - 2] == '\r' && out[n - 1] == '\n')
            out.erase(n - 2, 1);
        else if (n >= 1 && out[n - 1] == '\r')
            out.pop_back();
    }
    if (stream == &stdin_buffer && (out.empty() || out.back() != '\n')) out += '\n';
    return r;
}

// Standard input on top: one typed line goes through history expansion and
// becomes a string source; its end pushes the end_of_stdin command.
void read_stdin_line() {
    std::string line;
    if (input_eof(&stdin_buffer) || input_read_line(line, &stdin_buffer) < 0) {
        pop();
        push_text("end_of_stdin\n", nullptr);
        return;
    }
    std::string expanded;
    int r = history_expand(line, expanded);
    if (r > 0) {
        std::fputs(expanded.c_str(), stdout);
    } else if (r < 0) {
        ErrorMsg("Bad history specification (input ignored).");
        expanded = "\n";
    }
    push_text(expanded.c_str(), nullptr);
    if (!expanded.empty() && expanded != "\n") {
        history_add(expanded.c_str(), command_counter);
        ++command_counter;
    }
}

}  // namespace

void input_init(const char *log_name) {
    while (InputStack) pop();
    fanout_stopped = false;
    log_close();
    close_previous_log();
    linebuf_attach(stdin_buffer, STDIN_FILENO, false);
    InputSource *src = new InputSource;
    src->kind = INPUT_STDIN;
    src->file = &stdin_buffer;
    src->echo = 1;
    push(src);
    log_unopened.clear();
    if (!log_name) return;
    log_fd = open_log(log_name, &log_unopened);
    log_path = log_name;
    log_failed = false;
    if (log_fd >= 0) {
        std::string first = std::string("# ") + log_name + "\n";
        log_write(first.c_str());
    }
}

void log_write(const char *text) {
    if (text) log_write(text, std::strlen(text));
}

// The log grows line by line where it is, so a failed write (a full disk)
// cannot be undone; it is told once, and logging goes on.
void log_write(const char *bytes, size_t n) {
    if (log_fd < 0 || !bytes || write_all(log_fd, bytes, n) == 0 || log_failed) return;
    log_failed = true;
    ErrorMsgf("Unable to write the log file \"%s\": %s.", log_path.c_str(), std::strerror(errno));
}

void report_unopened_log() {
    if (log_unopened.empty()) return;
    char dir[4096];
    if (!::getcwd(dir, sizeof dir)) std::snprintf(dir, sizeof dir, "the current directory");
    // The folder and the name are the user's: shown, never driving the
    // terminal or the front end.
    std::string text = "Unable to open the log file \"" + ShownText(log_path.c_str()) + "\" in " + ShownText(dir) +
                       ": " + log_unopened + ".  This run is not logged.";
    log_unopened.clear();
    WarningMsg(text.c_str());
}

void log_close() {
    if (log_fd >= 0) ::close(log_fd);
    log_fd = -1;
}

void input_push_string(const char *text) {
    push_text(text, running_origin());
    if (text && *text) pushed_line = InputStack;
}

void input_unget_char(int c) {
    if (c <= 0) return;
    char s[2] = {static_cast<char>(c), 0};
    if (given_back_used) {
        push_text(s, last_origin);
        return;
    }
    // One character stays within the string's own room.
    given_back.kind = INPUT_STRING;
    given_back.text.assign(s);
    given_back.pos = 0;
    given_back.origin = last_origin;
    given_back_used = true;
    push(&given_back);
}

void input_drop_pushed_line() {
    if (pushed_line) {
        while (InputStack && InputStack != pushed_line) pop();
        pop();
    } else if (InputStack == &given_back && given_back.text == "\n") {
        pop();
    }
}

namespace {

// Files being read now, one inside the other.
int script_depth() {
    int depth = 0;
    for (const InputSource *s = InputStack; s; s = s->next)
        if (s->kind == INPUT_FILE) ++depth;
    return depth;
}

void refuse_depth() { ErrorMsgf("(source) -- scripts nested deeper than %d levels.", KVX_SOURCE_DEPTH_MAX); }

std::shared_ptr<const InputOrigin> started(int kind, std::string key) {
    auto o = std::make_shared<InputOrigin>();
    o->kind = kind;
    o->key = std::move(key);
    o->parent = running_origin();
    return o;
}

// The script of an open descriptor, known by its file whatever its name.
std::string script_key(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::string();
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

InputSource *open_script(const char *name, int echo);

}  // namespace

void input_statement_begins(int outermost) {
    if (outermost && fanout_sources == 0) fanout_stopped = false;
    statements.emplace_back();
}

void input_statement_ends() {
    if (!statements.empty()) statements.pop_back();
}

int input_runs_beneath(int kind, const std::string &key) {
    int times = 0;
    for (const InputOrigin *o = running_origin().get(); o; o = o->parent.get())
        if (o->kind == kind && o->key == key) ++times;
    return times;
}

void input_stop_fanout() {
    fanout_stopped = true;
    while (InputStack && fanout_sources > 0 && stack_size > stack_floor) pop();
}

bool input_fanout_stopped() { return fanout_stopped; }

void input_push_command_text(const char *name, const char *text) {
    push_text(text, started(INPUT_STRING, name ? name : ""));
}

int input_source_script(const char *name, int echo) {
    if (fanout_stopped) return -1;
    InputSource *src = open_script(name, echo);
    if (!src) return -1;
    std::string key = script_key(src->file->fd);
    const bool recursion = input_runs_beneath(INPUT_FILE, key) >= INPUT_RECURSION_MAX;
    if (recursion || script_depth() >= KVX_SOURCE_DEPTH_MAX) {
        free_source(src);
        input_stop_fanout();
        if (recursion)
            ErrorMsgf("(source) -- %s sources itself more than %d levels deep.", name, INPUT_RECURSION_MAX);
        else
            refuse_depth();
        return -1;
    }
    src->origin = started(INPUT_FILE, std::move(key));
    push(src);
    return 0;
}

int input_source_file(const char *name, int echo) {
    if (!name || !*name) return -1;
    if (script_depth() >= KVX_SOURCE_DEPTH_MAX) {
        refuse_depth();
        return -1;
    }
    InputSource *src = open_script(name, echo);
    if (!src) return -1;
    push(src);
    return 0;
}

namespace {

// A file source for the script of that name, not yet pushed; none after
// an error message.
InputSource *open_script(const char *name, int echo) {
    if (!name || !*name) return nullptr;
    static const char *const stat_failed =
        "stat() call failed.  Something is wrong with this file, possibly its permissions.";
    std::string path = name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            ErrorMsg(stat_failed);
            return nullptr;
        }
        const char *home = std::getenv("VEZODURIVA");
        if (!home) {
            ErrorMsg(VEZODURIVA_UNSET_MESSAGE);
            return nullptr;
        }
        path = std::string(home) + "/aliases/" + name;
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                ErrorMsgf("Couldn't find file \"%s\" for sourcing.", name);
            else
                ErrorMsg(stat_failed);
            return nullptr;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        ErrorMsgf("%s is a directory.  You must specify a file name.", name);
        return nullptr;
    }
    int fd = -1;
    bool replay = false;
    if (is_log_file(st)) {
        fd = open_previous_log();
        replay = fd >= 0;
        if (fd < 0) {
            ErrorMsgf("%s is the log this run is writing; it cannot be read as a script.", name);
            return nullptr;
        }
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        ErrorMsgf("%s lacks read permission.", name);
        return nullptr;
    }
    InputSource *src = new InputSource;
    src->kind = INPUT_FILE;
    src->file = new LineBuffer;
    linebuf_attach(*src->file, fd, true);
    src->echo = echo;
    src->replay = replay;
    src->name = name;
    return src;
}

}  // namespace

int input_next_char() {
    while (InputStack) {
        InputSource *top = InputStack;
        switch (top->kind) {
        case INPUT_STRING: {
            unsigned char c = top->pos < top->text.size()
                                  ? static_cast<unsigned char>(top->text[top->pos])
                                  : 0;
            // A NUL ends the text as it would end a C string.
            if (c == 0) {
                pop();
                continue;
            }
            note_read(top->origin);
            if (++top->pos >= top->text.size()) pop();
            return c;
        }
        case INPUT_FILE: {
            if (input_eof(top->file)) {
                pop();
                continue;
            }
            std::string line;
            reading_file = top;
            reading_first_line = top->lines + 1;
            int n = input_read_line(line, top->file);
            reading_file = nullptr;
            if (n >= 0) push_text(line.c_str(), top->origin);
            continue;
        }
        default:
            read_stdin_line();
            continue;
        }
    }
    return -1;
}

int input_ready() {
    return InputStack && (InputStack->kind == INPUT_STRING || InputStack->kind == INPUT_FILE);
}

int input_stdin_pending() {
    return InputStack && InputStack->kind == INPUT_STDIN && linebuf_line_ready(stdin_buffer);
}

void input_prompt() {
    if (!InputStack || InputStack->kind != INPUT_STDIN) return;
    std::printf("%d-> ", command_counter);
    if (prompt_newline) std::fputs("\n", stdout);
    std::fflush(stdout);
}

void input_pause() {
    std::fputs("\tPress RETURN to continue.\n", stdout);
    std::printf("%d-> ", command_counter);
    if (prompt_newline) std::fputs("\n", stdout);
    std::fflush(stdout);
    linebuf_getc(stdin_buffer);
}

void input_set_prompt_newline(int on) { prompt_newline = on != 0; }

int input_command_number() { return command_counter; }

int input_eof(const LineBuffer *stream) { return stream && linebuf_eof(*stream); }

int input_read_line(std::string &line, LineBuffer *stream) {
    line.clear();
    bool fits = read_physical(stream, line) != LineRead::TooLong;
    while (ends_with_continuation(line)) {
        line.erase(line.size() - (line.back() == '\n' ? 2 : 1));
        LineRead r = read_physical(stream, line);
        if (r == LineRead::TooLong) fits = false;
        if (r == LineRead::End) break;
    }
    if (line.empty()) return -1;
    // A refused line becomes an empty statement: it still ends what came
    // before it and, typed at the prompt, gives one prompt back.
    if (!fits) {
        char text[80];
        std::snprintf(text, sizeof text, "Input line longer than %zu bytes (input ignored).", KVX_INPUT_LIMIT);
        refuse_line(text);
        line = "\n";
        return 1;
    }
    bool echo = InputStack && InputStack->echo;
    if (echo) {
        // Every logged line ends with its newline, so that the log replays
        // line for line; a NUL byte is logged as it came.
        log_write(line.data(), line.size());
        if (line.back() != '\n') log_write("\n");
    }
    if (line.find('\0') != std::string::npos) {
        refuse_line(INPUT_NUL_MESSAGE);
        line = "\n";
        return 1;
    }
    input_strip_comment(line);
    if (alias_expander) alias_expander(line, line.size() + INPUT_ALIAS_GROWTH);
    return line.empty() ? -1 : static_cast<int>(line.size());
}

void input_set_alias_expander(void (*expand)(std::string &line, size_t capacity)) { alias_expander = expand; }

void input_strip_comment(std::string &line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\') {
            ++i;  // an escaped character, `\"` above all, is part of the string
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            line.resize(i);
            line += '\n';
            return;
        }
    }
}
