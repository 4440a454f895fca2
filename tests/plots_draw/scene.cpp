/*
 * Drives one off-screen window for the drawing tests. The first start() opens the graphics
 * library, the workstation and the displays; every call then empties the window and posts its
 * frame again, so all tests of a process share one setup. open_sample() goes through start(), the
 * plot functions write their settings into the window's options before calling Plot(), and save()
 * redraws before it writes the image.
 */
#include "tests/plots_draw/scene.h"

#include <cstring>

#include "brek/brek.h"
#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace scene {

namespace {
bool started = false;
constexpr int SLOT = 0, WS = 1;

void set_name(char *field, const char *name)
{
    // strncpy adds no terminator when the name fills the field, so the last byte is set by hand;
    // longer names are cut to NAME_LEN - 1 characters.
    std::strncpy(field, name, NAME_LEN - 1);
    field[NAME_LEN - 1] = '\0';
}
}  // namespace

void start()
{
    if (!started) {
        DBForceSingle(1);   // as the engine reads data
        POpenPhigs(nullptr, 0, nullptr);
        PSetWorkstationAttr(WS, -1, -1, WIDTH, HEIGHT, "plots");
        POpenWorkstation(WS, nullptr, RUV_DRIVER_OFFSCREEN);
        InitDisplays();
        ColorSymInit();
        started = true;
    }
    winset(SLOT);
    clear(SLOT);
    ResetPlotOptions(SLOT);
    PPostStruct(WS, GetFrameRootStruct(SLOT), 1.0);
    SetWindowColorTable(SLOT);
}

std::string sample(const std::string &file) { return std::string(KVX_BINARY_DIR) + "/samples/" + file; }

bool open_sample(const std::string &file, const char *dir)
{
    start();
    if (Open(sample(file).c_str()) != 0)
        return false;
    return !dir || SetWindowDBDir(SLOT, dir) == 0;
}

int plot_pc(const char *var, int zonal, int lit)
{
    PcOptions &o = GetDisplayState(SLOT)->options.pc;
    set_name(o.var, var);
    o.type = zonal ? KW_PC_ZONE : KW_PC_ZONESMOOTH;
    o.lit = lit;
    return Plot(KW_PC);
}

int plot_mesh(const char *mesh)
{
    set_name(GetDisplayState(SLOT)->options.mesh.var, mesh);
    return Plot(KW_MESH);
}

int save(const std::string &stem)
{
    UpdateDisplay(SLOT);
    return PSaveWorkstationImage(WS, stem.c_str(), "ppm", "");
}

}  // namespace scene
