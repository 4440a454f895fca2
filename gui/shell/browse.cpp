// Browsing data files through the data library, one file at a time.
#include "gui/shell/browse.h"

#include "gui/shell/file_panel.h"
#include "gui/shell/file_select.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"

#include "brek/brek.h"
#include "common/member_name.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

// Reads what a data file holds (variables, materials, blocks, species, time) through one shared
// handle, browse, which stays open between requests. Requests for a file's information, time or
// directories first pass through open_for_browsing, which reuses or replaces the handle and sets
// the directory inside the file; the readers then work in that current directory. list_variables
// walks the directories below it and has to return to its starting point, because the material and
// species readers run after it in the same place. Failures are mostly reported as messages and
// leave empty or default results behind.
int pref_show_hidden_vars = 0;

namespace {

// The name lists of a table of contents that browsing uses, as owned copies.
struct TocCopy {
    std::vector<std::string> curves, multimeshes, multivars, multimats, multimatspecies, qmeshes, qvars, ucdmeshes,
        ucdvars, ptmeshes, ptvars, mats, matspecies, dirs;
};

// Copies the names out of a library array. A null array gives an empty list and null entries are
// skipped, so the result can be shorter than count.
std::vector<std::string> names_of(char **names, int count) {
    std::vector<std::string> out;
    for (int i = 0; names && i < count; ++i)
        if (names[i]) out.emplace_back(names[i]);
    return out;
}

// Turns the library's record into lists of our own, which list_variables can go on using while its
// recursive calls change directory and ask for other tables of contents.
TocCopy copy_toc(const DBtoc &t) {
    TocCopy c;
    c.curves = names_of(t.curve_names, t.ncurve);
    c.multimeshes = names_of(t.multimesh_names, t.nmultimesh);
    c.multivars = names_of(t.multivar_names, t.nmultivar);
    c.multimats = names_of(t.multimat_names, t.nmultimat);
    c.multimatspecies = names_of(t.multimatspecies_names, t.nmultimatspecies);
    c.qmeshes = names_of(t.qmesh_names, t.nqmesh);
    c.qvars = names_of(t.qvar_names, t.nqvar);
    c.ucdmeshes = names_of(t.ucdmesh_names, t.nucdmesh);
    c.ucdvars = names_of(t.ucdvar_names, t.nucdvar);
    c.ptmeshes = names_of(t.ptmesh_names, t.nptmesh);
    c.ptvars = names_of(t.ptvar_names, t.nptvar);
    c.mats = names_of(t.mat_names, t.nmat);
    c.matspecies = names_of(t.matspecies_names, t.nmatspecies);
    c.dirs = names_of(t.dir_names, t.ndir);
    return c;
}

// The browse file.  The root's table of contents is kept from its first
// listing until the file is closed.
struct BrowseFile {
    // Null when nothing is open. close_browse_file is the one place that closes it; a Member for
    // an object of the browse file merely borrows it.
    DBfile *file = nullptr;
    std::string path;  // directory '/' file; empty when none is open
    std::string cwd;   // directory inside the file; empty right after opening
    TocCopy root;
    // Tells a root that has not been read yet from one that was read and is empty.
    bool root_valid = false;
} browse;

// Deepest directory nesting a listing descends into; a search path that
// names its own directory cannot make the listing endless.
constexpr int MAX_LIST_DEPTH = 32;

// Resets the handle, the path, the directory and the cached root together. A cached root left
// behind would be taken by take_toc for the root of the next file.
void close_browse_file() {
    browse.root = TocCopy();
    browse.root_valid = false;
    if (browse.file) DBClose(browse.file);
    browse.file = nullptr;
    browse.path.clear();
    browse.cwd.clear();
}

// The two failures are kept apart because callers word their messages differently for a file that
// does not open and for a directory inside it that cannot be entered.
enum class Opened { ok, no_file, no_directory };

// Opens dir/name for browsing: a name may carry a directory inside the file
// after its first '/'.  *inner is that directory ("/" for a plain name).
Opened open_for_browsing(const char *dir, const char *name, std::string *inner, std::string *path) {
    std::string entry = name ? name : "";
    // Only the first '/' divides the entry. "run1/state00" gives the file part "run1" and the
    // inner directory "/state00"; plain "run1" has no slash, so substr takes the whole name and
    // the inner directory is "/".
    std::size_t slash = entry.find('/');
    std::string file_part = entry.substr(0, slash);
    *inner = slash == std::string::npos ? "/" : "/" + entry.substr(slash + 1);
    *path = std::string(dir ? dir : "") + "/" + file_part;
    // A second request for the same file keeps the handle and the cached root. After a failed open
    // the path is empty and the handle null, so the next request tries again.
    if (*path != browse.path || !browse.file) {
        close_browse_file();
        browse.file = DBOpen(path->c_str(), DB_UNKNOWN, DB_READ);
        if (!browse.file) return Opened::no_file;
        browse.path = *path;
    }
    // Right after opening, cwd is empty and so differs even from "/"; the directory is therefore
    // set explicitly at least once for each opened file.
    if (*inner != browse.cwd) {
        // On failure the path is cleared but the handle is kept. The empty path no longer matches
        // in the next request, which then goes through close_browse_file, and that closes the old
        // handle before opening anew.
        if (DBSetDir(browse.file, inner->c_str()) != 0) {
            // The next request opens again.
            browse.path.clear();
            browse.cwd.clear();
            return Opened::no_directory;
        }
        browse.cwd = *inner;
    }
    return Opened::ok;
}

// Fetches the table of contents of the current directory, so browse.cwd has to agree with the
// library's own idea of it. On failure a message has already been shown and *out is untouched.
bool take_toc(TocCopy *out) {
    // Only the root is cached. Once the root has been listed, asking for it again costs a copy and
    // no library call; other directories are read afresh.
    if (browse.cwd == "/" && browse.root_valid) {
        *out = browse.root;
        return true;
    }
    DBtoc *toc = DBGetToc(browse.file);
    if (!toc) {
        show_message(0, "The current file appears to be corrupted.");
        return false;
    }
    *out = copy_toc(*toc);
    if (browse.cwd == "/") {
        browse.root = *out;
        browse.root_valid = true;
    }
    return true;
}

// Asks the library where it is, since the name given to DBSetDir may be relative or several levels
// deep. If the library cannot tell, the old value stays.
void refresh_cwd() {
    char path[DB_PATH_MAX + 1] = {0};
    if (DBGetDir(browse.file, path) == 0) browse.cwd = path;
}

bool show_hidden() { return pref_show_hidden_vars != 0; }

// An integer literal component.  A component that refers to a stored
// variable is not taken: its length is not known here.
bool int_component(DBfile *file, const std::string &obj, const char *comp, int *value) {
    if (!file || DBGetComponentType(file, obj.c_str(), comp) != DB_INTEGER) return false;
    // The component comes as an allocated block of its own; the unique_ptr frees it on both
    // returns below. On failure *value is left as the caller set it.
    std::unique_ptr<void, void (*)(void *)> v(DBGetComponent(file, obj.c_str(), comp), std::free);
    if (!v) return false;
    *value = *static_cast<const int *>(v.get());
    return true;
}

bool int_component(const std::string &obj, const char *comp, int *value) {
    return int_component(browse.file, obj, comp, value);
}

// A member of a multi-block object, where the engine reads it: a name
// "file:path" is the object path in another file, a relative file lying
// beside the browse file; any other name is an object of the browse file.
// The other file is open while this lives (common/member_name.h says
// which files are opened).
class Member {
public:
    // Leaves file_ null when the other file is not openable or DBOpen fails, so users have to test
    // file() before reading. own_ is set only for a file opened here, which keeps the destructor
    // from closing the browse file.
    explicit Member(const std::string &name) : object_(name) {
        std::string path;
        if (!split_member_name(name.c_str(), &path, &object_)) {
            file_ = browse.file;
            return;
        }
        path = member_beside(path, browse.path.c_str());
        if (member_file_openable(path)) own_ = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        file_ = own_;
    }
    ~Member() {
        if (own_) DBClose(own_);
    }
    // Two copies would hold the same own_ and close it twice.
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;
    DBfile *file() const { return file_; }  // none when the other file cannot be opened
    const char *object() const { return object_.c_str(); }

private:
    DBfile *file_ = nullptr;
    DBfile *own_ = nullptr;
    std::string object_;
};

// A material's count and numbers, read as a record so that the array's
// length is the record's own.
bool material_numbers(const std::string &mat, int *nmat, std::vector<int> *matnos) {
    // The record is read and freed while member is alive, so the file it came from is still open
    // throughout.
    Member member(mat);
    DBmaterial *m = member.file() ? DBGetMaterial(member.file(), member.object()) : nullptr;
    if (!m) return false;
    *nmat = m->nmat;
    // The list is filled with exactly nmat numbers or not touched at all. Callers rely on this: a
    // size that differs from nmat tells them that the record had no numbers.
    if (m->matnos && m->nmat > 0) matnos->assign(m->matnos, m->matnos + m->nmat);
    DBFreeMaterial(m);
    return true;
}

// Decides by the number of components: nvals 3 gives a vector, while nvals 1, a missing or
// non-integer nvals, or a member file that cannot be opened gives a scalar.
int variable_type(const std::string &name) {
    Member member(name);
    int nvals = 0;
    return int_component(member.file(), member.object(), "nvals", &nvals) && nvals > 1 ? VAR_VECTOR : VAR_SCALAR;
}

// The first block stands for the whole variable, which saves opening the others. Its name is
// copied before the record is freed; a multivar without a first name counts as a scalar.
int multivar_type(const std::string &name) {
    DBmultivar *mv = DBGetMultivar(browse.file, name.c_str());
    std::string first = mv && mv->nvars > 0 && mv->varnames && mv->varnames[0] ? mv->varnames[0] : "";
    if (mv) DBFreeMultivar(mv);
    return first.empty() ? VAR_SCALAR : variable_type(first);
}

void remove_name(std::vector<std::string> &dirs, const std::string &name) {
    dirs.erase(std::remove(dirs.begin(), dirs.end(), name), dirs.end());
}

void drop_hidden_directories(std::vector<std::string> &dirs) {
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [](const std::string &d) { return !d.empty() && d[0] == '.'; }),
               dirs.end());
}

// Removes the directories that hold the blocks of the multi-block meshes.
void drop_block_directories(std::vector<std::string> &dirs, const std::string &prefix,
                            const std::vector<std::string> &multimeshes) {
    // Each block name is reduced to its first directory below the one being listed. With prefix
    // "dir", "/dir/block0/mesh" loses "/dir", then the leading '/', and "block0/mesh" is cut to
    // "block0", which is removed from dirs. A relative "block0/mesh" skips the first two steps and
    // ends the same.
    for (const std::string &mm : multimeshes) {
        DBmultimesh *m = DBGetMultimesh(browse.file, mm.c_str());
        if (!m) continue;
        for (int b = 0; b < m->nblocks && m->meshnames; ++b) {
            if (!m->meshnames[b]) continue;
            std::string block = m->meshnames[b];
            // The size test comes first so that the compare and the erase stay inside the name. A
            // name under another directory keeps its full path and is cut at its own first part.
            if (!prefix.empty() && block.size() > prefix.size() && block[0] == '/' &&
                block.compare(1, prefix.size(), prefix) == 0)
                block.erase(0, 1 + prefix.size());
            if (!block.empty() && block[0] == '/') block.erase(0, 1);
            remove_name(dirs, block.substr(0, block.find('/')));
        }
        DBFreeMultimesh(m);
    }
}

// With the preference on, the list stays complete and no multimesh has to be read for it.
void filter_directories(std::vector<std::string> &dirs, const std::string &prefix, const TocCopy &toc) {
    if (show_hidden()) return;
    drop_hidden_directories(dirs);
    drop_block_directories(dirs, prefix, toc.multimeshes);
}

void read_stored_defvars(VariableListing *out) {
    int length = DBGetVarLength(browse.file, "_korvex_defvars");
    if (length < 0) return;
    // One zero byte more than the stored length ends the text even if it was stored without a
    // terminator. The resize below then cuts it at its first zero byte, so padding does not reach
    // the parser.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    if (DBReadVar(browse.file, "_korvex_defvars", &text[0]) != 0) return;
    text.resize(std::strlen(text.c_str()));
    parse_stored_defvars(text, out);
}

// Directories first; names sorted within the places of their own type.
void sort_listing(std::vector<std::string> &names, std::vector<int> &types) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (types[i] == VAR_DIRECTORY) order.push_back(i);
    std::size_t ndirs = order.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (types[i] != VAR_DIRECTORY) order.push_back(i);
    std::vector<std::string> n;
    std::vector<int> t;
    for (std::size_t i : order) {
        n.push_back(names[i]);
        t.push_back(types[i]);
    }
    auto less = [](const std::string &a, const std::string &b) { return natural_compare(a, b) < 0; };
    std::stable_sort(n.begin(), n.begin() + static_cast<long>(ndirs), less);
    // Places are collected in ascending order, so the k-th smallest name goes to the k-th place of
    // its type. A type outside this list keeps its names where they were.
    for (int type : {VAR_MATERIAL, VAR_MESH, VAR_SCALAR, VAR_VECTOR}) {
        std::vector<std::size_t> places;
        std::vector<std::string> of_type;
        for (std::size_t i = ndirs; i < n.size(); ++i)
            if (t[i] == type) {
                places.push_back(i);
                of_type.push_back(n[i]);
            }
        std::stable_sort(of_type.begin(), of_type.end(), less);
        for (std::size_t k = 0; k < places.size(); ++k) n[places[k]] = of_type[k];
    }
    names.swap(n);
    types.swap(t);
}

// chain: the directories being listed, outermost first; a search path
// that leads back into one of them is not followed.
void list_variables(const std::string &prefix, const std::string &subdir, std::vector<std::string> &chain,
                    VariableListing *out) {
    // The starting directory is reached with an empty chain, so directories up to 32 levels below
    // it are listed and deeper ones are silently left out.
    if (static_cast<int>(chain.size()) > MAX_LIST_DEPTH) return;
    // Kept for the way back. The caller goes on to further directories by names relative to this
    // one, so each return after a successful DBSetDir tries to restore it.
    std::string back = browse.cwd;
    if (!subdir.empty()) {
        // A directory that cannot be entered, such as a search path part that does not exist, is
        // skipped without a message; nothing has changed yet that needs undoing.
        if (DBSetDir(browse.file, subdir.c_str()) != 0) return;
        refresh_cwd();
        // The comparison uses the path reported by the library rather than the name followed. A
        // search path "." in "/a" leads to "/a" again, which is already in the chain, so the walk
        // steps back and stops there.
        if (std::find(chain.begin(), chain.end(), browse.cwd) != chain.end()) {
            if (DBSetDir(browse.file, back.c_str()) == 0) browse.cwd = back;
            return;
        }
    }
    // Pushed after the early returns and popped once below, even when the table of contents fails,
    // so that the caller finds its chain as it was. Sibling directories may thus visit the same
    // place; only a loop is refused.
    chain.push_back(browse.cwd);
    TocCopy toc;
    if (take_toc(&toc)) {
        std::vector<std::string> names;
        std::vector<int> types;
        // A stored search path takes the place of the directory's own subdirectories, and the
        // hidden and block filters are not applied to it.
        char *search = static_cast<char *>(DBGetVar(browse.file, "_korvex_searchpath"));
        if (search) {
            std::string parts = search;
            std::free(search);
            std::size_t i = 0;
            // Empty parts are skipped: "a;;b" gives "a" and "b". When no ';' is left, end becomes
            // the text's size and i the size plus one, which ends the loop.
            while (i <= parts.size()) {
                std::size_t end = parts.find(';', i);
                if (end == std::string::npos) end = parts.size();
                if (end > i) {
                    names.push_back(parts.substr(i, end - i));
                    types.push_back(VAR_DIRECTORY);
                }
                i = end + 1;
            }
        } else {
            std::vector<std::string> dirs = toc.dirs;
            filter_directories(dirs, subdir, toc);
            for (const std::string &d : dirs) {
                names.push_back(d);
                types.push_back(VAR_DIRECTORY);
            }
        }
        // Fills both arrays in step. The order of the calls below matters, because sort_listing
        // leaves the types in the places they get here.
        auto add = [&](const std::vector<std::string> &list, int type) {
            for (const std::string &n : list) {
                names.push_back(n);
                types.push_back(type);
            }
        };
        add(toc.mats, VAR_MATERIAL);
        add(toc.multimats, VAR_MATERIAL);
        add(toc.multimeshes, VAR_MESH);
        add(toc.qmeshes, VAR_MESH);
        add(toc.ucdmeshes, VAR_MESH);
        add(toc.ptmeshes, VAR_MESH);
        // The types are looked up by bare name, so this has to happen while the directory is still
        // current, before the loop below descends into others.
        for (const std::string &n : toc.multivars) {
            names.push_back(n);
            types.push_back(multivar_type(n));
        }
        for (const auto *list : {&toc.qvars, &toc.ucdvars, &toc.ptvars})
            for (const std::string &n : *list) {
                names.push_back(n);
                types.push_back(variable_type(n));
            }
        // True for the outermost call alone. Variables found there keep their bare names, and the
        // file's stored definitions are added once instead of again for each directory.
        bool top = prefix.empty() && subdir.empty();
        if (top) {
            VariableListing defs;
            read_stored_defvars(&defs);
            names.insert(names.end(), defs.names.begin(), defs.names.end());
            types.insert(types.end(), defs.types.begin(), defs.types.end());
        }
        sort_listing(names, types);
        // Builds the path shown to the user: prefix "a" and subdir "b" give "a/b", and a variable
        // p found there is listed as "a/b/p". The starting directory itself does not appear in it.
        std::string path = prefix.empty() ? subdir : prefix + "/" + subdir;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (types[i] == VAR_DIRECTORY) {
                list_variables(path, names[i], chain, out);
            } else {
                out->names.push_back(top ? names[i] : path + "/" + names[i]);
                out->types.push_back(types[i]);
            }
        }
    }
    // From here on the chain and the current directory are put back. If the return fails,
    // browse.cwd is read from the library instead, so that it does not name a directory we are not
    // in.
    chain.pop_back();
    if (!subdir.empty()) {
        // Back by the absolute path: a search path part may be several
        // levels deep, where ".." would not lead back.
        if (DBSetDir(browse.file, back.c_str()) == 0) browse.cwd = back;
        else refresh_cwd();
    }
}

// A name inside another file of the entry's directory ("file:object").
std::string with_entry_directory(const std::string &name, const char *dir) {
    if (name.find(':') != std::string::npos && (name.empty() || name[0] != '/'))
        return std::string(dir ? dir : "") + "/" + name;
    return name;
}

// The buffer holds the whole format plus both texts and the final zero. That is enough for formats
// with at most one %s for each argument, as each %s itself is replaced. With a single %s the
// second argument is ignored.
std::string format(const char *fmt, const std::string &a, const std::string &b = "") {
    std::vector<char> text(std::strlen(fmt) + a.size() + b.size() + 1);
    std::snprintf(text.data(), text.size(), fmt, a.c_str(), b.c_str());
    return text.data();
}

// Looks at one object only: the first multimaterial and its first member or, when there is no
// multimaterial, the first plain material. Without either, info keeps its zero count and no
// message appears.
void read_materials(const TocCopy &toc, const char *dir, FileInfo *info) {
    if (!toc.multimats.empty()) {
        const std::string &mm = toc.multimats[0];
        DBmultimat *m = DBGetMultimat(browse.file, mm.c_str());
        std::string first = m && m->nmats > 0 && m->matnames && m->matnames[0] ? m->matnames[0] : "";
        if (m) DBFreeMultimat(m);
        if (first.empty()) {
            show_message(0, format("The multimaterial %s was invalid (no materials).", mm).c_str());
            return;
        }
        // Messages name the member with the entry's directory; it is read
        // by its own name, whose file part is relative to that directory.
        std::string shown = with_entry_directory(first, dir);
        // A count of zero or less is treated like a missing one. If only the numbers are missing,
        // nmat stays set for the comparison in read_species, and read_info_into_entry later drops
        // the materials because the sizes differ.
        if (!material_numbers(first, &info->nmat, &info->matnos) || info->nmat <= 0) {
            info->nmat = 0;
            show_message(0, format("The submaterial %s of multimaterial %s did not exist or was invalid (no nmat).",
                                   shown, mm)
                                .c_str());
            return;
        }
        if (static_cast<int>(info->matnos.size()) != info->nmat)
            show_message(0, format("The submaterial %s of multimaterial %s did not exist or was invalid (no matnos).",
                                   shown, mm)
                                .c_str());
        return;
    }
    if (toc.mats.empty()) return;
    const std::string &mat = toc.mats[0];
    if (!material_numbers(mat, &info->nmat, &info->matnos) || info->nmat <= 0) {
        info->nmat = 0;
        show_message(0, format("The material %s did not exist or was invalid (no nmat).", mat).c_str());
        return;
    }
    if (static_cast<int>(info->matnos.size()) != info->nmat)
        show_message(0, format("The material %s did not exist or was invalid (no matnos).", mat).c_str());
}

void conflicting_species() {
    show_message(1, "The file contained a conflicting number of materials between the material data and the "
                    "species data.");
}

// The species of a species object whose material count agrees.
void take_species(const std::string &object, FileInfo *info) {
    Member member(object);
    DBmatspecies *s = member.file() ? DBGetMatspecies(member.file(), member.object()) : nullptr;
    if (!s) return;
    // Species counts are indexed by material, so they are taken only if both counts agree. With 3
    // materials and a species record for 2, the list stays empty and a message appears.
    if (s->nmat != info->nmat)
        conflicting_species();
    else if (s->nmatspec && s->nmat > 0)
        info->nmatspec.assign(s->nmatspec, s->nmatspec + s->nmat);
    DBFreeMatspecies(s);
}

// Needs info->nmat, so it has to run after read_materials.
void read_species(const TocCopy &toc, FileInfo *info) {
    if (!toc.multimatspecies.empty()) {
        const std::string &ms = toc.multimatspecies[0];
        int nmat = -1;
        // The total stored in the multi-species object is checked before its first member is read;
        // a mismatch is reported without opening that member. If the component is absent, the
        // check is left to take_species.
        if (int_component(ms, "nmat", &nmat)) {
            // The counts per material come from the first species object,
            // whose record carries their number.
            DBmultimatspecies *s = DBGetMultimatspecies(browse.file, ms.c_str());
            std::string first = s && s->nspec > 0 && s->specnames && s->specnames[0] ? s->specnames[0] : "";
            if (s) DBFreeMultimatspecies(s);
            if (nmat != info->nmat)
                conflicting_species();
            else if (!first.empty())
                take_species(first, info);
            return;
        }
        show_message(1, "Species NMAT info is missing from multimatspecies object in file.\nAttempting to use the "
                        "first species object for NMATSPEC information.");
        DBmultimatspecies *s = DBGetMultimatspecies(browse.file, ms.c_str());
        std::string first = s && s->nspec > 0 && s->specnames && s->specnames[0] ? s->specnames[0] : "";
        if (s) DBFreeMultimatspecies(s);
        if (!first.empty()) take_species(first, info);
        return;
    }
    if (!toc.matspecies.empty()) take_species(toc.matspecies[0], info);
}

}  // namespace

void parse_stored_defvars(const std::string &text, VariableListing *out) {
    std::string copy;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops one whitespace character at the very start and one right after each ';', so that a
        // line break between entries does not become part of the next name.
        bool drop = std::isspace(static_cast<unsigned char>(text[i])) && (i == 0 || text[i - 1] == ';');
        if (!drop) copy += text[i];
    }
    static const struct {
        const char *word;
        int bits;
    } words[] = {{"material", VAR_MATERIAL}, {"mesh", VAR_MESH}, {"scalar", VAR_SCALAR}, {"vector", VAR_VECTOR}};
    std::size_t at = 0;
    // For "v scalar a+b;w vector c;" the first round finds blanks at 1 and 8 and the ';' at 12,
    // records v as a scalar and goes on at 13. The expression is not kept. An entry with an
    // unknown type word is passed over; one without its closing ';' ends the parsing.
    while (at < copy.size()) {
        std::size_t name_end = copy.find(' ', at);
        if (name_end == std::string::npos) break;
        std::size_t type_end = copy.find(' ', name_end + 1);
        if (type_end == std::string::npos) break;
        std::size_t expr_end = copy.find(';', type_end + 1);
        if (expr_end == std::string::npos) break;
        std::string name = copy.substr(at, name_end - at), word = copy.substr(name_end + 1, type_end - name_end - 1);
        for (const auto &w : words)
            if (word == w.word) {
                out->names.push_back(name);
                out->types.push_back(w.bits);
            }
        at = expr_end + 1;
    }
}

// Groups names that share a stem and differ in their trailing digits. "state00", "mesh", "state01"
// moves both states to numbered and leaves "mesh". The order of the input is kept within a group
// and among the names that remain.
void split_numbered_names(std::vector<std::string> &dirs, std::vector<std::string> *numbered) {
    std::vector<bool> moved(dirs.size(), false);
    auto digits_only = [](const std::string &s, std::size_t from) {
        for (std::size_t k = from; k < s.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        return true;
    };
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (moved[i]) continue;
        const std::string &d = dirs[i];
        std::size_t stem = d.size();
        while (stem > 0 && std::isdigit(static_cast<unsigned char>(d[stem - 1]))) --stem;
        // Names without trailing digits, or made of digits alone, do not start a group.
        if (stem == d.size() || stem == 0) continue;
        bool first = true;
        for (std::size_t j = i + 1; j < dirs.size(); ++j) {
            if (moved[j] || dirs[j].compare(0, stem, d, 0, stem) != 0 || dirs[j].size() < stem ||
                !digits_only(dirs[j], stem))
                continue;
            // The first name moves only once a partner turns up, so a lone "block3" stays among
            // the ordinary directories.
            if (first) {
                numbered->push_back(d);
                moved[i] = true;
                first = false;
            }
            numbered->push_back(dirs[j]);
            moved[j] = true;
        }
    }
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < dirs.size(); ++i)
        if (!moved[i]) rest.push_back(dirs[i]);
    // dirs is replaced at the very end because d refers into it during the search.
    dirs.swap(rest);
}

namespace {

// The opening shared by the file information and the directory listing;
// no_file gives the message of a file that cannot be opened.
bool open_or_report(const char *dir, const char *name, std::string (*no_file)(const std::string &path)) {
    // The message function runs only after a failure and gets the path without the inner
    // directory. It is a plain function pointer, so the lambdas passed in cannot capture anything.
    std::string inner, path;
    switch (open_for_browsing(dir, name, &inner, &path)) {
    case Opened::no_file:
        show_message(0, no_file(path).c_str());
        return false;
    case Opened::no_directory:
        show_message(0, "(Open) -- Invalid file type.\n");
        return false;
    case Opened::ok:
        break;
    }
    return true;
}

}  // namespace

int read_file_info(const char *dir, const char *name, FileInfo *info) {
    *info = FileInfo();
    // Called directly after the failed DBOpen, with no other library call between, so the number
    // belongs to that failure.
    auto error_number = [](const std::string &) { return "(Open) -- " + std::to_string(db_LastError()) + "\n"; };
    if (!open_or_report(dir, name, error_number)) return 0;
    std::vector<std::string> chain;
    // Leaves the browse file in the directory it started from, on which the reads below depend. At
    // the root, the table of contents taken next comes from the cache.
    list_variables("", "", chain, &info->vars);
    TocCopy toc;
    if (!take_toc(&toc)) return -1;
    read_materials(toc, dir, info);
    // The first multimesh speaks for the file. Without one, the counts stay 0 and the origins 1,
    // as FileInfo sets them.
    if (!toc.multimeshes.empty()) {
        DBmultimesh *m = DBGetMultimesh(browse.file, toc.multimeshes[0].c_str());
        if (m) {
            info->nblocks = m->nblocks;
            info->ngroups = m->ngroups;
            info->blockorigin = m->blockorigin;
            info->grouporigin = m->grouporigin;
            DBFreeMultimesh(m);
        }
    }
    read_species(toc, info);
    return 0;
}

double read_file_time(const char *dir, const char *name) {
    std::string inner, path;
    switch (open_for_browsing(dir, name, &inner, &path)) {
    case Opened::no_file:
        show_message(0, format("Unable to read the time from the file %s", path.substr(path.rfind('/') + 1)).c_str());
        return NO_FILE_TIME;
    case Opened::no_directory:
        show_message(0, format("Unable to read the time from the directory %s", inner).c_str());
        return NO_FILE_TIME;
    case Opened::ok:
        break;
    }
    // Each value is read by its stored type and size, so a "time" kept as
    // a double is not written into a float.
    auto read_number = [](const char *var, double *value) {
        int type = DBGetVarType(browse.file, var), bytes = DBGetVarByteLength(browse.file, var);
        // The byte count covers the whole stored variable, so it is limited to the buffer before
        // DBReadVar fills it. An array that fits, such as 2 doubles in 16 bytes, yields its first
        // element.
        if (bytes <= 0 || bytes > 64) return false;
        alignas(double) unsigned char buffer[64];
        if (DBReadVar(browse.file, var, buffer) != 0) return false;
        if (type == DB_DOUBLE && bytes >= 8) *value = *reinterpret_cast<double *>(buffer);
        else if (type == DB_FLOAT && bytes >= 4) *value = *reinterpret_cast<float *>(buffer);
        else return false;
        return true;
    };
    double dtime = 0, time = 0;
    bool has_dtime = read_number("dtime", &dtime), has_time = read_number("time", &time);
    // The flags matter for negative times: with only time = -1 present, taking the larger of both
    // variables would give the initial 0 of dtime instead of -1.
    if (has_dtime && has_time) return std::max(dtime, time);
    if (has_dtime) return dtime;
    if (has_time) return time;
    return 0;
}

// Returns 0 in all cases; after a failure the caller sees an empty list, a zero count and the
// message already shown.
int list_file_directories(const char *dir, const char *name, std::vector<std::string> *dirs, int *nobjects) {
    dirs->clear();
    *nobjects = 0;
    auto unreadable = [](const std::string &path) {
        return std::string(access(path.c_str(), R_OK) != 0 ? "(Open) -- File lacks read permission.\n"
                                                           : "(Open) -- Invalid file type.\n");
    };
    if (!open_or_report(dir, name, unreadable)) return 0;
    TocCopy toc;
    if (!take_toc(&toc)) return 0;
    std::vector<std::string> rest = toc.dirs;
    // Numbered directories are looked for at the root only. They leave rest here and so are not
    // counted below; inside another directory, dirs stays empty and all subdirectories count as
    // objects.
    if (browse.cwd == "/") {
        filter_directories(rest, browse.cwd, toc);
        split_numbered_names(rest, dirs);
    }
    std::size_t others = toc.multimeshes.size() + toc.curves.size() + toc.multivars.size() + toc.qmeshes.size() +
                         toc.qvars.size() + toc.ucdmeshes.size() + toc.ucdvars.size() + toc.ptmeshes.size() +
                         toc.ptvars.size() + toc.mats.size() + rest.size();
    *nobjects = static_cast<int>(others);
    return 0;
}

void forget_browse_file(const char *dir, const char *name) {
    // Compares with the path as open_for_browsing builds it, so name has to be the file's name
    // without an inner directory. With nothing open the path is empty and cannot match, as the
    // text built here contains at least "/".
    if (browse.path == std::string(dir ? dir : "") + "/" + (name ? name : "")) close_browse_file();
}

std::string read_korvexinfo() {
    if (!browse.file) return "";
    // Looked up in the directory where the last request left the browse file. A missing text gives
    // null, which becomes an empty string and which free accepts.
    char *text = static_cast<char *>(DBGetVar(browse.file, "_korvexinfo"));
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

namespace {

// The file panel's view of a file's information: copies into the entry.
int read_info_into_entry(const char *dir, const char *name, OpenFile *e) {
    FileInfo info;
    read_file_info(dir, name, &info);
    // The old lists go before the new ones are stored, and the entry gets heap copies because info
    // ends with this call. The result of read_file_info is not needed: a failed read leaves an
    // empty listing and a count of 0.
    free_open_file_information(*e);
    int n = static_cast<int>(info.vars.names.size());
    // One element more than needed, zeroed by calloc, so the name list ends in a null pointer and
    // an empty listing still asks for a nonzero size.
    e->var_names = static_cast<char **>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char *)));
    e->var_types = static_cast<int *>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(int)));
    for (int i = 0; i < n; ++i) {
        e->var_names[i] = strdup(info.vars.names[static_cast<std::size_t>(i)].c_str());
        e->var_types[i] = info.vars.types[static_cast<std::size_t>(i)];
    }
    e->var_count = n;
    // Keeps the count and the arrays in agreement: nmat 3 without its numbers becomes 0 with a
    // null matnos, and nmatspec is set only when it has one value for each material.
    e->nmat = static_cast<int>(info.matnos.size()) == info.nmat ? info.nmat : 0;
    e->matnos = e->nmat > 0 ? copy_ints(info.matnos.data(), e->nmat) : nullptr;
    e->nmatspec = e->nmat > 0 && static_cast<int>(info.nmatspec.size()) == e->nmat
                      ? copy_ints(info.nmatspec.data(), e->nmat)
                      : nullptr;
    e->nblocks = info.nblocks;
    e->ngroups = info.ngroups;
    e->blockorigin = info.blockorigin;
    e->grouporigin = info.grouporigin;
    return n;
}

int file_directories(const char *dir, const char *name, std::vector<std::string> *dirs, int *others) {
    return list_file_directories(dir, name, dirs, others);
}

}  // namespace

void register_qulex_filter() {
    // Probing for things a file may lack, such as "_korvex_searchpath", is normal here. Failures
    // are therefore recognized by return values, and the messages come from this code instead of
    // the library.
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    DBFilterRegistration("qulex", nullptr, f_qulex_open);
    set_file_browser({file_directories, read_info_into_entry});
    set_file_time_reader(read_file_time);
}
