// Message output of the engine: every report to the user goes through these
// few functions.  Errors, warnings and fatal errors go to standard error,
// information lines to standard output; each class has a switch.
#ifndef KVX_ENGINE_MESSAGES_H
#define KVX_ENGINE_MESSAGES_H

#include <cstdarg>
#include <string>

// Formatted errors are cut to fit this buffer (terminator included).
constexpr int ERRORMSGF_BUFSIZE = 4096;

// Exit status of a fatal error.
constexpr int FATAL_EXIT_STATUS = 9;

// "Korvex Error: %s\n" on standard error, unless error output is off.
void ErrorMsg(const char *text);
// "Korvex Warning: %s\n" on standard error, unless warning output is off.
void WarningMsg(const char *text);
// "Korvex Fatal Error: %s\n" unless fatal output is off, then exit status 9
// without any clean-up but the undoing of unfinished writes (the files a
// save, an append or a display file was writing are left as they were).
// For exhausted memory and broken invariants only.
[[noreturn]] void FatalMsg(const char *text);
// The same from any thread, at once: the message written straight to
// standard error, unfinished writes undone, and the process ended without
// the exit's handlers, which another thread may be running or which may
// need memory that ran out.
[[noreturn]] void FatalMsgNow(const char *text);
// The fatal message of a failed allocation in the windows and plots.
extern const char *const MEMORY_FATAL;
// printf-style error; the result is cut at ERRORMSGF_BUFSIZE - 1 bytes (at
// a character's start).  The format must never come from the user; every
// %s argument is shown as ShownText shows it.
void ErrorMsgf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The text and a newline on standard output, unless information output is off.
void InfoMsg(const char *text);

// A command's messages: between MsgCommandBegin and the matching
// MsgCommandEnd an error or warning repeated word for word is printed once,
// so that a loop over zones or arguments cannot flood the output; at the
// end each such text is printed again, followed by " (N more like this)"
// with the number of repeats left out.  Commands run inside a command share
// the outer one's record.
void MsgCommandBegin();
void MsgCommandEnd();
// The two calls around one scope, however it is left.
struct MsgCommandScope {
    MsgCommandScope() { MsgCommandBegin(); }
    ~MsgCommandScope() { MsgCommandEnd(); }
    MsgCommandScope(const MsgCommandScope &) = delete;
    MsgCommandScope &operator=(const MsgCommandScope &) = delete;
};

// Switches the class "error", "warn" or "fatal" (exact names) on or off and
// returns the stored value (0 or 1); any other name changes nothing and
// gives -1.  Error output off also silences the data library's reports.
int SetMsgOutput(const char *class_name, int on);
void SetInfoOutput(int on);
int GetInfoOutput();

// Text that came from outside the engine's own code (names and titles in
// files, a file's information text, a simulation's names, file names),
// as the engine prints it: every character of the user's character set
// (UTF-8 above all) passes, while each control character and each byte
// that begins no character is shown as '?' (user_text_shown,
// common/user_text.h).  So such text can neither drive the terminal
// (escape sequences, a window's title) nor start a line of its own in what
// the front end reads.  Only what is printed changes: names are kept,
// compared and saved as they are.
std::string ShownText(const char *text);
// The same cut or padded with blanks to exactly width characters shown:
// a listing's column.
std::string ShownTextFit(const char *text, int width);
// printf-style text whose %s arguments are shown through ShownText, their
// width and precision counted in characters shown; the other conversions
// are printf's own.  The format must never come from the user.
std::string ShownFormat(const char *format, va_list ap);
std::string ShownFormatf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process at once with the status (streams are flushed).
[[noreturn]] void Terminate(int status);

#endif
