// What the in-process tests of the window commands share: the command
// table made once, and a fixture on the windows' state that runs typed
// statements.
#ifndef KVX_TESTS_WINCMD_TEST_H
#define KVX_TESTS_WINCMD_TEST_H

#include <string>

#include "engine/lang/symtab.h"
#include "engine/windows/plotmgr.h"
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
