// Opens mutated qulex files (Brek files whose "_filters" names qulex)
// through the probe with the qulex filter registered, and reads every
// virtual directory: its table of contents, every variable it lists (the
// derived ones computed from the stored ones), the mesh inquiries, and the
// filter's description; then takes the filter off again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek_internal.h"
#include "fuzz/fuzz_input.h"
#include "brek/hj_group.h"

namespace {

const char *const dirs[] = {"/",           "/node",         "/brick",       "/shell",
                            "/brick/hydro", "/brick/stress", "/shell/lower", "/shell/middle",
                            "/shell/upper", "/shell/other",  "/other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_input_path("fuzz_qulex", ".brek");
    static FILE *null_out = fopen("/dev/null", "w");
    if (!fuzz_write_input(path, data, size))
        return 0;
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    DBFilterRegistration("qulex", nullptr, f_qulex_open);
    if (DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ)) {
        for (const char *d : dirs) {
            if (DBSetDir(f, d) != 0)
                continue;
            DBtoc *toc = DBGetToc(f);
            std::vector<std::string> vars;
            for (int i = 0; toc && i < toc->nucdvar; i++)
                if (toc->ucdvar_names[i])
                    vars.push_back(toc->ucdvar_names[i]);
            char mesh[DB_PATH_MAX];
            for (const std::string &v : vars) {
                DBFreeUcdvar(DBGetUcdvar(f, v.c_str()));
                DBInqMeshtype(f, v.c_str());
                DBInqMeshname(f, v.c_str(), mesh);
            }
            char cwd[DB_PATH_MAX];
            DBGetDir(f, cwd);
        }
        if (null_out)
            DBFilters(f, null_out);
        DBUninstall(f);
        DBClose(f);
    }
    HJ_ClearCache();
    unlink(path.c_str());
    return 0;
}
