// The annotation settings of an engine window, the "legend", "vp",
// "triad" and "banner" lines that send them, and settings section
// "annot".
#ifndef KVX_GUI_ANNOT_COMMANDS_H
#define KVX_GUI_ANNOT_COMMANDS_H

#include <string>
#include <vector>

struct AnnotBanner {
    unsigned char displayed;
    char text[51];
    char location[31];
    char height[11];
    int color;
};

// Groups of changeMask.
enum { ANNOT_LEGEND = 1, ANNOT_VIEWPORT = 2, ANNOT_TRIAD = 4, ANNOT_BANNER = 8 };

struct AnnotAttributes {
    int changeMask;
    int databaseInfo, userInfo, plotLegends;
    int axes2d, axisLabels2d, gridLines2d, tickMarks2d, tickLocation2d;
    int viewportType;
    char viewport[44];
    int axes3d;
    int axisLabels3d[3], gridLines3d[3], tickMarks3d[3];
    int tickLocation3d;
    int triad;
    int verboseLegend;
    AnnotBanner topBanner, bottomBanner;
};

AnnotAttributes annot_default();
AnnotAttributes annot_viewgraph();

// The command lines of the groups (all four with all, else changeMask),
// each with its ending: ";\n" but for the last, which has "\n" unless
// end is set.  A viewport or banner whose texts the engine would not take
// as numbers (and a location word) is left out with a message.
std::vector<std::string> annot_command_lines(const AnnotAttributes &a, int end, int all);

// Settings section "annot": reads keys into the record (marking their
// groups), and the entries written for a record.
void annot_read_settings(AnnotAttributes *a);
void annot_write_settings(const AnnotAttributes &a);

#endif
