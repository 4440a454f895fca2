// A driver for tests: fills every element entry and every control slot and
// records what Ruv calls, so that the core can be checked without drawing.
#ifndef KVX_TESTS_RUV_RECORDING_DRIVER_H
#define KVX_TESTS_RUV_RECORDING_DRIVER_H

#include <string>
#include <vector>

#include "ruv/ruv.h"

namespace rec {

// Everything the recording driver saw, one line per call, e.g.
// "open 3 file.ps 6", "struct 2 eye 1", "el 2 line_color 5", "end_frame 2".
extern std::vector<std::string> log;

// Lines of the log that start with prefix.
std::vector<std::string> lines(const std::string &prefix);

// The element and control tables of one recording driver per driver type.
RuvElementTable *elements();
RuvControlTable *controls(int type);

// Makes POpenPhigs install the recording driver for all six driver types.
void install_everywhere();

// ruv_reset, the recording installers, an empty log.
void fresh();

// Opens Ruv with a null record and the recording drivers.
void open_ruv();

}  // namespace rec

#endif
