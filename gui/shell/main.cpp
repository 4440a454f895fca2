// korvex: the Motif front end of korvexx.
#include "gui/shell/korvex.h"

int main(int argc, char **argv) { return korvex_main(argc, argv); }
