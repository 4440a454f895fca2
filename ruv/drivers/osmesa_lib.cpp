/*
 * Off-screen Mesa loaded by name at first use.
 */
#include "ruv/drivers/osmesa_lib.h"

#include <dlfcn.h>

#include <cstdio>

#include "ruv/drivers/gl_threads.h"

namespace {

/* The run-time name of the library the build was made against. */
const char LIBRARY[] = "libOSMesa.so.8";

template <class F> bool find(void *handle, const char *name, F *fn)
{
    *fn = reinterpret_cast<F>(dlsym(handle, name));
    return *fn != nullptr;
}

bool load(OSMesaLib *lib)
{
    void *handle = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", LIBRARY, dlerror());
        return false;
    }
    /* The handle stays open for the life of the program: contexts and the
     * GL tables point into the library. */
    if (find(handle, "OSMesaCreateContext", &lib->CreateContext) &&
        find(handle, "OSMesaDestroyContext", &lib->DestroyContext) &&
        find(handle, "OSMesaMakeCurrent", &lib->MakeCurrent) &&
        find(handle, "OSMesaGetIntegerv", &lib->GetIntegerv) &&
        find(handle, "OSMesaGetDepthBuffer", &lib->GetDepthBuffer) &&
        find(handle, "OSMesaGetProcAddress", &lib->GetProcAddress)) {
        /* The renderer starts with the first context, its threads with it. */
        gl_fit_render_threads(GL_OFFSCREEN_START_BYTES);
        return true;
    }
    std::fprintf(stderr, "%s lacks an entry point of off-screen drawing\n", LIBRARY);
    return false;
}

}  // namespace

const OSMesaLib *osmesa_lib(void)
{
    static OSMesaLib lib;
    static const bool loaded = load(&lib);
    return loaded ? &lib : nullptr;
}
