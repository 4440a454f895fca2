// Plain variables that the engine knows by name.  Their type and count
// come from the file, like everything else of it: a variable is read only
// into what its type and count say it holds, and one of another type or
// count is left alone with a message.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_util.h"
#include "brek/brek.h"
#include "engine/shell/no_memory.h"

namespace {

// Whether the current directory holds the variable: asked of a driver
// that answers DBInqVarExists, which tells an absent variable without a
// report; the live link's driver answers only DBGetVarLength.
bool exists(DBfile *db, const char *name)
{
    if (!db)
        return false;
    if (db->ops.inq_var_exists)
        return DBInqVarExists(db, name) != 0;
    return DBGetVarLength(db, name) >= 0;
}

// The type a variable of that name is written with, for drivers that do
// not tell types (their values are made by the driver itself, of these
// types): a text unless the name is one of the numbers.
int usual_type(const char *name)
{
    static const struct {
        const char *name;
        int type;
    } numbers[] = {{"cycle", DB_INTEGER}, {"time", DB_FLOAT}, {"dtime", DB_DOUBLE}};
    for (const auto &n : numbers)
        if (std::strcmp(name, n.name) == 0)
            return n.type;
    return DB_CHAR;
}

int type_of(DBfile *db, const char *name)
{
    return db->ops.get_var_type ? DBGetVarType(db, name) : usual_type(name);
}

}  // namespace

bool ReadKnownNumber(DBfile *db, const char *name, const char *caller, double lo, double hi,
                     double *out)
{
    // The library answers a request refused for memory with a failure:
    // memory that ran out, never a variable that is missing or wrong.
    const NoMemoryWatch watch;
    if (!exists(db, name)) {
        watch.check();
        return false;
    }
    int len = DBGetVarLength(db, name);
    int type = type_of(db, name);
    bool number = type == DB_INTEGER || type == DB_SHORT || type == DB_LONG || type == DB_FLOAT ||
                  type == DB_DOUBLE;
    // Read into room for any one number: a driver delivers no more than
    // the type and count it announced (a live simulation that sends
    // otherwise is refused by its driver).
    union {
        int i;
        short s;
        long l;
        float f;
        double d;
    } value;
    double v = NAN;
    if (len == 1 && number && DBReadVar(db, name, &value) == 0) {
        switch (type) {
        case DB_INTEGER: v = value.i; break;
        case DB_SHORT: v = value.s; break;
        case DB_LONG: v = static_cast<double>(value.l); break;
        case DB_FLOAT: v = value.f; break;
        default: v = value.d; break;
        }
    }
    if (!(v >= lo && v <= hi)) {
        watch.check();
        mwd_error("(%s) -- \"%s\" of the file is not one number within range; it is ignored.", caller,
                  name);
        return false;
    }
    *out = v;
    return true;
}

bool ReadKnownText(DBfile *db, const char *name, const char *caller, int max, std::string &out)
{
    const NoMemoryWatch watch;
    if (!exists(db, name)) {
        watch.check();
        return false;
    }
    int len = DBGetVarLength(db, name);
    if (len < 0) {
        watch.check();
        return false;
    }
    if (type_of(db, name) != DB_CHAR) {
        watch.check();
        mwd_error("(%s) -- \"%s\" of the file is not a text; it is ignored.", caller, name);
        return false;
    }
    if (len > max) {
        mwd_error("(%s) -- \"%s\" of the file holds %d characters, more than %d; it is ignored.", caller,
                  name, len, max);
        return false;
    }
    out.clear();
    if (len == 0)
        return true;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    if (DBReadVar(db, name, text.data()) != 0) {
        watch.check();
        return false;
    }
    out.assign(text.c_str(), strnlen(text.c_str(), static_cast<size_t>(len)));
    return true;
}
