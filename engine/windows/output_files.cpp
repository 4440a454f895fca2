// Display files: a copy of every picture of the windows, drawn on the
// workstation of one of the slots 16..19.  "ps" draws through the vector
// PostScript driver, which adds a page per picture; the image types render
// off screen and write ROOT0000, ROOT0001, ... with the type's ending.
// At most one display file is open: making one closes the open one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/windows/option_arg.h"
#include "engine/shell/messages.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"

namespace {

constexpr int OPT_BANNER = 15, OPT_ROOTNAME = 183, OPT_TYPE = 265, OPT_XRES = 296, OPT_YRES = 304;
constexpr int FILE_SLOT_FIRST = 16, FILE_SLOTS = 4;
// An image display file made without a resolution draws at the size the
// start-up options use by default.
constexpr int DEFAULT_FILE_RES = 500;
constexpr size_t TYPE_MAX = 4, ROOT_MAX = 255;

const char *const FILE_TYPES[] = {"ps", "rps", "tif", "rgb", "ppm"};

struct DisplayFile {
    std::string type, root, banner;
    int counter = 0;
    int slot = 0;
    std::string failed;  // the last PostScript file a failed write was told for
};

FoutputSettings foutput;
std::vector<DisplayFile> files;
int current = -1;
bool slot_in_use[FILE_SLOTS];
bool any_failed = false;  // a display file of this run could not be made or written

bool known_type(const char *type)
{
    for (const char *t : FILE_TYPES)
        if (std::strcmp(type, t) == 0)
            return true;
    return false;
}

// The image writers call raster PostScript "ps".
const char *writer_format(const std::string &type) { return type == "rps" ? "ps" : type.c_str(); }

DisplayFile *open_file() { return current >= 0 ? &files[current] : nullptr; }

const char *or_empty(const char *text) { return text ? text : ""; }

// ": REASON" of an errno, or nothing when there is none.
std::string reason(int error) { return error ? std::string(": ") + std::strerror(error) : std::string(); }

// A PostScript display file that failed is left as it was before (a new
// one keeps its whole pages) and the rest of its pages are dropped: the
// failure is told once for each file it hits, at the page it hit.  True
// when the file has failed.
bool report_ps_failure(DisplayFile *f, const char *who)
{
    const char *path = ps_file_failed(f->slot + 1);
    if (!path)
        return false;
    any_failed = true;
    if (f->failed == path)
        return true;
    f->failed = path;
    int page = 0;
    int error = ps_file_error(f->slot + 1, &page);
    if (error == EEXIST) {
        ErrorMsgf("(%s) -- The display file \"%s\" was replaced or removed by another program: the pages this "
                  "run drew are not in it, and no more are drawn.",
                  who, path);
        return true;
    }
    std::string what = page > 0 ? "page " + std::to_string(page) + " of the display file" : "the display file";
    int kept = ps_file_kept(f->slot + 1);
    std::string pages = kept == 1   ? "; page 1 is kept"
                        : kept > 1 ? "; pages 1 to " + std::to_string(kept) + " are kept"
                                   : std::string();
    ErrorMsgf("(%s) -- Unable to write %s \"%s\"%s%s.", who, what.c_str(), path, reason(error).c_str(),
              pages.c_str());
    return true;
}

}  // namespace

// ------------------------------------------------------------ settings

int SetFoutputOption(CmdArg *arg)
{
    if (!arg)
        return -1;
    bool text = arg->type == CMD_STRING;
    switch (arg->option) {
    case OPT_BANNER:
        if (!text)
            break;
        foutput.banner = or_empty(arg->value.text);
        foutput.has_banner = true;
        return 1;
    case OPT_ROOTNAME:
        if (!text)
            break;
        foutput.root = or_empty(arg->value.text);
        return 1;
    case OPT_TYPE: {
        const char *t = text ? or_empty(arg->value.text) : "";
        // The foutput command draws PostScript, raster PostScript, TIFF
        // and SGI images.
        if (std::strcmp(t, "ps") && std::strcmp(t, "rps") && std::strcmp(t, "tif") && std::strcmp(t, "rgb")) {
            ErrorMsg("Invalid FOUTPUT type value");
            return -1;
        }
        foutput.type = t;
        return 1;
    }
    case OPT_XRES:
    case OPT_YRES:
        if (arg->type != CMD_INT)
            break;
        (arg->option == OPT_XRES ? foutput.width : foutput.height) = arg->value.i;
        return 1;
    default: break;
    }
    ErrorMsg("Unknown FOUTPUT option");
    return -1;
}

FoutputSettings GetFoutputOptions() { return foutput; }

// ------------------------------------------------------------ slots

void SetOffscreenAttributes(int ws, int width, int height)
{
    if (wsl_is_closed(ws) == 1 && wsl_get_driver_type(ws) != RUV_DRIVER_OFFSCREEN)
        PSetDriver(ws, RUV_DRIVER_OFFSCREEN);
    PSetDepth(ws, 24, 0);
    PSetWorkstationAttr(ws, 0, 0, width, height, "korvex");
}

void ShowWindowOnSlot(int file_slot, int window)
{
    CopyViewState(window, file_slot);
    // Palette entries 0 and 1 are the window's background and foreground
    // (its workstation's colours when it has one).
    const ViewState &v = display_states[window].view;
    PSetBackground(file_slot + 1, v.palette[0][0], v.palette[1][0], v.palette[2][0]);
    PSetForeground(file_slot + 1, v.palette[0][1], v.palette[1][1], v.palette[2][1]);
    SetDisplayRank(file_slot, GetDisplayRank(window));
    ApplyView(file_slot);
    SetWindowColorTable(file_slot);
    SetWindowLights(file_slot);
}

void SetSlotDepthCue(int slot)
{
    int ws = slot + 1;
    const ViewState &v = display_states[slot].view;
    if (GetDisplayRank(slot) != 3) {
        PDisableWorkstationDepthCue(ws);
        return;
    }
    float d = v.front_plane - v.back_plane;
    if (d != 0)
        PSetDepthCueDensity(ws, GetDepthCueFade() / d);
    PSetDepthCueStart(ws, GetDepthCueStart() * d);
    PSetDepthCueEnd(ws, GetDepthCueEnd() * d);
    PEnableWorkstationDepthCue(ws);
}

// ------------------------------------------------------------ display files

int DFtCreate(const char *type, const char *root, const char *banner, int xres, int yres)
{
    if (!type || !*type || !root || !*root || !known_type(type))
        return -1;
    if (DFtClose() != 0)
        return -1;
    int free_slot = -1;
    for (int i = 0; i < FILE_SLOTS && free_slot < 0; ++i)
        if (!slot_in_use[i])
            free_slot = i;
    if (files.size() >= FILE_SLOTS || free_slot < 0) {
        ErrorMsg("(DFtCreate) -- Error creating Display File");
        return -1;
    }
    DisplayFile f;
    f.type = std::string(type).substr(0, TYPE_MAX);
    f.root = std::string(root).substr(0, ROOT_MAX);
    f.banner = or_empty(banner);
    f.slot = FILE_SLOT_FIRST + free_slot;
    int ws = f.slot + 1;
    if (f.type == "ps") {
        PSetBanner(ws, f.banner.c_str());
        if (POpenWorkstation(ws, f.root.c_str(), RUV_DRIVER_PS) != 0) {
            any_failed = true;
            ErrorMsgf("(DFtCreate) -- Error creating Display File%s", reason(ps_file_error(ws, nullptr)).c_str());
            return -1;
        }
    } else {
        int width = xres > 0 ? xres : DEFAULT_FILE_RES, height = yres > 0 ? yres : DEFAULT_FILE_RES;
        if (!DisplayFileResolutionFits("DFtCreate", width, height))
            return -1;
        SetOffscreenAttributes(ws, width, height);
        if (POpenWorkstation(ws, nullptr, RUV_DRIVER_OFFSCREEN) != 0) {
            ErrorMsgf("Display file type %s not yet implemented", f.type.c_str());
            return 1;
        }
    }
    slot_in_use[free_slot] = true;
    files.push_back(f);
    current = static_cast<int>(files.size()) - 1;
    CreateFileDisplay(f.slot);
    return 0;
}

int DisplayFileSlot() { return open_file() ? open_file()->slot : -1; }

int DFtSetWindow(int slot)
{
    if (!open_file())
        return 1;
    if (slot < 0 || slot >= MAX_WINDOWS || !DisplayExists(slot))
        return -1;
    ShowWindowOnSlot(open_file()->slot, slot);
    return 0;
}

int DFtDraw(int structure)
{
    DisplayFile *f = open_file();
    if (!f)
        return 2;
    int ws = f->slot + 1;
    if (f->type == "ps") {
        PPostStruct(ws, structure, 1.0);
        PUpdateWorkstation(ws, 1);
        PUnpostStruct(ws, structure);
        return report_ps_failure(f, "DFtDraw") ? -1 : 0;
    }
    char name[ROOT_MAX + 16];
    std::snprintf(name, sizeof name, "%s%04d", f->root.c_str(), f->counter);
    ++f->counter;
    SetSlotDepthCue(f->slot);
    PPostStruct(ws, structure, 1.0);
    errno = 0;
    int rc = PSaveWorkstationImage(ws, name, writer_format(f->type), f->banner.c_str());
    int error = errno;
    PUnpostStruct(ws, structure);
    if (rc != 0) {
        any_failed = true;
        ErrorMsgf("(DFtDraw) -- Could not write the image \"%s\"%s.", name, reason(error).c_str());
        return -1;
    }
    return 0;
}

int DFtClose()
{
    DisplayFile *f = open_file();
    if (!f)
        return 0;
    int slot = f->slot;
    if (slot < FILE_SLOT_FIRST || slot >= FILE_SLOT_FIRST + FILE_SLOTS) {
        ErrorMsg("(DFtClose) -- Internal error");
        return -1;
    }
    PCloseWorkstation(slot + 1);
    if (f->type == "ps")
        report_ps_failure(f, "DFtClose");
    slot_in_use[slot - FILE_SLOT_FIRST] = false;
    files.erase(files.begin() + current);
    current = -1;
    return 0;
}

// ------------------------------------------------------------ the windows' pictures

namespace {
// 0; -1 when the window could not be handed to the display file; -2 when
// its picture could not be written (DFtDraw has told why).
int send_plot(int slot)
{
    if (!open_file())
        return 0;
    if (DFtSetWindow(slot) < 0)
        return -1;
    return DFtDraw(GetFrameRootStruct(slot)) < 0 ? -2 : 0;
}
}  // namespace

void SendPlotToDisplayFiles(int slot)
{
    if (GetDeferRedraw() || !ValidDisplayId(slot) || !DisplayExists(slot) || !DisplayHasPlots(slot))
        return;
    if (send_plot(slot) == -1)
        ErrorMsg("(SendPlotToDisplayFiles) -- Internal error");
}

void SendActivePlotToDisplayFiles() { SendPlotToDisplayFiles(GetActiveDisplay()); }

void SendAllPlotsToDisplayFiles()
{
    if (!windows_initialised())
        return;
    bool failed = false;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (DisplayExists(slot) && DisplayHasPlots(slot) && send_plot(slot) == -1)
            failed = true;
    if (failed)
        ErrorMsg("(SendAllPlotsToDisplayFiles) -- Internal error");
}

void CloseAllDisplayFiles()
{
    if (DFtClose() != 0)
        ErrorMsg("(CloseAllDisplayFiles) -- Internal error");
}

bool DisplayFilesFailed() { return any_failed; }

bool DisplayFileResolutionFits(const char *who, int width, int height)
{
    int most_w = 0, most_h = 0;
    osmesa_max_size(&most_w, &most_h);
    // Without off-screen Mesa the workstation's open tells what is wrong.
    if (most_w <= 0 || most_h <= 0 || (width <= most_w && height <= most_h))
        return true;
    ErrorMsgf("(%s) -- A display file picture of %d x %d pixels is refused: off-screen pictures are at most "
              "%d x %d pixels.",
              who, width, height, most_w, most_h);
    return false;
}
