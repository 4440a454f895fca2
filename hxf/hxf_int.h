/* Private interface between the modules of the HXF library. */
#ifndef KVX_HXF_INT_H
#define KVX_HXF_INT_H

#include "hxf/hxf.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace hxf {

/* Operation groups: a failure raised deep inside ends the operation of its
 * group, whose public entry point turns it into 0 or null. */
enum Group { G_READ = 0, G_WRITE = 1, G_OPEN = 3, G_CREATE = 4, G_CLOSE = 5, G_PATH = 6 };

/* The recovery point of a group; never leaves the library. */
struct Failure {
    int group;
};

/* Puts "ERROR: <text>\n" into HX_err unless it already holds a message, and
 * unwinds to the recovery point. */
[[noreturn]] void raise(int group, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Writes a message straight into HX_err (no raise). */
void set_err(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* An allocation of the library's own that threw (std::bad_alloc) fails its
 * operation as a failure does: HX_err says so unless it holds a message
 * already.  Every recovery point takes both. */
void no_memory();
inline void clear_err() { HX_err[0] = '\0'; }

/* Scratch XC storage released on unwinding. */
struct XcFree {
    void operator()(void *p) const { XC_free(p); }
};
template <class T> using xc_ptr = std::unique_ptr<T, XcFree>;

/* Limits */
constexpr int kWorkStack = 1000;     /* nesting of pointed-to data */
constexpr int kParseStack = 150;     /* path-expression parser depth */
constexpr int kMaxDims = 32;         /* dimensions of one entry */
constexpr int kTextMax = 4096;       /* module-wide text buffers */

/* ---- records (hxf_records.cpp) ---- */
bool is_pointer_type(const char *type);            /* a '*' after the first character */
std::string deref_type(const std::string &type);   /* last '*' and the blanks before it removed */
std::string lookup_name(const char *type);         /* "*" for pointer types */
defstr *lookup_type(const HASHTAB *chart, const char *type);
/* Pointed-to data units of one item of type: pointer members count their
 * items, nested structures their own units. */
long num_units(const HASHTAB *chart, const char *type);
/* Installs dp under name, releasing a different definition it replaces. */
void install_type(HASHTAB *chart, const char *name, defstr *dp);
void setup_prims(HXFfile *file);
/* Defines a structure in both charts; the host definition or null. */
defstr *define_struct(HXFfile *file, const char *name, memdes *members);
int set_cast(HASHTAB *chart, const char *type, const char *member, const char *controller);
long member_offset_path(const HASHTAB *chart, const defstr *dp, const char *path);
void convert_attrtab(HXFfile *file);
void rl_chart(HASHTAB *chart);
void rl_symtab(HASHTAB *symtab);
long checked_mul(long a, long b, int group, const char *what);
syment *new_entry(const char *type, long number, long addr, dimdes *dims);
/* Installs ep under name, releasing an entry it replaces; on failure ep is
 * released, the old name removed, and false returned. */
bool install_entry(HXFfile *file, const char *name, syment *ep);

/* ---- conversion (hxf_convert.cpp) ---- */
struct ConvSide {
    format_standard *std;
    HASHTAB *chart;
};
/* Converts n items of type in (left side) to type out (right side). */
void convert(char *out, const char *in, const char *intype, const char *outtype, long n,
             const ConvSide &from, const ConvSide &to, bool to_host, int group, long boffs = 0);
bool valid_float(const long *format, const int *order, int nbytes);
bool valid_order(const int *order, int nbytes);

/* ---- stream helpers (hxf_engine.cpp); msg is raised on failure ---- */
void io_seek(HXFfile *file, long addr, int group, const char *msg);
long io_tell(HXFfile *file, int group, const char *msg);
void io_read(HXFfile *file, void *buf, size_t n, int group, const char *msg);
void io_write(HXFfile *file, const void *buf, size_t n, int group, const char *msg);
void io_flush(HXFfile *file, int group, const char *msg);
/* A line up to a line feed, 0x1F or the end of the file, at most max bytes;
 * false when nothing at all could be read. */
bool read_line(HXFfile *file, std::string &line, size_t max);

/* ---- file metadata (hxf_format.cpp) ---- */
void wr_format(HXFfile *file);
void rd_format(HXFfile *file);
/* Chart, symbol table and extras at the end of the data. */
void wr_metadata(HXFfile *file);
/* Everything after the magic line, as open reads it. */
void rd_metadata(HXFfile *file, bool current_format, int old_number);

/* ---- engines (hxf_engine.cpp) ---- */
/* The state of one public operation: limits that keep a damaged file from
 * running away. */
struct OpLimits {
    long file_length = -1;   /* bytes, -1 until known */
    long tags_left = 0;      /* indirection tags still allowed */
    long bytes_left = 0;     /* pointed-to storage still allowed */
    int depth = 0;           /* nesting of pointed-to data */
};
OpLimits &limits();
void begin_op(HXFfile *file);
long file_length(HXFfile *file, int group);

struct Tag {
    long items = 0;
    std::string type;
    long addr = -1;
    long flag = 1;
    bool null() const { return addr == -1 || items == 0; }
};
Tag rd_tag(HXFfile *file, int group);
/* Skips n pointed-to units starting at the current position. */
void skip_units(HXFfile *file, long n, int group);

/* A range of one dimension, relative to its minimum; stride in items. */
struct Range {
    long start, stop, step;
};

/* Where a path expression (or a whole entry) lies in the file. */
struct Loc {
    std::string path;
    std::string type;              /* file type text */
    long number = 0;               /* items selected */
    std::vector<dimension_descriptor> dims;   /* next unused */
    std::vector<symblock> blocks;  /* file pieces of the array */
    std::vector<Range> sel;        /* pending hyperslab over dims/blocks */
    bool whole = true;             /* pointed-to data follows the items */
    long tags_base = -1;           /* where the pointed-to data of the array starts */
    long units_before = 0;         /* units of that data before this location */
    bool nested = false;           /* inside a member structure: its pointers have no data in the file */
    std::string entry;             /* symbol-table name when this is a whole entry */
};

Loc loc_of_entry(HXFfile *file, const char *name, const syment *ep);
/* Byte address of element first of a location (blocks walked). */
long element_address(const Loc &loc, long fsize, long first, int group, const char *msg);
/* Where the pointed-to data of a non-whole location begins. */
long tags_address(HXFfile *file, const Loc &loc, int group);
/* Reads the location into memory of type mtype (null: the location's type). */
long rd_loc(HXFfile *file, Loc &loc, const char *mtype, void *vr, int group);
/* Writes n items of memory type mtype as file type ftype at the current position. */
long wr_items(HXFfile *file, const char *vr, long n, const char *mtype, const char *ftype);
/* Writes into an existing location. */
void wr_loc(HXFfile *file, Loc &loc, const char *mtype, const void *vr);
void add_block(HXFfile *file, syment *ep, dimdes *dims);
void extend_file(HXFfile *file, long nbytes, int group);
std::vector<Range> parse_index(HXFfile *file, const std::string &text,
                               const std::vector<dimension_descriptor> &dims, int group,
                               const char *fn);
long selected(const std::vector<Range> &sel);

/* ---- path expressions (hxf_path.cpp) ---- */
/* Null (false) when the name selects nothing; HX_err then holds why. */
bool effective_loc(HXFfile *file, const char *name, bool absolute, Loc &out);

/* ---- API (hxf_api.cpp) ---- */
/* HX_defstr without its entry and exit: null with the message in HX_err. */
defstr *define_members(HXFfile *file, const char *name, const std::vector<std::string> &members);
defstr *define_ncv(HXFfile *file, const char *name, long size, int align);
std::string fixname(HXFfile *file, const char *name);
syment *inquire(HXFfile *file, const char *name, bool absolute, std::string *full);
bool has_directories(const HXFfile *file);
void install_io_wrappers();

}  // namespace hxf

#endif
