// The simulation window: the live simulations the RQV daemon reports over
// the front end's control connection, kept sorted by name, paused and
// continued by the user, opened in windows through the open-files table,
// and replotted when a simulation reports new data.
#ifndef KVX_GUI_SIM_WINDOW_H
#define KVX_GUI_SIM_WINDOW_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct OpenFile;
struct rqv_control_list;

constexpr int SIM_MAX = 16;             // simulations listed at most
constexpr int SIM_NAME_MAX = 64;        // characters of a name
constexpr int SIM_CODE_LIST = 834;      // the daemon's notice: the list changed
constexpr int SIM_CODE_NEWS = 835;      // a simulation has new data

enum SimState { SIM_RUNNING = 0, SIM_PAUSED = 1, SIM_LISTED = 2 };

struct SimulationEntry {
    std::string name;
    int state;
    std::vector<std::string> var_names;
    std::vector<int> var_kinds;  // Brek object type ids as reported
    int material_count;
    int block_count;
};

// The table in order, and the list positions' selected flags.
const std::vector<SimulationEntry> &sim_table();
std::vector<int> &sim_selected();
int sim_socket();
bool sim_input_registered();
// Empties the table, drops the connection and the shell (tests).
void sim_window_reset();

void simInit();
void simAddInput(XtAppContext app);
void simShow();
void simReadConfig();
void simWriteConfig();
void simOpen(int window, int sim_id);
void simContinuePlotted(int window);
void simCloseAll();
void simGetVariables(OpenFile *entry);

// Merges control information into the table.
void simSetControlInfo(const rqv_control_list &list);
// A simulation reported new data.
void simDataReady(const char *name);
// Handles what the control connection has to say (the input callback).
void sim_read_control();
// The list's item texts, and the sensitivity of Pause and Continue.
std::vector<std::string> sim_list_items();
void sim_button_states(bool *pause, bool *resume);
// The Pause and Continue buttons.
void simPauseCB();
void simContinueCB();
// The file lists' kind code of a Brek object type id.
int sim_variable_kind(int object_type);

#endif
