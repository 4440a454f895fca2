// The engine's start-up, its command-line options and its orderly end.
#include "engine/program/startup.h"

#include <X11/Intrinsic.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/link_lines.h"
#include "common/safe_file.h"
#include "engine/shell/gui_link.h"
#include "engine/shell/history.h"
#include "engine/shell/input.h"
#include "engine/program/mainloop.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/anim.h"
#include "engine/windows/viewer.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/output.h"
#include "engine/data/expr.h"
#include "engine/curves/lineout.h"
#include "engine/curves/curves.h"
#include "ruv/ruv.h"

namespace {

// What the options set, read by every folder through run_settings.h.
RunSettings &run = RunSettingsToSet();

// A run ended by SIGTERM, SIGHUP (its terminal closed) or SIGINT leaves
// no temporary file and no half-written append behind; a display file
// growing where it is keeps its pages.
extern "C" void end_on_terminate(int sig) {
    safe_drop_unfinished();
    ::raise(sig);  // the action is the default again (SA_RESETHAND)
}

// Takes count arguments out of the list at index i; the rest move down.
void remove_args(int *argc, char **argv, int i, int count) {
    for (int j = i; j + count <= *argc; ++j) argv[j] = argv[j + count];
    *argc -= count;
}

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

// An option whose values are missing ends the engine with status 1.
void require_values(int argc, int i, int count, const char *message) {
    if (i + count < argc) return;
    ErrorMsg(message);
    Terminate(EXIT_OPTION_ERROR);
}

void check_front_end_version(const char *version) {
    if (std::strcmp(version, KORVEX_VERSION) == 0) return;
    std::fputs("The CLI is unable to run due to:\n", stderr);
    std::fprintf(stderr, "    The GUI is version %s,\n", version);
    std::fprintf(stderr, "    while the CLI is version %s.\n", KORVEX_VERSION);
    Terminate(EXIT_VERSION_MISMATCH);
}

int read_resolution(int argc, char **argv, int i, const char *message) {
    int value = 0;
    if (i + 1 >= argc || std::sscanf(argv[i + 1], "%d", &value) != 1) {
        ErrorMsg(message);
        Terminate(EXIT_OPTION_ERROR);
    }
    return value;
}

// Pushes a file to be read after what is already pushed, with the blank
// lines that keep its last statement apart from what follows it.
void push_script(const char *separator, const char *path, int echo) {
    input_push_string(separator);
    input_source_file(path, echo);
}

void stdin_input_callback(XtPointer, int *, XtInputId *) { StdinInputCB(); }

}  // namespace

int LauncherRank() {
    for (const char *name : KVX_LAUNCHER_RANK_ENVS) {
        const char *text = std::getenv(name);
        if (!text || !*text) continue;
        char *end = nullptr;
        errno = 0;
        long rank = std::strtol(text, &end, 10);
        if (*end != '\0' || errno != 0 || rank < 0 || rank > 1000000000L) continue;
        return static_cast<int>(rank);
    }
    return 0;
}

void GuardStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is fd itself.
        int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void LogHeader(int argc, char **argv) {
    char host[256];
    if (::gethostname(host, sizeof host) != 0 || host[0] == '\0') std::strcpy(host, "unknown");
    host[sizeof host - 1] = '\0';
    host[LOG_HOSTNAME_MAX] = '\0';
    std::string line = "# Serial Korvex ";
    line += KORVEX_VERSION;
    line += " run on ";
    line += host;
    line += "\n";
    log_write(line.c_str());

    // A control character in an argument would break the comment line and
    // let the rest of it run when the log is replayed as a script.
    line = "# Command line: ";
    for (int i = 0; i < argc; ++i) {
        for (const char *p = argv[i]; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            line += (c < 0x20 && c != '\t') || c == 0x7f ? '?' : static_cast<char>(c);
        }
        line += ' ';
    }
    if (line.size() > LOG_HEADER_BUFSIZE - 2) line.resize(LOG_HEADER_BUFSIZE - 2);
    line += '\n';
    log_write(line.c_str());
}

void ParseEarlyArgs(int *argc, char **argv) {
    int i = 1;
    while (i < *argc) {
        const char *a = argv[i];
        if (is(a, "-v")) {
            run.front_end_mode = 1;
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-version")) {
            std::fprintf(stderr, "korvexx version %s\n", KORVEX_VERSION);
            Terminate(EXIT_ORDERLY);
        } else if (is(a, "-nowin")) {
            DisableWindows();
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-n")) {
            input_set_prompt_newline(1);
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-noinfo")) {
            SetInfoOutput(0);
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-nowarn")) {
            SetMsgOutput("warn", 0);
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-q")) {
            SetInfoOutput(0);
            SetMsgOutput("warn", 0);
            remove_args(argc, argv, i, 1);
        } else if (is(a, "-stdio")) {
            require_values(*argc, i, 2, "-stdio option requires a host name and a port");
            ConnectToGUI(argv[i + 1], argv[i + 2]);
            remove_args(argc, argv, i, 3);
        } else if (is(a, "-Korvex_version")) {
            require_values(*argc, i, 1, "-Korvex_version option requires a version");
            check_front_end_version(argv[i + 1]);
            remove_args(argc, argv, i, 2);
        } else if (is(a, "-cmap")) {
            require_values(*argc, i, 1, "-cmap option requires a colormap and a first cell");
            int cmap = 0, cell = 0;
            std::sscanf(argv[i + 1], "%d_%d", &cmap, &cell);
            run.open_record.colormap = static_cast<unsigned long>(cmap);
            run.open_record.base_pixel = cell;
            run.open_record.flags |= RUV_OPEN_COLORMAP | RUV_OPEN_BASE_PIXEL;
            run.colormap.colormap = cmap;
            run.colormap.first_cell = cell;
            run.colormap.default_colors = 0;
            remove_args(argc, argv, i, 2);
        } else if (is(a, "-bgfg")) {
            require_values(*argc, i, 2, "-bgfg option requires a background and a foreground");
            unsigned int bg = 0, fg = 0;
            std::sscanf(argv[i + 1], "%x", &bg);
            std::sscanf(argv[i + 2], "%x", &fg);
            run.open_record.background = bg;
            run.open_record.foreground = fg;
            run.open_record.flags |= RUV_OPEN_COLORS;
            remove_args(argc, argv, i, 3);
        } else {
            ++i;
        }
    }
}

void ParseArgs(int *argc, char **argv) {
    static const char *const file_types[] = {"-ppm", "-ps", "-rps", "-tif", "-rgb"};
    int i = 1;
    while (i < *argc) {
        const char *a = argv[i];
        bool type_option = false;
        for (const char *t : file_types) type_option = type_option || is(a, t);
        if (type_option) {
            if (i + 1 >= *argc) {
                ErrorMsgf("%s option requires a filename", a);
                Terminate(EXIT_OPTION_ERROR);
            }
            run.display_file.type = a + 1;
            run.display_file.root = argv[i + 1];
        } else if (is(a, "-banner")) {
            require_values(*argc, i, 1, "-banner option requires a string");
            run.display_file.banner = argv[i + 1];
            run.display_file.has_banner = true;
        } else if (is(a, "-s")) {
            require_values(*argc, i, 1, "-s option requires a filename");
            push_script("\n\n\n", argv[i + 1], 1);
        } else if (is(a, "-res")) {
            run.display_file.width = run.display_file.height =
                read_resolution(*argc, argv, i, "-res option requires an integer resolution");
        } else if (is(a, "-xres")) {
            run.display_file.width = read_resolution(*argc, argv, i, "-xres option requires an integer resolution");
        } else if (is(a, "-yres")) {
            run.display_file.height = read_resolution(*argc, argv, i, "-yres option requires an integer resolution");
        } else {
            ++i;
            continue;
        }
        remove_args(argc, argv, i, 2);
    }
    if (!run.display_file.type.empty() && !run.display_file.root.empty()) {
        if (run.display_file.type != "ps" &&
            !DisplayFileResolutionFits("ParseArgs", run.display_file.width, run.display_file.height))
            Terminate(EXIT_OPTION_ERROR);
        if (DFtCreate(run.display_file.type.c_str(), run.display_file.root.c_str(),
                      run.display_file.has_banner ? run.display_file.banner.c_str() : nullptr,
                      run.display_file.width, run.display_file.height) != 0) {
            ErrorMsg("(ParseArgs) -- internal error");
            Terminate(EXIT_OPTION_ERROR);
        }
    }
}

// A leading '#' makes a script whatever follows: a comment may hold any
// text (an accent, say), and the input layer refuses, naming the line, the
// lines the language cannot take.  No database format starts with '#'.
int IsScriptText(const unsigned char *bytes, std::size_t n) { return n == 0 || bytes[0] == '#'; }

int IsScriptFile(const char *path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 1;
    unsigned char buf[SCRIPT_PROBE_BYTES];
    std::size_t n = 0;
    while (n < sizeof buf) {
        ssize_t r = ::read(fd, buf + n, sizeof buf - n);
        if (r > 0) {
            n += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return IsScriptText(buf, n);
}

void ScanStartupScripts(int *argc, char **argv) {
    // The last script is pushed first, so the first one is read first.
    for (int i = *argc - 1; i >= 1; --i) {
        const char *name = argv[i];
        if (!IsScriptFile(name)) continue;
        remove_args(argc, argv, i, 1);
        push_script("\n", name, 1);
    }
}

namespace {
// The orderly end's closing steps (CleanExit); gives the status to exit with.
int close_all(int status) {
    SendAllPlotsToDisplayFiles();
    CloseAllDisplays();
    CloseAllDisplayFiles();
    // A run that was to leave its pictures in a display file has failed
    // when one could not be written, though every command went on.
    if (status == EXIT_ORDERLY && DisplayFilesFailed()) status = EXIT_OPTION_ERROR;
    FreeAllTimeStates();
    PClosePhigs();
    log_close();
    ColorFreeAll();
    return status;
}
}  // namespace

void Initialize(int *argc, char **argv) {
    SetLargeBlockPolicy();
    SetOrderlyEnd(close_all);
    // One serial engine serves: the other ranks of a parallel start leave
    // before they could cut the first rank's log or take its connection.
    if (LauncherRank() != 0) std::exit(EXIT_ORDERLY);
    // The signals the engine ignores or catches for itself; the programs
    // it starts find them as the engine found them (engine/shell/child.h).
    std::signal(SIGFPE, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    // A file grown past the size limit is a failed write that its writer
    // reports (EFBIG), keeping the old file, not the end of the session.
    std::signal(SIGXFSZ, SIG_IGN);
    // So is a write to a pipe or FIFO whose reader has gone (EPIPE).
    std::signal(SIGPIPE, SIG_IGN);
    // A signal the run was started to ignore (nohup) stays ignored.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction term = {};
        if (::sigaction(sig, nullptr, &term) == 0 && term.sa_handler != SIG_IGN) {
            term.sa_handler = end_on_terminate;
            sigemptyset(&term.sa_mask);
            term.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &term, nullptr);
        }
    }
    safe_set_notice(WarningMsg);
    GuardStandardDescriptors();
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    input_init(KORVEX_LOG_NAME);
    history_init('!');
    alias2_init();
    LogHeader(*argc, argv);
    ParseEarlyArgs(argc, argv);

    PResetPrimitiveCounts();
    DBForceSingle(1);
    DBFilterRegistration("qulex", nullptr, f_qulex_open);

    if (WindowsEnabled()) {
        if (Widget shell = OpenDisplay(argc, argv)) {
            run.open_record.display = XtDisplay(shell);
            run.open_record.flags |= RUV_OPEN_DISPLAY;
            run.app_context = XtWidgetToApplicationContext(shell);
        }
    }
    POpenPhigs(nullptr, 0, &run.open_record);
    InitDisplays();
    InitRefCache();
    init_curves();

    ParseArgs(argc, argv);
    ScanStartupScripts(argc, argv);
    report_unopened_log();

    if (const char *home = std::getenv("VEZODURIVA")) {
        std::string init = std::string(home) + "/aliases/init";
        if (::access(init.c_str(), R_OK) == 0) push_script("\n", init.c_str(), 0);
    } else {
        ErrorMsg(VEZODURIVA_UNSET_MESSAGE);
    }
    if (std::string init = expand_home("~/.korvexinit"); init[0] != '~') {
        int fd = ::open(init.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            push_script("\n", init.c_str(), 1);
        }
    }

    if (run.app_context) XtAppAddInput(run.app_context, STDIN_FILENO, reinterpret_cast<XtPointer>(XtInputReadMask),
                                   stdin_input_callback, nullptr);
}
