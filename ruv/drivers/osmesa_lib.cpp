/*
 * Off-screen Mesa loaded by name at first use.
 */
#include "ruv/drivers/osmesa_lib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "common/address_sanitizer.h"
#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_threads.h"
#include "ruv/drivers/osmesa_name.h"

namespace {

const char LIBRARY[] = RUV_OSMESA_LIBRARY;

/* The library's own entry points, which the table handed out calls inside
 * the drawing library. */
OSMesaLib own;

enum class Load { NotYet, Done, Never };

/* The library as loaded, by which process, and the table handed out. */
void *handle = nullptr;
Load state = Load::NotYet;
pid_t loaded_by = 0;
OSMesaLib lib;
/* Whether this process loaded the library before: what stays of it once
 * loaded (its compiler) is mapped already. */
bool loaded_before = false;

template <class F> bool find(void *library, const char *name, F *fn)
{
    *fn = reinterpret_cast<F>(dlsym(library, name));
    return *fn != nullptr;
}

/* Whether the loader's message says it found no memory for the library
 * (its segments, its records) rather than no library. */
bool short_of_memory(const char *why)
{
    return why && (std::strstr(why, "failed to map segment") || std::strstr(why, "annot allocate memory"));
}

/* The library opened; the drawing refused as one that ran out of memory
 * (std::bad_alloc, to be tried again) when the loader found no memory, or
 * before its first loading when the program has not the room it takes
 * (ruv_need_library_room). */
Load load(OSMesaLib *out)
{
    /* Not loaded where what stays of it would not leave room to draw: a
     * drawing that then ran out would leave it mapped all the same. */
    if (!loaded_before)
        ruv_need_library_room();
    {
        /* The library's constructors run inside it. */
        RuvInLibrary in;
        handle = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    }
    if (handle)
        loaded_before = true;
    if (!handle) {
        const char *why = dlerror();
        if (short_of_memory(why))
            throw std::bad_alloc();
        std::fprintf(stderr, "cannot load %s: %s\n", LIBRARY, why);
        return Load::Never;
    }
    /* The handle stays open while contexts or the GL tables point into the
     * library (osmesa_lib_unload). */
    if (find(handle, "OSMesaCreateContext", &own.CreateContext) &&
        find(handle, "OSMesaDestroyContext", &own.DestroyContext) &&
        find(handle, "OSMesaMakeCurrent", &own.MakeCurrent) &&
        find(handle, "OSMesaGetIntegerv", &own.GetIntegerv) &&
        find(handle, "OSMesaGetDepthBuffer", &own.GetDepthBuffer) &&
        find(handle, "OSMesaGetProcAddress", &own.GetProcAddress)) {
        out->CreateContext = RuvGuarded<&own, &OSMesaLib::CreateContext>::call;
        out->DestroyContext = RuvGuarded<&own, &OSMesaLib::DestroyContext>::call;
        out->MakeCurrent = RuvGuarded<&own, &OSMesaLib::MakeCurrent>::call;
        out->GetIntegerv = RuvGuarded<&own, &OSMesaLib::GetIntegerv>::call;
        out->GetDepthBuffer = RuvGuarded<&own, &OSMesaLib::GetDepthBuffer>::call;
        out->GetProcAddress = RuvGuarded<&own, &OSMesaLib::GetProcAddress>::call;
        /* The renderer starts with the first context, its threads with it. */
        gl_fit_render_threads(GL_OFFSCREEN_START_BYTES);
        loaded_by = getpid();
        return Load::Done;
    }
    std::fprintf(stderr, "%s lacks an entry point of off-screen drawing\n", LIBRARY);
    return Load::Never;
}

}  // namespace

const OSMesaLib *osmesa_lib(void)
{
    if (state == Load::NotYet)
        state = load(&lib);
    return state == Load::Done ? &lib : nullptr;
}

bool osmesa_lib_loaded(void)
{
    return state == Load::Done;
}

bool osmesa_lib_inherited(void)
{
    return state == Load::Done && loaded_by != getpid();
}

bool osmesa_lib_unload(void)
{
#if KVX_ADDRESS_SANITIZER
    /* The leak checker names what the library keeps by the library's
     * name, which it can tell only while the library is loaded. */
    return false;
#else
    if (state != Load::Done || !handle || osmesa_lib_inherited())
        return false;
    ruvgl_forget_osmesa_functions();
    {
        /* Its own ends (its threads joined) run inside it. */
        RuvInLibrary in;
        dlclose(handle);
    }
    handle = nullptr;
    own = OSMesaLib();
    lib = OSMesaLib();
    state = Load::NotYet;
    return true;
#endif
}
