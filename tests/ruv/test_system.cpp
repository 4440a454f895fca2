// Opening and closing Ruv, the operating states and their messages, the
// driver tables and the default driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "recording_driver.h"

namespace {

// Starts from a fresh recorder with Ruv still closed, unlike the structure tests. Tests that need
// it open do so themselves, which lets them check the closed state and choose the open record.
class RuvSystem : public ::testing::Test {
protected:
    void SetUp() override { rec::fresh(); }
    void TearDown() override { ruv_reset(); }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture. The call must not
// capture stdout itself, since gtest allows one capture at a time.
std::string captured(void (*call)())
{
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

TEST_F(RuvSystem, StateNamesAndMessages)
{
    const char *names[] = {"PHOP", "PHCL", "WSOP", "WSCL", "STOP", "STNOP", "STCL", "AROP", "ARCL"};
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(RuvStateName(i), names[i]);

    testing::internal::CaptureStdout();
    // The second argument is the number of states to name. With 1 the last argument is ignored,
    // with 2 the names are joined by "or", and with 3 nothing is printed, so H does not appear
    // below.
    ruv_state_error("F", 1, RUV_WSOP, 0);
    ruv_state_error("G", 2, RUV_STNOP, RUV_STOP);
    ruv_state_error("H", 3, RUV_STNOP, RUV_STOP);
    ruv_error("PSetDriver", "illegal workstation type");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "F: Ignoring function, state must be WSOP.\n"
              "G: Ignoring function, state must be STNOP or STOP.\n"
              "PSetDriver: Ignoring function, illegal workstation type.\n");
}

TEST_F(RuvSystem, InitialStates)
{
    EXPECT_EQ(ruv_system_state, RUV_PHCL);
    EXPECT_EQ(ruv_ws_state, RUV_WSCL);
    EXPECT_EQ(ruv_struct_state, RUV_STCL);
    EXPECT_EQ(ruv_archive_state, RUV_ARCL);
    EXPECT_EQ(ruv_window_mode, 0);
}

// Calls refused in the wrong state print the state they need, and nothing
// else happens.
TEST_F(RuvSystem, WrongStateMessages)
{
    struct Case {
        void (*call)();
        const char *expected;
    };
    // These run before Ruv is opened. Calls that need an open structure name the structure state
    // and not PHOP, even though Ruv itself is closed.
    const Case before_open[] = {
        {[] { PSetDriver(1, 8); }, "PSetDriver: Ignoring function, state must be PHOP.\n"},
        {[] { POpenStruct(1); }, "POpenStruct: Ignoring function, state must be PHOP.\n"},
        {[] { PPowerwallSetLayout(2); },
         "PPowerwallSetLayout: Ignoring function, state must be PHOP.\n"},
        {[] { PSetDisplayUpdateState(1, 4, 0); },
         "PSetDisplayUpdateState: Ignoring function, state must be PHOP.\n"},
        {[] { PPolyline(0, nullptr, nullptr); },
         "PPolyline: Ignoring function, state must be STNOP or STOP.\n"},
        {[] { PSetElementPointer(0); },
         "PSetElementPointer: Ignoring function, state must be STOP.\n"},
    };
    for (const Case &c : before_open)
        EXPECT_EQ(captured(c.call), c.expected);

    rec::open_ruv();
    // PSetDisplayUpdateState is in both tables: once Ruv is open it gets past the first check and
    // asks for an open workstation instead. PSetActiveWorkstation prints nothing at all here.
    const Case after_open[] = {
        {[] { PUpdateWorkstation(1, 0); },
         "PUpdateWorkstation: Ignoring function, state must be WSOP.\n"},
        {[] { PSetDisplayUpdateState(1, 4, 0); },
         "PSetDisplayUpdateState: Ignoring function, state must be WSOP.\n"},
        {[] { PCloseStruct(); }, "PCloseStruct: Ignoring function, state must be STOP.\n"},
        {[] { PLabel(3); }, "PLabel: Ignoring function, state must be STNOP or STOP.\n"},
        {[] { POpenPhigs(nullptr, 0, nullptr); },
         "POpenPhigs: Ignoring function, state must be PHCL.\n"},
        {[] { PSetActiveWorkstation(3); }, ""},
    };
    for (const Case &c : after_open)
        EXPECT_EQ(captured(c.call), c.expected);
    EXPECT_EQ(ruv_struct_count(), 0);
}

TEST_F(RuvSystem, OpenWithNullRecordGivesDefaults)
{
    POpenPhigs(nullptr, 0, nullptr);
    EXPECT_EQ(ruv_system_state, RUV_PHOP);
    // Every record is set up at opening, before any workstation is opened: off-screen driver, that
    // driver's redraw as renderer, and marked closed.
    for (const RuvWorkstation &w : ruv_workstations) {
        EXPECT_EQ(w.driver_type, RUV_DRIVER_OFFSCREEN);
        EXPECT_EQ(w.controls, rec::controls(RUV_DRIVER_OFFSCREEN));
        EXPECT_EQ(w.renderer, rec::controls(RUV_DRIVER_OFFSCREEN)->redraw);
        EXPECT_EQ(w.closed, 1);
    }
    EXPECT_EQ(ruv_display_defaults.background, 0x00FFFFFFu);
    EXPECT_EQ(ruv_display_defaults.foreground, 0u);
    EXPECT_EQ(ruv_display_defaults.colors_given, 0);
    // Every workstation got white and black through the off-screen driver.
    auto bg = rec::lines("set_background");
    auto fg = rec::lines("set_foreground");
    // Fatal, since the lines below index into these lists.
    ASSERT_EQ(bg.size(), 26u);
    ASSERT_EQ(fg.size(), 26u);
    EXPECT_EQ(bg[0], "set_background 1 1 1 1");
    // The log uses workstation ids, which start at 1, so entry 25 belongs to workstation 26.
    EXPECT_EQ(fg[25], "set_foreground 26 0 0 0");
    // The shared colour table.
    EXPECT_FLOAT_EQ(ruv_color_table.blue[0], 1.0f);
    EXPECT_FLOAT_EQ(ruv_color_table.red[1], 1.0f);
    EXPECT_FLOAT_EQ(ruv_color_table.green[14], 0.647f);
    EXPECT_FLOAT_EQ(ruv_color_table.red[200], 0.0f);
    // All six drivers are in the table, nothing else.
    for (int t = 0; t < RUV_DRIVER_TABLES; t++) {
        // A driver's type number is its index in the table, which leaves gaps such as 5 that must
        // stay null.
        bool installed = t == 4 || t == 6 || t == 7 || t == 8 || t == 9 || t == 10;
        EXPECT_EQ(ruv_driver_tables[t] != nullptr, installed) << t;
    }
}

TEST_F(RuvSystem, OpenRecordFlags)
{
    RuvOpenRecord r{};
    r.flags = RUV_OPEN_COLORS | RUV_OPEN_COLORMAP | RUV_OPEN_BASE_PIXEL;
    // Red is in the lowest byte and blue in the third, so these two values turn into 1 0 0 and 0 0
    // 1 in the log.
    r.background = 0x000000FF;  // red
    r.foreground = 0x00FF0000;  // blue
    r.colormap = 77;
    r.base_pixel = 176;
    POpenPhigs(nullptr, 0, &r);
    EXPECT_EQ(ruv_display_defaults.colors_given, 1);
    // Entry 4 is workstation 5; any other entry would do as well to show that the given colours
    // replace white and black.
    EXPECT_EQ(rec::lines("set_background")[4], "set_background 5 1 0 0");
    EXPECT_EQ(rec::lines("set_foreground")[4], "set_foreground 5 0 0 1");
    unsigned long cmap = 0;
    int base = 0;
    PGetOpenColormap(&cmap, &base);
    EXPECT_EQ(cmap, 77ul);
    EXPECT_EQ(base, 176);
}

TEST_F(RuvSystem, SecondOpenIsRefusedAndReopenAfterClose)
{
    POpenPhigs(nullptr, 0, nullptr);
    // The stereo mode serves as a marker: it must survive the refused second open and be back at 0
    // after closing and reopening.
    PSetWorkstationStereoMode(4, 1);
    POpenWorkstation(4, nullptr, 8);
    testing::internal::CaptureStdout();
    POpenPhigs(nullptr, 0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "POpenPhigs: Ignoring function, state must be PHCL.\n");
    EXPECT_EQ(ruv_workstations[3].stereo_mode, 1);

    PClosePhigs();
    EXPECT_EQ(ruv_system_state, RUV_PHCL);
    POpenPhigs(nullptr, 0, nullptr);
    EXPECT_EQ(ruv_system_state, RUV_PHOP);
    EXPECT_EQ(ruv_workstations[3].stereo_mode, 0);
    // The records are new and closed, and the state says so.
    EXPECT_EQ(ruv_workstations[3].closed, 1);
    // Workstation 4 was never closed, so this shows that opening resets the workstation state
    // together with the records.
    EXPECT_EQ(ruv_ws_state, RUV_WSCL);
}

// Closing Ruv frees the store (calling user free functions) but leaves the
// workstations as they are.
int freed = 0;
// Ignores its argument, so it can be used with the null user data below.
void count_free(void *) { freed++; }

TEST_F(RuvSystem, CloseFreesStructuresButNotWorkstations)
{
    rec::open_ruv();
    POpenWorkstation(2, nullptr, 8);
    POpenStruct(5);
    PUserDefined(nullptr, count_free, nullptr);
    PCloseStruct();
    POpenStruct(6);
    PUserDefined(nullptr, count_free, nullptr);  // still open at PClosePhigs
    // Reset just before the close, so the count of 2 comes from that call alone: one element in
    // the closed structure 5 and one in the still open 6.
    freed = 0;
    rec::log.clear();
    PClosePhigs();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(ruv_struct_count(), 0);
    EXPECT_TRUE(rec::log.empty());  // no driver slot called
    EXPECT_EQ(ruv_workstations[1].closed, 0);
    // The workstation stays open across the close, while the structure state returns to closed
    // because the open structure no longer exists.
    EXPECT_EQ(ruv_ws_state, RUV_WSOP);
    // The open structure went with the store.
    EXPECT_EQ(ruv_struct_state, RUV_STCL);
}

TEST_F(RuvSystem, SetDriver)
{
    rec::open_ruv();
    // Type 6 is refused although a driver is installed under that number, so being in the table is
    // not enough. Identifiers run from 1 to 26, and 0 and 27 test both sides.
    testing::internal::CaptureStdout();
    PSetDriver(3, 6);
    PSetDriver(27, 4);
    PSetDriver(0, 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetDriver: Ignoring function, illegal workstation type.\n"
              "PSetDriver: Ignoring function, Illegal workstation identifier.\n"
              "PSetDriver: Ignoring function, Illegal workstation identifier.\n");
    EXPECT_TRUE(rec::log.empty());

    RuvRendererFn mine = [](int) { return 0; };
    POpenWorkstation(3, nullptr, 8);
    PSetWorkstationRenderer(3, mine);
    EXPECT_EQ(ruv_workstations[2].renderer, mine);
    // Changing the driver replaces the type, the control table and the renderer together, so the
    // renderer never belongs to a different driver than the controls.
    PSetDriver(3, 4);
    EXPECT_EQ(ruv_workstations[2].driver_type, 4);
    EXPECT_EQ(ruv_workstations[2].controls, rec::controls(4));
    EXPECT_EQ(ruv_workstations[2].renderer, rec::controls(4)->redraw);  // own renderer dropped
    EXPECT_EQ(rec::log.back(), "driver_changed 3");
}

TEST_F(RuvSystem, SetDriverWithoutInstalledDriver)
{
    // Must be replaced before Ruv is opened, so that opening finds no table for this driver.
    ruv_driver_installers[0].install = [] { return static_cast<RuvControlTable *>(nullptr); };
    POpenPhigs(nullptr, 0, nullptr);
    // Makes sure that entry 0 is the driver asked for below; otherwise the test would fail for an
    // unrelated reason.
    ASSERT_EQ(ruv_driver_installers[0].type, RUV_DRIVER_GLX);
    testing::internal::CaptureStdout();
    PSetDriver(1, RUV_DRIVER_GLX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetDriver: Ignoring function, error setting workstation driver.\n");
    // The failed change leaves the earlier driver in place.
    EXPECT_EQ(ruv_workstations[0].driver_type, RUV_DRIVER_OFFSCREEN);
}

// The choice of the default driver from the display's abilities and the
// driver resource.
TEST_F(RuvSystem, DriverChoiceTable)
{
    // Without a resource and with both abilities the choice is 9. "ogl" falls back from 9 to 7
    // without glx, and to 4 without colour as well. Names are case-sensitive: "x11" gives 4, but
    // "X11" gives 9 like no resource.
    struct Case {
        const char *resource;
        int glx, color, type;
    } cases[] = {
        {nullptr, 1, 1, 9},  {"sglpix", 1, 1, 9}, {"sglpix", 0, 1, 7}, {"sglpix", 0, 0, 4},
        {"x11", 1, 1, 4},    {"sgl", 1, 1, 7},    {"sgl", 0, 0, 4},    {"ogl", 0, 0, 4},
        {"ogl", 1, 1, 9},    {"ogl", 0, 1, 7},    {"glrx", 0, 0, 7},   {"glr", 1, 1, 7},
        {"glrx", 1, 0, 7},   {"OGL", 0, 0, 4},    {"X11", 1, 1, 9},    {"x11", 0, 0, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruv_driver_for(c.resource, c.glx, c.color), c.type)
            << (c.resource ? c.resource : "(none)") << " " << c.glx << c.color;
}

TEST_F(RuvSystem, ControlSlotsByNumber)
{
    RuvControlTable *t = rec::controls(RUV_DRIVER_OFFSCREEN);
    rec::open_ruv();
    EXPECT_EQ(ruv_control_slot(t, RUV_SLOT_REDRAW), reinterpret_cast<void *>(t->redraw));
    EXPECT_EQ(ruv_control_slot(t, RUV_SLOT_DEPTH_AT), reinterpret_cast<void *>(t->depth_at));
    // An unfilled slot number gives null and not a neighbouring function.
    EXPECT_EQ(ruv_control_slot(t, 9), nullptr);
    EXPECT_EQ(ruv_control_slot(t, 49), nullptr);
    EXPECT_EQ(ruv_control_slot(t, 50), nullptr);
    int filled = 0;
    for (int s = 0; s < RUV_CONTROL_SLOTS; s++)
        filled += ruv_control_slot(t, s) != nullptr;
    // The ranges add up as 9 + 3 + 1 + 3 + 4 + 10 = 30. Adding a driver slot means changing both
    // the number and the list.
    EXPECT_EQ(filled, 30);  // 0-8, 10-12, 15, 20-22, 24-27, 31-40
    for (int type = 0; type < RUV_ELEMENT_TYPES; type++)
        EXPECT_NE(rec::elements()->fn[type], nullptr) << type;
}

TEST_F(RuvSystem, PackedColours)
{
    EXPECT_EQ(ruv_pack_color(1, 0, 0), 0x0000FFu);
    EXPECT_EQ(ruv_pack_color(0, 1, 0), 0x00FF00u);
    EXPECT_EQ(ruv_pack_color(0, 0, 1), 0xFF0000u);
    // Components are scaled by 255 and cut off, not rounded: 0.999 gives 254.7 and so FE, 0.5
    // gives 127.5 and so 7F.
    EXPECT_EQ(ruv_pack_color(0.999, 0.5, 0), 0x007FFEu);
    float r, g, b;
    // Byte 80 is 128, so green comes back as 128 / 255 and not as exactly one half.
    ruv_unpack_color(0x00FF8000, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.0f);
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 1.0f);
}

}  // namespace
