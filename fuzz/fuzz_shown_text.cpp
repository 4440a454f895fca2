// Text from files as the engine prints it, on arbitrary bytes: what is
// shown is valid UTF-8 that holds no control character (C0, DEL, C1) and
// so no escape sequence and no line break, one character for each
// character or stray byte of the text, a valid text without controls
// passing whole; a column is exactly its width; formatted strings hold
// the same.  The checks decode on their own, strictly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/user_text.h"
#include "engine/shell/messages.h"

namespace {

// Strict UTF-8: the code points of text, or false at the first byte that
// begins none.
bool decode(const std::string &text, std::u32string &out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = c << 6 | (n & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += len;
    }
    return true;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Shown text: valid, without controls; its number of characters.
size_t check_shown(const std::string &shown) {
    std::u32string chars;
    if (!decode(shown, chars)) std::abort();
    for (char32_t c : chars)
        if (control(c)) std::abort();
    return chars.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Read as UTF-8 whatever the environment says.
    static const bool utf8 = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;
    (void)utf8;
    const std::string text(reinterpret_cast<const char *>(data), size);

    size_t kept = 0;
    const std::string shown = user_text_shown(text.data(), text.size(), static_cast<size_t>(-1), &kept);
    if (check_shown(shown) != kept || kept > size) std::abort();
    std::u32string chars;
    bool plain = decode(text, chars);
    for (char32_t c : chars) plain = plain && !control(c);
    if (plain && shown != text) std::abort();
    if (plain && kept != chars.size()) std::abort();

    // A cut keeps the first characters shown.
    const size_t most = size > 0 ? data[0] % 40 : 0;
    size_t cut_kept = 0;
    const std::string cut = user_text_shown(text.data(), text.size(), most, &cut_kept);
    if (check_shown(cut) != cut_kept || cut_kept != (kept < most ? kept : most)) std::abort();
    if (shown.compare(0, cut.size(), cut) != 0) std::abort();

    // As the engine prints it: to the first NUL, in a column, formatted.
    const int width = static_cast<int>(most);
    const std::string upto = ShownText(text.c_str());
    check_shown(upto);
    if (check_shown(ShownTextFit(text.c_str(), width)) != static_cast<size_t>(width)) std::abort();
    const std::string formatted = ShownFormatf("%s|%-7.3s|%*s", text.c_str(), text.c_str(), width, text.c_str());
    check_shown(formatted);
    if (formatted.compare(0, upto.size(), upto) != 0) std::abort();
    return 0;
}
