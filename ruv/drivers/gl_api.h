/*
 * The OpenGL functions the GL drivers call, as a table of function
 * pointers.  Off-screen Mesa and the system's OpenGL live in one process,
 * and both export the same gl* names, so nothing in Ruv calls a gl*
 * function by name: the tables are filled by name from OSMesaGetProcAddress
 * (drivers 7 and 8) or glXGetProcAddressARB (driver 9), and every GL call
 * goes through `ruvgl`, the table of the library whose context was made
 * current last.
 *
 * Each driver binds its table whenever it makes a context current
 * (ruvgl_bind).  The two libraries may share one dispatch underneath: a
 * GLX make-current that follows an OSMesa one must release the GLX context
 * first (glXMakeCurrent with no drawable), or GLX keeps the old binding and
 * the calls land in the OSMesa buffer; ruvgl_bind tells when that is due.
 */
#ifndef KVX_RUV_DRIVERS_GL_API_H
#define KVX_RUV_DRIVERS_GL_API_H

#include <GL/gl.h>

#include "ruv/ruv.h"

/* X(result, name without "gl", parameter list) for every function in the
 * table. */
#define RUVGL_FUNCTIONS(X)                                                       \
    X(void, Begin, (GLenum mode))                                                \
    X(void, End, (void))                                                         \
    X(void, Vertex2fv, (const GLfloat *v))                                       \
    X(void, Vertex3fv, (const GLfloat *v))                                       \
    X(void, Normal3fv, (const GLfloat *v))                                       \
    X(void, Color4ubv, (const GLubyte *v))                                       \
    X(void, EnableClientState, (GLenum array))                                   \
    X(void, DisableClientState, (GLenum array))                                  \
    X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride,             \
                            const GLvoid *pointer))                              \
    X(void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid *pointer)) \
    X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride,              \
                           const GLvoid *pointer))                               \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type,              \
                           const GLvoid *indices))                               \
    X(void, MultiDrawArrays, (GLenum mode, const GLint *first,                   \
                              const GLsizei *count, GLsizei drawcount))          \
    X(void, LineWidth, (GLfloat width))                                          \
    X(void, LineStipple, (GLint factor, GLushort pattern))                       \
    X(void, Enable, (GLenum cap))                                                \
    X(void, Disable, (GLenum cap))                                               \
    X(GLboolean, IsEnabled, (GLenum cap))                                        \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor))                         \
    X(void, Hint, (GLenum target, GLenum mode))                                  \
    X(void, MatrixMode, (GLenum mode))                                           \
    X(void, LoadMatrixf, (const GLfloat *m))                                     \
    X(void, MultMatrixf, (const GLfloat *m))                                     \
    X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat *params))        \
    X(void, LightModelfv, (GLenum pname, const GLfloat *params))                 \
    X(void, LightModeli, (GLenum pname, GLint param))                            \
    X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat *params))      \
    X(void, Materialf, (GLenum face, GLenum pname, GLfloat param))               \
    X(void, ColorMaterial, (GLenum face, GLenum mode))                           \
    X(void, Fogfv, (GLenum pname, const GLfloat *params))                        \
    X(void, Fogf, (GLenum pname, GLfloat param))                                 \
    X(void, Fogi, (GLenum pname, GLint param))                                   \
    X(void, CullFace, (GLenum mode))                                             \
    X(void, FrontFace, (GLenum mode))                                            \
    X(void, ClipPlane, (GLenum plane, const GLdouble *equation))                 \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))         \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))          \
    X(void, ClearDepth, (GLclampd depth))                                        \
    X(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a))        \
    X(void, Clear, (GLbitfield mask))                                            \
    X(void, ReadBuffer, (GLenum mode))                                           \
    X(void, DrawBuffer, (GLenum mode))                                           \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height,        \
                         GLenum format, GLenum type, GLvoid *pixels))            \
    X(void, PixelStorei, (GLenum pname, GLint param))                            \
    X(void, GetIntegerv, (GLenum pname, GLint *params))                          \
    X(void, GetFloatv, (GLenum pname, GLfloat *params))                          \
    X(void, GetLightfv, (GLenum light, GLenum pname, GLfloat *params))           \
    X(void, GetMaterialfv, (GLenum face, GLenum pname, GLfloat *params))         \
    X(void, GetClipPlane, (GLenum plane, GLdouble *equation))                    \
    X(const GLubyte *, GetString, (GLenum name))                                 \
    X(GLenum, GetError, (void))                                                  \
    X(void, Flush, (void))                                                       \
    X(void, Finish, (void))

#define RUVGL_MEMBER(result, name, params) result (*name) params;

/* One library's GL entry points, and the callbacks through which filled
 * text (text font 1) draws with it (the GLX driver smooths the triangles'
 * edges in place of outlining them). */
struct RuvGL {
    RUVGL_FUNCTIONS(RUVGL_MEMBER)
    RuvPassFn fill_text_begin;
    RuvTriangleFn fill_text_triangle;
    RuvPassFn fill_text_end;
};

#undef RUVGL_MEMBER

/* The table of the context made current last; null before the first. */
extern const RuvGL *ruvgl;

/* Makes gl the table the GL element functions call.  True when the
 * previous table was another one (see above). */
bool ruvgl_bind(const RuvGL *gl);

typedef void *(*RuvGLProcFn)(const char *name);

/* Fills every function of the table through get ("glBegin" ...) and sets
 * the filled-text callbacks to the outlining ones; the number of functions
 * the library did not give (0 when the table is complete). */
int ruvgl_load(RuvGL *gl, RuvGLProcFn get);

/* The tables of off-screen Mesa and of the system's GLX library, loaded on
 * first use; null when a function is missing.  The GLX table fills text
 * with smoothed edges in place of outlines. */
const RuvGL *ruvgl_osmesa_functions(void);
const RuvGL *ruvgl_glx_functions(void);

/* Off-screen Mesa is unloaded (osmesa_lib_unload): its table is filled
 * again when next asked for, and stops being the current one. */
void ruvgl_forget_osmesa_functions(void);

#endif
