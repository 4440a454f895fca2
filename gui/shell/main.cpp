// korvex: the Motif front end of korvexx.
#include "common/install_dir.h"
#include "gui/shell/korvex.h"

int main(int argc, char **argv) {
    kvx_default_install_dir();
    return korvex_main(argc, argv);
}
