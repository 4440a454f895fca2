// The one registry of the windows' functions: the plot and operator
// windows by type code, and the windows the menus open by name.
#include "gui/shell/registry.h"

#include "gui/controls/animate_window.h"
#include "gui/controls/annot_window.h"
#include "gui/controls/block_select.h"
#include "gui/controls/cmap_window.h"
#include "gui/controls/expr_window.h"
#include "gui/controls/group_select.h"
#include "gui/controls/light_window.h"
#include "gui/controls/movie_window.h"
#include "gui/controls/output_windows.h"
#include "gui/controls/palette.h"
#include "gui/controls/powerwall_window.h"
#include "gui/controls/relnotes_window.h"
#include "gui/controls/sim_window.h"
#include "gui/controls/species_select.h"
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/credits.h"
#include "gui/shell/file_select.h"
#include "gui/shell/main_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/window_manage.h"

#include <cstring>

// Lets other code reach the windows' functions without naming them, either through this table by
// type code or by name through window_function and call_window_function. A row's position is its
// code, so rows may not be moved or removed. Rows 4, 8 and 20 hold only nulls, and a caller has to
// test a pointer before using it. Rows 0 to 7, apart from 4, are operators with an operator
// formatter and no command formatter; rows 9 to 19 are plots, where it is the other way round.
// Only matsel, bnd, iso and smat name a function that frees attributes.
TypeWindowFunctions type_windows[TYPE_CODES] = {
    /* 0 iselect */ {"iselect", iselectNewAttributes, iselectCopyAttributes, iselectSetAttributes, nullptr,
                     iselectFormatOperator, iselectShow, iselectApply, &iselect_made},
    /* 1 oslice */ {"oslice", osliceNewAttributes, osliceCopyAttributes, osliceSetAttributes, nullptr,
                    osliceFormatOperator, osliceShow, osliceApply, &oslice_made},
    /* 2 aslice */ {"aslice", asliceNewAttributes, asliceCopyAttributes, asliceSetAttributes, nullptr,
                    asliceFormatOperator, asliceShow, asliceApply, &aslice_made},
    /* 3 matsel */ {"matsel", matselNewAttributes, matselCopyAttributes, matselSetAttributes, nullptr,
                    matselFormatOperator, matselShow, matselApply, &matsel_made, matselFreeAttributes},
    /* 4 unused */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 5 reflectp */ {"reflectp", reflectpNewAttributes, reflectpCopyAttributes, reflectpSetAttributes, nullptr,
                      reflectpFormatOperator, reflectpShow, reflectpApply, &reflectp_made},
    /* 6 erase */ {"erase", eraseNewAttributes, eraseCopyAttributes, eraseSetAttributes, nullptr,
                   eraseFormatOperator, eraseShow, eraseApply, &erase_made},
    /* 7 segment */ {"segment", segmentNewAttributes, segmentCopyAttributes, segmentSetAttributes, nullptr,
                     segmentFormatOperator, segmentShow, segmentApply, &segment_made},
    /* 8 variable */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 9 bnd */ {"bnd", bndNewAttributes, bndCopyAttributes, bndSetAttributes, bndFormatCommand, nullptr, bndShow,
                 bndApply, &bnd_made, bndFreeAttributes},
    /* 10 iso */ {"iso", isoNewAttributes, isoCopyAttributes, isoSetAttributes, isoFormatCommand, nullptr, isoShow,
                  isoApply, &iso_made, isoFreeAttributes},
    /* 11 label */ {"label", labelNewAttributes, labelCopyAttributes, labelSetAttributes, labelFormatCommand,
                    nullptr, labelShow, labelApply, &label_made},
    /* 12 mesh */ {"mesh", meshNewAttributes, meshCopyAttributes, meshSetAttributes, meshFormatCommand, nullptr,
                   meshShow, meshApply, &mesh_made},
    /* 13 block */ {"blockplot", blockplotNewAttributes, blockplotCopyAttributes, blockplotSetAttributes,
                    blockplotFormatCommand, nullptr, blockplotShow, blockplotApply, &blockplot_made},
    /* 14 pc */ {"pc", pcNewAttributes, pcCopyAttributes, pcSetAttributes, pcFormatCommand, nullptr, pcShow, pcApply,
                 &pc_made},
    /* 15 smat */ {"smat", smatNewAttributes, smatCopyAttributes, smatSetAttributes, smatFormatCommand, nullptr,
                   smatShow, smatApply, &smat_made, smatFreeAttributes},
    /* 16 surf */ {"surf", surfNewAttributes, surfCopyAttributes, surfSetAttributes, surfFormatCommand, nullptr,
                   surfShow, surfApply, &surf_made},
    /* 17 vec */ {"vec", vecNewAttributes, vecCopyAttributes, vecSetAttributes, vecFormatCommand, nullptr, vecShow,
                  vecApply, &vec_made},
    /* 18 curve */ {"curve", curveNewAttributes, curveCopyAttributes, curveSetAttributes, curveFormatCommand,
                    nullptr, curveShow, curveApply, &curve_made},
    /* 19 refl */ {"refl", reflNewAttributes, reflCopyAttributes, reflSetAttributes, reflFormatCommand, nullptr,
                   reflShow, reflApply, &refl_made},
    /* 20 ref */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// The windows opened or driven from the main window's menus, by the names
// the menus use.
const NamedWindowFunction named_windows[] = {
    {"fileShow", fileShow},           {"printPrintWindow", printPrintWindow},
    {"printShow", printShow},         {"saveSaveWindow", saveSaveWindow},
    {"saveShow", saveShow},           {"movieShow", movieShow},
    {"simShow", simShow},             {"animateShow", animateShow},
    {"annotShow", annotShow},         {"blockShow", blockShow},
    {"colorShow", colorShow},         {"exprShow", exprShow},
    {"groupShow", groupShow},         {"lightShow", lightShow},
    {"paletteShow", paletteShow},     {"powerwallShow", powerwallShow},
    {"specShow", specShow},           {"cliShow", cliShow},
    {"commandShow", commandShow},             {"preferencesShow", preferencesShow},
    {"relnotesShow", relnotesShow},   {"copyrightShow", copyrightShow},
    {"creditsShow", creditsShow},     {"outputShow", outputShow},
    {"add_window", add_window},       {"delete_window", [] { delete_active_window(1); }},
    {"clear_all_windows", clear_all_windows},
    {"flip_main_window", flip_main_window},
    {"lineoutShow", lineoutShow},     {"pickShow", pickShow},
    {"remove_last_operator", remove_last_operator},
    {"remove_all_operators", remove_all_operators},
    {"hide_show_plots", hide_show_plots},
    // The windows initialised at the engine's first prompt.
    {"copyrightInit", copyrightInit},
    {"fileWriteConfig", fileWriteConfig},
    {"creditsInit", creditsInit},
    {"relnotesInit", relnotesInit},
    {"releasenotesWriteConfig", relnotesWriteConfig},
    {"asliceInit", asliceInit},
    {"asliceWriteConfig", asliceWriteConfig},
    {"eraseInit", eraseInit},
    {"eraseWriteConfig", eraseWriteConfig},
    {"iselectInit", iselectInit},
    {"iselectWriteConfig", iselectWriteConfig},
    {"osliceInit", osliceInit},
    {"osliceWriteConfig", osliceWriteConfig},
    {"reflectpInit", reflectpInit},
    {"reflectpWriteConfig", reflectpWriteConfig},
    {"segmentInit", segmentInit},
    {"segmentWriteConfig", segmentWriteConfig},
    {"blockplotInit", blockplotInit},
    {"blockplotWriteConfig", blockplotWriteConfig},
    {"bndInit", bndInit},
    {"bndWriteConfig", bndWriteConfig},
    {"paletteWriteConfig", paletteWriteConfig},
    {"curveInit", curveInit},
    {"curveWriteConfig", curveWriteConfig},
    {"lineoutInit", lineoutInit},
    {"lineoutWriteConfig", lineoutWriteConfig},
    {"lineoutApply", lineoutApply},
    {"isoInit", isoInit},
    {"isoWriteConfig", isoWriteConfig},
    {"smatInit", smatInit},
    {"smatWriteConfig", smatWriteConfig},
    {"labelInit", labelInit},
    {"labelWriteConfig", labelWriteConfig},
    {"meshInit", meshInit},
    {"meshWriteConfig", meshWriteConfig},
    {"pickInit", pickInit},
    {"pickWriteConfig", pickWriteConfig},
    {"pickApply", pickApply},
    {"pcInit", pcInit},
    {"pcWriteConfig", pcWriteConfig},
    {"reflInit", reflInit},
    {"reflWriteConfig", reflWriteConfig},
    {"surfInit", surfInit},
    {"surfWriteConfig", surfWriteConfig},
    {"vecInit", vecInit},
    {"vecWriteConfig", vecWriteConfig},
    {"blockInit", blockInit},
    {"blockWriteConfig", blockWriteConfig},
    {"blockApply", [] { if (blockGetCount() > 0 && block_window_built()) blockApply(); }},
    {"groupInit", groupInit},
    {"groupWriteConfig", groupWriteConfig},
    {"groupApply", [] { if (groupGetCount() > 0 && group_window_built()) groupApply(); }},
    {"colorInit", colorInit},
    {"colorWriteConfig", colorWriteConfig},
    {"colorApply", [] { if (color_window_built()) colorApply(); }},
    {"exprInit", exprInit},
    {"exprWriteConfig", exprWriteConfig},
    {"exprApply", exprApply},
    {"matselInit", [] { matselInit(korvex_top_level); }},
    {"matselWriteConfig", matselWriteConfig},
    {"specInit", specInit},
    {"specWriteConfig", specWriteConfig},
    {"specApply", [] { if (specGetCount() > 0 && spec_window_built()) specApply(); }},
    {"annotInit", annotInit},
    {"annotWriteConfig", annotWriteConfig},
    {"annotApply", annotApply},
    {"animateInit", animateInit},
    {"animateWriteConfig", animateWriteConfig},
    {"animateApply", [] { if (animate_window_built()) animateApply(); }},
    {"lightInit", [] { lightInit(korvex_top_level); }},
    {"lightWriteConfig", lightWriteConfig},
    {"saveInit", saveInit},
    {"saveWriteConfig", saveWriteConfig},
    {"saveApply", [] { if (save_window_built()) saveApply(); }},
    {"printInit", printInit},
    {"printWriteConfig", printWriteConfig},
    {"printApply", [] { if (print_window_built()) printApply(); }},
    {"movieWriteConfig", movieWriteConfig},
    {"movietipsWriteConfig", movietipsWriteConfig},
    {"simWriteConfig", simWriteConfig},
    {"powerwallWriteConfig", powerwallWriteConfig},
    {"powerwallApply", [] { if (powerwall_window_built()) powerwallApply(); }},
    {"delete_plots", delete_plots},   {"draw_plots", draw_plots},
};

}  // namespace

// Takes a name and returns a pointer to a function without arguments or result, which the caller
// may keep, since the table is constant. Some entries are small lambdas that fit a function to
// this form. Those for "matselInit" and "lightInit" read korvex_top_level when they are called,
// not when the table is built, so the table may exist before that widget does. Others test first:
// "colorApply" does nothing until its window is built, and "blockApply" also wants a count above
// 0.
void (*window_function(const char *name))() {
    // The comparison is exact, including case, and the name must not be null, as strcmp reads it
    // at once. The key is what counts, not the function's own name: "releasenotesWriteConfig"
    // leads to relnotesWriteConfig, and "relnotesWriteConfig" is not found. If a name were entered
    // twice, the first entry would win and the second would never be reached. Renaming a key
    // therefore means changing the callers that use it as well, since the compiler cannot check
    // the text.
    for (const NamedWindowFunction &w : named_windows)
        if (std::strcmp(w.name, name) == 0) return w.function;
    // Null means that the name is not in the table, and nothing else. A guarded entry whose window
    // is not built still returns its lambda: "printApply" gives a pointer at any time, and the
    // test for the window is made only when that pointer is called. A caller that wants to know
    // whether a function would have an effect cannot learn it from this result.
    return nullptr;
}

// Looks the name up afresh on each call and runs the function at once, in the caller's own flow,
// so that whatever the function does has been done when this returns. The search goes through the
// table from the start, which is cheap enough for menu choices and set-up steps. As the functions
// take no arguments, any choice such as the 1 for delete_active_window under "delete_window" is
// fixed in the table entry.
void call_window_function(const char *name) {
    // An unknown name is passed over without a message, so a misspelt one looks just like a
    // guarded entry that had nothing to do: "blockApply" with a count of 0 finds its lambda, calls
    // it and changes nothing, while "blockapply" finds no entry and calls nothing. Code that must
    // tell the two apart should ask window_function and test for null. The pointer is declared in
    // the condition, so it is called only when it was found.
    if (void (*f)() = window_function(name)) f();
}
