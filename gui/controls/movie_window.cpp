// The movie and movie tips windows (see movie_window.h).
#include "gui/controls/movie_window.h"

#include "gui/controls/annot_window.h"
#include "gui/controls/cmap_window.h"
#include "gui/controls/expr_window.h"
#include "gui/controls/light_window.h"
#include "gui/controls/output_windows.h"
#include "gui/controls/palette.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include "common/quote.h"
#include "common/safe_file.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Lets the user set up a movie, writes a command file that replays the current view over a range
// of frames, and then starts the movie_generate script or shows the command to run it later.
// Options go from the configuration to loaded and on to current, which the widgets edit; Generate
// copies them back and checks them before writing. The view settings come from text lines parsed
// beforehand. Signal handlers set flags about the script's end, and the event loop turns them into
// a message. A second window shows a tips text from the installation directory.
const MovieOptions movie_compiled = {"korvex", 2, 1, 0, 0, 1, MOVIE_SIZE_DEFAULT, MOVIE_SIZE_DEFAULT};
// movieWriteConfig saves loaded, while the widgets edit current. Edits reach loaded in
// movieGenerateCB, so a change made without pressing Generate is not saved.
MovieOptions loaded = movie_compiled, current = movie_compiled;
MovieView view = {};
std::string engine_path, launcher_text;
int last_child = -1;

// Set by the signal handlers, read by the event loop.
volatile sig_atomic_t succeeded = 0;
// Kept apart from succeeded: movie_report_signals does nothing until this flag is set, then reads
// and clears both.
volatile sig_atomic_t finished = 0;
XtSignalId signal_id = 0;
// Tells movieFinishedHandler whether signal_id holds an id from Xt; until then it sets its flag
// without notifying the event loop.
bool signal_id_made = false;

const char *const support_sentence = " Please write to korvex-support@localhost for assistance.";

int movie_made = 0, tips_made = 0;

// Handles of the controls that later code reads or fills. They are null while the window is not
// built, which update_widgets detects by testing name.
struct Widgets {
    Widget name, mpeg, rgb, tiff, now, start, end, increment, width, height;
} mw;

// Must run once the shell is destroyed, since the handles would otherwise point to dead widgets;
// update_widgets then returns at its first test.
void forget() { mw = Widgets{}; }
void seed() { current = loaded; }
Widget create_widgets(Widget parent);
void update_widgets();

AttrWindow movie_win = {"movie", 0, "Save movie", "Save movie", "Save movie", "movie", 189, 0, nullptr, nullptr,
                        "+100+250", nullptr, nullptr, create_widgets, update_widgets, seed, nullptr, forget,
                        [] {}, nullptr, nullptr, &movie_made};

Widget tips_create_widgets(Widget parent);
Widget tips_text = nullptr;
void tips_forget() { tips_text = nullptr; }
// The tips do not depend on the options, so the update and seed hooks do nothing; movietipsShow
// fills the text through tips_read_file after making the shell.
AttrWindow tips_win = {"movietips", 0, "Movie tips", "Movie tips", "Movie tips", "movietips", 190, 0, nullptr,
                       nullptr, "+100+200", nullptr, nullptr, tips_create_widgets, [] {}, [] {}, nullptr,
                       tips_forget, [] {}, nullptr, nullptr, &tips_made};

// Type 0 is rgb and any other value counts as tiff; the radio buttons and the configuration store
// 2 for tiff. The script receives this word as an argument.
const char *type_word(int type) { return type == 0 ? "rgb" : "tiff"; }

void text_message(int kind, const std::string &text) { show_message(kind, text.c_str()); }

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts a result longer than 2047 characters and still ends it with a null, so long paths
// shorten a message but do not overrun the buffer.
std::string format(const char *fmt, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return text;
}

// The installation directory, or none with the error shown.
const char *installation() {
    // Callers stop on a null result without a further message, as the error is shown here.
    const char *home = std::getenv("VEZODURIVA");
    if (!home) text_message(0, std::string("You should set the VEZODURIVA environmental variable.") + support_sentence);
    return home;
}

// The status of a file of the installation; false with the error shown.
bool file_status(const std::string &path, const char *missing_format, struct stat *st) {
    // A missing file gets the caller's wording, whose format must hold exactly one %s for the
    // path; other failures share one fixed text. On success st is filled for the caller.
    if (stat(path.c_str(), st) == 0) return true;
    if (errno == ENOENT)
        text_message(0, format(missing_format, path.c_str()));
    else
        show_message(0, "stat() call failed.  Something is wrong with this file, possibly its permissions.");
    return false;
}

// ---- controls ----

Widget number_field(Widget parent, const char *label_name, const char *label, const char *name, int max_length,
                    int help, int *field) {
    Widget row = attr_row(parent, (std::string(name) + "Row").c_str(), help);
    attr_label(row, label_name, label, help);
    // The field is one column wider than the longest text it accepts: a limit of 5 gives 6
    // columns.
    Widget t = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, row, XmNcolumns, max_length + 1, XmNmaxLength,
                                       max_length, nullptr);
    set_help(t, help);
    // Each change of the text is stored straight through field, so that int must live as long as
    // the widget. The callers pass members of current, which is never moved, only assigned.
    XtAddCallback(
        t, XmNvalueChangedCallback,
        [](Widget w, XtPointer client, XtPointer) {
            int v;
            // Text that does not begin with a number, such as an emptied field, keeps the old
            // value; 12x stores 12. Ranges are not checked until movieCheckValues.
            if (std::sscanf(attr_get_text(w).c_str(), "%d", &v) == 1) *static_cast<int *>(client) = v;
        },
        field);
    XtManageChild(row);
    return t;
}

// Sets all three toggles from current.type. As no stored type stands for Mpeg, this also takes
// back a press on that button.
void show_type() {
    attr_set_toggle(mw.mpeg, 0);
    attr_set_toggle(mw.rgb, current.type == 0);
    attr_set_toggle(mw.tiff, current.type == 2);
}

void type_cb(Widget w, XtPointer, XtPointer call) {
    // One press in a radio box gives two callbacks, one for the button going off and one for the
    // button going on; only the second chooses a type.
    if (!attr_toggle_set(call)) return;
    if (w == mw.mpeg) {
        show_message(0, "MPEG output is only supported for SGI machines.  You might want to try TIFF.");
        show_type();
        return;
    }
    current.type = w == mw.rgb ? 0 : 2;
}

void update_widgets() {
    if (!mw.name) return;
    const MovieOptions &c = current;
    attr_set_text(mw.name, c.file);
    attr_set_text(mw.start, std::to_string(c.start).c_str());
    attr_set_text(mw.end, std::to_string(c.end).c_str());
    attr_set_text(mw.increment, std::to_string(c.increment).c_str());
    attr_set_text(mw.width, std::to_string(c.width).c_str());
    attr_set_text(mw.height, std::to_string(c.height).c_str());
    show_type();
    attr_set_toggle(mw.now, c.generate_now);
}

// Builds the controls and keeps in mw the handles that update_widgets fills. The callbacks write
// into current, so the values shown and the values used stay together without a separate step to
// read the window.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(movie_win, parent);
    AttrStack s{inner, nullptr};

    Widget file = attr_row(inner, "movieFileForm", 189, true);
    Widget name = attr_row(file, "movieFileNameForm", 180);
    attr_label(name, "movieFileNameLabel", "File name", 180);
    mw.name = XtVaCreateManagedWidget("movieFileNameText", xmTextFieldWidgetClass, name, XmNcolumns, 30,
                                      XmNmaxLength, 50, nullptr);
    set_help(mw.name, 180);
    XtAddCallback(
        mw.name, XmNvalueChangedCallback,
        [](Widget w, XtPointer, XtPointer) { attr_copy_text(current.file, sizeof current.file, attr_get_text(w).c_str()); },
        nullptr);
    XtManageChild(name);
    Widget types = attr_row(file, "movieFileTypeForm", 181);
    attr_label(types, "movieFileTypeLabel", "File type", 181);
    Widget radio = attr_radio_box(types, "movieFileTypeRadioBox", 181);
    mw.mpeg = attr_toggle(radio, "movieMpegToggleButton", "Mpeg", 181, type_cb, nullptr, true);
    mw.rgb = attr_toggle(radio, "movieRgbFilesToggleButton", "Rgb", 181, type_cb, nullptr, true);
    mw.tiff = attr_toggle(radio, "movieTiffFilesToggleButton", "Tiff", 181, type_cb, nullptr, true);
    XtManageChild(types);
    mw.now = attr_toggle(file, "movieGenerateNowToggleButton", "Generate movie now", 184,
                         [](Widget, XtPointer, XtPointer call) { current.generate_now = attr_toggle_set(call); },
                         nullptr);
    attr_stack(s, file);

    attr_stack(s, attr_label(inner, "movieFrameOptionsLabel", "Frame options", 182));
    Widget frame = XtVaCreateWidget("movieFrameOptionsFrame", xmFrameWidgetClass, inner, nullptr);
    set_help(frame, 182);
    Widget arrange = attr_row(frame, "movieFrameOptionsArrangeForm", 182, true);
    Widget frames = attr_row(arrange, "movieFramesForm", 182, true);
    mw.start = number_field(frames, "moviestartFrameLabel1", "Start frame", "movieStartFrameText", 5, 188,
                            &current.start);
    mw.end = number_field(frames, "movieEndFrameLabel", "End frame", "movieEndFrameText", 5, 179, &current.end);
    mw.increment = number_field(frames, "movieFrameIncrementLabel", "Frame increment", "movieFrameIncrementText", 3,
                                185, &current.increment);
    mw.width = number_field(frames, "movieWidthLabel", "Width", "movieWidthText", 4, 187, &current.width);
    mw.height = number_field(frames, "movieHeightLabel", "Height", "movieHeightText", 4, 187, &current.height);
    XtManageChild(frames);
    XtManageChild(arrange);
    attr_stack(s, frame);

    Widget area = attr_row(inner, "movieControlAreaForm", -1);
    attr_button(area, "movieMovieTipsButton", "Movie tips", 186, [](Widget, XtPointer, XtPointer) { movietipsShow(); },
                nullptr);
    attr_button(area, "movieDismissButton", "Dismiss", 2,
                [](Widget, XtPointer, XtPointer) { attr_dismiss(movie_win); }, nullptr);
    attr_button(area, "movieGenerateButton", "Generate", 183,
                [](Widget, XtPointer, XtPointer) { movieGenerateCB(); }, nullptr);
    attr_stack(s, area);
    return inner;
}

// ---- the tips window ----

Widget tips_create_widgets(Widget parent) {
    Widget inner = XtVaCreateWidget("movietipsInnerForm", xmFormWidgetClass, parent, nullptr);
    set_help(inner, 190);
    Arg args[6];
    int n = 0;
    // XtSetArg is a macro that may evaluate its first argument twice, so n is raised in a
    // statement of its own. The six settings fill args, and another one needs a larger array.
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    XtSetArg(args[n], XmNcolumns, 71); ++n;
    XtSetArg(args[n], XmNrows, 24); ++n;
    XtSetArg(args[n], XmNwordWrap, True); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
    tips_text = XmCreateScrolledText(inner, const_cast<char *>("movietipsText"), args, static_cast<Cardinal>(n));
    set_help(tips_text, 190);
    // XmCreateScrolledText returns the text widget, not yet managed. Its parent, the scrolled
    // window, is the child of the form and so must carry the attachments.
    Widget scrolled = XtParent(tips_text);
    XtVaSetValues(scrolled, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(tips_text);
    Widget dismiss = attr_button(inner, "movietipsDismissButton", "Dismiss", 190,
                                 [](Widget, XtPointer, XtPointer) { attr_dismiss(tips_win); }, nullptr);
    XtVaSetValues(dismiss, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, scrolled, XmNleftAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    return inner;
}

void tips_read_file() {
    const char *home = installation();
    if (!home) return;
    std::string path = std::string(home) + "/MPEGTIPS";
    struct stat st;
    if (!file_status(path, "Couldn't find \"%s\".", &st)) return;
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO. The fstat looks at the opened
    // file itself, so the regular file test holds even if the path has changed since the stat
    // above.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        text_message(0, format("%s lacks read permission.", path.c_str()));
        return;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    // A read error ends the loop just as the end of the file does, so the text read up to then is
    // shown.
    close(fd);
    std::string shown = movie_tips_text(text);
    if (tips_text) XmTextSetString(tips_text, const_cast<char *>(shown.c_str()));
}

// ---- reading the view ----

// The text after "Key = " on a line, or none.
const char *after_key(const char *line) {
    // Accepts a null line, which movieParseViewInfo passes for lines beyond its count. The first "
    // = " ends the key; a later one belongs to the value.
    const char *eq = line ? std::strstr(line, " = ") : nullptr;
    return eq ? eq + 3 : nullptr;
}

// Stops at the first text that is not a number, and the places not reached keep their old values.
// With "Key = 1 2 x" and a count of 4, only the first two change.
void scan_floats(const char *line, float *values, int count) {
    const char *p = after_key(line);
    if (!p) return;
    for (int i = 0; i < count; ++i) {
        char *end = nullptr;
        float v = std::strtof(p, &end);
        if (end == p) return;
        values[i] = v;
        p = end;
    }
}

// Takes the text up to the first blank or line end, cut to size - 1 characters and
// null-terminated. Without a key the result is false and word is untouched; a key with nothing
// after it gives true and an empty word.
bool scan_word(const char *line, char *word, std::size_t size) {
    const char *p = after_key(line);
    if (!p) return false;
    std::size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' && p[n] != '\r') ++n;
    if (n >= size) n = size - 1;
    std::memcpy(word, p, n);
    word[n] = '\0';
    return true;
}

int scan_on(const char *line, int old) {
    // Any word other than on counts as off; the old value stays only if the line is absent or has
    // no key.
    char word[64];
    return scan_word(line, word, sizeof word) ? !std::strcmp(word, "on") : old;
}

// ---- the script ----

// A word as the shell reads it back: bare when it holds only safe
// characters, else in single quotes.
std::string shell_word(const std::string &word) {
    // An empty word is not bare: it becomes a pair of quotes and so keeps its place among the
    // arguments.
    bool safe = !word.empty();
    for (char c : word)
        safe = safe && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./+-=:,@%", c));
    if (safe) return word;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Creates and removes a probe file; false when the current directory
// cannot be written.  The file is created exclusively, so that no file or
// link of that name is ever opened or removed.
bool directory_writable() {
    long now = static_cast<long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first name holds only the time in seconds. Later ones add the process id and the
        // attempt number, so processes on one machine that clash at first get different names
        // next.
        std::string name = attempt == 0 ? format(".korvex_test_wp_%ld", now)
                                        : format(".korvex_test_wp_%ld_%d_%d", now, static_cast<int>(getpid()), attempt);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
            return true;
        }
        // Only a name already taken is worth another try; other errors, such as a read-only
        // directory, do not depend on the name.
        if (errno != EEXIST) return false;
    }
    return false;
}

// The script must be a file the caller can read and run.
bool script_usable(const std::string &path) {
    struct stat st;
    if (!file_status(path, "Couldn't find converter \"%s\".", &st)) return false;
    // A directory can pass the X_OK test as well, hence the test for a regular file.
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
        text_message(0, format("Converter %s does not have execute permission.", path.c_str()));
        return false;
    }
    // The interpreter has to open a script in order to run it, so execute permission alone is not
    // enough.
    if (access(path.c_str(), R_OK) != 0) {
        text_message(0, format("Converter %s lacks read permission.", path.c_str()));
        return false;
    }
    return true;
}

void run_script(const std::string &path, const std::vector<std::string> &argv, int type) {
    // The pointers refer to the strings in argv, which the caller keeps alive throughout this
    // call. execv needs the null pointer to find the end of the list.
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        text_message(0, format("Cannot fork a new process to run the %s file generator.", type_word(type)));
        return;
    }
    if (pid == 0) {
        // execv returns only on failure. _exit then ends the child without running the exit
        // handlers it inherited or flushing its copies of the streams.
        execv(path.c_str(), args.data());
        _exit(1);
    }
    last_child = static_cast<int>(pid);
    text_message(2, type == 0 ? "Starting rgb file generator...\n\nRgb file generation may be take a long time. Korvex "
                                "will indicate when the rgb file generator is done by displaying a message."
                              : "Starting tiff file generator...\n\nTiff file generation may be take a long time. "
                                "Korvex will indicate when the tiff file generator is done by displaying a message.");
    sleep(1);
}

void movie_generate(const MovieOptions &m) {
    const char *home = installation();
    if (!home) return;
    if (!directory_writable()) {
        show_message(0, "Current directory lacks write permission. Cannot write movie files.");
        return;
    }
    std::string params = std::string(m.file) + ".korvexx.params";
    const std::string cannot = format("Cannot create korvexx parameter file for %s file generation.\n", type_word(m.type));
    SafeFile file;
    // The stream is null if either step fails, so one test covers both.
    FILE *stream = safe_open(&file, params.c_str(), 0666, SAFE_NO_LINK) == 0 ? safe_stream(&file) : nullptr;
    if (!stream) {
        text_message(0, cannot);
        return;
    }
    // This has to go out before movieWriteCommands, which redirects commands into the file. The
    // wait comes before the writing because the view text is made from view, which must be up to
    // date by then.
    send_command("show view\n");
    wait_engine_idle();
    movieWriteCommands(stream, m);
    // A command file cut short (a full disk) is no command file: the old
    // one stays, and nothing is said to be saved or started.
    if (safe_commit(&file) != 0) {
        text_message(0, cannot);
        return;
    }
    // The parameter file is committed by now and serves both cases: either the user is told how to
    // run the script on it later, or the script is started below.
    if (!m.generate_now) {
        std::string text =
            "Use movie_generate to generate your movie at a later time.  To use the movie_generate script, make the "
            "following call from the shell:\n\n" +
            movie_deferred_command(m) +
            "\n\nMake sure you issue this call from the directory which holds the parameter files listed at the "
            "bottom of this window.\n\n For more information about the movie_generate script and the related "
            "parameter files, click the \"Movie tips\" button in the \"Save movie\" window and read the section "
            "titled \"COMMAND LINE\".\n\nThe following file";
        text_message(2, text + " was saved:\n" + params);
        return;
    }
    std::string script = std::string(home) + "/bin/movie_generate";
    // An unusable script ends the job with its own message; the parameter file stays in the
    // directory.
    if (!script_usable(script)) return;
    run_script(script, movie_script_argv(m, true), m.type);
}

bool window_has_drawn_plot(int window) {
    // Follows the linked list of the window's plots. Plots that are listed but not drawn do not
    // count, and an empty list gives false.
    for (PlotRecord *p = window_table[window].plots; p; p = p->next)
        if (p->flags & PLOT_DRAWN) return true;
    return false;
}

// Xt runs this from the event loop after XtNoticeSignal, where showing a message is allowed;
// inside a signal handler it is not.
void signal_noticed(XtPointer, XtSignalId *) { movie_report_signals(); }

}  // namespace

// ---------------------------------------------------------------------------

MovieOptions &movie_loaded() { return loaded; }
MovieOptions &movie_current() { return current; }
MovieView &movie_view() { return view; }
int movie_last_child() { return last_child; }

void movie_window_reset() {
    // The handles are dropped for both windows even if a shell was never made, so nothing here
    // refers to a destroyed widget afterwards.
    for (AttrWindow *w : {&movie_win, &tips_win}) {
        if (w->shell) XtDestroyWidget(w->shell);
        attr_reset_state(*w);
        w->forget_widgets();
    }
    loaded = current = movie_compiled;
    view = MovieView{};
    succeeded = finished = 0;
    last_child = -1;
}

// Changes only loaded, and movieInit then copies it to current. Options without an entry keep
// their value, and if a key occurs twice the later entry in the list wins.
void movieReadConfig() {
    for (ConfigEntry *e = config_find_section("movie"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        int n;
        if (!std::strcmp(k, "moviefilename")) {
            std::string name(v, strnlen(v, 79));
            attr_copy_text(loaded.file, sizeof loaded.file, name.c_str());
        } else if (!std::strcmp(k, "moviefiletype")) {
            loaded.type = !std::strcmp(v, "rgb") ? 0 : 2;
        } else if (!std::strcmp(k, "generatenow")) {
            // Two separate tests, so that a word other than on or off changes nothing.
            if (!std::strcmp(v, "on")) loaded.generate_now = 1;
            if (!std::strcmp(v, "off")) loaded.generate_now = 0;
        } else if (!std::strcmp(k, "frameincrement")) {
            if (std::sscanf(v, "%d", &n) == 1) loaded.increment = n;
        } else if (!std::strcmp(k, "width") || !std::strcmp(k, "height")) {
            if (std::sscanf(v, "%d", &n) == 1) {
                // A size out of range is replaced by the default, not moved to the nearer limit.
                // The first letter of the key is enough to tell width from height here.
                if (n < MOVIE_SIZE_MIN || n > MOVIE_SIZE_MAX) n = MOVIE_SIZE_DEFAULT;
                (k[0] == 'w' ? loaded.width : loaded.height) = n;
            }
        } else if (!std::strcmp(k, "geometry") || !std::strcmp(k, "visible")) {
            attr_read_common(movie_win, k, v);
        }
    }
}

// Writes loaded, not current, with the same keys and words that movieReadConfig understands. The
// attr_write_begin call comes first because viewable is taken from it.
void movieWriteConfig() {
    int viewable = 0;
    attr_write_begin(movie_win, &viewable);
    const char *s = "movie";
    const MovieOptions &l = loaded;
    config_add_entry(s, "visible", viewable ? "true" : "false");
    config_add_entry(s, "height", std::to_string(l.height).c_str());
    config_add_entry(s, "width", std::to_string(l.width).c_str());
    config_add_entry(s, "generatenow", l.generate_now ? "on" : "off");
    config_add_entry(s, "frameincrement", std::to_string(l.increment).c_str());
    config_add_entry(s, "moviefiletype", l.type == 0 ? "rgb" : "tiff");
    config_add_entry(s, "moviefilename", l.file);
    config_add_entry(s, "geometry", movie_win.geometry);
}

// The order matters: the configuration supplies the geometry for the shell, and current must be
// set before update_widgets shows it.
void movieInit() {
    attr_reset_state(movie_win);
    movieReadConfig();
    attr_create_shell(movie_win, korvex_top_level, movie_win.geometry);
    current = loaded;
    update_widgets();
    if (movie_win.visible) movieShow();
}

void movieShow() {
    if (!movie_win.shell) {
        attr_create_shell(movie_win, korvex_top_level, movie_win.geometry);
    }
    // Every showing moves the end frame to the last one of the family, replacing an earlier entry:
    // a family of 20 frames gives 19.
    current.end = family_size() - 1;
    update_widgets();
    popup_window(movie_win.shell);
    movie_win.up = 1;
}

void movieSetEngine(const char *executable) {
    gui_trace("movieSetEngine", executable ? executable : "");
    // A null pointer is stored as an empty string, since std::string must not be assigned from
    // null.
    engine_path = executable ? executable : "";
}

void movieSetLauncher(const char *prefix) {
    gui_trace("movieSetLauncher", prefix ? prefix : "");
    // While this is empty, movie_script_argv leaves out the -launch pair.
    launcher_text = prefix ? prefix : "";
}

// The lines are told apart by position, not by the text of their keys, so a change in their order
// must be matched by the indices here.
void movieParseViewInfo(char **lines, int count) {
    std::string trace = std::to_string(count);
    for (int i = 0; i < count; ++i) trace += std::string("|") + lines[i];
    gui_trace("movieParseViewInfo", trace);
    // A line beyond count becomes null, which the scan functions treat as no change. A short list
    // therefore leaves the remaining settings as they were.
    auto line = [&](int i) -> const char * { return i < count ? lines[i] : nullptr; };
    MovieView &v = view;
    if (const char *p = after_key(line(0))) v.rank = std::atoi(p);
    scan_floats(line(1), v.rotation, 16);
    scan_floats(line(2), &v.longitude, 1);
    scan_floats(line(3), &v.latitude, 1);
    scan_floats(line(4), v.window3, 6);
    char word[64];
    if (scan_word(line(5), word, sizeof word)) {
        // This line holds either off or three numbers. Any word but off turns the centre on, and
        // the same line is then scanned again for the numbers; with off, the old numbers stay.
        v.center_on = std::strcmp(word, "off") != 0;
        if (v.center_on) scan_floats(line(5), v.center, 3);
    }
    scan_floats(line(6), v.mapping, 16);
    scan_floats(line(7), v.pan, 2);
    scan_floats(line(8), &v.zoom3, 1);
    v.perspective = scan_on(line(9), v.perspective);
    v.fullframe = scan_on(line(10), v.fullframe);
    v.flipxy = scan_on(line(11), v.flipxy);
    scan_floats(line(12), v.window, 4);
    scan_floats(line(13), v.viewport, 4);
    scan_word(line(14), v.timeformat, sizeof v.timeformat);
}

// Turns the stored view back into commands. Rank 3 gets the angles, the window, the centre and
// both matrices; rank 2 and below get the flat window and viewport. A higher rank gives an empty
// text, without even the time format.
std::string movie_view_text(const MovieView &v) {
    std::string t;
    auto g = [](double x) { return number_text("%g", x); };
    auto four_groups = [&](const char *name, const float *m) {
        t += name;
        for (int k = 0; k < 16; ++k) t += " " + g(m[k]);
        t += ";\n";
    };
    if (v.rank == 3) {
        t += "longitude " + g(v.longitude) + ";\n";
        t += "latitude " + g(v.latitude) + ";\n";
        t += "wp3";
        for (float x : v.window3) t += " " + g(x);
        t += ";\n";
        if (v.center_on)
            t += "center3 " + g(v.center[0]) + " " + g(v.center[1]) + " " + g(v.center[2]) + ";\n";
        else
            t += "center3 off;\n";
        t += "zoom3 " + g(v.zoom3) + ";\n";
        t += std::string("perspective ") + (v.perspective ? "on" : "off") + ";\n";
        t += "pan " + g(v.pan[0]) + " " + g(v.pan[1]) + ";";
        four_groups("rotation", v.rotation);
        four_groups("mapping", v.mapping);
    } else if (v.rank <= 2) {
        t += "depthcue type=off;\n";
        t += std::string("fullframe ") + (v.fullframe ? "on" : "off") + ";\n";
        t += std::string("flipxy ") + (v.flipxy ? "on" : "off") + ";\n";
        t += "wp " + g(v.window[0]) + " " + g(v.window[1]) + " " + g(v.window[2]) + " " + g(v.window[3]) + ";\n";
        t += "vp " + g(v.viewport[0]) + " " + g(v.viewport[1]) + " " + g(v.viewport[2]) + " " + g(v.viewport[3]) +
             ";\n";
    } else {
        return t;
    }
    // The format is one word as the engine printed it; quoting keeps it one
    // string constant whatever it holds.
    std::string quoted;
    // If the format cannot be quoted, an empty string constant is written, so the timeformat
    // command keeps its argument.
    if (kvx_quote_name(v.timeformat, quoted) != 0) quoted = "\"\"";
    t += "timeformat " + quoted + ";\n";
    return t;
}

// Rounds up to the next of 1, 2, 4, 8, 9 and 16: a highest window of 3 gives 4, 5 gives 8 and 10
// gives 16.
int movie_window_count(int highest) {
    if (highest <= 1) return 1;
    if (highest == 2) return 2;
    if (highest <= 4) return 4;
    if (highest <= 8) return 8;
    if (highest == 9) return 9;
    return 16;
}

void movieWriteCommands(FILE *stream, const MovieOptions &m) {
    // From here the commands go to stream, until the last call of this method ends that. An early
    // return in between would leave later commands going to the file.
    redirect_commands(stream, 0);
    int highest = 1;
    // Finds the highest window in use, not how many are in use: windows 1 and 5 alone give 5, and
    // so winnum 8. If only window 1 is in use, no winnum is sent.
    for (int w = 1; w <= ENGINE_WINDOWS; ++w)
        if (window_table[w].in_use) highest = w;
    int count = movie_window_count(highest);
    if (count > 1) send_command(format("winnum %d\n", count).c_str());
    colorSendDefinitions(1);
    colorSendTable();
    paletteSendCommand(1, 0, 1);
    annotSendInForce(1);
    exprSendDefinitions();
    send_preference_commands();
    int frames = open_family_frames(m.start, m.end, m.increment);
    // The reset has to come before the view text, or it would undo the settings that text makes.
    send_command(format("winset %d; reset win;\n", active_window).c_str());
    send_command(movie_view_text(view).c_str());
    lightSendWindow();
    draw_window(active_window, 1, 0, 1);
    // Every frame opened is shown once: one step fewer than frames.
    for (int f = 1; f < frames; ++f) send_command("nextframe\n");
    send_command("quit\n");
    // Pushes out what is still buffered while the stream is surely open; movie_generate commits
    // the file right after this method.
    std::fflush(stream);
    redirect_commands(nullptr, 1);
}

// The script gets its arguments by position: name, type, width, height and engine, then the
// process id if asked for. The launcher pair must stay last, because movie_deferred_command cuts
// it off by count.
std::vector<std::string> movie_script_argv(const MovieOptions &m, bool with_pid) {
    std::vector<std::string> argv = {"movie_generate",       m.file,
                                     type_word(m.type),      std::to_string(m.width),
                                     std::to_string(m.height), engine_path};
    if (with_pid) argv.push_back(std::to_string(static_cast<int>(getpid())));
    if (!launcher_text.empty()) {
        argv.push_back("-launch");
        argv.push_back(launcher_text);
    }
    return argv;
}

std::string movie_deferred_command(const MovieOptions &m) {
    std::vector<std::string> argv = movie_script_argv(m, false);
    std::string text = "movie_generate";
    // Index 0 is already in text and the launcher pair is quoted separately below. With a launcher
    // argv has 8 words, so words is 6 and the loop takes 1 to 5.
    std::size_t words = launcher_text.empty() ? argv.size() : argv.size() - 2;
    for (std::size_t i = 1; i < words; ++i) text += " " + shell_word(argv[i]);
    if (!launcher_text.empty()) {
        // The shell still acts on these four characters inside double quotes, so a launcher that
        // holds one of them is left to shell_word.
        bool plain = launcher_text.find_first_of("\"\\$`") == std::string::npos;
        text += " -launch " + (plain ? "\"" + launcher_text + "\"" : shell_word(launcher_text));
    }
    return text;
}

// last is the highest valid frame number. The tests form one chain, so only the first problem is
// shown, and the increment tests can rely on start not being above end. Frames 5 to 15 allow an
// increment from 1 to 10, while a single frame requires 1.
int movieCheckValues(const MovieOptions &m, int last) {
    std::string error;
    if (!m.file[0])
        error = "Please make sure that the filename field was not left empty.";
    else if (m.start < 0 || m.start > last)
        error = format("Image start frame must be a value from 0 to %d.", last);
    else if (m.end < m.start || m.end > last)
        error = format("Image end frame must be a value from %d to %d.", m.start, last);
    else if (m.start == m.end && m.increment != 1)
        error = "Image frame increment must 1.";
    else if (m.start != m.end && (m.increment < 1 || m.increment > m.end - m.start))
        error = format("Image frame increment must be a value from 1 to %d.", m.end - m.start);
    else if (m.width < MOVIE_SIZE_MIN || m.width > MOVIE_SIZE_MAX)
        error = format("Image width must be a value from %d to %d. The upper limit is required by the Software "
                       "Renderer.\n",
                       MOVIE_SIZE_MIN, MOVIE_SIZE_MAX);
    else if (m.height < MOVIE_SIZE_MIN || m.height > MOVIE_SIZE_MAX)
        error = format("Image height must be a value from %d to %d. The upper limit is required by the Software "
                       "Renderer.\n",
                       MOVIE_SIZE_MIN, MOVIE_SIZE_MAX);
    if (!error.empty()) {
        text_message(0, error);
        return -1;
    }
    // The name goes into the script's command lines as one string;
    // quoted_name shows why one that cannot be is refused.
    return quoted_name(m.file).empty() ? -1 : 0;
}

void movieGenerateCB() {
    // Done before the checks, so the options count as loaded and get saved even if the movie is
    // refused below.
    loaded = current;
    int family = 0;
    saveGetFamily(&family);
    if (!family) {
        show_message(0, "Family flag in Save options must be set to create movies.");
        return;
    }
    if (!window_has_drawn_plot(active_window)) {
        show_message(0, "No plots have been drawn in the active window.");
        return;
    }
    if (movieCheckValues(current, family_size() - 1) != 0) return;
    movie_generate(current);
    if (movie_win.shell) XtPopdown(movie_win.shell);
    movie_win.up = 0;
}

// Only notes the result; no message appears until the finishing signal has come as well.
void movieSucceededHandler(int) { succeeded = 1; }

void movieFinishedHandler(int) {
    finished = 1;
    // This Xt call is meant for use in signal handlers: it only marks the id, and the event loop
    // runs signal_noticed later.
    if (signal_id_made) XtNoticeSignal(signal_id);
}

// The id is registered before the handlers are installed, so the first signal can already notify
// the event loop. A repeated call keeps the id. With a null app the flags are still set, but
// movie_report_signals must then be called by other means.
void movie_install_handlers(XtAppContext app) {
    if (app && !signal_id_made) {
        signal_id = XtAppAddSignal(app, signal_noticed, nullptr);
        signal_id_made = true;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    // Lets system calls that can be restarted go on after one of these signals, so they do not
    // fail with EINTR.
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = movieFinishedHandler;
    sigaction(SIGUSR1, &sa, nullptr);
    sa.sa_handler = movieSucceededHandler;
    sigaction(SIGUSR2, &sa, nullptr);
}

void movie_report_signals() {
    if (!finished) return;
    // Cleared before the message is shown, so a signal that arrives meanwhile is kept for the next
    // call.
    finished = 0;
    bool ok = succeeded != 0;
    succeeded = 0;
    if (current.type == 0)
        show_message(2, ok ? "The movie_generate script reports that RGB files have been created."
                           : "The movie_generate script reports that RGB files could not be created.");
    else
        show_message(2, ok ? "The movie_generate script reports that TIFF files have been created."
                           : "The movie_generate script reports that TIFF files could not be created.");
}

// ---- tips ----

std::string movie_tips_text(const std::string &file_text) {
    // Joins the lines of a paragraph with blanks. A # starts a new line, and a line end counts as
    // one only right after another line end or a #: "a\nb\n\nc#d" becomes "a b \nc\nd", where \n
    // stands for a line end.
    std::string out;
    char previous = 0;
    for (char c : file_text) {
        if (c == '#')
            out += '\n';
        else if (c == '\n')
            out += previous == '\n' || previous == '#' ? '\n' : ' ';
        else
            out += c;
        // Keeps the character read, not the one written, because a line end may have been written
        // as a blank and must still be recognised.
        previous = c;
    }
    return out;
}

void movietipsInit() {
    // Once a shell exists its state is in use and must not be reset.
    if (tips_win.shell) return;
    attr_reset_state(tips_win);
    for (ConfigEntry *e = config_find_section("movietips"); e; e = e->next)
        if (!std::strcmp(e->key, "geometry") || !std::strcmp(e->key, "visible")) attr_read_common(tips_win, e->key, e->value);
    // The shell is made only on showing, so the tips file is not opened for a window that stays
    // hidden. The geometry has been read by then.
    if (tips_win.visible) movietipsShow();
}

void movietipsShow() {
    if (!tips_win.shell) {
        attr_create_shell(tips_win, korvex_top_level, tips_win.geometry);
        // The file is read once for each shell; later showings reuse the text already in the
        // widget.
        tips_read_file();
    }
    popup_window(tips_win.shell);
    tips_win.up = 1;
}

// Saves the two keys that movietipsInit reads back; the text itself is never stored.
void movietipsWriteConfig() {
    int viewable = 0;
    attr_write_begin(tips_win, &viewable);
    config_add_entry("movietips", "visible", viewable ? "true" : "false");
    config_add_entry("movietips", "geometry", tips_win.geometry);
}
