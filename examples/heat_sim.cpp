// kvx_heat_sim NAME [DAEMON_HOST [STEP_MS]]
//
// A small simulation that serves its mesh and variable live: it registers
// as NAME with the RQV daemon (on DAEMON_HOST, "localhost" by default),
// prints "registered NAME" and steps a plate of 4 x 3 zones while the
// engine reads it ("simopen NAME").  The zone variable "temp" of zone
// (i, j) is 10 j + i + cycle, the cycle growing by one every STEP_MS
// milliseconds (100 by default) until the engine pauses the simulation
// ("simpause"; it prints "paused at cycle N") and again after "simcont".
// It uses only the simulation side of the Brek library (brek/rqv_sim.h)
// and ends when the daemon goes away.

#include "brek/rqv_sim.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int NX = 5, NY = 4;              // nodes
const int ZX = NX - 1, ZY = NY - 1;    // zones
const int DEFAULT_STEP_MS = 100;
const int NO_SUCH_OBJECT = 9;          // the error code of an unknown name

struct Plate {
    int cycle = 0;
    float x[NX], y[NY];
    float temp[ZX * ZY];

    Plate()
    {
        for (int i = 0; i < NX; i++)
            x[i] = static_cast<float>(i);
        for (int j = 0; j < NY; j++)
            y[j] = static_cast<float>(j);
        step(0);
    }
    void step(int n)
    {
        cycle = n;
        for (int j = 0; j < ZY; j++)
            for (int i = 0; i < ZX; i++)
                temp[i + ZX * j] = static_cast<float>(10 * j + i + cycle);
    }
};

char mesh_name[] = "mesh", temp_name[] = "temp", kelvin[] = "K";

// The logical shape of an nx by ny array, first index fastest, every
// entry real.
void grid(int nx, int ny, int *dims, int *stride, int *max_index)
{
    dims[0] = nx, dims[1] = ny, dims[2] = 1;
    stride[0] = 1, stride[1] = nx, stride[2] = nx * ny;
    max_index[0] = nx - 1, max_index[1] = ny - 1, max_index[2] = 0;
}

int answer_mesh(rqv_conn *conn, Plate &p)
{
    DBquadmesh m = {};
    m.name = mesh_name;
    m.block_no = -1;   // one mesh, not a block of several
    m.cycle = p.cycle;
    m.time = 0.1f * static_cast<float>(p.cycle);
    m.coordtype = DB_COLLINEAR;
    m.coords[0] = p.x;
    m.coords[1] = p.y;
    m.datatype = DB_FLOAT;
    m.max_extents[0] = static_cast<float>(NX - 1);
    m.max_extents[1] = static_cast<float>(NY - 1);
    m.ndims = m.nspace = 2;
    m.nnodes = NX * NY;
    grid(NX, NY, m.dims, m.stride, m.max_index);
    return rqv_send_object(conn, rqv_encode_quadmesh, &m);
}

int answer_temp(rqv_conn *conn, Plate &p)
{
    void *vals[1] = {p.temp};
    DBquadvar v = {};
    v.name = temp_name;
    v.label = temp_name;
    v.units = kelvin;
    v.cycle = p.cycle;
    v.time = 0.1f * static_cast<float>(p.cycle);
    v.vals = vals;
    v.nvals = 1;
    v.datatype = DB_FLOAT;
    v.nels = ZX * ZY;
    v.ndims = 2;
    grid(ZX, ZY, v.dims, v.stride, v.max_index);
    v.align[0] = v.align[1] = v.align[2] = 0.5f;
    return rqv_send_object(conn, rqv_encode_quadvar, &v);
}

int answer_toc(rqv_conn *conn)
{
    char *names[2] = {mesh_name, temp_name};
    int types[2] = {DB_QUADMESH, DB_QUADVAR};
    rqv_toc toc;
    toc.n = 2;
    toc.names = names;
    toc.types = types;
    return rqv_send_object(conn, rqv_encode_toc, &toc);
}

int answer_int(rqv_conn *conn, int value)
{
    rqv_var v = {};
    v.i = value;
    return rqv_send_object(conn, rqv_encode_var, &v);
}

int answer_text(rqv_conn *conn, const char *text)
{
    rqv_var v = {};
    v.type = v.disc = 3;
    snprintf(v.text, sizeof v.text, "%s", text);
    return rqv_send_object(conn, rqv_encode_var, &v);
}

const char FILEINFO[] = "Korvex example: a heated plate, served live";

// A query about a name: its value (840), the mesh it lies on (841), its
// object type (842), its length in values (843) or in bytes (844).
int answer_variable(rqv_conn *conn, int kind, const std::string &name, const Plate &p)
{
    int type, length, size;
    if (name == mesh_name)
        type = DB_QUADMESH, length = NX * NY, size = sizeof(float);
    else if (name == temp_name)
        type = DB_QUADVAR, length = ZX * ZY, size = sizeof(float);
    else if (name == "_fileinfo")
        type = DB_VARIABLE, length = static_cast<int>(strlen(FILEINFO)), size = 1;
    else if (name == "cycle")
        type = DB_VARIABLE, length = 1, size = sizeof(int);
    else
        return rqv_send_error_reply(conn, NO_SUCH_OBJECT);
    switch (kind) {
    case RQV_KIND_VALUE:
        if (name == "_fileinfo")
            return answer_text(conn, FILEINFO);
        if (name == "cycle")
            return answer_int(conn, p.cycle);
        break;
    case RQV_KIND_MESHNAME:
        if (type == DB_QUADVAR)
            return answer_text(conn, mesh_name);
        break;
    case RQV_KIND_MESHTYPE: return answer_int(conn, type);
    case RQV_KIND_LENGTH: return answer_int(conn, length);
    case RQV_KIND_BYTELENGTH: return answer_int(conn, length * size);
    }
    return rqv_send_error_reply(conn, NO_SUCH_OBJECT);
}

// One request of the reader; false when the reader is done with us.
bool serve(rqv_conn *conn, Plate &p, bool &paused)
{
    int code = 0, kind = 0;
    char text[RQV_TEXT];
    rqv_request_fields(&code, &kind, text, RQV_TEXT - 1);
    std::string name(text, strcspn(text, " "));
    switch (code) {
    case RQV_PAUSE:
        // Told before the reply: a reader that has its reply finds here
        // the cycle it paused us at.
        printf("paused at cycle %d\n", p.cycle);
        fflush(stdout);
        paused = true;
        rqv_send_ok_reply();
        return true;
    case RQV_CONTINUE:
        paused = false;
        rqv_send_ok_reply();
        return true;
    case RQV_CLOSE:
        rqv_send_ok_reply();
        return false;
    case RQV_QUERY: break;
    default:
        rqv_send_error_reply(conn, NO_SUCH_OBJECT);
        return true;
    }
    if (kind == RQV_KIND_TOC)
        answer_toc(conn);
    else if (kind == DB_QUADMESH && name == mesh_name)
        answer_mesh(conn, p);
    else if (kind == DB_QUADVAR && name == temp_name)
        answer_temp(conn, p);
    else if (kind >= RQV_KIND_VALUE && kind <= RQV_KIND_BYTELENGTH)
        answer_variable(conn, kind, name, p);
    else
        rqv_send_error_reply(conn, NO_SUCH_OBJECT);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int step_ms = DEFAULT_STEP_MS;
    if (argc == 4) {
        char *end = nullptr;
        const long ms = strtol(argv[3], &end, 10);
        step_ms = end != argv[3] && *end == '\0' && ms >= 1 && ms <= 60000 ? static_cast<int>(ms) : 0;
    }
    if (argc < 2 || argc > 4 || step_ms == 0) {
        fprintf(stderr, "usage: kvx_heat_sim NAME [DAEMON_HOST [STEP_MS]]\n");
        return 2;
    }
    const char *host = argc >= 3 ? argv[2] : "localhost";
    struct passwd *pw = getpwuid(getuid());
    const char *user = pw ? pw->pw_name : "";
    char *names[2] = {mesh_name, temp_name};
    char *meshes[2] = {mesh_name, mesh_name};
    int codes[2] = {DB_QUADMESH, DB_QUADVAR};
    rqv_sim_objects objects = {2, names, meshes, codes, 0, 0};
    int slot = rqv_sim_connect(host, user, argv[1], &objects);
    if (slot < 0) {
        fprintf(stderr, "kvx_heat_sim: cannot register with the daemon (error %d)\n", rqv_errno);
        return 1;
    }
    printf("registered %s\n", argv[1]);
    fflush(stdout);

    rqv_conn *daemon = &rqv_sim_daemon_sockets[slot];
    rqv_conn *reader = &rqv_sockets[slot];
    Plate plate;
    bool paused = false;
    auto last_step = std::chrono::steady_clock::now();
    for (;;) {
        // The library's wait, not a poll of the sockets: a request may
        // already wait in a stream (the daemon's callback right behind the
        // reply to the registration).
        rqv_conn *conns[2] = {daemon, reader};
        bool ready[2] = {false, false};
        rqv_sim_wait(conns, 2, std::max(1, step_ms / 4), ready);
        if (ready[0]) {
            if (rqv_read_request(daemon) != 0)
                return 0;   // the daemon has gone
            int code = 0, kind = 0;
            char text[RQV_TEXT];
            rqv_request_fields(&code, &kind, text, RQV_TEXT - 1);
            if (code == RQV_CALLBACK) {
                text[strcspn(text, " ")] = '\0';
                rqv_close_connection(reader);
                if (rqv_callback_connect(text, reader) < 0)
                    fprintf(stderr, "kvx_heat_sim: cannot connect back to %s\n", text);
            }
        }
        if (reader->sock >= 0 && ready[1]) {
            if (rqv_read_request(reader) == 0 && !serve(reader, plate, paused))
                rqv_close_connection(reader);
        }
        auto now = std::chrono::steady_clock::now();
        if (now - last_step >= std::chrono::milliseconds(step_ms)) {
            last_step = now;
            if (!paused)
                plate.step(rqv_next_count());
        }
    }
}
