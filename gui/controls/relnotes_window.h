// The release notes window: the file REL_NOTES of the installation
// directory, one chapter at a time, limited to the changes since a chosen
// version; and the start-up check that records a new program version.
#ifndef KVX_GUI_RELNOTES_WINDOW_H
#define KVX_GUI_RELNOTES_WINDOW_H

#include <string>
#include <vector>

constexpr const char *RELNOTES_VERSION = "4.1.1";

struct ReleaseNotes {
    std::vector<std::string> versions;              // index lines from their third character
    std::vector<std::string> chapters[3];           // blocks, newest first
    std::vector<std::string> labels;                // "%d. since v%s"
};

// Parses a file's text: 0, or -2 for a text of the wrong format (no index,
// an index line without its tab, a missing chapter heading, too many or
// too few blocks).
int relnotes_parse(const std::string &text, ReleaseNotes &notes);
// The heading line and the body shown for a chapter (0..2) and section.
std::string relnotes_heading(const ReleaseNotes &notes, int chapter, int section);
std::string relnotes_body(const ReleaseNotes &notes, int chapter, int section);

// The recorded version (tests).
std::string &relnotes_recorded_version();
void relnotes_reset_window();

void relnotesInit();
int relnotesReadFile();
void relnotesReadConfig();
void relnotesWriteConfig();
void relnotesShow();
void relnotesCheckVersion();

#endif
