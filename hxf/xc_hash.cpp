/* XC hash tables: chained tables keyed by name. */
#include "hxf/hxf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Maps names to def pointers through an array of singly linked chains. XC_hash picks the chain;
// lookup, install and removal then walk it comparing names with strcmp. An entry owns its copy of
// the name, and its def is handed to XC_free when the entry is removed or the table released.
// Lookup, install, removal and dumping first check the table with usable and return null or zero
// if it fails.
HASHTAB *XC_make_hash_table(int size, int flag) {
    auto *tab = static_cast<HASHTAB *>(XC_alloc(1, sizeof(HASHTAB), "XC_MAKE_HASH_TABLE:tab"));
    if (!tab) {
        std::printf("\nCannot allocate a new hash table of size %d\n", size);
        return nullptr;
    }
    auto *buckets = static_cast<hashel **>(XC_alloc(size, sizeof(hashel *), "XC_MAKE_HASH_TABLE:tb"));
    if (!buckets) {
        XC_free(tab);
        return nullptr;
    }
    for (int i = 0; i < size; i++) buckets[i] = nullptr;
    tab->size = size;
    tab->nelements = 0;
    tab->docp = flag;
    tab->table = buckets;
    return tab;
}

// The running value is doubled and XORed with the next character: "ab" gives 97, then 194 ^ 98 =
// 160, which lands in bucket 6 of 7. Since size takes part, tab->size must not change while
// entries exist.
int XC_hash(const char *name, int size) {
    if (size <= 0) return 0;
    uint32_t h = 0;
    for (const char *p = name; p && *p; p++)
        h = (h << 1) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    int32_t sh = static_cast<int32_t>(h);
    uint32_t a = sh < 0 ? 0u - h : h;  /* the most negative value stays 2^31 */
    return static_cast<int>(a % static_cast<uint32_t>(size));
}

/* A table read from a file may be damaged: its bucket array must really
 * hold size pointers. */
static bool usable(const HASHTAB *tab) {
    if (!tab || tab->size <= 0 || !tab->table) return false;
    long n = XC_length(tab->table);
    // A negative length means the array is not a live XC block, so it cannot be measured and is
    // accepted. Otherwise 80 bytes hold 10 eight-byte pointers, enough for sizes up to 10.
    return n < 0 || n / static_cast<long>(sizeof(hashel *)) >= tab->size;
}

hashel *XC_lookup(const char *name, const HASHTAB *tab) {
    if (!name || !usable(tab)) return nullptr;
    for (hashel *e = tab->table[XC_hash(name, tab->size)]; e; e = e->next)
        if (e->name && std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

void *XC_lookup_def(const char *name, const HASHTAB *tab) {
    hashel *e = XC_lookup(name, tab);
    return e ? e->def : nullptr;
}

hashel *XC_install(const char *name, void *def, const char *type, HASHTAB *tab) {
    if (!name || !usable(tab)) return nullptr;
    hashel *e = XC_lookup(name, tab);
    if (!e) {
        e = static_cast<hashel *>(XC_alloc(1, sizeof(hashel), "XC_INSTALL:np"));
        if (!e) return nullptr;
        e->name = XC_save_string(name, "char*:XC_INSTALL:name");
        if (!e->name) {
            XC_free(e);
            return nullptr;
        }
        int b = XC_hash(name, tab->size);
        e->next = tab->table[b];
        tab->table[b] = e;
        tab->nelements++;
    }
    // Reached for new and existing names alike; type and def are stored as pointers, not copied.
    e->type = type;
    e->def = def;
    return e;
}

hashel *XC_hash_install(const char *name, void *def, const char *type, HASHTAB *tab) {
    return XC_install(name, def, type, tab);
}

int XC_hash_rem(const char *name, HASHTAB *tab) {
    if (!name || !usable(tab)) return 0;
    hashel **link = &tab->table[XC_hash(name, tab->size)];
    // link addresses the pointer that leads to e, so unlinking the chain's head needs no special
    // case.
    for (hashel *e = *link; e; link = &e->next, e = e->next) {
        if (e->name && std::strcmp(e->name, name) == 0) {
            *link = e->next;
            XC_free(e->def);
            XC_free(e->name);
            XC_free(e);
            tab->nelements--;
            return 1;
        }
    }
    return 0;
}

void XC_rl_hash_table(HASHTAB *tab) {
    if (!tab) return;
    if (usable(tab)) {
        for (int i = 0; i < tab->size; i++) {
            hashel *e = tab->table[i];
            while (e) {
                hashel *next = e->next;
                // XC_free ignores a def that is not a live XC block, so static data may be
                // installed.
                XC_free(e->def);
                XC_free(e->name);
                XC_free(e);
                e = next;
            }
        }
    }
    XC_free(tab->table);
    XC_free(tab);
}

char **XC_hash_dump(const HASHTAB *tab, const char *pattern, int sort) {
    if (!usable(tab) || tab->nelements <= 0) return nullptr;
    auto *names = static_cast<char **>(XC_alloc(tab->nelements, sizeof(char *), "XC_HASH_DUMP:names"));
    if (!names) return nullptr;
    int n = 0;
    for (int i = 0; i < tab->size; i++) {
        for (hashel *e = tab->table[i]; e; e = e->next) {
            if (!e->name || !XC_regx_match(e->name, pattern)) continue;
            // The array has nelements slots; a chain holding more matches than that ends the dump
            // instead of overrunning it.
            if (n >= tab->nelements) {
                XC_free(names);
                return nullptr;
            }
            names[n++] = e->name;
        }
    }
    auto *out = static_cast<char **>(XC_realloc(names, n + 1, sizeof(char *)));
    if (!out) {
        XC_free(names);
        return nullptr;
    }
    // The strings still belong to the table: the caller frees only the array, and a name dies with
    // its entry.
    out[n] = nullptr;
    if (sort) XC_string_sort(out, n);
    return out;
}

char **XC_hash_dump_sorted(const HASHTAB *tab, const char *pattern) {
    return XC_hash_dump(tab, pattern, 1);
}
