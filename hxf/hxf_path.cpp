/* Path expressions: members (a.b, p->b), indexes and hyperslabs (a[1:3,0]),
 * dereferences (*p), casts ((float) v) and nested values (a[i]) turned into
 * the location of the selected data in the file.
 *
 * Grammar:
 *   expression: term | OPEN type CLOSE expression | empty
 *   type:       IDENTIFIER | type STAR
 *   term:       postfix | STAR expression
 *   postfix:    name | postfix OPEN index-list CLOSE | postfix DOT name
 *             | postfix ARROW name
 *   index-list: index | index-list COMMA index
 *   index:      value | value COLON value | value COLON value COLON value
 *   value:      INTEGER | expression
 *   name:       IDENTIFIER
 */
#include "hxf/hxf_int.h"

#include <cctype>
#include <cstring>
#include <optional>

using namespace hxf;

namespace {

// Evaluates a path expression in one pass. lex cuts the text into tokens, and a recursive-descent
// Parser carries out each step against the open file as soon as it recognises it, without building
// a tree. One Loc is handed along and changed in place: go_to makes it from a symbol-table entry,
// then deref, do_member and do_index move it towards the selected data. They seek and read as they
// go, so the file position moves. An index on plain items stays pending in sel until single
// settles it. Errors unwind to effective_loc.
enum Tok { T_END = 0, T_OPEN = 257, T_CLOSE, T_STAR, T_DOT, T_ARROW, T_IDENT, T_COMMA, T_COLON, T_INTEGER };

// value counts only for T_INTEGER.
struct Token {
    Tok kind;
    std::string text;
    long value = 0;
};

[[noreturn]] void syntax() { raise(G_PATH, "SYNTAX ERROR - _HX_PARSE"); }

// Characters that are no operator pile up and become one token at the next operator or the end.
// Round and square brackets give the same tokens, so a(2) and a[2] parse alike.
std::vector<Token> lex(const char *s) {
    std::vector<Token> out;
    std::string text;
    auto flush_text = [&]() {
        if (text.empty()) return;
        size_t b = text.find_first_not_of(" \t\f\n\r");
        // Blanks alone between two operators are a syntax error; an empty gap is not.
        if (b == std::string::npos) syntax();
        size_t e = text.find_first_of(" \t\f\n\r", b);
        std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        char *end;
        long v = XC_strtol(word.c_str(), &end, 0);
        if (end && *end == '\0' && end != word.c_str())
            out.push_back(Token{T_INTEGER, word, v});
        else
            out.push_back(Token{T_IDENT, word, 0});
        text.clear();
    };
    for (const char *p = s; *p; p++) {
        Tok k = T_END;
        switch (*p) {
        case '(': case '[': k = T_OPEN; break;
        case ')': case ']': k = T_CLOSE; break;
        case '*': k = T_STAR; break;
        case '.':
            if (p == s || p[-1] != '/') k = T_DOT;  /* "/.name" is a name */
            break;
        case ',': k = T_COMMA; break;
        case ':': k = T_COLON; break;
        case '-':
            // A minus without > stays in the text, so a word may contain one, as in -2.
            if (p[1] == '>') k = T_ARROW;
            break;
        default: break;
        }
        if (k == T_END) {
            text += *p;
            continue;
        }
        flush_text();
        out.push_back(Token{k, k == T_ARROW ? "->" : std::string(1, *p), 0});
        // The arrow takes two characters; without this step its > would start the next word.
        if (k == T_ARROW) p++;
    }
    flush_text();
    // The parser never consumes this token, so peek always has one to look at.
    out.push_back(Token{T_END, "", 0});
    return out;
}

struct Parser {
    HXFfile *file;
    bool absolute;
    std::vector<Token> toks;
    size_t pos = 0;
    int depth = 0;
    // Never reset: once an index has two different bounds, a later name is refused. So a[1:3].b
    // fails, and a[1:3,i] fails where a[i,1:3] passes.
    bool range = false;  /* a range index has been used */

    const Token &peek() const { return toks[pos]; }
    Token take() { return toks[pos++]; }
    void expect(Tok k) {
        if (peek().kind != k) syntax();
        pos++;
    }

    // Counts the expression() calls in progress, so casts, stars and nested index values all add
    // to the depth. When the constructor raises, no destructor runs and the count stays one too
    // high, which does not matter because the parser ends with the failure.
    struct Guard {
        int &d;
        explicit Guard(int &depth) : d(depth) {
            if (++d > kParseStack) raise(G_PATH, "STACK OVERFLOW - _HX_PARSE");
        }
        ~Guard() { d--; }
    };

    long fsize(const std::string &type) {
        defstr *dp = lookup_type(file->chart, type.c_str());
        if (!dp) raise(G_PATH, "UNKNOWN TYPE - _HX_DO_MEMBER");
        return dp->size;
    }

    /* expression; nullopt for the empty one */
    std::optional<Loc> expression() {
        Guard g(depth);
        // An opening bracket here can only start a cast, so grouping as in (*p).x is a syntax
        // error.
        if (peek().kind == T_OPEN) {
            pos++;
            if (peek().kind != T_IDENT) syntax();
            std::string type = take().text;
            while (peek().kind == T_STAR) {
                pos++;
                type += " *";
            }
            expect(T_CLOSE);
            std::optional<Loc> e = expression();
            if (!e) raise(G_PATH, "NO TYPE SPECIFIED - _HX_SHIFT");
            e->path = "(" + type + ") " + e->path;
            // The cast covers everything to its right and only relabels the result: (float) a[2]
            // resolves a[2] first, and its address and item count stay as they were.
            e->type = type;
            return e;
        }
        if (peek().kind == T_STAR) {
            pos++;
            // The star binds looser than the postfix operators: *p.b follows the pointer member b,
            // not p.
            std::optional<Loc> e = expression();
            if (!e) raise(G_PATH, "NO TYPE SPECIFIED - _HX_SHIFT");
            deref(*e);
            return e;
        }
        if (peek().kind == T_IDENT) return postfix();
        return std::nullopt;
    }

    void check_name() {
        if (range) raise(G_PATH, "HYPERINDEX ON NON-TERMINAL NODE - _HX_DISP_RULES");
    }

    // Applies indexes and members from left to right to one location; p->b is deref followed by
    // do_member.
    Loc postfix() {
        check_name();
        Loc loc = go_to(take().text);
        for (;;) {
            Tok k = peek().kind;
            if (k == T_OPEN) {
                pos++;
                std::string idx = index_list();
                expect(T_CLOSE);
                do_index(loc, idx);
            } else if (k == T_DOT || k == T_ARROW) {
                pos++;
                if (peek().kind != T_IDENT) syntax();
                check_name();
                std::string name = take().text;
                if (k == T_ARROW) deref(loc);
                do_member(loc, name, k == T_ARROW ? "->" : ".");
            } else {
                return loc;
            }
        }
    }

    // Values are reduced to decimal text before parse_index sees them: with i holding 3, a[i,2:4]
    // passes on 3,2:4.
    std::string index_list() {
        std::string text = index();
        while (peek().kind == T_COMMA) {
            pos++;
            text += "," + index();
        }
        return text;
    }

    std::string index() {
        std::string a = value();
        if (peek().kind != T_COLON) return a;
        pos++;
        std::string b = value();
        // Equal bounds, as in 2:2, select one item and still allow a member after them.
        if (a != b) range = true;
        if (peek().kind != T_COLON) return a + ":" + b;
        pos++;
        std::string c = value();
        return a + ":" + b + ":" + c;
    }

    std::string value() {
        if (peek().kind == T_INTEGER) return std::to_string(take().value);
        std::optional<Loc> e = expression();
        // No bound may be left out: a[] and a[:3] end here.
        if (!e) raise(G_PATH, "BAD INDEX EXPRESSION - _HX_DO_INDEX");
        // v has room for one item, so a location with another count must not reach rd_loc.
        if (e->number != 1) raise(G_PATH, "INTERMEDIATE MUST BE SCALAR INTEGER - _HX_REDUCE");
        long v = 0;
        rd_loc(file, *e, "long", &v, G_PATH);
        return std::to_string(v);
    }

    /* ---- actions ---- */

    Loc go_to(const std::string &name) {
        std::string full;
        syment *ep = inquire(file, name.c_str(), absolute, &full);
        if (!ep) raise(G_PATH, "NON-EXISTENT ENTRY - _HX_DO_GOTO");
        if (!lookup_type(file->chart, ep->type)) raise(G_PATH, "UNDEFINED TYPE - _HX_DO_GOTO");
        return loc_of_entry(file, full.c_str(), ep);
    }

    /* Narrows a location to its one selected element. */
    void single(Loc &loc, const char *fn) {
        // With no pending selection the first item is taken, even when the location holds several.
        long first = 0;
        if (!loc.sel.empty()) {
            if (selected(loc.sel) != 1) raise(G_PATH, "HYPERINDEX ON NON-TERMINAL NODE - %s", fn);
            long stride = 1;
            size_t nd = loc.dims.size();
            // Runs from the fastest-varying dimension to the slowest. For 3 by 4 items and starts
            // 1,2 this gives 2 + 1 * 4 = 6 in row-major order and 1 + 2 * 3 = 7 in column-major
            // order.
            for (size_t i = nd; i-- > 0;) {
                size_t d = file->major_order == HX_COLUMN_MAJOR ? nd - 1 - i : i;
                first += loc.sel[d].start * stride;
                stride *= loc.dims[d].number;
            }
        }
        if (is_pointer_type(loc.type.c_str())) {
            // Pointed-to units differ in length, so the wanted one is reached by skipping those
            // before it. For the first, the block already gives the address.
            if (first > 0) {
                io_seek(file, loc.blocks.empty() ? -1 : loc.blocks[0].diskaddr, G_PATH,
                        "FSEEK FAILED - _HX_INDEX_DEREF");
                skip_units(file, first, G_PATH);
                long a = io_tell(file, G_PATH, "FSEEK FAILED - _HX_INDEX_DEREF");
                loc.blocks.assign(1, symblock{1, a});
            }
        } else {
            long size = fsize(loc.type);
            long a = element_address(loc, size, first, G_PATH, "INDEX OUT OF BOUNDS - _HX_DO_INDEX");
            // Counts the units of the elements passed over: with 2 pointers per structure, element
            // 3 adds 6. tags_address needs this count later.
            loc.units_before += first * num_units(file->chart, loc.type.c_str());
            loc.blocks.assign(1, symblock{1, a});
        }
        loc.sel.clear();
        loc.number = 1;
    }

    // Follows one pointer: finds and reads its tag, then rebuilds loc as a one-dimensional array
    // of the items the tag announces. A null tag is an error.
    void deref(Loc &loc) {
        const char *fn = "FSEEK FAILED TO FIND DATA - _HX_DEREF_ADDR";
        long addr = -1;
        if (is_pointer_type(loc.type.c_str()) || !loc.sel.empty()) {
            single(loc, "_HX_DEREF_ADDR");
            addr = loc.blocks[0].diskaddr;
        }
        if (!is_pointer_type(loc.type.c_str())) {
            /* the tag behind the location's items */
            long bytes;
            // With 10 items of 4 bytes at address 100, the tag is looked for at 140.
            if (loc.blocks.empty() || __builtin_mul_overflow(loc.number, fsize(loc.type), &bytes))
                raise(G_PATH, "%s", fn);
            addr = loc.blocks[0].diskaddr + bytes;
        }
        io_seek(file, addr, G_PATH, fn);
        Tag t = rd_tag(file, G_PATH);
        if (t.null()) raise(G_PATH, "NULL POINTER - _HX_DEREF_ADDR");
        // With another flag the data lies elsewhere. The tag at t.addr is read only to leave the
        // position at the data behind it; count and type still come from the first tag.
        if (t.flag != 1) {
            io_seek(file, t.addr, G_PATH, fn);
            rd_tag(file, G_PATH);
        }
        long data = io_tell(file, G_PATH, fn);
        // The type in the tag wins; the declared type loses a star only when the tag names none.
        std::string type = t.type.empty() ? deref_type(loc.type) : t.type;
        if (!lookup_type(file->chart, type.c_str())) raise(G_PATH, "UNDEFINED TYPE - _HX_DO_GOTO");
        long last;
        if (t.items < 0 || __builtin_add_overflow(file->default_offset, t.items - 1, &last))
            raise(G_PATH, "BAD ITEM COUNT - _HX_DEREF_ADDR");
        loc.path = "*" + loc.path;
        loc.type = type;
        loc.number = t.items;
        loc.blocks.assign(1, symblock{t.items, data});
        // Indexes into the data start at the file's default offset: 5 items with offset 1 run from
        // 1 to 5.
        loc.dims.assign(1, dimension_descriptor{file->default_offset, last, t.items, nullptr});
        loc.sel.clear();
        loc.whole = true;
        loc.nested = false;
        loc.entry.clear();
        loc.units_before = 0;
        loc.tags_base = -1;
        // Data that structure items point to starts right behind those items. Items that are
        // pointers have no fixed size, so tags_base stays -1 for them, as it does on overflow.
        if (!is_pointer_type(type.c_str())) {
            long bytes;
            if (!__builtin_mul_overflow(t.items, fsize(type), &bytes)) loc.tags_base = data + bytes;
        }
    }

    /* The text a controlling member holds, read from its tag; false for a
     * null one. */
    bool controller_text(const Loc &item, long units, std::string &text) {
        Loc at = item;
        at.units_before = units;
        tags_address(file, at, G_PATH);
        // tags_address has left the file at the tag, so nothing may seek in between.
        Tag t = rd_tag(file, G_PATH);
        if (t.null()) return false;
        if (t.flag != 1) {
            io_seek(file, t.addr, G_PATH, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
            rd_tag(file, G_PATH);
        }
        // The count comes from the file, so it is bounded before it sizes the buffer.
        if (t.items > kTextMax) raise(G_PATH, "UNDEFINED TYPE - _HX_GET_TYPE_MEMBER");
        std::string bytes(static_cast<size_t>(t.items), '\0');
        io_read(file, &bytes[0], bytes.size(), G_PATH, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
        text = bytes.substr(0, bytes.find('\0'));
        return true;
    }

    void do_member(Loc &loc, const std::string &name, const char *sep) {
        if (is_pointer_type(loc.type.c_str())) raise(G_PATH, "IMPROPERLY DEREFERENCED EXPRESSION - _HX_DO_MEMBER");
        defstr *dp = lookup_type(file->chart, loc.type.c_str());
        if (!dp || !dp->members) raise(G_PATH, "UNKNOWN TYPE - _HX_DO_MEMBER");
        /* units: the structure's own pointers in declaration order, whose
         * data follows its items; nested structures' pointers have none */
        const memdes *m = nullptr;
        long before = 0, units = 0, ctrl_before = -1;
        for (const memdes *k = dp->members; k; k = k->next) {
            if (!m && name == k->name) {
                m = k;
                before = units;
            }
            if (is_pointer_type(k->type)) units += k->number;
        }
        if (!m) raise(G_PATH, "UNKNOWN MEMBER - _HX_DO_MEMBER");
        if (m->cast_memb) {
            // Finds the controller's place among the same units; -1 remains when no pointer member
            // has that name.
            long u = 0;
            for (const memdes *k = dp->members; k; k = k->next) {
                if (ctrl_before < 0 && std::strcmp(k->name, m->cast_memb) == 0 && is_pointer_type(k->type))
                    ctrl_before = u;
                if (is_pointer_type(k->type)) u += k->number;
            }
        }
        // Must run before base and item are taken, because it settles a pending index into one
        // element's address and unit count.
        single(loc, "_HX_DO_MEMBER");
        long base = loc.blocks[0].diskaddr;
        long item_units = loc.units_before;
        // Keeps the structure's location for finding the controller after loc has become the
        // member.
        Loc item = loc;
        loc.path += sep + name;
        loc.entry.clear();
        loc.dims.clear();
        for (const dimdes *d = m->dimensions; d; d = d->next) loc.dims.push_back(*d);
        loc.number = m->number;
        // In { char *s; int n; double *v; }, v of element 2 has 2 * 2 + 1 = 5 units before it,
        // counted from the start of the array.
        loc.units_before += before;
        if (is_pointer_type(m->type)) {
            if (loc.nested) raise(G_PATH, "FSEEK FAILED TO FIND DATA - _HX_MEMBER_DEREF");
            long tag = tags_address(file, loc, G_PATH);
            std::string type = m->type;
            if (m->cast_memb) {
                /* the controller names the type; only a pointer that is set
                 * needs one */
                Tag t = rd_tag(file, G_PATH);
                std::string text;
                // The member's own tag had to be read first, since finding the controller moves
                // the file position.
                bool named = ctrl_before >= 0 && controller_text(item, item_units + ctrl_before, text);
                if (!t.null() && !named) raise(G_PATH, "NULL CAST TO NON-NULL MEMBER - _HX_GET_TYPE_MEMBER");
                if (named) {
                    // The controller must name a pointer to a known type, such as double *. When
                    // both member and controller are null, the declared type stays.
                    if (!is_pointer_type(text.c_str()) || !lookup_type(file->chart, deref_type(text).c_str()))
                        raise(G_PATH, "UNDEFINED TYPE - _HX_GET_TYPE_MEMBER");
                    type = text;
                }
            }
            loc.type = type;
            loc.blocks.assign(1, symblock{m->number, tag});
            loc.whole = true;
            // The location is now the tag itself, so counting from the structure's data no longer
            // applies.
            loc.tags_base = -1;
            loc.units_before = 0;
        } else {
            loc.type = m->base_type;
            loc.blocks.assign(1, symblock{m->number, base + m->member_offs});
            loc.whole = false;
            // Stays set for members further down; following a pointer clears it.
            if (defstr *md = lookup_type(file->chart, m->base_type); md && md->members) loc.nested = true;
        }
    }

    void do_index(Loc &loc, const std::string &idx) {
        // A pending index cannot be indexed again, even if it selects one item: a plain
        // two-dimensional array takes a[2,1], not a[2][1].
        if (!loc.sel.empty()) raise(G_PATH, "HYPERINDEX ON NON-TERMINAL NODE - _HX_DISP_RULES");
        bool through = false;
        // A pointer without dimensions is followed first, so p[3] picks from the data it points
        // to.
        if (loc.dims.empty()) {
            if (!is_pointer_type(loc.type.c_str())) raise(G_PATH, "CAN'T INDEX OBJECT - _HX_DO_INDEX");
            deref(loc);
            through = true;
        }
        bool ptr = is_pointer_type(loc.type.c_str());
        std::vector<Range> sel = parse_index(file, idx, loc.dims, G_PATH,
                                             ptr || through ? "INDEX OUT OF BOUNDS - _HX_INDEX_DEREF"
                                                            : "INDEX OUT OF BOUNDS - _HX_DO_INDEX");
        loc.path += "[" + idx + "]";
        loc.entry.clear();
        if (ptr) {
            /* pointed-to items differ in size: only a run from one start */
            if (loc.dims.size() != 1 || sel[0].step != 1) raise(G_PATH, "BAD INDEX EXPRESSION - _HX_DO_INDEX");
            // The range is cut to its first pointer so that single accepts it, and the count is
            // put back afterwards. With minimum 0, [1:3] skips one unit and yields 3 pointers from
            // there.
            long count = sel[0].stop - sel[0].start + 1;
            sel[0].stop = sel[0].start;
            loc.sel = sel;
            single(loc, "_HX_INDEX_DEREF");
            loc.number = count;
            loc.blocks[0].number = count;
            // Without dimensions, a further index follows the pointer: names[1][2] takes pointer
            // 1, then an item of its data.
            loc.dims.clear();
            return;
        }
        loc.sel = sel;
        loc.number = selected(sel);
        if (num_units(file->chart, loc.type.c_str()) > 0) {
            /* a structure with pointers: its pointed-to data must stay in reach */
            long n = loc.number;
            bool run = true;
            for (size_t i = 0; i + 1 < sel.size(); i++)
                if (sel[i].start != sel[i].stop) run = false;
            // Only the last dimension may span several elements, and without a stride: a[2,0:3]
            // passes, a[0:1,2] and a[0:3:2] do not.
            if (!run || sel.back().step != 1) raise(G_PATH, "CAN'T HYPER INDEX INDIRECT TYPE - _HX_DO_INDEX");
            sel.back().stop = sel.back().start;
            loc.sel = sel;
            bool whole = loc.whole;
            single(loc, "_HX_DO_INDEX");
            loc.number = n;
            loc.blocks[0].number = n;
            // The pointed-to data no longer follows these items directly; it is found through
            // tags_base and the units_before that single advanced.
            loc.whole = false;
            (void)whole;
            loc.dims.clear();
        }
    }
};

}  // namespace

bool hxf::effective_loc(HXFfile *file, const char *name, bool absolute, Loc &out) {
    if (!file || !name) return false;
    std::string full;
    // The whole text is tried as an entry name first, so an entry called a.b is found before
    // member b of a.
    if (syment *ep = inquire(file, name, absolute, &full)) {
        out = loc_of_entry(file, full.c_str(), ep);
        return true;
    }
    try {
        // lex runs inside the try, so its syntax errors also end as false.
        Parser p{file, absolute, lex(name)};
        std::optional<Loc> loc = p.expression();
        // Leftover tokens are an error, like the second bracket in a[1]].
        if (p.peek().kind != T_END) syntax();
        if (!loc) raise(G_PATH, "NO TYPE SPECIFIED - _HX_SHIFT");
        out = *loc;
        return true;
    } catch (const Failure &) {
        return false;
    } catch (const std::bad_alloc &) {
        no_memory();
        return false;
    }
}
