/* HXF file format: the format block, and the structure chart, symbol table
 * and extras written at the end of the data and read back at open. */
#include "hxf/hxf_int.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace hxf;

namespace {

// Chart, symbol, cast and primitive type records close each field with SEP, the last one included,
// so a whole record ends in an empty field just before its line feed. The readers test for that
// empty field to find the end of a record.
const char SEP = '\001';
// Stands as the first byte of an item to close a list. The readers look only at the first byte of
// a name, so no type or entry name in a list may begin with it.
const char LIST_END = '\002';

/* ---- the in-memory scanner ---- */

struct Scanner {
    // The scan also stops at any 0xFF byte before end, since at_end() tests the byte as well as
    // the pointer.
    const char *p, *end;  /* end: the 0xFF mark */
    // Holds a line feed, \037 or the separator asked for, and the byte is already consumed. It is
    // 0 when the field ran into the end mark or the length limit, which is how callers tell a cut
    // record from a complete one.
    char term = 0;        /* what ended the last field */

    bool at_end() const { return p >= end || static_cast<unsigned char>(*p) == 0xFF; }

    /* Next field; false at the end mark (distinct from an empty field). */
    bool field(std::string &out, char sep) {
        // Both are reset before the end test, so a false return leaves an empty string and no
        // terminator.
        out.clear();
        term = 0;
        if (at_end()) return false;
        while (!at_end()) {
            char c = *p;
            // A line end closes a field whatever separator was asked for, so a short record cannot
            // run on into the next line.
            if (c == '\n' || c == '\037' || c == sep) {
                term = c;
                p++;
                return true;
            }
            // An overlong field is handed back in pieces: the character at p is not consumed, term
            // stays 0, and the next call goes on from there.
            if (out.size() >= static_cast<size_t>(kTextMax - 1)) return true;
            out += c;
            p++;
        }
        return true;
    }
    /* The rest of the current line. */
    bool line(std::string &out) { return field(out, '\n'); }
};

bool parse_long(const std::string &s, long *out) {
    // strtol turns an empty string into 0 with no error, so an empty field has to be refused here.
    if (s.empty()) return false;
    char *end;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // errno catches values outside the range of long, and the end test refuses trailing text: "12"
    // gives 12, while "12x" and "12 " fail. *out is written on success only.
    if (errno || *end != '\0') return false;
    *out = v;
    return true;
}

[[noreturn]] void bad_symtab() { raise(G_OPEN, "CAN'T READ SYMBOL TABLE - HX_OPEN"); }
[[noreturn]] void bad_extras() { raise(G_OPEN, "CAN'T READ MISCELLANEOUS DATA - HX_OPEN"); }

void append(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so one call adds at most kTextMax - 1 characters and longer text is
// cut. vsnprintf returns the length it wanted, not the length it stored, hence the choice between
// n and sizeof buf - 1.
void append(std::string &out, const char *fmt, ...) {
    char buf[kTextMax];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

/* Chart elements oldest first. */
std::vector<hashel *> in_definition_order(const HASHTAB *chart) {
    std::vector<hashel *> v;
    for (int i = 0; i < chart->size; i++)
        for (hashel *e = chart->table[i]; e; e = e->next) v.push_back(e);
    // Walks the chains from their heads and then reverses the whole walk, which puts older
    // elements first where new ones are linked in at the head of a chain.
    return std::vector<hashel *>(v.rbegin(), v.rend());
}

// Every value other than HX_COLUMN_MAJOR counts as row major.
bool slowest_first(const HXFfile *file) { return file->major_order != HX_COLUMN_MAJOR; }

// Finds the dimension along which an entry grows by further blocks: the first in row major order,
// the last in column major order. Null for an entry without dimensions.
dimdes *slowest_dim(const HXFfile *file, dimdes *dims) {
    if (!dims) return nullptr;
    if (slowest_first(file)) return dims;
    dimdes *d = dims;
    while (d->next) d = d->next;
    return d;
}

}  // namespace

/* ---- format block ---- */

void hxf::wr_format(HXFfile *file) {
    const format_standard *s = file->std;
    std::vector<char> block;
    int fb = s->float_bytes, db = s->double_bytes;
    // The count includes its own byte: 1 + 9 sizes and orders + fb + db + 7 + 7 = 24 + fb + db.
    // With 4-byte floats and 8-byte doubles it is 36, and rd_format then reads 35 more bytes.
    block.push_back(static_cast<char>(24 + fb + db));
    for (int v : {s->ptr_bytes, s->short_bytes, s->int_bytes, s->long_bytes, fb, db, s->short_order, s->int_order,
                  s->long_order})
        block.push_back(static_cast<char>(v));
    for (int i = 0; i < fb; i++) block.push_back(static_cast<char>(s->float_order[i]));
    for (int i = 0; i < db; i++) block.push_back(static_cast<char>(s->double_order[i]));
    for (int i = 0; i < 7; i++) block.push_back(static_cast<char>(s->float_format[i]));
    for (int i = 0; i < 7; i++) block.push_back(static_cast<char>(s->double_format[i]));
    io_write(file, block.data(), block.size(), G_CREATE, "FAILED TO WRITE FORMAT DATA - _HX_WR_FORMAT");
    std::string bias;
    // The eighth format value of each kind is written as decimal text, because a bias such as 1023
    // does not fit in one byte.
    append(bias, "%ld%c%ld%c\n", s->float_format[7], SEP, s->double_format[7], SEP);
    io_write(file, bias.data(), bias.size(), G_CREATE, "FAILED TO WRITE BIASES - _HX_WR_FORMAT");
}

void hxf::rd_format(HXFfile *file) {
    signed char n;
    io_read(file, &n, 1, G_OPEN, "FAILED TO READ FORMAT HEADER - _HX_RD_FORMAT");
    // 25 is the least count that leaves 24 bytes in b, enough for the nine fixed values b[0] to
    // b[8] read below before the float sizes are known.
    if (n < 25) raise(G_OPEN, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT");
    std::vector<signed char> b(static_cast<size_t>(n - 1));
    io_read(file, b.data(), b.size(), G_OPEN, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT");
    int fb = b[4], db = b[5];
    auto bad = [] { raise(G_OPEN, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT"); };
    // The last test makes b hold at least 9 + fb + db + 14 bytes, which is what the copying with k
    // consumes further down. The upper limit of 16 also bounds the order tables.
    if (fb < 1 || fb > 16 || db < 1 || db > 16 || n < 24 + fb + db) bad();
    for (int i = 0; i < 4; i++)
        if (b[static_cast<size_t>(i)] < 1 || b[static_cast<size_t>(i)] > 16) bad();
    // These three are the byte orders of short, int and long; just the codes 1 and 2 are accepted.
    for (int i = 6; i < 9; i++)
        if (b[static_cast<size_t>(i)] != 1 && b[static_cast<size_t>(i)] != 2) bad();

    std::string line;
    if (!read_line(file, line, kTextMax - 1)) raise(G_OPEN, "CAN'T READ THE BIASES - _HX_RD_FORMAT");
    long fbias, dbias;
    size_t sep = line.find(SEP);
    if (sep == std::string::npos || !parse_long(line.substr(0, sep), &fbias)) raise(G_OPEN, "CAN'T READ THE BIASES - _HX_RD_FORMAT");
    std::string rest = line.substr(sep + 1);
    size_t sep2 = rest.find(SEP);
    // When the second separator is absent, find gives npos and the whole remainder is taken as the
    // bias.
    if (!parse_long(rest.substr(0, sep2), &dbias)) raise(G_OPEN, "CAN'T READ THE BIASES - _HX_RD_FORMAT");

    format_standard *s = _HX_MK_STANDARD();
    if (!s) raise(G_OPEN, "FAILED TO READ FORMATS - HX_OPEN");
    // The standard is attached before its tables are allocated and checked, so it can be reached
    // through the file if a later step raises.
    file->std = s;
    s->ptr_bytes = b[0];
    s->short_bytes = b[1];
    s->int_bytes = b[2];
    s->long_bytes = b[3];
    s->float_bytes = fb;
    s->double_bytes = db;
    s->short_order = b[6];
    s->int_order = b[7];
    s->long_order = b[8];
    s->float_order = static_cast<int *>(XC_alloc(fb, sizeof(int), "_HX_RD_FORMAT:float_order"));
    s->double_order = static_cast<int *>(XC_alloc(db, sizeof(int), "_HX_RD_FORMAT:double_order"));
    s->float_format = static_cast<long *>(XC_alloc(8, sizeof(long), "_HX_RD_FORMAT:float_format"));
    s->double_format = static_cast<long *>(XC_alloc(8, sizeof(long), "_HX_RD_FORMAT:double_format"));
    if (!s->float_order || !s->double_order || !s->float_format || !s->double_format)
        raise(G_OPEN, "FAILED TO READ FORMATS - HX_OPEN");
    // The order tables start after the nine fixed values. From here the four loops must read in
    // the same sequence in which wr_format pushed the bytes.
    size_t k = 9;
    for (int i = 0; i < fb; i++) s->float_order[i] = b[k++];
    for (int i = 0; i < db; i++) s->double_order[i] = b[k++];
    for (int i = 0; i < 7; i++) s->float_format[i] = b[k++];
    for (int i = 0; i < 7; i++) s->double_format[i] = b[k++];
    s->float_format[7] = fbias;
    s->double_format[7] = dbias;
    // The layouts can be judged only now, since valid_float needs the order tables and the biases
    // taken from the text line as well.
    if (!valid_float(s->float_format, s->float_order, fb) || !valid_float(s->double_format, s->double_order, db))
        bad();
}

/* ---- writing at flush ---- */

static void chart_text(HXFfile *file, std::string &out) {
    // A record is name, size, then the members, e.g. name SEP 16 SEP "double x" SEP "double y"
    // SEP. A type without members yields only name and size; rd_chart drops such records, as
    // extras_text lists those types under Primitive-Types.
    for (hashel *e : in_definition_order(file->chart)) {
        auto *dp = static_cast<defstr *>(e->def);
        if (!dp) continue;
        append(out, "%s%c%ld%c", e->name, SEP, dp->size, SEP);
        for (memdes *m = dp->members; m; m = m->next) append(out, "%s%c", m->member, SEP);
        out += '\n';
    }
    out += LIST_END;
    out += '\n';
}

// Writes one line per entry: name, type, item count, disk address, then a pair of lowest index and
// count for each dimension. An entry with several blocks is described here as if it had just its
// first block; extras_text lists all its blocks and rd_blocks restores the full size.
static void symtab_text(HXFfile *file, std::string &out) {
    HASHTAB *tab = file->symtab;
    for (int i = 0; i < tab->size; i++) {
        for (hashel *e = tab->table[i]; e; e = e->next) {
            auto *ep = static_cast<syment *>(e->def);
            if (!ep) continue;
            long nb = HX_n_blocks(ep);
            long first = nb > 0 ? ep->blocks[0].number : ep->number;
            long addr = nb > 0 ? ep->blocks[0].diskaddr : 0;
            // A first block of zero items would fall through to the total count below, and the
            // line would then claim that all items lie in one block.
            if (first == 0 && nb > 1) {
                set_err("ERROR: BAD BLOCK LIST - _HX_WR_SYMT\n");
                throw Failure{G_WRITE};
            }
            if (first == 0) first = ep->number;
            append(out, "%s%c%s%c%ld%c%ld%c", e->name, SEP, ep->type, SEP, first, SEP, addr, SEP);
            dimdes *slow = slowest_dim(file, ep->dimensions);
            for (dimdes *d = ep->dimensions; d; d = d->next) {
                long count = d->number;
                // Shrinks the slowest dimension to match the first block. For a row major 10 x 5
                // entry with 50 items and 20 in the first block, one step of the slowest index is
                // 50 / 10 = 5 items, so the count written is 20 / 5 = 4. The tests keep both
                // divisors above zero.
                if (d == slow && nb > 1 && d->number > 0 && ep->number / d->number > 0)
                    count = first / (ep->number / d->number);
                append(out, "%ld%c%ld%c", d->index_min, SEP, count, SEP);
            }
            out += '\n';
        }
    }
    // An empty line closes the table; rd_symtab returns on it and the extras begin right behind
    // it.
    out += '\n';
}

// Builds the keyword section that follows the symbol table. Each keyword ends in a colon; plain
// values fill the rest of the line, while lists run on until LIST_END. The text is only collected
// here, so a raise leaves the symbol table unwritten too.
static void extras_text(HXFfile *file, std::string &out) {
    const format_alignment *a = file->align;
    append(out, "Offset:%d\n", file->default_offset);
    int al[7] = {a->char_alignment, a->ptr_alignment, a->short_alignment, a->int_alignment,
                 a->long_alignment, a->float_alignment, a->double_alignment};
    out += "Alignment:";
    for (int v : al) {
        // The values go out as raw bytes, not digits. A zero would end the C string that rd_extras
        // passes to _HX_MK_ALIGNMENT.
        if (v <= 0) raise(G_WRITE, "CAN'T WRITE MISCELLANEOUS DATA - HX_FLUSH");
        out += static_cast<char>(v);
    }
    out += '\n';
    append(out, "Struct-Alignment:%d\n", a->struct_alignment);
    append(out, "Version:%d|%s\n", file->system_version, file->date ? file->date : "");
    out += "Casts:";  /* the first item, or the end mark, follows at once */
    // Casts are taken from the host chart, one line for each member that has a cast_memb.
    for (hashel *e : in_definition_order(file->host_chart)) {
        auto *dp = static_cast<defstr *>(e->def);
        for (memdes *m = dp ? dp->members : nullptr; m; m = m->next)
            if (m->cast_memb) append(out, "%s%c%s%c%s%c\n", e->name, SEP, m->name, SEP, m->cast_memb, SEP);
    }
    out += LIST_END;
    out += '\n';
    append(out, "Major-Order:%d\n", file->major_order);
    if (file->previous_file) append(out, "Previous-File:%s\n", file->previous_file);
    append(out, "Has-Directories:%d\n", has_directories(file) ? 1 : 0);
    out += "Primitive-Types:";  /* the first item, or the end mark, follows at once */
    for (hashel *e : in_definition_order(file->chart)) {
        auto *dp = static_cast<defstr *>(e->def);
        // Types with members are left out, since chart_text has already written them in full.
        if (!dp || dp->members) continue;
        append(out, "%s%c%ld%c%d%c%d%c", e->name, SEP, dp->size, SEP, dp->alignment, SEP, dp->order_flag, SEP);
        // The words ORDER and DEFORDER, and FLOAT, NO-CONV and FIX, tell the reader whether a
        // table follows, and it checks them in this sequence.
        if (dp->order) {
            append(out, "ORDER%c", SEP);
            for (long i = 0; i < dp->size; i++) append(out, "%d%c", dp->order[i], SEP);
        } else {
            append(out, "DEFORDER%c", SEP);
        }
        if (dp->format) {
            append(out, "FLOAT%c", SEP);
            for (int i = 0; i < 8; i++) append(out, "%ld%c", dp->format[i], SEP);
        } else if (dp->order_flag == -1) {
            append(out, "NO-CONV%c", SEP);
        } else {
            append(out, "FIX%c", SEP);
        }
        out += '\n';
    }
    out += LIST_END;
    out += '\n';
    out += "Blocks:";  /* the first item, or the end mark, follows at once */
    HASHTAB *tab = file->symtab;
    for (int i = 0; i < tab->size; i++) {
        for (hashel *e = tab->table[i]; e; e = e->next) {
            auto *ep = static_cast<syment *>(e->def);
            long nb = HX_n_blocks(ep);
            // The symbol table line already describes an entry with a single block completely.
            if (nb < 2) continue;
            append(out, "%s%c%ld", e->name, SEP, nb);
            for (long j = 0; j < nb; j++) {
                // Breaks the line before pairs 50, 100 and so on: 120 blocks give lines of 50, 50
                // and 20 pairs. Numbers::next steps over these breaks when reading.
                if (j > 0 && j % 50 == 0) out += '\n';
                append(out, " %ld %ld", ep->blocks[j].diskaddr, ep->blocks[j].number);
            }
            out += '\n';
        }
    }
    out += LIST_END;
    out += '\n';
    out += "\n\n";
}

// Writes chart, symbol table and extras one after the other from chrtaddr, then rewrites the
// address line at headaddr. Both addresses must be set beforehand; symtaddr is worked out here.
void hxf::wr_metadata(HXFfile *file) {
    io_flush(file, G_WRITE, "FFLUSH FAILED BEFORE CHART - HX_FLUSH");
    io_seek(file, file->chrtaddr, G_WRITE, "FSEEK FAILED TO FIND CHART  - HX_FLUSH");
    std::string text;
    text.reserve(kTextMax);
    chart_text(file, text);
    io_write(file, text.data(), text.size(), G_WRITE, "CAN'T WRITE STRUCTURE CHART - HX_FLUSH");
    io_flush(file, G_WRITE, "FFLUSH FAILED AFTER CHART - HX_FLUSH");
    // The symbol table starts where the chart text ended, so the position has to be taken after
    // that write and before the next one.
    file->symtaddr = io_tell(file, G_WRITE, "CAN'T FIND HEADER ADDRESS - HX_FLUSH");
    text.clear();
    symtab_text(file, text);
    extras_text(file, text);
    io_write(file, text.data(), text.size(), G_WRITE, "CAN'T WRITE SYMBOL TABLE - HX_FLUSH");
    io_flush(file, G_WRITE, "FFLUSH FAILED AFTER CHART - HX_FLUSH");
    // The address line comes last, after the text it refers to has been written and flushed. If an
    // earlier step fails, the old line is still in place.
    io_seek(file, file->headaddr, G_WRITE, "FSEEK FAILED TO FIND HEADER - HX_FLUSH");
    if (io_tell(file, G_WRITE, "FSEEK FAILED - HX_FLUSH") != file->headaddr) raise(G_WRITE, "FSEEK FAILED - HX_FLUSH");
    std::string head;
    append(head, "%ld%c%ld%c\n", file->chrtaddr, SEP, file->symtaddr, SEP);
    io_write(file, head.data(), head.size(), G_WRITE, "FFLUSH FAILED AFTER HEADER - HX_FLUSH");
    io_flush(file, G_WRITE, "FFLUSH FAILED AFTER HEADER - HX_FLUSH");
}

/* ---- reading at open ---- */

static void rd_symtab(HXFfile *file, Scanner &sc) {
    std::string name, type, f;
    for (;;) {
        if (!sc.field(name, SEP)) bad_symtab();
        if (name.empty() && sc.term == '\n') return;
        long number, addr;
        if (sc.term != SEP || !sc.field(type, SEP) || sc.term != SEP) bad_symtab();
        if (!sc.field(f, SEP) || !parse_long(f, &number) || number < 0) bad_symtab();
        if (!sc.field(f, SEP) || !parse_long(f, &addr) || addr < 0) bad_symtab();
        dimdes *head = nullptr, **tail = &head;
        int ndims = 0;
        // The dimensions read so far belong to no entry yet, so they must be released before
        // raising.
        auto fail = [&]() {
            _HX_RL_DIMENSIONS(head);
            bad_symtab();
        };
        while (sc.term == SEP) {
            if (!sc.field(f, SEP)) fail();
            // An empty field before the line feed ends the record; for an entry without dimensions
            // it comes at once.
            if (f.empty() && sc.term == '\n') break;
            long lo, cnt, hi;
            // The lowest index may be negative but the count may not. The overflow test keeps lo +
            // cnt within long, and the number of dimensions is capped at kMaxDims.
            if (!parse_long(f, &lo) || sc.term != SEP || !sc.field(f, SEP) || !parse_long(f, &cnt) || cnt < 0 ||
                __builtin_add_overflow(lo, cnt, &hi) || ++ndims > kMaxDims)
                fail();
            dimdes *d = _HX_MK_DIMENSIONS(lo, cnt);
            if (!d) fail();
            *tail = d;
            // Appending through tail keeps the dimensions in file order, on which slowest_dim
            // depends.
            tail = &d->next;
        }
        // A record has to finish at a line end. A terminator of 0 means that it was cut off.
        if (sc.term != '\n' && sc.term != '\037') fail();
        syment *ep = new_entry(type.c_str(), number, addr, head);
        if (!ep) bad_symtab();
        if (!install_entry(file, name.c_str(), ep)) bad_symtab();
    }
}

// A cast as read from the extras. It is kept aside because the structured types it names are
// defined only later, by rd_chart; rd_metadata applies it at the end.
struct CastRec {
    std::string type, member, controller;
};

/* Blank-separated numbers over as many lines as they need. */
struct Numbers {
    Scanner &sc;
    std::string line;
    size_t pos = 0;
    bool next(long *out) {
        // The first pass looks in the current line and the second in one newly read line, so a
        // number may follow a single line break but not an empty line.
        for (int lines = 0; lines < 2; lines++) {
            while (pos < line.size() && line[pos] == ' ') pos++;
            if (pos < line.size()) {
                size_t e = line.find(' ', pos);
                std::string tok = line.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
                pos = e == std::string::npos ? line.size() : e;
                return parse_long(tok, out);
            }
            // A line that starts with LIST_END means the list closed before all the promised
            // numbers had come.
            if (!sc.line(line) || (!line.empty() && line[0] == LIST_END)) return false;
            pos = 0;
        }
        return false;
    }
};

// Gives entries with several blocks their complete block list and their full size. It needs the
// entries made by rd_symtab, which so far carry the count of the first block only.
static void rd_blocks(HXFfile *file, Scanner &sc) {
    std::string name;
    for (;;) {
        if (!sc.field(name, SEP)) bad_extras();
        if (!name.empty() && name[0] == LIST_END) return;
        if (sc.term != SEP) bad_extras();
        Numbers nums{sc, std::string(), 0};
        if (!sc.line(nums.line)) bad_extras();
        long n;
        if (!nums.next(&n) || n < 1 || n > static_cast<long>(sc.end - sc.p) + 1) bad_extras();
        std::vector<symblock> blocks(static_cast<size_t>(n));
        long sum = 0;
        for (symblock &b : blocks) {
            if (!nums.next(&b.diskaddr) || !nums.next(&b.number) || b.diskaddr < 0 || b.number < 0 ||
                __builtin_add_overflow(sum, b.number, &sum))
                bad_extras();
        }
        /* a count smaller than the pairs given would leave blocks unread */
        while (nums.pos < nums.line.size() && nums.line[nums.pos] == ' ') nums.pos++;
        if (nums.pos < nums.line.size()) bad_extras();
        auto *ep = static_cast<syment *>(XC_lookup_def(name.c_str(), file->symtab));
        // The item has been read to its end by now, so a name without an entry can be passed over
        // with the scanner already at the next item.
        if (!ep) continue;
        auto *nb = static_cast<symblock *>(XC_alloc(n, sizeof(symblock), "_HX_RD_EXTRAS:blocks"));
        if (!nb) bad_extras();
        std::memcpy(nb, blocks.data(), blocks.size() * sizeof(symblock));
        XC_free(ep->blocks);
        ep->blocks = nb;
        dimdes *slow = slowest_dim(file, ep->dimensions);
        if (slow && slow->number > 0 && ep->number / slow->number > 0) {
            // Undoes the shrinking in symtab_text while ep->number still holds the first block's
            // count: with 20 items over 4 steps, one step is 5 items, and a sum of 50 gives 50 / 5
            // = 10. A sum of 52 would give 10 as well, and check_entries then refuses it because
            // 10 x 5 is not 52.
            slow->number = sum / (ep->number / slow->number);
            slow->index_max = slow->index_min + slow->number - 1;
        }
        // Must come after the division above, which needs the old count.
        ep->number = sum;
    }
}

static void rd_prim_types(HXFfile *file, Scanner &sc) {
    std::string f;
    for (;;) {
        std::string name;
        if (!sc.field(name, SEP)) bad_extras();
        if (!name.empty() && name[0] == LIST_END) return;
        long size, align, order_flag;
        if (name.empty() || sc.term != SEP) bad_extras();
        // A negative size counts bits, down to -32; a positive one counts bytes, up to 16. Zero is
        // refused.
        if (!sc.field(f, SEP) || !parse_long(f, &size) || size == 0 || size > 16 || size < -32) bad_extras();
        if (!sc.field(f, SEP) || !parse_long(f, &align) || align < 0 || align > 64) bad_extras();
        if (!sc.field(f, SEP) || !parse_long(f, &order_flag) || (order_flag != -1 && order_flag != 1 && order_flag != 2))
            bad_extras();
        // Bits are rounded up to whole bytes: a size of -12 gives (12 + 7) / 8 = 2.
        long nbytes = size < 0 ? (-size + 7) / 8 : size;
        xc_ptr<int> order;
        xc_ptr<long> format;
        if (!sc.field(f, SEP)) bad_extras();
        if (f == "ORDER") {
            order.reset(static_cast<int *>(XC_alloc(nbytes, sizeof(int), "_HX_RD_PRIM_TYPES:order")));
            if (!order) bad_extras();
            for (long i = 0; i < nbytes; i++) {
                long v;
                // Byte positions count from 1. The range is checked for each value here, and
                // valid_order then judges the table as a whole.
                if (!sc.field(f, SEP) || !parse_long(f, &v) || v < 1 || v > nbytes) bad_extras();
                order.get()[i] = static_cast<int>(v);
            }
            if (!valid_order(order.get(), static_cast<int>(nbytes))) bad_extras();
        } else if (f != "DEFORDER") {
            bad_extras();
        }
        if (!sc.field(f, SEP)) bad_extras();
        bool noconv = false;
        if (f == "FLOAT") {
            format.reset(static_cast<long *>(XC_alloc(8, sizeof(long), "_HX_RD_PRIM_TYPES:format")));
            if (!format) bad_extras();
            for (int i = 0; i < 8; i++)
                if (!sc.field(f, SEP) || !parse_long(f, &format.get()[i])) bad_extras();
            if (!valid_float(format.get(), order.get(), static_cast<int>(nbytes))) bad_extras();
        } else if (f == "NO-CONV") {
            // Such a type also goes into the host chart, with the same size, alignment and order
            // flag but without tables. Other primitive types are put into the file chart alone.
            noconv = true;
        } else if (f != "FIX") {
            bad_extras();
        }
        // The record must end in an empty field, so surplus values are an error.
        if (!sc.field(f, SEP) || !f.empty() || sc.term != '\n') bad_extras();
        // The tables go to the type once it is made; else they are freed here.
        defstr *dp = _HX_MK_DEFSTR(name.c_str(), nullptr, size, static_cast<int>(align), static_cast<int>(order_flag),
                                   1, order.get(), format.get());
        if (dp) {
            order.release();
            format.release();
        }
        install_type(file->chart, name.c_str(), dp);
        if (noconv)
            install_type(file->host_chart, name.c_str(),
                         _HX_MK_DEFSTR(name.c_str(), nullptr, size, static_cast<int>(align),
                                       static_cast<int>(order_flag), 0, nullptr, nullptr));
    }
}

/* The lists begin right after their keyword; files of some writers put a
 * line feed there first, which is passed over (no item begins with one). */
static bool is_list(const std::string &key) {
    return key == "Casts" || key == "Primitive-Types" || key == "Blocks";
}

// Reads keyword sections in whatever order they come. The value line of an unknown keyword is read
// and ignored. Casts and the directory flag are handed back to the caller, because they can be
// acted on only after the chart has been read.
static void rd_extras(HXFfile *file, Scanner &sc, std::vector<CastRec> &casts, int *has_dirs) {
    std::string key, value, f;
    bool got_alignment = false;
    while (sc.field(key, ':')) {
        if (sc.term != ':') continue;  /* a line without a keyword */
        if (is_list(key)) {
            if (!sc.at_end() && *sc.p == '\n') sc.p++;
            value.clear();
        } else if (!sc.field(value, '\n')) {
            value.clear();
        }
        if (key == "Offset") {
            long v;
            // Half the int range, so that adding two such offsets cannot overflow.
            if (!parse_long(value, &v) || v < INT_MIN / 2 || v > INT_MAX / 2) bad_extras();
            file->default_offset = static_cast<int>(v);
        } else if (key == "Alignment") {
            if (value.size() < 7) bad_extras();
            // Seven bytes are required and an eighth is used if present. The cast to signed char
            // refuses bytes above 127 whether or not plain char is signed.
            for (char c : value.substr(0, 8))
                if (static_cast<signed char>(c) < 0 || c > 64) bad_extras();
            _HX_RL_ALIGNMENT(file->align);
            file->align = _HX_MK_ALIGNMENT(value.substr(0, 8).c_str());
            if (!file->align) bad_extras();
            got_alignment = true;
        } else if (key == "Struct-Alignment") {
            long v;
            if (!parse_long(value, &v) || v < 0 || v > 64) bad_extras();
            // Before an Alignment line, file->align may point at one of the shared HX_ALIGN tables
            // chosen in rd_metadata, and writing to it would change that table for other users.
            if (got_alignment) file->align->struct_alignment = static_cast<int>(v);
        } else if (key == "Version") {
            size_t bar = value.find('|');
            long v;
            // A version that cannot be read is no error; system_version just keeps its value.
            // Without a bar the whole text is tried as the number and the date becomes empty.
            if (parse_long(value.substr(0, bar), &v) && v >= 0 && v < INT_MAX) file->system_version = static_cast<int>(v);
            XC_free(file->date);
            file->date = XC_save_string(bar == std::string::npos ? "" : value.substr(bar + 1).c_str(),
                                        "char*:_HX_RD_EXTRAS:date");
        } else if (key == "Casts") {
            for (;;) {
                CastRec c;
                if (!sc.field(c.type, SEP)) bad_extras();
                if (!c.type.empty() && c.type[0] == LIST_END) break;
                // The third field must end in a separator and be followed by an empty one, which
                // is the SEP and line feed written by extras_text.
                if (sc.term != SEP || !sc.field(c.member, SEP) || sc.term != SEP || !sc.field(c.controller, SEP) ||
                    sc.term != SEP || !sc.field(f, SEP) || !f.empty())
                    bad_extras();
                casts.push_back(c);
            }
        } else if (key == "Major-Order") {
            long v;
            if (!parse_long(value, &v) || (v != HX_ROW_MAJOR && v != HX_COLUMN_MAJOR)) bad_extras();
            file->major_order = static_cast<int>(v);
        } else if (key == "Previous-File") {
            XC_free(file->previous_file);
            file->previous_file = XC_save_string(value.c_str(), "char*:_HX_RD_EXTRAS:prev");
        } else if (key == "Has-Directories") {
            long v;
            if (!parse_long(value, &v)) bad_extras();
            *has_dirs = v != 0;
        } else if (key == "Primitive-Types") {
            rd_prim_types(file, sc);
        } else if (key == "Blocks") {
            rd_blocks(file, sc);
        }
    }
    // Without an Alignment line the file gets a copy of HX_ALIGN_A7, whatever alignment was set
    // before.
    if (!got_alignment) {
        _HX_RL_ALIGNMENT(file->align);
        file->align = _HX_COPY_ALIGNMENT(&HX_ALIGN_A7);
        if (!file->align) bad_extras();
    }
}

// Collects all the records first and defines the types afterwards. Unlike the symbol table, a
// damaged chart does not stop the open: lines without a separator are skipped, and a record that
// cannot be defined is left out.
static void rd_chart(HXFfile *file, Scanner &sc) {
    struct Record {
        std::string name;
        std::vector<std::string> members;
    };
    std::vector<Record> records;
    std::string name, f;
    for (;;) {
        if (!sc.field(name, SEP)) break;
        if (!name.empty() && name[0] == LIST_END) break;
        if (sc.term != SEP) continue;
        if (!sc.field(f, SEP)) break;  /* size: recomputed from the members */
        Record r{name, {}};
        bool ended = false;
        while (sc.term == SEP) {
            if (!sc.field(f, SEP)) {
                ended = true;
                break;
            }
            if (f.empty()) break;
            r.members.push_back(f);
        }
        // Records without members are the primitive types, which rd_extras has dealt with.
        if (!r.members.empty() && !r.name.empty()) records.push_back(std::move(r));
        if (ended) break;
    }
    /* A type redefined late may be named by records written before it:
     * define what can be defined until nothing more can. */
    bool progress = true;
    // With A using B, B using C, and records in the order A, B, C, the first pass defines C, the
    // second B and the third A; a fourth finds nothing new and ends the loop. The limit of 16
    // bounds the work.
    for (int pass = 0; progress && pass < 16; pass++) {
        progress = false;
        for (Record &r : records) {
            // A name already in the host chart keeps its definition, so of two records with the
            // same name the first that can be defined counts.
            if (r.name.empty() || XC_lookup(r.name.c_str(), file->host_chart)) continue;
            if (define_members(file, r.name.c_str(), r.members)) {
                progress = true;
                // An empty name marks the record as done for the later passes.
                r.name.clear();
            }
            clear_err();  /* a damaged record defines nothing */
        }
    }
}

// Reads n bytes into a buffer one byte longer; callers put the 0xFF end mark in that last byte. A
// short read raises with msg.
static std::vector<char> read_region(HXFfile *file, long addr, long n, const char *msg) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    io_seek(file, addr, G_OPEN, msg);
    if (n > 0 && HX_io_read(buf.data(), 1, static_cast<size_t>(n), file->stream) != static_cast<size_t>(n))
        raise(G_OPEN, "%s", msg);
    return buf;
}

/* Every entry must lie in the file: its blocks, its count and its
 * dimensions agree, so that callers may size memory by them. */
static void check_entries(HXFfile *file, long flen) {
    HASHTAB *tab = file->symtab;
    for (int i = 0; i < tab->size; i++) {
        for (hashel *e = tab->table[i]; e; e = e->next) {
            auto *ep = static_cast<syment *>(e->def);
            if (!ep) bad_symtab();
            long product = 1;
            // The product of all dimension counts must equal the item count. Entries without
            // dimensions are not held to this.
            for (dimdes *d = ep->dimensions; d; d = d->next)
                if (__builtin_mul_overflow(product, d->number, &product)) bad_symtab();
            if (ep->dimensions && product != ep->number) bad_symtab();
            long nb = HX_n_blocks(ep), sum = 0;
            defstr *fdp = is_pointer_type(ep->type) ? nullptr : lookup_type(file->chart, ep->type);
            for (long b = 0; b < nb; b++) {
                const symblock &blk = ep->blocks[b];
                // With a single block the entry's own count is used instead of the block's.
                long items = nb == 1 ? ep->number : blk.number, bytes, end;
                if (__builtin_add_overflow(sum, items, &sum)) bad_symtab();
                if (!fdp) continue;
                // Each block has to end within the file: 20 items of 8 bytes at address 100 end at
                // 260, which is refused in a file of 250 bytes. The builtins also refuse sizes and
                // ends that overflow long.
                if (__builtin_mul_overflow(items, fdp->size, &bytes) || __builtin_add_overflow(blk.diskaddr, bytes, &end) ||
                    end > flen)
                    bad_symtab();
            }
            // An entry without blocks passes only with a count of 0. Where there is no type
            // definition to give a size, as for pointers, the count itself may not exceed the file
            // length.
            if (sum != ep->number || (!fdp && ep->number > flen)) bad_symtab();
        }
    }
}

// Loads everything needed to use an existing file. Formats come first, then the addresses, symbol
// table and extras, and only then the chart, because its members build on the primitive types and
// settings found in the extras. The entry check and the casts need the finished charts and so come
// last.
void hxf::rd_metadata(HXFfile *file, bool current_format, int old_number) {
    // Runs parallel to old_align: the same index selects the standard and the alignment that
    // belong together.
    static format_standard *const old_std[] = {&HX_STD_S1, &HX_STD_S2, &HX_STD_S4, &HX_STD_S6, &HX_STD_S5,
                                                &HX_STD_S1, &HX_STD_S3};
    static format_alignment *const old_align[] = {&HX_ALIGN_A7, &HX_ALIGN_A4, &HX_ALIGN_A5, &HX_ALIGN_A6,
                                                   &HX_ALIGN_A7, &HX_ALIGN_A7, &HX_ALIGN_A4};
    long flen = file_length(file, G_OPEN);
    if (current_format) {
        rd_format(file);
    } else {
        // Numbers outside 1 to 6 use index 0, which holds the same pair as index 5.
        int k = old_number >= 1 && old_number <= 6 ? old_number : 0;
        if (_HX_COMPARE_STD(old_std[k], &HX_STD_HOST, old_align[k], &HX_ALIGN_HOST)) {
            file->std = _HX_COPY_STANDARD(&HX_STD_HOST);
            file->align = _HX_COPY_ALIGNMENT(&HX_ALIGN_HOST);
        } else {
            // Here the file points at the shared tables themselves, while the branch above gives
            // it copies of its own.
            file->std = old_std[k];
            file->align = old_align[k];
        }
    }

    // Remembers where the address line starts, since wr_metadata returns to this position to
    // rewrite it.
    file->headaddr = io_tell(file, G_OPEN, "CAN'T FIND HEADER ADDRESS - HX_OPEN");
    std::string line;
    if (!read_line(file, line, kTextMax - 1)) raise(G_OPEN, "CAN'T READ SYMBOL TABLE ADDRESS - HX_OPEN");
    size_t sep = line.find(SEP);
    long chart, symt;
    if (sep == std::string::npos || !parse_long(line.substr(0, sep), &chart) || chart < 0 || chart > flen)
        raise(G_OPEN, "BAD STRUCTURE CHART ADDRESS - HX_OPEN");
    std::string rest = line.substr(sep + 1);
    // The chart must not start after the symbol table, and the table must start inside the file.
    // This keeps both region lengths below from being negative.
    if (!parse_long(rest.substr(0, rest.find(SEP)), &symt) || symt < chart || symt >= flen)
        raise(G_OPEN, "BAD SYMBOL TABLE ADDRESS - HX_OPEN");
    file->chrtaddr = chart;
    file->symtaddr = symt;

    std::vector<char> tail = read_region(file, symt, flen - symt, "FSEEK FAILED SYMBOL TABLE - HX_OPEN");
    // Overwrites the spare byte from read_region, so the mark stands right after the data and no
    // file byte is lost.
    tail.back() = static_cast<char>(0xFF);
    Scanner sc{tail.data(), tail.data() + tail.size() - 1};
    rd_symtab(file, sc);
    std::vector<CastRec> casts;
    int has_dirs = 0;
    rd_extras(file, sc, casts, &has_dirs);
    setup_prims(file);

    // Reads one byte beyond the chart, the first of the symbol table. It exists because symt is
    // less than flen.
    std::vector<char> cbuf = read_region(file, chart, symt - chart + 1, "FSEEK FAILED STRUCTURE CHART - HX_OPEN");
    cbuf.back() = static_cast<char>(0xFF);
    Scanner cs{cbuf.data(), cbuf.data() + cbuf.size() - 1};
    rd_chart(file, cs);
    if (has_dirs) define_ncv(file, "Directory", 1, 0);
    // Has to wait until rd_blocks has restored the full counts and the chart has supplied the type
    // sizes.
    check_entries(file, flen);
    for (const CastRec &c : casts) {
        set_cast(file->chart, c.type.c_str(), c.member.c_str(), c.controller.c_str());
        set_cast(file->host_chart, c.type.c_str(), c.member.c_str(), c.controller.c_str());
    }
}
