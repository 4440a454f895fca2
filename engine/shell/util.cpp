// Small utilities shared by the engine's subsystems.
#include "engine/shell/util.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Collects largely independent helpers for random numbers, file names, array scans and number
// text. The number formatters work by trial: they print a form, read it back with strtod and print
// again when the value did not survive. expand_home turns a leading tilde into a home folder
// through HOME or the password database. Failure shows in the result, as -1, null, an empty string
// or the unchanged input.
double rand_range(double a, double b) {
    // The first rand() supplies bits 15 to 29 and the second bits 0 to 14, so r is at most (2^30 -
    // 1) / 2^30 and stays below 1.
    long hi = (static_cast<long>(std::rand()) << 15) & 0x3FFFFFFFL;
    long lo = static_cast<long>(std::rand()) & 0x7FFFL;
    double r = static_cast<double>(hi | lo) / 1073741824.0;  // 2^30
    return a + r * (b - a);
}

int list_directory(const char *directory, const char *pattern, std::vector<std::string> &names) {
    names.clear();
    std::string path;
    if (directory && *directory) path = std::string(directory) + "/";
    if (pattern) path += pattern;
    glob_t g;
    std::memset(&g, 0, sizeof g);
    int r = ::glob(path.c_str(), GLOB_TILDE | GLOB_BRACE, nullptr, &g);
    if (r == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) names.emplace_back(g.gl_pathv[i]);
    }
    globfree(&g);
    return names.empty() ? -1 : static_cast<int>(names.size());
}

int byte_copy(const void *source, void *destination, int length) {
    // memmove lets the two ranges overlap; a length of 0 or less copies nothing but is still
    // returned.
    if (length > 0) std::memmove(destination, source, static_cast<size_t>(length));
    return length;
}

void *byte_dup(const void *source, int size) {
    if (size <= 0 || !source) return nullptr;
    void *p = std::malloc(static_cast<size_t>(size));
    if (p) std::memcpy(p, source, static_cast<size_t>(size));
    return p;
}

int new_struct_id() {
    static int last = 0;
    return ++last;
}

float abs_float(float x) { return std::fabs(x); }

int float_min_index(const float *values, int n) {
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] < values[best]) best = i;
    return best;
}

int float_max_index(const float *values, int n) {
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[best]) best = i;
    return best;
}

namespace {
template <typename T>
int minmax(const T *values, int n, T *min, T *max) {
    if (!values || n < 1) return -1;
    T lo = values[0], hi = values[0];
    for (int i = 1; i < n; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    if (min) *min = lo;
    if (max) *max = hi;
    return 0;
}
}  // namespace

int minmax_int(const int *values, int n, int *min, int *max) { return minmax(values, n, min, max); }
int minmax_float(const float *values, int n, float *min, float *max) { return minmax(values, n, min, max); }
int minmax_double(const double *values, int n, double *min, double *max) {
    return minmax(values, n, min, max);
}

int int_index(const int *values, int key, int n) {
    if (!values) return -1;
    for (int i = 0; i < n; ++i)
        if (values[i] == key) return i;
    return -1;
}

int file_readable(const char *path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && ::access(path, R_OK) == 0;
}

int file_exists(const char *path) {
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

const char *not_regular_file(const char *path) {
    struct stat st;
    // stat follows links, so a link is judged by its target, and a dangling one gives null like a
    // missing name.
    if (!path || ::stat(path, &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "something else";
}

std::string command_number(double value)
{
    char text[64];
    // A value of 1e-7 prints as 0.000000 and reads back as 0, so it is printed again as 1e-07;
    // nine significant digits are enough to identify a float.
    std::snprintf(text, sizeof text, "%f", value);
    // The command reader takes the text as a double and keeps a float.
    if (static_cast<float>(std::strtod(text, nullptr)) != static_cast<float>(value))
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

namespace {

bool reads_back(const char *text, double value, double origin)
{
    const double back = std::strtod(text, nullptr);
    if (static_cast<float>(back - origin) == static_cast<float>(value - origin))
        return true;
    // A value at the origin has offset 0, which a text matches above only by reading back almost
    // exactly; this relative tolerance accepts a few units of double precision instead.
    return std::fabs(back - value) <= 4 * DBL_EPSILON * std::fabs(value);
}

}  // namespace

std::string world_number(double value, double origin, bool general)
{
    // With value 1000.0000001 and origin 1000, "%f" gives 1000.000000 and loses the offset, so the
    // digits climb to 11, where the text reads back as the value.
    char text[64];
    if (general)
        std::snprintf(text, sizeof text, "%g", value);
    else
        std::snprintf(text, sizeof text, "%f", value);
    // A NaN never compares equal to itself and would run through all 17 precisions for nothing.
    if (!std::isfinite(value))
        return text;
    // The fewest digits that do.
    for (int digits = 1; digits <= 17 && !reads_back(text, value, origin); ++digits)
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string exact_number(double value, bool general)
{
    char text[64];
    std::snprintf(text, sizeof text, general ? "%g" : "%f", value);
    // Each pass tests the text of the pass before: 0.0000125 fails as "%f", then with one and two
    // digits, and stops at 1.25e-05. Seventeen digits identify a double, so the last try needs no
    // test.
    for (int digits = 1; digits <= 17 && std::isfinite(value) && std::strtod(text, nullptr) != value; ++digits)
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string str_printf(const char *format, ...)
{
    va_list ap, again;
    va_start(ap, format);
    // The measuring call uses up ap, so the writing call needs a copy of its own.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

namespace {

// The home folder in a password entry found by lookup (getpwnam_r or
// getpwuid_r with their key bound), or "".
template <typename Lookup>
std::string passwd_home(Lookup lookup) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd entry, *found = nullptr;
    if (lookup(&entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return std::string();
    // pw_dir points into buf, so it must become a string before buf is destroyed.
    return found->pw_dir;
}

}  // namespace

std::string expand_home(const char *path) {
    if (!path) return std::string();
    if (path[0] != '~') return path;
    // For ~bob/data the user is bob and rest is /data; for ~ alone the user is empty and rest is
    // null.
    const char *rest = std::strchr(path, '/');
    std::string user(path + 1, rest ? static_cast<size_t>(rest - path - 1) : std::strlen(path + 1));
    std::string home;
    if (user.empty()) {
        const char *env = std::getenv("HOME");
        if (env && *env)
            home = env;
        else
            home = passwd_home([](struct passwd *e, char *b, size_t n, struct passwd **r) {
                return ::getpwuid_r(::getuid(), e, b, n, r);
            });
    } else {
        home = passwd_home([&](struct passwd *e, char *b, size_t n, struct passwd **r) {
            return ::getpwnam_r(user.c_str(), e, b, n, r);
        });
    }
    if (home.empty()) return path;
    return home + (rest ? rest : "");
}
