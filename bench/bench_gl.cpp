// Drawing through the off-screen driver at 900 x 900: a triangle mesh of
// a million triangles with a colour and a normal per vertex, and a quad
// mesh of 1000 x 1000 points with vertex colours.  Each frame of Ruv's is
// timed in the same loop as a frame of a minimal OSMesa program (a context
// of its own, the same size) that makes the same GL calls for the same
// triangles straight from OSMesa's own function pointers, so that the
// ratio is what Ruv adds: traversal, element functions, the calls through
// its table.  Ruv should take at most twice the minimal time.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <functional>
#include <vector>

#include "bench/peer.h"
#include "ruv/drivers/gl_color.h"
#include "ruv/ruv.h"

namespace {

const int SIZE = 900;

/* The triangle mesh: CELLS_X x CELLS_Y cells of two triangles each. */
const int CELLS_X = 1000, CELLS_Y = 500;
/* The quad mesh's points. */
const int MESH_POINTS = 1000;
/* Columns of a triangle strip of the quad mesh. */
const int STRIP = 128;

struct TriMesh {
    std::vector<float> vertices;  // x, y, z, colour, nx, ny, nz
    std::vector<int> corners;
    int count = 0;
};

const TriMesh &tri_mesh()
{
    static TriMesh m;
    if (m.count)
        return m;
    int nx = CELLS_X + 1, ny = CELLS_Y + 1;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            float x = static_cast<float>(i) / CELLS_X, y = static_cast<float>(j) / CELLS_Y;
            float v[7] = {x, y, 0.5f, static_cast<float>(2 + (i + j) % 30), 0, 0, 1};
            m.vertices.insert(m.vertices.end(), v, v + 7);
        }
    for (int j = 0; j < CELLS_Y; j++)
        for (int i = 0; i < CELLS_X; i++) {
            int a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            int t[6] = {a, b, d, a, d, c};
            m.corners.insert(m.corners.end(), t, t + 6);
        }
    m.count = CELLS_X * CELLS_Y * 2;
    return m;
}

struct QuadMesh {
    std::vector<float> x, y;
    std::vector<int> colors;
};

const QuadMesh &quad_mesh()
{
    static QuadMesh m;
    if (!m.x.empty())
        return m;
    for (int j = 0; j < MESH_POINTS; j++)
        for (int i = 0; i < MESH_POINTS; i++) {
            m.x.push_back(static_cast<float>(i) / (MESH_POINTS - 1));
            m.y.push_back(static_cast<float>(j) / (MESH_POINTS - 1));
            m.colors.push_back(2 + (i / 7 + j / 7) % 30);
        }
    return m;
}

/* ---- Through Ruv --------------------------------------------------------- */

void open_ruv_with(void (*fill)())
{
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
    PSetWorkstationAttr(1, -1, -1, SIZE, SIZE, "bench");
    POpenWorkstation(1, nullptr, RUV_DRIVER_OFFSCREEN);
    POpenStruct(1);
    fill();
    PCloseStruct();
    PPostStruct(1, 1, 0);
}

void fill_tri_mesh()
{
    const TriMesh &m = tri_mesh();
    PTriMeshWData3(0, 3, m.count, static_cast<int>(m.vertices.size() / 7), 0, m.corners.data(),
                   nullptr, m.vertices.data());
}

void fill_quad_mesh()
{
    const QuadMesh &m = quad_mesh();
    PQuadMeshWData(0, 1, MESH_POINTS, MESH_POINTS, 0, 0, MESH_POINTS, MESH_POINTS, 0, nullptr,
                   m.x.data(), m.y.data(), m.colors.data());
}

/* ---- The minimal program -------------------------------------------------- */

struct Minimal {
    OSMesaContext context;
    std::vector<unsigned char> buffer;
    void (*Begin)(GLenum);
    void (*End)(void);
    void (*Vertex3fv)(const GLfloat *);
    void (*Normal3fv)(const GLfloat *);
    void (*Color4ubv)(const GLubyte *);
    void (*Clear)(GLbitfield);
    void (*ClearColor)(GLclampf, GLclampf, GLclampf, GLclampf);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*MatrixMode)(GLenum);
    void (*LoadMatrixf)(const GLfloat *);
    void (*Enable)(GLenum);
    void (*Finish)(void);
    uint32_t packed[RUV_COLORS];

    template <typename F>
    void get(F &fn, const char *name)
    {
        fn = reinterpret_cast<F>(OSMesaGetProcAddress(name));
    }

    Minimal() : buffer(static_cast<std::size_t>(SIZE) * SIZE * 4)
    {
        context = OSMesaCreateContext(OSMESA_RGBA, nullptr);
        make_current();
        get(Begin, "glBegin");
        get(End, "glEnd");
        get(Vertex3fv, "glVertex3fv");
        get(Normal3fv, "glNormal3fv");
        get(Color4ubv, "glColor4ubv");
        get(Clear, "glClear");
        get(ClearColor, "glClearColor");
        get(Viewport, "glViewport");
        get(MatrixMode, "glMatrixMode");
        get(LoadMatrixf, "glLoadMatrixf");
        get(Enable, "glEnable");
        get(Finish, "glFinish");
        for (int i = 0; i < RUV_COLORS; i++)
            packed[i] = ruvgl_pack(static_cast<float>(i % 7) / 6, static_cast<float>(i % 5) / 4,
                                   static_cast<float>(i % 3) / 2);
        // The same projection of NPC 0..1 to the window as Ruv's default view.
        const float o[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, -1, -1, 1, 1};
        const float eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1};
        Viewport(0, 0, SIZE, SIZE);
        MatrixMode(GL_PROJECTION);
        LoadMatrixf(o);
        MatrixMode(GL_MODELVIEW);
        LoadMatrixf(eye);
    }
    ~Minimal() { OSMesaDestroyContext(context); }

    /* Ruv's frames make the workstation's context current: each frame of
     * the minimal program starts by taking its own back. */
    void make_current()
    {
        OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, SIZE, SIZE);
    }
    void color(float index)
    {
        Color4ubv(reinterpret_cast<const GLubyte *>(&packed[static_cast<int>(index)]));
    }
    void clear()
    {
        ClearColor(1, 1, 1, 0);
        Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

/* One frame of Ruv's next to one of the minimal program, alternately. */
void ruv_vs_minimal(benchmark::State &state, void (*fill)(), Minimal &gl,
                    const std::function<void()> &frame)
{
    open_ruv_with(fill);
    // The first frame of each compiles Mesa's shaders.
    PUpdateWorkstation(1, 0);
    gl.make_current();
    frame();
    kvx_vs_peer(
        state, PageCache::None, [] { PUpdateWorkstation(1, 0); },
        [&] {
            gl.make_current();
            frame();
        });
    ruv_reset();
}

void BM_GlTriMesh(benchmark::State &state)
{
    const TriMesh &m = tri_mesh();
    Minimal gl;
    auto frame = [&] {
        gl.clear();
        gl.Begin(GL_TRIANGLES);
        for (int c : m.corners) {
            const float *v = &m.vertices[7 * static_cast<std::size_t>(c)];
            gl.color(v[3]);
            gl.Normal3fv(v + 4);
            gl.Vertex3fv(v);
        }
        gl.End();
        gl.Finish();
    };
    ruv_vs_minimal(state, fill_tri_mesh, gl, frame);
}

void BM_GlQuadMesh(benchmark::State &state)
{
    const QuadMesh &m = quad_mesh();
    Minimal gl;
    const int n = MESH_POINTS;
    auto point = [&](int i, int j) {
        std::size_t k = static_cast<std::size_t>(j) * n + i;
        gl.Color4ubv(reinterpret_cast<const GLubyte *>(&gl.packed[m.colors[k]]));
        const float v[3] = {m.x[k], m.y[k], 0};
        gl.Vertex3fv(v);
    };
    auto frame = [&] {
        gl.clear();
        for (int j = 0; j < n - 1; j++)
            for (int off = 0; off < n - 1; off += STRIP - 1) {
                int end = off + STRIP < n ? off + STRIP : n;
                gl.Begin(GL_TRIANGLE_STRIP);
                for (int i = off; i < end; i++) {
                    point(i, j);
                    point(i, j + 1);
                }
                gl.End();
            }
        gl.Finish();
    };
    ruv_vs_minimal(state, fill_quad_mesh, gl, frame);
}

}  // namespace

// llvmpipe rasterises on threads of its own: wall-clock time is the measure.
BENCHMARK(BM_GlTriMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlQuadMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
