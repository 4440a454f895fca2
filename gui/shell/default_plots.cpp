// The plots a data file names for itself ("_korvexinfo"), added when the
// file given at start-up has been opened.
#include "gui/shell/browse.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"

#include <cstring>

namespace {

// Type words with the variable kinds (VarType bits) each accepts.
const struct {
    const char *word;
    // A mask may join kinds: label's 12 accepts bit 4 or bit 8, while refline's 0 matches no kind,
    // so such a pair adds no plot.
    int type, mask;
} plot_words[] = {{"boundary", PLOT_BND, 2},       {"contour", PLOT_ISO, 8},   {"label", PLOT_LABEL, 12},
                  {"mesh", PLOT_MESH, 4},          {"block", PLOT_BLOCK, 4},   {"pseudocolor", PLOT_PC, 8},
                  {"filled-boundary", PLOT_SMAT, 2}, {"surface", PLOT_SURF, 8}, {"vector", PLOT_VEC, 16},
                  {"curve", PLOT_CURVE, 8},        {"refline", PLOT_REFL, 0}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Splits the text into pairs of type word and variable, parted by blanks or semicolons: "mesh m1;
// pseudocolor p" gives {PLOT_MESH, 4, "m1"} and {PLOT_PC, 8, "p"}.
std::vector<DefaultPlot> default_plot_pairs(const std::string &text) {
    std::vector<DefaultPlot> out;
    std::size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && (is_blank(text[i]) || text[i] == ';')) ++i;
        std::size_t word = i;
        while (i < n && !is_blank(text[i]) && text[i] != ';') ++i;
        std::string type_word = text.substr(word, i - word);
        // A type word at the end of the text or straight before a semicolon ends the parse; pairs
        // found earlier are kept.
        if (i >= n || !is_blank(text[i])) break;  // no variable follows
        while (i < n && is_blank(text[i])) ++i;
        std::size_t name = i;
        while (i < n && !is_blank(text[i]) && text[i] != ';') ++i;
        if (i == name) break;
        // An unknown type word keeps type -1, and add_default_plots passes over it.
        DefaultPlot plot = {-1, 0, text.substr(name, i - name)};
        for (const auto &w : plot_words)
            if (type_word == w.word) plot = {w.type, w.mask, plot.variable};
        out.push_back(plot);
    }
    return out;
}

void add_default_plots() {
    std::vector<DefaultPlot> pairs = default_plot_pairs(read_korvexinfo());
    if (pairs.empty()) return;
    const WindowState &w = window_table[active_window];
    for (const DefaultPlot &p : pairs)
        for (int v = 0; v < w.variable_count; ++v)
            if (p.type >= 0 && w.variable_names[v] && p.variable == w.variable_names[v]) {
                // The first variable of that name decides: if its kind does not fit the mask, no
                // plot is added and the search still stops.
                if (w.variable_types[v] & p.mask) add_plot(w.current_file, p.type, p.variable.c_str());
                break;
            }
    // One draw after the last pair, not one for each plot.
    draw_window(active_window, 0, 0, 0);
}
