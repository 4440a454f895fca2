// Annotation command lines and settings (see annot_commands.h).
#include "gui/controls/annot_commands.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/message_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns an annotation record into command lines for the engine, and moves the same record to and
// from settings section "annot". Both directions rest on the word tables below: a field holds an
// index, the words tables give what is sent and the settings tables what is stored, so paired
// tables must keep the same order. The changeMask joins the two halves: reading a key marks its
// group, and annot_command_lines sends the marked groups. The viewport and the banner texts are
// checked when a line is built, not when they are read.
const char *const verbose_words[3] = {"diff", "on", "off"};
const char *const axis_words[4] = {"off", "x", "y", "xy"};
const char *const tick_axis_words[5] = {"off", "b", "l", "bl", "bltr"};
const char *const location_words[3] = {"out", "in", "outin"};

const char *const labels2d_settings[4] = {"Off", "Bottom", "Left", "Both axes"};
const char *const grid2d_settings[4] = {"Off", "X axis", "Y axis", "Both axes"};
const char *const ticks2d_settings[5] = {"Off", "Bottom", "Left", "Bottom-left", "All"};
const char *const location_settings[3] = {"Outside", "Inside", "Both"};
const char *const viewport_settings[3] = {"Default", "Full", "User defined"};

// Keeps an index inside 0..high, both included, so that a field with a stray value still picks a
// table entry: with high 3, 7 gives 3 and -1 gives 0.
int clamp(int v, int high) { return v < 0 ? 0 : v > high ? high : v; }

// A banner that is off, with an empty text from the zero initialisation, color 1 and the given
// location.
AnnotBanner banner(const char *location) {
    AnnotBanner b{};
    b.displayed = 0;
    attr_copy_text(b.location, sizeof b.location, location);
    attr_copy_text(b.height, sizeof b.height, "0.025");
    b.color = 1;
    return b;
}

// The letters of the axes that are on, or "off".
std::string axes_letters(const int on[3]) {
    // The flags {1, 0, 1} give "xz"; with all three at 0 the string stays empty and "off" is
    // returned.
    std::string s;
    for (int i = 0; i < 3; ++i)
        if (on[i]) s += "xyz"[i];
    return s.empty() ? "off" : s;
}

// A decimal number as the engine reads it (sign, digits, point, exponent;
// no "inf", "nan" or hexadecimal), after blanks; where it ends, or null.
const char *decimal_number(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // a lone sign do not.
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        // An exponent letter without digits rejects the whole number instead of ending it before
        // the letter: "1e" and "2e+" give null.
        if (!std::isdigit(static_cast<unsigned char>(*q))) return nullptr;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        p = q;
    }
    return p;
}

// An empty string counts as blank, so a text that ends right after its number is accepted.
bool only_blanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

// A whole text read as one number.
bool is_number(const std::string &text) {
    // The number must reach the end of the text apart from blanks. "0x10" reads as 0 and stops at
    // the x, and so fails here.
    const char *end = decimal_number(text.c_str());
    return end && only_blanks(end);
}

// Letters only, with blanks allowed around the word but not inside it: " center " passes, "top
// left" and an all-blank text do not.
bool is_word(const std::string &text) {
    std::size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    for (std::size_t i = a; i <= b; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Four numbers separated by blanks.
bool is_viewport(const char *text) {
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        // From the second number on, a blank must come first. Without this test "0.25.95" would
        // pass as two numbers, 0.25 and .95, because decimal_number stops at the second point.
        if (i && *p != ' ' && *p != '\t') return false;
        p = decimal_number(p);
        if (!p) return false;
    }
    return only_blanks(p);
}

bool is_location(const char *text) {
    std::string t = text;
    std::size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    // The split is at the first comma. "center, 0.96" gives "center" and " 0.96", while in "1,2,3"
    // the second part is "2,3", which is_number refuses.
    std::string x = t.substr(0, comma), y = t.substr(comma + 1);
    return (is_word(x) || is_number(x)) && is_number(y);
}

// The banner's line, or empty (with a message) when its texts cannot go.
std::string banner_line(const char *where, const AnnotBanner &b) {
    std::string line = std::string("banner \"") + where + "\" " + (b.displayed ? "on" : "off");
    // A banner that is off needs no texts, so theirs are not checked and cannot hold back the
    // "off" line.
    if (!b.displayed) return line;
    if (!is_location(b.location) || !is_number(b.height)) {
        std::string message = std::string("The ") + where +
                              " banner needs a location of a word or number and a number, and a number as height.";
        show_message(0, message.c_str());
        return "";
    }
    std::string text = quoted_name(b.text);
    if (text.empty()) return "";
    char tail[80];
    // The tail starts with the brace that closes location={ in the line below. With the default
    // top banner the end of the line reads location={center, 0.96}, tc=1, height=0.025.
    std::snprintf(tail, sizeof tail, "}, tc=%d, height=%s", b.color, b.height);
    return line + ", text=" + text + ", location={" + b.location + tail;
}

// The match is exact, including case; -1 means that no word fits.
int word_index(const char *value, const char *const *words, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(value, words[i]) == 0) return i;
    return -1;
}

// A value other than "on" or "off" leaves the field as it was, so the caller's earlier value
// stands.
void read_on_off(int *field, const char *value) {
    if (!std::strcmp(value, "on")) *field = 1;
    if (!std::strcmp(value, "off")) *field = 0;
}

// An unknown word leaves the field unchanged, since -1 must not get into the record.
void read_word(int *field, const char *value, const char *const *words, int count) {
    int i = word_index(value, words, count);
    if (i >= 0) *field = i;
}

}  // namespace

// Fields not named here stay 0 from the initialisation, which is also a choice: no grid lines, 2D
// ticks outside, viewport type "Default", verbose legends "diff". The changeMask is 0 too, so the
// defaults alone send nothing.
AnnotAttributes annot_default() {
    AnnotAttributes a{};
    a.databaseInfo = a.userInfo = a.plotLegends = 1;
    a.axes2d = 1;
    a.axisLabels2d = 3;
    a.tickMarks2d = 3;
    attr_copy_text(a.viewport, sizeof a.viewport, "0.25 0.95 0.2 0.9");
    a.axes3d = 1;
    for (int i = 0; i < 3; ++i) a.axisLabels3d[i] = a.tickMarks3d[i] = 1;
    a.tickLocation3d = 1;
    a.triad = 1;
    a.topBanner = banner("center, 0.96");
    a.bottomBanner = banner("center, 0.02");
    return a;
}

// The defaults with the info texts, legends, 3D axes and triad off, 2D ticks on all sides (4, sent
// as "bltr") and the full viewport (type 1). The changeMask stays 0; the caller marks what is to
// be sent.
AnnotAttributes annot_viewgraph() {
    AnnotAttributes a = annot_default();
    a.databaseInfo = a.userInfo = a.plotLegends = 0;
    a.tickMarks2d = 4;
    a.viewportType = 1;
    a.axes3d = 0;
    a.tickLocation3d = 0;
    a.triad = 0;
    return a;
}

std::vector<std::string> annot_command_lines(const AnnotAttributes &a, int end, int all) {
    // 15 is the four group bits together, 1 + 2 + 4 + 8.
    int groups = all ? 15 : a.changeMask;
    std::vector<std::string> lines;
    char line[320];
    if (groups & ANNOT_LEGEND) {
        std::string first = std::string("legend all=on,verbose=") + verbose_words[clamp(a.verboseLegend, 2)] +
                            (a.axes2d == 1 ? ",axis2d=on" : ",axis2d=off") + (a.axes3d ? ",axis3d=on" : ",axis3d=off");
        // The line opens with all=on, so these three are named just when they are off.
        if (!a.databaseInfo) first += ",db=off";
        if (!a.userInfo) first += ",time=off";
        if (!a.plotLegends) first += ",plot=off";
        lines.push_back(first);
        // The details of the 2D axes go out only while those axes are on; a change made to them
        // while off stays in the record.
        if (a.axes2d == 1) {
            std::snprintf(line, sizeof line, "legend axlab2d=%s,gridax2d=%s,tickloc2d=%s,tickax2d=%s",
                          axis_words[clamp(a.axisLabels2d, 3)], axis_words[clamp(a.gridLines2d, 3)],
                          location_words[clamp(a.tickLocation2d, 2)], tick_axis_words[clamp(a.tickMarks2d, 4)]);
            lines.push_back(line);
        }
        if (a.axes3d == 1)
            lines.push_back("legend axlab3d=" + axes_letters(a.axisLabels3d) + ",gridax3d=" +
                            axes_letters(a.gridLines3d) + ",tickax3d=" + axes_letters(a.tickMarks3d) +
                            ",tickloc3d=" + location_words[clamp(a.tickLocation3d, 2)]);
    }
    if (groups & ANNOT_VIEWPORT) {
        // For type 0 the fixed default goes out and for type 1 "full", whatever text the record
        // holds. The text counts only for a user-defined viewport, and is checked there.
        if (a.viewportType == 0) {
            lines.push_back("vp 0.25 0.95 0.2 0.9");
        } else if (a.viewportType == 1) {
            lines.push_back("vp full");
        } else if (is_viewport(a.viewport)) {
            lines.push_back(std::string("vp ") + a.viewport);
        } else {
            show_message(0, "The viewport needs four numbers.");
        }
    }
    if (groups & ANNOT_TRIAD) lines.push_back(a.triad ? "triad on" : "triad off");
    if (groups & ANNOT_BANNER) {
        for (const char *where : {"top", "bottom"}) {
            std::string b = banner_line(where, where[0] == 't' ? a.topBanner : a.bottomBanner);
            // An empty string means that banner_line refused the banner; the other banner still
            // goes out.
            if (!b.empty()) lines.push_back(b);
        }
    }
    // Endings are added last because a viewport or banner may have been left out, and only now is
    // it known which line is the last. Three lines with end 0 get ";\n", ";\n" and "\n"; with end
    // set all three get ";\n".
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] += i + 1 < lines.size() || end ? ";\n" : "\n";
    return lines;
}

void annot_read_settings(AnnotAttributes *a) {
    // The table holds pointers into the caller's record, so it is built anew on each call. The
    // last number is the changeMask group: 1 is ANNOT_LEGEND, 4 is ANNOT_TRIAD.
    struct OnOff {
        const char *key;
        int *field;
        int group;
    } on_off[] = {{"databaseinfo", &a->databaseInfo, 1}, {"userinfo", &a->userInfo, 1},
                  {"plot", &a->plotLegends, 1},          {"2daxes", &a->axes2d, 1},
                  {"3daxes", &a->axes3d, 1},             {"3daxeslabels_xaxis", &a->axisLabels3d[0], 1},
                  {"3daxeslabels_yaxis", &a->axisLabels3d[1], 1}, {"3daxeslabels_zaxis", &a->axisLabels3d[2], 1},
                  {"3dgridlines_xaxis", &a->gridLines3d[0], 1},   {"3dgridlines_yaxis", &a->gridLines3d[1], 1},
                  {"3dgridlines_zaxis", &a->gridLines3d[2], 1},   {"3dtickmarks_xaxis", &a->tickMarks3d[0], 1},
                  {"3dtickmarks_yaxis", &a->tickMarks3d[1], 1},   {"3dtickmarks_zaxis", &a->tickMarks3d[2], 1},
                  {"3dtriad", &a->triad, 4}};
    // Each count must equal the length of its word table, because word_index runs through that
    // many entries. Group 2 is ANNOT_VIEWPORT.
    struct Word {
        const char *key;
        int *field;
        const char *const *words;
        int count, group;
    } words[] = {{"2daxeslabels", &a->axisLabels2d, labels2d_settings, 4, 1},
                 {"2dgridlines", &a->gridLines2d, grid2d_settings, 4, 1},
                 {"2dtickmarks", &a->tickMarks2d, ticks2d_settings, 5, 1},
                 {"2dtickmarklocations", &a->tickLocation2d, location_settings, 3, 1},
                 {"3dtickmarklocations", &a->tickLocation3d, location_settings, 3, 1},
                 {"verboselegend", &a->verboseLegend, verbose_words, 3, 1},
                 {"viewporttype", &a->viewportType, viewport_settings, 3, 2}};
    // Entries are taken in list order, so of two usable values for one key the later one stands.
    // Keys that match nothing here, such as the window's "geometry", change nothing.
    for (ConfigEntry *e = config_find_section("annot"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        for (const OnOff &o : on_off)
            if (!std::strcmp(k, o.key)) {
                read_on_off(o.field, v);
                // The group is marked because the key is present, even if its value was not
                // understood and the field kept its old value.
                a->changeMask |= o.group;
            }
        for (const Word &w : words)
            if (!std::strcmp(k, w.key)) {
                read_word(w.field, v, w.words, w.count);
                a->changeMask |= w.group;
            }
        if (!std::strcmp(k, "viewport")) {
            attr_copy_text(a->viewport, 42, v);
            a->changeMask |= 2;
        }
        for (int top = 0; top < 2; ++top) {
            AnnotBanner &b = top ? a->topBanner : a->bottomBanner;
            const char *prefix = top ? "tb_" : "bb_";
            if (std::strncmp(k, prefix, 3) != 0) continue;
            const char *rest = k + 3;
            bool known = true;
            if (!std::strcmp(rest, "displayed")) {
                // displayed is an unsigned char, while read_on_off writes an int, so the flag goes
                // through a local. It starts as the current flag so that an unknown value keeps
                // it.
                int on = b.displayed;
                read_on_off(&on, v);
                b.displayed = static_cast<unsigned char>(on);
            } else if (!std::strcmp(rest, "text")) {
                attr_copy_text(b.text, sizeof b.text, v);
            } else if (!std::strcmp(rest, "location")) {
                attr_copy_text(b.location, sizeof b.location, v);
            } else if (!std::strcmp(rest, "height")) {
                attr_copy_text(b.height, sizeof b.height, v);
            } else if (!std::strcmp(rest, "color")) {
                int i = paletteColorIndex(v);
                // A color name without an index falls back to 1, the color annot_default gives.
                b.color = i < 0 ? 1 : i;
            } else {
                known = false;
            }
            // A key with the right prefix but an unknown rest must not cause the banners to be
            // sent.
            if (known) a->changeMask |= 8;
        }
    }
}

// Writes the keys that annot_read_settings looks up, so a key changed in one must be changed in
// the other. The changeMask is not stored; reading the keys back marks their groups again.
void annot_write_settings(const AnnotAttributes &a) {
    auto put = [](const char *key, const char *value) { config_set_value("annot", key, value); };
    auto on = [](int f) { return f ? "on" : "off"; };
    put("databaseinfo", on(a.databaseInfo));
    put("userinfo", on(a.userInfo));
    put("plot", on(a.plotLegends));
    put("2daxes", on(a.axes2d));
    put("3daxes", on(a.axes3d));
    put("2daxeslabels", labels2d_settings[clamp(a.axisLabels2d, 3)]);
    put("2dgridlines", grid2d_settings[clamp(a.gridLines2d, 3)]);
    put("2dtickmarks", ticks2d_settings[clamp(a.tickMarks2d, 4)]);
    put("2dtickmarklocations", location_settings[clamp(a.tickLocation2d, 2)]);
    put("3dtickmarklocations", location_settings[clamp(a.tickLocation3d, 2)]);
    put("viewporttype", viewport_settings[clamp(a.viewportType, 2)]);
    put("verboselegend", verbose_words[clamp(a.verboseLegend, 2)]);
    const char *axes[3] = {"xaxis", "yaxis", "zaxis"};
    for (int i = 0; i < 3; ++i) {
        put(("3daxeslabels_" + std::string(axes[i])).c_str(), on(a.axisLabels3d[i]));
        put(("3dgridlines_" + std::string(axes[i])).c_str(), on(a.gridLines3d[i]));
        put(("3dtickmarks_" + std::string(axes[i])).c_str(), on(a.tickMarks3d[i]));
    }
    put("3dtriad", on(a.triad));
    // Stored whatever the viewport type is, so a user's text outlasts a time with "Default" or
    // "Full" chosen.
    put("viewport", a.viewport);
    for (int top = 0; top < 2; ++top) {
        const AnnotBanner &b = top ? a.topBanner : a.bottomBanner;
        std::string p = top ? "tb_" : "bb_";
        char color[16];
        paletteColorName(b.color, color);
        put((p + "displayed").c_str(), on(b.displayed));
        put((p + "text").c_str(), b.text);
        put((p + "location").c_str(), b.location);
        put((p + "height").c_str(), b.height);
        put((p + "color").c_str(), color);
    }
}
