// The preferences window: the user's standing choices, kept as a saved,
// an applied and a working copy; some act inside the front end, the
// others go to the engine as "renderer", "depthcue" and "mir" commands.
#ifndef KVX_GUI_PREFERENCES_H
#define KVX_GUI_PREFERENCES_H

#include <X11/Intrinsic.h>

#include <string>

struct Preferences {
    int display_warnings;
    int display_messages;
    int display_hints;
    int ignore_file_times;
    int optimize_2d;
    int depth_cue;
    int depth_cue_type;    // 0 fast, 1 nice
    int fade;              // tenths, 1..101
    int save_cwd;
    int show_hidden_vars;
    int no_directory_list;
    int file_sort;         // 0 alphabetic, 1 numeric
    int mir_use_old;
    int mir_subdiv;        // 1..3
    int mir_iter;          // 0..1000
    float mir_vf;
};

const Preferences &preferences_applied();
Preferences &preferences_working();
// The compiled defaults into all three copies (tests, start-up).
void preferences_reset();

void preferencesInit();
void preferencesLoadConfig();
void preferencesReadConfig();
void preferencesWriteConfig();
void preferencesShow();
void preferencesApplyCB(Widget w, XtPointer client, XtPointer call);
void preferencesDismissCB(Widget w, XtPointer client, XtPointer call);
// The engine commands of the working copy.
void send_preference_commands();
// The "mir" line for a copy (the volume fraction in "%f" by number_text).
std::string mir_command(const Preferences &p);
// The engine draws with its software renderer: the preferences follow it.
void preferences_software_renderer();

#endif
