// The HJ group layer: Group records, their reading and writing, the reading
// of component values, the one-group cache and the name-resolving wrappers
// over the HXF API.

#include "brek/hj_group.h"

#include "brek/brek_internal.h"
#include "brek/value_memory.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Process-wide state of the layer.
struct GroupCache {
    Group *group = nullptr;  // the last group read by HJ_get_group
    std::string object;      // its absolute object name
    std::string file;        // the name of the HXF file it was read from
    bool valid = true;       // cleared by HJ_InvalidateCache
    std::string full_name;   // what hj_full_name returns
};

// Made on first use and never destroyed: a program may close its files
// from exit handlers or destructors of its own statics, which can run after
// the statics of this file have gone.
GroupCache &the_cache()
{
    static GroupCache *const made = new GroupCache;
    return *made;
}
// Set through HJ_ForceSingle and consulted in read_variable alone, so literals keep the type their
// tag gives them whatever this says.
int force_single = 0;

// For memory that ends in free(), which is how component values are released. Blocks counted by
// the XC allocator must go to XC_free and do not belong in a heap_ptr.
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using heap_ptr = std::unique_ptr<char, FreeDeleter>;

// An HXF file opened for the span of one call.
struct OpenedFile {
    HXFfile *file = nullptr;
    // Runs on every way out of HJ_get_group, the error returns included. The file stays null when
    // the object lives in the caller's own file, which is therefore left open.
    ~OpenedFile()
    {
        if (file)
            HX_close(file);
    }
};

// A file that defines no "Directory" type has flat names, and hj_full_name then leaves a relative
// name as it is.
bool has_directories(HXFfile *file)
{
    return file && HX_inquire_type(file, "Directory") != nullptr;
}

// Joins name to cwd segment by segment, resolving "." and ".." as it goes: cwd "/a/b" with "../c"
// cuts the result to "/a", then appends "/c", giving "/a/c". A name that already starts with '/'
// is returned untouched, its ".." segments included. A null or empty cwd counts as the root.
std::string make_absolute(const char *cwd, const char *name)
{
    if (name[0] == '/')
        return name;
    std::string result = cwd && cwd[0] ? cwd : "/";
    const char *p = name;
    for (;;) {
        const char *end = strchr(p, '/');
        std::string segment = end ? std::string(p, end) : std::string(p);
        if (segment == ".") {
            // skipped
        } else if (segment == "..") {
            // Climbing above the root stays at the root. From "/a" the last slash is at 0, so the
            // result becomes empty rather than "/"; the append below and the final return both
            // allow for that.
            if (result != "/") {
                size_t slash = result.rfind('/');
                result.erase(slash == std::string::npos ? 0 : slash);
            }
        } else {
            // The separator is added only when none is there, so an empty segment yields no double
            // slash: "a//b" from the root goes "/a", "/a/", "/a/b".
            if (result.empty() || result.back() != '/')
                result += '/';
            result += segment;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return result.empty() ? "/" : result;
}

// The file a "file:object" name refers to: a relative file part is taken
// relative to the directory of the file that names it.
std::string resolve_file_part(const HXFfile *naming, const std::string &filepart)
{
    // With the naming file "data/root.hx", "b.hx" becomes "data/b.hx". If the naming file has no
    // directory part, the name is left to the process's working directory.
    if (filepart[0] == '/' || !naming || !naming->name)
        return filepart;
    const char *slash = strrchr(naming->name, '/');
    if (!slash)
        return filepart;
    return std::string(naming->name, static_cast<size_t>(slash + 1 - naming->name)) + filepart;
}

// Checked before a file named inside an object name is opened, so that a directory, pipe or device
// is refused without being opened. stat follows symbolic links, so a link to a regular file
// passes.
bool is_regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bytes the file holds, or will hold once what was written is flushed.
long file_bytes(HXFfile *file)
{
    struct stat st;
    long size = file->stream && fstat(fileno(file->stream), &st) == 0 ? st.st_size : 0;
    return size > file->chrtaddr ? size : file->chrtaddr;
}

// Releases every part of a group, whatever its component count says.
void free_group(Group *g)
{
    if (!g)
        return;
    for (char **array : {g->comp_names, g->hxf_names}) {
        if (!array)
            continue;
        // The number of slots comes from the size of the block itself: 24 bytes of 8-byte pointers
        // are 3 slots, even if ncomponents says 5. This lets HJ_read_group release a group whose
        // count group_sound has just refused.
        long n = XC_length(array) / static_cast<long>(sizeof(char *));
        for (long i = 0; i < n; i++)
            XC_free(array[i]);
        XC_free(array);
    }
    XC_free(g->name);
    XC_free(g->type);
    XC_free(g);
}

// Whether the file's "Group" is laid out in memory as this record is, so
// that a read fills a Group and nothing else.
bool group_layout_ok(HXFfile *file)
{
    // The HXF library fills the record by the file's own definition of the type. A different size
    // or offset would write past the Group or put pointers in the wrong members, so HJ_read_group
    // asks this before it reads.
    const defstr *dp = HX_inquire_host_type(file, HJ_GROUP_STRUCT);
    if (!dp || dp->size != static_cast<long>(sizeof(Group)))
        return false;
    static const struct {
        const char *name, *base;
        int stars;
        long offset;
    } members[] = {
        {"name", "char", 1, offsetof(Group, name)},
        {"type", "char", 1, offsetof(Group, type)},
        {"comp_names", "char", 2, offsetof(Group, comp_names)},
        {"hxf_names", "char", 2, offsetof(Group, hxf_names)},
        {"ncomponents", "integer", 0, offsetof(Group, ncomponents)},
    };
    const memdes *m = dp->members;
    for (const auto &want : members) {
        // Members must come in the order of the table, which is also the order in which
        // HJ_put_group defines them. A member with dimensions is refused because it would take
        // more room than the single value expected here.
        if (!m || strcmp(m->name, want.name) != 0 || strcmp(m->base_type, want.base) != 0 ||
            m->dimensions || m->member_offs != want.offset)
            return false;
        // The depth of indirection is the number of stars in the full type text: "char
        // **comp_names" must show 2, "integer ncomponents" none.
        int stars = 0;
        for (const char *c = m->type; *c; c++)
            stars += *c == '*';
        if (stars != want.stars)
            return false;
        m = m->next;
    }
    // A member left over after the five means the file's type has more than the record knows.
    return m == nullptr;
}

// A group read from a file is used only when its arrays hold as many texts
// as it claims and every text ends within its block.
bool group_sound(const Group *g)
{
    if (!g || XC_length(g) < static_cast<long>(sizeof(Group)) || g->ncomponents <= 0 ||
        !g->comp_names || !g->hxf_names)
        return false;
    // The count is checked against the real size of both arrays before any slot is looked at: 3
    // components need 24 bytes with 8-byte pointers. Without this the loop below could run off the
    // block.
    long need = static_cast<long>(g->ncomponents) * static_cast<long>(sizeof(char *));
    if (XC_length(g->comp_names) < need || XC_length(g->hxf_names) < need)
        return false;
    if (!hj_xc_text_ok(g->name) || !hj_xc_text_ok(g->type))
        return false;
    // hj_xc_text_ok accepts a null text, so a sound group may still have null names or values.
    // Code that walks the components has to test each pointer before using it.
    for (int i = 0; i < g->ncomponents; i++)
        if (!hj_xc_text_ok(g->comp_names[i]) || !hj_xc_text_ok(g->hxf_names[i]))
            return false;
    return true;
}

// Reads the whole entry name resolves to, exactly as inquired (no path
// expression is parsed).
long read_entry(HXFfile *file, const char *name, void *data)
{
    return HX_read_alt(file, hj_full_name(file, name), data, nullptr);
}

// The cache test: the object part of objname, absolute, and the name of
// the file it is read from.
bool cache_key(HXFfile *file, const char *objname, std::string &object, std::string &filename)
{
    // Builds the key by the same steps as HJ_get_group, and the two must stay alike: a difference
    // would make HJ_GetComponentType miss or mistake the cached group. The file must not be null,
    // since its name is read below.
    std::string part, filepart;
    if (!objname || !objname[0] || hj_split_name(objname, part, filepart) < 0)
        return false;
    if (filepart.empty()) {
        object = hj_full_name(file, part.c_str());
        filename = file->name ? file->name : "";
    } else {
        // hj_split_name has already made this object start with '/', so the current directory of
        // the naming file plays no part.
        object = part;
        filename = resolve_file_part(file, filepart);
    }
    return true;
}

// The file is matched by its name string and not by its handle. After HJ_InvalidateCache nothing
// is served until a new read sets valid again.
bool cache_serves(const std::string &object, const std::string &filename)
{
    const GroupCache &c = the_cache();
    return c.valid && c.group && c.object == object && c.file == filename;
}

// Stored data of element type `stored` as 4-byte floats; *narrowed takes
// the largest change of a value (one pass, as the values are converted:
// readers of coordinates tell their users what single precision moved).
bool to_float(float *out, const char *in, long n, int stored, double *narrowed)
{
    double most = 0;
    for (long i = 0; i < n; i++) {
        switch (stored) {
        // Integers beyond 24 bits may not fit a float exactly: 16777217 is stored as 16777216,
        // which makes the change 1. The memcpy takes each element out of the byte buffer without
        // relying on its alignment.
        case DB_INTEGER: { int v; memcpy(&v, in + i * sizeof v, sizeof v); out[i] = static_cast<float>(v);
                           most = std::max(most, std::fabs(v - static_cast<double>(out[i]))); break; }
        // A 16-bit short fits a float exactly, so there is no change to record; the same goes for
        // the float and char cases.
        case DB_SHORT: { short v; memcpy(&v, in + i * sizeof v, sizeof v); out[i] = v; break; }
        case DB_LONG: { long v; memcpy(&v, in + i * sizeof v, sizeof v); out[i] = static_cast<float>(v);
                        most = std::max(most, std::fabs(static_cast<double>(v) - out[i])); break; }
        case DB_FLOAT: memcpy(&out[i], in + i * sizeof(float), sizeof(float)); break;
        case DB_DOUBLE: {
            double v;
            memcpy(&v, in + i * sizeof v, sizeof v);
            out[i] = static_cast<float>(v);
            // A finite value beyond the floats moves without bound.
            const double moved = std::isfinite(v) ? std::fabs(v - out[i]) : 0;
            if (moved > most)
                most = moved;
            break;
        }
        // The cast fixes the sign on every platform, whether plain char is signed or not: byte
        // 0xFF becomes -1.
        case DB_CHAR: out[i] = static_cast<signed char>(in[i]); break;
        // *narrowed is not set on this way out, so a caller may use it only after a true result.
        default: return false;
        }
    }
    *narrowed = most;
    return true;
}

}  // namespace

namespace {

// Records what a read delivered.
int delivered(HJ_delivery *got, size_t nbytes, int type, double narrowed = 0)
{
    // got may be null when the caller does not want the details. The result is always 1, so a
    // reader can end with this call as its success value.
    if (got) {
        got->nbytes = static_cast<long>(nbytes);
        got->type = type;
        got->narrowed = narrowed;
    }
    return 1;
}

// Hands n bytes of data type `type` to the destination: copied into it in
// place, or as new memory (alloc bytes at least) whose address it receives.
int deliver(const void *bytes, size_t n, size_t alloc, int inplace, void *dest, long capacity,
            int type, HJ_delivery *got)
{
    if (inplace) {
        // A value that does not fit is refused whole, never cut short, and dest is left as it was.
        if (capacity < 0 || n > static_cast<size_t>(capacity))
            return 0;
        memcpy(dest, bytes, n);
        return delivered(got, n, type);
    }
    // The block comes from calloc because the receiver releases it with free(). The extra
    // HJ_VALUE_END bytes are zero, so the value can be read as a text even where its own bytes
    // hold no end.
    void *mem = calloc((alloc > n ? alloc : n) + HJ_VALUE_END, 1);
    if (!mem)
        return 0;
    memcpy(mem, bytes, n);
    *static_cast<void **>(dest) = mem;
    return delivered(got, n, type);
}

// Takes a quoted value apart: the first and last characters go, then a three-character tag picks
// the type. "'<f>2.5'" gives the text "<f>2.5", the tag "<f>" and the float 2.5; "'42'" has no tag
// and gives the integer 42.
int read_literal(const std::string &value, int inplace, void *dest, long capacity,
                 HJ_delivery *got)
{
    std::string text = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    // The cut comes before the tag is taken off, so the tag counts towards the limit.
    if (text.size() > HJ_LITERAL_MAX)
        text.resize(HJ_LITERAL_MAX);
    std::string tag;
    if (value.size() > 1 && value[1] == '<') {
        tag = text.substr(0, 3);
        text.erase(0, tag.size());
    }
    if (tag == "<f>") {
        float f = strtof(text.c_str(), nullptr);
        return deliver(&f, sizeof f, sizeof f, inplace, dest, capacity, DB_FLOAT, got);
    }
    if (tag == "<d>") {
        double d = strtod(text.c_str(), nullptr);
        return deliver(&d, sizeof d, sizeof d, inplace, dest, capacity, DB_DOUBLE, got);
    }
    if (tag == "<s>") {
        // The closing zero is copied but not counted: "'<s>abc'" needs room for 4 bytes and
        // reports 3. That is why the delivery is recorded a second time below.
        if (!deliver(text.c_str(), text.size() + 1, text.size() + 1, inplace, dest, capacity,
                     DB_CHAR, got))
            return 0;
        return delivered(got, text.size(), DB_CHAR);
    }
    // "<i>" and untagged literals end here. Text that does not start with a number gives 0, as
    // strtol does, and not a failure.
    int i = static_cast<int>(strtol(text.c_str(), nullptr, 10));
    return deliver(&i, sizeof i, sizeof i, inplace, dest, capacity, DB_INTEGER, got);
}

// A variable whose type is one pointer to a primitive type: the HXF
// library allocates its data; the bytes are handed on and the block freed.
int read_pointered(HXFfile *file, const std::string &name, const syment *ep, long esize,
                   int stored, bool convert, int inplace, void *dest, long capacity,
                   HJ_delivery *got)
{
    // Two different star positions mean more than one level of pointers: "double *" passes,
    // "double **" does not. The entry must hold a single pointer because the read below fills just
    // one.
    if (ep->number != 1 || strchr(ep->type, '*') != strrchr(ep->type, '*'))
        return 0;
    void *block = nullptr;
    if (read_entry(file, name.c_str(), &block) <= 0 || !block) {
        // A read that failed may still have allocated something, so the block goes back through
        // the library by its type.
        HX_rel_data(file, ep->type, &block, 1);
        return 0;
    }
    std::unique_ptr<void, void (*)(void *)> hold(block, [](void *p) { XC_free(p); });
    // The symbol table counts the one pointer, so the number of elements has to come from the
    // block: 24 bytes of 8-byte doubles are 3. A remainder smaller than one element is dropped.
    long n = XC_length(block) / esize;
    if (n < 0)
        return 0;
    if (convert) {
        std::vector<float> f(static_cast<size_t>(n));
        double narrowed;
        if (!to_float(f.data(), static_cast<const char *>(block), n, stored, &narrowed))
            return 0;
        if (!deliver(f.data(), f.size() * sizeof(float), f.size() * sizeof(float), inplace, dest, capacity,
                     DB_FLOAT, got))
            return 0;
        // deliver has recorded the bytes with no narrowing; this puts the measured change in its
        // place.
        return delivered(got, f.size() * sizeof(float), DB_FLOAT, narrowed);
    }
    size_t bytes = static_cast<size_t>(n * esize);
    return deliver(block, bytes, bytes, inplace, dest, capacity, stored, got);
}

// Reads a named variable either straight into its destination or through a buffer that to_float
// converts. For new memory, dest receives the address only after the read has succeeded; on
// failure the pointer there is unchanged and the memory is freed.
int read_variable(HXFfile *file, const std::string &name, int type, int inplace, void *dest,
                  long capacity, HJ_delivery *got, bool ended)
{
    std::string type_text;
    long count, esize;
    if (hj_value_info(file, name.c_str(), type_text, &count, &esize) < 0 || esize <= 0)
        return 0;
    const syment *ep = HJ_inquire_entry(file, name.c_str());
    int stored = hj_datatype_of(type_text.c_str());
    // The requested type only decides whether to convert, not to what: the outcome is float. With
    // single precision forced, stored doubles requested as DB_FLOAT are converted, while those
    // requested as DB_DOUBLE match their stored type and stay as they are. DB_NOTYPE takes the
    // stored form. The range test relies on the ids from DB_INTEGER to DB_CHAR being the ones
    // to_float knows.
    bool convert = type != DB_NOTYPE && type != stored && force_single && stored >= DB_INTEGER &&
                   stored <= DB_CHAR;
    // hj_value_info gives -1 as the count of a pointered type, whose length is known only after
    // reading.
    if (count < 0)
        return read_pointered(file, name, ep, esize, stored, convert, inplace, dest, capacity,
                              got);
    // Dividing instead of multiplying keeps the test itself from overflowing. The factor 8 also
    // leaves room for count * sizeof(float) when the stored elements are a single byte.
    if (count == 0 || count > LONG_MAX / 8 / esize)
        return 0;
    size_t raw_bytes = static_cast<size_t>(count * esize);
    size_t out_bytes = convert ? static_cast<size_t>(count) * sizeof(float) : raw_bytes;
    // Tested before the read, since the library writes directly to dest and is not told its size.
    // It is the delivered size that counts: 10 doubles turned into floats need 40 bytes, not 80.
    if (inplace && (capacity < 0 || out_bytes > static_cast<size_t>(capacity)))
        return 0;
    // A text ends in its zero byte; a number array takes exactly its bytes.
    const size_t end = ended || type == DB_CHAR || (!convert && stored == DB_CHAR) ? HJ_VALUE_END : 0;
    heap_ptr fresh;
    char *target = static_cast<char *>(dest);
    if (!inplace) {
        fresh.reset(static_cast<char *>(db_ValueMemory(out_bytes + end)));
        if (!fresh)
            return 0;
        target = fresh.get();
    }
    long items;
    double narrowed = 0;
    if (convert) {
        // The stored elements can be larger than the floats they become, so they need a buffer of
        // their own. It starts as zeros because all count elements are converted below, even if
        // the read delivers fewer.
        heap_ptr raw(static_cast<char *>(calloc(raw_bytes, 1)));
        if (!raw)
            return 0;
        items = read_entry(file, name.c_str(), raw.get());
        if (items > 0 && !to_float(reinterpret_cast<float *>(target), raw.get(), count, stored, &narrowed))
            items = 0;
    } else {
        items = read_entry(file, name.c_str(), target);
    }
    if (items <= 0)
        return 0;
    long n = items < count ? items : count;
    // If 7 of 10 four-byte integers were read, 28 bytes are filled and the other 12, plus any end
    // bytes, are cleared here. With an in-place read the bytes beyond the 7 keep what the caller
    // had there.
    if (!inplace) {
        // What the read did not fill, and a text's closing zero byte.
        size_t filled = convert ? out_bytes : static_cast<size_t>(n) * static_cast<size_t>(esize);
        memset(target + filled, 0, out_bytes + end - filled);
        *static_cast<void **>(dest) = fresh.release();
    }
    // Reports the bytes of the items actually read, without the zeros added after them, so it can
    // be less than the size of the block.
    delivered(got, static_cast<size_t>(n) * (convert ? sizeof(float) : static_cast<size_t>(esize)),
              convert ? DB_FLOAT : stored, narrowed);
    return static_cast<int>(items > INT_MAX ? INT_MAX : items);
}

}  // namespace

// ---------------------------------------------------------------------------
// Request lists

void HJ_request_clear(HJ_request_list *req)
{
    // Only the count is reset. Memory that earlier requests delivered belongs to the caller and is
    // not freed here.
    if (req)
        req->count = 0;
}

// The list keeps the name and dest pointers themselves, so both must stay valid until HJ_get_group
// has run. capacity matters only for in-place requests; otherwise dest is the address of a
// pointer. Returns -1 when the list is full.
int HJ_request_add(HJ_request_list *req, const char *name, void *dest, int type, int inplace,
                   long capacity)
{
    if (!req || req->count < 0 || req->count >= HJ_MAX_REQUESTS)
        return -1;
    req->entries[req->count++] = HJ_request{name, dest, type, static_cast<char>(inplace ? 1 : 0),
                                            capacity, 0, 0, 0, 0};
    return 0;
}

// ---------------------------------------------------------------------------
// Group records

Group *HJ_make_group(const char *name, const char *type, char *const *comp_names,
                     char *const *hxf_names, int n)
{
    // A group without components is refused here, as it is by group_sound and HJ_rel_group, so
    // that one made here can also be read back and released.
    if (n <= 0 || !name || !type || !comp_names || !hxf_names)
        return nullptr;
    for (int i = 0; i < n; i++)
        if (!comp_names[i] || !hxf_names[i])
            return nullptr;
    auto *g = static_cast<Group *>(XC_alloc(1, sizeof(Group), "HJ_make_group:group"));
    if (!g)
        return nullptr;
    // Cleared first so that a part whose allocation fails is seen as null by free_group.
    memset(g, 0, sizeof *g);
    g->name = XC_save_string(name, "HJ_make_group:name");
    g->type = XC_save_string(type, "HJ_make_group:type");
    g->comp_names = static_cast<char **>(XC_alloc(n, sizeof(char *), "HJ_make_group:names"));
    g->hxf_names = static_cast<char **>(XC_alloc(n, sizeof(char *), "HJ_make_group:values"));
    bool ok = g->name && g->type && g->comp_names && g->hxf_names;
    for (int i = 0; ok && i < n; i++) {
        g->comp_names[i] = XC_save_string(comp_names[i], "HJ_make_group:name");
        g->hxf_names[i] = XC_save_string(hxf_names[i], "HJ_make_group:value");
        ok = g->comp_names[i] && g->hxf_names[i];
    }
    g->ncomponents = n;
    if (!ok) {
        free_group(g);
        return nullptr;
    }
    return g;
}

// Returns 1 when the group was released. With a null group or a count of zero or less it frees
// nothing and returns 0, which HJ_ClearCache reports as an error.
int HJ_rel_group(Group *group)
{
    if (!group || group->ncomponents <= 0)
        return 0;
    free_group(group);
    return 1;
}

int HJ_print_group(const Group *group, FILE *stream)
{
    if (!stream)
        stream = stdout;
    if (!group || group->ncomponents <= 0)
        return 0;
    fprintf(stream, "Group: %s is of type %s and has %d components.\n",
            group->name ? group->name : "", group->type ? group->type : "", group->ncomponents);
    for (int i = 0; i < group->ncomponents; i++)
        fprintf(stream, "Component [%d] = %s  ==> %s\n", i,
                group->comp_names[i] ? group->comp_names[i] : "",
                group->hxf_names[i] ? group->hxf_names[i] : "");
    return 0;
}

int HJ_put_group(HXFfile *file, Group *group, int overwrite)
{
    if (!file || !group)
        return 0;
    // The first group written to a file brings its type definition along. The members listed here
    // must agree with the table in group_layout_ok and with the Group record, or the groups
    // written could not be read back.
    if (!HX_inquire_type(file, HJ_GROUP_STRUCT) &&
        !HX_defstr(file, HJ_GROUP_STRUCT, "char    *name", "char    *type",
                   "char    **comp_names", "char    **hxf_names", "integer ncomponents",
                   HX_LAST))
        printf("HJ_put_group -- Error defining Group structure.\n");
    if (!group->name)
        return 0;
    const char *cwd = HX_pwd(file);
    // Made absolute here so that the check for an existing entry and the write below use the same
    // name.
    std::string full = make_absolute(cwd ? cwd : "/", group->name);
    if (const syment *old = HX_inquire_entry(file, full.c_str(), 0, nullptr)) {
        // Only a stored object may be replaced, and only when asked to.
        if (!overwrite || !old->type || strcmp(old->type, HJ_GROUP_TYPE) != 0)
            return 0;
    }
    // The address of the pointer is passed, because the stored type is a pointer to a Group;
    // HJ_read_group hands over its pointer in the same way.
    int written = HJ_write(file, full.c_str(), HJ_GROUP_TYPE, &group);
    // The cached group may be the one just replaced, so it must not be served again.
    if (written)
        HJ_InvalidateCache();
    return written;
}

int HJ_read_group(HXFfile *file, const char *name, Group **group)
{
    if (group)
        *group = nullptr;
    if (!file || !name || !group)
        return 0;
    // number must be 1 because the read stores into the single pointer g; an entry with more would
    // write past it. The layout check has to come before the read for the same reason.
    const syment *ep = HJ_inquire_entry(file, name);
    if (!ep || !ep->type || strcmp(ep->type, HJ_GROUP_TYPE) != 0 || ep->number != 1 ||
        !group_layout_ok(file))
        return 0;
    Group *g = nullptr;
    if (read_entry(file, name, &g) <= 0) {
        HX_rel_data(file, HJ_GROUP_TYPE, &g, 1);
        return 0;
    }
    if (!group_sound(g)) {
        free_group(g);
        return 0;
    }
    *group = g;
    return 1;
}

// Finds the group through the cache, or reads it into the cache, then serves each request from the
// components of that name. The result is 0 even if a request found nothing; its nbytes then stays
// 0, so callers must look there or at their destination. Errors give what db_ReportError returns,
// which callers test as negative.
int HJ_get_group(HXFfile *file, const char *objname, HJ_request_list *req, char **type_name)
{
    static const char fname[] = "HJ_GetObject";
    if (!file)
        return db_ReportError(nullptr, DBE_NOFILE, fname);
    std::string object, filepart;
    if (!objname || !objname[0] || hj_split_name(objname, object, filepart) < 0)
        return db_ReportError("objname", DBE_BADARGS, fname);

    OpenedFile other;
    HXFfile *use = file;
    std::string key, filename;
    // A name such as ":x" has an empty file part and so means the caller's own file. Otherwise the
    // other file is opened even if the group is cached, because the component values are still
    // read from it.
    if (!filepart.empty()) {
        filename = resolve_file_part(file, filepart);
        if (!is_regular_file(filename) || !(other.file = HX_open(filename.c_str(), "r")))
            return db_ReportError("objname", DBE_BADARGS, fname);
        use = other.file;
        key = object;
    } else {
        key = hj_full_name(file, object.c_str());
        filename = file->name ? file->name : "";
    }

    if (!cache_serves(key, filename)) {
        // The old group goes before the new one is read, so a failed read leaves an empty cache
        // and not a group under the wrong name.
        HJ_ClearCache();
        Group *g = nullptr;
        if (!HJ_read_group(use, object.c_str(), &g) || !g) {
            std::string msg = "HJ_get_group: Probably no such object \"" + object + "\".";
            return db_ReportError(msg.c_str(), DBE_CALLFAIL, fname);
        }
        GroupCache &c = the_cache();
        c.group = g;
        c.object = key;
        c.file = filename;
        c.valid = true;
    }

    const Group *g = the_cache().group;
    // The type's name is the caller's only once every request is served: a
    // read that runs out of memory below leaves the caller nothing to free.
    std::unique_ptr<char, void (*)(void *)> type_text(type_name ? save_string(g->type) : nullptr, std::free);
    if (!req) {
        if (type_name)
            *type_name = type_text.release();
        return 0;
    }
    for (int r = 0; r < req->count && r < HJ_MAX_REQUESTS; r++) {
        HJ_request &e = req->entries[r];
        e.nbytes = 0;
        e.got_type = 0;
        e.narrowed = 0;
        if (!e.dest || !e.name)
            continue;
        bool made = false;  // this call put new memory at e.dest
        // The loop does not stop at the first match: with duplicate names each readable value
        // replaces the one before it. One that cannot be read is passed over, and the earlier
        // delivery stays.
        for (int c = 0; c < g->ncomponents; c++) {
            if (!g->comp_names[c] || !g->hxf_names[c] || strcmp(g->comp_names[c], e.name) != 0)
                continue;
            // Remembers what dest pointed to before this read. Only a pointer that this call put
            // there may be freed afterwards; on the first match it is whatever the caller had in
            // the variable.
            void *before = e.inplace ? nullptr : *static_cast<void **>(e.dest);
            HJ_delivery got;
            if (!hj_read_value(use, g->hxf_names[c], e.type, e.inplace, e.dest, e.capacity, &got, e.ended != 0))
                continue;
            e.nbytes = got.nbytes;
            e.got_type = got.type;
            e.narrowed = got.narrowed;
            if (!e.inplace) {
                if (made)
                    free(before);  // a later duplicate wins
                made = true;
            }
        }
    }
    if (type_name)
        *type_name = type_text.release();
    return 0;
}

int HJ_get_ncomponents(HXFfile *file, const char *objname)
{
    // Called with no requests, only to bring the group into the cache.
    if (HJ_get_group(file, objname, nullptr, nullptr) < 0 || !the_cache().group)
        return -1;
    return the_cache().group->ncomponents;
}

int HJ_ClearCache(void)
{
    GroupCache &c = the_cache();
    // valid is left alone: after HJ_InvalidateCache it stays false until HJ_get_group has stored a
    // new group.
    if (c.group && !HJ_rel_group(c.group)) {
        db_ReportError("HJ_rel_group", DBE_CALLFAIL, "HJ_ClearCache");
        return -1;
    }
    c.group = nullptr;
    c.object.clear();
    c.file.clear();
    return 0;
}

void HJ_InvalidateCache(void)
{
    // The group stays allocated; HJ_ClearCache frees it, at the latest when the next read replaces
    // it.
    the_cache().valid = false;
}

// The caller owns the returned memory and releases it with free(). Null without an error report
// means the group was found but gave no value for that component.
void *HJ_GetComponentSized(HXFfile *file, const char *objname, const char *compname, long *nbytes)
{
    void *value = nullptr;
    if (nbytes)
        *nbytes = 0;
    HJ_request_list req;
    HJ_request_clear(&req);
    HJ_request_add(&req, compname, &value, DB_NOTYPE, 0, sizeof value);
    // Whatever its type, the caller may take the value for a text.
    req.entries[0].ended = 1;
    if (HJ_get_group(file, objname, &req, nullptr) < 0) {
        db_ReportError("HJ_GetObject", DBE_CALLFAIL, "HJ_GetComponent");
        return nullptr;
    }
    if (nbytes && value)
        *nbytes = req.entries[0].nbytes;
    return value;
}

void *HJ_GetComponent(HXFfile *file, const char *objname, const char *compname)
{
    return HJ_GetComponentSized(file, objname, compname, nullptr);
}

int HJ_GetComponentType(HXFfile *file, const char *objname, const char *compname)
{
    std::string object, filename;
    // On a miss the component is fetched just to load the group, and its value is thrown away. On
    // a hit nothing is read, since the type can be told from the cached value text.
    if (!file || !cache_key(file, objname, object, filename) || !cache_serves(object, filename)) {
        void *value = nullptr;
        HJ_request_list req;
        HJ_request_clear(&req);
        HJ_request_add(&req, compname, &value, DB_NOTYPE, 0, sizeof value);
        int got = HJ_get_group(file, objname, &req, nullptr);
        free(value);
        if (got < 0) {
            db_ReportError("HJ_GetObject", DBE_CALLFAIL, "HJ_GetComponentType");
            return DB_NOTYPE;
        }
    }
    const Group *g = the_cache().valid ? the_cache().group : nullptr;
    if (!g || !compname)
        return DB_NOTYPE;
    static const struct {
        const char *prefix;
        int type;
    } literal_types[] = {{"'<i>", DB_INTEGER}, {"'<f>", DB_FLOAT}, {"'<d>", DB_DOUBLE},
                         {"'<s>", DB_CHAR}};
    for (int c = 0; c < g->ncomponents; c++) {
        if (!g->comp_names[c] || !g->hxf_names[c] || strcmp(g->comp_names[c], compname) != 0)
            continue;
        // Four characters are compared, the opening quote included, so "'<d>1.5'" gives DB_DOUBLE.
        // A value with none of these prefixes, such as the path "/mesh/x", gives DB_VARIABLE.
        for (const auto &l : literal_types)
            if (strncmp(g->hxf_names[c], l.prefix, 4) == 0)
                return l.type;
        return DB_VARIABLE;
    }
    return DB_NOTYPE;
}

int HJ_ForceSingle(int flag)
{
    force_single = flag ? 1 : 0;
    return 0;
}

int HJ_InqForceSingle(void)
{
    return force_single;
}

// ---------------------------------------------------------------------------
// Wrappers

long HJ_read(HXFfile *file, const char *name, void *data)
{
    return HX_read(file, hj_full_name(file, name), data);
}

long HJ_read_alt(HXFfile *file, const char *name, void *data, const long *triples)
{
    return HX_read_alt(file, hj_full_name(file, name), data, triples);
}

long HJ_read_as(HXFfile *file, const char *name, const char *type, void *data)
{
    return HX_read_as(file, hj_full_name(file, name), type, data);
}

long HJ_read_as_alt(HXFfile *file, const char *name, const char *type, void *data,
                    const long *triples)
{
    return HX_read_as_alt(file, hj_full_name(file, name), type, data, triples);
}

syment *HJ_inquire_entry(HXFfile *file, const char *name)
{
    return HX_inquire_entry(file, hj_full_name(file, name), 0, nullptr);
}

int HJ_write(HXFfile *file, const char *name, const char *type, void *data)
{
    return HX_write(file, hj_full_name(file, name), type, data);
}

int HJ_write_alt(HXFfile *file, const char *name, const char *type, void *data, int ndims,
                 const long *triples)
{
    return HX_write_alt(file, hj_full_name(file, name), type, data, ndims, triples);
}

// Turns plain dimensions into the first, last and step triples that HJ_write_alt takes: dims {4,
// 3} become 0, 3, 1 and 0, 2, 1. The last index is inclusive, hence the minus one. More dimensions
// than the fixed array holds are refused with 0.
int HJ_write_dims(HXFfile *file, const char *name, const char *type, void *data, int ndims,
                  const int *dims)
{
    if (ndims < 1 || ndims > HJ_WRITE_DIMS_MAX || !dims)
        return 0;
    long triples[3 * HJ_WRITE_DIMS_MAX];
    for (int i = 0; i < ndims; i++) {
        triples[3 * i] = 0;
        triples[3 * i + 1] = static_cast<long>(dims[i]) - 1;
        triples[3 * i + 2] = 1;
    }
    return HJ_write_alt(file, name, type, data, ndims, triples);
}

// ---------------------------------------------------------------------------
// Names and values

int db_hxf_abs_name(HXFfile *, const char *cwd, const char *name, char *out, size_t size)
{
    if (!cwd || !name || !out || size == 0)
        return 0;
    std::string full = make_absolute(cwd, name);
    // Room for the closing zero is needed too: "/a/b" fits a size of 5 but not 4. A name that does
    // not fit leaves out untouched and is not cut.
    if (full.size() >= size)
        return 0;
    memcpy(out, full.c_str(), full.size() + 1);
    return 1;
}

const char *hj_full_name(HXFfile *file, const char *name)
{
    // The text lives in one buffer shared by the whole process, and the next call overwrites it.
    // Since the HJ_ wrappers call this as well, a caller that needs the name for longer must copy
    // it. A null name gives an empty string.
    std::string &full = the_cache().full_name;
    if (!name)
        full.clear();
    else if (name[0] == '/' || !has_directories(file))
        full = name;
    else
        full = make_absolute(HX_pwd(file), name);
    return full.c_str();
}

// Splits at the first colon: "b.hx:dir/x" gives the file "b.hx" and the object "/dir/x". Without a
// colon the object is kept as written, possibly relative. An object missing after the colon gives
// -1.
int hj_split_name(const char *objname, std::string &object, std::string &filepart)
{
    const char *colon = strchr(objname, ':');
    if (!colon) {
        object = objname;
        filepart.clear();
        return 0;
    }
    filepart.assign(objname, colon);
    object = colon + 1;
    if (object.empty())
        return -1;
    if (object[0] != '/')
        object.insert(0, "/");
    return 0;
}

// Tidies a path without a current directory: "/a/b/../c//d" drops "b" at the "..", skips the
// second slash and comes out as "/a/c/d". A path reduced to nothing becomes "/".
std::string hj_normalize_path(const char *value)
{
    std::string out;
    for (size_t i = 0; value[i];) {
        if (value[i] == '/') {
            if (!out.empty() && out.back() == '/') {
                i++;
                continue;
            }
            // The character after the dots must end the segment, so a name like "..b" is kept. The
            // tests run from left to right and stop at the closing zero, so nothing beyond the
            // text is read.
            if (value[i + 1] == '.' && value[i + 2] == '.' &&
                (value[i + 3] == '/' || value[i + 3] == '\0')) {
                size_t slash = out.rfind('/');
                out.erase(slash == std::string::npos ? 0 : slash);
                i += 3;
                continue;
            }
        }
        out += value[i++];
    }
    return out.empty() ? "/" : out;
}

int hj_read_value(HXFfile *file, const char *value, int type, int inplace, void *dest,
                  long capacity, HJ_delivery *got, bool ended)
{
    if (!file || !value || !dest)
        return 0;
    // Only a variable name is a path: a literal's text (a label "m//s")
    // is kept as written.
    if (value[0] == '\'')
        return read_literal(value, inplace, dest, capacity, got);
    return read_variable(file, hj_normalize_path(value), type, inplace, dest, capacity, got, ended);
}

int hj_datatype_of(const char *type_text)
{
    static const struct {
        const char *name;
        int id;
    } names[] = {{"integer", DB_INTEGER}, {"short", DB_SHORT}, {"long", DB_LONG},
                 {"float", DB_FLOAT},     {"double", DB_DOUBLE}, {"char", DB_CHAR}};
    if (!type_text)
        return -1;
    // Only the start of the text is compared, so "double *" gives the id of its base type. None of
    // the names is the start of another, so their order does not matter.
    for (const auto &n : names)
        if (strncmp(type_text, n.name, strlen(n.name)) == 0)
            return n.id;
    return -1;
}

int hj_var_type(HXFfile *file, const char *name)
{
    // An entry that does not exist and a type that is not in the table both give -1.
    const syment *ep = HJ_inquire_entry(file, name);
    return ep ? hj_datatype_of(ep->type) : -1;
}

int hj_value_type(HXFfile *file, const char *value)
{
    if (!value)
        return -1;
    if (value[0] == '<')
        return DB_CHAR;
    return hj_var_type(file, value);
}

// Failures are told apart: -1 for no entry or type, -2 for a type the file does not define, -3 for
// an impossible count. count and size are set only on success, but type may already be filled in
// on -2 and -3.
int hj_entry_info(HXFfile *file, const char *name, std::string &type, long *count, long *size)
{
    const syment *ep = HJ_inquire_entry(file, name);
    if (!ep || !ep->type)
        return -1;
    type = ep->type;
    // The HXF library takes any '*' after the first character as a pointer.
    bool pointered = type.find('*', 1) != std::string::npos;
    // "double *" is looked up as "double", so *size is the size of one element and not of the
    // pointer, while *count becomes -1.
    std::string base = pointered ? type.substr(0, type.find_first_of(" *")) : type;
    const defstr *dp = HX_inquire_host_type(file, base.c_str());
    if (!dp)
        return -2;
    // Every item takes at least a byte of the file: a count beyond that is
    // damage, and must not size memory.
    if (!pointered && (ep->number < 0 || ep->number > file_bytes(file)))
        return -3;
    *count = pointered ? -1 : ep->number;
    *size = dp->size;
    return 0;
}

int hj_value_info(HXFfile *file, const char *name, std::string &type, long *count, long *size)
{
    if (hj_entry_info(file, name, type, count, size) < 0)
        return -1;
    // Only arrays of a primitive type (or one pointer to them) are handed on
    // as bytes: a structure may hold pointers that only the HXF library
    // could release.
    std::string base = *count < 0 ? type.substr(0, type.find_first_of(" *")) : type;
    const defstr *dp = base.empty() ? nullptr : HX_inquire_host_type(file, base.c_str());
    // members marks a structure and n_indirects a type that holds pointers. Either one ends the
    // call with -1 even though count and size have been set.
    if (!dp || dp->members || dp->n_indirects > 0)
        return -1;
    return 0;
}

int hj_xc_text_ok(const char *text)
{
    if (!text)
        return 1;
    // The search is bounded by the size the XC allocator has for the block, so it cannot run past
    // the end: a 4-byte block holding "abcd" is refused, one holding "abc" and a zero passes. The
    // text must therefore be a block from that allocator.
    long n = XC_length(text);
    return n > 0 && memchr(text, '\0', static_cast<size_t>(n)) != nullptr;
}
