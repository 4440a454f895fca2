// Files of the other readers made by the fixture writers of tests/fixtures,
// in the private directory of a test, and small ways of damaging them.
#pragma once

#include "hxf_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs a script of tests/fixtures under the system python with the
// arguments; true when it exits with 0.
bool run_fixture_script(const std::string &script, const std::vector<std::string> &args);

std::vector<char> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<char> &bytes);
// Raw little-endian float32 values of a file.
std::vector<float> read_floats(const std::string &path);
// Overwrites the 4-byte word at byte offset 4 * word.
void patch_word(const std::string &path, long word, int32_t value);
// The names in a directory, sorted.
std::vector<std::string> directory_names(const std::string &dir);

class ReaderFileTest : public HxfFileTest {
protected:
    // Writes the Stelk family of a fixture case into the test's directory
    // (the writer runs once a process for each case; each call gives a
    // fresh copy of its files); returns the path of its member 0.  The
    // values it must give go into expect_dir(name).
    std::string stelk_family(const std::string &name);
    std::string expect_dir(const std::string &name) const { return path("expect_" + name); }
};
