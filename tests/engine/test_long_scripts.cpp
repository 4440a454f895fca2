// Scripts and command aliases in a real engine: however long, they run to
// their end, typed, sourced, nested or through an alias; what starts
// itself without end is stopped once, with everything it left to read,
// and the engine goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"

namespace {

using kvxtest::RunResult;
using kvxtest::TempDir;

// The lines of out that are numbers alone, prompts ("12-> ") taken off.
std::vector<long> numbers(const std::string &out) {
    std::vector<long> found;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        for (size_t arrow; (arrow = line.find("-> ")) != std::string::npos;) line.erase(0, arrow + 3);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            found.push_back(std::stol(line));
        start = end + 1;
    }
    return found;
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Nothing but prompts.
bool only_prompts(std::string text) {
    for (size_t arrow; (arrow = text.find("-> ")) != std::string::npos;) {
        if (arrow == 0 || text.find_first_not_of("0123456789") != arrow) return false;
        text.erase(0, arrow + 3);
    }
    return text.empty();
}

std::vector<long> one_to(long n) {
    std::vector<long> v;
    for (long i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// Four times the 10,000 statements that a script or an alias's fan-out
// was once allowed, and past what a 16-bit count holds.
constexpr long LINES = 40000;

// Every way of reading a long script.  Each line calls a command alias,
// so that neither the statements nor the aliases they expand are counted
// against the script; or it sources a one-line script.
TEST(LongScripts, RunToTheirEndHoweverTheyAreRead) {
    TempDir dir;
    const std::string define = "alias e \"echo \\\"$1\\\"\"\n";
    // Scripts given at start begin with a comment.
    std::string many = "# many\n", sourcing;
    for (long i = 1; i <= LINES; ++i) many += "e " + std::to_string(i) + "\n";
    for (long i = 1; i <= LINES; ++i) sourcing += "source one.kvx\n";
    dir.write("define.kvx", "# define\n" + define);
    dir.write("many.kvx", many);
    dir.write("sourcing.kvx", sourcing);
    dir.write("one.kvx", "echo \"one\"\n");
    dir.write("outer.kvx", "source many.kvx\necho \"outer ends\"\n");
    struct Case {
        const char *way;
        std::vector<std::string> args;   // after -nowin
        std::string input;
        bool numbered;                   // the lines print 1 to LINES, else "one" each
        const char *last;                // printed after the script's lines
    };
    const Case cases[] = {
        {"typed", {}, define + many + "echo \"last\"\n", true, "last"},
        {"sourced", {}, define + "source many.kvx\necho \"last\"\n", true, "last"},
        {"nested", {}, define + "source outer.kvx\n", true, "outer ends"},
        {"through an alias", {}, define + "alias run \"source many.kvx; echo x\"\nrun\n", true, "x"},
        {"given at start", {"define.kvx", "many.kvx"}, "echo \"last\"\n", true, "last"},
        {"sourcing a one-line script", {}, "source sourcing.kvx\necho \"last\"\n", false, "last"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), c.input);
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        RunResult r = kvxtest::run_engine(o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (c.numbered) {
            EXPECT_EQ(numbers(r.out), one_to(LINES));
        } else {
            EXPECT_EQ(count(r.out, "one\n"), static_cast<size_t>(LINES));
        }
        // What follows the script runs after its last line, and last.
        const std::string last = std::string(c.last) + "\n";
        const size_t at = r.out.rfind(last);
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, r.out.rfind(c.numbered ? std::to_string(LINES) + "\n" : "one\n"));
        EXPECT_TRUE(only_prompts(r.out.substr(at + last.size()))) << r.out.substr(at);
    }
}

// What starts itself again and again is refused once it runs beneath
// itself 100 levels deep: the statement typed is stopped with all it left
// to read (none of the "in" behind the calls runs) and told once; the next
// statement runs, and starts afresh.
TEST(LongScripts, RecursionIsStoppedOnceAndTheEngineGoesOn) {
    const std::string alias_runaway = "Korvex Error: runaway alias expansion\n";
    const std::string self_source = "Korvex Error: (source) -- self.kvx sources itself more than 100 levels deep.\n";
    struct Case {
        const char *what;
        std::string input;   // before echo "after"
        std::string err;
        size_t ins;          // "in" printed
    };
    const Case cases[] = {
        {"an alias calling itself twice", "alias a \"a; a\"\na\n", alias_runaway, 0},
        {"... with work behind each call", "alias a \"a; echo in\"\na\n", alias_runaway, 0},
        {"... twice in one statement", "alias a \"a; a\"\nprogn (a) (a)\n", alias_runaway, 0},
        {"... in two statements", "alias a \"a; a\"\na\na\n", alias_runaway + alias_runaway, 0},
        {"... beside a statement of its line", "alias a \"a; a\"\na; echo \"in\"\n", alias_runaway, 1},
        // Each call runs after the one before has ended.
        {"an alias calling itself last", "alias a \"echo in; a\"\na\n", alias_runaway, 100},
        {"a script sourcing itself twice", "source self.kvx\n", self_source, 0},
        {"a script sourcing itself on its last line", "source last.kvx\n",
         "Korvex Error: (source) -- last.kvx sources itself more than 100 levels deep.\n", 100},
        {"a script sourcing itself through an alias", "alias r \"source aliased.kvx\"\nr\n", alias_runaway, 0},
        // Not recursion, but as many files open as are nested.
        {"scripts nested 101 deep", "source n1.kvx\n",
         "Korvex Error: (source) -- scripts nested deeper than 100 levels.\n", 0},
    };
    TempDir dir;
    for (int k = 1; k <= 101; ++k)
        dir.write("n" + std::to_string(k) + ".kvx", "source n" + std::to_string(k + 1) + ".kvx\necho \"in\"\n");
    dir.write("n102.kvx", "");
    dir.write("self.kvx", "source self.kvx\nsource self.kvx\necho \"in\"\n");
    dir.write("last.kvx", "echo \"in\"\nsource last.kvx");
    dir.write("aliased.kvx", "r\nr\necho \"in\"\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = kvxtest::run_headless(dir.path(), c.input + "echo \"after\"\n");
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(count(r.out, "in\n"), c.ins);
        const size_t after = r.out.find("after\n");
        ASSERT_NE(after, std::string::npos) << r.out;
        EXPECT_TRUE(only_prompts(r.out.substr(after + 6))) << r.out.substr(after);
    }
}

}  // namespace
