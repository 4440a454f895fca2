// The run's settings and its orderly end.
#include "engine/shell/run_settings.h"

#include <cstdlib>

namespace {
// Keeps one record of the run's settings, which start-up fills through a reference and the getters
// read, plus the hook that CleanExit runs before the process exits.
RunSettings settings;
int (*orderly_end)(int status) = nullptr;
}  // namespace

RunSettings &RunSettingsToSet() { return settings; }

int GetMonitor() { return settings.monitor; }
int ToggleMonitor() {
    settings.monitor = !settings.monitor;
    return settings.monitor;
}

int GetFrontEndMode() { return settings.front_end_mode; }
const StartupDisplayFile &GetStartupDisplayFile() { return settings.display_file; }
const StartupColormap &GetStartupColormap() { return settings.colormap; }
const RuvOpenRecord &GetStartupOpenRecord() { return settings.open_record; }
struct _XtAppStruct *GetStartupAppContext() { return settings.app_context; }

void SetOrderlyEnd(int (*close_all)(int status)) { orderly_end = close_all; }

void CleanExit(int status) {
    // The hook receives the requested status and its return value replaces it; with no hook
    // installed the status passes through unchanged.
    if (orderly_end) status = orderly_end(status);
    std::exit(status);
}
