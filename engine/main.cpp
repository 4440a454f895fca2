// korvexx: the engine.
#include "engine/program/mainloop.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/program/layers.h"
#include "engine/program/startup.h"
#include "common/install_dir.h"

// Initialize gets the address of argc, so the test for a file to open uses the count it leaves
// behind.
int main(int argc, char **argv) {
    InstallLayers();
    kvx_default_install_dir();
    Initialize(&argc, argv);
    if (argc > 1) Open(argv[1]);
    MainLoop();
}
