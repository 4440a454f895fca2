// Redrawing a million triangles at 900 x 900 into an X window through the
// Mesa window driver (7) and the GLX driver (9), each frame timed in the
// same loop as a frame of a minimal GLX program (a window and context of
// its own) that makes the same GL calls for the same triangles and swaps
// them in.  The figure is Ruv's frame time over the minimal one; the
// target is at most 2.  Without a display (DISPLAY unset) the cases skip.
#include <benchmark/benchmark.h>

#include "bench/peer.h"

namespace {
/* Taken before X's headers define None. */
const PageCache NO_FILES = PageCache::None;
}  // namespace

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

#include "ruv/drivers/gl_color.h"
#include "ruv/ruv.h"
#include "ruv/ruvdraw.h"
#include "ruv/x_pixels.h"

namespace {

const int SIZE = 900;
/* 1000 x 500 cells of two triangles. */
const int COLUMNS = 1000, ROWS = 500;

struct Triangles {
    std::vector<float> vertices;  // x, y, z, colour index, nx, ny, nz
    std::vector<int> corners;
    int count = 0;
};

const Triangles &triangles()
{
    static Triangles t;
    if (t.count)
        return t;
    for (int j = 0; j <= ROWS; j++)
        for (int i = 0; i <= COLUMNS; i++) {
            float v[7] = {static_cast<float>(i) / COLUMNS, static_cast<float>(j) / ROWS, 0.5f,
                          static_cast<float>(2 + (3 * i + j) % 30), 0, 0, 1};
            t.vertices.insert(t.vertices.end(), v, v + 7);
        }
    for (int j = 0; j < ROWS; j++)
        for (int i = 0; i < COLUMNS; i++) {
            int a = j * (COLUMNS + 1) + i, b = a + 1, c = a + COLUMNS + 1, d = c + 1;
            int q[6] = {a, b, d, a, d, c};
            t.corners.insert(t.corners.end(), q, q + 6);
        }
    t.count = 2 * ROWS * COLUMNS;
    return t;
}

/* The minimal GLX program: its own connection, window, context and
 * function pointers. */
struct MinimalGlx {
    Display *display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    uint32_t packed[RUV_COLORS];
template <class F>
    static F gl(const char *name)
    {
        return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
    }
    void (*Begin)(GLenum) = gl<void (*)(GLenum)>("glBegin");
    void (*End)() = gl<void (*)()>("glEnd");
    void (*Color4ubv)(const GLubyte *) = gl<void (*)(const GLubyte *)>("glColor4ubv");
    void (*Normal3fv)(const GLfloat *) = gl<void (*)(const GLfloat *)>("glNormal3fv");
    void (*Vertex3fv)(const GLfloat *) = gl<void (*)(const GLfloat *)>("glVertex3fv");
    void (*ClearColor)(GLclampf, GLclampf, GLclampf, GLclampf) =
        gl<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor");
    void (*Clear)(GLbitfield) = gl<void (*)(GLbitfield)>("glClear");
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei) =
        gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    void (*Finish)() = gl<void (*)()>("glFinish");

    bool open()
    {
        display = XOpenDisplay(nullptr);
        int eb, vb;
        if (!display || !glXQueryExtension(display, &eb, &vb))
            return false;
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                            GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 1, None};
        XVisualInfo *vi = glXChooseVisual(display, DefaultScreen(display), attributes);
        if (!vi)
            return false;
        Window root = RootWindow(display, vi->screen);
        XSetWindowAttributes a{};
        a.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
        window = XCreateWindow(display, root, 0, 0, SIZE, SIZE, 0, vi->depth, InputOutput,
                               vi->visual, CWColormap | CWBorderPixel, &a);
        XMapWindow(display, window);
        context = glXCreateContext(display, vi, nullptr, True);
        XFree(vi);
        XSync(display, False);
        for (int i = 0; i < RUV_COLORS; i++)
            packed[i] = ruvgl_pack(i * 0.003f, 1 - i * 0.003f, 0.5f);
        return context != nullptr;
    }
    ~MinimalGlx()
    {
        if (!display)
            return;
        glXMakeCurrent(display, None, nullptr);
        if (context)
            glXDestroyContext(display, context);
        XCloseDisplay(display);
    }
    void frame(const Triangles &t)
    {
        /* Ruv's frame makes its context current: so does this one. */
        glXMakeCurrent(display, None, nullptr);
        glXMakeCurrent(display, window, context);
        Viewport(0, 0, SIZE, SIZE);
        ClearColor(1, 1, 1, 0);
        Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Begin(GL_TRIANGLES);
        for (int c : t.corners) {
            const float *v = &t.vertices[7 * static_cast<std::size_t>(c)];
            Color4ubv(reinterpret_cast<const GLubyte *>(&packed[static_cast<int>(v[3])]));
            Normal3fv(v + 4);
            Vertex3fv(v);
        }
        End();
        glXSwapBuffers(display, window);
        Finish();
    }
};

void close_ruv()
{
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS && ruv_system_state == RUV_PHOP; ws++)
        if (wsl_is_closed(ws) == 0)
            PCloseWorkstation(ws);
    ruv_reset();
    xwin_input_reset();
    if (ruv_x.display)
        XCloseDisplay(ruv_x.display);
    ruv_x_reset();
}

void redraw_vs_glx(benchmark::State &state, int type)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: the X benchmarks need a server");
        return;
    }
    MinimalGlx peer;
    if (!peer.open()) {
        state.SkipWithError("the server has no GLX");
        return;
    }
    close_ruv();
    POpenPhigs(nullptr, 0, nullptr);
    PSetWorkstationAttr(1, 0, 0, SIZE, SIZE, "bench");
    POpenWorkstation(1, nullptr, type);
    if (wsl_is_closed(1) != 0) {
        close_ruv();
        state.SkipWithError("the driver cannot open a window here");
        return;
    }
    const Triangles &t = triangles();
    POpenStruct(1);
    PTriMeshWData3(0, 3, t.count, static_cast<int>(t.vertices.size() / 7), 0, t.corners.data(),
                   nullptr, t.vertices.data());
    PCloseStruct();
    PPostStruct(1, 1, 0);
    // The first frames compile Mesa's shaders.
    PUpdateWorkstation(1, 0);
    peer.frame(t);
    kvx_vs_peer(
        state, NO_FILES,
        [] {
            PUpdateWorkstation(1, 0);
            XSync(ruv_x.display, False);
        },
        [&] { peer.frame(t); });
    close_ruv();
}

void BM_XDrawMesaWindow(benchmark::State &state) { redraw_vs_glx(state, RUV_DRIVER_MESA_WINDOW); }
void BM_XDrawGlx(benchmark::State &state) { redraw_vs_glx(state, RUV_DRIVER_GLX); }

}  // namespace

BENCHMARK(BM_XDrawMesaWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_XDrawGlx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
