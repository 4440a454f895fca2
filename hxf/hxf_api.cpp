/* The public operations of the HXF library: files, types, entries,
 * directories, and the error convention.  Every failure raised inside an
 * operation ends here, at its recovery point, as 0 or null. */
#include "hxf/hxf_int.h"

#include <cstdarg>
#include <cstring>

using namespace hxf;

// Carries out the library's client calls on top of the readers, writers and path resolver declared
// in hxf_int.h. An operation clears HX_err, checks its arguments and does the deeper work in a try
// block, where raise() throws Failure and the catch turns it into 0 or null. Names pass through
// fixname; a name that resolves to stored data is read or overwritten there, and a new one goes
// through write_entry to the end of the data. The file's chrtaddr is that end: each new entry
// moves it on, and a flush writes the attribute table there before the metadata.
char HX_err[4096];

FILE *(*HX_io_open)(const char *, const char *) = std::fopen;
int (*HX_io_close)(FILE *) = std::fclose;
int (*HX_io_flush)(FILE *) = std::fflush;
int (*HX_io_print)(FILE *, const char *, ...) = std::fprintf;
size_t (*HX_io_read)(void *, size_t, size_t, FILE *) = std::fread;
int (*HX_io_seek)(FILE *, long, int) = std::fseek;
int (*HX_io_setbuf)(FILE *, char *, int, size_t) = std::setvbuf;
long (*HX_io_tell)(FILE *) = std::ftell;
size_t (*HX_io_write)(const void *, size_t, size_t, FILE *) = std::fwrite;
long HX_buffer_size = -1;

// The marker is known by its address: HX_defstr compares pointers, not text, so this array must
// stay one distinct object.
static char g_last[1] = "";
char *HX_LAST = g_last;

namespace {

const char *const kMagic = "!<<HXF:II>>!";
const char *const kOldMagic = "!<><HXF><>!";
const char *const kAttrTab = "!hxf_att_tab!";
const int kVersion = 14;

int g_dir_counter = 0;
// These three hold the request of HX_target for one create. HX_create clears them before it opens
// anything, so a failed create uses the request up as well.
format_standard *g_target_std = nullptr;
format_alignment *g_target_align = nullptr;
bool g_target_set = false;
char g_pwd[kTextMax];

}  // namespace

/* ---- errors ---- */

void hxf::raise(int group, const char *fmt, ...) {
    // The first message wins. An inner step that has already described the failure keeps its text
    // when an outer step raises again, which is why operations clear HX_err at their start: a
    // leftover message would hide the new one. The text buffer is 16 bytes shorter than kTextMax,
    // more than the eight characters added around it.
    if (HX_err[0] == '\0') {
        char text[kTextMax - 16];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        std::snprintf(HX_err, sizeof HX_err, "ERROR: %s\n", text);
    }
    throw Failure{group};
}

void hxf::no_memory() {
    // Formats straight into the fixed HX_err buffer, since building a string could fail again when
    // memory has run out. An earlier message is kept.
    if (HX_err[0] == '\0') std::snprintf(HX_err, sizeof HX_err, "ERROR: CAN'T ALLOCATE MEMORY\n");
}

void hxf::set_err(const char *fmt, ...) {
    // Unlike raise, this overwrites whatever HX_err holds and does not throw. The caller supplies
    // the "ERROR: " prefix and the newline itself.
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(HX_err, sizeof HX_err, fmt, ap);
    va_end(ap);
}

void hxf::install_io_wrappers() {
    // Each pointer is exchanged only while it still holds the stdio default, so a function that an
    // application has put there stays in place.
    if (HX_io_close == static_cast<int (*)(FILE *)>(std::fclose)) HX_io_close = XC_fclose;
    if (HX_io_seek == static_cast<int (*)(FILE *, long, int)>(std::fseek)) HX_io_seek = XC_fseek;
    if (HX_io_print == static_cast<int (*)(FILE *, const char *, ...)>(std::fprintf)) HX_io_print = XC_fprintf;
}

/* ---- names ---- */

bool hxf::has_directories(const HXFfile *file) { return file && XC_lookup("Directory", file->chart) != nullptr; }

// Without directories a name is returned as it stands. Otherwise a relative name is put behind the
// current prefix and the path is reduced part by part: with prefix "/a/b/", "../c" becomes
// "/a/b/../c"; "b" is pushed and then popped by "..", leaving "/a/c". A ".." at the root is
// dropped, and repeated slashes and "." vanish.
std::string hxf::fixname(HXFfile *file, const char *name) {
    std::string in = name ? name : "";
    if (!has_directories(file)) return in;
    if (in.empty() || in[0] != '/') in = std::string(file->current_prefix ? file->current_prefix : "/") + in;
    std::vector<std::string> parts;
    size_t p = 0;
    while (p < in.size()) {
        size_t e = in.find('/', p);
        std::string c = in.substr(p, e == std::string::npos ? std::string::npos : e - p);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        if (e == std::string::npos) break;
        p = e + 1;
    }
    std::string out;
    for (const std::string &c : parts) out += "/" + c;
    if (out.empty()) return "/";
    // The trailing slash must survive, because directories are stored under names that end in one:
    // "/a/" and "/a" are different keys in the symbol table.
    if (in.back() == '/') out += '/';
    return out;
}

syment *hxf::inquire(HXFfile *file, const char *name, bool absolute, std::string *full) {
    if (!file || !name) return nullptr;
    std::string n = absolute ? fixname(file, name) : std::string(name);
    auto *ep = static_cast<syment *>(XC_lookup_def(n.c_str(), file->symtab));
    // Entries written before the first HX_mkdir have no leading slash, while later lookups ask for
    // "/x". So a name at the root is tried in its other form too, "/x" as "x" and "x" as "/x". A
    // deeper name such as "/a/x" gets no second try, and the size test keeps "/" from turning into
    // an empty name.
    if (!ep && has_directories(file)) {
        std::string retry;
        if (n.size() > 1 && n[0] == '/' && n.find('/', 1) == std::string::npos)
            retry = n.substr(1);
        else if (!n.empty() && n.find('/') == std::string::npos)
            retry = "/" + n;
        if (!retry.empty()) {
            ep = static_cast<syment *>(XC_lookup_def(retry.c_str(), file->symtab));
            if (ep) n = retry;
        }
    }
    // The caller gets the form under which the entry was found, or on a miss the form tried first.
    // Later lookups by this name therefore hit the same table element.
    if (full) *full = n;
    return ep;
}

/* ---- files ---- */

static void discard(HXFfile *file, FILE *fp) {
    // The stream is closed through fp because the record may not exist yet or may not have been
    // given the stream. Clearing file->stream then keeps the closed stream out of the record's
    // release.
    if (fp) HX_io_close(fp);
    if (file) {
        file->stream = nullptr;
        _HX_RL_HXF(file);
    }
}

static void apply_buffer(FILE *fp, int group, const char *msg) {
    // A size of -1 skips the call; zero and other negative sizes are failures. It has to run
    // directly after the open, since setvbuf is only valid before any other operation on the
    // stream.
    if (HX_buffer_size != -1 &&
        (HX_buffer_size <= 0 || HX_io_setbuf(fp, nullptr, _IOFBF, static_cast<size_t>(HX_buffer_size)) != 0))
        raise(group, "%s", msg);
}

static long write_entry(HXFfile *file, const std::string &name, const char *mtype, const char *ftype, const void *data,
                        long number, dimdes *dims);

HXFfile *HX_create(const char *name) {
    clear_err();
    begin_op(nullptr);
    format_standard *tstd = g_target_std;
    format_alignment *talign = g_target_align;
    bool target = g_target_set;
    g_target_std = nullptr;
    g_target_align = nullptr;
    g_target_set = false;
    FILE *fp = name ? HX_io_open(name, "w+b") : nullptr;
    if (!fp) {
        set_err("ERROR: CAN'T CREATE FILE - HX_CREATE\n");
        return nullptr;
    }
    HXFfile *file = nullptr;
    try {
        apply_buffer(fp, G_CREATE, "CAN'T SET FILE BUFFER - HX_CREATE");
        file = _HX_MK_HXF(name);
        if (!file) raise(G_CREATE, "CAN'T ALLOCATE HXFFILE - HX_CREATE");
        file->stream = fp;
        file->mode = HX_CREATE;
        // The requested standard is used only if both records were given and they differ from the
        // host's. Either way the file receives its own copies, so it does not depend on the
        // caller's records after this point.
        if (target && tstd && talign && !_HX_COMPARE_STD(tstd, file->host_std, talign, file->host_align)) {
            file->std = _HX_COPY_STANDARD(tstd);
            file->align = _HX_COPY_ALIGNMENT(talign);
        } else {
            file->std = _HX_COPY_STANDARD(file->host_std);
            file->align = _HX_COPY_ALIGNMENT(file->host_align);
        }
        if (!file->std || !file->align) raise(G_CREATE, "CAN'T ALLOCATE HXFFILE - HX_CREATE");
        std::string magic = std::string(kMagic) + "\n";
        io_write(file, magic.data(), magic.size(), G_CREATE, "FFLUSH FAILED BEFORE HEADER - HX_CREATE");
        io_flush(file, G_CREATE, "FFLUSH FAILED BEFORE HEADER - HX_CREATE");
        wr_format(file);
        // The position right after the format block becomes headaddr. The 128 zero bytes that
        // follow set aside room for the record there, and data begin behind them: a headaddr of 60
        // would put the first entry at 188. Changing the pad size means changing the sum for
        // chrtaddr with it.
        file->headaddr = io_tell(file, G_CREATE, "CAN'T FIND HEADER ADDRESS - HX_CREATE");
        setup_prims(file);
        io_flush(file, G_CREATE, "FFLUSH FAILED AFTER HEADER - HX_CREATE");
        char pad[128] = {0};
        io_write(file, pad, sizeof pad, G_CREATE, "FAILED TO PAD FILE FOR MPW - HX_CREATE");
        file->chrtaddr = file->headaddr + 128;
        io_seek(file, file->chrtaddr, G_CREATE, "FAILED TO FIND START OF DATA - HX_CREATE");
        file->system_version = kVersion;
        file->date = XC_date();
        return file;
    } catch (const Failure &) {
        discard(file, fp);
        return nullptr;
    } catch (const std::bad_alloc &) {
        no_memory();
        discard(file, fp);
        return nullptr;
    }
}

static bool is_attrtab_type(const char *type) {
    // Blanks and tabs are dropped before comparing, so "HASHTAB *" and "HASHTAB*" are the same
    // type. A null type gives an empty text and does not match.
    std::string t;
    for (const char *c = type; c && *c; c++)
        if (*c != ' ' && *c != '\t') t += *c;
    return t == "HASHTAB*";
}

static bool read_attrtab(HXFfile *file) {
    std::string full;
    syment *ep = inquire(file, kAttrTab, false, &full);
    // A file without an attribute table is in order, so this counts as success and attrtab stays
    // null.
    if (!ep) return true;
    /* The table is read into one pointer: anything but one "HASHTAB *"
     * would be written past it. */
    if (!is_attrtab_type(ep->type) || ep->number != 1 || HX_n_blocks(ep) > 1) return false;
    for (const dimdes *d = ep->dimensions; d; d = d->next)
        if (d->number != 1) return false;
    // Starting from null matters: if the read fails before anything is stored, the release in the
    // handlers finds an empty pointer instead of a stray one.
    HASHTAB *tab = nullptr;
    try {
        Loc loc = loc_of_entry(file, full.c_str(), ep);
        rd_loc(file, loc, "HASHTAB *", &tab, G_READ);
    } catch (const Failure &) {
        HX_rel_data(file, "HASHTAB *", &tab, 1);
        return false;
    } catch (const std::bad_alloc &) {
        no_memory();
        HX_rel_data(file, "HASHTAB *", &tab, 1);
        return false;
    }
    file->attrtab = tab;
    try {
        convert_attrtab(file);
    } catch (const Failure &) {
        return false;  /* the table, as far as it was made, goes with the file */
    } catch (const std::bad_alloc &) {
        no_memory();
        return false;  /* the table, as far as it was made, goes with the file */
    }
    // The table's old place becomes the new end of data, so the next write starts there; a table
    // stored at 5000 sets chrtaddr to 5000. The address has to be fetched before the entry is
    // released below.
    long addr = HX_n_blocks(ep) > 0 ? ep->blocks[0].diskaddr : file->chrtaddr;
    // The table element releases its definition when it is removed. The pointer is cleared first,
    // so that the entry, released here together with its dimensions, is not released a second time
    // by XC_hash_rem.
    XC_lookup(full.c_str(), file->symtab)->def = nullptr;
    _HX_RL_SYMENT_D(ep);
    XC_hash_rem(full.c_str(), file->symtab);  /* the next flush writes it again */
    file->chrtaddr = addr;
    return true;
}

HXFfile *HX_open(const char *name, const char *mode) {
    clear_err();
    if (!name || !mode) {
        set_err("ERROR: CAN'T OPEN FILE - HX_OPEN\n");
        return nullptr;
    }
    if (mode[0] == 'w') return HX_create(name);
    begin_op(nullptr);
    // Opening for update is tried first even for mode "r", and read-only access is the fallback
    // for that mode. In mode "a" a failed open leads to HX_create instead. Whatever the access
    // obtained, the record's mode is HX_READ for "r", and that is what stops later writes.
    FILE *fp = HX_io_open(name, "r+b");
    if (!fp) {
        if (mode[0] == 'r') {
            fp = HX_io_open(name, "rb");
            if (!fp) {
                set_err("ERROR: CAN'T OPEN FILE IN READ-ONLY MODE - HX_OPEN\n");
                return nullptr;
            }
        } else if (mode[0] == 'a') {
            return HX_create(name);
        } else {
            set_err("ERROR: CAN'T OPEN FILE - HX_OPEN\n");
            return nullptr;
        }
    }
    HXFfile *file = nullptr;
    // XC_refused counts requests that found no memory. Comparing it with this snapshot also
    // reveals a refusal that a lower step passed over without raising.
    const long refused = XC_refused;
    try {
        apply_buffer(fp, G_OPEN, "CAN'T SET FILE BUFFER - HX_OPEN");
        file = _HX_MK_HXF(name);
        if (!file) raise(G_OPEN, "CAN'T ALLOCATE HXFFILE - HX_OPEN");
        file->stream = fp;
        file->mode = mode[0] == 'a' ? HX_APPEND : HX_READ;
        io_seek(file, 0, G_OPEN, "FSEEK FAILED TO FIND ORIGIN - HX_OPEN");
        std::string line;
        if (!read_line(file, line, kTextMax - 1)) raise(G_OPEN, "CAN'T READ THE FILE HEADER - HX_OPEN");
        std::vector<std::string> words;
        // Cuts the header line at runs of blanks, so "A  14" yields "A" and "14". The first word
        // selects the file format, and the older format also needs the second, a number that is
        // handed to rd_metadata.
        for (size_t p = 0; p < line.size();) {
            size_t b = line.find_first_not_of(' ', p);
            if (b == std::string::npos) break;
            size_t e = line.find(' ', b);
            words.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
            p = e == std::string::npos ? line.size() : e;
        }
        if (words.empty()) raise(G_OPEN, "FILE HEADER NOT ASCII - HX_OPEN");
        if (words[0] == kMagic) {
            rd_metadata(file, true, 0);
        } else if (words[0] == kOldMagic) {
            if (words.size() < 2) raise(G_OPEN, "INCOMPLETE HEADER - HX_OPEN");
            rd_metadata(file, false, XC_stoi(words[1].c_str()));
        } else {
            raise(G_OPEN, "BAD FILE HEADER - HX_OPEN");
        }
        if (!read_attrtab(file)) {
            // raise() would keep the inner message, so that one is cleared first and the caller
            // sees that the attribute table was the part that failed.
            clear_err();
            raise(G_OPEN, "FAILED TO READ ATTRIBUTE TABLE - HX_OPEN");
        }
        io_seek(file, file->chrtaddr, G_OPEN, "FSEEK FAILED CHART - HX_OPEN");
        /* What the reading of the chart passed over for want of memory is
         * missing from the file as opened: it is not opened. */
        if (XC_refused != refused) raise(G_OPEN, "CAN'T ALLOCATE MEMORY - HX_OPEN");
        return file;
    } catch (const Failure &) {
        /* Whatever step failed after a request found no memory failed for
         * want of it, not for a damaged file. */
        if (XC_refused != refused) set_err("ERROR: CAN'T ALLOCATE MEMORY - HX_OPEN\n");
        discard(file, fp);
        return nullptr;
    } catch (const std::bad_alloc &) {
        no_memory();
        discard(file, fp);
        return nullptr;
    }
}

int HX_target(format_standard *std, format_alignment *align) {
    // Only the pointers are noted here; the records are copied in the next HX_create and must stay
    // alive until then. A null for either one selects the host's standard and alignment.
    g_target_std = std;
    g_target_align = align;
    g_target_set = true;
    return 1;
}

static int flush_file(HXFfile *file) {
    // A file opened for reading, or one with nothing written since its last flush, succeeds
    // without touching the disk.
    if (file->mode == HX_READ || file->flushed) return 1;
    if (file->attrtab) {
        // The attribute table belongs at the root, whatever the current directory is. With the
        // prefix set to null, fixname resolves its name from "/". The inner try catches every
        // failure that the write raises, so the prefix is put back before the function can return.
        char *cwd = file->current_prefix;
        file->current_prefix = nullptr;
        long ok = 0;
        try {
            begin_op(file);
            // The stored item is itself a pointer, so the address of this local is passed as the
            // data for one "HASHTAB *".
            HASHTAB *tab = file->attrtab;
            ok = write_entry(file, fixname(file, kAttrTab), "HASHTAB *", "HASHTAB *", &tab, 1, nullptr);
        } catch (const Failure &) {
            ok = 0;
        } catch (const std::bad_alloc &) {
            no_memory();
            ok = 0;
        }
        file->current_prefix = cwd;
        if (!ok) return 0;
    }
    try {
        begin_op(file);
        wr_metadata(file);
        // Set only after the metadata are written in full, so that a call after a failure tries
        // the whole flush again.
        file->flushed = 1;
        return 1;
    } catch (const Failure &) {
        return 0;
    } catch (const std::bad_alloc &) {
        no_memory();
        return 0;
    }
}

int HX_flush(HXFfile *file) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - HX_FLUSH\n");
        return 0;
    }
    return flush_file(file);
}

int HX_close(HXFfile *file) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - HX_CLOSE\n");
        return 0;
    }
    int ret = 1;
    // A failed flush does not stop the close: the stream and the record still go, and the result
    // stays 0 with the flush's message kept. The caller must not use the file again after either
    // result.
    if (file->mode == HX_CREATE || file->mode == HX_APPEND) ret = flush_file(file);
    if (HX_io_close(file->stream) != 0) {
        if (!HX_err[0]) set_err("ERROR: CAN'T CLOSE FILE - HX_CLOSE\n");
        ret = 0;
    }
    /* the stream is gone whatever close said: the record goes too */
    file->stream = nullptr;
    _HX_RL_HXF(file);
    return ret;
}

/* ---- types ---- */

defstr *hxf::define_members(HXFfile *file, const char *name, const std::vector<std::string> &decls) {
    if (!file || !name) {
        set_err("ERROR: BAD FILE ID - HX_DEFSTR\n");
        return nullptr;
    }
    // A type that is already known is returned unchanged, and the declarations passed with it are
    // not compared or used.
    if (auto *dp = static_cast<defstr *>(XC_lookup_def(name, file->host_chart))) return dp;
    if (decls.empty()) {
        set_err("ERROR: CAN'T HANDLE PRIMITIVE TYPE - HX_DEFSTR\n");
        return nullptr;
    }
    /* the members made so far, released however the loop ends but whole */
    struct Members {
        memdes *head = nullptr;
        ~Members() { _HX_RL_MEMBERS(head); }
    } made;
    memdes **tail = &made.head;
    for (const std::string &d : decls) {
        memdes *m = _HX_MK_DESCRIPTOR(d.c_str(), file->default_offset);
        if (!m) {
            set_err("ERROR: %s BAD MEMBER TYPE - HX_DEFSTR\n", d.c_str());
            return nullptr;
        }
        *tail = m;
        tail = &m->next;
        // A member's base type must be defined already. The one exception is a pointer to the type
        // being defined, so "node *next" is accepted inside "node", while "node next" is refused
        // because its size is not known yet.
        bool ok = XC_lookup(m->base_type, file->chart) ||
                  (is_pointer_type(m->type) && std::strcmp(m->base_type, name) == 0);
        if (!ok) {
            set_err("ERROR: %s BAD MEMBER TYPE - HX_DEFSTR\n", d.c_str());
            return nullptr;
        }
    }
    memdes *head = made.head;
    // From here the list belongs to define_struct. Clearing the head before the call keeps the
    // destructor of made from releasing members that the new type uses.
    made.head = nullptr;
    defstr *dp = define_struct(file, name, head);
    if (!dp) set_err("ERROR: %s BAD MEMBER TYPE - HX_DEFSTR\n", decls[0].c_str());
    return dp;
}

defstr *HX_defstr_list(HXFfile *file, const char *name, const char *const *members, int n) {
    clear_err();
    std::vector<std::string> decls;
    for (int i = 0; members && i < n; i++)
        if (members[i]) decls.push_back(members[i]);
    return define_members(file, name, decls);
}

defstr *HX_defstr(HXFfile *file, const char *name, ...) {
    clear_err();
    std::vector<std::string> decls;
    va_list ap;
    va_start(ap, name);
    for (;;) {
        const char *d = va_arg(ap, const char *);
        // The list ends at HX_LAST or at a null pointer. A caller must pass one of them last, or
        // va_arg reads beyond the arguments.
        if (!d || d == HX_LAST) break;
        decls.push_back(d);
    }
    va_end(ap);
    return define_members(file, name, decls);
}

defstr *hxf::define_ncv(HXFfile *file, const char *name, long size, int align) {
    if (!file || !name || size <= 0 || align < 0) return nullptr;
    // The file chart and the host chart each need a record of their own, as each releases its
    // definitions. Both are made before either is installed, so running out of memory here cannot
    // leave the type in one chart only. The zero for conversion makes transfers copy the bytes as
    // they are.
    defstr *f = _HX_MK_DEFSTR(name, nullptr, size, align, -1, 0, nullptr, nullptr);
    defstr *h = _HX_MK_DEFSTR(name, nullptr, size, align, -1, 0, nullptr, nullptr);
    if (!f || !h) {
        _HX_RL_DEFSTR(f);
        _HX_RL_DEFSTR(h);
        return nullptr;
    }
    install_type(file->chart, name, f);
    install_type(file->host_chart, name, h);
    return h;
}

defstr *HX_defncv(HXFfile *file, const char *name, long bytespitem, int align) {
    clear_err();
    defstr *h = define_ncv(file, name, bytespitem, align);
    if (!h) set_err("ERROR: DEFINITION FAILED - HX_DEFNCV\n");
    return h;
}

defstr *HX_typedef(HXFfile *file, const char *oname, const char *tname) {
    clear_err();
    if (!file || !oname || !tname) {
        set_err("ERROR: BAD FILE ID - HX_TYPEDEF\n");
        return nullptr;
    }
    auto *h = static_cast<defstr *>(XC_lookup_def(oname, file->host_chart));
    if (!h) {
        set_err("ERROR: HOST TYPE %s UNKNOWN - HX_TYPEDEF\n", oname);
        return nullptr;
    }
    auto *f = static_cast<defstr *>(XC_lookup_def(oname, file->chart));
    if (!f) {
        set_err("ERROR: FILE TYPE %s UNKNOWN - HX_TYPEDEF\n", oname);
        return nullptr;
    }
    if (!XC_lookup(tname, file->host_chart)) {
        // The alias shares the definition of the original type. The extra reference is needed
        // because both table elements release it in the end. An alias name that exists already is
        // left as it is.
        XC_change_refs(h, 1);
        install_type(file->host_chart, tname, h);
    }
    if (!XC_lookup(tname, file->chart)) {
        XC_change_refs(f, 1);
        install_type(file->chart, tname, f);
    }
    return static_cast<defstr *>(XC_lookup_def(tname, file->chart));
}

int HX_cast(HXFfile *file, const char *type, const char *member, const char *controller) {
    clear_err();
    defstr *dp = file && type ? static_cast<defstr *>(XC_lookup_def(type, file->chart)) : nullptr;
    const memdes *c = dp ? dp->members : nullptr;
    while (c && (!controller || std::strcmp(c->name, controller) != 0)) c = c->next;
    if (!c || std::strcmp(c->base_type, "char") != 0 || !is_pointer_type(c->type) || !member) {
        set_err("ERROR: BAD CAST CONTROLLER - HX_CAST\n");
        return 0;
    }
    /* the controlling text comes first, so that a reader knows the type
     * before it meets the pointed-to data */
    const memdes *m = dp->members;
    while (m && std::strcmp(m->name, member) != 0) m = m->next;
    // Member and controller must both be pointers, the controller to char, and the controller must
    // lie at the lower offset. With eight-byte pointers, hashel has type at 8 and def at 16, so
    // def may be cast by type but not the other way round. Both charts receive the cast, since
    // transfers use the layouts of file and memory.
    if (!m || m->member_offs <= c->member_offs || !is_pointer_type(m->type) ||
        !set_cast(file->host_chart, type, member, controller) || !set_cast(file->chart, type, member, controller)) {
        set_err("ERROR: BAD CAST CONTROLLER - HX_CAST\n");
        return 0;
    }
    return 1;
}

defstr *HX_inquire_type(HXFfile *file, const char *type) {
    return file ? lookup_type(file->chart, type) : nullptr;
}

defstr *HX_inquire_host_type(HXFfile *file, const char *type) {
    return file ? lookup_type(file->host_chart, type) : nullptr;
}

/* ---- entries ---- */

syment *HX_inquire_entry(HXFfile *file, const char *name, int absolute, char *fullname) {
    clear_err();
    syment *ep = inquire(file, name, absolute != 0, nullptr);
    // The name is written out even when no entry was found. It is the name that was asked for,
    // made absolute on request, and not the alternative form that inquire may have matched.
    if (fullname && file && name)
        std::snprintf(fullname, kTextMax, "%s", (absolute ? fixname(file, name) : std::string(name)).c_str());
    return ep;
}

/* Dimensions from the bracketed part of a name ("x[10]", "x(1:4,2)"). */
static dimdes *dims_from_name(HXFfile *file, const std::string &name, long *number) {
    *number = 1;
    size_t open = name.find_first_of("([");
    if (open == std::string::npos) return nullptr;
    // The member parser is reused by building a declaration around the brackets: "x[10]" becomes
    // "char x[10]", which yields one dimension and a number of 10. The dimension list is then
    // detached, so that releasing the member leaves it to the caller.
    memdes *m = _HX_MK_DESCRIPTOR(("char x" + name.substr(open)).c_str(), file->default_offset);
    if (!m) return nullptr;
    dimdes *d = m->dimensions;
    *number = m->number;
    m->dimensions = nullptr;
    _HX_RL_MEMBERS(m);
    return d;
}

/* The entry's name: the full name cut where its index or member part
 * begins.  A '.' that starts a path component ("/.scratch/v") is part of
 * the name, as the path parser reads it. */
static std::string entry_name(const std::string &full) {
    size_t cut = full.find_first_of("([ ");
    // Looks for a member part ahead of any bracket. In "/run/s.a[2]" the bracket stands at 8 and
    // the dot at 6, so the entry is "/run/s". A dot inside the index text is not looked at.
    for (size_t i = 0; i < full.size() && i < cut; i++)
        if (full[i] == '.' && (i == 0 || full[i - 1] != '/')) {
            cut = i;
            break;
        }
    return full.substr(0, cut);
}

/* Writes a new entry at the end of the data and installs it. */
static long write_entry(HXFfile *file, const std::string &name, const char *mtype, const char *ftype, const void *data,
                        long number, dimdes *dims) {
    // Owns the dimension list until new_entry takes it over, so that a raise on the way releases
    // it. It is disarmed before the result is tested, because new_entry has been given the list
    // whether it succeeds or not.
    struct DimsHold {
        dimdes *d;
        ~DimsHold() { _HX_RL_DIMENSIONS(d); }
    } hold{dims};
    if (!lookup_type(file->chart, ftype)) raise(G_WRITE, "CAN'T GET NUMBER OF BYTES - _HX_WR_LEAF_MEMBERS");
    // The start address is saved first, because the entry needs it after the end has moved. The
    // new end is asked from the stream rather than computed, as items behind pointers can make the
    // output longer than number times the type's size. If wr_items throws, chrtaddr is not
    // advanced here and the next new entry starts at the same place.
    long addr = file->chrtaddr;
    io_seek(file, addr, G_WRITE, "FSEEK FAILED TO FIND CURRENT ADDRESS - _HX_WRITE");
    wr_items(file, static_cast<const char *>(data), number, mtype, ftype);
    file->chrtaddr = io_tell(file, G_WRITE, "CAN'T FIND ADDRESS OF NEXT VARIABLE - _HX_WRITE");
    syment *ep = new_entry(ftype, number, addr, hold.d);
    hold.d = nullptr;
    if (!ep) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
    if (!install_entry(file, name.c_str(), ep)) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
    return number;
}

static int hx_write(HXFfile *file, const char *name, const char *intype, const char *outtype, const void *data, int nd,
                    const long *triples) {
    clear_err();
    if (!file || !name || (!intype && !outtype)) {
        set_err("ERROR: CAN'T WRITE VARIABLE - _HX_WRITE\n");
        return 0;
    }
    begin_op(file);
    try {
        if (file->mode == HX_READ) raise(G_WRITE, "FILE OPENED IN READ-ONLY MODE - _HX_WRITE");
        std::string full = fixname(file, name);
        std::string text = full;
        if (nd > 0) {
            if (!triples || nd > kMaxDims) raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
            // The triples are turned into index text for the path resolver: 0,3,1 and 5,9,2 for
            // two dimensions append "(0:3:1,5:9:2)" to the name.
            text += "(";
            for (int i = 0; i < nd; i++)
                text += std::to_string(triples[3 * i]) + ":" + std::to_string(triples[3 * i + 1]) + ":" +
                        std::to_string(triples[3 * i + 2]) + (i + 1 < nd ? "," : ")");
        }
        Loc loc;
        if (effective_loc(file, text.c_str(), true, loc)) {
            wr_loc(file, loc, intype ? intype : outtype, data);
            return 1;
        }
        clear_err();  /* no such location: the name is a new entry */
        // If one type is missing, the other serves for both sides, so HX_write with a single type
        // stores the data under the type they have in memory.
        const char *ftype = outtype ? outtype : intype;
        const char *mtype = intype ? intype : outtype;
        long number = 1;
        dimdes *dims = nullptr, **tail = &dims;
        if (nd > 0) {
            for (int i = 0; i < nd; i++) {
                // A new entry takes its size from start and stop alone: 5 to 9 makes five items. A
                // stop one below the start gives an empty dimension, and anything lower is
                // refused, as is a product of counts that does not fit a long. The list has no
                // other owner yet, so each failure releases it by hand.
                long n = triples[3 * i + 1] - triples[3 * i] + 1;
                if (n < 0 || __builtin_mul_overflow(number, n, &number)) {
                    _HX_RL_DIMENSIONS(dims);
                    raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
                }
                *tail = _HX_MK_DIMENSIONS(triples[3 * i], n);
                if (!*tail) {
                    _HX_RL_DIMENSIONS(dims);
                    raise(G_WRITE, "CAN'T WRITE VARIABLE - _HX_WRITE");
                }
                tail = &(*tail)->next;
            }
        } else {
            dims = dims_from_name(file, full, &number);
        }
        write_entry(file, entry_name(full), mtype, ftype, data, number, dims);
        return 1;
    } catch (const Failure &) {
        return 0;
    } catch (const std::bad_alloc &) {
        no_memory();
        return 0;
    }
}

int HX_write(HXFfile *file, const char *name, const char *type, void *data) {
    return hx_write(file, name, type, nullptr, data, 0, nullptr);
}

int HX_write_as(HXFfile *file, const char *name, const char *intype, const char *outtype, void *data) {
    return hx_write(file, name, intype, outtype, data, 0, nullptr);
}

int HX_write_alt(HXFfile *file, const char *name, const char *type, void *data, int nd, const long *triples) {
    return hx_write(file, name, type, nullptr, data, nd, triples);
}

int HX_write_as_alt(HXFfile *file, const char *name, const char *intype, const char *outtype, void *data, int nd,
                    const long *triples) {
    return hx_write(file, name, intype, outtype, data, nd, triples);
}

syment *HX_defent_alt(HXFfile *file, const char *name, const char *type, int nd, const long *minmax) {
    clear_err();
    if (!file || !name || !type || nd < 0 || nd > kMaxDims || (nd > 0 && !minmax)) {
        set_err("ERROR: UNKNOWN FILE TYPE - _HX_DEFENT\n");
        return nullptr;
    }
    begin_op(file);
    try {
        if (file->mode == HX_READ) raise(G_WRITE, "FILE OPENED IN READ-ONLY MODE - _HX_WRITE");
        defstr *fdp = lookup_type(file->chart, type);
        if (!fdp) raise(G_WRITE, "UNKNOWN FILE TYPE - _HX_DEFENT");
        // Only space of a fixed size is reserved here. What hangs behind a pointer has no known
        // length until data are written, so types with pointers are refused.
        if (is_pointer_type(type) || num_units(file->chart, type) > 0)
            raise(G_WRITE, "CAN'T DEFINE ENTRY WITH INDIRECTS - _HX_DEFENT");
        long number = 1;
        dimdes *dims = nullptr, **tail = &dims;
        for (int i = 0; i < nd; i++) {
            long n = minmax[2 * i + 1] - minmax[2 * i] + 1;
            // The last condition also does the work: it hangs the new dimension on the list, and
            // it runs only if the count is valid and the product fits. A pair of 1 and 10 gives
            // ten items.
            if (n < 0 || __builtin_mul_overflow(number, n, &number) || !(*tail = _HX_MK_DIMENSIONS(minmax[2 * i], n))) {
                _HX_RL_DIMENSIONS(dims);
                raise(G_WRITE, "INCONSISTENT DIMENSION CHANGE - _HX_ADD_BLOCK");
            }
            tail = &(*tail)->next;
        }
        std::string full = fixname(file, name);
        // For a name that exists the dimensions describe a further block, and the same entry is
        // returned with that block added.
        if (auto *ep = static_cast<syment *>(XC_lookup_def(full.c_str(), file->symtab))) {
            add_block(file, ep, dims);
            return ep;
        }
        long bytes;
        if (__builtin_mul_overflow(number, fdp->size, &bytes)) {
            _HX_RL_DIMENSIONS(dims);
            raise(G_WRITE, "FSEEK FAILED - _HX_EXTEND_FILE");
        }
        // The entry takes the present end of data as its address, so it is made before extend_file
        // reserves the bytes from there. Ten items of eight bytes reserve 80.
        syment *ep = new_entry(type, number, file->chrtaddr, dims);
        if (!ep) raise(G_WRITE, "UNKNOWN FILE TYPE - _HX_DEFENT");
        extend_file(file, bytes, G_WRITE);
        if (!install_entry(file, full.c_str(), ep)) raise(G_WRITE, "UNKNOWN FILE TYPE - _HX_DEFENT");
        return ep;
    } catch (const Failure &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        no_memory();
        return nullptr;
    }
}

long HX_read_as(HXFfile *file, const char *name, const char *type, void *data) {
    clear_err();
    if (!file || !name) {
        set_err("ERROR: UNREADABLE OR MISSING ENTRY \"%s\" - HX_READ_AS\n", name ? name : "");
        return 0;
    }
    begin_op(file);
    try {
        Loc loc;
        // If resolving the name has already left a message, that one stays; this text appears only
        // when there is none.
        if (!effective_loc(file, name, true, loc))
            raise(G_READ, "UNREADABLE OR MISSING ENTRY \"%s\" - HX_READ_AS", fixname(file, name).c_str());
        return rd_loc(file, loc, type, data, G_READ);
    } catch (const Failure &) {
        return 0;
    } catch (const std::bad_alloc &) {
        no_memory();
        return 0;
    }
}

long HX_read(HXFfile *file, const char *name, void *data) { return HX_read_as(file, name, nullptr, data); }

long HX_read_as_alt(HXFfile *file, const char *name, const char *type, void *data, const long *triples) {
    clear_err();
    begin_op(file);
    try {
        std::string full;
        syment *ep = inquire(file, name, true, &full);
        if (!ep) raise(G_READ, "ENTRY NOT IN SYMBOL TABLE - HX_READ_AS_ALT");
        Loc loc;
        // One triple is read for each dimension of the entry, so the array must hold three numbers
        // per dimension. For a scalar, or without triples, the whole entry is read.
        if (ep->dimensions && triples) {
            std::string text = full + "(";
            int i = 0;
            for (const dimdes *d = ep->dimensions; d; d = d->next, i++) {
                long s = triples[3 * i], e = triples[3 * i + 1], st = triples[3 * i + 2];
                // Equal start and stop become a single index, and a step of 1 or less is left out.
                // So 2,2,1 and 0,8,4 append "(2,0:8:4)".
                if (s == e)
                    text += std::to_string(s);
                else if (st > 1)
                    text += std::to_string(s) + ":" + std::to_string(e) + ":" + std::to_string(st);
                else
                    text += std::to_string(s) + ":" + std::to_string(e);
                text += d->next ? "," : ")";
            }
            // The name is absolute already and may be the form without a leading slash that
            // inquire found, so it must not go through fixname again.
            if (!effective_loc(file, text.c_str(), false, loc)) raise(G_READ, "CAN'T FIND ENTRY - _HX_INDEXED_READ_AS");
        } else {
            loc = loc_of_entry(file, full.c_str(), ep);
        }
        return rd_loc(file, loc, type, data, G_READ);
    } catch (const Failure &) {
        return 0;
    } catch (const std::bad_alloc &) {
        no_memory();
        return 0;
    }
}

long HX_read_alt(HXFfile *file, const char *name, void *data, const long *triples) {
    return HX_read_as_alt(file, name, nullptr, data, triples);
}

/* ---- directories ---- */

static bool write_directory(HXFfile *file, const std::string &name) {
    begin_op(file);
    try {
        if (file->mode == HX_READ) raise(G_WRITE, "FILE OPENED IN READ-ONLY MODE - _HX_WRITE");
        // A directory is an entry with one byte of data, the low eight bits of a counter shared by
        // all open files. The value starts again at 0 after 255; nothing here uses it to tell
        // directories apart.
        char byte = static_cast<char>(g_dir_counter & 0xFF);
        write_entry(file, name, "Directory", "Directory", &byte, 1, nullptr);
        g_dir_counter++;
        return true;
    } catch (const Failure &) {
        return false;
    } catch (const std::bad_alloc &) {
        no_memory();
        return false;
    }
}

int HX_mkdir(HXFfile *file, const char *name) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - HX_MKDIR\n");
        return 0;
    }
    if (!name) {
        set_err("ERROR: DIRECTORY NAME NULL - HX_MKDIR\n");
        return 0;
    }
    // Defining the type "Directory" is what switches a file to paths, since has_directories looks
    // for nothing else. It has to happen before fixname is called below, and the root entry has to
    // exist for the parent check to find it.
    if (!has_directories(file)) {
        if (!define_ncv(file, "Directory", 1, 0)) {
            set_err("ERROR: DEFINITION FAILED - HX_DEFNCV\n");
            return 0;
        }
        if (!XC_lookup("/", file->symtab) && !write_directory(file, "/")) return 0;
    }
    std::string full = fixname(file, name);
    if (full == "/") return 1;
    if (full.back() != '/') full += '/';
    if (XC_lookup(full.c_str(), file->symtab)) {
        set_err("ERROR: DIRECTORY %s ALREADY EXISTS - HX_MKDIR\n", full.c_str());
        return 0;
    }
    // The search for the slash starts before the final one: in "/a/b/" it finds the slash at 2 and
    // gives "/a/", and for "/a/" it gives "/". Parents are not created on the way.
    std::string parent = full.substr(0, full.rfind('/', full.size() - 2) + 1);
    if (!XC_lookup(parent.c_str(), file->symtab)) {
        std::string shown = parent.size() > 1 ? parent.substr(0, parent.size() - 1) : parent;
        set_err("ERROR: DIRECTORY %s DOES NOT EXIST - HX_MKDIR\n", shown.c_str());
        return 0;
    }
    return write_directory(file, full) ? 1 : 0;
}

int HX_cd(HXFfile *file, const char *name) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - HX_CD\n");
        return 0;
    }
    if (!name && !has_directories(file)) return 0;
    std::string target = fixname(file, name ? name : "/");
    if (target.back() != '/') target += '/';
    auto *ep = static_cast<syment *>(XC_lookup_def(target.c_str(), file->symtab));
    // The second try, without the slash, can meet an ordinary entry of that name, which is why the
    // type is checked below before the directory is changed.
    if (!ep && name && std::strcmp(name, "/") != 0 && target.size() > 1)
        ep = static_cast<syment *>(XC_lookup_def(target.substr(0, target.size() - 1).c_str(), file->symtab));
    if (!ep) {
        set_err("ERROR: DIRECTORY %s NOT FOUND - HX_CD\n", name ? name : "/");
        return 0;
    }
    if (!ep->type || std::strcmp(ep->type, "Directory") != 0) {
        set_err("ERROR: BAD DIRECTORY %s - HX_CD\n", name ? name : "/");
        return 0;
    }
    // The new prefix is made before the old one is freed, so lack of memory leaves the current
    // directory as it was. It ends in a slash because fixname puts names directly behind it.
    char *dir = XC_save_string(target.c_str(), "char*:HX_CD:dir");
    if (!dir) return 0;
    XC_free(file->current_prefix);
    file->current_prefix = dir;
    return 1;
}

char *HX_pwd(HXFfile *file) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - PF_PWD\n");
        return nullptr;
    }
    std::string d = file->current_prefix ? file->current_prefix : "/";
    // The slash is dropped for display, "/a/b/" to "/a/b", while the root keeps its own. The
    // result lives in one buffer that the next call for any file overwrites.
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    std::snprintf(g_pwd, sizeof g_pwd, "%s", d.c_str());
    return g_pwd;
}

char **HX_ls(HXFfile *file, const char *path, const char *type, int *num) {
    clear_err();
    if (!file) {
        set_err("ERROR: BAD FILE ID - HX_LS\n");
        return nullptr;
    }
    if (!num) {
        set_err("ERROR: LAST ARGUMENT NULL - HX_LS\n");
        return nullptr;
    }
    *num = 0;
    if (file->symtab->nelements <= 0) return nullptr;
    bool dirs = has_directories(file);
    std::string pattern;
    if (dirs) {
        if (path) {
            std::string full = fixname(file, path);
            std::string d = full.back() == '/' ? full : full + "/";
            auto *ep = static_cast<syment *>(XC_lookup_def(d.c_str(), file->symtab));
            pattern = ep && ep->type && std::strcmp(ep->type, "Directory") == 0 ? d + "*" : full;
        } else {
            pattern = std::string(file->current_prefix ? file->current_prefix : "/") + "*";
        }
    } else {
        pattern = path ? path : "*";
    }
    std::vector<char *> out;
    size_t strip = dirs ? pattern.rfind('/') + 1 : 0;
    auto collect = [&](const std::string &pat, size_t cut, bool only_unslashed) {
        char **names = XC_hash_dump_sorted(file->symtab, pat.c_str());
        for (char **n = names; n && *n; n++) {
            std::string s = *n;
            if (s == "/") continue;
            if (only_unslashed && s[0] == '/') continue;
            if (type) {
                auto *ep = static_cast<syment *>(XC_lookup_def(*n, file->symtab));
                if (!ep || !ep->type || std::strcmp(ep->type, type) != 0) continue;
            }
            if (dirs) {
                // The star also matches slashes, so deeper names must be sorted out here. With a
                // cut of 5, "/run/a/b" has a slash at 6 that is not its last character and is
                // skipped, while "/run/a/" is kept as "a/". The directory "/run/" itself has
                // nothing left after the cut and is dropped.
                if (s.compare(0, cut, pat, 0, cut) != 0 || s.size() <= cut) continue;
                size_t slash = s.find('/', cut);
                if (slash != std::string::npos && slash != s.size() - 1) continue;
            }
            // The result points into the symbol table's own string, so it is valid only as long as
            // that entry stays in the table. Freeing names releases just the array.
            out.push_back(*n + cut);
        }
        XC_free(names);
    };
    collect(pattern, strip, false);
    // The root also shows entries stored without a leading slash. Names with one are left out of
    // this second pass, because the first has already collected them.
    if (dirs && pattern == "/*") collect("*", 0, true);
    if (out.empty()) return nullptr;
    // The two passes are each sorted on their own, so the joined list needs sorting again.
    if (dirs) XC_string_sort(out.data(), static_cast<int>(out.size()));
    // Each table element appears at most once in the result, so the element count plus one for the
    // closing null is enough.
    auto **arr = static_cast<char **>(XC_alloc(file->symtab->nelements + 1, sizeof(char *), "HX_LS:names"));
    if (!arr) return nullptr;
    for (size_t i = 0; i < out.size(); i++) arr[i] = out[i];
    arr[out.size()] = nullptr;
    *num = static_cast<int>(out.size());
    return arr;
}
