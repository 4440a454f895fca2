// Option lists: bounded lists of (option id, value reference) pairs handed
// to the writers.

#include "brek/brek_internal.h"

#include <cstdlib>

// Both arrays are sized once for maxopts entries and never grow. The list starts empty since
// calloc leaves nopts at 0, and entries 0 to nopts - 1 are the ones in use.
DBoptlist *DBMakeOptlist(int maxopts)
{
    return db_PublicCall("DBMakeOptlist", static_cast<DBoptlist *>(nullptr),
                         [&](DBCallFrame &frame) -> DBoptlist * {
        if (!frame.arg_ok(maxopts > 0, "maxopts"))
            return nullptr;
        DBoptlist *list = static_cast<DBoptlist *>(calloc(1, sizeof(DBoptlist)));
        if (list) {
            list->options = static_cast<int *>(calloc(maxopts, sizeof(int)));
            list->values = static_cast<void **>(calloc(maxopts, sizeof(void *)));
            list->maxopts = maxopts;
            if (list->options && list->values)
                return list;
            // Either array may be null here, which free accepts.
            free(list->options);
            free(list->values);
            free(list);
        }
        frame.report(DBE_NOMEM, nullptr);
        return nullptr;
    });
}

int DBFreeOptlist(DBoptlist *optlist)
{
    return db_PublicCall("DBFreeOptlist", -1, [&](DBCallFrame &frame) {
        if (!frame.arg_ok(optlist && optlist->nopts >= 0, "optlist pointer"))
            return -1;
        // Only the array of references is freed; the values they point to stay with the caller.
        free(optlist->options);
        free(optlist->values);
        free(optlist);
        return 0;
    });
}

int DBClearOptlist(DBoptlist *optlist)
{
    return db_PublicCall("DBClearOptlist", -1, [&](DBCallFrame &frame) {
        if (!frame.arg_ok(optlist && optlist->nopts > 0, "optlist pointer"))
            return -1;
        // Wipes all maxopts slots, not just those in use, and keeps the arrays so the list can be
        // filled again.
        for (int i = 0; i < optlist->maxopts; i++) {
            optlist->options[i] = 0;
            optlist->values[i] = nullptr;
        }
        optlist->nopts = 0;
        return 0;
    });
}

int DBAddOption(DBoptlist *optlist, int option, void *value)
{
    return db_PublicCall("DBAddOption", -1, [&](DBCallFrame &frame) {
        // Null is refused first, as the second check reads the list. With maxopts 2, adds at nopts
        // 0 and 1 succeed and a third is refused.
        if (!frame.arg_ok(optlist != nullptr, "optlist pointer") ||
            !frame.arg_ok(optlist->nopts >= 0 && optlist->nopts < optlist->maxopts,
                          "optlist nopts"))
            return -1;
        optlist->options[optlist->nopts] = option;
        // Stores the pointer, not a copy, so the value must outlive the list's use. A repeated
        // option id gets a second entry and doesn't replace the first.
        optlist->values[optlist->nopts] = value;
        optlist->nopts++;
        return 0;
    });
}
