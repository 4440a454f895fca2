#include "gl_test_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_offscreen.h"

namespace gltest {

void open_ruv()
{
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
    if (!p || x < 0 || y < 0 || x >= w || y >= h)
        return 0xFFFFFFFFu;
    const unsigned char *q = p + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
    return static_cast<uint32_t>(q[0]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[2];
}

namespace {

RuvGL real;
GLLog *active = nullptr;

void add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void add(const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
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

}  // namespace

GLLog::GLLog()
{
    RuvGL *table = const_cast<RuvGL *>(ruvgl_osmesa_functions());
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
}

GLLog::~GLLog()
{
    *const_cast<RuvGL *>(ruvgl_osmesa_functions()) = real;
    active = nullptr;
}

std::vector<std::string> GLLog::lines(const std::string &prefix) const
{
    std::vector<std::string> out;
    for (const std::string &c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

}  // namespace gltest
