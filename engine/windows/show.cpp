// The reset, show and inq commands on the active window.
#include <cstdlib>
#include <string>

#include "engine/data/mwd.h"
#include "engine/shell/messages.h"
#include "engine/standins.h"
#include "engine/windows/windows_internal.h"

namespace {

// Keyword ids of the words these commands take.
enum ShowKeyword {
    SK_ALL = 4, SK_BLOCK = 18, SK_BLOCKS = 19, SK_BND = 21, SK_COLORDEF = 35, SK_CT = 45, SK_CURVE = 47,
    SK_DEFCT = 51, SK_DIST = 58, SK_FOUTPUT = 73, SK_GROUPS = 81, SK_ISO = 93, SK_ISOWDATA = 94, SK_LABEL = 101,
    SK_LEGEND = 104, SK_LIGHTSRC = 107, SK_MATERIALS = 122, SK_MATSPECIES = 124, SK_MESH = 126,
    SK_PC = 147, SK_PICK = 152, SK_RECT = 168, SK_REF = 170, SK_REFL = 171, SK_RIBBON = 177,
    SK_SMAT = 207, SK_STREAM = 221, SK_SURF = 222, SK_TOPOL = 262, SK_VIEW = 274, SK_VP = 275,
    SK_VEC = 271, SK_WP = 283, SK_WIN = 290,
};

struct KindWord {
    int keyword;
    int plot_type;
};
// Plot-kind words of reset and show, with the kind of their options.
const KindWord KIND_WORDS[] = {
    {SK_BLOCK, PLOT_BLOCK}, {SK_BND, PLOT_BND},     {SK_SMAT, PLOT_SMAT},   {SK_RECT, PLOT_RECT},
    {SK_CURVE, PLOT_CURVE}, {SK_DIST, PLOT_DIST},   {SK_REF, PLOT_REF},     {SK_REFL, PLOT_REFL},
    {SK_ISO, PLOT_ISO},     {SK_ISOWDATA, PLOT_ISO}, {SK_PC, PLOT_PC},      {SK_MESH, PLOT_MESH},
    {SK_SURF, PLOT_SURF},   {SK_VEC, PLOT_VEC},     {SK_STREAM, PLOT_STREAM}, {SK_RIBBON, PLOT_RIBBON},
    {SK_TOPOL, PLOT_TOPOL}, {SK_LABEL, PLOT_LABEL}, {SK_PICK, PLOT_PICK},
};

int kind_of_word(int keyword)
{
    for (const KindWord &k : KIND_WORDS)
        if (k.keyword == keyword)
            return k.plot_type;
    return -1;
}

void show_numbers(const char *what, const std::vector<int> &list, int all)
{
    if (list.empty() && all) {
        infof("Active %s numbers ( All ):\n", what);
        return;
    }
    infof("Active %s numbers (%d total):\n", what, static_cast<int>(list.size()));
    print_array(list.data(), static_cast<int>(list.size()), DB_INTEGER);
}

}  // namespace

int Reset(int keyword)
{
    int slot = GetActiveDisplay();
    switch (keyword) {
    case SK_ALL: ResetWindowState(slot); RefreshView(slot); return 0;
    case SK_MATERIALS:
        SetDBMats(slot, nullptr, 0, 1);
        GetDisplayDBState(slot)->mats.clear();
        ResetDBBlocks(slot);
        ResetDBGroups(slot);
        return 0;
    case SK_CT: ResetColorTable(slot); return 0;
    case SK_VIEW: InitViewState(slot); RefreshView(slot); return 0;
    case SK_VP: ResetViewport(slot); return 0;
    case SK_WP: ResetWindowPort(slot); return 0;
    case SK_WIN: ResetView(slot); return 0;
    case SK_LEGEND: ResetAnnotState(slot); return 0;
    default: break;
    }
    int kind = kind_of_word(keyword);
    if (kind >= 0 && keyword != SK_BLOCK && keyword != SK_PICK && ResetPlotOptionsOfKind(slot, kind))
        return 0;
    ErrorMsg("(Reset) -- Do not know how to reset that.");
    return -1;
}

int Show(int keyword)
{
    const DisplayDBState &st = display_states[GetActiveDisplay()].db;
    switch (keyword) {
    case SK_MATERIALS: {
        std::string line = "Active material numbers (" + std::to_string(st.mats.size()) + " total):\n";
        for (int m : st.mats)
            line += std::to_string(m) + " ";
        line += "\n";
        InfoMsg(line.c_str());
        return 0;
    }
    case SK_MATSPECIES:
        for (size_t e = 0; e < st.specmats.size(); ++e) {
            if (st.speclists[e].empty())
                continue;
            std::string line = "Material " + std::to_string(st.specmats[e]) + ", components: \t";
            for (int s : st.speclists[e])
                line += std::to_string(s) + " ";
            line += "\n";
            InfoMsg(line.c_str());
        }
        return 0;
    case SK_BLOCKS: show_numbers("block", st.blocks, st.allblocks); return 0;
    case SK_GROUPS: show_numbers("group", st.groups, st.allgroups); return 0;
    case SK_FOUTPUT: {
        FoutputSettings f = GetFoutputOptions();
        infof("Foutput Options:\n");
        infof("\ttype=\t%s\n", f.type.c_str());
        infof("\trootname=\t%s\n", f.root.c_str());
        infof("\tbanner=\t%s\n", f.banner.c_str());
        return 0;
    }
    case SK_LEGEND: ShowLegendOptions(); return 0;
    case SK_VIEW: ShowViewInfo(); return 0;
    case SK_LIGHTSRC: ShowLightSources(); return 0;
    case SK_COLORDEF: ShowColors(); return 0;
    case SK_DEFCT: ShowColorTables(); return 0;
    default: break;
    }
    int kind = kind_of_word(keyword);
    if (kind >= 0 && keyword != SK_ISOWDATA) {
        ShowPlotOptions(kind);
        return 0;
    }
    InfoMsg("Unknown SHOW option.\n");
    return -1;
}

void ShowStatus()
{
    int slot = GetActiveDisplay();
    float time = 0;
    int cycle = 0, third = 0;
    GetDBCycleTime(slot, &time, &cycle, &third);
    const char *path = GetWindowDBPath(slot);
    const DisplayDBState &st = display_states[slot].db;
    std::string line = "Current Status:\n\tDatabase = " + std::string(path ? path : "") + "\n\tCycle = ";
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%d; Time = %g; #Materials = ", cycle, static_cast<double>(time));
    line += numbers;
    if (st.allmats)
        line += "all\n";
    else
        line += std::to_string(st.mats.size()) + "\n";
    InfoMsg(line.c_str());
}
