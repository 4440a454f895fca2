/* HXF records: files, entries, types, members, dimensions, machine
 * descriptions, structure layout, primitive types and attributes. */
#include "hxf/hxf_int.h"

#include <cstdarg>
#include <cstring>
#include <string>

using namespace hxf;

/* ---- predefined machine descriptions ---- */

static long fmt_ieee_single[8] = {32, 8, 23, 0, 1, 9, 0, 127};
static long fmt_ieee_double[8] = {64, 11, 52, 0, 1, 12, 0, 1023};
static long fmt_ext96[8] = {96, 15, 64, 0, 1, 32, 1, 16382};
static long fmt_lead64[8] = {64, 15, 48, 0, 1, 16, 1, 16384};
static long fmt_b129_32[8] = {32, 8, 23, 0, 1, 9, 0, 129};
static long fmt_b129_64[8] = {64, 8, 55, 0, 1, 9, 0, 129};

// An order table needs at least as many entries as the byte count it is paired with, because
// _HX_COPY_STANDARD copies float_bytes or double_bytes ints from it. HX_STD_S3 has a 12-byte
// double and so needs the twelve entries of ord_1to12.
static int ord_1234[4] = {1, 2, 3, 4};
static int ord_4321[4] = {4, 3, 2, 1};
static int ord_2143[4] = {2, 1, 4, 3};
static int ord_1to8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
static int ord_8to1[8] = {8, 7, 6, 5, 4, 3, 2, 1};
static int ord_21436587[8] = {2, 1, 4, 3, 6, 5, 8, 7};
static int ord_1to12[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// HX_STD_S1 and HX_STD_S2 hold equal values, so _HX_COMPARE_STD can tell files of the two apart by
// the alignments passed with them and by nothing else.
format_standard HX_STD_S1 = {4, 2, 1, 4, 1, 4, 1, 4, fmt_ieee_single, ord_1234, 8, fmt_ieee_double, ord_1to8};
format_standard HX_STD_S2 = {4, 2, 1, 4, 1, 4, 1, 4, fmt_ieee_single, ord_1234, 8, fmt_ieee_double, ord_1to8};
format_standard HX_STD_S3 = {4, 2, 1, 2, 1, 4, 1, 4, fmt_ieee_single, ord_1234, 12, fmt_ext96, ord_1to12};
format_standard HX_STD_S4 = {4, 2, 2, 2, 2, 4, 2, 4, fmt_ieee_single, ord_4321, 8, fmt_ieee_double, ord_8to1};
format_standard HX_STD_S5 = {4, 2, 2, 4, 2, 4, 2, 4, fmt_b129_32, ord_2143, 8, fmt_b129_64, ord_21436587};
format_standard HX_STD_S6 = {8, 8, 1, 8, 1, 8, 1, 8, fmt_lead64, ord_1to8, 8, fmt_lead64, ord_1to8};
/* This machine: LP64, little-endian IEEE. */
format_standard HX_STD_HOST = {static_cast<int>(sizeof(void *)), 2, 2, 4, 2,
                               static_cast<int>(sizeof(long)), 2, 4, fmt_ieee_single, ord_4321,
                               8, fmt_ieee_double, ord_8to1};

// The values stand in the order _HX_MK_ALIGNMENT fills them: char, pointer, short, int, long,
// float, double, structure. A last value of 0 leaves a structure's alignment to its members; the 8
// in HX_ALIGN_A6 is a floor under it, see struct_alignment.
format_alignment HX_ALIGN_A1 = {1, 4, 2, 4, 4, 4, 4, 0};
format_alignment HX_ALIGN_A2 = {1, 4, 2, 4, 4, 4, 8, 0};
format_alignment HX_ALIGN_A3 = {1, 4, 2, 4, 4, 4, 8, 0};
format_alignment HX_ALIGN_A4 = {1, 2, 2, 2, 2, 2, 2, 0};
format_alignment HX_ALIGN_A5 = {1, 2, 2, 2, 2, 2, 2, 0};
format_alignment HX_ALIGN_A6 = {4, 8, 8, 8, 8, 8, 8, 8};
format_alignment HX_ALIGN_A7 = {1, 4, 4, 4, 4, 4, 4, 0};
format_alignment HX_ALIGN_HOST = {static_cast<int>(alignof(char)), static_cast<int>(alignof(void *)),
                                  static_cast<int>(alignof(short)), static_cast<int>(alignof(int)),
                                  static_cast<int>(alignof(long)), static_cast<int>(alignof(float)),
                                  static_cast<int>(alignof(double)), 0};

// The attribute table code leans on this too: its literal offsets 8, 16 and 24 for the hashel
// members assume 8-byte pointers.
static_assert(sizeof(long) == 8 && sizeof(void *) == 8, "the host rows describe an LP64 machine");

/* ---- small helpers ---- */

long hxf::checked_mul(long a, long b, int group, const char *what) {
    long r;
    // Counts and sizes are never negative here, so a negative operand is refused like an overflow.
    // The return below relies on raise not coming back, since r holds no usable product then.
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &r)) raise(group, "%s", what);
    return r;
}

// The search starts at the second character, so the bare type "*", which is the chart's own entry
// for pointers, does not count as a pointer type while "char *" does.
bool hxf::is_pointer_type(const char *type) { return type && type[0] && std::strchr(type + 1, '*') != nullptr; }

// Takes off the last star and the blanks before it, one level per call: "char **" becomes "char
// *", and that becomes "char". A type without a star comes back unchanged.
std::string hxf::deref_type(const std::string &type) {
    size_t star = type.rfind('*');
    if (star == std::string::npos) return type;
    size_t end = star;
    while (end > 0 && (type[end - 1] == ' ' || type[end - 1] == '\t')) end--;
    return type.substr(0, end) + type.substr(star + 1);
}

// Pointer types of every kind share the one chart entry "*", so "double *" and "char **" are
// looked up alike. A null type becomes the empty name.
std::string hxf::lookup_name(const char *type) { return is_pointer_type(type) ? std::string("*") : std::string(type ? type : ""); }

defstr *hxf::lookup_type(const HASHTAB *chart, const char *type) {
    if (!type) return nullptr;
    return static_cast<defstr *>(XC_lookup_def(lookup_name(type).c_str(), chart));
}

static bool member_is_pointer(const memdes *m) { return is_pointer_type(m->type); }

long hxf::num_units(const HASHTAB *chart, const char *type) {
    /* Only a structure's own pointer members have data in the file; those of
     * structures nested in it are read as null. */
    if (is_pointer_type(type)) return 1;
    // Sums the element counts of the pointer members, not the members: one "char *s" and one
    // "double *x[3]" give 4. Primitive types and types missing from the chart have no members and
    // give 0.
    defstr *dp = lookup_type(chart, type);
    long n = 0;
    for (memdes *m = dp ? dp->members : nullptr; m; m = m->next)
        if (member_is_pointer(m)) n += m->number;
    return n;
}

// The count is not stored anywhere; it is derived from the length of the allocation. The blocks
// array must therefore be an XC block of exactly the wanted size, as the copy in HX_COPY_SYMENT
// is. A negative length counts as no blocks.
long HX_n_blocks(const syment *ep) {
    if (!ep || !ep->blocks) return 0;
    long n = XC_length(ep->blocks);
    return n < 0 ? 0 : n / static_cast<long>(sizeof(symblock));
}

/* ---- dimensions ---- */

dimdes *_HX_MK_DIMENSIONS(long index_min, long number) {
    auto *d = static_cast<dimdes *>(XC_alloc(1, sizeof(dimdes), "_HX_MK_DIMENSIONS:dims"));
    if (!d) return nullptr;
    d->index_min = index_min;
    d->number = number;
    // The upper bound is inclusive: a minimum of 1 with 5 elements ends at 5, a minimum of 0 ends
    // at 4.
    d->index_max = index_min + number - 1;
    d->next = nullptr;
    return d;
}

// Null means either an empty source or no memory, so callers compare the result with the source
// list, as HX_COPY_SYMENT does. A partial copy is released before returning.
dimdes *HX_COPY_DIMS(const dimdes *list) {
    dimdes *head = nullptr, **tail = &head;
    for (const dimdes *d = list; d; d = d->next) {
        dimdes *c = _HX_MK_DIMENSIONS(d->index_min, d->number);
        if (!c) {
            _HX_RL_DIMENSIONS(head);
            return nullptr;
        }
        *tail = c;
        tail = &c->next;
    }
    return head;
}

void _HX_RL_DIMENSIONS(dimdes *list) {
    while (list) {
        // XC_free drops one reference here. The walk must stop, because the nodes behind a shared
        // one still belong to its other holders.
        if (XC_ref_count(list) > 1) {  /* shared from here on */
            XC_free(list);
            return;
        }
        dimdes *next = list->next;
        XC_free(list);
        list = next;
    }
}

/* ---- entries ---- */

syment *_HX_MK_SYMENT(const char *type, long number, long addr, symindir *indirection, dimdes *dims) {
    // On success the entry takes over dims without copying them. On failure they stay with the
    // caller, because _HX_RL_SYMENT leaves dimensions alone; new_entry builds on that.
    auto *ep = static_cast<syment *>(XC_alloc(1, sizeof(syment), "_HX_MK_SYMENT:ep"));
    if (!ep) return nullptr;
    ep->type = XC_save_string(type ? type : "", "char*:_HX_MK_SYMENT:type");
    ep->blocks = static_cast<symblock *>(XC_alloc(1, sizeof(symblock), "_HX_MK_SYMENT:blocks"));
    if (!ep->type || !ep->blocks) {
        _HX_RL_SYMENT(ep);
        return nullptr;
    }
    // A new entry starts with a single block that covers the whole number of items, so the block's
    // count and the entry's count agree.
    ep->blocks[0].number = number;
    ep->blocks[0].diskaddr = addr;
    ep->number = number;
    ep->dimensions = dims;
    if (indirection) ep->indirection = *indirection;
    return ep;
}

syment *HX_COPY_SYMENT(const syment *ep) {
    if (!ep) return nullptr;
    auto *c = static_cast<syment *>(XC_alloc(1, sizeof(syment), "HX_COPY_SYMENT:ep"));
    if (!c) return nullptr;
    *c = *ep;
    // After the structure copy c still points at the strings, dimensions and blocks of ep. All
    // three pointers must be replaced before the check below, or releasing c on failure would free
    // what ep owns.
    c->type = XC_save_string(ep->type ? ep->type : "", "char*:HX_COPY_SYMENT:type");
    c->dimensions = HX_COPY_DIMS(ep->dimensions);
    long nb = HX_n_blocks(ep);
    c->blocks = nb > 0 ? static_cast<symblock *>(XC_alloc(nb, sizeof(symblock), "HX_COPY_SYMENT:blocks")) : nullptr;
    if (!c->type || (ep->dimensions && !c->dimensions) || (nb > 0 && !c->blocks)) {
        _HX_RL_SYMENT_D(c);
        return nullptr;
    }
    if (c->blocks) std::memcpy(c->blocks, ep->blocks, static_cast<size_t>(nb) * sizeof(symblock));
    return c;
}

// Leaves the dimensions untouched, for callers that keep or share them. _HX_RL_SYMENT_D releases
// those as well.
void _HX_RL_SYMENT(syment *ep) {
    if (!ep) return;
    XC_free(ep->type);
    XC_free(ep->blocks);
    XC_free(ep);
}

void _HX_RL_SYMENT_D(syment *ep) {
    if (!ep) return;
    _HX_RL_DIMENSIONS(ep->dimensions);
    _HX_RL_SYMENT(ep);
}

// Unlike _HX_MK_SYMENT, this owns dims from the call on: they end up in the entry or are released,
// so the caller has nothing to clean up when it gets null.
syment *hxf::new_entry(const char *type, long number, long addr, dimdes *dims) {
    syment *ep = _HX_MK_SYMENT(type, number, addr, nullptr, dims);
    if (!ep) _HX_RL_DIMENSIONS(dims);
    return ep;
}

// Takes over ep whether or not it succeeds. The entry already stored under name is released first,
// so ep must not be that same entry, and a failed install does not bring the old one back.
bool hxf::install_entry(HXFfile *file, const char *name, syment *ep) {
    hashel *old = XC_lookup(name, file->symtab);
    if (old) {
        _HX_RL_SYMENT_D(static_cast<syment *>(old->def));
        old->def = nullptr;
    }
    if (XC_install(name, ep, "syment *", file->symtab)) return true;
    _HX_RL_SYMENT_D(ep);
    // The old element lost its definition above. It is removed so that a later lookup does not
    // find a name with nothing behind it.
    if (old) XC_hash_rem(name, file->symtab);
    return false;
}

/* ---- members ---- */

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a declaration into type, base type, name and dimensions. "double *x(3,0:4)" gives type
// "double *", base type "double", name "x" and 3 * 5 = 15 items. The text must start with a
// one-word type; a null or blank declaration gives null.
memdes *_HX_MK_DESCRIPTOR(const char *decl, int default_offset) {
    if (!decl) return nullptr;
    while (is_blank(*decl)) decl++;
    std::string text = decl;
    if (text.empty()) return nullptr;

    // The dimensions, the cast and the next link are not set before they are first released or
    // followed, so this depends on XC_alloc handing out cleared memory.
    auto *m = static_cast<memdes *>(XC_alloc(1, sizeof(memdes), "_HX_MK_DESCRIPTOR:desc"));
    if (!m) return nullptr;
    /* released, with what it holds, however the parse below ends but
     * whole: a string it copies may find no memory */
    struct Hold {
        memdes *m;
        ~Hold() { _HX_RL_MEMBERS(m); }
    } hold{m};
    m->member = XC_save_string(text.c_str(), "char*:_HX_MK_DESCRIPTOR:member");
    // Offsets stay at -1 until layout places the member and set_cast or cast_offsets resolves its
    // cast.
    m->member_offs = -1;
    m->cast_offs = -1;

    std::string type;
    // The last star ends the type, so every level of indirection is kept: "char **s" has the type
    // "char **".
    size_t star = text.rfind('*');
    if (star != std::string::npos) {
        type = text.substr(0, star + 1);
    } else {
        size_t e = text.find_first_of(" \t");
        type = text.substr(0, e);
    }
    // The base type stops at the first blank or star, which makes "char*s" and "char *s" equal
    // here. It is the name used to look up what a member consists of.
    size_t bend = text.find_first_of(" \t*");
    std::string base = text.substr(0, bend);
    size_t p = bend == std::string::npos ? text.size() : bend;
    while (p < text.size() && (is_blank(text[p]) || text[p] == '*')) p++;
    // The name runs up to the first opening bracket of either kind. Blanks before the bracket are
    // trimmed below, so "x (3)" still gives "x".
    size_t nend = text.find_first_of("([", p);
    std::string name = text.substr(p, nend == std::string::npos ? std::string::npos : nend - p);
    while (!name.empty() && is_blank(name.back())) name.pop_back();

    m->type = XC_save_string(type.c_str(), "char*:_HX_MK_DESCRIPTOR:type");
    m->base_type = XC_save_string(base.c_str(), "char*:_HX_MK_DESCRIPTOR:base");
    m->name = XC_save_string(name.c_str(), "char*:_HX_MK_DESCRIPTOR:name");
    m->number = 1;

    if (nend != std::string::npos) {
        /* built in place, so that the descriptor's release takes what is
         * made so far */
        dimdes **tail = &m->dimensions;
        bool bad = false;
        long number = 1;
        std::string piece;
        // Turns the text gathered so far into one dimension. Blanks end a piece as commas and
        // brackets do, so "3, 4" produces an empty piece between them, which is skipped.
        auto flush_piece = [&]() {
            if (piece.empty() || bad) return;
            long lo, n;
            size_t colon = piece.find(':');
            char *end;
            // A piece with a colon gives both bounds, inclusive: in "0:4" the first strtol stops
            // at the colon with 0, the second reads 4, and n is 4 - 0 + 1 = 5.
            if (colon != std::string::npos) {
                lo = std::strtol(piece.c_str(), &end, 10);
                long hi = std::strtol(piece.c_str() + colon + 1, &end, 10);
                n = hi - lo + 1;
            } else {
                // A plain extent starts at the caller's default index: "3" with a default of 1
                // covers 1 to 3.
                lo = default_offset;
                n = std::strtol(piece.c_str(), &end, 10);
            }
            // Rejects zero, negative and reversed extents, text that strtol reads as 0, and a
            // total item count that does not fit a long.
            if (n <= 0 || __builtin_mul_overflow(number, n, &number)) {
                bad = true;
            } else {
                dimdes *d = _HX_MK_DIMENSIONS(lo, n);
                if (!d) {
                    bad = true;
                    return;
                }
                *tail = d;
                tail = &d->next;
            }
            // Reached after a good piece alone or one just marked bad. The early return on failed
            // memory leaves the text in place, which does no harm because bad stops any further
            // work.
            piece.clear();
        };
        for (size_t i = nend + 1; i < text.size(); i++) {
            char c = text[i];
            if (c == ',' || c == ')' || c == ']' || c == '(' || c == '[' || is_blank(c))
                flush_piece();
            else
                piece += c;
        }
        flush_piece();
        // One bad extent drops the whole dimension list, including the good ones before it. The
        // descriptor is still returned, as a single item with number 1.
        if (bad) {
            _HX_RL_DIMENSIONS(m->dimensions);
            m->dimensions = nullptr;
        } else {
            m->number = number;
        }
    }
    // Returning here leaves hold in charge of m, so the strings and dimensions made so far go with
    // it.
    if (!m->member || !m->type || !m->base_type || !m->name) return nullptr;
    // Ownership passes to the caller. Without this the destructor would release the descriptor
    // that is being returned.
    hold.m = nullptr;
    return m;
}

// Copies the strings and dimensions too, so the two lists can carry different offsets and be
// released separately. Null stands for an empty source as well as for failure; define_struct
// passes a non-empty list and can read it as failure.
memdes *HX_COPY_MEMBERS(const memdes *list) {
    memdes *head = nullptr, **tail = &head;
    for (const memdes *m = list; m; m = m->next) {
        auto *c = static_cast<memdes *>(XC_alloc(1, sizeof(memdes), "HX_COPY_MEMBERS:desc"));
        if (!c) {
            _HX_RL_MEMBERS(head);
            return nullptr;
        }
        *c = *m;
        // The structure copy still shares its pointers with m. They are replaced before c is
        // linked in, so that releasing head on failure frees copies and leaves the source list
        // whole.
        c->member = XC_save_string(m->member, "char*:HX_COPY_MEMBERS:member");
        c->cast_memb = m->cast_memb ? XC_save_string(m->cast_memb, "char*:HX_COPY_MEMBERS:cast") : nullptr;
        c->type = XC_save_string(m->type, "char*:HX_COPY_MEMBERS:type");
        c->base_type = XC_save_string(m->base_type, "char*:HX_COPY_MEMBERS:base");
        c->name = XC_save_string(m->name, "char*:HX_COPY_MEMBERS:name");
        c->dimensions = HX_COPY_DIMS(m->dimensions);
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
        if ((m->member && !c->member) || (m->cast_memb && !c->cast_memb) || (m->type && !c->type) ||
            (m->base_type && !c->base_type) || (m->name && !c->name) || (m->dimensions && !c->dimensions)) {
            _HX_RL_MEMBERS(head);
            return nullptr;
        }
    }
    return head;
}

void _HX_RL_MEMBERS(memdes *list) {
    while (list) {
        // The link is read first, since releasing the member also takes away its next pointer.
        memdes *next = list->next;
        XC_free(list->member);
        XC_free(list->cast_memb);
        XC_free(list->type);
        XC_free(list->base_type);
        XC_free(list->name);
        _HX_RL_DIMENSIONS(list->dimensions);
        XC_free(list);
        list = next;
    }
}

/* ---- type definitions ---- */

defstr *_HX_MK_DEFSTR(const char *type, memdes *members, long size, int align, int order_flag, int convert,
                      int *order, long *format) {
    // Stores members, order and format as passed, without copying them or adding references. They
    // belong to the definition once it is returned; when null is returned they are still the
    // caller's.
    auto *dp = static_cast<defstr *>(XC_alloc(1, sizeof(defstr), "_HX_MK_DEFSTR:dp"));
    if (!dp) return nullptr;
    dp->type = XC_save_string(type ? type : "", "char*:_HX_MK_DEFSTR:type");
    if (!dp->type) {
        XC_free(dp);
        return nullptr;
    }
    // A negative size is a size in bits and marks the type unsigned. A size of -12 gives size_bits
    // 12 and (12 + 7) / 8 = 2 bytes.
    if (size < 0) {
        dp->size_bits = -size;
        dp->size = (-size + 7) / 8;
        dp->unsgned = 1;
    } else {
        dp->size = size;
    }
    dp->alignment = align;
    dp->order_flag = order_flag;
    dp->convert = convert;
    dp->order = order;
    dp->format = format;
    dp->members = members;
    // Counts pointer members, not their elements: "char *x[3]" adds 1 here and 3 in num_units.
    for (memdes *m = members; m; m = m->next)
        if (member_is_pointer(m)) dp->n_indirects++;
    return dp;
}

void _HX_RL_DEFSTR(defstr *dp) {
    if (!dp) return;
    // A definition can be installed under two names, as "double" and "REAL" are in setup_prims.
    // While another holder remains, one reference is dropped and the contents stay.
    if (XC_ref_count(dp) > 1) {
        XC_free(dp);
        return;
    }
    _HX_RL_MEMBERS(dp->members);
    XC_free(dp->order);   /* the predefined tables are not XC blocks and stay */
    XC_free(dp->format);
    XC_free(dp->type);
    XC_free(dp);
}

// Takes over dp in either case. The old definition is released only after the new one is in, and
// is put back when the install fails, so the chart keeps a working type.
void hxf::install_type(HASHTAB *chart, const char *name, defstr *dp) {
    hashel *e = XC_lookup(name, chart);
    defstr *old = e ? static_cast<defstr *>(e->def) : nullptr;
    if (e) e->def = nullptr;
    if (!XC_install(name, dp, "defstr *", chart)) {
        _HX_RL_DEFSTR(dp);
        if (e) e->def = old;
        return;
    }
    // Installing the definition already stored under the name must not release it, hence the
    // comparison.
    if (old && old != dp) _HX_RL_DEFSTR(old);
}

static void rl_table_with(HASHTAB *tab, void (*rel)(void *)) {
    if (!tab) return;
    for (int i = 0; tab->table && i < tab->size; i++)
        for (hashel *e = tab->table[i]; e; e = e->next) {
            rel(e->def);
            // The definition is already released; clearing it leaves XC_rl_hash_table nothing to
            // find here.
            e->def = nullptr;
        }
    XC_rl_hash_table(tab);
}

void hxf::rl_chart(HASHTAB *chart) {
    rl_table_with(chart, [](void *d) { _HX_RL_DEFSTR(static_cast<defstr *>(d)); });
}

void hxf::rl_symtab(HASHTAB *symtab) {
    rl_table_with(symtab, [](void *d) { _HX_RL_SYMENT_D(static_cast<syment *>(d)); });
}

/* ---- machine descriptions ---- */

format_standard *_HX_MK_STANDARD(void) {
    return static_cast<format_standard *>(XC_alloc(1, sizeof(format_standard), "_HX_MK_STANDARD:std"));
}

// Null can mean no source, a length of zero or less, or no memory. The caller has to look at its
// source again to know which, as _HX_COPY_STANDARD does.
template <class T> static T *copy_table(const T *src, long n, const char *tag) {
    if (!src || n <= 0) return nullptr;
    T *t = static_cast<T *>(XC_alloc(n, sizeof(T), tag));
    if (t) std::memcpy(t, src, static_cast<size_t>(n) * sizeof(T));
    return t;
}

format_standard *_HX_COPY_STANDARD(const format_standard *s) {
    if (!s) return nullptr;
    format_standard *c = _HX_MK_STANDARD();
    if (!c) return nullptr;
    *c = *s;
    // All four table pointers still belong to s after the structure copy, so they are replaced
    // before anything can release c. Format tables have eight values; order tables have one value
    // per byte of the type.
    c->float_format = copy_table(s->float_format, 8, "_HX_COPY_STANDARD:float_format");
    c->double_format = copy_table(s->double_format, 8, "_HX_COPY_STANDARD:double_format");
    c->float_order = copy_table(s->float_order, s->float_bytes, "_HX_COPY_STANDARD:float_order");
    c->double_order = copy_table(s->double_order, s->double_bytes, "_HX_COPY_STANDARD:double_order");
    if ((s->float_format && !c->float_format) || (s->double_format && !c->double_format) ||
        (s->float_order && s->float_bytes > 0 && !c->float_order) ||
        (s->double_order && s->double_bytes > 0 && !c->double_order)) {
        // The tables that could be copied are released together with c, since each pointer in it
        // is by now its own copy or null.
        _HX_RL_STANDARD(c);
        return nullptr;
    }
    return c;
}

void _HX_RL_STANDARD(format_standard *s) {
    if (!s || XC_length(s) < 0) return;  /* the predefined rows stay */
    XC_free(s->float_format);
    XC_free(s->double_format);
    XC_free(s->float_order);
    XC_free(s->double_order);
    XC_free(s);
}

format_alignment *_HX_MK_ALIGNMENT(const char *text) {
    auto *a = static_cast<format_alignment *>(XC_alloc(1, sizeof(format_alignment), "_HX_MK_ALIGNMENT:align"));
    // A null text asks for a blank alignment, which _HX_COPY_ALIGNMENT then overwrites.
    if (!a || !text) return a;
    size_t n = std::strlen(text);
    int *f[8] = {&a->char_alignment, &a->ptr_alignment, &a->short_alignment, &a->int_alignment,
                 &a->long_alignment, &a->float_alignment, &a->double_alignment, &a->struct_alignment};
    // Each character's code is one alignment, so the text "\1\4\2" sets char to 1, pointer to 4
    // and short to 2. The text ends at its first zero byte, and fields past its end keep the value
    // they were allocated with.
    for (size_t i = 0; i < 8 && i < n; i++) *f[i] = static_cast<signed char>(text[i]);
    return a;
}

format_alignment *_HX_COPY_ALIGNMENT(const format_alignment *al) {
    if (!al) return nullptr;
    format_alignment *c = _HX_MK_ALIGNMENT(nullptr);
    if (c) *c = *al;
    return c;
}

void _HX_RL_ALIGNMENT(format_alignment *al) {
    // A negative XC_length marks an alignment that did not come from XC_alloc, such as
    // HX_ALIGN_A1. Those must not be freed.
    if (al && XC_length(al) >= 0) XC_free(al);
}

static bool same_table(const int *a, const int *b, int n) {
    // Two missing tables are equal, and one missing table differs from any present one. The types
    // without a byte order table in setup_prims rely on this.
    if (!a || !b) return a == b;
    for (int i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

static bool same_format(const long *a, const long *b) {
    if (!a || !b) return a == b;
    for (int i = 0; i < 8; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// Returns 1 for equal machines and 0 otherwise, also when an argument is missing. The structure
// alignment is left out of the comparison, so two alignments that differ in it alone count as
// equal.
int _HX_COMPARE_STD(const format_standard *a, const format_standard *b, const format_alignment *aa,
                    const format_alignment *ab) {
    if (!a || !b || !aa || !ab) return 0;
    if (a->ptr_bytes != b->ptr_bytes || a->short_bytes != b->short_bytes || a->int_bytes != b->int_bytes ||
        a->long_bytes != b->long_bytes || a->float_bytes != b->float_bytes || a->double_bytes != b->double_bytes ||
        a->short_order != b->short_order || a->int_order != b->int_order || a->long_order != b->long_order)
        return 0;
    // The byte counts were found equal above, so the lengths taken from a hold for the tables of b
    // too.
    if (!same_table(a->float_order, b->float_order, a->float_bytes) ||
        !same_table(a->double_order, b->double_order, a->double_bytes) ||
        !same_format(a->float_format, b->float_format) || !same_format(a->double_format, b->double_format))
        return 0;
    return aa->char_alignment == ab->char_alignment && aa->ptr_alignment == ab->ptr_alignment &&
           aa->short_alignment == ab->short_alignment && aa->int_alignment == ab->int_alignment &&
           aa->long_alignment == ab->long_alignment && aa->float_alignment == ab->float_alignment &&
           aa->double_alignment == ab->double_alignment;
}

/* ---- files ---- */

HXFfile *_HX_MK_HXF(const char *name) {
    auto *f = static_cast<HXFfile *>(XC_alloc(1, sizeof(HXFfile), "_HX_MK_HXF:file"));
    if (!f) return nullptr;
    f->name = XC_save_string(name ? name : "", "char*:_HX_MK_HXF:name");
    f->symtab = XC_make_hash_table(521, 0);
    f->chart = XC_make_hash_table(1, 0);
    f->host_chart = XC_make_hash_table(1, 0);
    // The file gets its own copies of the host rows. Their tables are then XC blocks with
    // reference counts, which the definitions made by setup_prims can share and which can be
    // released with the file.
    f->host_std = _HX_COPY_STANDARD(&HX_STD_HOST);
    f->host_align = _HX_COPY_ALIGNMENT(&HX_ALIGN_HOST);
    f->maximum_size = 0x7FFFFFFFL;
    f->major_order = HX_ROW_MAJOR;
    // One check covers every allocation above, and _HX_RL_HXF takes the file in whatever state it
    // has reached.
    if (!f->name || !f->symtab || !f->chart || !f->host_chart || !f->host_std || !f->host_align) {
        _HX_RL_HXF(f);
        return nullptr;
    }
    return f;
}

/* Releases what a stored attribute table holds, one level deep. */
static void rl_attrtab(HASHTAB *tab) {
    if (!tab) return;
    if (XC_length(tab->table) >= static_cast<long>(sizeof(hashel *)) * tab->size && tab->size > 0) {
        for (int i = 0; i < tab->size; i++) {
            for (hashel *e = tab->table[i]; e;) {
                hashel *next = XC_length(e) >= static_cast<long>(sizeof(hashel)) ? e->next : nullptr;
                XC_free(const_cast<char *>(e->type));
                e->def = nullptr;
                XC_free(e->name);
                e->name = nullptr;
                XC_free(e);
                e = next;
            }
            tab->table[i] = nullptr;
        }
    }
    XC_free(tab->table);
    XC_free(tab);
}

void _HX_RL_HXF(HXFfile *f) {
    if (!f) return;
    if (f->attrtab) {
        /* the table with everything it holds, laid out by the host chart */
        HASHTAB *tab = f->attrtab;
        // Detached before its release, so that nothing further down reaches the same table again.
        f->attrtab = nullptr;
        // This has to come before the charts are released, because the layout that guides the
        // release is looked up in them.
        HX_rel_data(f, "HASHTAB *", &tab, 1);
    }
    XC_free(f->date);
    // Definitions in the charts may still use the tables of these standards. They hold references
    // of their own, added in setup_prims, so the tables last until the charts go.
    _HX_RL_STANDARD(f->std);
    _HX_RL_STANDARD(f->host_std);
    _HX_RL_ALIGNMENT(f->align);
    _HX_RL_ALIGNMENT(f->host_align);
    rl_attrtab(f->attrtab);
    rl_chart(f->chart);
    rl_chart(f->host_chart);
    rl_symtab(f->symtab);
    XC_free(f->previous_file);
    XC_free(f->current_prefix);
    XC_free(f->type);
    XC_free(f->name);
    XC_free(f);
}

/* ---- structure layout ---- */

/* Lays the members out in chart; the size, or -1 when a member's type is
 * missing or the size does not fit.  maxalign receives the largest member
 * alignment. */
static long layout(const HASHTAB *chart, memdes *members, int *maxalign) {
    // Each member is placed at the next multiple of its alignment and the end is rounded up to the
    // largest one. On the host, a char, a double and a short land at 0, 8 and 16; the end at 18 is
    // rounded to 24.
    long offset = 0;
    int salign = 0;
    for (memdes *m = members; m; m = m->next) {
        // A pointer member resolves to the "*" entry whatever it points to. The target need not be
        // defined yet, which is what lets a structure such as hashel hold a pointer to its own
        // type.
        defstr *dp = lookup_type(chart, m->type);
        if (!member_is_pointer(m)) dp = lookup_type(chart, m->base_type);
        if (!dp) return -1;
        long a = dp->alignment;
        long gap = a > 0 ? (a - offset % a) % a : 0;
        m->member_offs = offset + gap;
        long bytes;
        // The limit of 1 << 40 bytes for one member also keeps the running offset far from
        // overflowing a long.
        if (__builtin_mul_overflow(m->number, dp->size, &bytes) || bytes > (1L << 40)) return -1;
        offset += gap + bytes;
        if (a > salign) salign = static_cast<int>(a);
    }
    *maxalign = salign;
    // When no member asks for alignment, salign is 0 and the rounding must be skipped, as it would
    // divide by zero.
    if (salign > 0) offset = salign * ((offset + salign - 1) / salign);
    return offset;
}

/* Alignment of a structure under the rule of its chart: the structure value
 * of the alignment raised to each member's (pointers and unknown types count
 * with the pointer alignment). */
static int struct_alignment(const HASHTAB *chart, const format_alignment *al, const memdes *members) {
    // With a structure value of 0 the largest member decides, so a char and an int aligned to 4
    // give 4. With the 8 of HX_ALIGN_A6 even a structure of chars gets 8.
    int a = al ? al->struct_alignment : 0;
    for (const memdes *m = members; m; m = m->next) {
        defstr *dp = member_is_pointer(m) ? nullptr : lookup_type(chart, m->base_type);
        int ma = dp ? dp->alignment : (al ? al->ptr_alignment : 8);
        if (ma > a) a = ma;
    }
    return a;
}

// Follows a dotted path and adds up the offsets: with member b at 8 and y at 4 inside b's type,
// "b.y" gives 12. It works on layouts alone and follows no pointer in the data. A missing member,
// an undefined type or a null path gives -1.
long hxf::member_offset_path(const HASHTAB *chart, const defstr *dp, const char *path) {
    long offs = 0;
    std::string rest = path ? path : "";
    while (dp) {
        size_t dot = rest.find('.');
        std::string head = rest.substr(0, dot);
        const memdes *m = dp->members;
        while (m && head != m->name) m = m->next;
        if (!m) return -1;
        offs += m->member_offs;
        if (dot == std::string::npos) return offs;
        rest = rest.substr(dot + 1);
        // The next part of the path is searched in the member's base type, so nested structures
        // must be defined in this same chart.
        dp = lookup_type(chart, m->base_type);
    }
    return -1;
}

// Resolved separately for the file chart and the host chart, since the same controlling member can
// sit at different offsets in the two.
static void cast_offsets(const HASHTAB *chart, defstr *dp) {
    for (memdes *m = dp->members; m; m = m->next)
        if (m->cast_memb) m->cast_offs = member_offset_path(chart, dp, m->cast_memb);
}

// Builds the type twice from one member list, once with the file's sizes and alignments and once
// with the host's, and returns the host definition. The list is taken over at the call, also on
// failure; an empty list gives null.
defstr *hxf::define_struct(HXFfile *file, const char *name, memdes *members) {
    if (!members) return nullptr;
    int fmax = 0, hmax = 0;
    long fsize = layout(file->chart, members, &fmax);
    if (fsize < 0) {
        _HX_RL_MEMBERS(members);
        return nullptr;
    }
    int conv = 0;
    for (memdes *m = members; m; m = m->next) {
        defstr *dp = member_is_pointer(m) ? nullptr : lookup_type(file->chart, m->base_type);
        // Conversion is needed as soon as one member is a pointer or has a type that itself needs
        // it, so the flag passes up through nested structures.
        if (!dp || dp->convert > 0) conv = 1;
    }
    // Offsets are stored in the members, so the host layout needs a list of its own. Laying out
    // the same list again would overwrite the file offsets.
    memdes *hmembers = HX_COPY_MEMBERS(members);
    long hsize = hmembers ? layout(file->host_chart, hmembers, &hmax) : -1;
    if (hsize < 0) {
        _HX_RL_MEMBERS(members);
        _HX_RL_MEMBERS(hmembers);
        return nullptr;
    }
    defstr *fdp = _HX_MK_DEFSTR(name, members, fsize, struct_alignment(file->chart, file->align, members), -1,
                                conv, nullptr, nullptr);
    defstr *hdp = _HX_MK_DEFSTR(name, hmembers, hsize,
                                struct_alignment(file->host_chart, file->host_align, hmembers), -1, 0, nullptr,
                                nullptr);
    if (!fdp || !hdp) {
        // A definition that was made already owns its member list. Where making it failed the list
        // is still loose and is released directly; doing both would release it twice.
        if (fdp) _HX_RL_DEFSTR(fdp); else _HX_RL_MEMBERS(members);
        if (hdp) _HX_RL_DEFSTR(hdp); else _HX_RL_MEMBERS(hmembers);
        return nullptr;
    }
    // Done before the installs, which hand both definitions over to the charts.
    cast_offsets(file->chart, fdp);
    cast_offsets(file->host_chart, hdp);
    install_type(file->chart, name, fdp);
    install_type(file->host_chart, name, hdp);
    return hdp;
}

// Changes one chart, so callers repeat the call for the file chart and the host chart. Returns 0
// when the type or the member is unknown or there is no memory.
int hxf::set_cast(HASHTAB *chart, const char *type, const char *member, const char *controller) {
    defstr *dp = static_cast<defstr *>(XC_lookup_def(type, chart));
    if (!dp) return 0;
    for (memdes *m = dp->members; m; m = m->next) {
        if (std::strcmp(m->name, member) != 0) continue;
        char *cast = XC_save_string(controller, "char*:HX_CAST:cast");
        // The new string is made before the old one is freed, so running out of memory leaves the
        // earlier cast in place.
        if (controller && !cast) return 0;
        XC_free(m->cast_memb);
        m->cast_memb = cast;
        // A null controller takes the cast away, and the lookup then gives -1. A controller that
        // is no member also gives -1, though the call still returns 1.
        m->cast_offs = member_offset_path(chart, dp, controller);
        return 1;
    }
    return 0;
}

/* ---- primitive types ---- */

static bool g_first_setup = true;

// Needs the file's standard and alignment to be set already, as both are read without a check.
// Structures come after this, since layout can only place members whose types are in the charts.
void hxf::setup_prims(HXFfile *file) {
    format_standard *fs = file->std, *hs = file->host_std;
    format_alignment *fa = file->align, *ha = file->host_align;
    struct Prim {
        const char *name;
        int fsize, falign, forder;
        int *ftab;
        long *ffmt;
        int hsize, halign, horder;
        int *htab;
        long *hfmt;
    };
    const Prim prims[] = {
        {"*", fs->ptr_bytes, fa->ptr_alignment, -1, nullptr, nullptr, hs->ptr_bytes, ha->ptr_alignment, -1, nullptr, nullptr},
        {"char", 1, fa->char_alignment, -1, nullptr, nullptr, 1, ha->char_alignment, -1, nullptr, nullptr},
        {"short", fs->short_bytes, fa->short_alignment, fs->short_order, nullptr, nullptr, hs->short_bytes,
         ha->short_alignment, hs->short_order, nullptr, nullptr},
        {"int", fs->int_bytes, fa->int_alignment, fs->int_order, nullptr, nullptr, hs->int_bytes, ha->int_alignment,
         hs->int_order, nullptr, nullptr},
        {"integer", fs->int_bytes, fa->int_alignment, fs->int_order, nullptr, nullptr, hs->int_bytes,
         ha->int_alignment, hs->int_order, nullptr, nullptr},
        {"long", fs->long_bytes, fa->long_alignment, fs->long_order, nullptr, nullptr, hs->long_bytes,
         ha->long_alignment, hs->long_order, nullptr, nullptr},
        {"float", fs->float_bytes, fa->float_alignment, -1, fs->float_order, fs->float_format, hs->float_bytes,
         ha->float_alignment, -1, hs->float_order, hs->float_format},
        {"double", fs->double_bytes, fa->double_alignment, -1, fs->double_order, fs->double_format,
         hs->double_bytes, ha->double_alignment, -1, hs->double_order, hs->double_format},
    };
    for (const Prim &p : prims) {
        // One difference in size, byte order, alignment or format is enough to ask for conversion.
        // An int of order 1, as in HX_STD_S1, against the host's order 2 is converted although
        // both have 4 bytes. The order tables are read only when the sizes agree, which keeps the
        // comparison within both.
        bool differ = p.fsize != p.hsize || p.forder != p.horder || p.falign != p.halign ||
                      !same_table(p.ftab, p.htab, p.fsize == p.hsize ? p.fsize : 0) ||
                      !same_format(p.ffmt, p.hfmt);
        defstr *fdp = _HX_MK_DEFSTR(p.name, nullptr, p.fsize, p.falign, p.forder, differ ? 1 : 0, p.ftab, p.ffmt);
        // Host definitions carry no conversion flag; the flag on the file's definition records the
        // difference.
        defstr *hdp = _HX_MK_DEFSTR(p.name, nullptr, p.hsize, p.halign, p.horder, 0, p.htab, p.hfmt);
        if (!fdp || !hdp) {
            /* Neither holds its tables yet. */
            for (defstr *dp : {fdp, hdp})
                if (dp) {
                    // The definitions have not added their references yet. Releasing them with the
                    // pointers still set would drop references that belong to the file's
                    // standards.
                    dp->order = nullptr;
                    dp->format = nullptr;
                    _HX_RL_DEFSTR(dp);
                }
            raise(G_OPEN, "CAN'T ALLOCATE MEMORY - _HX_SETUP_PRIMS");
        }
        // Each definition now counts as a holder of its tables, which balances the XC_free calls
        // in _HX_RL_DEFSTR. This must come before install_type, which may release the definition
        // at once.
        XC_change_refs(p.ftab, 1);
        XC_change_refs(p.ffmt, 1);
        XC_change_refs(p.htab, 1);
        XC_change_refs(p.hfmt, 1);
        install_type(file->chart, p.name, fdp);
        install_type(file->host_chart, p.name, hdp);
    }
    for (HASHTAB *chart : {file->chart, file->host_chart}) {
        auto *dbl = static_cast<defstr *>(XC_lookup_def("double", chart));
        // "REAL" is a second name for the very same definition, so it takes a reference of its own
        // before being installed. When the name already leads there, another reference would have
        // no release to match it.
        if (dbl && XC_lookup_def("REAL", chart) != dbl) {
            XC_change_refs(dbl, 1);
            install_type(chart, "REAL", dbl);
        }
        // A "function" takes the size and alignment of a pointer in the same chart, so it may
        // differ between file and host.
        auto *ptr = static_cast<defstr *>(XC_lookup_def("*", chart));
        if (ptr)
            install_type(chart, "function",
                         _HX_MK_DEFSTR("function", nullptr, ptr->size, ptr->alignment, -1, 0, nullptr, nullptr));
    }
    // The flag belongs to the whole process, not to a file, so the wrappers are installed by the
    // first setup and later files skip this.
    if (g_first_setup) {
        g_first_setup = false;
        install_io_wrappers();
    }
}

/* ---- attributes ---- */

/* Fields of records whose layout comes from the host chart. */
static void *ptr_field(const void *rec, long offs) {
    // The length test covers a block too short for the field, and the offset test covers the -1
    // that moffs gives for an unknown member. Both read as null, just like a stored null pointer.
    if (!rec || offs < 0 || XC_length(rec) < offs + static_cast<long>(sizeof(void *))) return nullptr;
    void *v;
    std::memcpy(&v, static_cast<const char *>(rec) + offs, sizeof v);
    return v;
}

// Success is returned apart from the value, because any int, 0 and -1 included, may be a stored
// one.
static bool int_field(const void *rec, long offs, int *out) {
    if (!rec || offs < 0 || XC_length(rec) < offs + static_cast<long>(sizeof(int))) return false;
    std::memcpy(out, static_cast<const char *>(rec) + offs, sizeof(int));
    return true;
}

// The records were read into memory in host layout, so offsets come from the host chart and not
// from the file chart.
static long moffs(HXFfile *file, const char *type, const char *member) {
    defstr *dp = static_cast<defstr *>(XC_lookup_def(type, file->host_chart));
    return dp ? member_offset_path(file->host_chart, dp, member) : -1;
}

/* A text read from a file: an XC block holding a terminator. */
static bool is_text(const char *s) {
    long n = XC_length(s);
    return n > 0 && std::memchr(s, '\0', static_cast<size_t>(n)) != nullptr;
}

void *HX_get_attribute(HXFfile *file, const char *vr, const char *at) {
    clear_err();
    if (!file || !vr || !at) {
        set_err("BAD FILE ID - HX_GET_ATTR");
        return nullptr;
    }
    // One table serves two kinds of key: the attribute name leads to a record with an array of
    // values, and the full variable name leads to a chain of links that pair an attribute name
    // with an index into that array.
    HASHTAB *tab = file->attrtab;
    void *attr = XC_lookup_def(at, tab);
    if (!attr) {
        set_err("ATTRIBUTE %s DOESN'T EXIST - HX_GET_ATTR", at);
        return nullptr;
    }
    std::string full = fixname(file, vr);
    void *values = XC_lookup_def(full.c_str(), tab);
    if (!values) {
        set_err("VARIABLE %s HAS NO ATTRIBUTES - HX_GET_ATTR", full.c_str());
        return nullptr;
    }
    auto **data = static_cast<void **>(ptr_field(attr, moffs(file, "attribute", "data")));
    if (!data) {
        set_err("ATTRIBUTE DATA %s DOESN'T EXIST - HX_GET_ATTR", at);
        return nullptr;
    }
    long vname = moffs(file, "attribute_value", "name");
    long vindex = moffs(file, "attribute_value", "index");
    long vnext = moffs(file, "attribute_value", "next");
    // The number of values comes from the length of the array's block, and the index read below is
    // held against it.
    long ndata = XC_length(data) / static_cast<long>(sizeof(void *));
    int steps = 0;
    // The step limit ends the walk if the links read from a file form a loop.
    for (void *v = values; v && steps < 1000000; v = ptr_field(v, vnext), steps++) {
        auto *name = static_cast<const char *>(ptr_field(v, vname));
        int index;
        // A link whose name or index cannot be read is passed over, and the search goes on behind
        // it.
        if (!name || !is_text(name) || std::strcmp(name, at) != 0 || !int_field(v, vindex, &index)) continue;
        // An index outside the array ends the search, and the caller gets the same error as for an
        // attribute the variable does not have.
        if (index < 0 || index >= ndata) break;
        // This is the pointer held in the table, not a copy, so it stays tied to the table's
        // lifetime.
        return data[index];
    }
    set_err("VARIABLE %s DOESN'T HAVE ATTRIBUTE %s - HX_GET_ATTR", vr, at);
    return nullptr;
}

/* Checks that a table just read has the layout of HASHTAB and hashel as
 * this library keeps them; a table that does not is refused. */
static bool attrtab_usable(HXFfile *file, HASHTAB *tab, bool with_free) {
    // The description in the host chart is compared first. The fields of tab may be read through
    // the compiled HASHTAB only once both layouts are known to agree.
    defstr *ht = static_cast<defstr *>(XC_lookup_def("HASHTAB", file->host_chart));
    if (!ht || ht->size != static_cast<long>(sizeof(HASHTAB)) ||
        moffs(file, "HASHTAB", "size") != static_cast<long>(offsetof(HASHTAB, size)) ||
        moffs(file, "HASHTAB", "nelements") != static_cast<long>(offsetof(HASHTAB, nelements)) ||
        moffs(file, "HASHTAB", "table") != static_cast<long>(offsetof(HASHTAB, table)))
        return false;
    // The size comes from the table itself, so the bucket array must be long enough for it before
    // any bucket is visited.
    if (XC_length(tab) < static_cast<long>(sizeof(HASHTAB)) || tab->size <= 0 ||
        XC_length(tab->table) < static_cast<long>(sizeof(hashel *)) * tab->size)
        return false;
    // Both known forms of hashel begin with name, type and def at 0, 8 and 16. They differ in
    // next, which follows at 24 when there is no free member and otherwise sits where the compiled
    // hashel has it.
    if (moffs(file, "hashel", "name") != 0 || moffs(file, "hashel", "type") != 8 || moffs(file, "hashel", "def") != 16)
        return false;
    long next = moffs(file, "hashel", "next");
    return with_free ? next == static_cast<long>(offsetof(hashel, next)) : next == 24;
}

void hxf::convert_attrtab(HXFfile *file) {
    HASHTAB *tab = file->attrtab;
    if (!tab) return;
    defstr *hel = static_cast<defstr *>(XC_lookup_def("hashel", file->host_chart));
    // The form is told by the exact declaration text of the member, so another spelling of the
    // same field counts as the form without it.
    bool has_free = false;
    for (memdes *m = hel ? hel->members : nullptr; m; m = m->next)
        if (std::strcmp(m->member, "integer free") == 0) has_free = true;
    if (!attrtab_usable(file, tab, has_free)) {
        /* released as it was read, through the file's own layout */
        file->attrtab = nullptr;
        HX_rel_data(file, "HASHTAB *", &tab, 1);
        raise(G_OPEN, "BAD ATTRIBUTE TABLE - _HX_CONVERT_ATTRTAB");
    }
    int count = 0;
    if (!has_free) {
        for (int i = 0; i < tab->size; i++) {
            // Appending through tail keeps the links of a bucket in the order in which they were
            // read.
            hashel *head = nullptr, **tail = &head;
            void *old = tab->table[i];
            while (old) {
                auto *e = static_cast<hashel *>(XC_alloc(1, sizeof(hashel), "XC_INSTALL:np"));
                if (!e) raise(G_OPEN, "CAN'T ALLOCATE HASHEL - _HX_CONVERT_ATTRTAB");
                // The name, type and definition move to the new element and are not copied, so
                // freeing the old link below must leave them alone.
                e->name = static_cast<char *>(ptr_field(old, 0));
                e->type = static_cast<const char *>(ptr_field(old, 8));
                e->def = ptr_field(old, 16);
                // Read before the old link is freed, since the next pointer lies inside it.
                void *next = ptr_field(old, 24);
                XC_free(old);
                *tail = e;
                tail = &e->next;
                old = next;
            }
            tab->table[i] = head;
        }
        // The shorter hashel has to leave both charts before it is defined again. Its definition
        // is released and cleared first, so that XC_hash_rem meets an element without one.
        for (HASHTAB *chart : {file->chart, file->host_chart}) {
            hashel *e = XC_lookup("hashel", chart);
            if (e) {
                _HX_RL_DEFSTR(static_cast<defstr *>(e->def));
                e->def = nullptr;
                XC_hash_rem("hashel", chart);
            }
        }
        // With this list the host layout puts free at 24 and next at 32, after 4 bytes of padding.
        // The description then fits the elements built above, which matters when _HX_RL_HXF later
        // releases the table through the chart.
        static const char *const members[] = {"char *name", "char *type", "char *def", "integer free", "hashel *next"};
        // The cast lets the type member say what def points to. It is set in both charts because
        // each has its own member list.
        if (!HX_defstr_list(file, "hashel", members, 5) || !set_cast(file->chart, "hashel", "def", "type") ||
            !set_cast(file->host_chart, "hashel", "def", "type"))
            raise(G_OPEN, "COULDN'T DEFINE HASHEL - _HX_CONVERT_ATTRTAB");
    }
    /* Keys must be texts, and the count must be what the chains hold. */
    for (int i = 0; i < tab->size; i++)
        for (hashel **link = &tab->table[i]; *link;) {
            // Runs for both forms of the table. An element that is too short or has no proper key
            // ends its chain there, and the elements before it are kept and counted.
            hashel *e = *link;
            if (XC_length(e) < static_cast<long>(sizeof(hashel)) || !is_text(e->name)) {
                *link = nullptr;
                break;
            }
            count++;
            link = &e->next;
        }
    tab->nelements = count;
}
