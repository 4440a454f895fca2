/*
 * Collects the elements that plot routines emit into a scratch structure, and picks out their
 * types, counts and values. One scratch structure exists at a time: record deletes the last one
 * first, so pointers from an earlier call must not be used after it. The final one goes at exit.
 */
#include "tests/plots_draw/elements.h"

#include <cstdlib>

#include "engine/shell/util.h"

namespace elements {

std::vector<RuvElement *> of(int id)
{
    std::vector<RuvElement *> els;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        els.push_back(e);
    return els;
}

namespace {
int scratch = 0;
void delete_scratch()
{
    if (scratch)
        PDeleteStruct(scratch);
    scratch = 0;
}
}  // namespace

std::vector<RuvElement *> record(const std::function<void()> &fill)
{
    static bool registered = false;
    if (!registered)
        std::atexit(delete_scratch);
    registered = true;
    delete_scratch();
    // A reference, so the new id is remembered for the next deletion.
    int &id = scratch;
    id = new_struct_id();
    POpenStruct(id);
    fill();
    PCloseStruct();
    return of(id);
}

std::vector<int> types(const std::vector<RuvElement *> &els)
{
    std::vector<int> t;
    for (RuvElement *e : els)
        t.push_back(e->type);
    return t;
}

int count(const std::vector<RuvElement *> &els, int type)
{
    int n = 0;
    for (RuvElement *e : els)
        n += e->type == type;
    return n;
}

int int_value(RuvElement *e) { return data<RuvIntData>(e)->value; }

}  // namespace elements
