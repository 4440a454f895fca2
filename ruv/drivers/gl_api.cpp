/*
 * The GL function tables: loading them by name from a library and binding
 * the current one.
 */
#include "ruv/drivers/gl_api.h"

#include <GL/glx.h>

#include <cstddef>
#include <cstring>

#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_render.h"
#include "ruv/drivers/osmesa_lib.h"

const RuvGL *ruvgl = nullptr;

namespace {

struct Entry {
    const char *name;
    std::size_t offset;
};

#define RUVGL_ENTRY(result, name, params) {"gl" #name, offsetof(RuvGL, name)},
const Entry ENTRIES[] = {RUVGL_FUNCTIONS(RUVGL_ENTRY)};
#undef RUVGL_ENTRY

/* Nothing, and so no table, when the library cannot be opened. */
void *osmesa_proc(const char *name)
{
    const OSMesaLib *lib = osmesa_lib();
    return lib ? reinterpret_cast<void *>(lib->GetProcAddress(name)) : nullptr;
}

void *glx_proc(const char *name)
{
    RuvInLibrary in;
    return reinterpret_cast<void *>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
}

/* The libraries' own functions, which the tables handed out call inside
 * the drawing library (gl_library.h). */
RuvGL osmesa_own, glx_own;

template <RuvGL *Own>
void guard(RuvGL *table)
{
#define RUVGL_GUARD(result, name, params) table->name = Own->name ? RuvGuarded<Own, &RuvGL::name>::call : nullptr;
    RUVGL_FUNCTIONS(RUVGL_GUARD)
#undef RUVGL_GUARD
    table->fill_text_begin = Own->fill_text_begin;
    table->fill_text_triangle = Own->fill_text_triangle;
    table->fill_text_end = Own->fill_text_end;
}

/* A library's table, loaded once into *own and handed out guarded in
 * *table; null when the library lacks a function. */
template <RuvGL *Own>
const RuvGL *loaded(RuvGL *table, int *state, RuvGLProcFn get)
{
    if (*state == 0) {
        *state = ruvgl_load(Own, get) == 0 ? 1 : -1;
        guard<Own>(table);
    }
    return *state == 1 ? table : nullptr;
}

}  // namespace

bool ruvgl_bind(const RuvGL *gl)
{
    bool moved = ruvgl != nullptr && ruvgl != gl;
    ruvgl = gl;
    return moved;
}

int ruvgl_load(RuvGL *gl, RuvGLProcFn get)
{
    int missing = 0;
    for (const Entry &e : ENTRIES) {
        void *fn = get(e.name);
        if (!fn)
            missing++;
        /* The member is a function pointer of its own type; the bytes of
         * the pointer are the same. */
        std::memcpy(reinterpret_cast<char *>(gl) + e.offset, &fn, sizeof fn);
    }
    gl->fill_text_begin = ruvgl_fill_text_begin;
    gl->fill_text_triangle = ruvgl_fill_text_triangle;
    gl->fill_text_end = ruvgl_fill_text_end;
    return missing;
}

namespace {
RuvGL osmesa_table;
int osmesa_state = 0;
}  // namespace

const RuvGL *ruvgl_osmesa_functions(void)
{
    return loaded<&osmesa_own>(&osmesa_table, &osmesa_state, osmesa_proc);
}

void ruvgl_forget_osmesa_functions(void)
{
    if (ruvgl == &osmesa_table)
        ruvgl = nullptr;
    osmesa_state = 0;
    osmesa_own = RuvGL();
}

const RuvGL *ruvgl_glx_functions(void)
{
    static RuvGL table;
    static int state = 0;
    const RuvGL *gl = loaded<&glx_own>(&table, &state, glx_proc);
    if (gl) {
        table.fill_text_begin = ruvgl_smooth_text_begin;
        table.fill_text_triangle = ruvgl_smooth_text_triangle;
        table.fill_text_end = ruvgl_smooth_text_end;
    }
    return gl;
}
