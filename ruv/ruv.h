/*
 * Ruv: the engine's PHIGS-style graphics layer.
 *
 * Callers build structures of elements, post them to workstations, and each
 * workstation is bound to a driver that draws its posted structures.  A
 * driver is two tables filled once by its install function: an element
 * table (one function per element type, called during traversal) and a
 * control table (named slots called by the API).
 *
 * This header is the map of the layer: records first, then the functions in
 * the order a caller uses them.  Matrices are 16 floats in storage order
 * m0..m15 (m[4r + c] is row r, column c); points are row vectors,
 * x' = x m0 + y m4 + z m8 + m12, so the translation is in m12..m14 (the
 * memory layout of an OpenGL matrix).
 *
 * Single-threaded: every table here is process-wide and unlocked.
 */
#ifndef KVX_RUV_RUV_H
#define KVX_RUV_RUV_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct _XDisplay;
typedef struct _XDisplay Display;

/* ------------------------------------------------------------------------
 * Limits and codes
 * ------------------------------------------------------------------------ */

enum {
    RUV_MAX_WORKSTATIONS = 26,  /* identifiers 1..26 */
    RUV_ELEMENT_TYPES = 104,    /* entries of a driver's element table */
    RUV_CONTROL_SLOTS = 50,     /* slots of a driver's control table */
    RUV_DRIVER_TABLES = 12,     /* ruv_driver_tables, indexed by driver type */
    RUV_COLORS = 256,           /* entries of a colour table */
    RUV_LIGHTS = 8,             /* light indices 0..7 */
    RUV_TITLE_MAX = 40,         /* characters of a title or a banner */
    RUV_MAX_PRIORITY = 30       /* posting priorities run -1..30 */
};

/* Operating states; RuvStateName() gives their names. */
enum RuvState {
    RUV_PHOP = 0,   /* Ruv open */
    RUV_PHCL = 1,   /* Ruv closed */
    RUV_WSOP = 2,   /* at least one workstation open */
    RUV_WSCL = 3,   /* no workstation open */
    RUV_STOP = 4,   /* a structure is open */
    RUV_STNOP = 5,  /* never set; element calls accept it */
    RUV_STCL = 6,   /* no structure open */
    RUV_AROP = 7,   /* never set */
    RUV_ARCL = 8    /* the only archive state */
};

/* RuvDriverType.  POpenWorkstation takes type 1 as RUV_DRIVER_GLX. */
enum RuvDriverType {
    RUV_DRIVER_XLIB = 4,
    RUV_DRIVER_PS = 6,          /* vector PostScript file */
    RUV_DRIVER_MESA_WINDOW = 7, /* Mesa rendering into an X window */
    RUV_DRIVER_OFFSCREEN = 8,   /* Mesa off screen into memory (default) */
    RUV_DRIVER_GLX = 9,         /* system OpenGL with GLX */
    RUV_DRIVER_STL = 10         /* ASCII STL file */
};

/* RuvElementType: the index of an element's function in every driver's
 * element table.  The comment names the call that creates the element and
 * the record its data has (below).  Types 22, 32..49, 84, 86..89 and
 * 97..103 are not used; 13 and 16 have no creating call but every driver
 * fills their entries. */
enum RuvElementType {
    RUV_EL_ANNOT_TEXT = 0,              /* PAnnotText: RuvAnnotTextData (z, dz unset) */
    RUV_EL_ANNOT_TEXT3 = 1,             /* PAnnotText3: RuvAnnotTextData */
    RUV_EL_POLYLINE = 2,                /* PPolyline, PPolylineWStride: RuvPointsData */
    RUV_EL_POLYLINE3 = 3,               /* PPolyline3, PPolylineWStride3: RuvPointsData */
    RUV_EL_POLYLINE_SET_DATA = 4,       /* PPolylineSetWData: RuvPolylineSetData */
    RUV_EL_POLYLINE_SET_DATA3 = 5,      /* PPolylineSetWData3: RuvPolylineSetData */
    RUV_EL_POLYMARKER = 6,              /* PPolymarker: RuvPointsData */
    RUV_EL_POLYMARKER3 = 7,             /* PPolymarker3: RuvPointsData */
    RUV_EL_TEXT = 8,                    /* PText: RuvTextData (z unset) */
    RUV_EL_TEXT3 = 9,                   /* PText3: RuvTextData */
    RUV_EL_FILL_AREA = 10,              /* PFillArea: RuvPointsData */
    RUV_EL_FILL_AREA3 = 11,             /* PFillArea3: RuvPointsData */
    RUV_EL_FILL_AREA_DATA = 12,         /* PFillAreaWData: RuvFillAreaData */
    RUV_EL_FILL_AREA_DATA3 = 13,        /* no creating call */
    RUV_EL_FILL_AREA_SET = 14,          /* PFillAreaSet: RuvFillAreaSetData */
    RUV_EL_FILL_AREA_SET3 = 15,         /* PFillAreaSet3: RuvFillAreaSetData */
    RUV_EL_FILL_AREA_SET_DATA = 16,     /* no creating call */
    RUV_EL_FILL_AREA_SET_DATA3 = 17,    /* PFillAreaSetWData3: RuvFillAreaSetWData */
    RUV_EL_CELL_ARRAY = 18,             /* PCellArray: RuvCellArrayData */
    RUV_EL_CELL_ARRAY3 = 19,            /* PCellArray3: RuvCellArrayData */
    RUV_EL_DISJOINT_POLYLINE = 20,      /* PDisjointPolyline: RuvDisjointData */
    RUV_EL_DISJOINT_POLYLINE3 = 21,     /* PDisjointPolyline3: RuvDisjointData */
    RUV_EL_TRI_MESH_DATA3 = 23,         /* PTriMeshWData3: RuvTriMeshData */
    RUV_EL_QUAD_MESH_DATA = 24,         /* PQuadMeshWData: RuvMeshData */
    RUV_EL_QUAD_MESH_DATA3 = 25,        /* PQuadMeshWData3: RuvMeshData */
    RUV_EL_RECT_MESH_DATA = 26,         /* PRectMeshWData: RuvMeshData */
    RUV_EL_RECT_MESH_DATA3 = 27,        /* PRectMeshWData3: RuvMeshData */
    RUV_EL_POLYHEDRON_DATA = 28,        /* PPolyHedronWData: RuvPolyhedronData */
    RUV_EL_HOLLOW_FILL_AREA_SET3 = 29,  /* PHollowFillAreaSet3: RuvFillAreaSetData */
    RUV_EL_ANNOT_TEXT_SET = 30,         /* PAnnotTextSet: RuvAnnotTextSetData */
    RUV_EL_ANNOT_TEXT_SET3 = 31,        /* PAnnotTextSet3: RuvAnnotTextSetData */
    RUV_EL_LINE_STYLE = 50,             /* PSetLineStyle: RuvIntData */
    RUV_EL_LINE_WIDTH = 51,             /* PSetLineWidth: RuvFloatData */
    RUV_EL_LINE_COLOR = 52,             /* PSetLineColorIndex: RuvIntData */
    RUV_EL_LINE_SHADE = 53,             /* PSetLineShadeMethod: RuvIntData */
    RUV_EL_MARKER_TYPE = 54,            /* PSetMarkerType: RuvIntData */
    RUV_EL_MARKER_SCALE = 55,           /* PSetMarkerScale: RuvFloatData */
    RUV_EL_MARKER_COLOR = 56,           /* PSetMarkerColorIndex: RuvIntData */
    RUV_EL_ANNOT_STYLE = 57,            /* PSetAnnotStyle: RuvIntData */
    RUV_EL_ANNOT_ALIGN = 58,            /* PSetAnnotTextAlign: RuvInt2Data (h, v) */
    RUV_EL_ANNOT_HEIGHT = 59,           /* PSetAnnotCharHeight: RuvFloatData */
    RUV_EL_ANNOT_UP = 60,               /* PSetAnnotCharUpVector: RuvFloat2Data */
    RUV_EL_ANNOT_PATH = 61,             /* PSetAnnotTextPath: RuvIntData */
    RUV_EL_TEXT_FONT = 62,              /* PSetTextFont: RuvIntData */
    RUV_EL_TEXT_PRECISION = 63,         /* PSetTextPrecision: RuvIntData */
    RUV_EL_CHAR_EXPANSION = 64,         /* PSetCharExpansion: RuvFloatData */
    RUV_EL_CHAR_SPACING = 65,           /* PSetCharSpacing: RuvFloatData */
    RUV_EL_TEXT_COLOR = 66,             /* PSetTextColorIndex: RuvIntData */
    RUV_EL_CHAR_HEIGHT = 67,            /* PSetCharHeight: RuvFloatData */
    RUV_EL_CHAR_UP = 68,                /* PSetCharUpVector: RuvFloat2Data */
    RUV_EL_TEXT_PATH = 69,              /* PSetTextPath: RuvIntData */
    RUV_EL_TEXT_ALIGN = 70,             /* PSetTextAlignment: RuvInt2Data (h, v) */
    RUV_EL_INTERIOR_STYLE = 71,         /* PSetInteriorStyle: RuvIntData */
    RUV_EL_INTERIOR_STYLE_INDEX = 72,   /* PSetInteriorStyleIndex: RuvIntData */
    RUV_EL_INTERIOR_COLOR = 73,         /* PSetInteriorColorIndex: RuvIntData */
    RUV_EL_INTERIOR_SHADING = 74,       /* PSetInteriorShadingMethod: RuvIntData */
    RUV_EL_INTERIOR_REFLECT = 75,       /* PSetInteriorReflect: RuvIntData */
    RUV_EL_AREA_PROPERTIES = 76,        /* PSetAreaProperties: RuvAreaPropertiesData */
    RUV_EL_LIGHT_STATE = 77,            /* PSetLightSourceState: RuvLightStateData */
    RUV_EL_ZBUFFER_MODE = 78,           /* PSetZBufferMode: RuvIntData */
    RUV_EL_CULL_MODE = 79,              /* PSetCullMode: RuvIntData */
    RUV_EL_CLIP_PLANE = 80,             /* PSetClipPlane: RuvClipPlaneData */
    RUV_EL_CLEAR_CLIP_PLANE = 81,       /* PClearClipPlane: RuvIntData */
    RUV_EL_FRONT_FACE = 82,             /* PSetFrontFaceMode: RuvIntData */
    RUV_EL_DEFAULT_Z = 83,              /* PSetDefaultZValue: RuvFloatData */
    RUV_EL_USER_DEFINED = 85,           /* PUserDefined: RuvUserDefinedData */
    RUV_EL_VIEW_INDEX = 90,             /* PSetViewIndex: RuvIntData */
    RUV_EL_GLOBAL_TRANSFORM = 91,       /* PSetGlobalTransform: RuvMatrixData */
    RUV_EL_GLOBAL_TRANSFORM3 = 92,      /* PSetGlobalTransform3: RuvMatrixData */
    RUV_EL_LABEL = 93,                  /* PLabel: RuvIntData */
    RUV_EL_EXECUTE_STRUCT = 94,         /* PExecuteStruct: RuvIntData (structure id) */
    RUV_EL_REFERENCE_STRUCT = 95,       /* PReferenceStruct: RuvIntData (structure id) */
    RUV_EL_SOLVED_ZONE_EDGE = 96        /* PSetSolvedZoneEdge: RuvFloatData */
};

/* Facet and vertex flags of the primitives with data: what each facet or
 * vertex carries besides its coordinates.  A colour is a colour index held
 * as a float, except in the mesh and polyhedron records (int arrays). */
enum {
    RUV_DATA_NONE = 0,
    RUV_DATA_COLOR = 1,
    RUV_DATA_NORMAL = 2,
    RUV_DATA_COLOR_NORMAL = 3
};

/* Floats per facet, per 2-D vertex and per 3-D vertex for a data flag. */
int ruv_facet_size(int facet_flag);
int ruv_vertex2_size(int vertex_flag);
int ruv_vertex3_size(int vertex_flag);

/* ------------------------------------------------------------------------
 * Elements
 * ------------------------------------------------------------------------ */

/* Every element is one block of its structure's element memory: this
 * header, then the element's data record, then the record's arrays, each
 * array starting at a multiple of 8 bytes from the element's start.  A
 * driver's element function receives a pointer to the data record
 * (ruv_element_data).  Arrays are reached only through the record's
 * pointers; nothing in an element points outside it, except the function
 * and user-data pointers of a user-defined element. */
struct RuvElement {
    int type;           /* RuvElementType */
    RuvElement *next;   /* null after the last element */
    RuvElement *prev;   /* null before the first stored element */
};

inline void *ruv_element_data(RuvElement *e) { return e + 1; }

/* Coordinate arrays of n points are laid out one after the other in one
 * array: x[0..n-1], then y[0..n-1], then (3-D) z[0..n-1]. */

struct RuvAnnotTextData {        /* 0, 1 */
    float x, y, z;               /* reference point (z unset for type 0) */
    float dx, dy, dz;            /* offset (dz unset for type 0) */
    char *string;
};

struct RuvPointsData {           /* 2, 3, 6, 7, 10, 11 */
    int n;                       /* points */
    float *coords;               /* x[n], y[n] (, z[n]) */
};

struct RuvPolylineSetData {      /* 4, 5 */
    int vertex_flag;             /* 1: a colour per point follows the coordinates */
    int color_model;
    int lines;
    int *ends;                   /* lines entries: last point index of each line */
    float *coords;               /* x[n], y[n] (, z[n]) (, colour[n] as floats) */
};

struct RuvTextData {             /* 8, 9 */
    float x, y, z;               /* z unset for type 8 */
    char *string;
};

struct RuvFillAreaData {         /* 12 */
    int facet_flag, vertex_flag, color_model;
    int n;                       /* vertices */
    float *facet;                /* ruv_facet_size(facet_flag) floats */
    float *vertices;             /* n records of ruv_vertex2_size(vertex_flag) */
};

struct RuvFillAreaSetData {      /* 14, 15, 29 */
    int sets;
    int *ends;                   /* sets entries: last point index of each loop */
    float *coords;               /* x[n], y[n] (, z[n]) */
};

struct RuvFillAreaSetWData {     /* 17 */
    int facet_flag, vertex_flag, color_model;
    int sets;                    /* each set is one facet */
    int *ends;
    float *facets;               /* sets records of ruv_facet_size(facet_flag) */
    float *vertices;             /* n records of ruv_vertex3_size(vertex_flag) */
};

struct RuvCellArrayData {        /* 18, 19 */
    float p[3], q[3], r[3];      /* type 18: x0, x1 in p[0..1], y0, y1 in q[0..1] */
    int columns;                 /* row length of colors */
    int rows;
    int first_column, first_row; /* the block drawn */
    int block_columns, block_rows;
    int *colors;                 /* columns x rows colour indices */
};

struct RuvDisjointData {         /* 20, 21 */
    int segments;                /* segment i joins points 2i and 2i+1 */
    float *coords;               /* x[2s], y[2s] (, z[2s]) */
};

struct RuvTriMeshData {          /* 23 */
    int facet_flag, vertex_flag;
    int triangles, vertices;
    int color_model;
    int *corners;                /* 3 vertex numbers per triangle */
    float *facets;               /* triangles records of ruv_facet_size(facet_flag) */
    float *vertex_data;          /* vertices records of ruv_vertex3_size(vertex_flag) */
};

/* Quad and rectilinear meshes.  Point (i, j) is at index j * columns + i;
 * cell (i, j) at j * (columns - 1) + i.  Rectilinear meshes (26, 27) hold
 * x[columns] and y[rows]; quad meshes x and y of every point.  Arrays the
 * flags do not ask for are null. */
struct RuvMeshData {             /* 24, 25, 26, 27 */
    int facet_flag, vertex_flag;
    int columns, rows;           /* points in i and j */
    int color_model;
    float *x, *y;
    float *z;                    /* null for 24 and 26 */
    float *facet_normals;        /* 3 per cell (25, 27 with a facet normal) */
    float *vertex_normals;       /* 3 per point (25, 27 with a vertex normal) */
    int *facet_colors;           /* one per cell (facet flag 1 or 3) */
    int *vertex_colors;          /* one per point (vertex flag 1 or 3) */
};

struct RuvPolyhedronData {       /* 28 */
    int facet_flag, vertex_flag, color_model;
    int faces, vertices;
    float *x, *y;                /* vertices entries each */
    float *facet_normals;        /* 3 per face, only with facet normals */
    float *vertex_normals;       /* 3 per vertex, only with vertex normals */
    int *face_lengths;           /* corners of each face */
    int *corners;                /* vertex numbers of all faces, in order */
    int *facet_colors;           /* one per face, only with facet colours */
    int *vertex_colors;          /* one per vertex, only with vertex colours */
};

struct RuvAnnotTextSetData {     /* 30, 31 */
    int count;
    int size;                    /* bytes of strings */
    float *refs;                 /* 4 (x, y, dx, dy) or 6 (x, y, z, dx, dy, dz) per text */
    char *strings;               /* count NUL-terminated strings, back to back */
};

struct RuvIntData { int value; };
struct RuvFloatData { float value; };
struct RuvInt2Data { int h, v; };          /* alignments */
struct RuvFloat2Data { float x, y; };      /* up vectors */

struct RuvAreaPropertiesData {   /* 76 */
    float ambient, diffuse, specular;
    int specular_color_type;
    int extra;
    int specular_color;          /* a colour index */
    float specular_exponent;
    float transparency;
};

struct RuvLightStateData {       /* 77 */
    int on_count, off_count;
    int *on, *off;               /* light indices */
};

struct RuvClipPlaneData {        /* 80 */
    int index;
    float plane[4];              /* a, b, c, d of a x + b y + c z + d = 0 */
    int flag;                    /* 0: the plane is taken negated */
};

struct RuvTraversalContext;
struct RuvElementTable;

/* The draw function of a user-defined element, called by a driver during
 * traversal; it may call the given table's element functions itself with
 * element records laid out as above.  Its result is dropped. */
typedef int (*RuvUserDrawFn)(void *data, float *orientation, float *mapping,
                             float *clip_limits, int width, int height,
                             RuvTraversalContext *ctx, RuvElementTable *table);
typedef void (*RuvUserFreeFn)(void *data);

struct RuvUserDefinedData {      /* 85 */
    RuvUserDrawFn draw;
    RuvUserFreeFn free_fn;       /* may be null */
    void *data;
};

struct RuvMatrixData { float m[16]; };     /* 91, 92 */

/* ------------------------------------------------------------------------
 * Traversal state
 * ------------------------------------------------------------------------ */

/* Annotation text attributes, one group of the traversal state. */
struct RuvAnnotAttributes {
    int style;                   /* 0 */
    int halign, valign;          /* 0, 0 */
    float height;                /* 0.01 */
    float up[2];                 /* 0, 1 */
    int path;                    /* 0 */
};

/* Text attributes, one group of the traversal state. */
struct RuvTextAttributes {
    int font;                    /* 1: the filled font; others the stroke font */
    int precision;               /* 0 */
    float expansion;             /* 1 */
    float spacing;               /* 0, in units of the height */
    int color;                   /* 1 */
    float height;                /* 0.01 */
    float up[2];                 /* 0, 1 */
    int path;                    /* 0 (not used by the layout) */
    int halign, valign;          /* 0, 0 */
};

/* RuvTraversalState: one record of current attributes; the comment gives
 * the default and the element that sets the field. */
struct RuvTraversalState {
    int line_type;               /* 1; 50 */
    float line_width;            /* 1.0; 51 (a scale) */
    int line_color;              /* 1; 52 */
    int line_shading;            /* 1; 53 */
    int marker_type;             /* 1; 54 */
    float marker_scale;          /* 1.0; 55 */
    int marker_color;            /* 1; 56 */
    RuvAnnotAttributes annot;    /* 57..61 */
    RuvTextAttributes text;      /* 62..70 */
    int interior_style;          /* 0; 71 */
    int interior_style_index;    /* 1; 72 */
    int interior_color;          /* 1; 73 */
    int interior_shading;        /* 1; 74 */
    int interior_reflect;        /* 1; 75 */
    float ambient, diffuse, specular;  /* 1, 1, 1; 76 */
    int specular_color_type;     /* 0; 76 */
    int specular_color;          /* 1; 76 */
    float specular_exponent;     /* 0; 76 */
    float transparency;          /* 0; 76 */
    int lights_on;               /* 0; 77: number of lights switched on */
    int light_flags[RUV_LIGHTS]; /* all 0; 77 */
    int view_index;              /* 0; 90 */
    float view_orientation[16];  /* identity; 90 */
    float view_mapping[16];      /* identity; 90 */
    float view_mapping_right[16];/* identity; 90 */
    float clip_limits[6];        /* 0,1, 0,1, 0,1; 90 */
    int xy_clip, back_clip, front_clip;  /* 1, 1, 1; 90 */
    int view_index2;             /* 0; nothing sets it */
    float global_transform[16];  /* identity; 91, 92 */
    int zbuffer_mode;            /* 0; 78 */
    int cull_mode;               /* 0; 79 */
    int front_face;              /* 1; 82 */
    float default_z;             /* 0; 83 */
};

/* The traversal state list: a stack of records.  `top` counts the pushes
 * still in force (-1 when none); the current record is the one above the
 * base record, so popping the last push gives the base back exactly. */
struct RuvTslStack {
    int top;
    int size;                    /* records allocated */
    RuvTraversalState *records;
};

/* Handed to every element function; made by a driver for one frame. */
struct RuvTraversalContext {
    RuvTslStack *tsl;            /* the frame's stack */
    int color_cache;             /* colour index the driver last made current */
    int ws;                      /* the workstation being drawn */
    float eye_matrix[16];        /* the driver's own; identity at frame start */
    float eye_matrix2[16];       /* the driver's own; identity at frame start */
};

/* ------------------------------------------------------------------------
 * Driver tables
 * ------------------------------------------------------------------------ */

typedef void (*RuvElementFn)(RuvTraversalContext *ctx, void *data);

/* One function per RuvElementType; each called without a null check, so a
 * driver fills every type a creating call makes (0..21, 23..31, 50..83, 85,
 * 90..95) and RUV_EL_FILL_AREA_DATA3, RUV_EL_FILL_AREA_SET_DATA. */
struct RuvElementTable {
    RuvElementFn fn[RUV_ELEMENT_TYPES];
};
static_assert(sizeof(RuvElementTable) == RUV_ELEMENT_TYPES * sizeof(RuvElementFn),
              "an element table has one entry per element type");

/* Control slot numbers. */
enum RuvControlSlot {
    RUV_SLOT_OPEN = 0,
    RUV_SLOT_CLOSE = 1,
    RUV_SLOT_END_FRAME = 2,
    RUV_SLOT_REDRAW = 3,
    RUV_SLOT_SET_ATTRIBUTES = 4,
    RUV_SLOT_SET_STEREO = 5,
    RUV_SLOT_SET_ASPECT = 6,
    RUV_SLOT_GET_FRAME_ZBUFFER = 7,
    RUV_SLOT_SET_BANNER = 8,
    RUV_SLOT_SET_COLOR_REP = 10,
    RUV_SLOT_SET_COLOR_TABLE = 11,
    RUV_SLOT_SET_LIGHT_REP = 12,
    RUV_SLOT_REQUEST_LOCATOR = 15,
    RUV_SLOT_SAVE_IMAGE = 20,
    RUV_SLOT_PRINT_IMAGE = 21,
    RUV_SLOT_PUT_IMAGE = 22,
    RUV_SLOT_IMMEDIATE_ANNOT_TEXT3 = 24,
    RUV_SLOT_IMMEDIATE_ANNOT_TEXT = 25,
    RUV_SLOT_IMMEDIATE_TEXT = 26,
    RUV_SLOT_INQUIRE_VISUAL_INFO = 27,
    RUV_SLOT_EXECUTE_STRUCTURE = 31,
    RUV_SLOT_WINDOW_DESTROYED = 32,
    RUV_SLOT_EXPOSE = 33,
    RUV_SLOT_RESIZE = 34,
    RUV_SLOT_INVERT_IMAGE = 35,
    RUV_SLOT_SET_BACKGROUND = 36,
    RUV_SLOT_SET_FOREGROUND = 37,
    RUV_SLOT_GET_COLOR = 38,
    RUV_SLOT_DRIVER_CHANGED = 39,
    RUV_SLOT_DEPTH_AT = 40
};

typedef void (*RuvUnusedSlot)(void);

/* RuvControlTable: 50 slots in slot order; "ws" is the workstation
 * identifier.  An install function clears the whole table and fills its
 * slots.  The API does nothing when it would call an empty slot, except
 * that PGetZBufferValue answers 1.0 without depth_at.  Results are looked
 * at only where the API call returns them. */
struct RuvControlTable {
    /* 0: creates the drawing target; connection is the file name of a file
     * driver, null otherwise.  0 when made; non-zero when the target could
     * not be made (the driver keeps nothing of it) */
    int (*open)(int ws, const char *connection, int type);
    int (*close)(int ws);                                         /* 1 */
    int (*end_frame)(int ws);                                     /* 2 */
    /* 3: sets up a traversal context and calls wsl_traverse */
    int (*redraw)(int ws);
    int (*set_attributes)(int ws, int x, int y, int width, int height,
                          const char *title);                     /* 4 */
    int (*set_stereo)(int ws, int mode);                          /* 5 */
    int (*set_aspect)(int ws, int mode);                          /* 6 */
    int (*get_frame_zbuffer)(int ws, unsigned char **color, void **depth); /* 7 */
    int (*set_banner)(int ws, const char *text);                  /* 8 */
    RuvUnusedSlot unused9;
    int (*set_color_rep)(int ws, int index, double r, double g, double b); /* 10 */
    int (*set_color_table)(int ws, int start, const float *r, const float *g,
                           const float *b, int n);                /* 11 */
    int (*set_light_rep)(int ws, int index, int type, int mode, int viewer_fixed,
                         const float *color, const float *direction,
                         const float *position, const float *coefficients,
                         double exponent, double spread);         /* 12 */
    RuvUnusedSlot unused13;
    RuvUnusedSlot unused14;
    int (*request_locator)(int ws, int *status, int *view, float *x, float *y); /* 15 */
    RuvUnusedSlot unused16;
    RuvUnusedSlot unused17;
    RuvUnusedSlot unused18;
    RuvUnusedSlot unused19;
    int (*save_image)(int ws, const char *name, const char *format,
                      const char *banner);                        /* 20 */
    int (*print_image)(int ws, const char *printer, const char *format,
                       const char *banner, int *result);          /* 21 */
    int (*put_image)(int ws, const unsigned char *pixels, int width, int height); /* 22 */
    RuvUnusedSlot unused23;
    int (*immediate_annot_text3)(int ws, int view, double x, double y, double z,
                                 const char *text, int color, double height,
                                 int halign, int valign);         /* 24 */
    int (*immediate_annot_text)(int ws, int view, double x, double y,
                                const char *text, int color, double height,
                                int halign, int valign);          /* 25 */
    int (*immediate_text)(int ws, int view, double x, double y,
                          const char *text, int color, double height,
                          int halign, int valign);                /* 26 */
    /* 27: stores the driver's X visual information (an XVisualInfo *) */
    int (*inquire_visual_info)(Display *display, int screen, void **visual_info);
    RuvUnusedSlot unused28;
    RuvUnusedSlot unused29;
    RuvUnusedSlot unused30;
    /* 31: push, run the elements from first along next, pop, re-apply */
    int (*execute_structure)(RuvTraversalContext *ctx, RuvElement *first);
    int (*window_destroyed)(int ws);                              /* 32 */
    int (*expose)(int ws, int x, int y, int width, int height);   /* 33 */
    int (*resize)(int ws);                                        /* 34 */
    int (*invert_image)(int ws);                                  /* 35: swap colours 0, 1 */
    int (*set_background)(int ws, double r, double g, double b);  /* 36: colour 0 */
    int (*set_foreground)(int ws, double r, double g, double b);  /* 37: colour 1 */
    /* 38: colour entry which (0 or 1); every pointer may be null */
    int (*get_color)(int ws, int which, float *r, float *g, float *b, uint32_t *packed);
    int (*driver_changed)(int ws);                                /* 39 */
    int (*depth_at)(int ws, int x, int y, double *depth);         /* 40 */
    RuvUnusedSlot unused41[RUV_CONTROL_SLOTS - 41];
};
static_assert(sizeof(RuvControlTable) == RUV_CONTROL_SLOTS * sizeof(void *),
              "a control table has 50 slots");
static_assert(offsetof(RuvControlTable, open) == RUV_SLOT_OPEN * sizeof(void *), "slot 0");
static_assert(offsetof(RuvControlTable, redraw) == RUV_SLOT_REDRAW * sizeof(void *), "slot 3");
static_assert(offsetof(RuvControlTable, set_color_rep) == RUV_SLOT_SET_COLOR_REP * sizeof(void *), "slot 10");
static_assert(offsetof(RuvControlTable, request_locator) == RUV_SLOT_REQUEST_LOCATOR * sizeof(void *), "slot 15");
static_assert(offsetof(RuvControlTable, save_image) == RUV_SLOT_SAVE_IMAGE * sizeof(void *), "slot 20");
static_assert(offsetof(RuvControlTable, immediate_annot_text3) == RUV_SLOT_IMMEDIATE_ANNOT_TEXT3 * sizeof(void *), "slot 24");
static_assert(offsetof(RuvControlTable, inquire_visual_info) == RUV_SLOT_INQUIRE_VISUAL_INFO * sizeof(void *), "slot 27");
static_assert(offsetof(RuvControlTable, execute_structure) == RUV_SLOT_EXECUTE_STRUCTURE * sizeof(void *), "slot 31");
static_assert(offsetof(RuvControlTable, depth_at) == RUV_SLOT_DEPTH_AT * sizeof(void *), "slot 40");

/* A slot by number, for code that walks the table (null when empty). */
void *ruv_control_slot(const RuvControlTable *table, int slot);

typedef RuvControlTable *(*RuvInstallFn)(void);

/* The drivers' install functions.  Each fills its driver's element and
 * control tables once and returns the control table. */
RuvControlTable *glx_install(void);
RuvControlTable *ps_install(void);
RuvControlTable *stl_install(void);
RuvControlTable *x11_install(void);
RuvControlTable *mglx_install(void);
RuvControlTable *osmesa_install(void);

/* Write failures of the file drivers, for their callers to report.
 * ps_file_failed: the name of the last file of PostScript workstation ws
 * (a member of its family) that could not be created or written whole
 * since the workstation was opened, or null; the file it would replace is
 * left as it was.  ps_file_error: the errno of that failure (0 when there
 * is none) and, through page when not null, the number of the page in that
 * file whose writing failed (pages are written out as each one ends), or 0
 * when the file failed at its creation or its end; EEXIST when another
 * program replaced or removed a new file while it grew.  ps_file_kept: the
 * whole pages that new file kept (cut back to the last of them, with its
 * trailer), or 0 when it was removed or was written beside an old file.
 * stl_file_failed: 1
 * when the last STL file closed could not be written whole (the file it
 * would replace is then left as it was), else 0. */
const char *ps_file_failed(int ws);
int ps_file_error(int ws, int *page);
/* The world point that the STL driver's coordinates are measured from
 * (a window's display origin): every vertex written is its coordinates
 * plus origin, worked out in double.  0 until set. */
void stl_set_origin(const double origin[3]);
int ps_file_kept(int ws);
int stl_file_failed(void);

/* Gives back the arrays the GL drivers keep from one element to the next
 * (none while an element uses them); the bytes given back. */
std::size_t ruv_release_gl_arrays(void);

/* The drawing library (Mesa, through off-screen Mesa or GLX, and its
 * shader compiler) does not check its allocations: a request it makes that
 * finds no memory must be served, or end the program, never answered with
 * none.  The GL drivers (7, 8, 9) make every call into it inside a
 * RuvInLibrary (ruv/drivers/gl_library.h); ruv_in_drawing_library tells
 * whether the calling thread is inside one, for the program's allocator.
 * The library's own threads are never inside one. */
int ruv_in_drawing_library(void);

/* Before the GL drivers draw a frame, they ask the program for the room
 * the library may take meanwhile (RUV_DRAWING_ROOM_BYTES of address
 * space): room(bytes) answers whether it can be had, after giving back
 * what the program keeps for speed when it could not at first.  Without
 * room the frame is refused as one that ran out of memory (std::bad_alloc
 * to the caller of the drawing, as an element that runs out of memory
 * throws), so that the command fails alone rather than the library
 * running out inside.  None set: always room. */
constexpr std::size_t RUV_DRAWING_ROOM_BYTES = std::size_t(32) << 20;
typedef bool (*RuvDrawingRoom)(std::size_t bytes);
void ruv_set_drawing_room(RuvDrawingRoom room);
/* Off-screen Mesa (drivers 7 and 8) takes, once loaded, address space of
 * which the most (its shader compiler and the libraries it brings) stays
 * mapped for good, however the drawing that loaded it ends.  So before
 * it is first loaded the room function is asked for that much, an
 * eighth more and RUV_LIBRARY_SPARE_BYTES (a frame's room,
 * RUV_DRAWING_ROOM_BYTES, and as much again for the program to go on with
 * beside what stays of the library); without that room the
 * drawing is refused as one that ran out of memory (std::bad_alloc to its
 * caller, a workstation's open failing as ruv_open_short_of_memory tells)
 * and the library is not loaded.  The figure is the one the build measured
 * unless the program set another (in bytes). */
constexpr std::size_t RUV_LIBRARY_SPARE_BYTES = std::size_t(64) << 20;
std::size_t ruv_drawing_library_bytes(void);
std::size_t ruv_drawing_library_measured_bytes(void);
void ruv_set_drawing_library_bytes(std::size_t bytes);
/* 1 when the last POpenWorkstation failed because the drawing library
 * could not be loaded for want of memory (it is tried again at the next
 * open), else 0. */
int ruv_open_short_of_memory(void);

/* The large arrays the STL driver builds a solid with (2 MB and more) are
 * blocks it maps on its own, each gone from the process once given back.
 * When none can be mapped, it takes one from the program's allocator, if
 * the program lends one (alloc gives n bytes or none, giving back what the
 * program keeps for speed first; release gives a block back); none set, or
 * set to none, the array is not made and the save fails. */
typedef void *(*RuvLargeAlloc)(std::size_t bytes);
typedef void (*RuvLargeRelease)(void *block);
void ruv_set_large_memory(RuvLargeAlloc alloc, RuvLargeRelease release);

/* Gives back what off-screen drawing holds, unless a drawing is under way
 * (or the caller is inside the drawing library): the context and buffer of
 * every off-screen workstation (driver 8) and the spare one kept for the
 * next picture are freed, a workstation's made again and drawn when it is
 * next used; and once no context is left (a window of drivers 6 and 7
 * keeps its own), off-screen Mesa is unloaded, its threads with it.  The
 * bytes of address space given back (1 when something went whose room
 * cannot be told); 0 when nothing was held. */
std::size_t ruv_release_offscreen(void);

/* The largest picture the off-screen driver makes, in pixels; 0 x 0 when
 * off-screen Mesa cannot be had. */
void osmesa_max_size(int *width, int *height);

/* The install functions POpenPhigs calls, in its order (9, 6, 10, 4, 7,
 * 8).  A test may replace an entry before POpenPhigs to bring its own
 * driver. */
struct RuvDriverInstaller {
    int type;
    RuvInstallFn install;
};
enum { RUV_INSTALLERS = 6 };
extern RuvDriverInstaller ruv_driver_installers[RUV_INSTALLERS];

/* Control tables by driver type; only the installed types are non-null. */
extern RuvControlTable *ruv_driver_tables[RUV_DRIVER_TABLES];

/* ------------------------------------------------------------------------
 * System state
 * ------------------------------------------------------------------------ */

extern int ruv_system_state;     /* RUV_PHCL until POpenPhigs */
extern int ruv_ws_state;         /* RUV_WSCL at start */
extern int ruv_struct_state;     /* RUV_STCL at start */
extern int ruv_archive_state;    /* RUV_ARCL */
/* 0 at start; 1 once a workstation opened in a RuvDraw widget, 2 once a
 * driver opened one in a window of Ruv's own.  The first fixes it. */
extern int ruv_window_mode;

/* A packed colour: red in bits 0-7, green 8-15, blue 16-23, each the
 * truncation of the component (0..1) times 255. */
uint32_t ruv_pack_color(double r, double g, double b);
void ruv_unpack_color(uint32_t packed, float *r, float *g, float *b);

struct RuvDisplayDefaults {
    unsigned long colormap;      /* X colormap id; 0 */
    int base_pixel;              /* first pixel of the 4x4x4 colour cube; 0 */
    int colors_given;            /* 1 once background/foreground were given */
    uint32_t background;         /* packed; white */
    uint32_t foreground;         /* packed; black */
};
extern RuvDisplayDefaults ruv_display_defaults;

/* Bits of RuvOpenRecord.flags. */
enum {
    RUV_OPEN_COLORMAP = 1,
    RUV_OPEN_BASE_PIXEL = 2,
    RUV_OPEN_COLORS = 4,
    RUV_OPEN_DISPLAY = 8
};

/* The argument of POpenPhigs; the caller owns it.  Null means flags 0. */
struct RuvOpenRecord {
    int flags;
    unsigned long colormap;      /* under RUV_OPEN_COLORMAP */
    int base_pixel;              /* under RUV_OPEN_BASE_PIXEL */
    uint32_t background;         /* packed, under RUV_OPEN_COLORS */
    uint32_t foreground;
    Display *display;            /* under RUV_OPEN_DISPLAY */
};

/* The name of a state number ("PHOP" ...), "?" for others. */
const char *RuvStateName(int state);

/* Prints "%s: Ignoring function, %s.\n" on standard output. */
int ruv_error(const char *function, const char *reason);
/* count 1: "%s: Ignoring function, state must be %s.\n"; count 2: "... must
 * be %s or %s.\n"; other counts print nothing. */
int ruv_state_error(const char *function, int count, int state1, int state2);

void POpenPhigs(const char *error_file, long memory, const RuvOpenRecord *record);
void PClosePhigs(void);
void PSetDriver(int ws, int type);
void PGetOpenColormap(unsigned long *colormap, int *base_pixel);

/* The default driver for a display and a driver resource string (null for
 * none): probes the display for GLX and colour. */
int ruv_choose_driver(const char *resource, Display *display);
/* The rule itself: 4 Xlib, 7 Mesa window or 9 GLX. */
int ruv_driver_for(const char *resource, int has_glx, int has_color);

/* Calls that only check the state, and calls that do nothing at all. */
void PPowerwallSetLayout(int layout);
void PSetDisplayUpdateState(int ws, int deferral, int modification);
void PSetDisplayListPointers(int ws, void *a, void *b);
void PPauseWorkstation(int ws);
void PSetActiveWorkstation(int ws);
void PPowerwallBeginTile(int tile);
void PPowerwallEndTile(int tile);

/* Returns Ruv to its state at program start: closes Ruv when open, frees
 * every structure, view, light and posted list, clears the driver tables,
 * the workstation records, the installers and every process-wide
 * setting.  For tests. */
void ruv_reset(void);

/* ------------------------------------------------------------------------
 * Workstations
 * ------------------------------------------------------------------------ */

struct RuvPostedStruct {
    int priority;                /* -1..30 */
    int id;                      /* structure id */
    int index;                   /* position of the structure in the store */
    RuvPostedStruct *next;
};

typedef int (*RuvRendererFn)(int ws);

/* RuvWorkstation: ruv_workstations[ws - 1]. */
struct RuvWorkstation {
    int closed;                  /* 1 closed, 0 open */
    int loc_view;                /* locator: initial view index */
    float loc_x, loc_y;          /* locator: initial position */
    int loc_echo_type;           /* always 0 */
    float loc_echo_area[4];      /* x min, x max, y min, y max */
    int loc_data;
    int loc_mode;
    int loc_echo;
    RuvPostedStruct *posted;     /* ascending priority */
    int attrs_given;             /* 1 once position or size were given */
    int x, y;                    /* -1: the window system chooses */
    int width, height;           /* pixels */
    char title[RUV_TITLE_MAX + 1];
    char banner[RUV_TITLE_MAX + 3];  /* at most 40 used */
    int depth, depth2;           /* 24, 0; depth2 0 ties colour approximation
                                    to ruv_pixel_packing */
    int color_approx[7];         /* type, r/g/b max, r/g/b multiplier */
    int stereo_mode;             /* 1: every frame drawn twice */
    int eye;                     /* 1 in the first pass, 0 in the second */
    int aspect_mode;             /* 1 */
    RuvControlTable *controls;   /* the driver's control table */
    RuvRendererFn renderer;      /* what PUpdateWorkstation calls */
    int driver_type;             /* RuvDriverType */
    void *driver_data;           /* per-workstation state of its driver */
};
extern RuvWorkstation ruv_workstations[RUV_MAX_WORKSTATIONS];

/* Shared colour table, 256 entries of floats 0..1. */
struct RuvColorTable {
    float red[RUV_COLORS], green[RUV_COLORS], blue[RUV_COLORS];
};
extern RuvColorTable ruv_color_table;

struct RuvViewRep {
    int ws;                      /* 0 for the shared default view */
    int index;
    float orientation[16];
    float mapping[16];           /* the left mapping in stereo */
    float mapping_right[16];
    float clip[6];               /* x min, x max, y min, y max, z min, z max */
    int xy_clip, back_clip, front_clip;
};

struct RuvLightRep {
    int ws;
    int index;                   /* 0..7 */
    int type;                    /* 0 none, 1 ambient, 2 directional, 3 positional, 4 spot */
    int mode;                    /* first of the two ints of PSetLightSourceRep */
    int viewer_fixed;            /* non-zero: the light moves with the viewer */
    float color[3];
    float direction[3];
    float position[3];
    float coefficients[2];       /* attenuation */
    float exponent;              /* concentration */
    float spread;                /* angle */
};

/* Index 0 gives the shared default view whatever ws is; otherwise the view
 * of (ws, index) or null.  Pointers stay valid until the next view is set. */
RuvViewRep *view_table_find(int ws, int index);
RuvLightRep *light_table_find(int ws, int index);

/* Depth cue, process-wide; read by the drivers' frame set-up. */
struct RuvDepthCue {
    int type;                    /* 0 off, 1 fastest hint, 2 nicest hint */
    int equation;                /* 2: 0 linear, 1 exp, 2 exp2 */
    float start;                 /* 0.3 */
    float end;                   /* 0.7 */
    float density;               /* 3.0 */
    int suppress[RUV_MAX_WORKSTATIONS];  /* per workstation, 1: no fog */
};
extern RuvDepthCue ruv_depth_cue;
extern int ruv_dither_mode;      /* 0 error diffusion, else ordered */

/* The process-wide pixel format of the X visual in use (the X pixel
 * functions set it; PSetColorApprox may set format 2). */
struct RuvPixelPacking {
    int format;                  /* 0 0x00RRGGBB, 1 0x00BBGGRR, 2 shifts */
    int shift[3];                /* red, green, blue: lowest set bit of the mask */
    int maximum[3];              /* the mask shifted down */
    int keep[3];                 /* 8 minus the mask's bit count */
    int msb_first;               /* server image byte order */
    int lsb_first;
};
extern RuvPixelPacking ruv_pixel_packing;

/* Workstation state list.  All return -1 for an identifier outside 1..26;
 * -2 marks a closed workstation where said. */
int wsl_init(void);
int wsl_is_closed(int ws);
int wsl_open(int ws, RuvControlTable *table, int type);    /* -2 already open */
int wsl_close(int ws);       /* -2 closed; else workstations still open */
int wsl_set_attributes(int ws, int x, int y, int width, int height, const char *title);
int wsl_set_geometry(int ws, int x, int y, int width, int height);
int wsl_get_attributes(int ws, int *x, int *y, int *width, int *height, char *title);
int wsl_get_size(int ws, int *width, int *height);
int wsl_set_driver(int ws, RuvControlTable *table);
int wsl_set_driver_type(int ws, int type);
int wsl_get_driver_type(int ws);
int wsl_set_banner(int ws, const char *text);
int wsl_get_banner(int ws, char *text);     /* text holds 43 bytes */
int wsl_set_depth(int ws, int depth, int depth2);
int wsl_get_depth(int ws, int *depth, int *depth2);
int wsl_set_color_approx(int ws, const int values[7]);
int wsl_get_color_approx(int ws, int values[7]);
int wsl_set_stereo(int ws, int mode);
int wsl_get_stereo(int ws, int *mode);
int wsl_set_aspect(int ws, int mode);
int wsl_get_aspect(int ws, int *mode);
int wsl_post(int ws, int id, int index, double priority);
int wsl_unpost(int ws, int id);
int wsl_unpost_all(int ws);
int wsl_init_locator(int ws, int view, float x, float y, int echo_type,
                     const float echo_area[4], int data);
int wsl_set_locator_mode(int ws, int mode, int echo);
int wsl_get_locator(int ws, int *view, float *x, float *y, int *echo_type,
                    float echo_area[4], int *data, int *mode, int *echo);
/* Draws the posted structures: slot 31 per structure (twice in stereo,
 * eye 1 then 0), then slot 2 once.  -1 bad id, -2 closed, else 0. */
int wsl_traverse(RuvTraversalContext *ctx, int ws);
void wsl_print(void);

/* 0, or -1 refused; also -1, with the record closed again, when the
 * driver could not make its target. */
int POpenWorkstation(int ws, const char *connection, int type);
void PCloseWorkstation(int ws);
void PUpdateWorkstation(int ws, int flag);
void PSetWorkstationRenderer(int ws, RuvRendererFn renderer);
void PSetWorkstationAttr(int ws, int x, int y, int width, int height, const char *title);
void PGetWorkstationAttr(int ws, int *x, int *y, int *width, int *height, char *title);
void PSetBanner(int ws, const char *text);
void PSetDepth(int ws, int depth, int depth2);
void PGetDepth(int ws, int *depth, int *depth2);
void PSetBackground(int ws, double r, double g, double b);
void PSetForeground(int ws, double r, double g, double b);
void PGetBackground(int ws, float *r, float *g, float *b, uint32_t *packed);
void PGetForeground(int ws, float *r, float *g, float *b, uint32_t *packed);
void PSetColorApprox(int ws, int type, int red_max, int green_max, int blue_max,
                     int red_mult, int green_mult, int blue_mult);
void PGetColorApprox(int ws, int *type, int *red_max, int *green_max, int *blue_max,
                     int *red_mult, int *green_mult, int *blue_mult);
void PSetWorkstationStereoMode(int ws, int mode);
void PSetWorkstationAspectMode(int ws, int mode);
void PInquireWorkstationStereoMode(int ws, int *error, int *mode);
void PInquireWorkstationAspectMode(int ws, int *error, int *mode);
void PInquireDisplayUpdateState(int ws, int *error, int *deferral, int *modification,
                                int *surface_empty);
void *PInquireVisualInfo(int ws, Display *display, int screen);  /* an XVisualInfo * */
int PIsHardwareAccelerated(int ws = 0);
void PSetColorRepresentation(int ws, int index, double r, double g, double b);
void PSetColorTable(int ws, int start, const float *r, const float *g, const float *b, int n);
void PInquireColorTable(int ws, int start, int n, int *error, float *r, float *g, float *b);
void PSetLightSourceRep(int ws, int index, int type, int mode, int viewer_fixed,
                        const float color[3], const float direction[3],
                        const float position[3], const float coefficients[2],
                        double exponent, double spread);
void PInquireLightSourceRep(int ws, int index, int *error, int *type, int *mode,
                            int *viewer_fixed, float color[3], float direction[3],
                            float position[3], float coefficients[2], float *exponent,
                            float *spread);
void PInitLocator(int ws, int device, int view, double x, double y, int echo,
                  double echo_xmin, double echo_xmax, double echo_ymin, double echo_ymax,
                  void *echo_record, int data);
void PSetLocatorMode(int ws, int device, int mode, int echo);
void PRequestLocator(int ws, int device, int *status, int *view, float *x, float *y);
void PImmediateAnnotText(int ws, int view, double x, double y, const char *text,
                         int color, double height, int halign, int valign);
void PImmediateAnnotText3(int ws, int view, double x, double y, double z, const char *text,
                          int color, double height, int halign, int valign);
void PImmediateText(int ws, int view, double x, double y, const char *text,
                    int color, double height, int halign, int valign);
int PSaveWorkstationImage(int ws, const char *name, const char *format, const char *banner);
int PPrintWorkstationImage(int ws, const char *printer, const char *format,
                           const char *banner, int *result);
int PPutWorkstationImage(int ws, const unsigned char *pixels, int width, int height);
void PInvertImage(int ws);
int PGetFrameZBuffer(int ws, unsigned char **color, void **depth);
void PGetZBufferValue(int ws, double x, double y, double *depth);
void PSetDepthCueType(int ws, int type);
void PSetDepthCueEquation(int ws, int equation);
void PSetDepthCueStart(int ws, float start);
void PSetDepthCueEnd(int ws, float end);
void PSetDepthCueDensity(int ws, float density);
void PDisableWorkstationDepthCue(int ws);
void PEnableWorkstationDepthCue(int ws);
void PSetDitherMode(int ws, int mode);

/* ------------------------------------------------------------------------
 * Element memory
 * ------------------------------------------------------------------------ */

/* One pool per structure; allocation counts 8-byte units.  Exactly one
 * pool is active at a time and pool_alloc/pool_release work on it. */
struct RuvElementPool;

RuvElementPool *pool_new(void);
int pool_activate(RuvElementPool *pool);     /* 0, 1 null, 2 another is active */
int pool_deactivate(RuvElementPool *pool);   /* 0, 1 null, 2 none active */
void *pool_alloc(int units);                 /* null without an active pool */
/* Requests pool_alloc could not serve for want of memory since the program
 * started.  The structure calls do not test pool_alloc's result, so an
 * element without memory is left out: a caller that must know whether
 * what it put into a structure is whole compares the count before and
 * after. */
unsigned long pool_refusals(void);
int pool_release(void *block);               /* 0, 1 no active pool */
void pool_free(RuvElementPool *pool);
int pool_dump(RuvElementPool *pool);
void print_int_array(const char *title, const char *format, int per_line,
                     const int *values, int count);
void print_float_array(const char *title, const char *format, int per_line,
                       const float *values, int count);

/* ------------------------------------------------------------------------
 * Structures
 * ------------------------------------------------------------------------ */

struct RuvMarkNode;

struct RuvStructure {
    int id;
    RuvElementPool *memory;      /* null when never opened or emptied */
    RuvElement *first;           /* null when empty */
    RuvElement *last;
    RuvMarkNode *ring_first;     /* labels and user-defined elements */
    RuvMarkNode *ring_last;
};

/* The store: entries are never removed, so an index stays valid.  The
 * open structure's first and last are kept current while it is edited. */
RuvStructure *ruv_struct_find(int id);       /* linear search; null when unknown */
int ruv_struct_index(int id);                /* -1 when unknown */
RuvStructure *ruv_struct_at(int index);      /* null outside the store */
int ruv_struct_count(void);

void POpenStruct(int id);
void PCloseStruct(void);
void PEmptyStruct(int id);
void PDeleteStruct(int id);
void PPostStruct(int ws, int id, double priority);
void PUnpostStruct(int ws, int id);
void PUnpostAllStructs(int ws, int ignored);

void PSetElementPointer(int position);
void POffsetElementPointer(int offset);
void PSetElementPointerAtLabel(int label);
void PDeleteElement(void);
void PDeleteElementsBetweenLabels(int label1, int label2);
/* The open structure's element pointer as a position (0 = before the
 * first element), -1 when none is open. */
int ruv_element_position(void);
/* The type of the element at the open structure's element pointer; -1 at
 * position 0 or when none is open. */
int ruv_element_type(void);

/* Element creation: in state STOP; the element goes after the element
 * pointer, which moves to it.  Arrays are copied. */
void PAnnotText(double x, double y, double dx, double dy, const char *text);
void PAnnotText3(double x, double y, double z, double dx, double dy, double dz,
                 const char *text);
void PPolyline(int n, const float *x, const float *y);
void PPolylineWStride(const float *x, const float *y, int n, int stride);
void PPolyline3(int n, const float *x, const float *y, const float *z);
void PPolylineWStride3(const float *x, const float *y, const float *z, int n, int stride);
void PPolylineSetWData(int vertex_flag, int color_model, int lines, const int *ends,
                       const float *x, const float *y, const int *colors);
void PPolylineSetWData3(int vertex_flag, int color_model, int lines, const int *ends,
                        const float *x, const float *y, const float *z, const int *colors);
void PPolymarker(int n, const float *x, const float *y);
void PPolymarker3(int n, const float *x, const float *y, const float *z);
void PText(double x, double y, const char *text);
void PText3(double x, double y, double z, const char *text);
void PFillArea(int n, const float *x, const float *y);
void PFillArea3(int n, const float *x, const float *y, const float *z);
void PFillAreaWData(int facet_flag, int vertex_flag, int color_model, const float *facet,
                    int n, const float *vertices);
void PFillAreaSet(int sets, const int *ends, const float *x, const float *y);
void PFillAreaSet3(int sets, const int *ends, const float *x, const float *y, const float *z);
void PFillAreaSetWData3(int facet_flag, int vertex_flag, int color_model,
                        const float *facets, int sets, const int *ends,
                        const float *vertices);
void PCellArray(double x0, double y0, double x1, double y1, int columns, int rows,
                int first_column, int first_row, int block_columns, int block_rows,
                const int *colors);
void PCellArray3(const float p[3], const float q[3], const float r[3], int columns, int rows,
                 int first_column, int first_row, int block_columns, int block_rows,
                 const int *colors);
void PDisjointPolyline(int segments, const float *x, const float *y);
void PDisjointPolyline3(int segments, const float *x, const float *y, const float *z);
void PTriMeshWData3(int facet_flag, int vertex_flag, int triangles, int vertices,
                    int color_model, const int *corners, const float *facets,
                    const float *vertex_data);
/* The meshes take the index window first_column..+columns-1,
 * first_row..+rows-1 of arrays whose rows hold row_length points (and
 * row_length - 1 cells). */
void PQuadMeshWData(int facet_flag, int vertex_flag, int row_length, int row_count,
                    int first_column, int first_row, int columns, int rows,
                    int color_model, const int *facet_colors, const float *x,
                    const float *y, const int *vertex_colors);
void PQuadMeshWData3(int facet_flag, int vertex_flag, int row_length, int row_count,
                     int first_column, int first_row, int columns, int rows,
                     int color_model, const int *facet_colors, const float *facet_normals,
                     const float *x, const float *y, const float *z,
                     const int *vertex_colors, const float *vertex_normals);
void PRectMeshWData(int facet_flag, int vertex_flag, int row_length, int row_count,
                    int first_column, int first_row, int columns, int rows,
                    int color_model, const int *facet_colors, const float *x,
                    const float *y, const int *vertex_colors);
void PRectMeshWData3(int facet_flag, int vertex_flag, int row_length, int row_count,
                     int first_column, int first_row, int columns, int rows,
                     int color_model, const int *facet_colors, const float *facet_normals,
                     const float *x, const float *y, const float *z,
                     const int *vertex_colors, const float *vertex_normals);
/* ends: last corner position of each face (cumulative, from 0). */
void PPolyHedronWData(int facet_flag, int vertex_flag, int color_model, int faces,
                      const int *facet_colors, const float *facet_normals, int vertices,
                      const float *x, const float *y, const int *ends, const int *corners,
                      const int *vertex_colors, const float *vertex_normals);
void PHollowFillAreaSet3(int sets, const int *ends, const float *x, const float *y,
                         const float *z);
void PAnnotTextSet(int count, const float *refs, int size, const char *strings);
void PAnnotTextSet3(int count, const float *refs, int size, const char *strings);

void PSetLineStyle(int style);
void PSetLineWidth(double scale);
void PSetLineColorIndex(int index);
void PSetLineShadeMethod(int method);
void PSetMarkerType(int type);
void PSetMarkerScale(double scale);
void PSetMarkerColorIndex(int index);
void PSetAnnotStyle(int style);
void PSetAnnotTextAlign(int horizontal, int vertical);
void PSetAnnotCharHeight(double height);
void PSetAnnotCharUpVector(double x, double y);
void PSetAnnotTextPath(int path);
void PSetTextFont(int font);
void PSetTextPrecision(int precision);
void PSetCharExpansion(double expansion);
void PSetCharSpacing(double spacing);
void PSetTextColorIndex(int index);
void PSetCharHeight(double height);
void PSetCharUpVector(double x, double y);
void PSetTextPath(int path);
void PSetTextAlignment(int horizontal, int vertical);
void PSetInteriorStyle(int style);
void PSetInteriorStyleIndex(int index);
void PSetInteriorColorIndex(int index);
void PSetInteriorShadingMethod(int method);
void PSetInteriorReflect(int model);
void PSetAreaProperties(double ambient, double diffuse, double specular,
                        int specular_color_type, int specular_color,
                        double specular_exponent, double transparency, int extra);
void PSetLightSourceState(int on_count, const int *on, int off_count, const int *off);
void PSetZBufferMode(int mode);
void PSetCullMode(int mode);
void PSetClipPlane(int index, const float plane[4], int flag);
void PClearClipPlane(int index);
void PSetFrontFaceMode(int mode);
void PSetDefaultZValue(float z);
void PUserDefined(RuvUserDrawFn draw, RuvUserFreeFn free_fn, void *data);
void PSetViewIndex(int index);
void PSetGlobalTransform(const float m[9]);
void PSetGlobalTransform3(const float m[16]);
void PLabel(int label);
/* The smallest zone edge of the block whose zones the corners of the
 * surface elements that follow were solved in (material interfaces: points
 * worked out within zones, each zone computing its own), or 0 where those
 * corners are the data's own points.  Only the STL driver reads it: two
 * solved corners that lie apart by a small part of such an edge may be one
 * point computed twice.  It holds until the structure ends. */
void PSetSolvedZoneEdge(float edge);
void PExecuteStruct(int id);
void PReferenceStruct(int id);

/* ------------------------------------------------------------------------
 * Traversal
 * ------------------------------------------------------------------------ */

extern const RuvTraversalState ruv_default_state;

int tsl_init(RuvTslStack *stack);        /* 0, 1 no memory */
void tsl_free(RuvTslStack *stack);
RuvTraversalState *tsl_current(RuvTslStack *stack);
int tsl_push(RuvTslStack *stack, const RuvTraversalState *record);  /* 0, 1 bad top, 2 no memory */
int tsl_pop(RuvTslStack *stack);         /* 0, 1 nothing pushed */
void tsl_print(RuvTslStack *stack);

/* A frame's context: stack initialised, colour cache 0, both matrices the
 * identity.  The caller frees the stack with tsl_free. */
void ruv_context_init(RuvTraversalContext *ctx, RuvTslStack *stack, int ws);

/* The element loop every driver's slot 31 and elements 94 and 95 share:
 * ruv_run_elements calls table->fn[type] for each element from first along
 * next; ruv_execute_elements pushes a copy of the current record around
 * it.  Nesting deeper than RUV_MAX_NESTING (a structure that calls itself)
 * is refused with a message. */
enum { RUV_MAX_NESTING = 64 };
void ruv_run_elements(RuvTraversalContext *ctx, const RuvElementTable *table,
                      RuvElement *first);
void ruv_execute_elements(RuvTraversalContext *ctx, const RuvElementTable *table,
                          RuvElement *first);
/* The first element of the structure with that id, null when unknown or
 * empty (elements 94 and 95 look structures up at traversal). */
RuvElement *ruv_struct_first(int id);
int ruv_struct_known(int id);

/* ------------------------------------------------------------------------
 * Views and transforms
 * ------------------------------------------------------------------------ */

/* View error numbers. */
enum {
    RUV_ERR_VIEW_UNDEFINED = 1,      /* also: matrix not invertible */
    RUV_ERR_NOT_OPEN = 2,
    RUV_ERR_STATE = 3,               /* inquiries outside the needed state */
    RUV_ERR_BAD_WS = 25,
    RUV_ERR_COLOR_INDEX = 49,
    RUV_ERR_PARALLEL = 58,
    RUV_ERR_ZERO_NORMAL = 61,
    RUV_ERR_ZERO_UP = 63,
    RUV_ERR_LIGHT_UNDEFINED = 64,
    RUV_ERR_WINDOW = 329,
    RUV_ERR_VIEWPORT = 330,
    RUV_ERR_PRP_BETWEEN = 334,
    RUV_ERR_PRP_ON_VIEW_PLANE = 335,
    RUV_ERR_BACK_FRONT = 336,
    RUV_ERR_VIEWPORT_RANGE = -119,
    RUV_ERR_PLANES_EQUAL = -120,
    RUV_ERR_VIEW_PLANE_SIDE = -121,
    RUV_ERR_PRP_ON_FRONT = -122
};

void PTranslate3(double dx, double dy, double dz, int *error, float m[16]);
void PScale3(double sx, double sy, double sz, int *error, float m[16]);
void PRotateX(double angle, int *error, float m[16]);
void PRotateY(double angle, int *error, float m[16]);
void PRotateZ(double angle, int *error, float m[16]);   /* clockwise for angle > 0 */
/* result = b . a (storage product, b on the left): applied to a row vector
 * it performs b first, then a.  result may be a or b. */
void PComposeMatrix3(const float a[16], const float b[16], int *error, float result[16]);
/* (x, y, z, 1) m divided by w'; error 1 (the point left undivided) when w'
 * is 0. */
void PTransformPoint3(double x, double y, double z, const float m[16], int *error,
                      float *xo, float *yo, float *zo);
/* The modelling matrix that scales by sc and turns by ax, ay, az (about x,
 * then y, then z) about the fixed point f, which stays fixed, and then
 * shifts by s.  Row-vector storage as every matrix here. */
void PBuildTransformMatrix3(double fx, double fy, double fz, double sx, double sy,
                            double sz, double ax, double ay, double az, double scx,
                            double scy, double scz, int *error, float result[16]);

void PEvalViewOrientationMatrix3(double vrp_x, double vrp_y, double vrp_z, double vpn_x,
                                 double vpn_y, double vpn_z, double vup_x, double vup_y,
                                 double vup_z, int *error, float m[16]);
void PEvalViewOrientationMatrix(double vrp_x, double vrp_y, double vup_x, double vup_y,
                                int *error, float m[16]);
/* window: x min, x max, y min, y max; viewport: the same and z min, z max;
 * projection 1 perspective, else parallel. */
void PEvalViewMappingMatrix3(const float window[4], const float viewport[6], int projection,
                             double prp_x, double prp_y, double prp_z, double view_plane,
                             double back_plane, double front_plane, int *error, float m[16]);
void PEvalStereoViewMappingMatrix3(const float window[4], const float viewport[6],
                                   int projection, double prp_x, double prp_y, double prp_z,
                                   double view_plane, double back_plane, double front_plane,
                                   double eye_separation, int *error, float left[16],
                                   float right[16]);
void PEvalViewMappingMatrix(const float window[4], const float viewport[4], int *error,
                            float result[8]);

/* Return 0, or 1 without storing (index 0, no memory, Ruv not open). */
int PSetViewRep3(int ws, int index, const float orientation[16], const float mapping[16],
                 const float clip[6], int xy_clip, int back_clip, int front_clip);
int PSetStereoViewRep3(int ws, int index, const float orientation[16],
                       const float left[16], const float right[16], const float clip[6],
                       int xy_clip, int back_clip, int front_clip);
void PInquireViewRep3(int ws, int index, int ignored, int *error, int *update_state,
                      float orientation[16], float mapping[16], float clip[6], int *xy_clip,
                      int *back_clip, int *front_clip);
int PSetViewRepresentaton(int ws, int index, const float orientation[9],
                          const float mapping[8], const float clip[4], int xy_clip);

/* The pixel box a view's clip limits (x min, x max, y min, y max) give on
 * a width x height window, as x0, y0, box width, box height:
 * x0 = trunc((width - 1) x min) and so on, the products in single
 * precision.  With square set and a window that is not square, the box is
 * moved into the centred square of the smaller side, where the drivers
 * draw.  The drivers and PMapDeviceToWorld3 share it. */
void ruv_view_viewport(int width, int height, const float clip[4], int square, int box[4]);

/* x, y: fractions of the window's width and height; depth 0..1. */
void PMapDeviceToWorld3(int ws, int view, double x, double y, double depth, int *error,
                        double *wx, double *wy, double *wz);
/* The inverse of a 4x4 matrix in the same storage order; 0, or 1 when it
 * is singular. */
int ruv_invert_matrix(const double in[16], double out[16]);

void PResetPrimitiveCounts(void);
void PGetPrimitiveCounts(int *lines, int *polys);

/* ------------------------------------------------------------------------
 * Text
 * ------------------------------------------------------------------------ */

/* Stroke font: character c (0..127) has strokes char_start[c] ..
 * char_start[c+1]-1; stroke k has points stroke_start[k] ..
 * stroke_start[k+1]-1 (2..15 of them).  Units: x 0..0.8 in fifths of a
 * cell, y -2/7..1 in sevenths (7 above the baseline, 2 below). */
struct RuvStrokeFont {
    const int *char_start;       /* 129 entries */
    const int *stroke_start;     /* strokes + 1 entries */
    const float *x, *y;          /* points */
    int strokes, points;
};
const RuvStrokeFont &ruv_stroke_font(void);

enum { RUV_STROKE_MAX_POINTS = 20 };  /* points a polyline callback gets at most */

/* Filled font (text font 1): triangles per character.  The triangles of
 * character c are vertex entries first[c] .. first[c] + 3 * triangles[c] -
 * 1; entry i is the point (x[xi[i]], y[yi[i]]) in units of the glyph size. */
struct RuvFillFont {
    const unsigned short *triangles;  /* 256 entries */
    const unsigned short *first;      /* 256 entries */
    const unsigned char *xi, *yi;     /* 3 entries per triangle */
    const float *x, *y;               /* value tables */
    const float *advance;             /* 256 advance widths */
    int total_triangles;
    int x_count, y_count;
};
const RuvFillFont &ruv_fill_font(void);

typedef void (*RuvPolylineFn)(int n, float *x, float *y);
typedef void (*RuvPolyline3Fn)(int n, float *x, float *y, float *z);
typedef void (*RuvTriangleFn)(float v[6]);   /* (x, y) of the three corners */
typedef int (*RuvPassFn)(int pass);

/* Horizontal and vertical alignment factors (0 for unknown indices). */
float ruv_halign_factor(int index);
float ruv_valign_factor(int index);

/* Text in the drawing plane with the stroke font: one callback per stroke. */
void PStrokeText(double x, double y, const char *text, const RuvTextAttributes *attr,
                 RuvPolylineFn polyline);
/* The same with the filled font, in passes: begin(0), triangles, end(0);
 * a second pass (1) when begin(0) returned non-zero.  end may be null. */
void PFillText(double x, double y, const char *text, const RuvTextAttributes *attr,
               RuvTriangleFn triangle, RuvPassFn begin, RuvPassFn end);
/* Annotation text at a model point, laid out on the screen: the point goes
 * through global, then orientation, then mapping, divided by w. */
void PStrokeAnnotText(double x, double y, double z, const char *text, const float mapping[16],
                      const float orientation[16], const float global[16],
                      const RuvAnnotAttributes *annot, const RuvTextAttributes *attr,
                      RuvPolyline3Fn polyline);
/* count texts: refs of (x, y, dx, dy), strings back to back in size bytes;
 * every stroke point gets z. */
void PStrokeAnnotTextSet(int count, const float *refs, float z, const char *strings, int size,
                         const float mapping[16], const float orientation[16],
                         const float global[16], const RuvAnnotAttributes *annot,
                         const RuvTextAttributes *attr, RuvPolyline3Fn polyline);
/* refs of (x, y, z, dx, dy, dz). */
void PStrokeAnnotTextSet3(int count, const float *refs, const char *strings, int size,
                          const float mapping[16], const float orientation[16],
                          const float global[16], const RuvAnnotAttributes *annot,
                          const RuvTextAttributes *attr, RuvPolyline3Fn polyline);
/* Width in units of the character height: font 1 1.6 x the sum of the
 * filled font's advances, other fonts 1.25 per character. */
float PGetTextWidth(int font, const char *text);

/* The characters of a text as the fonts draw them.  Texts are read in the
 * user's character set (common/user_text.h: UTF-8 above all).  A letter
 * with a diacritic is its base letter with the mark drawn over or under it
 * (i and j then without their dot); a few ligatures and signs become the
 * letters and symbols that write them; any other character, and every byte
 * that is not a character of the set, is a stand-in: an empty box. */
enum RuvTextMark {
    RUV_MARK_NONE, RUV_MARK_GRAVE, RUV_MARK_ACUTE, RUV_MARK_CIRCUMFLEX, RUV_MARK_TILDE,
    RUV_MARK_DIAERESIS, RUV_MARK_RING, RUV_MARK_CEDILLA, RUV_MARK_CARON, RUV_MARK_MACRON,
    RUV_MARK_BREVE, RUV_MARK_DOT, RUV_MARK_OGONEK, RUV_MARK_DOUBLE_ACUTE, RUV_MARK_STROKE,
};
struct RuvTextChar {
    unsigned char glyph;     /* the glyph (0..127) of both fonts */
    unsigned char mark;      /* RuvTextMark */
    unsigned char dotless;   /* drawn without what lies above the x-height */
    unsigned char stand_in;  /* no glyph: the box */
    unsigned char ascii;     /* the text's own byte (below 128) */
};
/* The characters of the first n bytes of text, one or more per character
 * of the text. */
std::vector<RuvTextChar> ruv_text_chars(const char *text, size_t n);

#endif
