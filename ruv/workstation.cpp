/*
 * Workstations: the 26 state records and their accessors (the workstation
 * state list), the posted-structure lists, and the API calls that act on a
 * workstation, forwarding the real work to its driver's control table.
 */
#include "ruv/ruv_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the state of each workstation in one fixed array and gives numbered access to it.
// Identifiers count from 1 and pass through ruv_ws_record, which yields a record or null; the wsl_
// functions report a bad identifier as -1 and, where the workstation must be open, a closed one as
// -2. wsl_init has to run first, because a merely zeroed record would read as open. wsl_open and
// wsl_close then switch a record between the two states, and attributes set while it is closed are
// kept for the next opening. Nothing here prints an error, so callers turn the codes into
// messages.
RuvWorkstation ruv_workstations[RUV_MAX_WORKSTATIONS];

namespace {

const int DEFAULT_SIZE = 900;
const char *const DEFAULT_TITLE = "RUV";
// Same order as the arguments of PSetColorApprox: the type, three maxima, then three multipliers.
const int COLOR_APPROX_DEFAULT[7] = {0, 7, 7, 3, 32, 4, 1};

// Reads next before each delete and clears the head at the end, so a second call on the same
// record finds an empty list.
void free_posted(RuvWorkstation &w)
{
    RuvPostedStruct *p = w.posted;
    while (p) {
        RuvPostedStruct *next = p->next;
        delete p;
        p = next;
    }
    w.posted = nullptr;
}

/* A decimal environment variable, or fallback when unset or not a number. */
int env_int(const char *name, int fallback)
{
    const char *s = std::getenv(name);
    if (!s || !*s)
        return fallback;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // *end is nonzero when text follows the digits, so "900px" gives the fallback. The bounds keep
    // the cast within a 32-bit int where long is wider.
    if (errno || *end || v < -2147483647L || v > 2147483647L)
        return fallback;
    return static_cast<int>(v);
}

// An unset variable gives the default title, but one that is set and empty gives an empty title.
void env_title(char *title)
{
    const char *s = std::getenv("RUV_TITLE");
    ruv_copy_title(title, s ? s : DEFAULT_TITLE);
}

}  // namespace

// dst needs RUV_TITLE_MAX + 1 bytes: longer text is cut to RUV_TITLE_MAX and the terminator is
// added after it. A null src is stored as an empty string. Banners go through here too and so
// share the limit.
void ruv_copy_title(char *dst, const char *src)
{
    if (!src)
        src = "";
    std::size_t n = std::strlen(src);
    if (n > RUV_TITLE_MAX)
        n = RUV_TITLE_MAX;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

namespace {

/* The record of an open workstation: 0, or -1 for a bad identifier and -2
 * for a closed workstation. */
int open_record(int ws, RuvWorkstation **w)
{
    *w = ruv_ws_record(ws);
    if (!*w)
        return -1;
    return (*w)->closed ? -2 : 0;
}

}  // namespace

// Identifier 1 is element 0. The record is returned whether it is open or closed, so callers that
// care must test closed themselves.
RuvWorkstation *ruv_ws_record(int ws)
{
    if (ws < 1 || ws > RUV_MAX_WORKSTATIONS)
        return nullptr;
    return &ruv_workstations[ws - 1];
}

// Null means either a bad identifier or a record that has no driver table.
RuvControlTable *ruv_ws_controls(int ws)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    return w ? w->controls : nullptr;
}

int wsl_init(void)
{
    for (RuvWorkstation &w : ruv_workstations) {
        // The list has to go before the memset, which would wipe the only pointer to its nodes.
        free_posted(w);
        std::memset(&w, 0, sizeof w);
        w.closed = 1;
        w.x = w.y = -1;
        w.width = w.height = DEFAULT_SIZE;
        ruv_copy_title(w.title, DEFAULT_TITLE);
        w.depth = 24;
        std::memcpy(w.color_approx, COLOR_APPROX_DEFAULT, sizeof w.color_approx);
        w.aspect_mode = 1;
    }
    return 0;
}

// 1 for closed, 0 for open, -1 for a bad identifier, so any nonzero result means the workstation
// cannot be used as open.
int wsl_is_closed(int ws)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    return w ? w->closed : -1;
}

// Marks the record open and attaches the driver table without calling the driver; POpenWorkstation
// does that afterwards. The renderer goes back to the table's redraw, which drops one set during
// an earlier opening.
int wsl_open(int ws, RuvControlTable *table, int type)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (!w->closed)
        return -2;
    w->closed = 0;
    free_posted(*w);
    w->driver_type = type;
    w->controls = table;
    w->renderer = table ? table->redraw : nullptr;
    // With no attributes given by the program, the environment is read again at each opening.
    if (!w->attrs_given) {
        w->x = env_int("RUV_X", -1);
        w->y = env_int("RUV_Y", -1);
        w->width = env_int("RUV_NX", DEFAULT_SIZE);
        w->height = env_int("RUV_NY", DEFAULT_SIZE);
        env_title(w->title);
    } else {
        // -1 in either coordinate replaces both, so x = -1 with y = 50 takes RUV_X and RUV_Y and
        // the 50 is lost. Width and height are paired in the same way.
        if (w->x == -1 || w->y == -1) {
            w->x = env_int("RUV_X", -1);
            w->y = env_int("RUV_Y", -1);
        }
        if (w->width == -1 || w->height == -1) {
            w->width = env_int("RUV_NX", DEFAULT_SIZE);
            w->height = env_int("RUV_NY", DEFAULT_SIZE);
        }
        if (!w->title[0])
            env_title(w->title);
    }
    return 0;
}

// Returns how many workstations remain open, so 0 means this was the last one. The controls
// pointer is left in place because PCloseWorkstation still needs it to reach the driver's close
// slot.
int wsl_close(int ws)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    free_posted(*w);
    w->closed = 1;
    int open = 0;
    for (const RuvWorkstation &o : ruv_workstations)
        open += !o.closed;
    return open;
}

int wsl_set_attributes(int ws, int x, int y, int width, int height, const char *title)
{
    if (wsl_set_geometry(ws, x, y, width, height) < 0)
        return -1;
    // Direct indexing is in range here, since wsl_set_geometry has already refused a bad
    // identifier.
    ruv_copy_title(ruv_workstations[ws - 1].title, title);
    return 0;
}

// Works on closed records too. Setting attrs_given is what stops wsl_open from replacing these
// values with the environment's.
int wsl_set_geometry(int ws, int x, int y, int width, int height)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    w->attrs_given = 1;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    return 0;
}

// Null outputs are skipped. title needs room for RUV_TITLE_MAX + 1 characters, as the copy has no
// length limit of its own.
int wsl_get_attributes(int ws, int *x, int *y, int *width, int *height, char *title)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (x) *x = w->x;
    if (y) *y = w->y;
    if (width) *width = w->width;
    if (height) *height = w->height;
    if (title)
        std::strcpy(title, w->title);
    return 0;
}

int wsl_get_size(int ws, int *width, int *height)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (width) *width = w->width;
    if (height) *height = w->height;
    return 0;
}

// The renderer follows the table, so one installed through PSetWorkstationRenderer is replaced as
// well.
int wsl_set_driver(int ws, RuvControlTable *table)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    w->controls = table;
    w->renderer = table ? table->redraw : nullptr;
    return 0;
}

int wsl_set_driver_type(int ws, int type)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    w->driver_type = type;
    return 0;
}

int wsl_get_driver_type(int ws)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    return w ? w->driver_type : -1;
}

int wsl_set_banner(int ws, const char *text)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    ruv_copy_title(w->banner, text);
    return 0;
}

int wsl_get_banner(int ws, char *text)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (text)
        std::strcpy(text, w->banner);
    return 0;
}

int wsl_set_depth(int ws, int depth, int depth2)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    w->depth = depth;
    w->depth2 = depth2;
    return 0;
}

int wsl_get_depth(int ws, int *depth, int *depth2)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (depth) *depth = w->depth;
    if (depth2) *depth2 = w->depth2;
    return 0;
}

int wsl_set_color_approx(int ws, const int values[7])
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    // The size comes from the member because values, as a parameter, is only a pointer.
    std::memcpy(w->color_approx, values, sizeof w->color_approx);
    return 0;
}

int wsl_get_color_approx(int ws, int values[7])
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    std::memcpy(values, w->color_approx, sizeof w->color_approx);
    return 0;
}

namespace {

// The member pointer picks the int field, which lets stereo and aspect share one check and one
// assignment.
int set_mode(int ws, int RuvWorkstation::*field, int mode)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    w->*field = mode;
    return 0;
}

int get_mode(int ws, int RuvWorkstation::*field, int *mode)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (mode)
        *mode = w->*field;
    return 0;
}

}  // namespace

int wsl_set_stereo(int ws, int mode) { return set_mode(ws, &RuvWorkstation::stereo_mode, mode); }
int wsl_get_stereo(int ws, int *mode) { return get_mode(ws, &RuvWorkstation::stereo_mode, mode); }
int wsl_set_aspect(int ws, int mode) { return set_mode(ws, &RuvWorkstation::aspect_mode, mode); }
int wsl_get_aspect(int ws, int *mode) { return get_mode(ws, &RuvWorkstation::aspect_mode, mode); }

// Keeps the list in ascending priority with at most one node per id. Posting an id again moves its
// node and keeps the index it was first given.
int wsl_post(int ws, int id, int index, double priority)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    int prio;
    // The negated test also catches NaN, which goes to -1 with the negatives. Limits are checked
    // before the cast because converting an out-of-range double to int is undefined; 2.7 becomes
    // 2.
    if (!(priority >= 0))
        prio = -1;
    else if (priority >= RUV_MAX_PRIORITY + 1)
        prio = RUV_MAX_PRIORITY;
    else
        prio = static_cast<int>(priority);

    RuvPostedStruct *node = nullptr;
    // pp points at the link that leads to the node, so removing the first node needs no special
    // case.
    for (RuvPostedStruct **pp = &w->posted; *pp; pp = &(*pp)->next) {
        if ((*pp)->id == id) {
            node = *pp;
            *pp = node->next;
            break;
        }
    }
    if (!node) {
        node = new RuvPostedStruct;
        node->id = id;
        node->index = index;
    }
    node->priority = prio;
    // Stepping past equal priorities puts the newest last among them: posting 3 into 1, 3, 5 gives
    // 1, 3, 3, 5 with the new node third.
    RuvPostedStruct **pp = &w->posted;
    while (*pp && (*pp)->priority <= prio)
        pp = &(*pp)->next;
    node->next = *pp;
    *pp = node;
    return 0;
}

// An id that is not posted is no error and still returns 0. The search can stop at the first match
// because wsl_post keeps ids unique.
int wsl_unpost(int ws, int id)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    for (RuvPostedStruct **pp = &w->posted; *pp; pp = &(*pp)->next) {
        if ((*pp)->id == id) {
            RuvPostedStruct *node = *pp;
            *pp = node->next;
            delete node;
            break;
        }
    }
    return 0;
}

int wsl_unpost_all(int ws)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    free_posted(*w);
    return 0;
}

int wsl_init_locator(int ws, int view, float x, float y, int echo_type,
                     const float echo_area[4], int data)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    w->loc_view = view;
    w->loc_x = x;
    w->loc_y = y;
    w->loc_echo_type = echo_type;
    // A null echo_area clears the stored area instead of keeping the previous one.
    for (int i = 0; i < 4; i++)
        w->loc_echo_area[i] = echo_area ? echo_area[i] : 0.0f;
    w->loc_data = data;
    return 0;
}

int wsl_set_locator_mode(int ws, int mode, int echo)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    w->loc_mode = mode;
    w->loc_echo = echo;
    return 0;
}

int wsl_get_locator(int ws, int *view, float *x, float *y, int *echo_type,
                    float echo_area[4], int *data, int *mode, int *echo)
{
    RuvWorkstation *w;
    if (int r = open_record(ws, &w))
        return r;
    if (view) *view = w->loc_view;
    if (x) *x = w->loc_x;
    if (y) *y = w->loc_y;
    if (echo_type) *echo_type = w->loc_echo_type;
    if (echo_area)
        std::memcpy(echo_area, w->loc_echo_area, sizeof w->loc_echo_area);
    if (data) *data = w->loc_data;
    if (mode) *mode = w->loc_mode;
    if (echo) *echo = w->loc_echo;
    return 0;
}

void wsl_print(void)
{
    std::printf("\nThe workstation state list:\n\n");
    for (int i = 0; i < RUV_MAX_WORKSTATIONS; i++) {
        const RuvWorkstation &w = ruv_workstations[i];
        if (w.closed) {
            std::printf("Workstation %d is closed.\n", i + 1);
            continue;
        }
        std::printf("Workstation %d is open.\n", i + 1);
        std::printf("The posted elements are:\n");
        for (const RuvPostedStruct *p = w.posted; p; p = p->next)
            std::printf("   id = %d, index = %d, prior = %d\n", p->id, p->index, p->priority);
    }
}
