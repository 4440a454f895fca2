// Driver 3: a Stelk family as a read-only Brek file.  The top directory
// holds one directory per state; a state holds the mesh "mesh1", the
// material "mat1" and, for structural results, seven subdirectories of
// variables.

#include "brek/db_drivers.h"
#include "brek/reader_checks.h"
#include "brek/stelk.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Serves an open family through the operation table of a DBfile. db_stel_Open creates the family
// and the file object, installs the handlers and builds the first table of contents; the handlers
// then find the family again through driver_data. What a handler answers depends on the current
// state and subdirectory, which db_stel_cd alone changes here and which are both -1 at the top.
// Mesh, material and variable requests first bring that state into the family, then copy what they
// need into heap objects that belong to the caller. Elements are numbered solids, shells, beams in
// these objects, counting just the active ones.
enum { VALUE_ROOM = STEL_TITLE_LEN + 1 };

// Handed out as the value of "_korvexinfo". sizeof counts the terminating zero, so its length is
// 32, which has to stay within VALUE_ROOM for db_stel_GetVar.
const char korvexinfo[] = "filled-boundary mat1;mesh mesh1";

// One counter for materials, meshes and variables of all open families, so an id is not tied to a
// file. The first id given out is 1.
int next_id = 0;

int stel_next_id()
{
    return ++next_id;
}

// Valid between the assignment of driver_data in db_stel_Open and its clearing in db_stel_Close.
stel_family *family_of(DBfile *dbfile)
{
    return static_cast<stel_family *>(dbfile->driver_data);
}

// Decides the digits in a state name for the whole family. With 99 states the eighth is state07,
// with 100 it is state007, although the highest number, 99, would still fit two digits.
bool many_states(const stel_family *f)
{
    return f->states.size() > 99;
}

// Only output depends on the padding: db_stel_cd reads the digits as a number, so state7 and
// state007 lead to the same state. Numbers from 1000 on simply get wider.
std::string state_name(const stel_family *f, int state)
{
    char buf[32];
    snprintf(buf, sizeof buf, many_states(f) ? "state%03d" : "state%02d", state);
    return buf;
}

// Turns a null from save_string into an exception, so callers can store the result unchecked.
char *new_string(const std::string &s)
{
    char *p = save_string(s.c_str());
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Zero-filled memory to be released with free. At least one element is requested even for n = 0,
// so a null can only mean that memory ran out, and an empty list still gets a valid pointer.
template <class T>
T *new_array(size_t n)
{
    T *p = static_cast<T *>(calloc(n ? n : 1, sizeof(T)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The copy is skipped for n = 0, because data() of an empty vector may be null and memcpy must not
// be given that.
template <class T>
T *copy_array(const T *src, size_t n)
{
    T *p = new_array<T>(n);
    if (n)
        memcpy(p, src, n * sizeof(T));
    return p;
}

// Both the list and its strings are separate heap blocks. An empty list is a non-null pointer too,
// so readers must go by the count stored beside it.
char **name_list(const std::vector<std::string> &names)
{
    char **list = new_array<char *>(names.size());
    for (size_t i = 0; i < names.size(); i++)
        list[i] = new_string(names[i]);
    return list;
}

// Where meshes and the material are: a state directory, or the top of a
// family without states.  Reports 10 or 9 under fname otherwise.
bool at_mesh_level(const stel_family *f, const char *fname)
{
    // In a family that has states, the top directory holds nothing but state directories, so a
    // state must be chosen first. Without states the top itself counts as mesh level.
    if (f->current_state < 0 && !f->states.empty()) {
        db_ReportError(nullptr, DBE_STELKSTATE, fname);
        return false;
    }
    if (f->current_subdir >= 0) {
        db_ReportError(nullptr, DBE_NOTFOUND, fname);
        return false;
    }
    return true;
}

// The error names stel_load_geometry because a geometry failure is the one case in which
// stel_load_current returns nonzero.
bool load(stel_family *f, const char *fname)
{
    if (stel_load_current(f) != 0) {
        db_ReportError("stel_load_geometry", DBE_CALLFAIL, fname);
        return false;
    }
    return true;
}

// Outside a state the time is 0. The index needs no check here, since db_stel_cd accepts only
// numbers below states.size().
float current_time(const stel_family *f)
{
    return f->current_state >= 0 ? f->states[static_cast<size_t>(f->current_state)].time : 0.0f;
}

// The index returned, 0 to 4, is the one that selection_of and the mesh field of the variable
// table use; -1 means no such mesh.
int find_mesh(const char *name)
{
    for (int i = 0; i < STEL_NMESHES; i++)
        if (strcmp(name, stel_mesh_names[i]) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Slots

int db_stel_Close(DBfile *dbfile)
{
    // The family goes first, while driver_data still points to it; the pointer is cleared before
    // the file object is freed.
    stel_close_family(family_of(dbfile));
    dbfile->driver_data = nullptr;
    db_FreeFile(dbfile);
    return 0;
}

// The position in the list is the code that db_stel_ReadVar and value_length switch on, and
// db_stel_GetVarByteLength relies on the numeric values being 0 to 2. Reordering or extending the
// list means changing those and the loop bound together.
int named_value(const char *name)
{
    static const char *const names[] = {"time", "cycle", "noreg", "_fileinfo", "_korvexinfo"};
    for (int i = 0; i < 5; i++)
        if (strcmp(name, names[i]) == 0)
            return i;
    return -1;
}

// Knows only the five built-in values. Result variables are not looked up here;
// db_stel_InqMeshtype recognises those.
int db_stel_InqVarExists(DBfile *, const char *name)
{
    return named_value(name) >= 0;
}

// Builds the contents of the current directory from scratch, so it has to run again after each
// change of directory, as db_stel_SetDir does.
int db_stel_NewToc(DBfile *dbfile)
{
    stel_family *f = family_of(dbfile);
    db_FreeToc(dbfile);
    DBtoc *toc = db_AllocToc();
    if (!toc)
        return -1;
    // Attached before it is filled, so that an exception from the lists below leaves it reachable
    // through the file.
    dbfile->toc = toc;
    std::vector<std::string> meshes, mats, dirs, vars;
    // Lists the rows of one group, leaving out variables whose block stel_layout_state found
    // absent. The row with group 10 ends the table.
    auto group_rows = [&](int group) {
        for (const stel_var *v = stel_var_table; v->group != 10; v++)
            if (v->group == group && stel_slot_present(f, v->slot))
                vars.push_back(v->name);
    };
    if (f->current_state < 0) {
        if (f->states.empty()) {
            meshes.push_back("mesh1");
            mats.push_back("mat1");
        } else {
            for (int i = 0; i < static_cast<int>(f->states.size()); i++)
                dirs.push_back(state_name(f, i));
        }
    } else if (f->current_subdir < 0) {
        meshes.push_back("mesh1");
        mats.push_back("mat1");
        // Results of code 1 and 200 sit directly in the state directory. The other codes show the
        // subdirectories instead, including those that turn out to have no variables.
        if (f->code == 1 || f->code == 200)
            group_rows(stel_current_group(f));
        else
            dirs.assign(stel_subdir_names, stel_subdir_names + STEL_NSUBDIRS);
    } else {
        group_rows(f->current_subdir);
    }
    toc->ucdmesh_names = name_list(meshes);
    toc->nucdmesh = static_cast<int>(meshes.size());
    toc->mat_names = name_list(mats);
    toc->nmat = static_cast<int>(mats.size());
    toc->dir_names = name_list(dirs);
    toc->ndir = static_cast<int>(dirs.size());
    toc->ucdvar_names = name_list(vars);
    toc->nucdvar = static_cast<int>(vars.size());
    return 0;
}

// Answers for the material only. The material numbers were collected when the family was opened,
// so no state is loaded; the array returned belongs to the caller.
void *db_stel_GetComponent(DBfile *dbfile, const char *obj, const char *comp)
{
    static const char fname[] = "db_stel_GetComponent";
    stel_family *f = family_of(dbfile);
    if (!at_mesh_level(f, fname))
        return nullptr;
    if (strcmp(obj, "mat1") != 0) {
        db_ReportError("obj_name!=\"mat1\"", DBE_NOTIMP, fname);
        return nullptr;
    }
    if (strcmp(comp, "nmat") == 0) {
        int *n = new_array<int>(1);
        *n = static_cast<int>(f->matnos.size());
        return n;
    }
    if (strcmp(comp, "matnos") == 0)
        return copy_array(f->matnos.data(), f->matnos.size());
    db_ReportError("comp_name!=\"nmat\" or comp_name!=\"matnos\"", DBE_NOTIMP, fname);
    return nullptr;
}

int db_stel_GetDir(DBfile *dbfile, char *path)
{
    // The caller's buffer must hold DB_PATH_MAX bytes.
    stel_pwd(family_of(dbfile), path, DB_PATH_MAX);
    return 0;
}

int db_stel_SetDir(DBfile *dbfile, const char *path)
{
    // A refused path leaves both the position and the present table of contents as they were. Only
    // after a successful move is the old table dropped and a new one built.
    if (db_stel_cd(family_of(dbfile), path) != 0)
        return db_ReportError("db_stel_cd", DBE_CALLFAIL, "db_stel_SetDir");
    db_FreeToc(dbfile);
    return DBNewToc(dbfile);
}

// Copies the value without knowing the room at result; the caller must provide as many bytes as
// db_stel_GetVarByteLength reports.
int db_stel_ReadVar(DBfile *dbfile, const char *name, void *result)
{
    stel_family *f = family_of(dbfile);
    switch (named_value(name)) {
    case 0: {
        float t = current_time(f);
        memcpy(result, &t, sizeof t);
        return 0;
    }
    case 1:
        // The cycle is the index of the current state, thus -1 outside any state.
        memcpy(result, &f->current_state, sizeof(int));
        return 0;
    case 2: {
        int n = static_cast<int>(f->matnos.size());
        memcpy(result, &n, sizeof n);
        return 0;
    }
    case 3:
        memcpy(result, f->title, strlen(f->title) + 1);
        return 0;
    case 4:
        memcpy(result, korvexinfo, sizeof korvexinfo);
        return 0;
    default:
        return db_ReportError(name, DBE_NOTIMP, "db_stel_ReadVar");
    }
}

// Length in elements: 1 for the numbers, and for the texts the characters plus the terminating
// zero, so a title of 10 characters gives 11. For an unknown name the result of db_ReportError is
// passed on.
int value_length(DBfile *dbfile, const char *name, const char *fname)
{
    switch (named_value(name)) {
    case 0: case 1: case 2:
        return 1;
    case 3:
        return static_cast<int>(strlen(family_of(dbfile)->title)) + 1;
    case 4:
        return static_cast<int>(sizeof korvexinfo);
    default:
        return db_ReportError(name, DBE_NOTIMP, fname);
    }
}

int db_stel_GetVarLength(DBfile *dbfile, const char *name)
{
    return value_length(dbfile, name, "db_stel_GetVarLength");
}

int db_stel_GetVarByteLength(DBfile *dbfile, const char *name)
{
    int n = value_length(dbfile, name, "db_stel_GetVarByteLength");
    int k = named_value(name);
    // The name is asked for again because a length of 1 does not show the type: an empty title
    // also has length 1 but takes one byte, while a number takes 4.
    return k >= 0 && k <= 2 ? 4 : n;
}

void *db_stel_GetVar(DBfile *dbfile, const char *name)
{
    // The longest value is a full title, 40 characters and the zero, which is exactly VALUE_ROOM.
    // The buffer is freed on failure and passes to the caller on success.
    std::unique_ptr<char, decltype(&free)> buf(new_array<char>(VALUE_ROOM), free);
    if (DBReadVar(dbfile, name, buf.get()) < 0) {
        db_ReportError("DBReadVar", DBE_CALLFAIL, "db_stel_GetVar");
        return nullptr;
    }
    return buf.release();
}

int db_stel_Filters(DBfile *, FILE *stream)
{
    fprintf(stream, "Stelk Device Driver\n");
    return 0;
}

// Gives one material number per active element, in the order in which db_stel_GetUcdmesh numbers
// the zones of a mesh with all three kinds. The two loops must stay in step, or materials land on
// the wrong zones.
DBmaterial *db_stel_GetMaterial(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_stel_GetMaterial";
    stel_family *f = family_of(dbfile);
    if (!at_mesh_level(f, fname) || !load(f, fname))
        return nullptr;
    // The guard frees the half-filled object when one of the allocations below throws.
    std::unique_ptr<DBmaterial, decltype(&DBFreeMaterial)> m(DBAllocMaterial(), DBFreeMaterial);
    if (!m)
        throw std::bad_alloc();
    std::vector<int> list;
    for (size_t i = 0; i < f->solid_mat.size(); i++)
        if (f->solid_active[i])
            list.push_back(f->solid_mat[i]);
    for (size_t i = 0; i < f->shell_mat.size(); i++)
        if (f->shell_active[i])
            list.push_back(f->shell_mat[i]);
    for (size_t i = 0; i < f->beam_mat.size(); i++)
        if (f->beam_active[i])
            list.push_back(f->beam_mat[i]);
    m->id = stel_next_id();
    m->name = new_string(name);
    m->ndims = f->ndim;
    m->origin = 0;
    // The list is described as one-dimensional: 10 solids with 2 deleted and 4 active shells give
    // dims 12, 1, 1.
    m->dims[0] = static_cast<int>(list.size());
    m->dims[1] = m->dims[2] = 1;
    m->major_order = 1;
    m->stride[0] = m->stride[1] = m->stride[2] = 1;
    // Counts the materials of the whole connectivity, so a material stays listed even when all its
    // elements are deleted in this state.
    m->nmat = static_cast<int>(f->matnos.size());
    m->matnos = copy_array(f->matnos.data(), f->matnos.size());
    m->matlist = copy_array(list.data(), list.size());
    // No mixed entries exist, as each element carries a single material number.
    m->mixlen = 0;
    m->datatype = DB_FLOAT;
    return m.release();
}

// The active elements of the kinds a mesh selects.
struct Selection {
    bool solids, shells, beams;
};

// Translates the index from find_mesh. Negative values are refused before the call, so the default
// case stands for index 4, the beams alone.
Selection selection_of(int mesh)
{
    switch (mesh) {
    case 0: return {true, true, true};
    case 1: return {true, true, false};
    case 2: return {true, false, false};
    case 3: return {false, true, false};
    default: return {false, false, true};
    }
}

// Writes each active element as a zone of eight nodes, whatever its kind, so that a single shape
// describes the zone list. Faces are gathered along the way: quads from solids and shells,
// two-node lines from beams.
DBucdmesh *db_stel_GetUcdmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_stel_GetUcdmesh";
    stel_family *f = family_of(dbfile);
    if (!at_mesh_level(f, fname))
        return nullptr;
    // The name is checked before loading, so a wrong name costs no file access.
    int mesh = find_mesh(name);
    if (mesh < 0) {
        db_ReportError("imesh", DBE_NOTFOUND, fname);
        return nullptr;
    }
    if (!load(f, fname))
        return nullptr;
    Selection sel = selection_of(mesh);
    std::unique_ptr<DBucdmesh, decltype(&DBFreeUcdmesh)> um(DBAllocUcdmesh(), DBFreeUcdmesh);
    if (!um)
        throw std::bad_alloc();
    um->id = stel_next_id();
    um->block_no = 1;
    um->name = new_string(name);
    um->cycle = f->current_state;
    um->time = current_time(f);
    um->coord_sys = 120;
    for (int a = 0; a < 3; a++) {
        um->units[a] = new_string("cm");
        um->labels[a] = new_string(a == 0 ? "x" : a == 1 ? "y" : "z");
        um->min_extents[a] = f->min_extents[a];
        um->max_extents[a] = f->max_extents[a];
    }
    size_t nn = static_cast<size_t>(f->nnodes);
    // All nodes are copied whichever kinds are selected, so node numbers in the zone and face
    // lists need no renumbering.
    um->coords[0] = copy_array(f->x.data(), nn);
    um->coords[1] = copy_array(f->y.data(), nn);
    um->coords[2] = copy_array(f->z.data(), nn);
    um->datatype = DB_FLOAT;
    um->ndims = 3;
    um->nnodes = f->nnodes;
    um->origin = 0;

    std::vector<int> zone_nodes, faces, face_zone;
    // Kept apart from the quads, because a face list with two shapes must hold all faces of the
    // first shape before those of the second.
    std::vector<int> beam_faces, beam_zone;
    int nzones = 0;
    if (sel.solids) {
        for (size_t i = 0; i < f->solid_active.size(); i++)
            if (f->solid_active[i]) {
                zone_nodes.insert(zone_nodes.end(), &f->solid_nodes[8 * i], &f->solid_nodes[8 * i] + 8);
                nzones++;
            }
        // These faces carry indices among the active solids. They serve as zone numbers unchanged
        // only because the solids are added first, starting at zone 0.
        faces = f->face_nodes;
        face_zone = f->face_zone;
    }
    if (sel.shells)
        for (size_t i = 0; i < f->shell_active.size(); i++)
            if (f->shell_active[i]) {
                const int *n = &f->shell_nodes[4 * i];
                // The four nodes are written twice to fill eight places: a b c d a b c d.
                for (int rep = 0; rep < 2; rep++)
                    zone_nodes.insert(zone_nodes.end(), n, n + 4);
                faces.insert(faces.end(), n, n + 4);
                // A shell is its own face. nzones++ gives the face the number of the zone just
                // written and then moves on: after 10 active solids the first active shell is zone
                // 10.
                face_zone.push_back(nzones++);
            }
    if (sel.beams)
        for (size_t i = 0; i < f->beam_active.size(); i++)
            if (f->beam_active[i]) {
                const int *n = &f->beam_nodes[2 * i];
                // The two nodes are repeated four times to fill eight places: a b a b a b a b.
                for (int rep = 0; rep < 4; rep++)
                    zone_nodes.insert(zone_nodes.end(), n, n + 2);
                beam_faces.insert(beam_faces.end(), n, n + 2);
                beam_zone.push_back(nzones++);
            }

    DBzonelist *zl = DBAllocZonelist();
    if (!zl)
        throw std::bad_alloc();
    // Given to the mesh at once, so that um owns it if an allocation further down throws.
    um->zones = zl;
    zl->ndims = f->ndim;
    zl->nzones = nzones;
    zl->nshapes = 1;
    zl->shapecnt = new_array<int>(1);
    zl->shapesize = new_array<int>(1);
    zl->shapecnt[0] = nzones;
    zl->shapesize[0] = 8;
    zl->nodelist = copy_array(zone_nodes.data(), zone_nodes.size());
    zl->lnodelist = 8 * nzones;
    zl->origin = 0;
    zl->min_index = 0;
    // With no active element selected this is -1 and the node list is empty.
    zl->max_index = nzones - 1;

    DBfacelist *fl = DBAllocFacelist();
    if (!fl)
        throw std::bad_alloc();
    um->faces = fl;
    int quads = static_cast<int>(face_zone.size()), lines = static_cast<int>(beam_zone.size());
    fl->ndims = f->ndim;
    fl->origin = 0;
    // The zone lists have one entry per face, so their sizes are the face counts. For example 30
    // quads and 5 lines make 35 faces and 4 * 30 + 2 * 5 = 130 node entries.
    fl->nfaces = quads + lines;
    std::vector<int> all_nodes = faces;
    all_nodes.insert(all_nodes.end(), beam_faces.begin(), beam_faces.end());
    std::vector<int> all_zones = face_zone;
    all_zones.insert(all_zones.end(), beam_zone.begin(), beam_zone.end());
    fl->nodelist = copy_array(all_nodes.data(), all_nodes.size());
    fl->lnodelist = static_cast<int>(all_nodes.size());
    fl->zoneno = copy_array(all_zones.data(), all_zones.size());
    fl->nshapes = lines > 0 ? 2 : 1;
    // Room for two shapes is taken in either case; without beams the second entry stays zero and
    // nshapes is 1.
    fl->shapecnt = new_array<int>(2);
    fl->shapesize = new_array<int>(2);
    fl->shapecnt[0] = quads;
    fl->shapesize[0] = 4;
    if (lines > 0) {
        fl->shapecnt[1] = lines;
        fl->shapesize[1] = 2;
    }
    fl->ntypes = 0;
    return um.release();
}

// Loads the state, lets stelk_readvar produce the values, then removes those of deleted elements
// so that the array matches the zones of its mesh.
DBucdvar *db_stel_GetUcdvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_stel_GetUcdvar";
    stel_family *f = family_of(dbfile);
    if (f->current_state < 0) {
        db_ReportError(nullptr, DBE_STELKSTATE, fname);
        return nullptr;
    }
    if (f->code != 1 && f->code != 200 && f->current_subdir < 0) {
        db_ReportError(nullptr, DBE_NOTFOUND, fname);
        return nullptr;
    }
    // Must come before the values are filtered, since the activity arrays used below belong to
    // whichever state was loaded last.
    if (!load(f, fname))
        return nullptr;
    float *raw = nullptr;
    int64_t count = 0;
    int zone = 0;
    char meshname[32];
    if (stelk_readvar(f, name, &raw, &count, &zone, meshname, sizeof meshname) != 0) {
        db_ReportError("stelk_readvar", DBE_CALLFAIL, fname);
        return nullptr;
    }
    // Takes over the block from stelk_readvar so that it is freed if something below throws. raw
    // goes on pointing into it.
    std::unique_ptr<float, decltype(&free)> values(raw, free);
    // Deleted elements have no zones on the meshes that leave them out.
    if (zone && f->activity_in_use()) {
        int mesh = find_mesh(meshname);
        size_t kept = 0;
        size_t ns = static_cast<size_t>(f->nsolid);
        // Filters in place, which works because kept does not pass i. With 3 solids, the second
        // deleted, and 2 active shells, a b c d e becomes a c d e and count 4. An array of another
        // length is left alone.
        if (mesh == 1 && count == int64_t(f->nsolid) + f->nshell) {
            for (size_t i = 0; i < ns; i++)
                if (f->solid_active[i])
                    raw[kept++] = raw[i];
            // The shell values begin after those of all solids, deleted ones included, hence the
            // offset ns rather than kept.
            for (size_t i = 0; i < f->shell_active.size(); i++)
                if (f->shell_active[i])
                    raw[kept++] = raw[ns + i];
            count = static_cast<int64_t>(kept);
        } else if (mesh == 3 && count == f->nshell) {
            for (size_t i = 0; i < f->shell_active.size(); i++)
                if (f->shell_active[i])
                    raw[kept++] = raw[i];
            count = static_cast<int64_t>(kept);
        }
    }
    std::unique_ptr<DBucdvar, decltype(&DBFreeUcdvar)> uv(DBAllocUcdvar(), DBFreeUcdvar);
    if (!uv)
        throw std::bad_alloc();
    uv->id = stel_next_id();
    uv->meshid = stel_next_id();
    uv->name = new_string(name);
    uv->cycle = f->current_state;
    uv->time = current_time(f);
    uv->vals = new_array<void *>(1);
    // Released only after the pointer array exists; the other order would lose the values if that
    // allocation threw.
    uv->vals[0] = values.release();
    uv->nvals = 1;
    uv->nels = static_cast<int>(count);
    uv->datatype = DB_FLOAT;
    uv->ndims = 3;
    uv->origin = 0;
    uv->centering = zone ? DB_ZONECENT : DB_NODECENT;
    return uv.release();
}

int db_stel_InqMeshname(DBfile *dbfile, const char *name, char *meshname)
{
    static const char fname[] = "db_stel_InqMeshname";
    stel_family *f = family_of(dbfile);
    if (f->current_state < 0) {
        if (!f->states.empty())
            return db_ReportError(nullptr, DBE_STELKSTATE, fname);
        if (strcmp(name, "mat1") == 0) {
            strcpy(meshname, "mesh1");
            return 0;
        }
        return db_ReportError(name, DBE_NOTFOUND, fname);
    }
    // Mesh names are returned as absolute paths, for example /state02/mesh1, so they hold in a
    // subdirectory as well. The caller's buffer must take DB_PATH_MAX bytes.
    std::string dir = "/" + state_name(f, f->current_state) + "/";
    if (f->current_subdir < 0 && strcmp(name, "mat1") == 0) {
        snprintf(meshname, DB_PATH_MAX, "%smesh1", dir.c_str());
        return 0;
    }
    // The table alone decides here; whether the variable's block is present in this family is not
    // asked.
    if (const stel_var *v = stel_find_var(stel_current_group(f), name)) {
        snprintf(meshname, DB_PATH_MAX, "%s%s", dir.c_str(), stel_mesh_names[v->mesh]);
        return 0;
    }
    return db_ReportError(name, DBE_NOTFOUND, fname);
}

int db_stel_InqMeshtype(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_stel_InqMeshtype";
    stel_family *f = family_of(dbfile);
    if (f->current_state < 0) {
        if (!f->states.empty())
            return db_ReportError(nullptr, DBE_STELKSTATE, fname);
        if (strcmp(name, "mat1") == 0)
            return DB_MATERIAL;
        if (strcmp(name, "mesh1") == 0)
            return DB_UCDMESH;
        return db_ReportError(name, DBE_NOTFOUND, fname);
    }
    if (f->current_subdir < 0 && strcmp(name, "mat1") == 0)
        return DB_MATERIAL;
    // All the names in stel_mesh_names are accepted at this level, though the table of contents
    // lists only mesh1.
    if (f->current_subdir < 0 && find_mesh(name) >= 0)
        return DB_UCDMESH;
    if (stel_find_var(stel_current_group(f), name))
        return DB_UCDVAR;
    return db_ReportError(name, DBE_NOTFOUND, fname);
}

// Entries not assigned here keep the zero that calloc gave them in db_stel_Open.
void db_stel_SetSlots(DBfile *dbfile)
{
    DBfileOps &ops = dbfile->ops;
    ops.close = db_stel_Close;
    ops.inq_var_exists = db_stel_InqVarExists;
    ops.new_toc = db_stel_NewToc;
    ops.get_component = db_stel_GetComponent;
    ops.get_dir = db_stel_GetDir;
    ops.set_dir = db_stel_SetDir;
    ops.read_var = db_stel_ReadVar;
    ops.describe = db_stel_Filters;
    ops.get_material = db_stel_GetMaterial;
    ops.get_ucdmesh = db_stel_GetUcdmesh;
    ops.get_ucdvar = db_stel_GetUcdvar;
    ops.get_var = db_stel_GetVar;
    ops.get_var_byte_length = db_stel_GetVarByteLength;
    ops.get_var_length = db_stel_GetVarLength;
    ops.inq_meshname = db_stel_InqMeshname;
    ops.inq_meshtype = db_stel_InqMeshtype;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

void stel_normalize_path(std::string &path)
{
    // Folds each run of slashes into one and resolves "..": /state01/../state02 becomes /state02.
    // A ".." above the top stays at the top.
    std::string out;
    size_t n = path.size();
    for (size_t i = 0; i < n;) {
        if (path[i] != '/') {
            out += path[i++];
            continue;
        }
        while (i < n && path[i] == '/')
            i++;
        // ".." counts only as a whole component after a slash, so a name such as ..x is kept as it
        // is.
        if (i + 1 < n + 0 && path[i] == '.' && path[i + 1] == '.' &&
            (i + 2 == n || path[i + 2] == '/')) {
            // The slash before ".." has not been written yet, so the last slash in out is the one
            // that starts the component to remove.
            size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
            i += 2;
            continue;
        }
        out += '/';
    }
    if (out.empty())
        out = "/";
    path = out;
}

void stel_pwd(const stel_family *f, char *buffer, size_t size)
{
    if (f->current_state < 0)
        snprintf(buffer, size, "/");
    else if (f->current_subdir < 0)
        snprintf(buffer, size, "/%s", state_name(f, f->current_state).c_str());
    else
        snprintf(buffer, size, "/%s/%s", state_name(f, f->current_state).c_str(),
                 stel_subdir_names[f->current_subdir]);
}

int db_stel_cd(stel_family *f, const char *path)
{
    std::string p;
    if (path[0] == '/') {
        p = path;
    } else {
        char cwd[DB_PATH_MAX];
        stel_pwd(f, cwd, sizeof cwd);
        // At the top this gives a double slash, as in //state01, which the normalising step folds.
        p = std::string(cwd) + "/" + path;
    }
    stel_normalize_path(p);
    if (p == "/") {
        f->current_state = -1;
        f->current_subdir = -1;
        return 0;
    }
    const char *s = p.c_str();
    if (strncmp(s, "/state", 6) != 0 || s[6] < '0' || s[6] > '9')
        return -1;
    const char *d = s + 6;
    long n = 0;
    // Checking the bound at each digit also keeps n from overflowing on long input. With 12
    // states, state07 gives 7 and state12 is refused; without states any number is.
    while (*d >= '0' && *d <= '9') {
        n = n * 10 + (*d - '0');
        if (n >= static_cast<long>(f->states.size()))
            return -1;
        d++;
    }
    int subdir = -1;
    if (*d != '\0') {
        // Only codes 2 and 6 have subdirectories, and nothing but a slash may follow the digits.
        if ((f->code != 2 && f->code != 6) || *d != '/')
            return -1;
        for (int i = 0; i < STEL_NSUBDIRS; i++)
            if (strcmp(d + 1, stel_subdir_names[i]) == 0)
                subdir = i;
        if (subdir < 0)
            return -1;
    }
    // The position changes only here, after all checks, so a refused path leaves it untouched.
    f->current_state = static_cast<int>(n);
    f->current_subdir = subdir;
    return 0;
}

// ---------------------------------------------------------------------------
// Open

DBfile *db_stel_Open(const char *name, int)
{
    static const char fname[] = "db_stel_Open";
    if (!db_PathReadable(name, fname))
        return nullptr;
    stel_family *family = db_stel_open(name);
    if (!family) {
        db_ReportError("db_stel_open", DBE_CALLFAIL, fname);
        return nullptr;
    }
    // Frees the file object and the family on each way out, exceptions included, until both
    // pointers are cleared at the end.
    struct Owner {
        stel_family *family;
        DBfile *file = nullptr;
        ~Owner()
        {
            if (file)
                db_FreeFile(file);
            stel_close_family(family);
        }
    } owner{family};
    owner.file = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    if (!owner.file)
        throw std::bad_alloc();
    owner.file->name = new_string(name);
    owner.file->type = DB_STELK;
    db_stel_SetSlots(owner.file);
    // Has to be set before DBNewToc, because building the contents reads the family through it.
    owner.file->driver_data = family;
    if (DBNewToc(owner.file) < 0)
        return nullptr;
    DBfile *file = owner.file;
    owner.file = nullptr;
    owner.family = nullptr;
    return file;
}
