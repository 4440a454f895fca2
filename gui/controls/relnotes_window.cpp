// The release notes window (see relnotes_window.h).
#include "gui/controls/relnotes_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Chapter headings exactly as they must stand in the notes file, closing point included. The
// configuration's "chapter" entry is saved and matched with the same strings, so a changed heading
// breaks both the parsing and the saved choice.
const char *const headings[3] = {"1. Enhancements and Modifications.", "2. Corrected Bugs.",
                                 "3. Workarounds for Known Bugs."};
// Widget name and button text for each chapter. The texts lack the closing point because the
// heading line may go on with "since v...".
const char *const chapter_buttons[3][2] = {{"relnotesChapter1Button", "1. Enhancements and Modifications"},
                                           {"relnotesChapter2Button", "2. Corrected Bugs"},
                                           {"relnotesChapter3Button", "3. Workarounds for Known Bugs"}};
const int chapter_help[3] = {333, 334, 335};

int relnotes_made = 0;
// Filled by relnotesReadFile only when the whole file parses, and emptied again after start-up and
// on dismiss, so the full text is held only while the window needs it.
ReleaseNotes notes;
// A copy that outlives notes: relnotesReadConfig and relnotesWriteConfig translate between section
// index and label text after the notes themselves have been dropped.
std::vector<std::string> labels;  // of the last reading
// Both indices are 0-based, and a section of -1 means not chosen yet. While loaded is 1 the
// widgets hold the current notes and relnotesShow need not read the file again.
int chapter = 0, section = -1, loaded = 0;
std::string recorded;

struct Widgets {
    Widget section_menu, heading, text;
    std::vector<Widget> sections;
} wd;

// Clears the pointers without destroying anything, so it belongs after the shell's destruction.
// show_chapter and dismiss_cb then see a null text widget and leave the widgets alone.
void forget() { wd = Widgets{}; }
void seed() {}
// Declared ahead because win needs its address while its body needs win.
Widget create_widgets(Widget parent);

AttrWindow win = {"relnotes", 0, "Release notes", "Release notes", "Release notes", "releasenotes", 338, 0, nullptr,
                  nullptr, "+100+200", nullptr, nullptr, create_widgets, nullptr, seed, nullptr, forget, nullptr,
                  nullptr, nullptr, &relnotes_made};

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Takes the nonzero results of relnotesReadFile: -1 when no regular file could be opened, -2 when
// it came up short or did not parse.
void show_read_failure(int result) {
    show_message(0, result == -1 ? "Unable to find the file containing the release notes.  Check that the environment "
                                   "variable VEZODURIVA has been set properly."
                    : result == -2 ? "There was an error in the format of the file containing the release notes."
                                   : "There was an error reading the file containing the release notes.");
}

void show_chapter();

// The client pointer carries the 0-based section number itself, not an address. The chapter stays
// as it was.
void section_cb(Widget, XtPointer client, XtPointer) {
    section = static_cast<int>(reinterpret_cast<long>(client));
    show_chapter();
}

// The section is kept across a change of chapter, so going from chapter 1 to 2 shows the same span
// of versions.
void chapter_cb(Widget, XtPointer client, XtPointer) {
    chapter = static_cast<int>(reinterpret_cast<long>(client));
    show_chapter();
}

// Also runs from within a section button's own callback. Xt puts off the final destruction until
// the event has been dispatched, so the button is not freed under its caller.
void clear_sections() {
    for (Widget b : wd.sections) XtDestroyWidget(b);
    wd.sections.clear();
}

// Rebuilds the section menu and both texts from notes, chapter and section. Without widgets it
// does nothing and loaded stays 0.
void show_chapter() {
    if (!wd.text) return;
    clear_sections();
    // The third chapter has a single block and so gets no section buttons. In the others, 4
    // versions give 3 buttons, carrying sections 0 to 2.
    int blocks = chapter == 2 ? 1 : static_cast<int>(notes.versions.size());
    for (int k = 1; k < blocks && k <= static_cast<int>(notes.labels.size()); ++k)
        wd.sections.push_back(attr_button(wd.section_menu, ("relnotesSectionButton" + std::to_string(k - 1)).c_str(),
                                          notes.labels[k - 1].c_str(), 336, section_cb,
                                          reinterpret_cast<XtPointer>(static_cast<long>(k - 1))));
    // The temporary string may die after the call because the text widget keeps its own copy. The
    // cast only satisfies Motif's non-const parameter.
    XmTextSetString(wd.heading, const_cast<char *>(relnotes_heading(notes, chapter, section).c_str()));
    XmTextSetString(wd.text, const_cast<char *>(relnotes_body(notes, chapter, section).c_str()));
    loaded = 1;
}

// Frees the notes and empties the widgets but keeps labels, chapter and section, so the choice can
// still be saved. With loaded at 0, the next relnotesShow reads the file afresh.
void dismiss_cb(Widget, XtPointer, XtPointer) {
    attr_dismiss(win);
    clear_sections();
    if (wd.text) {
        XmTextSetString(wd.heading, const_cast<char *>(""));
        XmTextSetString(wd.text, const_cast<char *>(""));
    }
    notes = ReleaseNotes{};
    loaded = 0;
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget bar = XmCreateMenuBar(inner, const_cast<char *>("relnotesMenuBar"), nullptr, 0);
    Widget chapters = XmCreatePulldownMenu(bar, const_cast<char *>("pulldownMenu"), nullptr, 0);
    for (int c = 0; c < 3; ++c)
        attr_button(chapters, chapter_buttons[c][0], chapter_buttons[c][1], chapter_help[c], chapter_cb,
                    reinterpret_cast<XtPointer>(static_cast<long>(c)));
    // The widget copies the label resource, so the XmString is ours to free once the button
    // exists.
    XmString label = XmStringCreateLocalized(const_cast<char *>("Chapter"));
    Widget cascade = XtVaCreateManagedWidget("relnotesChapterCascadeButton", xmCascadeButtonWidgetClass, bar,
                                             XmNsubMenuId, chapters, XmNlabelString, label, nullptr);
    XmStringFree(label);
    set_help(cascade, 332);
    // Stays empty here, as its buttons depend on the notes; show_chapter fills it.
    wd.section_menu = XmCreatePulldownMenu(bar, const_cast<char *>("relnotesSectionMenu"), nullptr, 0);
    set_help(wd.section_menu, 336);
    label = XmStringCreateLocalized(const_cast<char *>("Section"));
    cascade = XtVaCreateManagedWidget("relnotesSectionCascadeButton", xmCascadeButtonWidgetClass, bar, XmNsubMenuId,
                                      wd.section_menu, XmNlabelString, label, nullptr);
    XmStringFree(label);
    set_help(cascade, 336);
    XtManageChild(bar);
    attr_stack(s, bar);
    wd.heading = XtVaCreateManagedWidget("relnotesHeadingText", xmTextWidgetClass, inner, XmNeditable, False,
                                         XmNcursorPositionVisible, False, nullptr);
    set_help(wd.heading, 337);
    attr_stack(s, wd.heading);
    // As wide as the notes below it, so that the heading line is whole.
    XtVaSetValues(wd.heading, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 4, nullptr);
    Arg args[4];
    XtSetArg(args[0], XmNeditMode, XmMULTI_LINE_EDIT);
    XtSetArg(args[1], XmNeditable, False);
    XtSetArg(args[2], XmNcolumns, 82);
    XtSetArg(args[3], XmNrows, 18);
    wd.text = XmCreateScrolledText(inner, const_cast<char *>("relnotesText"), args, 4);
    set_help(wd.text, 337);
    XtManageChild(wd.text);
    // XmCreateScrolledText returns the text widget, whose parent is the scrolled window. That
    // parent is the child of the form, so it is the one to attach.
    attr_stack(s, XtParent(wd.text));
    attr_stack(s, attr_button(inner, "relnotesDismissButton", "Dismiss", 3, dismiss_cb, nullptr));
    return inner;
}

}  // namespace

// Expects six lines of any content, a list of tab-indented "Version" lines, then the three
// headings in order, each followed by its blocks. Returns 0, or -2 on any departure, in which case
// out may be partly filled.
int relnotes_parse(const std::string &text, ReleaseNotes &out) {
    out = ReleaseNotes{};
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text ending in a newline leaves start equal to the size, and the loop ends without adding an
    // empty last line.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // A closing line of our own gives the third chapter an end to stop at, as the next heading
    // does for the first two.
    lines.push_back("end-of-file");
    std::size_t i = 6;
    for (; i < lines.size(); ++i) {
        std::size_t p = lines[i].find_first_not_of(" \t");
        if (p == std::string::npos || lines[i].compare(p, 7, "Version") != 0) break;
        // The version text is the line from its third character: the line
        // must begin with the tab and "Version".
        if (!starts_with(lines[i], "\tVersion")) return -2;
        // "\tVersion 3.1" is kept as "ersion 3.1"; the "since v" put before it in labels and
        // headings completes the word.
        out.versions.push_back(lines[i].substr(2));
    }
    if (out.versions.empty()) return -2;
    while (i < lines.size() && lines[i] != headings[0]) ++i;
    for (int c = 0; c < 3; ++c) {
        if (i >= lines.size() || lines[i] != headings[c]) return -2;
        const char *end = c < 2 ? headings[c + 1] : "end-of-file";
        // One block per listed version at most in the first two chapters, exactly one in the
        // third. A further "Version" line is a format error.
        std::size_t capacity = c < 2 ? out.versions.size() : 1;
        std::vector<std::string> &blocks = out.chapters[c];
        bool in_block = false;
        for (++i; i < lines.size() && lines[i] != end; ++i) {
            // A "Version" line at the left margin opens a block and is not itself kept. Lines
            // between the heading and the first such line are dropped.
            if (starts_with(lines[i], "Version")) {
                if (blocks.size() == capacity) return -2;
                blocks.emplace_back();
                in_block = true;
            } else if (in_block) {
                blocks.back() += lines[i] + "\n";
            }
        }
        // Every block a section can show must be there.
        std::size_t needed = c < 2 ? out.versions.size() - 1 : 1;
        if (blocks.size() < needed) return -2;
    }
    if (i >= lines.size()) return -2;
    // The last version gets no label: 4 versions give 3 labels, numbered from 1 while section
    // counts from 0.
    for (std::size_t k = 1; k < out.versions.size(); ++k)
        out.labels.push_back(std::to_string(k) + ". since v" + out.versions[k - 1]);
    return 0;
}

// An out-of-range chapter falls back to the first and an out-of-range section to the last. The
// test for fewer than two versions also ensures there is a label to fall back to.
std::string relnotes_heading(const ReleaseNotes &n, int c, int s) {
    if (c < 0 || c > 2) c = 0;
    // The headings shown are the chapter names without their closing point.
    if (c == 2 || n.versions.size() < 2) return std::string(chapter_buttons[c][1]) + ".";
    if (s < 0 || s >= static_cast<int>(n.labels.size())) s = static_cast<int>(n.labels.size()) - 1;
    return std::string(chapter_buttons[c][1]) + " since v" + n.versions[static_cast<std::size_t>(s)];
}

// Joins the chapter title and the leading blocks that the section covers; the third chapter
// ignores the section.
std::string relnotes_body(const ReleaseNotes &n, int c, int s) {
    if (c < 0 || c > 2) c = 0;
    std::string body = "\n\n\t\t" + std::string(chapter_buttons[c][1]) + ".\n\n";
    std::size_t shown = 1;
    if (c < 2) {
        int labels_count = static_cast<int>(n.labels.size());
        if (s < 0 || s >= labels_count) s = labels_count - 1;
        // An earlier section reaches further back and shows more blocks. With 3 labels, section 0
        // shows blocks 0 to 2 and section 2 only block 0.
        shown = labels_count > 0 ? static_cast<std::size_t>(labels_count - s) : 0;
    }
    for (std::size_t b = 0; b < shown && b < n.chapters[c].size(); ++b) body += n.chapters[c][b];
    return body;
}

// Returns a reference, so a write through it changes what relnotesCheckVersion compares and
// relnotesWriteConfig saves.
std::string &relnotes_recorded_version() { return recorded; }

void relnotes_reset_window() {
    if (win.shell) XtDestroyWidget(win.shell);
    attr_reset_state(win);
    forget();
    notes = ReleaseNotes{};
    labels.clear();
    chapter = loaded = 0;
    section = -1;
    recorded.clear();
}

// Replaces notes and labels only on full success; after a failure the earlier ones stand.
int relnotesReadFile() {
    const char *home = std::getenv("VEZODURIVA");
    if (!home) return -1;
    std::string path = std::string(home) + "/REL_NOTES";
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO; the fstat below then turns
    // away everything but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < text.size()) return -2;
    ReleaseNotes parsed;
    int result = relnotes_parse(text, parsed);
    if (result != 0) return result;
    notes = parsed;
    labels = notes.labels;
    // A reread file may have fewer versions: section 4 with only 3 labels goes to 0, the widest
    // span. An unchosen -1 passes through untouched.
    if (section > static_cast<int>(labels.size()) - 1) section = 0;
    return 0;
}

// Needs labels from an earlier relnotesReadFile, since the section is stored as its label text. A
// label or chapter that matches nothing leaves the value as it was.
void relnotesReadConfig() {
    for (ConfigEntry *e = config_find_section("releasenotes"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "chapter")) {
            for (int c = 0; c < 3; ++c)
                if (!std::strcmp(v, headings[c])) chapter = c;
        } else if (!std::strcmp(k, "section")) {
            for (std::size_t l = 0; l < labels.size(); ++l)
                if (labels[l] == v) section = static_cast<int>(l);
        } else if (!std::strcmp(k, "version")) {
            recorded = std::string(v).substr(0, 79);
        } else if (!std::strcmp(k, "geometry") || !std::strcmp(k, "visible")) {
            attr_read_common(win, k, v);
        }
    }
    // With no saved section the last label is taken, the shortest span. If there are no labels
    // this stays -1.
    if (section == -1) section = static_cast<int>(labels.size()) - 1;
}

void relnotesWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    const char *s = "releasenotes";
    config_add_entry(s, "visible", viewable ? "true" : "false");
    config_add_entry(s, "geometry", win.geometry);
    config_add_entry(s, "version", recorded.c_str());
    // Without a valid section no entry is written, rather than indexing past the labels.
    if (!labels.empty() && section >= 0 && section < static_cast<int>(labels.size()))
        config_add_entry(s, "section", labels[static_cast<std::size_t>(section)].c_str());
    config_add_entry(s, "chapter", headings[chapter]);
}

// The file is read before the configuration so that the saved section can be matched to a label.
// Only the labels are kept; a window that starts visible reads the file again through
// relnotesShow.
void relnotesInit() {
    attr_reset_state(win);
    int result = relnotesReadFile();
    if (result != 0) show_read_failure(result);
    relnotesReadConfig();
    notes = ReleaseNotes{};
    if (korvex_top_level) attr_create_shell(win, korvex_top_level, win.geometry);
    if (win.visible && result == 0) relnotesShow();
    relnotesCheckVersion();
}

void relnotesShow() {
    if (!loaded) {
        int result = relnotesReadFile();
        if (result != 0) {
            show_read_failure(result);
            return;
        }
        // Makes up for a start at which there was no top-level widget yet to hang the shell on.
        if (!win.shell && korvex_top_level) attr_create_shell(win, korvex_top_level, win.geometry);
        if (!win.shell) return;
        show_chapter();
    }
    attr_show(win);
}

void relnotesCheckVersion() {
    if (recorded == RELNOTES_VERSION) return;
    // A plain message: the message window offers the release notes with it.
    show_message(2, "Korvex has been updated.  Check the release notes to find out what the changes are.  The release "
                    "notes can be read by bringing up the release notes window from the help menu at the top right "
                    "corner of the Korvex Main window.");
    // The entries are loaded anew before the one value is set and written. Updating recorded
    // afterwards keeps the message from repeating and makes a later relnotesWriteConfig save the
    // new version.
    config_free();
    config_read();
    config_set_value("releasenotes", "version", RELNOTES_VERSION);
    config_write_reported();
    recorded = RELNOTES_VERSION;
}
