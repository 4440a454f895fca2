/*
 * Off-screen Mesa loaded by name at first use.
 */
#include "ruv/drivers/osmesa_lib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_threads.h"

namespace {

/* The run-time name of the library the build was made against. */
const char LIBRARY[] = "libOSMesa.so.8";

/* The library's own entry points, which the table handed out calls inside
 * the drawing library. */
OSMesaLib own;

template <class F> bool find(void *handle, const char *name, F *fn)
{
    *fn = reinterpret_cast<F>(dlsym(handle, name));
    return *fn != nullptr;
}

/* Whether the loader's message says it found no memory for the library
 * (its segments, its records) rather than no library. */
bool short_of_memory(const char *why)
{
    return why && (std::strstr(why, "failed to map segment") || std::strstr(why, "annot allocate memory"));
}

enum class Load { NotYet, Done, Never };

/* The library opened; the drawing refused as one that ran out of memory
 * (std::bad_alloc, to be tried again) when the loader found no memory. */
Load load(OSMesaLib *lib)
{
    void *handle;
    {
        /* The library's constructors run inside it. */
        RuvInLibrary in;
        handle = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        const char *why = dlerror();
        if (short_of_memory(why))
            throw std::bad_alloc();
        std::fprintf(stderr, "cannot load %s: %s\n", LIBRARY, why);
        return Load::Never;
    }
    /* The handle stays open for the life of the program: contexts and the
     * GL tables point into the library. */
    if (find(handle, "OSMesaCreateContext", &own.CreateContext) &&
        find(handle, "OSMesaDestroyContext", &own.DestroyContext) &&
        find(handle, "OSMesaMakeCurrent", &own.MakeCurrent) &&
        find(handle, "OSMesaGetIntegerv", &own.GetIntegerv) &&
        find(handle, "OSMesaGetDepthBuffer", &own.GetDepthBuffer) &&
        find(handle, "OSMesaGetProcAddress", &own.GetProcAddress)) {
        lib->CreateContext = RuvGuarded<&own, &OSMesaLib::CreateContext>::call;
        lib->DestroyContext = RuvGuarded<&own, &OSMesaLib::DestroyContext>::call;
        lib->MakeCurrent = RuvGuarded<&own, &OSMesaLib::MakeCurrent>::call;
        lib->GetIntegerv = RuvGuarded<&own, &OSMesaLib::GetIntegerv>::call;
        lib->GetDepthBuffer = RuvGuarded<&own, &OSMesaLib::GetDepthBuffer>::call;
        lib->GetProcAddress = RuvGuarded<&own, &OSMesaLib::GetProcAddress>::call;
        /* The renderer starts with the first context, its threads with it. */
        gl_fit_render_threads(GL_OFFSCREEN_START_BYTES);
        return Load::Done;
    }
    std::fprintf(stderr, "%s lacks an entry point of off-screen drawing\n", LIBRARY);
    return Load::Never;
}

}  // namespace

const OSMesaLib *osmesa_lib(void)
{
    static OSMesaLib lib;
    static Load state = Load::NotYet;
    if (state == Load::NotYet)
        state = load(&lib);
    return state == Load::Done ? &lib : nullptr;
}
