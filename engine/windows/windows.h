// engine/windows: the engine's windows: per-window state, the viewer and
// its toolbar, views, colours, lights, animation, display files, output and
// the slice tool.  It draws through engine/plots and ruv, takes its data
// from engine/data and engine/curves, hands records to engine/commands'
// executor, and reports through engine/shell.
//
// The engine's per-window state, without X: the 26 display slots, their
// frame rings and plot lists, databases and selections, views, plot
// options, colours, lights and annotation settings.
//
// Slots are 0-based inside the engine (0-15 viewer windows, 16-19 display
// files, 20-25 powerwall tiles); the workstation of slot N is N + 1.  Every
// operation checks its slot; a bad one changes nothing.  Records come first,
// then the functions in the order a caller uses them.
#ifndef KVX_ENGINE_WINDOWS_H
#define KVX_ENGINE_WINDOWS_H

#include <cstdio>
#include <string>
#include <vector>

#include "brek/brek.h"

struct CmdArg;   // engine/commands/cmdrec.h
struct ExpNode;  // an operator expression node
struct MWD;

// ---------------------------------------------------------------- limits

constexpr int MAX_DISPLAYS = 26;         // display slots 0..25
constexpr int MAX_WINDOWS = 16;          // screen windows 0..15
constexpr int PLOT_TYPES = 19;           // plot type codes 0..18
constexpr int PLOT_NODE_BLOCK = 100;     // plot nodes allocated at a time
constexpr int MAX_MATERIAL_NUMBER = 2048;
constexpr int MAX_MATSPECIES = 2048;
constexpr int MAX_LEVELS = 30;           // levels and percentages of an iso record
constexpr int MAX_PLOT_OPS = 5;
constexpr int MAX_LIGHTS = 8;
constexpr int MATERIAL_AREAS = 16;
constexpr int PALETTE_SIZE = 256;
constexpr int USER_COLORS = 30;
constexpr int TABLE_COLOR_START = 32;    // first palette index of the colour table
constexpr int NAME_LEN = 256;            // option names, terminator included
constexpr int SEGMENT_LAYERS = 1000;
constexpr int PICK_ASLICE_SLOTS = 20;    // slots that start allowing aslice in slice pick mode
constexpr int MODE_SLICEPICK = 153;      // the winmode code of slice pick mode
constexpr float OPTION_UNSET = 123456.0f;
// Degrees to radians, as the views have always converted them.
constexpr double DEG_TO_RAD = 0.017453292;

extern const char *const MEMORY_FATAL;  // the one message of a failed allocation

// ------------------------------------------------------------ plot types

enum PlotType {
    PLOT_BND = 0, PLOT_SMAT = 1, PLOT_ISO = 2, PLOT_PC = 3, PLOT_MESH = 4,
    PLOT_VEC = 5, PLOT_STREAM = 6, PLOT_RIBBON = 7, PLOT_SURF = 8, PLOT_CURVE = 9,
    PLOT_COMPANION = 10, PLOT_PICK = 11, PLOT_REF = 12, PLOT_LABEL = 13,
    PLOT_TOPOL = 14, PLOT_RECT = 15, PLOT_REFL = 16, PLOT_DIST = 17, PLOT_BLOCK = 18,
    PLOT_UNKNOWN = 19
};

// "%" for types that no plot name can match.
const char *PlotTypePrefix(int type);    // "%" outside 0..19
const char *PlotTypeName(int type);      // "Unknown" for 10, 11, 15, 17, 19 and others
int PlotTypePriority(int type);          // 19 outside 0..18
int IsDataPlot(int type);

// --------------------------------------------------------- plot options

// One pop argument as the command gave it (the fields of its CmdArg); the
// node is an operator expression (reflect, clip or symmetry) that the plot
// operators apply.
struct PlotOp {
    int option, type, len, nbytes, owned;
    ExpNode *node;
};
struct PlotOps {
    PlotOp ops[MAX_PLOT_OPS];
    int count;
};

// Colour of item i + 1 at colors[i]; 0 means the default colour.
struct ColorList {
    int count;
    int *colors;   // owned by the record
};

struct BndOptions {
    int legend, color, style;
    float thick;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
};
struct SmatOptions {
    int legend, type;
    char var[NAME_LEN], given[NAME_LEN];
    int clean;
    PlotOps pops;
    ColorList colors;
};
struct IsoOptions {
    int legend, color, style;
    float thick;
    float min, max;
    int min_mode, max_mode;     // 3 set, 0 automatic
    int scale;
    float pct[MAX_LEVELS];
    int npct;
    float levels[MAX_LEVELS];
    int nlevels;
    int level_mode;             // 1 level, 2 pct, 3 nlevels
    float err;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
    double data_min, data_max;  // the data range of the last drawing
};
struct PcOptions {
    int legend;
    float min, max;
    int min_mode, max_mode;
    int scale;
    int type;                   // centring keyword
    float factor;               // point size
    int lit;
    double skew;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    double data_min, data_max;  // the data range of the last drawing
};
struct MeshOptions {
    int legend, color, style;
    float thick, ptsize, err;
    int opaque;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
};
struct SurfOptions {
    int legend;
    float min, max;
    int min_mode, max_mode;
    int scale;
    char var[NAME_LEN], given[NAME_LEN];
    int type;
    int shade_mode, shade_color;   // 101 on, 102 off; colour 100 = by z
    int wire_mode, wire_color;
    PlotOps pops;
    double data_min, data_max;  // the data range of the last drawing
};
struct VecOptions {
    int legend, color, style;
    float thick;
    float min, max;
    int min_mode, max_mode;
    float factor, headsize;
    int numvec;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
};
struct StreamOptions {
    int legend, color, style;
    float thick, density;
    int method, maxsteps;
    float step, err;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct RibbonOptions {
    int legend;
    float density;
    int method, numpoints, maxsteps;
    float step, err;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct TopolOptions {
    int legend, color, style;
    float thick;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct LabelOptions {
    int color;
    float height;
    int type_n, type_z, type_f, type_e, type_s;
    char string[NAME_LEN];
    char var[NAME_LEN], given[NAME_LEN];
    int node[3], nnode;
    int zone[3], nzone;
    float xoffset, yoffset;
    int hjust, vjust;
    PlotOps pops;
    double base;
    int nlabels;
    int legend;
};
struct CurveOptions {
    int color, style;
    float thick;
    int label, legend;
};
struct RectOptions {
    int color, style;
    float thick;
    int source, outwin;
    char var[NAME_LEN];
    PlotOps pops;
};
struct PickOptions {
    int color;
    char var[NAME_LEN];
};
struct RefOptions {
    char rl[NAME_LEN];
    char var[NAME_LEN];
};
struct RefLineAtts {
    float x1, y1, x2, y2;
    int ix1, iy1, ix2, iy2;
    int color, style;
    float thick;
    char name[NAME_LEN];
    int legend, logical;
};
struct DistOptions {
    int repline, repplot, logical, outwin;
    int color, style;
    float thick;
    int legend;
};
struct BlockOptions {
    int type, legend, color, style;
    float thick, ptsize;
    int separate;
    char mesh[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
};

// A window's option records, back to back.
struct PlotOptions {
    BndOptions bnd;
    SmatOptions smat;
    IsoOptions iso;
    PcOptions pc;
    MeshOptions mesh;
    SurfOptions surf;
    VecOptions vec;
    StreamOptions stream;
    RibbonOptions ribbon;
    TopolOptions topol;
    LabelOptions label;
    CurveOptions curve;
    RectOptions rect;
    PickOptions pick;
    RefOptions ref;
    RefLineAtts refl;
    DistOptions dist;
    BlockOptions block;
};

// A plot's own copy of the record of its kind.
union PlotOptionRecord {
    BndOptions bnd;
    SmatOptions smat;
    IsoOptions iso;
    PcOptions pc;
    MeshOptions mesh;
    SurfOptions surf;
    VecOptions vec;
    StreamOptions stream;
    RibbonOptions ribbon;
    TopolOptions topol;
    LabelOptions label;
    CurveOptions curve;
    RectOptions rect;
    PickOptions pick;
    RefOptions ref;
    RefLineAtts refl;
    DistOptions dist;
    BlockOptions block;
};

// ------------------------------------------------ segment-operator cache

struct SegmentConnectivity {
    int **zones;   // zone list of each node
    int *counts;   // zone count of each node
};

struct SegmentCache {
    char *file;                 // file the cache was built for (owned)
    void *layer_object;         // zone list of the layers built so far
    int use_index;
    int cached_zone, cached_block;
    int pick_zone, pick_block;
    int seed_zone, block, group;
    int seed_index[3];
    int zone_count;
    SegmentConnectivity *connectivity;
    int connectivity_set, extents_set;
    float extents[6];
    int layer_count;            // -1 before the first layer
    int *node_data, *zone_data, *node_layers, *node_marks, *zone_flags;
    int **nodelist_arrays;      // 4 arrays sized to the node-list length
    int **zone_arrays;          // 4 arrays sized to the zone count
    int work_sets;              // arrays in each work set
    int layer_starts[SEGMENT_LAYERS];
    std::vector<int> *zone_queue;  // zones in layer order
};

// ------------------------------------------------------------ plot list

struct PlotNode {
    int type;                   // PlotType; 19 when not set
    int priority;               // draw priority; lower draws first
    int rebuild;                // graphics discarded in this frame
    int plots_struct;           // the frame's plots structure
    int geometry;               // S, the plot's own structure
    int label1, label2, label3; // S*10, S*10+1, S*10+2
    int status;                 // -1 until drawn and after a failed drawing
    PlotNode *next;
    float time;
    int cycle;
    int slice_name_set;
    char slice_name[NAME_LEN];
    PlotOptionRecord options;
    int *mats;                  // material selection (owned)
    int nmats, allmats;
    int *specmats;              // species selection, one entry per material (owned)
    int **speclists;
    int *speccounts;
    int *allspecies;
    int nspecmats;
    int *blocks;                // block selection (owned)
    int nblocks, allblocks;
    float extents[6];           // after the plot's operators: xmin xmax ymin ymax zmin zmax
    float full_extents[6];
    int full_extents_set;
    float data_extents[6];
    int nspace;
    int hidden;
    double legend_height;       // 0 while the plot has no legend
};

struct PlotFrame {
    int pending;                // redraw pending while redraws were deferred
    int visible_data_plots;
    int root, state, plots, annot, legend, slice_tool;  // structure ids
    PlotNode *list;
    PlotFrame *next, *prev;     // circular ring
    SegmentCache *segment;
    // The plot of each type that NewPlot put in the list last, kept while
    // no plot node is freed (newest_stamp), so that it need not walk the
    // list from its head.
    PlotNode *newest[PLOT_TYPES];
    unsigned long newest_stamp;
};

// ------------------------------------------ databases and selections

constexpr int TS_KIND_LIVE = 4;
constexpr int TS_KIND_FILE = 5;

struct TimeState {
    DBfile *handle;             // none until opened
    int kind;                   // TS_KIND_FILE or TS_KIND_LIVE
    std::string path;           // after '~' expansion
    long mtime;                 // seconds; 0 when unknown
    std::string dir;            // directory inside the file
    TimeState *next, *prev;
};

// A window's databases and selections.  A copy of it (a DBSelection) owns
// its lists; the ring pointers of a copy are for reading only.
struct DisplayDBState {
    TimeState *first = nullptr, *current = nullptr, *open = nullptr;
    int nstates = 0;
    std::vector<int> mats;               // selected material numbers (1..2048)
    int allmats = 1;                     // 1: every material, whatever mats holds
    std::vector<int> specmats;           // material of each species entry
    std::vector<std::vector<int>> speclists;
    std::vector<int> allspecies;
    std::vector<int> blocks;             // selected block numbers (from blockorigin)
    int allblocks = 1, nblocks_data = 0;
    std::vector<int> groups;
    int allgroups = 1, ngroups_data = 0;
    int blockorigin = 1, grouporigin = 1;
    float slice_plane[4] = {0, 0, 0, 0};
    float slice_to_plane[16] = {0};
    float plane_to_world[16] = {0};
    int centering = 0;                   // 0 none, 110 node, 111 zone
};
typedef DisplayDBState DBSelection;

struct IndexList {
    int all;
    int *values;
    int count;
};
struct DBSelectionPair {
    DBSelection *selection;
    IndexList *list;
};

// ---------------------------------------------------------- view state

struct LightSource {
    int on;
    int type;                   // 1 ambient, 2 directional
    float color[3];
    int eye;                    // direction relative to the viewer; z stored negated
    float position[3];
    float direction[3];
    float exponent;
    float attenuation[2];
    float spread;
};

struct MaterialArea {
    int color;
    float ambient, diffuse, specular;
    int specular_color;
    float specular_exponent, transparency;
};

struct ViewState {
    int workstation;
    int viewindex1, viewindex2, viewindex3;
    int stereo, navigate;
    float vrp[3], vpn[3], vup[3];            // orientation
    float window[4];                         // mapping window
    float viewport[6];                       // projection viewport
    int projection;                          // 0 parallel, 1 perspective
    float prp[3];
    float view_plane, back_plane, front_plane;
    float eye_offset;
    float clip[6];
    int clip_flags[3];                       // xy, back, front
    int domain_mode, range_mode;             // curve block
    float domain[2], range[2];
    int window2d_mode, fullframe;            // 2-D block
    float window2d[4];
    float zoom, panx, pany, latitude, longitude;   // 3-D block
    int center_set;
    float center[3];
    float mapping_matrix[16];                // row by row
    float rotation_matrix[16];
    int window3d_mode;
    float window3d[6];
    float extents[6];                        // union of the plots' extents
    int extents_valid;
    int flipxy, triad;
    float aspect;
    int surface_view;
    LightSource lights[MAX_LIGHTS];
    int reflectance;
    float palette[3][PALETTE_SIZE];
    MaterialArea areas[MATERIAL_AREAS];
    int perspective;
    float dscale;
    int autoscale_view, autoscale_data;
    int view_lock;
};

// What ApplyView last built for a view index (0..3) of a slot.
struct ViewRep {
    int set;
    int stereo;
    float orientation[16], mapping[16], mapping_right[16];
    float clip[6];
};

// ------------------------------------------------------------ annotation

struct AxesAtts {
    int axis2d, axlab2d, tickax2d, gridax2d, tickloc2d;
    int axis3d, axlab3d, tickax3d, gridax3d, tickloc3d;
    char labels[6][80];         // x, y, z labels, x, y, z units
    int minor_ticks, major_ticks, tickpair;
};
struct LegendAtts {             // only record 7 (the axes) is used here
    AxesAtts axes;
};
struct Banner {
    int on;
    char text[51];
    float x, y, height;
    int x_default, y_default;
    int color;
};
struct LegendTitle {
    int drawn;
    int cycle;
    double time;
    char name[4096];
    int time_known, cycle_known;
    int frames;
};
constexpr int LEGEND_RECORDS = 19;
constexpr int LEGEND_AXES = 7;
struct AnnotState {
    int db, plot, time, verbose;
    LegendAtts legend[LEGEND_RECORDS];
    Banner top, bottom;
    LegendTitle title;
};

// -------------------------------------------------------------- display

struct DisplayState {
    PlotOptions options;
    DisplayDBState db;
    ViewState view;
    AnnotState annot;
};

// ------------------------------------------------------------- colours

struct ColorTable {
    std::string name;
    unsigned char smooth, equal, reverse, predefined;
    int count;
    std::vector<float> points;  // 4 per point (position, r, g, b), then one zero entry
    ColorTable *next;
};

// =============================================================== functions

// Display slots.
int WindowsEnabled();
void DisableWindows();
void InitDisplays();
int windows_initialised();              // InitDisplays has run
int ValidDisplayId(int slot);
int winnew(int slot);
int CreateFileDisplay(int slot);
int windel(int slot, int destroy_widget);
int ActivateDisplay(int slot);          // 0, 1 not initialised, 2 no such slot
int winset(int slot);
void SetActivateNotify(int flag);
int GetActivateNotify();
int GetActiveDisplay();
int DisplayExists(int slot);
int GetFreeDisplay();
int *ListDisplays(int *count);          // new array (free), none when none exist
int winnum(int n);                      // n of 1, 2, 4, 8, 9, 16; none deleted
int clear(int slot);
void ClearAllDisplays();
void CloseAllDisplays();
int GetDisplaySize(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetWindowWorkstation(int slot);
int GetWindowViewindex0(int slot);
int GetWindowViewindex1(int slot);
int GetWindowViewindex2(int slot);
int GetWindowViewindex3(int slot);
int SetDisplayRank(int slot, int rank);
int GetDisplayRank(int slot);
int SetDisplay2dMode(int slot, int mode);
int GetDisplay2dMode(int slot);         // the winmode code; 153 is slice pick
// Lets the aslice builder run in slice pick mode (1 at start for slots
// below PICK_ASLICE_SLOTS, 0 for the powerwall tiles).
void SetPickAsliceAllowed(int slot, int flag);
int GetPickAsliceAllowed(int slot);
int SetDisplaySpinMode(int slot, int mode);
int GetDisplaySpinMode(int slot);
int DisplayHasWorkstation(int slot);
int WorkstationHasDisplay(int ws);
int DisplayHasPlots(int slot);
void SetDefaultDisplayDriver(int type);
int SetDisplayDriver(int ws, int type);
int GetDisplayDriver(int ws);
void SetOptim2d(const char *word);
int GetDisplayOptim2d();
void CheckDisplayDriver(int slot);
void SetWinidGiven(int flag);           // the front end owns the windows
int GetWinidGiven();
DisplayState *GetDisplayState(int slot);  // none for a bad slot

// Powerwall settings (the powerwall display is never opened).
int GetPowerwallOpen();
// Posts window `slot` on its tile; -1 while the wall is closed.
int PostDisplayToPowerwall(int slot, int flag);
int SetPowerwallLayout(int layout);      // 1..6; maps every window to tile 1
int GetPowerwallLayout();
int SetPowerwallTile(int tile);          // 1..layout, else 1; the tile set
int GetPowerwallTile();
int MapWindowToPowerwallTile(int window);  // window 1..16 to the current tile
int GetPowerwallWindowTile(int window);
void SetPowerwallFollow(int flag);
int GetPowerwallFollow();
void SetPowerwallReplot(int flag);
int GetPowerwallReplot();

// Plot list and frames.
void InitPlotLists();
void FreePlotLists();                   // every frame and plot of every slot
PlotNode *AllocPlot();
int FreePlot(PlotNode *node);
int FreePlotList(PlotNode *first);
void DestroyPlotList(PlotNode **head);
PlotNode *NewPlot(int slot, int type);
PlotNode *FindPlot(int slot, int type, int n);
PlotNode *FindNthPlot(PlotNode *list, int type, int n, int *passed);
PlotNode *GetPlotList(int slot);
int FrameHasPlots(int slot);
int FirstPlotIsType(int slot, int type);
int DeletePlotsOfType(int slot, int type);
int DeletePlotFromList(PlotNode **head, int type, int n);
int RemovePlotFromStructure(PlotNode *node);
int HidePlot(PlotNode *node);
int ShowPlot(PlotNode *node, PlotNode *list, int n, int slot);
int HideShowPlot(PlotNode *list, int type, int n, int mode, int slot);
PlotNode *CopyPlotList(PlotNode *first);
int NewFrame(int slot);
int DeleteFrames(int slot);
int EmptyFrames(int slot);
int EmptyCurrentFrame(int slot);
int GotoFrame(int slot, int n);
int NextFrame(int slot);
int PrevFrame(int slot);
int GetFrameIndex(int slot);
int GetFrameCount(int slot);
PlotFrame *GetCurrentFrame(int slot);
PlotFrame *GetFirstFrame(int slot);
int CopyFrameRing(int from, int to);
int GetFrameRootStruct(int slot);
int GetFrameStateStruct(int slot);
int GetFramePlotsStruct(int slot);
int GetFrameAnnotStruct(int slot);
int GetFrameLegendStruct(int slot);
int GetFrameSliceToolStruct(int slot);
int GetHighlightStruct();
int SetFramePending(int slot, int flag);
int GetFramePending(int slot);
int DeletePlotInAllFrames(int slot, int type, int n);
int HideShowInAllFrames(int slot, int type, int n, int mode, int quiet);
int InvalidatePlot(PlotNode *list, int type, int n);
int InvalidatePlotInOtherFrames(int slot, int type, int n);
int ResetPlotsStructure(int slot);
int UpdateCompanions(int mode, PlotFrame *frame, int type, int slot);
int ReevaluateCompanions(int slot);
int PlotPoolBlocks();                   // blocks of PLOT_NODE_BLOCK allocated so far
// Writes the attributes of a shown plot; the plot manager installs its own.
void SetPlotAttrsHook(void (*fn)(int slot, PlotNode *node));

// Segment-operator cache (current frame; "all frames" setters write the ring).
SegmentCache *NewSegmentCache();
void FreeSegmentCache(SegmentCache *cache);
const char *GetSegmentCacheFile(int slot);
void SetSegmentCacheFile(int slot, const char *name);
int GetSegmentExtentsSet(int slot);
void SetSegmentExtentsSet(int slot, int flag);
void GetSegmentExtents(int slot, float extents[6]);
void SetSegmentExtents(int slot, const float extents[6]);
int GetSegmentLayerStart(int slot, int layer);
void SetSegmentLayerStart(int slot, int layer, int start);
std::vector<int> *GetSegmentZoneList(int slot);
int GetSegmentConnectivitySet(int slot);
void SetSegmentConnectivity(int slot, SegmentConnectivity *record);
SegmentConnectivity *GetSegmentConnectivity(int slot);
int *AllocSegmentNodeData(int slot, int count);
int *GetSegmentNodeData(int slot);
int *AllocSegmentZoneData(int slot, int count);
int *GetSegmentZoneData(int slot);
void AllocSegmentWorkArrays(int slot, int count);
void ResizeSegmentNodelistArrays(int slot, int count);
void ResizeSegmentZoneArrays(int slot, int count);
int **GetSegmentNodelistArrays(int slot);
int **GetSegmentZoneArrays(int slot);
int *AllocSegmentNodeLayers(int slot, int count);
int *GetSegmentNodeLayers(int slot);
void SetSegmentNodeLayer(int slot, int node, int layer);
int *AllocSegmentNodeMarks(int slot, int count);
int *GetSegmentNodeMarks(int slot);
void SetSegmentNodeMark(int slot, int node, int mark);
int *AllocSegmentZoneFlags(int slot, int count);
int *GetSegmentZoneFlags(int slot);
void SetSegmentZoneFlag(int slot, int zone, int flag);
void ResetSegmentCache(int slot);
void SetSegmentZoneCount(int slot, int n);
int GetSegmentZoneCount(int slot);
void SetSegmentLayers(int slot, void *object, int count);
int GetSegmentLayerCount(int slot);
void *GetSegmentLayerObject(int slot);
int GetSegmentCachedZone(int slot);
void SetSegmentCachedZone(int slot, int zone);
int GetSegmentCachedBlock(int slot);
void SetSegmentCachedBlock(int slot, int block);
int GetSegmentPickZone(int slot);
void SetSegmentPickZone(int slot, int zone);
int GetSegmentPickBlock(int slot);
void SetSegmentPickBlock(int slot, int block);
int GetSegmentSeedZone(int slot);
void SetSegmentSeedZone(int slot, int zone);
int GetSegmentBlock(int slot);
void SetSegmentBlock(int slot, int block);
int GetSegmentGroup(int slot);
void SetSegmentGroup(int slot, int group);
void GetSegmentSeedIndex(int slot, int *i, int *j, int *k);
void SetSegmentSeedIndex(int slot, int i, int j, int k);
int GetSegmentUseIndex(int slot);
void SetSegmentUseIndex(int slot, int flag);

// Databases and time states.
void InitWindowState(int slot);
void ResetWindowState(int slot);
void CopyWindowDBState(int from, int to);
DisplayDBState *GetDisplayDBState(int slot);   // none for a bad slot
// The ring becomes one entry.  A handle given here stays the caller's:
// the windows close only the handles they opened themselves.
void SetTimeState(int slot, DBfile *handle, int kind, const char *path);
void AddTimeState(int slot, DBfile *handle, int kind, const char *path, const char *dir);
int GotoTimeState(int slot, int n);
int NextTimeState(int slot);
int PrevTimeState(int slot);
int OpenTimeStateDB(int slot);
void CloseWindowDB(int slot);
DBfile *GetWindowDB(int slot);
const char *GetWindowDBPath(int slot);
int GetWindowDBKind(int slot);
int SetWindowDBDir(int slot, const char *dir);
long GetFileMtime(const char *path);
void ForgetDB(DBfile *handle);
void FreeAllTimeStates();
int GetDBCycleTime(int slot, float *time, int *cycle, int *third);
int HandleReferences(DBfile *handle);   // time-state entries holding it
int Open(const char *name);             // 0, or -1 after its message
int OpenLiveLink(const char *name);
int CloseLiveLink(const char *name);
int ContinueLiveLink(const char *name);
int PauseLiveLink(const char *name);
// Every live link whose connection broke (an answer that could not be
// read, or a simulation silent too long) is closed as simclose closes it,
// each with one message.
void CloseLostLiveLinks();
int KeepOpenableFiles(char **names, int count);

// Selections (slot given).
void SetDBNoMats(int slot);
void SetDBMats(int slot, const int *numbers, int count, int all);
int *GetDBMats(int slot, int *count);
void ResetDBMatspecies(int slot);
void SetDBMatspecies(int slot, int material, const int *species, int count, int all);
int *GetDBMatspecies(int slot, int material, int *count);
int *GetDBMatspeciesMats(int slot, int *count);
void SetDBNoBlocks(int slot);
int SetDBBlocks(int slot, const int *list, int count, int all);
void ResetDBBlocks(int slot);
int *GetDBBlocks(int slot, int *count, int *all);
void SetDBNoGroups(int slot);
int SetDBGroups(int slot, const int *list, int count, int all);
void ResetDBGroups(int slot);
int *GetDBGroups(int slot, int *count, int *all);
int SetDBCentering(int slot, int code);
int ResetDBCentering(int slot);
int GetDBCentering(int slot);
void ResetSliceTransform(int slot);
int SetSliceTransform(int slot, const float plane[4], const float to_plane[16], const float to_world[16]);
int GetSliceTransform(int slot, float plane[4], float to_plane[16], float to_world[16]);
DBSelection *SnapshotDBSelection(int slot, const MWD *data);
void FreeDBSelection(DBSelection *sel);
int *CollectMaterialNumbers(const MWD *data, int *count);
// The materials a plot of the variable is drawn with: a defined
// variable's own list (the defined variables install the lookup), else the
// active window's selection, else the materials the data has.  The list is
// new (free it); all is 1 only when even the data has none.
int SelectMaterialsOfVar(const char *name, const MWD *data, int *all, int **list, int *count);
void SetDefvarMatlistLookup(int (*fn)(const char *name, int **list, int *count));
IndexList *NewIndexList(int all, const int *values, int count);
void FreeIndexList(IndexList *list);
DBSelectionPair *NewDBSelectionPair(int slot, IndexList *list, const MWD *data);
void FreeDBSelectionPair(DBSelectionPair *pair);
int Reset(int keyword);
int Show(int keyword);
void ShowStatus();
// Prints the smallest and largest value of a variable over the window's
// selected blocks; 0, or -1 after its message.
int minmax(const char *name);

// Plot options (parsers act on the active window; 1 stored, 0 refused).
int SetBndOption(CmdArg *arg);
int SetBndfillOption(CmdArg *arg);
int SetIsoOption(CmdArg *arg);
int SetIsofillOption(CmdArg *arg);
int SetMeshOption(CmdArg *arg);
int SetSurfOption(CmdArg *arg);
int SetVecOption(CmdArg *arg);
int SetStreamOption(CmdArg *arg);
int SetRibbonOption(CmdArg *arg);
int SetTopolOption(CmdArg *arg);
int SetLabelOption(CmdArg *arg);
int SetBlockOption(CmdArg *arg);
int SetRectOption(CmdArg *arg);
int SetPickOption(CmdArg *arg);
int SetCurveOption(CmdArg *arg);
int SetDistOption(CmdArg *arg);
int SetRefOption(CmdArg *arg);
int SetReflineOption(CmdArg *arg);
void *GetPlotOptions(int slot, int kind);   // none for 10 or an unknown kind
PlotOps *GetPlotOps(int kind, int *count, PlotNode *plot);
PickOptions *CopyPickOptions(int slot);
void CopyPlotOptions(int from, int to);
void ResetPlotOptions(int slot);
int ResetPlotOptionsOfKind(int slot, int kind);  // 0 for a kind without options

// Option printers (active window).
void ShowPlotOptions(int kind);
void PrintPlotOps(const PlotOps *ops);
// The expression layer prints a reflect or symmetry operator's arguments.
void SetPlotOpPrinter(void (*fn)(const PlotOp *op));

// Views.
void InitViewState(int slot);
void RefreshView(int slot);
int CopyViewState(int from, int to);
int ApplyView(int slot);
int ApplyScreenView(int slot);
const ViewRep *GetAppliedViewRep(int slot, int view);   // none for a bad slot or view
int GetViewIndex(int slot, int *index);
int GetViewIndex2(int slot, int *index);
int GetViewIndex3(int slot, int *index);
int GetView2dWindow(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetView2dViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetSlotViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int SetSlotViewport(int slot, float xmin, float xmax, float ymin, float ymax);
void GetDefaultViewport(float *xmin, float *xmax, float *ymin, float *ymax);
int GetViewFullFrame(int slot);
int GetViewTriad(int slot);
int GetViewNavigate(int slot);
int GetViewPerspective(int slot);
float GetViewDscale(int slot);
int GetViewFlipXY(int slot);
void ResetDataExtents(int slot);
int ComputeDataExtents(int slot);
int UpdateWindowExtents(int slot);
int ResetViewCurve(int slot);
int ResetView2d(int slot);
int ResetView3d(int slot);
int ResetView(int slot);
int ResetWindowPort(int slot);
int ResetViewport(int slot);
int ResetViewDomain(int slot);
int ResetViewRange(int slot);
int domain(int slot, int mode, double min, double max);
int range(int slot, int mode, double min, double max);
int SetViewWindow2d(int slot, int mode, float xmin, float xmax, float ymin, float ymax);
int SetViewWindow3d(int slot, int mode, const float box[6]);
int viewport(int slot, float xmin, float xmax, float ymin, float ymax);
int SetViewFullFrame(int slot, int flag);
int SetViewFlipXY(int slot, int flag);
int SetViewTriad(int slot, int value);
int SetViewNavigate(int slot, int value);
int SetViewPerspective(int slot, int flag, float dscale);
int SetViewStereo(int slot, int flag);
int SetViewLongitude(int slot, float degrees);
int SetViewLatitude(int slot, float degrees);
int SetViewZoomFactor3d(int slot, float zoom);
int SetViewPan(int slot, float fx, float fy);
int PanView(int slot, float fx, float fy);
int ZoomView3d(int slot, float factor);
int RotateView(int slot, double degrees, char axis);
int SetViewMatrix(int slot, const float m[16], int which);
int SetViewCenter3d(int slot, int flag, const float point[3]);
void SetViewIndexOffset(float offset);
float GetViewIndexOffset();
int SetAutoscale(int which, int on);
int SetAutoscaleFlag(int which, int value);
int GetAutoscaleFlag(int which);
void UpdateWindowEventMode(int slot);
// 6 without valid extents; else by rank and window mode (1 navigate,
// 2 pick, 3 line-out, 4 zoom, 5 slice pick, 0 3-D navigation).
int GetDisplayEventMode(int slot);
float GetDepthCueStart();
float GetDepthCueEnd();
float GetDepthCueFade();
void SetDepthCueStart(float value);
void SetDepthCueEnd(float value);
void SetDepthCueFade(float value);
int CopyView(int from, int to);
void PropagateLockedView(int slot);
void SyncLockedView(int slot);
int SetViewLock(int slot, int flag);
void ShowViewInfo();

// Lights and materials.
void ResetLights(ViewState *view);
int SetWindowLights(int slot);
LightSource *GetLightSource(int slot, int n);
int SetWindowLight(int slot, int n, const LightSource *light);
void SetLightState(int slot);
// The lighting elements of one plot, emitted into the open structure.
int SetPlotLighting(int slot, int dimension, int type, const PlotOptionRecord *options);
int SetWindowReflectance(int slot, int model);
int SetMaterialAttrs(int slot, int item, const int *colors, int count, int default_color);
void ShowLightSources();
int CopyLighting(int from, int to);

// Annotation.
void ResetAnnotState(int slot);
void ResetAxesOptions(int slot);
void CopyAnnotState(int from, int to);
void SetLegendTitleValid(int slot, int flag);
AnnotState *GetAnnotationBlock(int slot);
LegendAtts *GetPlotLegendAtts(int slot, int key);
int SetLegendOption(CmdArg *arg);
int SetAxisOption(CmdArg *arg);
void SetAxesLabels(const char *xl, const char *yl, const char *zl, const char *xu,
                   const char *yu, const char *zu);
int SetBanner(const char *name, int on, const char *text, const float *location,
              float height, int color, int mask);
void ShowLegendOptions();
void ShowAxesOpts();
int CopyAnnotation(int from, int to);

// Colours.
int GetDefaultColorIndex(int item, const int *colors, int count, int default_color);
// The colour item of material number m: m - 1, with the lowest int (whose
// m - 1 no int holds) sharing the item of the number above it.
inline int MaterialColorItem(int m) { return m > -2147483647 - 1 ? m - 1 : m; }
int GetNumTableColors();
void ColorNameInitAll();
void ColorSymInit();
void ColorFreeAll();
int ColorNameFind(int slot, const char *name);
int ColorNameToIndex(int slot, const char *name);
int ColorNameToRGB(int slot, const char *name, float *r, float *g, float *b);
int ColorNameAdd(int slot, int index, const char *name);
int colordef(int slot, int n, float red, float green, float blue, float scale);
int LookupXColorName(const char *name, int rgb[3]);
ColorTable *ColorTableFind(const char *name);
int ColorTableExists(const char *name);
int ColorTableDefine(const char *name, const char *copy_from, const float *points, int count,
                     int smooth, int equal, int reset, int reverse);
void ColorTableSortPoints(float *points, int count);
void BuildPredefinedColorTables(const char *name);
void InterpolateColorTable(const ColorTable *table, float *r, float *g, float *b, int n);
int ReadPaletteFile(const char *path, float *r, float *g, float *b, int n);
void FillPalette(const char *name, float *r, float *g, float *b);
int SetWindowColorTable(int slot);
int LoadColorTable(int slot, const char *name);
int ResetColorTable(int slot);
int CopyPalette(int from, int to);
void ShowColors();
void ShowColorTables();
const float *GetUserColor(int entry);   // entries 0..31 of the shared table

#endif
