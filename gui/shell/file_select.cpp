// The file selection window's model.  Paths, filters and names are
// std::string throughout; directories are listed in process.
#include "gui/shell/file_select.h"

#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

// Supplies the lists and path handling behind file selection. Typed paths are expanded and folded
// before they are tested on disk, and a readable directory is split into sorted subdirectories and
// filtered files. Chosen names collect in one static list that the add, remove and sort functions
// edit, and fileApply hands it to set_open_files; edits made here reach the open-files table only
// through that call. The two preferences are read at each use, so a change affects the next
// listing or sort, not lists already made.
int pref_numeric_sort = 0;
int pref_disable_directory_list = 0;

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Numeric order puts run2 before run10; plain order puts run10 first, since '1' sorts before '2'.
bool names_less(const std::string &a, const std::string &b) {
    return pref_numeric_sort ? natural_compare(a, b) < 0 : a < b;
}

// Folds runs of '/' and resolves "/.." (never above the root).
std::string normalise(const std::string &path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The bound includes path.size(), so the last part, with no slash after it, takes the same
    // steps and then moves i past the end. For /a//b/../c the parts become a and b, lose b and
    // gain c, giving /a/c.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty()) {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts) out += "/" + p;
    if (out.empty() || path.empty() || path[0] != '/') {
        // Relative paths stay relative.
        if (!path.empty() && path[0] != '/') return out.empty() ? "" : out.substr(1);
        return "/";
    }
    return out;
}

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int natural_compare(const std::string &a, const std::string &b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && is_digit(a[ei])) ++ei;
            while (ej < b.size() && is_digit(b[ej])) ++ej;
            // Compare the numbers without leading zeros: first by length.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // With leading zeros skipped, the longer run is the larger number: file9 and file10
            // have runs of 1 and 2 digits, so file9 comes first. Nothing is converted to an
            // integer, so long runs cannot overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            // Each index skips its own run, as the lengths may differ. file007 and file7 compare
            // equal, and a stable sort leaves them in their incoming order.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int glob_match(const std::string &pattern, const std::string &name) {
    // Iterative with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    // star is the last '*' met and mark the place in the name where its run ends. A mismatch
    // lengthens the run by one character and restarts after the star. With *.kv and a.b.kv the
    // first dot matches, b fails against k, and the run grows to a.b before .kv fits.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return 0;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

int match_any_filter(const std::vector<std::string> &patterns, const std::string &name) {
    for (const std::string &p : patterns)
        if (glob_match(p, name)) return 1;
    return 0;
}

void sort_names(std::vector<std::string> &names) { std::stable_sort(names.begin(), names.end(), names_less); }

std::string expand_home(const std::string &path) {
    if (path.empty() || path[0] != '~') return path;
    // For ~user/x, end becomes 5, leaving the name "user" and the rest /x. For ~/x the name is
    // empty and the current user's entry is looked up.
    std::size_t end = 1;
    while (end < path.size() && std::isalnum(static_cast<unsigned char>(path[end]))) ++end;
    std::string user = path.substr(1, end - 1);
    struct passwd *pw = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (!pw || !pw->pw_dir) return path;
    return std::string(pw->pw_dir) + path.substr(end);
}

bool resolve_directory(std::string &path) {
    std::string expanded = expand_home(path);
    std::string resolved = normalise(expanded);
    if (resolved.empty()) resolved = "/";
    if (!is_directory(resolved)) {
        // Failure still changes path to its home-expanded form, so a caller that needs the typed
        // text must keep its own copy.
        path = expanded;
        return false;
    }
    path = resolved;
    return true;
}

bool split_input_file(const std::string &arg, std::string &dir, std::string &name) {
    std::string path = arg;
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        path = std::string(cwd) + "/" + path;
    }
    path = normalise(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::size_t slash = path.rfind('/');
    // A file directly under the root has its only slash at 0, where cutting would give an empty
    // directory. /data/run.kv has its last slash at 5 and gives /data and run.kv.
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

DirectoryListing list_directory(const std::string &path, const std::string &filter) {
    DirectoryListing listing;
    // A path that names no directory gives an empty listing without a message; the messages below
    // concern directories that cannot be opened.
    if (path.empty() || !is_directory(path)) return listing;
    DIR *d = opendir(path.c_str());
    if (!d) {
        std::string text = errno == EACCES ? "The directory, " + path + ", lacks read permission."
                                           : "A system error occured while accessing the directory " + path + ".";
        show_message(0, text.c_str());
        return listing;
    }
    std::vector<std::string> entries;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') entries.push_back(e->d_name);
    closedir(d);
    std::vector<std::string> patterns;
    std::size_t i = 0;
    while (i < filter.size() && patterns.size() < 128) {
        std::size_t start = filter.find_first_not_of(" \t", i);
        if (start == std::string::npos) break;
        std::size_t end = filter.find_first_of(" \t", start);
        if (end == std::string::npos) end = filter.size();
        patterns.push_back(filter.substr(start, end - start));
        i = end;
    }
    // match_any_filter accepts nothing when it has no patterns, so a blank filter must become "*".
    if (patterns.empty()) patterns.push_back("*");
    // The count is taken before filtering. With the preference on, 200 entries are still examined
    // and 201 are not; subdirectories then appear among the files if a pattern matches them.
    bool examine = !(pref_disable_directory_list && entries.size() > 200);
    for (const std::string &e : entries) {
        struct stat st;
        bool dir = examine && stat((path + "/" + e).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // Directories bypass the filter, so *.kv does not hide the subdirectories. An entry whose
        // stat fails, such as a dangling link, is treated as a file.
        if (dir)
            listing.dirs.push_back(e);
        else if (match_any_filter(patterns, e))
            listing.files.push_back(e);
    }
    sort_names(listing.dirs);
    sort_names(listing.files);
    return listing;
}

std::vector<SelectedFile> &selection_list() {
    static std::vector<SelectedFile> list;
    return list;
}

void fileSortSelected() {
    std::vector<SelectedFile> &list = selection_list();
    std::stable_sort(list.begin(), list.end(),
                     [](const SelectedFile &a, const SelectedFile &b) { return names_less(a.name, b.name); });
    // Within each run of a family's names, order by directory, so that a
    // family's members lie together.
    for (std::size_t i = 0; i < list.size();) {
        std::string pattern = family_pattern(list[i].name);
        // Starting past i makes a name without a family pattern a run of one, so the loop moves
        // on.
        std::size_t end = i + 1;
        while (!pattern.empty() && end < list.size() && match_family_pattern(pattern, list[end].name)) ++end;
        std::stable_sort(list.begin() + static_cast<long>(i), list.begin() + static_cast<long>(end),
                         [](const SelectedFile &a, const SelectedFile &b) { return names_less(a.dir, b.dir); });
        i = end;
    }
}

void fileAddSelected(const std::string &dir, const std::vector<std::string> &names) {
    std::vector<SelectedFile> &list = selection_list();
    bool had = !list.empty();
    for (const std::string &n : names) list.push_back({dir, n});
    if (had) fileSortSelected();
    std::vector<SelectedFile> unique;
    // Each entry is compared only with the last one kept, so repeats are dropped when they lie
    // next to each other; hence the sort before it.
    for (const SelectedFile &f : list)
        if (unique.empty() || unique.back().name != f.name || unique.back().dir != f.dir) unique.push_back(f);
    list.swap(unique);
}

void fileRemoveSelected(const std::vector<int> &positions) {
    std::vector<SelectedFile> &list = selection_list();
    // Marking first lets the positions refer to the list as it was before removal: 1 and 3 of a,
    // b, c, d leave b and d. Repeated positions do no harm and those out of range are skipped.
    std::vector<bool> gone(list.size(), false);
    for (int p : positions)
        if (p >= 1 && p <= static_cast<int>(list.size())) gone[static_cast<std::size_t>(p - 1)] = true;
    std::vector<SelectedFile> kept;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!gone[i]) kept.push_back(list[i]);
    list.swap(kept);
}

void fileApply() {
    // These pointers lead into the selection list's own strings, so the list must not change
    // before set_open_files has returned. An empty list is passed with a count of 0.
    std::vector<const char *> dirs, names;
    for (const SelectedFile &f : selection_list()) {
        dirs.push_back(f.dir.c_str());
        names.push_back(f.name.c_str());
    }
    set_open_files(dirs.data(), names.data(), nullptr, static_cast<int>(dirs.size()), 0);
}
