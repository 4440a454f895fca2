// Driver 4: a running simulation read as a file, over the RQV link.
// Nothing is cached: every object, variable and table of contents is asked
// of the simulation when it is asked of the file.  Only what the
// simulation last told a caller of a variable's length and type is kept,
// to hold the read of that variable to it.
//
// A file keeps its connection slot together with the generation of the
// connection it opened, so that a slot freed by a failed exchange and taken
// again by a later open is never reached through the old file.

#include "brek/db_drivers.h"
#include "brek/reader_checks.h"
#include "brek/rqv.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

enum { GENERATION_SHIFT = 8 };

void *handle_of(int slot)
{
    uintptr_t h = (static_cast<uintptr_t>(rqv_sockets[slot].generation) << GENERATION_SHIFT) |
                  static_cast<uintptr_t>(slot);
    return reinterpret_cast<void *>(h);
}

// The file's slot while its own connection is open there, else -1.
int live_slot(DBfile *dbfile)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(dbfile->driver_data);
    int slot = static_cast<int>(h & ((1u << GENERATION_SHIFT) - 1));
    unsigned gen = static_cast<unsigned>(h >> GENERATION_SHIFT);
    if (slot >= RQV_NSLOTS || rqv_sockets[slot].sock < 0 || rqv_sockets[slot].generation != gen)
        return -1;
    return slot;
}

// Closes the file's connection: an answer did not fit the question asked,
// so the answers that follow on the link cannot be trusted to fit theirs.
void drop_link(DBfile *dbfile)
{
    int slot = live_slot(dbfile);
    if (slot >= 0)
        rqv_close_connection(&rqv_sockets[slot]);
    rqv_errno = RQV_E_XDR;
}

// Reports error `code` with the operation's detail; a failure that came
// from a wait running out of time says so.
int report(const char *detail, int code, const char *fname)
{
    if (!rqv_timed_out || !detail)
        return db_ReportError(detail, code, fname);
    rqv_timed_out = false;
    std::string text = std::string(detail) + " (timed out)";
    return db_ReportError(text.c_str(), code, fname);
}

int protocol(const char *detail, const char *fname)
{
    return report(detail, DBE_PROTO, fname);
}

std::string user_name()
{
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : "unknown";
}

// ---------------------------------------------------------------------------
// Slots

int db_rqv_Close(DBfile *dbfile)
{
    static const char fname[] = "db_rqv_Close";
    rqv_timed_out = false;
    int slot = live_slot(dbfile);
    int result = 0;
    if (slot >= 0) {
        rqv_conn *conn = &rqv_sockets[slot];
        XDR *x = &conn->xdrs;
        rqv_request req = {RQV_CLOSE, 4, 0, {0}};
        rqv_reply reply = {0, 0};
        x->x_op = XDR_ENCODE;
        const char *detail = nullptr;
        if (!xdr_rqv_request(x, &req) || !xdrrec_endofrecord(x, 1))
            detail = "error writing close request";
        else if (x->x_op = XDR_DECODE, !rqv_next_record(conn))
            detail = "error skipping record";
        else if (!xdr_rqv_reply(x, &reply))
            detail = "error reading reply";
        rqv_close_connection(conn);
        if (detail) {
            db_FreeFile(dbfile);
            return protocol(detail, fname);
        }
    }
    db_FreeFile(dbfile);
    return result;
}

int run_control(DBfile *dbfile, int code, int tag, const char *fname)
{
    rqv_timed_out = false;
    int slot = live_slot(dbfile);
    if (slot < 0)
        return protocol("connection closed", fname);
    rqv_conn *conn = &rqv_sockets[slot];
    XDR *x = &conn->xdrs;
    rqv_request req = {code, tag, 0, {0}};
    rqv_reply reply = {0, 0};
    x->x_op = XDR_ENCODE;
    if (!xdr_rqv_request(x, &req) || !xdrrec_endofrecord(x, 1)) {
        rqv_close_connection(conn);
        return protocol("Error writing request", fname);
    }
    x->x_op = XDR_DECODE;
    if (!rqv_next_record(conn)) {
        rqv_close_connection(conn);
        return protocol("Error skipping record", fname);
    }
    if (!xdr_rqv_reply(x, &reply)) {
        rqv_close_connection(conn);
        return protocol("Error reading reply", fname);
    }
    if (reply.status != 0)
        return protocol("Received an error reply", fname);
    return 0;
}

int db_rqv_Pause(DBfile *dbfile)
{
    return run_control(dbfile, RQV_PAUSE, 2, "db_rqv_Pause");
}

int db_rqv_Continue(DBfile *dbfile)
{
    return run_control(dbfile, RQV_CONTINUE, 1, "db_rqv_Continue");
}

int db_rqv_GetDir(DBfile *, char *path)
{
    strcpy(path, "/");
    return 0;
}

int db_rqv_SetDir(DBfile *, const char *path)
{
    if (strcmp(path, "/") == 0)
        return 0;
    return db_ReportError(path, DBE_NOTIMP, "db_rqv_SetDir");
}

int db_rqv_SetDirID(DBfile *, int id)
{
    if (id == 1)
        return 0;
    return db_ReportError(nullptr, DBE_NOTIMP, "db_rqv_SetDirID");
}

int db_rqv_Filters(DBfile *, FILE *stream)
{
    fprintf(stream, "RQV Device Driver\n");
    return 0;
}

int db_rqv_NewToc(DBfile *dbfile)
{
    static const char fname[] = "db_rqv_NewToc";
    db_FreeToc(dbfile);
    DBtoc *toc = db_AllocToc();
    if (!toc)
        return -1;
    dbfile->toc = toc;
    rqv_toc *wire = nullptr;
    int slot = live_slot(dbfile);
    if (slot < 0 || rqv_request_object(slot, "toc", RQV_KIND_TOC, rqv_decode_toc, &wire) != 0)
        return protocol("error reading table of contents", fname);
    std::unique_ptr<rqv_toc, void (*)(rqv_toc *)> owned(wire, rqv_free_toc);
    struct List {
        int type;
        char **DBtoc::*names;
        int DBtoc::*count;
    };
    static const List lists[] = {
        {DB_QUADMESH, &DBtoc::qmesh_names, &DBtoc::nqmesh},
        {DB_QUADVAR, &DBtoc::qvar_names, &DBtoc::nqvar},
        {DB_UCDMESH, &DBtoc::ucdmesh_names, &DBtoc::nucdmesh},
        {DB_UCDVAR, &DBtoc::ucdvar_names, &DBtoc::nucdvar},
        {DB_MULTIMESH, &DBtoc::multimesh_names, &DBtoc::nmultimesh},
        {DB_MULTIVAR, &DBtoc::multivar_names, &DBtoc::nmultivar},
        {DB_MULTIMAT, &DBtoc::multimat_names, &DBtoc::nmultimat},
        {DB_MATERIAL, &DBtoc::mat_names, &DBtoc::nmat},
    };
    for (const List &l : lists) {
        std::vector<const char *> names;
        for (int i = 0; i < wire->n; i++)
            if (wire->types[i] == l.type && wire->names[i])
                names.push_back(wire->names[i]);
        if (names.empty())
            continue;
        char **arr = static_cast<char **>(calloc(names.size(), sizeof(char *)));
        if (!arr)
            throw std::bad_alloc();
        toc->*l.names = arr;
        for (const char *n : names) {
            if (!(arr[toc->*l.count] = save_string(n)))
                throw std::bad_alloc();
            toc->*l.count += 1;
        }
    }
    return 0;
}

// One variable query; false after the report of `detail` (error 12).
bool query_var(DBfile *dbfile, const char *name, int kind, rqv_var &v, const char *detail,
               const char *fname)
{
    memset(&v, 0, sizeof v);
    int slot = live_slot(dbfile);
    if (slot < 0 || rqv_request_object(slot, name, kind, rqv_decode_var, &v) != 0) {
        protocol(detail, fname);
        return false;
    }
    return true;
}

// The Brek type and the size in bytes of a value of type word `type`
// (0 int, 1 float, 2 double, 3 text: one character); false for another.
bool value_type(int type, int *brek_type, int *size)
{
    switch (type) {
    case 0: *brek_type = DB_INTEGER, *size = sizeof(int); return true;
    case 1: *brek_type = DB_FLOAT, *size = sizeof(float); return true;
    case 2: *brek_type = DB_DOUBLE, *size = sizeof(double); return true;
    case 3: *brek_type = DB_CHAR, *size = 1; return true;
    default: return false;
    }
}

// What the simulation last announced of a variable to the caller: its
// length, its byte length and its type (-1: not asked).  The caller sizes
// its buffer by them, so a read holds the value to them, not to what the
// simulation says when asked again; each read uses them up.
struct Announced {
    int length = -1, bytes = -1, type = -1;
};
struct SlotAnnouncements {
    unsigned generation = 0;   // of the connection they were made on
    std::map<std::string, Announced> vars;
};
SlotAnnouncements announcements[RQV_NSLOTS];
enum { ANNOUNCED_MAX = 256 };   // variables remembered per connection

Announced &announced(int slot, const char *name)
{
    SlotAnnouncements &a = announcements[slot];
    if (a.generation != rqv_sockets[slot].generation ||
        (a.vars.size() >= ANNOUNCED_MAX && a.vars.find(name) == a.vars.end())) {
        a.vars.clear();
        a.generation = rqv_sockets[slot].generation;
    }
    return a.vars[name];
}

void *db_rqv_GetVar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_rqv_GetVar";
    rqv_var v;
    if (!query_var(dbfile, name, RQV_KIND_VALUE, v, "error reading variable", fname))
        return nullptr;
    void *out = nullptr;
    switch (v.type) {
    case 0: out = malloc(sizeof(int)); if (out) memcpy(out, &v.i, sizeof(int)); break;
    case 1: out = malloc(sizeof(float)); if (out) memcpy(out, &v.f, sizeof(float)); break;
    case 2: out = malloc(sizeof(double)); if (out) memcpy(out, &v.d, sizeof(double)); break;
    case 3: out = save_string(v.text); break;
    default:
        db_ReportError("unknown data type", DBE_NOTIMP, fname);
        return nullptr;
    }
    if (!out)
        throw std::bad_alloc();
    return out;
}

// One query of db_rqv_ReadVar, made by the operation itself: 0, or -1
// after its report.  A reply of status 1 keeps the connection; every other
// failure closes it.
int readvar_exchange(int slot, const char *name, int kind, rqv_var &v, const char *fname)
{
    rqv_conn *conn = &rqv_sockets[slot];
    XDR *x = &conn->xdrs;
    rqv_request req = {RQV_QUERY, 0, kind, {0}};
    strcpy(req.name, name);
    rqv_reply reply = {0, 0};
    memset(&v, 0, sizeof v);
    x->x_op = XDR_ENCODE;
    if (!xdr_rqv_request(x, &req) || !xdrrec_endofrecord(x, 1)) {
        rqv_close_connection(conn);
        return protocol("error writing readvar request", fname);
    }
    x->x_op = XDR_DECODE;
    if (!rqv_next_record(conn)) {
        rqv_close_connection(conn);
        return protocol("error skipping record", fname);
    }
    if (!xdr_rqv_reply(x, &reply)) {
        rqv_close_connection(conn);
        return protocol("error reading reply", fname);
    }
    if (reply.status == 1)
        return db_ReportError("received an error reply", reply.error, fname);
    if (!rqv_decode_var(x, &v)) {
        rqv_close_connection(conn);
        return protocol("error reading var", fname);
    }
    return 0;
}

// The value of a variable, written as the simulation announced it: one
// int, float or double when it announced one value of that size, the text
// when it announced as many characters as bytes, no more than RQV_TEXT_MAX
// and at least as many as the text holds (its terminator follows when
// there is room).  A value unlike its announcement is refused, so the
// caller's buffer, sized by the announcement, is never overrun.
int db_rqv_ReadVar(DBfile *dbfile, const char *name, void *result)
{
    static const char fname[] = "db_rqv_ReadVar";
    rqv_timed_out = false;
    int slot = live_slot(dbfile);
    if (slot < 0)
        return protocol("connection closed", fname);
    if (strlen(name) >= RQV_TEXT)
        return protocol("error writing readvar request", fname);
    Announced a = announced(slot, name);
    announcements[slot].vars.erase(name);
    rqv_var v;
    for (int *count : {&a.length, &a.bytes}) {
        if (*count >= 0)
            continue;
        if (readvar_exchange(slot, name, count == &a.length ? RQV_KIND_LENGTH : RQV_KIND_BYTELENGTH,
                             v, fname) != 0)
            return -1;
        if (v.type != 0) {
            drop_link(dbfile);
            return protocol("integer expected", fname);
        }
        *count = v.i;
    }
    if (readvar_exchange(slot, name, RQV_KIND_VALUE, v, fname) != 0)
        return -1;
    int type, size;
    if (!value_type(v.type, &type, &size))
        return db_ReportError("unknown data type", DBE_NOTIMP, fname);
    bool fits;
    if (type == DB_CHAR)
        fits = a.bytes == a.length && a.length <= RQV_TEXT_MAX &&
               strlen(v.text) <= static_cast<size_t>(a.length);
    else
        fits = a.length == 1 && a.bytes == size;
    if (!fits || (a.type >= 0 && a.type != type))
        return protocol("value unlike its announced type or length", fname);
    switch (v.type) {
    case 0: memcpy(result, &v.i, sizeof(int)); return 0;
    case 1: memcpy(result, &v.f, sizeof(float)); return 0;
    case 2: memcpy(result, &v.d, sizeof(double)); return 0;
    default: {
        size_t n = strlen(v.text);
        memcpy(result, v.text, n < static_cast<size_t>(a.length) ? n + 1 : n);
        return 0;
    }
    }
}

int db_rqv_InqMeshname(DBfile *dbfile, const char *name, char *meshname)
{
    static const char fname[] = "db_rqv_InqMeshname";
    rqv_var v;
    if (!query_var(dbfile, name, RQV_KIND_MESHNAME, v, "error reading meshname", fname))
        return -1;
    if (v.type != 3) {
        drop_link(dbfile);
        return db_ReportError("character expected", DBE_INTERNAL, fname);
    }
    snprintf(meshname, DB_PATH_MAX, "%s", v.text);
    return 0;
}

int db_rqv_InqMeshtype(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_rqv_InqMeshtype";
    rqv_var v;
    if (!query_var(dbfile, name, RQV_KIND_MESHTYPE, v, "error reading mesh type", fname))
        return -1;
    if (v.type != 0) {
        drop_link(dbfile);
        return db_ReportError("integer expected", DBE_INTERNAL, fname);
    }
    return v.i;
}

// The Brek type of a variable's value; -1 after a report.
int db_rqv_GetVarType(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_rqv_GetVarType";
    rqv_var v;
    if (!query_var(dbfile, name, RQV_KIND_VALUE, v, "error reading variable", fname))
        return -1;
    int type, size;
    if (!value_type(v.type, &type, &size))
        return db_ReportError("unknown data type", DBE_NOTIMP, fname);
    int slot = live_slot(dbfile);
    if (slot >= 0)
        announced(slot, name).type = type;
    return type;
}

// A length or byte length (kind) of a variable; -1 after a report.  A
// plain variable (one with a value) announced longer than RQV_TEXT_MAX is
// refused: its value is one number or a text, and a caller would size a
// buffer by the count.  Objects (meshes and their variables) have no value
// and keep their counts.
int integer_query(DBfile *dbfile, const char *name, int kind, const char *fname)
{
    rqv_var v;
    if (!query_var(dbfile, name, kind, v, "error reading variable", fname))
        return -1;
    if (v.type != 0) {
        drop_link(dbfile);
        return protocol("integer expected", fname);
    }
    int count = v.i;
    int slot = live_slot(dbfile);
    if (count > RQV_TEXT_MAX && slot >= 0) {
        rqv_var value;
        memset(&value, 0, sizeof value);
        if (rqv_request_object(slot, name, RQV_KIND_VALUE, rqv_decode_var, &value) == 0)
            return protocol("variable too long", fname);
        if (rqv_sockets[slot].sock < 0)
            return protocol("error reading variable", fname);
    }
    if (slot >= 0) {
        Announced &a = announced(slot, name);
        (kind == RQV_KIND_LENGTH ? a.length : a.bytes) = count;
    }
    return count;
}

int db_rqv_GetVarLength(DBfile *dbfile, const char *name)
{
    return integer_query(dbfile, name, RQV_KIND_LENGTH, "db_rqv_GetVarLength");
}

int db_rqv_GetVarByteLength(DBfile *dbfile, const char *name)
{
    return integer_query(dbfile, name, RQV_KIND_BYTELENGTH, "db_rqv_GetVarByteLength");
}

// Whether the simulation knows the name: it answers the length query of
// every variable and object it has.  An error reply means no; a broken
// exchange is reported.
int db_rqv_InqVarExists(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_rqv_InqVarExists";
    int slot = live_slot(dbfile);
    rqv_var v;
    memset(&v, 0, sizeof v);
    if (slot >= 0 && rqv_request_object(slot, name, RQV_KIND_LENGTH, rqv_decode_var, &v) == 0)
        return 1;
    if (slot < 0 || rqv_sockets[slot].sock < 0)
        protocol("error reading variable", fname);
    return 0;
}

// Live objects are records without components.
int db_rqv_GetComponentType(DBfile *, const char *, const char *)
{
    return DB_NOTYPE;
}

// The fault of the object `name` whose record the last query refused for
// what it holds, as the file readers tell it; empty when it refused none.
std::string refusal_of(const char *name)
{
    if (rqv_refused.component.empty())
        return std::string();
    return rqv_refused.component + " of " + name + ": " + rqv_refused.why;
}

// The name an object record carries; none for the records without one
// (lists and multi-block objects).
const char *carried_name(const DBquadmesh *r) { return r->name; }
const char *carried_name(const DBquadvar *r) { return r->name; }
const char *carried_name(const DBucdmesh *r) { return r->name; }
const char *carried_name(const DBucdvar *r) { return r->name; }
const char *carried_name(const DBmaterial *r) { return r->name; }
const char *carried_name(const void *) { return nullptr; }

// An object getter: the record of the kind, or NULL after error 12, or
// after error 8 with the fault of a record refused for what it holds.  A
// record that names another object than the one asked for is an answer to
// another question: the link is out of step, and is closed.
template <class T>
T *get_object(DBfile *dbfile, const char *name, int kind, rqv_decoder decode,
              const char *detail, const char *fname, void (*release)(T *))
{
    T *record = nullptr;
    int slot = live_slot(dbfile);
    if (slot < 0 || rqv_request_object(slot, name, kind, decode, &record) != 0 || !record) {
        std::string fault = slot >= 0 ? refusal_of(name) : std::string();
        if (!fault.empty())
            db_ReportFault(fault.c_str(), fname);
        else
            protocol(detail, fname);
        return nullptr;
    }
    const char *carried = carried_name(record);
    if (carried && strcmp(carried, name) != 0) {
        release(record);
        drop_link(dbfile);
        protocol(detail, fname);
        return nullptr;
    }
    return record;
}

DBquadmesh *db_rqv_GetQuadmesh(DBfile *f, const char *n)
{
    return get_object<DBquadmesh>(f, n, DB_QUADMESH, rqv_decode_quadmesh,
                                  "error reading quadmesh", "db_rqv_GetQuadmesh", DBFreeQuadmesh);
}

DBquadvar *db_rqv_GetQuadvar(DBfile *f, const char *n)
{
    return get_object<DBquadvar>(f, n, DB_QUADVAR, rqv_decode_quadvar, "error reading quadvar",
                                 "db_rqv_GetQuadvar", DBFreeQuadvar);
}

DBucdvar *db_rqv_GetUcdvar(DBfile *f, const char *n)
{
    return get_object<DBucdvar>(f, n, DB_UCDVAR, rqv_decode_ucdvar, "error reading ucdvar",
                                "db_rqv_GetUcdvar", DBFreeUcdvar);
}

DBmaterial *db_rqv_GetMaterial(DBfile *f, const char *n)
{
    return get_object<DBmaterial>(f, n, DB_MATERIAL, rqv_decode_material,
                                  "error reading material", "db_rqv_GetMaterial", DBFreeMaterial);
}

DBfacelist *db_rqv_GetFacelist(DBfile *f, const char *n)
{
    return get_object<DBfacelist>(f, n, DB_FACELIST, rqv_decode_facelist,
                                  "error reading facelist", "db_rqv_GetFacelist", DBFreeFacelist);
}

DBzonelist *db_rqv_GetZonelist(DBfile *f, const char *n)
{
    return get_object<DBzonelist>(f, n, DB_ZONELIST, rqv_decode_zonelist,
                                  "error reading zone list", "db_rqv_GetZonelist", DBFreeZonelist);
}

DBmultimesh *db_rqv_GetMultimesh(DBfile *f, const char *n)
{
    return get_object<DBmultimesh>(f, n, DB_MULTIMESH, rqv_decode_multimesh,
                                   "error reading multimesh", "db_rqv_GetMultimesh",
                                   DBFreeMultimesh);
}

DBmultivar *db_rqv_GetMultivar(DBfile *f, const char *n)
{
    return get_object<DBmultivar>(f, n, DB_MULTIVAR, rqv_decode_multivar,
                                  "db_rqv_GetMultivar: error reading multivar",
                                  "db_rqv_GetMultivar", DBFreeMultivar);
}

DBmultimat *db_rqv_GetMultimat(DBfile *f, const char *n)
{
    return get_object<DBmultimat>(f, n, DB_MULTIMAT, rqv_decode_multimat,
                                  "db_rqv_GetMultimat: error reading multimat",
                                  "db_rqv_GetMultimat", DBFreeMultimat);
}

DBmultimatspecies *db_rqv_GetMultimatspecies(DBfile *f, const char *n)
{
    return get_object<DBmultimatspecies>(
        f, n, DB_MULTIMATSPECIES, rqv_decode_multimatspecies,
        "db_rqv_GetMultimatspecies: error reading multimatspecies", "db_rqv_GetMultimatspecies",
        DBFreeMultimatspecies);
}

// A public reader called from inside a getter, whose failure is the
// getter's to judge: no report, no unwinding.
template <class T>
T *quietly(T *(*reader)(DBfile *, const char *), DBfile *f, const char *name)
{
    struct Quiet {
        Quiet() { DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr); }
        ~Quiet() { DBSetErrorLevel(DB_REPORT_RESUME, nullptr); }
    } quiet;
    T *r = nullptr;
    db_WithCatchPoint([&] { r = reader(f, name); });
    return r;
}

DBucdmesh *db_rqv_GetUcdmesh(DBfile *f, const char *name)
{
    static const char fname[] = "db_rqv_GetUcdmesh";
    DBucdmesh *raw = get_object<DBucdmesh>(f, name, DB_UCDMESH, rqv_decode_ucdmesh,
                                           "error reading UCD mesh", fname, DBFreeUcdmesh);
    if (!raw)
        return nullptr;
    std::unique_ptr<DBucdmesh, void (*)(DBucdmesh *)> m(raw, DBFreeUcdmesh);
    // A list the simulation does not have is absent; one it sent and that
    // was refused refuses the mesh, and so does a link lost on the way.
    m->faces = quietly(DBGetFacelist, f, name);
    std::string fault = m->faces ? std::string() : refusal_of(name);
    m->zones = quietly(DBGetZonelist, f, name);
    if (!m->zones && fault.empty())
        fault = refusal_of(name);
    if (!fault.empty()) {
        db_ReportFault(fault.c_str(), fname);
        return nullptr;
    }
    if (live_slot(f) < 0) {
        protocol("error reading UCD mesh", fname);
        return nullptr;
    }
    // Node numbers of the lists must name nodes of the mesh.
    const DBzonelist *z = m->zones;
    const DBfacelist *fl = m->faces;
    if ((z && !db_NodesInside(z->nodelist, z->lnodelist, z->origin, m->nnodes)) ||
        (fl && !db_NodesInside(fl->nodelist, fl->lnodelist, fl->origin, m->nnodes))) {
        protocol("error reading UCD mesh", fname);
        return nullptr;
    }
    return m.release();
}

void db_rqv_SetSlots(DBfile *dbfile)
{
    DBfileOps &o = dbfile->ops;
    o.close = db_rqv_Close;
    o.inq_var_exists = db_rqv_InqVarExists;
    o.pause = db_rqv_Pause;
    o.continue_run = db_rqv_Continue;
    o.new_toc = db_rqv_NewToc;
    o.get_component_type = db_rqv_GetComponentType;
    o.get_dir = db_rqv_GetDir;
    o.set_dir = db_rqv_SetDir;
    o.set_dir_id = db_rqv_SetDirID;
    o.read_var = db_rqv_ReadVar;
    o.describe = db_rqv_Filters;
    o.get_material = db_rqv_GetMaterial;
    o.get_multimesh = db_rqv_GetMultimesh;
    o.get_multivar = db_rqv_GetMultivar;
    o.get_multimat = db_rqv_GetMultimat;
    o.get_multimatspecies = db_rqv_GetMultimatspecies;
    o.get_quadmesh = db_rqv_GetQuadmesh;
    o.get_quadvar = db_rqv_GetQuadvar;
    o.get_ucdmesh = db_rqv_GetUcdmesh;
    o.get_ucdvar = db_rqv_GetUcdvar;
    o.get_facelist = db_rqv_GetFacelist;
    o.get_zonelist = db_rqv_GetZonelist;
    o.get_var = db_rqv_GetVar;
    o.get_var_byte_length = db_rqv_GetVarByteLength;
    o.get_var_length = db_rqv_GetVarLength;
    o.get_var_type = db_rqv_GetVarType;
    o.inq_meshname = db_rqv_InqMeshname;
    o.inq_meshtype = db_rqv_InqMeshtype;
}

// One step of the open handshake on the daemon connection: send, skip,
// read the reply.  NULL, or the detail of the failure.
const char *handshake_reply(rqv_conn *daemon, int *reply_error)
{
    XDR *x = &daemon->xdrs;
    if (!xdrrec_endofrecord(x, 1))
        return "error writing connect information";
    x->x_op = XDR_DECODE;
    rqv_reply reply = {0, 0};
    if (!rqv_next_record(daemon))
        return "error skipping record";
    if (!xdr_rqv_reply(x, &reply))
        return "error reading reply";
    if (reply.status == 1) {
        *reply_error = reply.error;
        return "received an error reply";
    }
    return nullptr;
}

}  // namespace

int db_rqv_SlotId(DBfile *dbfile)
{
    if (!dbfile || dbfile->type != DB_RQV)
        return -1;
    return live_slot(dbfile);
}

DBfile *db_rqv_Open(const char *name, int)
{
    static const char fname[] = "db_rqv_Open";
    rqv_timed_out = false;
    int slot = -1;
    for (int i = 0; i < RQV_NSLOTS && slot < 0; i++)
        if (rqv_sockets[i].sock < 0)
            slot = i;
    if (slot < 0) {
        db_ReportError(nullptr, DBE_MSERVER, fname);
        return nullptr;
    }
    std::string user = user_name();
    if (!name || strlen(name) >= RQV_TEXT || user.size() >= RQV_TEXT) {
        db_ReportError("error writing connect information", DBE_PROTO, fname);
        return nullptr;
    }
    struct Daemon {
        rqv_conn conn;
        ~Daemon() { rqv_close_connection(&conn); }
    } daemon;
    if (rqvd_connect("localhost", &daemon.conn) < 0) {
        report("rqvd_connect", DBE_CALLFAIL, fname);
        return nullptr;
    }
    int reply_error = 0;
    auto step_failed = [&](const char *detail) {
        if (!detail)
            return false;
        if (strcmp(detail, "received an error reply") == 0)
            db_ReportError(detail, reply_error, fname);
        else
            protocol(detail, fname);
        return true;
    };
    XDR *x = &daemon.conn.xdrs;
    x->x_op = XDR_ENCODE;
    if (!xdr_rqv_connect_info(x, 1, user.c_str(), name)) {
        db_ReportError("error writing connect information", DBE_PROTO, fname);
        return nullptr;
    }
    if (step_failed(handshake_reply(&daemon.conn, &reply_error)))
        return nullptr;
    int listener = server_listen();
    if (listener < 0) {
        db_ReportError("server_listen", DBE_CALLFAIL, fname);
        return nullptr;
    }
    x->x_op = XDR_ENCODE;
    rqv_request callback = {RQV_CALLBACK, 5, 0, {0}};
    if (!xdr_rqv_request(x, &callback)) {
        close(listener);
        db_ReportError("error writing accept request", DBE_PROTO, fname);
        return nullptr;
    }
    const char *detail = handshake_reply(&daemon.conn, &reply_error);
    if (detail) {
        close(listener);
        step_failed(strcmp(detail, "error writing connect information") == 0
                        ? "error writing accept request"
                        : detail);
        return nullptr;
    }
    rqv_conn *conn = &rqv_sockets[slot];
    if (server_accept(listener, conn) < 0) {
        report("server_accept", DBE_CALLFAIL, fname);
        return nullptr;
    }
    struct Simulation {
        rqv_conn *conn;
        ~Simulation()
        {
            if (conn)
                rqv_close_connection(conn);
        }
    } simulation{conn};
    x->x_op = XDR_ENCODE;
    rqv_request done = {RQV_OPEN_DONE, 4, 0, {0}};
    if (!xdr_rqv_request(x, &done)) {
        db_ReportError("error writing close request", DBE_PROTO, fname);
        return nullptr;
    }
    detail = handshake_reply(&daemon.conn, &reply_error);
    if (detail) {
        step_failed(strcmp(detail, "error writing connect information") == 0
                        ? "error writing close request"
                        : detail);
        return nullptr;
    }
    DBfile *file = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    if (!file || !(file->name = save_string(name))) {
        free(file);
        db_ReportError(nullptr, DBE_NOMEM, fname);
        return nullptr;
    }
    file->type = DB_RQV;
    file->driver_data = handle_of(slot);
    db_rqv_SetSlots(file);
    simulation.conn = nullptr;
    int toc = -1;
    try {
        toc = DBNewToc(file);
    } catch (...) {
        rqv_close_connection(conn);
        db_FreeFile(file);
        throw;
    }
    // A simulation whose table of contents cannot be had is not opened:
    // the file would stand for a connection that reads nothing.
    if (toc != 0) {
        rqv_close_connection(conn);
        db_FreeFile(file);
        return nullptr;
    }
    return file;
}
