/*
 * Brings the window engine to a known state around each test of the fixture and supplies the
 * helpers those tests share. SetUp starts the libraries on its first run, then strips the state
 * down to slot 0; TearDown removes the windows a test added. The readers flatten linked lists into
 * vectors that can be compared whole, and the builders fill a CmdArg for a given option.
 */
#include "tests/windows/windows_fixture.h"

#include "engine/commands/cmdrec.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {
// Stays true once set, so later tests in the same process skip the library start-up.
bool started = false;
}

void WindowsTest::SetUp()
{
    if (!started) {
        POpenPhigs(nullptr, 0, nullptr);
        InitDisplays();
        ColorSymInit();
        started = true;
    }
    winset(0);
    // Starts at 1 because slot 0 is kept and reset in place below.
    for (int slot = 1; slot < MAX_DISPLAYS; ++slot)
        if (DisplayExists(slot))
            windel(slot, 1);
    clear(0);
    DeleteFrames(0);
    InitWindowState(0);
    SetActivateNotify(1);
}

void WindowsTest::TearDown()
{
    winset(0);
    for (int slot = 1; slot < MAX_DISPLAYS; ++slot)
        if (DisplayExists(slot)) {
            windel(slot, 1);
            // Slots without a window are left untouched.
            InitWindowState(slot);
        }
    InitWindowState(0);
}

// Pass each text without its newlines: "a" becomes "a\n\n".
std::string lines(std::initializer_list<const char *> texts)
{
    std::string s;
    for (const char *t : texts)
        s += std::string(t) + "\n\n";
    return s;
}

// A structure with no first element gives an empty vector.
std::vector<int> struct_labels(int id)
{
    std::vector<int> labels;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        if (e->type == RUV_EL_LABEL)
            labels.push_back(static_cast<RuvIntData *>(ruv_element_data(e))->value);
    return labels;
}

std::vector<int> plot_types(int slot)
{
    std::vector<int> types;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next)
        types.push_back(p->type);
    return types;
}

std::string sample(const std::string &name) { return std::string(KVX_BINARY_DIR) + "/samples/" + name; }

CmdArg int_arg(int option, int value)
{
    CmdArg a{};
    a.option = option, a.type = CMD_INT, a.len = 1, a.nbytes = 4;
    a.value.i = value;
    return a;
}

CmdArg float_arg(int option, float value)
{
    CmdArg a{};
    a.option = option, a.type = CMD_FLOAT, a.len = 1, a.nbytes = 4;
    a.value.f = value;
    return a;
}

// Leaves nbytes at 0, unlike the numeric builders.
CmdArg text_arg(int option, const char *text)
{
    CmdArg a{};
    a.option = option, a.type = CMD_STRING, a.len = 1;
    a.value.text = text;
    return a;
}

namespace {
// An argument of several values of one type (one value is held in place).
template <typename T> CmdArg array_arg(int option, int type, std::vector<T> &values, T CmdValue::*one,
                                       T *CmdValue::*many)
{
    CmdArg a{};
    a.option = option, a.type = type, a.len = static_cast<int>(values.size());
    a.nbytes = 4 * a.len;
    // A single value is copied, but several are reached through a pointer into the caller's
    // vector, which must outlive the argument and not be resized. Three values give len 3 and
    // nbytes 12; an empty vector takes the pointer branch with len 0.
    if (a.len == 1)
        a.value.*one = values[0];
    else
        a.value.*many = values.data();
    return a;
}
}  // namespace

CmdArg ints_arg(int option, std::vector<int> &values)
{
    return array_arg(option, CMD_INT, values, &CmdValue::i, &CmdValue::ints);
}

CmdArg floats_arg(int option, std::vector<float> &values)
{
    return array_arg(option, CMD_FLOAT, values, &CmdValue::f, &CmdValue::floats);
}
