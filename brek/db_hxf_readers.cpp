// The HXF driver's object readers: the components of a stored object read
// into a new record, the single-precision rules, the face, zone and edge
// lists a UCD mesh names, the zone list split at its ghost boundaries, and
// the check of every array against the count that describes it, so that a
// damaged file gives an error rather than a record that misleads its user.

#include "brek/db_hxf.h"
#include "brek/reader_checks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

const int NOT_SET = -99999;  // base_index[0] before a quad mesh is read

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using heap_text = std::unique_ptr<char, FreeDeleter>;

template <class T>
using record = std::unique_ptr<T, void (*)(T *)>;

std::string numbered(const char *prefix, int i, const char *suffix = "")
{
    return prefix + std::to_string(i) + suffix;
}

// The reading of one object: a request list filled field by field, the
// group read, the type check, and the checks of what arrived.
class ObjectReader {
public:
    ObjectReader(DBfile *dbfile, const char *name, const char *fname)
        : file_(db_hxf_file(dbfile)), name_(name), fname_(fname)
    {
        HJ_request_clear(&req_);
    }

    HXFfile *file() const { return file_; }
    const char *name() const { return name_; }
    const char *fname() const { return fname_; }

    // A value read into the field itself.
    template <class T>
    int in(const std::string &comp, T &field, int type)
    {
        int i = req_.count;
        HJ_REQUEST_FIELD(&req_, keep(comp), field, type);
        return i;
    }
    // A value read into new memory whose address the field receives.
    template <class P>
    int fresh(const std::string &comp, P *&field, int type)
    {
        int i = req_.count;
        HJ_REQUEST_NEW(&req_, keep(comp), field, type);
        return i;
    }
    // Extents of a mesh: three floats, whatever numeric type the file
    // holds them in (values that are not there stay as they were).
    void extents(const std::string &comp, float (&field)[3])
    {
        extents_.push_back(Extents{req_.count, field, nullptr});
        HJ_REQUEST_NEW(&req_, keep(comp), extents_.back().raw, DB_NOTYPE);
    }
    // Reads what was asked for; the group's type name into type when given.
    bool get(std::string *type = nullptr)
    {
        char *t = nullptr;
        int got = HJ_get_group(file_, name_, &req_, type ? &t : nullptr);
        heap_text hold(t);
        for (Extents &x : extents_) {
            const HJ_request &e = req_.entries[x.entry];
            heap_text raw(static_cast<char *>(x.raw));
            x.raw = nullptr;
            long size = db_DatatypeSize(e.got_type);
            for (long k = 0; got >= 0 && raw && size > 0 && k < 3 && k < e.nbytes / size; k++)
                x.field[k] = stored_as_float(raw.get() + k * size, e.got_type);
        }
        extents_.clear();
        if (got < 0)
            return false;
        if (type)
            *type = t ? t : "";
        return true;
    }
    // The next request on an empty list.
    void clear() { HJ_request_clear(&req_); }

    // Reports the type mismatch; reading goes on when the report returns.
    void check_type(const std::string &read, const char *expected)
    {
        if (read == expected)
            return;
        std::string msg = "Requested " + read + " object \"" + name_ + "\" is not a " +
                          expected + ".";
        db_ReportError(msg.c_str(), DBE_INTERNAL, fname_);
    }

    // Whether entry i delivered at least count elements of data type `type`
    // into `field`.  Without values (count <= 0) nothing is needed; an
    // absent array is refused only when required.
    bool array(int i, const void *field, long count, int type, bool required = true)
    {
        if (count <= 0)
            return true;
        if (!field)
            return !required || bad(req_.entries[i].name);
        const HJ_request &e = req_.entries[i];
        long size = db_DatatypeSize(type);
        if (size <= 0 || e.got_type != type)
            return bad(e.name);
        if (e.nbytes / size < count)
            return bad(e.name, std::to_string(e.nbytes / size) + " entries stored, " +
                                   std::to_string(count) + " needed");
        return true;
    }
    // Reports a component that does not hold what the object claims, and
    // how, when the caller says.
    bool bad(const char *what, const std::string &how = std::string())
    {
        std::string detail = std::string(what) + " of " + name_;
        if (!how.empty())
            detail += ": " + how;
        db_ReportFault(detail.c_str(), fname_);
        return false;
    }
    // Refuses a count or dimension of the object.
    bool need(bool ok, const char *what) { return ok || bad(what); }
    // The largest change single precision made to a number of entry i.
    double narrowed(int i) const { return req_.entries[i].narrowed; }

    // Reads components comps[i] into fields[i] as new memory, asked for as
    // `type`, any number of them, and checks each against count elements of
    // the data type `expect` (required or not).
    bool read_each(const std::vector<std::string> &comps, void **fields, int type, int expect,
                   long count, bool required)
    {
        for (size_t first = 0; first < comps.size(); first += HJ_MAX_REQUESTS) {
            size_t end = std::min(comps.size(), first + HJ_MAX_REQUESTS);
            clear();
            for (size_t k = first; k < end; k++)
                fresh(comps[k], fields[k], type);
            if (!get())
                return false;
            for (size_t k = first; k < end; k++)
                if (!array(static_cast<int>(k - first), fields[k], count, expect, required))
                    return false;
        }
        return true;
    }

    ~ObjectReader()
    {
        for (Extents &x : extents_)
            free(x.raw);
    }
    ObjectReader(const ObjectReader &) = delete;
    ObjectReader &operator=(const ObjectReader &) = delete;

private:
    struct Extents {
        int entry;     // request entry
        float *field;  // three floats of the record
        void *raw;     // the value as stored
    };

    // One stored number of data type `type` as a float.
    static float stored_as_float(const char *p, int type)
    {
        switch (type) {
        case DB_INTEGER: { int v; memcpy(&v, p, sizeof v); return static_cast<float>(v); }
        case DB_SHORT: { short v; memcpy(&v, p, sizeof v); return v; }
        case DB_LONG: { long v; memcpy(&v, p, sizeof v); return static_cast<float>(v); }
        case DB_FLOAT: { float v; memcpy(&v, p, sizeof v); return v; }
        case DB_DOUBLE: { double v; memcpy(&v, p, sizeof v); return static_cast<float>(v); }
        default: return static_cast<signed char>(*p);
        }
    }

    // The request list refers to its component names: they live here.
    const char *keep(const std::string &comp)
    {
        names_.push_back(comp);
        return names_.back().c_str();
    }

    HXFfile *file_;
    const char *name_;
    const char *fname_;
    HJ_request_list req_;
    std::deque<std::string> names_;
    std::deque<Extents> extents_;  // entries refer to their raw fields
};

// Hands out the record of a reader of a named kind: id 0 and a copy of
// the name the caller gave.
template <class T>
T *hand_out(record<T> &rec, const char *name)
{
    rec->id = 0;
    if (!(rec->name = save_string(name)))
        throw std::bad_alloc();
    return rec.release();
}

// The data type of a variable's values when the object gave none: that of
// the variable `var` of the current directory, or float.
int stored_datatype(HXFfile *file, const std::string &var)
{
    int t = hj_var_type(file, var.c_str());
    return t < 0 ? DB_FLOAT : t;
}

// The datatype of a mesh, material, compound array or curve read: double
// data arrive as floats when the library is forced to single precision.
int single_if_forced(int datatype)
{
    return HJ_InqForceSingle() && datatype == DB_DOUBLE ? DB_FLOAT : datatype;
}

// The number of value components an object may claim: one per component
// of its group at most.
bool nvals_ok(ObjectReader &r, int nvals)
{
    int ncomps = HJ_get_ncomponents(r.file(), r.name());
    return r.need(nvals >= 0 && nvals <= ncomps, "nvals");
}

// "value0" ... and, with mixed values, "mixed_value0" ... of a quad or
// UCD variable, each of nels (mixlen) values of datatype.
bool read_values(ObjectReader &r, void **&vals, void **&mixvals, int nvals, long nels,
                 int mixlen, int datatype)
{
    if (nvals <= 0)
        return true;
    vals = static_cast<void **>(calloc(static_cast<size_t>(nvals), sizeof(void *)));
    if (!vals)
        throw std::bad_alloc();
    std::vector<std::string> comps;
    for (int i = 0; i < nvals; i++)
        comps.push_back(numbered("value", i));
    // Values are asked for as floats: with single precision forced they
    // arrive as floats whatever their stored type, else as stored.
    if (!r.read_each(comps, vals, DB_FLOAT, datatype, nels, true))
        return false;
    if (mixlen <= 0)
        return true;
    mixvals = static_cast<void **>(calloc(static_cast<size_t>(nvals), sizeof(void *)));
    if (!mixvals)
        throw std::bad_alloc();
    comps.clear();
    for (int i = 0; i < nvals; i++)
        comps.push_back(numbered("mixed_value", i));
    return r.read_each(comps, mixvals, DB_FLOAT, datatype, mixlen, false);
}

// ---------------------------------------------------------------------------
// Zone, face and edge lists

// Walks the node list of `zones` polyhedra from offset `at`, within
// `limit` entries: per zone a face count, then per face a node count and
// its nodes.  The length walked, or -1 when the list ends first or a node
// lies outside [lo, hi).
long polyhedra_length(const int *nodelist, long at, long limit, int zones, long lo, long hi)
{
    long p = at;
    for (int z = 0; z < zones; z++) {
        if (p >= limit)
            return -1;
        int nfaces = nodelist[p++];
        if (nfaces < 0)
            return -1;
        for (int f = 0; f < nfaces; f++) {
            if (p >= limit)
                return -1;
            int nn = nodelist[p++];
            if (nn < 0 || nn > limit - p)
                return -1;
            for (int k = 0; k < nn; k++, p++)
                if (nodelist[p] < lo || nodelist[p] >= hi)
                    return -1;
        }
    }
    return p - at;
}

// Node numbers of the list `what` refused for naming no node of the mesh:
// entry `first` + i of the list, for the first i of n entries outside
// [lo, hi).
bool nodes_in_range(ObjectReader &r, const char *what, const int *nodes, long first, long n, long lo,
                    long hi)
{
    for (long i = 0; i < n; i++)
        if (nodes[i] < lo || nodes[i] >= hi)
            return r.bad(what, "entry " + std::to_string(first + i) + " is node " +
                                         std::to_string(nodes[i]) + ", outside the mesh's nodes " +
                                         std::to_string(lo) + " to " + std::to_string(hi - 1));
    return true;
}

// A group of count shapes of size entries, or sizes too large for the node
// list whose first `at` of lnodelist entries the groups before it fill.
bool group_fits(ObjectReader &r, int group, int count, int size, long span, long at, int lnodelist)
{
    if (count < 0 || size < 0)
        return r.bad("shapecnt", "group " + std::to_string(group) + " has " + std::to_string(count) +
                                     " shapes of " + std::to_string(size));
    if (span <= lnodelist - at)
        return true;
    return r.bad("shapecnt", "its shapes need " + std::to_string(at + span) +
                                 " nodelist entries, lnodelist is " + std::to_string(lnodelist));
}

// The shape groups of a zone list against its node list and, with nnodes
// at 0 or more, its node numbers against the mesh's nodes.
bool zone_groups_ok(ObjectReader &r, const DBzonelist *z, long nnodes)
{
    long lo = z->origin, hi = nnodes >= 0 ? z->origin + nnodes : LONG_MAX;
    if (nnodes < 0)
        lo = LONG_MIN;
    long at = 0;
    for (int i = 0; i < z->nshapes; i++) {
        int cnt = z->shapecnt[i], size = z->shapesize[i];
        long span;
        if (z->shapetype && z->shapetype[i] == DB_ZONETYPE_POLYHEDRON) {
            // The group's length is its shapesize, and its zones fill it:
            // walkers step polyhedra by their own counts.
            span = size;
            if (!group_fits(r, i, cnt, size, span, at, z->lnodelist))
                return false;
            if (polyhedra_length(z->nodelist, at, at + span, cnt, lo, hi) != span)
                return r.bad("nodelist");
        } else {
            span = static_cast<long>(cnt) * size;
            if (!group_fits(r, i, cnt, size, span, at, z->lnodelist) ||
                !nodes_in_range(r, "nodelist", z->nodelist + at, at, span, lo, hi))
                return false;
        }
        at += span;
    }
    std::string why;
    if (!db_ShapeCountsAddUp(z->shapecnt, z->nshapes, z->nzones, "nzones", &why))
        return r.bad("shapecnt", why);
    return true;
}

// The counts of a zone list and the arrays they describe.
bool zonelist_ok(ObjectReader &r, const int *idx, const DBzonelist *z, long nnodes)
{
    if (!r.need(z->nzones >= 0 && z->nshapes >= 0 && z->lnodelist >= 0, "counts"))
        return false;
    // idx: nodelist, shapecnt, shapesize, shapetype, zoneno, gzoneno
    return r.array(idx[0], z->nodelist, z->lnodelist, DB_INTEGER) &&
           r.array(idx[1], z->shapecnt, z->nshapes, DB_INTEGER) &&
           r.array(idx[2], z->shapesize, z->nshapes, DB_INTEGER) &&
           r.array(idx[3], z->shapetype, z->nshapes, DB_INTEGER, false) &&
           (idx[4] < 0 || r.array(idx[4], z->zoneno, z->nzones, DB_INTEGER, false)) &&
           r.array(idx[5], z->gzoneno, z->nzones, DB_INTEGER, false) &&
           zone_groups_ok(r, z, nnodes);
}

// The counts of a face list and the arrays they describe.
bool facelist_ok(ObjectReader &r, const int *idx, const DBfacelist *f, long nnodes)
{
    if (!r.need(f->nfaces >= 0 && f->nshapes >= 0 && f->lnodelist >= 0 && f->ntypes >= 0,
                "counts"))
        return false;
    // idx: nodelist, shapecnt, shapesize, typelist, types, zoneno
    if (!r.array(idx[0], f->nodelist, f->lnodelist, DB_INTEGER) ||
        !r.array(idx[1], f->shapecnt, f->nshapes, DB_INTEGER, false) ||
        !r.array(idx[2], f->shapesize, f->nshapes, DB_INTEGER, false) ||
        !r.array(idx[3], f->typelist, f->ntypes, DB_INTEGER, false) ||
        !r.array(idx[4], f->types, f->nfaces, DB_INTEGER, false) ||
        !r.array(idx[5], f->zoneno, f->nfaces, DB_INTEGER, false))
        return false;
    if (f->shapecnt && f->shapesize) {
        long at = 0;
        for (int i = 0; i < f->nshapes; i++) {
            long span = static_cast<long>(f->shapecnt[i]) * f->shapesize[i];
            if (!group_fits(r, i, f->shapecnt[i], f->shapesize[i], span, at, f->lnodelist))
                return false;
            at += span;
        }
        std::string why;
        if (f->nshapes > 0 && !db_ShapeCountsAddUp(f->shapecnt, f->nshapes, f->nfaces, "nfaces", &why))
            return r.bad("shapecnt", why);
    }
    return nnodes < 0 || !f->nodelist ||
           nodes_in_range(r, "nodelist", f->nodelist, 0, f->lnodelist, f->origin, f->origin + nnodes);
}

// Reads the zone list `name` into z, as a UCD mesh names it (with its ghost
// offsets) or on its own (with its index range and zone numbers).
bool read_zonelist(DBfile *dbfile, const char *name, const char *fname, DBzonelist *z,
                   bool for_mesh, long nnodes)
{
    ObjectReader r(dbfile, name, fname);
    int lo_offset = 0, hi_offset = 0;
    r.in("ndims", z->ndims, DB_INTEGER);
    r.in("nzones", z->nzones, DB_INTEGER);
    r.in("nshapes", z->nshapes, DB_INTEGER);
    r.in("lnodelist", z->lnodelist, DB_INTEGER);
    r.in("origin", z->origin, DB_INTEGER);
    if (!for_mesh) {
        r.in("min_index", z->min_index, DB_INTEGER);
        r.in("max_index", z->max_index, DB_INTEGER);
    }
    int idx[6];
    idx[0] = r.fresh("nodelist", z->nodelist, DB_INTEGER);
    idx[3] = r.fresh("shapetype", z->shapetype, DB_INTEGER);
    idx[2] = r.fresh("shapesize", z->shapesize, DB_INTEGER);
    idx[1] = r.fresh("shapecnt", z->shapecnt, DB_INTEGER);
    idx[4] = for_mesh ? -1 : r.fresh("zoneno", z->zoneno, DB_INTEGER);
    idx[5] = r.fresh("gzoneno", z->gzoneno, DB_INTEGER);
    if (for_mesh) {
        r.in("lo_offset", lo_offset, DB_INTEGER);
        r.in("hi_offset", hi_offset, DB_INTEGER);
    }
    std::string type;
    if (!r.get(&type))
        return false;
    r.check_type(type, "zonelist");
    if (!zonelist_ok(r, idx, z, nnodes))
        return false;
    if (!for_mesh)
        return true;
    if (!r.need(lo_offset >= 0 && hi_offset >= 0 &&
                    static_cast<long>(lo_offset) + hi_offset <= z->nzones,
                "ghost offsets"))
        return false;
    z->min_index = lo_offset;
    z->max_index = z->nzones - hi_offset - 1;
    return true;
}

bool read_facelist(DBfile *dbfile, const char *name, const char *fname, DBfacelist *f,
                   bool for_mesh, long nnodes)
{
    ObjectReader r(dbfile, name, fname);
    r.in("ndims", f->ndims, DB_INTEGER);
    r.in("nfaces", f->nfaces, DB_INTEGER);
    r.in("origin", f->origin, DB_INTEGER);
    r.in("lnodelist", f->lnodelist, DB_INTEGER);
    r.in("nshapes", f->nshapes, DB_INTEGER);
    r.in("ntypes", f->ntypes, DB_INTEGER);
    int idx[6];
    idx[0] = r.fresh("nodelist", f->nodelist, DB_INTEGER);
    idx[1] = r.fresh("shapecnt", f->shapecnt, DB_INTEGER);
    idx[2] = r.fresh("shapesize", f->shapesize, DB_INTEGER);
    idx[3] = r.fresh("typelist", f->typelist, DB_INTEGER);
    idx[4] = r.fresh("types", f->types, DB_INTEGER);
    if (!for_mesh)
        r.fresh("nodeno", f->nodeno, DB_INTEGER);
    idx[5] = r.fresh("zoneno", f->zoneno, DB_INTEGER);
    std::string type;
    if (!r.get(&type))
        return false;
    if (!for_mesh)
        r.check_type(type, "facelist");
    return facelist_ok(r, idx, f, nnodes);
}

bool read_edgelist(DBfile *dbfile, const char *name, const char *fname, DBedgelist *e,
                   long nnodes)
{
    ObjectReader r(dbfile, name, fname);
    r.in("ndims", e->ndims, DB_INTEGER);
    r.in("nedges", e->nedges, DB_INTEGER);
    r.in("origin", e->origin, DB_INTEGER);
    int beg = r.fresh("edge_beg", e->edge_beg, DB_INTEGER);
    int end = r.fresh("edge_end", e->edge_end, DB_INTEGER);
    if (!r.get())
        return false;
    if (!r.need(e->nedges >= 0, "nedges") || !r.array(beg, e->edge_beg, e->nedges, DB_INTEGER) ||
        !r.array(end, e->edge_end, e->nedges, DB_INTEGER))
        return false;
    long lo = e->origin, hi = e->origin + nnodes;
    return nodes_in_range(r, "edge_beg", e->edge_beg, 0, e->nedges, lo, hi) &&
           nodes_in_range(r, "edge_end", e->edge_end, 0, e->nedges, lo, hi);
}

// Splits the name list text of a multi-block object into its names
// (empty pieces skipped): the separator is the text's first character, or
// ';' after it for the material and species lists.
std::vector<std::string> split_names(const char *text, bool first_is_separator)
{
    std::vector<std::string> names;
    if (!text || !text[0])
        return names;
    char sep = first_is_separator ? text[0] : ';';
    std::string piece;
    for (const char *p = text + 1;; p++) {
        if (*p == sep || *p == '\0') {
            if (!piece.empty())
                names.push_back(piece);
            piece.clear();
            if (*p == '\0')
                break;
        } else {
            piece += *p;
        }
    }
    return names;
}

// A new array of n texts, the names in order.
char **name_array(const std::vector<std::string> &names, int n)
{
    char **out = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
    if (!out)
        throw std::bad_alloc();
    for (int i = 0; i < n; i++) {
        if (!(out[i] = save_string(names[i].c_str()))) {
            db_FreeNames(out, n);
            throw std::bad_alloc();
        }
    }
    return out;
}

// Whether name is a stored multi-block object of the expected type id; no
// further report when it is of another type.
bool is_multi(DBfile *dbfile, const char *name, int expected)
{
    std::string type;
    int ncomps = 0;
    return db_hxf_getobjinfo(db_hxf_file(dbfile), name, type, &ncomps) == 0 &&
           DBGetObjtypeTag(type.c_str()) == expected;
}

// The names of a multi-block object from its name list: n of them, or a
// report naming the reader when the list holds fewer.
bool multi_names(ObjectReader &r, int expected, const std::string &type, const char *list,
                 int n, bool first_is_separator, const char *missing, char **&out)
{
    // Both type names of a kind ("multiblockmesh", "multimesh") are its own.
    if (DBGetObjtypeTag(type.c_str()) != expected)
        r.check_type(type, DBGetObjtypeName(expected));
    if (!r.need(n >= 0, "count"))
        return false;
    if (n == 0)
        return true;
    std::vector<std::string> names = split_names(list, first_is_separator);
    if (static_cast<long>(names.size()) < n) {
        char msg[128];
        snprintf(msg, sizeof msg, missing, r.fname());
        db_ReportError(msg, DBE_INTERNAL, r.fname());
        return false;
    }
    out = name_array(names, n);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Object information and the ghost-zone split

int db_hxf_getobjinfo(HXFfile *file, const char *name, std::string &type, int *count)
{
    static const char fname[] = "db_hxf_getobjinfo";
    if (!file)
        return db_ReportError(nullptr, DBE_NOFILE, fname);
    if (!name || !name[0])
        return db_ReportError("name", DBE_BADARGS, fname);
    if (!db_hxf_read_objtype(file, name, type))
        return db_ReportError("HJ_read", DBE_CALLFAIL, fname);
    int n = 0;
    std::string path = std::string(name) + "->ncomponents";
    HJ_read(file, path.c_str(), &n);
    if (count)
        *count = n;
    return 0;
}

int db_hxf_SplitShapes(DBucdmesh *mesh)
{
    DBzonelist *z = mesh ? mesh->zones : nullptr;
    if (!z || z->nshapes <= 0)
        return 0;
    std::vector<long> bounds;
    if (z->min_index > 0)
        bounds.push_back(z->min_index);
    bounds.push_back(static_cast<long>(z->max_index) + 1);
    bounds.push_back(z->nzones);

    std::vector<int> cnt, size, type;
    long start = 0, at = 0;  // first zone and node-list offset of the group
    size_t b = 0;
    for (int i = 0; i < z->nshapes; i++) {
        int left = z->shapecnt[i];
        int t = z->shapetype ? z->shapetype[i] : 0;
        long span_left = t == DB_ZONETYPE_POLYHEDRON
                             ? z->shapesize[i]
                             : static_cast<long>(left) * z->shapesize[i];
        while (b < bounds.size() && bounds[b] <= start)
            b++;
        // Cut the group at every boundary that falls inside it.
        while (b < bounds.size() && bounds[b] < start + left) {
            int part = static_cast<int>(bounds[b] - start);
            int part_size = z->shapesize[i];
            if (t == DB_ZONETYPE_POLYHEDRON) {
                long len = polyhedra_length(z->nodelist, at, at + span_left, part, LONG_MIN,
                                            LONG_MAX);
                if (len < 0 || len > INT_MAX)
                    return -1;
                part_size = static_cast<int>(len);
                span_left -= len;
                at += len;
            } else {
                at += static_cast<long>(part) * part_size;
            }
            cnt.push_back(part);
            size.push_back(part_size);
            type.push_back(t);
            start += part;
            left -= part;
            b++;
        }
        cnt.push_back(left);
        size.push_back(t == DB_ZONETYPE_POLYHEDRON ? static_cast<int>(span_left) : z->shapesize[i]);
        type.push_back(t);
        start += left;
        at += t == DB_ZONETYPE_POLYHEDRON ? span_left : static_cast<long>(left) * z->shapesize[i];
    }

    size_t n = cnt.size();
    int *new_cnt = static_cast<int *>(malloc(n * sizeof(int)));
    int *new_size = static_cast<int *>(malloc(n * sizeof(int)));
    int *new_type = z->shapetype ? static_cast<int *>(malloc(n * sizeof(int))) : nullptr;
    if (!new_cnt || !new_size || (z->shapetype && !new_type)) {
        free(new_cnt);
        free(new_size);
        free(new_type);
        throw std::bad_alloc();
    }
    memcpy(new_cnt, cnt.data(), n * sizeof(int));
    memcpy(new_size, size.data(), n * sizeof(int));
    if (new_type)
        memcpy(new_type, type.data(), n * sizeof(int));
    free(z->shapecnt);
    free(z->shapesize);
    free(z->shapetype);
    z->shapecnt = new_cnt;
    z->shapesize = new_size;
    z->shapetype = new_type;
    z->nshapes = static_cast<int>(n);
    return 0;
}

// ---------------------------------------------------------------------------
// Quad meshes and variables

DBquadmesh *db_hxf_GetQuadmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetQuadmesh";
    record<DBquadmesh> rec(DBAllocQuadmesh(), DBFreeQuadmesh);
    if (!rec)
        return nullptr;
    DBquadmesh *qm = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("block_no", qm->block_no, DB_INTEGER);
    r.in("group_no", qm->group_no, DB_INTEGER);
    r.in("cycle", qm->cycle, DB_INTEGER);
    r.in("time", qm->time, DB_FLOAT);
    r.in("dtime", qm->dtime, DB_DOUBLE);
    r.in("datatype", qm->datatype, DB_INTEGER);
    r.in("coord_sys", qm->coord_sys, DB_INTEGER);
    r.in("coordtype", qm->coordtype, DB_INTEGER);
    r.in("facetype", qm->facetype, DB_INTEGER);
    r.in("planar", qm->planar, DB_INTEGER);
    r.in("ndims", qm->ndims, DB_INTEGER);
    r.in("nspace", qm->nspace, DB_INTEGER);
    r.in("nnodes", qm->nnodes, DB_INTEGER);
    r.in("major_order", qm->major_order, DB_INTEGER);
    r.in("origin", qm->origin, DB_INTEGER);
    int coord[3];
    for (int i = 0; i < 3; i++)
        coord[i] = r.fresh(numbered("coord", i), qm->coords[i], DB_FLOAT);
    for (int i = 0; i < 3; i++) {
        r.fresh(numbered("label", i), qm->labels[i], DB_CHAR);
        r.fresh(numbered("units", i), qm->units[i], DB_CHAR);
    }
    r.in("dims", qm->dims, DB_INTEGER);
    r.in("min_index", qm->min_index, DB_INTEGER);
    r.in("max_index", qm->max_index, DB_INTEGER);
    r.extents("min_extents", qm->min_extents);
    r.extents("max_extents", qm->max_extents);
    qm->base_index[0] = NOT_SET;
    r.in("baseindex", qm->base_index, DB_INTEGER);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    if (type != "quadmesh-rect" && type != "quadmesh-curv") {
        std::string msg = "Requested " + type + " object \"" + name + "\" is not a quadmesh.";
        db_ReportError(msg.c_str(), DBE_INTERNAL, fname);
    }
    if (!r.need(qm->ndims >= 1 && qm->ndims <= 3, "ndims") ||
        !r.need(qm->coordtype == DB_COLLINEAR || qm->coordtype == DB_NONCOLLINEAR, "coordtype"))
        return nullptr;
    if (qm->base_index[0] == NOT_SET)
        for (int i = 0; i < qm->ndims; i++)
            qm->base_index[i] = qm->origin;
    if (HJ_InqForceSingle())
        qm->datatype = DB_FLOAT;

    long nnodes = db_CountProduct(qm->dims, qm->ndims);
    if (!r.need(nnodes >= 0, "dims"))
        return nullptr;
    // The node count is that of the dimensions, whatever the file says.
    qm->nnodes = static_cast<int>(nnodes);
    for (int i = 0; i < qm->ndims; i++) {
        long n = qm->coordtype == DB_COLLINEAR ? qm->dims[i] : nnodes;
        if (!r.array(coord[i], qm->coords[i], n, qm->datatype) ||
            !r.need(qm->min_index[i] >= 0 && qm->max_index[i] < qm->dims[i], "index range"))
            return nullptr;
        qm->narrowed = std::max(qm->narrowed, r.narrowed(coord[i]));
    }
    db_SetQuadmeshStrides(qm);
    return hand_out(rec, name);
}

DBquadvar *db_hxf_GetQuadvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetQuadvar";
    record<DBquadvar> rec(DBAllocQuadvar(), DBFreeQuadvar);
    if (!rec)
        return nullptr;
    DBquadvar *qv = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("cycle", qv->cycle, DB_INTEGER);
    r.in("time", qv->time, DB_FLOAT);
    r.in("dtime", qv->dtime, DB_DOUBLE);
    r.in("datatype", qv->datatype, DB_INTEGER);
    r.in("ndims", qv->ndims, DB_INTEGER);
    r.in("major_order", qv->major_order, DB_INTEGER);
    r.in("nels", qv->nels, DB_INTEGER);
    int nvals = 0;  // the record's count is set once its arrays exist
    r.in("nvals", nvals, DB_INTEGER);
    r.in("origin", qv->origin, DB_INTEGER);
    r.in("mixlen", qv->mixlen, DB_INTEGER);
    r.in("use_specmf", qv->use_specmf, DB_INTEGER);
    r.in("ascii_labels", qv->ascii_labels, DB_INTEGER);
    r.in("min_index", qv->min_index, DB_INTEGER);
    r.in("max_index", qv->max_index, DB_INTEGER);
    r.in("dims", qv->dims, DB_INTEGER);
    r.fresh("label", qv->label, DB_CHAR);
    r.fresh("units", qv->units, DB_CHAR);
    r.in("align", qv->align, DB_FLOAT);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "quadvar");
    if (qv->datatype == 0)
        qv->datatype = stored_datatype(r.file(), std::string(name) + "_data");
    if (HJ_InqForceSingle())
        qv->datatype = DB_FLOAT;

    if (!r.need(qv->ndims >= 1 && qv->ndims <= 3, "ndims"))
        return nullptr;
    long nels = db_CountProduct(qv->dims, qv->ndims);
    if (!r.need(nels >= 0 && nels == qv->nels, "nels") || !r.need(qv->mixlen >= 0, "mixlen") ||
        !nvals_ok(r, nvals))
        return nullptr;
    for (int i = 0; i < qv->ndims; i++)
        if (!r.need(qv->min_index[i] >= 0 && qv->max_index[i] < qv->dims[i], "index range"))
            return nullptr;
    qv->nvals = nvals;
    if (!read_values(r, qv->vals, qv->mixvals, nvals, nels, qv->mixlen, qv->datatype))
        return nullptr;
    db_SetStrides(qv->stride, qv->dims, qv->ndims, qv->major_order);
    return hand_out(rec, name);
}

// ---------------------------------------------------------------------------
// UCD meshes and variables

DBucdmesh *db_hxf_GetUcdmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetUcdmesh";
    record<DBucdmesh> rec(DBAllocUcdmesh(), DBFreeUcdmesh);
    if (!rec)
        return nullptr;
    DBucdmesh *um = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("block_no", um->block_no, DB_INTEGER);
    r.in("group_no", um->group_no, DB_INTEGER);
    r.in("cycle", um->cycle, DB_INTEGER);
    r.in("time", um->time, DB_FLOAT);
    r.in("dtime", um->dtime, DB_DOUBLE);
    r.in("datatype", um->datatype, DB_INTEGER);
    r.in("coord_sys", um->coord_sys, DB_INTEGER);
    r.in("ndims", um->ndims, DB_INTEGER);
    r.in("nnodes", um->nnodes, DB_INTEGER);
    r.in("origin", um->origin, DB_INTEGER);
    r.extents("min_extents", um->min_extents);
    r.extents("max_extents", um->max_extents);
    int coord[3];
    for (int i = 0; i < 3; i++)
        coord[i] = r.fresh(numbered("coord", i), um->coords[i], DB_FLOAT);
    for (int i = 0; i < 3; i++) {
        r.fresh(numbered("label", i), um->labels[i], DB_CHAR);
        r.fresh(numbered("units", i), um->units[i], DB_CHAR);
    }
    int gnodeno = r.fresh("gnodeno", um->gnodeno, DB_INTEGER);
    char *lists[3] = {nullptr, nullptr, nullptr};  // face, zone and edge list names
    r.fresh("facelist", lists[0], DB_CHAR);
    r.fresh("zonelist", lists[1], DB_CHAR);
    r.fresh("edgelist", lists[2], DB_CHAR);
    std::string type;
    bool got = r.get(&type);
    heap_text hold[3] = {heap_text(lists[0]), heap_text(lists[1]), heap_text(lists[2])};
    if (!got)
        return nullptr;
    r.check_type(type, "ucdmesh");
    if (HJ_InqForceSingle())
        um->datatype = DB_FLOAT;
    if (!r.need(um->ndims >= 1 && um->ndims <= 3, "ndims") || !r.need(um->nnodes >= 0, "nnodes"))
        return nullptr;
    for (int i = 0; i < um->ndims; i++) {
        if (!r.array(coord[i], um->coords[i], um->nnodes, um->datatype))
            return nullptr;
        um->narrowed = std::max(um->narrowed, r.narrowed(coord[i]));
    }
    if (!r.array(gnodeno, um->gnodeno, um->nnodes, DB_INTEGER, false))
        return nullptr;

    if (lists[0] && lists[0][0]) {
        if (!(um->faces = DBAllocFacelist()) ||
            !read_facelist(dbfile, lists[0], fname, um->faces, true, um->nnodes))
            return nullptr;
    }
    if (lists[1] && lists[1][0]) {
        if (!(um->zones = DBAllocZonelist()) ||
            !read_zonelist(dbfile, lists[1], fname, um->zones, true, um->nnodes))
            return nullptr;
        if ((um->zones->min_index != 0 || um->zones->max_index != um->zones->nzones - 1) &&
            db_hxf_SplitShapes(um) < 0) {
            ObjectReader(dbfile, lists[1], fname).bad("nodelist");
            return nullptr;
        }
    }
    if (lists[2] && lists[2][0]) {
        if (!(um->edges = DBAllocEdgelist()) ||
            !read_edgelist(dbfile, lists[2], fname, um->edges, um->nnodes))
            return nullptr;
    }
    return hand_out(rec, name);
}

DBucdvar *db_hxf_GetUcdvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetUcdvar";
    record<DBucdvar> rec(DBAllocUcdvar(), DBFreeUcdvar);
    if (!rec)
        return nullptr;
    DBucdvar *uv = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("cycle", uv->cycle, DB_INTEGER);
    r.in("datatype", uv->datatype, DB_INTEGER);
    r.in("centering", uv->centering, DB_INTEGER);
    r.in("ndims", uv->ndims, DB_INTEGER);
    r.in("nels", uv->nels, DB_INTEGER);
    int nvals = 0;
    r.in("nvals", nvals, DB_INTEGER);
    r.in("origin", uv->origin, DB_INTEGER);
    r.in("mixlen", uv->mixlen, DB_INTEGER);
    r.in("use_specmf", uv->use_specmf, DB_INTEGER);
    r.in("time", uv->time, DB_FLOAT);
    r.in("dtime", uv->dtime, DB_DOUBLE);
    r.fresh("label", uv->label, DB_CHAR);
    r.fresh("units", uv->units, DB_CHAR);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "ucdvar");
    if (uv->datatype == 0)
        uv->datatype = stored_datatype(r.file(), std::string(name) + "_data");
    if (HJ_InqForceSingle())
        uv->datatype = DB_FLOAT;
    if (!r.need(uv->nels >= 0, "nels") || !r.need(uv->mixlen >= 0, "mixlen") ||
        !nvals_ok(r, nvals))
        return nullptr;
    uv->nvals = nvals;
    if (!read_values(r, uv->vals, uv->mixvals, nvals, uv->nels, uv->mixlen, uv->datatype))
        return nullptr;
    return hand_out(rec, name);
}

DBzonelist *db_hxf_GetZonelist(DBfile *dbfile, const char *name)
{
    record<DBzonelist> rec(DBAllocZonelist(), DBFreeZonelist);
    if (!rec || !read_zonelist(dbfile, name, "db_hxf_GetZonelist", rec.get(), false, -1))
        return nullptr;
    return rec.release();
}

DBfacelist *db_hxf_GetFacelist(DBfile *dbfile, const char *name)
{
    record<DBfacelist> rec(DBAllocFacelist(), DBFreeFacelist);
    if (!rec || !read_facelist(dbfile, name, "db_hxf_GetFacelist", rec.get(), false, -1))
        return nullptr;
    return rec.release();
}

// ---------------------------------------------------------------------------
// Point meshes and variables

DBpointmesh *db_hxf_GetPointmesh(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetPointmesh";
    record<DBpointmesh> rec(DBAllocPointmesh(), DBFreePointmesh);
    if (!rec)
        return nullptr;
    DBpointmesh *pm = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("block_no", pm->block_no, DB_INTEGER);
    r.in("group_no", pm->group_no, DB_INTEGER);
    r.in("cycle", pm->cycle, DB_INTEGER);
    r.in("datatype", pm->datatype, DB_INTEGER);
    r.in("ndims", pm->ndims, DB_INTEGER);
    r.in("nels", pm->nels, DB_INTEGER);
    r.in("origin", pm->origin, DB_INTEGER);
    r.in("time", pm->time, DB_FLOAT);
    r.in("dtime", pm->dtime, DB_DOUBLE);
    // The real points' range, when the file holds it.
    const int no_range = INT_MIN;
    int min_index = no_range, max_index = no_range;
    r.in("min_index", min_index, DB_INTEGER);
    r.in("max_index", max_index, DB_INTEGER);
    r.extents("min_extents", pm->min_extents);
    r.extents("max_extents", pm->max_extents);
    int coord[3];
    for (int i = 0; i < 3; i++)
        coord[i] = r.fresh(numbered("coord", i), pm->coords[i], DB_FLOAT);
    for (int i = 0; i < 3; i++) {
        r.fresh(numbered("label", i), pm->labels[i], DB_CHAR);
        r.fresh(numbered("units", i), pm->units[i], DB_CHAR);
    }
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "pointmesh");
    pm->datatype = single_if_forced(pm->datatype);
    if (!r.need(pm->ndims >= 1 && pm->ndims <= 3, "ndims") || !r.need(pm->nels >= 0, "nels"))
        return nullptr;
    if (min_index == no_range)
        min_index = 0;
    if (max_index == no_range)
        max_index = pm->nels - 1;
    // Ghost points at either end, and the real ones between: none of them
    // may lie beyond the points.
    if (!r.need(min_index >= 0 && max_index < pm->nels && static_cast<long>(min_index) <= static_cast<long>(max_index) + 1,
                "index range"))
        return nullptr;
    pm->lo_offset = min_index;
    pm->hi_offset = pm->nels - 1 - max_index;
    for (int i = 0; i < pm->ndims; i++)
        if (!r.array(coord[i], pm->coords[i], pm->nels, pm->datatype))
            return nullptr;
    return hand_out(rec, name);
}

DBmeshvar *db_hxf_GetPointvar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetPointvar";
    record<DBmeshvar> rec(DBAllocMeshvar(), DBFreeMeshvar);
    if (!rec)
        return nullptr;
    DBmeshvar *pv = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("cycle", pv->cycle, DB_INTEGER);
    r.in("datatype", pv->datatype, DB_INTEGER);
    r.in("ndims", pv->ndims, DB_INTEGER);
    r.in("nels", pv->nels, DB_INTEGER);
    int nvals = 0;
    r.in("nvals", nvals, DB_INTEGER);
    r.in("origin", pv->origin, DB_INTEGER);
    r.in("time", pv->time, DB_FLOAT);
    r.in("dtime", pv->dtime, DB_DOUBLE);
    r.fresh("label", pv->label, DB_CHAR);
    r.fresh("units", pv->units, DB_CHAR);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "pointvar");
    if (pv->datatype == 0)
        pv->datatype = stored_datatype(r.file(), std::string(name) + (nvals == 1 ? "_data" : "_0_data"));
    if (HJ_InqForceSingle())
        pv->datatype = DB_FLOAT;
    if (!r.need(pv->nels >= 0, "nels") || !nvals_ok(r, nvals))
        return nullptr;
    pv->nvals = nvals;
    if (nvals > 0) {
        pv->vals = static_cast<void **>(calloc(static_cast<size_t>(nvals), sizeof(void *)));
        if (!pv->vals)
            throw std::bad_alloc();
        std::vector<std::string> comps;
        for (int i = 0; i < nvals; i++)
            comps.push_back(nvals == 1 ? std::string("_data") : numbered("", i, "_data"));
        if (!r.read_each(comps, pv->vals, DB_FLOAT, pv->datatype, pv->nels, true))
            return nullptr;
    }
    return hand_out(rec, name);
}

// ---------------------------------------------------------------------------
// Materials and species

DBmaterial *db_hxf_GetMaterial(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetMaterial";
    DBmaterial *alloc = DBAllocMaterial();
    if (!alloc) {
        db_ReportError("DBAllocMaterial", DBE_CALLFAIL, fname);
        return nullptr;
    }
    record<DBmaterial> rec(alloc, DBFreeMaterial);
    DBmaterial *m = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("ndims", m->ndims, DB_INTEGER);
    r.in("dims", m->dims, DB_INTEGER);
    r.in("major_order", m->major_order, DB_INTEGER);
    r.in("origin", m->origin, DB_INTEGER);
    r.in("nmat", m->nmat, DB_INTEGER);
    r.in("mixlen", m->mixlen, DB_INTEGER);
    r.in("datatype", m->datatype, DB_INTEGER);
    int matnos = r.fresh("matnos", m->matnos, DB_INTEGER);
    int matlist = r.fresh("matlist", m->matlist, DB_INTEGER);
    int mix_mat = r.fresh("mix_mat", m->mix_mat, DB_INTEGER);
    int mix_next = r.fresh("mix_next", m->mix_next, DB_INTEGER);
    int mix_zone = r.fresh("mix_zone", m->mix_zone, DB_INTEGER);
    int mix_vf = r.fresh("mix_vf", m->mix_vf, DB_FLOAT);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "material");
    m->datatype = single_if_forced(m->datatype);
    // dims holds three counts: ndims is checked before they are multiplied.
    if (!r.need(m->ndims >= 1 && m->ndims <= 3, "ndims"))
        return nullptr;
    long nzones = db_CountProduct(m->dims, m->ndims);
    if (!r.need(nzones >= 0, "dims") || !r.need(m->nmat >= 0, "nmat") ||
        !r.need(m->mixlen >= 0, "mixlen") || !r.array(matlist, m->matlist, nzones, DB_INTEGER) ||
        !r.array(matnos, m->matnos, m->nmat, DB_INTEGER) ||
        !r.array(mix_vf, m->mix_vf, m->mixlen, m->datatype) ||
        !r.array(mix_next, m->mix_next, m->mixlen, DB_INTEGER) ||
        !r.array(mix_mat, m->mix_mat, m->mixlen, DB_INTEGER) ||
        !r.array(mix_zone, m->mix_zone, m->mixlen, DB_INTEGER, false))
        return nullptr;
    // Mixed zones lead into the mixing arrays: -(entry + 1), chained on by
    // entry + 1 (0 ends a chain).
    for (long z = 0; z < nzones; z++)
        if (m->matlist[z] < 0 && -static_cast<long>(m->matlist[z]) > m->mixlen)
            return r.bad("matlist"), nullptr;
    for (int i = 0; i < m->mixlen; i++)
        if (m->mix_next[i] < 0 || m->mix_next[i] > m->mixlen)
            return r.bad("mix_next"), nullptr;
    db_SetStrides(m->stride, m->dims, m->ndims, m->major_order);
    return hand_out(rec, name);
}

DBmatspecies *db_hxf_GetMatspecies(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetMatspecies";
    DBmatspecies *alloc = DBAllocMatspecies();
    if (!alloc) {
        db_ReportError("DBAllocMatspecies", DBE_CALLFAIL, fname);
        return nullptr;
    }
    record<DBmatspecies> rec(alloc, DBFreeMatspecies);
    DBmatspecies *s = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.fresh("matname", s->matname, DB_CHAR);
    r.in("ndims", s->ndims, DB_INTEGER);
    r.in("dims", s->dims, DB_INTEGER);
    r.in("major_order", s->major_order, DB_INTEGER);
    r.in("datatype", s->datatype, DB_INTEGER);
    r.in("nmat", s->nmat, DB_INTEGER);
    r.in("nspecies_mf", s->nspecies_mf, DB_INTEGER);
    r.in("mixlen", s->mixlen, DB_INTEGER);
    int nmatspec = r.fresh("nmatspec", s->nmatspec, DB_INTEGER);
    int speclist = r.fresh("speclist", s->speclist, DB_INTEGER);
    int mix_speclist = r.fresh("mix_speclist", s->mix_speclist, DB_INTEGER);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "matspecies");
    if (s->datatype == 0)
        s->datatype = stored_datatype(r.file(), std::string(name) + "_data");
    s->datatype = single_if_forced(s->datatype);
    if (!r.need(s->ndims >= 1 && s->ndims <= 3, "ndims"))
        return nullptr;
    long nzones = db_CountProduct(s->dims, s->ndims);
    if (!r.need(nzones >= 0, "dims") || !r.need(s->nmat >= 0, "nmat") ||
        !r.need(s->nspecies_mf >= 0, "nspecies_mf") || !r.need(s->mixlen >= 0, "mixlen") ||
        !r.array(speclist, s->speclist, nzones, DB_INTEGER) ||
        !r.array(nmatspec, s->nmatspec, s->nmat, DB_INTEGER) ||
        !r.array(mix_speclist, s->mix_speclist, s->mixlen, DB_INTEGER))
        return nullptr;
    // Entries lead into the mass fractions (1 and up) or the mixed entries
    // (-1 and down).
    for (long z = 0; z < nzones; z++)
        if (s->speclist[z] > s->nspecies_mf || -static_cast<long>(s->speclist[z]) > s->mixlen)
            return r.bad("speclist"), nullptr;
    for (int i = 0; i < s->mixlen; i++)
        if (s->mix_speclist[i] < 0 || s->mix_speclist[i] > s->nspecies_mf)
            return r.bad("mix_speclist"), nullptr;
    r.clear();
    int mf = r.fresh("species_mf", s->species_mf, s->datatype);
    if (!r.get() || !r.array(mf, s->species_mf, s->nspecies_mf, s->datatype))
        return nullptr;
    db_SetStrides(s->stride, s->dims, s->ndims, s->major_order);
    return hand_out(rec, name);
}

// ---------------------------------------------------------------------------
// Compound arrays and curves

DBcompoundarray *db_hxf_GetCompoundarray(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetCompoundarray";
    record<DBcompoundarray> rec(DBAllocCompoundarray(), DBFreeCompoundarray);
    if (!rec)
        return nullptr;
    DBcompoundarray *a = rec.get();
    ObjectReader r(dbfile, name, fname);
    int nelems = 0;
    r.in("nelems", nelems, DB_INTEGER);
    r.in("nvalues", a->nvalues, DB_INTEGER);
    r.in("datatype", a->datatype, DB_INTEGER);
    char *names = nullptr;
    r.fresh("elemnames", names, DB_CHAR);
    int lengths = r.fresh("elemlengths", a->elemlengths, DB_INTEGER);
    std::string type;
    bool got = r.get(&type);
    heap_text hold(names);
    if (!got)
        return nullptr;
    r.check_type(type, "compoundarray");
    if (nelems <= 0 || a->nvalues <= 0 || a->datatype < 0 || !names) {
        db_ReportError(db_DetailOf(name), DBE_NOTFOUND, fname);
        return nullptr;
    }
    a->datatype = single_if_forced(a->datatype);
    // Every name takes at least its separator.
    if (!r.need(static_cast<long>(strlen(names)) >= nelems, "elemnames") ||
        !r.array(lengths, a->elemlengths, nelems, DB_INTEGER))
        return nullptr;
    long total = 0;
    for (int i = 0; i < nelems; i++) {
        if (a->elemlengths[i] < 0)
            return r.bad("elemlengths"), nullptr;
        total += a->elemlengths[i];
    }
    if (!r.need(total <= a->nvalues, "elemlengths"))
        return nullptr;
    a->elemnames = static_cast<char **>(calloc(static_cast<size_t>(nelems), sizeof(char *)));
    if (!a->elemnames)
        throw std::bad_alloc();
    a->nelems = nelems;
    // ';' before each name: the first character is the separator.
    std::vector<std::string> parts = split_names(names, true);
    for (int i = 0; i < nelems && i < static_cast<int>(parts.size()); i++)
        if (!(a->elemnames[i] = save_string(parts[i].c_str())))
            throw std::bad_alloc();
    r.clear();
    int values = r.fresh("values", a->values, a->datatype);
    if (!r.get() || !r.array(values, a->values, a->nvalues, a->datatype))
        return nullptr;
    return hand_out(rec, name);
}

DBcurve *db_hxf_GetCurve(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetCurve";
    record<DBcurve> rec(DBAllocCurve(), DBFreeCurve);
    if (!rec)
        return nullptr;
    DBcurve *c = rec.get();
    ObjectReader r(dbfile, name, fname);
    r.in("npts", c->npts, DB_INTEGER);
    r.in("datatype", c->datatype, DB_INTEGER);
    r.fresh("label", c->title, DB_CHAR);
    r.fresh("xvarname", c->xvarname, DB_CHAR);
    r.fresh("yvarname", c->yvarname, DB_CHAR);
    r.fresh("xlabel", c->xlabel, DB_CHAR);
    r.fresh("ylabel", c->ylabel, DB_CHAR);
    r.fresh("xunits", c->xunits, DB_CHAR);
    r.fresh("yunits", c->yunits, DB_CHAR);
    std::string type;
    if (!r.get(&type))
        return nullptr;
    r.check_type(type, "curve");
    if (c->npts <= 0) {
        db_ReportError(db_DetailOf(name), DBE_NOTFOUND, fname);
        return nullptr;
    }
    c->datatype = single_if_forced(c->datatype);
    r.clear();
    int x = r.fresh("xvals", c->x, c->datatype);
    int y = r.fresh("yvals", c->y, c->datatype);
    if (!r.get() || !r.array(x, c->x, c->npts, c->datatype) ||
        !r.array(y, c->y, c->npts, c->datatype))
        return nullptr;
    c->id = 0;
    return rec.release();
}

// ---------------------------------------------------------------------------
// Multi-block objects

namespace {

// How one kind of multi-block object is read.
template <class R>
struct MultiKind {
    int expected;                  // object type id
    const char *fname;
    R *(*alloc)(int);
    void (*release)(R *);
    int R::*count;
    const char *count_comp;        // "nblocks", ...
    char **R::*names;
    const char *list_comp;         // "meshnames", ...
    bool first_is_separator;
    const char *missing;           // the report of a short name list
    std::vector<std::pair<const char *, int *R::*>> arrays;  // an int per block each
};

// An object of another type gives absent without a report; otherwise the
// counts and origins, the names and the integer arrays, each checked
// against the count.
template <class R>
R *read_multi(DBfile *dbfile, const char *name, const MultiKind<R> &kind)
{
    if (!is_multi(dbfile, name, kind.expected))
        return nullptr;
    record<R> rec(kind.alloc(0), kind.release);
    if (!rec)
        return nullptr;
    R *m = rec.get();
    ObjectReader r(dbfile, name, kind.fname);
    int n = 0;
    r.in(kind.count_comp, n, DB_INTEGER);
    r.in("ngroups", m->ngroups, DB_INTEGER);
    r.in("blockorigin", m->blockorigin, DB_INTEGER);
    r.in("grouporigin", m->grouporigin, DB_INTEGER);
    std::vector<int> idx;
    for (const auto &a : kind.arrays)
        idx.push_back(r.fresh(a.first, m->*a.second, DB_INTEGER));
    char *list = nullptr;
    r.fresh(kind.list_comp, list, DB_CHAR);
    std::string type;
    bool got = r.get(&type);
    heap_text hold(list);
    if (!got || !multi_names(r, kind.expected, type, list, n, kind.first_is_separator,
                             kind.missing, m->*kind.names))
        return nullptr;
    m->*kind.count = n;
    for (size_t i = 0; i < idx.size(); i++)
        if (!r.array(idx[i], m->*kind.arrays[i].second, n, DB_INTEGER, false))
            return nullptr;
    return rec.release();
}

}  // namespace

DBmultimesh *db_hxf_GetMultimesh(DBfile *dbfile, const char *name)
{
    static const MultiKind<DBmultimesh> kind = {
        DB_MULTIMESH, "db_hxf_GetMultimesh", DBAllocMultimesh, DBFreeMultimesh,
        &DBmultimesh::nblocks, "nblocks", &DBmultimesh::meshnames, "meshnames", true,
        "(%s) Not enough mesh names found\n",
        {{"meshids", &DBmultimesh::meshids},
         {"meshtypes", &DBmultimesh::meshtypes},
         {"meshdirs", &DBmultimesh::dirids}}};
    return read_multi(dbfile, name, kind);
}

DBmultivar *db_hxf_GetMultivar(DBfile *dbfile, const char *name)
{
    static const MultiKind<DBmultivar> kind = {
        DB_MULTIVAR, "db_hxf_GetMultivar", DBAllocMultivar, DBFreeMultivar, &DBmultivar::nvars,
        "nvars", &DBmultivar::varnames, "varnames", true,
        "(%s) Not enough variable names found\n", {{"vartypes", &DBmultivar::vartypes}}};
    return read_multi(dbfile, name, kind);
}

DBmultimat *db_hxf_GetMultimat(DBfile *dbfile, const char *name)
{
    static const MultiKind<DBmultimat> kind = {
        DB_MULTIMAT, "db_hxf_GetMultimat", DBAllocMultimat, DBFreeMultimat, &DBmultimat::nmats,
        "nmats", &DBmultimat::matnames, "matnames", false,
        "(%s) Not enough material names found\n", {}};
    return read_multi(dbfile, name, kind);
}

DBmultimatspecies *db_hxf_GetMultimatspecies(DBfile *dbfile, const char *name)
{
    static const MultiKind<DBmultimatspecies> kind = {
        DB_MULTIMATSPECIES, "db_hxf_GetMultimatspecies", DBAllocMultimatspecies,
        DBFreeMultimatspecies, &DBmultimatspecies::nspec, "nspec",
        &DBmultimatspecies::specnames, "specnames", false,
        "(%s) Not enough species names found\n", {}};
    return read_multi(dbfile, name, kind);
}
