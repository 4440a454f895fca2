// What /proc says of a running process, for tests and benchmarks that
// watch an engine's size and reading.
#ifndef KVX_TESTS_SUPPORT_PROC_STATUS_H
#define KVX_TESTS_SUPPORT_PROC_STATUS_H

// A "Name:" field of a running process's /proc status in kB (VmRSS,
// VmHWM, VmSize ...), -1 when it cannot be read.
long kvx_status_kb(int pid, const char *field);
// The bytes a running process has read so far through read() and its
// kin, from the page cache or not ("rchar" of /proc/PID/io), -1 when it
// cannot be read.
long kvx_read_chars(int pid);

#endif
