// Printers of the plot options of the active window (the show command).
// Every format ends in its own "\n" and InfoMsg adds one more, so each
// line is followed by an empty one.
#include <string>
#include <utility>

#include "engine/shell/messages.h"
#include "engine/windows/windows_internal.h"

namespace {

// Equals OPT_POP in options.cpp, which store_pop copies from the argument into op.option. If the
// two ids drift apart, PrintPlotOps reports every stored operation as unknown.
constexpr int POP_KEYWORD = 158;

const char *on_off(int flag) { return flag ? "on" : "off"; }
const char *true_false(int flag) { return flag ? "true" : "false"; }

// Refers to the live record, so the printers show what the option setters last stored for the
// active window.
PlotOptions &active_options() { return display_states[GetActiveDisplay()].options; }

// The heading and the line attributes most kinds begin with.
void line_attrs(const char *heading, int color, int style, float thick)
{
    InfoMsg(heading);
    infof("\tColor=\t%d\n", color);
    infof("\tStyle=\t%d\n", style);
    infof("\tThick=\t%f\n", thick);
}

// The variable lines most kinds end with, then their operations.
void names_and_ops(const char *label, const char *var, const char *given, const PlotOps &ops)
{
    // The two names can differ: a reset of the stream options puts var back to velocity but keeps
    // the given name.
    infof("\t%s=\t%s\n", label, var);
    infof("\tOrig Name=\t%s\n", given);
    PrintPlotOps(&ops);
}

// The block record calls its name field mesh and prints more lines between the names and the
// operations, so names_and_ops does not fit here.
void show_block(const BlockOptions &o)
{
    line_attrs("Block Options:\n", o.color, o.style, o.thick);
    infof("\tPtSize=\t%f\n", o.ptsize);
    infof("\tSeparate=\t%s\n", true_false(o.separate));
    infof("\tMesh=\t%s\n", o.mesh);
    infof("\tOrig Mesh=\t%s\n", o.given);
    infof("\tLegend=\t%s\n", on_off(o.legend));
    // Any type other than 71 and 92 is shown as wireframe, so an unexpected number is not visible
    // in the output.
    infof("\tType=\t%s\n", o.type == 71 ? "filled" : o.type == 92 ? "internal" : "wireframe");
    PrintPlotOps(&o.pops);
}

void show_bnd(const BndOptions &o)
{
    line_attrs("Bnd Options:\n", o.color, o.style, o.thick);
    names_and_ops("Variable", o.var, o.given, o.pops);
}

// Boundary fills print no line attributes, so the heading is written directly instead of through
// line_attrs.
void show_smat(const SmatOptions &o)
{
    infof("Bnd Fill Options:\n");
    infof("\tType=\t%d\n", o.type);
    infof("\tClean=\t%d\n", o.clean);
    names_and_ops("Variable", o.var, o.given, o.pops);
}

// Takes the whole option set because the variable name comes from the reference record; the
// line-out record supplies only the attributes.
void show_dist(const PlotOptions &p)
{
    const DistOptions &o = p.dist;
    infof("Dist Options:\n");
    infof("\tVariable=\t%s\n", p.ref.var);
    infof("\tColor=\t%d\n", o.color);
    infof("\tStyle=\t%d\n", o.style);
    infof("\tThick=\t%f\n", o.thick);
    infof("\tOutput Display=\t%d\n", o.outwin);
    infof("\tReplace Output Plot=\t%s\n", on_off(o.repplot));
    infof("\tReplace Output Line=\t%s\n", on_off(o.repline));
    infof("\tLogical Mode=\t%s\n", on_off(o.logical));
    infof("\tLegend=\t%s\n", on_off(o.legend));
}

void show_curve(const CurveOptions &o)
{
    infof("Curve Options:\n");
    infof("\tVariable=\t%s\n", on_off(o.legend));
    infof("\tColor=\t%d\n", o.color);
    infof("\tStyle=\t%d\n", o.style);
    infof("\tThick=\t%f\n", o.thick);
    infof("\tLegend=\t%s\n", on_off(o.legend));
    infof("\tLabel=\t%s\n", on_off(o.label));
}

// The variable shown here is the same field that show_dist prints, so setting it changes the
// output of both.
void show_ref(const RefOptions &o)
{
    infof("Reference Options:\n");
    infof("\tVariable=\t%s\n", o.var);
    infof("\tReference line=\t%s\n", o.rl);
}

// Only the drawing attributes are listed; the end points, the node indices and the name held in
// the record are not printed.
void show_refl(const RefLineAtts &o)
{
    line_attrs("Reference line Options:\n", o.color, o.style, o.thick);
    infof("\tLogical Mode=\t%s\n", on_off(o.logical));
    infof("\tLegend=\t%s\n", on_off(o.legend));
}

void show_rect(const RectOptions &o)
{
    line_attrs("Rect Options:\n", o.color, o.style, o.thick);
    infof("\tSource Display=\t%d\n", o.source);
    infof("\tOutput Display=\t%d\n", o.outwin);
    infof("\tVariable=\t%s\n", o.var);
}

void show_pick(const PickOptions &o)
{
    infof("Pick Options:\n");
    infof("\tColor=\t%d\n", o.color);
    infof("\tVariable=\t%s\n", o.var);
}

void show_iso(const IsoOptions &o)
{
    line_attrs("Iso Options:\n", o.color, o.style, o.thick);
    infof("\tVariable=\t%s\n", o.var);
    infof("\tOrig Name=\t%s\n", o.given);
    infof("\tNPcts=\t%d\n", o.npct);
    infof("\tNLEvs=\t%d\n", o.nlevels);
    // level_mode tells which option was given last: 1 for explicit levels, 2 for percentages, 3
    // for a bare count. With mode 3 and ten levels, only the NLEvs line above says so, since the
    // level array was not filled by that option.
    if (o.level_mode == 1)
        for (int i = 0; i < o.nlevels && i < MAX_LEVELS; ++i)
            infof("\tLev[%d]=\t%f\n", i, o.levels[i]);
    if (o.level_mode == 2)
        for (int i = 0; i < o.npct && i < MAX_LEVELS; ++i)
            infof("\tPct[%d]=\t%f\n", i, o.pct[i]);
    PrintPlotOps(&o.pops);
}

void show_pc(const PcOptions &o)
{
    infof("Iso Fill Options:\n");
    infof("\tScale=\t%d\n", o.scale);
    // This field is set by the point size option, not by a word of its own.
    infof("\tFactor=\t%f\n", o.factor);
    infof("\tPctype=\t%d\n", o.type);
    infof("\tMin=\t%f\n", o.min);
    infof("\tMax=\t%f\n", o.max);
    // %g drops trailing zeros, so the default skew of 1.0 appears as 1, whereas the default factor
    // of 0.5 appears as 0.500000.
    infof("\tSkew=\t%g\n", o.skew);
    infof("\tLighting=\t%s\n", on_off(o.lit));
    names_and_ops("Variable", o.var, o.given, o.pops);
}

void show_mesh(const MeshOptions &o)
{
    line_attrs("Mesh Options:\n", o.color, o.style, o.thick);
    infof("\tPoint size=\t%f\n", o.ptsize);
    infof("\tErr=\t%f\n", o.err);
    infof("\tOpaque=\t%s\n", true_false(o.opaque));
    // For the mesh name "pin" both name lines show pinmeshinfo, because mesh_var expands the word
    // before storing either field.
    names_and_ops("Mesh", o.var, o.given, o.pops);
}

// Prints no heading of its own; the output starts with the variable line.
void show_surf(const SurfOptions &o)
{
    infof("\tVariable=\t%s\n", o.var);
    infof("\tOrig Name=\t%s\n", o.given);
    infof("\tType=    \t%d\n", o.type);
    // The mode has to be tested before the colour, because switching a part off leaves its old
    // colour in place. After colour 5 and then off, shade_color is still 5 but the line must read
    // off.
    if (o.shade_mode != 101)
        infof("\tShadecol=\toff\n");
    else if (o.shade_color == 100)
        infof("\tShadecol=\tz\n");
    else
        infof("\tShadecol=\t%d\n", o.shade_color);
    // Wires have no colour-by-z case here, so an active mode always prints the index.
    if (o.wire_mode == 101)
        infof("\tWirecol= \t%d\n", o.wire_color);
    else
        infof("\tWirecol= \toff\n");
    PrintPlotOps(&o.pops);
}

void show_vec(const VecOptions &o)
{
    line_attrs("Vec Options:\n", o.color, o.style, o.thick);
    infof("\tFactor=\t%f\n", o.factor);
    infof("\tHeadsize=\t%f\n", o.headsize);
    infof("\tNumvec=\t%d\n", o.numvec);
    // Limits are printed as stored, so one that was never given shows the OPTION_UNSET number
    // itself.
    infof("\tMin=\t%f\n", o.min);
    infof("\tMax=\t%f\n", o.max);
    names_and_ops("Varname", o.var, o.given, o.pops);
}

void show_stream(const StreamOptions &o)
{
    line_attrs("Stream Options:\n", o.color, o.style, o.thick);
    infof("\tDensity=\t%f\n", o.density);
    // The method appears as its number, for instance 178 after a reset.
    infof("\tMethod=\t%d\n", o.method);
    names_and_ops("Varname", o.var, o.given, o.pops);
}

// Ribbons have no colour, style or thickness lines, hence the direct heading.
void show_ribbon(const RibbonOptions &o)
{
    infof("Ribbon Options:\n");
    infof("\tDensity=\t%f\n", o.density);
    infof("\tMethod=\t%d\n", o.method);
    infof("\tNumpoints=\t%d\n", o.numpoints);
    names_and_ops("Varname", o.var, o.given, o.pops);
}

void show_topol(const TopolOptions &o)
{
    line_attrs("Topolm Options:\n", o.color, o.style, o.thick);
    names_and_ops("Varname", o.var, o.given, o.pops);
}

// Joins at most three values, the same cap store_index applies when it fills the arrays. The
// format supplies any separator, and a count of zero gives an empty string.
std::string index_values(const int *v, int n, const char *format)
{
    std::string s;
    char one[32];
    for (int i = 0; i < n && i < 3; ++i) {
        std::snprintf(one, sizeof one, format, v[i]);
        s += one;
    }
    return s;
}

void show_label(const LabelOptions &o)
{
    std::string type;
    // The letters come out in this fixed order and not as typed, so a type given as "zn" prints as
    // nz. label_type turns on only the n and z flags.
    for (auto [flag, letter] : {std::pair<int, char>{o.type_n, 'n'}, {o.type_z, 'z'}, {o.type_f, 'f'},
                                {o.type_e, 'e'}, {o.type_s, 's'}})
        if (flag)
            type += letter;
    infof("\tType=\t%s\n", type.c_str());
    infof("\tVar=\t%s\n", o.var);
    infof("\tOrig Name=\t%s\n", o.given);
    infof("\tString=\t%s\n", o.string);
    if (o.nnode > 0)
        infof("\tNode=\t%s\n", index_values(o.node, o.nnode, "%d").c_str());
    if (o.nzone > 0)
        infof("\tNode=\t%s\n", index_values(o.zone, o.nzone, "%d ").c_str());
    infof("\tXoffset=\t%f\n", o.xoffset);
    infof("\tYoffset=\t%f\n", o.yoffset);
    // The codes are keyword ids for centre, left and right; any other value leaves the line out
    // instead of printing a wrong letter.
    if (o.hjust == 236 || o.hjust == 239 || o.hjust == 246)
        infof("\tHjust=\t%c\n", o.hjust == 236 ? 'c' : o.hjust == 239 ? 'l' : 'r');
    // 236 means centre here as well, while 233 is bottom and 247 is top.
    if (o.vjust == 233 || o.vjust == 236 || o.vjust == 247)
        infof("\tVjust=\t%c\n", o.vjust == 233 ? 'b' : o.vjust == 236 ? 'c' : 't');
    infof("\tColor=\t%d\n", o.color);
    infof("\tTht=\t%f\n", o.height);
    infof("\tNLabels=\t%d", o.nlabels);
    infof("\tLogBase=\t%g", o.base);
    infof("\tLegend=\t%d", o.legend);
    PrintPlotOps(&o.pops);
}

}  // namespace

// A kind without a printer falls to the default and prints nothing, with no error.
void ShowPlotOptions(int kind)
{
    const PlotOptions &p = active_options();
    switch (kind) {
    case PLOT_BLOCK: show_block(p.block); break;
    case PLOT_BND: show_bnd(p.bnd); break;
    case PLOT_SMAT: show_smat(p.smat); break;
    case PLOT_DIST: show_dist(p); break;
    case PLOT_CURVE: show_curve(p.curve); break;
    case PLOT_REF: show_ref(p.ref); break;
    case PLOT_REFL: show_refl(p.refl); break;
    case PLOT_RECT: show_rect(p.rect); break;
    case PLOT_PICK: show_pick(p.pick); break;
    case PLOT_ISO: show_iso(p.iso); break;
    case PLOT_PC: show_pc(p.pc); break;
    case PLOT_MESH: show_mesh(p.mesh); break;
    case PLOT_SURF: show_surf(p.surf); break;
    case PLOT_VEC: show_vec(p.vec); break;
    case PLOT_STREAM: show_stream(p.stream); break;
    case PLOT_RIBBON: show_ribbon(p.ribbon); break;
    case PLOT_TOPOL: show_topol(p.topol); break;
    case PLOT_LABEL: show_label(p.label); break;
    default: break;
    }
}

namespace {
// Null until the expression layer installs its printer; until then valid operations are passed
// over silently.
void (*op_printer)(const PlotOp *op) = nullptr;
}

// Replaces whatever printer was set before; passing null turns the printing of operations off
// again.
void SetPlotOpPrinter(void (*fn)(const PlotOp *op)) { op_printer = fn; }

// The operator nodes are the expression layer's, which prints their
// arguments through the printer it installs.
void PrintPlotOps(const PlotOps *ops)
{
    if (!ops)
        return;
    // The cap keeps the loop inside the fixed array whatever count says. A bad entry is reported
    // and the loop goes on to the next one.
    for (int i = 0; i < ops->count && i < MAX_PLOT_OPS; ++i) {
        const PlotOp &op = ops->ops[i];
        // A printer is handed only operations with the right id and a node, so it need not test
        // for either.
        if (op.option != POP_KEYWORD || !op.node)
            ErrorMsg("Unknown reflection option\n");
        else if (op_printer)
            op_printer(&op);
    }
}
