// The programs the engine starts and waits for: a shell's command line, a
// print command.
#ifndef KVX_ENGINE_CHILD_H
#define KVX_ENGINE_CHILD_H

// Runs the program path with the arguments argv (argv[0] its name, ended
// by a null) in a new process and waits for it to end, as system(3) does;
// with search set, a path without a slash is found on PATH, as execvp
// finds it.  While the program runs, the engine ignores SIGINT and
// SIGQUIT, so that a Ctrl-C or Ctrl-\ typed at the terminal ends the
// program and not the engine.  The program finds every signal as the
// engine found it when it started: what the engine ignores or catches for
// itself is at its default, a signal the engine was started to ignore (as
// nohup starts it) stays ignored, and no signal is blocked.  The new
// process is made without a copy of the engine's memory (posix_spawn), so
// that a large engine starts it where the system does not overcommit
// memory, and it runs nothing of the engine's before the program.
// Standard output and error are flushed first.  The status as waitpid
// gives it, or -1 with errno set when the program could not be started
// (ENOENT: there is no such program) or waited for.
int RunProgramAndWait(const char *path, char *const argv[], bool search);

#endif
