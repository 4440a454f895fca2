// korvexx: the engine.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-version") == 0) {
            std::fprintf(stderr, "korvexx version 4.1.1\n");
            return 0;
        }
    }
    return 0;
}
