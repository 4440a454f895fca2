// Writes Brek files of the older layout on our HXF API: "_whatami",
// "_brek_header" and the five tables of entry records, with the data and
// value variables they name.  Tests build a file entry by entry and may
// spoil any part of it before writing.
#pragma once

#include <string>
#include <vector>

class LegacyWriter {
public:
    struct Comp {
        std::string name;
        int kind;    // 2 dimension id, 4 variable id, 6 (or other) the integer
        int value;
        int dir;
    };
    struct Dir { int id, parent; std::string name; };
    struct Dim { int id, dir, size; std::string name; };
    struct Var {
        int id, dir, type, nels, elsize;
        std::vector<int> dimids;
        std::string datavar;         // empty: never written
        std::string name;
        std::vector<char> data;      // bytes of the data variable
        long stored = -1;            // elements written when not nels
        int stored_type = 0;         // the data variable's type when not type
    };
    struct Att {
        int dir, var, type, count;
        std::string valvar, name;
        std::vector<char> data;
    };
    struct Obj {
        int id, dir, type;
        std::vector<Comp> comps;
        std::string names;           // the component-name text; made from comps when empty
        std::string name;
        int ncomps = -1;             // stored count when not comps.size()
    };

    std::string whatami = "brek-hxf-2.1";
    bool write_whatami = true;
    bool write_header = true;
    int header_override[5] = {-1, -1, -1, -1, -1};  // counts stored instead of the real ones
    bool skip_table[5] = {false, false, false, false, false};
    // Declarations of the entry types, replaceable to spoil the layout.
    std::vector<std::string> dirent_decl = {"int id", "int parent", "char *name"};

    std::vector<Dir> dirs;
    std::vector<Dim> dims;
    std::vector<Var> vars;
    std::vector<Att> atts;
    std::vector<Obj> objs;

    int dir(const std::string &name, int parent);
    int dim(int dir, const std::string &name, int size);
    // A variable written with its data (type 16..21, first dimension fastest).
    int var(int dir, const std::string &name, int type, const std::vector<int> &dimids,
            const void *data, int nels);
    int var_ints(int dir, const std::string &name, const std::vector<int> &v);
    int var_floats(int dir, const std::string &name, const std::vector<float> &v);
    int var_doubles(int dir, const std::string &name, const std::vector<double> &v);
    int var_text(int dir, const std::string &name, const std::string &text);
    void att(int dir, int var, const std::string &name, int type, const void *data, int count);
    int obj(int dir, const std::string &name, int type, const std::vector<Comp> &comps);

    static Comp integer(const std::string &name, int v) { return {name, 6, v, 0}; }
    static Comp variable(const std::string &name, int dir, int id) { return {name, 4, id, dir}; }
    static Comp dimension(const std::string &name, int dir, int id) { return {name, 2, id, dir}; }

    // true when the file was written.
    bool write(const std::string &path) const;
};

// A directory a (id 1) in the root holding b (id 2): two quad meshes, a
// material and a face list in a; a UCD mesh with its zone list, UCD and
// point variables, a multi-block mesh and a variable with an attribute in
// the root.
LegacyWriter legacy_sample();

// The sample whose multi-block mesh's name text is entered as one int (its
// first four characters) while its dimension still counts six: the reader
// reads no text, and the mesh names none of its two blocks.
LegacyWriter legacy_sample_unnamed_blocks();
