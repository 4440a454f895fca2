/*
 * db_hxf_opts.h -- the option states of the HXF driver's object writers and
 * the preparation step of each writer family.
 *
 * A writer's option list (DBoptlist: option ids OPT_* with value
 * references) is gathered into the process-wide state of the writer's
 * family: quad, UCD, multi-block, point, curve, material (with species) and
 * zone list.  Each family is reset to its defaults at the start of its
 * writer's call, except the material family, whose values carry over from
 * one material or species write to the next until an option sets them.
 * Texts and arrays given as options are referred to, not copied: they are
 * valid only during the writer's call.
 *
 * The preparation steps also write the variables that several objects of a
 * directory D share: D/time (float), D/dtime (double), D/cycle (integer)
 * and, per mesh M, D/M_dims, D/M_zonedims, D/M_max_index_n, D/M_max_index_z,
 * D/M_min_index, D/M_baseindex (integer, one entry per dimension) and
 * D/M_align_zonal, D/M_align_nodal (float).  A variable writer writes them
 * only while the mesh has none; a mesh writer always writes them, so that a
 * mesh stored after its variables keeps its own dimensions.  D/time and
 * D/dtime are written once per directory: an object whose time (dtime)
 * differs from the stored one keeps its own as a literal component of its
 * record instead, so that no object's time is replaced by a later
 * writer's.  A failed write is reported (error 8) and fails the
 * preparation.
 *
 * Single-threaded: the family records are process-wide.
 */
#ifndef BREK_DB_HXF_OPTS_H
#define BREK_DB_HXF_OPTS_H

#include "brek/db_hxf.h"

#include <string>

/* Time and cycle options shared by the quad, UCD, multi-block and point
 * families. */
struct DBTimeOptions {
    int cycle = 0;
    float time = 0;
    bool time_set = false;
    double dtime = 0;
    bool dtime_set = false;
    /* Names of D/time, D/dtime and D/cycle of the current directory. */
    std::string time_name, dtime_name, cycle_name;
    /* Set by the preparation step when the directory already holds another
     * time (dtime): the object then keeps its own as a literal component. */
    bool time_literal = false;
    bool dtime_literal = false;
};

/* Label and unit options: of a variable, and of each axis. */
struct DBTextOptions {
    const char *label = nullptr;
    const char *units = nullptr;
    const char *axis_label[3] = {nullptr, nullptr, nullptr};
    const char *axis_units[3] = {nullptr, nullptr, nullptr};
};

/* Names of a mesh's shared variables (empty when not built). */
struct DBMeshNames {
    std::string dims, zonedims, max_index_n, max_index_z, min_index, baseindex;
    std::string align_zonal, align_nodal;
};

struct QuadOptionState {
    int ndims = 0;
    int hi_offset[3] = {0, 0, 0};  /* ghost nodes at the high end */
    int lo_offset[3] = {0, 0, 0};  /* ghost nodes at the low end */
    int major_order = 0;
    int nspace = 0;                /* default: ndims */
    int nnodes = 0, nzones = 0;    /* computed from dims */
    int origin = 0;
    int planar = 140;
    int coord_sys = 124;
    int facetype = 100;
    int use_specmf = -1000;
    int ascii_labels = 0;
    int base_index[3] = {0, 0, 0};
    bool base_index_given = false;
    int group_no = -1;             /* -1: not written */
    int dims[3] = {0, 0, 0};
    int zonedims[3] = {0, 0, 0};
    int min_index[3] = {0, 0, 0};
    int max_index_n[3] = {0, 0, 0};
    int max_index_z[3] = {0, 0, 0};
    DBTimeOptions time;
    DBTextOptions text;
    DBMeshNames names;
};

struct UcdOptionState {
    int ndims = 0, nnodes = 0, nzones = 0;
    int coord_sys = 124;
    int facetype = 100;
    int planar = 124;
    int use_specmf = -1000;
    int origin = 0;
    int hi_offset = 0, lo_offset = 0;
    bool hi_offset_given = false, lo_offset_given = false;
    const int *gnodeno = nullptr;  /* nnodes global node numbers */
    int group_no = -1;
    DBTimeOptions time;
    DBTextOptions text;
    DBMeshNames names;
};

struct MultiOptionState {
    const int *matnos = nullptr;   /* nmatnos material numbers */
    int nmatnos = -1;
    const char *matname = nullptr;
    int nmat = -1;
    const int *nmatspec = nullptr; /* nmat species counts */
    int blockorigin = 1;
    int grouporigin = 1;
    int ngroups = 0;
    DBTimeOptions time;
};

struct PointOptionState {
    int nspace = 0;
    int nels = 0;
    int hi_offset = 0, lo_offset = 0;
    int origin = 0;
    int group_no = -1;
    int min_index = 0, max_index = 0;
    DBTimeOptions time;
    DBTextOptions text;
};

struct CurveOptionState {
    const char *label = nullptr;
    const char *xlabel = nullptr, *ylabel = nullptr;
    const char *xunits = nullptr, *yunits = nullptr;
    const char *xvarname = nullptr, *yvarname = nullptr;
};

/* Kept from one material or species write to the next. */
struct MaterialOptionState {
    int mat_major_order = 0;
    int mat_origin = 0;
    int spec_major_order = 0;
};

struct ZonelistOptionState {
    const int *gzoneno = nullptr;  /* nzones global zone numbers */
};

extern QuadOptionState db_hxf_quad_opts;
extern UcdOptionState db_hxf_ucd_opts;
extern MultiOptionState db_hxf_multi_opts;
extern PointOptionState db_hxf_point_opts;
extern CurveOptionState db_hxf_curve_opts;
extern MaterialOptionState db_hxf_material_opts;
extern ZonelistOptionState db_hxf_zonelist_opts;

/* Resets to the defaults. */
void db_hxf_InitQuadState(int ndims);
void db_hxf_InitUcdState(int ndims, int nnodes, int nzones);
void db_hxf_InitPointState(int nspace);
void db_hxf_InitMultiState(void);
void db_hxf_InitCurveState(void);
void db_hxf_InitZonelistState(void);

/* The last index before a high ghost offset of a count of n: n - offset -
 * back, computed without overflow and held to the range of an int.  The
 * writers store the offsets as given; the readers judge them. */
int db_hxf_LastIndex(long n, int offset, int back);

/* Applies the options to the family that the object type id selects; 0, or
 * the reporter's value for a type without a family. */
int db_ProcessOptlist(int objtype, const DBoptlist *optlist);

/* The shared variable names of mesh M in the current directory. */
void db_hxf_QuadNames(HXFfile *file, const char *mesh);
void db_hxf_UcdNames(HXFfile *file, const char *mesh);

/* The preparation steps: reset, options, shared variables.  `for_mesh` is
 * true when the mesh itself is being written.  0, or -1 after a report. */
int db_hxf_PrepQuad(DBfile *dbfile, const char *mesh, const DBoptlist *optlist,
                    const int *dims, int ndims, bool for_mesh);
int db_hxf_PrepUcd(DBfile *dbfile, const char *mesh, const DBoptlist *optlist, int ndims,
                   int nnodes, int nzones, bool for_mesh);
int db_hxf_PrepPointmesh(DBfile *dbfile, const DBoptlist *optlist, int nspace, int nels);
int db_hxf_PrepMulti(DBfile *dbfile, const DBoptlist *optlist);
int db_hxf_PrepCurve(const DBoptlist *optlist);
int db_hxf_PrepZonelist(DBfile *dbfile, const DBoptlist *optlist);

#endif /* BREK_DB_HXF_OPTS_H */
