// The installation directory a program belongs to.
#include "common/install_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

std::string kvx_own_program_dir() {
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return "";
    // readlink writes no terminating NUL, so the length it returned bounds the string.
    std::string exe(path.data(), static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::string kvx_own_install_dir() {
    std::string bin = kvx_own_program_dir();
    std::size_t slash = bin.rfind('/');
    // An empty program directory, from a failed readlink or a program directly under the root, has
    // no slash either and ends here.
    if (slash == std::string::npos) return "";
    // For /bin the slash is at 0, where substr would give an empty name, so the root stays "/".
    std::string dir = slash == 0 ? "/" : bin.substr(0, slash);
    struct stat st;
    if (stat((dir + "/aliases").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return dir;
}

void kvx_default_install_dir() {
    if (std::getenv("VEZODURIVA")) return;
    std::string dir = kvx_own_install_dir();
    if (!dir.empty()) setenv("VEZODURIVA", dir.c_str(), 0);
}
