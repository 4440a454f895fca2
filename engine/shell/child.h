// The programs the engine starts and waits for: a shell's command line, a
// print command.
#ifndef KVX_ENGINE_CHILD_H
#define KVX_ENGINE_CHILD_H

// Runs start(arg) in a new process and waits for it to end, as system(3)
// does.  While the program runs, the engine ignores SIGINT and SIGQUIT, so
// that a Ctrl-C or Ctrl-\ typed at the terminal ends the program and not
// the engine; the program gets them as the engine got them at its start
// (at their defaults, or ignored when the engine was started so), and the
// signals the engine ignores for itself (SIGPIPE, SIGFPE) at their
// defaults.  start runs in the new process: it replaces it with the program
// (exec) or ends it with _exit; should it return, the process ends with
// status 127.  Standard output and error are flushed first.  The status as
// waitpid gives it, or -1 when no process could be started or waited for.
int RunChildAndWait(void (*start)(void *arg), void *arg);

#endif
