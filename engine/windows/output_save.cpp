// Saving and printing the active window.  A save either writes the
// window's own workstation picture (a captured screen, or vector
// PostScript), renders the window again off screen at the save resolution
// through the scratch slot, joins every window with plots into one tiled
// picture, or writes the window's geometry as STL.  Printing is a save to
// a temporary PostScript file handed to the print command.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "engine/shell/messages.h"
#include "engine/shell/child.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"
#include "ruv/ruv_image.h"

namespace {

SaveSettings save_settings;
PrintSettings print_settings;
bool printing = false;

constexpr int TEMP_FILES_MAX = 99999;

// The files of a tiled save beside its picture: a tile per window (at most
// 16), the joined picture, and that picture converted to the save type.
// Their names are fixed for each picture, so that the next tiled save of
// it removes what a killed one left.
constexpr int TILES_MAX = 16;
const char *const TILED_FILES[] = {
    "_tile0000.rgb", "_tile0001.rgb", "_tile0002.rgb", "_tile0003.rgb", "_tile0004.rgb", "_tile0005.rgb",
    "_tile0006.rgb", "_tile0007.rgb", "_tile0008.rgb", "_tile0009.rgb", "_tile0010.rgb", "_tile0011.rgb",
    "_tile0012.rgb", "_tile0013.rgb", "_tile0014.rgb", "_tile0015.rgb", ".rgb", ".ps", ".tif", ".ppm",
};
constexpr int TILED_FILE_COUNT = static_cast<int>(sizeof TILED_FILES / sizeof TILED_FILES[0]);
static_assert(TILED_FILE_COUNT == TILES_MAX + 4, "a name for every tile, the joined picture and each type");

int clamp_res(int value) { return std::min(std::max(value, OUTPUT_RES_MIN), OUTPUT_RES_MAX); }

const char *or_empty(const char *text) { return text ? text : ""; }

// A root given with the ending of an image type is stored without it.
std::string strip_image_ending(std::string root)
{
    for (const char *ending : {".tif", ".rgb", ".ppm", ".ps"}) {
        size_t n = std::strlen(ending);
        if (root.size() > n && root.compare(root.size() - n, n, ending) == 0)
            return root.substr(0, root.size() - n);
    }
    return root;
}

// The format the image writers take for a save type ("rps" is their
// raster PostScript "ps"), and so the ending of the file written.
std::string writer_format(const std::string &type) { return type == "rps" ? "ps" : type; }
// The ending of the file a save of the type writes.
std::string file_ending(const std::string &type) { return type == "vps" ? "ps" : writer_format(type); }

bool window_has_pc_zonesmooth(int slot)
{
    for (PlotNode *p = GetPlotList(slot); p; p = p->next)
        if (p->type == PLOT_PC && p->options.pc.type == KW_PC_ZONESMOOTH)
            return true;
    return false;
}

std::vector<int> slots_with_plots()
{
    std::vector<int> slots;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (DisplayExists(slot) && DisplayHasPlots(slot))
            slots.push_back(slot);
    return slots;
}

// Restores the capture setting on every way out of a save.
struct KeepCapture {
    int capture = save_settings.capture;
    ~KeepCapture() { save_settings.capture = capture; }
};

// Copies the file at from into the new picture.  0, or -1 with errno set
// (the picture's commit fails then too).
int copy_into(SafeFile *picture, const std::string &from)
{
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        safe_fail(picture, errno);
        return -1;
    }
    std::vector<char> block(1 << 20);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            safe_fail(picture, errno);
        if (n <= 0 || safe_write(picture, block.data(), static_cast<size_t>(n)) != 0)
            break;
    }
    ::close(fd);
    return picture->error ? -1 : 0;
}

// Opens the scratch slot's workstation with the driver and shows the window
// on it; false (after closing it again) when the workstation cannot open.
bool open_scratch(int window, const char *file, int driver)
{
    int ws = SCRATCH_SLOT + 1;
    if (driver == RUV_DRIVER_OFFSCREEN)
        SetOffscreenAttributes(ws, save_settings.xres, save_settings.yres);
    if (POpenWorkstation(ws, file, driver) != 0) {
        // The drawing library could not be loaded for want of memory: the
        // command fails for that.
        if (ruv_open_short_of_memory())
            throw std::bad_alloc();
        return false;
    }
    CreateFileDisplay(SCRATCH_SLOT);
    ShowWindowOnSlot(SCRATCH_SLOT, window);
    SetSlotDepthCue(SCRATCH_SLOT);
    return true;
}

}  // namespace

// ------------------------------------------------------------ settings

int SetSavewinOption(int index, const char *text)
{
    std::string value = or_empty(text);
    switch (index) {
    case 0: {
        value = strip_image_ending(value);
        if (value != save_settings.root)
            save_settings.counter = 0;
        save_settings.root = value;
        return 0;
    }
    case 1: save_settings.type = value; return 0;
    case 6: save_settings.banner = value; return 0;
    default: return -1;
    }
}

int SetSavewinOption(int index, int value)
{
    switch (index) {
    case 2: save_settings.family = value != 0; return 0;
    case 3: save_settings.capture = value != 0; return 0;
    case 4: save_settings.xres = clamp_res(value); return 0;
    case 5: save_settings.yres = clamp_res(value); return 0;
    case 7: save_settings.tiled = value != 0; return 0;
    default: return -1;
    }
}

int SetPrintwinOption(int index, const char *text)
{
    std::string value = or_empty(text);
    switch (index) {
    case 0: print_settings.printer = value; return 0;
    case 1: print_settings.type = value; return 0;
    case 5: print_settings.banner = value; return 0;
    case 6: print_settings.command = value; return 0;
    default: return -1;
    }
}

int SetPrintwinOption(int index, int value)
{
    switch (index) {
    case 2: print_settings.capture = value != 0; return 0;
    case 3: print_settings.xres = clamp_res(value); return 0;
    case 4: print_settings.yres = clamp_res(value); return 0;
    case 7: print_settings.tiled = value != 0; return 0;
    default: return -1;
    }
}

const SaveSettings &GetSavewinSettings() { return save_settings; }
const PrintSettings &GetPrintwinSettings() { return print_settings; }

void ResetOutputSettings()
{
    save_settings = SaveSettings();
    print_settings = PrintSettings();
    printing = false;
}

// ------------------------------------------------------------ helpers

std::string PathDirectory(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int CheckWritable(const char *directory)
{
    if (!directory || !*directory)
        return ::access(".", W_OK) == 0 ? 1 : -1;
    struct stat st;
    if (::stat(directory, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? -3 : 1;
    return ::access(directory, W_OK) == 0 ? 1 : -2;
}

// ------------------------------------------------------------ the ways of saving

int SaveOffscreen(int slot, int raster, const char *name)
{
    if (!open_scratch(slot, nullptr, RUV_DRIVER_OFFSCREEN)) {
        ErrorMsg("(SaveOffscreen) -- Unable to open the off-screen workstation.");
        return -1;
    }
    const int ws = SCRATCH_SLOT + 1, root = GetFrameRootStruct(slot);
    // The workstation goes however the picture ends: a drawing that runs
    // out of memory throws std::bad_alloc through here.
    struct Posted {
        int ws, root;
        ~Posted()
        {
            PUnpostStruct(ws, root);
            PCloseWorkstation(ws);
        }
    };
    int rc, error;
    {
        PPostStruct(ws, root, 1.0);
        Posted posted{ws, root};
        std::string format = raster ? "ps" : writer_format(save_settings.type);
        errno = 0;
        rc = PSaveWorkstationImage(ws, name, format.c_str(), save_settings.banner.c_str());
        error = errno;
    }
    errno = error;  // why the image was not written, for the caller to tell
    return rc == 0 ? 0 : -1;
}

int SaveSTL(int slot, const char *name)
{
    std::string file = std::string(name) + ".stl";
    if (!open_scratch(slot, file.c_str(), RUV_DRIVER_STL))
        return -1;
    int ws = SCRATCH_SLOT + 1, root = GetFrameRootStruct(slot);
    // The window's coordinates are those from its display origin; the
    // file holds the world's.
    double origin[3];
    GetDisplayOrigin(slot, origin);
    stl_set_origin(origin);
    PPostStruct(ws, root, 1.0);
    PUpdateWorkstation(ws, 1);
    PUnpostStruct(ws, root);
    PCloseWorkstation(ws);
    const double none[3] = {0, 0, 0};
    stl_set_origin(none);
    return stl_file_failed() ? -1 : 0;
}

int SaveTiled(const char *name)
{
    const std::string format = writer_format(save_settings.type);
    const std::string target = std::string(name) + "." + format;
    // The picture is written as any other: opened first, so that one that
    // may not be written is refused before a tile is drawn, and made of
    // the joined tiles at the end.
    SafeFile picture;
    if (safe_open(&picture, target.c_str(), format == "ps" ? 0644 : 0666) != 0)
        return -1;
    SafeScratch scratch;
    if (safe_scratch_claim(&scratch, target.c_str(), TILED_FILES, TILED_FILE_COUNT) != 0)
        return -1;
    const std::string stem = scratch.stem;
    const SaveSettings kept = save_settings;
    // The settings come back however the save ends (a tile's drawing that
    // runs out of memory throws std::bad_alloc through here), keeping the
    // family's counter.
    struct Restore {
        const SaveSettings &kept;
        ~Restore()
        {
            const int counter = save_settings.counter;
            save_settings = kept;
            save_settings.counter = counter;
        }
    } restore{kept};
    save_settings.type = "rgb";

    std::vector<int> slots = slots_with_plots();
    int k = static_cast<int>(slots.size());
    int ntiles = k < 2 ? 1 : k == 2 ? 2 : k <= 4 ? 4 : k <= 8 ? 8 : k == 9 ? 9 : 16;
    int columns = 1, rows = 1;
    rgb_tile_layout(ntiles, &columns, &rows);
    save_settings.xres = kept.xres / columns;
    save_settings.yres = kept.yres / rows;
    int tile_w = save_settings.xres, tile_h = save_settings.yres;

    bool ok = true;
    int error = 0;  // errno of the first step that failed
    auto failed = [&] {
        if (ok)
            error = errno;
        ok = false;
    };
    int tile = 0;
    for (int slot : slots) {
        if (tile >= ntiles)
            break;
        char tile_name[4096];
        std::snprintf(tile_name, sizeof tile_name, "%s_tile%04d", stem.c_str(), tile++);
        if (SaveOffscreen(slot, 0, tile_name) != 0)
            failed();
    }
    if (ok && PJoinImageTiles(stem.c_str(), ntiles, tile_w, tile_h) != 0)
        failed();
    if (ok && format != "rgb" && PConvertImageFile(stem.c_str(), format.c_str(), kept.banner.c_str()) != 0)
        failed();
    if (ok && (copy_into(&picture, stem + "." + format) != 0 || safe_commit(&picture) != 0))
        failed();
    safe_abandon(&picture);
    safe_scratch_release(&scratch);
    errno = error;
    return ok ? 0 : -1;
}

// ------------------------------------------------------------ savewin and printwin

int savewin()
{
    KeepCapture keep;
    int slot = GetActiveDisplay();
    if (!windows_initialised() || !DisplayExists(slot))
        return -1;
    // Without a screen window there is nothing to capture: the window is
    // rendered again off screen.
    bool screen = DisplayHasWorkstation(slot) && ws_ready(slot);
    if (save_settings.capture && !screen)
        save_settings.capture = 0;

    std::string dir = PathDirectory(save_settings.root);
    switch (CheckWritable(dir.c_str())) {
    case -1: ErrorMsg("(savewin) -- User may not have write permission for the current directory."); return -1;
    case -2: ErrorMsgf("(savewin) -- User may not have write premission for \"%s\".", dir.c_str()); return -1;
    case -3: ErrorMsgf("(savewin) -- The specified path \"%s\" does not exist.", dir.c_str()); return -1;
    default: break;
    }

    const std::string &type = save_settings.type;
    bool vector = type == "vps";
    int raster = vector && (GetDisplayRank(slot) == 3 || window_has_pc_zonesmooth(slot));

    std::string name = save_settings.root;
    if (save_settings.family) {
        char member[4096 + 8];
        std::snprintf(member, sizeof member, "%s%04d", save_settings.root.c_str(), save_settings.counter++);
        name = member;
    }

    int rc;
    std::string ending = file_ending(type);
    errno = 0;
    if (type == "stl") {
        rc = SaveSTL(slot, name.c_str());
    } else if (screen && ((vector && !raster) || (!vector && save_settings.capture))) {
        rc = PSaveWorkstationImage(slot + 1, name.c_str(), type == "rps" ? "ps" : type.c_str(),
                                   save_settings.banner.c_str()) == 0
                 ? 0
                 : -1;
    } else if (save_settings.tiled && slots_with_plots().size() > 1) {
        rc = SaveTiled(name.c_str());
    } else {
        rc = SaveOffscreen(slot, raster, name.c_str());
    }
    if (rc != 0) {
        // The writers leave errno as the failed write, rename or open set it.
        int error = errno;
        ErrorMsgf("(savewin) -- Unable to save the image to %s.%s%s%s.", name.c_str(), ending.c_str(),
                  error ? ": " : "", error ? std::strerror(error) : "");
        return -1;
    }
    if (!printing && type != "stl") {
        // The file keeps its name as given; the message shows it.
        InfoMsg(ShownFormatf("Saved image to %s.%s", name.c_str(), ending.c_str()).c_str());
    }
    return 0;
}

namespace {

// Whether name is a print file's: "korvextmp", five digits, a dot and an
// ending of letters.
bool print_file_name(const char *name)
{
    static const char stem[] = "korvextmp";
    const size_t n = sizeof stem - 1;
    if (std::strncmp(name, stem, n) != 0)
        return false;
    for (size_t i = n; i < n + 5; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    if (name[n + 5] != '.' || !name[n + 6])
        return false;
    for (const char *p = name + n + 6; *p; ++p)
        if (*p < 'a' || *p > 'z')
            return false;
    return true;
}

// Removes every print file in the working folder that an engine of this
// user ended by a kill left: one that no live engine holds.
void clear_left_print_files()
{
    DIR *dir = ::opendir(".");
    if (!dir)
        return;
    std::vector<std::string> names;
    while (struct dirent *e = ::readdir(dir))
        if (print_file_name(e->d_name))
            names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string &name : names)
        safe_remove_left(name.c_str());
}

// Claims the first free name "korvextmp%05d.ps" by creating it exclusively
// and holding it (a file of this user that a killed engine left there is
// taken over); its root, or "" when none could be made.
std::string claim_print_file(SafeHeld *held)
{
    for (int n = 1; n <= TEMP_FILES_MAX; ++n) {
        char root[32];
        std::snprintf(root, sizeof root, "korvextmp%05d", n);
        if (safe_claim(held, (std::string(root) + ".ps").c_str()) == 0)
            return root;
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// The print command's words: the command split at blanks, the printer
// joined to its last word (as "lpr -P" and "ps" make "-Pps"), then the file.
std::vector<std::string> print_arguments(const std::string &command, const std::string &printer,
                                         const std::string &file)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : command) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    bool joined = !word.empty();
    if (joined)
        words.push_back(word);
    if (!printer.empty()) {
        if (joined)
            words.back() += printer;
        else
            words.push_back(printer);
    }
    words.push_back(file);
    return words;
}

// Runs the words as a program found on PATH; its exit status, or -1 (a
// program that could not be started is named, with the reason).
int run_program(const std::vector<std::string> &words)
{
    if (words.empty() || words[0].empty())
        return -1;
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    int status = RunProgramAndWait(argv[0], argv.data(), true);
    if (status == -1) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int printwin()
{
    SaveSettings kept = save_settings;
    save_settings.family = 0;
    save_settings.counter = 0;
    save_settings.capture = print_settings.capture;
    save_settings.xres = print_settings.xres;
    save_settings.yres = print_settings.yres;
    save_settings.tiled = print_settings.tiled;
    save_settings.type = print_settings.type;
    save_settings.banner = print_settings.banner;
    // The print file is held from its claim to its removal: other engines
    // leave it alone while the print command reads it, and a signal that
    // ends this one removes it.
    SafeHeld claimed, written;
    clear_left_print_files();
    std::string root = claim_print_file(&claimed);
    int rc = -1;
    if (root.empty()) {
        ErrorMsg("(printwin) -- Unable to create a temporary file for printing.");
    } else {
        save_settings.root = root;
        printing = true;
        int saved = savewin();
        printing = false;
        // The file the save wrote: the claimed PostScript name, or the
        // ending of another print type.
        std::string file = root + "." + file_ending(save_settings.type);
        if (saved == 0)
            safe_hold(file == claimed.path ? &claimed : &written, file.c_str());
        if (saved == 0 &&
            run_program(print_arguments(print_settings.command, print_settings.printer, file)) == 0) {
            InfoMsg(("Printed image to " + ShownText(print_settings.printer.c_str())).c_str());
            rc = 0;
        } else {
            ErrorMsg("Unable to print the image. Check the printer name, or see the Output window for more details.\n");
        }
        if (file != claimed.path && written.fd < 0)
            ::unlink(file.c_str());
        safe_release(&written);
        safe_release(&claimed);
    }
    save_settings = kept;
    return rc;
}
