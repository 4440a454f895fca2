// Opens mutated HXF files read-only and reads every entry they list.  A
// damaged file must end in an error, never in a crash, a hang or an overrun.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hxf/hxf.h"

namespace {

const uint8_t *g_data;
size_t g_size;
const char *const kName = "<fuzz input>";

FILE *open_input(const char *name, const char *mode) {
    if (std::strcmp(name, kName) != 0) return std::fopen(name, mode);
    if (mode[0] != 'r' || std::strchr(mode, '+') || g_size == 0) return nullptr;
    return fmemopen(const_cast<uint8_t *>(g_data), g_size, "rb");
}

void read_entry(HXFfile *f, const std::string &name) {
    /* the entry a read of this name resolves to sizes the memory */
    syment *ep = HX_inquire_entry(f, name.c_str(), 1, nullptr);
    if (!ep) return;
    defstr *h = HX_inquire_host_type(f, ep->type);
    if (!h || ep->number <= 0 || ep->number > (1L << 16) || h->size > 4096) return;
    std::vector<char> buf(static_cast<size_t>(ep->number * h->size));
    HX_read(f, name.c_str(), buf.data());
    HX_rel_data(f, ep->type, buf.data(), ep->number);  /* what the read allocated */
    /* a name that is no path expression of its own: the element is of its type */
    bool plain = name.find_first_of("()[].*-, \t:") == std::string::npos;
    if (plain && ep->dimensions && !std::strchr(ep->type, '*')) {
        std::string first = name + "[" + std::to_string(ep->dimensions->index_min) + "]";
        std::vector<char> one(static_cast<size_t>(h->size) * 4096);
        if (ep->dimensions->next == nullptr) {
            HX_read(f, first.c_str(), one.data());
            HX_rel_data(f, ep->type, one.data(), 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_data = data;
    g_size = size;
    auto saved = HX_io_open;
    HX_io_open = open_input;
    HXFfile *f = HX_open(kName, "r");
    HX_io_open = saved;
    if (!f) return 0;
    std::vector<std::string> names;
    if (char **all = XC_hash_dump(f->symtab, nullptr, 1)) {
        for (char **n = all; *n; n++) names.push_back(*n);
        XC_free(all);
    }
    for (const std::string &n : names) read_entry(f, n);
    int count = 0;
    char **ls = HX_ls(f, nullptr, nullptr, &count);
    XC_free(ls);
    if (HX_cd(f, "/") && !names.empty()) {
        HX_get_attribute(f, names[0].c_str(), "units");
        ls = HX_ls(f, names[0].c_str(), nullptr, &count);
        XC_free(ls);
    }
    HX_close(f);
    return 0;
}
