// The reset, show, inq and minmax commands on the active window.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_cache.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/windows/output.h"
#include "engine/windows/windows_internal.h"

namespace {

// Keyword ids of the words these commands take.
enum ShowKeyword {
    // Reset and Show switch on these numbers, so they must equal the ids their callers pass. The
    // iso-with-data, ref and refl words repeat KW_ISOWDATA, KW_REF and KW_REFL of plotmgr.h and
    // have to change with them.
    SK_ALL = 4, SK_BLOCK = 18, SK_BLOCKS = 19, SK_BND = 21, SK_COLORDEF = 35, SK_CT = 45, SK_CURVE = 47,
    SK_DEFCT = 51, SK_DIST = 58, SK_FOUTPUT = 73, SK_GROUPS = 81, SK_ISO = 93, SK_ISOWDATA = 94, SK_LABEL = 101,
    SK_LEGEND = 104, SK_LIGHTSRC = 107, SK_MATERIALS = 122, SK_MATSPECIES = 124, SK_MESH = 126, SK_MIR = 129,
    SK_PC = 147, SK_PICK = 152, SK_RECT = 168, SK_REF = 170, SK_REFL = 171, SK_RIBBON = 177,
    SK_SMAT = 207, SK_STREAM = 221, SK_SURF = 222, SK_TOPOL = 262, SK_VIEW = 274, SK_VP = 275,
    SK_VEC = 271, SK_WP = 283, SK_WIN = 290,
};

// Two words may share a plot type, as iso and isowdata do, so the table is read from word to type
// and not back.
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

// Gives -1 for a word not in the table. Callers accept a result of zero or more, so a plot type
// has to be non-negative to be recognised.
int kind_of_word(int keyword)
{
    for (const KindWord &k : KIND_WORDS)
        if (k.keyword == keyword)
            return k.plot_type;
    return -1;
}

// An empty list means everything when all is set and nothing when it is not, which prints as 0
// total. A list with entries is printed whatever all says.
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

// Tries the words with their own reset first, then treats the rest as plot kinds. The all and view
// cases refresh the view themselves; the other cases return without doing so here. Returns 0 when
// something was reset and -1 after an error message.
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
    // Block and pick are in the table for Show's sake and are turned away here. A kind that
    // ResetPlotOptionsOfKind does not accept also ends in the error below, while isowdata resets
    // the iso options.
    if (kind >= 0 && keyword != SK_BLOCK && keyword != SK_PICK && ResetPlotOptionsOfKind(slot, kind))
        return 0;
    ErrorMsg("(Reset) -- Do not know how to reset that.");
    return -1;
}

// Prints settings without changing them: the state is held by const reference. Returns -1 for an
// unknown word.
int Show(int keyword)
{
    const DisplayDBState &st = display_states[GetActiveDisplay()].db;
    switch (keyword) {
    case SK_MATERIALS: {
        // The text is gathered into one string so that it goes out as a single message; materials
        // 1 and 3 give a header saying 2 total, then "1 3 ".
        std::string line = "Active material numbers (" + std::to_string(st.mats.size()) + " total):\n";
        for (int m : st.mats)
            line += std::to_string(m) + " ";
        line += "\n";
        InfoMsg(line.c_str());
        return 0;
    }
    case SK_MATSPECIES:
        // specmats and speclists run in parallel, so entry e of one belongs to entry e of the
        // other and speclists must be at least as long. Materials with no listed species are
        // passed over.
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
    case SK_MIR:
        infof("MIR Algorithm    : %s", MirAlgorithm ? "old" : "new");
        infof("subdivision level: %d", MirSubdiv);
        infof("max iterations   : %d", MirIterations);
        infof("isosurface v.f.  : %f", MirVF);
        return 0;
    case SK_VIEW: ShowViewInfo(); return 0;
    case SK_LIGHTSRC: ShowLightSources(); return 0;
    case SK_COLORDEF: ShowColors(); return 0;
    case SK_DEFCT: ShowColorTables(); return 0;
    default: break;
    }
    int kind = kind_of_word(keyword);
    // isowdata is refused here although Reset takes it; iso is the word that shows those options.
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
    // The zeros are what gets printed if the call below leaves its arguments unset.
    float time = 0;
    int cycle = 0, third = 0;
    GetDBCycleTime(slot, &time, &cycle, &third);
    const char *path = GetWindowDBPath(slot);
    const DisplayDBState &st = display_states[slot].db;
    std::string line = "Current Status:\n\tDatabase = " + ShownText(path) + "\n\tCycle = ";
    char numbers[128];
    // Only the numbers go through the fixed buffer, which their bounded width fits; the path, of
    // any length, is appended to the string instead.
    std::snprintf(numbers, sizeof numbers, "%d; Time = %g; #Materials = ", cycle, static_cast<double>(time));
    line += numbers;
    // When all materials are active the word replaces the count, whatever the list holds.
    if (st.allmats)
        line += "all\n";
    else
        line += std::to_string(st.mats.size()) + "\n";
    InfoMsg(line.c_str());
}

namespace {

// The extremes of a variable over blocks: value, element index and the
// block's position among the blocks of its kind.
struct Extreme {
    double value;
    int index = 0, block = 0;
};

// Whether any value searched was a finite number: the extremes start from
// bounds that are not data.
struct Search {
    // The minimum starts high and the maximum low, so the first ordinary value replaces both.
    Extreme lo{MWD_HUGE}, hi{-MWD_HUGE};
    const char *word = "zone";
    bool finite = false;
};

// Reads element i as the stored type and widens it to double, so one comparison loop serves all
// the types. Characters are read as signed, so a byte of -1 stays -1 where plain char is unsigned.
// A type code not listed is read as float.
double element(const void *values, int datatype, int i)
{
    switch (datatype) {
    case DB_DOUBLE: return static_cast<const double *>(values)[i];
    case DB_INTEGER: return static_cast<const int *>(values)[i];
    case DB_SHORT: return static_cast<const short *>(values)[i];
    case DB_LONG: return static_cast<double>(static_cast<const long *>(values)[i]);
    case DB_CHAR: return static_cast<const signed char *>(values)[i];
    default: return static_cast<const float *>(values)[i];
    }
}

// First component of the first variable of every block of one kind; a
// strictly smaller (larger) value replaces the extreme, so the first of
// equal values stays.  word becomes the centring of the last block searched.
template <typename Block, typename WordOf>
void search_blocks(Block *const *blocks, int count, WordOf word_of, Search &s)
{
    Extreme &lo = s.lo, &hi = s.hi;
    for (int b = 0; b < count; ++b) {
        // Blocks without data are skipped but still counted by b, so the block number reported is
        // the position in the array: if block 0 is empty, the first one searched is block 1.
        if (!blocks[b] || blocks[b]->nvars < 1 || !blocks[b]->vars[0])
            continue;
        const auto *v = blocks[b]->vars[0];
        if (!v->vals || !v->vals[0])
            continue;
        // The extremes of data kept between plots are kept with it.
        MwdExtremes e;
        // The lookup goes by data pointer, type and length; a hit fills e and spares the scan.
        if (!mwd_cache_find_extremes(v->vals[0], v->datatype, v->nels, &e)) {
            // Each block starts from fresh bounds rather than the running extremes, because what
            // is kept must describe this block alone and be usable by a later search over other
            // blocks.
            e = {MWD_HUGE, -MWD_HUGE, 0, 0, false};
            for (int i = 0; i < v->nels; ++i) {
                double x = element(v->vals[0], v->datatype, i);
                // Tracked apart from the comparisons, since an infinity can become an extreme
                // without being finite. A NaN fails both comparisons and so never replaces one.
                e.finite = e.finite || std::isfinite(x);
                // For values 3, 1, 1, 5 the minimum is 1 at index 1, as the second 1 is not
                // strictly smaller, and the maximum is 5 at index 3.
                if (x < e.lo)
                    e.lo = x, e.lo_index = i;
                if (x > e.hi)
                    e.hi = x, e.hi_index = i;
            }
            mwd_cache_keep_extremes(v->vals[0], v->datatype, v->nels, e);
        }
        s.finite = s.finite || e.finite;
        // The block's result is merged by the same strict rule, so on a tie the earlier block
        // keeps the extreme. The index counts within block b, not across blocks.
        if (e.lo < lo.value)
            lo.value = e.lo, lo.index = e.lo_index, lo.block = b;
        if (e.hi > hi.value)
            hi.value = e.hi, hi.index = e.hi_index, hi.block = b;
        s.word = word_of(v);
    }
}

std::string extreme_text(const Extreme &e, const char *word, bool several)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g (%s %d", e.value, word, e.index);
    std::string out = text;
    if (several)
        out += " in block " + std::to_string(e.block);
    return out + ")";
}

}  // namespace

// Fetches the variable for the active window, searches its three kinds of block in turn and prints
// one line. Returns 0, or -1 after an error message.
int minmax(const char *name)
{
    int slot = GetActiveDisplay();
    MWD *data = nullptr;
    // A null name counts as not found without asking MWD_Get. A result of 0 with no data is
    // reported the same way; other failures go on to the message about blocks.
    int rc = name ? MWD_Get(GetWindowDB(slot), &name, 1, &data) : -1;
    if (rc == -1 || (rc == 0 && !data)) {
        ErrorMsg("(minmax) -- Couldn't find requested variable.");
        return -1;
    }
    // Given back however the search ends (it may run out of memory).
    const std::unique_ptr<MWD, void (*)(MWD *)> fetched(data, MWD_Free);
    // data can still be null here when rc is neither 0 nor -1, so the count falls back to zero.
    int nblocks = data ? data->nqmesh + data->numesh + data->npmesh : 0;
    if (rc != 0 || nblocks == 0) {
        ErrorMsg("(minmax) -- No blocks selected for requested variable.");
        return -1;
    }
    Search s;
    // One Search passes through all three calls, so the extremes build up across kinds. A later
    // kind takes over only with a strictly smaller or larger value.
    search_blocks(data->qmd, data->nqmesh,
                  [](const DBquadvar *v) { return v->align[0] == 0 ? "node" : "zone"; }, s);
    search_blocks(data->umd, data->numesh,
                  [](const DBucdvar *v) { return v->centering == DB_NODECENT ? "node" : "zone"; }, s);
    search_blocks(data->pmd, data->npmesh, [](const DBmeshvar *) { return "node"; }, s);
    // Without this test a variable made up of NaN would print the starting bounds as if they were
    // data.
    if (!s.finite) {
        ErrorMsg("(minmax) -- The requested variable holds no finite values.");
        return -1;
    }
    // Counts the blocks fetched, including those the search skipped, so a block number may appear
    // even if just one held values.
    bool several = nblocks > 1;
    std::string line = ShownText(name) + " -- Min = " + extreme_text(s.lo, s.word, several) +
                       "   Max = " + extreme_text(s.hi, s.word, several);
    InfoMsg(line.c_str());
    return 0;
}
