// korvex: the Motif front end.  It only reports its version until the
// front end's windows and engine link are built.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-version") == 0) {
            std::fprintf(stderr, "korvex version 4.1.1\n");
            return 0;
        }
    }
    std::fprintf(stderr, "korvex: the graphical front end is not available in this build\n");
    return 1;
}
