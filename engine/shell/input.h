// The stack of input sources that the command language is read from, the
// engine's log file and the prompt.
//
// Standard input is at the bottom; above it come files being sourced and
// texts the engine pushes itself.  The top source is read first; a used-up
// source is removed and reading goes on with the one below, so sources are
// read in the reverse order of pushing.  Every line taken from a file or
// from standard input is logged (when its source echoes), has its comment
// cut and its word aliases expanded; lines typed on standard input also go
// through history expansion and into the history.
#ifndef KVX_ENGINE_INPUT_H
#define KVX_ENGINE_INPUT_H

#include <cstddef>
#include <string>

#include "engine/shell/linebuf.h"

enum InputKind {
    INPUT_STRING = 1,
    INPUT_FILE = 2,
    INPUT_STDIN = 3,
};

struct InputSource {
    int kind = INPUT_STRING;    // InputKind
    LineBuffer *file = nullptr; // the open file (kind 2) or standard input (kind 3)
    int echo = 0;               // 1: lines read from this source go to the log file
    std::string text;           // the string's own copy (kind 1)
    size_t pos = 0;             // index of the next character of text (kind 1)
    bool replay = false;        // reads the previous run's log (kind 2)
    std::string name;           // the file's name as given, for messages (kind 2)
    long lines = 0;             // physical lines read so far (kind 2)
    bool by_command = false;    // a command alias's statement or a sourced script
    InputSource *next = nullptr;// the source below
};

// The top source; none once standard input has ended and been used up.
extern InputSource *InputStack;

// Scripts read from scripts: the deepest nesting of files being sourced.
constexpr int KVX_SOURCE_DEPTH_MAX = 100;
// Scripts that one statement may start, those they start included.
constexpr long KVX_SOURCE_FANOUT_MAX = 10000;

// Name of the engine's log file, created in the current directory.
constexpr const char *KORVEX_LOG_NAME = "%korvex.log";

// Lines that start-up pushes before a script so that a last line without a
// newline still ends its statement.
constexpr const char *INPUT_SCRIPT_SEPARATOR = "\n";

// Makes standard input (descriptor 0, echo on) the whole stack and opens the
// log file (none when log_name is null) without following a symbolic link.
// A second call starts over: sources and log are dropped first.
void input_init(const char *log_name);

// Tells once, as a warning, that the log file could not be opened (it is
// not a regular file, the directory may not be written): the run goes on
// without a log.  Nothing when it was opened.
void report_unopened_log();

// The log file: text appended unchanged, written at once.
void log_write(const char *text);
void log_write(const char *bytes, size_t n);
void log_close();

void input_push_string(const char *text);   // nothing for an empty text
void input_unget_char(int c);               // nothing for 0 or -1
// Pushes a file to read, looking in $VEZODURIVA/aliases/ for a name that
// does not exist; 0, or -1 after an error message.
int input_source_file(const char *name, int echo);

// Fan-outs.  A command alias runs a statement that may call aliases, and a
// sourced script may source scripts: one statement can start work without
// end.  A statement that begins while none of the alias statements that
// commands pushed is waiting starts a new fan-out of aliases; one that
// begins while none of the scripts they pushed is open, a new fan-out of
// scripts.  Everything read until that input is used up belongs to the
// fan-out, however many top-level statements it makes.  Each kind of work
// is bounded per fan-out, and only its first refusal is told.
void input_statement_begins();  // the statement runner, as an outermost statement begins
// The statement of a command alias, pushed as input_push_string does.
void input_push_command_text(const char *text);
// The source command: input_source_file within the fan-out's bounds of
// nesting (KVX_SOURCE_DEPTH_MAX) and of scripts (KVX_SOURCE_FANOUT_MAX);
// once either is passed, every further script of the fan-out is refused
// without a word.  0, or -1.
int input_source_script(const char *name, int echo);

// The count of one kind of work within the fan-out under way of the
// sources of `kind` (INPUT_STRING: alias statements, INPUT_FILE: scripts).
class FanoutBudget {
public:
    FanoutBudget(int kind, long limit) : kind_(kind), limit_(limit) {}
    // Counts one more piece of work: false when it passes the limit, or a
    // refusal was made before in this fan-out.
    bool take();
    // Marks the fan-out refused: true the first time, when the refusal is
    // to be told.
    bool refuse();

private:
    void follow();  // starts the count over in a new fan-out
    int kind_;
    long limit_;
    long fanout_ = -1;
    long used_ = 0;
    bool refused_ = false;
};

// The next character (0-255) of the input, or -1 when the stack is empty.
int input_next_char();
// 1 when the top source is a string or a file: input that needs no wait.
int input_ready();
// 1 when the top source is standard input and a whole line (or its end) is
// already buffered, so reading it would not wait.
int input_stdin_pending();

// "%d-> " with the command counter when the top source is standard input,
// then "\n" with the -n switch.
void input_prompt();
// The pause command's wait for RETURN.
void input_pause();
void input_set_prompt_newline(int on);
// The command counter: shown in the prompt and numbering the history.
int input_command_number();

// Reads one logical line (continuation lines joined) from a file or from
// standard input into line; logs it when the top source echoes, cuts its
// comment and expands word aliases.  The length, or -1 when it is empty.
int input_read_line(std::string &line, LineBuffer *stream);
int input_eof(const LineBuffer *stream);
// Ends the line at the first '#' outside double quotes, with a newline.
void input_strip_comment(std::string &line);
// What expands a line's word aliases (the language's aliases install it):
// in place, the result with its NUL fitting capacity bytes.  Without one
// lines keep their words.
void input_set_alias_expander(void (*expand)(std::string &line, size_t capacity));

// Word-alias expansion may make a line longer by at most this many bytes.
constexpr size_t INPUT_ALIAS_GROWTH = 1024;

// Refusal of an input line holding a NUL byte; the line then runs as an
// empty statement.  A line longer than KVX_INPUT_LIMIT is refused the same
// way, with a message naming the limit.
extern const char *const INPUT_NUL_MESSAGE;

// Start of the message for an unset installation directory.
extern const char *const VEZODURIVA_UNSET_MESSAGE;

#endif
