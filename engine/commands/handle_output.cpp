// The output commands.  Their settings belong to the windows' output
// module; these handlers store the options given and pass the action on as
// an output command record.
#include "engine/commands/handle_output.h"

#include <cstring>
#include <iterator>
#include <string>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/keyword.h"
#include "engine/shell/messages.h"
#include "engine/windows/output.h"

namespace {

// foutput's options, in the order of its record's operands.
struct FoutputOption {
    const char *name;
    int option;
    bool integer;
};
constexpr FoutputOption FOUTPUT_OPTIONS[] = {
    {"type", 265, false}, {"rootname", 183, false}, {"banner", 15, false}, {"xres", 296, true}, {"yres", 304, true},
};

// A print or save option: its keyword and its index in the settings.
struct SettingOption {
    const char *name;
    int index;
    bool text;
};
// printwin stores its options in this order.
constexpr SettingOption PRINT_OPTIONS[] = {
    {"command", 6, true}, {"printer", 0, true}, {"type", 1, true}, {"capture", 2, false},
    {"xres", 3, false},   {"yres", 4, false},   {"banner", 5, true}, {"tiled", 7, false},
};
// savewin's options after its file name and type, in their order.
constexpr SettingOption SAVE_OPTIONS[] = {
    {"family", 2, false}, {"capture", 3, false}, {"xres", 4, false},
    {"yres", 5, false},   {"banner", 6, true},   {"tiled", 7, false},
};

// The file type a savewin type word stands for; another word is warned
// about and becomes tif.
const char *save_type(const char *word_or_null)
{
    const char *word = word_or_null ? word_or_null : "";
    static const char *const SAME[] = {"ps", "vps", "rps", "tif", "rgb", "ppm", "stl"};
    for (const char *t : SAME)
        if (std::strcmp(word, t) == 0)
            return t;
    if (std::strcmp(word, "tiff") == 0)
        return "tif";
    std::string text = std::string("The \"") + word + "\" file format is not supported. Korvex will use the tiff file format.";
    WarningMsg(text.c_str());
    return "tif";
}

// Stores each option given, text or number, with the setter of its
// settings; true when any was given.
bool store_settings(const SymTabEntry *entry, PtCell **args, const SettingOption *options, int count,
                    int (*set_text)(int, const char *), int (*set_int)(int, int))
{
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const SettingOption &o = options[i];
        PtCell *cell = sym_named_arg(entry, args, o.name);
        if (!cell)
            continue;
        any = true;
        if (o.text)
            set_text(o.index, arg_text(cell));
        else
            set_int(o.index, arg_int(cell));
    }
    return any;
}

void send_output_record(int command)
{
    CmdRecord rec;
    cmd_init(&rec, command, CMD_OUTPUT);
    ExecCmd(&rec);
}

}  // namespace

PtCell *handle_foutput(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    CmdRecord rec;
    cmd_init(&rec, KW_FOUTPUT, CMD_OUTPUT);
    for (const FoutputOption &o : FOUTPUT_OPTIONS) {
        PtCell *cell = sym_named_arg(entry, args, o.name);
        if (!cell)
            continue;
        if (o.integer)
            cmd_add_int(&rec, o.option, arg_int(cell));
        else
            cmd_add_string(&rec, o.option, arg_text(cell));
    }
    ExecCmd(&rec);
    return nullptr;
}

PtCell *handle_printwin(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int (*set_text)(int, const char *) = SetPrintwinOption;
    int (*set_int)(int, int) = SetPrintwinOption;
    bool any = store_settings(entry, args, PRINT_OPTIONS, static_cast<int>(std::size(PRINT_OPTIONS)), set_text, set_int);
    send_output_record(any ? KW_PRINTWIN_OPTIONS : KW_PRINTWIN);
    return nullptr;
}

PtCell *handle_savewin(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    bool any = false;
    if (PtCell *cell = sym_named_arg(entry, args, "filename")) {
        any = true;
        SetSavewinOption(0, arg_text(cell));
    }
    if (PtCell *cell = sym_named_arg(entry, args, "type")) {
        any = true;
        SetSavewinOption(1, save_type(arg_text(cell)));
    }
    int (*set_text)(int, const char *) = SetSavewinOption;
    int (*set_int)(int, int) = SetSavewinOption;
    if (store_settings(entry, args, SAVE_OPTIONS, static_cast<int>(std::size(SAVE_OPTIONS)), set_text, set_int))
        any = true;
    send_output_record(any ? KW_SAVEWIN_OPTIONS : KW_SAVEWIN);
    return nullptr;
}
