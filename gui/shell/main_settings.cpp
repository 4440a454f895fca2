// File>Save settings and the Help menu's manuals.
#include "gui/shell/main_settings.h"

#include "common/user_text.h"
#include "gui/shell/config.h"
#include "gui/shell/credits.h"
#include "gui/shell/korvex.h"
#include "gui/shell/message_window.h"
#include "gui/shell/preferences.h"
#include "gui/shell/registry.h"
#include "gui/shell/text_windows.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every window's settings writer, in the order the file is written: the
// windows listed first end up last in the file.
const char *const writer_prefixes[] = {
    "output",   "error",  "credits", "file",  "print", "save",  "movie", "movietips", "sim",      "animate",
    "annot",    "block",  "color",   "expr",  "group", "matsel", "palette", "powerwall", "spec",    "cli",
    "command",  "preferences", "copyright", "releasenotes", "blockplot", "bnd", "iso", "refl", "light", "lineout",
    "curve",    "smat",   "label",   "mesh",  "pick",  "pc",    "surf",  "vec",       "aslice",   "erase",
    "iselect",  "oslice", "reflectp", "segment"};

// The writers built into this program; the others are found by name in
// the window registry as their windows land.
struct Writer {
    // Has to match an entry of writer_prefixes exactly, or save_settings does not find the writer.
    // The order of this table has no effect on the file, since the loop there walks
    // writer_prefixes.
    const char *prefix;
    void (*write)();
};
const Writer known_writers[] = {{"output", outputWriteConfig},       {"error", errorWriteConfig},
                                {"credits", creditsWriteConfig},     {"cli", cliWriteConfig},
                                {"command", commandWriteConfig},     {"copyright", copyrightWriteConfig},
                                {"preferences", preferencesWriteConfig}};

const char *on_off(int flag) { return flag ? "on" : "off"; }

const char *const manual_paths[] = {"grell/korvex/manuals/getting_started/", "grell/korvex/manuals/user_manual",
                                    "grell/korvex/manuals/cli_manual/"};

// The child: the browser's remote call first, the browser itself when
// that fails.  Never returns.
[[noreturn]] void run_browser(const std::string &address) {
    // This already runs in the child that open_manual forked. A second fork is needed because exec
    // replaces the process, and this one has to stay to see whether the remote call worked.
    std::string remote = "openURL(" + address + ")";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        // Hides the remote call's error output, since a failure there only leads on to starting
        // the browser itself.
        if (null >= 0) dup2(null, 2);
        execlp("netscape", "netscape", "-remote", remote.c_str(), static_cast<char *>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the front end, and the status 127 makes remote_ok false.
        _exit(127);
    }
    int status = 0;
    bool remote_ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!remote_ok) {
        // On success this replaces the process, so the lines below it run only when the browser
        // could not be started.
        execlp("netscape", "netscape", address.c_str(), static_cast<char *>(nullptr));
        // The address comes from the environment: shown escaped, on a line
        // of its own.
        std::fputs("Cannot start Netscape Navigator automatically. Please direct your browser to the URL:  ", stderr);
        user_text_put(stderr, address.data(), address.size());
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    _exit(1);
}

}  // namespace

void write_main_settings() {
    char version[64];
    int major = 0, minor = 0, patch = 0;
    // "4.1.1" splits into 4, 1 and 1, which gives the text "Korvex 4.1.1". It is added last below
    // and so stands first among the main entries.
    parse_version(KORVEX_VERSION, &major, &minor, &patch);
    std::snprintf(version, sizeof version, "Korvex %d.%d.%d", major, minor, patch);
    // Each entry goes in front of the ones before it.
    config_add_entry("main", "autoupdate", on_off(main_settings.auto_update));
    config_add_entry("main", "maintainview", on_off(main_settings.maintain_view));
    config_add_entry("main", "maintaindata", on_off(main_settings.maintain_data));
    config_add_entry("main", "layout", main_settings.layout ? "horizontal" : "vertical");
    config_add_entry("main", "full_frame", on_off(main_settings.full_frame));
    config_add_entry("main", "spin_mode", on_off(main_settings.spin_mode));
    config_add_entry("main", "navigate_bbox", main_settings.navigate_bbox ? "bbox" : "normal");
    config_add_entry("main", "perspective", on_off(main_settings.perspective));
    config_add_entry("main", "applyoperators", on_off(main_settings.apply_operators));
    config_add_entry("main", "drawmode", on_off(main_settings.replace_plots));
    config_add_entry("main", "version", version);
}

void save_settings(int answer) {
    // Only an answer of 1 saves; on any other value the entries and the file stay as they are.
    if (answer != 1) return;
    config_free();
    for (const char *prefix : writer_prefixes) {
        void (*write)() = nullptr;
        for (const Writer &w : known_writers)
            if (!std::strcmp(w.prefix, prefix)) write = w.write;
        // For "mesh" this looks up meshWriteConfig. A prefix with a writer in neither place is
        // skipped and adds nothing to the file.
        if (!write) write = window_function((std::string(prefix) + "WriteConfig").c_str());
        if (write) write();
    }
    // Runs after the window writers, so the main entries land in front of theirs.
    write_main_settings();
    config_write_reported();
}

std::string manual_address(const char *base, int number) {
    // No separator is added, so base has to end in a slash: "/docs/" with number 2 gives
    // "/docs/grell/korvex/manuals/user_manual". A null base or a number outside 1 to 3 gives empty
    // text, on which open_manual stops.
    if (!base || number < 1 || number > 3) return "";
    return std::string(base) + manual_paths[number - 1];
}

void open_manual(int number) {
    const char *base = std::getenv("KORVEXURLHOME");
    if (!base) {
        show_message(0, "KORVEXURLHOME is not set. This must be set for Netscape to access Korvex manuals.  Contact "
                        "the Korvex team to let them know this variable isn't set.");
        return;
    }
    std::string address = manual_address(base, number);
    if (address.empty()) return;
    // The child gets a copy of whatever is still buffered at the fork; flushing first keeps that
    // output from being printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        show_message(0, "Cannot fork a new process to run Netscape Navigator.");
        return;
    }
    // run_browser never returns, so only the front end goes on from here. It does not wait for the
    // child, and the message below does not depend on whether the browser started.
    if (pid == 0) run_browser(address);
    show_message(2, "Starting Netscape Navigator...");
    sleep(1);
}
