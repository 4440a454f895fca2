// One fixture for the tests of the per-window state: Ruv open, the display
// library initialised once, and every test starting from window 1 alone,
// active and reset.
#ifndef KVX_TESTS_WINDOWS_FIXTURE_H
#define KVX_TESTS_WINDOWS_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Standard output and standard error of a call.
struct Output {
    std::string out, err;
};
template <typename Fn> Output capture(Fn fn)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    fn();
    Output o;
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

// The lines of a printer: each format ends in "\n" and InfoMsg adds another.
std::string lines(std::initializer_list<const char *> texts);
// The label values of a structure, in element order.
std::vector<int> struct_labels(int id);
// The types of the current frame's plots of a slot, in list order.
std::vector<int> plot_types(int slot);
// A sample database file by name (quad.brek, multi.brek ...).
std::string sample(const std::string &name);
// An option argument as the option commands build it.
CmdArg int_arg(int option, int value);
CmdArg float_arg(int option, float value);
CmdArg text_arg(int option, const char *text);
CmdArg ints_arg(int option, std::vector<int> &values);
CmdArg floats_arg(int option, std::vector<float> &values);

#endif
