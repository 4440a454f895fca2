// The older-layout reader: open files and their five tables, directories,
// dimensions, variables, attributes, objects and their components.

#include "brek/legacy.h"

#include "brek/brek_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// These values index table_vars, table_types and type_specs, and load_tables takes the count of
// table k from header word 3 + k. A change of order here must be made in all of those places and
// would no longer fit stored files.
enum { T_DIR, T_DIM, T_ATT, T_VAR, T_OBJ, NTABLES };

// The length of the entries block, not count, tells how many pointers were really read. count
// comes from the file header and is accepted only when the block is long enough for it.
struct LgTable {
    void **entries = nullptr;  // the XC array read from the file
    int allocated = 0;
    int count = 0;
};

// An id of -1 marks a free slot; in an open one the id equals the slot's position in slots. cwd is
// a directory id, with 0 for the root, and the lookups by name or id start from it.
struct LgSlot {
    int id = -1;
    int reserved = 0;
    HXFfile *file = nullptr;
    int cwd = 0;
    LgTable tables[NTABLES];
};

LgSlot slots[LG_MAX_FILES];
// Process-wide: the flag changes how doubles are delivered from all open files, not from one slot.
int force_single = 0;
int nopen = 0;
// Holds the latest message only. A call that succeeds does not clear it, so it means something
// only right after a failure.
char last_error[256] = "";

const char *const table_vars[NTABLES] = {"_brek_dirents", "_brek_diments", "_brek_attents",
                                          "_brek_varents", "_brek_objents"};
const char *const table_types[NTABLES] = {"dirent", "diment", "attent", "varent", "objent"};

// Returns -1 so that a caller can record the message and leave in one statement. Text beyond 255
// characters is cut.
int fail(const char *message)
{
    snprintf(last_error, sizeof last_error, "%s", message);
    return -1;
}

// Free slots are skipped before the comparison, so an index of -1 cannot match one. A failed
// search leaves "Bad BREK index" as the message.
LgSlot *slot_of(int index)
{
    for (LgSlot &s : slots)
        if (s.id >= 0 && s.id == index)
            return &s;
    fail("Cannot find requested BREK.");
    fail("Bad BREK index");
    return nullptr;
}

// There is no check of the range or of the type: the caller keeps i below the table's count and
// names the record type that belongs to the table.
template <class T>
T *entry(LgSlot *s, int table, int i)
{
    return static_cast<T *>(s->tables[table].entries[i]);
}

// A NULL equals nothing, not even another NULL, so an entry stored without a name is not found by
// any name.
bool same(const char *a, const char *b)
{
    return a && b && strcmp(a, b) == 0;
}

// Type texts may be spaced differently: "dirent **" and "dirent**" both become "dirent**" before
// they are compared. NULL gives an empty string.
std::string squeeze(const char *text)
{
    std::string s;
    for (const char *p = text; p && *p; p++)
        if (*p != ' ' && *p != '\t')
            s += *p;
    return s;
}

// ---------------------------------------------------------------------------
// The layout check of the stored entry types

enum MemberKind { M_INT, M_INTPTR, M_TEXT };

// One expected member of a stored record. The arrays below list the members in the order in which
// layout_matches walks the file's own member list.
struct MemberSpec {
    const char *name;
    MemberKind kind;
    size_t offset;
};

// The field name is also turned into the text that is compared with the stored member name, so
// renaming a field of an lg_ record makes existing files fail the layout check.
#define MEMBER(S, N, K) {#N, K, offsetof(S, N)}

const MemberSpec dirent_members[] = {MEMBER(lg_dirent, id, M_INT), MEMBER(lg_dirent, parent, M_INT),
                                     MEMBER(lg_dirent, name, M_TEXT)};
const MemberSpec diment_members[] = {MEMBER(lg_diment, id, M_INT), MEMBER(lg_diment, dir, M_INT),
                                     MEMBER(lg_diment, size, M_INT), MEMBER(lg_diment, name, M_TEXT)};
const MemberSpec attent_members[] = {
    MEMBER(lg_attent, id, M_INT),     MEMBER(lg_attent, dir, M_INT),
    MEMBER(lg_attent, var, M_INT),    MEMBER(lg_attent, type, M_INT),
    MEMBER(lg_attent, count, M_INT),  MEMBER(lg_attent, unused, M_INT),
    MEMBER(lg_attent, valvar, M_TEXT), MEMBER(lg_attent, name, M_TEXT)};
const MemberSpec varent_members[] = {
    MEMBER(lg_varent, id, M_INT),       MEMBER(lg_varent, dir, M_INT),
    MEMBER(lg_varent, type, M_INT),     MEMBER(lg_varent, nels, M_INT),
    MEMBER(lg_varent, elsize, M_INT),   MEMBER(lg_varent, ndims, M_INT),
    MEMBER(lg_varent, dimids, M_INTPTR), MEMBER(lg_varent, datavar, M_TEXT),
    MEMBER(lg_varent, name, M_TEXT)};
const MemberSpec objent_members[] = {
    MEMBER(lg_objent, id, M_INT),          MEMBER(lg_objent, dir, M_INT),
    MEMBER(lg_objent, type, M_INT),        MEMBER(lg_objent, ncomps, M_INT),
    MEMBER(lg_objent, values, M_INTPTR),   MEMBER(lg_objent, kinds, M_INTPTR),
    MEMBER(lg_objent, dirs, M_INTPTR),     MEMBER(lg_objent, compnames, M_TEXT),
    MEMBER(lg_objent, name, M_TEXT)};

struct TypeSpec {
    const MemberSpec *members;
    size_t n;
    size_t size;
};

// Indexed by the T_ values. The member counts are written by hand and must follow the arrays
// above; a count too small would make layout_matches see surplus members and refuse the table.
const TypeSpec type_specs[NTABLES] = {
    {dirent_members, 3, sizeof(lg_dirent)},
    {diment_members, 4, sizeof(lg_diment)},
    {attent_members, 8, sizeof(lg_attent)},
    {varent_members, 9, sizeof(lg_varent)},
    {objent_members, 9, sizeof(lg_objent)},
};

bool is_int_type(const std::string &t)
{
    return t == "int" || t == "integer";
}

// The stored type, as this machine lays it out, must be the record.
bool layout_matches(HXFfile *file, int table)
{
    // The tables are used by casting the memory that was read to the lg_ records, so size, names,
    // offsets and types must agree exactly. One difference refuses the table.
    const TypeSpec &spec = type_specs[table];
    defstr *dp = HX_inquire_host_type(file, table_types[table]);
    if (!dp || dp->size != static_cast<long>(spec.size))
        return false;
    const memdes *m = dp->members;
    // m->next is reached only after the body has found m to be present, so a list shorter than the
    // spec returns false instead of being followed past its end.
    for (size_t i = 0; i < spec.n; i++, m = m->next) {
        // A member with dimensions is an array inside the record; the lg_ records are matched
        // against plain members only.
        if (!m || !same(m->name, spec.members[i].name) || m->dimensions ||
            m->member_offs != static_cast<long>(spec.members[i].offset))
            return false;
        std::string t = squeeze(m->type);
        switch (spec.members[i].kind) {
        case M_INT:
            if (!is_int_type(t))
                return false;
            break;
        case M_INTPTR:
            // "integer*" passes as "integer" plus a star. "int**" fails, because what remains
            // after one star is removed is "int*".
            if (t.size() < 2 || t.back() != '*' || !is_int_type(t.substr(0, t.size() - 1)))
                return false;
            break;
        case M_TEXT:
            if (t != "char*")
                return false;
            break;
        }
    }
    // Members left over after the expected ones mean a different record, even when the first ones
    // agree.
    return m == nullptr;
}

long block_length(const void *p)
{
    return p ? XC_length(p) : 0;
}

// With n == 0 a NULL pointer is fine, as for a variable without dimensions. Otherwise the block
// must have room for n ints, 12 bytes for three ints of 4 bytes.
bool ints_hold(const int *p, long n)
{
    return n == 0 || (p && block_length(p) >= n * static_cast<long>(sizeof(int)));
}

bool text_ok(const char *p, long max)
{
    // An absent text is accepted, so names and variable names taken from the tables can be NULL
    // and their users must allow for it.
    if (!p)
        return true;
    long room = block_length(p);
    // strnlen stays inside the block and proves the closing zero byte before strlen runs. A 5-byte
    // block holding "abcde" without a zero gives 5, which is not below 5, and is refused.
    return room > 0 && static_cast<long>(strnlen(p, static_cast<size_t>(room))) < room &&
           static_cast<long>(strlen(p)) <= max;
}

// Every entry of a loaded table is present and whole.
bool entries_sound(LgSlot *s, int table)
{
    const LgTable &t = s->tables[table];
    for (int i = 0; i < t.count; i++) {
        void *e = t.entries[i];
        // The block must be as large as the record before the switch reads a field of it.
        if (!e || block_length(e) < static_cast<long>(type_specs[table].size))
            return false;
        switch (table) {
        case T_DIR: {
            auto *d = static_cast<lg_dirent *>(e);
            if (!text_ok(d->name, 4096))
                return false;
            break;
        }
        case T_DIM: {
            auto *d = static_cast<lg_diment *>(e);
            if (!text_ok(d->name, 4096) || d->size < 0)
                return false;
            break;
        }
        case T_ATT: {
            auto *a = static_cast<lg_attent *>(e);
            if (!text_ok(a->name, 4096) || !text_ok(a->valvar, 4096) || a->count < 0)
                return false;
            break;
        }
        case T_VAR: {
            auto *v = static_cast<lg_varent *>(e);
            // The limit on ndims is what lets var_dims, lg_read_one and VarGet use fixed arrays of
            // LG_MAX_DIMS sizes without a check of their own.
            if (!text_ok(v->name, 4096) || !text_ok(v->datavar, 4096) || v->nels < 0 ||
                v->ndims < 0 || v->ndims > LG_MAX_DIMS || !ints_hold(v->dimids, v->ndims))
                return false;
            break;
        }
        case T_OBJ: {
            auto *o = static_cast<lg_objent *>(e);
            // The limits on ncomps and on the length of compnames let lg_read_object hold a whole
            // object in fixed local arrays. The three int arrays run in parallel, one item for
            // each component.
            if (!text_ok(o->name, 4096) || !text_ok(o->compnames, LG_NAMES_MAX) ||
                o->ncomps < 0 || o->ncomps > LG_MAX_COMPS || !ints_hold(o->values, o->ncomps) ||
                !ints_hold(o->kinds, o->ncomps) || !ints_hold(o->dirs, o->ncomps))
                return false;
            break;
        }
        }
    }
    return true;
}

void release_tables(LgSlot *s)
{
    for (int k = 0; k < NTABLES; k++) {
        LgTable &t = s->tables[k];
        // The number of pointers comes from the block and not from count, because load_tables may
        // stop before count is set and the block may have more places than the header counts.
        long n = block_length(t.entries) / static_cast<long>(sizeof(void *));
        for (long i = 0; i < n; i++) {
            void *e = t.entries[i];
            if (!e)
                continue;
            // The texts and arrays hang on the record, so they are released before the record that
            // holds their addresses.
            switch (k) {
            case T_DIR: XC_free(static_cast<lg_dirent *>(e)->name); break;
            case T_DIM: XC_free(static_cast<lg_diment *>(e)->name); break;
            case T_ATT: {
                auto *a = static_cast<lg_attent *>(e);
                XC_free(a->name);
                XC_free(a->valvar);
                break;
            }
            case T_VAR: {
                auto *v = static_cast<lg_varent *>(e);
                XC_free(v->name);
                XC_free(v->datavar);
                XC_free(v->dimids);
                break;
            }
            case T_OBJ: {
                auto *o = static_cast<lg_objent *>(e);
                XC_free(o->values);
                XC_free(o->kinds);
                XC_free(o->dirs);
                XC_free(o->compnames);
                XC_free(o->name);
                break;
            }
            }
            XC_free(e);
        }
        if (t.entries)
            XC_free(t.entries);
        // Leaves the table empty, so a second release finds no block and frees nothing twice.
        t = LgTable();
    }
}

// Serves both lg_close and an lg_open whose tables were refused, so it has to cope with tables
// that are loaded in part. Setting id to -1 is what makes the slot free for the next lg_open.
void release_slot(LgSlot *s)
{
    if (s->file)
        HX_close(s->file);
    s->file = nullptr;
    release_tables(s);
    s->id = -1;
    s->cwd = 0;
    nopen--;
}

// True when name is an entry of exactly number items of a type without pointers and members.
// Callers ask this before reading into a buffer of fixed size, since the read itself is given no
// size.
bool primitive_entry(HXFfile *file, const char *name, long number)
{
    syment *ep = HJ_inquire_entry(file, name);
    if (!ep || !ep->type || strchr(ep->type, '*') || ep->number != number)
        return false;
    defstr *dp = HX_inquire_type(file, ep->type);
    return dp && !dp->members;
}

// On false the tables read so far stay in the slot; the caller must pass the slot to release_slot.
// The header is read first because it gives the count of each table.
bool load_tables(LgSlot *s)
{
    HXFfile *file = s->file;
    int header[LG_HEADER_WORDS] = {0};
    if (!primitive_entry(file, "_brek_header", LG_HEADER_WORDS) ||
        HJ_read_as(file, "_brek_header", "int", header) != LG_HEADER_WORDS) {
        fail("BREK header missing from file");
        return false;
    }
    for (int k = 0; k < NTABLES; k++) {
        int count = header[3 + k];
        if (count < 0)
            return false;
        void **p = nullptr;
        syment *ep = HJ_inquire_entry(file, table_vars[k]);
        // A table variable may be absent from the file. That is accepted when the header counts no
        // entries for it and refused further down when it counts some.
        if (ep) {
            // The stored variable is a single pointer to an array of entry pointers, such as one
            // "dirent**". The layout is compared before the read, so nothing is loaded in a form
            // the casts do not fit.
            if (squeeze(ep->type) != std::string(table_types[k]) + "**" || ep->number != 1 ||
                !layout_matches(file, k) || HJ_read(file, table_vars[k], &p) != 1) {
                // A read that did not return 1 may still have set p. It is not in the slot yet, so
                // release_tables would not find it.
                if (p)
                    HX_rel_data(file, (std::string(table_types[k]) + " **").c_str(), &p, 1);
                return false;
            }
        }
        LgTable &t = s->tables[k];
        // Stored before the remaining checks, so that a refusal below leaves the block where
        // release_tables frees it.
        t.entries = p;
        if (!p && count > 0)
            return false;
        // The array must hold the entries the header counts.
        if (p && block_length(p) < count * static_cast<long>(sizeof(void *)))
            return false;
        // Set before entries_sound, which takes the number of entries to check from count.
        t.allocated = t.count = count;
        if (!entries_sound(s, k))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lookups in the current or a given directory

// The first entry of a table that matches, in table order.
template <class T, class Match>
T *find_first(LgSlot *s, int table, Match match)
{
    // When two entries match, the earlier one in the table wins and the later one cannot be
    // reached through this search. The entries can be used without a NULL test because
    // entries_sound has refused tables with missing ones.
    for (int i = 0; i < s->tables[table].count; i++) {
        T *e = entry<T>(s, table, i);
        if (match(*e))
            return e;
    }
    return nullptr;
}

lg_dirent *find_dir(LgSlot *s, int dirid)
{
    return find_first<lg_dirent>(s, T_DIR, [&](const lg_dirent &d) { return d.id == dirid; });
}

// The key is the pair of directory and id: id 2 in directory 0 and id 2 in directory 5 are two
// different dimensions. Variables and objects are looked up by the same rule.
lg_diment *find_dim(LgSlot *s, int dir, int id)
{
    return find_first<lg_diment>(s, T_DIM,
                                 [&](const lg_diment &d) { return d.dir == dir && d.id == id; });
}

lg_varent *find_var(LgSlot *s, int dir, int id)
{
    return find_first<lg_varent>(s, T_VAR,
                                 [&](const lg_varent &v) { return v.dir == dir && v.id == id; });
}

lg_objent *find_obj(LgSlot *s, int dir, int id)
{
    return find_first<lg_objent>(s, T_OBJ,
                                 [&](const lg_objent &o) { return o.dir == dir && o.id == id; });
}

// Attributes have their owner's directory and variable id in the key, with the name in place of an
// attribute id.
lg_attent *find_att(LgSlot *s, int dir, int var, const char *name)
{
    return find_first<lg_attent>(s, T_ATT, [&](const lg_attent &a) {
        return a.dir == dir && a.var == var && same(a.name, name);
    });
}

// Gives the type text used to convert a read to this machine's form. NULL for other types, which
// read_named turns into an error.
const char *host_type_name(int type)
{
    switch (type) {
    case DB_INTEGER: return "int";
    case DB_SHORT: return "short";
    case DB_LONG: return "long";
    case DB_FLOAT: return "float";
    case DB_DOUBLE: return "double";
    case DB_CHAR: return "char";
    default: return nullptr;
    }
}

// Reads the named variable whole, converted to the host type of `type`,
// into dest, which holds exactly `count` elements of it.
int read_named(LgSlot *s, const char *name, int type, long count, void *dest)
{
    if (!name || !name[0])
        return fail("Invalid file or variable name");
    if (!dest)
        return fail("Attempted to use NULL pointer");
    const char *host = host_type_name(type);
    // The stored item count must equal count before anything is written, because dest has room for
    // exactly that many elements.
    if (!host || !primitive_entry(s->file, name, count) ||
        HJ_read_as(s->file, name, host, dest) != count)
        return fail("Cannot read requested variable.");
    return 0;
}

// The sizes of a variable's dimensions in its directory; false when one is
// missing or they do not multiply to its element count.  A variable
// without dimensions is taken whole.
bool var_dims(LgSlot *s, const lg_varent *v, int *sizes)
{
    long product = 1;
    for (int k = 0; k < v->ndims; k++) {
        lg_diment *d = find_dim(s, v->dir, v->dimids[k]);
        if (!d)
            return false;
        sizes[k] = d->size;
        product *= d->size;
        // Ends the loop as soon as the product passes the element count. With sizes 4 and 3 and 12
        // elements the product goes 4, 12 and is accepted; with 10 elements it is refused at 12.
        if (product > v->nels && d->size > 0)
            return false;
    }
    return v->ndims == 0 || product == v->nels;
}

// The whole data of a variable in new memory (at least one element);
// NULL after the message.
char *read_whole(LgSlot *s, const lg_varent *v)
{
    // The result belongs to the caller and is released with free(). The buffer holds the stored
    // type; conversions are done afterwards by the callers.
    int size = lg_element_size(v->type);
    if (size <= 0) {
        fail("Wrong entity type");
        return nullptr;
    }
    // One zeroed element more than the data, so that a text is closed by a zero byte: 5 characters
    // get 6 bytes. An empty variable gets two elements, so there is a block to hand on.
    char *buf = static_cast<char *>(calloc(static_cast<size_t>(std::max(v->nels, 1)) + 1,
                                           static_cast<size_t>(size)));
    if (!buf)
        return nullptr;
    if (read_named(s, v->datavar, v->type, v->nels, buf) != 0) {
        free(buf);
        return nullptr;
    }
    return buf;
}

// Copies the hyperslab of dimension k and below, first index fastest.
void copy_slab(const char *src, char *dst, int k, const int *dims, const int *start,
               const int *count, size_t elsize)
{
    // The first index runs fastest, so along dimension 0 the chosen elements lie side by side and
    // one memcpy takes them. This ends the recursion, which needs k >= 0.
    if (k == 0) {
        memcpy(dst, src + static_cast<size_t>(start[0]) * elsize,
               static_cast<size_t>(count[0]) * elsize);
        return;
    }
    // One step in dimension k skips whole lower dimensions, full ones in the source and chosen
    // ones in the destination. With dims 4 x 3, start (1,1), count (2,2) and 4-byte elements, the
    // steps are 16 and 8 bytes: source bytes 20-27 go to 0-7 and 36-43 to 8-15.
    size_t src_step = elsize, dst_step = elsize;
    for (int i = 0; i < k; i++) {
        src_step *= static_cast<size_t>(dims[i]);
        dst_step *= static_cast<size_t>(count[i]);
    }
    for (int j = 0; j < count[k]; j++)
        copy_slab(src + static_cast<size_t>(start[k] + j) * src_step, dst + j * dst_step, k - 1,
                  dims, start, count, elsize);
}

// The doubles as floats; the largest change of a finite value.
double to_floats(const double *in, float *out, long n)
{
    double most = 0;
    for (long i = 0; i < n; i++) {
        out[i] = static_cast<float>(in[i]);
        // Infinities and NaN are left out, since their difference would be NaN or say nothing
        // about lost digits. For 0.1 the change is about 1.5e-9.
        const double moved = std::isfinite(in[i]) ? std::fabs(in[i] - out[i]) : 0;
        if (moved > most)
            most = moved;
    }
    return most;
}

// Converts n values between numeric data types.
void convert_values(const void *in, int from, void *out, int to, long n)
{
    // Every value passes through a double, so a long beyond 2^53 may lose its lowest digits on the
    // way, even to another integer type.
    auto get = [&](long i) -> double {
        switch (from) {
        case DB_INTEGER: return static_cast<const int *>(in)[i];
        case DB_SHORT: return static_cast<const short *>(in)[i];
        case DB_LONG: return static_cast<double>(static_cast<const long *>(in)[i]);
        case DB_FLOAT: return static_cast<const float *>(in)[i];
        case DB_DOUBLE: return static_cast<const double *>(in)[i];
        default: return static_cast<const char *>(in)[i];
        }
    };
    // Integers take the value cut toward zero, limited to what they hold
    // (0 for a value that is not a number).
    auto whole = [](double x, double lo, double hi) {
        // x != x is true only for NaN. The limits are applied before the cast because casting a
        // double outside the integer's range is undefined: 40000.7 to a short gives 32767, -3.9 to
        // an int gives -3.
        return x != x ? 0.0 : std::min(hi, std::max(lo, x));
    };
    for (long i = 0; i < n; i++) {
        double x = get(i);
        switch (to) {
        case DB_INTEGER:
            static_cast<int *>(out)[i] = static_cast<int>(whole(x, INT_MIN, INT_MAX));
            break;
        case DB_SHORT:
            static_cast<short *>(out)[i] = static_cast<short>(whole(x, SHRT_MIN, SHRT_MAX));
            break;
        case DB_LONG:
            // The limit lies a little below 2^63. LONG_MAX of a 64-bit long would round up to 2^63
            // as a double, and casting that back would overflow.
            static_cast<long *>(out)[i] = static_cast<long>(whole(x, -9.2e18, 9.2e18));
            break;
        case DB_FLOAT: static_cast<float *>(out)[i] = static_cast<float>(x); break;
        case DB_DOUBLE: static_cast<double *>(out)[i] = x; break;
        default: static_cast<char *>(out)[i] = static_cast<char>(whole(x, -128, 127)); break;
        }
    }
}

// Puts the slot's current directory back at whichever return read_component takes, so a failed
// read cannot leave the caller in a component's directory.
struct DirRestore {
    LgSlot *s;
    int dir;
    ~DirRestore() { s->cwd = dir; }
};

// One component's value.  inplace: into dest (capacity bytes) as `type`
// asks; else new memory whose address goes to *(void **)dest.
bool read_component(LgSlot *s, int index, const lg_objent *o, int k, HJ_request &q, bool inplace)
{
    int type = q.type;
    void *dest = q.dest;
    long capacity = q.capacity;
    // Cleared first, so that each early return below leaves the request marked as not read.
    q.nbytes = 0;
    q.got_type = 0;
    q.narrowed = 0;
    // Taken before lg_set_cwd changes the directory. A component can live in another directory
    // than its object, and the ids in values count only within the component's own directory.
    DirRestore restore{s, s->cwd};
    if (lg_set_cwd(index, o->dirs[k]) != 0)
        return false;
    int kind = o->kinds[k], value = o->values[k];
    // Such a component is one int: the value itself, or for LG_KIND_DIM the size of the dimension
    // with that id. A dimension with id 2 and size 10 delivers 10. got_type is DB_INTEGER whatever
    // type was asked for.
    if (kind != LG_KIND_VAR) {
        int v = value;
        if (kind == LG_KIND_DIM) {
            lg_diment *d = find_dim(s, s->cwd, value);
            if (!d)
                return false;
            v = d->size;
        }
        if (inplace) {
            if (capacity < static_cast<long>(sizeof(int)))
                return false;
            memcpy(dest, &v, sizeof v);
        } else {
            // New values end in zero bytes, as read_whole's do.
            int *p = static_cast<int *>(calloc(2, sizeof(int)));
            if (!p)
                return false;
            *p = v;
            *static_cast<void **>(dest) = p;
        }
        q.nbytes = sizeof(int);
        q.got_type = DB_INTEGER;
        return true;
    }
    lg_varent *v = find_var(s, s->cwd, value);
    int dims[LG_MAX_DIMS];
    // A variable without datavar has no data to read. var_dims here only confirms that the
    // dimensions agree with the element count; the sizes are not used further.
    if (!v || !v->datavar || !var_dims(s, v, dims))
        return false;
    // free is the deleter because read_whole uses calloc. In the branch that hands the block to
    // the caller, release() stops it from being freed here.
    std::unique_ptr<char, decltype(&free)> data(read_whole(s, v), free);
    if (!data)
        return false;
    long n = v->nels;
    int stored = v->type;
    if (!inplace) {
        // Floats asked for arrive as floats, as do all doubles when single
        // precision is forced.
        if (stored == DB_DOUBLE && (force_single || type == DB_FLOAT)) {
            // Keeps the spare zeroed element that read_whole gives, so converted and unconverted
            // arrays end alike.
            float *f = static_cast<float *>(calloc(static_cast<size_t>(std::max(n, 1L)) + 1, sizeof(float)));
            if (!f)
                return false;
            q.narrowed = to_floats(reinterpret_cast<double *>(data.get()), f, n);
            *static_cast<void **>(dest) = f;
            q.nbytes = n * static_cast<long>(sizeof(float));
            q.got_type = DB_FLOAT;
            return true;
        }
        *static_cast<void **>(dest) = data.release();
        // Counts the data only, not the spare zero element behind it.
        q.nbytes = n * lg_element_size(stored);
        q.got_type = stored;
        return true;
    }
    // In place: doubles become floats when floats are asked for or single
    // precision is forced (a request for doubles gets doubles); numbers of
    // another stored type become the type asked for.
    int deliver = stored;
    // DB_NOTYPE lies outside the numeric range and keeps the stored type, except that doubles turn
    // to floats when single precision is forced. Stored ints asked for as DB_DOUBLE are converted;
    // stored characters stay characters whatever is asked.
    if (stored == DB_DOUBLE && (type == DB_FLOAT || (force_single && type != DB_DOUBLE)))
        deliver = DB_FLOAT;
    else if (type >= DB_INTEGER && type <= DB_DOUBLE && stored != DB_CHAR)
        deliver = type;
    // Measured in the delivered type, not the stored one: 10 doubles delivered as floats need 40
    // bytes, not 80. Nothing is written when the value does not fit.
    long bytes = n * lg_element_size(deliver);
    if (bytes > capacity)
        return false;
    if (deliver == stored)
        memcpy(dest, data.get(), static_cast<size_t>(bytes));
    else
        convert_values(data.get(), stored, dest, deliver, n);
    q.nbytes = bytes;
    q.got_type = deliver;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

const char *lg_last_error(void)
{
    return last_error;
}

int lg_element_size(int type)
{
    return db_DatatypeSize(type);
}

int lg_open(const char *path)
{
    HXFfile *file = HX_open(path, "r");
    if (!file)
        return fail("File is not a BREK file.");
    bool accepted = false;
    // One byte longer than the longest accepted text and zeroed, so strncmp finds an end even when
    // the stored text has no zero byte.
    char what[LG_WHATAMI_MAX + 1] = "";
    syment *ep = HJ_inquire_entry(file, "_whatami");
    if (ep && ep->number > 0 && ep->number <= LG_WHATAMI_MAX && primitive_entry(file, "_whatami", ep->number) &&
        HJ_read_as(file, "_whatami", "char", what) == ep->number) {
        what[LG_WHATAMI_MAX] = '\0';
        // The longer mark is tested first because "brek-hxf" is also the beginning of
        // "brek-hxf-2"; in the other order current files would be taken for old ones.
        if (strncmp(what, "brek-hxf-2", 10) == 0)
            accepted = true;
        else if (strncmp(what, "brek-hxf", 8) == 0)
            fail("File is out of date (old version of BREK)");
    }
    if (!accepted) {
        HX_close(file);
        return fail("File is not a BREK file");
    }
    LgSlot *s = nullptr;
    // Takes the first free place, so the index of a closed file is given out again. An index kept
    // after lg_close may then name a different file.
    for (LgSlot &slot : slots)
        if (slot.id < 0) {
            s = &slot;
            break;
        }
    if (!s) {
        HX_close(file);
        return fail("Too many BREK's are open; tables are full.");
    }
    int index = static_cast<int>(s - slots);
    // The slot is filled and counted before the tables are loaded, because release_slot undoes all
    // of it on failure: it closes the file, frees the tables, clears the id and lowers nopen.
    s->id = index;
    s->reserved = 0;
    s->cwd = 0;
    s->file = file;
    nopen++;
    if (!load_tables(s)) {
        release_slot(s);
        return fail("BREK file is corrupt. Make sure it was FTP'd in bin mode.");
    }
    return index;
}

// Returns 1 on success, where most calls here return 0. Names handed out by the other functions
// point into the tables and end with this call.
int lg_close(int index)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    release_slot(s);
    return 1;
}

int lg_get_cwd(int index)
{
    LgSlot *s = slot_of(index);
    return s ? s->cwd : -1;
}

int lg_set_cwd(int index, int dirid)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    // Directory 0, the root, is accepted without an entry in the table; other ids must have one.
    if (dirid != 0 && !find_dir(s, dirid))
        return fail("Wrong entity type");
    s->cwd = dirid;
    return 0;
}

int lg_dir_parent(int index, int dirid)
{
    LgSlot *s = slot_of(index);
    lg_dirent *d = s ? find_dir(s, dirid) : nullptr;
    return d ? d->parent : -1;
}

// The text belongs to the table: the caller must not free it and must copy it to keep it beyond
// lg_close. NULL also when the entry has no name.
const char *lg_dir_name(int index, int dirid)
{
    LgSlot *s = slot_of(index);
    lg_dirent *d = s ? find_dir(s, dirid) : nullptr;
    return d ? d->name : nullptr;
}

// Looks among the direct children of parent for one name; a path has to be followed by one call
// for each part.
int lg_dir_by_name(int index, int parent, const char *name)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_dirent *d = find_first<lg_dirent>(
        s, T_DIR, [&](const lg_dirent &e) { return e.parent == parent && same(e.name, name); });
    return d ? d->id : -1;
}

int lg_dir_children(int index, int dirid, int *count, int *ids, int room)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    if (!ids || !count)
        return fail("Attempted to use NULL pointer");
    *count = 0;
    // Stops when room ids have been written, so a count equal to room may mean that there are
    // more. lg_counts applies the same test to the current directory and tells how much room that
    // one needs.
    for (int i = 0; i < s->tables[T_DIR].count && *count < room; i++) {
        lg_dirent *d = entry<lg_dirent>(s, T_DIR, i);
        // The root is nobody's child, whatever its entry says.
        if (d->parent == dirid && d->id != 0 && d->id != dirid)
            ids[(*count)++] = d->id;
    }
    return 0;
}

int lg_counts(int index, int *ndims, int *nvars, int *nobjs, int *ndirs)
{
    // The four counts are written even for a bad index, so none of the pointers may be NULL. Each
    // comparison adds 0 or 1, and entries of other directories add nothing.
    LgSlot *s = slot_of(index);
    *ndims = *nvars = *nobjs = *ndirs = 0;
    if (!s)
        return -1;
    for (int i = 0; i < s->tables[T_DIM].count; i++)
        *ndims += entry<lg_diment>(s, T_DIM, i)->dir == s->cwd;
    for (int i = 0; i < s->tables[T_VAR].count; i++)
        *nvars += entry<lg_varent>(s, T_VAR, i)->dir == s->cwd;
    for (int i = 0; i < s->tables[T_OBJ].count; i++)
        *nobjs += entry<lg_objent>(s, T_OBJ, i)->dir == s->cwd;
    for (int i = 0; i < s->tables[T_DIR].count; i++) {
        lg_dirent *d = entry<lg_dirent>(s, T_DIR, i);
        *ndirs += d->parent == s->cwd && d->id != 0 && d->id != s->cwd;
    }
    return 0;
}

int lg_dim_info(int index, int dimid, const char **name, int *size)
{
    // size must be given; name may be NULL. As elsewhere the id is looked up in the current
    // directory, so lg_set_cwd comes first for a dimension of another one.
    LgSlot *s = slot_of(index);
    *size = 0;
    lg_diment *d = s ? find_dim(s, s->cwd, dimid) : nullptr;
    if (!d)
        return -1;
    if (name)
        *name = d->name;
    *size = d->size;
    return 0;
}

int lg_var_id(int index, const char *name)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_varent *v = find_first<lg_varent>(
        s, T_VAR, [&](const lg_varent &e) { return e.dir == s->cwd && same(e.name, name); });
    return v ? v->id : -1;
}

// Takes the directory as an argument, so the name can be had without changing the current
// directory.
const char *lg_var_name(int index, int dirid, int varid)
{
    LgSlot *s = slot_of(index);
    lg_varent *v = s ? find_var(s, dirid, varid) : nullptr;
    return v ? v->name : nullptr;
}

int lg_var_info(int index, int varid, const char **name, int *type, int *ndims, int *dimids,
                int *natts)
{
    // type, ndims and natts are written in every case; name and dimids are optional. dimids needs
    // room for the variable's ndims ids, LG_MAX_DIMS at most.
    LgSlot *s = slot_of(index);
    *type = *ndims = *natts = 0;
    lg_varent *v = s ? find_var(s, s->cwd, varid) : nullptr;
    if (!v)
        return -1;
    if (name)
        *name = v->name;
    *type = v->type;
    *ndims = v->ndims;
    if (dimids)
        for (int k = 0; k < v->ndims; k++)
            dimids[k] = v->dimids[k];
    for (int i = 0; i < s->tables[T_ATT].count; i++) {
        lg_attent *a = entry<lg_attent>(s, T_ATT, i);
        *natts += a->dir == s->cwd && a->var == varid;
    }
    return 0;
}

// Gives the bytes a caller must provide to read the variable whole: 12 doubles give 12 * 8 = 96.
// -1 when the variable is not in the current directory.
long lg_var_size(int index, int varid, int *nels, int *elsize)
{
    LgSlot *s = slot_of(index);
    *nels = *elsize = 0;
    lg_varent *v = s ? find_var(s, s->cwd, varid) : nullptr;
    if (!v)
        return -1;
    *nels = v->nels;
    *elsize = lg_element_size(v->type);
    return static_cast<long>(*nels) * *elsize;
}

int lg_read_one(int index, int varid, const int *indices, void *dest)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_varent *v = find_var(s, s->cwd, varid);
    if (!v)
        return fail("Wrong entity type");
    int dims[LG_MAX_DIMS];
    if (!v->datavar || v->ndims > 3 || !var_dims(s, v, dims) || !indices || !dest)
        return fail("Cannot read requested variable.");
    long pos = 0;
    // Goes from the last dimension to the first, because the first index runs fastest. With dims
    // (4,3) and indices (1,2) pos becomes 2 and then 2 * 4 + 1 = 9.
    for (int k = v->ndims - 1; k >= 0; k--) {
        if (indices[k] < 0 || indices[k] >= dims[k])
            return fail("Cannot read requested variable.");
        pos = pos * dims[k] + indices[k];
    }
    std::unique_ptr<char, decltype(&free)> data(read_whole(s, v), free);
    // Without dimensions the loop leaves pos at 0, which is past the end of a variable that has no
    // elements. The whole variable is read for each element, so many elements are better fetched
    // with VarGet.
    if (!data || pos >= v->nels)
        return -1;
    size_t size = static_cast<size_t>(lg_element_size(v->type));
    memcpy(dest, data.get() + static_cast<size_t>(pos) * size, size);
    return 0;
}

// dest receives the chosen block packed, first index fastest, in the variable's stored type and
// this machine's form; it must hold the product of the counts.
int VarGet(int index, int varid, const int *start, const int *count, void *dest)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_varent *v = find_var(s, s->cwd, varid);
    if (!v)
        return fail("Wrong entity type");
    if (!v->datavar)
        return fail("VarGet: Variable hasn't been written; cannot read.");
    int n = v->ndims;
    for (int k = 0; k < n; k++)
        if (count[k] < 1)
            return fail("VarGet: Count <= 0");
    int dims[LG_MAX_DIMS];
    char message[64];
    snprintf(message, sizeof message, "VarGet: Invalid hypercube index on var # %d", varid);
    for (int k = 0; k < n; k++) {
        lg_diment *d = find_dim(s, v->dir, v->dimids[k]);
        if (!d)
            return fail(message);
        dims[k] = d->size;
        // The sum is made in long so that a large start and count do not overflow an int. For a
        // size of 10, start 8 with count 2 passes and count 3 is refused.
        if (start[k] < 0 || start[k] > dims[k] || static_cast<long>(start[k]) + count[k] > dims[k])
            return fail(message);
    }
    if (!var_dims(s, v, dims))
        return fail("Cannot read requested variable.");
    // With every count equal to its size the start can only be 0, so the data goes straight into
    // dest without a second buffer. A variable without dimensions also stays whole here, which
    // keeps copy_slab from being called with k = -1.
    bool whole = true;
    for (int k = 0; k < n; k++)
        whole = whole && count[k] == dims[k];
    if (whole)
        return read_named(s, v->datavar, v->type, v->nels, dest);
    std::unique_ptr<char, decltype(&free)> data(read_whole(s, v), free);
    if (!data)
        return -1;
    copy_slab(data.get(), static_cast<char *>(dest), n - 1, dims, start, count,
              static_cast<size_t>(lg_element_size(v->type)));
    return 0;
}

int lg_att_info(int index, int varid, const char *name, int *type, int *count)
{
    LgSlot *s = slot_of(index);
    *type = *count = 0;
    lg_attent *a = s ? find_att(s, s->cwd, varid, name) : nullptr;
    if (!a)
        return -1;
    *type = a->type;
    *count = a->count;
    return 0;
}

// dest must hold the number of elements that lg_att_info gives, in the type it gives. An attribute
// that is not found returns -1 without setting a message.
int lg_read_att(int index, int varid, const char *name, void *dest)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    if (!name || !name[0])
        return fail("Invalid file or variable name");
    lg_attent *a = find_att(s, s->cwd, varid, name);
    if (!a)
        return -1;
    return read_named(s, a->valvar, a->type, a->count, dest);
}

int lg_obj_id(int index, const char *name)
{
    if (!name || !name[0])
        return fail("Invalid file or variable name");
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_objent *o = find_first<lg_objent>(
        s, T_OBJ, [&](const lg_objent &e) { return e.dir == s->cwd && same(e.name, name); });
    return o ? o->id : -1;
}

// Like lg_var_name, independent of the current directory, and the text stays the table's.
const char *lg_obj_name(int index, int dirid, int objid)
{
    LgSlot *s = slot_of(index);
    lg_objent *o = s ? find_obj(s, dirid, objid) : nullptr;
    return o ? o->name : nullptr;
}

int lg_obj_info(int index, int objid, const char **name, int *type, int *ncomps)
{
    LgSlot *s = slot_of(index);
    *type = *ncomps = 0;
    lg_objent *o = s ? find_obj(s, s->cwd, objid) : nullptr;
    if (!o)
        return -1;
    if (name)
        *name = o->name;
    *type = o->type;
    *ncomps = o->ncomps;
    return 0;
}

// values, kinds and dirs each need room for ncomps ints, as given by lg_obj_info, and text needs
// LG_NAMES_MAX + 1 bytes. entries_sound has limited the stored names to that length, so the copy
// is not cut.
int lg_obj_components(int index, int objid, char *text, int *values, int *kinds, int *dirs)
{
    LgSlot *s = slot_of(index);
    if (!s)
        return -1;
    lg_objent *o = find_obj(s, s->cwd, objid);
    if (!o)
        return fail("Wrong entity type");
    if (!text || !values || !kinds || !dirs)
        return fail("Attempted to use NULL pointer");
    size_t n = static_cast<size_t>(o->ncomps);
    memcpy(values, o->values, n * sizeof(int));
    memcpy(kinds, o->kinds, n * sizeof(int));
    memcpy(dirs, o->dirs, n * sizeof(int));
    snprintf(text, LG_NAMES_MAX + 1, "%s", o->compnames ? o->compnames : "");
    return 0;
}

int lg_read_object(int index, int objid, HJ_request_list *req)
{
    int type = 0, ncomps = 0;
    // The result is not tested: for a bad index or object it leaves zeros, and the call to
    // lg_obj_components below then fails and returns.
    lg_obj_info(index, objid, nullptr, &type, &ncomps);
    char text[LG_NAMES_MAX + 1];
    int values[LG_MAX_COMPS], kinds[LG_MAX_COMPS], dirs[LG_MAX_COMPS];
    if (lg_obj_components(index, objid, text, values, kinds, dirs) != 0)
        return -1;
    if (ncomps == 0)
        return 0;
    LgSlot *s = slot_of(index);
    const lg_objent *o = find_obj(s, s->cwd, objid);
    // The first character of the text is the separator for the rest: ";coord0;dims;" gives the
    // pieces "coord0" and "dims". Piece k belongs to values[k], kinds[k] and dirs[k].
    char sep = text[0];
    std::vector<std::string> pieces;
    if (sep) {
        const char *p = text + 1;
        // Never takes more than ncomps pieces, so that k stays a valid index into the component
        // arrays.
        while (*p && static_cast<int>(pieces.size()) < ncomps) {
            const char *e = strchr(p, sep);
            size_t len = e ? static_cast<size_t>(e - p) : strlen(p);
            if (len > 0)
                pieces.emplace_back(p, len);
            p += len + (e ? 1 : 0);
        }
    }
    // A request that no component answers keeps these zeros, which is how the caller learns that
    // it was not read.
    for (int r = 0; r < req->count; r++) {
        req->entries[r].nbytes = 0;
        req->entries[r].got_type = 0;
    }
    for (size_t k = 0; k < pieces.size(); k++) {
        // All requests are tried for each component, so two requests for the same name are both
        // served.
        for (int r = 0; r < req->count; r++) {
            HJ_request &q = req->entries[r];
            if (!q.dest || !q.name || pieces[k] != q.name)
                continue;
            // The pointer field is freed before it is filled, so it must hold NULL or a malloc
            // address when the call is made. A failed read leaves it NULL.
            if (q.inplace == 0) {
                if (q.type == 16 || q.type == 18 || q.type == 19 || q.type == 20 ||
                    q.type == 21 || q.type == DB_NOTYPE) {
                    // A name given twice keeps the last value, nothing leaks.
                    free(*static_cast<void **>(q.dest));
                    *static_cast<void **>(q.dest) = nullptr;
                    if (!read_component(s, index, o, static_cast<int>(k), q, false))
                        *static_cast<void **>(q.dest) = nullptr;
                }
            } else if (q.inplace == 1) {
                // An int stored in the object itself is copied directly; no table or directory has
                // to be looked up for it.
                if (q.type == DB_INTEGER && kinds[k] == LG_KIND_INT) {
                    if (q.capacity >= static_cast<long>(sizeof(int))) {
                        memcpy(q.dest, &values[k], sizeof(int));
                        q.nbytes = sizeof(int);
                        q.got_type = DB_INTEGER;
                    }
                } else {
                    read_component(s, index, o, static_cast<int>(k), q, true);
                }
            }
            // Done after the read, so that DB_FLOAT replaces the stored value: with single
            // precision forced, doubles are handed over as floats and the record's data type has
            // to say so.
            if (force_single && pieces[k] == "datatype" && q.inplace == 1 &&
                q.capacity >= static_cast<long>(sizeof(int))) {
                int f = DB_FLOAT;
                memcpy(q.dest, &f, sizeof f);
            }
        }
    }
    return 0;
}

int lg_set_force_single(int flag)
{
    force_single = flag ? 1 : 0;
    return 0;
}

// Asks for the type as the file stores it, which can differ in size from this machine's type.
// names follows the order of the consecutive ids from DB_INTEGER to DB_CHAR. 0 for a bad index,
// another id or a type the file does not know.
int lg_type_file_size(int index, int type)
{
    static const char *const names[] = {"integer", "short", "long", "float", "double", "char"};
    LgSlot *s = slot_of(index);
    if (!s || type < DB_INTEGER || type > DB_CHAR)
        return 0;
    defstr *dp = HX_inquire_type(s->file, names[type - DB_INTEGER]);
    return dp ? static_cast<int>(dp->size) : 0;
}
