// The help window: a topic's title, its help file from the installation's
// help directory, and the user's own notes for it, saved at once under
// ".KorvexHelp" in the home directory.
#ifndef KVX_GUI_HELP_H
#define KVX_GUI_HELP_H

#include <X11/Intrinsic.h>

#include <string>

struct HelpTopic {
    int number;        // 0..433
    const char *file;  // relative to the help directory
    const char *title;
};
extern const HelpTopic help_topics[];
extern const int help_topic_count;
constexpr int HELP_TOPIC_LIMIT = 434;

// The topic of a number, or none (no help).
const HelpTopic *find_help_topic(int number);
// The help directory: KORVEXHELPHOME, else VEZODURIVA + "/help"; empty
// when neither is set.
std::string help_directory();
// The home directory of the notes: HOME when set, else the password entry.
std::string help_home_directory();

void ShowHelpTopic(int topic);
void FillHelpText(const char *name);
void saveUserNotesCB(Widget w, XtPointer client, XtPointer call);
void helpShow();
void helpDismissCB(Widget w, XtPointer client, XtPointer call);
Widget helpCreateShell(Widget parent, const char *geometry);

void helpCB(Widget w, XtPointer topic, XtPointer call);
void widgetHelpEventCB(Widget w, XtPointer topic, XEvent *event, Boolean *go_on);
// Installs both help hooks with the topic.
void set_help(Widget w, int topic);
void helpShowTopic(int topic);

#endif
