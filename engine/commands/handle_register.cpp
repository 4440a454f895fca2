// Registrations of the window and view commands, the appearance, animation
// and output commands, the plot commands and the data file commands.  Rows
// are kept in name order within each group; the first line of each help
// text is the command's synopsis.
#include "engine/commands/handle_register.h"

#include <cstring>

#include "engine/commands/handle_annot.h"
#include "engine/commands/handle_curve.h"
#include "engine/commands/handle_db.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_options.h"
#include "engine/commands/handle_output.h"
#include "engine/commands/handle_plot.h"
#include "engine/commands/handle_select.h"
#include "engine/commands/handle_window.h"
#include "engine/lang/argtype.h"
#include "engine/shell/messages.h"

namespace {

// Local short names for the argument types, so a row below reads as its argument list. ANY goes
// where one position may hold values of different types, such as a number or a word: vp takes XMIN
// or full in the same place.
constexpr int ANY = ARGTYPE_ANY;
constexpr int INT = ARGTYPE_INTEGER;
constexpr int SYM = ARGTYPE_SYMBOL;
// NUM is used for real quantities such as angles, factors and coordinates, while INT is kept for
// ids, counts and pixel sizes. Changing one for the other in a row changes what the command
// accepts.
constexpr int NUM = ARGTYPE_NUMBER;
constexpr int BOOL = ARGTYPE_BOOLEAN;
constexpr int LINE_STYLE = ARGTYPE_LINE_STYLE;
constexpr int THICK = ARGTYPE_LINE_THICKNESS;
constexpr int COLOR = ARGTYPE_COLOR_INDEX;
// Used for the colors option of block, bnd, iso and smat, which takes pairs where lc takes a
// single colour index.
constexpr int PAIRS = ARGTYPE_COLOR_PAIRS;
// Lets one argument be an integer or a whole list of them, as the block, group and material
// selections need.
constexpr int INTS = ARGTYPE_INTEGER_OR_LIST;

// Compared in plot_arg_kinds with the integer that arg_int gives for a plot argument, so it must
// stay equal to the value the argument type yields for iso. If the two drift apart, iso wdata is
// no longer joined into one kind.
constexpr int KW_ISO_KIND = 93;
// Tied to the argument values in the same way as KW_ISO_KIND. It is looked for only directly after
// an iso argument; anywhere else the value is stored like other kinds.
constexpr int KW_WDATA = 279;

}  // namespace

// Turns the positional arguments of a command into plot kinds, written to kinds in the order
// given, and returns how many were written. The caller must supply room for PLOT_MAX_KINDS
// entries. For mesh, iso, wdata, pc the four arguments give three kinds: mesh, PLOT_KIND_ISOWDATA,
// pc. With n_pos of 0 nothing is written and the result is 0.
int plot_arg_kinds(int n_named, int n_pos, PtCell **args, int *kinds) {
    int n = 0;
    // Two limits end the loop: the arguments run out, or kinds is full. In the second case the
    // remaining arguments are dropped without a message. i counts arguments and n counts kinds,
    // and they part after an iso wdata pair.
    for (int i = 0; i < n_pos && n < PLOT_MAX_KINDS; ++i) {
        // handle_positional is given n_named so that i can count positional arguments alone,
        // whatever named options came with the command.
        int kind = arg_int(handle_positional(n_named, args, i));
        // The bound on i + 1 is tested first, so an iso in last place never reads beyond the
        // arguments and stays a plain iso. The order matters too: wdata followed by iso is kept as
        // two separate kinds.
        if (kind == KW_ISO_KIND && i + 1 < n_pos && arg_int(handle_positional(n_named, args, i + 1)) == KW_WDATA) {
            kind = PLOT_KIND_ISOWDATA;
            // Steps over the wdata just joined to iso; without this it would be added again as a
            // kind of its own on the next pass.
            ++i;
        }
        // Repeated kinds are kept, so naming mesh twice gives two entries.
        kinds[n++] = kind;
    }
    // Can be smaller than n_pos, through joined pairs or the PLOT_MAX_KINDS limit, so callers must
    // loop over this count and not over the arguments.
    return n;
}

// Adds the window and view commands to the symbol table. In a row, req and opt declare positional
// arguments in order, repeat(n) allows n more of the one declared just before it, and named
// declares name=value options. Several names share a handler, which must then tell them apart by
// what it is called with, such as invoked_as.
void sym_init_window_commands() {
    // The first argument is ANY because it is either XNUM or one of the words pick and off.
    // center3 1 2 3 fills it with 1, the opt with 2 and the single repeat with 3.
    sym_add("center3", handle_center3).req(ANY).opt(NUM).repeat(1).help(
        "%s XNUM YNUM ZNUM\n"
        "Sets the center of rotation of the 3-D view; pick chooses it with the mouse, off "
        "puts it back at the center of the data.");
    // Two window ids, then one required word and up to four more (one opt and three repeats),
    // which leaves room for all five attribute words of the help text.
    sym_add("copyatt", handle_copyatt).req(INT).req(INT).req(SYM).opt(SYM).repeat(3).help(
        "%s FROM_ID TO_ID STRING [STRING...]\n"
        "Copies attributes of one window to another: annotation, lighting, palette, view or all.");
    sym_add("flipxy", handle_flipxy).req(BOOL).help(
        "%s\n"
        "Exchanges the x and y axes of 2-D plots.");
    sym_add("fullframe", handle_fullframe).req(BOOL).help(
        "%s SETTING \n"
        "Stretches 2-D plots to fill the viewport.");
    sym_add("latitude", handle_latitude).req(NUM).help(
        "%s ANGLE \n"
        "Rotates the 3-D view to a latitude in degrees.");
    // One required window number, one optional and 14 repeats allow up to 16 windows after the
    // word. unlock must keep the same shape, as both go to handle_lock. The two help texts spell
    // the command name out where other rows use %s.
    sym_add("lock", handle_lock).req(SYM).req(INT).opt(INT).repeat(14).help(
        "lock STRING WINNUM [WINNUM...]\n"
        "Locks the views of the windows together (lock view 1 2).");
    // Shares handle_latitude with latitude; both take one angle, so only the name used says which
    // of the two is to change.
    sym_add("longitude", handle_latitude).req(NUM).help(
        "%s ANGLE \n"
        "Rotates the 3-D view to a longitude in degrees.");
    // One required number and 15 repeats make the 16 values of a 4 by 4 matrix. rotation uses the
    // same handler and the same count, so a change to either row must suit both.
    sym_add("mapping", handle_matrix).req(NUM).repeat(15).help(
        "%s MATRIX_VALUES \n"
        "Sets the 3-D mapping matrix from its 16 values.");
    sym_add("navigate", handle_navigate).req(SYM).help(
        "%s TYPE\n"
        "Chooses how the mouse moves the 3-D view.");
    sym_add("pan", handle_pan).req(NUM).req(NUM).help(
        "%s PANX PANY\n"
        "Moves the 3-D view by a fraction of the window.");
    // pan and panf pass the same two numbers to handle_pan; the difference between an absolute and
    // a relative move rests on the name alone.
    sym_add("panf", handle_pan).req(NUM).req(NUM).help(
        "%s PANX PANY\n"
        "Moves the 3-D view, relative to its current position.");
    // Mixes a positional switch with a named option. Both are optional, so the handler has to cope
    // with either one being absent.
    sym_add("perspective", handle_perspective).opt(BOOL).named("dscale", NUM).help(
        "%s [on | off] [dscale=scale]\n"
        "Turns the perspective projection of the 3-D view on or off.");
    // Takes named options only, so their order on the command line carries no meaning. mapwin is
    // INTS and may therefore be one window number or a list.
    sym_add("powerwall", handle_powerwall)
        .named("mode", BOOL)
        .named("layout", INT)
        .named("winset", INT)
        .named("mapwin", INTS)
        .named("follow", BOOL)
        .named("replot", BOOL)
        .help("%s [mode=BOOL] [layout=NUMBER] [winset=NUMBER]\n"
              "Sets the options of the display wall.");
    // The optional word is for all; without it only the active window is drawn.
    sym_add("redraw", handle_redraw).opt(SYM).help(
        "%s [all]\n"
        "Draws the active window again, or every window with all.");
    sym_add("rotation", handle_matrix).req(NUM).repeat(15).help(
        "%s MATRIX_VALUES\n"
        "Sets the 3-D rotation matrix from its 16 values.");
    // rotx, roty and rotz have identical arguments and one handler, which picks the axis from the
    // name. rotx 10 3 turns by 10 degrees three times.
    sym_add("rotx", handle_rotate).req(NUM).opt(INT).help(
        "%s ANGLE [COUNT]\n"
        "Rotates the 3-D view about the x axis, COUNT times.");
    sym_add("roty", handle_rotate).req(NUM).opt(INT).help(
        "%s ANGLE [COUNT]\n"
        "Rotates the 3-D view about the y axis, COUNT times.");
    sym_add("rotz", handle_rotate).req(NUM).opt(INT).help(
        "%s ANGLE [COUNT]\n"
        "Rotates the 3-D view about the z axis, COUNT times.");
    sym_add("spinmode", handle_spinmode).req(BOOL).help(
        "%s on | off\n"
        "Keeps the 3-D view spinning after a mouse rotation.");
    sym_add("stereo", handle_stereo).req(BOOL).help(
        "%s on | off\n"
        "Turns stereo viewing on or off.");
    sym_add("triad", handle_triad).req(BOOL).help(
        "%s BOOLEAN\n"
        "Shows or hides the axes triad of 3-D views.");
    sym_add("unlock", handle_lock).req(SYM).req(INT).opt(INT).repeat(14).help(
        "unlock STRING WINNUM [WINNUM...]\n"
        "Unlocks the views of the windows (unlock view 1 2).");
    // ANY admits the word full in first place. Otherwise the four limits are spread as XMIN in the
    // ANY, XMAX in the opt and YMIN and YMAX in the two repeats.
    sym_add("vp", handle_vp).req(ANY).opt(NUM).repeat(2).help(
        "%s XMIN XMAX YMIN YMAX | full\n"
        "Sets the viewport of the active window, in fractions of the window.");
    // The first position is ANY so that all can stand there instead of a window number. With the
    // opt and its 14 repeats a list can name 16 windows, the same limit as in winicon, lock and
    // unlock.
    sym_add("windeicon", handle_winicon).req(ANY).opt(INT).repeat(14).help(
        "%s WINDOWLIST\n"
        "Opens iconified windows again (all for every window).");
    // The number has to stay optional, because leaving it out is how the active window is chosen.
    sym_add("windel", handle_windel).opt(INT).help(
        "%s [WINNUM]\n"
        "Deletes a window, the active one when no number is given.");
    sym_add("wingrow", handle_wingrow).help(
        "%s\n"
        "Makes the active window larger.");
    sym_add("winicon", handle_winicon).req(ANY).opt(INT).repeat(14).help(
        "%s WINDOWLIST\n"
        "Iconifies windows (all for every window).");
    // Has its own argument type in place of SYM, so the set of mode words belongs to that type and
    // not to this row.
    sym_add("winmode", handle_winmode).req(ARGTYPE_WINMODE).help(
        "%s MODE\n"
        "Sets the interaction mode of the active window: navigate, zoom, lineout, pick or slicepick.");
    sym_add("winnew", handle_winnew).help(
        "%s\n"
        "Opens a new window and makes it the active one.");
    sym_add("winnum", handle_winnum).req(INT).opt(SYM).help(
        "%s NUMBER\n"
        "Lays the windows out in a grid for NUMBER windows (1, 2, 4, 8, 9 or 16), opening windows "
        "until that many exist.");
    // The second argument is declared as SYM, so the type admits words other than nocopy;
    // recognising nocopy is left to the handler.
    sym_add("winset", handle_winset).req(INT).opt(SYM).help(
        "%s WINNUM [nocopy]\n"
        "Makes a window active; nocopy keeps a new window from taking the settings of the "
        "active one.");
    // Growing and shrinking are one handler without arguments, told apart by the command name.
    sym_add("winshrink", handle_wingrow).help(
        "%s\n"
        "Makes the active window smaller.");
    // INT takes the window number, and one NUM with three repeats takes the two corners X1 Y1 and
    // X2 Y2, five arguments in all.
    sym_add("winzoom", handle_winzoom).req(INT).req(NUM).repeat(3).help(
        "%s WINNUM X1 Y1 X2 Y2\n"
        "Zooms a window to a rectangle of its 2-D view.");
    sym_add("wp", handle_wp).req(NUM).repeat(3).help(
        "%s XMIN XMAX YMIN YMAX\n"
        "Sets the 2-D window in data coordinates.");
    // wp and wp3 both reach handle_wp. Here one number and five repeats give three pairs of
    // limits, against the two pairs of wp.
    sym_add("wp3", handle_wp).req(NUM).repeat(5).help(
        "%s XMIN XMAX YMIN YMAX ZMIN ZMAX\n"
        "Sets the 3-D extents in data coordinates.");
    sym_add("zoom3", handle_zoom3).req(NUM).help(
        "%s FACTOR\n"
        "Zooms the 3-D view by a factor.");
    sym_add("zoomf3", handle_zoom3).req(NUM).help(
        "%s FACTOR\n"
        "Zooms the 3-D view by a factor of its current size.");
}

// Adds the appearance, animation and output commands in the same row form as the window commands.
// Most settings here are named options, which can be given in different orders and left out
// singly.
void sym_init_appearance_commands() {
    sym_add("addframe", handle_addframe).req(SYM, ARG_WORD).help(
        "%s FILENAME\n"
        "Adds the data file as a new animation frame of the active window.");
    sym_add("animate", handle_animate).named("fps", NUM).named("cache", BOOL).help(
        "%s [fps=VALUE] [cache=VALUE]\n"
        "Sets the frame rate and the caching of animations.");
    sym_add("autoscale", handle_autoscale).named("data", BOOL).named("view", BOOL).named("noregen", BOOL).help(
        "%s [data=[on|off]] [view=[on|off]]\n"
        "Sets whether plot limits and the view follow the data of each frame.");
    // NAME and the on or off switch are positional and required; the text, colour, place and
    // height are named, so a banner can be switched without giving them again.
    sym_add("banner", handle_banner)
        .req(SYM)
        .req(BOOL)
        .named("text", SYM)
        .named("tc", COLOR)
        .named("location", ARGTYPE_CENTER_LIST)
        .named("height", NUM)
        .help("%s NAME on|off [text=SYMBOL], tc=[COLOR], [location={x y}], [height=NUM]\n"
              "Shows or hides a named banner text of the active window.");
    sym_add("bg", handle_bg).req(NUM).repeat(2).help(
        "%s RED GREEN BLUE\n"
        "Sets the background colour.");
    // Up to five arguments follow the number, which fits the longest form: RED, GREEN, BLUE, SCALE
    // and NAME. They are ANY because the second argument may be a number or a colour name, and
    // NAME then falls in different positions.
    sym_add("colordef", handle_colordef).req(INT).opt(ANY).repeat(4).help(
        "%s NUM (RED GREEN BLUE SCALE | XCOLORNAME) [NAME]\n"
        "Defines a colour of the palette.");
    sym_add("ct", handle_ct).req(SYM, ARG_WORD).help(
        "%s NAME \n"
        "Chooses the colour table of the active window.");
    // colors accepts a single number or a list, so a whole table can be passed as one named option
    // after the required name.
    sym_add("defct", handle_defct)
        .req(SYM)
        .named("smooth", BOOL)
        .named("equal", BOOL)
        .named("copy", SYM)
        .named("reset", BOOL)
        .named("reverse", BOOL)
        .named("colors", ARGTYPE_NUMBER_OR_LIST)
        .help("%s NAME [colors=LISTNUM] [smooth=BOOLEAN] [equal=BOOLEAN]\n"
              "Defines a colour table.");
    sym_add("depthcue", handle_depthcue)
        .named("type", SYM)
        .named("equation", SYM)
        .named("start", NUM)
        .named("end", NUM)
        .named("fade", NUM)
        .help("%s type=(off|fast|nice) equation=(linear|exp|exp2) start=NUM end=NUM fade=NUM\n"
              "Sets the depth cueing of 3-D views.");
    // Goes to handle_bg like bg, with the same three numbers; the command name decides which of
    // the two colours is set.
    sym_add("fg", handle_bg).req(NUM).repeat(2).help(
        "%s RED GREEN BLUE\n"
        "Sets the foreground colour.");
    sym_add("foutput", handle_foutput)
        .named("type", SYM)
        .named("rootname", SYM)
        .named("banner", SYM)
        .named("xres", INT)
        .named("yres", INT)
        .help("%s [banner=SYMBOL] [rootname=FILENAME] [type=TYPE]\n"
              "Opens a display file to which every later picture is also written.");
    sym_add("invert", handle_invert).help(
        "%s BOOLEAN\n"
        "Exchanges the foreground and background colours of the active window.");
    // The 2-D and 3-D annotation have matching sets of five options (axis, tickloc, axlab, gridax,
    // tickax), told apart by their ending. An option added for one usually needs its partner and
    // support in handle_legend.
    sym_add("legend", handle_legend)
        .named("db", BOOL)
        .named("time", BOOL)
        .named("plot", BOOL)
        .named("axis2d", BOOL)
        .named("tickloc2d", SYM)
        .named("axlab2d", SYM)
        .named("gridax2d", SYM)
        .named("tickax2d", SYM)
        .named("axis3d", BOOL)
        .named("tickloc3d", SYM)
        .named("axlab3d", SYM)
        .named("gridax3d", SYM)
        .named("tickax3d", SYM)
        .named("verbose", SYM)
        .named("tickminor", INT)
        .named("tickmajor", INT)
        .named("all", BOOL)
        .help("%s [all] [axis2d=BOOL] [axis3d=BOOL] [dist=BOOL] \n"
              "Shows or hides the parts of the annotation of the active window.");
    // ANY is needed because words and numbers mix. In lightsrc 1 ambient 0.2 0.2 0.2 the INT is 1,
    // the required ANY is ambient and three of the 78 optional places hold the numbers. The row
    // allows 80 arguments in all.
    sym_add("lightsrc", handle_lightsrc).req(INT).req(ANY).opt(ANY).repeat(77).help(
        "%s NUM <on | off>\n"
        "Sets a light source of 3-D views (lightsrc 1 ambient 0.2 0.2 0.2, lightsrc 2 off).");
    // nextframe and prevframe share handle_stepframe and take no arguments, so the direction comes
    // from the name. play and rplay are paired in the same way.
    sym_add("nextframe", handle_stepframe).help(
        "%s \n"
        "Shows the next animation frame.");
    sym_add("play", handle_play).help(
        "%s \n"
        "Plays the animation forward.");
    sym_add("prevframe", handle_stepframe).help(
        "%s \n"
        "Shows the previous animation frame.");
    // There are no positional arguments, so the presence of an option is what separates storing
    // settings from printing. A call that should do both therefore takes two commands: first the
    // options, then the bare name.
    sym_add("printwin", handle_printwin)
        .named("command", SYM)
        .named("printer", SYM)
        .named("capture", BOOL)
        .named("xres", INT)
        .named("yres", INT)
        .named("type", SYM)
        .named("banner", SYM)
        .named("tiled", BOOL)
        .help("%s [command=SYMBOL] [printer=SYMBOL] [capture=BOOL]\n"
              "With options, stores the print settings; without, prints the active window.");
    sym_add("renderer", handle_renderer).named("optim2d", SYM).named("offset", NUM).named("dither", SYM).help(
        "%s [optim2d=BOOLEAN], [offset=NUMBER], [dither=fast|nice]\n"
        "Sets rendering options.");
    sym_add("rplay", handle_play).help(
        "%s\n"
        "Plays the animation backward.");
    // Follows the same two-step use as printwin: savewin filename=NAME only stores the name, and a
    // later bare savewin writes the image.
    sym_add("savewin", handle_savewin)
        .named("filename", SYM, ARG_WORD)
        .named("family", BOOL)
        .named("capture", BOOL)
        .named("xres", INT)
        .named("yres", INT)
        .named("type", SYM)
        .named("banner", SYM)
        .named("tiled", BOOL)
        .help("%s filename=SYMBOL, family=BOOL, capture=BOOL, xres=INTEGER\n"
              "With options, stores the save settings; without, saves the active window as an image.");
    sym_add("setframe", handle_setframe).req(INT).help(
        "%s FRAME_NUM \n"
        "Shows an animation frame by its number.");
    sym_add("stop", handle_stop).help(
        "%s\n"
        "Stops the animation.");
    sym_add("timeformat", handle_timeformat).req(SYM);
}

// Adds the plot commands. The option commands named after plot kinds, and pick, lead to
// handle_plot_option and take named options only, while plot, replot, delete, hide and unhide work
// on plots given by position.
void sym_init_plot_commands() {
    // The handler is common to the plot option commands, so an option name added here must also be
    // known to handle_plot_option. The same option can have a different type from row to row: type
    // is a fill type here but a plain symbol in label.
    sym_add("block", handle_plot_option)
        .named("type", ARGTYPE_FILL_TYPE)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("ptsize", NUM)
        .named("separate", BOOL)
        .named("var", SYM)
        .named("pop", ANY)
        .named("colors", PAIRS)
        .help("%s [type=filled | internal | wireframe] [lc=COLOR]\n"
              "Sets the options of block plots.");
    // The first argument is ANY so that it can be the word all; the later ones are INTS, each a
    // number or a list. One required, one optional and 78 repeats allow 80 arguments, a shape that
    // groups and materials share.
    sym_add("blocks", handle_blocks).req(ANY).opt(INTS).repeat(78).help(
        "%s BLOCK_NUM [[, BLOCK_NUM:BLOCK_NUM], ...]\n"
        "Selects the blocks plots show (all for every block).");
    sym_add("bnd", handle_plot_option)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("vf", NUM)
        .named("var", SYM)
        .named("pop", ANY)
        .named("print", BOOL)
        .named("colors", PAIRS)
        .help("%s [lc=MATCOLOR] [legend=BOOL] [ls=SYMBOL] [lt=INT]\n"
              "Sets the options of boundary plots; print=on also writes 2-D boundaries to bnd.output.");
    // Unlike newplot, which takes no argument, this accepts a word, so that all can extend it to
    // the other windows.
    sym_add("clear", handle_clear).opt(SYM).help(
        "%s [all]\n"
        "Removes every plot of the active window, or of every window with all.");
    // Names are plain symbols such as mesh1 and not ARGTYPE_PLOT, because they mean plots that
    // exist already and not kinds to add. Up to 80 can be given; hide, unhide and replot use the
    // same form.
    sym_add("delete", handle_delete).req(SYM).opt(SYM).repeat(78).help(
        "%s PLOT [PLOT...] \n"
        "Removes named plots (mesh1, pc2 ...) from the active window.");
    // Only sets options; the line itself is given to distline, which has the window number and the
    // end points. rect and rectline divide the work in the same way.
    sym_add("dist", handle_dist)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("var", SYM)
        .named("outwin", INT)
        .named("repline", BOOL)
        .named("repplot", BOOL)
        .named("logical", BOOL)
        .named("legend", BOOL)
        .help("%s [var=VAR] [outwin=OUTWIN] [repline=on|off] [repplot=on|off] [logical=on|off] [legend=on|off] "
              "[lc=COLOR] [ls=STYLE] [lt=THICK]\n"
              "Sets the options of distance line-outs.");
    sym_add("distline", handle_distline).req(INT).req(NUM).repeat(3).help(
        "%s WINNUM X1 Y1 X2 Y2\n"
        "Makes a distance line-out of a window along a line.");
    sym_add("groups", handle_groups).req(ANY).opt(INTS).repeat(78).help(
        "%s GROUP_NUM [[, GROUP_NUM:GROUP_NUM], ...]\n"
        "Selects the block groups plots show (all for every group).");
    sym_add("hide", handle_hide).req(SYM).opt(SYM).repeat(78).help(
        "%s PLOT [PLOT...] \n"
        "Hides named plots or curves of the active window.");
    // min and max are ANY because they take a number or the word off. level and pct each take one
    // number or a list, so several contour values fit in one option.
    sym_add("iso", handle_plot_option)
        .named("legend", BOOL)
        .named("min", ANY)
        .named("max", ANY)
        .named("scale", SYM)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("level", ARGTYPE_NUMBER_OR_LIST)
        .named("pct", ARGTYPE_NUMBER_OR_LIST)
        .named("nlevels", INT)
        .named("var", SYM)
        .named("err", NUM)
        .named("pop", ANY)
        .named("colors", PAIRS)
        .help("%s [err=REAL] [lc=MATCOLOR] [legend=BOOL] \n"
              "Sets the options of contour plots; min and max take off for the data's extremes.");
    // node and zone are ANY since they hold either a list of numbers or the word all. hjust and
    // vjust have types of their own, which keeps their words apart from free text such as string.
    sym_add("label", handle_plot_option)
        .named("legend", BOOL)
        .named("var", SYM)
        .named("type", SYM)
        .named("tc", COLOR)
        .named("string", SYM)
        .named("node", ANY)
        .named("zone", ANY)
        .named("xoffset", NUM)
        .named("yoffset", NUM)
        .named("hjust", ARGTYPE_HJUST)
        .named("vjust", ARGTYPE_VJUST)
        .named("tht", NUM)
        .named("pop", ANY)
        .named("nlabels", ANY)
        .named("base", NUM)
        .help("%s [hjust=HJUST] [node=NODE] \n"
              "Sets the options of label plots; node and zone take a list of numbers or all.");
    sym_add("materials", handle_materials).req(ANY).opt(INTS).repeat(78).help(
        "%s MATERIAL [,[BEGIN:END | MATERIAL], ...] \n"
        "Selects the materials plots show, in the order given (all for every material).");
    // ANY is used throughout, where materials has INTS, because an argument can be a material
    // number, a species or a list that starts with the material and goes on with its species.
    sym_add("matspecies", handle_matspecies).req(ANY).opt(ANY).repeat(78).help(
        "%s MATERIAL SPECIES [,[BEGIN:END | SPECIES], ...] \n"
        "Selects species of a material; lists {MATERIAL SPECIES...} select several materials.");
    sym_add("mesh", handle_plot_option)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("opaque", BOOL)
        .named("ptsize", NUM)
        .named("err", NUM)
        .named("var", SYM)
        .named("pop", ANY)
        .help("%s [err=REAL] [lc=MATCOLOR] [legend=BOOL] [ls=SYMBOL] [lt=INT] [pop=VALUE] [ptsize=REAL] "
              "[var=SYMBOL] [opaque=BOOL]\n"
              "Sets the options of mesh plots.");
    sym_add("minmax", handle_minmax).req(SYM).help(
        "%s VARNAME\n"
        "Prints the smallest and largest value of a variable over the selected blocks.");
    // The row declares types only: the limits given in the help text, such as 1 to 3 for subdiv,
    // are not part of the INT declaration.
    sym_add("mir", handle_mir).named("algorithm", SYM).named("subdiv", INT).named("iter", INT).named("vf", NUM).help(
        "%s [algorithm=SYMBOL] [subdiv=INT] [iter=INT] [vf=REAL]\n"
        "Sets the material interface algorithm (old or new), its subdivision (1 to 3), "
        "iterations (0 to 1000) and volume fraction.");
    sym_add("newplot", handle_newplot).help(
        "%s \n"
        "Removes every plot of the active window.");
    // As in iso, min and max are ANY to let off through. type uses the pseudocolor type words, so
    // it does not accept the same set as the type option of block or smat.
    sym_add("pc", handle_plot_option)
        .named("legend", BOOL)
        .named("min", ANY)
        .named("max", ANY)
        .named("scale", SYM)
        .named("ptsize", NUM)
        .named("skew", NUM)
        .named("type", ARGTYPE_PC_TYPE)
        .named("var", SYM)
        .named("lit", BOOL)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [min=REAL] [max=REAL] [scale=SYMBOL] [ptsize=REAL] [skew=REAL] [type=PCTYPE] "
              "[var=SYMBOL] [lit=BOOL] [pop=VALUE]\n"
              "Sets the options of pseudocolor plots; min and max take off for the data's extremes.");
    sym_add("pick", handle_plot_option).named("tc", COLOR).named("var", SYM).help(
        "%s OPTION=VALUE \n"
        "Sets the text colour and variable of picks.");
    sym_add("pickpt", handle_pickpt).req(INT).req(NUM).repeat(1).help(
        "%s WINNUM X Y \n"
        "Picks the point of a window at X Y.");
    // The block number comes last and is optional, so a window and a zone number are enough.
    sym_add("pickzone", handle_pickzone).req(INT).req(INT).opt(INT).help(
        "%s WINNUM ZONENUM [BLOCKNUM] \n"
        "Picks a zone of a window by its number.");
    // ARGTYPE_PLOT restricts the words to plot kinds. One required, one optional and 11 repeats
    // allow 13 arguments, and iso wdata uses two of them although it is one kind.
    sym_add("plot", handle_plot).req(ARGTYPE_PLOT).opt(ARGTYPE_PLOT).repeat(11).help(
        "%s PLOTNAME [, PLOTNAME, ...] \n"
        "Adds plots of the named kinds to the active window (iso wdata is one kind).");
    // lc has the type that also admits off, unlike the plain COLOR of dist, so a rectangle
    // line-out can be told to use no fixed colour index.
    sym_add("rect", handle_rect)
        .named("lc", ARGTYPE_COLOR_OR_OFF)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("var", SYM)
        .named("outwin", INT)
        .help("%s [lc=COLOR] [ls=STYLE] [lt=THICKNESS] [var=SYMBOL] [outwin=WINNUM]\n"
              "Sets the options of rectangle line-outs.");
    sym_add("rectline", handle_rectline).req(INT).req(NUM).repeat(3).help(
        "%s WINNUM X1 Y1 X2 Y2\n"
        "Makes a rectangle line-out of a window.");
    sym_add("ref", handle_ref).named("rl", SYM).named("var", SYM).help(
        "%s [rl=REFLINE] [var=SYMBOL]\n"
        "Plots a variable along a reference line.");
    // An end point can be given in two ways: x1, y1, x2 and y2 are real numbers, while ix1, iy1,
    // ix2 and iy2 are integers. Both sets are declared, so the row itself does not stop a caller
    // from mixing them.
    sym_add("refl", handle_refl)
        .named("x1", NUM)
        .named("y1", NUM)
        .named("x2", NUM)
        .named("y2", NUM)
        .named("ix1", INT)
        .named("iy1", INT)
        .named("ix2", INT)
        .named("iy2", INT)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("name", SYM)
        .named("legend", BOOL)
        .named("logical", BOOL)
        .named("inform", BOOL)
        .help("%s [x1|ix1]=XHEAD [y1|iy1]=YHEAD [x2|ix2]=XTAIL [y2|iy2]=YTAIL lc=COLOR ls=STYLE lt=THICK "
              "name=SYMBOL legend=[on|off] logical=[on|off]\n"
              "Defines a reference line.");
    sym_add("replot", handle_replot).req(SYM).opt(SYM).repeat(78).help(
        "%s PLOTNAME [, PLOTNAME, ...] \n"
        "Draws named plots again with the current options and selection.");
    // Leaving the argument out has the widest effect, as it resets everything. show has a similar
    // type but requires its argument, so a bare show has no such meaning.
    sym_add("reset", handle_reset).opt(ARGTYPE_PLOT_OR_RESET).help(
        "%s OPTION \n"
        "Puts a group of settings back to its initial values (everything without OPTION) "
        "and redraws the window.");
    sym_add("ribbon", handle_plot_option)
        .named("legend", BOOL)
        .named("density", NUM)
        .named("method", ARGTYPE_STREAM_METHOD)
        .named("numpoints", INT)
        .named("step", NUM)
        .named("maxsteps", INT)
        .named("err", NUM)
        .named("var", SYM)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [numpoints=INT] [density=REAL] \n"
              "Sets the options of ribbon plots.");
    sym_add("show", handle_show).req(ARGTYPE_PLOT_OR_SHOW).help(
        "%s option\n"
        "Prints the active window's settings of a plot kind or another group.");
    sym_add("smat", handle_plot_option)
        .named("legend", BOOL)
        .named("type", ARGTYPE_SMAT_TYPE)
        .named("vf", NUM)
        .named("clean", BOOL)
        .named("var", SYM)
        .named("colors", PAIRS)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [type=TYPE] [colors=MATLIST] \n"
              "Sets the options of material plots.");
    sym_add("stream", handle_plot_option)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("density", NUM)
        .named("method", ARGTYPE_STREAM_METHOD)
        .named("step", NUM)
        .named("maxsteps", INT)
        .named("err", NUM)
        .named("var", SYM)
        .named("shadevar", SYM)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [lc=MATCOLOR] [ls=SYMBOL] \n"
              "Sets the options of streamline plots.");
    // surfcol is ANY because it takes a colour or the letter z, while wirecol is a plain colour
    // index.
    sym_add("surf", handle_plot_option)
        .named("legend", BOOL)
        .named("min", ANY)
        .named("max", ANY)
        .named("scale", SYM)
        .named("var", SYM)
        .named("type", ARGTYPE_SURFACE_TYPE)
        .named("surfcol", ANY)
        .named("wirecol", COLOR)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [scale=SYMBOL] [surfcol=COLOR] \n"
              "Sets the options of surface plots; surfcol=z colours by height.");
    sym_add("topol", handle_plot_option)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("var", SYM)
        .named("shadevar", SYM)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [lc=MATCOLOR] [ls=SYMBOL] \n"
              "Sets the options of topology plots.");
    // handle_hide shows instead of hiding when the invoked name begins with un, so renaming this
    // command without that prefix would turn it into a second hide.
    sym_add("unhide", handle_hide).req(SYM).opt(SYM).repeat(78).help(
        "%s PLOT [PLOT...] \n"
        "Shows hidden plots or curves of the active window again.");
    // min and max are NUM here, not ANY as in iso, pc and surf, so this row makes no provision for
    // the word off.
    sym_add("vec", handle_plot_option)
        .named("legend", BOOL)
        .named("lc", COLOR)
        .named("ls", LINE_STYLE)
        .named("lt", THICK)
        .named("size", NUM)
        .named("headsize", NUM)
        .named("numvec", INT)
        .named("min", NUM)
        .named("max", NUM)
        .named("var", SYM)
        .named("pop", ANY)
        .help("%s [legend=BOOL] [lc=MATCOLOR] [ls=SYMBOL] \n"
              "Sets the options of vector plots.");
}

// Adds the commands for data files and live simulations. File, directory and simulation names
// carry ARG_WORD in each of these rows, and a new command that takes such a name should follow
// them.
void sym_init_data_file_commands() {
    // cd, open, close and the sim commands all go to handle_input, which must choose the action
    // from the name. Here the path is optional, and its absence means the root directory.
    sym_add("cd", handle_input).opt(SYM, ARG_WORD).help(
        "%s PATH \n"
        "Changes the current directory inside the data file of the active window (/ without a path).");
    sym_add("close", handle_input).help(
        "%s\n"
        "Closes the data file of the active window.");
    sym_add("inq", handle_inq).help(
        "%s\n"
        "Prints the status of the active window: its data file, cycle, time and materials.");
    sym_add("listdb", handle_listdb).opt(SYM, ARG_WORD).help(
        "%s [DIRECTORY] \n"
        "Lists the data files of a directory that Korvex can open.");
    // One optional word and 79 repeats allow 80. Options and paths share these places, so the
    // leading - is what separates them, not their position.
    sym_add("ls", handle_ls).opt(SYM, ARG_WORD).repeat(79).help(
        "%s [\"OPTIONS\"] [PATH_LIST] \n"
        "Lists the current directory inside the data file of the active window; words "
        "beginning with - are listing options.");
    sym_add("open", handle_input).req(SYM, ARG_WORD).help(
        "%s FILENAME\n"
        "Opens a data file in the active window.");
    sym_add("pwd", handle_pwd).help(
        "%s\n"
        "Prints the current directory inside the data file of the active window.");
    // Has its own handler, apart from open, because the existing plots must be drawn again once
    // the new file is in place.
    sym_add("replace", handle_replace).req(SYM, ARG_WORD).help(
        "%s FILENAME \n"
        "Opens a data file in the active window and draws its plots again from it.");
    sym_add("simclose", handle_input).opt(SYM, ARG_WORD).help(
        "%s [SIMNAME]\n"
        "Closes the link to a live simulation.");
    sym_add("simcont", handle_input).opt(SYM, ARG_WORD).help(
        "%s [SIMNAME]\n"
        "Lets a paused live simulation continue.");
    // The name is required here and in open, since there is nothing to fall back on when opening;
    // simclose, simcont and simpause leave it optional.
    sym_add("simopen", handle_input).req(SYM, ARG_WORD).help(
        "%s SIMNAME\n"
        "Opens a link to a live simulation.");
    sym_add("simpause", handle_input).opt(SYM, ARG_WORD).help(
        "%s [SIMNAME]\n"
        "Pauses a live simulation.");
}
