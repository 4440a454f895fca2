// The control connection to the RQV daemon, which the front end keeps to
// learn which simulations run and which of them has news.

#include "brek/rqv.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Keeps one link to the daemon on localhost in a single global, whose negative sock means closed.
// Opening it sends the user's name, checks the reply and fetches a first list of simulations and
// their objects. After that the list, the next incoming request and the simulation id are each
// read over the same link, which must be open. An answer that can't be decoded closes the link, as
// the position in the stream is then unknown.
rqv_conn rqv_control;

namespace {

int fail(int code)
{
    rqv_errno = code;
    return -1;
}

int broken()
{
    rqv_close_connection(&rqv_control);
    return fail(rqv_timed_out ? RQV_E_TIMEOUT : RQV_E_XDR);
}

// int<> of at least `need` entries.
bool counted_ints(XDR *x, int *&p, long need)
{
    // p takes the array even when it is too short, so that the caller's cleanup frees it.
    u_int n = 0;
    void *raw = nullptr;
    bool ok = rqv_read_array(x, &raw, &n, RQV_ARRAY_MAX, sizeof(int),
                             reinterpret_cast<xdrproc_t>(xdr_int));
    p = static_cast<int *>(raw);
    return ok && static_cast<long>(n) >= need;
}

// n names from a char<> of 64-character fields.
bool counted_names(XDR *x, char **&names, long n)
{
    u_int len = 0;
    void *raw = nullptr;
    if (!rqv_read_array(x, &raw, &len, static_cast<u_int>(RQV_NAMES_MAX) * RQV_FIELD, 1,
                        reinterpret_cast<xdrproc_t>(xdr_char)))
        return false;
    std::unique_ptr<char, decltype(&free)> owned(static_cast<char *>(raw), free);
    const char *fields = owned.get();
    // The daemon's length must cover the names: 3 names of 64 characters need at least 192. Extra
    // characters are ignored.
    if (n > RQV_NAMES_MAX || static_cast<long>(len) < n * RQV_FIELD)
        return false;
    // One entry is allocated for n = 0, because calloc(0) may return null and would pass for a
    // failure.
    names = static_cast<char **>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(char *)));
    if (!names)
        return false;
    for (long i = 0; i < n; i++)
        names[i] = rqv_field_name(fields + i * RQV_FIELD);
    return true;
}

bool decode_control_list(XDR *x, rqv_control_list *out)
{
    rqv_control_list l;
    bool ok = xdr_int(x, &l.nsims) && l.nsims >= 0 && l.nsims <= RQV_NAMES_MAX &&
              counted_names(x, l.sim_names, l.nsims) && counted_ints(x, l.nobjs, l.nsims);
    // A long, since a sum of int counts could overflow an int before it is checked. Counts {3, 1}
    // for two simulations give 4, the number of object names and types that must follow.
    long total = 0;
    for (int i = 0; ok && i < l.nsims; i++) {
        ok = l.nobjs[i] >= 0;
        total += ok ? l.nobjs[i] : 0;
    }
    ok = ok && total <= RQV_NAMES_MAX && counted_names(x, l.obj_names, total) &&
         counted_ints(x, l.obj_types, total) && counted_ints(x, l.extra1, l.nsims) &&
         counted_ints(x, l.extra2, l.nsims);
    // Set before the failure branch, as the release below needs it to free the object names.
    l.nobj_total = static_cast<int>(total);
    if (!ok) {
        rqv_free_control_list(&l);
        return false;
    }
    *out = l;
    return true;
}

}  // namespace

// Also releases a half-decoded list: a count is used only if its name array exists. The final
// reset makes a second call harmless.
void rqv_free_control_list(rqv_control_list *l)
{
    if (!l)
        return;
    db_FreeNames(l->sim_names, l->sim_names ? l->nsims : 0);
    db_FreeNames(l->obj_names, l->obj_names ? l->nobj_total : 0);
    free(l->nobjs);
    free(l->obj_types);
    free(l->extra1);
    free(l->extra2);
    *l = rqv_control_list();
}

int rqv_control_info(rqv_control_list *out)
{
    if (rqv_control.sock < 0)
        return fail(RQV_E_STATE);
    rqv_request req = {RQV_QUERY, 0, RQV_KIND_CONTROLINFO, "controlinfo"};
    if (rqv_exchange(&rqv_control, req, nullptr) != 0)
        return -1;
    if (!decode_control_list(&rqv_control.xdrs, out))
        return broken();
    return 0;
}

int rqv_control_open(rqv_control_list *out)
{
    if (rqv_control.sock >= 0)
        return fail(RQV_E_STATE);
    // The record belongs to the C library and a later lookup may overwrite it, so the name is
    // copied.
    struct passwd *pw = getpwuid(getuid());
    std::string user = pw && pw->pw_name ? pw->pw_name : "unknown";
    if (rqvd_connect("localhost", &rqv_control) < 0)
        return -1;
    XDR *x = &rqv_control.xdrs;
    x->x_op = XDR_ENCODE;
    if (!xdr_rqv_connect_info(x, 0, user.c_str(), nullptr) || !xdrrec_endofrecord(x, 1))
        return broken();
    x->x_op = XDR_DECODE;
    rqv_reply reply = {0, 0};
    if (!rqv_next_record(&rqv_control) || !xdr_rqv_reply(x, &reply))
        return broken();
    if (reply.status == 1) {
        rqv_close_connection(&rqv_control);
        return fail(reply.error);
    }
    // Read from the same record as the reply, without moving to the next one; its contents are
    // dropped.
    rqv_request notice = {0, 0, 0, {0}};
    if (!xdr_rqv_request(x, &notice))
        return broken();
    if (rqv_control_info(out) != 0)
        return -1;
    return rqv_control.sock;
}

int rqv_control_read_request(void)
{
    if (rqv_control.sock < 0)
        return fail(RQV_E_STATE);
    XDR *x = &rqv_control.xdrs;
    x->x_op = XDR_DECODE;
    rqv_request r = {0, 0, 0, {0}};
    if (!rqv_next_record(&rqv_control) || !xdr_rqv_request(x, &r))
        return broken();
    return r.code;
}

int rqv_control_sim_id(char **text)
{
    *text = nullptr;
    if (rqv_control.sock < 0)
        return fail(RQV_E_STATE);
    rqv_request req = {RQV_QUERY, 0, RQV_KIND_VALUE, "sim_id"};
    if (rqv_exchange(&rqv_control, req, nullptr) != 0)
        return -1;
    rqv_var v;
    memset(&v, 0, sizeof v);
    // Type 3 is text; another type counts as a broken answer and closes the link.
    if (!xdr_rqv_var(&rqv_control.xdrs, &v) || v.type != 3)
        return broken();
    *text = save_string(v.text);
    return *text ? 0 : -1;
}

int rqv_control_close(void)
{
    if (rqv_control.sock < 0)
        return fail(RQV_E_STATE);
    rqv_request req = {RQV_CLOSE, 4, 0, {0}};
    // The link is closed whatever the daemon answers; rc only tells how the exchange went.
    int rc = rqv_exchange(&rqv_control, req, nullptr);
    rqv_close_connection(&rqv_control);
    return rc;
}
