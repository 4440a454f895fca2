// The option parser: takes one option and its value out of the argument
// vector before the X Toolkit sees it.
#include "gui/shell/getarg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whole-text conversions: a value with trailing junk does not convert.
bool convert(char type, const char *value, void *result) {
    // result is written only once the value has converted, so a default the caller put there
    // survives every false return.
    char *end = nullptr;
    switch (type) {
    case 's': {
        // The whole argument: a path may hold blanks.
        if (!*value) return false;
        std::size_t n = std::strlen(value);
        char *copy = static_cast<char *>(std::malloc(n + 1));
        std::memcpy(copy, value, n);
        copy[n] = '\0';
        *static_cast<char **>(result) = copy;
        return true;
    }
    case 'i': {
        int v = 0;
        if (std::sscanf(value, "%d", &v) != 1) return false;
        *static_cast<int *>(result) = v;
        return true;
    }
    case 'f': {
        float v = std::strtof(value, &end);
        if (end == value) return false;
        *static_cast<float *>(result) = v;
        return true;
    }
    case 'd': {
        double v = std::strtod(value, &end);
        if (end == value) return false;
        *static_cast<double *>(result) = v;
        return true;
    }
    case 'c':
        if (!*value) return false;
        *static_cast<char *>(result) = value[0];
        return true;
    }
    return false;
}

// Each text is used as a printf format with the option's name as its one argument, so it must keep
// exactly one %s. The default branch serves 'c', the one other letter getarg lets through.
const char *expected_text(char type) {
    switch (type) {
    case 's': return "String expected for -%s.\n";
    case 'i': return "Integer expected for -%s.\n";
    case 'f': return "Float expected for -%s.\n";
    case 'd': return "Double expected for -%s.\n";
    default: return "Character expected for -%s.\n";
    }
}

}  // namespace

// Shifts the later pointers down one place and clears the last slot; an index outside 0 to *argc -
// 1 changes nothing. The strings themselves are not released.
void remove_argument(int *argc, char **argv, int index) {
    if (index < 0 || index >= *argc) return;
    for (int i = index; i + 1 < *argc; ++i) argv[i] = argv[i + 1];
    argv[*argc - 1] = nullptr;
    --*argc;
}

int getarg(void *result, int *argc, char **argv, const char *spec, int remove) {
    if (!spec || !*spec) {
        std::fputs("getarg: optstring is NULL or invalid.\n", stderr);
        return -1;
    }
    std::string name = spec;
    char type = 0;
    std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
        // "geometry:s" splits into the name geometry and the type s. A pattern that ends in the
        // colon gives type 0.
        type = colon + 1 < name.size() ? name[colon + 1] : '\0';
        name.erase(colon);
        if (name.empty()) {
            std::fputs("getarg: optstring is NULL or invalid.\n", stderr);
            return -1;
        }
        // The test for 0 has to come first: strchr also finds the terminating null of "cdfis", so
        // a missing type would pass as a known one.
        if (!type || !std::strchr("cdfis", type)) {
            std::fprintf(stderr, "getarg: Unknown option type '%c'.\n", type);
            return -1;
        }
    }

    int at = -1;
    for (int i = 1; i < *argc; ++i) {
        // The name must match whole, and the first match wins; a repeated option stays for another
        // call.
        if (argv[i] && argv[i][0] == '-' && name == argv[i] + 1) {
            at = i;
            break;
        }
    }
    if (at < 0) return 0;

    if (type) {
        if (at + 1 >= *argc || !argv[at + 1]) {
            std::fprintf(stderr, "Parameter not found for -%s.\n", name.c_str());
            return -2;
        }
        if (!convert(type, argv[at + 1], result)) {
            std::fprintf(stderr, expected_text(type), name.c_str());
            return -3;
        }
        // The value goes before the option: removing the option first would move the value down to
        // at, and at + 1 would then hit the next argument. With {korvex, -x, 5, -y}, entry 2 and
        // then entry 1 are dropped, leaving {korvex, -y} and *argc at 2.
        if (remove) remove_argument(argc, argv, at + 1);
    }
    if (remove) remove_argument(argc, argv, at);
    return 1;
}

int getarg_remove(void *result, int *argc, char **argv, const char *spec) {
    return getarg(result, argc, argv, spec, 1);
}

int getarg_keep(void *result, int *argc, char **argv, const char *spec) {
    return getarg(result, argc, argv, spec, 0);
}
