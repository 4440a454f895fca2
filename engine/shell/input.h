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
#include <memory>
#include <string>

#include "engine/shell/linebuf.h"

enum InputKind {
    INPUT_STRING = 1,
    INPUT_FILE = 2,
    INPUT_STDIN = 3,
};

// What started a source: a command alias (its name) or a sourced script
// (its file), and, through parent, what started the statement that
// started it.  Sources typed or given at start have none.
struct InputOrigin {
    int kind = INPUT_STRING;   // INPUT_STRING: a command alias; INPUT_FILE: a script
    std::string key;           // the alias's name, or the script's device and inode
    std::shared_ptr<const InputOrigin> parent;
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
    // What started it; none for input typed or given at start.  The lines
    // of a file, and the characters given back, keep their source's.
    std::shared_ptr<const InputOrigin> origin;
    InputSource *next = nullptr;// the source below
};

// The top source; none once standard input has ended and been used up.
extern InputSource *InputStack;

// Scripts read from scripts: the deepest nesting of files being sourced.
constexpr int KVX_SOURCE_DEPTH_MAX = 100;
// A command alias or a script runs beneath itself (started by a statement
// that it started, at any remove) at most this many levels deep.
constexpr int INPUT_RECURSION_MAX = 100;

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

// A text pushed belongs to the statement running (and to the fan-out it
// is part of).  Nothing for an empty text.
void input_push_string(const char *text);
// The character read last given back, from where it came; nothing for 0 or -1.
// Takes no memory.
void input_unget_char(int c);
// Drops what is left to read of the text input_push_string pushed last,
// which holds one line ending with its newline, taking no memory: the
// characters of it given back with it, and its newline when that was read
// and given back.  For a line that was being read when memory ran out,
// after the reader's look-ahead is forgotten; the reader never looks past
// the line's end.
void input_drop_pushed_line();
// Pushes a file to read, looking in $VEZODURIVA/aliases/ for a name that
// does not exist; 0, or -1 after an error message.
int input_source_file(const char *name, int echo);

// Fan-outs.  A command alias runs a statement that may call aliases, and a
// sourced script may source scripts.  A statement that begins when no
// input that commands started is waiting starts a fan-out: it and all it
// started, until that input is used up.  Work that starts itself again
// without end is refused by its depth, never by its length: an alias or a
// script that already runs beneath the statement starting it
// INPUT_RECURSION_MAX times is refused, as are aliases nested
// ALIAS_MAX_DEPTH deep and scripts nested KVX_SOURCE_DEPTH_MAX deep.  A
// refusal stops the whole fan-out: what it left to read is dropped, and
// nothing more starts until its outermost statement has ended.

// The statement runner, round each statement read (those run inside
// another included); outermost is 1 for one that no other holds.  The
// first character read after the beginning tells where the statement
// comes from.
void input_statement_begins(int outermost);
void input_statement_ends();
// The times the alias (kind INPUT_STRING) or script (INPUT_FILE) of key
// already runs beneath the statement now running.
int input_runs_beneath(int kind, const std::string &key);
// Stops the fan-out under way: drops what it left to read.  The caller
// tells why, once: this is called only while the fan-out goes on.
void input_stop_fanout();
// A stopped fan-out refuses every further alias and script, silently.
bool input_fanout_stopped();
// The statement of the command alias `name` (a call from the statement now
// running), pushed as input_push_string does.
void input_push_command_text(const char *name, const char *text);
// The source command: input_source_file unless the fan-out is stopped, or
// the script is refused by its nesting or by its recursion (told here; the
// fan-out stops).  0, or -1.
int input_source_script(const char *name, int echo);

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
