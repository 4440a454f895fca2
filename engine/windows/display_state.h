// The state a display slot keeps besides its frames: its plot options,
// databases and selections, view and annotation settings.
#ifndef KVX_ENGINE_WINDOWS_DISPLAY_STATE_H
#define KVX_ENGINE_WINDOWS_DISPLAY_STATE_H

#include "engine/windows/annot.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/options.h"
#include "engine/windows/view.h"

struct DisplayState {
    PlotOptions options;
    DisplayDBState db;
    ViewState view;
    AnnotState annot;
};

DisplayState *GetDisplayState(int slot);  // none for a bad slot

#endif
