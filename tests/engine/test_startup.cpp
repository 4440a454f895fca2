// Start-up: the option passes, the log header and the script detection.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/program/startup.h"
#include "engine/windows/output.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine_test_util.h"

namespace {

using kvxtest::TempDir;

// A mutable argument list as main receives it.
struct Args {
    // The pointers aim into the strings held by store, so store is filled first and must not be
    // changed afterwards. A copy of an Args would still point at the strings of the one it was
    // copied from. ptrs has argc + 1 entries, the last one null, as main's argv has.
    explicit Args(std::vector<std::string> a) : store(std::move(a)) {
        for (std::string &s : store) ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
        argc = static_cast<int>(store.size());
    }
    // Reads through ptrs up to the present argc and not through store: an option pass drops
    // arguments by rewriting the pointers and argc, while store keeps all of the original strings.
    std::vector<std::string> rest() const {
        std::vector<std::string> r;
        for (int i = 0; i < argc; ++i) r.emplace_back(ptrs[static_cast<size_t>(i)]);
        return r;
    }
    std::vector<std::string> store;
    std::vector<char *> ptrs;
    int argc;
    char **argv() { return ptrs.data(); }
};

// The engine's own start-up sets the policy: korvexx run with mallopt
// recorded (mallopt_record.cpp) sets the mapping bound, the trim bound,
// the top pad and the one heap of all its threads.
TEST(LargeBlocks, TheEngineSetsItsPolicyAtStartUp) {
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's run time must be the first library loaded";
#else
    TempDir dir;
    kvxtest::RunOptions o;
    o.args = {"-nowin"};
    o.input = "quit\n";
    o.cwd = dir.path();
    // LD_PRELOAD loads the recorder ahead of the C library, so the engine's mallopt calls reach
    // it; KVX_MALLOPT_LOG tells it where to write.
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path()}, {"VEZODURIVA", dir.path()},
             {"LD_PRELOAD", KVX_MALLOPT_RECORD}, {"KVX_MALLOPT_LOG", dir.file("mallopt")}};
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0) << r.err;
    // One recorded call is the parameter, a blank, the value and a newline. The whole log is
    // compared, so an extra call, a missing one or a changed order fails as well as a wrong value.
    auto line = [](int param, std::size_t value) { return std::to_string(param) + " " + std::to_string(value) + "\n"; };
    EXPECT_EQ(kvxtest::read_file(dir.file("mallopt")),
              line(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES) + line(M_TRIM_THRESHOLD, HEAP_TRIM_BYTES) +
                  line(M_TOP_PAD, HEAP_PAD_BYTES) + line(M_ARENA_MAX, MALLOC_ARENAS));
#endif
}

// What the policy does: a block that the heap has room for is taken from
// it, and once freed stays there for the next; a block larger than the
// heap's room is mapped on its own and given back when freed.
TEST(LargeBlocks, TheHeapKeepsWhatItFreesAndMapsWhatItHasNoRoomFor) {
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator has its own policy";
#else
    SetLargeBlockPolicy();
    // Small blocks until the heap grows: it grows by the pad beyond them.
    std::vector<void *> small;
    // arena counts the bytes the heap itself holds, without separately mapped blocks. The loop
    // ends with the first allocation that makes it grow, when almost the whole pad is still free
    // at its top.
    const std::size_t arena = mallinfo2().arena;
    while (mallinfo2().arena == arena) small.push_back(std::malloc(4096));
    // A quarter of the pad fits in the room just gained. hblks, the number of mapped blocks, is
    // noted first because earlier allocations of the process may have left some; the checks below
    // compare with this count.
    const std::size_t block = HEAP_PAD_BYTES / 4, mapped = mallinfo2().hblks;
    void *p = std::malloc(block);
    std::memset(p, 1, block);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    const std::size_t grown = mallinfo2().arena;
    std::free(p);
    // An unchanged arena shows that the heap was not trimmed, and fordblks, its free bytes, must
    // now cover the block.
    EXPECT_EQ(mallinfo2().arena, grown);
    EXPECT_GE(mallinfo2().fordblks, block);
    // This exceeds the pad by the whole trim bound, so the room left by the last growth cannot
    // hold it.
    void *large = std::malloc(HEAP_TRIM_BYTES + HEAP_PAD_BYTES);
    EXPECT_EQ(mallinfo2().hblks, mapped + 1);
    std::free(large);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    // The small blocks are kept until here because freeing them earlier would change the heap
    // figures being compared.
    for (void *q : small) std::free(q);
#endif
}

TEST(ScriptDetection, Table) {
    struct Case { std::string bytes; int script; };
    // Exactly SCRIPT_PROBE_BYTES long: the '#' and one 'a' less than that.
    std::string long_text = "#" + std::string(SCRIPT_PROBE_BYTES - 1, 'a');
    const Case cases[] = {
        {"", 1},
        {"#", 1},
        {"# korvex\nplot mesh\n", 1},
        {"#\t tab, blank, ~ and CR\r\n", 1},
        {"plot mesh\n", 0},
        {" # indented\n", 0},
        {"#\x01", 1},
        {"#\x7f", 1},
        {"#\x80", 1},
        {"# caf\xc3\xa9\n", 1},
        {std::string("#\0", 2), 1},
        {"\x01#", 0},
        {long_text, 1},
        {"\x89HDF\r\n", 0},
    };
    // The first byte decides every row: '#' makes a script whatever follows, a blank before it
    // does not, and no bytes at all count as a script. The size is passed along, so a zero byte is
    // data and not an end.
    for (const Case &c : cases) {
        EXPECT_EQ(IsScriptText(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size()), c.script)
            << "bytes: " << c.bytes;
    }
}

TEST(ScriptDetection, OnlyTheFirstBytesAreLookedAt) {
    TempDir dir;
    std::string text = "#" + std::string(SCRIPT_PROBE_BYTES - 1, 'a');
    // The two control bytes lie just past the probed length here; in the next file one follows the
    // first ten bytes. Neither changes the answer, while a control byte in front of the '#' does.
    EXPECT_EQ(IsScriptFile(dir.write("late-binary", text + "\x01\x02").c_str()), 1);
    EXPECT_EQ(IsScriptFile(dir.write("early-binary", text.substr(0, 10) + "\x01").c_str()), 1);
    EXPECT_EQ(IsScriptFile(dir.write("binary", "\x01" + text).c_str()), 0);
    EXPECT_EQ(IsScriptFile(dir.write("empty", "").c_str()), 1);
    // A file that cannot be opened gets the same answer as an empty one.
    EXPECT_EQ(IsScriptFile(dir.file("missing").c_str()), 1);
    EXPECT_EQ(IsScriptFile(dir.path().c_str()), 1);   // a directory reads as nothing
}

TEST(EarlyOptions, AreTakenOutOfTheList) {
    Args a({"korvexx", "-q", "data.brek", "-n", "-nowin", "-v", "-nowarn", "-noinfo", "-unknown"});
    ParseEarlyArgs(&a.argc, a.argv());
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"korvexx", "data.brek", "-unknown"}));
    // argc has gone from 9 to 3, and the shortened list must end in a null pointer again at its
    // new length.
    EXPECT_EQ(a.argv()[a.argc], nullptr);
    EXPECT_EQ(GetInfoOutput(), 0);
    EXPECT_EQ(WindowsEnabled(), 0);
    EXPECT_EQ(GetFrontEndMode(), 1);
    // The information and warning switches belong to the whole process, so they are turned on
    // again for the tests that follow.
    SetInfoOutput(1);
    SetMsgOutput("warn", 1);
}

TEST(EarlyOptions, ColormapAndColours) {
    // -cmap takes one value, split at the underscore into colormap 33 and first cell 16; -bgfg
    // takes two, the background first; -Korvex_version takes one. All of these values must leave
    // the list with their options.
    Args a({"korvexx", "-cmap", "33_16", "-bgfg", "ff0000", "00ff00", "-Korvex_version", "4.1.1", "x"});
    ParseEarlyArgs(&a.argc, a.argv());
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"korvexx", "x"}));
    const RuvOpenRecord &r = GetStartupOpenRecord();
    // 7 is 1 + 2 + 4: the three lowest bits must all be set, and the mask leaves any others out of
    // the check.
    EXPECT_EQ(r.flags & 7, 7);
    EXPECT_EQ(r.colormap, 33u);
    EXPECT_EQ(r.base_pixel, 16);
    EXPECT_EQ(r.background, 0xff0000u);
    EXPECT_EQ(r.foreground, 0x00ff00u);
    EXPECT_EQ(GetStartupColormap().colormap, 33);
    EXPECT_EQ(GetStartupColormap().first_cell, 16);
    EXPECT_EQ(GetStartupColormap().default_colors, 0);
}

TEST(LateOptions, DisplayFileAndResolution) {
    // The display files are made for real, as without windows, in a
    // scratch directory.
    TempDir dir;
    // The name given to -ps is relative, so the working directory decides where the file is made.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Windows are turned off before the graphics are opened and the displays are set up. All of it
    // comes before ParseArgs, which opens the display file itself.
    DisableWindows();
    POpenPhigs(nullptr, 0, nullptr);
    InitDisplays();
    // The settings of one process accumulate, as over one command line.
    Args a({"korvexx", "-ps", "out", "data"});
    ParseArgs(&a.argc, a.argv());
    EXPECT_EQ(DisplayFileSlot(), 16);
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"korvexx", "data"}));
    EXPECT_EQ(GetStartupDisplayFile().type, "ps");
    EXPECT_EQ(GetStartupDisplayFile().root, "out");
    EXPECT_EQ(GetStartupDisplayFile().width, 500);
    EXPECT_EQ(GetStartupDisplayFile().height, 500);
    EXPECT_FALSE(GetStartupDisplayFile().has_banner);

    // -res sets both sides to 800 and -yres then replaces the height, which gives 800 by 600.
    Args b({"korvexx", "-res", "800", "-yres", "600", "-tif", "img", "-banner", "Run 3"});
    ParseArgs(&b.argc, b.argv());
    EXPECT_EQ(b.rest(), (std::vector<std::string>{"korvexx"}));
    EXPECT_EQ(GetStartupDisplayFile().type, "tif");
    EXPECT_EQ(GetStartupDisplayFile().root, "img");
    EXPECT_EQ(GetStartupDisplayFile().width, 800);
    EXPECT_EQ(GetStartupDisplayFile().height, 600);
    EXPECT_EQ(GetStartupDisplayFile().banner, "Run 3");

    // Only the width changes; the height of 600 is left from the list before.
    Args c({"korvexx", "-xres", "300"});
    ParseArgs(&c.argc, c.argv());
    EXPECT_EQ(GetStartupDisplayFile().width, 300);
    EXPECT_EQ(GetStartupDisplayFile().height, 600);
    CloseAllDisplayFiles();
    EXPECT_EQ(DisplayFileSlot(), -1);
}

TEST(LogHeader, LinesAndCutCommandLine) {
    TempDir dir;
    std::string log = dir.file("run.log");
    input_init(log.c_str());
    // Long enough to overrun the header's buffer, so that the cut is tested.
    std::string huge(3000, 'h');
    Args a({"korvexx", "-nowin", "with\nnewline", huge});
    LogHeader(a.argc, a.argv());
    input_init(nullptr);
    std::string text = kvxtest::read_file(log);
    // One byte less than the array is offered, so the name ends in a zero even if gethostname cuts
    // it short.
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    std::string head = "# " + log + "\n# Serial Korvex 4.1.1 run on " + std::string(host).substr(0, 100) + "\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string cmd = text.substr(head.size());
    // The cut line fills the buffer up to its terminator and still ends in a newline. That is its
    // only newline: the one inside the argument became '?', since otherwise the rest would start a
    // log line without its '#'.
    EXPECT_EQ(cmd.size(), LOG_HEADER_BUFSIZE - 1);
    EXPECT_EQ(cmd.back(), '\n');
    EXPECT_EQ(cmd.find('\n'), cmd.size() - 1);
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(cmd.rfind("# Command line: korvexx -nowin with?newline hhh", 0), 0u);
}

TEST(LogHeader, ShortCommandLineEndsWithABlank) {
    TempDir dir;
    std::string log = dir.file("run.log");
    input_init(log.c_str());
    Args a({"korvexx", "-nowin"});
    LogHeader(a.argc, a.argv());
    input_init(nullptr);
    std::string text = kvxtest::read_file(log);
    // Each argument is followed by a blank, the last one too, which is why one stands before the
    // newline.
    EXPECT_NE(text.find("\n# Command line: korvexx -nowin \n"), std::string::npos) << text;
}

}  // namespace
