// What the in-process tests of the window commands share: the command
// table made once, and a fixture on the windows' state that runs typed
// statements.
#ifndef KVX_TESTS_WINCMD_TEST_H
#define KVX_TESTS_WINCMD_TEST_H

#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/lang/symtab.h"
#include "engine/windows/plotmgr.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "tests/windows/windows_fixture.h"

inline void init_commands_once()
{
    static bool done = false;
    if (!done) {
        sym_init();
        done = true;
    }
}

// korvexx -nowin (and the extra arguments) reading the input, working in
// dir, which holds copies of the sample quad.brek under the names given.
inline kvxtest::RunResult run_korvexx(const kvxtest::TempDir &dir, std::initializer_list<const char *> samples,
                                      std::initializer_list<const char *> extra, const std::string &input)
{
    for (const char *name : samples)
        std::filesystem::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek", dir.file(name));
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.input = input;
    return kvxtest::run_engine(o);
}

// Statements run at top level; what they reported.
inline kvxtest::Ran run_typed(const std::string &text) { return kvxtest::run_statements(text); }

class CommandTest : public WindowsTest {
protected:
    void SetUp() override
    {
        init_commands_once();
        WindowsTest::SetUp();
        SetDeferRedraw(0);
    }
    static kvxtest::Ran run(const std::string &text) { return run_typed(text); }
};

#endif
