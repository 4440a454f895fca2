/* Read and write engines: whole entries over their blocks, hyperslabs,
 * structures with pointer members, and pointer-valued data.  A pointer goes
 * into the file as an indirection tag followed by the data it points to,
 * depth first, and is rebuilt from it on reading. */
#include "hxf/hxf_int.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <vector>

using namespace hxf;

namespace {

// Shared by the whole process: file length, tag and memory budgets and nesting depth of the
// operation under way. Two operations that overlapped would mix their counts.
OpLimits g_limits;
constexpr long kChunk = 1L << 20;  /* bytes converted per buffer */

/* A pointer a read made, with the slot it was stored in. */
struct Made {
    // Address of the pointer variable itself, which may lie in the caller's data or in a block
    // made earlier.
    char *slot;
    void *p;
};
/* What the read under way has made, in the order it made it; none while
 * no read is under way. */
std::vector<Made> *g_made = nullptr;

}  // namespace

/* ---- stream helpers ---- */

void hxf::io_seek(HXFfile *file, long addr, int group, const char *msg) {
    // A negative address, such as the -1 in a null tag, fails before it reaches the stream. The
    // message goes through "%s" so that a percent sign in it is not taken as a format.
    if (addr < 0 || HX_io_seek(file->stream, addr, SEEK_SET) != 0) raise(group, "%s", msg);
}

long hxf::io_tell(HXFfile *file, int group, const char *msg) {
    long p = HX_io_tell(file->stream);
    if (p < 0) raise(group, "%s", msg);
    return p;
}

void hxf::io_read(HXFfile *file, void *buf, size_t n, int group, const char *msg) {
    // A short count is a failure, while a request for zero bytes succeeds without touching the
    // stream.
    if (n > 0 && HX_io_read(buf, 1, n, file->stream) != n) raise(group, "%s", msg);
}

void hxf::io_write(HXFfile *file, const void *buf, size_t n, int group, const char *msg) {
    if (n > 0 && HX_io_write(buf, 1, n, file->stream) != n) raise(group, "%s", msg);
}

void hxf::io_flush(HXFfile *file, int group, const char *msg) {
    if (HX_io_flush(file->stream) != 0) raise(group, "%s", msg);
}

bool hxf::read_line(HXFfile *file, std::string &line, size_t max) {
    // The terminator, a newline or octal 37, is consumed but not stored. An empty line returns
    // true; false means that not one character was read. A line that reaches max is cut there, and
    // the next read goes on from that point.
    line.clear();
    char c;
    bool any = false;
    while (line.size() < max && HX_io_read(&c, 1, 1, file->stream) == 1) {
        any = true;
        if (c == '\n' || c == '\037') break;
        line += c;
    }
    return any;
}

/* ---- limits of one operation ---- */

OpLimits &hxf::limits() { return g_limits; }

// Puts back the starting values, so the next file_length call measures again and refills the
// budgets. It also clears a depth that a failure left high.
void hxf::begin_op(HXFfile *) { g_limits = OpLimits(); }

// Measures once per operation and puts the stream back where it was. The first call also sets the
// budgets: a file of 1000 bytes gets 2000 tags and 16793216 bytes of memory.
long hxf::file_length(HXFfile *file, int group) {
    if (g_limits.file_length >= 0) return g_limits.file_length;
    long pos = HX_io_tell(file->stream);
    if (pos < 0 || HX_io_seek(file->stream, 0, SEEK_END) != 0) raise(group, "CAN'T FIND FILE LENGTH - HX_OPEN");
    long len = HX_io_tell(file->stream);
    if (len < 0 || HX_io_seek(file->stream, pos, SEEK_SET) != 0) raise(group, "CAN'T FIND FILE LENGTH - HX_OPEN");
    g_limits.file_length = len;
    g_limits.tags_left = len + 1000;
    g_limits.bytes_left = 16 * len + (1L << 24);
    return len;
}

/* ---- indirection tags ---- */

Tag hxf::rd_tag(HXFfile *file, int group) {
    // Called for its side effect: tags_left is not set for this file until its length is known.
    file_length(file, group);
    // Each tag read costs one, which puts an end to tags that lead back to one another.
    if (--g_limits.tags_left < 0) raise(group, "TOO MANY INDIRECTIONS - _HX_RD_IND_TAGS");
    std::string line;
    if (!read_line(file, line, kTextMax - 1)) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    std::vector<std::string> f;
    size_t p = 0;
    // Splits at octal 1. Writing ^ for that byte, "3^double^1024^1^" gives four fields; the empty
    // piece after the last separator is not added.
    while (p <= line.size()) {
        size_t e = line.find('\001', p);
        if (e == std::string::npos) {
            if (p < line.size()) f.push_back(line.substr(p));
            break;
        }
        f.push_back(line.substr(p, e - p));
        p = e + 1;
    }
    Tag t;
    char *end;
    if (f.empty() || f[0].empty()) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    // The test of *end refuses trailing characters, so "3x" is no count. Fields missing further on
    // leave the defaults of Tag in place.
    t.items = std::strtol(f[0].c_str(), &end, 10);
    if (*end || t.items < 0) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    if (f.size() > 1) t.type = f[1];
    if (f.size() > 2 && !f[2].empty()) {
        t.addr = std::strtol(f[2].c_str(), &end, 10);
        if (*end || t.addr < -1) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    }
    if (f.size() > 3 && !f[3].empty()) {
        t.flag = std::strtol(f[3].c_str(), &end, 10);
        if (*end) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    }
    // The size of the data depends on its type, so a tag that is not null has to name one.
    if (!t.null() && t.type.empty()) raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    return t;
}

static void wr_tag(HXFfile *file, long items, const std::string &type, long addr, int flag) {
    char buf[kTextMax];
    // The fields are item count, type, address and flag. A flag of 1 tells readers that the data
    // follows directly. The newline counts towards kTextMax, so a tag that fits here is also
    // within the length rd_tag accepts.
    int n = std::snprintf(buf, sizeof buf, "%ld\001%s\001%ld\001%d\001\n", items, type.c_str(), addr, flag);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) raise(G_WRITE, "BAD TYPE - _HX_WR_SYMENT");
    io_write(file, buf, static_cast<size_t>(n), G_WRITE, "BYTE WRITE FAILED - _HX_WR_LEAF_MEMBERS");
}

/* The file bytes that items of type take, refused when the file cannot hold them. */
static long data_bytes(HXFfile *file, const std::string &type, long items, int group, const char *msg) {
    // Bounds a count taken from a tag before memory is reserved or a seek is made. The comparison
    // is with the length of the whole file, not with what remains after the current position.
    long flen = file_length(file, group);
    if (is_pointer_type(type.c_str())) {
        // Each pointer takes at least one byte of tag, so there cannot be more of them than bytes
        // in the file. They have no item bytes of their own, hence the 0.
        if (items > flen) raise(group, "%s", msg);
        return 0;
    }
    defstr *fdp = lookup_type(file->chart, type.c_str());
    if (!fdp) raise(group, "%s", msg);
    long bytes;
    if (__builtin_mul_overflow(items, fdp->size, &bytes) || bytes > flen) raise(group, "%s", msg);
    return bytes;
}

void hxf::skip_units(HXFfile *file, long n, int group) {
    // A unit is one tag together with what hangs from it. Units lie one after another, so a
    // counter replaces recursion. A tag for 3 structures with 2 pointers each uses up one unit,
    // has its 3 structures skipped and adds 6 to pending.
    long pending = n;
    while (pending > 0) {
        pending--;
        Tag t = rd_tag(file, group);
        if (t.null() || t.flag != 1) continue;  /* nothing of it lies here */
        if (is_pointer_type(t.type.c_str())) {
            data_bytes(file, t.type, t.items, group, "CAN'T SKIP TO ADDRESS - _HX_SKIP_OVER");
            // Each pointer in the target has a tag of its own, and these come next in the stream.
            if (__builtin_add_overflow(pending, t.items, &pending)) raise(group, "CAN'T SKIP TO ADDRESS - _HX_SKIP_OVER");
            continue;
        }
        if (!lookup_type(file->chart, t.type.c_str())) raise(group, "CAN'T FIND NUMBER OF BYTES - _HX_SKIP_OVER");
        long bytes = data_bytes(file, t.type, t.items, group, "CAN'T SKIP TO ADDRESS - _HX_SKIP_OVER");
        // The items lie straight after their tag, and the tags of their own pointers come after
        // them, so the seek lands on the next tag.
        long here = io_tell(file, group, "CAN'T SKIP TO ADDRESS - _HX_SKIP_OVER");
        io_seek(file, here + bytes, group, "CAN'T SKIP TO ADDRESS - _HX_SKIP_OVER");
        long u = num_units(file->chart, t.type.c_str()), more;
        if (__builtin_mul_overflow(u, t.items, &more) || __builtin_add_overflow(pending, more, &pending))
            raise(group, "CAN'T FIND TYPE - _HX_NUM_INDIRECTS");
    }
}

/* ---- pointer slots of items in host memory ---- */

using SlotFn = std::function<void(char *slot, const memdes *m)>;

/* The slots of the structure's own pointer members, item by item, member
 * by member: the order their data follows the items in the file. */
static void for_each_slot(HXFfile *file, const char *mtype, char *vr, long n, const SlotFn &fn) {
    // Types without pointers return at once. Pointers inside nested structures are not visited,
    // just those that are direct members, and an array of pointers gives one call per element.
    defstr *dp = lookup_type(file->host_chart, mtype);
    if (!dp || !dp->members || num_units(file->host_chart, mtype) == 0) return;
    for (long i = 0; i < n; i++)
        for (const memdes *m = dp->members; m; m = m->next)
            if (is_pointer_type(m->type))
                for (long j = 0; j < m->number; j++)
                    fn(vr + i * dp->size + m->member_offs + j * static_cast<long>(sizeof(void *)), m);
}

/* Sets every pointer of the items to null, those of nested structures
 * included: what the file holds there is no address of this process. */
static void clear_pointers(const HASHTAB *chart, const defstr *dp, char *vr, long n, int depth) {
    // Goes into nested structures, unlike for_each_slot, and stops beyond 64 levels so that a
    // definition containing itself comes to an end.
    if (!dp || !dp->members || depth > 64) return;
    for (long i = 0; i < n; i++) {
        char *item = vr + i * dp->size;
        for (const memdes *m = dp->members; m; m = m->next) {
            char *at = item + m->member_offs;
            if (is_pointer_type(m->type)) {
                std::memset(at, 0, static_cast<size_t>(m->number) * sizeof(void *));
                continue;
            }
            defstr *md = lookup_type(chart, m->base_type);
            if (md && md->members) clear_pointers(chart, md, at, m->number, depth + 1);
        }
    }
}

/* ---- leaves ---- */

/* A conversion buffer of whole items: per receives how many it holds. */
static std::vector<char> chunk_buffer(long n, long size, int group, const char *msg, long *per) {
    *per = size > 0 ? std::max(1L, kChunk / size) : n;
    std::vector<char> buf;
    try {
        // Holds one chunk at most. For items of 24 bytes per is 43690, and an item larger than
        // kChunk still gets a buffer of its own size. With size zero the buffer is empty and per
        // is n.
        buf.resize(static_cast<size_t>(std::min(n, *per) * size));
    } catch (const std::bad_alloc &) {
        raise(group, "%s", msg);
    }
    return buf;
}

static bool needs_conversion(const defstr *fdp, const char *ftype, const char *mtype) {
    // Different type names force a conversion even when the layouts agree, so the straight copy is
    // open to equal names only.
    return fdp->convert > 0 || std::strcmp(ftype, mtype) != 0;
}

static void rd_leaf_bytes(HXFfile *file, char *vr, long n, const char *ftype, const char *mtype) {
    // Reads from the current position, so the caller must have moved the stream to the data. There
    // are three routes: straight into vr, through one buffer for packed bits, or chunk by chunk
    // through convert.
    if (n <= 0) return;
    defstr *fdp = lookup_type(file->chart, ftype);
    if (!fdp) raise(G_READ, "CAN'T FIND NUMBER OF BYTES - _HX_RD_LEAF_MEMBERS");
    defstr *hdp = lookup_type(file->host_chart, mtype);
    if (!hdp) raise(G_READ, "CAN'T FIND NUMBER OF BYTES - _HX_RD_SYMENT");
    if (!needs_conversion(fdp, ftype, mtype)) {
        long bytes = checked_mul(n, fdp->size, G_READ, "DATA READ FAILED - _HX_RD_LEAF_MEMBERS");
        io_read(file, vr, static_cast<size_t>(bytes), G_READ, "DATA READ FAILED - _HX_RD_LEAF_MEMBERS");
        return;
    }
    ConvSide from{file->std, file->chart}, to{file->host_std, file->host_chart};
    if (fdp->size_bits) {
        // Packed items are rounded up to whole bytes: 10 items of 6 bits take 60 bits and so 8
        // bytes.
        long bytes = (checked_mul(n, fdp->size_bits, G_READ, "FILE READ FAILED - _HX_RD_LEAF_MEMBERS") + 7) / 8;
        // Refuses a count the file cannot hold before the buffer is allocated.
        data_bytes(file, "char", bytes, G_READ, "FILE READ FAILED - _HX_RD_LEAF_MEMBERS");
        // Packed bits are read in one piece, because a chunk of whole items need not end on a byte
        // boundary.
        std::vector<char> buf(static_cast<size_t>(bytes));
        io_read(file, buf.data(), buf.size(), G_READ, "FILE READ FAILED - _HX_RD_LEAF_MEMBERS");
        convert(vr, buf.data(), ftype, mtype, n, from, to, true, G_READ);
        return;
    }
    long per;
    std::vector<char> buf = chunk_buffer(n, fdp->size, G_READ, "CAN'T ALLOCATE MEMORY - _HX_RD_LEAF_MEMBERS", &per);
    for (long done = 0; done < n;) {
        long k = std::min(per, n - done);
        io_read(file, buf.data(), static_cast<size_t>(k * fdp->size), G_READ, "FILE READ FAILED - _HX_RD_LEAF_MEMBERS");
        // vr advances by the host size of an item while the stream advances by its file size.
        convert(vr + done * hdp->size, buf.data(), ftype, mtype, k, from, to, true, G_READ);
        done += k;
    }
}

/* Items as they lie in the file; every pointer in them reads as null until
 * its tag is read. */
static void rd_leaf(HXFfile *file, char *vr, long n, const char *ftype, const char *mtype) {
    rd_leaf_bytes(file, vr, n, ftype, mtype);
    // The straight read copies pointer bytes just as the file holds them. Clearing them at once
    // means that a failure before their tags are read leaves nulls and not stray addresses.
    if (n > 0) clear_pointers(file->host_chart, lookup_type(file->host_chart, mtype), vr, n, 0);
}

static void wr_leaf(HXFfile *file, const char *vr, long n, const char *mtype, const char *ftype) {
    // The type is looked up first, so an unknown one fails even when there is nothing to write.
    defstr *fdp = lookup_type(file->chart, ftype);
    if (!fdp) raise(G_WRITE, "CAN'T GET NUMBER OF BYTES - _HX_WR_LEAF_MEMBERS");
    if (n <= 0) return;
    if (!needs_conversion(fdp, ftype, mtype)) {
        long bytes = checked_mul(n, fdp->size, G_WRITE, "BYTE WRITE FAILED - _HX_WR_LEAF_MEMBERS");
        io_write(file, vr, static_cast<size_t>(bytes), G_WRITE, "BYTE WRITE FAILED - _HX_WR_LEAF_MEMBERS");
        return;
    }
    defstr *hdp = lookup_type(file->host_chart, mtype);
    if (!hdp) raise(G_WRITE, "BAD TYPE - _HX_WR_SYMENT");
    ConvSide from{file->host_std, file->host_chart}, to{file->std, file->chart};
    long per;
    std::vector<char> buf = chunk_buffer(n, fdp->size, G_WRITE, "CAN'T ALLOCATE MEMORY - _HX_WR_LEAF_MEMBERS", &per);
    for (long done = 0; done < n;) {
        long k = std::min(per, n - done);
        // Conversion does not touch the padding between members; without this, bytes of the
        // previous chunk would be written in the gaps.
        std::memset(buf.data(), 0, buf.size());
        convert(buf.data(), vr + done * hdp->size, mtype, ftype, k, from, to, false, G_WRITE);
        io_write(file, buf.data(), static_cast<size_t>(k * fdp->size), G_WRITE, "BYTE WRITE FAILED - _HX_WR_LEAF_MEMBERS");
        done += k;
    }
}

/* ---- writing ---- */

static void wr_pointer(HXFfile *file, const void *p, const std::string &ptype);

// Writes at the current position, the items first and then what their pointers lead to. wr_pointer
// calls back into this function for each target, which gives the depth-first order.
long hxf::wr_items(HXFfile *file, const char *vr, long n, const char *mtype, const char *ftype) {
    file->flushed = 0;
    if (is_pointer_type(ftype) || is_pointer_type(mtype)) {
        std::string ptype = deref_type(ftype);
        if (!vr) {
            // A missing array is recorded as a single tag with no items.
            wr_tag(file, 0, ftype, -1, 1);
        } else {
            // Pointer data has no item bytes of its own: each pointer becomes a tag with its
            // target behind it.
            for (long i = 0; i < n; i++) {
                const void *p;
                std::memcpy(&p, vr + i * static_cast<long>(sizeof(void *)), sizeof p);
                wr_pointer(file, p, ptype);
            }
        }
    } else {
        if (!lookup_type(file->host_chart, mtype)) raise(G_WRITE, "BAD TYPE - _HX_WR_SYMENT");
        if (!vr) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
        wr_leaf(file, vr, n, mtype, ftype);
        // Runs after the items are out, because rd_slots expects the tags behind them in this same
        // slot order. The slots are only read, in spite of the const_cast.
        for_each_slot(file, mtype, const_cast<char *>(vr), n, [&](char *slot, const memdes *m) {
            const void *p;
            std::memcpy(&p, slot, sizeof p);
            std::string eff = m->type;
            // A controlling member holds text that names the pointer's actual type and replaces
            // the declared one. A null text is accepted only with a null pointer, which is then
            // tagged with the declared type.
            if (m->cast_memb && m->cast_offs >= 0) {
                const char *cast;
                std::memcpy(&cast, slot - m->member_offs + m->cast_offs, sizeof cast);
                if (!cast && p) raise(G_WRITE, "BAD CAST - _HX_WR_SYMENT");
                if (cast) eff = cast;
                if (!is_pointer_type(eff.c_str())) raise(G_WRITE, "BAD CAST - _HX_WR_SYMENT");
            }
            wr_pointer(file, p, deref_type(eff));
        });
    }
    long here = io_tell(file, G_WRITE, "CAN'T FIND ADDRESS OF NEXT VARIABLE - _HX_WRITE");
    // The mark moves up but not down, so writing earlier in the file does not lose the end of the
    // data.
    if (here > file->chrtaddr) file->chrtaddr = here;
    return n;
}

static void wr_pointer(HXFfile *file, const void *p, const std::string &ptype) {
    if (!p) {
        // No items, address -1 and flag 0: nothing follows this tag.
        wr_tag(file, 0, ptype, -1, 0);
        return;
    }
    // The length comes from the allocator, and a negative one fails. Blocks already written are
    // not remembered: one reached by two pointers is written twice, and a cycle ends at the
    // nesting limit.
    long len = XC_length(p);
    if (len < 0) raise(G_WRITE, "CAN'T GET POINTER LENGTH ON %s - _HX_WR_SYMENT", ptype.c_str());
    defstr *hdp = lookup_type(file->host_chart, ptype.c_str());
    if (!hdp || hdp->size <= 0) raise(G_WRITE, "UNKNOWN TYPE %s - _HX_WR_SYMENT", ptype.c_str());
    // 40 bytes of an eight-byte type make 5 items; a remainder too small for an item is left out.
    long items = len / hdp->size;
    // Taken before the tag is written, so the address is that of the tag and not of the data.
    // rd_pointer counts on a tag being there when it follows an address.
    long addr = io_tell(file, G_WRITE, "FAILED TO FIND ADDRESS - _HX_WR_IND_ITAGS");
    wr_tag(file, items, ptype, addr, 1);
    // Counts nesting, not pointers, as it is lowered again once the target is written. A raise
    // skips the decrement, and begin_op makes up for that.
    if (++g_limits.depth > kWorkStack) raise(G_WRITE, "WORK STACK OVERFLOW - _HX_WR_SYMENT");
    wr_items(file, static_cast<const char *>(p), items, ptype.c_str(), ptype.c_str());
    g_limits.depth--;
}

/* ---- reading ---- */

static std::string rd_pointer(HXFfile *file, char *slot, const std::string &expect, int group);

static std::string squeeze(const std::string &type) {
    // Lets "char *" and "char*" compare equal.
    std::string out;
    for (char c : type)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

/* Marks the type of a pointer whose controlling member is read after it:
 * the tag's type is taken and checked once the controller is known. */
const char *const kAnyType = "";

/* The type the tag of a pointer member must carry: the member's, or the one
 * its controlling member names; "?" when the controlling text is not a
 * pointer type, which only a null pointer may have. */
static std::string expected_type(const char *slot, const memdes *m) {
    if (!m->cast_memb) return deref_type(m->type);
    if (m->cast_offs < 0) return "?";
    const char *cast;
    std::memcpy(&cast, slot - m->member_offs + m->cast_offs, sizeof cast);
    long n = XC_length(cast);
    // A terminator must lie within the text's own block before the text is used as a string, or
    // is_pointer_type could read past the end.
    if (n <= 0 || !std::memchr(cast, '\0', static_cast<size_t>(n)) || !is_pointer_type(cast)) return "?";
    return deref_type(cast);
}

static void rd_slots(HXFfile *file, const char *mtype, char *vr, long n, int group) {
    defstr *dp = lookup_type(file->host_chart, mtype);
    if (!dp || !dp->members) return;
    struct Later {
        char *slot;
        const memdes *m;
        std::string type;
    };
    // Pointers of the current item whose type cannot be checked yet.
    std::vector<Later> later;
    char *item = nullptr;
    auto check_later = [&] {
        for (const Later &l : later) {
            // An empty type comes from a null pointer, which fits whatever the controller says.
            if (l.type.empty() || squeeze(expected_type(l.slot, l.m)) == squeeze(l.type)) continue;
            /* the controller names another type than the pointer was read
             * as: the read fails, and frees what it made (rd_loc) */
            raise(group, "BAD CAST - _HX_RD_IND_TAGS");
        }
        later.clear();
    };
    for_each_slot(file, mtype, vr, n, [&](char *slot, const memdes *m) {
        // Rounds the slot down to the start of its item: with items of 24 bytes, offset 56 gives
        // 56 / 24 = 2 and so 48.
        char *this_item = vr + (slot - vr) / dp->size * dp->size;
        if (this_item != item) {
            // At the first slot of a new item the slots of the former one have been read,
            // controllers included, so its waiting pointers can be checked.
            check_later();
            item = this_item;
        }
        // A controller that lies later in the structure has not been filled in yet, so the type in
        // the tag is used for now. One that lies earlier can be consulted at once.
        if (m->cast_memb && m->cast_offs > m->member_offs)
            later.push_back(Later{slot, m, rd_pointer(file, slot, kAnyType, group)});
        else
            rd_pointer(file, slot, expected_type(slot, m), group);
    });
    // The last item has no successor to set off its check.
    check_later();
}

static void rd_items(HXFfile *file, char *vr, long n, const char *ftype, const char *mtype, int group) {
    if (is_pointer_type(ftype)) {
        std::string expect = deref_type(ftype);
        for (long i = 0; i < n; i++) rd_pointer(file, vr + i * static_cast<long>(sizeof(void *)), expect, group);
        return;
    }
    // The order matters: rd_leaf clears the pointer slots that rd_slots then fills, and the stream
    // stands at the first tag once the items are read.
    rd_leaf(file, vr, n, ftype, mtype);
    if (!lookup_type(file->host_chart, mtype)) raise(group, "BAD TYPE - _HX_RD_SYMENT");
    rd_slots(file, mtype, vr, n, group);
}

/* Reads one pointer from its tag into slot; the type of what it points
 * to, empty for a null pointer. */
static std::string rd_pointer(HXFfile *file, char *slot, const std::string &expect, int group) {
    // Nulled first, so that a tag that cannot be read does not leave an old value in the slot.
    std::memset(slot, 0, sizeof(void *));
    Tag t = rd_tag(file, group);
    if (t.null()) return std::string();
    /* what is allocated here must be what the slot's type says it holds, a
     * type of the host chart: a release of the slot walks it by that type */
    if (expect == "?") raise(group, "BAD CAST - _HX_RD_IND_TAGS");
    // An empty expect puts off the comparison to rd_slots, but the type in the tag must still be
    // found in both charts below.
    if (!expect.empty() && (squeeze(expect) != squeeze(t.type) || !lookup_type(file->host_chart, expect.c_str())))
        raise(group, "BAD ITAG - _HX_RD_IND_TAGS");
    defstr *hdp = lookup_type(file->host_chart, t.type.c_str());
    if (!hdp || !lookup_type(file->chart, t.type.c_str())) raise(group, "CAN'T FIND NUMBER OF BYTES - _HX_RD_IND_TAGS");
    data_bytes(file, t.type, t.items, group, "BAD ITAG - _HX_RD_IND_TAGS");
    long bytes;
    // The budget spans the whole operation, because several tags may give the same address and
    // together ask for far more memory than the file is long.
    if (__builtin_mul_overflow(t.items, hdp->size, &bytes) || bytes > g_limits.bytes_left)
        raise(group, "CAN'T ALLOCATE MEMORY - _HX_RD_IND_TAGS");
    g_limits.bytes_left -= bytes;
    /* room for the record of what is made, before it is made: a record
     * that cannot be kept would leave the block to nobody */
    if (g_made && g_made->size() == g_made->capacity()) g_made->reserve(2 * g_made->size() + 16);
    void *p = XC_alloc(t.items, hdp->size, "_HX_RD_IND_TAGS:vr");
    if (!p) raise(group, "CAN'T ALLOCATE MEMORY - _HX_RD_IND_TAGS");
    // Stored and recorded before the target is read, so that rd_loc can free the block if
    // something below it fails.
    std::memcpy(slot, &p, sizeof p);
    if (g_made) g_made->push_back(Made{slot, p});
    if (++g_limits.depth > kWorkStack) raise(group, "WORK STACK OVERFLOW - _HX_RD_SYMENT");
    // The data lies elsewhere, behind another tag at t.addr. Afterwards the stream returns to just
    // after the current tag, where the next one is expected.
    if (t.flag != 1) {
        long back = io_tell(file, group, "CAN'T FIND CURRENT ADDRESS - _HX_RD_IND_TAGS");
        io_seek(file, t.addr, group, "FAILED TO FIND ADDRESS - _HX_RD_IND_TAGS");
        // The result is dropped: the call just moves the stream past that tag to the data.
        rd_tag(file, group);  /* the copy in front of the data */
        rd_items(file, static_cast<char *>(p), t.items, t.type.c_str(), t.type.c_str(), group);
        io_seek(file, back, group, "FAILED TO FIND OLD ADDRESS - _HX_RD_SYMENT");
    } else {
        rd_items(file, static_cast<char *>(p), t.items, t.type.c_str(), t.type.c_str(), group);
    }
    g_limits.depth--;
    return t.type;
}

/* ---- hyperslabs ---- */

long hxf::selected(const std::vector<Range> &sel) {
    long n = 1;
    // Both ends are included: 0 to 9 by 3 gives (9 - 0 + 3) / 3 = 4, for 0, 3, 6 and 9. Without
    // ranges the result is 1.
    for (const Range &r : sel) n *= (r.stop - r.start + r.step) / r.step;
    return n;
}

std::vector<Range> hxf::parse_index(HXFfile *, const std::string &text,
                                    const std::vector<dimension_descriptor> &dims, int group, const char *msg) {
    // Each piece between commas is start, start:stop or start:stop:step, with stop included. The
    // result has one range per dimension, counted from zero.
    std::vector<Range> sel;
    size_t p = 0;
    while (p <= text.size()) {
        size_t e = text.find(',', p);
        std::string piece = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        if (sel.size() >= dims.size()) raise(group, "%s", msg);
        const dimension_descriptor &d = dims[sel.size()];
        long v[3] = {0, 0, 1};
        int nv = 0;
        size_t q = 0;
        while (nv < 3) {
            size_t c = piece.find(':', q);
            std::string num = piece.substr(q, c == std::string::npos ? std::string::npos : c - q);
            char *end;
            long x = std::strtol(num.c_str(), &end, 10);
            // An empty number fails, so "3:" is refused, and so is an empty text.
            if (num.empty() || *end) raise(group, "%s", msg);
            v[nv++] = x;
            if (c == std::string::npos) break;
            q = c + 1;
        }
        // One number selects one index.
        if (nv == 1) v[1] = v[0];
        if (nv < 3) v[2] = 1;
        // Takes off the lowest index of the dimension: with index_min 1, 2:5 becomes 1 to 4.
        Range r{v[0] - d.index_min, v[1] - d.index_min, v[2]};
        if (r.step < 1 || r.start < 0 || r.start > r.stop || r.stop >= d.number) raise(group, "%s", msg);
        sel.push_back(r);
        if (e == std::string::npos) break;
        p = e + 1;
    }
    // Dimensions the text does not mention are taken whole.
    for (size_t i = sel.size(); i < dims.size(); i++) sel.push_back(Range{0, dims[i].number - 1, 1});
    return sel;
}

/* Calls fn(first item, count) for the runs a selection makes, in memory order. */
static void hyper_runs(const HXFfile *file, const std::vector<dimension_descriptor> &dims,
                       const std::vector<Range> &sel, const std::function<void(long, long)> &fn) {
    size_t nd = dims.size();
    std::vector<size_t> order(nd);
    // Lists the dimensions from slowest to fastest, which for column order means from last to
    // first.
    for (size_t i = 0; i < nd; i++) order[i] = file->major_order == HX_COLUMN_MAJOR ? nd - 1 - i : i;
    std::vector<long> stride(nd);
    long s = 1;
    // Strides grow from the fastest dimension up. For 3 by 4 in row order they are 1 for the
    // columns and 4 for the rows.
    for (size_t k = nd; k-- > 0;) {
        stride[k] = s;
        s *= dims[order[k]].number;
    }
    std::function<void(size_t, long)> walk = [&](size_t k, long base) {
        const Range &r = sel[order[k]];
        // Neighbours are joined in the fastest dimension alone. In the 3 by 4 case, row 1 with
        // columns 1 to 2 is one call with first 5 and count 2, while a step above 1 gives single
        // items.
        if (k + 1 == nd) {
            if (r.step == 1)
                fn(base + r.start, r.stop - r.start + 1);
            else
                for (long i = r.start; i <= r.stop; i += r.step) fn(base + i, 1);
            return;
        }
        for (long i = r.start; i <= r.stop; i += r.step) walk(k + 1, base + i * stride[k]);
    };
    if (nd > 0) walk(0, 0);
}

/* Splits items [first, first + count) of a location at its block ends;
 * fn(byte address, items). */
static void block_pieces(const Loc &loc, long fsize, long first, long count, int group, const char *msg,
                         const std::function<void(long, long)> &fn) {
    // With blocks of 10 and 5 items, first 8 and count 4 give two calls of 2 items: the end of the
    // first block, then the start of the second. The search starts from the first block again for
    // each piece.
    while (count > 0) {
        long skip = first, addr = -1, avail = 0;
        for (const symblock &b : loc.blocks) {
            if (skip < b.number) {
                addr = b.diskaddr + skip * fsize;
                avail = b.number - skip;
                break;
            }
            skip -= b.number;
        }
        // Running past the last block leaves addr at -1 and ends the loop with a failure.
        if (addr < 0 || avail <= 0) raise(group, "%s", msg);
        long k = std::min(avail, count);
        fn(addr, k);
        first += k;
        count -= k;
    }
}

/* ---- locations ---- */

Loc hxf::loc_of_entry(HXFfile *file, const char *name, const syment *ep) {
    Loc loc;
    loc.path = name;
    loc.entry = name;
    loc.type = ep->type ? ep->type : "";
    loc.number = ep->number;
    for (const dimdes *d = ep->dimensions; d; d = d->next) loc.dims.push_back(*d);
    long nb = HX_n_blocks(ep);
    if (nb <= 1) {
        // A single block takes its count from the entry and not from the block; add_block likewise
        // fills in that number when a second block appears.
        loc.blocks.push_back(symblock{ep->number, nb == 1 ? ep->blocks[0].diskaddr : 0});
    } else {
        loc.blocks.assign(ep->blocks, ep->blocks + nb);
    }
    defstr *fdp = lookup_type(file->chart, loc.type.c_str());
    if (fdp && !is_pointer_type(loc.type.c_str()) && nb <= 1) {
        long bytes;
        // With one block the tags start straight after the items. For several blocks or pointer
        // data tags_base keeps its default.
        if (!__builtin_mul_overflow(loc.number, fdp->size, &bytes)) loc.tags_base = loc.blocks[0].diskaddr + bytes;
    }
    return loc;
}

long hxf::element_address(const Loc &loc, long fsize, long first, int group, const char *msg) {
    long addr = -1;
    // One item gives one piece, so the callback runs just once.
    block_pieces(loc, fsize, first, 1, group, msg, [&](long a, long) { addr = a; });
    return addr;
}

long hxf::tags_address(HXFfile *file, const Loc &loc, int group) {
    if (loc.tags_base < 0) raise(group, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
    io_seek(file, loc.tags_base, group, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
    // Units differ in length, so the wanted tags can be found only by reading through the units
    // ahead of them.
    skip_units(file, loc.units_before, group);
    return io_tell(file, group, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
}

static long rd_loc_items(HXFfile *file, Loc &loc, const char *mtype, void *data, int group);

/* A read that fails hands nothing back: what it made is freed, the last
 * made first (the slots of later pointers lie in what earlier ones point
 * to), and the slots that held it are emptied.  A release by the types of
 * the slots would miss what a pointer holds when the failure came before
 * that type was checked against what was read (a cast whose controlling
 * member comes later). */
long hxf::rd_loc(HXFfile *file, Loc &loc, const char *mtype, void *data, int group) {
    std::vector<Made> made;
    // Kept and put back, so that a read started within another records into a list of its own.
    std::vector<Made> *outer = g_made;
    g_made = &made;
    try {
        long n = rd_loc_items(file, loc, mtype, data, group);
        g_made = outer;
        return n;
    } catch (...) {
        // g_made must stop pointing at the local list before that list goes away.
        g_made = outer;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            void *held;
            std::memcpy(&held, it->slot, sizeof held);
            // A slot inside a block made here can still be reached, since that block was made
            // earlier and is freed later. It is emptied only if it still holds this pointer.
            if (held == it->p) std::memset(it->slot, 0, sizeof held);
            XC_free(it->p);
        }
        throw;
    }
}

static long rd_loc_items(HXFfile *file, Loc &loc, const char *mtype, void *data, int group) {
    // Without a memory type, the file's type name is used and looked up in the host chart.
    const char *mt = mtype ? mtype : loc.type.c_str();
    const char *ft = loc.type.c_str();
    auto *vr = static_cast<char *>(data);
    defstr *hdp = lookup_type(file->host_chart, mt);
    if (!hdp) raise(group, "CAN'T FIND NUMBER OF BYTES - _HX_RD_SYMENT");
    // Writes still held in the stream's buffer must reach the file before it is read.
    if (HX_io_flush(file->stream) != 0) raise(group, "FFLUSH FAILED BEFORE READ - _HX_RD_SYMENT");
    if (!vr) raise(group, "UNREADABLE OR MISSING ENTRY \"%s\" - HX_READ_AS", loc.path.c_str());
    bool ptr = is_pointer_type(ft);
    long units = ptr ? 0 : num_units(file->chart, ft);
    if (!loc.sel.empty()) {
        // Tags have no fixed length, so single items of such data cannot be reached by arithmetic
        // on their index.
        if (ptr || units > 0 || is_pointer_type(mt)) raise(group, "CAN'T HYPER INDEX INDIRECT TYPE - _HX_HYPER_READ");
        defstr *fdp = lookup_type(file->chart, ft);
        if (!fdp) raise(group, "CAN'T FIND NUMBER OF FILE BYTES - _HX_HYPER_READ");
        long done = 0;
        // Selected items are packed one after another in vr, whatever gaps the selection leaves in
        // the file; done counts them across the runs.
        hyper_runs(file, loc.dims, loc.sel, [&](long first, long count) {
            block_pieces(loc, fdp->size, first, count, group, "CAN'T FIND HYPER INDICES - _HX_HYPER_READ",
                         [&](long addr, long k) {
                             io_seek(file, addr, group, "FSEEK FAILED TO FIND ADDRESS - _HX_RD_SYMENT");
                             rd_leaf(file, vr + done * hdp->size, k, ft, mt);
                             done += k;
                         });
        });
        return done;
    }
    if (ptr) {
        // With no block at hand, -1 makes the seek fail.
        io_seek(file, loc.blocks.empty() ? -1 : loc.blocks[0].diskaddr, group,
                "FSEEK FAILED TO FIND ADDRESS - _HX_RD_SYMENT");
        rd_items(file, vr, loc.number, ft, mt, group);
        return loc.number;
    }
    long done = 0;
    for (const symblock &b : loc.blocks) {
        // For a single block the location's own count decides, not the one stored in the block.
        long k = loc.blocks.size() == 1 ? loc.number : b.number;
        io_seek(file, b.diskaddr, group, "FSEEK FAILED TO FIND ADDRESS - _HX_RD_SYMENT");
        rd_leaf(file, vr + done * hdp->size, k, ft, mt);
        // For a whole entry the stream now stands at the tags of this block's items, as each block
        // is followed by its own.
        if (units > 0 && loc.whole && !loc.nested)
            rd_slots(file, mt, vr + done * hdp->size, k, group);
        done += k;
    }
    // For a part of an entry the tags do not follow directly and are looked up. Nested data takes
    // neither branch, and its pointers stay null as rd_leaf left them.
    if (units > 0 && !loc.whole && !loc.nested) {
        tags_address(file, loc, group);
        rd_slots(file, mt, vr, done, group);
    }
    return loc.number;
}

void hxf::wr_loc(HXFfile *file, Loc &loc, const char *mtype, const void *data) {
    const char *ft = loc.type.c_str();
    const char *mt = mtype ? mtype : ft;
    auto *vr = static_cast<const char *>(data);
    bool ptr = is_pointer_type(ft);
    // Nested data counts as having no pointers here, so its items are replaced in place and no
    // tags are written.
    long units = ptr || loc.nested ? 0 : num_units(file->chart, ft);
    file->flushed = 0;
    if (!loc.sel.empty()) {
        if (ptr || units > 0 || is_pointer_type(mt)) raise(G_WRITE, "CAN'T HYPER INDEX INDIRECT TYPE - _HX_HYPER_WRITE");
        defstr *fdp = lookup_type(file->chart, ft);
        if (!fdp) raise(G_WRITE, "CAN'T FIND NUMBER OF FILE BYTES - _HX_HYPER_WRITE");
        defstr *hdp = lookup_type(file->host_chart, mt);
        if (!hdp) raise(G_WRITE, "CAN'T FIND NUMBER OF HOST BYTES - _HX_HYPER_WRITE");
        if (!vr) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
        long done = 0;
        hyper_runs(file, loc.dims, loc.sel, [&](long first, long count) {
            block_pieces(loc, fdp->size, first, count, G_WRITE, "CAN'T FIND HYPER INDICES - _HX_HYPER_WRITE",
                         [&](long addr, long k) {
                             io_seek(file, addr, G_WRITE,
                                     count > 1 ? "FSEEK FAILED TO FIND ADDRESS - _HX_WRITE_HYPER_SPACE"
                                               : "FSEEK FAILED - _HX_WRITE_HYPER_SPACE");
                             wr_leaf(file, vr + done * hdp->size, k, mt, ft);
                             done += k;
                         });
        });
        return;
    }
    if (ptr || units > 0) {
        /* Pointed-to data may have grown: a whole entry moves to the end of
         * the data rather than overwrite what follows it. */
        auto *ep = static_cast<syment *>(XC_lookup_def(loc.entry.c_str(), file->symtab));
        // The move changes the address of one block, so the entry must be in the symbol table and
        // have just one.
        if (loc.entry.empty() || !ep || HX_n_blocks(ep) != 1)
            raise(G_WRITE, "CAN'T REWRITE INDIRECT DATA IN PLACE - _HX_WRITE");
        // chrtaddr marks the end of the data, and wr_items moves it past what it writes.
        long addr = file->chrtaddr;
        io_seek(file, addr, G_WRITE, "FSEEK FAILED TO FIND CURRENT ADDRESS - _HX_WRITE");
        wr_items(file, vr, loc.number, mt, ft);
        // Changed last, so that a write that fails leaves the entry pointing to its old data.
        ep->blocks[0].diskaddr = addr;
        return;
    }
    if (!vr) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
    defstr *hdp = lookup_type(file->host_chart, mt);
    if (!hdp) raise(G_WRITE, "BAD TYPE - _HX_WR_SYMENT");
    long done = 0;
    // Without pointers the size in the file stays the same, so each block is overwritten where it
    // lies.
    for (const symblock &b : loc.blocks) {
        long k = loc.blocks.size() == 1 ? loc.number : b.number;
        io_seek(file, b.diskaddr, G_WRITE, "FSEEK FAILED TO FIND CURRENT ADDRESS - _HX_WRITE");
        wr_leaf(file, vr + done * hdp->size, k, mt, ft);
        done += k;
    }
}

/* ---- growing entries ---- */

void hxf::extend_file(HXFfile *file, long nbytes, int group) {
    long to;
    // Moves the end of the data without filling the gap: from 1000, with 80 bytes, one blank is
    // written at 1080 so that the file reaches that far. chrtaddr changes only after this has
    // worked.
    if (nbytes < 0 || __builtin_add_overflow(file->chrtaddr, nbytes, &to) || HX_io_seek(file->stream, to, SEEK_SET) != 0)
        raise(group, "FSEEK FAILED - _HX_EXTEND_FILE");
    if (HX_io_write(" ", 1, 1, file->stream) != 1) raise(group, "CAN'T SET FILE SIZE - _HX_EXTEND_FILE");
    file->chrtaddr = to;
    file->flushed = 0;
}

void hxf::add_block(HXFfile *file, syment *ep, dimdes *dims) {
    // This function takes over dims and releases it on failure as on success.
    auto release = [&] { _HX_RL_DIMENSIONS(dims); };
    auto fail = [&] {
        release();
        raise(G_WRITE, "INCONSISTENT DIMENSION CHANGE - _HX_ADD_BLOCK");
    };
    if (file->major_order != HX_ROW_MAJOR && file->major_order != HX_COLUMN_MAJOR) fail();
    std::vector<dimdes *> olds, news;
    for (dimdes *d = ep->dimensions; d; d = d->next) olds.push_back(d);
    for (dimdes *d = dims; d; d = d->next) news.push_back(d);
    if (olds.empty() || olds.size() != news.size()) fail();
    // Growth is allowed in the slowest dimension alone, where new items follow the old ones in
    // storage order; the other dimensions must match.
    size_t slow = file->major_order == HX_ROW_MAJOR ? 0 : olds.size() - 1;
    long added = 1;
    for (size_t i = 0; i < olds.size(); i++) {
        if (__builtin_mul_overflow(added, news[i]->number, &added) || news[i]->number < 0) fail();
        if (i != slow && (olds[i]->index_min != news[i]->index_min || olds[i]->number != news[i]->number)) fail();
    }
    dimdes *o = olds[slow], *n = news[slow];
    long max;
    // A range that starts at the default offset is taken as a number of items to append: with
    // offset 1, 1 to 5 after 1 to 10 ends at 15. Another range must carry on from the old one, as
    // 11 to 15 does.
    if (n->index_min == file->default_offset) {
        if (__builtin_add_overflow(o->index_max, n->number, &max)) fail();
    } else {
        if (n->index_min != o->index_max + 1) fail();
        max = n->index_max;
    }
    defstr *fdp = lookup_type(file->chart, ep->type);
    if (!fdp) fail();
    long bytes, total = 1;
    if (__builtin_mul_overflow(added, fdp->size, &bytes)) fail();
    o->index_max = max;
    o->number = max - o->index_min + 1;
    for (dimdes *d : olds)
        if (__builtin_mul_overflow(total, d->number, &total)) fail();
    long nb = HX_n_blocks(ep);
    auto *blocks = static_cast<symblock *>(XC_realloc(ep->blocks, nb + 1, sizeof(symblock)));
    if (!blocks) fail();
    ep->blocks = blocks;
    // With several blocks each needs its own count. This has to come before ep->number takes the
    // new total.
    if (nb == 1) blocks[0].number = ep->number;
    blocks[nb].number = added;
    // The block starts at the present end of the data, taken before extend_file moves it.
    blocks[nb].diskaddr = file->chrtaddr;
    ep->number = total;
    release();
    extend_file(file, bytes, G_WRITE);
}

/* ---- releasing what a read allocated ---- */

static void rel_items(HXFfile *file, char *vr, long n, const std::string &type, int depth);

static void rel_pointer(HXFfile *file, void *p, const std::string &ptype, int depth) {
    long len = XC_length(p);
    if (len < 0) return;
    defstr *hdp = lookup_type(file->host_chart, ptype.c_str());
    // The contents go first, while p can still be read. If the type is not in the host chart or
    // the nesting is too deep, the block is freed without following its pointers.
    if (hdp && hdp->size > 0 && depth < kWorkStack)
        rel_items(file, static_cast<char *>(p), len / hdp->size, ptype, depth + 1);
    XC_free(p);
}

static void rel_items(HXFfile *file, char *vr, long n, const std::string &type, int depth) {
    if (!vr || n <= 0) return;
    if (is_pointer_type(type.c_str())) {
        std::string ptype = deref_type(type);
        for (long i = 0; i < n; i++) {
            void *p;
            std::memcpy(&p, vr + i * static_cast<long>(sizeof(void *)), sizeof p);
            rel_pointer(file, p, ptype, depth);
        }
        return;
    }
    /* every slot's type first: a controlling text may be released before
     * the member it names the type of */
    std::vector<std::pair<char *, std::string>> slots;
    for_each_slot(file, type.c_str(), vr, n, [&](char *slot, const memdes *m) {
        // The declared type stays in force when the controlling text has no terminator within its
        // block or names no pointer type.
        std::string eff = m->type;
        if (m->cast_memb && m->cast_offs >= 0) {
            const char *cast;
            std::memcpy(&cast, slot - m->member_offs + m->cast_offs, sizeof cast);
            long cl = XC_length(cast);
            if (cl > 0 && std::memchr(cast, '\0', static_cast<size_t>(cl)) && is_pointer_type(cast)) eff = cast;
        }
        slots.emplace_back(slot, deref_type(eff));
    });
    for (auto &s : slots) {
        void *p;
        std::memcpy(&p, s.first, sizeof p);
        rel_pointer(file, p, s.second, depth);
        // Emptied once its block has been dealt with, so the items do not keep an address that is
        // no longer valid.
        std::memset(s.first, 0, sizeof p);
    }
}

void HX_rel_data(HXFfile *file, const char *type, void *data, long n) {
    // Releases what the items point to and not data itself, which stays with the caller. The type
    // is looked up in the host chart, since the items are in host layout.
    if (!file || !type) return;
    rel_items(file, static_cast<char *>(data), n, type, 0);
}
