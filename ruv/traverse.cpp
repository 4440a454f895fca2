/*
 * Traversal: the traversal state list (a stack of attribute records), the
 * frame context, the element loop the drivers share, and wsl_traverse,
 * which walks a workstation's posted structures through its driver.
 */
#include "ruv/ruv_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Records in the first allocation, and the number added each time tsl_push finds the stack full.
const int STACK_STEP = 4;

// Everything is zeroed first, so an attribute not named below starts at 0: styles, alignments,
// text paths, lights, transparency and the z-buffer mode among them. A new field whose default is
// not 0 needs a line here.
RuvTraversalState make_default_state()
{
    RuvTraversalState s;
    std::memset(&s, 0, sizeof s);
    s.line_type = 1;
    s.line_width = 1.0f;
    s.line_color = 1;
    s.line_shading = 1;
    s.marker_type = 1;
    s.marker_scale = 1.0f;
    s.marker_color = 1;
    s.annot.height = 0.01f;
    s.annot.up[1] = 1.0f;
    s.text.font = 1;
    s.text.expansion = 1.0f;
    s.text.color = 1;
    s.text.height = 0.01f;
    s.text.up[1] = 1.0f;
    s.interior_style_index = 1;
    s.interior_color = 1;
    s.interior_shading = 1;
    s.interior_reflect = 1;
    s.ambient = s.diffuse = s.specular = 1.0f;
    s.specular_color = 1;
    // Steps of 5 visit elements 0, 5, 10 and 15, the diagonal, which turns the four zeroed
    // matrices into identities.
    for (int i = 0; i < 16; i += 5)
        s.view_orientation[i] = s.view_mapping[i] = s.view_mapping_right[i] =
            s.global_transform[i] = 1.0f;
    const float clip[6] = {0, 1, 0, 1, 0, 1};
    std::memcpy(s.clip_limits, clip, sizeof clip);
    s.xy_clip = s.back_clip = s.front_clip = 1;
    s.front_face = 1;
    return s;
}

/* Nesting of executed and referenced structures in the running frame. */
int nesting = 0;

}  // namespace

// Filled in during static initialization; tsl_init copies it into record 0, so traversal changes
// the copy and not this.
const RuvTraversalState ruv_default_state = make_default_state();

/* Record 0 is the base; pushes in force occupy 1..top+1, so the current
 * record is records[top + 1]. */
int tsl_init(RuvTslStack *stack)
{
    // Records from an earlier run are kept and reused, so calling this again only resets the
    // stack. The structure must therefore hold either a null pointer or a real allocation with its
    // size before the first call.
    if (!stack->records || stack->size < 1) {
        stack->records = static_cast<RuvTraversalState *>(
            std::calloc(STACK_STEP, sizeof(RuvTraversalState)));
        if (!stack->records) {
            stack->size = 0;
            return 1;
        }
        stack->size = STACK_STEP;
    }
    // With top at -1 no push is in force and the current record is records[0], the default state.
    stack->top = -1;
    stack->records[0] = ruv_default_state;
    return 0;
}

// A freed stack needs tsl_init before it is used again: that allocates new records and puts top
// back to -1.
void tsl_free(RuvTslStack *stack)
{
    std::free(stack->records);
    stack->records = nullptr;
    stack->size = 0;
    stack->top = 0;
}

// The pointer goes into the records array, so it is good only until a push makes the array grow or
// the stack is freed.
RuvTraversalState *tsl_current(RuvTslStack *stack)
{
    int i = stack->top + 1;
    // An index outside the array falls back to the base record.
    if (i < 0 || i >= stack->size)
        i = 0;
    return &stack->records[i];
}

// Puts a copy of the record above the current one and makes it current. Returns 0 when done, 1
// when top does not fit the array and 2 when there is no memory.
int tsl_push(RuvTslStack *stack, const RuvTraversalState *record)
{
    // The current record is at top + 1, so the new one goes to top + 2. With size 4 and top 2, the
    // current record is records[3], slot is 4, and the array grows to 8 before the write.
    int slot = stack->top + 2;
    if (stack->top < -1 || slot > stack->size)
        return 1;
    if (slot == stack->size) {
        /* The record may live in the stack that is about to move. */
        RuvTraversalState copy = *record;
        std::size_t size = static_cast<std::size_t>(stack->size) + STACK_STEP;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; the stack then stays as it was.
        void *grown = std::realloc(stack->records, size * sizeof(RuvTraversalState));
        if (!grown)
            return 2;
        stack->records = static_cast<RuvTraversalState *>(grown);
        stack->size = static_cast<int>(size);
        stack->records[slot] = copy;
    } else {
        stack->records[slot] = *record;
    }
    // Raised only after the record is in place, so a push that fails leaves the same record
    // current.
    stack->top++;
    return 0;
}

int tsl_pop(RuvTslStack *stack)
{
    // With top at -1 only the base record is left, and that one cannot be popped.
    if (stack->top < 0 || stack->top + 1 >= stack->size)
        return 1;
    stack->top--;
    return 0;
}

namespace {

void print_matrix(const char *name, const float m[16])
{
    std::printf("  %s:\n", name);
    for (int r = 0; r < 4; r++)
        std::printf("    %g %g %g %g\n", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

void print_state(const RuvTraversalState &s)
{
    std::printf("Polyline Attributes:\n");
    std::printf("  type = %d, width = %g, color = %d, shading = %d\n", s.line_type,
                s.line_width, s.line_color, s.line_shading);
    std::printf("Marker Attributes:\n");
    std::printf("  type = %d, scale = %g, color = %d\n", s.marker_type, s.marker_scale,
                s.marker_color);
    std::printf("Annotation Text Attributes:\n");
    std::printf("  style = %d, align = %d %d, height = %g, up = %g %g, path = %d\n",
                s.annot.style, s.annot.halign, s.annot.valign, s.annot.height, s.annot.up[0],
                s.annot.up[1], s.annot.path);
    std::printf("Text Attributes:\n");
    std::printf("  font = %d, precision = %d, expansion = %g, spacing = %g, color = %d\n",
                s.text.font, s.text.precision, s.text.expansion, s.text.spacing, s.text.color);
    std::printf("  height = %g, up = %g %g, path = %d, align = %d %d\n", s.text.height,
                s.text.up[0], s.text.up[1], s.text.path, s.text.halign, s.text.valign);
    std::printf("Interior Attributes:\n");
    std::printf("  style = %d, style index = %d, color = %d, shading = %d, reflect = %d\n",
                s.interior_style, s.interior_style_index, s.interior_color, s.interior_shading,
                s.interior_reflect);
    std::printf("Area Attributes:\n");
    std::printf("  ambient = %g, diffuse = %g, specular = %g, specular color type = %d\n",
                s.ambient, s.diffuse, s.specular, s.specular_color_type);
    std::printf("  specular color = %d, exponent = %g, transparency = %g\n", s.specular_color,
                s.specular_exponent, s.transparency);
    std::printf("Light Attributes:\n");
    std::printf("  lights on = %d, flags =", s.lights_on);
    for (int f : s.light_flags)
        std::printf(" %d", f);
    std::printf("\n");
    std::printf("View Attributes:\n");
    std::printf("  view index = %d, second view index = %d\n", s.view_index, s.view_index2);
    print_matrix("orientation", s.view_orientation);
    print_matrix("mapping", s.view_mapping);
    print_matrix("right mapping", s.view_mapping_right);
    std::printf("  clip = %g %g %g %g %g %g, flags = %d %d %d\n", s.clip_limits[0],
                s.clip_limits[1], s.clip_limits[2], s.clip_limits[3], s.clip_limits[4],
                s.clip_limits[5], s.xy_clip, s.back_clip, s.front_clip);
    std::printf("Other Attributes:\n");
    print_matrix("global transform", s.global_transform);
    std::printf("  z-buffer = %d, cull = %d, front face = %d, default z = %g\n",
                s.zbuffer_mode, s.cull_mode, s.front_face, s.default_z);
}

}  // namespace

void tsl_print(RuvTslStack *stack)
{
    std::printf("\nThe traversal state list stack\n\n");
    std::printf("top = %d, size = %d\n", stack->top, stack->size);
    // The base record is printed too, as Element 1, so a stack with top 0 prints two elements.
    for (int i = 0; i <= stack->top + 1 && i < stack->size; i++) {
        std::printf("Element %d\n\n", i + 1);
        print_state(stack->records[i]);
    }
}

// Prepares the context for a traversal from the default state: what is not set here is zero, and
// pushes left in the given stack are dropped. The stack is only pointed to, so it must outlive the
// context.
void ruv_context_init(RuvTraversalContext *ctx, RuvTslStack *stack, int ws)
{
    std::memset(ctx, 0, sizeof *ctx);
    ctx->tsl = stack;
    ctx->ws = ws;
    for (int i = 0; i < 16; i += 5)
        ctx->eye_matrix[i] = ctx->eye_matrix2[i] = 1.0f;
    tsl_init(stack);
}

void ruv_run_elements(RuvTraversalContext *ctx, const RuvElementTable *table, RuvElement *first)
{
    // Checked before the guard below counts this level, so a refused call leaves the count alone.
    // The limit also ends a structure that executes itself, directly or through others.
    if (nesting >= RUV_MAX_NESTING) {
        ruv_error("PExecuteStruct", "structures nested too deeply");
        return;
    }
    /* Left as it was however the elements end: an element that runs out
     * of memory throws std::bad_alloc to the caller of the traversal. */
    struct Nested {
        Nested() { nesting++; }
        ~Nested() { nesting--; }
    } nested;
    for (RuvElement *e = first; e; e = e->next) {
        // A type outside the table, or one whose entry is null, is passed over without an error,
        // so a driver fills in only the element types it handles.
        RuvElementFn fn = e->type >= 0 && e->type < RUV_ELEMENT_TYPES ? table->fn[e->type]
                                                                      : nullptr;
        if (fn)
            fn(ctx, ruv_element_data(e));
    }
}

// Runs the elements on a pushed copy of the current record, so attributes they set do not carry
// over to the caller's record. The pop sits in a destructor so that it also happens when an
// element throws.
void ruv_execute_elements(RuvTraversalContext *ctx, const RuvElementTable *table,
                          RuvElement *first)
{
    struct Pushed {
        RuvTslStack *tsl;
        explicit Pushed(RuvTslStack *stack) : tsl(stack) { tsl_push(tsl, tsl_current(tsl)); }
        ~Pushed() { tsl_pop(tsl); }
    } pushed(ctx->tsl);
    ruv_run_elements(ctx, table, first);
}

// Returns 0 after a frame, -1 when the workstation has no record and -2 when it is closed.
int wsl_traverse(RuvTraversalContext *ctx, int ws)
{
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w)
        return -1;
    if (w->closed)
        return -2;
    RuvControlTable *t = w->controls;
    // Stereo mode 1 walks the whole posted list twice, with eye 1 first and then eye 0; any other
    // mode makes one pass with eye 1.
    int passes = w->stereo_mode == 1 ? 2 : 1;
    for (int pass = 0; pass < passes; pass++) {
        w->eye = pass == 0 ? 1 : 0;
        for (RuvPostedStruct *p = w->posted; p; p = p->next) {
            RuvStructure *s = ruv_struct_at(p->index);
            if (!s)
                continue;  /* the store was emptied since it was posted */
            // A driver without this entry draws nothing, yet the frame still ends normally and
            // returns 0.
            if (t && t->execute_structure)
                t->execute_structure(ctx, s->first);
        }
    }
    // Called once per frame, after the passes for both eyes, not once per pass.
    if (t && t->end_frame)
        t->end_frame(ws);
    return 0;
}
