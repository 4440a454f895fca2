// Script text through the engine's reader and lexer: read as a sourced
// file (comments, continuation lines) and as a pushed text, cut into tokens
// with path joining, and passed through history expansion.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/shell/history.h"
#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "engine_fuzz.h"

namespace {

// Every token up to the end of input; paths are joined where a name starts.
void lex_all() {
    for (;;) {
        const LexToken &t = lex_slot(0);
        if (t.type == TOK_EOS && t.text.empty()) break;
        if (t.type == TOK_SYM && !(t.flags & LEX_QUOTED)) lex_join_symbol(0);
        lex_token(LEX_SLOTS - 1);
        lex_consume(1);
    }
    lex_consume(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_quiet_engine();
        history_init('!');
        ready = true;
    }
    std::string text(reinterpret_cast<const char *>(data), size);

    fuzz_empty_input();
    int fd = ::memfd_create("script", 0);
    if (fd >= 0) {
        if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
            std::string path = "/proc/self/fd/" + std::to_string(fd);
            input_source_file(path.c_str(), 0);
            lex_all();
        }
        ::close(fd);
    }

    fuzz_empty_input();
    input_push_string(text.c_str());
    lex_all();

    history_add("plot mesh", 1);
    std::string expanded;
    history_expand(text, expanded);
    return 0;
}
