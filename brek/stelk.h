/*
 * stelk.h -- the Stelk plot-file family: one header, the mesh geometry and a
 * sequence of states, split over the files base, base01, ..., base99,
 * base100, ...  The reader (stelk_family.cpp) opens a family, indexes its
 * states and loads geometry, coordinates and element activity; the variable
 * table and the derived quantities live in stelk_vars.cpp; the driver that
 * shows a family as a read-only Brek file (driver 3) in stelk_driver.cpp.
 *
 * Words are 4 bytes in the reading machine's order: integers 32-bit signed,
 * reals IEEE single.  Every byte size and offset is 64-bit.  A family whose
 * header counts are negative, whose geometry does not fit into its members,
 * or whose connectivity names a node that does not exist is refused at open;
 * a slot that would reach past the end of its state is absent; a state is
 * indexed only when all of its bytes exist.
 */
#ifndef BREK_STELK_H
#define BREK_STELK_H

#include "brek/brek_internal.h"

#include <cstdint>
#include <string>
#include <vector>

enum {
    STEL_HEADER_BYTES = 256,   /* 64 header words */
    STEL_TITLE_LEN = 40,
    STEL_NSLOTS = 69,
    STEL_MEMBERS_MAX = 1000,   /* base .. base999: three digits at most */
    STEL_NSUBDIRS = 7,
    STEL_NMESHES = 5,
    STEL_CHUNK_WORDS = 100000  /* a slot is read and derived in pieces this size */
};

/* One block of a state: where it starts, how many entities, values per
 * entity and the component of an entity's record it stands for. */
struct stel_slot {
    int64_t offset = -1;       /* bytes from the start of the state; -1 absent */
    int64_t count = 0;         /* entities */
    int component = 0;
    int stride = 0;            /* values per entity */
};

struct stel_state {
    int member;
    int64_t offset;            /* in that member */
    float time;
};

struct stel_family {
    /* The member whose descriptor is open (-1 none). */
    int open_member = -1;
    int fd = -1;

    char title[STEL_TITLE_LEN + 1] = {};
    std::string base;
    std::vector<int64_t> member_size;
    int64_t total_size = 0;

    int current_state = -1;
    int current_subdir = -1;
    std::vector<stel_state> states;
    int64_t state_size = 0;    /* S, bytes */
    stel_slot slots[STEL_NSLOTS];

    /* Header fields. */
    int ndim = 0, nnodes = 0, code = 0, nglobal = 0;
    int temp_flag = 0, coord_flag = 0, vel_flag = 0, acc_flag = 0;
    int nsolid = 0, word24 = 0, solid_values = 0;
    int nbeam = 0, word29 = 0, beam_values = 0;
    int nshell = 0, word32 = 0, shell_values = 0;
    int activity_code = 0;

    /* Connectivity, node numbers counted from 0, read and checked at open. */
    std::vector<int> solid_nodes, solid_mat;   /* 8 per solid */
    std::vector<int> shell_nodes, shell_mat;   /* 4 per shell */
    std::vector<int> beam_nodes, beam_mat;     /* 2 per beam */
    std::vector<int> matnos;                   /* materials present, ascending */

    bool geometry_loaded = false;
    int loaded_state = -2;     /* state whose coordinates and activity are loaded */
    std::vector<float> x, y, z;
    float min_extents[3] = {}, max_extents[3] = {};
    /* 1 active, 0 deleted: solids, then beams, then shells. */
    std::vector<int> solid_active, beam_active, shell_active;
    /* External faces of the active solids: 4 nodes each, and the zone (index
     * among the active solids) of each. */
    std::vector<int> face_nodes, face_zone;

    bool activity_in_use() const { return activity_code >= 1000 && activity_code <= 1005; }
};

/* The family reader. */
stel_family *db_stel_open(const char *path);
void stel_close_family(stel_family *family);
/* 0; -1 when a member cannot be opened; -2 when the members end first. */
int stel_read(stel_family *family, int member, int64_t offset, int64_t length, void *dest);
void stel_member_name(const std::string &base, int i, std::string &name);
void stel_layout_state(stel_family *family);
/* 0, or -1 when the data cannot be read (the family is then left as it was
 * before the call where it matters: nothing half loaded is taken as loaded). */
int stel_load_geometry(stel_family *family);
int stel_load_coords(stel_family *family);
int stel_load_activity(stel_family *family);
/* Geometry, then the current state's coordinates and activity when they are
 * not those loaded.  0 or -1. */
int stel_load_current(stel_family *family);

/* Variables. */
extern const char *const stel_subdir_names[STEL_NSUBDIRS];
extern const char *const stel_mesh_names[STEL_NMESHES];

struct stel_var {
    const char *name;
    int group;                 /* 0..6 a subdirectory; 8 code 1; 9 code 200; 10 the end */
    int mesh;                  /* index into stel_mesh_names */
    int zone_centred;
    int slot;
    int derivation;
};
extern const stel_var stel_var_table[];

/* The group a variable of the current directory belongs to (-1 none). */
int stel_current_group(const stel_family *family);
/* The first row of the group with the name, or NULL. */
const stel_var *stel_find_var(int group, const char *name);
bool stel_slot_present(const stel_family *family, int slot);
/* 0 and a new malloc'd array of count floats, or -1. */
int stelk_readvar(stel_family *family, const char *name, float **values, int64_t *count,
                  int *centering, char *meshname, size_t meshname_size);
int stel_read_slot(stel_family *family, int derivation, int slot, float *out);
void stel_derive(const stel_family *family, const float *chunk, int64_t words, int stride,
                 int component, int derivation, float *out, int64_t first);

/* The driver. */
int db_stel_cd(stel_family *family, const char *path);
void stel_pwd(const stel_family *family, char *buffer, size_t size);
void stel_normalize_path(std::string &path);

#endif /* BREK_STELK_H */
