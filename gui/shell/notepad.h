// The notepad: the main window's column of posted windows.
#ifndef KVX_GUI_NOTEPAD_H
#define KVX_GUI_NOTEPAD_H

#include <X11/Intrinsic.h>

// Posted windows form a doubly linked list in column order. Posting appends an entry or inserts it
// by position, and unposting finds it by key, relinks its neighbours and renumbers the rest from
// 1.
struct NotepadEntry {
    int key;
    int position;  // 1-based
    Widget form, label, separator;
    NotepadEntry *next, *prev;
};
typedef Widget (*NotepadCreate)(Widget parent);
typedef void (*NotepadRebuild)(Widget parent);
constexpr int PICK_NOTEPAD_KEY = 19;

void notepad_post(int key, const char *title, NotepadCreate create);
void notepad_post_at(int position, int key, const char *title, NotepadCreate create);
void notepad_unpost(int key, NotepadRebuild rebuild);
void notepad_renumber();
int notepad_position(int key);
NotepadEntry *notepad_first();
int notepad_count();

#endif
