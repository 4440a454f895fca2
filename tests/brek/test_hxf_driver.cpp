// The HXF driver's files: create targets, the file information text,
// directories and their shortcuts, the table of contents of every kind,
// type inquiries, and what it refuses.

#include "hxf_fixture.h"

#include <cstring>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The tests drive the HXF driver both through the public DB calls and through its db_hxf_
// functions directly. Most write a small file, many close and reopen it so that the answers come
// from what was stored, and then compare values and exact report texts. Reports pile up in
// reports() until cleared, so a test that compares the whole list needs it empty before the call
// it examines. The helper below prepares the state that the tests about keeping and dropping the
// table of contents start from.
class HxfDriverTest : public HxfFileTest {
protected:
    // A new file whose current directory is its new subdirectory d1, with
    // the table of contents of d1 built.
    DBfile *in_d1()
    {
        // The order matters: the table describes the current directory and is dropped by a move to
        // another one, so it is built last, once d1 has been entered.
        DBfile *f = create();
        DBMkDir(f, "d1");
        DBSetDir(f, "d1");
        EXPECT_NE(DBGetToc(f), nullptr);
        return f;
    }
};

// Copies the names into strings so that lists compare by content and not by pointer. With n of 0
// the list is not touched, so a null list gives an empty vector.
std::vector<std::string> names_of(char **list, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back(list[i]);
    return v;
}

// DBGetDir is given no buffer length, so the buffer has to hold DB_PATH_MAX characters, the bound
// that GetDirNeverOverrunsTheBuffer checks.
std::string cwd_of(DBfile *f)
{
    char buf[DB_PATH_MAX];
    EXPECT_EQ(DBGetDir(f, buf), 0);
    return buf;
}

// Each target number selects a pair of data standard and alignment. The pair is checked on a
// reopened file, so it must have been stored and not merely set on the handle that created it.
TEST_F(HxfDriverTest, CreateTargetsChooseTheStoredStandard)
{
    const struct {
        int target;
        format_standard *std;
        format_alignment *align;
    } cases[] = {
        {0, &HX_STD_HOST, &HX_ALIGN_HOST}, {10, &HX_STD_S2, &HX_ALIGN_A4},
        {11, &HX_STD_S2, &HX_ALIGN_A2},    {12, &HX_STD_S2, &HX_ALIGN_A3},
        {13, &HX_STD_S2, &HX_ALIGN_A1},    {14, &HX_STD_S6, &HX_ALIGN_A6},
    };
    for (const auto &c : cases) {
        std::string name = path("target" + std::to_string(c.target));
        DBfile *f = DBCreate(name.c_str(), DB_CLOBBER, c.target, nullptr, DB_HXF);
        ASSERT_NE(f, nullptr) << c.target;
        // Both values are exact in binary floating point, so they can be compared for equality
        // even when the stored format differs from the host's.
        double v[2] = {1.25, -2};
        int dims[1] = {2};
        ASSERT_EQ(DBWrite(f, "v", v, dims, 1, DB_DOUBLE), 0);
        DBClose(f);
        // DB_UNKNOWN leaves the choice of driver to the library; the type check below shows that
        // the file was recognised as HXF.
        f = DBOpen(name.c_str(), DB_UNKNOWN, DB_READ);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, DB_HXF);
        HXFfile *h = db_hxf_file(f);
        EXPECT_EQ(_HX_COMPARE_STD(h->std, c.std, h->align, c.align), 1) << c.target;
        // Targets 10 to 13 share HX_STD_S2 and differ only in alignment, so the alignment is also
        // compared byte for byte.
        EXPECT_EQ(memcmp(h->align, c.align, sizeof *c.align), 0) << c.target;
        double back[2] = {0, 0};
        EXPECT_EQ(DBReadVar(f, "v", back), 0);
        EXPECT_EQ(back[0], 1.25);
        EXPECT_EQ(back[1], -2);
        DBClose(f);
    }
    EXPECT_TRUE(reports().empty());
    // 5 is not among the accepted targets. The check before it shows that no report was waiting,
    // so the single report below belongs to this refusal.
    EXPECT_EQ(DBCreate(path("t5").c_str(), DB_CLOBBER, 5, nullptr, DB_HXF), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_create: Invalid argument: target"});
}

// The text "abc" has three characters but a stored length of 4, because its zero byte is written
// too; that lets the value read back serve directly as a C string. A file created without a text
// has no _fileinfo variable at all.
TEST_F(HxfDriverTest, FileInformationIsStoredWithItsZeroByte)
{
    DBfile *f = reopen(create("t.brek", "abc"));
    EXPECT_EQ(DBGetVarType(f, "_fileinfo"), DB_CHAR);
    EXPECT_EQ(DBGetVarLength(f, "_fileinfo"), 4);
    char *info = static_cast<char *>(DBGetVar(f, "_fileinfo"));
    EXPECT_STREQ(info, "abc");
    free(info);
    DBClose(f);
    DBfile *bare = reopen(create("bare.brek"));
    EXPECT_EQ(DBInqVarExists(bare, "_fileinfo"), 0);
    DBClose(bare);
}

// The steps form one walk, each starting where the one before it ended, so their order cannot be
// changed freely. From /top, for example, "../d1/./d2" climbs to the root and descends again, and
// the directory is then told as /d1/d2, without the dots.
TEST_F(HxfDriverTest, DirectoriesAndTheirShortcuts)
{
    DBfile *f = create();
    EXPECT_EQ(cwd_of(f), "/");
    EXPECT_EQ(DBMkDir(f, "d1"), 0);
    EXPECT_EQ(DBMkDir(f, "d1/d2"), 0);
    EXPECT_EQ(DBMkDir(f, "/top"), 0);
    const struct {
        const char *path, *cwd;
    } steps[] = {
        {"d1", "/d1"},    {"d2", "/d1/d2"}, {"..", "/d1"},   {"/", "/"},
        {"d1/d2", "/d1/d2"}, {"../..", "/"},  {"/d1/d2", "/d1/d2"}, {"/top", "/top"},
        {"../d1/./d2", "/d1/d2"}, {".", "/d1/d2"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(DBSetDir(f, s.path), 0) << s.path;
        EXPECT_EQ(cwd_of(f), s.cwd) << s.path;
    }
    EXPECT_TRUE(reports().empty());
    DBClose(f);
}

// An unchanged pointer shows that the table was kept and not rebuilt. Only "." and the exact
// current path keep it here; "../d1" arrives at the same directory but still drops the table.
TEST_F(HxfDriverTest, TheTableOfContentsIsKeptByDotAndTheExactCurrentName)
{
    DBfile *f = in_d1();
    DBtoc *toc = f->toc;
    EXPECT_EQ(DBSetDir(f, "."), 0);
    EXPECT_EQ(f->toc, toc);
    EXPECT_EQ(DBSetDir(f, "/d1"), 0);
    EXPECT_EQ(f->toc, toc);
    EXPECT_EQ(DBSetDir(f, "../d1"), 0);  // the same directory by another name
    EXPECT_EQ(f->toc, nullptr);
    // Making a directory builds no table; that is left to the next DBGetToc.
    EXPECT_EQ(DBMkDir(f, "sub"), 0);
    EXPECT_EQ(f->toc, nullptr);
    DBClose(f);
}

// A move that fails must change nothing: the current directory and the table, down to its address,
// stay as they were. The report joins the driver's own words with the message of the HX_CD call
// beneath it.
TEST_F(HxfDriverTest, AFailedChangeKeepsDirectoryAndTable)
{
    DBfile *f = in_d1();
    DBtoc *toc = f->toc;
    EXPECT_EQ(db_hxf_SetDir(f, "nosuch"), -1);
    EXPECT_EQ(cwd_of(f), "/d1");
    EXPECT_EQ(f->toc, toc);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "db_hxf_SetDir: Not a directory: \"nosuch\" ***ERROR: DIRECTORY "
                            "nosuch NOT FOUND - HX_CD***");
    DBClose(f);
}

// The two refusals come from different layers. The hyphen in "a-b" is caught by the name check of
// DBMkDir, while the second d1 passes that check and fails in HX_mkdir, so the first report names
// DBMkDir and the last one db_hxf_MkDir.
TEST_F(HxfDriverTest, MkDirRefusesBadNamesAndExistingDirectories)
{
    DBfile *f = create();
    // Whatever the name check writes to stderr is captured and dropped; the test judges only the
    // collected reports.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DBMkDir(f, "a-b"), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(DBMkDir(f, "d1"), 0);
    EXPECT_EQ(DBMkDir(f, "d1"), -1);
    EXPECT_EQ(reports().back(), "db_hxf_MkDir: Low-level function call failed: HX_mkdir");
    EXPECT_EQ(reports().front(),
              "DBMkDir: Invalid variable name - only alphanumeric and `_': directory name");
    DBClose(f);
}

// Three nested names of 100 letters, each with its slash, make a path of 3 * 101 = 303 characters,
// which the driver must refuse as too long. On refusal the buffer holds an empty string and not a
// path cut short.
TEST_F(HxfDriverTest, GetDirNeverOverrunsTheBuffer)
{
    DBfile *f = create();
    std::string deep;
    for (int i = 0; i < 3; i++) {
        std::string part = std::string(100, static_cast<char>('a' + i));
        deep += "/" + part;
        ASSERT_EQ(DBMkDir(f, deep.c_str()), 0);
    }
    ASSERT_EQ(DBSetDir(f, deep.c_str()), 0);
    // The buffer is 16 bytes longer than the driver may use and filled with 'x', so a write past
    // DB_PATH_MAX shows as a changed byte in the loop below.
    char buf[DB_PATH_MAX + 16];
    memset(buf, 'x', sizeof buf);
    reports().clear();
    EXPECT_EQ(db_hxf_GetDir(f, buf), -1);
    EXPECT_EQ(buf[0], '\0');
    for (size_t i = DB_PATH_MAX; i < sizeof buf; i++)
        ASSERT_EQ(buf[i], 'x');
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_GetDir: Invalid argument: path too long"});
    EXPECT_EQ(db_hxf_GetDir(f, nullptr), -1);
    DBClose(f);
}

// Several stored type names can feed one list: three of them count as quad meshes and two as
// multi-block meshes. Types without a list of their own, here facelist, zonelist and my-own-kind,
// go to obj_names. The lists come back in alphabetical order, as qm_rect was written first and is
// expected last.
TEST_F(HxfDriverTest, TheTableOfContentsNamesEveryKind)
{
    DBfile *f = create();
    const struct {
        const char *name, *type;
    } objects[] = {
        {"qm_rect", "quadmesh-rect"}, {"qm_curv", "quadmesh-curv"}, {"qm", "quadmesh"},
        {"qv", "quadvar"},            {"um", "ucdmesh"},            {"uv", "ucdvar"},
        {"mm", "multiblockmesh"},     {"mm_old", "multimesh"},      {"mv", "multiblockvar"},
        {"mmat", "multiblockmat"},    {"mms", "multimatspecies"},   {"mat", "material"},
        {"ms", "matspecies"},         {"cv", "curve"},              {"pm", "pointmesh"},
        {"pv", "pointvar"},           {"ca", "compoundarray"},      {"fl", "facelist"},
        {"zl", "zonelist"},           {"other", "my-own-kind"},
    };
    for (const auto &o : objects)
        put_object(f, o.name, o.type);
    DBMkDir(f, "d1");
    DBMkDir(f, "d2");
    double x = 1;
    int one[1] = {1};
    DBWrite(f, "plain", &x, one, 1, DB_DOUBLE);
    // The inner directory is made from the root, whose list must still show only d1 and d2; it has
    // to appear once d1 is entered.
    DBMkDir(f, "d1/inner");

    f = reopen(f);
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    using V = std::vector<std::string>;
    EXPECT_EQ(names_of(toc->qmesh_names, toc->nqmesh), (V{"qm", "qm_curv", "qm_rect"}));
    EXPECT_EQ(names_of(toc->qvar_names, toc->nqvar), V{"qv"});
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh), V{"um"});
    EXPECT_EQ(names_of(toc->ucdvar_names, toc->nucdvar), V{"uv"});
    EXPECT_EQ(names_of(toc->multimesh_names, toc->nmultimesh), (V{"mm", "mm_old"}));
    EXPECT_EQ(names_of(toc->multivar_names, toc->nmultivar), V{"mv"});
    EXPECT_EQ(names_of(toc->multimat_names, toc->nmultimat), V{"mmat"});
    EXPECT_EQ(names_of(toc->multimatspecies_names, toc->nmultimatspecies), V{"mms"});
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), V{"mat"});
    EXPECT_EQ(names_of(toc->matspecies_names, toc->nmatspecies), V{"ms"});
    EXPECT_EQ(names_of(toc->curve_names, toc->ncurve), V{"cv"});
    EXPECT_EQ(names_of(toc->ptmesh_names, toc->nptmesh), V{"pm"});
    EXPECT_EQ(names_of(toc->ptvar_names, toc->nptvar), V{"pv"});
    EXPECT_EQ(names_of(toc->array_names, toc->narrays), V{"ca"});
    EXPECT_EQ(names_of(toc->obj_names, toc->nobj), (V{"fl", "other", "zl"}));
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir), (V{"d1", "d2"}));
    EXPECT_EQ(names_of(toc->var_names, toc->nvar), V{"plain"});

    // The move makes the earlier table stale, so the pointer has to be fetched again before it is
    // used.
    ASSERT_EQ(DBSetDir(f, "d1"), 0);
    toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir), V{"inner"});
    EXPECT_EQ(toc->nvar + toc->nqmesh + toc->nobj, 0);
    // A category without entries has a null list, so readers must go by the count.
    EXPECT_EQ(toc->var_names, nullptr);
    EXPECT_TRUE(reports().empty());
    DBClose(f);
}

// The expected codes are written as numbers, so renumbering the constants fails here. Both
// quadmesh forms give 500, and only DBInqMeshtype tells them apart. A missing name gives -1
// without a report, so a caller may use the inquiry to test whether something exists.
TEST_F(HxfDriverTest, TypeInquiries)
{
    DBfile *f = create();
    put_object(f, "curv", "quadmesh-curv");
    put_object(f, "rect", "quadmesh-rect");
    put_object(f, "uv", "ucdvar");
    put_object(f, "mine", "my-own-kind");
    DBMkDir(f, "d1");
    double x = 1;
    int one[1] = {1};
    DBWrite(f, "plain", &x, one, 1, DB_DOUBLE);
    const struct {
        const char *name;
        int type;
    } cases[] = {{"curv", 500}, {"rect", 500}, {"uv", 511}, {"mine", 700},
                 {"d1", 600},   {"plain", 610}, {"missing", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(DBInqVarType(f, c.name), c.type) << c.name;
    EXPECT_EQ(DBInqMeshtype(f, "curv"), 131);
    EXPECT_TRUE(reports().empty());
    DBClose(f);
}

TEST_F(HxfDriverTest, AnUnreadableGroupLeavesNoTableBehind)
{
    DBfile *f = create();
    HXFfile *h = db_hxf_file(f);
    // A "Group" of another layout: its type member cannot be read.
    ASSERT_NE(HX_defstr(h, "Group", "char *name", "integer ncomponents", HX_LAST), nullptr);
    Group *g = static_cast<Group *>(XC_alloc(1, 16, "test"));
    // A null name and a count of zero leave HX_write no pointer inside the structure to follow.
    // The 16 bytes hold an 8-byte pointer and a 4-byte integer with its padding.
    memset(g, 0, 16);
    ASSERT_TRUE(HX_write(h, "/odd", "Group *", &g)) << HX_err;
    XC_free(g);
    db_FreeToc(f);  // written behind the driver's back
    EXPECT_EQ(DBGetToc(f), nullptr);
    EXPECT_EQ(f->toc, nullptr);
    EXPECT_EQ(reports().front(), "db_hxf_NewToc: Low-level function call failed: HJ_read");
    // Without a table both the listing and the type inquiry must fail, and not answer from a table
    // that is half built.
    EXPECT_EQ(DBListDir(f, nullptr, 0), -1);
    EXPECT_EQ(reports().back(), "DBListDir: Internal error: no table of contents");
    EXPECT_EQ(DBInqVarType(f, "odd"), -1);
    DBClose(f);
}

// The text is compared to the last blank, so widths and padding are part of what is kept.
// Categories without entries print no header. Null arguments are accepted with a count of 0 but
// refused with a count of 2.
TEST_F(HxfDriverTest, ListDirPrintsTheCurrentDirectory)
{
    DBfile *f = create();
    put_object(f, "mesh1", "quadmesh-rect");
    DBMkDir(f, "d1");
    CaptureStdout();
    EXPECT_EQ(DBListDir(f, nullptr, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), "      1 directories:\n"
                                   "          d1     \n\n"
                                   "      1 quad meshes:\n"
                                   "          mesh1     \n\n");
    EXPECT_EQ(DBListDir(f, nullptr, 2), -1);
    EXPECT_EQ(reports().back(), "DBListDir: Invalid argument: args");
    DBClose(f);
}

// A null stream makes DBFilters write to stdout, which is why the line can be captured there.
TEST_F(HxfDriverTest, DescribeLine)
{
    DBfile *f = create();
    CaptureStdout();
    EXPECT_EQ(DBFilters(f, nullptr), 0);
    EXPECT_EQ(GetCapturedStdout(), "HXF Device Driver\n");
    DBClose(f);
}

TEST_F(HxfDriverTest, OpenRefusals)
{
    write_text_file("older", "");
    DBfile *f = create("older.brek");
    int one[1] = {1};
    int x = 1;
    DBWrite(f, "_whatami", &x, one, 1, DB_INTEGER);
    // The file is closed first so that the _whatami variable, which marks the older layout, is in
    // the file when it is opened below.
    DBClose(f);
    reports().clear();
    // A file of the older layout is declined without a word.
    EXPECT_EQ(db_hxf_open(path("older.brek").c_str(), DB_READ), nullptr);
    EXPECT_TRUE(reports().empty());
    // The mode is judged before the marker: this same file is declined silently with DB_READ but
    // gives a report with mode 3.
    EXPECT_EQ(db_hxf_open(path("older.brek").c_str(), 3), nullptr);
    EXPECT_EQ(db_hxf_open(path("missing").c_str(), DB_READ), nullptr);
    // A file that exists but cannot be opened as HXF gives a report without its path, unlike the
    // missing file above.
    EXPECT_EQ(db_hxf_open(path("older").c_str(), DB_READ), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "db_hxf_open: Internal error: mode",
                             "db_hxf_open: File not found or invalid permissions: " + path("missing"),
                             "db_hxf_open: File not found or invalid permissions"}));
}

// The file goes through three sessions: v is written in the first, the directory and w are added
// in the second, and the third reads all of them back.
TEST_F(HxfDriverTest, AppendModeKeepsWhatIsThere)
{
    DBfile *f = create();
    double v[3] = {1, 2, 3};
    int dims[1] = {3};
    DBWrite(f, "v", v, dims, 1, DB_DOUBLE);
    f = reopen(f, DB_APPEND);
    DBMkDir(f, "later");
    DBWrite(f, "w", v, dims, 1, DB_DOUBLE);
    f = reopen(f);
    EXPECT_EQ(DBGetVarLength(f, "v"), 3);
    EXPECT_EQ(DBGetVarLength(f, "w"), 3);
    EXPECT_EQ(DBInqVarType(f, "later"), DB_DIRECTORY);
    DBClose(f);
}

// A close whose stream fails, as a full disk would make it.
int failing_close(FILE *stream)
{
    // The stream is really closed before the failure is returned, so the pretended error leaks no
    // open file.
    fclose(stream);
    return EOF;
}

// HX_io_close is a global hook, so it is put back right after the close, before later checks or
// tests can meet it. The check in between is an EXPECT, which lets the test run on to that line. A
// failed close must still release the file's entry in db_FileIdTable.
TEST_F(HxfDriverTest, AFailedCloseIsReported)
{
    DBfile *f = create();
    auto saved = HX_io_close;
    HX_io_close = failing_close;
    EXPECT_EQ(DBClose(f), -1);
    HX_io_close = saved;
    EXPECT_EQ(reports(), std::vector<std::string>{"db_hxf_Close: Low-level function call failed: "
                                                  "HX_close"});
    for (int id = 0; id < DB_MAX_FILES; id++)
        ASSERT_EQ(db_FileIdTable[id], 0) << id;
}

}  // namespace
