// Workstations: opening and closing, geometry from the environment,
// posting order, the shared colour table, lights, the locator and the
// calls that forward to the driver's control slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "recording_driver.h"

namespace {

// The variables that supply default geometry and title. The process environment outlives a test,
// so the fixture clears them both before and after each one.
const char *const ENV[] = {"RUV_X", "RUV_Y", "RUV_NX", "RUV_NY", "RUV_TITLE"};

// Fixture that opens the library with a clean environment and checks results mainly through
// rec::log, the text lines that the recording driver adds for the calls reaching it. For drawing
// order, a test makes structures with labelled(), posts them and reads the order back with
// traversal(). Workstation identifiers start at 1, while ruv_workstations and the other
// per-workstation arrays start at 0, so workstation 2 is element 1.
class Workstation : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *e : ENV)
            unsetenv(e);
        rec::open_ruv();
    }
    void TearDown() override
    {
        for (const char *e : ENV)
            unsetenv(e);
        ruv_reset();
    }

    // Ids of the structures traversed on ws, in order.
    std::vector<int> traversal(int ws)
    {
        // Leaves just the output of this update in the log, so anything recorded earlier must be
        // checked before calling traversal().
        rec::log.clear();
        PUpdateWorkstation(ws, 1);
        std::vector<int> ids;
        // The prefix is 12 characters long, so "el 93 label 20" yields 20.
        for (const std::string &l : rec::lines("el 93 label "))
            ids.push_back(std::stoi(l.substr(12)));
        return ids;
    }

    // A structure whose first element is a label carrying its id.
    void labelled(int id)
    {
        POpenStruct(id);
        PLabel(id);
        PCloseStruct();
    }
};

TEST_F(Workstation, DefaultsWithoutEnvironment)
{
    ASSERT_EQ(POpenWorkstation(1, nullptr, 8), 0);
    int x, y, w, h;
    char title[64];
    PGetWorkstationAttr(1, &x, &y, &w, &h, title);
    // Without attributes or environment the position stays at -1, the value that also stands for
    // "not given" in PSetWorkstationAttr.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 900);
    EXPECT_STREQ(title, "RUV");
    EXPECT_EQ(ruv_ws_state, RUV_WSOP);
    // A null connection name appears as "-" in the log.
    EXPECT_EQ(rec::log.back(), "open 1 - 8");
}

TEST_F(Workstation, GeometryFromEnvironment)
{
    // Set after SetUp has already opened the library, so the values must be read when the
    // workstation is opened and not earlier.
    setenv("RUV_X", "10", 1);
    setenv("RUV_Y", "20", 1);
    setenv("RUV_NX", "640", 1);
    setenv("RUV_NY", "480", 1);
    setenv("RUV_TITLE", "Plots", 1);
    POpenWorkstation(2, nullptr, 8);
    const RuvWorkstation &w = ruv_workstations[1];
    EXPECT_EQ(w.x, 10);
    EXPECT_EQ(w.y, 20);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    EXPECT_STREQ(w.title, "Plots");

    // Given attributes win; -1 and an empty title fall back to the
    // environment pairwise.
    PSetWorkstationAttr(3, 5, -1, 300, 200, "");
    POpenWorkstation(3, "x.ps", 6);
    const RuvWorkstation &v = ruv_workstations[2];
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.width, 300);
    EXPECT_EQ(v.height, 200);
    EXPECT_STREQ(v.title, "Plots");
    EXPECT_EQ(rec::log.back(), "open 3 x.ps 6");

    setenv("RUV_NX", "wide", 1);  // not a number: the default
    POpenWorkstation(4, nullptr, 8);
    EXPECT_EQ(ruv_workstations[3].width, 900);
}

TEST_F(Workstation, TitleAndBannerAreCutAt40)
{
    std::string long_text(60, 'T');
    PSetWorkstationAttr(1, 0, 0, 10, 10, long_text.c_str());
    EXPECT_EQ(std::string(ruv_workstations[0].title), std::string(40, 'T'));
    PSetBanner(1, long_text.c_str());
    // Must hold the 40 characters kept and the terminating zero.
    char banner[43];
    wsl_get_banner(1, banner);
    EXPECT_EQ(std::string(banner), std::string(40, 'T'));
    // The comparison covers the call and the workstation number, 13 characters, and leaves the
    // text after them open.
    EXPECT_EQ(rec::log.back().substr(0, 13), "set_banner 1 ");
}

TEST_F(Workstation, OpenFailures)
{
    // Captures the messages of all five calls as one string, which also proves that the successful
    // first open prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(POpenWorkstation(5, nullptr, 1), 0);
    EXPECT_EQ(POpenWorkstation(5, nullptr, 8), -1);
    // Identifiers end at 26. The next two calls tell apart a type number that does not exist (12)
    // and one that exists but has no driver here (3).
    EXPECT_EQ(POpenWorkstation(27, nullptr, 8), -1);
    EXPECT_EQ(POpenWorkstation(6, nullptr, 12), -1);
    EXPECT_EQ(POpenWorkstation(6, nullptr, 3), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "POpenWorkstation: Ignoring function, the workstation is already open.\n"
              "POpenWorkstation: Ignoring function, maximum number of open workstations exceeded.\n"
              "POpenWorkstation: Ignoring function, illegal workstation type.\n"
              "POpenWorkstation: Ignoring function, workstation type not supported on this hardware platform.\n");
    EXPECT_EQ(ruv_workstations[4].driver_type, 9);  // type 1 is GLX
    // The workstation points at its driver's own control table, which is how later calls reach
    // that driver.
    EXPECT_EQ(ruv_workstations[4].controls, rec::controls(9));
}

TEST_F(Workstation, CloseLastGivesWSCL)
{
    POpenWorkstation(1, nullptr, 8);
    POpenWorkstation(2, nullptr, 8);
    PCloseWorkstation(1);
    // Workstation 2 is still open, so the state stays WSOP until the last one is closed.
    EXPECT_EQ(ruv_ws_state, RUV_WSOP);
    EXPECT_EQ(rec::log.back(), "close 1");
    testing::internal::CaptureStdout();
    // A valid identifier that is already closed and one out of range give different messages.
    // Closing 2 succeeds silently, and the update after it is refused by the state check because
    // no workstation is left open.
    PCloseWorkstation(1);
    PCloseWorkstation(30);
    PCloseWorkstation(2);
    PUpdateWorkstation(2, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PCloseWorkstation: Ignoring function, error closing workstation.\n"
              "PCloseWorkstation: Ignoring function, the workstation was not open.\n"
              "PUpdateWorkstation: Ignoring function, state must be WSOP.\n");
    EXPECT_EQ(ruv_ws_state, RUV_WSCL);
}

TEST_F(Workstation, PostingOrderByPriority)
{
    POpenWorkstation(1, nullptr, 8);
    for (int id : {10, 20, 30})
        labelled(id);
    // Lower priorities are traversed first and equal ones in posting order: 20 has priority 1,
    // then 10 and 30 share 3.
    PPostStruct(1, 10, 3);
    PPostStruct(1, 20, 1);
    PPostStruct(1, 30, 3);
    EXPECT_EQ(traversal(1), (std::vector<int>{20, 10, 30}));
    PPostStruct(1, 10, 3);  // moves behind its equals
    EXPECT_EQ(traversal(1), (std::vector<int>{20, 30, 10}));
    int posted = 0;
    // Counts the list itself, since posting 10 again must move its entry and not add a second one.
    for (RuvPostedStruct *p = ruv_workstations[0].posted; p; p = p->next)
        posted++;
    EXPECT_EQ(posted, 3);

    PUnpostStruct(1, 30);
    EXPECT_EQ(traversal(1), (std::vector<int>{20, 10}));
    PUnpostStruct(1, 99);  // not posted: nothing
    PUnpostAllStructs(1, 0);
    EXPECT_EQ(traversal(1), (std::vector<int>{}));
}

TEST_F(Workstation, PriorityClamping)
{
    POpenWorkstation(1, nullptr, 8);
    // Negative values become -1, values above 30 become 30, and the rest lose their fraction (2.7
    // is stored as 2). The sign has to be tested before the fraction is cut, or -0.5 would end up
    // as 0 and not -1.
    const struct {
        double given;
        int stored;
    } cases[] = {{-0.5, -1}, {-7, -1}, {30.9, 30}, {31, 30}, {1e9, 30}, {2.7, 2}, {0, 0}};
    int id = 1;
    for (const auto &c : cases) {
        PPostStruct(1, id, c.given);
        for (RuvPostedStruct *p = ruv_workstations[0].posted; p; p = p->next)
            if (p->id == id) {
                EXPECT_EQ(p->priority, c.stored) << c.given;
            }
        id++;
    }
    // Posting an unknown id adds it to the store, empty.
    EXPECT_NE(ruv_struct_find(3), nullptr);
    // Structure 3 was created by posting alone, so it exists but has no first element.
    EXPECT_EQ(ruv_struct_first(3), nullptr);
}

TEST_F(Workstation, PostingMessages)
{
    testing::internal::CaptureStdout();
    // Comes before the open on purpose, to reach the state check. After it, identifiers outside
    // the range (0 and 27) are reported as not open, whereas 2, which is valid but closed, fails
    // in the posting or unposting itself.
    PPostStruct(1, 1, 0);
    POpenWorkstation(1, nullptr, 8);
    PPostStruct(0, 1, 0);
    PPostStruct(2, 1, 0);
    PUnpostStruct(2, 1);
    PUnpostAllStructs(27, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PPostStruct: Ignoring function, state must be WSOP.\n"
              "PPostStruct: Ignoring function, the specified workstation is not open.\n"
              "PPostStruct: Ignoring function, error posting the structure.\n"
              "PUnpostStruct: Ignoring function, error unposting the structure.\n"
              "PUnpostAllStructs: Ignoring function, the specified workstation is not open.\n");
}

TEST_F(Workstation, ColourRepresentationKeepsBackgroundAndForeground)
{
    POpenWorkstation(1, nullptr, 8);
    // Entry 1 keeps its 1.0 in the shared table, yet the driver still receives the call with the
    // new colour.
    PSetColorRepresentation(1, 1, 0.5, 0.5, 0.5);
    EXPECT_FLOAT_EQ(ruv_color_table.red[1], 1.0f);
    EXPECT_EQ(rec::log.back(), "set_color_rep 1 1 0.5 0.5 0.5");
    PSetColorRepresentation(1, 2, 0.25, 0.5, 0.75);
    EXPECT_FLOAT_EQ(ruv_color_table.red[2], 0.25f);
    testing::internal::CaptureStdout();
    // The two calls sit just outside the valid indexes, 0 to 255.
    PSetColorRepresentation(1, -1, 0, 0, 0);
    PSetColorRepresentation(1, 256, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetColorRepresentation: Ignoring function, The color index value is less than zero.\n"
              "PSetColorRepresentation: Ignoring function, The color index value is too large.\n");
}

TEST_F(Workstation, ColourTable)
{
    POpenWorkstation(1, nullptr, 8);
    const float r[4] = {0.1f, 0.2f, 0.3f, 0.4f}, g[4] = {0, 0, 0, 0}, b[4] = {1, 1, 1, 1};
    // Entry start + i takes element i of the arrays. From start 0, elements 0 and 1 fall on the
    // reserved entries and are skipped, and r[2] lands in entry 2. The driver is still told the
    // full range of 4.
    PSetColorTable(1, 0, r, g, b, 4);
    EXPECT_FLOAT_EQ(ruv_color_table.red[0], 0.0f);   // entry 0 untouched
    EXPECT_FLOAT_EQ(ruv_color_table.red[1], 1.0f);   // entry 1 untouched
    EXPECT_FLOAT_EQ(ruv_color_table.red[2], 0.3f);
    EXPECT_FLOAT_EQ(ruv_color_table.red[3], 0.4f);
    EXPECT_EQ(rec::log.back(), "set_color_table 1 0 4");
    PSetColorTable(1, 100, r, g, b, 2);
    EXPECT_FLOAT_EQ(ruv_color_table.red[101], 0.2f);

    testing::internal::CaptureStdout();
    PSetColorTable(1, -1, r, g, b, 2);
    // Two entries from 255 would end at 255 + 2 - 1 = 256, one past the last.
    PSetColorTable(1, 255, r, g, b, 2);
    PSetColorTable(27, 3, r, g, b, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetColorTable: Ignoring function, The start index was less than zero.\n"
              "PSetColorTable: Ignoring function, The ending index was too large.\n"
              "PSetColorTable: Ignoring function, Error setting the color table.\n");

    float out_r[4] = {-1, -1, -1, -1}, out_g[4], out_b[4];
    int error = -1;
    // Also fills out_r[0] with 0.1, which the next inquiry relies on: entry 0 is skipped there, so
    // the old 0.1 must still be in place, whereas out_r[2] is overwritten with 0.3.
    PInquireColorTable(1, 100, 2, &error, out_r, out_g, out_b);
    EXPECT_EQ(error, 0);
    EXPECT_FLOAT_EQ(out_r[1], 0.2f);
    PInquireColorTable(1, 0, 3, &error, out_r, out_g, out_b);
    EXPECT_FLOAT_EQ(out_r[0], 0.1f);  // entries 0 and 1 are not copied
    EXPECT_FLOAT_EQ(out_r[2], 0.3f);
    // Seven entries from 250 end at 256, which is out of range and gives 49.
    PInquireColorTable(1, 250, 7, &error, out_r, out_g, out_b);
    EXPECT_EQ(error, 49);
    // After the close the same inquiry reports 3, the number that an unopened workstation gives
    // for the display state as well.
    PCloseWorkstation(1);
    PInquireColorTable(1, 0, 1, &error, out_r, out_g, out_b);
    EXPECT_EQ(error, 3);
}

TEST_F(Workstation, Lights)
{
    POpenWorkstation(1, nullptr, 8);
    const float color[3] = {1, 1, 0}, dir[3] = {0, 0, -1}, pos[3] = {1, 2, 3}, coef[2] = {1, 0};
    PSetLightSourceRep(1, 2, 2, 0, 1, color, dir, pos, coef, 1.0, 45.0);
    EXPECT_EQ(rec::log.back(), "set_light_rep 1 2 2 1 1");
    testing::internal::CaptureStdout();
    // Indexes 8 and -1 are both refused with the same message, before anything is stored.
    PSetLightSourceRep(1, 8, 2, 0, 0, color, dir, pos, coef, 1, 1);
    PSetLightSourceRep(1, -1, 2, 0, 0, color, dir, pos, coef, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetLightSourceRep: Ignoring function, Illegal light source index.\n"
              "PSetLightSourceRep: Ignoring function, Illegal light source index.\n");

    int error, type, mode, fixed;
    float c[3], d[3], p[3], k[2], e, s;
    PInquireLightSourceRep(1, 2, &error, &type, &mode, &fixed, c, d, p, k, &e, &s);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(fixed, 1);
    EXPECT_FLOAT_EQ(p[2], 3.0f);
    EXPECT_FLOAT_EQ(s, 45.0f);
    // The representation belongs to workstation 1, so asking for light 2 on workstation 2 gives
    // error 64.
    PInquireLightSourceRep(2, 2, &error, &type, &mode, &fixed, c, d, p, k, &e, &s);
    EXPECT_EQ(error, 64);
    RuvLightRep *l = light_table_find(1, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->color[1], 1.0f);
    EXPECT_EQ(light_table_find(1, 3), nullptr);
}

TEST_F(Workstation, ForwardedCalls)
{
    POpenWorkstation(4, nullptr, 8);
    // Drops the line written by the open, because the whole log is compared below and must hold
    // exactly one entry per forwarded call, in call order.
    rec::log.clear();
    PSetWorkstationStereoMode(4, 1);
    PSetWorkstationAspectMode(4, 0);
    PInvertImage(4);
    PSetBackground(4, 0, 0, 1);
    PSetForeground(4, 1, 1, 0);
    float r = 0, g = 0, b = 0;
    uint32_t packed = 0;
    PGetBackground(4, &r, &g, &b, &packed);
    // Null result pointers are allowed; the call still reaches the driver as "get_color 4 1".
    PGetForeground(4, nullptr, nullptr, nullptr, nullptr);
    // The 7 is the driver's own return value, handed back to the caller.
    EXPECT_EQ(PSaveWorkstationImage(4, "img", "tif", "b"), 7);
    int result = -1;
    PPrintWorkstationImage(4, "lp", "ps", "b", &result);
    PPutWorkstationImage(4, nullptr, 2, 3);
    PImmediateAnnotText(4, 1, 0, 0, "a", 1, 0.1, 0, 0);
    PImmediateAnnotText3(4, 1, 0, 0, 0, "b", 1, 0.1, 0, 0);
    PImmediateText(4, 2, 0, 0, "c", 1, 0.1, 0, 0);
    unsigned char *color = nullptr;
    void *depth = nullptr;
    EXPECT_EQ(PGetFrameZBuffer(4, &color, &depth), 1);
    EXPECT_NE(PInquireVisualInfo(4, nullptr, 0), nullptr);
    EXPECT_EQ(rec::log, (std::vector<std::string>{
                            "set_stereo 4 1", "set_aspect 4 0", "invert_image 4",
                            "set_background 4 0 0 1", "set_foreground 4 1 1 0",
                            "get_color 4 0", "get_color 4 1", "save_image 4 img tif",
                            "print_image 4 lp ps", "put_image 4 2 3",
                            "immediate_annot_text 4 1 a", "immediate_annot_text3 4 1 b",
                            "immediate_text 4 2 c", "get_frame_zbuffer 4",
                            "inquire_visual_info 0"}));
    EXPECT_FLOAT_EQ(g, 0.25f);
    EXPECT_EQ(packed, 0x102030u);
    // Colours are packed with red in the lowest byte and blue in the third: (0, 0, 1) becomes
    // 0xFF0000, and (1, 1, 0) becomes 0x00FFFF.
    EXPECT_EQ(ruv_display_defaults.background, 0xFF0000u);
    EXPECT_EQ(ruv_display_defaults.foreground, 0x00FFFFu);
    EXPECT_EQ(ruv_display_defaults.colors_given, 1);

    int error = -1, mode = -1;
    PInquireWorkstationStereoMode(4, &error, &mode);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mode, 1);
    // Identifiers above 26 give error 25 here instead of a printed message.
    PInquireWorkstationAspectMode(30, &error, &mode);
    EXPECT_EQ(error, 25);
    EXPECT_EQ(PIsHardwareAccelerated(), -1);

    // Identifiers out of range reach no driver.
    rec::log.clear();
    testing::internal::CaptureStdout();
    PSetBackground(0, 1, 1, 1);
    PInvertImage(27);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetBackground: Ignoring function, Illegal workstation identifier.\n"
              "PInvertImage: Ignoring function, Illegal workstation identifier.\n");
    EXPECT_TRUE(rec::log.empty());
}

TEST_F(Workstation, DisplayUpdateState)
{
    int error = -1, deferral = -1, modification = -1, empty = -1;
    // Error 3 while the workstation is closed; once it is open the same call reports fixed values
    // for deferral, modification and emptiness.
    PInquireDisplayUpdateState(1, &error, &deferral, &modification, &empty);
    EXPECT_EQ(error, 3);
    POpenWorkstation(1, nullptr, 8);
    PInquireDisplayUpdateState(1, &error, &deferral, &modification, &empty);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(deferral, 4);
    EXPECT_EQ(modification, 1);
    EXPECT_EQ(empty, 0);
}

TEST_F(Workstation, DepthBufferValue)
{
    POpenWorkstation(1, nullptr, 8);
    PSetWorkstationAttr(1, 0, 0, 200, 100, "t");
    double depth = 0;
    // Fractions of the window become pixels: 0.5 * 200 = 100 and 0.25 * 100 = 25.
    PGetZBufferValue(1, 0.5, 0.25, &depth);
    EXPECT_EQ(depth, 0.5);
    EXPECT_EQ(rec::log.back(), "depth_at 1 100 25");
    // 1.0 would give column 200 and row 100, one past the end, so both are held at the last pixel,
    // 199 and 99.
    PGetZBufferValue(1, 1.0, 1.0, &depth);  // stays inside the buffer
    EXPECT_EQ(rec::log.back(), "depth_at 1 199 99");
    // Empties the slot in the driver's table, so no driver can answer and the result is 1.0. Keep
    // this step last, as later reads would no longer be logged.
    rec::controls(RUV_DRIVER_OFFSCREEN)->depth_at = nullptr;
    PGetZBufferValue(1, 0.5, 0.5, &depth);
    EXPECT_EQ(depth, 1.0);
}

TEST_F(Workstation, DepthCueIsPerWorkstation)
{
    EXPECT_EQ(ruv_depth_cue.type, 0);
    EXPECT_EQ(ruv_depth_cue.equation, 2);
    EXPECT_FLOAT_EQ(ruv_depth_cue.start, 0.3f);
    EXPECT_FLOAT_EQ(ruv_depth_cue.end, 0.7f);
    EXPECT_FLOAT_EQ(ruv_depth_cue.density, 3.0f);
    // The type is kept once for the whole library although a workstation is named; the suppress
    // flags alone are kept per workstation.
    PSetDepthCueType(1, 2);
    PSetDepthCueDensity(1, 1.5f);
    PDisableWorkstationDepthCue(3);
    // Disabling workstation 3 must set element 2 and leave the other 25 flags at 0.
    for (int ws = 1; ws <= 26; ws++)
        EXPECT_EQ(ruv_depth_cue.suppress[ws - 1], ws == 3 ? 1 : 0);
    PEnableWorkstationDepthCue(3);
    EXPECT_EQ(ruv_depth_cue.suppress[2], 0);
    EXPECT_EQ(ruv_depth_cue.type, 2);
    PSetDitherMode(1, 1);
    EXPECT_EQ(ruv_dither_mode, 1);
}

TEST_F(Workstation, Locator)
{
    testing::internal::CaptureStdout();
    // Called before any open: the valid identifier 1 fails in the initialisation, while 40 is
    // rejected as not open.
    PInitLocator(1, 1, 2, 0.5, 0.5, 0, 0, 1, 0, 1, nullptr, 7);
    PInitLocator(40, 1, 2, 0.5, 0.5, 0, 0, 1, 0, 1, nullptr, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PInitLocator: Ignoring function, error initializing locator.\n"
              "PInitLocator: Ignoring function, the workstation was not open.\n");
    POpenWorkstation(1, nullptr, 8);
    PInitLocator(1, 1, 2, 0.5, 0.25, 3, 0, 1, 0, 1, nullptr, 7);
    PSetLocatorMode(1, 1, 2, 1);
    int status = 0, view = -1;
    float x = 0, y = 0;
    // The view comes from PInitLocator, but the position is the driver's answer, 0.75 for y.
    PRequestLocator(1, 1, &status, &view, &x, &y);
    EXPECT_EQ(view, 2);
    EXPECT_EQ(status, 1);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_EQ(rec::log.back(), "request_locator 1");
    int echo_type = -1, data = 0, mode = 0, echo = 0;
    float area[4];
    // Reads the stored state again: y is still the 0.25 given at initialisation, so a request does
    // not overwrite it. The mode 2 and echo 1 come from PSetLocatorMode.
    wsl_get_locator(1, nullptr, &x, &y, &echo_type, area, &data, &mode, &echo);
    EXPECT_EQ(echo_type, 0);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(echo, 1);
}

TEST_F(Workstation, ColourApproximation)
{
    // Bits kept are 3, 3 and 2, with shifts 5, 2 and 0: red sits above the 3 + 2 bits of green and
    // blue, and the total is 8. While the settings are tied to the pixel format they go into
    // ruv_pixel_packing.
    PSetColorApprox(2, 1, 3, 3, 2, 5, 2, 0);
    EXPECT_EQ(ruv_pixel_packing.format, 2);
    EXPECT_EQ(ruv_pixel_packing.keep[0], 3);
    EXPECT_EQ(ruv_pixel_packing.shift[0], 5);
    int v[7];
    PGetColorApprox(2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    EXPECT_EQ(v[0], 0);  // tied to the pixel format: type 0
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[4], 5);
    // Has to come before the second PSetColorApprox, since a depth of 8 is what unties the
    // settings from the pixel format.
    PSetDepth(2, 8, 1);
    // Now the values are kept as multipliers: blue runs 0..3, so green steps by 4, and green runs
    // 0..7, so red steps by 4 * 8 = 32. The packing keeps its earlier shift of 5.
    PSetColorApprox(2, 1, 7, 7, 3, 32, 4, 1);
    PGetColorApprox(2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[4], 32);
    EXPECT_EQ(ruv_pixel_packing.shift[0], 5);  // not tied any more
    int depth = 0, depth2 = 0;
    PGetDepth(2, &depth, &depth2);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(depth2, 1);
}

}  // namespace
