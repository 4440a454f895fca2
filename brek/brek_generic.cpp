// Generic objects: a name, an object type name and named components that
// hold variable names or quoted literals.

#include "brek/brek_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

// Objects are built in memory as two parallel arrays: index i of comp_names holds a component's
// name and index i of hxf_names its value as text. The capacity maxcomps is fixed here and the
// arrays do not grow; ncomponents counts the slots filled from the front. The typed add functions
// differ in how they turn a value into text and share one helper for checking and storing. The
// allocations here are zeroed, so a partly built object can be released with plain free calls.
DBobject *DBMakeObject(const char *name, int type, int maxcomps)
{
    return db_PublicCall("DBMakeObject", static_cast<DBobject *>(nullptr),
                         [&](DBCallFrame &frame) -> DBobject * {
        if (!frame.name_ok(name, "object name") || !frame.arg_ok(maxcomps > 0, "maxcomps"))
            return nullptr;
        const char *type_name = DBGetObjtypeName(type);
        DBobject *obj = static_cast<DBobject *>(calloc(1, sizeof(DBobject)));
        if (obj) {
            obj->name = save_string(name);
            obj->type = save_string(type_name);
            obj->comp_names = static_cast<char **>(calloc(maxcomps, sizeof(char *)));
            obj->hxf_names = static_cast<char **>(calloc(maxcomps, sizeof(char *)));
            obj->maxcomps = maxcomps;
            if (obj->name && obj->type && obj->comp_names && obj->hxf_names)
                return obj;
            free(obj->name);
            free(obj->type);
            free(obj->comp_names);
            free(obj->hxf_names);
            free(obj);
        }
        frame.report(DBE_NOMEM, nullptr);
        return nullptr;
    });
}

namespace {

// Frees the texts but not the two arrays. The second bound keeps the loop inside the arrays even
// if ncomponents exceeds maxcomps.
void release_components(DBobject *obj)
{
    for (int i = 0; i < obj->ncomponents && i < obj->maxcomps; i++) {
        free(obj->comp_names[i]);
        free(obj->hxf_names[i]);
        obj->comp_names[i] = obj->hxf_names[i] = nullptr;
    }
}

bool object_ok(DBCallFrame &frame, const DBobject *obj)
{
    return frame.arg_ok(obj != nullptr, "object pointer") &&
           frame.arg_ok(obj->ncomponents >= 0, "object ncomponents");
}

// The checks and the store shared by the five add operations.  `varname` is
// tested by DBAddVarComponent only; `value` is made once the checks pass.
template <class MakeValue>
int add_component(const char *fname, DBobject *obj, const char *comp, bool is_var,
                  const char *varname, bool is_str, const char *str, MakeValue make_value)
{
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        // The order matters: obj is tested before its counts are read, and make_value runs only
        // after varname or str is known to be non-null, because a std::string cannot be built from
        // a null pointer.
        if (!frame.arg_ok(obj != nullptr, "object pointer") ||
            !frame.name_ok(comp, "component name") ||
            (is_var && !frame.present(varname, "hxf name")) ||
            !frame.arg_ok(obj->ncomponents < obj->maxcomps, "object ncomponents") ||
            (is_str && !frame.arg_ok(str != nullptr, "string literal component")))
            return -1;
        int i = obj->ncomponents;
        obj->comp_names[i] = save_string(comp);
        obj->hxf_names[i] = save_string(make_value().c_str());
        if (!obj->comp_names[i] || !obj->hxf_names[i]) {
            free(obj->comp_names[i]);
            free(obj->hxf_names[i]);
            obj->comp_names[i] = obj->hxf_names[i] = nullptr;
            return frame.report(DBE_NOMEM, nullptr);
        }
        // The count advances only once both texts are stored, so after a failed allocation the
        // slot is empty and the next add uses it again.
        obj->ncomponents++;
        return 0;
    });
}

std::string literal(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string literal(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char buf[64];
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so the length is capped at the 63
    // characters buf can hold; a negative result gives an empty string.
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(n, sizeof buf - 1));
}

}  // namespace

int DBFreeObject(DBobject *obj)
{
    return db_PublicCall("DBFreeObject", -1, [&](DBCallFrame &frame) {
        if (!object_ok(frame, obj))
            return -1;
        release_components(obj);
        free(obj->comp_names);
        free(obj->hxf_names);
        free(obj->name);
        free(obj->type);
        free(obj);
        return 0;
    });
}

// Keeps both arrays and maxcomps, so components can be added again from index 0. The name and type
// stay null afterwards, since the add functions do not set them, and the object itself must still
// be released with DBFreeObject.
int DBClearObject(DBobject *obj)
{
    return db_PublicCall("DBClearObject", -1, [&](DBCallFrame &frame) {
        if (!object_ok(frame, obj))
            return -1;
        release_components(obj);
        for (int i = 0; i < obj->maxcomps; i++)
            obj->comp_names[i] = obj->hxf_names[i] = nullptr;
        free(obj->name);
        free(obj->type);
        obj->name = obj->type = nullptr;
        obj->ncomponents = 0;
        return 0;
    });
}

// The variable name is stored bare, without the quotes and type tag that the literal forms carry.
int DBAddVarComponent(DBobject *obj, const char *comp, const char *varname)
{
    return add_component("DBAddVarComponent", obj, comp, true, varname, false, nullptr,
                         [&] { return std::string(varname); });
}

// The value 42 is stored as '<i>42', quotes included.
int DBAddIntComponent(DBobject *obj, const char *comp, int value)
{
    return add_component("DBAddIntComponent", obj, comp, false, nullptr, false, nullptr,
                         [&] { return literal("'<i>%d'", value); });
}

// %g keeps six significant digits, so 3.1415927 is stored as '<f>3.14159'.
int DBAddFltComponent(DBobject *obj, const char *comp, float value)
{
    return add_component("DBAddFltComponent", obj, comp, false, nullptr, false, nullptr,
                         [&] { return literal("'<f>%g'", static_cast<double>(value)); });
}

// Thirty significant digits exceed the 17 that a double needs to be read back exactly, and the
// text still fits the buffer in literal.
int DBAddDblComponent(DBobject *obj, const char *comp, double value)
{
    return add_component("DBAddDblComponent", obj, comp, false, nullptr, false, nullptr,
                         [&] { return literal("'<d>%.30g'", value); });
}

// The text is joined directly rather than through literal, so it is not cut at 63 characters. Null
// is refused, but an empty string is accepted and stored as '<s>'.
int DBAddStrComponent(DBobject *obj, const char *comp, const char *value)
{
    return add_component("DBAddStrComponent", obj, comp, false, nullptr, true, value,
                         [&] { return "'<s>" + std::string(value) + "'"; });
}
