// The open-files table: the files and live simulations the user has
// chosen, referred to by index from the windows and their plots.  Files of
// one directory whose names differ only in a number form a family, the
// time series of one run, kept as a ring ordered by the files' times.
#ifndef KVX_GUI_OPEN_FILES_H
#define KVX_GUI_OPEN_FILES_H

#include <ctime>
#include <string>
#include <vector>

struct WindowState;

constexpr double NO_FILE_TIME = -9999;  // a file's time before it is read

// Variable type bits.
enum VarType { VAR_DIRECTORY = 0, VAR_MATERIAL = 2, VAR_MESH = 4, VAR_SCALAR = 8, VAR_VECTOR = 16 };

struct OpenFile {
    int sim;          // 1 live simulation, 0 file
    int sim_state;    // 2 until the simulation is opened in a window
    char *dir;        // absolute, no trailing '/'; none for a simulation
    char *name;       // may carry a directory inside the file after its first '/'
    double time;      // NO_FILE_TIME until read
    int family_pos;   // 0 for the head and for a file alone
    int family_next;  // next member of the ring; itself when alone
    int sim_id;
    char **var_names;  // none until read (a simulation's names stay its window's)
    int *var_types;
    int var_count;
    int nmat;
    int *matnos;
    int *nmatspec;
    int nblocks, ngroups;
    int blockorigin, grouporigin;  // 1 when made
    time_t mtime;                  // when the information was read; 0 until then
};

// The table frees its entries' strings and lists when the program ends.
struct OpenFileTable : std::vector<OpenFile> {
    OpenFileTable() = default;
    OpenFileTable(const OpenFileTable &) = delete;
    OpenFileTable &operator=(const OpenFileTable &) = delete;
    ~OpenFileTable();
};
extern OpenFileTable open_files;
// The preference "ignorefiletimes": families by table order, not by time.
extern int pref_ignore_file_times;

// ---- building the table ----
void append_open_file(const char *dir, const char *name);
void append_open_simulation(const char *name, int sim_id);
// Empties the table, freeing every entry.
void clear_open_files();
int open_file_count();
// Frees an entry's variable lists and material arrays (not a simulation's
// names, which stay its window's).
void free_open_file_information(OpenFile &f);
// Replaces the table by count files (simulations 0: dirs and names) or
// count live simulations (1: names and sim_ids), keeping what is known of
// entries that stay, and brings windows and plots along.
void set_open_files(const char *const *dirs, const char *const *names, const int *sim_ids, int count,
                    int simulations);
void remap_window_files(const int *map, int old_count);

// ---- families ----
// "run0042.brk" gives "run*.brk"; a name without a last digit run before
// '.' or the end has none (empty result).
std::string family_pattern(const std::string &name);
int match_family_pattern(const std::string &pattern, const std::string &name);
void build_families(std::vector<OpenFile> &table);
// Reads missing times (through the file-time reader) and drops members
// whose times go backwards; dissolves a family of equal times.
void order_family_by_time(int index);
int family_size();
int family_member_near_time(double t);
int in_same_family(int a, int b);
int family_head(int index);
// The reader of a file's stored time (the browsing module sets it).
void set_file_time_reader(double (*reader)(const char *dir, const char *name));
time_t file_mtime(const std::string &path);

// ---- windows ----
void install_window_file(int index, int force);
void rebind_plots_to_window_file();
// The main window's file list, refilled from the table; its one row shows
// the active window's file, or with none there the file picked last.
void refill_file_list();
void remember_picked_file(int index);  // -1 forgets

// ---- command texts ----
void send_open_command(int window, const char *dir, const char *name);
void send_replace_command(int window, const char *dir, const char *name);
void send_addframe_command(const char *dir, const char *name);
void send_replace_commands(int window, int index, int setframe_only);
int open_family_frames(int start, int end, int stride);

// ---- copies shared with the window switching ----
char **copy_texts(char *const *texts, int count);
int *copy_ints(const int *values, int count);
void free_window_variables(WindowState &w);

// Open-files table entries.
const char *open_file_dir(int index);
const char *open_file_name(int index);
int open_file_is_simulation(int index);
int find_open_file(const char *dir, const char *name);
int open_file_sim_id(int index);  // -1 when not a live simulation
void send_open_commands(int window, int flag, int file, const char *dir, const char *name);

#endif
