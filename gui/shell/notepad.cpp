// The notepad: windows posted into the main window, one below the other,
// each under a title label, separated by lines.
#include "gui/shell/notepad.h"

#include "gui/shell/main_window.h"
#include "gui/shell/widgets.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

NotepadEntry *first = nullptr;
NotepadEntry *last = nullptr;
int count = 0;

NotepadEntry *new_entry() {
    auto *e = static_cast<NotepadEntry *>(std::calloc(1, sizeof(NotepadEntry)));
    if (!e) {
        std::printf("System is out of memory!\n");
        std::exit(1);
    }
    return e;
}

Widget make_separator(int position) {
    char name[48];
    std::snprintf(name, sizeof name, "mainNotePadSeparator%d", position);
    Widget s = XtVaCreateWidget(name, xmSeparatorWidgetClass, main_notepad_form(), XmNleftAttachment,
                                XmATTACH_FORM, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM,
                                XmNrightOffset, 5, nullptr);
    apply_private_colors(s);
    XtManageChild(s);
    return s;
}

// Attaches the separator below the previous entry's form.
void attach_separator(NotepadEntry *e) {
    if (!e || !e->separator || !e->prev) return;
    XtVaSetValues(e->separator, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, e->prev->form, XmNtopOffset, 10,
                  nullptr);
}

// The title below its separator, or at the top of the notepad.
void attach_label(NotepadEntry *e) {
    if (e->separator)
        XtVaSetValues(e->label, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, e->separator, XmNtopOffset, 10,
                      nullptr);
    else
        XtVaSetValues(e->label, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, nullptr);
}

// Builds the entry's widgets; the entry is already linked.
void build(NotepadEntry *e, const char *title, NotepadCreate create) {
    Widget parent = main_notepad_form();
    if (e->prev) {
        e->separator = make_separator(e->position);
        attach_separator(e);
    }
    char name[48];
    std::snprintf(name, sizeof name, "mainWindowLabel%d", e->position);
    XmString s = text_to_xmstring(title);
    e->label = XtVaCreateWidget(name, xmLabelWidgetClass, parent, XmNlabelString, s, XmNleftAttachment,
                                XmATTACH_FORM, XmNleftOffset, 5, nullptr);
    XmStringFree(s);
    attach_label(e);
    apply_private_colors(e->label);
    XtManageChild(e->label);
    e->form = create(parent);
    XtVaSetValues(e->form, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNtopAttachment, XmATTACH_WIDGET,
                  XmNtopWidget, e->label, XmNtopOffset, 5, nullptr);
    if (e->key == PICK_NOTEPAD_KEY)
        XtVaSetValues(e->form, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 0, nullptr);
    apply_private_colors(e->form);
    // The window's controls were managed while its form had no window, so
    // the form has not yet taken their size: laid out now, it joins the
    // notepad at that size rather than at the 1x1 it would be given.
    if (XtIsRealized(parent)) XtRealizeWidget(e->form);
    XtManageChild(e->form);
}

}  // namespace

NotepadEntry *notepad_first() { return first; }
int notepad_count() { return count; }

void notepad_post(int key, const char *title, NotepadCreate create) {
    NotepadEntry *e = new_entry();
    e->key = key;
    e->position = ++count;
    e->prev = last;
    if (last)
        last->next = e;
    else
        first = e;
    last = e;
    build(e, title, create);
}

void notepad_post_at(int position, int key, const char *title, NotepadCreate create) {
    NotepadEntry *e = new_entry();
    e->key = key;
    e->position = position;
    NotepadEntry *after = first;
    while (after && after->position < position) after = after->next;
    e->next = after;
    e->prev = after ? after->prev : last;
    if (e->prev)
        e->prev->next = e;
    else
        first = e;
    if (after)
        after->prev = e;
    else
        last = e;
    ++count;
    build(e, title, create);
    if (after) {
        if (!after->separator) {
            after->separator = make_separator(after->position);
            attach_label(after);
        }
        attach_separator(after);
    }
}

void notepad_unpost(int key, NotepadRebuild rebuild) {
    NotepadEntry *e = first;
    while (e && e->key != key) e = e->next;
    if (!e) return;
    XtDestroyWidget(e->label);
    XtDestroyWidget(e->form);
    NotepadEntry *next = e->next;
    if (e->separator) {
        XtDestroyWidget(e->separator);
    } else if (next && next->separator) {
        // The entry that becomes first loses its separator.
        XtDestroyWidget(next->separator);
        next->separator = nullptr;
    }
    if (e->prev)
        e->prev->next = next;
    else
        first = next;
    if (next)
        next->prev = e->prev;
    else
        last = e->prev;
    std::free(e);
    --count;
    if (next) {
        attach_separator(next);
        attach_label(next);
    }
    if (first) attach_label(first);
    if (rebuild) rebuild(main_shell_widget());
    notepad_renumber();
}

void notepad_renumber() {
    int n = 0;
    for (NotepadEntry *e = first; e; e = e->next) e->position = ++n;
    count = n;
}

int notepad_position(int key) {
    for (NotepadEntry *e = first; e; e = e->next)
        if (e->key == key) return e->position;
    return -1;
}
