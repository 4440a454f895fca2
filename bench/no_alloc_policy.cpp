// Loaded into korvexx by the session benchmarks (LD_PRELOAD) to undo the
// engine's allocation policy: its calls of mallopt change nothing, so the
// C library keeps its own bounds, as a program without a policy runs.
extern "C" int mallopt(int, int) { return 1; }
