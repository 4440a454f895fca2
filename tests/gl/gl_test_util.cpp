/*
 * Opens Ruv for the GL tests and records the GL calls that go through the driver's function table.
 * A test opens Ruv, then a workstation, then posts a structure, and may make a GLLog before it
 * draws. The log saves the table in `real` and puts recorders in its place; these write text lines
 * to the log `active` points to, or note the client arrays, and then call the saved functions. A
 * draw from arrays is written out vertex by vertex from those notes. All this is shared by the
 * whole program, so only one log may live at a time.
 */
#include "gl_test_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_offscreen.h"

namespace gltest {

void open_ruv()
{
    // The reset comes first so that a program can call this again for each new scene or test.
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
}

void open_ws(int ws, int width, int height)
{
    PSetWorkstationAttr(ws, -1, -1, width, height, "test");
    POpenWorkstation(ws, nullptr, RUV_DRIVER_OFFSCREEN);
}

void post(int ws, int id, const std::function<void()> &fill)
{
    // The structure is filled and closed before it is posted; fill runs right here, not at drawing
    // time.
    POpenStruct(id);
    fill();
    PCloseStruct();
    PPostStruct(ws, id, 0);
}

void box(float x0, float y0, float x1, float y1)
{
    const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
    PFillArea(4, x, y);
}

void box3(float x0, float y0, float x1, float y1, float z)
{
    const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1}, zs[4] = {z, z, z, z};
    PFillArea3(4, x, y, zs);
}

uint32_t pixel(int ws, int x, int y)
{
    int w = 0, h = 0;
    const unsigned char *p = osmesa_pixels(ws, &w, &h);
    // No picture or a point outside it gives all ones. A real pixel leaves the top byte 0, so even
    // WHITE (0xFFFFFF) differs from this.
    if (!p || x < 0 || y < 0 || x >= w || y >= h)
        return 0xFFFFFFFFu;
    // Rows are stored from the bottom up, four bytes a pixel: with h 100, y 0 reads stored row 99.
    // The fourth byte is left out of the result.
    const unsigned char *q = p + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
    return static_cast<uint32_t>(q[0]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[2];
}

namespace {

// The recorders must go on through this copy; a call through the patched table would come back to
// them.
RuvGL real;
GLLog *active = nullptr;

void add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void add(const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    // A line longer than 255 characters is cut there.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    active->calls.push_back(buf);
}

void rec_begin(GLenum mode) { add("Begin %u", mode); real.Begin(mode); }
void rec_end() { add("End"); real.End(); }
void rec_vertex2(const GLfloat *v) { add("Vertex %g %g", v[0], v[1]); real.Vertex2fv(v); }
void rec_vertex3(const GLfloat *v) { add("Vertex %g %g %g", v[0], v[1], v[2]); real.Vertex3fv(v); }
void rec_normal(const GLfloat *v) { add("Normal %g %g %g", v[0], v[1], v[2]); real.Normal3fv(v); }
void rec_color(const GLubyte *c) { add("Color %u %u %u %u", c[0], c[1], c[2], c[3]); real.Color4ubv(c); }
void rec_width(GLfloat w) { add("LineWidth %g", w); real.LineWidth(w); }
void rec_enable(GLenum cap) { add("Enable %x", cap); real.Enable(cap); }
void rec_disable(GLenum cap) { add("Disable %x", cap); real.Disable(cap); }

// The client arrays as the renderer set them.
struct Array {
    bool on = false;
    // 0 marks a type the log can't read; the draws then leave that array out of their lines.
    GLint size = 0;
    GLsizei stride = 0;
    const void *pointer = nullptr;
};
// These follow only the calls made while a log lives.
Array vertex_array, normal_array, color_array;

Array *array_of(GLenum which)
{
    return which == GL_VERTEX_ARRAY ? &vertex_array : which == GL_NORMAL_ARRAY ? &normal_array
                                                    : which == GL_COLOR_ARRAY  ? &color_array
                                                                               : nullptr;
}
void rec_enable_array(GLenum which)
{
    if (Array *a = array_of(which)) a->on = true;
    real.EnableClientState(which);
}
void rec_disable_array(GLenum which)
{
    if (Array *a = array_of(which)) a->on = false;
    real.DisableClientState(which);
}
void rec_vertex_pointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
    // The on flag is carried over because setting a pointer doesn't change whether the array is
    // enabled.
    vertex_array = {vertex_array.on, type == GL_FLOAT ? size : 0, stride, p};
    real.VertexPointer(size, type, stride, p);
}
void rec_normal_pointer(GLenum type, GLsizei stride, const GLvoid *p)
{
    normal_array = {normal_array.on, type == GL_FLOAT ? 3 : 0, stride, p};
    real.NormalPointer(type, stride, p);
}
void rec_color_pointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
    color_array = {color_array.on, type == GL_UNSIGNED_BYTE ? size : 0, stride, p};
    real.ColorPointer(size, type, stride, p);
}

// Element i of an array of `size` items of T, `stride` bytes apart (0:
// packed).
template <class T>
const T *item(const Array &a, GLuint i)
{
    // Three packed floats are 12 bytes apart, so element 2 starts at byte 24.
    const size_t stride = a.stride ? static_cast<size_t>(a.stride) : sizeof(T) * static_cast<size_t>(a.size);
    return reinterpret_cast<const T *>(static_cast<const char *>(a.pointer) + stride * i);
}

void rec_draw_elements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
{
    add("DrawElements %u %d", mode, count);
    add("Begin %u", mode);
    // With indices of another type the loop doesn't run, and only Begin and End are written.
    for (GLsizei k = 0; type == GL_UNSIGNED_INT && k < count; k++) {
        const GLuint i = static_cast<const GLuint *>(indices)[k];
        if (color_array.on && color_array.size == 4) {
            const GLubyte *c = item<GLubyte>(color_array, i);
            add("Color %u %u %u %u", c[0], c[1], c[2], c[3]);
        }
        if (normal_array.on && normal_array.size == 3) {
            const GLfloat *n = item<GLfloat>(normal_array, i);
            add("Normal %g %g %g", n[0], n[1], n[2]);
        }
        if (vertex_array.on && vertex_array.size == 3) {
            const GLfloat *v = item<GLfloat>(vertex_array, i);
            add("Vertex %g %g %g", v[0], v[1], v[2]);
        }
    }
    add("End");
    real.DrawElements(mode, count, type, indices);
}

void rec_multi_draw_arrays(GLenum mode, const GLint *first, const GLsizei *count, GLsizei draws)
{
    add("MultiDrawArrays %u %d", mode, draws);
    for (GLsizei d = 0; d < draws; d++) {
        add("Begin %u", mode);
        // Only vertices are written here, even if colour or normal arrays are on.
        for (GLsizei k = 0; vertex_array.on && vertex_array.size == 3 && k < count[d]; k++) {
            const GLfloat *v = item<GLfloat>(vertex_array, static_cast<GLuint>(first[d] + k));
            add("Vertex %g %g %g", v[0], v[1], v[2]);
        }
        add("End");
    }
    real.MultiDrawArrays(mode, first, count, draws);
}

}  // namespace

GLLog::GLLog()
{
    RuvGL *table = const_cast<RuvGL *>(ruvgl_osmesa_functions());
    // The copy must be taken before the entries are replaced. With a second log alive it would
    // pick up the recorders, which would then call themselves without end.
    real = *table;
    active = this;
    table->Begin = rec_begin;
    table->End = rec_end;
    table->Vertex2fv = rec_vertex2;
    table->Vertex3fv = rec_vertex3;
    table->Normal3fv = rec_normal;
    table->Color4ubv = rec_color;
    table->LineWidth = rec_width;
    table->Enable = rec_enable;
    table->Disable = rec_disable;
    table->EnableClientState = rec_enable_array;
    table->DisableClientState = rec_disable_array;
    table->VertexPointer = rec_vertex_pointer;
    table->NormalPointer = rec_normal_pointer;
    table->ColorPointer = rec_color_pointer;
    table->DrawElements = rec_draw_elements;
    table->MultiDrawArrays = rec_multi_draw_arrays;
}

GLLog::~GLLog()
{
    *const_cast<RuvGL *>(ruvgl_osmesa_functions()) = real;
    active = nullptr;
}

std::vector<std::string> GLLog::lines(const std::string &prefix) const
{
    std::vector<std::string> out;
    // Matches by prefix, so "Vertex" also finds the lines written for draws from arrays.
    for (const std::string &c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

}  // namespace gltest
