// The animation window: the active window's frame rate and frame cache,
// sent as "animate".  Every engine window keeps its own settings; the
// window shows the active window's and follows it on a switch.
#ifndef KVX_GUI_ANIMATE_WINDOW_H
#define KVX_GUI_ANIMATE_WINDOW_H

struct AnimateAttributes {
    int cache;    // 1: the engine caches drawn frames
    float fps;    // frames per second while speedOn
    int speedOn;  // 0: no fixed rate (sent as fps=0.)
};

constexpr int ANIMATE_SLIDER_MAX = 228;  // positions 0..228 (maximum 238, slider 10)

// Slider position and rate: ten to the power v / 228 * 3 - 1; back,
// truncated, at the nearer end outside 0.1..100.
float animate_position_rate(int position);
int animate_rate_position(float fps);
// "%.1f" below 1, else "%.0f"; a rate above 0 that these round to 0 keeps
// the digits that tell it from 0 (1.23e-05).
void animate_rate_text(float fps, char *buffer, int size);

AnimateAttributes &animate_current();
AnimateAttributes &animate_saved();
bool animate_window_built();
// Back to unbuilt with the compiled defaults (tests).
void animate_reset_window();

void animateInit();
void animateReadConfig();
void animateLoadConfig();
void animateWriteConfig();
void animateShow();
void animateApply();
void animateSendCommand();
void animateSetAttributes(void *record);
void *animateNewAttributes();

#endif
