// Powerwall settings of the powerwall command.  The powerwall display
// itself is never opened, so nothing is posted on its tiles.
#include "engine/shell/messages.h"
#include "engine/windows/windows_internal.h"
#include "ruv/ruv.h"

namespace {

constexpr int LAYOUTS = 6;

int layout = 1;
int tile = 1;
int window_tile[MAX_WINDOWS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int follow = 1;
int replot = 0;

}  // namespace

int GetPowerwallOpen() { return 0; }

int PostDisplayToPowerwall(int slot, int)
{
    // A window goes up on its tile only while the wall is open.
    if (!GetPowerwallOpen() || !DisplayHasWorkstation(slot))
        return -1;
    PPowerwallBeginTile(GetPowerwallWindowTile(slot));
    PPowerwallEndTile(GetPowerwallWindowTile(slot));
    return 0;
}

int SetPowerwallLayout(int value)
{
    if (GetPowerwallOpen()) {
        ErrorMsg("Layout cannot be changed once opened.");
        return -1;
    }
    if (value < 1 || value > LAYOUTS) {
        ErrorMsg("Invalid Layout mode. Layout must be a value from 1 to 6.");
        return -1;
    }
    layout = value;
    PPowerwallSetLayout(value);
    for (int &t : window_tile)
        t = 1;
    return 0;
}

int GetPowerwallLayout() { return layout; }

int SetPowerwallTile(int value)
{
    tile = value >= 1 && value <= layout ? value : 1;
    PSetActiveWorkstation(tile);
    return tile;
}

int GetPowerwallTile() { return tile; }

int MapWindowToPowerwallTile(int window)
{
    if (window < 1 || window > MAX_WINDOWS)
        return -1;
    window_tile[window - 1] = tile;
    return 0;
}

int GetPowerwallWindowTile(int window)
{
    return window >= 1 && window <= MAX_WINDOWS ? window_tile[window - 1] : 0;
}

void SetPowerwallFollow(int flag) { follow = flag; }
int GetPowerwallFollow() { return follow; }
void SetPowerwallReplot(int flag) { replot = flag; }
int GetPowerwallReplot() { return replot; }
