// Starting the programs the engine runs: a shell's command line, the curve
// command unix, a print command.  A program finds every signal as the
// engine found it when it started: what the engine ignores or catches for
// itself is at its default, a signal the engine was started to ignore (as
// nohup starts it) stays ignored, and no signal is blocked.  The new
// process is made without a copy of the engine's memory (posix_spawn), so
// that a large engine starts it where the system does not overcommit
// memory, and nothing of the engine's runs in it before the program.
#ifndef KVX_COMMON_SPAWN_PROGRAM_H
#define KVX_COMMON_SPAWN_PROGRAM_H

#include <spawn.h>
#include <sys/types.h>

// Starts the program path with the arguments argv (argv[0] its name, ended
// by a null); with search set, a path without a slash is found on PATH, as
// execvp finds it.  `actions` (or none) arranges the new process's
// descriptors.  0 with *pid set, or the error number (ENOENT: there is no
// such program).
int SpawnProgram(pid_t *pid, const char *path, char *const argv[], bool search,
                 const posix_spawn_file_actions_t *actions);

#endif
