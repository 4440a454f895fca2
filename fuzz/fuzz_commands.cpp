// Commands of the engine's own table with hostile arguments, run by a
// windowless engine that works in a directory of its own.  Each line of the
// input is a statement: written out as it is, or, when it begins with '@',
// made from its bytes -- the next two pick a command of the table, every
// further one an argument from a list of hostile values (a byte with its
// high bit set gives one of the command's keywords with such a value).
// Commands that end the engine, run shells or other programs, read files
// outside the working directory, wait on the network or define aliases
// (which could call any of those) are never run; a written line naming one
// of them is passed over.  The statements run in the engine's directory;
// between inputs the fuzzer is back in its own.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/curves/curves.h"
#include "engine/lang/parse.h"
#include "engine/lang/symtab.h"
#include "engine/program/mainloop.h"
#include "engine/program/startup.h"
#include "engine_fuzz.h"

namespace {

const char *const DENIED[] = {
    // ending the engine or its input
    "quit", "end", "end_of_stdin", "stop",
    // shells and programs
    "sh", "csh", "unix", "dos", "printwin", "monitor", "setenv",
    // files named by the statement
    "source", "open", "replace", "addframe", "cat", "read",
    // the network and waiting
    "simopen", "simclose", "simcont", "simpause", "pause",
    // aliases can call anything; traces flood the output
    "alias", "ExpandAlias", "debug",
};

const char *const HOSTILE[] = {
    "2147483647", "-2147483648", "4294967296", "-1", "0", "1", "10001", "10000001",
    "1e308", "-1e308", "1e-320", "0.5", "\"\"", "{}", "{1,2147483647}", "{2147483647:2147483647}",
    "{-1,4294967296,0}", "A", "A:Z", "all", "on", "off", "rect2d_lin", "x",
    "matsel(rect2d_lin,2147483647)", "\"%s%n%x\"", "\"a\\\"b\"", "\"a.tif\"", "-0", "nan", "inf", "{{1,2},{3}}",
};
constexpr size_t HOSTILE_COUNT = sizeof HOSTILE / sizeof HOSTILE[0];
constexpr int ARGS_MAX = 8;

bool denied(const std::string &word) {
    for (const char *d : DENIED)
        if (word == d) return true;
    return false;
}

// A written line is run only when no word of it names a denied command.
bool line_allowed(const std::string &line) {
    std::string word;
    for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
        } else {
            if (denied(word)) return false;
            word.clear();
        }
    }
    return true;
}

std::vector<const SymTabEntry *> &commands() {
    static std::vector<const SymTabEntry *> list;
    if (list.empty())
        for (int i = 0; i < NSyms; ++i)
            if (SymTab[i].name && SymTab[i].disc == SYM_COMMAND && !denied(SymTab[i].name))
                list.push_back(&SymTab[i]);
    return list;
}

std::string generated(const std::string &bytes) {
    const std::vector<const SymTabEntry *> &table = commands();
    if (bytes.size() < 2 || table.empty()) return "";
    size_t pick = (static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1])) % table.size();
    const SymTabEntry *e = table[pick];
    std::string line = e->name;
    for (size_t i = 2; i < bytes.size() && i < 2 + ARGS_MAX; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        const char *value = HOSTILE[b % HOSTILE_COUNT];
        line += ' ';
        if ((b & 0x80) && e->n_named > 0)
            line += e->named[(b >> 5 & 3) % e->named.size()].name + "=" + value;
        else
            line += value;
    }
    return line;
}

// The directory the fuzzer was started in: its corpus, its artifacts and
// the files of its jobs are named from there.
std::string &start_dir() {
    static std::string dir;
    return dir;
}

// The statements run in the engine's own directory, where whatever they
// write lands; the fuzzer gets its directory back after each input.
struct InEngineDir {
    InEngineDir() {
        if (chdir(fuzz_work_dir().c_str()) != 0) abort();
    }
    ~InEngineDir() {
        if (chdir(start_dir().c_str()) != 0) abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        std::error_code failed;
        start_dir() = std::filesystem::current_path(failed).string();
        if (failed) abort();
        fuzz_start_engine("commands");
        ready = true;
    }
    InEngineDir in_engine_dir;
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find('\0') != std::string::npos) continue;
        std::string statement = !line.empty() && line[0] == '@' ? generated(line.substr(1)) : line;
        // A comment runs on to the next line for the statement or the
        // error recovery waiting on it, which a command text reads from the
        // engine's standard input, whose end ends the engine: lines with
        // one are passed over (the lexer's and the parser's targets take
        // comments).
        if (statement.find_first_not_of(" \t\f\v\r") == std::string::npos ||
            statement.find('#') != std::string::npos || !line_allowed(statement))
            continue;
        RunCommandString(statement.c_str());
    }
    // The curves an input made would pile up over the run (a thousand of
    // up to ten million points each) past the fuzzer's memory limit, which
    // is for one input: each input starts with none.
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (curve_exists(i)) free_curve(i);
    return 0;
}
