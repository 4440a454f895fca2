// Programs that a benchmark runs as a whole process, timed from outside.
#ifndef KVX_BENCH_PROCESS_H
#define KVX_BENCH_PROCESS_H

#include <string>
#include <vector>

// The directory of the benchmark program, where korvexx is built too.
std::string kvx_program_dir();

// Runs argv[0] with its arguments in dir, standard input and output on
// /dev/null, with env's NAME=VALUE settings added to the environment, and
// waits for it; true when it exited with 0.
bool kvx_run_program(const std::string &dir, const std::vector<std::string> &argv,
                     const std::vector<std::string> &env = {});

#endif
