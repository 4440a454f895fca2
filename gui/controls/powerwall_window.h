// The powerwall window: a wall of up to six tiles in one of six layouts,
// onto which the engine's windows 1 to 16 are mapped by dragging their
// tokens (mouse button 2) from a tray onto the tiles of a picture of the
// wall.  Apply checks that the wall's configuration file exists and sends
// the engine "powerwall" lines for what changed since the last send.
#ifndef KVX_GUI_POWERWALL_WINDOW_H
#define KVX_GUI_POWERWALL_WINDOW_H

#include <X11/Intrinsic.h>

constexpr int POWERWALL_LAYOUTS = 6;
constexpr int POWERWALL_TOKENS = 17;   // windows 1..16, then the follow token
constexpr int POWERWALL_FOLLOW = 16;   // the follow token's index
constexpr int POWERWALL_SIZE = 560;    // the shell's least width and height

// Tile k (0-based) of layout n as {x0, y0, x1, y1} in wall units 0..1.
const float *powerwall_tile(int layout, int k);

struct PowerwallState {
    int mode;          // 1 on
    int current_tile;  // the follow token's tile, 0 none
    int layout;        // 1..6
    int follow;        // 1 when the follow token is on a tile
    int replot;
    // mapping[n][i]: tile of token i in layout n (1..6; row 0 unused).
    int (*mapping)[POWERWALL_TOKENS];
};

PowerwallState &powerwall_window_state();
PowerwallState &powerwall_applied_state();
PowerwallState &powerwall_sent_state();
int powerwall_changed(int layout);
// Back to the start: no shell, start states, last-sent state too (tests).
void powerwall_window_reset();

void powerwallRegisterActions(XtAppContext app);
void powerwallInit();
void powerwallReadConfig();
void powerwallWriteConfig();
void powerwallShow();
void powerwallApply();
void powerwallDestroy();
bool powerwall_window_built();
// Sends the lines for what changed since the last send.
void powerwallSendCommand();
// Whether a configuration file can be opened (with the messages).
bool powerwallCheckConfigFile();

// The user's gestures, as the callbacks carry them out.
void powerwall_select_layout(int layout);
// Drops token i on tile t of the current layout (0: the tray).
void powerwall_drop_token(int token, int tile);
void powerwall_unmap_all();
// The tile of the current layout under a point of the big picture, 0 none.
int powerwallTileAt(int x, int y);
// Which layout cell a button-1 release at (x, y) in a layout picture of
// width x height picks, 0 none.
int powerwall_layout_cell(int x, int y, int width, int height);
// The geometry a shell opens with for a stored one.
void powerwall_read_geometry(const char *stored, char *geometry, int size);

#endif
