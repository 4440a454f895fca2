// The file selection window driven by its widgets: listing with a filter,
// Path with "~" and "..", Select, Remove, the Check button on a file of
// numbered directories (written by our Brek writer), OK and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "gui/shell/browse.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/file_select.h"
#include "gui/shell/open_files.h"
#include "gui/shell/preferences.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

// Names are read in the character set of the locale: these tests run in
// the plain C one, whatever the caller's, which reads UTF-8.
const int c_locale = setenv("LC_ALL", "C", 1);

using Strings = std::vector<std::string>;

Strings items(const char *list_name) {
    Strings out;
    Widget list = find(list_name);
    if (!list) return out;
    XmStringTable table = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &table, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        XmStringGetLtoR(table[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
        out.push_back(text ? text : "");
        XtFree(text);
    }
    return out;
}

void select_positions(const char *list_name, const Strings &wanted) {
    Widget list = find(list_name);
    XmListDeselectAllItems(list);
    // Selection by program adds to the selection only under this policy.
    unsigned char policy = 0;
    XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    Strings all = items(list_name);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (const std::string &w : wanted)
            if (all[i] == w) XmListSelectPos(list, static_cast<int>(i) + 1, False);
    XtVaSetValues(list, XmNselectionPolicy, policy, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    XtCallCallbacks(list, XmNextendedSelectionCallback, &cb);
}

void type_into(const char *field, const std::string &text) {
    Widget w = find(field);
    XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

std::string field(const char *name) {
    char *t = XmTextFieldGetString(find(name));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

bool sensitive(const char *name) { return XtIsSensitive(find(name)) == True; }

void write_states(const std::string &path, int states, bool with_mesh) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "states", DB_HXF);
    ASSERT_NE(f, nullptr);
    float x[2] = {0, 1};
    const void *coords[2] = {x, x};
    int dims[2] = {2, 2};
    char name[16];
    for (int s = 0; s < states; ++s) {
        std::snprintf(name, sizeof name, "state%02d", s);
        ASSERT_EQ(DBMkDir(f, name), 0);
    }
    if (with_mesh) {
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    }
    DBClose(f);
}

class FileWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DBSetErrorLevel(DB_REPORT_NONE, nullptr);
        static bool made = false;
        if (!made) {
            fileInit(top, nullptr);
            made = true;
        }
    }
    void SetUp() override {
        dir = make_temp_dir();
        mkdir((dir + "/sub").c_str(), 0755);
        for (const char *f : {"plot2", "plot10", "plot1", "notes.txt", "a.brk"}) write_file(dir + "/" + f, "");
        pref_numeric_sort = 1;
        selection_list().clear();
        fileUpdateSelectedList();
        fileShow();
        type_into("fileFilterText", "");
        type_into("filePathText", dir);
        gui_calls().clear();
    }
    void TearDown() override {
        forget_browse_file(dir.c_str(), "states.brk");
        forget_browse_file(dir.c_str(), "mixed.brk");
        selection_list().clear();
        fileApply();
        clear_open_files();
        pref_numeric_sort = 0;
        remove_tree(dir);
    }
    std::string dir;
};

TEST_F(FileWindow, ListsFilterAndPath) {
    EXPECT_EQ(items("fileDirectoriesList"), (Strings{"./ (current directory)", "../ (go up 1 directory level)", "sub"}));
    EXPECT_EQ(items("fileFilesList"), (Strings{"a.brk", "notes.txt", "plot1", "plot2", "plot10"}));
    type_into("fileFilterText", "plot? *.brk");
    EXPECT_EQ(items("fileFilesList"), (Strings{"a.brk", "plot1", "plot2"}));
    // A path with ".." shows the resolved directory; one naming no
    // directory changes nothing.
    type_into("filePathText", dir + "/sub/..");
    EXPECT_EQ(field("filePathText"), dir);
    type_into("filePathText", dir + "/nosuch");
    EXPECT_EQ(items("fileFilesList"), (Strings{"a.brk", "plot1", "plot2"}));
    // A double click on a directory enters it; "../" comes back.
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_DEFAULT_ACTION;
    cb.item_position = 3;
    XtCallCallbacks(find("fileDirectoriesList"), XmNdefaultActionCallback, &cb);
    EXPECT_EQ(field("filePathText"), dir + "/sub");
    EXPECT_TRUE(items("fileFilesList").empty());
    EXPECT_FALSE(sensitive("fileSelectAllButton"));
    cb.item_position = 2;
    XtCallCallbacks(find("fileDirectoriesList"), XmNdefaultActionCallback, &cb);
    // The path text that does not name the current directory as it stands
    // becomes that directory.
    EXPECT_EQ(field("filePathText"), dir);
    EXPECT_EQ(items("fileFilesList").size(), 3u);
}

// Names that are not ASCII show as the user's character set writes them
// (UTF-8), in the bytes of the lists' ISO 8859-1 font; what the font
// cannot show (another script, a byte that is no UTF-8, a control
// character) shows as '?', one per character.  The files are still used
// by their own names.
TEST_F(FileWindow, NamesShowAsTheUsersCharacterSetWritesThem) {
    const std::string accented = "\xc3\xbc" "n" "\xc3\xaf" "c" "\xc3\xb8" "d" "\xc3\xa9" ".brek";
    const std::string shown = "\xfc" "n" "\xef" "c" "\xf8" "d" "\xe9" ".brek";  // ISO 8859-1
    for (const std::string &name : {accented, std::string("\xe4\xb8\xad\xe6\x96\x87.brek"),
                                    std::string("bad\xff.brek"), std::string("tab\tname")})
        write_file(dir + "/" + name, "");
    type_into("fileFilterText", "*.brek tab*");
    EXPECT_EQ(items("fileFilesList"),
              (Strings{"bad?.brek", "tab?name", shown, "??.brek"}));
    select_positions("fileFilesList", {shown});
    activate("fileSelectButton");
    EXPECT_EQ(items("fileSelectedList"), (Strings{shown}));
    activate("fileOKButton");
    ASSERT_EQ(open_file_count(), 1);
    EXPECT_EQ(open_files[0].name, accented);
    EXPECT_EQ(items("mainSelectedFileList"), (Strings{"0: " + shown}));
}

TEST_F(FileWindow, SelectRemoveOkAndCancel) {
    EXPECT_FALSE(sensitive("fileSelectButton"));
    select_positions("fileFilesList", {"plot10", "plot2"});
    EXPECT_TRUE(sensitive("fileSelectButton"));
    activate("fileSelectButton");
    EXPECT_FALSE(sensitive("fileSelectButton"));
    select_positions("fileFilesList", {"plot2", "plot1"});
    activate("fileSelectButton");
    // Added twice, kept once; in numeric order.
    EXPECT_EQ(items("fileSelectedList"), (Strings{"plot1", "plot2", "plot10"}));
    EXPECT_TRUE(sensitive("fileRemoveAllButton"));
    EXPECT_FALSE(sensitive("fileRemoveButton"));
    select_positions("fileSelectedList", {"plot2"});
    EXPECT_TRUE(sensitive("fileRemoveButton"));
    EXPECT_TRUE(sensitive("fileCheckDirButton"));
    activate("fileRemoveButton");
    EXPECT_EQ(items("fileSelectedList"), (Strings{"plot1", "plot10"}));
    EXPECT_FALSE(sensitive("fileRemoveButton"));
    activate("fileOKButton");
    ASSERT_EQ(open_file_count(), 2);
    EXPECT_STREQ(open_files[1].name, "plot10");
    EXPECT_EQ(file_window_shown(), 1);
    activate("fileRemoveAllButton");
    EXPECT_TRUE(items("fileSelectedList").empty());
    EXPECT_FALSE(sensitive("fileRemoveAllButton"));
    activate("fileCancelButton");
    // Cancel does not apply.
    EXPECT_EQ(open_file_count(), 2);
    EXPECT_EQ(file_window_shown(), 0);
}

// Entries whose names begin with '.' are never listed, directories or
// files, whatever the filter asks for.
TEST_F(FileWindow, DotEntriesAreNotListed) {
    mkdir((dir + "/.cache").c_str(), 0755);
    mkdir((dir + "/.state00").c_str(), 0755);
    write_file(dir + "/.plot3", "");
    write_file(dir + "/.brk", "");
    struct Case {
        const char *filter;
        Strings files;
    } cases[] = {
        {"", {"a.brk", "notes.txt", "plot1", "plot2", "plot10"}},
        {".*", {}},
        {"*plot?", {"plot1", "plot2"}},
        {"*.brk", {"a.brk"}},
    };
    for (const Case &c : cases) {
        type_into("fileFilterText", c.filter);
        EXPECT_EQ(items("fileFilesList"), c.files) << "filter \"" << c.filter << "\"";
        EXPECT_EQ(items("fileDirectoriesList"),
                  (Strings{"./ (current directory)", "../ (go up 1 directory level)", "sub"}))
            << "filter \"" << c.filter << "\"";
    }
    // Select All takes what is listed, so no dot file reaches the selection.
    type_into("fileFilterText", "");
    activate("fileSelectAllButton");
    EXPECT_EQ(items("fileSelectedList"), (Strings{"a.brk", "notes.txt", "plot1", "plot2", "plot10"}));
}

// Applying a changed "File sorting" preference orders the Files list, the
// selection list and the open-files table anew at once, without OK.
TEST_F(FileWindow, FileSortPreferenceReordersAtOnce) {
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    redirect_commands(stream, 0);
    preferences_reset();  // alphabetic
    fileRefreshLists();
    activate("fileSelectAllButton");
    fileApply();
    const Strings alphabetic = {"a.brk", "notes.txt", "plot1", "plot10", "plot2"};
    const Strings numeric = {"a.brk", "notes.txt", "plot1", "plot2", "plot10"};
    auto open_names = [] {
        Strings out;
        for (int i = 0; i < open_file_count(); ++i) out.push_back(open_files[static_cast<std::size_t>(i)].name);
        return out;
    };
    ASSERT_EQ(items("fileFilesList"), alphabetic);
    ASSERT_EQ(open_names(), alphabetic);

    preferencesShow();
    struct Step {
        const char *button;
        Strings order;
    } steps[] = {{"preferencesFileSortNumericToggleButton", numeric},
                 {"preferencesFileSortAlphabeticToggleButton", alphabetic}};
    Strings shown = alphabetic;
    for (const Step &s : steps) {
        XmToggleButtonSetState(find(s.button), True, True);
        EXPECT_EQ(items("fileFilesList"), shown) << "nothing changes before Apply";
        activate("preferencesApplyButton");
        EXPECT_EQ(items("fileFilesList"), s.order) << s.button;
        EXPECT_EQ(items("fileSelectedList"), s.order) << s.button;
        EXPECT_EQ(open_names(), s.order) << s.button;
        shown = s.order;
    }
    activate("preferencesDismissButton");
    preferences_reset();
    redirect_commands(nullptr, 1);
    std::fclose(stream);
    std::free(buffer);
}

// A file whose root holds only numbered directories is replaced by one
// entry per directory; a file with other objects stays beside them.
TEST_F(FileWindow, CheckSplitsNumberedDirectories) {
    write_states(dir + "/states.brk", 13, false);
    write_states(dir + "/mixed.brk", 2, true);
    fileAddSelected(dir, {"mixed.brk", "plot1", "states.brk"});
    fileUpdateSelectedList();
    select_positions("fileSelectedList", {"states.brk", "mixed.brk"});
    activate("fileCheckDirButton");
    Strings got = items("fileSelectedList");
    Strings expected = {"mixed.brk", "mixed.brk/state00", "mixed.brk/state01", "plot1"};
    char name[32];
    for (int s = 0; s <= 12; ++s) {
        std::snprintf(name, sizeof name, "states.brk/state%02d", s);
        expected.push_back(name);
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(sensitive("fileRemoveButton"));
    EXPECT_FALSE(sensitive("fileCheckDirButton"));
}

// The settings section: the filter as typed, and the path "cwd" while the
// preference to save the working directory is on.
TEST_F(FileWindow, SettingsSection) {
    type_into("fileFilterText", "*.brk plot?");
    fileWriteConfig();
    Strings keys;
    for (ConfigEntry *e = config_find_section("file"); e; e = e->next)
        if (std::string(e->key) == "filter" || std::string(e->key) == "path")
            keys.push_back(std::string(e->key) + "=" + e->value);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Strings{"filter=*.brk plot?", "path=cwd"}));
}

}  // namespace
