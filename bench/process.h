// Programs that a benchmark runs as a whole process, timed from outside.
#ifndef KVX_BENCH_PROCESS_H
#define KVX_BENCH_PROCESS_H

#include <string>
#include <vector>

#include "tests/support/proc_status.h"   // kvx_status_kb, kvx_read_chars

// The directory of the benchmark program, where korvexx is built too.
std::string kvx_program_dir();

// Runs argv[0] with its arguments in dir, standard input and output on
// /dev/null, with env's NAME=VALUE settings added to the environment, and
// waits for it; true when it exited with 0.
bool kvx_run_program(const std::string &dir, const std::vector<std::string> &argv,
                     const std::vector<std::string> &env = {});

// A korvexx started in dir with the extra arguments, its standard input
// and output on pipes (to and from), its errors on /dev/null; pid < 0 when
// it could not be started.
struct KvxEngineProcess {
    int pid = -1, to = -1, from = -1;
};
KvxEngineProcess kvx_start_engine(const std::string &dir, const std::vector<std::string> &extra);

// Sends text to the engine and reads its output until the marker and the
// prompt after it; false when the engine stopped.  seen carries what was
// read past that prompt into the next exchange.
bool kvx_engine_exchange(const KvxEngineProcess &engine, const std::string &text, const std::string &marker,
                         std::string &seen);

// The peak resident size of a running process in bytes, -1 when it cannot
// be read.
long kvx_peak_resident_bytes(int pid);

// The CPU seconds a running process has taken so far, every thread's, in
// user and system time; -1 when they cannot be read.
double kvx_cpu_seconds(int pid);

// Asks the engine to quit (ends it when it no longer reads), closes its
// pipes and waits for it.
void kvx_end_engine(KvxEngineProcess &engine);

// A session of korvexx -nowin in dir running script, from a script file
// (session.kvx, which pauses at its end) or piped, timed from the
// engine's start to the prompt after its last statement; its peak
// resident size and CPU seconds then.  error says what went wrong; empty
// when nothing did.
struct KvxSessionRun {
    double seconds = -1, cpu = -1;
    long peak = -1;
    std::string error;
};
KvxSessionRun kvx_run_session(const std::string &dir, const std::string &script, bool piped);

// A peer's script run once in dir (argv, standard input on /dev/null, its
// output to out_path), timed from its start to its end, with its CPU
// seconds and peak resident size as the kernel counts them at its end.
// error is failed where it did not finish with 0.
KvxSessionRun kvx_run_peer(const std::string &dir, const std::vector<std::string> &argv, const std::string &out_path,
                           const std::string &failed);

#endif
