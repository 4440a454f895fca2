/*
 * Scans a process's /proc text for one label and returns its number, or -1.
 */
#include "tests/support/proc_status.h"

#include <cstdlib>
#include <fstream>
#include <string>

long kvx_status_kb(int pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon stops a field matching a longer name.
    const std::string name = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return -1;
}

long kvx_read_chars(int pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value;
    // A file that did not open fails the first read, giving -1.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}
