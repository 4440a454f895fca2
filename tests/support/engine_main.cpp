// The main of the engine's test programs: the layers are wired as the
// engine's own start wires them, then the tests run.
#include <gmock/gmock.h>

#include "engine/program/layers.h"

int main(int argc, char **argv)
{
    InstallLayers();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
