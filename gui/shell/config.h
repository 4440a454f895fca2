// The configuration store and the settings file, .korvexconfig: sections
// of key and value texts, read at start-up and written whole on a save.
#ifndef KVX_GUI_CONFIG_H
#define KVX_GUI_CONFIG_H

#include <X11/Intrinsic.h>
#include <cstddef>
#include <string>

struct ConfigEntry {
    char *key;
    char *value;
    ConfigEntry *next;
};

struct ConfigSection {
    char *name;
    ConfigEntry *entries;  // newest first
    ConfigSection *next;
};

constexpr const char *CONFIG_FILE_NAME = ".korvexconfig";
// Section name, ".", and key are padded to this width; the value starts
// in the column after it.
constexpr int CONFIG_KEY_COLUMN = 20;

extern ConfigSection *config_sections;  // newest section first

ConfigEntry *config_new_entry(const char *key, const char *value, ConfigEntry *chain);
void config_add_section(const char *name, ConfigEntry *chain);
ConfigEntry *config_find_section(const char *name);
void config_add_entry(const char *section, const char *key, const char *value);
void config_set_value(const char *section, const char *key, const char *value);
void config_free();

// The settings path: "$HOME/.korvexconfig"; a ".korvexconfig" in the
// working directory is preferred only when it is a regular file owned by
// the user and not writable by group or others.  Chosen once.
const std::string &config_find_path();
// Forgets the chosen path (tests, and a changed HOME).
void config_reset_path();

// Returns 0, -1 when the file is missing or cannot be opened, -2 when it
// could not be read whole (the store is then left empty).  A file that is
// not text (holds NUL bytes) gives -3 and an empty store.  Every failure
// other than a missing file is reported with show_message.
int config_read();
// Parses a settings text into the store (appending) and upgrades it.
void config_parse_text(const char *text, std::size_t length);
// Writes the store to a temporary file next to the settings path and
// renames it over the path, so a failed write never leaves a cut file.
// Returns 0 or -1 (errno set).
int config_write();
// config_write, a failure shown to the user with the file's name and why.
void config_write_reported();
// The file's text for the store, as config_write writes it.
std::string config_format();

void parse_version(const char *text, int *major, int *minor, int *patch);
void config_upgrade();

// X geometry services of the window readers and writers.
void get_window_geometry(Widget w, char *buffer, int *visible);
void merge_geometry(const char *settings, char *buffer);

#endif
